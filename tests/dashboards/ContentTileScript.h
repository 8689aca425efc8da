// The tests of the calendar, timeline, links, gauge, map, form, content tiles and notices run their
// scripts through the tile tests' helpers with variables of those classes.
#pragma once

#include <string>
#include <vector>

#include "tests/dashboards/TileScript.h"

namespace orvix::dashboards::test {

inline const char* const kContentDecl =
    "var D: TDashboard; CA: TDashboardCalendar; TL: TDashboardTimeline; LI: TDashboardLinks; G: TDashboardGauge; "
    "M: TDashboardMap; LY: TDashboardMapLayer; MK: TDashboardMapMarker; SH: TDashboardMapShape; F: TDashboardForm; "
    "FF: TDashboardFormField; H: TDashboardHtml; I: TDashboardImage; FI: TDashboardFile; N: TDashboardNotice; "
    "A: TDashboardAction; T: TDashboardTab; ";

using ContentMessage = MessageCase;
using ContentFragment = FragmentCase;

inline std::string RunContentScript(script::Engine& e, const std::string& body) {
    return RunTileScript(e, body, kContentDecl);
}
inline std::string BuildDashboard(script::Engine& e) { return BuildFirst(e); }
inline std::string ContentTileLines(script::Engine& e) { return TileLines(e); }
inline void ExpectContentMessages(const std::vector<ContentMessage>& cases) { ExpectMessages(cases, kContentDecl); }
inline std::string ContentTilesOf(const std::string& body) { return TilesOf(body, kContentDecl); }
inline void ExpectContentFragments(const std::vector<ContentFragment>& cases) { ExpectFragments(cases, kContentDecl); }

}  // namespace orvix::dashboards::test
