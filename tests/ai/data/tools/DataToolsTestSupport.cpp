#include "tests/ai/data/tools/DataToolsTestSupport.h"

#include "ai/data/AIDataViewHelpers.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/PathMap.h"

namespace orvix::testing {

namespace {

void RegisterToolViews(TAIDataViewRegistry& registry) {
    {
        TAIDataView& v =
            registry.AddView("firmy", "Firmy", "firma", "Firmy.", "KONTRAHENT", "KH", "KH.USUNIETY = 0", "KH.ID", "");
        AddCol(v, {.key = "ID", .type = 3, .flags = "SWOGD", .char_case = "Aa", .caption = "ID", .description = "Id."});
        AddCol(v, {.key = "PELNANAZWA",
                   .type = 1,
                   .max_length = 250,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Nazwa",
                   .description = "Nazwa."});
        AddCol(v, {.key = "NIP",
                   .type = 1,
                   .max_length = 20,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "NIP",
                   .description = "NIP."});
        // Fails when read for a row whose short name is no number: an error at execution.
        AddCol(v, {.key = "ZLY",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .sql = "CAST(KH.SKROTNAZWY AS INTEGER)",
                   .caption = "Zly",
                   .description = "Zly."});
        AddSearchCol(v, {"PELNANAZWA", "NIP"}, "Aa");
    }
    {
        TAIDataView& v = registry.AddView("typy", "Typy", "t", "Typy.", "KONTRAHENT", "KH", "", "KH.ID", "");
        AddCol(v, {.key = "ID", .type = 3, .flags = "SWOGD", .char_case = "Aa", .caption = "ID", .description = "Id."});
        AddCol(v, {.key = "PUSTY",
                   .type = 1,
                   .max_length = 5,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "CAST('' AS VARCHAR(5))",
                   .caption = "Pusty"});
        AddCol(v, {.key = "TEKSTINT",
                   .type = 3,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "'abc'",
                   .caption = "Tekst",
                   .description = "Liczba z tekstem.",
                   .allowed_values = "1=jeden,x=zły,2"_w});
        AddCol(v, {.key = "PRZECINEK",
                   .type = 6,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "'1,5'",
                   .caption = "Przecinek",
                   .description = "Ułamek."_w,
                   .allowed_values = "1.5=półtora,2"_w});
        AddCol(v, {.key = "PRAWDA",
                   .type = 5,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "'TRUE'",
                   .caption = "Prawda",
                   .description = "Tak.",
                   .allowed_values = "1=tak,0=nie"});
        AddCol(v, {.key = "FALSZ",
                   .type = 5,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "'0'",
                   .caption = "Falsz",
                   .description = "Nie."});
        AddCol(v, {.key = "DATAWPISU",
                   .type = 11,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Data",
                   .description = "Data."});
        AddCol(v, {.key = "NIEMA",
                   .type = 3,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "CAST(NULL AS INTEGER)",
                   .caption = "Nic",
                   .description = "Zawsze NULL."});
        AddCol(v, {.key = "STATUS",
                   .type = 1,
                   .max_length = 1,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "'A'",
                   .caption = "Status",
                   .allowed_values = "A=aktywny, B ,,"});
        AddCol(v, {.key = "DLUGI",
                   .type = 1,
                   .max_length = 10000,
                   .flags = "SwOGd",
                   .char_case = "Aa",
                   .sql = "CAST(RPAD(KH.SKROTNAZWY, 10000, 'x') AS VARCHAR(10000))",
                   .caption = "Długi"_w,
                   .description = "Długi tekst."_w});
    }
    {
        TAIDataView& v =
            registry.AddView("zalaczniki", "Załączniki"_w, "plik", "Pliki.", "ZALACZNIKI", "Z", "", "Z.ID", "");
        AddCol(v, {.key = "ID", .type = 3, .flags = "SWOGD", .char_case = "Aa", .caption = "ID", .description = "Id."});
        AddCol(v, {.key = "NAZWA",
                   .type = 1,
                   .max_length = 1000,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Nazwa",
                   .description = "Nazwa albo ścieżka."_w});
        AddCol(v, {.key = "SCIEZKA",
                   .type = 1,
                   .max_length = 1000,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .sql = "CASE WHEN Z.TYPZALACZNIKA = 1 THEN Z.NAZWA END",
                   .caption = "Link",
                   .description = "Ścieżka linku."_w});
        AddCol(v, {.key = "PLIK",
                   .type = 15,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .sql = "Z.ZALACZNIK",
                   .caption = "Plik",
                   .description = "Treść."_w});
        v.SetBinary("PLIK", "NAZWA", "");
        v.SetBinaryLink("PLIK", "SCIEZKA");
        v.SetExportRight("zal1");
    }
    {
        TAIDataView& v = registry.AddView("zlezal", "Złe"_w, "z", "Złe."_w, "ZALACZNIKI", "Z", "", "Z.ID", "");
        AddCol(v, {.key = "ID", .type = 3, .flags = "SWOGD", .char_case = "Aa", .caption = "ID", .description = "Id."});
        AddCol(v, {.key = "NAZWA",
                   .type = 1,
                   .max_length = 1000,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Nazwa",
                   .description = "Nazwa."});
        AddCol(v, {.key = "NUMER",
                   .type = 3,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "Z.ID",
                   .caption = "Numer",
                   .description = "Numer."});
        AddCol(v, {.key = "PLIK",
                   .type = 15,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .sql = "Z.ZALACZNIK",
                   .caption = "Plik",
                   .description = "Plik."});
        v.SetBinary("PLIK", "NAZWA", ".bin");
        // A definition gone wrong after the checks: the file-name column no longer exists.
        v.FindColumn("PLIK")->file_name_column = "BRAK";
    }
}

}  // namespace

TAIDataViewRegistry& ToolTestViews() {
    static TAIDataViewRegistry* registry = [] {
        auto* made = new TAIDataViewRegistry();
        RegisterTestViews(*made);
        RegisterToolViews(*made);
        return made;
    }();
    return *registry;
}

std::string ToolOutcome::Json(const std::string& member) const {
    const TlkJSONobject* result = Result();
    const TlkJSONbase* value = result != nullptr ? result->FieldByName(Win1250ToWide(member)) : nullptr;
    return value != nullptr ? std::string(TlkJSON::AsString(value)) : "<none>";
}

std::string ToolOutcome::Str(const std::string& member) const {
    const TlkJSONobject* result = Result();
    const TlkJSONbase* value = result != nullptr ? result->FieldByName(Win1250ToWide(member)) : nullptr;
    if (value == nullptr || value->SelfType() != jsString) return {};
    return WideToUtf8(static_cast<const TlkJSONstring*>(value)->Value());
}

const TlkJSONobject* ToolOutcome::Result() const {
    if (!tree || tree->SelfType() != jsObject) return nullptr;
    const TlkJSONbase* result = static_cast<const TlkJSONobject*>(tree.get())->FieldByName(u"result");
    return result != nullptr && result->SelfType() == jsObject ? static_cast<const TlkJSONobject*>(result) : nullptr;
}

ToolOutcome DataToolsSuite::Outcome(const AnsiString& text, bool is_error) {
    ToolOutcome outcome;
    outcome.is_error = is_error;
    outcome.text = Win1250ToUtf8(text);
    if (!is_error) outcome.tree = TlkJSON::ParseJsonUtf8(outcome.text);
    return outcome;
}

void DataToolsSuite::SetUp() {
    SeededSuite::SetUp();
    PathMap::Default().Add("C:\\Zal", share.path.string());
    // Attachments: in the database, a path as the name, an empty one, and links of every kind.
    const std::string upsert =
        "UPDATE OR INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (?, ?, ?, ?) MATCHING (ID)";
    const struct {
        const char* id;
        std::string name;
        std::string content;  // "<null>" for NULL
        const char* type;
    } rows[] = {
        {"200", std::string("Umowa zażółć.pdf"_w), std::string("%PDF-1\0\x01\xff koniec", 16), "0"},
        {"201", "C:\\Dokumenty\\raport.txt", "raport pierwszy", "0"},
        {"202", "pusty.bin", "<null>", "0"},
        {"203", "http://example.com/a.pdf", "<null>", "1"},
        {"204", "C:\\Zal\\katalog\\", "<null>", "1"},
        {"205", "C:\\Zal\\katalog", "<null>", "1"},
        {"206", "C:\\Zal\\brak.txt", "<null>", "1"},
        {"207", "D:\\Inne\\plik.txt", "<null>", "1"},
        {"208", "C:\\Zal\\wyjscie.txt", "<null>", "1"},
        {"209", "C:\\Zal\\pusty.txt", "<null>", "1"},
        {"210", "C:\\Zal\\dane.txt", "<null>", "1"},
        {"211", "/etc/hostname", "<null>", "1"},
        {"212", "C:\\Zal\\..\\poza.txt", "<null>", "1"},
        {"213", "MAILTO:kto@example.com", "<null>", "1"},
        {"214", "raport.txt", "raport drugi", "0"},
        {"215", "www.example.com", "<null>", "1"},
    };
    for (const auto& row : rows) Exec(upsert, {row.id, row.name, row.content, row.type});
}

void DataToolsSuite::TearDown() {
    PathMap::Default().Clear();
    SeededSuite::TearDown();
}

ToolOutcome DataToolsSuite::Run(TAITool& tool, int operator_id, const std::string& args, bool expose_paths) {
    tool.SetCallContext(operator_id, -1, expose_paths, false, work_dir.path.string());
    AnsiString text, image;
    bool is_error = false;
    tool.RunTool(Utf8ToWin1250(args), text, image, is_error);
    return Outcome(text, is_error);
}

void DataToolsSuite::Exec(const std::string& sql, const std::vector<std::string>& params) {
    db::Transaction transaction(DB(), db::Transaction::ReadCommitted(false));
    transaction.StartTransaction();
    std::string text = sql;
    std::vector<std::string> names;
    for (size_t at = 0, n = 0; (at = text.find('?', at)) != std::string::npos; ++n) {
        names.push_back("P" + std::to_string(n));
        text.replace(at, 1, ":" + names.back());
    }
    db::Statement statement(DB(), transaction, text);
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i] == "<null>")
            statement.ParamByName(names[i]).SetNull();
        else
            statement.ParamByName(names[i]).SetString(params[i]);
    }
    statement.ExecQuery();
    statement.Close();
    transaction.Commit();
}

void DataToolsSuite::SetShowSQL(int operator_id, bool on) {
    Exec("DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_AI_DATA_SHOWSQL' AND IDOPERATORA = " + std::to_string(operator_id));
    if (on)
        Exec("INSERT INTO PARAMETRY (NAME, WARTINTEGER, IDOPERATORA) VALUES ('C_KNF_AI_DATA_SHOWSQL', 1, " +
             std::to_string(operator_id) + ")");
}

}  // namespace orvix::testing
