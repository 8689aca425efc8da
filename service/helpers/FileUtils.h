// Small file-system helpers of the service, its task modules and the script functions. Paths
// are the service's text (Windows-1250) and may be Windows paths from the CRM: each goes
// through the path map (PathMap.h). None raises; failures give false, empty, 0 or -1.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/Version.h"

namespace orvix {

// The path itself when it exists and is shorter than 260 characters (there are no short
// names to expand here), else empty.
AnsiString LongPathOf(std::string_view path);
// TMPDIR or /tmp, with a trailing "/".
AnsiString GetTempDirectory();

bool FileExistsEx(std::string_view path);           // exists and is not a folder
bool FileFoundNotDirectory(std::string_view path);  // found by listing its folder, not a folder
// Exists and no other open description holds a lock on it (flock or fcntl): the nearest
// this system has to a file another program keeps open exclusively.
bool IsFileUnlocked(std::string_view path);
// As IsFileUnlocked; a locked file is reported with "Plik <path>\r\n jest używany przez inną
// aplikację": into *message when given, else to the event log as a warning.
bool IsFileAvailable(std::string_view path, AnsiString* message = nullptr);
bool CanUseFile(std::string_view path, AnsiString* message = nullptr);

uint32_t GetFileSize32(std::string_view path);  // 0xFFFFFFFF from 4 GiB on; 0 when missing
int64_t GetFileSize64(std::string_view path);   // 0 when missing

// The version resource of a Windows executable; the program's own version for the running
// executable (and for an empty path in GetVersionString). Other files have none.
FileVersion GetFileVersionParts(std::string_view path);
AnsiString GetVersionString(std::string_view path = {});

// A folder ready for a name to follow: a trailing "\" or "/" is kept; otherwise a Windows path
// (drive or UNC, as the CRM stores them) gets "\" and any other path "/".
AnsiString IncludeTrailingDelimiter(std::string_view folder);
// The folder and the name joined with that delimiter.
AnsiString JoinFolderAndName(std::string_view folder, std::string_view name);
// The part of a path after its last "\" or "/" (a stored name may be written with either).
AnsiString FileNamePart(std::string_view path);

bool LooksLikeFilePath(std::string_view text);
bool IsFtpUrl(std::string_view text);
// True when the marker file "debug.txt" lies in the executable's folder.
bool IsDebugMode();

AnsiString ShortenFileName(std::string_view name, int max_length);
AnsiString SanitizeFileName(std::string_view name, bool keep_path);

bool SaveTextToFile(std::string_view path, std::string_view text, bool append);
AnsiString LoadTextFromFile(std::string_view path);
bool WriteLinesToFile(std::string_view path, const TStringList& lines, bool rewrite);
bool WriteLineToFile(std::string_view path, std::string_view line, bool rewrite);

bool IsDirectoryWritable(std::string_view folder);
// Bytes free for the service on the file system holding the path; -1 on failure.
double GetDiskFreeBytes(std::string_view path);

}  // namespace orvix
