// The front-end modules that only some dashboard pages need (style sheets and scripts by file name,
// Leaflet among them) and the icon table from which a page gets only the icons it names. The offline
// page builder embeds what these return; the page runtime uses whatever modules are present.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::dashboards {

// The module's text (UTF-8) for exactly one of the stored file names ("cal.js", "leaflet.css", ...;
// case-sensitive); any other name gives empty text.
std::string DashboardModuleAsset(std::string_view name);
// The stored file names in name order.
std::vector<std::string_view> DashboardModuleFiles();

// The modules a page needs, in the page's fixed order ("cal", "chartx", "gauge", "heat", "leaflet",
// "log", "map", "pv", "table"), for the tile kinds it holds; "log" when with_log (the builder passes
// false for mock-ups and for dashboards whose log is not always on).
std::vector<std::string> DashboardModuleSelection(const std::vector<std::string>& tile_kinds, bool with_log);
// What this build knows of its module files, as the page global with which a page that is given a
// module address (WQ_LIB) checks what it fetches before running it:
// var WQ_MODS = {"v":version,"in":[the modules the page embeds],"h":{file name: SHA-256 hex,...},
//                "n":{file name: length in bytes,...}};
std::string DashboardModuleManifest(const std::vector<std::string>& embedded, std::string_view version);

// One entry of the icon table: its code and its member text, "ico" + three digits + ':' + a quoted
// string of SVG shapes drawn in a 24 x 24 box with the text colour.
struct DashboardIcon {
    int code;
    std::string_view entry;
};
// The table in ascending code order.
std::span<const DashboardIcon> DashboardIconTable();
// "var WQ_ICO = {...};" with the entries whose codes the page text names as "ico" + three digits.
std::string DashboardIcons(std::string_view page_utf8);
// The page runtime's 32 named icons (dashboards/assets/js/90-icons.js), in its order.
std::span<const std::string_view> DashboardNamedIcons();
// Whether a page draws an icon of that name: a named icon, "ico" + three digits of an entry of the
// icon table, or "png:" + a picture name of the host's icon folder (letters, digits, "_", "-").
bool IsDashboardIconName(std::string_view name);

}  // namespace orvix::dashboards
