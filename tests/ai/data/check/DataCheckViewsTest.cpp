#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/check/AIToolsDataCheck.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"

namespace orvix {
namespace {

using testing::kAdmin;
using testing::kOperatorA;
using testing::kOperatorC;
using testing::ToolOutcome;

struct Problem {
    std::string level, view, message;
    bool operator<(const Problem& other) const {
        return std::tie(level, view, message) < std::tie(other.level, other.view, other.message);
    }
};

std::vector<Problem> Problems(const ToolOutcome& outcome) {
    std::vector<Problem> problems;
    const TlkJSONobject* result = outcome.Result();
    if (result == nullptr) return problems;
    auto* list = static_cast<const TlkJSONlist*>(result->FieldByName(u"problems"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
        auto* item = static_cast<const TlkJSONobject*>(list->Child(i));
        auto text = [item](std::u16string_view name) {
            return WideToUtf8(static_cast<const TlkJSONstring*>(item->FieldByName(name))->Value());
        };
        problems.push_back({text(u"level"), text(u"view"), text(u"message")});
    }
    return problems;
}

int Number(const ToolOutcome& outcome, const std::string& member) { return std::stoi(outcome.Json(member)); }

// The catalogue as the program registers it.
class DataCheckCatalogue : public testing::DataToolsSuite {};

TEST_F(DataCheckCatalogue, AdminFindsNoErrorAndTheGoldenNotes) {
    TAIToolDataCheckViews tool;
    ToolOutcome outcome = Run(tool, kAdmin, "{}");
    ASSERT_FALSE(outcome.is_error) << outcome.text;
    EXPECT_EQ("true", outcome.Json("ok"));
    EXPECT_EQ(0, Number(outcome, "errors"));
    std::string listed;
    for (const Problem& p : Problems(outcome)) listed += p.level + " " + p.view + " " + p.message + "\n";
    listed += "views " + outcome.Json("views") + ", queries " + outcome.Json("queries") + "\n";
    EXPECT_TRUE(test::MatchesGolden("ai_data_check.txt", listed));
    EXPECT_EQ(AIDataViews().Count(), Number(outcome, "views"));
}

// Views made so that each check has something to find: "kontrola" over the contractors (one
// column per check), "binarny" with only a file column to select.
TAIDataViewRegistry& CheckTestViews() {
    static TAIDataViewRegistry* registry = [] {
        auto* made = new TAIDataViewRegistry();
        TAIDataView& v = made->AddView("kontrola", "Kontrola", "k", "Kolumny do sprawdzenia.", "KONTRAHENT", "KH",
                                       "KH.USUNIETY = 0", "KH.ID", "");
        AddCol(v, {.key = "ID",
                   .type = ft::kInteger,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Id."});
        AddCol(v, {.key = "CALK",
                   .type = ft::kInteger,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .sql = "CAST(KH.ID AS NUMERIC(15,2))",
                   .caption = "Calk",
                   .description = "Integer nad NUMERIC ze skalą."});
        AddCol(v, {.key = "TEKST",
                   .type = ft::kString,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .sql = "KH.ID",
                   .caption = "Tekst",
                   .description = "Tekst nad INTEGER."_w});
        AddCol(v, {.key = "ULAMEK",
                   .type = ft::kFloat,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .sql = "KH.IDMANAGERA",
                   .caption = "Ulamek",
                   .description = "Liczba nad INTEGER."});
        // Fails when read: the short names are no numbers.
        AddCol(v, {.key = "ZLY",
                   .type = ft::kInteger,
                   .flags = "Swogd",
                   .char_case = "Aa",
                   .sql = "CAST(KH.SKROTNAZWY AS INTEGER)",
                   .caption = "Zly",
                   .description = "Błąd przy pobraniu."_w});
        AddCol(v, {.key = "ZAWIERA",
                   .type = ft::kString,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .sql = "KH.PELNANAZWA",
                   .caption = "Zawiera",
                   .description = "Tylko contains.",
                   .allowed_ops = AIDataOpBit(aoContains)});
        AddCol(v, {.key = "KOD",
                   .type = ft::kInteger,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .sql = "KH.IDMIASTO",
                   .caption = "Kod",
                   .description = "Pierwsza wartość.",
                   .allowed_values = "510=Kraków,511=Warszawa"_w,
                   .allowed_ops = AIDataOpBit(aoIn) | AIDataOpBit(aoNe)});
        // Only the relation operators: never filter-checked, though its SQL would fail.
        AddCol(v, {.key = "ISTNIEJE",
                   .type = ft::kInteger,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .sql = "KH.BRAKPOLA",
                   .caption = "Istnieje",
                   .description = "Relacja.",
                   .allowed_ops = AIDataOpBit(aoExists) | AIDataOpBit(aoNotExists)});
        // The filter wraps both sides in a function the database lacks.
        AddCol(v, {.key = "NORMA",
                   .type = ft::kString,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .normalize_func = "FN_BRAKFUNKCJI",
                   .sql = "KH.NIP",
                   .caption = "Norma",
                   .description = "Norma."});
        // A membership column takes eq only: its contains filter is refused by the compiler.
        AddCol(v, {.key = "CZLONEK",
                   .type = ft::kInteger,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .sql = "(CASE WHEN KH.ID = #PARAM# THEN 1 END)",
                   .caption = "Czlonek",
                   .description = "Eq.",
                   .allowed_ops = AIDataOpBit(aoContains)});
        // Selects fine, cannot be grouped.
        AddCol(v, {.key = "OKNO",
                   .type = ft::kInteger,
                   .flags = "SwoGd",
                   .char_case = "Aa",
                   .sql = "COUNT(*) OVER ()",
                   .caption = "Okno",
                   .description = "Okno."});
        AddCol(v, {.key = "PLIK",
                   .type = ft::kBlob,
                   .flags = "Swogd",
                   .char_case = "Aa",
                   .sql = "KH.BRAKBLOBU",
                   .caption = "Plik",
                   .description = "Plik."});
        v.SetBinary("PLIK", "TEKST", ".bin");
        // The key Firebird hands back without the trailing blank.
        AddCol(v, {.key = "SPACJA",
                   .type = ft::kInteger,
                   .flags = "Swogd",
                   .char_case = "Aa",
                   .sql = "KH.ID",
                   .caption = "Spacja",
                   .description = "Spacja."});
        v.FindColumn("SPACJA")->key = "SPACJA ";

        TAIDataView& b = made->AddView("binarny", "Binarny", "b", "Same pliki.", "ZALACZNIKI", "Z", "", "Z.ID", "");
        AddCol(b, {.key = "ID",
                   .type = ft::kInteger,
                   .flags = "sWOgd",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Id."});
        AddCol(b, {.key = "NAZWA",
                   .type = ft::kString,
                   .max_length = 100,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .caption = "Nazwa",
                   .description = "Nazwa."});
        AddCol(b, {.key = "PLIK",
                   .type = ft::kBlob,
                   .flags = "Swogd",
                   .char_case = "Aa",
                   .sql = "Z.ZALACZNIK",
                   .caption = "Plik",
                   .description = "Plik."});
        b.SetBinary("PLIK", "NAZWA", "");
        return made;
    }();
    return *registry;
}

// The database findings of one view (the definition and naming rules have tests of their own).
std::vector<Problem> OfView(const std::vector<Problem>& problems, const std::string& view) {
    std::vector<Problem> out;
    for (const Problem& p : problems)
        if (p.view == view && p.message.find(": [B") != std::string::npos) out.push_back(p);
    return out;
}

class DataCheckCases : public testing::DataToolsSuite {};

TEST_F(DataCheckCases, EachCheckReportsItsFinding) {
    TAIToolDataCheckViews tool(CheckTestViews());
    ToolOutcome outcome = Run(tool, kAdmin, "{}");
    ASSERT_FALSE(outcome.is_error) << outcome.text;
    std::vector<Problem> problems = OfView(Problems(outcome), "kontrola");
    // Exact texts; a Firebird message is matched up to its SQL line.
    struct Case {
        const char* level;
        const char* text;  // the whole message, or its start when it ends with "..."
    };
    const Case expected[] = {
        {"error",
         "kontrola.CALK: [B04] kod deklaruje integer, baza zwraca number - ułamki zostaną utracone albo typ "
         "w JSON będzie zły (CAST AS INTEGER?)."},
        {"warning",
         "kontrola.TEKST: [B05] kod deklaruje string, baza zwraca integer - zadziała, ale model dostanie wartość jako "
         "tekst."},
        {"error", "kontrola.SPACJA : [B03] Firebird nie zwraca pola o tej nazwie (alias kolumny w SELECT?)."},
        {"error", "kontrola: [B06] zapytanie o wszystkie kolumny kompiluje się, ale nie wykonuje: ..."},
        {"error", "kontrola: [B07] filtr \"eq\" na kolumnie NORMA - Firebird: ..."},
        {"error",
         "kontrola.CZLONEK: [B07] nie da się zbudować filtra \"contains\": Kolumna \"CZLONEK\" przyjmuje "
         "wyłącznie operator \"eq\"..."},
        {"error", "kontrola: [B08] grupowanie po kolumnie OKNO - Firebird: ..."},
        {"error", "kontrola: [B09] kolumna binarna PLIK - Firebird: ..."},
    };
    ASSERT_EQ(std::size(expected), problems.size()) << [&] {
        std::string all;
        for (const Problem& p : problems) all += p.level + " " + p.message + "\n";
        return all;
    }();
    for (size_t i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        std::string text = expected[i].text;
        EXPECT_EQ(expected[i].level, problems[i].level);
        if (text.ends_with("...")) {
            text.resize(text.size() - 3);
            EXPECT_EQ(text, problems[i].message.substr(0, text.size()));
        } else {
            EXPECT_EQ(text, problems[i].message);
        }
        // A refusal of the database shows the SQL it refused.
        if (problems[i].message.find(" - Firebird: ") != std::string::npos) {
            EXPECT_NE(std::string::npos, problems[i].message.find("\r\nSQL: SELECT"));
        }
    }
    // The float over an integer field, the contains-only and first-value filters and the
    // relation-only column pass without a word.
    for (const Problem& p : problems)
        for (const char* silent : {"ULAMEK", "ZAWIERA", "KOD", "ISTNIEJE"})
            EXPECT_EQ(std::string::npos, p.message.find(silent)) << p.message;

    std::vector<Problem> binary = OfView(Problems(outcome), "binarny");
    ASSERT_EQ(1u, binary.size());
    EXPECT_EQ("binarny: [B01] żadna kolumna nie jest dostępna do wybrania.", binary[0].message);
    EXPECT_EQ("false", outcome.Json("ok"));
    EXPECT_EQ(2, Number(outcome, "views"));
}

TEST_F(DataCheckCases, PerViewCountsAddUpToTheTotals) {
    TAIToolDataCheckViews tool(CheckTestViews());
    ToolOutcome outcome = Run(tool, kAdmin, "{}");
    ASSERT_FALSE(outcome.is_error) << outcome.text;
    auto* per_view = static_cast<const TlkJSONlist*>(outcome.Result()->FieldByName(u"perView"));
    ASSERT_EQ(2, per_view->Count());
    for (const char* counter : {"errors", "warnings", "config", "naming", "queries"}) {
        SCOPED_TRACE(counter);
        double sum = 0;
        for (int i = 0; i < per_view->Count(); ++i)
            sum += static_cast<const TlkJSONobject*>(per_view->Child(i))
                       ->FieldByName(Utf8ToWide(counter))
                       ->Value()
                       .AsDouble();
        EXPECT_EQ(Number(outcome, counter), static_cast<int>(sum));
    }
    // binarny prepares nothing: its only selectable column is a file. kontrola: the all-columns
    // query prepared and executed, 7 filters (ID, CALK, TEKST, ULAMEK, ZAWIERA, KOD, NORMA; CZLONEK
    // is refused by the compiler), 2 groupings (ID, OKNO), 1 file query.
    auto* first = static_cast<const TlkJSONobject*>(per_view->Child(0));
    auto* second = static_cast<const TlkJSONobject*>(per_view->Child(1));
    EXPECT_EQ("binarny", WideToUtf8(static_cast<const TlkJSONstring*>(first->FieldByName(u"view"))->Value()));
    EXPECT_EQ(0, static_cast<int>(first->FieldByName(u"queries")->Value().AsDouble()));
    EXPECT_EQ(2 + 7 + 2 + 1, static_cast<int>(second->FieldByName(u"queries")->Value().AsDouble()));
}

TEST_F(DataCheckCases, WithoutADatabaseEveryPrepareFails) {
    IBThreadDB_Unregister();
    testing::TestContext admin(kAdmin, {"*"});
    auto problems = TlkJSONlist::NewList();
    TCheckRun run(admin, *problems);
    run.CheckDatabase(*CheckTestViews().FindView("kontrola"));
    IBThreadDB_Register(&DB());
    std::vector<std::string> codes;
    for (int i = 0; i < problems->Count(); ++i) {
        std::string message =
            WideToUtf8(static_cast<const TlkJSONstring*>(
                           static_cast<const TlkJSONobject*>(problems->Child(i))->FieldByName(u"message"))
                           ->Value());
        codes.push_back(message.substr(message.find('['), 5) +
                        (message.find(" - Firebird: ") != std::string::npos ? "p" : "c"));
    }
    // The all-columns query alone (no [B03] to [B06]), then every filter, grouping and file query in
    // its prepare form, except the filter the compiler refuses first.
    const std::vector<std::string> expected = {"[B02]p", "[B07]p", "[B07]p", "[B07]p", "[B07]p", "[B07]p",
                                               "[B07]p", "[B07]p", "[B07]c", "[B08]p", "[B08]p", "[B09]p"};
    EXPECT_EQ(expected, codes);
    EXPECT_EQ(11, run.queries);
    EXPECT_EQ(12, run.errors);
}

// Each level has its own counter and files {"level", "view", "message"} in the order of the calls.
TEST(DataCheckRun, EachLevelCountsAndFilesItsProblem) {
    testing::TestContext admin(kAdmin, {"*"});
    auto problems = TlkJSONlist::NewList();
    TCheckRun run(admin, *problems);
    struct Case {
        const char* level;
        void (TCheckRun::*add)(std::string_view, std::string_view);
        int TCheckRun::*counter;
    };
    const Case kCases[] = {{"error", &TCheckRun::AddError, &TCheckRun::errors},
                           {"warning", &TCheckRun::AddWarning, &TCheckRun::warnings},
                           {"config", &TCheckRun::AddConfig, &TCheckRun::config},
                           {"naming", &TCheckRun::AddNaming, &TCheckRun::naming}};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.level);
        (run.*c.add)("widok", std::string("uwaga ") + c.level);
        EXPECT_EQ(1, run.*c.counter);
        ASSERT_EQ(static_cast<int>(i + 1), problems->Count());
        auto* item = static_cast<const TlkJSONobject*>(problems->Child(static_cast<int>(i)));
        auto text = [item](std::u16string_view name) {
            return WideToUtf8(static_cast<const TlkJSONstring*>(item->FieldByName(name))->Value());
        };
        EXPECT_EQ(c.level, text(u"level"));
        EXPECT_EQ("widok", text(u"view"));
        EXPECT_EQ(std::string("uwaga ") + c.level, text(u"message"));
    }
    // One call each: no level counted on another's counter.
    for (const Case& c : kCases) EXPECT_EQ(1, run.*c.counter) << c.level;
    EXPECT_EQ(0, run.queries);
}

TEST_F(DataCheckCases, ArgumentsAndTheirErrors) {
    TAIToolDataCheckViews tool(CheckTestViews());
    // The code is matched ignoring case; only that view is checked.
    ToolOutcome one = Direct<TAIToolDataCheckViewsArgs>(tool, kAdmin, "{\"view\":\"BINARNY\"}");
    ASSERT_FALSE(one.is_error) << one.text;
    EXPECT_EQ(1, Number(one, "views"));
    for (const Problem& p : Problems(one)) EXPECT_EQ("binarny", p.view);
    EXPECT_EQ(1u, OfView(Problems(one), "binarny").size());

    ToolOutcome unknown = Direct<TAIToolDataCheckViewsArgs>(tool, kAdmin, "{\"view\":\"brak\"}");
    EXPECT_TRUE(unknown.is_error);
    EXPECT_EQ("Nieznany widok \"brak\". Dostępne: binarny;kontrola.", unknown.text);

    ToolOutcome nobody = Direct<TAIToolDataCheckViewsArgs>(tool, 0, "{}");
    EXPECT_TRUE(nobody.is_error);
    EXPECT_EQ("To narzędzie wymaga kontekstu operatora.", nobody.text);

    tool.SetCallContext(kAdmin, -1, false, false, "");
    TAIToolDataCheckViewsArgs args(Utf8ToWin1250("{\"doc\":true}"), tool.ArgsSchema());
    TAIToolResult result;
    AnsiString error;
    EXPECT_FALSE(tool.Execute(args, result, error));
    EXPECT_EQ(
        "Dokumentacja (\"doc\") wymaga katalogu roboczego AI - ustaw go w parametrach (C_KNF_AI_WORKDIR) albo "
        "wywołaj kontrolę bez \"doc\".",
        Win1250ToUtf8(error));
}

TEST_F(DataCheckCases, DocumentationFileNames) {
    TAIToolDataCheckViews tool(CheckTestViews());
    struct Case {
        const char* filename;  // nullptr: the argument is left out
        const char* written;
    };
    const Case cases[] = {
        {nullptr, "widoki_ai.html"},
        {"raport", "raport.html"},
        {"Raport.HTML", "Raport.HTML"},
        {"stary.htm", "stary.htm.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string args = c.filename == nullptr
                               ? "{\"doc\":true,\"view\":\"binarny\"}"
                               : std::string("{\"doc\":true,\"view\":\"binarny\",\"filename\":\"") + c.filename + "\"}";
        ToolOutcome outcome = Run(tool, kAdmin, args, true);
        ASSERT_FALSE(outcome.is_error) << outcome.text;
        EXPECT_EQ(c.written, outcome.Str("docFilename"));
        EXPECT_EQ((work_dir.path / c.written).string(), outcome.Str("docPath"));
        // Every view is documented whatever "view" says.
        std::string page = test::ReadFile(work_dir.path / c.written);
        EXPECT_NE(std::string::npos, page.find("id=\"kontrola\""));
        EXPECT_NE(std::string::npos, page.find("id=\"binarny\""));
    }
    // The full path only for the local MCP client.
    ToolOutcome hidden = Run(tool, kAdmin, "{\"doc\":true,\"view\":\"binarny\"}", false);
    EXPECT_EQ("<none>", hidden.Json("docPath"));
    // A name leaving the work directory is refused before any check.
    ToolOutcome outside = Run(tool, kAdmin, "{\"doc\":true,\"filename\":\"../poza\"}");
    EXPECT_TRUE(outside.is_error);
    EXPECT_FALSE(std::filesystem::exists(work_dir.path.parent_path() / "poza.html"));
}

TEST_F(DataCheckCatalogue, OperatorWithoutRightsAddsOnlyUncheckedNotes) {
    TAIToolDataCheckViews tool;
    ToolOutcome admin = Run(tool, kAdmin, "{}");
    ToolOutcome nobody = Run(tool, kOperatorC, "{}");
    ASSERT_FALSE(nobody.is_error) << nobody.text;
    EXPECT_EQ("true", nobody.Json("ok"));
    std::set<Problem> of_admin;
    for (const Problem& p : Problems(admin)) of_admin.insert(p);
    int unchecked = 0;
    for (const Problem& p : Problems(nobody)) {
        if (of_admin.count(p) > 0) continue;
        ++unchecked;
        EXPECT_EQ("warning", p.level);
        EXPECT_NE(std::string::npos, p.message.find(": [B00] ")) << p.message;
    }
    // C holds no view right of the invoices and orders, nor k20 of the contractors' sales columns.
    EXPECT_GE(unchecked, 6);
    std::set<Problem> of_c;
    for (const Problem& p : Problems(nobody)) of_c.insert(p);
    // The definition and naming findings do not depend on the operator.
    for (const Problem& p : of_admin)
        if (p.message.find(": [B") == std::string::npos) {
            EXPECT_EQ(1u, of_c.count(p)) << p.message;
        }
}

}  // namespace
}  // namespace orvix
