/*
 * Builds the small pieces of text that map pages are made of, turning numbers, colours and
 * settings into JavaScript or CSS notation. Coordinates go through FixedText, and the strings from
 * the settings or the service through JsEscaped. The settings sit in one process-wide holder that
 * is set and read as a whole.
 */
#include "scriptlib/maps/MapTexts.h"

#include <charconv>
#include <cstdio>

#include "platform/image/Bitmap.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/text/Escape.h"
#include "service/helpers/TextConversions.h"

namespace orvix::printouts {

namespace {

ProcessSetting<TMapPageSettings> g_settings;

}  // namespace

void SetMapPageSettings(const TMapPageSettings& settings) { g_settings.Set(settings); }

TMapPageSettings MapPageSettings() { return g_settings.Get(); }

// std::to_chars ignores the locale, so the decimal mark is a full stop. A value too long for 64
// characters, such as 1e300, comes out as "0".
std::string FixedText(double value, int decimals) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string text(buffer, end);
    // "-0.000000" reads as a different point to a person comparing pages; it is the same one.
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return text;
}

std::string CoordText(double lat, double lng) { return "[" + FixedText(lat, 6) + "," + FixedText(lng, 6) + "]"; }

std::string CoordListText(const std::vector<MapPoint>& points) {
    std::string text = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) text += ",";
        text += CoordText(points[i].lat, points[i].lng);
    }
    return text + "]";
}

std::string ColorText(int32_t color) {
    const uint32_t rgb = ColorToRGB(color);
    char buffer[8];
    // The lowest byte is red, so 0x00336699 gives "#996633".
    std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return buffer;
}

std::string TileLayerText(const TMapPageSettings& settings, int max_zoom) {
    return "L.tileLayer('" + JsEscaped(settings.tile_url) + "', {maxZoom: " + std::to_string(max_zoom) +
           ", attribution: '" + JsEscaped(settings.tile_attribution) + "'})";
}

// Converts to UTF-8 first, so the escaping works on the page's encoding.
Utf8String JsText(std::string_view ansi) { return JsEscaped(AnsiToUtf8Str(ansi)); }

}  // namespace orvix::printouts
