/*
 * Checks the in-memory model of data views without running a query: how tables, columns, key
 * aliases and setters build a view, which definitions raise EAIDataView, and who may read or
 * export it. The tests start from a new registry, mostly with the same small view, change it and
 * look at the resulting column fields. Order matters in a definition, because an alias or column
 * has to exist before something refers to it. Later tests cover the one-time preparation step,
 * which rewrites column SQL from settings in the operator's context.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "ai/data/AIDataView.h"
#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/Win1250.h"
#include "service/config/StaleSQLU.h"
#include "tests/ai/data/TestViews.h"

namespace orvix {
namespace {

using testing::TestContext;

// Base table KONTRAHENT has the alias KH, with S1 and K as joins that columns may use. ID and PLIK
// are defined without SQL and NAZWA with an expression, so both ways of defining a column are at
// hand. The view belongs to the registry, so the returned reference must not outlive it.
TAIDataView& SmallView(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView("widok", "Widok", "w", "Opis", "KONTRAHENT", "KH", "", "", "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = KH.IDMIASTO", false, false, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = KH.IDCENTRALI", false, false, "");
    AddCol(v, {.key = "ID", .type = 3, .flags = "SWOGD", .char_case = "Aa", .caption = "ID", .description = "Id"});
    AddCol(v, {.key = "NAZWA",
               .type = 1,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "KH.PELNANAZWA",
               .caption = "Nazwa",
               .description = "N"});
    AddCol(v, {.key = "PLIK", .type = 1, .flags = "SWOGD", .char_case = "Aa", .caption = "Plik", .description = "P"});
    return v;
}

// Each case makes one wrong definition and expects the full message. The cases lean on SmallView:
// S1, K, ID, NAZWA and PLIK exist there, while BRAK does not. Names are compared without regard to
// case, so "WIDOK" clashes with "widok" and "nazwa" with NAZWA, but the message repeats the
// spelling that was passed in.
TEST(AIDataModel, DefinitionErrorsCarryTheirTexts) {
    struct Case {
        const char* name;
        // Gets the registry as well as the view because the duplicate view code can only be
        // provoked through the registry.
        std::function<void(TAIDataViewRegistry&, TAIDataView&)> act;
        std::string text;
    };
    const Case kCases[] = {
        {"second view with the same code", [](auto& r, auto&) { r.AddView("WIDOK", "", "", "", "T", "T", "", "", ""); },
         AnsiString("TAIDataViewRegistry.AddView: widok \"WIDOK\" jest już zarejestrowany."_w)},
        {"join alias taken", [](auto&, auto& v) { v.AddTable("SLOWNIK", "s1", "", false, false, ""); },
         AnsiString("TAIDataView.AddTable: alias \"s1\" jest już zarejestrowany w widoku \"widok\"."_w)},
        {"join on an unknown parent", [](auto&, auto& v) { v.AddTable("OPERATOR", "OK", "", false, false, "X"); },
         AnsiString("TAIDataView.AddTable: JOIN \"OK\" widoku \"widok\" wymaga wcześniej zarejestrowanego aliasu \"X\" "
                    "(kaskadowe dołączenie) - zadeklaruj najpierw tabelę pośrednią."_w)},
        {"column key taken", [](auto&, auto& v) { AddCol(v, {.key = "nazwa", .type = 1, .flags = "SWOGD"}); },
         AnsiString("TAIDataView.AddColumn: kolumna \"nazwa\" jest już zarejestrowana w widoku \"widok\"."_w)},
        {"column on an unknown alias",
         [](auto&, auto& v) { AddCol(v, {.key = "X", .type = 1, .aliases = "S1, Z", .flags = "S"}); },
         AnsiString(AnsiString(
             "TAIDataView.AddColumn: kolumna \"X\" widoku \"widok\" wskazuje niezarejestrowany alias \"Z\" (brak "
             "wcześniejszego AddTable)."_w))},
        {"two aliases, no SQL",
         [](auto&, auto& v) { AddCol(v, {.key = "X", .type = 1, .aliases = "K,S1", .flags = "S"}); },
         AnsiString(AnsiString(
             "TAIDataView.AddColumn: kolumna \"X\" widoku \"widok\" ma wiele aliasów (\"K,S1\") ale puste aSQL - przy "
             "wielu aliasach aSQL jest wymagane."_w))},
        {"key alias to no column", [](auto&, auto& v) { v.AddKeyAlias("OLD", "BRAK"); },
         "TAIDataView.AddKeyAlias: widok \"widok\" nie ma kolumny \"BRAK\" (alias \"OLD\")."},
        {"key alias hiding a column", [](auto&, auto& v) { v.AddKeyAlias("NAZWA", "ID"); },
         AnsiString("TAIDataView.AddKeyAlias: \"NAZWA\" w widoku \"widok\" to klucz istniejącej kolumny - alias by ją "
                    "zasłonił."_w)},
        {"key alias twice",
         [](auto&, auto& v) {
             // This call has to succeed; the error belongs to the next one, whose alias differs
             // only in case.
             v.AddKeyAlias("OLD", "ID");
             v.AddKeyAlias("old", "NAZWA");
         },
         AnsiString("TAIDataView.AddKeyAlias: alias \"old\" jest już w widoku \"widok\"."_w)},
        {"setter on no column", [](auto&, auto& v) { v.SetNormalizeFunc("BRAK", "F"); },
         "TAIDataView.SetNormalizeFunc: nieznana kolumna \"BRAK\"."},
        {"char case on no column", [](auto&, auto& v) { v.SetCharCase("BRAK", 1); },
         "TAIDataView.SetCharCase: nieznana kolumna \"BRAK\"."},
        {"right on no column", [](auto&, auto& v) { v.SetRequiresRight("BRAK", "x"); },
         "TAIDataView.SetRequiresRight: nieznana kolumna \"BRAK\"."},
        {"values on no column", [](auto&, auto& v) { v.SetAllowedValues("BRAK", "a=b"); },
         "TAIDataView.SetAllowedValues: nieznana kolumna \"BRAK\"."},
        {"operators on no column", [](auto&, auto& v) { v.SetAllowedOps("BRAK", 1); },
         "TAIDataView.SetAllowedOps: nieznana kolumna \"BRAK\"."},
        {"SQL of no column", [](auto&, auto& v) { v.SetColumnSQL("BRAK", "1"); },
         "TAIDataView.SetColumnSQL: widok \"widok\" nie ma kolumny \"BRAK\"."},
        {"description of no column", [](auto&, auto& v) { v.SetColumnDescription("BRAK", "1"); },
         "TAIDataView.SetColumnDescription: widok \"widok\" nie ma kolumny \"BRAK\"."},
        {"prepare tag of no column", [](auto&, auto& v) { v.SetColumnPrepareTag("BRAK", "KH:K"); },
         "TAIDataView.SetColumnPrepareTag: widok \"widok\" nie ma kolumny \"BRAK\"."},
        {"binary on no column", [](auto&, auto& v) { v.SetBinary("BRAK", "PLIK", ""); },
         "TAIDataView.SetBinary: nieznana kolumna \"BRAK\"."},
        {"binary without its file-name column", [](auto&, auto& v) { v.SetBinary("ID", "BRAK", ""); },
         AnsiString(AnsiString(
             "TAIDataView.SetBinary: kolumna \"BRAK\" (źródło nazwy pliku dla \"ID\") nie istnieje - AddCol musi być "
             "wołany WCZEŚNIEJ dla obu kolumn."_w))},
        {"binary extension without a point", [](auto&, auto& v) { v.SetBinary("ID", "PLIK", "xml"); },
         AnsiString(AnsiString(
             "TAIDataView.SetBinary: rozszerzenie kolumny \"ID\" musi zaczynać się od kropki (np. \".xml\") albo być "
             "puste (rozszerzenie w nazwie pliku), dostało \"xml\"."_w))},
        {"binary link on a plain column", [](auto&, auto& v) { v.SetBinaryLink("ID", "PLIK"); },
         AnsiString(AnsiString(
             "TAIDataView.SetBinaryLink: \"ID\" nie jest kolumną binarną (SetBinary musi być wołany wcześniej)."_w))},
        {"binary link to a hidden path",
         [](auto&, auto& v) {
             // The column must be binary first, or the case would stop at the "not a binary
             // column" message. SCIEZKA does exist, but the lower-case s in its flags makes it not
             // selectable, and that is what the link refuses.
             v.SetBinary("ID", "PLIK", "");
             AddCol(v, {.key = "SCIEZKA", .type = 1, .flags = "sWogd"});
             v.SetBinaryLink("ID", "SCIEZKA");
         },
         AnsiString("TAIDataView.SetBinaryLink: kolumna ścieżki \"SCIEZKA\" (dla \"ID\") nie istnieje albo nie jest "
                    "wybieralna."_w)},
        {"label of no column", [](auto&, auto& v) { v.SetLabelColumn("BRAK"); },
         "TAIDataView.SetLabelColumn: nieznana kolumna \"BRAK\"."},
        {"search over no column",
         [](auto&, auto& v) {
             // NAZWA is found, so the error comes from the second key: each key in the list is
             // looked up, not just the first.
             AddSearchCol(v, {"NAZWA", "BRAK"}, "Aa");
         },
         "AddSearchCol: widok \"widok\" nie ma kolumny \"BRAK\" (AddCol musi byc wolany WCZESNIEJ)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new registry for each case, since a step may have changed the view before it throws,
        // as the doubled key alias does.
        TAIDataViewRegistry registry;
        TAIDataView& view = SmallView(registry);
        try {
            c.act(registry, view);
            // ADD_FAILURE records the problem without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "no exception";
        } catch (const EAIDataView& e) {
            EXPECT_EQ(c.text, e.Message());
        }
    }
}

// A letter counts only in upper case and at its own position: select, filter, sort, group,
// default. "sWoGd" therefore gives filter and group alone. "DGOWS" contains all five letters, but
// only the O in third place is where it belongs, so the column is sortable and nothing else.
TEST(AIDataModel, FlagLettersCountOnlyUpperCaseInTheirPosition) {
    struct Case {
        const char* flags;
        bool s, w, o, g, d;
    };
    const Case kCases[] = {{"SWOGD", true, true, true, true, true},
                           {"sWoGd", false, true, false, true, false},
                           {"SWogd", true, true, false, false, false},
                           {"SWOGd", true, true, true, true, false},
                           {"DGOWS", false, false, true, false, false}};
    TAIDataViewRegistry registry;
    TAIDataView& view = SmallView(registry);
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        // Column keys must be unique within a view, so the cases add K1, K2 and so on.
        TAIDataColumn& col = AddCol(view, {.key = "K" + std::to_string(++n),
                                           .type = 1,
                                           .flags = c.flags,
                                           .char_case = "Aa",
                                           .caption = "c",
                                           .description = "d"});
        EXPECT_EQ(c.s, col.selectable);
        EXPECT_EQ(c.w, col.filterable);
        EXPECT_EQ(c.o, col.sortable);
        EXPECT_EQ(c.g, col.groupable);
        EXPECT_EQ(c.d, col.is_default);
    }
}

// Follows one view through a chain of changes, so each check depends on the steps above it. A
// column defined without SQL or alias falls back to the base table: alias KH and key ID give
// KH.ID.
TEST(AIDataModel, ColumnDefaultsSubqueriesAndKeyAliases) {
    TAIDataViewRegistry registry;
    TAIDataView& view = SmallView(registry);
    EXPECT_EQ("KH.ID", view.FindColumn("id")->sql);
    EXPECT_EQ("KH", view.FindColumn("ID")->aliases);
    // The flags ask for grouping, but an expression that is a subquery can't be grouped, and the
    // check on the SQL wins over the G flag.
    TAIDataColumn& sub = AddCol(view, {.key = "ILE",
                                       .type = 3,
                                       .flags = "SWOGD",
                                       .char_case = "AA",
                                       .sql = "(SELECT COUNT(*) FROM T)",
                                       .caption = "c",
                                       .description = "d"});
    EXPECT_FALSE(sub.groupable);
    // The letter form "AA" from the definition is stored as the number 1, the same kind of value
    // that SetCharCase takes directly.
    EXPECT_EQ(1, sub.char_case);
    EXPECT_TRUE(view.FindColumn("NAZWA")->groupable);
    // Replacing the SQL repeats the subquery test, here with lower-case SQL, and takes away the
    // grouping that NAZWA had until now.
    view.SetColumnSQL("NAZWA", "(select 1 from rdb$database)");
    EXPECT_FALSE(view.FindColumn("NAZWA")->groupable);
    view.AddKeyAlias("STARANAZWA", "NAZWA");
    EXPECT_EQ(view.FindColumn("NAZWA"), view.FindColumn("staranazwa"));
    view.SetCharCase("STARANAZWA", 2);  // setters take key aliases too
    EXPECT_EQ(2, view.FindColumn("NAZWA")->char_case);
    EXPECT_EQ(nullptr, view.FindColumn("BRAK"));
    view.AddTable("INWESTYCJA", "I", "I.ID = 1", false, false, "KH");  // the base alias as parent
    // Turning PLIK into a file column overrides its flags: it can no longer be selected, and
    // although it stays filterable, contains is the only operator left. NAZWA is the column that
    // supplies the file name.
    view.SetBinary("PLIK", "NAZWA", "");
    const TAIDataColumn& file = *view.FindColumn("PLIK");
    EXPECT_TRUE(file.binary);
    EXPECT_FALSE(file.selectable);
    EXPECT_TRUE(file.filterable);
    EXPECT_EQ(AIDataOpBit(aoContains), file.allowed_ops);
}

// Reading the closed view takes f11, and exporting it takes f12 as well. The viewer holds only f11
// and may read but not export. A view without a right is open even to a context that holds none,
// whereas a null context is refused the export of a view that has one.
TEST(AIDataModel, AccessAndExportFollowTheRights) {
    TAIDataViewRegistry registry;
    TAIDataView& open = SmallView(registry);
    // The reference to the first view must survive this call, because it is used again below.
    TAIDataView& closed = registry.AddView("zamkniety", "Z", "z", "z", "T", "T", "", "", "f11");
    closed.SetExportRight("f12");
    TestContext none(1), viewer(2, {"f11"}), exporter(3, {"f11", "f12"});
    EXPECT_TRUE(open.IsAccessible(&none));
    EXPECT_TRUE(open.CanExport(&none));
    EXPECT_FALSE(closed.IsAccessible(&none));
    EXPECT_TRUE(closed.IsAccessible(&viewer));
    EXPECT_FALSE(closed.CanExport(&viewer));
    EXPECT_TRUE(closed.CanExport(&exporter));
    EXPECT_FALSE(closed.CanExport(nullptr));
    EXPECT_EQ("widok;zamkniety", registry.CodeList());
}

// The search column joins the expressions of its source columns. Their aliases are merged without
// repeats and sorted, so "K" and "S1,K" become "K,S1". COALESCE around each part is needed because
// concatenating NULL yields NULL in SQL, and one missing value would otherwise hide the whole row
// from the search.
TEST(AIDataModel, SearchColumnCollectsSortedAliases) {
    TAIDataViewRegistry registry;
    TAIDataView& view = SmallView(registry);
    AddCol(view, {.key = "CENTRALA",
                  .type = 1,
                  .aliases = "K",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "K.PELNANAZWA",
                  .caption = "Centrala",
                  .description = "c"});
    AddCol(view, {.key = "MIASTO",
                  .type = 1,
                  .aliases = "S1,K",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "S1.NAZWA || K.ID",
                  .caption = "Miasto",
                  .description = "m"});
    AddSearchCol(view, {"CENTRALA", "MIASTO"}, "AA");
    const TAIDataColumn& search = *view.FindColumn("SZUKAJ");
    EXPECT_EQ("K,S1", search.aliases);
    EXPECT_EQ("COALESCE(K.PELNANAZWA,'') || ' ' || COALESCE(S1.NAZWA || K.ID,'')", search.sql);
    EXPECT_EQ(AIDataOpBit(aoContains), search.allowed_ops);
    // The source columns are marked as covered by the search; the search column itself serves only
    // as a filter.
    EXPECT_TRUE(view.FindColumn("CENTRALA")->in_search);
    EXPECT_FALSE(search.selectable);
    EXPECT_TRUE(search.filterable);
    // Position 0 means that the description starts with this text; what follows is left open. The
    // captions appear in lower case.
    EXPECT_EQ(0u, search.description.find(
                      AnsiString("Pole do wyszukiwania ogólnego po tym widoku - sklejone: centrala, miasto. "_w)));
}

// The setting is read as a number and kept within 50 and 4000, so 10 becomes 50 and 9000 becomes
// 4000. Text that is no number gives the default of 500, and blanks around a number are ignored.
TEST(AIDataModel, TextCutLengthIsClamped) {
    struct Case {
        const char* setting;
        int length;
    };
    const Case kCases[] = {{"10", 50}, {"9000", 4000}, {"x", 500}, {"", 500}, {" 700 ", 700}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.setting);
        TestContext context(1, {}, {}, {}, {{"C_KNF_AI_DATA_TEKST_MAX", c.setting}});
        EXPECT_EQ(c.length, AIDataTextMax(context));
    }
    EXPECT_EQ("(CAST(SUBSTRING(KH.UWAGI FROM 1 FOR 50) AS VARCHAR(50)))", AIDataTextCutSQL("KH.UWAGI", 50, false));
    // With the last argument true the value is first cast to a text blob without a character set
    // and then to UTF8. The bytes are thereby relabelled, not converted, and the cut to 9 counts
    // UTF8 characters.
    EXPECT_EQ(
        "(CAST(SUBSTRING(CAST(CAST(X AS BLOB SUB_TYPE TEXT CHARACTER SET NONE) AS BLOB SUB_TYPE TEXT CHARACTER "
        "SET UTF8) FROM 1 FOR 9) AS VARCHAR(9)))",
        AIDataTextCutSQL("X", 9, true));
}

// Two threads ask for the same unprepared view at nearly the same moment. The steps must run once
// in total, and both calls must return with the view ready.
TEST(AIDataModel, TwoThreadsPrepareAViewOnce) {
    TAIDataViewRegistry registry;
    TAIDataView& view = SmallView(registry);
    std::atomic<int> runs{0};
    // The yield hands the processor over in the middle of the preparation, which gives the second
    // thread a chance to arrive while the first is still at work.
    registry.SetGlobalPrepareProc([&](TAIDataView&, const IKontekstOperatora&) {
        runs.fetch_add(1);
        std::this_thread::yield();
    });
    // The global step and the view's own step both belong to one preparation. This one reads the
    // limit of 60 from the context, and the rewritten SQL at the end proves that it ran.
    view.SetPrepareProc([&](TAIDataView& v, const IKontekstOperatora& context) {
        AIDataCutTextColumn(v, context, "NAZWA", false, "Nazwa.", "KH.PELNANAZWA");
    });
    TestContext context(1, {}, {}, {}, {{"C_KNF_AI_DATA_TEKST_MAX", "60"}});
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            view.EnsurePrepared(context);
        });
    // Released only when both threads have been started, so neither gets a head start. After the
    // joins the column can be read without a lock.
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, runs.load());
    EXPECT_TRUE(view.Prepared());
    EXPECT_EQ("(CAST(SUBSTRING(KH.PELNANAZWA FROM 1 FOR 60) AS VARCHAR(60)))", view.FindColumn("NAZWA")->sql);
}

// The name form is fixed by whichever context prepares the view first. The first context asks for
// form 1 and the second for form 0; after both calls the SQL is still that of form 1, so a setting
// that differs between operators has no effect on a view already prepared.
TEST(AIDataModel, NamePresentationFollowsTheFirstContext) {
    TAIDataViewRegistry registry;
    registry.SetGlobalPrepareProc(AIDataPrepareNames);
    TAIDataView& view = SmallView(registry);
    AddKontrahentNameCol(view, "CENTRALA", "K", "SWOGd", "Centrala", "Centrala.");
    EXPECT_FALSE(view.Prepared());  // the tag asks for the step
    TestContext first(1, {}, {}, {}, {{"C_KNF_KONTRAH_FORMA_PREZENTACJI", "1"}});
    TestContext second(2, {}, {}, {}, {{"C_KNF_KONTRAH_FORMA_PREZENTACJI", "0"}});
    view.EnsurePrepared(first);
    view.EnsurePrepared(second);
    EXPECT_EQ(KontrahentNameSQL(1, "K"), view.FindColumn("CENTRALA")->sql);
    // The step also writes the chosen form into the description, so the text and the SQL say the
    // same thing. Form 1 reads as "pełna nazwa".
    EXPECT_EQ(
        AnsiString(
            "Centrala. Forma nazwy jak na listach wyboru Orvixa (parametr „Forma prezentacji na listach wyboru”): "
            "pełna nazwa. Do filtrowania po konkretnej nazwie używaj kolumn …PELNANAZWA / …SKROTNAZWY albo SZUKAJ."_w),
        view.FindColumn("CENTRALA")->description);
    EXPECT_EQ("KH.PELNANAZWA", view.FindColumn("NAZWA")->sql);  // untagged columns stay
}

// An exception from the step reaches the caller and leaves the view marked as not prepared. The
// next call runs the step again, so one passing failure doesn't disable the view for good.
TEST(AIDataModel, FailedPreparationIsTriedAgain) {
    TAIDataViewRegistry registry;
    TAIDataView& view = SmallView(registry);
    int calls = 0;
    view.SetPrepareProc([&](TAIDataView&, const IKontekstOperatora&) {
        if (++calls == 1) throw Exception("pierwsze");
    });
    TestContext context(1);
    EXPECT_THROW(view.EnsurePrepared(context), Exception);
    EXPECT_FALSE(view.Prepared());
    view.EnsurePrepared(context);
    EXPECT_TRUE(view.Prepared());
    EXPECT_EQ(2, calls);
}

// Operator sets are bit masks with one bit for each operator, so they combine with | and print as
// a list of names. Numbers outside the known operators and aggregates give "?", and the search for
// an aggregate ignores case and blanks.
TEST(AIDataModel, NamesOfOperatorsAggregatesAndKinds) {
    EXPECT_EQ("contains, in, notexists",
              AIDataOpSetText(AIDataOpBit(aoContains) | AIDataOpBit(aoIn) | AIDataOpBit(aoNotExists)));
    EXPECT_EQ("?", AIDataOpName(11));
    EXPECT_EQ("?", AIDataAggName(6));
    int code = -1;
    EXPECT_TRUE(AIDataFindAgg(" COUNT ", code));
    EXPECT_EQ(agCount, code);
    EXPECT_FALSE(AIDataFindAgg("median", code));
    struct Case {
        int type;
        const char* kind;
    };
    // Several field types fold into one kind: 1 and 16 are both string, 3 and 25 both integer.
    // Types that have no kind of their own, such as 15 or 0, end up as "other".
    const Case kCases[] = {{1, "string"}, {16, "string"}, {3, "integer"}, {25, "integer"},
                           {6, "number"}, {5, "boolean"}, {9, "date"},    {11, "datetime"},
                           {10, "time"},  {15, "other"},  {0, "other"}};
    for (const auto& c : kCases) EXPECT_EQ(c.kind, AIDataKindName(AIDataKindOfType(c.type))) << c.type;
}

}  // namespace
}  // namespace orvix
