// brief_get_data over the seeded customer: the whole answer as operator A and as the
// administrator, the choice of areas, the parameters, the period, the refusals and the isolation
// of a failing area.
#include <gtest/gtest.h>

#include <iterator>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/brief/BriefTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Golden.h"

namespace orvix::testing {
namespace {

constexpr const char* kAllAreas =
    "korespondencja,zadania,zamowienia,projekty,faktury,wplaty,serwis,rezerwacje,prace,osoby,pola_dodatkowe,struktura,"
    "powiazani,zalaczniki,ksef,towary";

std::string Args(int id, const std::string& more = "") {
    return "{\"object_type\":\"kontrahent\",\"id\":" + std::to_string(id) + more + "}";
}

// Every area but the named ones, each "code: obszar wyłączony w konfiguracji".
std::string SwitchedOffBut(const std::string& kept) {
    std::string out, all = kAllAreas;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t comma = all.find(',', start);
        const std::string code = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (("," + kept + ",").find("," + code + ",") == std::string::npos)
            out += (out.empty() ? "" : "|") + code + ": obszar wyłączony w konfiguracji";
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The area table row by row: the order of collection, the configuration bit, the short lists; the
// two areas that need no database to decide whether they are available.
TEST(BriefAreaTable, SixteenRowsInTheirOrder) {
    struct Row {
        const char* name;
        int bit;
        bool short_list;
    };
    const Row kRows[] = {
        {"korespondencja", 0, false}, {"zadania", 1, false},         {"zamowienia", 2, false},
        {"projekty", 6, false},       {"faktury", 3, false},         {"wplaty", 7, true},
        {"serwis", 4, false},         {"rezerwacje", 5, true},       {"prace", 8, true},
        {"osoby", 10, false},         {"pola_dodatkowe", 11, false}, {"struktura", 13, true},
        {"powiazani", 12, true},      {"zalaczniki", 9, true},       {"ksef", 14, true},
        {"towary", 15, true},
    };
    static_assert(std::size(kRows) == kAIBriefAreaCount);
    for (int i = 0; i < kAIBriefAreaCount; ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(AIBriefAreas[i].name, kRows[i].name);
        EXPECT_EQ(AIBriefAreas[i].bit, kRows[i].bit);
        EXPECT_EQ(AIBriefAreas[i].short_list, kRows[i].short_list);
        EXPECT_NE(AIBriefAreas[i].availability, nullptr);
        EXPECT_NE(AIBriefAreas[i].collector, nullptr);
    }
    EXPECT_EQ(BriefAreaNames(),
              "config;all;korespondencja;zadania;zamowienia;projekty;faktury;wplaty;serwis;"
              "rezerwacje;prace;osoby;pola_dodatkowe;struktura;powiazani;zalaczniki;ksef;towary");
    TAIDataViewRegistry views;
    const TestContext nobody(7), related(7, {"k30"});
    EXPECT_EQ(AIBriefAreas[11].availability(nobody, views), 0);  // struktura: always
    EXPECT_EQ(AIBriefAreas[12].availability(nobody, views), 2);  // powiazani: only with k30
    EXPECT_EQ(AIBriefAreas[12].availability(related, views), 0);
}

class BriefTool : public BriefSuite {};

TEST_F(BriefTool, WholeBriefAsOperatorAAndAsAdministrator) {
    BriefParams params;
    const struct {
        int op;
        const char* golden;
    } cases[] = {{101, "ai/brief_omega_operator_a.json"}, {104, "ai/brief_omega_admin.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        BriefAnswer answer = Brief(Operator(c.op), Args(kOmega));
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_TRUE(test::MatchesGolden(c.golden, answer.Text()));
    }
}

TEST_F(BriefTool, TheAreasArgumentAndTheConfiguredSet) {
    struct Case {
        const char* areas;  // the "areas" member, or "" for none
        const char* configured;
        std::string collected, unavailable;
    };
    const std::string all = kAllAreas;
    const Case cases[] = {
        {",\"areas\":[\"faktury\"]", "65535", "faktury", SwitchedOffBut("faktury")},
        {",\"areas\":[\"faktury\",\"ksef\",\"config\"]", "0", "faktury,ksef", SwitchedOffBut("faktury,ksef")},
        {",\"areas\":[\"all\",\"faktury\"]", "0", all, ""},
        {",\"areas\":[\"config\"]", "9", "korespondencja,faktury", SwitchedOffBut("korespondencja,faktury")},
        {",\"areas\":[]", "9", "korespondencja,faktury", SwitchedOffBut("korespondencja,faktury")},
        {"", "9", "korespondencja,faktury", SwitchedOffBut("korespondencja,faktury")},
        {"", "0", "", SwitchedOffBut("")},
        // Bit 15 is "towary", bit 4 "serwis": the table's bits, not its order.
        {"", "32784", "serwis,towary", SwitchedOffBut("serwis,towary")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.areas) + " / " + c.configured);
        BriefParams params({{"C_KNF_AI_BRIEF_OBSZARY", c.configured}});
        BriefAnswer answer = Brief(Operator(104), Args(kOmega, c.areas));
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(c.collected, answer.Areas());
        EXPECT_EQ(c.unavailable, answer.Unavailable());
        // The header is whole whatever is collected.
        EXPECT_EQ("[OMEGA SERWIS SP. Z O.O.](orvix://25/40001)", JsonField(&answer.Result(), "object/link"));
    }
}

TEST_F(BriefTool, AreasTheOperatorMayNotUseAreListedWithoutAReason) {
    BriefParams params;
    // C has none of the area rights of the registers that need them, nor "k30".
    BriefAnswer answer = Brief(WithRights(101, {}), Args(kOmega));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_NE(std::string::npos, answer.Unavailable().find("powiazani")) << answer.Unavailable();
    EXPECT_EQ(std::string::npos, answer.Unavailable().find("powiazani:")) << answer.Unavailable();
}

TEST_F(BriefTool, ItemLimitsOfLongAndShortAreas) {
    // 45100: 60 contact persons (a long area) and 15 branches (a short one).
    Exec(
        "INSERT INTO KONTRAHENT (ID, PELNANAZWA, SKROTNAZWY, IDMANAGERA, USUNIETY, ARC) VALUES (45100, 'LIMITY', "
        "'LIMITY', 101, 0, 0)");
    for (int i = 0; i < 60; ++i)
        Exec("INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT, GLOWNY, ZGODANAINFORMACJE, USUNIETY, ARC) VALUES (" +
             std::to_string(45200 + i) + ", 45100, 'Osoba " + std::to_string(100 + i) + "', 0, 0, 0, 0)");
    for (int i = 0; i < 15; ++i)
        Exec("INSERT INTO KONTRAHENT (ID, PELNANAZWA, SKROTNAZWY, IDMANAGERA, IDCENTRALI, USUNIETY, ARC) VALUES (" +
             std::to_string(45300 + i) + ", 'FILIA', 'F" + std::to_string(100 + i) + "', 101, 45100, 0, 0)");
    struct Case {
        const char* items;
        int osoby, struktura;
    };
    const Case cases[] = {{"50", 50, 10}, {"5", 5, 5}, {"", 20, 10}, {"500", 60, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        BriefParams params({{"C_KNF_AI_BRIEF_POZYCJE", c.items}});
        BriefAnswer answer = Brief(Operator(104), Args(45100, ",\"areas\":[\"osoby\",\"struktura\"]"));
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(c.osoby, JsonAt(answer.Area("osoby"), "items")->Count());
        EXPECT_EQ(c.struktura, JsonAt(answer.Area("struktura"), "items")->Count());
        EXPECT_EQ("60", JsonField(answer.Area("osoby"), "stats/Łącznie/Osób kontaktowych"));
        EXPECT_EQ("15", JsonField(answer.Area("struktura"), "stats/Łącznie/Filii"));
    }
}

TEST_F(BriefTool, ThePeriodComesFromTheCallOrTheConfiguration) {
    struct Case {
        const char* period;  // the "period_days" member
        const char* text;
    };
    const Case cases[] = {
        {"",
         "statystyki i porównania obejmują ostatnie 30 dni (2026-07-21 - 2026-08-20); listy pozycji nie są "
         "ograniczone tym okresem"},
        {",\"period_days\":0",
         "statystyki i porównania obejmują ostatnie 30 dni (2026-07-21 - 2026-08-20); listy "
         "pozycji nie są ograniczone tym okresem"},
        {",\"period_days\":-3",
         "statystyki i porównania obejmują ostatnie 30 dni (2026-07-21 - 2026-08-20); listy "
         "pozycji nie są ograniczone tym okresem"},
        {",\"period_days\":5000",
         "statystyki i porównania obejmują ostatnie 5000 dni (2012-12-11 - 2026-08-20); "
         "listy pozycji nie są ograniczone tym okresem"},
        {",\"period_days\":1",
         "statystyki i porównania obejmują ostatnie 1 dni (2026-08-19 - 2026-08-20); listy "
         "pozycji nie są ograniczone tym okresem"},
    };
    BriefParams params({{"C_KNF_AI_BRIEF_DNI", "30"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        BriefAnswer answer = Brief(Operator(104), Args(kOmega, std::string(c.period) + ",\"areas\":[\"wplaty\"]"));
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(c.text, JsonField(&answer.Result(), "period_stats"));
        EXPECT_EQ("2026-08-20", JsonField(&answer.Result(), "date"));
    }
    BriefAnswer answer = Brief(Operator(104), Args(kOmega, ",\"period_days\":5000,\"areas\":[\"wplaty\"]"));
    EXPECT_NE(nullptr, JsonAt(answer.Area("wplaty"), "stats/Ostatnie 5000 dni"));
}

TEST_F(BriefTool, RefusalsAndTheirTexts) {
    BriefParams params;
    struct Case {
        IKontekstOperatoraPtr context;
        std::string args, error;
    };
    const std::string missing = "Nie znaleziono kontrahenta o ID ";
    const Case cases[] = {
        {Operator(101), Args(0), "Podaj poprawne ID kontrahenta (liczba większa od zera)."},
        {Operator(101), Args(-5), "Podaj poprawne ID kontrahenta (liczba większa od zera)."},
        {Operator(101), Args(49999), missing + "49999 albo nie masz do niego dostępu."},
        // 40005 exists and is C's: A gets the same text as for a missing one.
        {Operator(101), Args(40005), missing + "40005 albo nie masz do niego dostępu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        BriefAnswer answer = Brief(c.context, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(c.error, answer.error);
    }
    EXPECT_TRUE(Brief(Operator(103), Args(40005)).ok) << "C sees its own customer";
    // The schema admits only "kontrahent" and the listed areas.
    EXPECT_FALSE(Brief(Operator(101), "{\"object_type\":\"projekt\",\"id\":1}").ok);
    EXPECT_FALSE(Brief(Operator(101), Args(kOmega, ",\"areas\":[\"nic\"]")).ok);
    EXPECT_FALSE(Brief(Operator(101), Args(kOmega, ",\"extra\":1")).ok);
}

TEST_F(BriefTool, TheObjectTypeIsComparedWithoutLetterCase) {
    BriefParams params;
    auto context = Operator(101);
    TAIToolBriefGetData tool(std::make_shared<FakeClock>(Pinned()));
    tool.SetContextFactory([context](int32_t) { return context; });
    tool.SetCallContext(101, -1, false, false, "");
    struct Case {
        const char* args;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {R"({"object_type":"Kontrahent","id":40001,"areas":["struktura"]})", true, ""},
        {R"({"object_type":" KONTRAHENT ","id":40001,"areas":["struktura"]})", true, ""},
        {R"({"object_type":"projekt","id":40001})", false,
         "Nieobsługiwany typ obiektu: \"projekt\". Obecnie dostępny jest wyłącznie \"kontrahent\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        TAIToolBriefGetDataArgs args(Utf8ToWin1250(c.args), tool.ArgsSchema());
        TAIToolResult result;
        AnsiString error;
        EXPECT_EQ(c.ok, tool.Execute(args, result, error));
        EXPECT_EQ(c.error, Win1250ToUtf8(error));
    }
}

TEST_F(BriefTool, WithoutADatabaseTheCallFailsWithTheLayersText) {
    BriefParams params;
    auto context = Operator(101);
    IBThreadDB_Unregister();
    BriefAnswer answer = Brief(context, Args(kOmega));
    IBThreadDB_Register(&DB());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ("Nie udało się zebrać danych do podsumowania: IBGetTransaction: aDatabase = nil.", answer.error);
}

TEST_F(BriefTool, AFailingAreaLeavesNoHalfSectionAndTheOthersWhole) {
    BriefParams params;
    const BriefAnswer whole = Brief(Operator(104), Args(kOmega));
    ASSERT_TRUE(whole.ok) << whole.error;
    // A scratch copy whose payments lost a column the items read (the summary before it works).
    SeededDatabase scratch;
    auto broken = scratch.Connect();
    ApplyBriefSeed(*broken);
    ExecSql(*broken, "ALTER TABLE FAKWPLATY DROP OPIS");
    IBThreadDB_Unregister();
    IBThreadDB_Register(broken.get());
    const BriefAnswer answer = Brief(Operator(104), Args(kOmega));
    IBThreadDB_Unregister();
    IBThreadDB_Register(&DB());
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(nullptr, answer.Area("wplaty"));
    EXPECT_EQ(
        "korespondencja,zadania,zamowienia,projekty,faktury,serwis,rezerwacje,prace,osoby,pola_dodatkowe,"
        "struktura,powiazani,zalaczniki,ksef,towary",
        answer.Areas());
    const std::string unavailable = answer.Unavailable();
    EXPECT_EQ(0u, unavailable.find("wplaty: błąd odczytu: ")) << unavailable;
    EXPECT_NE(std::string::npos, unavailable.find("OPIS")) << unavailable;
    // The sections before and after it are those of the sound database.
    for (const char* code : {"faktury", "projekty", "towary"})
        EXPECT_EQ(BriefJsonText(*whole.Area(code)), BriefJsonText(*answer.Area(code))) << code;
}

}  // namespace
}  // namespace orvix::testing
