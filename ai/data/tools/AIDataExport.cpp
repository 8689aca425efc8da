#include "ai/data/tools/AIDataExport.h"

#include <cstdio>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "service/helpers/TextConversions.h"

namespace orvix {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string_view EntryName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::string_view EntryValue(std::string_view entry) {
    size_t equals = entry.find('=');
    return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

void AppendCsvValue(std::string& out, std::string_view value) {
    out += '"';
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    AppendJsonEscaped(out, text, kJsonFileEscapeRules);
    out += '"';
}

// A number as JSON allows it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text) {
    size_t i = 0, n = text.size();
    auto digits = [&]() {
        size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < n && text[i] == '-') ++i;
    if (i < n && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

void AppendJsonValue(std::string& out, std::string_view value, int kind) {
    if (value.empty()) {
        out += "null";
        return;
    }
    if (kind == 1 || kind == 2) {
        // The text as the database gave it, with a decimal point. A text that is no number (a
        // column whose SQL yields something else) stays a string, so that the file still reads.
        std::string number(value);
        for (char& c : number)
            if (c == ',') c = '.';
        if (IsJsonNumber(number)) {
            out += number;
            return;
        }
    } else if (kind == 3) {
        out += value == "1" || SameText(value, "true") ? "true" : "false";
        return;
    }
    AppendJsonString(out, value);
}

}  // namespace

void AIDataRowValues(const TStringList& row, const std::vector<TAIDataOutColumn>& columns,
                     std::vector<std::string_view>& values) {
    values.assign(columns.size(), std::string_view());
    int next = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const AnsiString& name = columns[i].name;
        if (next < row.Count() && SameText(EntryName(row[next]), name)) {
            values[i] = EntryValue(row[next++]);
            continue;
        }
        for (int k = 0; k < row.Count(); ++k) {
            if (!SameText(EntryName(row[k]), name)) continue;
            values[i] = EntryValue(row[k]);
            break;
        }
    }
}

AnsiString AIDataXmlElementName(std::string_view column_name) {
    AnsiString name(column_name);
    for (char& c : name) {
        bool allowed = IsAsciiAlphanumeric(c) || c == '_';
        if (!allowed) c = '_';
    }
    if (name.empty()) return "KOLUMNA";
    bool letter = IsAsciiLetter(name[0]) || name[0] == '_';
    if (!letter) name.insert(name.begin(), '_');
    return name;
}

std::string AIDataExportText(TAIDataExportFormat format, std::string_view view_code,
                             const std::vector<TAIDataOutColumn>& columns, const std::vector<TStringList>& rows) {
    // The file's size is about that of the row texts with their quotes and separators: one
    // allocation instead of a doubling string.
    size_t size = 64;
    for (const TStringList& row : rows)
        for (int i = 0; i < row.Count(); ++i) size += row[i].size() + 8;
    std::string out;
    out.reserve(size + rows.size() * (columns.size() * 4 + 8));
    std::vector<std::string_view> values;
    switch (format) {
        case TAIDataExportFormat::kCsv: {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0) out += ';';
                AppendCsvValue(out, columns[i].name);
            }
            out += kLineEnd;
            for (const TStringList& row : rows) {
                AIDataRowValues(row, columns, values);
                for (size_t i = 0; i < values.size(); ++i) {
                    if (i > 0) out += ';';
                    AppendCsvValue(out, values[i]);
                }
                out += kLineEnd;
            }
            return out;
        }
        case TAIDataExportFormat::kJson: {
            std::vector<int> kinds;
            for (const TAIDataOutColumn& column : columns) kinds.push_back(AIDataKindOfType(column.field_type));
            out += '[';
            out += kLineEnd;
            for (size_t r = 0; r < rows.size(); ++r) {
                AIDataRowValues(rows[r], columns, values);
                out += "  {";
                for (size_t i = 0; i < values.size(); ++i) {
                    if (i > 0) out += ", ";
                    AppendJsonString(out, columns[i].name);
                    out += ": ";
                    AppendJsonValue(out, values[i], kinds[i]);
                }
                out += '}';
                if (r + 1 < rows.size()) out += ',';
                out += kLineEnd;
            }
            out += ']';
            out += kLineEnd;
            return AnsiToUtf8Str(out);
        }
        case TAIDataExportFormat::kXml: {
            std::vector<AnsiString> elements;
            for (const TAIDataOutColumn& column : columns) elements.push_back(AIDataXmlElementName(column.name));
            out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
            out += kLineEnd;
            out += "<resultset view=\"";
            AppendXmlEscaped(out, view_code, kXmlFileEscapeRules);
            out += "\" rows=\"" + IntToStr(static_cast<int64_t>(rows.size())) + "\">";
            out += kLineEnd;
            for (const TStringList& row : rows) {
                AIDataRowValues(row, columns, values);
                out += "  <row>";
                out += kLineEnd;
                for (size_t i = 0; i < values.size(); ++i) {
                    out += "    <" + elements[i] + ">";
                    AppendXmlEscaped(out, values[i], kXmlFileEscapeRules);
                    out += "</" + elements[i] + ">";
                    out += kLineEnd;
                }
                out += "  </row>";
                out += kLineEnd;
            }
            out += "</resultset>";
            out += kLineEnd;
            return AnsiToUtf8Str(out);
        }
    }
    return out;
}

}  // namespace orvix
