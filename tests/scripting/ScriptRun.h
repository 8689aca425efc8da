// Runs a script (UTF-8 text) on an engine and gives what it wrote, or where it failed, in UTF-8.
#pragma once

#include <string>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"

namespace orvix::scripting::test {

inline std::string RunScript(script::Engine& e, const std::string& text) {
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    if (!e.Compile(Utf8ToWin1250(text))) return "COMPILE: " + Win1250ToUtf8(e.error().message);
    if (!e.Execute()) return Win1250ToUtf8(out) + "RUN: " + Win1250ToUtf8(e.error().message);
    return Win1250ToUtf8(out);
}

// The same with the output bytes as the script wrote them (Windows-1250, or UTF-8 where the script
// made them so) and the error text as the engine gives it.
inline std::string RunScriptBytes(script::Engine& e, const std::string& text) {
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    if (!e.Compile(Utf8ToWin1250(text))) return "COMPILE: " + e.error().message;
    if (!e.Execute()) out += "RUN: " + e.error().message;
    return out;
}

// A script literal of the text, quotes doubled.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out + "'";
}

}  // namespace orvix::scripting::test
