// What the tile tests share: a script of the tile kinds' variables run against a dashboard "X" with
// a fixed source "q", its build, the messages it raises and the JSON of each of its tiles.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "tests/dashboards/DashScript.h"

namespace orvix::dashboards::test {

inline const char* const kTileDecl =
    "var D: TDashboard; C: TDashboardChart; L: TDashboardList; F: TDashboardListField; T: TDashboardTable; "
    "K: TDashboardColumn; X: TDashboardText; B: TDashboardStacked; H: TDashboardHeatmap; P: TDashboardPivot; "
    "V: TDashboardPivotValue; ";

// The body runs after D := Dashboard('X') and a fixed source 'q' with one row; `decl` names the
// script's variables.
inline std::string RunTileScript(script::Engine& e, const std::string& body, const char* decl = kTileDecl) {
    e.RegisterModules();
    return RunScript(
        e, std::string(decl) + "begin D := Dashboard('X'); D.AddSourceFixed('q').AddRow(1, 'a'); " + body + " end.");
}

// The build of the first dashboard: its definition in UTF-8, or "BUILD: " and the message.
inline std::string BuildFirst(script::Engine& e) {
    auto& module = ModuleOf(e);
    if (module.Dashboards().empty()) return "no dashboard";
    TDashboard& d = *module.Dashboards().front();
    try {
        PrepareDashboardBuild(d);
        return Win1250ToUtf8(WriteDefinitionJson(d));
    } catch (const Exception& ex) {
        return "BUILD: " + Win1250ToUtf8(ex.Message());
    }
}

// Each tile's JSON in UTF-8, one a line, in the order the script made them (after a whole build).
inline std::string TileLines(script::Engine& e) {
    const std::string built = BuildFirst(e);
    if (built.rfind("BUILD: ", 0) == 0) return built;
    std::string lines;
    for (const auto& obj : ModuleOf(e).Dashboards().front()->objects)
        if (auto* tile = dynamic_cast<TDashboardTile*>(obj.get())) lines += Win1250ToUtf8(tile->WriteJson()) + "\n";
    return lines;
}

struct MessageCase {
    const char* name;
    const char* body;
    const char* expected;  // UTF-8
    bool build = false;    // raised by the build that follows the script
};

inline void ExpectMessages(const std::vector<MessageCase>& cases, const char* decl = kTileDecl) {
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        script::Engine e;
        const std::string run = RunTileScript(e, c.body, decl);
        if (c.build) {
            EXPECT_EQ("", run);
            EXPECT_EQ(std::string("BUILD: ") + c.expected, BuildFirst(e));
        } else {
            EXPECT_EQ(std::string("RUN: ") + c.expected, run);
        }
    }
}

// The JSON of the script's tiles (one a line), or the message of the failed run or build.
inline std::string TilesOf(const std::string& body, const char* decl = kTileDecl) {
    script::Engine e;
    const std::string run = RunTileScript(e, body, decl);
    if (!run.empty()) return run;
    return TileLines(e);
}

// A fragment the JSON of the script's tiles holds, and one it must not hold ("" for none).
struct FragmentCase {
    const char* name;
    std::string body;
    const char* present;
    const char* absent;
};

inline void ExpectFragments(const std::vector<FragmentCase>& cases, const char* decl = kTileDecl) {
    for (const FragmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = TilesOf(c.body, decl);
        EXPECT_NE(std::string::npos, json.find(c.present)) << json;
        if (*c.absent) {
            EXPECT_EQ(std::string::npos, json.find(c.absent)) << json;
        }
    }
}

}  // namespace orvix::dashboards::test
