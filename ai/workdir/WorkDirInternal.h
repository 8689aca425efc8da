// What the work-directory tools share: reading their arguments, whole-file reads and writes
// with the system's error texts, and filling result fields with Windows-1250 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ai/AIShared.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix::workdir {

bool HasArg(const TlkJSONobject& args, std::string_view name);
AnsiString ArgText(const TlkJSONobject& args, std::string_view name, std::string_view default_value = {});
int64_t ArgInt(const TlkJSONobject& args, std::string_view name, int64_t default_value);
bool ArgBool(const TlkJSONobject& args, std::string_view name, bool default_value);

// Sets the error text and answers false, for the work's early returns.
inline bool Fail(AnsiString& error, std::string_view message) {
    error = AnsiString(message);
    return false;
}

using ai::AddText;
// A size as an integer, or as a number where it outgrows one.
void AddSize(TlkJSONobject& object, std::u16string_view name, int64_t size);

// The regular file (or a link to one) at a service path; folders, FIFOs and devices are not files.
bool WorkFileExists(const AnsiString& path);
bool WorkDirectoryExists(const AnsiString& path);
// Any entry at all, a dangling link included.
bool WorkEntryExists(const AnsiString& path);

// The whole file; false with the system's error text.
bool ReadWholeFile(const AnsiString& path, std::string& bytes, AnsiString& error);
bool WriteAll(int fd, std::string_view bytes, AnsiString& error);
// Creates or truncates the file and writes the bytes; false with the system's error text.
bool WriteWholeFile(const AnsiString& path, std::string_view bytes, AnsiString& error);

// Copies a file to a path where nothing is yet (mode 0644); false on any failure.
bool CopyWithoutOverwrite(const AnsiString& source, const AnsiString& target);

// The system's text of an errno value, as the service's text.
AnsiString ErrorText(int error_number);

}  // namespace orvix::workdir
