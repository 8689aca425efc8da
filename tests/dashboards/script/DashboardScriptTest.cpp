// Dashboards as stored scripts build them: every message byte for byte, the definition JSON of whole
// scripts against golden files, the refused frees and constructors, the module's declarations and
// its cleanup, and hostile texts that must still give valid JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "tests/dashboards/DashScript.h"
#include "tests/dashboards/TileScript.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using test::ModuleOf;
using test::RunScript;

using script::Engine;

// A fixed clock for everything that reads "now" (holidays, the version block), reset after each test.
class FixedClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare whole definitions with stored text, so the date must not depend on the
        // day of the run: it is 10 March 2025, 9:30.
        Hooks().now = [] { return EncodeDateTime(2025, 3, 10, 9, 30, 0, 0); };
    }
    // The whole set of hooks is replaced, not only the clock, so the app_version that
    // DefinitionsOfStoredScripts sets is undone here as well.
    void TearDown() override { Hooks() = DashboardHooks(); }
};

// The first build of the script's first dashboard: its definition JSON in UTF-8, or "BUILD: " and
// the message that stopped it.
std::string Build(Engine& e) { return test::BuildFirst(e); }

// Binary mode keeps the bytes and line ends of the script as stored. A file that cannot be opened
// gives an empty string and no error, so the caller has to check for that.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without ORVIX_SOURCE_DIR the paths are relative to the current directory, so the tests then have
// to be started from the root of the sources.
std::string SourceDir() {
    const char* dir = std::getenv("ORVIX_SOURCE_DIR");
    return dir ? dir : ".";
}

// One script and the message it must end with. The text in expected has no "RUN: " or "BUILD: " in
// front; the test adds the one that tells where the error was raised.
struct MessageCase {
    const char* name;
    const char* body;      // the main block's statements; D is a TDashboard
    const char* expected;  // the message, UTF-8
    // A row that leaves this out expects the script itself to stop. With true the script must
    // first finish without an error.
    bool build = false;    // raised by the build that follows the script
};

// The text ends inside the var section, so a script can go on with begin, or with a further var
// section as HostileTextsGiveValidJson does.
const char* const kDecl =
    "var D: TDashboard; T: TDashboardTab; S: TDashboardSection; G: TDashboardGroup; K: TDashboardKpi; "
    "F: TDashboardFilter; A: TDashboardAction; Q: TDashboardSource; HtmlText: String; ";

// The messages are compared whole, as script authors read them, so a changed word, quotation mark
// or dash in one of them has to be changed in its row too.
TEST_F(FixedClock, EveryMessageByteForByte) {
    // Many rows take the first value past a limit: 25 months where 24 are allowed, width 13 over
    // 12, 2001 pixels over 2000, 11 decimals over 10. AddMonths(3, 3) fails because the default
    // may only be 0 to 2. The days 0..93 count both ends, which makes 94, one more than the 93
    // allowed. Height -2 is refused since -1 still has a meaning, to the bottom of the window.
    const MessageCase kCases[] = {
        {"AddTab after direct content", "D := Dashboard('X'); D.AddKpi('A', 'q'); D.AddTab('T');",
         "Pulpit ma już sekcje lub kafelki dodane wprost (D.AddSection / D.AddKpi) – albo zakładki (AddTab), albo "
         "wszystko wprost na pulpicie. Przenieś je do zakładki."},
        {"direct content after AddTab", "D := Dashboard('X'); D.AddTab('T'); D.AddKpi('A');",
         "Pulpit ma zakładki (AddTab) – sekcje i kafelki dodawaj do zakładki, np. T.AddSection('Inne'), a nie "
         "wprost do pulpitu (D.AddSection / D.AddKpi)."},
        {"empty dashboard", "D := Dashboard('Sprzedaż');",
         "Pulpit „Sprzedaż” jest pusty – dodaj choć jeden kafelek (np. AddKpi).", true},
        {"duplicate source", "D := Dashboard('X'); D.AddSourceSQL('obroty', 'S'); D.AddSourceSQL('obroty', 'S');",
         "Źródło „obroty” jest już zdefiniowane."},
        {"duplicate source in another case",
         "D := Dashboard('X'); D.AddSourceSQL('obroty', 'S'); D.AddSourceFixed('Obroty');",
         "Źródło „Obroty” jest już zdefiniowane."},
        {"source key with a blank", "D := Dashboard('X'); D.AddSourceSQL('obroty 2025', 'S');",
         "Źródło „obroty 2025”: klucz może mieć tylko litery bez polskich znaków, cyfry, _ i -."},
        {"source key with blanks around", "D := Dashboard('X'); D.AddSourceFixed(' a ');",
         "Źródło „ a ”: klucz może mieć tylko litery bez polskich znaków, cyfry, _ i -."},
        {"blank source key", "D := Dashboard('X'); D.AddSourceSQL('  ', 'S');", "Źródło musi mieć klucz (nazwę)."},
        {"empty SQL", "D := Dashboard('X'); D.AddSourceSQL('a', ' ');", "Źródło „a”: pusty SQL."},
        {"empty script source", "D := Dashboard('X'); D.AddSourceFS('a', '');", "Źródło „a”: pusty skrypt."},
        {"AddRow on an SQL source", "D := Dashboard('X'); D.AddSourceSQL('a', 'S').AddRow(1, 'x');",
         "Źródło „a”: AddRow tylko dla AddSourceFixed."},
        {"unknown theme", "D := Dashboard('X'); D.SetTheme('blue');",
         "SetTheme: nieznany motyw „blue” (dostępne: domyslny, szmaragd, grafit, zachod, ametyst, laguna, nord, "
         "piasek, kontrast, roza, pastel)."},
        {"script version 0", "D := Dashboard('X'); D.SetVersion(0);",
         "SetVersion: wersja skryptu musi być liczbą większą od zera (np. stała WERSJA podbijana przy każdej "
         "zmianie)."},
        {"engine version 0", "D := Dashboard('X'); D.SetTargetEngineVersion(0);",
         "SetTargetEngineVersion: numer silnika musi być liczbą większą od zera (środkowy człon linii wersji w "
         "stopce pulpitu)."},
        {"log mode 3", "D := Dashboard('X'); D.SetLog(3);",
         "SetLog: nieznany tryb 3 – użyj lmAlways, lmOnlineOnly albo lmDisabled."},
        {"operator 0", "D := Dashboard('X'); D.SetOperator(0);",
         "SetOperator: podaj identyfikator operatora (IDOPERATORA większy od zera)."},
        {"day off without a date", "D := Dashboard('X'); D.AddDayOff(0, 'Wigilia');",
         "AddDayOff: brak daty dnia wolnego „Wigilia”."},
        {"window", "D := Dashboard('Zespół'); D.Show;",
         "Pulpit „Zespół”: ta wersja programu nie wyświetla pulpitu w oknie – użyj OfflineHtml albo MailHtml."},
        {"register", "D := Dashboard('Zespół'); D.Register;",
         "Pulpit „Zespół”: ta wersja programu nie wyświetla pulpitu w oknie – użyj OfflineHtml albo MailHtml."},
        {"mobile window", "D := Dashboard('Zespół'); D.ShowMobile('a');",
         "Pulpit „Zespół”: ta wersja programu nie wyświetla pulpitu w oknie – użyj OfflineHtml albo MailHtml."},
        {"address", "D := Dashboard('Zespół'); D.GetUrl;",
         "Pulpit „Zespół”: ta wersja programu nie wystawia pulpitu pod adresem HTTP."},
        {"anchor with a blank", "D := Dashboard('X'); D.AddTab('T').SetAnchor('a b');",
         "SetAnchor('a b'): dozwolone są litery bez polskich znaków, cyfry, _ i -."},
        {"anchor twice", "D := Dashboard('X'); D.AddTab('T').SetAnchor('Top'); D.AddTab('U').SetAnchor('top');",
         "SetAnchor('top'): taka nazwa już jest – musi być unikalna w pulpicie."},
        {"empty anchor", "D := Dashboard('X'); D.AddTab('T').SetAnchor('  ');",
         "SetAnchor: podaj nazwę (np. 'zadania_po_terminie')."},
        {"jump to no anchor",
         "D := Dashboard('X'); T := D.AddTab('T'); T.SetAnchor('a'); T.AddAction('Idź').SetGoTo('#zadania');",
         "SetGoTo('#zadania'): nie ma elementu z SetAnchor('zadania').", true},
        {"mail on a calendar", "D := Dashboard('X'); D.AddCalendar('Terminy', 'q').SetMail(True);",
         "Kafelek „Terminy”: ten rodzaj kafelka nie ma wersji mailowej (kalendarz, oś czasu, mapa ciepła, tabela "
         "przestawna i formularz są tylko w pełnej wersji pulpitu) – usuń SetMail(True)."},
        {"refresh below 0", "D := Dashboard('X'); D.AddTab('T').SetRefreshIntervalSec(-1);",
         "SetRefreshIntervalSec: podaj liczbę sekund (0 = bez odświeżania co interwał)."},
        {"visible without key", "D := Dashboard('X'); D.AddTab('T').SetVisibleWhen(' ');",
         "SetVisibleWhen: podaj klucz filtra (np. 'pomoc')."},
        {"filter kind 8", "D := Dashboard('X'); D.AddFilter(8, 'x');",
         "Filtr „x”: nieznany rodzaj 8 (użyj stałej fk...)."},
        {"filter without key", "D := Dashboard('X'); D.AddFilter(fkText, '  ');",
         "Filtr musi mieć klucz (nazwę parametru w SQL)."},
        {"AddMonths(25)", "D := Dashboard('X'); D.AddFilter(fkPeriod, 'okres').AddMonths(25);",
         "Filtr „okres”: AddMonths – liczba miesięcy od 1 do 24, domyślny od 0 do liczby miesięcy minus 1."},
        {"AddMonths(3, 3)", "D := Dashboard('X'); D.AddFilter(fkPeriod, 'okres').AddMonths(3, 3);",
         "Filtr „okres”: AddMonths – liczba miesięcy od 1 do 24, domyślny od 0 do liczby miesięcy minus 1."},
        {"AddMonths on text", "D := Dashboard('X'); D.AddFilter(fkText, 'szukaj').AddMonths(3);",
         "Filtr „szukaj”: AddMonths działa tylko dla okresu (fkPeriod)."},
        {"compare 3", "D := Dashboard('X'); D.AddFilter(fkPeriod, 'okres').SetCompare(3);",
         "Filtr „okres”: nieznane porównanie 3 (użyj stałej pc...)."},
        {"period 13", "D := Dashboard('X'); D.AddFilter(fkPeriod, 'okres').AddOption('', 13);",
         "Filtr „okres”: nieznany zakres okresu 13 (użyj stałej dp...)."},
        {"offline range of 94 days",
         "D := Dashboard('X'); D.AddFilter(fkDate, 'dzien').SetDefault('2025-03-10').AddOfflineValues('0..93');",
         "Filtr „dzien”: zakres dni „0..93” – podaj liczby od..do względem wartości domyślnej, np. '-1..+6' "
         "(najwyżej 93 dni)."},
        {"options from no source",
         "D := Dashboard('X'); D.AddFilter(fkSelect, 'typ').SetOptionsFrom('typy'); D.AddTab('T');",
         "Filtr „typ”: nie ma źródła „typy” (SetOptionsFrom).", true},
        {"standard action 7", "D := Dashboard('X'); D.AddActionStd(7);",
         "Nieznana akcja standardowa 7 (użyj stałej as...)."},
        {"tool 0", "D := Dashboard('X'); D.AddAction('Narzędzie').SetOpenTool(0);",
         "SetOpenTool: podaj ID narzędzia (WYDRUKI.ID) większe od zera."},
        {"filter step without key", "D := Dashboard('X'); D.AddAction('a').SetFilterValue(' ', 'x');",
         "SetFilterValue: podaj klucz filtra (np. 'okres')."},
        {"go to nothing", "D := Dashboard('X'); D.AddAction('a').SetGoTo(' ');",
         "SetGoTo: podaj cel – zakładkę, ścieżkę 'Zakładka/Sekcja/Kafelek' albo '#kotwica'."},
        {"script action without script", "D := Dashboard('X'); D.AddAction('Zapisz').SetRunScript(' ');",
         "Akcja „Zapisz”: SetRunScript bez skryptu."},
        {"width 13", "D := Dashboard('X'); D.AddKpi('Obroty', 'q', 13).SetFixedValue(1); D.AddSourceFixed('q');",
         "Kafelek „Obroty”: szerokość 13 – dozwolone 1–12 albo 0 (auto).", true},
        {"height -2", "D := Dashboard('X'); D.AddKpi('Obroty').SetFixedValue(1).SetHeight(-2);",
         "Kafelek „Obroty”: wysokość -2 – podaj piksele albo -1 (do dołu okna).", true},
        {"unknown source", "D := Dashboard('X'); D.AddKpi('Obroty', 'brak');",
         "Kafelek „Obroty”: nie ma źródła „brak” (AddSourceSQL / AddSourceFS / AddSourceFixed).", true},
        {"minimum width", "D := Dashboard('X'); D.AddKpi('Obroty').SetMinWidth(2001);",
         "Kafelek „Obroty”: SetMinWidth – szerokość w pikselach od 0 do 2000 (0 – domyślna)."},
        {"alignment", "D := Dashboard('X'); D.AddText('t').SetAlign(3);",
         "SetAlign: nieznane wyrównanie 3 (użyj haLeft, haCenter, haRight)."},
        {"rule without operator", "D := Dashboard('X'); D.AddKpi('Obroty').AddColorRule('', 1, dcOk);",
         "Kafelek „Obroty”: reguła koloru bez operatora (dozwolone: <, <=, >, >=, =)."},
        {"unknown operator", "D := Dashboard('X'); D.AddKpi('Obroty').AddColorRule('=>', 1, dcOk);",
         "Kafelek „Obroty”: reguła koloru – nieznany operator „=>” (dozwolone: <, <=, >, >=, =, <>)."},
        {"unknown colour", "D := Dashboard('X'); D.AddKpi('Obroty').SetColorElse(dcNone);",
         "Nieznany kolor 0 (użyj stałej dc...)."},
        {"KPI without data", "D := Dashboard('X'); D.AddKpi('Obroty');",
         "Wskaźnik „Obroty”: brak źródła danych – podaj źródło albo SetFixedValue.", true},
        {"KPI with both", "D := Dashboard('X'); D.AddSourceFixed('q'); D.AddKpi('Obroty', 'q').SetFixedValue(5);",
         "Wskaźnik „Obroty”: SetFixedValue wyklucza źródło „q” – podaj jedno albo drugie.", true},
        {"fixed value Null", "D := Dashboard('X'); D.AddKpi('Obroty').SetFixedValue(Null);",
         "Wskaźnik „Obroty”: SetFixedValue – podaj liczbę albo tekst."},
        {"KPI format 13", "D := Dashboard('X'); D.AddKpi('Obroty').SetFormat(13);",
         "Wskaźnik „Obroty”: nieznany format 13 (użyj stałej df...)."},
        {"KPI decimals 11", "D := Dashboard('X'); D.AddKpi('Obroty').SetDecimals(11);",
         "Wskaźnik „Obroty”: SetDecimals – liczba miejsc od 0 do 10 (-1 = format domyślny)."},
        {"KPI decimals (2, 3)", "D := Dashboard('X'); D.AddKpi('Obroty').SetDecimals(2, 3);",
         "Wskaźnik „Obroty”: SetDecimals – najmniej miejsc od 0 do 2 (-1 = zawsze 2)."},
        {"rights", "D := Dashboard('Tajne'); D.SetRight('X'); D.AddKpi('A').SetFixedValue(1);",
         "Pulpit „Tajne”: brak uprawnienia „X” ustawionego przez SetRight.", true},
        {"element freed", "D := Dashboard('X'); K := D.AddKpi('A'); K.Free;",
         "Elementów pulpitu (kafelków, zakładek, sekcji, filtrów, kolumn…) nie zwalnia się w skrypcie (Free) – "
         "zwalnia je pulpit razem z sobą po zakończeniu skryptu."},
        {"element made by a constructor", "K := TDashboardKpi.Create;",
         "Elementów pulpitu nie tworzy się konstruktorem (Create) – pulpit daje funkcja Dashboard, a jego elementy "
         "metody Add… (np. D.AddTab, D.AddKpi)."},
    };
    for (const MessageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Build takes the first dashboard of the engine, and a script that was stopped may leave
        // one behind, so each case gets its own engine.
        Engine e;
        e.RegisterModules();
        // RunScript returns what the script wrote, or "RUN: " and the message that stopped it.
        // None of these bodies writes anything, so an empty result means that the script finished.
        const std::string run = RunScript(e, std::string(kDecl) + "begin " + c.body + " end.");
        // Some faults can be judged only when the whole dashboard is known. In the case "width 13"
        // the tile names the source 'q' before the script adds it; that is allowed, and the build
        // complains of the width alone.
        if (c.build) {
            EXPECT_EQ("", run);
            // The prefix comes from Build, so the comparison also proves that the message was
            // raised by the build and not by the script.
            EXPECT_EQ(std::string("BUILD: ") + c.expected, Build(e));
        } else {
            // The same message raised later, by the build, would fail here, since the script's own
            // run would then have ended without an error.
            EXPECT_EQ(std::string("RUN: ") + c.expected, run);
        }
    }
}

// A global the module does not know: scripts cannot compile such a call, but the dispatch answers
// for it all the same.
TEST(DashboardBinding, UnknownGlobalNamesItself) {
    Engine e;
    e.RegisterModules();
    // The name is given twice, in capitals and as written. The message must quote the second,
    // "Pulpit", so that an author finds the spelling used in the script.
    script::Call call{e, "PULPIT", "Pulpit", script::Value(), nullptr, {}, {}};
    try {
        // The dispatch is called directly, past the compiler, which would have refused the unknown
        // name first. The line after it is reached only when nothing was thrown.
        ModuleOf(e).CallMethod(call);
        FAIL() << "no error";
    } catch (const Exception& ex) {
        // The exception carries its text in Windows-1250, while the literals of this file are
        // UTF-8, so the message is converted before it is compared.
        EXPECT_EQ(
            "Nie znam funkcji globalnej \"Pulpit\". Jeśli to miała być składowa obiektu, sprawdź pisownię nazw "
            "w CAŁYM wywołaniu - nieistniejąca składowa (np. AddFooter zamiast SetFooter) zgłasza się dokładnie "
            "w ten sposób, pod nazwą pierwszego wywołania w łańcuchu.",
            Win1250ToUtf8(ex.Message()));
    }
}

// Guards the interface that stored scripts rely on: the declarations of the TDashboard classes,
// their number, and the values of some constants.
TEST(DashboardBinding, DeclarationsAndConstants) {
    Engine e;
    e.RegisterModules();
    std::string text;
    // Tells whether the current line belongs to a class of this module. It starts as false, so
    // lines before the first class line are left out.
    bool ours = false;
    int classes = 0, members = 0;
    for (const std::string& line : e.DescribeClasses()) {
        // Only a class line changes the flag; the member lines below it keep the value set by
        // their class. Classes of other modules are passed over together with their members.
        if (line.rfind("class ", 0) == 0) ours = line.rfind("class TDashboard", 0) == 0;
        if (!ours) continue;
        text += line + "\n";
        // The comparison adds 1 for a class line and 0 for another. Members are told by their two
        // leading blanks, the same mark that EveryRegisteredMemberReachesItsOperation goes by.
        classes += line.rfind("class ", 0) == 0;
        members += line.rfind("  ", 0) == 0;
    }
    EXPECT_TRUE(orvix::test::MatchesGolden("dashboards/api_declarations.txt", Win1250ToUtf8(text)));
    // The counts stand beside the golden file on purpose: recording that file anew is not enough
    // to let a class or member disappear or appear unnoticed.
    EXPECT_EQ(32, classes);
    EXPECT_EQ(820, members);
    // Constants are written as plain numbers, and Ord leaves dfAuto at -1 as well. The value 7 of
    // fkPeriod is what a caller that passes the filter kind as a number depends on.
    EXPECT_EQ("-1 12 7 2 32 2 -1\n",
              RunScript(e,
                        "begin WriteLn(dfAuto, ' ', dcNeutral, ' ', fkPeriod, ' ', prProjectCard, ' ', "
                        "cvResMonth, ' ', haRight, ' ', Ord(dfAuto)); end."));
}

// A key depends on the title without its outer blanks and letter case, and on the number. A change
// in how it is made would give existing dashboards other keys.
TEST(DashboardBinding, KeysOfDashboard) {
    struct Case {
        const char* title;
        int number;
        const char* key;
    };
    // "abc" and " ABC " must share one key. A number above zero is added after a dash, so 2 gives
    // "ta3830348-2", while 0 and -3 add nothing.
    const Case kCases[] = {
        {"abc", 0, "ta3830348"}, {" ABC ", 0, "ta3830348"}, {"abc", 2, "ta3830348-2"},
        {"", 0, "t00000000"},    {"abc", -3, "ta3830348"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.key, DashboardKey(c.title, c.number));
    }
    // Polish letters upper-case as Windows does, so both spellings give one key.
    EXPECT_EQ(DashboardKey("Sprzedaż"_w, 3), DashboardKey(" sprzedaż "_w, 3));
    // The part made from the title is nine characters long, the t and eight more, so position 9 is
    // where the suffix begins.
    EXPECT_EQ("-3", DashboardKey("Sprzedaż"_w, 3).substr(9));

    Engine e;
    e.RegisterModules();
    // Equal keys do not merge dashboards: A and B must be two objects. The 2 in the output is only
    // a literal of the script; the real count is checked below.
    EXPECT_EQ("2 TRUE\n", RunScript(e,
                                    "var A, B: TDashboard; begin A := Dashboard('abc'); B := Dashboard(' ABC ');"
                                    " WriteLn(2, ' ', A <> B); end."));
    // The count is asserted, since the lines below index both entries and would read past the end
    // of a shorter list.
    ASSERT_EQ(2u, ModuleOf(e).Dashboards().size());
    EXPECT_EQ("ta3830348", ModuleOf(e).Dashboards()[0]->key);
    // The blanks and capitals are ignored for the key only; the title stays as the script gave it.
    EXPECT_EQ(" ABC ", ModuleOf(e).Dashboards()[1]->title);
}

// A member reached in any letter case; a KPI's and a chart's members each by their own class; a
// refused free leaves the element in the next build; the script's dashboards go with the engine.
TEST_F(FixedClock, DispatchFreesAndLifetime) {
    Engine e;
    e.RegisterModules();
    // Both refused calls are caught by the script, which then goes on. AddTab is refused because
    // the KPI was added straight to the dashboard. SetCompareCaption comes last to show that K
    // still works after its refused Free.
    EXPECT_EQ("", RunScript(e, std::string(kDecl) +
                                   "begin D := Dashboard('X'); K := D.AddKpi('A'); K.setsub('s').SETUNIT('zł');"
                                   " K.SetFixedValue(7);"
                                   " try K.Free; except end;"
                                   " try D.AddTab('x'); except end;"
                                   " K.SetCompareCaption('rok temu'); end."));
    // The build must still succeed after the two refusals. The texts looked for below come from
    // calls on both sides of them: sub and unit from before, compareLabel from after.
    const std::string json = Build(e);
    // This text was set through "setsub" and the unit through "SETUNIT", so finding both shows
    // that the letter case of a member does not matter.
    EXPECT_NE(std::string::npos, json.find("\"sub\":\"s\""));
    EXPECT_NE(std::string::npos, json.find("\"unit\":\"zł\""));
    EXPECT_NE(std::string::npos, json.find("\"compareLabel\":\"rok temu\""));
    // The refused AddTab left no tab behind.
    EXPECT_EQ(1u, ModuleOf(e).Dashboards().front()->tabs.size());

    // A dashboard the script frees leaves the module's list; its elements' references die with it.
    Engine f;
    f.RegisterModules();
    // K belonged to the dashboard just freed, so using it must raise a script error and not reach
    // freed memory. Only the five characters "RUN: " are compared, which leaves the wording of the
    // message open.
    EXPECT_EQ("RUN: ",
              RunScript(f, std::string(kDecl) + "begin D := Dashboard('A'); K := D.AddKpi('k'); Dashboard('B'); D.Free;"
                                                " K.SetSub('x'); end.")
                  .substr(0, 5));
    // The script made B before it freed D, so the list held two dashboards and must lose just the
    // freed one. B stays although no variable of the script refers to it.
    ASSERT_EQ(1u, ModuleOf(f).Dashboards().size());
    EXPECT_EQ("B", ModuleOf(f).Dashboards().front()->title);
    // Unbuilt dashboards are freed with the engine (the sanitizer run checks nothing leaks).
    Engine g;
    g.RegisterModules();
    // Both dashboards bear the title 'A' and neither is built. The KPI names a source that does
    // not exist, which raises nothing here, as sources are looked up by the build.
    EXPECT_EQ("", RunScript(g, std::string(kDecl) + "begin D := Dashboard('A'); D.AddKpi('k', 'select 1');"
                                                    " Dashboard('A'); end."));
    EXPECT_EQ(2u, ModuleOf(g).Dashboards().size());
    // Clearing inside the test puts the freeing of both dashboards, with the KPI of the first,
    // before the engine's own destructor.
    g.Clear();
}

// Whole definitions built by stored scripts, compared with their golden files.
TEST_F(FixedClock, DefinitionsOfStoredScripts) {
    // The version goes into the definition, so it is fixed like the clock; otherwise the golden
    // files would change with each release. TearDown removes it.
    Hooks().app_version = [] { return std::string("3.14.2.871"); };
    // Each name stands for a script and for the golden file that holds its definition, so the two
    // are added or renamed together.
    for (const char* name : {"tabs", "direct"}) {
        SCOPED_TRACE(name);
        Engine e;
        e.RegisterModules();
        const std::string script = ReadFile(SourceDir() + "/tests/dashboards/scripts/" + name + ".pas");
        // ReadFile gives an empty text for a missing file, so a wrong source directory is reported
        // here and not as a failed comparison.
        ASSERT_FALSE(script.empty());
        ASSERT_EQ("", RunScript(e, script));
        // If the build fails, Build returns "BUILD: " and the message, which then shows up as the
        // difference from the golden file.
        EXPECT_TRUE(orvix::test::MatchesGolden(std::string("dashboards/") + name + ".json", Build(e) + "\n"));
    }
}

// Quotes, backslashes, control characters, Polish letters and a closing script tag in every text a
// script gives: the definition, converted to UTF-8, is valid JSON to a strict parser.
TEST_F(FixedClock, HostileTextsGiveValidJson) {
    Engine e;
    e.RegisterModules();
    // A script expression that joins the awkward characters by code: tab, 1, carriage return and
    // line feed, and 31, the last one below the blank, up to which JSON demands escaping. The
    // final quotation mark checks the end of a text, where a missed escape would close the string
    // too early.
    const std::string hostile = "'a\"b\\c' + #9 + #1 + #13#10 + 'ąę</script>' + #31 + '\"'";
    // H goes wherever free text is taken. The source key stays 'q', because a key may hold only
    // unaccented letters, digits, _ and -, and the rule keeps a real operator and colour;
    // otherwise the script would stop before any JSON was made. The source is added last, after
    // the KPI that names it, as the build is what looks it up.
    const std::string script = std::string(kDecl) + "var H: String; begin H := " + hostile +
                               "; D := Dashboard(H); D.SetSubtitle(H).SetFooter(H).AddEvent(H, H);"
                               " T := D.AddTab(H, H); T.SetVisibleWhen(H, H); T.AddFilter(fkSelect, H, H)"
                               ".AddOption(H, H).AddOptionKeys(H, H, H + '=' + H).SetAllCaption(H).SetTip(H);"
                               " T.AddAction(H, H).SetOpen(H, H).SetConfirm(H, H, H).SetFilterValue(H, H);"
                               " D.AddDayOff(EncodeDate(2025, 5, 2), H);"
                               " K := T.AddSection(H).AddKpi(H, 'q'); K.SetValue(H, H).SetSub(H).SetUnit(H)"
                               ".SetBadge(H, H, dcOk).SetGoal(H).SetSpark(H, H).SetFooter(H).SetTip(H)"
                               ".AddColorRule('>', 1.5, dcOk, H).SetColorFrom(H, H);"
                               " K.SetOnClick.SetOpen(H).SetTip(H);"
                               " D.AddSourceFixed('q').AddRow(H, H).SetRefreshOnEvents(H); end.";
    ASSERT_EQ("", RunScript(e, script));
    const std::string json = Build(e);
    // A failed build returns a text that begins with "BUILD: ", so the first character is enough
    // to stop here with the message shown.
    ASSERT_EQ('{', json.front()) << json;
    orvix::test::TempDir dir;
    const std::string path = (dir.path / "hostile.json").string();
    // The stream is a temporary, closed at the end of the statement, so Python finds the whole
    // file. Binary mode keeps a line end from being altered on the way.
    std::ofstream(path, std::ios::binary) << json;
    std::string out;
    // Opening the file as UTF-8 fails on a byte left in Windows-1250, and json.load fails on an
    // unescaped control character; either gives an exit code other than 0. The title of the KPI
    // and the subtitle both come from H, so they must be equal after parsing.
    EXPECT_EQ(0, orvix::test::RunProgram({"/usr/bin/python3", "-c",
                                          "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8'));"
                                          " print(d['tabs'][0]['sections'][0]['items'][0]['title'] == d['subtitle'])",
                                          path},
                                         &out))
        << out << json;
    // The exit code alone is not enough: Python also ends with 0 when it prints False, which would
    // mean valid JSON with a changed text.
    EXPECT_EQ("True\n", out);
}

}  // namespace
}  // namespace orvix::dashboards
