// What the dashboard tests share: the scripts' runner and the module of an engine.
#pragma once

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dashboards/script/DashboardRTTI.h"
#include "platform/rtl/SysUtils.h"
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

// "function Name(const a, b : String; c : Integer = 0) : T" -> "Name(args)", every parameter given
// the argument `argument` makes of its name and type; a declaration without parameters -> "Name".
inline std::string CallOf(
    const std::string& declaration,
    const std::function<std::string(const std::string& name, const std::string& type)>& argument) {
    std::string rest = declaration.substr(declaration.find(' ') + 1);
    const size_t open = rest.find('('), colon = rest.find(" :");
    if (open == std::string::npos || (colon != std::string::npos && colon < open))
        return rest.substr(0, std::min(rest.find(' '), rest.size()));
    std::vector<std::string> args;
    std::stringstream groups(rest.substr(open + 1, rest.find(')') - open - 1));
    std::string group;
    while (std::getline(groups, group, ';')) {
        group = Trim(group);
        if (group.rfind("const ", 0) == 0) group = group.substr(6);
        const size_t sep = group.find(" : ");
        std::string type = group.substr(sep + 3);
        type = Trim(type.substr(0, type.find(" =")));
        std::stringstream names(group.substr(0, sep));
        std::string name;
        while (std::getline(names, name, ',')) args.push_back(argument(Trim(name), type));
    }
    std::string call = rest.substr(0, open) + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + args[i];
    return call + ")";
}

}  // namespace orvix::dashboards::test
