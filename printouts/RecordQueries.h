// The engine's record queries behind the task and order text functions (one task with its
// executor, customer, addressee, project stage and installation; one order head; its lines) and
// the display texts computed from their rows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"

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

// Two texts with the separator between them when both are non-empty, else whichever is not.
AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator);

}  // namespace orvix::printouts
