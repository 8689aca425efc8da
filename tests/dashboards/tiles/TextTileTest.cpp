// The text tile and the stacked-bar tile: messages and the keys their options write.
#include <gtest/gtest.h>

#include <string>

#include "tests/dashboards/TileScript.h"

namespace orvix::dashboards {
namespace {

using test::ExpectMessages;
using test::TilesOf;

TEST(TextTile, Messages) {
    ExpectMessages({
        {"stacked without source", "D.AddStacked('P').SetLabel('N').SetValue('V');",
         "Pasek „P”: potrzebne źródło oraz kolumny etykiety i wartości (SetLabel, SetValue).", true},
        {"stacked without label", "D.AddStacked('P', 'q').SetValue('V');",
         "Pasek „P”: potrzebne źródło oraz kolumny etykiety i wartości (SetLabel, SetValue).", true},
        {"stacked without value", "D.AddStacked('P', 'q').SetLabel('N');",
         "Pasek „P”: potrzebne źródło oraz kolumny etykiety i wartości (SetLabel, SetValue).", true},
        {"stacked format 13", "D.AddStacked('P', 'q').SetFormat(13);",
         "Pasek „P”: nieznany format 13 (użyj stałej df...)."},
        {"stacked decimals", "D.AddStacked('P', 'q').SetDecimals(3, 4);",
         "Pasek „P”: SetDecimals – najmniej miejsc od 0 do 3 (-1 = zawsze 3)."},
        // A text tile has no title: its tile messages show an empty one.
        {"text width 13", "D.AddText('t', 13);", "Kafelek „”: szerokość 13 – dozwolone 1–12 albo 0 (auto).", true},
        {"text with an unknown source", "D.AddText('t', 0, 'brak');",
         "Kafelek „”: nie ma źródła „brak” (AddSourceSQL / AddSourceFS / AddSourceFixed).", true},
        {"text align", "D.AddText('t').SetAlign(3);",
         "SetAlign: nieznane wyrównanie 3 (użyj haLeft, haCenter, haRight)."},
    });
}

TEST(TextTile, EdgeCases) {
    // A text tile without source: the common keys and "text" only.
    EXPECT_EQ("{\"type\":\"text\",\"width\":4,\"text\":\"Razem: {N}\"}\n", TilesOf("D.AddText('Razem: {N}', 4);"));
    EXPECT_EQ(
        "{\"type\":\"text\",\"source\":\"q\",\"align\":\"center\",\"width\":\"auto\",\"uses\":[],"
        "\"text\":\"{ID}\"}\n",
        TilesOf("D.AddText('{ID}', 0, 'q').SetAlign(haCenter);"));
    // The container's source is not taken over.
    EXPECT_EQ(std::string::npos, TilesOf("D.SetSource('q'); D.AddText('x');").find("\"source\""));

    const std::string stacked = "B := D.AddStacked('P', 'q'); B.SetLabel('N').SetValue('V'); ";
    test::ExpectFragments({
        {"range numbers", stacked + "B.SetColorRange(0, 100);", "\"colorRange\":[0,100]", ""},
        {"range colours", stacked + "B.SetColorRange('#ffffff', '#1f6fc5');",
         "\"colorRange\":[\"#ffffff\",\"#1f6fc5\"]", ""},
        {"no range", stacked, "\"value\":\"V\"", "colorRange"},
        {"format number", stacked + "B.SetFormat(dfNumber);", "\"value\":\"V\"", "format"},
        {"format money", stacked + "B.SetFormat(dfMoney).SetDecimals(2);", "\"format\":\"money\",\"decimals\":2", ""},
    });
}

}  // namespace
}  // namespace orvix::dashboards
