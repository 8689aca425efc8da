// TLeafletMap2: the record map page. Markers and routes carry the CRM's table and record ids so the
// desktop client showing the page can fly to a selected record; markers and routes with an object id
// follow a live feed. Leaflet 1.9.4 with OpenStreetMap tiles and the page script RecordMapScript.js.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/maps/LeafletMap.h"

namespace orvix::printouts {

struct MapButton {
    AnsiString caption, address, tooltip, position, action;
};

class TLeafletMap2 : public LeafletMapBase {
public:
    AnsiString CustomOnLoad = "// CustomOnLoad";
    bool MergeMarkersCheckLayer = false;
    bool ShowLocator = false;
    AnsiString LiveUrl;
    int LiveIntervalMs = 0;
    int MoveAnimMs = 500;

    void AddMarker(double lat, double lng, std::string_view icon = {}, std::string_view layer = {},
                   std::string_view tooltip = {}, std::string_view popup = {}, std::string_view options = {},
                   bool open = false);
    void AddMarkerId(double lat, double lng, int table_id, int record_id, std::string_view icon = {},
                     std::string_view layer = {}, std::string_view tooltip = {}, std::string_view popup = {},
                     std::string_view options = {}, bool open = false);
    // Never merged; `m.pos` and the text fields as given.
    void AddMarkerEx(MapMarker m);
    void AddCircleMarker(double lat, double lng, int radius, std::string_view layer = {}, std::string_view tooltip = {},
                         std::string_view popup = {}, std::string_view options = {}, bool open = false);
    void AddRouteEx(std::string_view id = {}, int table_id = -1, int record_id = -1, int32_t color = 0,
                    std::string_view layer = {}, std::string_view tooltip = {}, std::string_view popup = {},
                    std::string_view options = {});
    void AddRouteExPoint(double lat, double lng) { AddPolylinePoint(lat, lng); }
    void AddExtraData(int table_id, int record_id, std::string_view extra);
    void AddButton(std::string_view caption = {}, std::string_view address = "#", std::string_view tooltip = {},
                   std::string_view position = "topleft", std::string_view action = {});
    static std::string GetMarker(int32_t outer = 0, int32_t inner = 0, std::string_view symbol = {}, double size = 1.0,
                                 int type = 0);
    std::string GetIcon(int32_t outer = 0, int32_t inner = 0, std::string_view symbol = {}, double size = 1.0,
                        int type = 0);
    void Clear();
    Utf8String GetHTML() const;
    // The file name used; a blank name: "map.html" in the temporary folder.
    AnsiString SaveToFile(const AnsiString& file_name = {}) const;
    void Execute(const AnsiString& file_name = {}) const { SaveToFile(file_name); }

    // The icon options text: "{primaryColor: …, size: 1.00,type: 0,symbol: '…'}".
    static std::string IconOptions(int32_t outer, int32_t inner, std::string_view symbol, double size, int type);

private:
    struct Record {
        int record_id;
        MapPoint pos;
        AnsiString extra;
    };
    struct Table {
        int table_id;
        std::vector<Record> records;
    };
    Record& RecordOf(int table_id, int record_id);
    bool Merge(std::vector<MapMarker>* markers, std::vector<MapCircle>* circles, const MapPoint& pos,
               std::string_view layer, std::string_view tooltip, std::string_view popup);
    std::string LiveMarkerStatement(const MapMarker& m) const;
    std::string PlainMarkerStatement(const MapMarker& m) const;
    std::string LiveRouteStatement(const MapPath& p) const;

    std::vector<Table> tables_;
    std::vector<MapButton> buttons_;
};

}  // namespace orvix::printouts
