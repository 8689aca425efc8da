// Runs a script (UTF-8) on an engine: its output in UTF-8, then, where it failed, the error's class
// and text. And a bitmap as rows of letters, for pictures compared in a test.
#pragma once

#include <string>

#include "platform/image/Bitmap.h"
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

// The rows of a bitmap as letters: '.' white, '#' black, 'b' blue, 'r' red, 'g' green, '?' any other.
inline std::string Letters(const TBitmap& b) {
    std::string out;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t c = b.Pixel(x, y);
            out += c == 0xFFFFFF   ? '.'
                   : c == 0        ? '#'
                   : c == 0xFF0000 ? 'b'
                   : c == 0x0000FF ? 'r'
                   : c == 0x008000 ? 'g'
                                   : '?';
        }
        out += '\n';
    }
    return out;
}

}  // namespace orvix::scriptclasses::run
