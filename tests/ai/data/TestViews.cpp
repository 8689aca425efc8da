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
        AddCol(v, "ID", 3, 0, "", "SWOGd", "", "Aa", "", "", "ID", "Identyfikator kontrahenta.");
        AddCol(v, "PELNANAZWA", 1, 250, "", "SWOGD", "", "Aa", "", "KH.PELNANAZWA", AnsiString("Pełna nazwa"_w),
               "Nazwa.");
        AddCol(v, "SKROTNAZWY", 1, 30, "", "SWOGd", "", "AA", "", "", AnsiString("Skrót nazwy"_w),
               AnsiString("Skrót."_w));
        AddCol(v, "MIASTO", 1, 80, "S1", "SWOGD", "", "AA", "", "S1.NAZWA", "Miasto", "Miasto siedziby.");
        AddCol(v, "NIP", 1, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNIP", "KH.PROSTYNIP", "NIP", "NIP.");
        AddCol(v, "PROWADZACY", 1, 121, "OM", "SWoGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
               AnsiString("Prowadzący"_w), "Opiekun.");
        AddCol(v, "IDMANAGERA", 3, 0, "", "SWOGd", "", "Aa", "", "", AnsiString("ID prowadzącego"_w), "Opiekun (ID).");
        AddCol(v, "DATAWPISU", 11, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu", "Kiedy dopisany.");
        AddCol(v, "UWAGI", 16, 0, "", "SWogd", "", "Aa", "", "", "Uwagi", "Uwagi.");
        AddCol(v, "LICZBAFAKTUR", 3, 0, "", "SwOGd", "f25", "Aa", "",
               "(SELECT COUNT(*) FROM FAKHEAD F WHERE F.IDKONTRAHENTA = KH.ID)", "Liczba faktur", "Ile faktur.");
        AddCol(v, "IDTYPUFAKTURY", 3, 0, "", "sWogd", "", "Aa", "",
               "EXISTS (SELECT 1 FROM FAKHEAD F WHERE F.IDKONTRAHENTA = KH.ID AND F.IDTYPU = #PARAM# AND "
               "F.IDOPERATORA <> #PARAM#)",
               AnsiString("Ma fakturę typu"_w), "Predykat.");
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
        AddCol(v, "ID", 3, 0, "", "SWOGd", "", "Aa", "", "", "ID", "Identyfikator pozycji.");
        AddCol(v, "IDHEAD", 3, 0, "", "SWOGd", "", "Aa", "", "", "ID faktury", "Faktura.");
        AddCol(v, "IDTOWARU", 3, 0, "", "SWOGd", "", "Aa", "", "", "ID towaru", "Towar.");
        AddCol(v, "NAZWA", 1, 250, "", "SWOGD", "", "Aa", "", "", "Nazwa", "Nazwa pozycji.");
        AddCol(v, "ILOSC", 6, 0, "", "SWOGD", "", "Aa", "", "", AnsiString("Ilość"_w), AnsiString("Ilość."_w));
        AddCol(v, "NETTO", 6, 0, "", "SWOGD", "", "Aa", "", "", "Netto", AnsiString("Wartość netto."_w));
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
        AddCol(v, "ID", 3, 0, "", "SWOGd", "", "Aa", "", "", "ID", "Identyfikator faktury.");
        AddCol(v, "NUMER", 1, 50, "", "SWOGD", "", "AA", "", "FH.NUMER_STR", "Numer", "Numer faktury.");
        AddCol(v, "IDTYPU", 3, 0, "", "SWOGd", "", "Aa", "", "", "Typ", AnsiString("2 sprzedaż, 1 zakup."_w));
        AddCol(v, "DATADOKUMENTU", 11, 0, "", "SWOGD", "", "Aa", "", "", "Data", "Data dokumentu.");
        AddCol(v, "NETTO", 6, 0, "", "SWOGD", "", "Aa", "", "", "Netto", "Netto.");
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
        AddCol(v, "ID", 3, 0, "", "SWOGD", "", "Aa", "", "", "ID", "Identyfikator.");
        AddCol(v, "NUMERKSEF", 1, 50, "", "SWOGD", "", "AA", "", "", "Numer KSeF", "Numer.");
        AddCol(v, "NAZWAPLIKU", 1, 250, "", "SWOGd", "", "Aa", "", "", "Plik", "Nazwa pliku.");
        AddCol(v, "XML", 15, 0, "", "SWogd", "", "Aa", "", "", "XML", AnsiString("Treść."_w));
        v.SetBinary("XML", "NAZWAPLIKU", "");
        AddSearchCol(v, {"NUMERKSEF"}, "AA");
        v.SetPermissionWhere(SQLPrivileges::Where, 127, "KS", 0);
    }
    {
        // Default columns behind a right the seeded operators lack, and a view of such columns only.
        TAIDataView& v = registry.AddView("tajne", "Tajne", "t", "Tajne.", "KONTRAHENT", "KH", "", "", "");
        AddCol(v, "ID", 3, 0, "", "SWOGd", "", "Aa", "", "", "ID", "Id.");
        AddCol(v, "NIP", 1, 20, "", "SWOGD", "x1", "Aa", "", "", "NIP", "NIP.");
        TAIDataView& w = registry.AddView("sejf", "Sejf", "s", "Sejf.", "KONTRAHENT", "KH", "", "", "");
        AddCol(w, "NIP", 1, 20, "", "SWOGD", "x1", "Aa", "", "", "NIP", "NIP.");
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
