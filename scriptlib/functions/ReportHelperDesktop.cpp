// The desktop program's functions in the service: no user interface, no logged operator, no
// endpoint server. Each answers at once; "nothing" leaves the result Empty, as the host put it.
#include <string>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "scriptlib/functions/ReportHelperFuncs.h"

namespace orvix::printouts {

namespace {

using Args = std::vector<orvix::Variant>;
using orvix::Variant;

// Both texts are views of static literals. The functions below copy them into a std::string before
// they go into a Variant or an exception, so an argument or an error holds text of its own.
constexpr std::string_view kEndpoints = "Endpointy HTTP działają wyłącznie w Orvix.exe."_w;
constexpr std::string_view kReports = "Edycja wydruków jest dostępna tylko w Orvix."_w;

// The result parameter has no name because it is not touched. A script that reads the result gets
// whatever the host had put there, which is not the same as the Null that another function below
// assigns.
void Nothing(TReportHelper&, script::Engine&, Args&, Variant&) {}
// The message loop has no window here; what it runs for a script is the alerts of its
// database events.
void ProcessMessages(TReportHelper&, script::Engine& host, Args&, Variant&) {
    // Only the engine is used here. The result stays unassigned, as with Nothing, so the call is
    // of use for its side effect alone.
    scriptclasses::DeliverDatabaseEvents(host);
}
void False(TReportHelper&, script::Engine&, Args&, Variant& r) { r = false; }
void Zero(TReportHelper&, script::Engine&, Args&, Variant& r) { r = int32_t{0}; }
void One(TReportHelper&, script::Engine&, Args&, Variant& r) { r = int32_t{1}; }
void MinusOne(TReportHelper&, script::Engine&, Args&, Variant& r) { r = int32_t{-1}; }
// Assigns a text of length zero, so the script gets a string to work with and not the unassigned
// result that Nothing leaves.
void EmptyText(TReportHelper&, script::Engine&, Args&, Variant& r) { r = std::string(); }
// Null is a value set on purpose, distinct from a result left Empty.
void Null(TReportHelper&, script::Engine&, Args&, Variant& r) { r = Variant::Null(); }
// A function that returns False and writes `value` into its var parameter at `index`.
template <size_t index>
void FalseIdMinusOne(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    // The index is a template argument, so each position gives a plain function whose address fits
    // the table; a lambda capturing the index would not convert to a function pointer. Positions
    // count from zero and are not checked, so the script's declaration must have at least index +
    // 1 parameters. With index 0 the first argument becomes -1 and the call returns False.
    a[index] = int32_t{-1};
    r = false;
}
template <size_t index>
void FalseEmptied(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    // Clears the var parameter, so a value the script left in it before the call cannot be taken
    // for a fresh one.
    a[index] = std::string();
    r = false;
}
template <size_t index>
void FalseEndpointError(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    // The reason goes into the var parameter and the call returns normally, so a script that
    // checks the result can go on. RaiseEndpoints is the variant that stops it.
    a[index] = std::string(kEndpoints);
    r = false;
}
template <size_t index>
void FalseReportError(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    a[index] = std::string(kReports);
    r = false;
}
// For functions with no error parameter to fill. The result is never assigned, since control
// leaves by the exception.
[[noreturn]] void RaiseEndpoints(TReportHelper&, script::Engine&, Args&, Variant&) {
    throw script::ScriptError(std::string(kEndpoints));
}

// Pairs each script name with the function that answers it. Shared answers are named functions or
// template instances; an entry that fills several parameters, or has a message of its own, is a
// lambda without captures, which still converts to a plain function pointer. Every index used here
// is a position in the script's parameter list, so a changed declaration must be matched here:
// ReportGet writes its message to the fourth argument, ReportSet to the fifth.
constexpr NamedFunc kDesktop[] = {
    // Selection and editing dialogs.
    {"WybierzDate", False},
    {"WybierzOkres", False},
    {"WybierzOkresSQL", False},
    {"WybierzSQL", False},
    {"WybierzSQLMulti", False},
    {"WybierzZListy", False},
    {"WybierzZListyMulti", False},
    {"WybierzPlik", False},
    {"WybierzPliki", False},
    {"WybierzKatalog", False},
    {"PobierzZeSkanera", FalseEmptied<0>},
    {"WybierzUprawnionych", False},
    {"WybierzKontrahenta", FalseIdMinusOne<0>},
    {"WybierzProjekt", FalseIdMinusOne<0>},
    {"WybierzEtap", FalseIdMinusOne<0>},
    {"WybierzRekord", False},
    {"NazwaRekordu", EmptyText},
    {"Dodaj", False},
    {"Edytuj", False},
    {"Podglad", False},
    {"Rejestr", False},
    {"Formularz", Zero},
    {"FormDataProvider", Zero},
    {"GetDataProvider", Zero},
    {"NowySlownik", MinusOne},
    {"PoprawSlownik", MinusOne},
    {"SprawdzDuplikatyNazwKontrahentow", False},
    {"OfertaJestWariantowa", False},
    {"WybierzWariantOferty", False},
    {"ZmianaStatusuRezerwacji", False},
    {"EdytujInstalacje", Nothing},
    {"EdytujProjekt", Nothing},
    {"EdytujRezerwacje", Nothing},
    {"PodgladZadania", Nothing},
    {"PodgladEtapu", Nothing},
    {"KartotekaKontrahenta", Nothing},
    {"KartotekaProjektu", Nothing},
    {"KartotekaKontrahenta2", Nothing},
    {"KartotekaProjektu2", Nothing},
    {"DodajWiadomosc", Nothing},
    {"DodajZamowienie", Nothing},
    {"OtworzDokument", Nothing},
    {"ClosePreview", Nothing},
    {"UstawOknoModalne", Nothing},
    // Messages and dialogs.
    {"Informacja", Nothing},
    {"Ostrzezenie", Nothing},
    {"Blad", Nothing},
    {"Komunikat", Nothing},
    {"Dialog", Nothing},
    {"Pytanie", False},
    {"JesliBlad", False},
    {"MessageDlg", One},
    {"DialogInput", False},
    {"DialogJSON", False},
    {"DialogMarkdown", False},
    {"DialogHTML", False},
    {"ProgressShow", Nothing},
    {"ProgressUpdate", Nothing},
    {"ProgressHide", Nothing},
    {"ProcessMessages", ProcessMessages},
    // Rights of the logged operator.
    {"OperatorMaUpraw", False},
    {"OperatorMaUprawMsg", False},
    {"OperatorMaUprawUzytkownika", False},
    {"OperatorMaUprawUzytkownikaMsg", False},
    {"OperatorMaUprawnieniaDoKartoteki", False},
    {"OperatorMaUprawSlownik", False},
    {"OperatorMaUprawSlownikMsg", False},
    {"SprawdzUprawnienia",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The fourth argument receives the explanation, while the result says that the rights
         // were not granted.
         a[3] = std::string("Ta funkcja jest dostępna tylko w Orvix dla Windows."_w);
         r = false;
     }},
    // Operator and session of the desktop program.
    {"OrvixIdOperatora", MinusOne},
    {"OrvixNazwaOperatora", EmptyText},
    {"OrvixIdSesji", MinusOne},
    {"OrvixIdGrupyOperatora", MinusOne},
    {"OrvixIdGrupyUprawnien", MinusOne},
    {"OrvixGrupyOperatora", EmptyText},
    {"OrvixPodwladniOperatora", EmptyText},
    {"OrvixKatalogTymczasowy", EmptyText},
    {"WersjaProgramuStr", EmptyText},
    {"WersjaOrvix", Zero},
    {"WybierzIkoneAndroid", MinusOne},
    {"OdkodujHasloPoczta", EmptyText},
    {"ZakodujHasloPoczta", EmptyText},
    {"OdkodujHasloKontakt", EmptyText},
    {"ZakodujHasloKontakt", EmptyText},
    // Windows, forms, web browser and automation.
    {"MainForm", Zero},
    {"MDIChildCount", Zero},
    {"MDIChildren", Zero},
    {"MDIFind", Zero},
    {"SetFormIcon", False},
    {"WBShow", False},
    {"WBExecuteJS", False},
    {"WBFind", False},
    {"WBVersion", EmptyText},
    {"WBFindForm", Zero},
    {"WBShowForm", Zero},
    {"WBNavigate", False},
    {"WBWait", False},
    {"WBWaitFor", False},
    {"WBExec", False},
    {"WBEval", EmptyText},
    {"WBJS", EmptyText},
    {"WBURL", EmptyText},
    {"OrvixURL", False},
    {"OrvixURLAsync", False},
    {"GetActiveOleObject", Null},
    // Replication client.
    {"ReplikacjaStart", Nothing},
    {"ReplikacjaSync", Nothing},
    {"ReplikacjaShow", Nothing},
    {"ReplikacjaPing", Nothing},
    {"ReplikacjaStatus", MinusOne},
    {"RepDialog", False},
    {"RepDialogAdd", MinusOne},
    {"RepDialogQuery", Zero},
    {"RepDialogCancel", Nothing},
    // HTTP endpoints, script compiling and report editing.
    {"HTTPServerStart", Zero},
    {"HTTPServerServeFile",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The second argument is emptied along with the zero result, so no earlier content stays
         // in it.
         a[1] = std::string();
         r = int32_t{0};
     }},
    {"GetHTTPRequest", RaiseEndpoints},
    {"HTTPRegisterEndpoint",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // Two var parameters are filled: the third is cleared and the fourth gets the reason. The
         // shared templates write just one, hence the lambda.
         a[2] = std::string();
         a[3] = std::string(kEndpoints);
         r = false;
     }},
    {"HTTPRegisterFromLibrary",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The same pair of answers as for HTTPRegisterEndpoint, one position earlier, because the
         // parameter list differs.
         a[1] = std::string();
         a[2] = std::string(kEndpoints);
         r = false;
     }},
    {"HTTPUnregisterEndpoint", False},
    {"HTTPUnregisterAllEndpoints", Zero},
    {"HTTPEndpointURL", EmptyText},
    {"HTTPEndpointList", EmptyText},
    {"HTTPTestScript", RaiseEndpoints},
    {"HTTPTestEndpoint", RaiseEndpoints},
    {"FSCompile", FalseEndpointError<1>},
    {"FSRun", FalseEndpointError<1>},
    {"ReportGet", FalseReportError<3>},
    {"ReportCompile", FalseReportError<1>},
    {"ReportSet", FalseReportError<4>},
    {"ReportCreate",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The fifth argument gets -1 as the identifier of a report that was not created, and the
         // sixth gets the reason.
         a[4] = int32_t{-1};
         a[5] = std::string(kReports);
         r = false;
     }},
    {"ReportAIEdit",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         a[3] = std::string("Zgoda na edycję wydruków przez AI jest dostępna tylko w Orvix."_w);
         r = false;
     }},
    {"StrukturaBazyJSON",
     [](TReportHelper&, script::Engine&, Args&, Variant&) {
         // Raised as a script error, since the arguments are left unused and an empty result could
         // pass for a real answer.
         throw script::ScriptError(std::string("StrukturaBazyJSON: funkcja dostępna tylko w Orvix."_w));
     }},
    {"GUSNIP",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         a[2] = std::string("Funkcja dostępna tylko w aplikacji Orvix"_w);
         r = false;
     }},
};

}  // namespace

// The span covers a table with static storage, so it stays valid for the whole run, and its length
// follows the array when entries are added.
std::span<const NamedFunc> DesktopFunctions() { return kDesktop; }

}  // namespace orvix::printouts
