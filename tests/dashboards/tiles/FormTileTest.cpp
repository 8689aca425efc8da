// The form tile and its fields: messages byte for byte, endpoints, and the edge cases of the JSON.
#include <gtest/gtest.h>

#include "tests/dashboards/ContentTileScript.h"

namespace orvix::dashboards {
namespace {

// Field names are trimmed and then compared without regard to case, so ' kwota ' and 'KWOTA'
// collide, and the message quotes the second one. A name becomes an SQL parameter, hence the
// refusal of blanks, dashes and Polish letters. Several setters belong to certain field kinds
// only: SetMin and SetMax to numbers and money, SetNotPast to dates, and both option setters to
// select lists.
TEST(FormTile, MessagesByteForByte) {
    // Every script built on this prefix already has a save script, so the message under test
    // cannot be the one about a missing script.
    const char* form = "F := D.AddForm('Zgłoszenie'); F.SetSaveScript('begin end.'); ";
    auto with = [&](const char* body) { return std::string(form) + body; };
    // The table below holds c_str() pointers into these strings, so the vector must outlive the
    // table and must not change after the pointers are taken.
    static std::vector<std::string> bodies;
    // The table refers to these scripts by position, from 0 to 15. Add new ones at the end,
    // because an insertion in the middle would pair the later scripts with the wrong messages. The
    // two forms written without the prefix need a title or a save script of their own.
    bodies = {
        with("F.AddField(' kwota ', 'Kwota'); F.AddField('KWOTA', 'Druga');"),
        with("F.AddField('kwota netto', 'Kwota');"),
        with("F.AddField('kwota-netto', 'Kwota');"),
        with("F.AddField('kwota_ł', 'Kwota');"),
        with("F.AddField('  ', 'Kwota');"),
        with("F.AddField('x', 'X', 8);"),
        with("F.AddField('opis', 'Opis').SetTextLength(5, 3);"),
        with("F.AddField('opis', 'Opis').SetTextLength(-1, 0);"),
        with("F.AddField('termin', 'Termin', ffDate).SetMin(1);"),
        with("F.AddField('opis', 'Opis').SetMax(1);"),
        with("F.AddField('kwota', 'Kwota', ffMoney).SetNotPast;"),
        with("F.AddField('opis', 'Opis').AddOption('A', 1);"),
        with("F.AddField('opis', 'Opis', ffMemo).SetOptionsFrom('q');"),
        "D.AddForm('Pusty').SetSaveScript('x');",
        "D.AddForm('Bez skryptu').SetSaveScript('   ').AddField('a', 'A');",
        with("F.AddField('typ', 'Typ', ffSelect).SetOptionsFrom(' typy ');"),
    };
    // SetTextLength(-1, 0) is refused with the same words as (5, 3), although -1 is not greater
    // than 0; the text quotes both arguments, so the two rows differ only there. The option source
    // is looked up under its trimmed name, so ' typy ' is reported as „typy”.
    test::ExpectContentMessages({
        {"duplicate", bodies[0].c_str(), "Formularz „Zgłoszenie”: pole „KWOTA” jest już dodane."},
        {"blank in name", bodies[1].c_str(),
         "Formularz, pole „kwota netto”: nazwa może mieć tylko litery bez polskich znaków, cyfry i _ (to nazwa "
         "parametru SQL)."},
        {"dash in name", bodies[2].c_str(),
         "Formularz, pole „kwota-netto”: nazwa może mieć tylko litery bez polskich znaków, cyfry i _ (to nazwa "
         "parametru SQL)."},
        {"Polish letter in name", bodies[3].c_str(),
         "Formularz, pole „kwota_ł”: nazwa może mieć tylko litery bez polskich znaków, cyfry i _ (to nazwa "
         "parametru SQL)."},
        {"blank name", bodies[4].c_str(), "Formularz: pole bez nazwy."},
        {"unknown kind", bodies[5].c_str(), "Pole „x”: nieznany rodzaj 8 (użyj stałej ff...)."},
        {"SetTextLength 5 3", bodies[6].c_str(), "Pole „opis”: SetTextLength(5, 3) – od nie może być większe niż do."},
        {"SetTextLength -1 0", bodies[7].c_str(),
         "Pole „opis”: SetTextLength(-1, 0) – od nie może być większe niż do."},
        {"SetMin on a date", bodies[8].c_str(),
         "Pole „termin”: SetMin tylko dla liczby i kwoty (dla daty: SetNotPast)."},
        {"SetMax on text", bodies[9].c_str(), "Pole „opis”: SetMax tylko dla liczby i kwoty."},
        {"SetNotPast on money", bodies[10].c_str(), "Pole „kwota”: SetNotPast tylko dla daty (ffDate)."},
        {"AddOption on text", bodies[11].c_str(), "Pole „opis”: AddOption tylko dla listy wyboru (ffSelect)."},
        {"SetOptionsFrom on memo", bodies[12].c_str(),
         "Pole „opis”: SetOptionsFrom tylko dla listy wyboru (ffSelect)."},
        {"no fields", bodies[13].c_str(), "Formularz „Pusty”: brak pól (AddField).", true},
        {"blank save script", bodies[14].c_str(), "Formularz „Bez skryptu”: brak skryptu zapisu (SetSaveScript).",
         true},
        {"unknown option source", bodies[15].c_str(),
         "Formularz „Zgłoszenie”, pole „typ”: nie ma źródła „typy” (SetOptionsFrom).", true},
    });
}

// A maximum length of 0 means no limit, so SetTextLength(5, 0) is valid and writes minLength
// alone. A date default loses its time, 14:30 here, and SetNotPast becomes a min of "today". A
// field filled from a filter is written as hidden even though it was added as a select list.
TEST(FormTile, EdgeCases) {
    const std::string form = "F := D.AddForm('Z'); F.SetSaveScript('begin end.'); ";
    // A number default is written as text with a decimal comma, "12,5", while min and max stay
    // JSON numbers with a point. SetRefreshOnSave splits at commas, trims, drops blank parts and
    // raises to upper case, so ' zad, ,kli ' gives ZAD and KLI. Options are written value first,
    // the given ones before the rows of the source, and their values turn into text: 0 becomes "0"
    // and 7 becomes "7". The form resets after saving unless SetResetAfterSave(False) is called,
    // which removes the key.
    test::ExpectContentFragments({
        {"trimmed name, no maximum", form + "F.AddField(' kwota ', 'Kwota', ffText).SetTextLength(5, 0);",
         "\"fields\":[{\"name\":\"kwota\",\"label\":\"Kwota\",\"type\":\"text\",\"minLength\":5}]", "maxLength"},
        {"date default writes the date only",
         form + "F.AddField('termin', 'Termin', ffDate).SetDefault(EncodeDate(2025, 3, 10) + EncodeTime(14, 30, 0, 0))"
                ".SetNotPast;",
         "\"type\":\"date\",\"min\":\"today\",\"value\":\"2025-03-10\"}", ""},
        {"number default as the run-time library's text",
         form + "F.AddField('ile', 'Ile', ffNumber).SetDefault(12.5).SetMin(0.5).SetMax(100);",
         "\"type\":\"number\",\"min\":0.5,\"max\":100,\"value\":\"12,5\"}", ""},
        {"from a filter it is hidden", form + "F.AddField('klient', 'Klient', ffSelect).SetFromFilter(' kl ');",
         "\"type\":\"hidden\",\"fromParam\":\"kl\"}", ""},
        {"defaults", form + "F.AddField('a', 'A');", "\"endpoint\":\"form1\",\"onSuccess\":{\"reset\":true}}",
         "submit"},
        {"submit and after save",
         form + "F.AddField('a', 'A').SetRequired.SetPlaceholder('np. 5').SetHalfWidth; F.SetSubmit('Wyślij', 'send')"
                ".SetConfirm('Na pewno?', 'Zapisać?').SetResetAfterSave(False).SetCloseAfterSave"
                ".SetRefreshOnSave(' zad, ,kli ');",
         "{\"name\":\"a\",\"label\":\"A\",\"type\":\"text\",\"required\":true,\"placeholder\":\"np. "
         "5\",\"half\":true}],"
         "\"endpoint\":\"form1\",\"submit\":{\"label\":\"Wyślij\",\"icon\":\"send\",\"title\":\"Na pewno?\","
         "\"confirm\":\"Zapisać?\"},\"onSuccess\":{\"close\":true,\"events\":[\"ZAD\",\"KLI\"]}}",
         ""},
        {"options given and from a fixed source",
         form + "D.AddSourceFixed('typy').AddRow(7, 'Serwis'); F.AddField('typ', 'Typ', ffSelect).AddOption('Inny', 0)"
                ".SetOptionsFrom('typy');",
         "\"options\":[[\"0\",\"Inny\"],[\"7\",\"Serwis\"]]", ""},
    });
}

// Endpoints count the dashboard's forms at creation, wherever they sit.
TEST(FormTile, EndpointsInCreationOrder) {
    // The forms are created as A, B, C but sit in the second, third and first tab. Numbering by
    // tab position would give form1 to C, so the script tells the two orders apart. It also means
    // that moving an AddForm call in a script renumbers the endpoints of the forms after it.
    const std::string json = test::ContentTilesOf(
        "T := D.AddTab('Pierwsza'); D.AddTab('Druga').AddForm('A').SetSaveScript('x').AddField('a', 'A');"
        " D.AddTab('Trzecia').AddForm('B').SetSaveScript('x').AddField('b', 'B');"
        " T.AddForm('C').SetSaveScript('x').AddField('c', 'C');");
    // The titles serve as anchors, and each endpoint is searched for from its own form's title
    // onwards. A missing title gives npos, and a search starting there finds nothing, so that
    // form's check fails as well.
    const size_t a = json.find("\"title\":\"A\""), b = json.find("\"title\":\"B\""), c = json.find("\"title\":\"C\"");
    ASSERT_NE(std::string::npos, a) << json;
    EXPECT_NE(std::string::npos, json.find("\"endpoint\":\"form1\"", a)) << json;
    EXPECT_NE(std::string::npos, json.find("\"endpoint\":\"form2\"", b)) << json;
    EXPECT_NE(std::string::npos, json.find("\"endpoint\":\"form3\"", c)) << json;
}

}  // namespace
}  // namespace orvix::dashboards
