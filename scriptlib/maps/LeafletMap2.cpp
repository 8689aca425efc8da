/*
 * Collects markers, circles, routes, buttons and per-record data in memory and turns them into one
 * HTML page whose script builds a Leaflet map. The adding methods fill the lists of the base class
 * and this class's tables and buttons, and a marker or circle marker may be folded into one
 * already at the same position. GetHTML changes nothing in the object: it writes the head, the
 * fixed pieces of page script, then one JavaScript statement per object, in an order where each
 * name exists before it is used. An object id decides whether a marker or route is written in its
 * live form or its plain form. SaveToFile writes that page to disk.
 */
#include "scriptlib/maps/LeafletMap2.h"

#include <cmath>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "scriptlib/html/HTMLBuilder.h"
#include "scriptlib/maps/RecordMapScript.h"
#include "service/helpers/FileUtils.h"

namespace orvix::printouts {

namespace {

// Counted in bytes. GetHTML passes the same number to the page script as MAX_SYMBOL, so both sides
// work from one limit.
constexpr int kMaxSymbol = 15;

// The dots come on top of the limit: a symbol of 16 bytes becomes its first 15 plus "...", 18 in
// all.
std::string ShortSymbol(std::string_view symbol) {
    if (symbol.size() <= kMaxSymbol) return std::string(symbol);
    return std::string(symbol.substr(0, kMaxSymbol)) + "...";
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& piece) {
    lines.insert(lines.end(), piece.begin(), piece.end());
}

}  // namespace

// Finds the record or creates it, so each table id and each record id within a table occurs once;
// the data block of GetHTML relies on that. The reference points into a vector and may dangle
// after the next call that adds a table or record, so use it at once. A new record stands at 0, 0
// with no extra data until a caller fills it in.
TLeafletMap2::Record& TLeafletMap2::RecordOf(int table_id, int record_id) {
    Table* table = nullptr;
    for (Table& t : tables_)
        if (t.table_id == table_id) table = &t;
    if (table == nullptr) table = &tables_.emplace_back(Table{table_id, {}});
    for (Record& r : table->records)
        if (r.record_id == record_id) return r;
    return table->records.emplace_back(Record{record_id, {0, 0}, {}});
}

// Exactly one of the two lists must be given; the circles are dereferenced unchecked when markers
// is null. The first match in insertion order takes over the texts, and true tells the caller to
// add nothing. The newcomer's icon, radius, options, layer and open flag are then dropped, so with
// MergeMarkersCheckLayer off its texts may end up on another layer.
bool TLeafletMap2::Merge(std::vector<MapMarker>* markers, std::vector<MapCircle>* circles, const MapPoint& pos,
                         std::string_view layer, std::string_view tooltip, std::string_view popup) {
    if (!MergeMarkers) return false;
    auto candidate = [&](const auto& x) {
        return SamePosition(x.pos, pos) && (!MergeMarkersCheckLayer || x.layer == layer);
    };
    if (markers != nullptr) {
        for (MapMarker& m : *markers) {
            // A marker with an object id is the live feed's: it stays one object.
            if (!m.id.empty() || !candidate(m)) continue;
            Join(m.tooltip, tooltip);
            Join(m.popup, popup);
            // Three plain markers at one position leave one marker with a count of 3, while
            // merged_ grows by 2. Circles have no count and raise merged_ alone.
            ++m.count;
            ++merged_;
            return true;
        }
        return false;
    }
    for (MapCircle& c : *circles) {
        if (!candidate(c)) continue;
        Join(c.tooltip, tooltip);
        Join(c.popup, popup);
        ++merged_;
        return true;
    }
    return false;
}

void TLeafletMap2::AddMarker(double lat, double lng, std::string_view icon, std::string_view layer,
                             std::string_view tooltip, std::string_view popup, std::string_view options, bool open) {
    if (Merge(&markers_, nullptr, {lat, lng}, layer, tooltip, popup)) return;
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

// The record's position is stored before AddMarker runs, so the record gets its data entry even
// when the marker is merged into another. The table id travels in the options text: "opacity: 0.5"
// with table 7 becomes "opacity: 0.5, tableId: 7".
void TLeafletMap2::AddMarkerId(double lat, double lng, int table_id, int record_id, std::string_view icon,
                               std::string_view layer, std::string_view tooltip, std::string_view popup,
                               std::string_view options, bool open) {
    RecordOf(table_id, record_id).pos = {lat, lng};
    const std::string with_table = options.empty() ? "tableId: " + std::to_string(table_id)
                                                   : std::string(options) + ", tableId: " + std::to_string(table_id);
    AddMarker(lat, lng, icon, layer, tooltip, popup, with_table, open);
}

void TLeafletMap2::AddMarkerEx(MapMarker m) {
    // The count is reset so that a value left in the caller's struct can't turn the symbol into a
    // merge count.
    m.ex = true;
    m.count = 1;
    // Ids default to -1, and a marker without both ids leaves no data entry. This has to read m
    // before it is moved into the list.
    if (m.table_id >= 0 && m.record_id >= 0) RecordOf(m.table_id, m.record_id).pos = m.pos;
    markers_.push_back(std::move(m));
}

void TLeafletMap2::AddCircleMarker(double lat, double lng, int radius, std::string_view layer, std::string_view tooltip,
                                   std::string_view popup, std::string_view options, bool open) {
    if (Merge(nullptr, &circle_markers_, {lat, lng}, layer, tooltip, popup)) return;
    circle_markers_.push_back(
        {{lat, lng}, radius, std::string(tooltip), std::string(popup), std::string(options), std::string(layer), open});
}

// The route is kept among the polylines, so its points go through AddPolylinePoint and already
// count in the page's bounds. Unlike a marker it creates no record entry.
void TLeafletMap2::AddRouteEx(std::string_view id, int table_id, int record_id, int32_t color, std::string_view layer,
                              std::string_view tooltip, std::string_view popup, std::string_view options) {
    MapPath path;
    path.ex = true;
    path.id = id;
    path.table_id = table_id;
    path.record_id = record_id;
    path.color = color;
    path.layer = layer;
    path.tooltip = tooltip;
    path.popup = popup;
    path.options = options;
    polylines_.push_back(std::move(path));
}

// Replaces earlier extra data of the record. The text goes unescaped between the braces of an
// object literal, so it must be a list of properties such as "visits: 3".
void TLeafletMap2::AddExtraData(int table_id, int record_id, std::string_view extra) {
    RecordOf(table_id, record_id).extra = extra;
}

void TLeafletMap2::AddButton(std::string_view caption, std::string_view address, std::string_view tooltip,
                             std::string_view position, std::string_view action) {
    buttons_.push_back(
        {std::string(caption), std::string(address), std::string(tooltip), std::string(position), std::string(action)});
}

// A colour of 0 or below counts as not given and its property is left out: no colours, symbol "A",
// size 1.5 and type 2 give "{size: 1.50,type: 2,symbol: 'A'}". The symbol is shortened before it
// is escaped, so the cut can't split an escape sequence.
std::string TLeafletMap2::IconOptions(int32_t outer, int32_t inner, std::string_view symbol, double size, int type) {
    std::string text = "{";
    if (outer > 0) text += "primaryColor: '" + ColorText(outer) + "',";
    if (inner > 0) text += "secondaryColor: '" + ColorText(inner) + "',";
    text += "size: " + FixedText(size, 2) + ",type: " + std::to_string(type) + ",symbol: '" +
            JsText(ShortSymbol(symbol)) + "'}";
    return text;
}

std::string TLeafletMap2::GetMarker(int32_t outer, int32_t inner, std::string_view symbol, double size, int type) {
    return "marker(" + IconOptions(outer, inner, symbol, size, type) + ")";
}

// Builds the name from the parameters, registers the icon under it and returns it for use as a
// marker's icon. Type 1, outer 255, inner 0, size 1.25 and symbol "A 1" give "ico_1_255_0_125_A1".
// PlainMarkerStatement reads the type back from the "ico_1_" or "ico_3_" prefix, so the two must
// change together.
std::string TLeafletMap2::GetIcon(int32_t outer, int32_t inner, std::string_view symbol, double size, int type) {
    std::string name = "ico_" + std::to_string(type) + "_" + std::to_string(outer) + "_" + std::to_string(inner) + "_" +
                       std::to_string(static_cast<long long>(std::llround(size * 100))) + "_";
    for (char c : ShortSymbol(symbol))
        if (IsAsciiAlphanumeric(c) || c == '_') name += c;
    AddIcon(name, GetMarker(outer, inner, symbol, size, type));
    return name;
}

// Settings of this class such as LiveUrl, ShowLocator and CustomOnLoad keep their values.
void TLeafletMap2::Clear() {
    ClearObjects();
    tables_.clear();
    buttons_.clear();
}

// Passes everything in one options object to the page's Lvmarker; the marker's icon text and merge
// count are not used here. Heading and speed are written even at their default, as -1.00.
std::string TLeafletMap2::LiveMarkerStatement(const MapMarker& m) const {
    std::string line = "markers[markers.length] = Lvmarker(" + CoordText(m.pos.lat, m.pos.lng) +
                       ", {ico: " + IconOptions(m.outer, m.inner, m.symbol, m.size, m.type) +
                       ", fix: {heading: " + FixedText(m.heading, 2) + ",speed: " + FixedText(m.speed, 2) +
                       ",status: '" + JsText(m.status) + "',info: '" + JsText(m.info) + "',time: '" + JsText(m.time) +
                       "'}, id: '" + JsText(m.id) + "', t: " + std::to_string(m.table_id) +
                       ", r: " + std::to_string(m.record_id);
    if (!m.tooltip.empty()) {
        line += ", tip: '" + JsText(m.tooltip) + "'";
        if (m.type == 1) line += ", tipOpt: {direction:'right'}";
        if (m.type == 3) line += ", tipOpt: {direction:'left'}";
    }
    if (!m.popup.empty()) line += ", pop: '" + JsText(m.popup) + "'";
    // Inserted as it stands inside the object literal, so it must be "name: value" pairs without
    // braces.
    if (!m.options.empty()) line += ", " + m.options;
    line += "}).addTo(" + LayerVariable(m.layer) + ")";
    // Comes after addTo because Leaflet needs the layer on a map to open its popup.
    if (m.open) line += ".openPopup()";
    return line + ";";
}

std::string TLeafletMap2::PlainMarkerStatement(const MapMarker& m) const {
    std::string icon = m.icon;
    // Works on a local copy, so the stored icon keeps its own symbol and the page can be generated
    // again.
    if (m.count > 1 && MergeMarkersSetSymbol)
        icon = CountSymbolIcon(icon, std::to_string(m.count), "marker(", "marker");
    std::string line = "markers[markers.length] = L.marker(" + CoordText(m.pos.lat, m.pos.lng) +
                       IconOptionsBlock(icon, m.options) + ").addTo(" + LayerVariable(m.layer) + ")";
    // Spaces are removed so that "type: 1" and "type:1" are both recognised below.
    std::string compact;
    for (char c : icon)
        if (c != ' ') compact += c;
    // This text closes the bindTooltip call, which is how the direction gets in as a second
    // argument: right for type 1, left for type 3, as in LiveMarkerStatement.
    std::string tooltip_end = "')";
    if (compact.find("type:1") != std::string::npos || compact.rfind("ico_1_", 0) == 0)
        tooltip_end = "', {direction:'right'})";
    else if (compact.find("type:3") != std::string::npos || compact.rfind("ico_3_", 0) == 0)
        tooltip_end = "', {direction:'left'})";
    line += Bindings(m.tooltip, m.popup, tooltip_end);
    if (m.open) line += ".openPopup()";
    return line + ";";
}

// Written even with fewer than two points, where PathStatement would give nothing.
std::string TLeafletMap2::LiveRouteStatement(const MapPath& p) const {
    std::string line = "Lvpolyline(" + CoordListText(p.points) + ", {id: '" + JsText(p.id) +
                       "', t: " + std::to_string(p.table_id) + ", r: " + std::to_string(p.record_id);
    if (p.color > 0) line += ", color: '" + ColorText(p.color) + "'";
    if (!p.tooltip.empty()) line += ", tip: '" + JsText(p.tooltip) + "'";
    if (!p.popup.empty()) line += ", pop: '" + JsText(p.popup) + "'";
    if (!p.options.empty()) line += ", " + p.options;
    return line + "}).addTo(" + LayerVariable(p.layer) + ");";
}

Utf8String TLeafletMap2::GetHTML() const {
    std::vector<std::string> lines;
    WriteHead(lines);
    // The browser refuses a stylesheet or script whose content doesn't match its integrity hash,
    // so an address in Settings must serve exactly the file the constant was made for.
    lines.push_back("    <link rel=\"stylesheet\" href=\"" + THTMLBuilder::EscapeHTML(Settings.leaflet_css) +
                    "\" integrity=\"" + kLeafletCssIntegrity + "\" crossorigin=\"\">");
    lines.push_back("    <script src=\"" + THTMLBuilder::EscapeHTML(Settings.leaflet_js) + "\" integrity=\"" +
                    kLeafletJsIntegrity + "\" crossorigin=\"\"></script>");
    if (ShowLocator) {
        lines.push_back("    <script>");
        // The plugin is copied into the page itself. With no file set, or an empty one, the
        // built-in "locator" piece takes its place.
        std::string plugin;
        if (!Settings.geolet_file.empty()) plugin = LoadTextFromFile(Settings.geolet_file);
        if (!plugin.empty())
            lines.push_back(plugin);
        else
            Append(lines, RecordMapPiece("locator"));
        lines.push_back("    </script>");
    }
    lines.push_back("    <style>html, body, #map { height: 100%; margin: 0; padding: 0; }</style>");
    if (Mobile)
        lines.push_back(
            "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, "
            "user-scalable=no\">");
    // A blank address gives a static page: both the "smooth" piece and the feed at the end are
    // left out.
    const bool live = !Trim(LiveUrl).empty();
    lines.push_back("    <script>");
    Append(lines, RecordMapPiece("globals"));
    Append(lines, RecordMapPiece("select"));
    if (live) Append(lines, RecordMapPiece("smooth", {{"MOVE_ANIM_MS", std::to_string(MoveAnimMs)}}));
    Append(lines, RecordMapPiece("find"));
    Append(lines, RecordMapPiece("marker", {{"MAX_SYMBOL", std::to_string(kMaxSymbol)}}));
    Append(lines, RecordMapPiece("width"));
    // Everything up to the closing brace waits for the page to load, because L.map looks up the
    // element with the id "map".
    lines.push_back("window.onload=function(){");
    if (!Trim(Alert).empty()) {
        lines.push_back("// Alert - not supported in Silent mode");
        // The alert blocks the script, so the map is built once the user has dismissed it.
        lines.push_back("alert(\"" + JsText(Alert) + "\");");
    }
    lines.push_back("// Base tile layer");
    lines.push_back("var baseLayer = " + TileLayerText(Settings, 19) + ";");
    const MapPoint centre = Centre();
    lines.push_back("// Map");
    lines.push_back("map = L.map('map', {");
    lines.push_back("center: " + CoordText(centre.lat, centre.lng) + ",");
    lines.push_back("layers: baseLayer");
    // Leaflet sets no view from a centre without a zoom, so fitBounds gives the map its first
    // view.
    lines.push_back("}).fitBounds(" + Bounds() + ");");
    WriteLayerGroups(lines);
    lines.push_back("// LayerControl");
    if (!layers_.empty()) {
        lines.push_back("var layerControl = L.control.layers().addTo(map);");
        // The index must match the group names that LayerVariable returns, since objects are added
        // to the same variables.
        for (std::size_t i = 0; i < layers_.size(); ++i)
            lines.push_back("layerControl.addOverlay(group" + std::to_string(i) + ", '" + JsText(layers_[i].name) +
                            "');");
    }
    lines.push_back("// ScaleControl");
    lines.push_back("L.control.scale().addTo(map);");
    if (ShowLocator) {
        lines.push_back("// LocatorControl");
        lines.push_back("L.geolet({position: 'bottomright', title: '" + JsEscaped("Pokaż bieżącą lokalizację"_u8) +
                        "'}).addTo(map);");
    }
    if (!buttons_.empty()) {
        lines.push_back("// ButtonControl");
        Append(lines, RecordMapPiece("button"));
        for (const MapButton& b : buttons_) {
            // The quote after the position is left open here; both branches below close it. The
            // action is inserted as a raw JavaScript expression, while the other texts are
            // escaped.
            std::string line = "new L.Control.btn({text: '" + JsText(b.caption) + "', tooltip: '" + JsText(b.tooltip) +
                               "', href: '" + JsText(b.address) + "', position: '" + JsText(b.position);
            if (!Trim(b.action).empty())
                line += "', action:" + b.action + "}).addTo(map);";
            else
                line += "'}).addTo(map);";
            lines.push_back(line);
        }
    }
    // Icons go before the markers, whose statements may refer to them by name.
    WriteIcons(lines);
    Append(lines, RecordMapPiece("live-objects"));
    lines.push_back("// Markers");
    for (const MapMarker& m : markers_)
        lines.push_back(m.id.empty() ? PlainMarkerStatement(m) : LiveMarkerStatement(m));
    WriteCircles(lines);
    lines.push_back("// Polylines");
    for (const MapPath& p : polylines_) {
        if (!p.id.empty()) {
            lines.push_back(LiveRouteStatement(p));
        } else if (std::string s = PathStatement(p, false); !s.empty()) {
            lines.push_back(s);
        }
    }
    lines.push_back("// Polygones");
    for (const MapPath& p : polygons_)
        if (std::string s = PathStatement(p, true); !s.empty()) lines.push_back(s);
    lines.push_back("// Data");
    for (const Table& t : tables_) {
        const std::string table = std::to_string(t.table_id);
        // The table's object must exist before its records are assigned: data[7] = {} and then
        // data[7][42] = {...}. A second entry for the same table would empty it again.
        lines.push_back("data[" + table + "] = {};");
        for (const Record& r : t.records) {
            const std::string record = std::to_string(r.record_id);
            lines.push_back("data[" + table + "][" + record + "] = {id:" + record +
                            ", pos:" + CoordText(r.pos.lat, r.pos.lng) + ", extra:{" + r.extra + "}};");
        }
    }
    if (live) {
        lines.push_back("// Live");
        Append(lines, RecordMapPiece("live-feed", {{"LIVE_URL", JsText(Trim(LiveUrl))}}));
        // With an interval of 0 the feed is fetched once, at load; with 5000 it is fetched at load
        // and then every five seconds.
        if (LiveIntervalMs > 0) lines.push_back("setInterval(fetchLive, " + std::to_string(LiveIntervalMs) + ");");
        lines.push_back("fetchLive();");
    }
    // Runs last in the handler, so script given here can use the map, markers and data. The
    // closing brace needs its own line, because the default text is a line comment and would
    // swallow it.
    lines.push_back(CustomOnLoad);
    lines.push_back("}");
    lines.push_back("    </script>");
    lines.push_back(CustomHEAD);
    WriteBodyEnd(lines);
    return Join(lines);
}

// The page is built in full before WritePage starts, so a failure in GetHTML leaves an existing
// file as it was. The returned name differs from the argument when that was blank.
AnsiString TLeafletMap2::SaveToFile(const AnsiString& file_name) const {
    const AnsiString used = PageFileName(file_name);
    WritePage(used, GetHTML());
    return used;
}

}  // namespace orvix::printouts
