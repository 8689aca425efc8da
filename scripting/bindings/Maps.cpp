// TLeafletMap and TLeafletMap2: map pages with markers, shapes, routes and layers.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterMapFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TLeafletMap", "TObject");
        cls.Constructor("constructor Create()", Unavailable("TLeafletMap"));
        RegisterPending(cls,
                        {"procedure AddLayer(aName : String; aVisible : Boolean = True)",
                         "procedure AddIcon(const aName : String; aIcon : String)",
                         "procedure AddMarker(aLat, aLng : Real; const aIcon : String = ''; const aLayer : String = "
                         "''; const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; "
                         "aOpen : Boolean = False)",
                         "procedure AddCircleMarker(aLat, aLng : Real; aRadiusPx : Integer; const aLayer : String = "
                         "''; const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; "
                         "aOpen : Boolean = False)",
                         "procedure AddCircle(aLat, aLng : Real; aRadiusM : Integer; const aLayer : String = ''; const "
                         "aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = '')",
                         "procedure AddPolyline(const aLayer : String = ''; const aTooltip : String = ''; const aPopup "
                         ": String = ''; const aOptions : String = '')",
                         "procedure AddPolylinePoint(aLat, aLng : Real)",
                         "procedure AddPolygone(const aLayer : String = ''; const aTooltip : String = ''; const aPopup "
                         ": String = ''; const aOptions : String = '')",
                         "procedure AddPolygonePoint(aLat, aLng : Real)", "procedure Clear",
                         "function GetHTML() : String", "procedure Execute(aFileName : String = '')",
                         "procedure AddRoute(const aLayer : String = ''; const aOptions : String = '')",
                         "procedure AddRoutePoint(aLat, aLng : Real)"},
                        {{"Key", "String", true},
                         {"Title", "String", true},
                         {"Alert", "String", true},
                         {"PrefixHTML", "String", true},
                         {"SufixHTML", "String", true},
                         {"CustomHEAD", "String", true},
                         {"Mobile", "Boolean", true},
                         {"MergeMarkers", "Boolean", true},
                         {"MergeMarkersSetSymbol", "Boolean", true},
                         {"MergedMarkersCount", "Integer", false}});
    }
    {
        auto cls = e.AddClass("TLeafletMap2", "TObject");
        cls.Constructor("constructor Create()", Unavailable("TLeafletMap2"));
        RegisterPending(
            cls,
            {"procedure AddLayer(aName : String; aVisible : Boolean = True)",
             "procedure AddIcon(const aName : String; aIcon : String)",
             "procedure AddMarker(aLat, aLng : Real; const aIcon : String = ''; const aLayer : String = ''; const "
             "aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; aOpen : Boolean = "
             "False)",
             "procedure AddCircleMarker(aLat, aLng : Real; aRadiusPx : Integer; const aLayer : String = ''; const "
             "aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; aOpen : Boolean = "
             "False)",
             "procedure AddCircle(aLat, aLng : Real; aRadiusM : Integer; const aLayer : String = ''; const aTooltip : "
             "String = ''; const aPopup : String = ''; const aOptions : String = '')",
             "procedure AddPolyline(const aLayer : String = ''; const aTooltip : String = ''; const aPopup : String = "
             "''; const aOptions : String = '')",
             "procedure AddPolylinePoint(aLat, aLng : Real)",
             "procedure AddPolygone(const aLayer : String = ''; const aTooltip : String = ''; const aPopup : String = "
             "''; const aOptions : String = '')",
             "procedure AddPolygonePoint(aLat, aLng : Real)",
             "procedure Clear",
             "function GetHTML() : String",
             "procedure Execute(aFileName : String = '')",
             "procedure AddMarkerId(aLat, aLng : Real; aTableId, aRecordId : Integer; const aIcon : String = ''; const "
             "aLayer : String = ''; const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String "
             "= ''; aOpen : Boolean = False)",
             "procedure AddMarkerEx(aLat, aLng : Real; const aId : String = ''; aTableId : Integer = -1; aRecordId : "
             "Integer = -1; aOuterColor : TColor = 0; aInnerColor : TColor = 0; const aSymbol : String = ''; aSize : "
             "Real = 1.0; aType : Integer = 0; const aLayer : String = ''; const aTooltip : String = ''; const aPopup "
             ": String = ''; const aOptions : String = ''; aOpen : Boolean = False; aHeading : Real = -1; aSpeed : "
             "Real = -1; const aStatus : String = ''; const aInfo : String = ''; const aTime : String = '')",
             "procedure AddRouteEx(const aId : String = ''; aTableId : Integer = -1; aRecordId : Integer = -1; aColor "
             ": TColor = 0; const aLayer : String = ''; const aTooltip : String = ''; const aPopup : String = ''; "
             "const aOptions : String = '')",
             "procedure AddRouteExPoint(aLat, aLng : Real)",
             "procedure AddExtraData(aTableId, aRecordId: Integer; aKeyValuePairs: String)",
             "procedure AddButton(aCaption : String = ''; aHref : String = '#'; aTooltip : String = ''; aPosition : "
             "String = 'topleft'; aAction : String = '')",
             "function GetMarker(aOuterColor: TColor = 0; aInnerColor: TColor = 0; aSymbol: String = ''; aSize: Real = "
             "1.0; aType: Integer = 0): String",
             "function GetIcon(aOuterColor: TColor = 0; aInnerColor: TColor = 0; aSymbol: String = ''; aSize: Real = "
             "1.0; aType: Integer = 0): String",
             "function SaveToFile(aFileName : String = '') : String"},
            {{"Title", "String", true},
             {"Alert", "String", true},
             {"PrefixHTML", "String", true},
             {"SufixHTML", "String", true},
             {"CustomHEAD", "String", true},
             {"CustomOnLoad", "String", true},
             {"Mobile", "Boolean", true},
             {"MergeMarkers", "Boolean", true},
             {"MergeMarkersSetSymbol", "Boolean", true},
             {"MergeMarkersCheckLayer", "Boolean", true},
             {"MergedMarkersCount", "Integer", false},
             {"ShowLocator", "Boolean", true},
             {"LiveUrl", "String", true},
             {"LiveIntervalMs", "Integer", true},
             {"MoveAnimMs", "Integer", true}});
    }
}

}  // namespace orvix::scripting
