// The map tile: looks, layers from sources, fixed markers and shapes.
#include <cmath>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix::dashboards {

// ---- Look -------------------------------------------------------------------------------------
void TDashboardMapLook::SetMarker(int kind, double size) {
    if (kind < 0 || kind > 5)
        throw Exception("Mapa: nieznany kształt markera "_wa + IntToStr(kind) + " (użyj stałej mk...)."_wa);
    marker_kind = kind;
    marker_size = size > 0 ? size : 1;
}

void TDashboardMapLook::SetFill(double opacity) {
    // Not-a-number fails both comparisons and lands on 0.
    fill = opacity >= 0 ? (opacity > 1 ? 1 : opacity) : 0;
}

void TDashboardMapLook::AppendLookJson(std::string& f) const {
    if (marker_kind >= 0)
        JsonAddRaw(f, "marker", "{\"kind\":" + IntToStr(marker_kind) + ",\"size\":" + FloatToStrDot(marker_size) + "}");
    JsonAddStr(f, "color", color);
    JsonAddStr(f, "colorFrom", color_from);
    JsonAddStr(f, "symbol", symbol);
    JsonAddStr(f, "tooltip", tooltip);
    JsonAddTrue(f, "tooltipPerm", tooltip_permanent);
    JsonAddStr(f, "popup", popup);
    JsonAddStr(f, "popupHtml", popup_html);
    if (weight > 0) JsonAddInt(f, "weight", weight);
    JsonAddTrue(f, "dash", dash);
    if (fill >= 0) JsonAddRaw(f, "fill", FloatToStrDot(fill));
}

// ---- Markers and shapes -----------------------------------------------------------------------
TDashboardMapMarker::TDashboardMapMarker(TDashboard* owner, double latitude, double longitude,
                                         std::string_view marker_name)
    : TDashboardMapLook(owner), lat(latitude), lng(longitude) {
    if (!marker_name.empty()) SetValue("NAZWA", Variant(std::string(marker_name)));
}

void TDashboardMapMarker::SetValue(std::string_view column, const Variant& value) {
    const std::string name = AnsiUpperCase(Trim(column));
    if (name.empty() || name.find('=') != std::string::npos)
        throw Exception("Mapa, marker: SetValue – podaj nazwę kolumny (np. 'STATUS')."_wa);
    const std::string json = JsonVariant(value);
    for (auto& [n, v] : values)
        if (n == name) {
            v = json;
            return;
        }
    values.emplace_back(name, json);
}

TDashboardAction* TDashboardMapMarker::SetOnClick() {
    if (!click) click = dashboard->Make<TDashboardAction>(std::string(), std::string());
    return click;
}

namespace {
void AddClickJson(std::string& f, const TDashboardAction* click) {
    if (!click) return;
    JsonAddRaw(f, "action", IsEmptyAction(*click) ? std::string("{\"type\":\"none\"}") : ClickActionJson(*click));
}
}  // namespace

void TDashboardMapMarker::AppendJson(std::string& f) const {
    JsonAddRaw(f, "lat", FloatToStrDot(lat));
    JsonAddRaw(f, "lng", FloatToStrDot(lng));
    f += ",\"row\":";
    const size_t row = f.size();
    // Names are escaped: a quote or backslash in a script's name would break the page.
    for (const auto& [name, value] : values) JsonAddRaw(f, JsonEscape(name), value);
    CloseJsonAt(f, row, '{', '}');
    AddClickJson(f, click);
    AppendLookJson(f);
}

TDashboardMapShape::TDashboardMapShape(TDashboard* owner, int shape_kind, double latitude, double longitude,
                                       double shape_radius, std::string_view shape_name)
    : TDashboardMapMarker(owner, latitude, longitude, shape_name), shape(shape_kind), radius(shape_radius) {}

void TDashboardMapShape::AddPoint(double latitude, double longitude) {
    points.push_back("[" + FloatToStrDot(latitude) + "," + FloatToStrDot(longitude) + "]");
}

void TDashboardMapShape::AppendJson(std::string& f) const {
    TDashboardMapMarker::AppendJson(f);
    if (shape == 1) {
        JsonAddStr(f, "shape", "circle");
        JsonAddRaw(f, "r", FloatToStrDot(radius));
        return;
    }
    JsonAddStr(f, "shape", shape == 2 ? "line" : "polygon");
    JsonAddArray(f, "pts", points, [](std::string& out, const std::string& p) { out += p; });
}

// ---- Layers -----------------------------------------------------------------------------------
TDashboardMapLayer::TDashboardMapLayer(TDashboard* owner, TDashboardMap* owning_map, std::string_view layer_title,
                                       std::string source)
    : TDashboardMapLook(owner), map(owning_map), title(layer_title), source_key(std::move(source)) {}

TDashboardMapMarker* TDashboardMapLayer::AddMarker(double latitude, double longitude, std::string_view marker_name) {
    auto* m = dashboard->Make<TDashboardMapMarker>(latitude, longitude, marker_name);
    points.push_back(m);
    return m;
}

TDashboardMapShape* TDashboardMapLayer::AddShape(int shape_kind, double latitude, double longitude, double shape_radius,
                                                 std::string_view shape_name) {
    auto* s = dashboard->Make<TDashboardMapShape>(shape_kind, latitude, longitude, shape_radius, shape_name);
    points.push_back(s);
    return s;
}

void TDashboardMapLayer::SetLiveUrl(std::string_view url, int seconds) {
    live_url = Trim(url);
    live_seconds = seconds > 0 ? seconds : 30;
}

TDashboardAction* TDashboardMapLayer::SetOnClick() {
    if (!click) click = dashboard->Make<TDashboardAction>(std::string(), std::string());
    return click;
}

void TDashboardMapLayer::AppendLayerJson(std::string& f) const {
    const size_t start = f.size();
    JsonAddStr(f, "title", title);
    JsonAddStr(f, "source", source_key);
    JsonAddStr(f, "icon", icon);
    if (hidden) JsonAddRaw(f, "visible", "false");
    JsonAddStr(f, "lat", lat_column);
    JsonAddStr(f, "lng", lng_column);
    JsonAddStr(f, "id", id_column);
    JsonAddStr(f, "lines", lines_column);
    if (refresh > 0) JsonAddInt(f, "refresh", refresh);
    if (!live_url.empty())
        JsonAddRaw(f, "live", "{\"url\":" + JsonStr(live_url) + ",\"sec\":" + IntToStr(live_seconds) + "}");
    AddClickJson(f, click);
    if (!points.empty()) {
        JsonAddArray(f, "points", points, [](std::string& out, const TDashboardMapMarker* m) {
            const size_t item = out.size();
            m->AppendJson(out);
            CloseJsonAt(out, item, '{', '}');
        });
    }
    AppendLookJson(f);
    CloseJsonAt(f, start, '{', '}');
}

// ---- Map --------------------------------------------------------------------------------------
TDashboardMap::TDashboardMap(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width)
    : TDashboardPlainTile(owner, tile_title, source, tile_width), look(owner->Make<TDashboardMapLook>()) {}

TDashboardMapLayer* TDashboardMap::AddLayer(std::string_view layer_title, std::string_view source) {
    auto* layer = dashboard->Make<TDashboardMapLayer>(this, layer_title, dashboard->ResolveSourceName(source));
    layers.push_back(layer);
    return layer;
}

TDashboardMapLayer* TDashboardMap::FixedLayer() {
    if (!fixed_layer) {
        fixed_layer = dashboard->Make<TDashboardMapLayer>(this, title, std::string());
        layers.insert(layers.begin(), fixed_layer);
    }
    return fixed_layer;
}

void TDashboardMap::Validate() {
    TDashboardTile::Validate();
    for (const TDashboardMapLayer* layer : layers)
        if (!layer->source_key.empty() && !dashboard->FindSource(layer->source_key))
            throw Exception("Mapa „"_wa + title + "”, warstwa „"_wa + layer->title + "”: nie ma źródła „"_wa +
                            layer->source_key + "” (AddSourceSQL albo SQL wprost w AddLayer)."_wa);
}

void TDashboardMap::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "map");
    look->AppendLookJson(f);
    JsonAddArray(f, "layers", layers,
                 [](std::string& out, const TDashboardMapLayer* layer) { layer->AppendLayerJson(out); });
    if (center_given)
        JsonAddRaw(f, "center",
                   "{\"lat\":" + FloatToStrDot(center_lat) + ",\"lng\":" + FloatToStrDot(center_lng) +
                       ",\"zoom\":" + IntToStr(zoom) + "}");
    // No map-tiles provider is installed here: the script's own URL or the page's default.
    JsonAddStr(f, "tiles", tiles_url);
    JsonAddStr(f, "attr", attribution);
    JsonAddTrue(f, "locate", locate);
    if (follow_off) JsonAddRaw(f, "follow", "false");
    JsonAddStr(f, "split", split_column);
    JsonAddStr(f, "missing", missing_note);
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
