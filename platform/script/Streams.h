// What the host's classes do with a script's streams (TStream descendants) and files: a blob
// field loads from and saves to them, a dataset hands a blob out as a stream.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/script/Engine.h"

namespace orvix::script {

// The whole content of a live stream object, its position left at the end; false for anything else.
bool StreamBytes(Engine& engine, const Value& stream, std::string& bytes);
// Writes at the stream's position, moving it on; false when `stream` is no live stream.
bool StreamWrite(Engine& engine, const Value& stream, std::string_view bytes);
// A new stream of class `cls` (a TStream descendant the host registered) over `bytes` in memory;
// `on_change` is given its whole content after each write or change of its size.
Value NewMemoryStream(Engine& engine, const ClassInfo& cls, std::string bytes,
                      std::function<void(const std::string&)> on_change = nullptr);

// The whole file a script names, through the path map and the checked reader and writer; errors are
// EFOpenError / EReadError / EFCreateError / EWriteError naming the file as the script gave it; a
// read ends with EAbort when `stop` answers true.
std::string ReadScriptFile(const std::string& name, const std::function<bool()>& stop);
void WriteScriptFile(const std::string& name, const std::string& bytes);

}  // namespace orvix::script
