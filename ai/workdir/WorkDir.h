// The AI client's work directory: the rule that turns a file name chosen by the model into a
// path inside the directory, the conversions between the program's Windows-1250 texts and file
// contents, and the work of the io_* tools. The tool classes call the entry points below with
// the call's argument object; each fills the result object, or gives false and the error text
// the model is to read. Texts are Windows-1250; the work directory is the tool's WorkDir.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// Reads and writes of one call, and the answers of the network tools, stop here.
inline constexpr int64_t kWorkFileLimit = 10485760;

// The name rule. On success the path is the work directory, a separator and the name; on failure
// the path is empty and the error holds the rule's message. A name that is, or is a symbolic link
// that leads, outside the directory (or nowhere) leaves it.
bool ResolveWorkFileName(const AnsiString& work_dir, const AnsiString& name, AnsiString& path, AnsiString& error);
// The path of an entry the directory search found under this name, whether or not the name would
// pass the name rule; false for a symbolic link that leads out of the directory (or nowhere).
bool WorkDirEntryPath(const AnsiString& work_dir, const AnsiString& name, AnsiString& path);

Utf8String AnsiToUtf8Text(std::string_view text);
// The character at a 1-based byte position: its code point and length; continuation bytes are
// not checked, and a stray or cut-off byte stands for itself. False outside the text.
bool Utf8DecodeChar(std::string_view text, int64_t position, char32_t& code_point, int& length);
AnsiString Utf8ToAnsiText(std::string_view text);
// As Utf8ToAnsiText; offsets gets, per character, the 1-based byte position where it starts,
// and one more entry: the byte length plus 1.
AnsiString Utf8ToAnsiWithOffsets(std::string_view text, std::vector<int64_t>& offsets);

// Local time "yyyy-mm-dd hh:nn:ss" of a file's modification; empty when it has none.
AnsiString WorkFileModified(const AnsiString& path);

// Where deleted files go: the hidden trash folder of the work directory, laid out as a
// freedesktop trash (files/ and info/*.trashinfo), from which the operator restores them.
bool MoveToWorkTrash(const AnsiString& work_dir, const AnsiString& path);

// For tests: files are opened by the component walk that serves kernels without openat2.
void UseBeneathWalk(bool walk);

// The tools' entry points: the call's arguments in, the result's fields or an error text out.
bool IoReadFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoWriteFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoListFiles(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoGetFileinfo(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoDeleteFiles(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoRenameFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoCopyFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoGrepFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);
bool IoEditFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error);

}  // namespace orvix
