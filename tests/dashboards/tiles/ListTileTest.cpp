// List fields, table columns, the list and the table: their messages (also those raised while the
// definition is written) and the keys their edge cases write.
#include <gtest/gtest.h>

#include <string>

#include "tests/dashboards/TileScript.h"

namespace orvix::dashboards {
namespace {

using test::ExpectMessages;
using test::TilesOf;

TEST(ListTile, Messages) {
    ExpectMessages({
        {"field kind 10", "D.AddList('L', 'q').AddField('X', 10);",
         "Lista „L”: nieznany rodzaj pola 10 (użyj stałej lf...)."},
        {"field kind -1", "D.AddList('L', 'q').AddField('X', -1);",
         "Lista „L”: nieznany rodzaj pola -1 (użyj stałej lf...)."},
        {"field without column", "D.AddList('L', 'q').AddField('  ');", "Lista „L”: pole bez kolumny."},
        {"column without name", "D.AddTable('T', 'q').AddColumn(' ', 'Nagłówek');", "Tabela „T”: pole bez kolumny."},
        {"column kind", "D.AddTable('T', 'q').AddColumn(' NAZWA ').SetKind(10);",
         "Tabela „T”, pole „NAZWA”: nieznany rodzaj 10 (użyj stałej lf...)."},
        {"field format", "D.AddList('L', 'q').AddField('X').SetFormat(13);",
         "Lista „L”, pole „X”: nieznany format 13 (użyj stałej df...)."},
        {"column format", "D.AddTable('T', 'q').AddColumn('X').SetFormat(-1);",
         "Tabela „T”, pole „X”: nieznany format -1 (użyj stałej df...)."},
        {"done on a value field", "D.AddList('L', 'q').AddField('TERMIN').SetDone('OK');",
         "Lista „L”, pole „TERMIN”: SetDone tylko dla pola terminu (lfDue)."},
        {"rule without operator", "D.AddList('L', 'q').AddField('X').AddColorRule('', 1, dcOk);",
         "Lista „L”, pole „X”: reguła koloru bez operatora (dozwolone: <, <=, >, >=, =, <>)."},
        {"rule with an unknown operator", "D.AddList('L', 'q').AddField('X').AddColorRule('=>', 1, dcOk);",
         "Lista „L”, pole „X”: reguła koloru – nieznany operator „=>” (dozwolone: <, <=, >, >=, =, <>)."},
        {"rule with an unknown colour", "D.AddTable('T', 'q').AddColumn('X').SetColorElse(13);",
         "Nieznany kolor 13 (użyj stałej dc...)."},
        {"stack blank", "D.AddList('L', 'q').AddField('X').SetStack(' ');",
         "Lista „L”, pole „X”: SetStack – podaj kolumny części, np. 'KOLEJKA,SQL,POBRANIE'."},
        {"previous blank", "D.AddList('L', 'q').AddField('X').SetPrevious('');",
         "Lista „L”, pole „X”: SetPrevious – podaj kolumnę wartości poprzedniej."},
        {"decimals", "D.AddTable('T', 'q').AddColumn('X').SetDecimals(-2);",
         "Tabela „T”, pole „X”: SetDecimals – liczba miejsc od 0 do 10 (-1 = format domyślny)."},
        {"stack without parts", "D.AddList('L', 'q').SetLabel('N').AddField('X', lfStack);",
         "Lista „L”, pole „X”: pasek składowy (lfStack) bez części – SetStack('A,B,C').", true},
        {"change without previous", "D.AddTable('T', 'q').AddColumn('X').SetKind(lfChange);",
         "Tabela „T”, pole „X”: zmiana (lfChange) bez kolumny poprzedniej – SetPrevious('KOLUMNA_P').", true},
        {"list without source", "D.AddList('L').SetLabel('N');", "Lista „L”: brak źródła danych.", true},
        {"list without label", "D.AddList('L', 'q').SetLabel('  ');", "Lista „L”: brak kolumny etykiety (SetLabel).",
         true},
        {"table without source", "D.AddTable('T');", "Tabela „T”: brak źródła danych.", true},
        {"row rule without column", "D.AddTable('T', 'q').AddRowRule(' ', '=', 1, dcOk);",
         "Tabela „T”: AddRowRule – podaj kolumnę i operator (<, <=, >, >=, =, <>)."},
        {"row rule without operator", "D.AddTable('T', 'q').AddRowRule('STATUS', '', 1, dcOk);",
         "Tabela „T”: AddRowRule – podaj kolumnę i operator (<, <=, >, >=, =, <>)."},
        {"row rule with an unknown operator", "D.AddTable('T', 'q').AddRowRule('STATUS', '!=', 1, dcOk);",
         "Tabela „T”, reguła wiersza: reguła koloru – nieznany operator „!=” (dozwolone: <, <=, >, >=, =, <>)."},
    });
}

TEST(ListTile, RefusedFieldIsNotMade) {
    script::Engine e;
    ASSERT_EQ("", test::RunTileScript(e,
                                      "L := D.AddList('L', 'q'); try L.AddField(' '); except end; "
                                      "try L.AddField('X', 12); except end; L.SetLabel('N');"));
    const TDashboard& d = *test::ModuleOf(e).Dashboards().front();
    int fields = 0;
    for (const auto& obj : d.objects) fields += dynamic_cast<const TDashboardListField*>(obj.get()) != nullptr;
    EXPECT_EQ(0, fields);
    EXPECT_NE(std::string::npos, test::TileLines(e).find("\"fields\":[]"));
}

TEST(ListTile, EdgeCases) {
    test::ExpectFragments({
        {"value field by default", "D.AddList('L', 'q').SetLabel('N').AddField('TERMIN');",
         "\"fields\":[{\"column\":\"TERMIN\",\"kind\":\"value\"}]", ""},
        {"list without fields", "D.AddList('L', 'q').SetLabel(' N ');", "\"label\":\"N\",\"fields\":[]", ""},
        {"table without columns", "D.AddTable('T', 'q');", "\"type\":\"table\"", "columns"},
        {"column title is the name", "D.AddTable('T', 'q').AddColumn(' NAZWA ');",
         "\"columns\":[{\"column\":\"NAZWA\",\"kind\":\"text\",\"title\":\"NAZWA\"}]", ""},
        {"column title is the caption", "D.AddTable('T', 'q').AddColumn('NAZWA', 'Klient');",
         "{\"column\":\"NAZWA\",\"kind\":\"text\",\"title\":\"Klient\"}", ""},
        {"done on a due field", "D.AddList('L', 'q').SetLabel('N').AddField('TERMIN', lfDue).SetDone(' ZROBIONE ');",
         "{\"column\":\"TERMIN\",\"kind\":\"due\",\"done\":\"ZROBIONE\"}", ""},
        {"stack", "D.AddList('L', 'q').SetLabel('N').AddField('X', lfText).SetStack('A, B,,C');",
         "{\"column\":\"X\",\"kind\":\"stack\",\"stack\":[\"A\",\"B\",\"C\"]}", ""},
        {"change with previous", "D.AddTable('T', 'q').AddColumn('X').SetKind(lfChange).SetPrevious(' X_P ');",
         "\"kind\":\"change\",\"previous\":\"X_P\"", ""},
        {"format number written", "D.AddTable('T', 'q').AddColumn('X').SetFormat(dfNumber);", "\"format\":\"number\"",
         ""},
        {"row rule text", "D.AddTable('T', 'q').AddRowRule('STATUS', '=', 'Pilne', dcDanger);",
         "\"rowRules\":[{\"column\":\"STATUS\",\"op\":\"=\",\"value\":\"Pilne\",\"color\":\"bad\"}]", ""},
        {"row rule number", "D.AddTable('T', 'q').AddRowRule(' STATUS ', '>=', 5, dcOk, 'Dużo');",
         "\"rowRules\":[{\"column\":\"STATUS\",\"op\":\">=\",\"value\":5,\"color\":\"ok\",\"label\":\"Dużo\"}]", ""},
        {"freeze 0", "D.AddTable('T', 'q').SetFreeze(0);", "\"type\":\"table\"", "freeze"},
        {"freeze -1", "D.AddTable('T', 'q').SetFreeze(-1);", "\"type\":\"table\"", "freeze"},
        {"freeze 2", "D.AddTable('T', 'q').SetFreeze(2).SetFilterRow;", "\"filterRow\":true,\"freeze\":2", ""},
        {"column width 0", "D.AddTable('T', 'q').AddColumn('X').SetWidth(0).SetSum;", "\"sum\":true}", "\"width\":0"},
    });
}

}  // namespace
}  // namespace orvix::dashboards
