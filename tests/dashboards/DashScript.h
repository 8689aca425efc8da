// What the dashboard tests share: the scripts' runner and the module of an engine.
#pragma once

#include <string>

#include "dashboards/DashboardRTTI.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"

namespace orvix::dashboards::test {

// As tests/scripting/ScriptRun.h runs them (test folders see only their own headers).
inline std::string RunScript(script::Engine& e, const std::string& text) {
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    if (!e.Compile(Utf8ToWin1250(text))) return "COMPILE: " + Win1250ToUtf8(e.error().message);
    if (!e.Execute()) return Win1250ToUtf8(out) + "RUN: " + Win1250ToUtf8(e.error().message);
    return Win1250ToUtf8(out);
}

inline TDashboardRTTIFunctions& ModuleOf(script::Engine& e) {
    return *static_cast<TDashboardRTTIFunctions*>(e.Module(kDashboardModule));
}

}  // namespace orvix::dashboards::test
