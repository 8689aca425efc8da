// TLeafletMap: a map that scripts describe (markers, circles, lines, polygons, driving routes, layers,
// icons) and turn into one HTML page on the MapQuest.js kit. LeafletMapBase holds what the record
// map page (LeafletMap2.h) shares with it. Texts come from scripts in Windows-1250; the page is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/maps/MapTexts.h"

namespace orvix::printouts {

struct MapMarker {
    MapPoint pos;
    AnsiString tooltip, popup, icon, options, layer;
    bool open = false;
    int count = 1;
    // Markers of the record map page's AddMarkerEx.
    bool ex = false;
    AnsiString id;
    int table_id = -1;
    int record_id = -1;
    int32_t outer = 0;
    int32_t inner = 0;
    AnsiString symbol;
    double size = 1.0;
    int type = 0;
    double heading = -1;
    double speed = -1;
    AnsiString status, info, time;
};

struct MapCircle {
    MapPoint pos;
    int radius = 0;
    AnsiString tooltip, popup, options, layer;
    bool open = false;
};

// Polylines, polygons and routes.
struct MapPath {
    std::vector<MapPoint> points;
    AnsiString tooltip, popup, options, layer;
    // Routes of the record map page's AddRouteEx.
    bool ex = false;
    AnsiString id;
    int table_id = -1;
    int record_id = -1;
    int32_t color = 0;
};

struct MapLayer {
    AnsiString name;
    bool visible = true;
};

// The merge count as a marker's symbol, for icons of the kit whose icons begin with `kit`
// ("L.mapquest.icons", "marker("); a blank icon becomes `blank_form` with the symbol.
std::string CountSymbolIcon(const std::string& icon, const std::string& count, std::string_view kit,
                            std::string_view blank_form);
// ",{icon: ICON, OPTIONS}" with what there is, or "" when there is neither.
std::string IconOptionsBlock(const std::string& icon, const std::string& options);

class LeafletMapBase {
public:
    AnsiString Title, Alert, PrefixHTML, SufixHTML, CustomHEAD;
    bool Mobile = false;
    bool MergeMarkers = true;
    bool MergeMarkersSetSymbol = true;
    // The addresses the page names; taken from the process-wide settings when the map is made.
    TMapPageSettings Settings = MapPageSettings();

    int MergedMarkersCount() const { return merged_; }
    struct Objects {
        const std::vector<MapMarker>* markers;
        const std::vector<MapCircle>* circle_markers;
        const std::vector<MapCircle>* circles;
        const std::vector<MapPath>* polylines;
        const std::vector<MapPath>* polygons;
    };
    Objects objects() const { return {&markers_, &circle_markers_, &circles_, &polylines_, &polygons_}; }
    const std::vector<MapMarker>& markers() const { return markers_; }

    void AddLayer(std::string_view name, bool visible = true);
    void AddIcon(std::string_view name, std::string_view definition);
    void AddCircle(double lat, double lng, int radius, std::string_view layer = {}, std::string_view tooltip = {},
                   std::string_view popup = {}, std::string_view options = {});
    void AddPolyline(std::string_view layer = {}, std::string_view tooltip = {}, std::string_view popup = {},
                     std::string_view options = {});
    void AddPolylinePoint(double lat, double lng);
    void AddPolygone(std::string_view layer = {}, std::string_view tooltip = {}, std::string_view popup = {},
                     std::string_view options = {});
    void AddPolygonePoint(double lat, double lng);

protected:
    bool SamePosition(const MapPoint& a, const MapPoint& b) const;
    void Join(AnsiString& into, std::string_view more) const;
    void ClearObjects();
    // "map" or "groupN".
    std::string LayerVariable(std::string_view layer) const;
    // The corners and the centre over every point of the objects and the extra points (routes).
    std::string Bounds(const std::vector<MapPoint>& extra_points = {}) const;
    MapPoint Centre(const std::vector<MapPoint>& extra_points = {}) const;
    // ".bindTooltip('...')" and ".bindPopup('...')" for the non-empty texts.
    static std::string Bindings(std::string_view tooltip, std::string_view popup, std::string_view tooltip_end = "')");
    void WriteHead(std::vector<std::string>& lines) const;
    void WriteLayerGroups(std::vector<std::string>& lines) const;
    void WriteIcons(std::vector<std::string>& lines) const;
    void WriteCircles(std::vector<std::string>& lines) const;
    // The statement of a polyline or polygon of at least two points; empty for fewer.
    std::string PathStatement(const MapPath& path, bool polygon) const;
    void WriteBodyEnd(std::vector<std::string>& lines) const;
    static std::string Join(const std::vector<std::string>& lines);
    // Writes the page (created or replaced); raises the file system's error.
    static void WritePage(const AnsiString& file_name, const std::string& page);
    static AnsiString PageFileName(const AnsiString& file_name);

    std::vector<MapMarker> markers_;
    std::vector<MapCircle> circle_markers_;
    std::vector<MapCircle> circles_;
    std::vector<MapPath> polylines_;
    std::vector<MapPath> polygons_;
    std::vector<std::pair<AnsiString, AnsiString>> icons_;
    std::vector<MapLayer> layers_;
    int merged_ = 0;
};

class TLeafletMap : public LeafletMapBase {
public:
    AnsiString Key;

    void AddMarker(double lat, double lng, std::string_view icon = {}, std::string_view layer = {},
                   std::string_view tooltip = {}, std::string_view popup = {}, std::string_view options = {},
                   bool open = false);
    void AddCircleMarker(double lat, double lng, int radius, std::string_view layer = {}, std::string_view tooltip = {},
                         std::string_view popup = {}, std::string_view options = {}, bool open = false);
    void AddRoute(std::string_view layer = {}, std::string_view options = {});
    void AddRoutePoint(double lat, double lng);
    void Clear();
    Utf8String GetHTML() const;
    // A blank name: "map.html" in the temporary folder.
    void Execute(const AnsiString& file_name = {}) const;

private:
    std::string MarkerStatement(const MapMarker& m) const;
    std::vector<MapPath> routes_;
};

}  // namespace orvix::printouts
