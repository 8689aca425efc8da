// The engine's record queries behind the task and order text functions (one task with its
// executor, customer, addressee, project stage and installation; one order head; its lines) and
// the display texts computed from their rows.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "service/config/StringReplacerUnit.h"

namespace orvix::printouts {

// The task text: the stage column expression (admin configuration, an SQL expression over the
// aliases I, IE and IES1) put in place of every "_C_KNF_PROJEKTY_ETAP_KOLUMNA", any case.
std::string ZadanieSQL(std::string_view etap_kolumna);
std::string ZamHeadSQL();
std::string ZamDetailSQL();

// Gives the statement the text; it is set and prepared again only when it differs.
void SetSQLIfChanged(db::Statement& query, const std::string& sql);

// Calculated fields in the order they are filled: name and display text (Windows-1250).
using CalcFields = std::vector<std::pair<std::string, AnsiString>>;
// The current row of the task query.
CalcFields ZadanieCalcFields(const db::Statement& row);
// The current row of the order query.
CalcFields ZamHeadCalcFields(const db::Statement& row);

// The texts the task and order text functions fill their masks from: every column of the current
// row by name (any case) as its display text, and the calculated fields beside them. The template
// engine reads them as its dataset, each text as its field's display text.
class RecordTexts : public TSRDataSet {
public:
    // False when the row has neither a column nor a calculated field of that name.
    bool Find(std::string_view name, AnsiString& text) const;
    void Set(std::string_view name, AnsiString text);

    bool IsEmpty() const override { return false; }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    AnsiString FieldName(int index) const override { return fields_[static_cast<size_t>(index)].first; }
    AnsiString DisplayLabel(int index) const override { return FieldName(index); }
    bool IsMemo(int) const override { return false; }
    AnsiString AsString(int index) const override { return fields_[static_cast<size_t>(index)].second; }
    AnsiString DisplayText(int index) const override { return AsString(index); }

private:
    std::vector<std::pair<AnsiString, AnsiString>> fields_;  // name as first set -> text
    std::map<std::string, size_t> index_;                    // upper-case name -> position
};
// The current row of the task query with its calculated fields.
RecordTexts ZadanieTexts(const db::Statement& row);
// The current row of the order query with its calculated fields; an acceptance date before
// 1990-01-01 shows empty.
RecordTexts ZamHeadTexts(const db::Statement& row);
// The current row of the order-lines query; the three quantities are shown in the given FormatFloat
// format (the configured one), the default number text when it is empty.
RecordTexts ZamDetailTexts(const db::Statement& row, std::string_view quantity_format);

// Two texts with the separator between them when both are non-empty, else whichever is not.
AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator);

}  // namespace orvix::printouts
