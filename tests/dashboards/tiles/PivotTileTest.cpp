// The heatmap, the pivot table and its values: messages and the keys their options write.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/dashboards/TileScript.h"

namespace orvix::dashboards {
namespace {

using test::ExpectMessages;
using test::TilesOf;

#define HM "Mapa ciepła „M”"
#define PV "Tabela przestawna „P”"
#define AGG_FIRST                                                                                                       \
    ": agFirst (pierwsza wartość, tekst) tylko w tabeli przestawnej – tu potrzebna liczba (agSum, agCount, agMin, " \
    "agMax, agAvg)."

TEST(PivotTile, HeatmapMessages) {
    const char* ok = "H := D.AddHeatmap('M', 'q'); H.SetRow('R').SetColumn('C').SetValue('V'); ";
    auto with = [&](const char* rest) {
        static std::deque<std::string> keep;
        keep.push_back(std::string(ok) + rest);
        return keep.back().c_str();
    };
    ExpectMessages({
        {"row format", with("H.SetRowFormat(13);"), HM ": nieznany format 13 (użyj stałej df...)."},
        {"column format", with("H.SetColumnFormat(-1);"), HM ": nieznany format -1 (użyj stałej df...)."},
        {"format", with("H.SetFormat(20);"), HM ": nieznany format 20 (użyj stałej df...)."},
        {"value agFirst", with("H.SetValue('KWOTA', agFirst);"), HM AGG_FIRST},
        {"value aggregation 6", with("H.SetValue('KWOTA', 6);"),
         HM ": nieznana agregacja 6 (użyj agSum, agCount, agMin, agMax, agAvg)."},
        {"font size 5", with("H.SetCellFontSize(5);"),
         HM ": SetCellFontSize – rozmiar od 6 do 24 px (0 = domyślny, 11 px)."},
        {"font size 25", with("H.SetCellFontSize(25);"),
         HM ": SetCellFontSize – rozmiar od 6 do 24 px (0 = domyślny, 11 px)."},
        {"totals 4", with("H.SetTotals(4);"), HM ": nieznane podsumowanie 4 (użyj ptNone, ptRight, ptBottom, ptBoth)."},
        {"total value without column", with("H.SetTotalValue('', agSum);"),
         HM ": SetTotalValue bez kolumny – tylko z agCount (liczba rekordów)."},
        {"total value aggregation", with("H.SetTotalValue('X', -1);"),
         HM ", SetTotalValue: nieznana agregacja -1 (użyj agSum, agCount, agMin, agMax, agAvg)."},
        {"total value agFirst", with("H.SetTotalValue('X', agFirst);"), HM ", SetTotalValue" AGG_FIRST},
        {"norm blank", with("H.SetNorm(' ');"), HM ": SetNorm – podaj kolumnę normy (np. wymiar godzin wiersza)."},
        {"total rule without operator", with("H.AddTotalColorRule('', 1, dcOk);"),
         HM ": reguła koloru „Razem” bez operatora (dozwolone: <, <=, >, >=, =, <>)."},
        {"total rule unknown operator", with("H.AddTotalColorRule('~', 1, dcOk);"),
         HM ", „Razem”: reguła koloru – nieznany operator „~” (dozwolone: <, <=, >, >=, =, <>)."},
        {"norm rule without operator", with("H.AddNormColorRule('', 1, dcOk);"),
         HM ": reguła koloru różnicy do normy bez operatora (dozwolone: <, <=, >, >=, =, <>)."},
        {"norm rule unknown operator", with("H.AddNormColorRule('>>', 1, dcOk);"),
         HM ", różnica do normy: reguła koloru – nieznany operator „>>” (dozwolone: <, <=, >, >=, =, <>)."},
        {"decimals", with("H.SetDecimals(11);"), HM ": SetDecimals – liczba miejsc od 0 do 10 (-1 = format domyślny)."},
        {"without row", "D.AddHeatmap('M', 'q').SetColumn('C').SetValue('V');",
         HM ": potrzebne źródło oraz kolumny wiersza i kolumny (SetRow, SetColumn).", true},
        {"without source", "D.AddHeatmap('M').SetRow('R').SetColumn('C').SetValue('V');",
         HM ": potrzebne źródło oraz kolumny wiersza i kolumny (SetRow, SetColumn).", true},
        {"without value, agSum", with("H.SetValue('', agSum);"),
         HM ": brak kolumny wartości (SetValue) – bez niej tylko agCount.", true},
        {"total rules without totals", with("H.SetTotals(ptBottom).AddTotalColorRule('>', 10, dcDanger);"),
         HM ": AddTotalColorRule / SetTotalColorElse barwią kolumnę „Razem” – potrzebne SetTotals(ptRight) albo "
            "SetTotals(ptBoth).",
         true},
        {"total else without totals", with("H.SetTotalColorElse(dcOk);"),
         HM ": AddTotalColorRule / SetTotalColorElse barwią kolumnę „Razem” – potrzebne SetTotals(ptRight) albo "
            "SetTotals(ptBoth).",
         true},
        {"norm rules without norm", with("H.SetNormColorElse(dcOk);"),
         HM ": AddNormColorRule / SetNormColorElse barwią różnicę do normy – potrzebne SetNorm.", true},
    });
}

TEST(PivotTile, PivotAndValueMessages) {
    const char* ok = "P := D.AddPivot('P', 'q'); P.SetRow('R').SetColumn('C'); ";
    auto with = [&](const char* rest) {
        static std::deque<std::string> keep;
        keep.push_back(std::string(ok) + rest);
        return keep.back().c_str();
    };
    ExpectMessages({
        {"no values", ok, PV ": brak wartości w komórkach (AddValue).", true},
        {"without column", "D.AddPivot('P', 'q').SetRow('R').AddValue('X');",
         PV ": potrzebne źródło oraz kolumny wiersza i kolumny (SetRow, SetColumn).", true},
        {"value without column", with("P.AddValue(' ', agMax);"),
         PV ": AddValue bez kolumny – tylko z agCount (liczba rekordów)."},
        {"value aggregation 6", with("P.AddValue('X', 6);"),
         PV ": nieznana agregacja 6 (użyj agSum, agCount, agMin, agMax, agAvg)."},
        {"totals -1", with("P.SetTotals(-1);"),
         PV ": nieznane podsumowanie -1 (użyj ptNone, ptRight, ptBottom, ptBoth)."},
        {"layout 2", with("P.SetValueLayout(2);"), PV ": nieznany układ wartości 2 (użyj plLines, plColumns)."},
        {"row format", with("P.SetRowFormat(13);"), PV ": nieznany format 13 (użyj stałej df...)."},
        {"value format", with("P.AddValue('KWOTA', agSum, 'Kwota').SetFormat(13);"),
         PV ", wartość „Kwota”: nieznany format 13 (użyj stałej df...)."},
        {"share 4", with("P.AddValue('KWOTA').SetShare(4);"),
         PV ", wartość „KWOTA”: nieznany udział 4 (użyj shNone, shRow, shColumn, shTotal)."},
        {"share of agFirst", with("P.AddValue('NAZWA', agFirst).SetShare(shRow);"),
         PV ", wartość „NAZWA”: udział procentowy tylko dla agSum i agCount (udział minimum czy średniej nie ma "
            "sensu)."},
        {"share of agAvg", with("P.AddValue('KWOTA', agAvg).SetShare(shTotal);"),
         PV ", wartość „KWOTA”: udział procentowy tylko dla agSum i agCount (udział minimum czy średniej nie ma "
            "sensu)."},
        {"colour range of agFirst", with("P.AddValue('NAZWA', agFirst).SetColorRange(0, 10);"),
         PV ", wartość „NAZWA”: SetColorRange potrzebuje liczb – przy agFirst kolor z reguł (SetColorColumn + "
            "AddColorRule, SetColorBackground)."},
        {"value rule without operator", with("P.AddValue('', agCount).AddColorRule('', 1, dcOk);"),
         PV ", wartość „Liczba”: reguła koloru bez operatora (dozwolone: <, <=, >, >=, =)."},
        {"value rule unknown operator", with("P.AddValue('', agCount).AddColorRule('=<', 1, dcOk);"),
         PV ", wartość „Liczba”: reguła koloru – nieznany operator „=<” (dozwolone: <, <=, >, >=, =, <>)."},
        {"value decimals", with("P.AddValue('X').SetDecimals(1, 2);"),
         PV ", wartość „X”: SetDecimals – najmniej miejsc od 0 do 1 (-1 = zawsze 1)."},
    });
}

TEST(PivotTile, EdgeCases) {
    const std::string hm = "H := D.AddHeatmap('M', 'q'); H.SetRow('R').SetColumn('C'); ";
    const std::string pv = "P := D.AddPivot('P', 'q'); P.SetRow('R').SetColumn('C'); ";
    test::ExpectFragments({
        {"count without value", hm + "H.SetValue('', agCount);", "\"agg\":\"count\"", "\"value\""},
        {"total value count", hm + "H.SetValue('V').SetTotalValue('', agCount);",
         "\"totalColumn\":\"*\",\"totalAgg\":\"count\"", ""},
        {"total value sum is written", hm + "H.SetValue('V').SetTotalValue(' T ', agSum, 'Suma');",
         "\"totalColumn\":\"T\",\"totalAgg\":\"sum\",\"totalTitle\":\"Suma\"", ""},
        {"total rules with both", hm + "H.SetValue('V').SetTotals(ptBoth).AddTotalColorRule('>', 10, dcDanger);",
         "\"totals\":\"both\",\"totalColorRules\":[{\"op\":\">\",\"value\":10,\"color\":\"bad\"}]", ""},
        {"font size 0", hm + "H.SetValue('V').SetCellFontSize(0);", "\"value\":\"V\"", "cellFontSize"},
        {"font size 6", hm + "H.SetValue('V').SetCellFontSize(6);", "\"cellFontSize\":6", ""},
        {"font size 24", hm + "H.SetValue('V').SetCellFontSize(24);", "\"cellFontSize\":24", ""},
        {"colour column", hm + "H.SetValue('V').SetColorColumn(' ROZNICA ').AddColorRule('>', 0, dcDanger);",
         "\"colorRules\":[{\"column\":\"ROZNICA\",\"op\":\">\",\"value\":0,\"color\":\"bad\"}]", ""},
        {"no colour column", hm + "H.SetValue('V').AddColorRule('>', 0, dcDanger);",
         "\"colorRules\":[{\"op\":\">\",\"value\":0,\"color\":\"bad\"}]", ""},
        {"norm", hm + "H.SetValue('V').SetNorm(' NORMA ').AddNormColorRule('<', 0, dcWarning);",
         "\"norm\":{\"column\":\"NORMA\"},\"normColorRules\":[{\"op\":\"<\",\"value\":0,\"color\":\"warn\"}]", ""},
        {"row order", hm + "H.SetValue('V').SetRowOrder('Pn, Wt,,Śr');", "\"rowOrder\":[\"Pn\",\"Wt\",\"Śr\"]", ""},
        {"blank row order", hm + "H.SetValue('V').SetRowOrder(' ');", "\"value\":\"V\"", "rowOrder"},
        {"row format number", hm + "H.SetValue('V').SetRowFormat(dfNumber).SetColumnFormat(dfMonth);",
         "\"row\":\"R\",\"col\":\"C\",\"rowFormat\":\"number\",\"colFormat\":\"month\"", ""},
        {"count titled Liczba", pv + "P.AddValue('', agCount);",
         "\"values\":[{\"agg\":\"count\",\"title\":\"Liczba\"}],\"empty\":\"–\"", ""},
        {"agFirst accepted", pv + "P.AddValue(' NAZWA ', agFirst).SetShare(shNone);",
         "\"values\":[{\"column\":\"NAZWA\",\"agg\":\"first\",\"title\":\"NAZWA\"}]", ""},
        {"empty text given", pv + "P.AddValue('X'); P.SetEmpty('');", "\"empty\":\"\"", ""},
        {"sort ascending", pv + "P.AddValue('X'); P.SetSortByTotal(False);", "\"sortByTotal\":\"asc\"", ""},
        {"sort descending", pv + "P.AddValue('X'); P.SetSortByTotal;", "\"sortByTotal\":\"desc\"", ""},
        {"layout lines", pv + "P.AddValue('X'); P.SetValueLayout(plLines);", "\"values\"", "layout"},
        {"layout columns and totals", pv + "P.AddValue('X'); P.SetValueLayout(plColumns).SetTotals(ptRight);",
         "\"totals\":\"right\",\"layout\":\"columns\"", ""},
        {"value share and range", pv + "P.AddValue('X', agSum, 'Kwota').SetShare(shColumn).SetColorRange(0, 1.5);",
         "{\"column\":\"X\",\"agg\":\"sum\",\"title\":\"Kwota\",\"share\":\"column\",\"colorRange\":[0,1.5]}", ""},
        {"value rules with colour column",
         pv + "P.AddValue('X').SetColorColumn('S').AddColorRule('=', 1, dcOk).SetColorElse(dcSoft).SetColorBackground;",
         "\"colorRules\":[{\"column\":\"S\",\"op\":\"=\",\"value\":1,\"color\":\"ok\"},{\"column\":\"S\","
         "\"color\":\"muted\"}],\"colorBg\":true",
         ""},
    });
}

#undef HM
#undef PV
#undef AGG_FIRST

}  // namespace
}  // namespace orvix::dashboards
