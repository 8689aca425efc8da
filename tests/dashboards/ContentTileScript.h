// What the tests of the calendar, timeline, links, gauge, map, form, content tiles and notices
// share: a script with variables of those classes run against a dashboard "X" with a fixed source
// "q", its build, the messages it raises and the JSON of each of its tiles.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboards/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "tests/dashboards/DashScript.h"

namespace orvix::dashboards::test {

inline const char* const kContentDecl =
    "var D: TDashboard; CA: TDashboardCalendar; TL: TDashboardTimeline; LI: TDashboardLinks; G: TDashboardGauge; "
    "M: TDashboardMap; LY: TDashboardMapLayer; MK: TDashboardMapMarker; SH: TDashboardMapShape; F: TDashboardForm; "
    "FF: TDashboardFormField; H: TDashboardHtml; I: TDashboardImage; FI: TDashboardFile; N: TDashboardNotice; "
    "A: TDashboardAction; T: TDashboardTab; ";

// The body runs after D := Dashboard('X') and a fixed source 'q' with one row.
inline std::string RunContentScript(script::Engine& e, const std::string& body) {
    e.RegisterModules();
    return RunScript(e, std::string(kContentDecl) +
                            "begin D := Dashboard('X'); D.AddSourceFixed('q').AddRow(1, 'a'); " + body + " end.");
}

// The build of the first dashboard: its definition in UTF-8, or "BUILD: " and the message.
inline std::string BuildDashboard(script::Engine& e) {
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
inline std::string ContentTileLines(script::Engine& e) {
    const std::string built = BuildDashboard(e);
    if (built.rfind("BUILD: ", 0) == 0) return built;
    std::string lines;
    for (const auto& obj : ModuleOf(e).Dashboards().front()->objects)
        if (auto* tile = dynamic_cast<TDashboardTile*>(obj.get())) lines += Win1250ToUtf8(tile->WriteJson()) + "\n";
    return lines;
}

struct ContentMessage {
    const char* name;
    const char* body;
    const char* expected;  // UTF-8
    bool build = false;    // raised by the build that follows the script
};

inline void ExpectContentMessages(const std::vector<ContentMessage>& cases) {
    for (const ContentMessage& c : cases) {
        SCOPED_TRACE(c.name);
        script::Engine e;
        const std::string run = RunContentScript(e, c.body);
        if (c.build) {
            EXPECT_EQ("", run);
            EXPECT_EQ(std::string("BUILD: ") + c.expected, BuildDashboard(e));
        } else {
            EXPECT_EQ(std::string("RUN: ") + c.expected, run);
        }
    }
}

// The JSON of the script's tiles (one a line), or the message of the failed run or build.
inline std::string ContentTilesOf(const std::string& body) {
    script::Engine e;
    const std::string run = RunContentScript(e, body);
    if (!run.empty()) return run;
    return ContentTileLines(e);
}

// A fragment the tiles' JSON holds, and one it must not hold ("" for none).
struct ContentFragment {
    const char* name;
    std::string body;
    const char* present;
    const char* absent;
};

inline void ExpectContentFragments(const std::vector<ContentFragment>& cases) {
    for (const ContentFragment& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = ContentTilesOf(c.body);
        EXPECT_NE(std::string::npos, json.find(c.present)) << json;
        if (*c.absent) {
            EXPECT_EQ(std::string::npos, json.find(c.absent)) << json;
        }
    }
}

}  // namespace orvix::dashboards::test
