// Runs a compiled data-view query on the connection the calling thread registered, in a
// read-only transaction of its own: rows as name=value texts, one binary column saved to files,
// or only the result columns' types. Never raises: every failure is an error text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ai/data/AIDataQuery.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Classes.h"

namespace orvix {

// A field as the rows give it: integers as they are, numbers with the program's decimal comma,
// date-times in the program's form, the rest as the database gives it; NULL is the empty text.
AnsiString AIDataFieldText(const db::Field& field);
// The calling thread's database, or nullptr with the no-database text.
db::Database* AIDataThreadDatabase(AnsiString& error);
// Appends one row per record; a NULL or empty field has no entry.
bool AIDataExecQuery(const TAIDataCompiledQuery& query, std::vector<TStringList>& rows, AnsiString& error);
// Writes the binary field of every record whose id has a path in id_to_path; a NULL blob puts the
// id on rows_without_file (when given).
bool AIDataExecSaveBlobs(const TAIDataCompiledQuery& query, std::string_view id_field, std::string_view binary_field,
                         TStringList* rows_without_file, AnsiString& error, TStringList& saved_ids,
                         const std::map<AnsiString, std::string>& id_to_path);
// "NAME=code" per result field, from a prepare without execution.
bool AIDataQueryColumnTypes(const TAIDataCompiledQuery& query, TStringList& column_types, AnsiString& error);

}  // namespace orvix
