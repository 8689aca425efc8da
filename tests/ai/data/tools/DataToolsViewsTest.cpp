// data_list_views, data_describe_view and data_query_view on the seeded database: what each
// operator sees, the describe lists and the typing of allowed values, the three query modes, the
// typing of row values, the search suggestion and the SQL shown or hidden.
#include <gtest/gtest.h>

#include <string>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataQuery.h"
#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/tools/AIDataTools.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"

namespace orvix::testing {
namespace {

class DataToolViews : public DataToolsSuite {
protected:
    TAIToolDataListViews list{ToolTestViews()};
    TAIToolDataDescribeView describe{ToolTestViews()};
    TAIToolDataQueryView query{ToolTestViews()};
    TAIToolDataSaveColumn save{ToolTestViews()};
    TAIToolDataExportView export_tool{ToolTestViews()};

    std::string ViewCodes(int operator_id) {
        ToolOutcome o = Run(list, operator_id, "{}");
        EXPECT_FALSE(o.is_error) << o.text;
        std::string codes;
        const TlkJSONbase* views = o.Result() != nullptr ? o.Result()->FieldByName(u"views") : nullptr;
        for (int i = 0; views != nullptr && i < views->Count(); ++i)
            codes += (codes.empty() ? "" : ",") +
                     Win1250ToUtf8(static_cast<const TlkJSONobject*>(views->Child(i))->GetString("view"));
        return codes;
    }
    std::string ColumnKeys(int operator_id, const std::string& view) {
        ToolOutcome o = Run(describe, operator_id, R"({"view":")" + view + "\"}");
        EXPECT_FALSE(o.is_error) << o.text;
        std::string keys;
        const TlkJSONbase* columns = o.Result() != nullptr ? o.Result()->FieldByName(u"columns") : nullptr;
        for (int i = 0; columns != nullptr && i < columns->Count(); ++i)
            keys += (keys.empty() ? "" : ",") +
                    Win1250ToUtf8(static_cast<const TlkJSONobject*>(columns->Child(i))->GetString("column"));
        return keys;
    }
    ToolOutcome Query(int operator_id, const std::string& args) { return Run(query, operator_id, args); }
};

TEST_F(DataToolViews, ViewsAndColumnsHiddenByARightAreNotListed) {
    // fakhead needs right f11, LICZBAFAKTUR f25, the columns of tajne and sejf x1: only the
    // administrator holds them.
    EXPECT_EQ("fakdetail,firmy,kontrahenci,ksef,sejf,tajne,typy,zalaczniki,zlezal", ViewCodes(kOperatorA));
    EXPECT_EQ("fakdetail,firmy,kontrahenci,ksef,sejf,tajne,typy,zalaczniki,zlezal", ViewCodes(kOperatorC));
    EXPECT_EQ("fakdetail,fakhead,firmy,kontrahenci,ksef,sejf,tajne,typy,zalaczniki,zlezal", ViewCodes(kAdmin));
    const std::string common = "ID,PELNANAZWA,SKROTNAZWY,MIASTO,NIP,PROWADZACY,IDMANAGERA,DATAWPISU,UWAGI";
    EXPECT_EQ(common + ",IDTYPUFAKTURY,SZUKAJ,LINK", ColumnKeys(kOperatorA, "kontrahenci"));
    EXPECT_EQ(common + ",LICZBAFAKTUR,IDTYPUFAKTURY,SZUKAJ,LINK", ColumnKeys(kAdmin, "kontrahenci"));
    EXPECT_EQ("ID", ColumnKeys(kOperatorC, "tajne"));
    EXPECT_EQ("ID,NIP", ColumnKeys(kAdmin, "tajne"));

    // A listed view carries its code, caption, description and synonyms.
    ToolOutcome o = Run(list, kAdmin, "{}");
    EXPECT_NE(
        std::string::npos,
        o.Json("views").find(
            R"({"view":"kontrahenci","caption":"Kontrahenci","description":"Kartoteka kontrahentów.","synonyms":"klient, firma"})"))
        << o.Json("views");
}

TEST_F(DataToolViews, HiddenAndMissingViewsGetTheSameAnswer) {
    for (const char* code : {"fakhead", "nosuch", "FAKHEAD"}) {
        SCOPED_TRACE(code);
        const std::string view(code);
        const std::string expected = "Nieznany widok \"" + view + "\".";
        EXPECT_EQ(expected,
                  Direct<TAIToolDataDescribeViewArgs>(describe, kOperatorA, R"({"view":")" + view + "\"}").text);
        EXPECT_EQ(expected, Direct<TAIToolDataQueryViewArgs>(query, kOperatorA, R"({"view":")" + view + "\"}").text);
        EXPECT_EQ(expected, Direct<TAIToolDataSaveColumnArgs>(save, kOperatorA,
                                                              R"({"view":")" + view + R"(","column":"XML","ids":[1]})")
                                .text);
        EXPECT_EQ(expected,
                  Direct<TAIToolDataExportViewArgs>(export_tool, kOperatorA, R"({"view":")" + view + "\"}").text);
    }
    // Through the schema, a hidden view is one of the codes and gets the tool's answer.
    ToolOutcome o = Run(describe, kOperatorC, R"({"view":"fakhead"})");
    EXPECT_TRUE(o.is_error);
    EXPECT_EQ("Nieznany widok \"fakhead\".", o.text);
    // The administrator sees it, whatever the letter case of the code.
    EXPECT_FALSE(Direct<TAIToolDataDescribeViewArgs>(describe, kAdmin, R"({"view":"FAKHEAD"})").is_error);
}

TEST_F(DataToolViews, WithoutViewsEveryViewIsUnknown) {
    // A program built without view units: the tools still register, list nothing and know no view.
    TAIDataViewRegistry empty;
    TAIToolDataListViews no_list(empty);
    TAIToolDataDescribeView no_describe(empty);
    TAIToolDataExportView no_export(empty);
    EXPECT_EQ(std::string::npos, no_describe.ArgsSchema().find("\"enum\""));
    EXPECT_EQ(R"([])", Run(no_list, kAdmin, "{}").Json("views"));
    EXPECT_EQ("Nieznany widok \"kontrahenci\".", Run(no_describe, kAdmin, R"({"view":"kontrahenci"})").text);
    EXPECT_EQ("Nieznany widok \"kontrahenci\".", Run(no_export, kAdmin, R"({"view":"kontrahenci"})").text);
}

TEST_F(DataToolViews, EveryToolWantsAnOperator) {
    const std::string expected = "To narzędzie wymaga kontekstu operatora.";
    EXPECT_EQ(expected, Direct<TAIToolArgs>(list, -1, "{}").text);
    EXPECT_EQ(expected, Direct<TAIToolDataDescribeViewArgs>(describe, 0, R"({"view":"kontrahenci"})").text);
    EXPECT_EQ(expected, Direct<TAIToolDataQueryViewArgs>(query, -1, R"({"view":"kontrahenci"})").text);
    EXPECT_EQ(expected,
              Direct<TAIToolDataSaveColumnArgs>(save, -1, R"({"view":"zalaczniki","column":"PLIK","ids":[1]})").text);
    EXPECT_EQ(expected, Direct<TAIToolDataExportViewArgs>(export_tool, -1, R"({"view":"kontrahenci"})").text);
}

TEST_F(DataToolViews, DescribeTypesAllowedValuesAndListsTheRestrictions) {
    ToolOutcome o = Run(describe, kAdmin, R"({"view":"typy"})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(
        R"({"view":"typy","columns":[)"
        R"({"column":"ID","caption":"ID","description":"Id.","dataType":"integer"},)"
        R"({"column":"PUSTY","caption":"Pusty","description":"","dataType":"string","maxLength":5},)"
        R"({"column":"TEKSTINT","caption":"Tekst","description":"Liczba z tekstem. Wartości: 1 = jeden, x = zły.",)"
        R"("dataType":"integer","allowedValues":[1,0,2]},)"
        R"({"column":"PRZECINEK","caption":"Przecinek","description":"Ułamek. Wartości: 1.5 = półtora.",)"
        R"("dataType":"number","allowedValues":[1.5,2]},)"
        R"({"column":"PRAWDA","caption":"Prawda","description":"Tak. Wartości: 1 = tak, 0 = nie.","dataType":"boolean",)"
        R"("allowedValues":[1,0]},)"
        R"({"column":"FALSZ","caption":"Falsz","description":"Nie.","dataType":"boolean"},)"
        R"({"column":"DATAWPISU","caption":"Data","description":"Data.","dataType":"datetime"},)"
        R"({"column":"NIEMA","caption":"Nic","description":"Zawsze NULL.","dataType":"integer"},)"
        R"({"column":"STATUS","caption":"Status","description":"Wartości: A = aktywny.","dataType":"string",)"
        R"("maxLength":1,"allowedValues":["A","B"]},)"
        R"({"column":"DLUGI","caption":"Długi","description":"Długi tekst.","dataType":"string","maxLength":10000}],)"
        R"("defaultColumns":["ID","PUSTY","TEKSTINT","PRZECINEK","PRAWDA","FALSZ","DATAWPISU","NIEMA","STATUS"],)"
        R"("notSelectable":[],"notFilterable":["DLUGI"],"notSortable":[],"notGroupable":[],"labelColumn":""})",
        std::string(TlkJSON::AsString(o.Result())));

    // The binary column: its own data type, never selectable, only "contains"; the label column.
    o = Run(describe, kAdmin, R"({"view":"ksef"})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_NE(std::string::npos,
              o.Json("columns").find(
                  R"({"column":"XML","caption":"XML","description":"Treść.","dataType":"binary","binary":true,)"
                  R"("allowedOps":["contains"]})"))
        << o.Json("columns");
    EXPECT_EQ(R"(["ID","NUMERKSEF"])", o.Json("defaultColumns"));
    EXPECT_EQ(R"(["XML","SZUKAJ"])", o.Json("notSelectable"));
    EXPECT_EQ(R"([])", o.Json("notFilterable"));
    EXPECT_EQ(R"(["XML","SZUKAJ"])", o.Json("notSortable"));
    EXPECT_EQ(R"(["XML"])", o.Json("notGroupable"));
    EXPECT_EQ(R"("NUMER")", Run(describe, kAdmin, R"({"view":"fakhead"})").Json("labelColumn"));
}

TEST_F(DataToolViews, TheThreeModesTheirNotesAndTruncation) {
    const std::string note =
        "Nie podałeś \"columns\", więc wiersze zawierają DOMYŚLNY zestaw kolumn tego widoku (3 z 11 dostępnych). "
        "Brak kolumny w wyniku NIE znaczy, że jest pusta - znaczy, że o nią nie prosiłeś. Pełną listę pokaże "
        "data_describe_view; potrzebne kolumny dobierz, wymieniając je wprost w \"columns\" (tylko te, których "
        "użyjesz).";
    struct Case {
        const char* name;
        std::string args;
        const char* mode;
        std::string count, truncated, note, label;
    };
    const Case kCases[] = {
        {"default columns", R"({"view":"kontrahenci"})", "default", "4", "false", note, R"("PELNANAZWA")"},
        {"default columns at the limit", R"({"view":"kontrahenci","limit":4})", "default", "4", "true", note,
         R"("PELNANAZWA")"},
        {"explicit columns", R"({"view":"kontrahenci","columns":["ID"],"limit":3})", "explicit", "3", "true", "",
         R"("PELNANAZWA")"},
        {"explicit under the limit", R"({"view":"kontrahenci","columns":["ID"],"limit":5})", "explicit", "4", "false",
         "", R"("PELNANAZWA")"},
        {"a summary row with limit 1", R"({"view":"kontrahenci","aggregates":[{"func":"count"}],"limit":1})",
         "aggregate", "1", "false", "", "<none>"},
        {"grouped rows at the limit",
         R"({"view":"kontrahenci","columns":["MIASTO"],"aggregates":[{"func":"count"}],"limit":1})", "aggregate", "1",
         "true", "", "<none>"},
        {"grouped rows under the limit",
         R"({"view":"kontrahenci","columns":["MIASTO"],"aggregates":[{"func":"count"}],"limit":10})", "aggregate", "3",
         "false", "", "<none>"},
        {"no rows", R"({"view":"kontrahenci","filters":[{"column":"ID","op":"eq","values":["999"]}]})", "default", "0",
         "false", note, R"("PELNANAZWA")"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ToolOutcome o = Query(kAdmin, c.args);
        ASSERT_FALSE(o.is_error) << o.text;
        EXPECT_EQ(std::string("\"") + c.mode + "\"", o.Json("columnsMode"));
        EXPECT_EQ(c.count, o.Json("count"));
        EXPECT_EQ(c.truncated, o.Json("truncated"));
        if (c.note.empty())
            EXPECT_EQ("<none>", o.Json("columnsNote"));
        else
            EXPECT_EQ(c.note, o.Str("columnsNote"));
        EXPECT_EQ(c.label, o.Json("labelColumn"));
        EXPECT_EQ("<none>", o.Json("sql"));
        EXPECT_EQ("<none>", o.Json("searchSuggestion"));
    }
    // The answer's members in their order.
    ToolOutcome o = Query(kAdmin, R"({"view":"kontrahenci","columns":["ID","MIASTO"],"sort":[{"column":"ID"}]})");
    EXPECT_EQ(
        R"({"count":4,"truncated":false,"columnsMode":"explicit","labelColumn":"PELNANAZWA","rows":[{"ID":1,"MIASTO":"KRAKÓW"},)"
        R"({"ID":2,"MIASTO":"WARSZAWA"},{"ID":3},{"ID":4,"MIASTO":"KRAKÓW"}]})",
        std::string(TlkJSON::AsString(o.Result())));
}

TEST_F(DataToolViews, RowValuesAreTypedByTheirColumns) {
    ToolOutcome o = Query(kAdmin, R"({"view":"typy","filters":[{"column":"ID","op":"eq","values":["1"]}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    // An empty text and NULL have no member; "abc" as an integer is 0; "1,5" a number; "TRUE" and
    // "0" Booleans; a date-time stays text.
    EXPECT_EQ(
        R"([{"ID":1,"TEKSTINT":0,"PRZECINEK":1.5,"PRAWDA":true,"FALSZ":false,"DATAWPISU":"01.01.2024","STATUS":"A"}])",
        o.Json("rows"));
    // A NULL aggregate is there as null, a value in its type.
    o = Query(kAdmin,
              R"({"view":"typy","aggregates":[{"func":"sum","column":"ID"},{"func":"count"},{"func":"max","column":)"
              R"("DATAWPISU"}],"filters":[{"column":"ID","op":"eq","values":["999"]}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(R"([{"COUNTROWS":0,"SUMID":null,"MAXDATAWPISU":null}])", o.Json("rows"));
    o = Query(kAdmin, R"({"view":"typy","aggregates":[{"func":"avg","column":"ID","alias":"srednia"}],)"
                      R"("filters":[{"column":"ID","op":"in","values":["1","2"]}]})");
    EXPECT_EQ(R"([{"SREDNIA":1.5}])", o.Json("rows"));
}

// The service's run results of the real catalogue's views come as their codes, not as the CHAR
// of the longest code padded with blanks.
TEST_F(DataToolViews, TheServiceRunResultsComeWithoutPadding) {
    TAIDataViewRegistry catalogue;
    catalogue.SetGlobalPrepareProc(AIDataPrepareNames);
    TAIDataCatalogueState state;
    EnsureViewsRegistered(catalogue, AIDataViewUnits(), state);
    TAIToolDataQueryView real_query{catalogue};
    ToolOutcome o = Run(real_query, kAdmin,
                        R"({"view":"zwlog","columns":["ID","WYNIK"],)"
                        R"("filters":[{"column":"ID","op":"in","values":["39020","39022","39024"]}],)"
                        R"("sort":[{"column":"ID"}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(R"([{"ID":39020,"WYNIK":"BLAD"},{"ID":39022,"WYNIK":"OK"},{"ID":39024,"WYNIK":"TIMEOUT"}])",
              o.Json("rows"));
    o = Run(real_query, kAdmin,
            R"({"view":"zwzadania","columns":["ID","OSTATNIWYNIK"],)"
            R"("filters":[{"column":"OSTATNIWYNIK","op":"eq","values":["BLAD"]}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(R"([{"ID":39011,"OSTATNIWYNIK":"BLAD"}])", o.Json("rows"));
}

TEST_F(DataToolViews, AListLongerThan32000CharactersIsCut) {
    ToolOutcome o = Query(kAdmin, R"({"view":"typy","aggregates":[{"func":"list","column":"DLUGI"}],)"
                                  R"("filters":[{"column":"ID","op":"in","values":["1","2","3","4"]}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    const TlkJSONbase* rows = o.Result()->FieldByName(u"rows");
    ASSERT_EQ(1, rows->Count());
    const std::string value = Win1250ToUtf8(static_cast<const TlkJSONobject*>(rows->Child(0))->GetString("LISTDLUGI"));
    ASSERT_EQ(32003u, value.size());
    EXPECT_EQ("...", value.substr(32000));
    EXPECT_EQ(std::string(10000, 'x').substr(0, 100), value.substr(value.find(", ") + 2 + 10, 100));
    // A value up to the limit stays whole.
    o = Query(kAdmin, R"({"view":"typy","aggregates":[{"func":"list","column":"DLUGI"}],)"
                      R"("filters":[{"column":"ID","op":"in","values":["1","2","3"]}]})");
    EXPECT_EQ(30004u,
              Win1250ToUtf8(
                  static_cast<const TlkJSONobject*>(o.Result()->FieldByName(u"rows")->Child(0))->GetString("LISTDLUGI"))
                  .size());
}

const char* const kSuggestionNote =
    "Dokladny warunek na polu \"%s\" nie zwrocil wynikow. Ponizsze \"searchSuggestion\" to wynik SZERSZEJ proby "
    "(kolumna SZUKAJ, operator contains) tej samej wartosci - MOZE, ale NIE MUSI, byc tym czego szukal user. NIE "
    "prezentuj ich jako dokladne dopasowanie - powiedz userowi ze dokladne pole nie dalo wyniku i zapytaj, czy o "
    "ktores z tych pozycji mu chodzilo.";

TEST_F(DataToolViews, AnIdentifyingFieldThatFoundNothingSuggestsTheSearchColumn) {
    // NIP is part of SZUKAJ; the value is GAMMA's name.
    ToolOutcome o = Query(kAdmin, R"({"view":"firmy","filters":[{"column":"nip","op":"eq","values":["GAMMA"]}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ("0", o.Json("count"));
    EXPECT_EQ("[]", o.Json("rows"));
    std::string note = kSuggestionNote;
    note.replace(note.find("%s"), 2, "nip");
    EXPECT_EQ(note, o.Str("searchSuggestionNote"));
    EXPECT_EQ(R"([{"ID":3,"PELNANAZWA":"GAMMA"}])", o.Json("searchSuggestion"));
    // The members in their order: the suggestion before the rows.
    const std::string whole = TlkJSON::AsString(o.Result());
    EXPECT_EQ(0u, whole.find(R"({"count":0,"truncated":false,"columnsMode":"default","columnsNote":)")) << whole;
    EXPECT_LT(whole.find(R"("searchSuggestion":)"), whole.find(R"("rows":)")) << whole;

    struct Case {
        const char* name;
        const char* filters;
        const char* columns;
    };
    const Case kNone[] = {
        {"two filters", R"([{"column":"NIP","op":"eq","values":["GAMMA"]},{"column":"ID","op":"gt","values":["0"]}])",
         "[]"},
        {"a group", R"([{"and":[{"column":"NIP","op":"eq","values":["GAMMA"]}]}])", "[]"},
        {"a relation",
         R"([{"column":"ID","op":"exists","view":"kontrahenci","on":"ID","filters":[{"column":"PELNANAZWA","op":"eq",)"
         R"("values":["NIKT"]}]}])",
         "[]"},
        {"the search column itself", R"([{"column":"SZUKAJ","op":"contains","values":["ZZZ"]}])", "[]"},
        {"gt", R"([{"column":"NIP","op":"gt","values":["ZZZ"]}])", "[]"},
        {"a column outside the search", R"([{"column":"ID","op":"eq","values":["999"]}])", "[]"},
        {"a failing second query", R"([{"column":"NIP","op":"eq","values":["GAMMA"]}])", R"(["ID","ZLY"])"},
    };
    for (const auto& c : kNone) {
        SCOPED_TRACE(c.name);
        std::string args = std::string(R"({"view":"firmy","filters":)") + c.filters;
        if (std::string(c.columns) != "[]") args += std::string(R"(,"columns":)") + c.columns;
        o = Query(kAdmin, args + "}");
        ASSERT_FALSE(o.is_error) << o.text;
        EXPECT_EQ("0", o.Json("count"));
        EXPECT_EQ("<none>", o.Json("searchSuggestion"));
        EXPECT_EQ("<none>", o.Json("searchSuggestionNote"));
    }
    // An aggregate query gets none either.
    o = Query(kAdmin, R"({"view":"firmy","aggregates":[{"func":"count"}],"columns":["NIP"],)"
                      R"("filters":[{"column":"NIP","op":"eq","values":["GAMMA"]}]})");
    EXPECT_EQ("<none>", o.Json("searchSuggestion"));
}

TEST_F(DataToolViews, TheSQLIsShownOnlyWhenTheOperatorsParameterSaysSo) {
    const std::string ok_args =
        R"({"view":"firmy","columns":["ID"],"filters":[{"column":"NIP","op":"eq","values":["123-456-78-90"]}]})";
    // ZLY reads ALFA's short name as an integer: the database refuses at execution.
    const std::string failing_args =
        R"({"view":"firmy","columns":["ZLY"],"filters":[{"column":"ID","op":"eq","values":["1"]}]})";
    auto compiled = [&](const std::string& args) {
        auto tree = TlkJSON::ParseJsonUtf8(args);
        std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
        AnsiString error;
        EXPECT_TRUE(AIDataReadFilters(tree.get(), filters, error)) << error;
        TStringList columns;
        columns.Add(args.find("ZLY") != std::string::npos ? "ZLY" : "ID");
        return ToolTestViews().FindView("firmy")->CompileQuery(columns, filters, {}, 100, 0, *Operator(kAdmin), error,
                                                               "", {}, {}, "");
    };
    const std::string hint =
        "\r\n(Kod SQL zapytania jest ukryty - włącz parametr \"Umieść kod SQL w odpowiedzi na data_query_view\", "
        "żeby go zobaczyć.)";

    ToolOutcome o = Query(kAdmin, ok_args);
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ("<none>", o.Json("sql"));
    o = Query(kAdmin, failing_args);
    ASSERT_TRUE(o.is_error);
    ASSERT_GT(o.text.size(), hint.size());
    EXPECT_EQ(hint, o.text.substr(o.text.size() - hint.size()));
    EXPECT_EQ(std::string::npos, o.text.find("SQL: ")) << o.text;

    SetShowSQL(kAdmin, true);
    const std::string shown = Win1250ToUtf8(compiled(ok_args)->SQLWithValues());
    EXPECT_NE(std::string::npos, shown.find("'123-456-78-90'")) << shown;
    o = Query(kAdmin, ok_args);
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(shown, o.Str("sql"));
    EXPECT_EQ(R"([{"ID":1}])", o.Json("rows"));
    o = Query(kAdmin, failing_args);
    ASSERT_TRUE(o.is_error);
    const std::string tail = "\r\nSQL: " + Win1250ToUtf8(compiled(failing_args)->SQLWithValues());
    ASSERT_GT(o.text.size(), tail.size());
    EXPECT_EQ(tail, o.text.substr(o.text.size() - tail.size()));
    EXPECT_EQ(std::string::npos, o.text.find("Kod SQL zapytania jest ukryty"));
    // Other operators keep their own setting.
    EXPECT_EQ("<none>", Query(kOperatorA, ok_args).Json("sql"));
    SetShowSQL(kAdmin, false);
}

TEST_F(DataToolViews, TheReadersAndCompilersTextsAreTheToolsErrors) {
    ToolOutcome o = Query(kAdmin, R"({"view":"kontrahenci","columns":["NIEMA"]})");
    EXPECT_TRUE(o.is_error);
    EXPECT_NE(std::string::npos, o.text.find("NIEMA")) << o.text;
    o = Query(kAdmin, R"({"view":"kontrahenci","filters":[{"column":"ID","op":"eq","values":["1","2"]}]})");
    EXPECT_TRUE(o.is_error);
    EXPECT_EQ(
        "Filtr \"ID\" (eq) wymaga DOKŁADNIE jednej wartości w \"values\" (dostał 2) - tylko operator \"in\" przyjmuje "
        "więcej niż jedną.",
        o.text);
}

}  // namespace
}  // namespace orvix::testing
