// The chart tile: its setter errors, the checks of Validate in their order, and the keys its
// options write, as stored scripts make them.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/dashboards/TileScript.h"

namespace orvix::dashboards {
namespace {

using test::ExpectMessages;
using test::TilesOf;

// Drives chart tiles with short script snippets at three stages: a setter refusing its argument,
// Validate refusing a combination of options, and the JSON keys written for accepted options. W is
// the start of the chart's messages, joined to the rest by the compiler as adjacent string
// literals. It holds the title 'W', so snippets whose expected text starts with it must give the
// chart that title. The macro is undefined at the end of the tests.
#define W "Wykres „W”: "

// These errors come from the setter itself while the script runs, so the snippets need no category
// and mostly no series. The cases in the next test carry an extra true, which these leave out, and
// their errors come from Validate.
TEST(ChartTile, SetterMessages) {
    // Numbers are taken just outside the accepted range, such as -1 and 10 for the kind. dfAuto is
    // -1: SetCategoryFormat refuses it, but SetValueLabels accepts it, so the low case there is
    // -2. Series names are matched with case, so 'suma' does not find 'SUMA'. For SetDecimals(2,
    // 3) the second number is the least count of places and may not exceed the first. The colour
    // message has no chart title in front.
    ExpectMessages({
        {"kind 10", "D.AddChart('W', 'q').SetKind(10);", W "nieznany rodzaj 10 (użyj stałej ck...)."},
        {"kind -1", "D.AddChart('W', 'q').SetKind(-1);", W "nieznany rodzaj -1 (użyj stałej ck...)."},
        {"format 13", "D.AddChart('W', 'q').SetFormat(13);", W "nieznany format 13 (użyj stałej df...)."},
        {"category format -1", "D.AddChart('W', 'q').SetCategoryFormat(dfAuto);",
         W "nieznany format -1 (użyj stałej df...)."},
        {"series kind 2", "D.AddChart('W', 'q').SetSeriesKind('A', 2);",
         W "SetSeriesKind – seria może być ckColumns (słupek) albo ckLine (linia)."},
        {"series kind -1", "D.AddChart('W', 'q').SetSeriesKind('A', -1);",
         W "SetSeriesKind – seria może być ckColumns (słupek) albo ckLine (linia)."},
        {"series axis 2", "D.AddChart('W', 'q').SetSeriesAxis('A', 2);", W "SetSeriesAxis – oś caLeft albo caRight."},
        {"series line 5", "D.AddChart('W', 'q').SetSeriesLine('A', 5);",
         W "SetSeriesLine – styl slSolid albo slDashed."},
        {"series format 13", "D.AddChart('W', 'q').AddSeries('A').SetSeriesFormat('A', 13);",
         W "SetSeriesFormat – nieznany format 13 (użyj stałej df...)."},
        {"series format of 'suma'", "D.AddChart('W', 'q').AddSeries('SUMA').SetSeriesFormat('suma', dfMoney);",
         W "SetSeriesFormat – nie ma serii „suma” (najpierw AddSeries z tą kolumną)."},
        {"series format twice",
         "D.AddChart('W', 'q').AddSeries('SUMA').SetSeriesFormat('SUMA', dfMoney).SetSeriesFormat('SUMA', dfNumber);",
         W "SetSeriesFormat – seria „SUMA” ma już format."},
        {"value labels -2", "D.AddChart('W', 'q').SetValueLabels(-2);",
         W "SetValueLabels – nieznany format -2 (użyj dfAuto albo stałej df...)."},
        {"value labels 13", "D.AddChart('W', 'q').SetValueLabels(13);",
         W "SetValueLabels – nieznany format 13 (użyj dfAuto albo stałej df...)."},
        {"change labels 3", "D.AddChart('W', 'q').SetChangeLabels(3);",
         W "SetChangeLabels – styl csArc, csAbove albo csNone."},
        {"series colour", "D.AddChart('W', 'q').SetSeriesColor('A', 99);", "Nieznany kolor 99 (użyj stałej dc...)."},
        {"decimals 11", "D.AddChart('W', 'q').SetDecimals(11);",
         W "SetDecimals – liczba miejsc od 0 do 10 (-1 = format domyślny)."},
        {"decimals 2, 3", "D.AddChart('W', 'q').SetDecimals(2, 3);",
         W "SetDecimals – najmniej miejsc od 0 do 2 (-1 = zawsze 2)."},
    });
}

// Each check of Validate with the least that reaches it; the checks before it pass.
TEST(ChartTile, ValidateChecksInOrder) {
    // A category and two series get a snippet past checks 2 and 3, so the option added after them
    // decides which later check answers. Cases about a missing part or a single series write their
    // own chart instead.
    const char* ab = "C := D.AddChart('W', 'q'); C.SetCategory('K').AddSeries('A').AddSeries('B');";
    auto with = [&](const std::string& rest) {
        // The cases hold plain pointers into these strings. A deque does not move its elements
        // when more are appended, whereas a growing vector would, and pointers returned earlier
        // would then dangle. Being static, the strings also outlive the call.
        static std::deque<std::string> keep;
        keep.push_back(std::string(ab) + " " + rest);
        return keep.back().c_str();
    };
    // Several snippets break more than one rule, and the order decides the answer. In case 17 both
    // series are on the right axis with a trend, which check 19 would refuse too, but 17 comes
    // first; case 19 leaves B on the left to get past it. Case 9 has no line series at all, while
    // case 16 makes A a line and asks for a dashed B, so it passes 9 and fails on that one series.
    // Case 15 fails because 'b' is not 'B'.
    ExpectMessages({
        {"1", "D.AddChart('W').SetCategory('K').AddSeries('A');", W "brak źródła danych.", true},
        {"2", "D.AddChart('W', 'q').AddSeries('A');", W "brak kolumny osi X (SetCategory).", true},
        {"3", "D.AddChart('W', 'q').SetCategory('K');", W "brak serii (AddSeries albo SetSeriesFrom).", true},
        {"4 goal", with("C.SetKind(ckBars).SetGoal(5);"),
         W "SetGoal i SetTrend działają na ckColumns, ckLine i ckStacked.", true},
        {"4 trend", with("C.SetKind(ckRadar).SetTrend;"),
         W "SetGoal i SetTrend działają na ckColumns, ckLine i ckStacked.", true},
        {"5", with("C.SetKind(ckStacked).SetForecast('F');"), W "SetForecast działa na ckColumns i ckLine.", true},
        {"6 value labels on a line chart", with("C.SetKind(ckLine).SetValueLabels;"),
         W "SetValueLabels i SetChangeLabels działają tylko na ckColumns.", true},
        {"6 change labels", with("C.SetKind(ckBars).SetChangeLabels(csAbove);"),
         W "SetValueLabels i SetChangeLabels działają tylko na ckColumns.", true},
        {"7", "D.AddChart('W', 'q').SetKind(ckPie).SetCategory('K').AddSeries('A').SetSeriesColor('A', dcOk);",
         W "kołowy, pierścień i lejek mają kolory kategorii – SetSeriesColor nie dotyczy (kolor z danych: "
           "SetColorFrom).",
         true},
        {"8 two series", with("C.SetKind(ckPie);"),
         W "kołowy, pierścień i lejek mają jedną serię (jedno AddSeries, bez SetSeriesFrom) – kategorie to wycinki "
           "/ etapy.",
         true},
        {"8 series from", "D.AddChart('W', 'q').SetKind(ckFunnelBar).SetCategory('K').SetSeriesFrom('S', 'V');",
         W "kołowy, pierścień i lejek mają jedną serię (jedno AddSeries, bez SetSeriesFrom) – kategorie to wycinki "
           "/ etapy.",
         true},
        {"9", with("C.SetSeriesLine('B', slDashed);"),
         W "SetSeriesLine dotyczy serii-linii – najpierw SetSeriesKind(..., ckLine).", true},
        {"11", with("C.SetKind(ckBars).SetSeriesAxis('B', caRight);"),
         W "SetSeriesKind i SetSeriesAxis działają tylko na ckColumns (słupki z liniami).", true},
        {"12", with("C.SetSeriesFrom('S', 'V').SetSeriesKind('B', ckLine);"),
         W "SetSeriesKind i SetSeriesAxis wymagają serii z AddSeries (nie SetSeriesFrom).", true},
        {"13", with("C.SetCompare.SetSeriesKind('B', ckLine);"),
         W "SetSeriesKind i SetSeriesAxis nie łączą się z SetCompare.", true},
        {"14", with("C.SetSeriesKind('B', ckLine).SetSeriesKind('Z', ckLine);"),
         W "SetSeriesKind – nie ma serii „Z” (podaj kolumnę z AddSeries).", true},
        {"15", with("C.SetSeriesAxis('b', caRight);"),
         W "SetSeriesAxis – nie ma serii „b” (podaj kolumnę z AddSeries).", true},
        {"16", with("C.SetSeriesKind('A', ckLine).SetSeriesLine('B', slDashed);"),
         W "SetSeriesLine – seria „B” nie jest linią (najpierw SetSeriesKind(..., ckLine)).", true},
        {"17", with("C.SetSeriesAxis('A', caRight).SetSeriesAxis('B', caRight).SetTrend;"),
         W "co najmniej jedna seria musi zostać na lewej osi (SetSeriesAxis).", true},
        {"19", with("C.SetSeriesAxis('A', caRight).SetTrend;"),
         W "cel, prognoza i trend liczą się z pierwszej serii na lewej osi – pierwsza seria nie może być na prawej "
           "(SetSeriesAxis).",
         true},
        {"19 by a forecast", with("C.SetSeriesAxis('A', caRight).SetForecast('F', 'Prognoza');"),
         W "cel, prognoza i trend liczą się z pierwszej serii na lewej osi – pierwsza seria nie może być na prawej "
           "(SetSeriesAxis).",
         true},
    });
}

// The options' edge cases: what each one writes, and what it leaves out.
TEST(ChartTile, EdgeCases) {
    // The trailing space separates this from the options each case appends.
    const std::string base = "C := D.AddChart('W', 'q'); C.SetCategory('K').AddSeries('A').AddSeries('B'); ";
    // The third value must be in the output and the fourth must not; an empty fourth leaves
    // nothing to exclude. Settings equal to the default are left out: a number format on the
    // chart, csNone, zero label characters, or a series turned back into columns. The number
    // format is still written for a category or a series, where it was chosen explicitly. A
    // repeated right axis is written once, while two colours for one series are both written, in
    // the order of the calls.
    test::ExpectFragments({
        {"series without caption", "D.AddChart('W', 'q').SetCategory('K').AddSeries('SUMA');",
         "\"series\":[{\"column\":\"SUMA\",\"label\":\"SUMA\"}]", ""},
        {"series format", "D.AddChart('W', 'q').SetCategory('K').AddSeries('SUMA').SetSeriesFormat('SUMA', dfMoney);",
         "\"series\":[{\"column\":\"SUMA\",\"label\":\"SUMA\",\"format\":\"money\"}]", ""},
        {"series format number is written",
         "D.AddChart('W', 'q').SetCategory('K').AddSeries('S', 'Suma').SetSeriesFormat('S', dfNumber);",
         "{\"column\":\"S\",\"label\":\"Suma\",\"format\":\"number\"}", ""},
        {"line then columns again", base + "C.SetSeriesKind('B', ckLine).SetSeriesKind('B', ckColumns);",
         "\"kind\":\"columns\"", "seriesKinds"},
        {"right axis with trend", base + "C.SetSeriesAxis('B', caRight).SetTrend;",
         "\"trend\":true,\"seriesAxis\":{\"B\":\"right\"}", ""},
        {"right axis twice is one", base + "C.SetSeriesAxis('B', caRight).SetSeriesAxis('B', caRight);",
         "\"seriesAxis\":{\"B\":\"right\"}", "\"B\":\"right\",\"B\""},
        {"dashed line", base + "C.SetSeriesKind('B', ckLine).SetSeriesLine('B', slDashed);",
         "\"seriesKinds\":{\"B\":\"line\"},\"seriesLines\":{\"B\":\"dash\"}", ""},
        {"value labels auto", base + "C.SetValueLabels;", "\"valueLabels\":\"auto\"", ""},
        {"value labels money", base + "C.SetValueLabels(dfMoney).SetChangeLabels;",
         "\"valueLabels\":\"money\",\"changeLabels\":\"arc\"", ""},
        {"change labels none", base + "C.SetChangeLabels(csNone);", "\"kind\":\"columns\"", "changeLabels"},
        {"category format number", base + "C.SetCategoryFormat(dfNumber).SetFormat(dfNumber);",
         "\"catFormat\":\"number\"", "\"format\""},
        {"goal number", base + "C.SetGoal(100);", "\"goal\":100", ""},
        {"goal column", base + "C.SetGoal('PLAN', 'Plan');", "\"goal\":\"PLAN\",\"goalCaption\":\"Plan\"", ""},
        {"series from", "D.AddChart('W', 'q').SetCategory('K').SetSeriesFrom('S', '');",
         "\"seriesFrom\":{\"column\":\"S\",\"value\":\"\"}", "\"series\""},
        {"repeated series colour", base + "C.SetSeriesColor('A', dcOk).SetSeriesColor('A', dcSeries2);",
         "\"seriesColors\":{\"A\":\"ok\",\"A\":\"s2\"}", ""},
        {"label chars 0", base + "C.SetLabelChars(0);", "\"kind\"", "labelChars"},
        {"decimals", base + "C.SetDecimals(2, 0);", "\"decimals\":2,\"decMin\":0", ""},
    });
}

#undef W

}  // namespace
}  // namespace orvix::dashboards
