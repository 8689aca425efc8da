// Links and gauge tiles: their messages byte for byte and the edge cases of their JSON.
#include <gtest/gtest.h>

#include "tests/dashboards/ContentTileScript.h"

namespace orvix::dashboards {
namespace {

// A gauge must have a source, and a links tile at least one link. Style, shape and format are
// refused as soon as the number is not one of the known constants, on both sides of the range for
// SetStyle, and the message quotes the number.
TEST(LinksGaugeTiles, MessagesByteForByte) {
    test::ExpectContentMessages({
        {"SetStyle 3", "D.AddLinks('Skróty').SetStyle(3);",
         "Linki „Skróty”: nieznany wygląd 3 (użyj lsList, lsButtons, lsChips)."},
        {"SetStyle -1", "D.AddLinks('Skróty').SetStyle(-1);",
         "Linki „Skróty”: nieznany wygląd -1 (użyj lsList, lsButtons, lsChips)."},
        {"links without AddLink", "D.AddLinks('Skróty');", "Kafelek „Skróty”: brak linków (AddLink).", true},
        {"gauge without source", "D.AddGauge('Plan');", "Licznik „Plan”: potrzebne źródło danych.", true},
        {"SetShape 3", "D.AddGauge('Plan', 'q').SetShape(3);",
         "Licznik „Plan”: nieznany kształt 3 (użyj gsArc, gsRing, gsBar)."},
        {"SetFormat 13", "D.AddGauge('Plan', 'q').SetFormat(13);",
         "Licznik „Plan”: nieznany format 13 (użyj stałej df...)."},
    });
}

// The source is all a gauge needs: without a value column it is still valid and simply writes no
// value key.
TEST(LinksGaugeTiles, EdgeCases) {
    // SetMax takes either a number or a column name, and the JSON type tells them apart: 100 stays
    // a number, 'PLAN' becomes a string. SetDecimals(1, 0) writes decimals 1 and decMin 0, so a
    // zero minimum is not dropped as a default. The entries of a links tile go under links and
    // must not appear under actions as well.
    test::ExpectContentFragments({
        {"one link, no style", "D.AddLinks('L').AddLink('Klienci', 'users').SetOpen('https://x');", "\"links\":[{",
         "\"style\""},
        {"chips", "LI := D.AddLinks('L'); LI.SetStyle(lsChips); LI.AddLink('A').SetGoToTab(0);",
         "\"style\":\"chips\",\"links\":[{", ""},
        {"links of a links tile are not its buttons", "D.AddLinks('L').AddLink('A').SetGoToTab(0);", "\"links\":[",
         "\"actions\""},
        {"default shape", "D.AddGauge('G', 'q');", "\"shape\":\"arc\"", "\"max\""},
        {"max as a number", "D.AddGauge('G', 'q').SetMax(100);", "\"max\":100,", ""},
        {"max as a column", "D.AddGauge('G', 'q').SetMax('PLAN').SetGoal(80.5);", "\"max\":\"PLAN\",\"goal\":80.5,",
         ""},
        {"without a value column it is valid", "D.AddGauge('G', 'q').SetShape(gsBar);", "\"shape\":\"bar\"",
         "\"value\""},
        {"all keys in order",
         "D.AddGauge('G', 'q').SetValue(' WYK ').SetMax(10).SetFormat(dfPercent).SetSub('z {PLAN}')"
         ".SetShape(gsRing).SetDecimals(1, 0).SetColorElse(dcOk);",
         "\"value\":\"WYK\",\"max\":10,\"format\":\"pct\",\"sub\":\"z {PLAN}\",\"shape\":\"ring\","
         "\"decimals\":1,\"decMin\":0,\"colorRules\":[{\"color\":\"ok\"}]",
         ""},
    });
}

}  // namespace
}  // namespace orvix::dashboards
