#include "ai/tools/AIToolsNet.h"

#include "ai/workdir/NetTools.h"

namespace orvix {

namespace {

const std::string_view kPlainTextWarning =
    " Status spoza 200-299 nie jest błędem wywołania, tylko odpowiedzią serwera - oceń go po polu status. Nazwa "
    "użytkownika, hasło i nagłówki (także tokeny) są przekazywane i zapisywane jawnym tekstem - nie zachęcaj "
    "użytkownika do wklejania prawdziwych sekretów."_w;

// The request arguments of both HTTP tools; the target file only for saving.
void DefineRequest(TJSONSchema& s, bool with_file) {
    s.AddString("url", "Pelny adres URL (z \"http://\" albo \"https://\").", true);
    if (with_file)
        s.AddString("filename", "Nazwa pliku docelowego w katalogu roboczym (bez sciezki) - tu trafi pobrana tresc.",
                    true);
    s.AddString("method", "Metoda HTTP.", false, "GET");
    s.SetEnum("method", "GET;POST;PUT;DELETE;HEAD");
    s.AddString("body", "Tresc zadania (np. JSON) - pomin dla GET/HEAD.");
    s.AddString("content_type", "Content-Type wysylanego body (np. \"application/json\").");
    s.AddArray("headers", "Dodatkowe naglowki HTTP, kazdy jako pojedynczy string \"Nazwa: wartosc\".", jspString);
    s.AddString("username", "Nazwa uzytkownika do prostej autoryzacji HTTP Basic (pomin, jesli niepotrzebna).");
    s.AddString("password", "Haslo do autoryzacji HTTP Basic.");
    s.SetAdditionalProperties(false);
}

// Servers' certificates are checked against the AI client's CA file, as its own calls are.
NetToolOptions OptionsOf(const TAITool& tool) {
    NetToolOptions options;
    options.ca_file = Win1250ToUtf8(tool.TlsCaFile());
    return options;
}

}  // namespace

TAIToolNetFetchUrl::TAIToolNetFetchUrl() {
    Init("net_fetch_url", "Pobierz dane z adresu URL",
         WithResultLine(
             AnsiString("Wywołuje adres HTTP albo HTTPS i zwraca odpowiedź."_w) + AnsiString(kPlainTextWarning),
             "Wynik: {int status, string contentType, string content, int bytesRead}"),
         3, ArgsClassOf<TAIToolNetFetchUrlArgs>());
}

void TAIToolNetFetchUrl::DefineArgs(TJSONSchema& s) { DefineRequest(s, false); }

bool TAIToolNetFetchUrl::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return NetFetchUrl(*ArgsObject(args), *result.Result(), error, OptionsOf(*this));
}

TAIToolNetSaveUrl::TAIToolNetSaveUrl() {
    Init("net_save_url", "Zapisz dane z adresu URL do pliku",
         WithResultLine(AnsiString("Wywołuje adres HTTP albo HTTPS i zapisuje odpowiedź do pliku w katalogu roboczym "
                                   "(także przy statusie błędu) - lepsze od net_fetch_url dla dużych albo binarnych "
                                   "odpowiedzi; link do pliku w czacie: [filename](file:filename)."_w) +
                            AnsiString(kPlainTextWarning),
                        "Wynik: {int status, string contentType, int bytesWritten, string filename}"),
         3, ArgsClassOf<TAIToolNetSaveUrlArgs>(), nullptr, false, false, kRequiresWorkDir);
}

void TAIToolNetSaveUrl::DefineArgs(TJSONSchema& s) { DefineRequest(s, true); }

bool TAIToolNetSaveUrl::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return NetSaveUrl(WorkDir(), *ArgsObject(args), *result.Result(), error, OptionsOf(*this));
}

TAIToolNetServeFile::TAIToolNetServeFile() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("net_serve_file", "Udostępnij plik roboczy przez HTTP"_wa,
         WithResultLine("Udostępnia plik katalogu roboczego przez lokalny serwer HTTP (tylko pętla zwrotna, adres "
                        "http z portem) i otwiera go w oknie przeglądarki programu, chyba że open = false - dla "
                        "stron, które nie działają z adresu pliku."_wa,
                        "Wynik: {string url, bool opened, int id?, string caption?}"),
         2, ArgsClassOf<TAIToolNetServeFileArgs>(), nullptr, kRequiresUI, false, kRequiresWorkDir);
}

void TAIToolNetServeFile::DefineArgs(TJSONSchema& s) {
    s.AddString("name", "Nazwa pliku w katalogu roboczym (bez sciezki).", true);
    s.AddBoolean("open", "Czy od razu otworzyc w przegladarce.", false, true);
    s.SetAdditionalProperties(false);
}

TAIToolNetStartServer::TAIToolNetStartServer() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("net_start_server", "Uruchom lokalny serwer HTTP (cały katalog)"_wa,
         WithResultLine("Udostępnia cały katalog roboczy przez lokalny serwer HTTP (tylko pętla zwrotna) - dla stron "
                        "z wielu plików; niczego nie otwiera, serwer kończy się z zamknięciem aplikacji."_wa,
                        "Wynik: {int port, string url}"),
         2, nullptr, nullptr, false, false, kRequiresWorkDir);
}

void TAIToolNetStartServer::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

TAIToolNetStopServer::TAIToolNetStopServer() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("net_stop_server", "Zatrzymaj lokalny serwer HTTP",
         WithResultLine("Zatrzymuje lokalny serwer HTTP katalogu roboczego."_wa, "Wynik: {bool stopped}"), 2);
}

void TAIToolNetStopServer::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

}  // namespace orvix
