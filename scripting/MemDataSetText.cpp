// TMemDataSet's CSV and HTML texts and the files built on them. Other programs read what the
// export writes and write what the import reads, so every byte follows the table's settings.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "scripting/MemDataSet.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/FileUtils.h"

namespace orvix::scripting {

namespace {

AnsiString NoData() { return "Brak danych w pliku!"_wa; }
AnsiString EmptyQuote() { return "Pusty znak cudzysłowu CSV."_wa; }
AnsiString EmptySeparator() { return "Pusty separator pól CSV."_wa; }
AnsiString EmptyLineSeparator() { return "Pusty separator wierszy CSV."_wa; }
AnsiString EmptyDateSeparator() { return "Pusty separator daty CSV."_wa; }
AnsiString FileMissing(std::string_view file) { return "Plik \""_wa + AnsiString(file) + "\" nie istnieje!"; }
AnsiString FileBusy(std::string_view file) {
    return "Nie można uzyskać dostępu do pliku \""_wa + AnsiString(file) + "\"!";
}
AnsiString ConversionFailed(int code_page) {
    return "W czasie konwersji ("_wa + IntToStr(code_page) + " -> 1250) wystąpił błąd!"_wa;
}

bool Contains(std::string_view text, std::string_view part) {
    return !part.empty() && text.find(part) != std::string_view::npos;
}

void ReplaceAll(AnsiString& text, std::string_view from, std::string_view to) {
    if (from.empty() || text.find(from) == AnsiString::npos) return;
    AnsiString out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t at = text.find(from); at != AnsiString::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, AnsiString::npos);
    text = std::move(out);
}

AnsiString FromUtf8(const Utf8String& text) { return Utf8ToWin1250(text); }

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

}  // namespace

AnsiString MemDataSet::Header(std::string_view name) const {
    for (const auto& [key, label] : headers_)
        if (AnsiSameText(key, name)) return label;
    return AnsiString(name);
}

void MemDataSet::SetHeader(std::string_view name, std::string_view label) {
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (!AnsiSameText(it->first, name)) continue;
        if (label.empty())
            headers_.erase(it);
        else
            it->second = AnsiString(label);
        return;
    }
    if (!label.empty()) headers_.emplace_back(AnsiString(name), AnsiString(label));
}

std::vector<int> MemDataSet::SelectFields(std::string_view fields) const {
    std::vector<int> selected;
    if (TrimView(fields).empty()) {
        for (int i = 0; i < table.FieldCount(); ++i) selected.push_back(i);
        return selected;
    }
    size_t i = 0;
    const size_t n = fields.size();
    while (i < n) {
        while (i < n && (fields[i] == ',' || static_cast<unsigned char>(fields[i]) <= ' ')) ++i;
        if (i >= n) break;
        AnsiString name;
        if (fields[i] == '"') {
            ++i;
            while (i < n) {
                if (fields[i] == '"') {
                    if (i + 1 < n && fields[i + 1] == '"') {
                        name += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += fields[i++];
            }
        } else {
            const size_t start = i;
            while (i < n && fields[i] != ',' && static_cast<unsigned char>(fields[i]) > ' ') ++i;
            name.assign(fields.substr(start, i - start));
        }
        const int index = table.FindField(name);
        if (index >= 0) selected.push_back(index);
    }
    return selected;
}

AnsiString MemDataSet::ValueText(int index, std::string_view date_format, std::string_view time_format,
                                 std::string_view float_format) const {
    const int type = table.Field(index).type;
    if (type != ftFloat && type != ftDate && type != ftTime && type != ftDateTime) return table.AsString(index);
    const Variant& raw = table.RawValue(index);
    // A null number or date formats as 0, so a null date shows 30 December 1899.
    const double number = raw.IsEmptyOrNull() ? 0.0 : raw.AsDouble();
    switch (type) {
        case ftFloat: {
            AnsiString text = FormatFloat(float_format, number);
            const char decimal = FormatSettings().DecimalSeparator;
            if (float_format.find('.') != std::string_view::npos) std::replace(text.begin(), text.end(), decimal, '.');
            if (float_format.find(',') != std::string_view::npos) std::replace(text.begin(), text.end(), decimal, ',');
            return text;
        }
        case ftDate:
            return FormatDateTime(date_format, std::trunc(number));
        case ftTime:
            return FormatDateTime(time_format, number - std::trunc(number));
        case ftDateTime:
            return FormatDateTime(Trim(AnsiString(date_format) + " " + AnsiString(time_format)), number);
        default:
            return table.AsString(index);
    }
}

AnsiString MemDataSet::ToCSV(std::string_view fields, bool utf8) {
    if (!table.Active() || table.FieldCount() == 0) return {};
    const std::vector<int> selected = SelectFields(fields);
    const MemTextSettings& s = settings;
    auto append_quoted = [&s](AnsiString& out, const AnsiString& text) {
        const bool quote = s.csv_quote_strings || Contains(text, s.csv_quote) || text.find(' ') != AnsiString::npos ||
                           Contains(text, s.csv_separator);
        if (!quote) {
            out += text;
        } else {
            if (s.csv_quote.empty()) throw EMemTableError(EmptyQuote());
            const char q = s.csv_quote[0];
            out += q;
            for (char c : text) {
                out += c;
                if (c == q) out += q;
            }
            out += q;
        }
        out += s.csv_separator;
    };
    AnsiString out;
    // One allocation for a typical table instead of a copy of the whole text at every doubling.
    out.reserve((static_cast<size_t>(table.RecordCount()) + 1) * selected.size() * 24);
    if (s.csv_export_headers) {
        for (int index : selected) append_quoted(out, Header(table.Field(index).name));
        out += "\r\n";
    }
    if (table.RecordCount() > 0) {
        table.First();
        while (!table.Eof()) {
            for (int index : selected) {
                AnsiString value = ValueText(index, s.csv_date_format, s.csv_time_format, s.csv_float_format);
                if (!s.csv_crlf_replacement.empty()) ReplaceAll(value, "\r\n", s.csv_crlf_replacement);
                append_quoted(out, value);
            }
            out += "\r\n";
            table.Next();
        }
    }
    return utf8 ? AnsiString(Win1250ToUtf8(out)) : out;
}

std::vector<AnsiString> MemDataSet::ParseCSVLine(std::string_view line, char quote, char separator) {
    // A NUL ends the line, as it ends the text the other side wrote.
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    std::vector<AnsiString> values;
    const size_t n = line.size();
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < n && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
    };
    skip_blanks();
    while (i < n) {
        AnsiString value;
        if (line[i] == quote) {
            ++i;
            while (i < n) {
                if (line[i] == quote) {
                    if (i + 1 < n && line[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += line[i++];
            }
        } else {
            const size_t start = i;
            while (i < n && static_cast<unsigned char>(line[i]) >= 32 && line[i] != separator) ++i;
            value.assign(line.substr(start, i - start));
        }
        values.push_back(std::move(value));
        skip_blanks();
        if (i < n && line[i] == separator) {
            ++i;
            skip_blanks();
        }
    }
    return values;
}

int MemDataSet::FromCSV(std::string_view csv, int skip_rows, bool add_id_field, bool utf8) {
    if (TrimView(csv).empty()) throw EMemTableError(NoData());
    int line_position = -1;
    int value_position = -1;
    try {
        AnsiString converted;
        if (utf8) {
            converted = FromUtf8(Utf8String(csv));
            csv = converted;
        }
        const MemTextSettings& s = settings;
        if (s.csv_line_separator.empty()) throw EMemTableError(EmptyLineSeparator());
        if (s.csv_quote.empty()) throw EMemTableError(EmptyQuote());
        if (s.csv_separator.empty()) throw EMemTableError(EmptySeparator());
        if (s.csv_date_separator.empty()) throw EMemTableError(EmptyDateSeparator());
        const char quote = s.csv_quote[0];
        const char separator = s.csv_separator[0];

        std::vector<std::string_view> lines;
        for (size_t start = 0;;) {
            const size_t at = csv.find(s.csv_line_separator, start);
            const std::string_view line =
                csv.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
            if (line.empty()) break;  // the first empty line ends the input
            lines.push_back(line);
            if (at == std::string_view::npos) break;
            start = at + s.csv_line_separator.size();
        }

        // Dates of this reading only: a copy of the settings, so no other thread sees them.
        TFormatSettings date_settings = FormatSettings();
        date_settings.ShortDateFormat = s.csv_date_format;
        date_settings.DateSeparator = s.csv_date_separator[0];

        const int line_count = static_cast<int>(lines.size());
        int first_data = skip_rows < 0 ? 0 : skip_rows;
        if (table.FieldCount() == 0 && skip_rows >= 0 && skip_rows < line_count) {
            line_position = skip_rows;
            const std::vector<AnsiString> header =
                ParseCSVLine(lines[static_cast<size_t>(skip_rows)], quote, separator);
            if (add_id_field) table.AddField("ID", ftInteger);
            for (size_t i = 0; i < header.size(); ++i) {
                value_position = static_cast<int>(i);
                const AnsiString name = Trim(header[i]);
                if (!name.empty() && !table.FieldExists(name))
                    table.AddField(name, ftString, 1024);
                else
                    table.AddField("FIELD" + std::to_string(i), ftString, 1024);
            }
            value_position = -1;
            table.Open();
            first_data = skip_rows + 1;
        }
        if (!table.Active()) table.Open();

        int count = 0;
        const int offset = add_id_field ? 1 : 0;
        for (int li = first_data; li < line_count; ++li) {
            line_position = li;
            value_position = -1;
            table.Append();
            const std::vector<AnsiString> values = ParseCSVLine(lines[static_cast<size_t>(li)], quote, separator);
            if (add_id_field) table.SetValue(0, Variant(static_cast<int32_t>(li - first_data)));
            for (size_t j = 0; j < values.size(); ++j) {
                value_position = static_cast<int>(j);
                const int index = static_cast<int>(j) + offset;
                if (index >= table.FieldCount()) break;  // values past the last field are dropped
                const AnsiString& value = values[j];
                switch (table.Field(index).type) {
                    case ftSmallint:
                    case ftInteger:
                    case ftWord:
                    case ftBoolean: {
                        int32_t number = 0;
                        if (!TryStrToInt(value, number)) number = 0;
                        table.SetValue(index, Variant(number));
                        break;
                    }
                    case ftFloat:
                    case ftCurrency:
                        table.SetValue(index, Variant(StrToFloatAnySepDef(value, 0)));
                        break;
                    case ftDate:
                    case ftDateTime: {
                        TDateTime when = 0;
                        if (!TryStrToDateTime(value, when, date_settings)) when = 0;
                        table.SetValue(index, Variant::FromDateTime(when));
                        break;
                    }
                    case ftTime: {
                        TDateTime when = 0;
                        if (!TryStrToTime(value, when)) when = 0;
                        table.SetValue(index, Variant::FromDateTime(when));
                        break;
                    }
                    default:
                        table.SetValue(index, Variant(value));
                }
            }
            value_position = -1;
            table.Post();
            ++count;
        }
        table.First();
        return count;
    } catch (const Exception& e) {
        throw Exception("[" + std::to_string(line_position) + "," + std::to_string(value_position) + "] " +
                        e.Message());
    }
}

AnsiString MemDataSet::ToHTML(std::string_view fields) {
    if (!table.Active() || table.FieldCount() == 0) return {};
    const std::vector<int> selected = SelectFields(fields);
    const MemTextSettings& s = settings;
    AnsiString out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    line("<!DOCTYPE html>");
    line("<html>");
    line("<head>");
    line(s.html_utf8 ? "<meta charset=\"utf-8\">" : "<meta charset=\"windows-1250\">");
    if (!s.html_external_js.empty()) line("<script src=\"" + s.html_external_js + "\"></script>");
    if (!s.html_internal_js.empty()) line("<script>" + s.html_internal_js + "</script>");
    if (!s.html_external_css.empty()) line("<link rel=\"stylesheet\" href=\"" + s.html_external_css + "\">");
    if (!s.html_internal_css.empty()) line("<style>" + s.html_internal_css + "</style>");
    line("</head>");
    line("<body>");
    if (!s.html_prefix.empty()) line(s.html_prefix);
    line("<table>");
    if (s.html_export_headers) {
        out += "<tr>";
        for (int index : selected) out += "<th>" + Header(table.Field(index).name) + "</th>";
        line("</tr>");
    }
    if (table.RecordCount() > 0) {
        table.First();
        while (!table.Eof()) {
            out += "<tr>";
            for (int index : selected) {
                // Cell values are data, so they are escaped; the script's own texts stay raw.
                AnsiString cell =
                    HtmlEscape(ValueText(index, s.html_date_format, s.html_time_format, s.html_float_format));
                if (!s.html_crlf_replacement.empty()) {
                    ReplaceAll(cell, "\r\n", s.html_crlf_replacement);
                    ReplaceAll(cell, "\r", s.html_crlf_replacement);
                    ReplaceAll(cell, "\n", s.html_crlf_replacement);
                }
                out += "<td>" + cell + "</td>";
            }
            line("</tr>");
            table.Next();
        }
    } else if (!s.html_empty.empty()) {
        line("<tr><td colspan=\"" + std::to_string(selected.size()) + "\">" + s.html_empty + "</td></tr>");
    }
    line("</table>");
    if (!s.html_sufix.empty()) line(s.html_sufix);
    line("</body>");
    line("</html>");
    return s.html_utf8 ? AnsiString(Win1250ToUtf8(out)) : out;
}

bool MemDataSet::SaveToFile(std::string_view file_name, int format) {
    AnsiString text;
    if (format == 0)
        text = ToCSV("", false);
    else if (format == 1)
        text = ToHTML("");
    else
        return false;
    return ReplaceFileWith(file_name, text);
}

void MemDataSet::CheckFileReadable(std::string_view file_name) const {
    if (!FileExistsEx(file_name)) throw EMemTableError(FileMissing(file_name));
    AnsiString message;  // the caller gets our own text; nothing goes to the event log
    if (!IsFileAvailable(file_name, &message)) throw EMemTableError(FileBusy(file_name));
}

bool MemDataSet::LoadFromFile(std::string_view file_name, int format) {
    CheckFileReadable(file_name);
    if (format != 0) return false;
    FromCSV(ReadFileBytes(file_name), 0, false, false);
    return true;
}

int MemDataSet::LoadFromFileCSV(std::string_view file_name, std::string_view line_separator,
                                std::string_view field_separator, std::string_view text_quote, bool add_id_field,
                                int code_page, int skip_rows) {
    settings.csv_separator = AnsiString(field_separator);
    settings.csv_line_separator = AnsiString(line_separator);
    settings.csv_quote = AnsiString(text_quote);
    CheckFileReadable(file_name);
    const std::string bytes = ReadFileBytes(file_name);
    if (code_page == 1250) return FromCSV(bytes, skip_rows, add_id_field, false);
    // Invalid UTF-8 is an error, not a text with question marks in it.
    WideString wide;
    if ((code_page == kCodePageUtf8 && !IsValidUtf8(bytes)) || !DecodeCodePage(bytes, code_page, wide))
        throw EMemTableError(ConversionFailed(code_page));
    return FromCSV(WideToWin1250(wide), skip_rows, add_id_field, false);
}

}  // namespace orvix::scripting
