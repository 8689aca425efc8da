#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/TestViews.h"

namespace orvix {
namespace {

std::atomic<int> g_unit_runs{0};

void CountingUnit(TAIDataViewRegistry& registry) {
    g_unit_runs.fetch_add(1);
    testing::RegisterTestViews(registry);
}

TEST(AIDataCatalogue, TwoThreadsRegisterOnce) {
    g_unit_runs = 0;
    TAIDataViewRegistry registry;
    TAIDataCatalogueState state;
    const TAIDataViewUnit units[] = {CountingUnit};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            EnsureViewsRegistered(registry, units, state);
            // Whoever returns finds everything registered, key aliases included.
            EXPECT_NE(nullptr, registry.FindView("fakhead"));
            EXPECT_NE(nullptr, registry.FindView("fakhead")->FindColumn("KONTRAHENT_NIP"));
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, g_unit_runs.load());
    EnsureViewsRegistered(registry, units, state);
    EXPECT_EQ(1, g_unit_runs.load());
}

void FailingUnit(TAIDataViewRegistry& registry) {
    g_unit_runs.fetch_add(1);
    registry.AddView("x", "X", "x", "x", "T", "T", "", "", "");
    registry.AddView("x", "X", "x", "x", "T", "T", "", "", "");
}

TEST(AIDataCatalogue, AFailedRegistrationIsNotRepeated) {
    g_unit_runs = 0;
    TAIDataViewRegistry registry;
    TAIDataCatalogueState state;
    const TAIDataViewUnit units[] = {FailingUnit};
    EXPECT_THROW(EnsureViewsRegistered(registry, units, state), EAIDataView);
    EnsureViewsRegistered(registry, units, state);
    EXPECT_EQ(1, g_unit_runs.load());
}

TEST(AIDataCatalogue, KeyAliasTableHas495PairsFor40Views) {
    int pairs = 0;
    std::vector<std::string> views;
    for (std::string_view text : AIDataKeyAliasTexts()) {
        views.emplace_back(text.substr(0, text.find(':')));
        pairs += static_cast<int>(std::count(text.begin(), text.end(), '='));
    }
    EXPECT_EQ(495, pairs);
    std::sort(views.begin(), views.end());
    EXPECT_EQ(40, std::unique(views.begin(), views.end()) - views.begin());
}

TEST(AIDataCatalogue, KeyAliasesSkipPairsThatWouldHideOrPointNowhere) {
    TAIDataViewRegistry registry;
    TAIDataView& z = registry.AddView("zadania", "Zadania", "z", "z", "ZADANIA", "Z", "", "", "");
    AddCol(z, {.key = "KONTRAHENT",
               .type = 1,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Kontrahent",
               .description = "k"});
    AddCol(z, {.key = "KONTRAHENTSKROTNAZWY",
               .type = 1,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = AnsiString("Skrót"_w),
               .description = "k"});
    AddCol(z, {.key = "KONTRAHENTPELNANAZWA",
               .type = 1,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = AnsiString("Pełna"_w),
               .description = "k"});
    RegisterViewKeyAliases(registry);
    EXPECT_EQ("KONTRAHENTNAZWA=KONTRAHENTPELNANAZWA\r\n", z.KeyAliases().Text());
    EXPECT_EQ("KONTRAHENT", z.FindColumn("KONTRAHENT")->key);  // the old key stays the real column
    EXPECT_EQ(nullptr, z.FindColumn("WYKONAWCA"));             // its new key is not in this view
}

TEST(AIDataCatalogue, DefinitionRulesInOrder) {
    TAIDataViewRegistry registry;
    TAIDataView& v = registry.AddView("pusty", " ", "", "", "T", "T", "", "", "");
    AddCol(v, {.key = "plan", .type = 1, .flags = "swogD", .char_case = "Aa"});
    AddCol(v,
           {.key = "ROWS", .type = 15, .flags = "Swogd", .char_case = "Aa", .caption = "Nazwa", .description = "Opis"});
    AddCol(
        v,
        {.key = "NAZWA2", .type = 1, .flags = "Swogd", .char_case = "Aa", .caption = " nazwa ", .description = "Opis"});
    v.SetAllowedValues("NAZWA2", "1=a,=b");
    AddCol(v,
           {.key = "SZUKAJ", .type = 1, .flags = "Swogd", .char_case = "Aa", .caption = "Szukaj", .description = "s"});
    v.FindColumn("plan")->additional_field = true;
    TStringList errors, warnings, notes;
    CheckViewDefinition(v, errors, warnings, notes);
    EXPECT_EQ(
        AnsiString(
            "pusty: [R05] nie ustawiono kolumny-etykiety - dopisz View.SetLabelColumn('KLUCZ') na końcu "
            "RegisterXxxView.\r\n"
            "pusty: [R06] brak choć jednej kolumny domyślnej (D we fladze SWOGD).\r\n"
            "pusty: [R07] kolumna \"SZUKAJ\" musi być filtrowalna (W we fladze SWOGD).\r\n"
            "pusty: [R08] kolumna \"SZUKAJ\" nie ma żadnej kolumny składowej - twórz ją wyłącznie przez "
            "AddSearchCol.\r\n"
            "pusty: [R01] pusta nazwa widoku (Caption).\r\n"
            "pusty: [R02] pusty opis widoku (Description) - model wybiera widok po opisie.\r\n"
            "pusty: [R03] brak słów kluczowych widoku (Synonyms).\r\n"
            "pusty: [R04] brak uprawnienia eksportu (SetExportRight) - kod z DM.GridToExcel rejestru; jeśli rejestr go "
            "nie "
            "ma, zadeklaruj View.SetNoExportRight('powód').\r\n"
            "pusty.plan: [R24] kolumna domyślna (D), ale niewybieralna (s) - D bez S nie ma sensu.\r\n"
            "pusty.ROWS: [R29] klucz to słowo zastrzeżone Firebirda - jako alias pola wyniku da błąd -104 \"Token "
            "unknown\"; zmień klucz (np. PLAN -> NAZWAPLANU).\r\n"
            "pusty.NAZWA2: [R23] błędny format AllowedValues (\"kod=etykieta,kod2=etykieta2\"): \"1=a,=b\".\r\n"_w),
        errors.Text());
    EXPECT_EQ(
        AnsiString(
            "pusty: [R09] widok bez uprawnienia (SetViewRight) - widzi go każdy operator. Jeśli to celowe, zadeklaruj "
            "View.SetPublic('powód').\r\n"
            "pusty: [R10] widok bez reguły wierszowej (SetPermissionWhere). Jeśli to celowe, zadeklaruj "
            "View.SetNoRowRule('powód').\r\n"
            "pusty: [R11] brak kolumny LINK (AddLinkColumn) - model nie poda linku do rekordu. Jeśli obiekt nie ma "
            "adresu "
            "orvix://, zadeklaruj View.SetNoLink('powód').\r\n"
            "pusty.plan: [R27] kolumna ani wybieralna, ani filtrowalna - do niczego nie służy.\r\n"
            "pusty.ROWS: [R26] typ pola spoza znanych kategorii (string/integer/number/boolean/date/datetime/time) - "
            "model "
            "dostanie wartość jako tekst.\r\n"
            "pusty.NAZWA2: [R28] ta sama etykieta co kolumna ROWS (\"nazwa\") - model ich nie odróżni.\r\n"_w),
        warnings.Text());
    EXPECT_EQ(
        AnsiString(
            "pusty.plan: [R20] klucz spoza wzorca A-Z, 0-9, \"_\" (zaczyna się literą). (pole dodatkowe)\r\n"
            "pusty.plan: [R29] klucz to słowo zastrzeżone Firebirda - jako alias pola wyniku da błąd -104 \"Token "
            "unknown\"; zmień klucz (np. PLAN -> NAZWAPLANU). (pole dodatkowe)\r\n"
            "pusty.plan: [R21] pusta etykieta kolumny (Caption). (pole dodatkowe)\r\n"
            "pusty: [R22] pola dodatkowe bez opisu (1) - model zna tylko ich nazwę; uzupełnij \"Opis\" w definicji "
            "pola "
            "dodatkowego: plan.\r\n"_w),
        notes.Text());
}

TEST(AIDataCatalogue, TestViewsPassTheHardRules) {
    TAIDataViewRegistry registry;
    testing::RegisterTestViews(registry);
    TStringList errors, warnings, notes;
    CheckViewDefinition(*registry.FindView("kontrahenci"), errors, warnings, notes);
    EXPECT_EQ(
        AnsiString(
            "kontrahenci: [R04] brak uprawnienia eksportu (SetExportRight) - kod z DM.GridToExcel rejestru; jeśli "
            "rejestr go nie ma, zadeklaruj View.SetNoExportRight('powód').\r\n"_w),
        errors.Text());
    EXPECT_EQ(0, notes.Count());
}

TEST(AIDataCatalogue, NamingRules) {
    TAIDataViewRegistry registry;
    TAIDataView& a = registry.AddView("a", "A", "a", "a", "ZADANIA", "Z", "", "", "");
    a.AddTable("KONTRAHENT", "K", "K.ID = Z.IDKONTRAHENTA", false, false, "");
    a.AddTable("OPERATOR", "OK", "OK.ID = K.IDMANAGERA", false, false, "K");
    AddCol(a, {.key = "KONTRAHENT_NAZWA",
               .type = 1,
               .aliases = "K",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "K.PELNANAZWA",
               .caption = "Nazwa",
               .description = "n"});
    AddCol(a, {.key = "OPIEKUN",
               .type = 1,
               .aliases = "OK",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OK.IMIE || ' ' || OK.NAZWISKO",
               .caption = "Opiekun",
               .description = "o"});
    AddCol(a, {.key = "KONTRAHENTID",
               .type = 3,
               .aliases = "K",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "K.ID",
               .caption = "Id",
               .description = "i"});
    AddCol(a, {.key = "TEMATZADANIA",
               .type = 1,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "Z.TEMAT",
               .caption = "Temat",
               .description = "t"});
    AddCol(a, {.key = "WYKONAWCA",
               .type = 3,
               .flags = "sWogd",
               .char_case = "Aa",
               .sql = "EXISTS (SELECT 1 FROM X WHERE X.ID = #PARAM#)",
               .caption = "W",
               .description = "w"});
    AddCol(a, {.key = "IDZLECENIOBIORCY",
               .type = 3,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Zleceniobiorca",
               .description = "z"});
    TAIDataView& b = registry.AddView("b", "B", "b", "b", "ZADANIA", "Z", "", "", "");
    b.AddTable("KONTRAHENT", "K", "K.ID = Z.IDKONTRAHENTA", false, false, "");
    b.AddTable("OPERATOR", "OK", "OK.ID = K.IDMANAGERA", false, false, "K");
    AddCol(b, {.key = "KONTRAHENTPELNANAZWA",
               .type = 1,
               .aliases = "K",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "K.PELNANAZWA",
               .caption = "Nazwa",
               .description = "n"});
    AddCol(b, {.key = "KONTRAHENTPROWADZACY",
               .type = 1,
               .aliases = "OK",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OK.IMIE||' '||OK.NAZWISKO",
               .caption = "P",
               .description = "p"});
    AddCol(b, {.key = "OPIEKUN",
               .type = 1,
               .aliases = "K",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "K.SKROTNAZWY",
               .caption = "S",
               .description = "s"});
    TStringList warnings;
    CheckViewNaming(a, warnings);
    EXPECT_EQ(
        AnsiString(
            "a.KONTRAHENT_NAZWA: [N01] podkreślenie w kluczu - klucz to wielkie litery i cyfry (wyjątek: klucz równy "
            "polu "
            "bazy z \"_\"), np. KONTRAHENTNAZWA.\r\n"
            "a.KONTRAHENT_NAZWA: [N03] ta sama kolumna źródłowa (IDKONTRAHENTA>KONTRAHENT.PELNANAZWA) w innych "
            "widokach ma "
            "inny klucz: KONTRAHENTPELNANAZWA w b.\r\n"
            "a.OPIEKUN: [N03] ta sama kolumna źródłowa (IDKONTRAHENTA/IDMANAGERA>OPERATOR.IMIE+NAZWISKO) w innych "
            "widokach "
            "ma inny klucz: KONTRAHENTPROWADZACY w b.\r\n"
            "a.OPIEKUN: [N04] klucz OPIEKUN to tu OPERATOR.IMIE+NAZWISKO, a w innych widokach: KONTRAHENT.SKROTNAZWY w "
            "b - "
            "ten sam klucz ma znaczyć to samo.\r\n"
            "a.OPIEKUN: [N07] słowo \"OPIEKUN\" w kluczu - nazwy po polsku, z bazy (np. PROWADZACY zamiast "
            "OPIEKUN).\r\n"
            "a.KONTRAHENTID: [N05] identyfikator (KONTRAHENT.ID) w kluczu bez \"ID\" na początku - kolejność id + "
            "obiekt, "
            "np. IDMANAGERAKONTRAHENTA.\r\n"
            "a.KONTRAHENTID: [N05] \"ID\" na końcu klucza - kolejność id + obiekt (IDKONTRAHENTA, nie "
            "KONTRAHENTID).\r\n"
            "a.TEMATZADANIA: [N02] pole bazy TEMAT pod kluczem TEMATZADANIA - klucz ma być nazwą pola (albo wyjątek w "
            "C_N02_WYJATKI z powodem).\r\n"
            "a.WYKONAWCA: [N06] kolumna-predykat przyjmuje identyfikator - klucz ma zaczynać się od \"ID\" (np. "
            "IDWYKONAWCY), żeby model wiedział, że podaje ID.\r\n"_w),
        warnings.Text());
}

}  // namespace
}  // namespace orvix
