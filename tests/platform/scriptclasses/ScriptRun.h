// Runs a script (UTF-8) on an engine: its output in UTF-8, then, where it failed, the error's class
// and text.
#pragma once

#include <string>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"

namespace orvix::scriptclasses::run {

inline std::string RunScript(script::Engine& e, const std::string& text) {
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    if (!e.Compile(Utf8ToWin1250(text))) return "COMPILE: " + Win1250ToUtf8(e.error().message);
    if (!e.Execute()) out += "RUN: " + e.error().class_name + ": " + e.error().message;
    return Win1250ToUtf8(out);
}

}  // namespace orvix::scriptclasses::run
