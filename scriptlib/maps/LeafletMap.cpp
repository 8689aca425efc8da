/*
 * Collects markers, circles, lines, polygons and routes, then writes them out as one HTML page
 * whose script draws them on a Leaflet map with the MapQuest plugin. The Add methods only store
 * data; GetHTML turns it into JavaScript statements, and Execute saves the page to a file. The
 * base class holds the objects, layers and icons with the writers for them, while TLeafletMap adds
 * markers, routes and the page's order. That order matters: the map variable comes first, then the
 * layer groups and icons, then the objects that refer to them. Layers are tied to their JavaScript
 * variables by their index in the list.
 */
#include "scriptlib/maps/LeafletMap.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "scriptlib/html/HTMLBuilder.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/TextConversions.h"

namespace orvix::printouts {

namespace {

// Used for attribute values and for the page title alike.
std::string Attr(std::string_view text) { return THTMLBuilder::EscapeHTML(text); }

}  // namespace

// A blank name is ignored, and so is one already present apart from case and outer spaces: after
// "Firmy", " firmy " adds nothing and the first visibility stands. Layers are only appended,
// because a layer's index is its variable's number in the page.
void LeafletMapBase::AddLayer(std::string_view name, bool visible) {
    const std::string trimmed = Trim(name);
    if (trimmed.empty()) return;
    for (const MapLayer& layer : layers_)
        if (AnsiSameText(Trim(layer.name), trimmed)) return;
    layers_.push_back({std::string(name), visible});
}

// Names are compared exactly, unlike layer names, because the name becomes a JavaScript variable
// and those are case-sensitive. A repeated name replaces the definition but keeps its place in the
// list, so the order of declarations does not change.
void LeafletMapBase::AddIcon(std::string_view name, std::string_view definition) {
    if (Trim(name).empty() || Trim(definition).empty()) return;
    for (auto& icon : icons_)
        if (icon.first == name) {
            icon.second = definition;
            return;
        }
    icons_.emplace_back(std::string(name), std::string(definition));
}

void LeafletMapBase::AddCircle(double lat, double lng, int radius, std::string_view layer, std::string_view tooltip,
                               std::string_view popup, std::string_view options) {
    // The initialiser follows the field order, not the parameter order: tooltip, popup and options
    // come before the layer. All four are strings, so a swap would still compile.
    circles_.push_back({{lat, lng},
                        radius,
                        std::string(tooltip),
                        std::string(popup),
                        std::string(options),
                        std::string(layer),
                        false});
}

// Starts a new, empty line that later AddPolylinePoint calls fill; once another line is started,
// the earlier one can get no more points.
void LeafletMapBase::AddPolyline(std::string_view layer, std::string_view tooltip, std::string_view popup,
                                 std::string_view options) {
    MapPath path;
    path.layer = layer;
    path.tooltip = tooltip;
    path.popup = popup;
    path.options = options;
    polylines_.push_back(std::move(path));
}

void LeafletMapBase::AddPolylinePoint(double lat, double lng) {
    // A point before any polyline has nothing to belong to.
    if (!polylines_.empty()) polylines_.back().points.push_back({lat, lng});
}

// Works as AddPolyline does: the points that follow belong to this polygon until the next one is
// started.
void LeafletMapBase::AddPolygone(std::string_view layer, std::string_view tooltip, std::string_view popup,
                                 std::string_view options) {
    MapPath path;
    path.layer = layer;
    path.tooltip = tooltip;
    path.popup = popup;
    path.options = options;
    polygons_.push_back(std::move(path));
}

void LeafletMapBase::AddPolygonePoint(double lat, double lng) {
    // A point given before any polygon is dropped.
    if (!polygons_.empty()) polygons_.back().points.push_back({lat, lng});
}

// A millionth of a degree of latitude is about 11 cm on the ground, so this absorbs rounding noise
// and does not group neighbouring addresses.
bool LeafletMapBase::SamePosition(const MapPoint& a, const MapPoint& b) const {
    return std::fabs(a.lat - b.lat) < 1e-6 && std::fabs(a.lng - b.lng) < 1e-6;
}

// The rule appears only between two non-empty texts: "A" and "B" give "A<hr>B", while "A" and an
// empty text stay "A".
void LeafletMapBase::Join(AnsiString& into, std::string_view more) const {
    if (!into.empty() && !more.empty()) into += "<hr>";
    into += more;
}

// Layers and icons are kept, so the same map object can be filled again without declaring them
// anew.
void LeafletMapBase::ClearObjects() {
    markers_.clear();
    circle_markers_.clear();
    circles_.clear();
    polylines_.clear();
    polygons_.clear();
    merged_ = 0;
}

// The JavaScript name of the variable an object is added to: "group1" for the second layer. A
// blank or undeclared layer falls back to the map itself, so the object is still shown. Matching
// follows the same rule as AddLayer, which makes the first match the only one.
std::string LeafletMapBase::LayerVariable(std::string_view layer) const {
    const std::string trimmed = Trim(layer);
    if (trimmed.empty()) return "map";
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (AnsiSameText(Trim(layers_[i].name), trimmed)) return "group" + std::to_string(i);
    return "map";
}

namespace {

// `first` grows to the largest latitude and longitude, `second` shrinks to the smallest. They
// start at the opposite extremes so that the first point replaces both. With no points they stay
// (-90,-180) and (90,180), which shows the whole world centred on 0,0.
struct Corners {
    MapPoint first{-90, -180};
    MapPoint second{90, 180};
    void Add(const MapPoint& p) {
        first.lat = std::max(first.lat, p.lat);
        first.lng = std::max(first.lng, p.lng);
        second.lat = std::min(second.lat, p.lat);
        second.lng = std::min(second.lng, p.lng);
    }
};

}  // namespace

namespace {

// Circles count by their centre only, without the radius. Points the base class does not hold,
// such as those of routes, come in through `extra_points`.
Corners CornersOf(const LeafletMapBase::Objects& o, const std::vector<MapPoint>& extra_points) {
    Corners c;
    for (const MapMarker& m : *o.markers) c.Add(m.pos);
    for (const auto* list : {o.circle_markers, o.circles})
        for (const MapCircle& x : *list) c.Add(x.pos);
    for (const auto* list : {o.polylines, o.polygons})
        for (const MapPath& path : *list)
            for (const MapPoint& p : path.points) c.Add(p);
    for (const MapPoint& p : extra_points) c.Add(p);
    return c;
}

}  // namespace

std::string LeafletMapBase::Bounds(const std::vector<MapPoint>& extra_points) const {
    const Corners c = CornersOf(objects(), extra_points);
    return CoordListText({c.first, c.second});
}

// The middle of the bounding box, not the mean of the points: (50,19), (52,21) and (52,21) give
// (51,20). Pass the same extra points as to Bounds, or the two will disagree.
MapPoint LeafletMapBase::Centre(const std::vector<MapPoint>& extra_points) const {
    const Corners c = CornersOf(objects(), extra_points);
    return {(c.first.lat + c.second.lat) / 2, (c.first.lng + c.second.lng) / 2};
}

// An empty text adds no binding. `tooltip_end` has to close both the JavaScript string and the
// bindTooltip call, and may put options between them.
std::string LeafletMapBase::Bindings(std::string_view tooltip, std::string_view popup, std::string_view tooltip_end) {
    std::string text;
    if (!tooltip.empty()) text += ".bindTooltip('" + JsText(tooltip) + std::string(tooltip_end);
    if (!popup.empty()) text += ".bindPopup('" + JsText(popup) + "')";
    return text;
}

// Leaves the head element open so that the caller can add scripts and styles; WriteBodyEnd closes
// it.
void LeafletMapBase::WriteHead(std::vector<std::string>& lines) const {
    lines.push_back("<!DOCTYPE html>");
    lines.push_back("<html lang=\"pl-PL\">");
    lines.push_back("  <head>");
    lines.push_back("    <meta charset=\"utf-8\">");
    // The page declares UTF-8, so the title is converted before it is escaped.
    const std::string title = Title.empty() ? std::string("Orvix CRM") : AnsiToUtf8Str(Title);
    lines.push_back("    <title>" + Attr(title) + "</title>");
}

// Has to run after the map variable is declared and before any object is written. A hidden layer
// still gets its group, and objects are added to it as usual; they appear once the user switches
// the layer on.
void LeafletMapBase::WriteLayerGroups(std::vector<std::string>& lines) const {
    lines.push_back("// Layers");
    for (std::size_t i = 0; i < layers_.size(); ++i)
        lines.push_back("var group" + std::to_string(i) +
                        (layers_[i].visible ? " = L.layerGroup().addTo(map);" : " = L.layerGroup();"));
}

// Each definition goes into the page as a JavaScript expression, unescaped, and must be one. Icons
// are declared in list order, so a definition can refer to an icon added before it.
void LeafletMapBase::WriteIcons(std::vector<std::string>& lines) const {
    lines.push_back("// Icons");
    for (const auto& [name, definition] : icons_) lines.push_back("var " + name + "=" + definition + ";");
}

// One loop serves both kinds, which differ in the call and in the unit: Leaflet takes a
// circleMarker's radius in pixels and a circle's in metres. Options are bare properties without
// braces: radius 10 with "color: 'red'" gives {radius: 10,color: 'red'}.
void LeafletMapBase::WriteCircles(std::vector<std::string>& lines) const {
    for (const bool markers : {true, false}) {
        lines.push_back(markers ? "// CircleMarkers" : "// Circles");
        for (const MapCircle& c : markers ? circle_markers_ : circles_) {
            std::string line = (markers ? "L.circleMarker(" : "L.circle(") + CoordText(c.pos.lat, c.pos.lng) +
                               ",{radius: " + std::to_string(c.radius);
            if (!c.options.empty()) line += "," + c.options;
            line += "}).addTo(" + LayerVariable(c.layer) + ")" + Bindings(c.tooltip, c.popup);
            // openPopup comes last in the chain because the popup must be bound, and the object on
            // the map, before it can open.
            if (markers && c.open) line += ".openPopup()";
            lines.push_back(line + ";");
        }
    }
}

// Fewer than two points draw nothing, so the result is empty and GetHTML leaves the statement out.
// The options are wrapped in braces here and must come without their own.
std::string LeafletMapBase::PathStatement(const MapPath& path, bool polygon) const {
    if (path.points.size() < 2) return {};
    std::string line = (polygon ? "L.polygon(" : "L.polyline(") + CoordListText(path.points);
    if (!path.options.empty()) line += ",{" + path.options + "}";
    return line + ").addTo(" + LayerVariable(path.layer) + ")" + Bindings(path.tooltip, path.popup) + ";";
}

// The div's id must stay "map": the page's style rule and the script both look it up by that name.
// The prefix and suffix are inserted as HTML, without escaping.
void LeafletMapBase::WriteBodyEnd(std::vector<std::string>& lines) const {
    lines.push_back("  </head>");
    lines.push_back("  <body>");
    if (!Trim(PrefixHTML).empty()) lines.push_back(PrefixHTML);
    lines.push_back("    <div id=\"map\"></div>");
    if (!Trim(SufixHTML).empty()) lines.push_back(SufixHTML);
    lines.push_back("  </body>");
    lines.push_back("</html>");
}

std::string LeafletMapBase::Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Without a name the page goes to one fixed file in the temporary directory, so each such call
// replaces the previous page.
AnsiString LeafletMapBase::PageFileName(const AnsiString& file_name) {
    return Trim(file_name).empty() ? GetTempDirectory() + "map.html" : file_name;
}

// Replaced whole: a browser that has the page open, or a write that fails, never sees half of it.
void LeafletMapBase::WritePage(const AnsiString& file_name, const std::string& page) {
    CheckFileWritten(file_name, WriteFileChecked(LocalPath(file_name), page, FileWriteMode::kReplace));
}

// Puts the number of merged markers into an icon expression. With count 3, a blank icon gives
// blank_form({symbol: '3'}), "kit.circle()" gives "kit.circle({symbol: '3'})" and
// "kit.circle({size: 'sm'})" gives "kit.circle({size: 'sm', symbol: '3'})". An icon that does not
// begin with the kit's prefix, such as a variable from AddIcon, is returned unchanged, as is one
// with no bracket to insert at.
std::string CountSymbolIcon(const std::string& icon, const std::string& count, std::string_view kit,
                            std::string_view blank_form) {
    if (Trim(icon).empty()) return std::string(blank_form) + "({symbol: '" + count + "'})";
    if (icon.rfind(kit, 0) != 0) return icon;
    const std::size_t open = icon.find('{');
    if (open == std::string::npos) {
        const std::size_t paren = icon.find(')');
        if (paren == std::string::npos) return icon;
        return icon.substr(0, paren) + "{symbol: '" + count + "'})" + icon.substr(paren + 1);
    }
    const std::size_t close = icon.find('}');
    if (close == std::string::npos) return icon;
    // The first test keeps the substring length from wrapping round when the closing brace comes
    // before the opening one. Blank braces take no leading comma. A symbol already present is
    // overridden, since the last of two equal properties wins in JavaScript.
    const bool blank = close < open || Trim(icon.substr(open + 1, close - open - 1)).empty();
    return icon.substr(0, close) + (blank ? "symbol: '" : ", symbol: '") + count + "'}" + icon.substr(close + 1);
}

// Builds the second argument of L.marker with its leading comma, for example ",{icon: x, opacity:
// 0.5}". With neither part it is empty, and the marker is created from its position alone.
std::string IconOptionsBlock(const std::string& icon, const std::string& options) {
    if (icon.empty() && options.empty()) return {};
    std::string block = ",{";
    if (!icon.empty()) block += "icon: " + icon;
    if (!icon.empty() && !options.empty()) block += ", ";
    block += options;
    return block + "}";
}

void TLeafletMap::AddMarker(double lat, double lng, std::string_view icon, std::string_view layer,
                            std::string_view tooltip, std::string_view popup, std::string_view options, bool open) {
    // Read when a marker is added, so it must be set before the first one. A marker at a position
    // already taken adds only its tooltip and popup to the earlier marker and raises its count;
    // its icon, layer, options and open flag are dropped, even if the layer differs.
    if (MergeMarkers) {
        for (MapMarker& m : markers_) {
            if (!SamePosition(m.pos, {lat, lng})) continue;
            Join(m.tooltip, tooltip);
            Join(m.popup, popup);
            ++m.count;
            ++merged_;
            return;
        }
    }
    MapMarker m;
    m.pos = {lat, lng};
    m.icon = icon;
    m.layer = layer;
    m.tooltip = tooltip;
    m.popup = popup;
    m.options = options;
    m.open = open;
    markers_.push_back(std::move(m));
}

// Circle markers are never merged, whatever MergeMarkers says.
void TLeafletMap::AddCircleMarker(double lat, double lng, int radius, std::string_view layer, std::string_view tooltip,
                                  std::string_view popup, std::string_view options, bool open) {
    circle_markers_.push_back(
        {{lat, lng}, radius, std::string(tooltip), std::string(popup), std::string(options), std::string(layer), open});
}

// Starts a new route that the following AddRoutePoint calls fill; points given before any route
// are dropped.
void TLeafletMap::AddRoute(std::string_view layer, std::string_view options) {
    MapPath route;
    route.layer = layer;
    route.options = options;
    routes_.push_back(std::move(route));
}

void TLeafletMap::AddRoutePoint(double lat, double lng) {
    if (!routes_.empty()) routes_.back().points.push_back({lat, lng});
}

// Routes live in this class, so ClearObjects alone would leave them behind.
void TLeafletMap::Clear() {
    ClearObjects();
    routes_.clear();
}

std::string TLeafletMap::MarkerStatement(const MapMarker& m) const {
    std::string icon = m.icon;
    // Only a marker that stands for several gets the number, capped at 999 to keep it to three
    // digits: 1500 merged markers show '999'. The icon is changed in a local copy, so GetHTML can
    // be called repeatedly with the same outcome.
    if (m.count > 1 && MergeMarkersSetSymbol)
        icon = CountSymbolIcon(icon, std::to_string(std::min(m.count, 999)), "L.mapquest.icons",
                               "L.mapquest.icons.marker");
    return "L.marker(" + CoordText(m.pos.lat, m.pos.lng) + IconOptionsBlock(icon, m.options) + ").addTo(" +
           LayerVariable(m.layer) + ")" + Bindings(m.tooltip, m.popup) + (m.open ? ".openPopup()" : "") + ";";
}

Utf8String TLeafletMap::GetHTML() const {
    std::vector<std::string> lines;
    WriteHead(lines);
    lines.push_back("    <script src=\"" + Attr(Settings.mapquest_js) + "\"></script>");
    lines.push_back("    <link type=\"text/css\" rel=\"stylesheet\" href=\"" + Attr(Settings.mapquest_css) + "\">");
    lines.push_back("    <style>html, body, #map { height: 100%; margin: 0; padding: 0; }</style>");
    if (Mobile)
        lines.push_back(
            "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, "
            "user-scalable=no\">");
    lines.push_back("    <script>");
    // The script stands in the head, before the map's div is parsed, so all of it waits for the
    // load event. The function is closed after the routes.
    lines.push_back("window.onload=function(){");
    lines.push_back("// Alert");
    if (!Trim(Alert).empty()) lines.push_back("alert(\"" + JsText(Alert) + "\");");
    lines.push_back("// MapQuest API key");
    lines.push_back("L.mapquest.key = '" + JsEscaped(Key) + "';");
    lines.push_back("// Base tile layer");
    lines.push_back("var baseLayer = L.mapquest.tileLayer('map');");
    // The route points are gathered first, because the base class's centre and bounds do not know
    // about routes and would otherwise leave them out of view.
    std::vector<MapPoint> route_points;
    for (const MapPath& r : routes_) route_points.insert(route_points.end(), r.points.begin(), r.points.end());
    const MapPoint centre = Centre(route_points);
    lines.push_back("// Map");
    // The variable must be called map, the name LayerVariable falls back to. The centre and zoom
    // 14 are only the starting view; fitBounds then adjusts it to the corners.
    lines.push_back("var map = L.mapquest.map('map', {center: " + CoordText(centre.lat, centre.lng) +
                    ", layers: baseLayer, zoom: 14}).fitBounds(" + Bounds(route_points) + ");");
    WriteLayerGroups(lines);
    lines.push_back("// LayerControl");
    lines.push_back(
        "var layerControl = L.control.layers({'Mapa': baseLayer, 'Hybryda': L.mapquest.tileLayer('hybrid'), "
        "'Satelita': L.mapquest.tileLayer('satellite'), 'Jasna': L.mapquest.tileLayer('light'), "
        "'Ciemna': L.mapquest.tileLayer('dark')}).addTo(map);");
    // Uses the same indexes as WriteLayerGroups, so each switch controls the group of its own
    // layer.
    for (std::size_t i = 0; i < layers_.size(); ++i)
        lines.push_back("layerControl.addOverlay(group" + std::to_string(i) + ", '" + JsText(layers_[i].name) + "');");
    lines.push_back("// ScaleControl");
    lines.push_back("L.control.scale().addTo(map);");
    lines.push_back("// LocatorControl");
    lines.push_back("L.mapquest.locatorControl({position: 'bottomright'}).addTo(map);");
    // Icons precede the markers because a marker's icon may be one of these variables, which has
    // no value until its declaration has run.
    WriteIcons(lines);
    lines.push_back("// Markers");
    for (const MapMarker& m : markers_) lines.push_back(MarkerStatement(m));
    WriteCircles(lines);
    lines.push_back("// Polylines");
    for (const MapPath& p : polylines_)
        if (std::string s = PathStatement(p, false); !s.empty()) lines.push_back(s);
    lines.push_back("// Polygones");
    for (const MapPath& p : polygons_)
        if (std::string s = PathStatement(p, true); !s.empty()) lines.push_back(s);
    lines.push_back("// Routes");
    if (!routes_.empty()) {
        lines.push_back("var icoEmpty = L.icon({iconUrl: 'a'});");
        // Overrides the three methods that create a route's start, waypoint and end markers, so
        // that each uses icoEmpty instead of the plugin's own icon.
        lines.push_back("var DirectionsLayerWithEmptyMarkers = L.mapquest.DirectionsLayer.extend({");
        lines.push_back(
            "createStartMarker: function(location, stopNumber) {return L.marker(location.latLng, {icon: "
            "icoEmpty});},");
        lines.push_back(
            "createWaypointMarker: function(location, stopNumber) {return L.marker(location.latLng, "
            "{icon: icoEmpty});},");
        lines.push_back(
            "createEndMarker: function(location, stopNumber) {return L.marker(location.latLng, {icon: icoEmpty});}");
        lines.push_back("});");
        lines.push_back("var directions = L.mapquest.directions();");
        for (std::size_t i = 0; i < routes_.size(); ++i) {
            const MapPath& r = routes_[i];
            // A route needs a start and an end. Skipping one leaves a gap in the createMap
            // numbers, which does no harm as each number is used only by its own pair of
            // statements.
            if (r.points.size() < 2) continue;
            const std::string n = std::to_string(i);
            // The callback is named before its declaration below; JavaScript hoists function
            // declarations, so this order works. Each route has its own callback because the layer
            // it is added to may differ.
            lines.push_back("directions.route({locations: " + CoordListText(r.points) + "}, createMap" + n + ");");
            lines.push_back("function createMap" + n + "(err, response) {");
            lines.push_back(
                "new DirectionsLayerWithEmptyMarkers({directionsResponse: response, fitBounds: false, "
                "draggable: false, routeRibbon: {showTraffic: false,");
            // The options land inside routeRibbon, after a property that ends in a comma, so they
            // must be bare properties. Without them the trailing comma is still valid JavaScript.
            if (!Trim(r.options).empty()) lines.push_back(r.options);
            lines.push_back("}}).addTo(" + LayerVariable(r.layer) + ");");
            lines.push_back("}");
        }
    }
    lines.push_back("}");
    lines.push_back("    </script>");
    // Inserted in the head as given. An inline script in it runs before the map exists, since the
    // map is built only on load.
    lines.push_back(CustomHEAD);
    WriteBodyEnd(lines);
    return Join(lines);
}

void TLeafletMap::Execute(const AnsiString& file_name) const { WritePage(PageFileName(file_name), GetHTML()); }

}  // namespace orvix::printouts
