// The implementations behind the function interface, family by family; each family is a list of
// catalogue names with their implementation, joined into the interface's table once.
#pragma once

#include <span>
#include <string_view>

#include "scriptlib/ReportHelper.h"

namespace orvix::printouts {

using FuncArgs = std::vector<orvix::Variant>;

// A text argument: a Null or an object where a String is declared raises the variant
// conversion error, as an assignment to a String does.
inline AnsiString ArgText(const orvix::Variant& v) { return v.AsString(); }

struct NamedFunc {
    std::string_view name;
    ReportHelperFunc fn;
};

// What the desktop program's functions answer in the service.
std::span<const NamedFunc> DesktopFunctions();
// Texts, numbers, code pages, bits, colours and comma texts.
std::span<const NamedFunc> TextFunctions();
// Calendar, dictionary texts, object types and SQL literals.
std::span<const NamedFunc> DateFunctions();
// JSON values, escapes and the schema-aware field readers.
std::span<const NamedFunc> JsonFunctions();
// Queries, statements, transactions, generators, record numbers and texts, locks and files
// from the database.
std::span<const NamedFunc> DatabaseFunctions();
// Files, folders, the registry and the serial port.
std::span<const NamedFunc> FileFunctions();
// Mail, HTTP, URL encodings, the address check and ping.
std::span<const NamedFunc> NetFunctions();
// The task's result, waiting and timing, the clipboard, windows, QR images, number checks and
// correspondence texts.
std::span<const NamedFunc> ProgramFunctions();

}  // namespace orvix::printouts
