#include "tests/ai/data/TestViews.h"

#include <filesystem>

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {

namespace fs = std::filesystem;

TestContext::TestContext(int operator_id, std::vector<std::string> rights, std::vector<std::string> subs,
                         std::vector<std::string> groups, std::map<std::string, std::string> params)
    : id_(operator_id), params_(std::move(params)) {
    for (const auto& r : rights) rights_.Add(r);
    for (const auto& s : subs) subs_.Add(s);
    for (const auto& g : groups) groups_.Add(g);
}

Variant TestContext::GetParam(std::string_view name) const {
    auto found = params_.find(std::string(name));
    if (found != params_.end()) return Variant(found->second);
    for (const auto& def : C_KONTEKST_PARAMETRY())
        if (def.name == name) return ConvertKontParamDefault(def.kind, def.default_text);
    throw Exception("unknown parameter " + std::string(name));
}

bool TestContext::HasAccess(std::string_view right_code) const {
    return rights_.IndexOf("*") >= 0 || rights_.IndexOf(right_code) >= 0;
}

AnsiString TestContext::ParamSQL(std::string_view name, std::string_view table_alias) const {
    AnsiString text = Trim(VarToStr(GetParam(name)));
    if (text.empty()) return {};
    text = StringReplace(text, "$TAB$", table_alias, rfReplaceAll | rfIgnoreCase);
    text = StringReplace(text, ":IDOPERATORA", IntToStr(id_), rfReplaceAll | rfIgnoreCase);
    return " (" + text + ") ";
}

void RegisterTestViews(TAIDataViewRegistry& registry) {
    {
        TAIDataView& v =
            registry.AddView("kontrahenci", "Kontrahenci", "klient, firma", AnsiString("Kartoteka kontrahentów."_w),
                             "KONTRAHENT", "KH", "KH.USUNIETY = 0", "KH.DATAWPISU DESC", "");
        v.AddTable("SLOWNIK", "S1", "S1.ID = KH.IDMIASTO", false, false, "");
        v.AddTable("OPERATOR", "OM", "OM.ID = KH.IDMANAGERA", false, false, "");
        AddCol(v, {.key = "ID",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Identyfikator kontrahenta."});
        AddCol(v, {.key = "PELNANAZWA",
                   .type = 1,
                   .max_length = 250,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .sql = "KH.PELNANAZWA",
                   .caption = AnsiString("Pełna nazwa"_w),
                   .description = "Nazwa."});
        AddCol(v, {.key = "SKROTNAZWY",
                   .type = 1,
                   .max_length = 30,
                   .flags = "SWOGd",
                   .char_case = "AA",
                   .caption = AnsiString("Skrót nazwy"_w),
                   .description = AnsiString("Skrót."_w)});
        AddCol(v, {.key = "MIASTO",
                   .type = 1,
                   .max_length = 80,
                   .aliases = "S1",
                   .flags = "SWOGD",
                   .char_case = "AA",
                   .sql = "S1.NAZWA",
                   .caption = "Miasto",
                   .description = "Miasto siedziby."});
        AddCol(v, {.key = "NIP",
                   .type = 1,
                   .max_length = 20,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .normalize_func = "FN_UPROSCNIP",
                   .sql = "KH.PROSTYNIP",
                   .caption = "NIP",
                   .description = "NIP."});
        AddCol(v, {.key = "PROWADZACY",
                   .type = 1,
                   .max_length = 121,
                   .aliases = "OM",
                   .flags = "SWoGd",
                   .char_case = "Aa",
                   .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
                   .caption = AnsiString("Prowadzący"_w),
                   .description = "Opiekun."});
        AddCol(v, {.key = "IDMANAGERA",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = AnsiString("ID prowadzącego"_w),
                   .description = "Opiekun (ID)."});
        AddCol(v, {.key = "DATAWPISU",
                   .type = 11,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "Data wpisu",
                   .description = "Kiedy dopisany."});
        AddCol(v, {.key = "UWAGI",
                   .type = 16,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .caption = "Uwagi",
                   .description = "Uwagi."});
        AddCol(v, {.key = "LICZBAFAKTUR",
                   .type = 3,
                   .flags = "SwOGd",
                   .requires_right = "f25",
                   .char_case = "Aa",
                   .sql = "(SELECT COUNT(*) FROM FAKHEAD F WHERE F.IDKONTRAHENTA = KH.ID)",
                   .caption = "Liczba faktur",
                   .description = "Ile faktur."});
        AddCol(v, {.key = "IDTYPUFAKTURY",
                   .type = 3,
                   .flags = "sWogd",
                   .char_case = "Aa",
                   .sql = "EXISTS (SELECT 1 FROM FAKHEAD F WHERE F.IDKONTRAHENTA = KH.ID AND F.IDTYPU = #PARAM# AND "
                          "F.IDOPERATORA <> #PARAM#)",
                   .caption = AnsiString("Ma fakturę typu"_w),
                   .description = "Predykat."});
        AddSearchCol(v, {"PELNANAZWA", "SKROTNAZWY", "MIASTO"}, "AA");
        v.AddLinkColumn("25", "ID");
        v.SetLabelColumn("PELNANAZWA");
        v.SetPermissionWhere(SQLPrivileges::Where, 25, "KH", 0);
        v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
            AIDataCutTextColumn(view, context, "UWAGI", false, "Uwagi.", "KH.UWAGI");
        });
    }
    {
        TAIDataView& v = registry.AddView("fakdetail", "Faktury - pozycje", "pozycja faktury",
                                          AnsiString("Pozycje faktur sprzedaży."_w), "FAKDETAIL", "FD",
                                          "FH.USUNIETY = 0", "FD.ID", "");
        v.AddTable("FAKHEAD", "FH", "FH.ID = FD.IDHEAD", true, true, "");
        AddKontrahentTables(v, "FH", "IDODBIORCY");
        AddEtapTables(v, "FH");
        AddCol(v, {.key = "ID",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Identyfikator pozycji."});
        AddCol(v, {.key = "IDHEAD",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "ID faktury",
                   .description = "Faktura."});
        AddCol(v, {.key = "IDTOWARU",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "ID towaru",
                   .description = "Towar."});
        AddCol(v, {.key = "NAZWA",
                   .type = 1,
                   .max_length = 250,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Nazwa",
                   .description = "Nazwa pozycji."});
        AddCol(v, {.key = "ILOSC",
                   .type = 6,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = AnsiString("Ilość"_w),
                   .description = AnsiString("Ilość."_w)});
        AddCol(v, {.key = "NETTO",
                   .type = 6,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Netto",
                   .description = AnsiString("Wartość netto."_w)});
        AddKontrahentCols(v, "FH", "IDODBIORCY");
        AddEtapCols(v, "FH");
        AddSearchCol(v, {"NAZWA"}, "Aa");
        v.SetPermissionWhere(SQLPrivileges::Where, 3, "FD", 0);
    }
    {
        TAIDataView& v = registry.AddView("fakhead", "Faktury", "faktura", AnsiString("Nagłówki faktur."_w), "FAKHEAD",
                                          "FH", "FH.USUNIETY = 0", "FH.DATADOKUMENTU DESC", "f11");
        AddKontrahentTables(v, "FH", "IDODBIORCY");
        AddEtapTables(v, "FH");
        AddCol(v, {.key = "ID",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Identyfikator faktury."});
        AddCol(v, {.key = "NUMER",
                   .type = 1,
                   .max_length = 50,
                   .flags = "SWOGD",
                   .char_case = "AA",
                   .sql = "FH.NUMER_STR",
                   .caption = "Numer",
                   .description = "Numer faktury."});
        AddCol(v, {.key = "IDTYPU",
                   .type = 3,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "Typ",
                   .description = AnsiString("2 sprzedaż, 1 zakup."_w)});
        AddCol(v, {.key = "DATADOKUMENTU",
                   .type = 11,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Data",
                   .description = "Data dokumentu."});
        AddCol(v, {.key = "NETTO",
                   .type = 6,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "Netto",
                   .description = "Netto."});
        AddKontrahentCols(v, "FH", "IDODBIORCY");
        AddEtapCols(v, "FH");
        AddSearchCol(v, {"NUMER", "KONTRAHENTPELNANAZWA"}, "AA");
        v.AddLinkColumn("4", "ID");
        v.SetLabelColumn("NUMER");
        v.SetPermissionWhere(SQLPrivileges::Where, 4, "FH", 0);
    }
    {
        TAIDataView& v =
            registry.AddView("ksef", "KSeF", "e-faktura", "Dokumenty KSeF.", "KSEF", "KS", "", "KS.ID", "");
        v.AddTable("KONTRAHENT", "KH", "KH.ID = KS.IDKONTRAHENTA", false, false, "");
        v.AddTable("KONTRAHENT", "KO", "KO.ID = KS.IDODBIORCY", false, false, "");
        v.AddTable("KONTRAHENT", "KP", "KP.ID = KS.IDKONTRAHENTAPOWIAZANEGO", false, false, "");
        v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = KS.IDETAPU", false, false, "");
        v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
        v.AddTable("FAKHEAD", "FH", "FH.NUMERKSEF = KS.NUMERKSEF", false, false, "");
        AddCol(v, {.key = "ID",
                   .type = 3,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Identyfikator."});
        AddCol(v, {.key = "NUMERKSEF",
                   .type = 1,
                   .max_length = 50,
                   .flags = "SWOGD",
                   .char_case = "AA",
                   .caption = "Numer KSeF",
                   .description = "Numer."});
        AddCol(v, {.key = "NAZWAPLIKU",
                   .type = 1,
                   .max_length = 250,
                   .flags = "SWOGd",
                   .char_case = "Aa",
                   .caption = "Plik",
                   .description = "Nazwa pliku."});
        AddCol(v, {.key = "XML",
                   .type = 15,
                   .flags = "SWogd",
                   .char_case = "Aa",
                   .caption = "XML",
                   .description = AnsiString("Treść."_w)});
        v.SetBinary("XML", "NAZWAPLIKU", "");
        AddSearchCol(v, {"NUMERKSEF"}, "AA");
        v.SetPermissionWhere(SQLPrivileges::Where, 127, "KS", 0);
    }
    {
        // Default columns behind a right the seeded operators lack, and a view of such columns only.
        TAIDataView& v = registry.AddView("tajne", "Tajne", "t", "Tajne.", "KONTRAHENT", "KH", "", "", "");
        AddCol(v, {.key = "ID", .type = 3, .flags = "SWOGd", .char_case = "Aa", .caption = "ID", .description = "Id."});
        AddCol(v, {.key = "NIP",
                   .type = 1,
                   .max_length = 20,
                   .flags = "SWOGD",
                   .requires_right = "x1",
                   .char_case = "Aa",
                   .caption = "NIP",
                   .description = "NIP."});
        TAIDataView& w = registry.AddView("sejf", "Sejf", "s", "Sejf.", "KONTRAHENT", "KH", "", "", "");
        AddCol(w, {.key = "NIP",
                   .type = 1,
                   .max_length = 20,
                   .flags = "SWOGD",
                   .requires_right = "x1",
                   .char_case = "Aa",
                   .caption = "NIP",
                   .description = "NIP."});
    }
}

SeededDatabase::SeededDatabase() : path_(UniquePath("aidata")) {
    fs::copy_file(ORVIX_AIDATA_TEMPLATE, path_, fs::copy_options::overwrite_existing);
}

SeededDatabase::~SeededDatabase() {
    std::error_code ec;
    fs::remove(path_, ec);
}

std::unique_ptr<db::Database> SeededDatabase::Connect() const {
    db::DatabaseParams params;
    params.user_name = "SYSDBA";
    params.password = "masterkey";
    auto database = std::make_unique<db::Database>(path_, params);
    database->Connect();
    return database;
}

SeededDatabase* SeededSuite::file_ = nullptr;

void SeededSuite::SetUpTestSuite() { file_ = new SeededDatabase(); }

void SeededSuite::TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
}

void SeededSuite::SetUp() {
    database_ = file_->Connect();
    IBThreadDB_Register(database_.get());
}

void SeededSuite::TearDown() {
    IBThreadDB_Unregister();
    database_.reset();
}

IKontekstOperatoraPtr SeededSuite::Operator(int id) { return UtworzKontekstOperatora(id); }

std::vector<int> SeededSuite::Ids(const std::string& sql) {
    std::vector<int> ids;
    db::Transaction transaction(DB(), db::Transaction::ReadCommitted(true));
    transaction.StartTransaction();
    db::Statement statement(DB(), transaction, sql);
    for (statement.ExecQuery(); !statement.Eof(); statement.Next()) ids.push_back(statement.Fields(0).AsInteger());
    transaction.Commit();
    return ids;
}

}  // namespace orvix::testing
