// The map family: messages byte for byte, the edge cases of looks, layers, markers and shapes, and
// marker value names that need escaping.
#include <gtest/gtest.h>

#include "tests/dashboards/ContentTileScript.h"

namespace orvix::dashboards {
namespace {

TEST(MapTiles, MessagesByteForByte) {
    test::ExpectContentMessages({
        {"SetMarker 6", "D.AddMap('Mapa').SetMarker(6);", "Mapa: nieznany kształt markera 6 (użyj stałej mk...)."},
        {"SetMarker -1 on a layer", "D.AddMap('Mapa').AddLayer('W').SetMarker(-1);",
         "Mapa: nieznany kształt markera -1 (użyj stałej mk...)."},
        {"SetValue A=B", "D.AddMap('Mapa').AddMarker(1, 2).SetValue('A=B', 1);",
         "Mapa, marker: SetValue – podaj nazwę kolumny (np. 'STATUS')."},
        {"SetValue blank", "D.AddMap('Mapa').AddLine.SetValue('  ', 1);",
         "Mapa, marker: SetValue – podaj nazwę kolumny (np. 'STATUS')."},
        {"SetColor unknown", "D.AddMap('Mapa').SetColor(13);", "Nieznany kolor 13 (użyj stałej dc...)."},
        {"layer of an unknown source", "M := D.AddMap('Mapa'); M.AddLayer('Auta', 'pojazdy');",
         "Mapa „Mapa”, warstwa „Auta”: nie ma źródła „pojazdy” (AddSourceSQL albo SQL wprost w AddLayer).", true},
    });
}

TEST(MapTiles, EdgeCases) {
    test::ExpectContentFragments({
        {"dot of size 0", "D.AddMap('M').SetMarker(mkDot, 0);", "\"marker\":{\"kind\":5,\"size\":1}", ""},
        {"weight 0", "D.AddMap('M').SetWeight(0);", "\"weight\":1", ""},
        {"fill above 1", "D.AddMap('M').SetFill(1.5);", "\"fill\":1,", ""},
        {"fill below 0", "D.AddMap('M').SetFill(-0.2);", "\"fill\":0,", ""},
        {"no fill by default", "D.AddMap('M');", "\"layers\":[]", "fill"},
        {"marker with a name", "D.AddMap('M').AddMarker(52.1, 21.0, 'Biuro');",
         "\"points\":[{\"lat\":52.1,\"lng\":21,\"row\":{\"NAZWA\":\"Biuro\"}}]", ""},
        {"value replaced in place",
         "MK := D.AddMap('M').AddMarker(1, 2); MK.SetValue('status', 'OK').SetId(' 7 ').SetValue('STATUS', 'BAD');",
         "\"row\":{\"STATUS\":\"BAD\",\"ID\":\"7\"}", "\"OK\""},
        {"numbers stay numbers", "D.AddMap('M').AddMarker(1, 2).SetHeading(90).SetSpeed(42.5).SetDesc('Opis');",
         "\"row\":{\"KURS\":90,\"PREDKOSC\":42.5,\"OPIS\":\"Opis\"}", ""},
        {"map-level marker makes the first layer",
         "M := D.AddMap('Flota', 'q'); M.AddLayer('Druga'); M.AddMarker(1, 2);",
         "\"layers\":[{\"title\":\"Flota\",\"points\":[{\"lat\":1,\"lng\":2,\"row\":{}}]},{\"title\":\"Flota\","
         "\"source\":"
         "\"q\"},{\"title\":\"Druga\"}]",
         ""},
        {"line without points", "D.AddMap('M').AddLine('Trasa');", "\"shape\":\"line\",\"pts\":[]", ""},
        {"polygon points", "D.AddMap('M').AddPolygon.AddPoint(1.5, 2).AddPoint(3, 4.25);",
         "\"shape\":\"polygon\",\"pts\":[[1.5,2],[3,4.25]]", ""},
        {"circle writes no points", "D.AddMap('M').AddCircle(1, 2, 300).AddPoint(5, 6);",
         "\"shape\":\"circle\",\"r\":300}", "pts"},
        {"live interval 0", "D.AddMap('M').AddLayer('W').SetLiveUrl(' https://x/gps ', 0);",
         "\"live\":{\"url\":\"https://x/gps\",\"sec\":30}", ""},
        {"no live without URL", "D.AddMap('M').AddLayer('W').SetRefreshIntervalSec(60);", "\"refresh\":60", "live"},
        {"marker click without target", "D.AddMap('M').AddMarker(1, 2).SetOnClick;", "\"action\":{\"type\":\"none\"}",
         ""},
        {"layer without source is valid", "D.AddMap('M').AddLayer('W').SetVisible(False);",
         "{\"title\":\"W\",\"visible\":false}", ""},
        {"layer keys in order",
         "LY := D.AddMap('M').AddLayer('W', 'q'); LY.SetIcon(' car ').SetLatLng(' LAT ', ' LNG ').SetId(' ID ')"
         ".SetLines.SetColorFrom(' KOLOR ').SetTooltip('{N}', True).SetDash(True);",
         "{\"title\":\"W\",\"source\":\"q\",\"icon\":\"car\",\"lat\":\"LAT\",\"lng\":\"LNG\",\"id\":\"ID\","
         "\"lines\":\"TRASA\",\"colorFrom\":\"KOLOR\",\"tooltip\":\"{N}\",\"tooltipPerm\":true,\"dash\":true}",
         ""},
        {"map keys after the layers",
         "M := D.AddMap('M'); M.SetCenter(52.25, 21, 10).SetTiles(' https://t/{z} ', '© OSM').SetLocate"
         ".SetFollowSelection(False).SetSplitLayers(' TYP ').SetMissingNote('brak {N}');",
         "\"layers\":[],\"center\":{\"lat\":52.25,\"lng\":21,\"zoom\":10},\"tiles\":\"https://t/{z}\",\"attr\":\"© "
         "OSM\",\"locate\":true,\"follow\":false,\"split\":\"TYP\",\"missing\":\"brak {N}\"",
         ""},
    });
}

// Names with quotes, backslashes and control characters are escaped: the page still parses.
TEST(MapTiles, MarkerNamesAreEscaped) {
    const std::string json = test::ContentTilesOf(
        "D.AddMap('M').AddMarker(1, 2).SetValue('a\"b\\c', 'x').SetValue('K' + #9 + 'L', '</script>');");
    EXPECT_NE(std::string::npos, json.find("\"row\":{\"A\\\"B\\\\C\":\"x\",\"K\\tL\":\"</script>\"}")) << json;
}

}  // namespace
}  // namespace orvix::dashboards
