#include "ai/tools/AIToolsUi.h"

#include "platform/rtl/Win1250.h"

namespace orvix {

TAIToolUIShowDialog::TAIToolUIShowDialog() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_show_dialog", "Wyświetl okno dialogowe"_wa,
         WithResultLine("Pokazuje użytkownikowi okno z komunikatem (info, warning, error) albo pytaniem (question) "
                        "i czeka na jego reakcję; po Anuluj confirmed = false."_wa,
                        "Wynik: {bool confirmed}"),
         1, ArgsClassOf<TAIToolUIShowDialogArgs>(), nullptr, kRequiresUI);
}

void TAIToolUIShowDialog::DefineArgs(TJSONSchema& s) {
    s.AddString("type", "Rodzaj okna."_wa, true, "info");
    s.SetEnum("type", "info;warning;error;question");
    s.AddString("message", "Treść komunikatu."_wa, true);
    s.AddString("detail", "Dodatkowe szczegóły (opcjonalnie)."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolUIShowBrowser::TAIToolUIShowBrowser() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_show_browser", "Pokaż stronę w przeglądarce"_wa,
         WithResultLine("Otwiera albo przeładowuje okno osadzonej przeglądarki z plikiem katalogu roboczego albo "
                        "pełnym adresem; okno dobierane po url, caption, first albo new; engine \"default\" "
                        "(ustawienie użytkownika), \"ie\" albo \"wv\" - strony powinny działać w obu silnikach."_wa,
                        "Wynik: {int id, string caption, string<\"ie\"|\"wv\"> engine}"),
         1, ArgsClassOf<TAIToolUIShowBrowserArgs>(), nullptr, kRequiresUI);
}

void TAIToolUIShowBrowser::DefineArgs(TJSONSchema& s) {
    s.AddString("source", "Nazwa pliku w katalogu roboczym albo pełny adres."_wa, true);
    s.AddString("caption", "Tytuł okna."_wa);
    s.AddString("match", "Jak dobrać otwarte okno."_wa, false, "url");
    s.SetEnum("match", "url;caption;first;new");
    s.AddArray("options", "Opcje okna."_wa, jspString);
    s.SetEnum("options", "hide_url;disable_url;hide_statusbar;hide_navigator;hide_tools;activate;show_all");
    s.AddString("engine", "Silnik przeglądarki."_wa, false, "default");
    s.SetEnum("engine", "default;ie;wv");
    s.SetAdditionalProperties(false);
}

TAIToolUIListWindows::TAIToolUIListWindows() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_list_windows", "Lista otwartych okien"_wa,
         WithResultLine("Zwraca otwarte okna programu; id to uchwyt okna (nie adres w pamięci)."_wa,
                        "Wynik: [{int id, string caption, string className}]"),
         1, nullptr, nullptr, kRequiresUI);
}

void TAIToolUIListWindows::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

TAIToolUILayoutWindows::TAIToolUILayoutWindows() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_layout_windows", "Ustaw uklad okien",
         WithResultLine("Ustawia położenie okien o id z ui_list_windows."_wa,
                        "Wynik: {[{int id, bool applied, string error?}] results}"),
         1, ArgsClassOf<TAIToolUILayoutWindowsArgs>(), nullptr, kRequiresUI);
}

void TAIToolUILayoutWindows::DefineArgs(TJSONSchema& s) {
    s.AddArray("items",
               "Elementy \"id:uklad\", uklad: full, left, right, top, bottom, top_left, top_right, bottom_left, "
               "bottom_right albo restore.",
               jspString, true);
    s.SetAdditionalProperties(false);
}

TAIToolUICloseWindow::TAIToolUICloseWindow() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_close_window", "Zamknij okno",
         WithResultLine("Zamyka okno o podanym id (z ui_list_windows)."_wa, "Wynik: {bool closed}"), 1,
         ArgsClassOf<TAIToolUICloseWindowArgs>(), nullptr, kRequiresUI);
}

void TAIToolUICloseWindow::DefineArgs(TJSONSchema& s) {
    s.AddInteger("id", "Id okna."_wa, true);
    s.SetAdditionalProperties(false);
}

TAIToolUIShowChooseDialog::TAIToolUIShowChooseDialog() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_show_choosedialog", "Wybierz z listy",
         WithResultLine("Pokazuje listę do wyboru i czeka na użytkownika; po Anuluj lista ids jest pusta."_wa,
                        "Wynik: {[int] ids}"),
         1, ArgsClassOf<TAIToolUIShowChooseDialogArgs>(), nullptr, kRequiresUI);
}

void TAIToolUIShowChooseDialog::DefineArgs(TJSONSchema& s) {
    s.AddString("caption", "Tytuł okna."_wa, true);
    s.AddString("desc", "Opis nad listą."_wa);
    s.AddArrayOfObject("items", "Pozycje listy."_wa,
                       R"({"type":"object","properties":{"id":{"type":"integer"},"nazwa":{"type":"string"}},)"
                       R"("required":["id","nazwa"],"additionalProperties":false})",
                       true);
    s.AddBoolean("multi", "Wybór wielu pozycji."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolUIShowInputDialog::TAIToolUIShowInputDialog() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_show_inputdialog", "Poproś o wpisanie tekstu"_wa,
         WithResultLine("Prosi użytkownika o wpisanie tekstu i czeka na niego; po Anuluj confirmed = false."_wa,
                        "Wynik: {string text, bool confirmed}"),
         1, ArgsClassOf<TAIToolUIShowInputDialogArgs>(), nullptr, kRequiresUI);
}

void TAIToolUIShowInputDialog::DefineArgs(TJSONSchema& s) {
    s.AddString("message", "Treść prośby."_wa, true);
    s.AddString("initialText", "Tekst początkowy."_wa);
    s.AddString("detail", "Dodatkowe szczegóły."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolUIShowFileDialog::TAIToolUIShowFileDialog() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_show_filedialog", "Poproś o wybór pliku"_wa,
         WithResultLine("Prosi użytkownika o wybór pliku (albo plików) i czeka na niego; po Anuluj lista jest "
                        "pusta."_wa,
                        "Wynik: {[string] files, bool confirmed}"),
         2, ArgsClassOf<TAIToolUIShowFileDialogArgs>(), nullptr, kRequiresUI);
}

void TAIToolUIShowFileDialog::DefineArgs(TJSONSchema& s) {
    s.AddString("caption", "Tytuł okna."_wa, false, "Wybierz plik");
    s.AddBoolean("multi", "Wybór wielu plików."_wa);
    s.AddString("filter", "Filtr plików."_wa, false, "Wszystkie pliki (*.*)|*.*");
    s.AddBoolean("copyToWorkDir", "Skopiuj wybrane pliki do katalogu roboczego."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolUIShowDirDialog::TAIToolUIShowDirDialog() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("ui_show_dirdialog", "Poproś o wybór katalogu"_wa,
         WithResultLine("Prosi użytkownika o wybór katalogu i czeka na niego; po Anuluj confirmed = false."_wa,
                        "Wynik: {string directory, bool confirmed}"),
         1, ArgsClassOf<TAIToolUIShowDirDialogArgs>(), nullptr, kRequiresUI);
}

void TAIToolUIShowDirDialog::DefineArgs(TJSONSchema& s) {
    s.AddString("caption", "Tytuł okna."_wa, false, "Wybierz katalog");
    s.AddString("initialDir", "Katalog początkowy."_wa);
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
