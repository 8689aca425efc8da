// The texts the two map pages share: coordinates, coordinate lists, colours, the tile layer, strings
// put into the page script, and the outside addresses the pages load their libraries from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

struct MapPoint {
    double lat = 0;
    double lng = 0;
};

// The outside addresses of the pages. Worker.ini's section MAPS may name mirrors; the integrity
// values stay those of the published files, so a mirror must serve the same bytes.
struct TMapPageSettings {
    std::string mapquest_js = "https://api.mqcdn.com/sdk/mapquest-js/v1.3.2/mapquest.js";
    std::string mapquest_css = "https://api.mqcdn.com/sdk/mapquest-js/v1.3.2/mapquest.css";
    std::string leaflet_js = "https://unpkg.com/leaflet@1.9.4/dist/leaflet.js";
    std::string leaflet_css = "https://unpkg.com/leaflet@1.9.4/dist/leaflet.css";
    std::string tile_url = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    std::string tile_attribution =
        "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors";
    // A file holding the GEOLET plugin, written into the page unchanged; empty: the page's own
    // locate-me control stands in.
    std::string geolet_file;
};
// The integrity values published for Leaflet 1.9.4's files.
inline constexpr const char* kLeafletJsIntegrity = "sha256-20nQCchB9co0qIjJZRGuk2/Z9VM+kNiyxNV1lvTlZBo=";
inline constexpr const char* kLeafletCssIntegrity = "sha256-p4NxAoJBhIIN+hmNHrzRCf9tD/miZyoHS5obTRR9BMY=";

// Process-wide: the program sets them from Worker.ini at start; each map takes a copy when made.
void SetMapPageSettings(const TMapPageSettings& settings);
TMapPageSettings MapPageSettings();

// "[lat,lng]" with six decimals and a full stop, whatever the locale.
std::string CoordText(double lat, double lng);
std::string CoordListText(const std::vector<MapPoint>& points);
// "#RRGGBB" of a colour ($00BBGGRR or a system colour, resolved first).
std::string ColorText(int32_t color);
// Two decimals and a full stop.
std::string FixedText(double value, int decimals = 2);
std::string TileLayerText(const TMapPageSettings& settings, int max_zoom);
// The service's text as the content of a JavaScript string literal.
Utf8String JsText(std::string_view ansi);

}  // namespace orvix::printouts
