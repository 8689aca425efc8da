/*
 * Follows a query from its JSON to the SQL and on to the rows: the reader turns the JSON into
 * filters, aggregates, having and sort items, the view compiles them under an operator's rights,
 * and the executor runs the result on a seeded database. A long table of cases is written into one
 * text and compared with a golden file, and the first three are also checked word for word.
 * Further tests put hostile texts into each part of a query, hand the compiler structures that
 * bypass the reader, and check output columns and name rules.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataExec.h"
#include "ai/data/AIDataQuery.h"
#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "json/uLkJSON.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/TestViews.h"
#include "tests/support/Golden.h"

namespace orvix {
namespace {

// Outcome of one compilation: a null query means that it failed and error says why.
struct Compiled {
    std::unique_ptr<TAIDataCompiledQuery> query;
    AnsiString error;
};

// The data tools' reading of a query JSON (UTF-8): columns, limit, offset and the reader's four
// steps; "_binary" names the binary column the way data_save_column passes it.
Compiled Compile(TAIDataViewRegistry& registry, std::string_view code, const IKontekstOperatora& context,
                 std::string_view json) {
    Compiled out;
    // Malformed JSON gives null here. The answer is an English text of its own, so a typing slip
    // in a case can't pass for one of the reader's messages.
    auto args = TlkJSON::ParseJsonUtf8(json);
    if (!args) {
        out.error = "bad test JSON";
        return out;
    }
    // The view is looked up before the filters are read, so a missing view is reported ahead of
    // any mistake inside the query. Whether the operator may use the view is left to CompileQuery.
    TAIDataView* view = registry.FindView(code);
    if (view == nullptr) {
        out.error = "Nieznany widok.";
        return out;
    }
    // The cast is unchecked, so the JSON of each test must have an object at its root.
    auto* object = static_cast<TlkJSONobject*>(args.get());
    TStringList columns;
    // Without "columns" the list stays empty, and the compiler then takes the view's default
    // columns, as the case with an empty JSON object shows.
    if (auto* list = object->FieldByName(u"columns"))
        for (int i = 0; i < list->Count(); ++i) columns.Add(VarToStr(list->Child(i)->Value()));
    // A missing limit or offset is passed on as 0, and the compiler then writes no FIRST into the
    // SQL.
    int limit = object->FieldByName(u"limit") ? object->GetInt("limit") : 0;
    int offset = object->FieldByName(u"offset") ? object->GetInt("offset") : 0;
    AnsiString binary = object->FieldByName(u"_binary") ? object->GetString("_binary") : AnsiString();
    std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
    std::vector<TAIDataAggItem> aggregates;
    std::vector<TAIDataHavingItem> having;
    std::vector<TAIDataSortItem> sort;
    // The chain stops at the first reader that fails, so its message is kept and the query stays
    // null. With mistakes in both filters and sort, the one in the filters is reported.
    if (!AIDataReadFilters(args.get(), filters, out.error) ||
        !AIDataReadAggregates(args.get(), aggregates, out.error) || !AIDataReadHaving(args.get(), having, out.error) ||
        !AIDataReadSort(args.get(), sort, out.error))
        return out;
    // A refusal comes back as a null query with the text in out.error, so the result needs no
    // check here.
    out.query =
        view->CompileQuery(columns, filters, sort, limit, offset, context, out.error, binary, aggregates, having, "");
    return out;
}

// One row of the table. The name heads the case's block in the golden text and marks it in a
// failure trace.
struct QueryCase {
    const char* name;
    const char* view;
    // The rights of this operator decide which views, columns and rows the SQL may touch.
    // LICZBAFAKTUR, for instance, can be sorted on by 104 and is an unknown column for 101.
    int operator_id;
    const char* json;
};

// Views: kontrahenci (contractors), fakdetail (invoice items), fakhead (invoice headers, right f11:
// only the administrator 104), ksef (with a file column), tajne and sejf (columns behind rights).
const QueryCase kQueryCases[] = {
    {"worked example: contractors in a city", "kontrahenci", 101,
     R"({"columns":["PELNANAZWA","MIASTO"],"filters":[{"column":"MIASTO","op":"contains","values":["kraków"]}],
         "sort":[{"column":"PELNANAZWA","direction":"desc"}],"limit":20})"},
    {"worked example counted per city", "kontrahenci", 101,
     R"({"columns":["MIASTO"],"filters":[{"column":"MIASTO","op":"contains","values":["kraków"]}],
         "aggregates":[{"func":"count"}],"sort":[{"alias":"COUNTROWS","direction":"desc"}],"limit":20})"},
    {"worked example: customers who never bought an article", "kontrahenci", 101,
     R"({"columns":["PELNANAZWA"],"filters":[{"column":"ID","op":"notexists","view":"fakdetail","on":"IDKONTRAHENTA",
         "filters":[{"column":"IDTOWARU","op":"in","values":["123"]}]}]})"},
    {"relation inside an or group", "kontrahenci", 101,
     R"({"columns":["ID"],"filters":[{"or":[{"column":"ID","op":"exists","view":"fakdetail","on":"IDKONTRAHENTA",
         "filters":[{"column":"NAZWA","op":"starting","values":["Śruba"]}]},{"column":"SKROTNAZWY","op":"eq","values":["beta"]}]}]})"},
    {"default columns bring the label with LINK", "kontrahenci", 102, R"({})"},
    {"LINK alone adds the label column", "kontrahenci", 104, R"({"columns":["LINK"],"limit":2,"offset":1})"},
    {"joins only as needed", "kontrahenci", 104, R"({"columns":["ID","PROWADZACY"],"sort":[{"column":"ID"}]})"},
    {"sort on a computed column repeats its expression", "kontrahenci", 104,
     R"({"columns":["ID"],"sort":[{"column":"LICZBAFAKTUR","direction":"desc"},{"column":"ID"}]})"},
    {"LIKE escapes percent, underscore and backslash", "kontrahenci", 101,
     R"({"columns":["ID"],"filters":[{"column":"SZUKAJ","op":"contains","values":["100%_x\\y"]}]})"},
    {"mixed case contains is CONTAINING", "kontrahenci", 101,
     R"({"columns":["ID"],"filters":[{"column":"PELNANAZWA","op":"contains","values":["beta"]}]})"},
    {"membership predicate binds every #PARAM#", "kontrahenci", 101,
     R"({"columns":["ID"],"filters":[{"column":"IDTYPUFAKTURY","op":"eq","values":["1"]}]})"},
    {"30 characters cut to 20 under the normalising function", "kontrahenci", 104,
     R"({"columns":["ID"],"filters":[{"column":"NIP","op":"eq","values":["1234567890          9999999999"]}]})"},
    {"normalising function on both sides", "kontrahenci", 104,
     R"({"columns":["ID","NIP"],"filters":[{"column":"NIP","op":"eq","values":["123 456-78 90"]}]})"},
    {"eleven values give P10 and P1", "kontrahenci", 104,
     R"({"columns":["ID"],"filters":[{"column":"ID","op":"in","values":["1","2","3","4","5","6","7","8","9","10","11"]},
         {"column":"SKROTNAZWY","op":"ne","values":["o'hara"]}]})"},
    {"comparisons on a date-time", "kontrahenci", 104,
     R"({"columns":["ID"],"filters":[{"column":"DATAWPISU","op":"gte","values":["2024-02-01"]},
         {"column":"DATAWPISU","op":"lt","values":["2024-04-01 00:00"]}]})"},
    {"a date alone misses a row with a time", "fakhead", 104,
     R"({"columns":["ID"],"filters":[{"column":"DATADOKUMENTU","op":"eq","values":["2024-05-01"]}]})"},
    {"header with contractor and stage blocks by an old key", "fakhead", 104,
     R"({"columns":["NUMER","KONTRAHENTMIASTO","PROJEKT","KONTRAHENT","kontrahent_nip"],
         "filters":[{"column":"KONTRAHENT_NIP","op":"eq","values":["123-456-78-90"]}],"sort":[{"column":"NUMER"}]})"},
    {"two sums on one column", "fakdetail", 101,
     R"({"aggregates":[{"func":"sum","column":"NETTO"},{"func":"sum","column":"NETTO"}],"limit":1,"offset":5})"},
    {"aggregates with grouping, having and sort", "fakdetail", 104,
     R"({"columns":["IDTOWARU"],"aggregates":[{"func":"avg","column":"IDHEAD"},{"func":"max","column":"NETTO","alias":"Największa"},
         {"func":"list","column":"NAZWA","distinct":true},{"func":"count","column":"ID","distinct":true}],
         "having":[{"alias":"NAJWIEKSZA","op":"gt","values":["150,5"]},{"alias":"COUNTID","op":"in","values":["1","2"]}],
         "sort":[{"column":"IDTOWARU"},{"alias":"NAJWIEKSZA","direction":"desc"}]})"},
    {"file column of e-invoices listed for saving", "ksef", 104, R"({"columns":["ID","XML"],"_binary":"XML"})"},
    {"file column used as a filter", "ksef", 104,
     R"({"columns":["ID"],"filters":[{"column":"XML","op":"contains","values":["<a>"]}]})"},
    // Reader errors.
    {"filter without op", "kontrahenci", 101, R"({"filters":[{"column":"ID","values":["1"]}]})"},
    {"unknown filter operator", "kontrahenci", 101, R"({"filters":[{"column":"ID","op":"Like","values":["1"]}]})"},
    {"filter without column", "kontrahenci", 101, R"({"filters":[{"and":[{"op":"eq","values":["1"]}]}]})"},
    {"filter without values", "kontrahenci", 101, R"({"filters":[{"column":"ID","op":"eq"}]})"},
    {"two values for eq", "kontrahenci", 101, R"({"filters":[{"column":"ID","op":"eq","values":["1","2"]}]})"},
    {"relation without view", "kontrahenci", 101, R"({"filters":[{"column":"ID","op":"exists","on":"X"}]})"},
    {"relation without on", "kontrahenci", 101, R"({"filters":[{"column":"ID","op":"exists","view":"fakdetail"}]})"},
    {"relation with values", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"IDKONTRAHENTA","values":["1"]}]})"},
    {"empty filter element", "kontrahenci", 101, R"({"filters":[{"op":"eq","values":["1"]}]})"},
    {"condition and group at once", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","and":[{"column":"ID","op":"eq","values":["1"]}]}]})"},
    {"and and or at once", "kontrahenci", 101,
     R"({"filters":[{"and":[{"column":"ID","op":"eq","values":["1"]}],"or":[{"column":"ID","op":"eq","values":["2"]}]}]})"},
    {"aggregate without func", "kontrahenci", 101, R"({"aggregates":[{"column":"ID"}]})"},
    {"unknown aggregate", "kontrahenci", 101, R"({"aggregates":[{"func":"median","column":"ID"}]})"},
    {"having without alias", "kontrahenci", 101, R"({"aggregates":[{"func":"count"}],"having":[{"op":"gt"}]})"},
    {"having without op", "kontrahenci", 101, R"({"aggregates":[{"func":"count"}],"having":[{"alias":"x"}]})"},
    {"unknown having operator", "kontrahenci", 101,
     R"({"aggregates":[{"func":"count"}],"having":[{"alias":"COUNTROWS","op":"between","values":["1"]}]})"},
    {"sort with column and alias", "kontrahenci", 101, R"({"sort":[{"column":"ID","alias":"X"}]})"},
    {"sort with neither", "kontrahenci", 101, R"({"sort":[{"direction":"desc"}]})"},
    // Compiler errors.
    {"view the operator may not use", "fakhead", 101, R"({"columns":["ID"]})"},
    {"missing view", "brak", 101, R"({})"},
    {"having without aggregates", "kontrahenci", 101, R"({"having":[{"alias":"X","op":"eq","values":["1"]}]})"},
    {"file column with aggregates", "ksef", 104, R"({"aggregates":[{"func":"count"}],"_binary":"XML"})"},
    {"file column that is no file", "ksef", 104, R"({"columns":["NAZWAPLIKU"],"_binary":"NAZWAPLIKU"})"},
    {"file column in columns", "ksef", 104, R"({"columns":["XML"]})"},
    {"column that cannot group", "kontrahenci", 101, R"({"columns":["UWAGI"],"aggregates":[{"func":"count"}]})"},
    {"unknown column", "kontrahenci", 101, R"({"columns":["BRAK"]})"},
    {"column behind a right is unknown", "kontrahenci", 101, R"({"columns":["LICZBAFAKTUR"]})"},
    {"filter on a column that is not filterable", "kontrahenci", 101,
     R"({"filters":[{"column":"LINK","op":"eq","values":["x"]}]})"},
    {"no default column accessible", "tajne", 101, R"({})"},
    {"no column accessible", "sejf", 101, R"({})"},
    {"count alias is reserved", "kontrahenci", 101, R"({"aggregates":[{"func":"count","alias":"count"}]})"},
    {"alias taken by a column", "kontrahenci", 101,
     R"({"columns":["MIASTO"],"aggregates":[{"func":"count","alias":"miasto"}]})"},
    {"count distinct without column", "kontrahenci", 101, R"({"aggregates":[{"func":"count","distinct":true}]})"},
    {"sum without column", "kontrahenci", 101, R"({"aggregates":[{"func":"sum"}]})"},
    {"sum of text", "kontrahenci", 101, R"({"aggregates":[{"func":"sum","column":"MIASTO"}]})"},
    {"avg of a date", "kontrahenci", 101, R"({"aggregates":[{"func":"avg","column":"DATAWPISU"}]})"},
    {"max of a memo", "kontrahenci", 101, R"({"aggregates":[{"func":"max","column":"UWAGI"}]})"},
    {"operator outside the allowed set", "kontrahenci", 101,
     R"({"filters":[{"column":"SZUKAJ","op":"eq","values":["x"]}]})"},
    {"predicate with another operator", "kontrahenci", 101,
     R"({"filters":[{"column":"IDTYPUFAKTURY","op":"ne","values":["1"]}]})"},
    {"relation with a blank view", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":" ","on":"IDKONTRAHENTA"}]})"},
    {"relation with a blank on", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":""}]})"},
    {"relation to a missing view", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"brak","on":"ID"}]})"},
    {"relation to a forbidden view", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"fakhead","on":"IDKONTRAHENTA"}]})"},
    {"relation to the same view", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"notexists","view":"KONTRAHENCI","on":"ID"}]})"},
    {"relation on a missing column", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"BRAK"}]})"},
    {"nested relation", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"IDKONTRAHENTA",
         "filters":[{"column":"IDHEAD","op":"exists","view":"fakhead","on":"ID"}]}]})"},
    {"error inside a relation", "kontrahenci", 101,
     R"({"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"IDKONTRAHENTA",
         "filters":[{"column":"BRAK","op":"eq","values":["1"]}]}]})"},
    {"having on a view column", "fakdetail", 101,
     R"({"aggregates":[{"func":"count"}],"having":[{"alias":"NETTO","op":"eq","values":["1"]}]})"},
    {"having on an unknown alias", "fakdetail", 101,
     R"({"aggregates":[{"func":"count"}],"having":[{"alias":"SUMA","op":"eq","values":["1"]}]})"},
    {"having with contains", "fakdetail", 101,
     R"({"aggregates":[{"func":"count"}],"having":[{"alias":"COUNTROWS","op":"contains","values":["1"]}]})"},
    {"having without values", "fakdetail", 101,
     R"({"aggregates":[{"func":"count"}],"having":[{"alias":"COUNTROWS","op":"eq"}]})"},
    {"having with two values", "fakdetail", 101,
     R"({"aggregates":[{"func":"count"}],"having":[{"alias":"COUNTROWS","op":"gte","values":["1","2"]}]})"},
    {"sort on an unknown alias", "fakdetail", 101, R"({"aggregates":[{"func":"count"}],"sort":[{"alias":"SUMA"}]})"},
    {"sort on a column that does not group", "fakdetail", 101,
     R"({"columns":["IDTOWARU"],"aggregates":[{"func":"count"}],"sort":[{"column":"NETTO"}]})"},
    {"sort on a grouping column that does not sort", "kontrahenci", 101,
     R"({"columns":["PROWADZACY"],"aggregates":[{"func":"count"}],"sort":[{"column":"PROWADZACY"}]})"},
    {"sort on an alias without aggregates", "kontrahenci", 101, R"({"sort":[{"alias":"X"}]})"},
};

// Texts of the data layer are in Windows-1250, while the golden file and the failure messages are
// written in UTF-8.
std::string Utf8(const AnsiString& text) { return Win1250ToUtf8(text); }

// The rows of the seeded database are part of the golden text, so a change to the seed data
// changes the expected file too.
class AIDataQueries : public testing::SeededSuite {};

// The test views through the catalogue, so the key aliases are in place too.
void RegisterCatalogue(TAIDataViewRegistry& registry) {
    // This step turns tagged name columns into SQL that fits the operator's settings. The other
    // tests in this file register the views directly and so do without it and without the key
    // aliases.
    registry.SetGlobalPrepareProc(AIDataPrepareNames);
    TAIDataCatalogueState state;
    const TAIDataViewUnit units[] = {testing::RegisterTestViews};
    EnsureViewsRegistered(registry, units, state);
}

// Writes one block of the golden text. The layout is part of the expected file: a changed label or
// blank line here makes the comparison fail for the whole table.
std::string Describe(const QueryCase& c, const Compiled& compiled, const std::string& rows) {
    std::ostringstream out;
    out << "== " << c.name << "\n" << c.view << " as " << c.operator_id << ": " << c.json << "\n";
    // An error ends the block, since there is no query to describe below.
    if (!compiled.query) {
        out << "-- error\n" << Utf8(compiled.error) << "\n\n";
        return out.str();
    }
    // The statement that runs, the one meant for display and the one with its values filled in are
    // all recorded, so a change to any of the three shows up in the golden file.
    out << "-- sql\n" << Utf8(compiled.query->sql) << "\n-- display\n" << Utf8(compiled.query->display_sql) << "\n";
    out << "-- params\n";
    // Parameters appear in the order in which the query holds them, with their field type, so both
    // the numbering and the binding type of each value are pinned down.
    for (const auto& p : compiled.query->params) out << p.name << " " << p.field_type << " " << Utf8(p.value) << "\n";
    out << "-- with values\n" << Utf8(compiled.query->SQLWithValues()) << "\n-- out\n";
    // The aggregate's function is printed only where the aggregate mark is set, because it has no
    // meaning for a plain column.
    for (const auto& col : compiled.query->out_columns)
        out << col.name << " " << col.field_type << (col.aggregate ? " agg " + Utf8(AIDataAggName(col.func)) : "")
            << "\n";
    out << "-- rows\n" << rows << "\n";
    return out.str();
}

// Compiles the cases in table order and runs each one that compiled, except for the file column.
// Everything goes into a single text, so adding or moving a case means that the golden file has to
// change with it.
TEST_F(AIDataQueries, GoldenQueries) {
    TAIDataViewRegistry registry;
    RegisterCatalogue(registry);
    std::map<int, IKontekstOperatoraPtr> operators;
    std::string text;
    for (const auto& c : kQueryCases) {
        SCOPED_TRACE(c.name);
        // operator[] puts an empty pointer into the map at the first use of an id, and the next
        // line fills it. Each operator is thus loaded once, however many cases use it.
        auto& context = operators[c.operator_id];
        if (!context) context = Operator(c.operator_id);
        Compiled compiled = Compile(registry, c.view, *context, c.json);
        std::string rows;
        // Cases with a file column are recognised by their JSON. Their SQL is recorded but not
        // run, because such a query is meant for saving files and not for listing rows.
        if (compiled.query && Trim(std::string(c.json)).find("_binary") == std::string::npos) {
            std::vector<TStringList> result;
            AnsiString error;
            // EXPECT and not ASSERT, so a statement that the database refuses still leaves its
            // block in the text and the remaining cases run.
            EXPECT_TRUE(AIDataExecQuery(*compiled.query, result, error)) << Utf8(error) << "\n" << compiled.query->sql;
            // The row count comes first, which keeps an empty result visible. NULL and empty
            // fields have no entry in a row, so lines of one case may differ in length.
            rows = std::to_string(result.size()) + "\n";
            for (const auto& row : result) rows += Utf8(row.CommaText()) + "\n";
        } else if (compiled.query) {
            rows = "(file column: not run)\n";
        }
        text += Describe(c, compiled, rows);
    }
    // Compared once after the loop, so a single failure covers the differences of all cases.
    EXPECT_TRUE(test::MatchesGolden("ai_data_queries.txt", text));
}

// Spells out the SQL of the first three cases. The operator's row rules are inserted from
// SQLPrivileges::Where, so the test pins down where a rule stands in the statement and not how it
// is worded.
TEST_F(AIDataQueries, WorkedExamplesAreExact) {
    TAIDataViewRegistry registry;
    testing::RegisterTestViews(registry);
    auto a = Operator(101);
    // Rule 25 restricts contractors under the alias KH, rule 3 the invoice items under FD. The
    // aliases passed here must be those of the compiled SQL, or the texts won't match.
    AnsiString rule25 = SQLPrivileges::Where(25, *a, "KH", 0);
    AnsiString rule3 = SQLPrivileges::Where(3, *a, "FD", 0);
    // Taken by position, as are entries 1 and 2 below, so these three cases must stay at the head
    // of the table.
    Compiled first = Compile(registry, "kontrahenci", *a, kQueryCases[0].json);
    ASSERT_TRUE(first.query) << Utf8(first.error);
    // The join to SLOWNIK is there because MIASTO needs it, while the view's other joins are left
    // out. The limit of 20 becomes FIRST 20, and contains becomes LIKE with an explicit escape
    // character, so that wildcards in a value can be taken literally.
    EXPECT_EQ(
        "SELECT FIRST 20 KH.PELNANAZWA AS PELNANAZWA, S1.NAZWA AS MIASTO FROM KONTRAHENT KH LEFT JOIN SLOWNIK "
        "S1 ON S1.ID = KH.IDMIASTO WHERE (KH.USUNIETY = 0) AND (" +
            rule25 + ") AND (S1.NAZWA LIKE :P0 ESCAPE '\\') ORDER BY KH.PELNANAZWA DESC",
        first.query->sql);
    ASSERT_EQ(1u, first.query->params.size());
    // The JSON says "kraków". The value is put into upper case, the ó included, and set between
    // percent signs; the SQL itself holds nothing but :P0.
    EXPECT_EQ("%KRAKÓW%"_w, first.query->params[0].value);
    Compiled counted = Compile(registry, "kontrahenci", *a, kQueryCases[1].json);
    ASSERT_TRUE(counted.query) << Utf8(counted.error);
    // Grouping and sorting go by output position: MIASTO is column 1 and the count is column 2,
    // hence GROUP BY 1 and ORDER BY 2 DESC. The JSON gives the count no alias, so it gets the name
    // COUNTROWS, and the sort refers to it by that name.
    EXPECT_EQ(
        "SELECT FIRST 20 S1.NAZWA AS MIASTO, COUNT(*) AS COUNTROWS FROM KONTRAHENT KH LEFT JOIN SLOWNIK S1 ON "
        "S1.ID = KH.IDMIASTO WHERE (KH.USUNIETY = 0) AND (" +
            rule25 + ") AND (S1.NAZWA LIKE :P0 ESCAPE '\\') GROUP BY 1 ORDER BY 2 DESC",
        counted.query->sql);
    Compiled second = Compile(registry, "kontrahenci", *a, kQueryCases[2].json);
    ASSERT_TRUE(second.query) << Utf8(second.error);
    // The related view is compiled as a complete query with its own joins, its filter on deleted
    // invoices and its own row rule. Without that rule an operator could learn from the answer
    // about items that he may not see. The S1 prefix keeps the inner parameter names apart from
    // the P0, P1 of the outer query.
    std::string inner =
        "SELECT FH.IDKONTRAHENTA AS IDKONTRAHENTA FROM FAKDETAIL FD JOIN FAKHEAD FH ON FH.ID = FD.IDHEAD JOIN "
        "KONTRAHENT K ON K.ID = FH.IDKONTRAHENTA WHERE (FH.USUNIETY = 0) AND (" +
        rule3 + ") AND (FD.IDTOWARU IN (:S1P0))";
    // The inner query becomes the derived table SQ1, tied to the outer row by SQ1.IDKONTRAHENTA =
    // KH.ID. The JSON asks for no sort, so the view's own order by DATAWPISU applies, and with no
    // limit there is no FIRST.
    EXPECT_EQ("SELECT KH.PELNANAZWA AS PELNANAZWA FROM KONTRAHENT KH WHERE (KH.USUNIETY = 0) AND (" + rule25 +
                  ") AND (NOT EXISTS (SELECT 1 FROM (" + inner +
                  ") SQ1 WHERE SQ1.IDKONTRAHENTA = KH.ID)) ORDER BY KH.DATAWPISU DESC",
              second.query->sql);
    // The only value of the whole statement sits inside the relation. It stays text here and
    // carries type 3, so it is turned into an integer when it is bound.
    ASSERT_EQ(1u, second.query->params.size());
    EXPECT_EQ("S1P0", second.query->params[0].name);
    EXPECT_EQ("123", second.query->params[0].value);
    EXPECT_EQ(3, second.query->params[0].field_type);
}

// Hostile texts in every place the model writes: either the SQL is the same as a benign twin's
// (the text only ever travels as a parameter value) or the answer is an error text.
TEST_F(AIDataQueries, HostileTextsNeverReachTheSql) {
    TAIDataViewRegistry registry;
    testing::RegisterTestViews(registry);
    // The administrator is used so that a refusal comes from the text itself and not from a
    // missing right.
    auto admin = Operator(104);
    // Quotes, comment signs, a wildcard, a very long value, Polish letters and a backslash before
    // a quote: each could upset a different step between the JSON and the statement.
    const std::string kHostile[] = {"x' OR '1'='1",         "x\"; DROP TABLE KONTRAHENT; --",
                                    "x /* c */ --",         "100%",
                                    std::string(4000, 'Q'), "zażółć gęślą jaźń",
                                    "x\\' || (SELECT 1)"};
    struct Template {
        const char* name;
        const char* json;  // $ is the hostile text, escaped for JSON
        bool same_sql;     // false: an error text is expected
    };
    const Template kTemplates[] = {
        {"value", R"({"columns":["ID"],"filters":[{"column":"SKROTNAZWY","op":"eq","values":["$"]}]})", true},
        {"contains value", R"({"columns":["ID"],"filters":[{"column":"SZUKAJ","op":"contains","values":["$"]}]})",
         true},
        {"in values", R"({"columns":["ID"],"filters":[{"column":"ID","op":"in","values":["1","$"]}]})", true},
        {"predicate value", R"({"columns":["ID"],"filters":[{"column":"IDTYPUFAKTURY","op":"eq","values":["$"]}]})",
         true},
        {"relation value",
         R"({"columns":["ID"],"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"IDKONTRAHENTA","filters":[{"column":"NAZWA","op":"eq","values":["$"]}]}]})",
         true},
        {"having value",
         R"({"columns":["MIASTO"],"aggregates":[{"func":"count"}],"having":[{"alias":"COUNTROWS","op":"eq","values":["$"]}]})",
         true},
        {"column key", R"({"columns":["$"]})", false},
        {"filter key", R"({"columns":["ID"],"filters":[{"column":"$","op":"eq","values":["1"]}]})", false},
        {"operator", R"({"columns":["ID"],"filters":[{"column":"ID","op":"$","values":["1"]}]})", false},
        {"aggregate column", R"({"aggregates":[{"func":"count","column":"$"}]})", false},
        {"sort column", R"({"columns":["ID"],"sort":[{"column":"$"}]})", false},
        {"sort alias", R"({"aggregates":[{"func":"count"}],"sort":[{"alias":"$"}]})", false},
        {"relation view", R"({"columns":["ID"],"filters":[{"column":"ID","op":"exists","view":"$","on":"ID"}]})",
         false},
        {"relation on", R"({"columns":["ID"],"filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"$"}]})",
         false},
    };
    // Without the escaping, a quote in the hostile text would end the JSON string early and the
    // text would never reach the compiler. Quotes and backslashes are enough, as none of the texts
    // holds a control character.
    auto json_escape = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    // The JSON must contain a $: without one, find gives npos and replace throws
    // std::out_of_range.
    auto fill = [&](const char* json, const std::string& value) {
        std::string text = json;
        text.replace(text.find('$'), 1, json_escape(value));
        return text;
    };
    for (const auto& t : kTemplates) {
        // The twin has "abc" in the same place. Where a value is expected, both statements must be
        // identical, which is only possible if the text is absent from the SQL. For the other
        // templates the twin isn't looked at.
        Compiled benign = Compile(registry, "kontrahenci", *admin, fill(t.json, "abc"));
        for (const auto& hostile : kHostile) {
            // Cut to 40 characters so that the 4000-character text doesn't flood the trace.
            SCOPED_TRACE(std::string(t.name) + ": " + hostile.substr(0, 40));
            Compiled compiled = Compile(registry, "kontrahenci", *admin, fill(t.json, hostile));
            if (t.same_sql) {
                ASSERT_TRUE(benign.query) << Utf8(benign.error);
                ASSERT_TRUE(compiled.query) << Utf8(compiled.error);
                EXPECT_EQ(benign.query->sql, compiled.query->sql);
                // Runs, or fails with the database's text (a value longer than the expression it is
                // compared with); either way the value stays a value.
                std::vector<TStringList> rows;
                AnsiString error;
                // SQL error code -303 is the one database error accepted here. A syntax error
                // would fail the test, since it would mean that the value had changed the
                // statement.
                if (!AIDataExecQuery(*compiled.query, rows, error)) {
                    EXPECT_NE(std::string::npos, error.find("-303")) << Utf8(error);
                }
            } else {
                // Here the text stands where the name of a column, operator, alias or view
                // belongs. Names are looked up among the known ones, so an unknown name has to end
                // as an error and can't be passed through into the SQL.
                EXPECT_FALSE(compiled.query) << compiled.query->sql;
                EXPECT_FALSE(compiled.error.empty());
            }
        }
    }
    // Aliases and sort directions are rewritten to identifiers and ASC/DESC, never copied.
    for (const auto& hostile : kHostile) {
        // This query has no filter. The alias is the model's own word and ends up in the SQL as a
        // name, so it can't travel as a parameter like a value does.
        std::string json = fill(R"({"columns":["MIASTO"],"aggregates":[{"func":"count","alias":"$"}],
            "sort":[{"column":"MIASTO","direction":"$"}]})",
                                hostile);
        Compiled compiled = Compile(registry, "kontrahenci", *admin, json);
        if (!compiled.query) continue;  // a reserved or taken alias is an error text
        const std::string& sql = compiled.query->sql;
        // Aggregates follow the grouping columns in the select list, so the last AS belongs to the
        // count. The alias runs from there to the next blank.
        size_t as = sql.rfind(" AS ");
        std::string alias = sql.substr(as + 4, sql.find(' ', as + 4) - as - 4);
        AnsiString expected = AIDataSanitizeName(Utf8ToWin1250(hostile));
        // The name must be exactly what the sanitising function makes of the text. "100%" leaves
        // nothing, because leading digits are dropped and no letter follows, so the count falls
        // back to COUNTROWS.
        EXPECT_EQ(expected.empty() ? AnsiString("COUNTROWS") : expected, alias);
        // Without filters the statement needs no string literal, so a quote in it could only have
        // come from the hostile text.
        EXPECT_EQ(std::string::npos, sql.find('\''));
    }
}

// Builds the filter nodes and aggregate items by hand, so that the compiler's own checks answer
// instead of the reader's. Nothing is run, so a TestContext is enough and no database is needed.
TEST(AIDataCompilerDirect, ProgrammaticInputOutsideTheReader) {
    TAIDataViewRegistry registry;
    testing::RegisterTestViews(registry);
    testing::TestContext context(1);
    TAIDataView& view = *registry.FindView("kontrahenci");
    AnsiString error;
    std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
    // A group to which no child was added has no condition to write, and the compiler must refuse
    // it.
    filters.push_back(TAIDataFilterNode::CreateGroup(true));
    EXPECT_FALSE(view.CompileQuery({}, filters, {}, 0, 0, context, error, "", {}, {}, ""));
    EXPECT_EQ(AnsiString("Grupa filtrów (and/or) nie może być pusta."_w), error);
    filters.clear();
    // The value has to be added before the move, because afterwards the list owns the node and
    // relation is null. A relation is narrowed by filters inside it, so the compiler rejects a
    // value of its own and says so.
    auto relation = TAIDataFilterNode::CreateRelation("ID", aoExists, "fakdetail", "IDKONTRAHENTA");
    relation->AddValue("1");
    filters.push_back(std::move(relation));
    EXPECT_FALSE(view.CompileQuery({}, filters, {}, 0, 0, context, error, "", {}, {}, ""));
    EXPECT_EQ(AnsiString("Warunek \"exists\" na kolumnie \"ID\" nie przyjmuje \"values\" - powiązanie zawęża się przez "
                         "\"filters\" wewnątrz tego warunku, na kolumnach widoku powiązanego."_w),
              error);
    filters.clear();
    TStringList columns;
    columns.Add("MIASTO");
    // An alias that comes in this way is checked and not rewritten, unlike the aliases from the
    // JSON. The message offers the sanitised form, here ZLA_NAZWA, for the caller to repeat.
    TAIDataAggItem bad{agCount, "", false, AnsiString("zła nazwa"_w)};
    EXPECT_FALSE(view.CompileQuery(columns, filters, {}, 0, 0, context, error, "", {bad}, {}, ""));
    EXPECT_EQ(AnsiString(
                  "Alias agregatu \"zła nazwa\" jest niepoprawny - to nazwa kolumny w SQL, więc dozwolone są WYŁĄCZNIE "
                  "znaki ASCII. Użyj dokładnie: \"ZLA_NAZWA\" i powtórz wywołanie, zmieniając TYLKO tę wartość."_w),
              error);
    // Digits alone sanitise to nothing, so there is no form to offer and the message states the
    // naming rule instead.
    TAIDataAggItem digits{agCount, "", false, "123"};
    EXPECT_FALSE(view.CompileQuery(columns, filters, {}, 0, 0, context, error, "", {digits}, {}, ""));
    EXPECT_EQ(
        AnsiString(
            "Alias agregatu \"123\" jest niepoprawny - to nazwa kolumny w SQL, więc dozwolone są WYŁĄCZNIE znaki "
            "ASCII. Podaj nazwę zaczynającą się od litery a-z/A-Z, złożoną z liter, cyfr i podkreśleń, maksymalnie "
            "31 znaków."_w),
        error);
}

// Output columns keep the order of the select list, grouping columns first and aggregates after
// them, so code that reads by position can rely on it.
TEST(AIDataCompilerDirect, OutputColumnsByPositionInTheirOrder) {
    TAIDataViewRegistry registry;
    testing::RegisterTestViews(registry);
    testing::TestContext context(1);
    TAIDataView& view = *registry.FindView("kontrahenci");
    TStringList columns;
    columns.Add("MIASTO");
    AnsiString error;
    const auto query = view.CompileQuery(columns, {}, {}, 0, 0, context, error, "",
                                         {TAIDataAggItem{agCount, "", false, "ILE"}}, {}, "");
    ASSERT_TRUE(query) << error;
    struct Column {
        const char* name;
        bool aggregate;
    };
    const Column kColumns[] = {{"MIASTO", false}, {"ILE", true}};
    ASSERT_EQ(query->OutColumnCount(), 2);
    for (int i = 0; i < query->OutColumnCount(); ++i) {
        SCOPED_TRACE(kColumns[i].name);
        EXPECT_EQ(query->OutColumns(i).name, kColumns[i].name);
        EXPECT_EQ(query->OutColumns(i).aggregate, kColumns[i].aggregate);
        // The search by name must return the very object that the position gives, not a copy; the
        // pointers are compared, not the contents.
        EXPECT_EQ(query->FindOutColumn(kColumns[i].name), &query->OutColumns(i));
    }
    // Valid positions run from 0 to the count less one. With two columns, 2 and -1 lie just
    // outside on either side, and both must throw.
    EXPECT_THROW(query->OutColumns(2), std::out_of_range);
    EXPECT_THROW(query->OutColumns(-1), std::out_of_range);
}

// Letters lose their Polish marks and go to upper case, and other characters inside the name
// become underscores. In "  12-ab.c" everything before the first letter is dropped and the point
// turns into an underscore, which gives AB_C. The long case is cut from 41 characters to 31, an X
// and 30 times Y.
TEST(AIDataNames, SanitiseAndReservedWords) {
    struct Case {
        std::string in, out;
    };
    const Case kCases[] = {{"Średnia cena", "SREDNIA_CENA"},
                           {"  12-ab.c", "AB_C"},
                           {"żółw", "ZOLW"},
                           {"ŁĄĆĘŃÓŚŹŻ łąćęńóśźż", "LACENOSZZ_LACENOSZZ"},
                           {"x" + std::string(40, 'y'), "X" + std::string(30, 'Y')},
                           {"%$#", ""}};
    // The cases are UTF-8 text, but the function works on Windows-1250, where each Polish letter
    // is a single byte, so the input is converted first.
    for (const auto& c : kCases) EXPECT_EQ(c.out, AIDataSanitizeName(Utf8ToWin1250(c.in))) << c.in;
    // Case and surrounding blanks don't matter, but the whole word has to match, so COUNT_1
    // remains free. Aliases stand unquoted in the SQL, where a reserved word would break the
    // statement.
    EXPECT_TRUE(AIDataIsReservedWord(" count "));
    EXPECT_TRUE(AIDataIsReservedWord("YEAR"));
    EXPECT_FALSE(AIDataIsReservedWord("COUNT_1"));
}

}  // namespace
}  // namespace orvix
