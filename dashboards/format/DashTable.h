// The reader of the JSON table format every dashboard source produces ({"columns":[...],
// "rows":[[...]]}), for the outputs that turn source data into text. It takes untrusted text:
// it never raises and never reads past the end; malformed input ends the reading where it breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix::dashboards {

class TDashTable {
public:
    // True when at least one column was read; what was read before a break stays.
    bool LoadFromJson(std::string_view text);

    int ColumnIndex(std::string_view name) const;  // without regard to case; -1 for none
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Cells the row holds; may differ from ColumnCount.
    int CellCount(int row) const { return static_cast<int>(rows_[static_cast<size_t>(row)].count); }
    bool IsNull(int row, int column) const;
    std::string Cell(int row, int column) const;
    double CellFloat(int row, int column) const;
    bool IsNumberColumn(int column) const;  // the type word is exactly "number"
    int ColumnCount() const { return static_cast<int>(names_.size()); }
    const std::string& ColumnName(int column) const { return names_[static_cast<size_t>(column)]; }
    const std::string& ColumnType(int column) const { return types_[static_cast<size_t>(column)]; }

    std::string ErrorText;

private:
    // Every cell's text in one buffer, one after another: a cell is where its text ends (it starts
    // where the one before ends), with a bit for null. A table of a source has many small cells, and
    // fresh memory is what loading costs most.
    static constexpr size_t kNullBit = size_t(1) << (sizeof(size_t) * 8 - 1);
    struct RowRef {
        size_t first, count;
    };
    bool CellSpan(int row, int column, size_t& start, size_t& length) const;  // false for null or none
    std::vector<std::string> names_, types_;
    std::string texts_;
    std::vector<size_t> cells_;
    std::vector<RowRef> rows_;

    friend class TableScanner;
};

// The value of "name": in a flat JSON object text ("name":value, no blank before the value):
// a JSON string read whole, else the text up to "," or "}" trimmed; null and a missing name give "".
std::string JsonFieldText(std::string_view text, std::string_view name);

}  // namespace orvix::dashboards
