// The file layouts of data_export_view: the rows of a compiled query as CSV (Windows-1250,
// ";"-separated, every value quoted), JSON (an array of row objects) or XML (<resultset> of
// <row>s), with CR LF lines and a final CR LF. Kept apart from the tool so that the layouts can be
// read back by other parsers in the tests and timed in the benchmark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ai/data/AIDataQuery.h"
#include "platform/rtl/Classes.h"

namespace orvix {

enum class TAIDataExportFormat { kCsv, kJson, kXml };

// The file's bytes: CSV as the rows' own Windows-1250 text, JSON and XML converted to UTF-8 once,
// without a byte-order mark. A value is the row's entry of the column's name (rows as
// AIDataExecQuery gives them); a missing entry is the empty text.
std::string AIDataExportText(TAIDataExportFormat format, std::string_view view_code,
                             const std::vector<TAIDataOutColumn>& columns, const std::vector<TStringList>& rows);

// The element name of a column: characters outside A-Z, a-z, 0-9 and "_" become "_", an empty
// name "KOLUMNA", and a name that starts with neither a letter nor "_" gets "_" in front.
AnsiString AIDataXmlElementName(std::string_view column_name);

// The values of one row in the order of the columns, as views into the row's entries (empty for
// a missing entry). Entries come in the columns' order, so one pass pairs them.
void AIDataRowValues(const TStringList& row, const std::vector<TAIDataOutColumn>& columns,
                     std::vector<std::string_view>& values);

}  // namespace orvix
