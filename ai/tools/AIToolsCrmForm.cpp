#include "ai/tools/AIToolsCrmForm.h"

#include "platform/rtl/SysUtils.h"
#include "service/config/StaleSQLU.h"

namespace orvix {

namespace {

constexpr const char* kFormResult = "Wynik: {bool opened, int id, string caption}";

void AddWindowId(TJSONSchema& s) {
    s.AddInteger("id", "Id okna formatki (z crmlist_list_windows albo wyniku otwarcia)."_wa, true);
}

}  // namespace

void AddObjectTypeArg(TJSONSchema& s) {
    TObjectTypesHelp help = ObjectTypesHelpText();
    s.AddString("object_type", help.help_text, true);
    if (!help.all_synonyms.empty()) s.SetEnum("object_type", help.all_synonyms);
}

AnsiString UnknownObjectTypeError(const AnsiString& object_type) {
    if (FindObjectTypeBySymbol(object_type).found) return {};
    return "Nieznany typ obiektu \"" + object_type + "\".";
}

AnsiString TAIToolCrmShowForm::CheckArgs(TAIToolArgs& args) {
    return UnknownObjectTypeError(args.GetValue("object_type"));
}

TAIToolCrmShowFormAdd::TAIToolCrmShowFormAdd() : TAIToolCrmShowForm("Nie udalo sie otworzyc okna dodawania.") {
    Init("crmform_show_add", "Dodaj obiekt CRM",
         WithResultLine("Otwiera formatkę dodawania obiektu CRM podanego typu; nic nie zapisuje - zapisuje "
                        "operator."_wa,
                        kFormResult),
         1, ArgsClassOf<TAIToolCrmShowFormAddArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmShowFormAdd::DefineArgs(TJSONSchema& s) {
    AddObjectTypeArg(s);
    s.SetAdditionalProperties(false);
}

TAIToolCrmShowFormView::TAIToolCrmShowFormView()
    : TAIToolCrmShowForm("Nie udalo sie otworzyc podgladu (sprawdz, czy id istnieje).") {
    Init("crmform_show_view", "Pokaz podglad obiektu CRM",
         WithResultLine("Otwiera podgląd obiektu CRM o podanym typie i id."_wa, kFormResult), 1,
         ArgsClassOf<TAIToolCrmShowFormViewArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmShowFormView::DefineArgs(TJSONSchema& s) {
    AddObjectTypeArg(s);
    s.AddInteger("id", "Id obiektu."_wa, true);
    s.SetAdditionalProperties(false);
}

TAIToolCrmShowFormEdit::TAIToolCrmShowFormEdit()
    : TAIToolCrmShowForm("Nie udalo sie otworzyc okna edycji (sprawdz, czy id istnieje).") {
    Init("crmform_show_edit", "Edytuj obiekt CRM",
         WithResultLine("Otwiera formatkę edycji obiektu CRM o podanym typie i id; nic nie zapisuje - zapisuje "
                        "operator."_wa,
                        kFormResult),
         1, ArgsClassOf<TAIToolCrmShowFormEditArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmShowFormEdit::DefineArgs(TJSONSchema& s) {
    AddObjectTypeArg(s);
    s.AddInteger("id", "Id obiektu."_wa, true);
    s.SetAdditionalProperties(false);
}

TAIToolCrmShowCard::TAIToolCrmShowCard() : TAIToolDesktopOnly("Nie udalo sie otworzyc karty.") {
    Init("crmform_show_card", "Pokaz kartoteke kontrahenta/projektu",
         WithResultLine("Otwiera kartotekę kontrahenta albo projektu o podanym id."_wa, kFormResult), 1,
         ArgsClassOf<TAIToolCrmShowCardArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmShowCard::DefineArgs(TJSONSchema& s) {
    s.AddString("kind", "Rodzaj karty."_wa, true);
    s.SetEnum("kind", "KONTRAHENT;PROJEKT");
    s.AddInteger("id", "Id kontrahenta albo projektu."_wa, true);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmShowCard::CheckArgs(TAIToolArgs& args) {
    AnsiString kind = args.GetValue("kind");
    AnsiString upper = UpperCase(Trim(kind));
    if (upper == "KONTRAHENT" || upper == "PROJEKT") return {};
    return "Nieznany rodzaj karty \"" + kind + "\" (dozwolone: KONTRAHENT, PROJEKT).";
}

TAIToolCrmDescribeFormFields::TAIToolCrmDescribeFormFields() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("crmform_describe_fields", "Opisz pola formatki CRM",
         WithResultLine("Opisuje pola i akcje otwartej formatki; klucze pól i akcji bierz stąd, nigdy ich nie "
                        "zgaduj."_wa,
                        "Wynik: {[{string key, string dataType, bool readOnly, bool required, string description}] "
                        "fields, [{string key, string caption, bool available, bool needsValue, string "
                        "description}] actions}"),
         1, ArgsClassOf<TAIToolCrmDescribeFormFieldsArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmDescribeFormFields::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.SetAdditionalProperties(false);
}

TAIToolCrmSetFormFields::TAIToolCrmSetFormFields() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("crmform_set_fields", "Ustaw pola formatki CRM",
         WithResultLine("Ustawia pola otwartej formatki (klucze z crmform_describe_fields); nic nie zapisuje."_wa,
                        "Wynik: {string[] set, [{string key, string message}] errors, bool applied}"),
         1, ArgsClassOf<TAIToolCrmSetFormFieldsArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmSetFormFields::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.AddArrayOfObject("fields", "Pola do ustawienia."_wa,
                       R"({"type":"object","properties":{"key":{"type":"string"},"value":{"type":"string"}},)"
                       R"("required":["key","value"],"additionalProperties":false})",
                       true);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmSetFormFields::CheckArgs(TAIToolArgs& args) {
    if (args.GetArrayCount("fields") == 0) return "Podaj co najmniej jedno pole do ustawienia.";
    return {};
}

TAIToolCrmRunAction::TAIToolCrmRunAction() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("crmform_run_action", "Uruchom akcje formatki CRM",
         WithResultLine("Uruchamia akcję (klucz ACT_...) otwartej formatki; value tylko przy ACT_RUN."_wa,
                        "Wynik: {bool executed, string action}"),
         3, ArgsClassOf<TAIToolCrmRunActionArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmRunAction::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.AddString("action", "Klucz akcji zaczynający się od ACT_ (z crmform_describe_fields)."_wa, true);
    s.AddInteger("value", "Wartość - tylko przy ACT_RUN."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolCrmAddAttachments::TAIToolCrmAddAttachments() : TAIToolDesktopOnly(kDesktopOnlyC) {
    Init("crmform_add_attachments", "Dodaj załączniki do okna CRM"_wa,
         WithResultLine("Dodaje do otwartego okna załączniki: pliki katalogu roboczego albo dokumenty Orvix."_wa,
                        "Wynik: {int added, [string] notes}"),
         2, nullptr, nullptr, kRequiresUI);
}

void TAIToolCrmAddAttachments::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.AddArray("attachments", "Nazwy plików z katalogu roboczego (bez ścieżki)."_wa, jspString);
    s.AddArray("documents", "Id dokumentów Orvix."_wa, jspInteger);
    s.SetAdditionalProperties(false);
}

TAIToolCrmListAttachments::TAIToolCrmListAttachments() : TAIToolDesktopOnly(kDesktopOnlyC) {
    Init("crmform_list_attachments", "Lista załączników okna CRM"_wa,
         WithResultLine("Zwraca załączniki otwartego okna."_wa,
                        "Wynik: {[{int lp, int idzalacznika, int typ, string nazwa, string opis, int rozmiar, int "
                        "iddokumentu, string stan}] zalaczniki}"),
         1, nullptr, nullptr, kRequiresUI);
}

void TAIToolCrmListAttachments::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.SetAdditionalProperties(false);
}

TAIToolCrmRemoveAttachments::TAIToolCrmRemoveAttachments() : TAIToolDesktopOnly(kDesktopOnlyC) {
    Init("crmform_remove_attachments", "Usuń załączniki z okna CRM"_wa,
         WithResultLine("Usuwa (albo przywraca) załączniki otwartego okna o podanych lp."_wa,
                        "Wynik: {int zmienione, [string] notes}"),
         2, nullptr, nullptr, kRequiresUI);
}

void TAIToolCrmRemoveAttachments::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.AddArray("lp", "Numery lp załączników (z crmform_list_attachments)."_wa, jspInteger, true);
    s.AddBoolean("przywroc", "true = przywróć usunięte."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolCrmGetFormFields::TAIToolCrmGetFormFields() : TAIToolDesktopOnly(kDesktopOnlyC) {
    Init("crmform_get_fields", "Odczytaj pola formatki CRM",
         WithResultLine("Odczytuje wartości pól otwartej formatki w formacie, który przyjmuje crmform_set_fields "
                        "(daty RRRR-MM-DD albo RRRR-MM-DD GG:MM, liczby z kropką, true/false, pola słownikowe jako "
                        "id, -1 = brak); długie teksty są obcinane, hasła nigdy nie są zwracane."_wa,
                        "Wynik: {[{string key, value, bool obciete?, int dlugosc?}] fields, [{string key, string "
                        "message}] errors}"),
         1, nullptr, nullptr, kRequiresUI);
}

void TAIToolCrmGetFormFields::DefineArgs(TJSONSchema& s) {
    AddWindowId(s);
    s.AddArray("keys", "Klucze pól (pominięte = wszystkie)."_wa, jspString);
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
