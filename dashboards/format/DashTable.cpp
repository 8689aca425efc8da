// The JSON table reader: a hand-written scanner that keeps what it read when the text breaks.
#include "dashboards/format/DashTable.h"

#include "platform/rtl/SysUtils.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/TextConversions.h"

namespace orvix::dashboards {

// A single pass from left to right: pos_ is the next unread byte, and cells go straight into the
// table's private vectors, which friendship opens. Errors are not reported upward; a failed Expect
// ends the loop it stands in, and the outer levels go on from the same position.
class TableScanner {
public:
    TableScanner(std::string_view text, TDashTable& table) : text_(text), table_(table) {}

    void Read() {
        if (!Expect('{')) return;
        std::string key;
        while (NextIs('"') && ReadString(key)) {
            // The result is not checked: without the colon the value is read from where the
            // position stands.
            Expect(':');
            if (key == "columns")
                Columns();
            else if (key == "rows")
                Rows();
            else
                SkipValue();
            if (!Expect(',')) break;
        }
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void SkipBlanks() {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    }
    bool NextIs(char c) {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    bool Expect(char c) {
        if (!NextIs(c)) return false;
        ++pos_;
        return true;
    }
    // At a double quote: the string's value; the position ends after it.
    bool ReadString(std::string& value) {
        // JsonReadStringAt counts from 1, pos_ from 0, hence the shift both ways. The min keeps
        // pos_ within the text.
        int position = static_cast<int>(pos_) + 1;
        if (!JsonReadStringAt(text_, position, value)) return false;
        pos_ = std::min(static_cast<size_t>(position - 1), text_.size());
        return true;
    }
    // A string, or a bare token up to a blank, ",", "]" or "}"; false for null.
    bool Scalar(std::string& value) {
        value.clear();
        return CellInto(value);
    }
    // The scalar's text appended to `out` (true and false as 1 and 0); false for null.
    bool CellInto(std::string& out) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            JsonAppendStringFrom(text_, pos_, out);
            return true;
        }
        // An empty token counts as a present, empty cell: [1,,2] gives three cells and the middle
        // one is not null.
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != ',' && text_[pos_] != ']' &&
               text_[pos_] != '}')
            ++pos_;
        const std::string_view token = text_.substr(start, pos_ - start);
        if (token == "null") return false;
        if (token == "true")
            out += '1';
        else if (token == "false")
            out += '0';
        else
            out += token;
        return true;
    }
    void SkipValue() {
        SkipBlanks();
        if (pos_ >= text_.size()) return;
        if (text_[pos_] != '[' && text_[pos_] != '{') {
            std::string ignored;
            Scalar(ignored);
            return;
        }
        // Counts open brackets of both kinds: {"a":[1]} goes 1, 2, 1, 0 and ends there. Strings
        // are read whole, so a bracket inside one does not count.
        int depth = 0;
        std::string ignored;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"') {
                ReadString(ignored);
                continue;
            }
            ++pos_;
            if (c == '[' || c == '{') ++depth;
            if ((c == ']' || c == '}') && --depth == 0) return;
        }
    }
    void Columns() {
        if (!Expect('[')) {
            SkipValue();
            return;
        }
        std::string key, value;
        while (Expect('{')) {
            std::string name, type = "text";
            while (NextIs('"') && ReadString(key)) {
                Expect(':');
                if (key == "name")
                    Scalar(name);
                else if (key == "type")
                    Scalar(type);
                else
                    SkipValue();
                if (!Expect(',')) break;
            }
            Expect('}');
            // Both lists grow together even when the object broke off, so one index serves names_
            // and types_. A column without a type stays "text".
            table_.names_.push_back(name);
            table_.types_.push_back(type);
            if (!Expect(',')) break;
        }
        Expect(']');
    }
    void Rows() {
        if (!Expect('[')) {
            SkipValue();
            return;
        }
        std::string& texts = table_.texts_;
        while (Expect('[')) {
            // The reference holds through the inner loop because rows_ grows only here. An empty
            // row [] keeps the count 0.
            TDashTable::RowRef& row = table_.rows_.emplace_back(TDashTable::RowRef{table_.cells_.size(), 0});
            if (!Expect(']')) {
                for (;;) {
                    const bool present = CellInto(texts);
                    // The end offset is kept under the null bit, since the next cell starts there.
                    // In an empty table ["ab",null,"c"] gives the text "abc" and the ends 2, 2
                    // with the bit, and 3.
                    table_.cells_.push_back(present ? texts.size() : texts.size() | TDashTable::kNullBit);
                    ++row.count;
                    if (!Expect(',')) break;
                }
                Expect(']');
            }
            if (!Expect(',')) break;
        }
        Expect(']');
    }

    std::string_view text_;
    TDashTable& table_;
    size_t pos_ = 0;
};

bool TDashTable::LoadFromJson(std::string_view text) {
    // Clearing first lets one object load several tables in turn; ErrorText is left as it was.
    names_.clear();
    types_.clear();
    texts_.clear();
    cells_.clear();
    rows_.clear();
    // Growing page by page costs more than the text itself: room for the usual shapes at once
    // (the cells' texts are never longer than the table's).
    texts_.reserve(text.size());
    // A guess of 8 bytes a cell and 64 a row: 6400 bytes reserve 800 cells and 100 rows. A denser
    // table still loads, with regrowth.
    cells_.reserve(text.size() / 8);
    rows_.reserve(text.size() / 64);
    TableScanner(text, *this).Read();
    return !names_.empty();
}

// Of columns with the same name the first wins; an empty name finds nothing, even if a column has
// none.
int TDashTable::ColumnIndex(std::string_view name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < names_.size(); ++i)
        if (AnsiSameText(names_[i], name)) return static_cast<int>(i);
    return -1;
}

// On false, start and length stay unset, so callers must test the result before using them.
bool TDashTable::CellSpan(int row, int column, size_t& start, size_t& length) const {
    if (row < 0 || row >= RowCount() || column < 0) return false;
    const RowRef& r = rows_[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= r.count) return false;
    const size_t at = r.first + static_cast<size_t>(column);
    if (cells_[at] & kNullBit) return false;
    // The cell before may be null or the last of the previous row; its end is still this start
    // once the bit is masked off. With the bit left in, the start would lie far outside the
    // buffer.
    start = at == 0 ? 0 : cells_[at - 1] & ~kNullBit;
    length = cells_[at] - start;
    return true;
}

// Places outside the table count as null too, so callers may ask for a column a short row lacks.
bool TDashTable::IsNull(int row, int column) const {
    size_t start, length;
    return !CellSpan(row, column, start, length);
}

std::string TDashTable::Cell(int row, int column) const {
    size_t start, length;
    return CellSpan(row, column, start, length) ? texts_.substr(start, length) : std::string();
}

double TDashTable::CellFloat(int row, int column) const { return StrToFloatDotDef(Cell(row, column), 0); }

bool TDashTable::IsNumberColumn(int column) const {
    return column >= 0 && column < ColumnCount() && types_[static_cast<size_t>(column)] == "number";
}

std::string JsonFieldText(std::string_view text, std::string_view name) {
    const std::string pattern = "\"" + std::string(name) + "\":";
    // The first match anywhere in the text wins, at any depth, which is why the object has to be
    // flat.
    const size_t at = text.find(pattern);
    if (at == std::string_view::npos) return {};
    const size_t start = at + pattern.size();
    if (start < text.size() && text[start] == '"') {
        std::string value;
        int position = static_cast<int>(start) + 1;
        JsonReadStringAt(text, position, value);
        return value;
    }
    size_t end = text.find_first_of(",}", start);
    if (end == std::string_view::npos) end = text.size();
    std::string value = Trim(text.substr(start, end - start));
    // Only the bare word null becomes empty; a quoted "null" has already returned above as text.
    return value == "null" ? std::string() : value;
}

}  // namespace orvix::dashboards
