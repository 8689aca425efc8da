#include "ai/tools/AIToolsAI.h"

#include <array>
#include <atomic>

#include "ai/tools/AIToolsCrmList.h"
#include "ai/tools/AIToolsCrmMail.h"
#include "ai/tools/AIToolsDb.h"
#include "ai/tools/AIToolsIo.h"
#include "ai/tools/AIToolsKb.h"
#include "ai/tools/AIToolsLink.h"
#include "ai/tools/AIToolsMailbox.h"
#include "ai/tools/AIToolsMem.h"
#include "ai/tools/AIToolsNet.h"
#include "ai/tools/AIToolsProg.h"
#include "ai/tools/AIToolsUi.h"
#include "ai/tools/AIToolsUser.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "service/config/IParametryU.h"
#include "service/config/ParametryUnit.h"

namespace orvix {

namespace {

constexpr std::array<TAIToolDomain, 16> kDomains = {{
    {"ai", "Narzędzia do zarządzania kontekstem LLM, ładowanie dostępnych narzędzi"_w},
    {"ui",
     "Interakcja z użytkownikiem - dialogi, komunikaty, potwierdzenia, okna systemowe CRM, osadzona "
     "przeglądarka."_w},
    {"mem",
     "Trwała pamięć o użytkowniku / preferencje - tworzenie, edycja i usuwanie faktów i reguł utrwalonych "
     "między rozmowami."_w},
    {"io",
     "Praca z plikami (w katalogu roboczym) - odczyt, zapis/tworzenie, listowanie plików, informacje o "
     "plikach, usuwanie, zmiana nazwy, kopiowanie."_w},
    {"kb", "Dostęp do danych z baz baz wiedzy (dostępne bazy widoczne są w kb_list_topics)."_w},
    {"net", "Wywołania HTTP pod dowolny adres URL (pobranie/wysłanie danych do zewnętrznego API lub strony)."_w},
    {"crmlist",
     "Otwieranie w aplikacji OKIEN rejestrów/list obiektów CRM (kontrahenci, projekty, towary, zadania, zamówienia, "
     "faktury, urządzenia, kontakty itd.) i sterowanie nimi: lista otwartych rejestrów, odświeżenie, odczyt wierszy "
     "z ekranu, zaznaczanie rekordów po ID, filtry (wartości i widoczność) oraz widoczne kolumny. Wybierz tę "
     "dziedzinę, gdy użytkownik prosi, żeby coś OTWORZYĆ, POKAZAĆ albo WYŚWIETLIĆ w programie (np. \"otwórz rejestr "
     "kontrahentów\", \"pokaż listę towarów\") - w odróżnieniu od dziedziny \"data\", która wyłącznie ODCZYTUJE dane "
     "do Twojej odpowiedzi w czacie i niczego nie otwiera na ekranie."_w},
    {"crmform",
     "Formularze dodawania/podglądu/edycji POJEDYNCZEGO obiektu CRM (kontrahent, projekt, zadanie, towar, ...), "
     "kartoteka kontrahenta/projektu. Dotyczy zawsze JEDNEGO, konkretnego obiektu - jeśli użytkownik prosi o "
     "otwarcie całego rejestru albo listy takich obiektów, właściwa jest dziedzina \"crmlist\"."_w},
    {"crmmail",
     "Wysyłanie wiadomości e-mail do wskazanych adresatów i sprawdzanie skrzynki odbiorczej (poczta przychodząca), "
     "odpowiedź i przekazanie dalej maila ze skrzynki na serwerze (okno korespondencji z cytatem i stopką)."_w},
    {"prog",
     "Wykonanie kodu Pythona w izolowanym środowisku (kontener bez dostępu do sieci) do dokładnych "
     "obliczeń/przetwarzania danych."_w},
    {"user", "Informacje o operatorze, w którego kontekście działa bieżąca sesja czatu."_w},
    {"link", "Parsowanie, budowanie i otwieranie linkow orvix:// do obiektow systemu."},
    {"data",
     "Kontrolowany ODCZYT danych z widoków systemowych (np. kontrahenci, kontakty, towary) - listowanie dostępnych "
     "widoków, opis kolumn, zapytania z filtrowaniem/sortowaniem/agregacją, a także eksport wyniku do pliku "
     "(CSV/JSON/XML). Wynik trafia WYŁĄCZNIE do Twojej odpowiedzi w czacie (albo do pliku) - narzędzia data_* NIE "
     "otwierają w programie żadnego okna ani rejestru. Jeśli użytkownik prosi o OTWARCIE albo POKAZANIE "
     "rejestru/listy w aplikacji, to NIE jest ta dziedzina - użyj wtedy \"crmlist\"."_w},
    {"brief",
     "Komplet danych o jednym rekordzie (kontrahent) z wielu obszarów naraz - do podsumowania współpracy, "
     "nie do wyszukiwania."_w},
    {"resource",
     "Rezerwacje zasobów (sale, samochody, sprzęt, osoby): sprawdzanie, czy zasób jest wolny w podanym terminie. "
     "Same rezerwacje, zajętość i kolizje już zapisanych rezerwacji odczytasz widokami domeny \"data\" (zasoby, "
     "zasobyrezerwacje, zasobyrezerwacjedetail)."_w},
    {"mailbox",
     "Poczta przychodząca prosto ze skrzynek operatora na serwerze (POP3): lista skrzynek, lista i treść "
     "wiadomości, załączniki, oznaczanie jako przeczytane, przypisanie do operatora, flaga i notatka - zanim mail "
     "trafi do korespondencji."_w},
}};

constexpr bool Y = true;
constexpr bool N = false;

constexpr std::array<TAIToolRegEntry, 77> kRegistry = {{
    {"ai_load_tools", "Doładuj narzędzia"_w, ToolClassOf<TAIToolAILoadTools>(), N, N},
    {"ai_update_chat", "Ustaw nazwę konwersacji"_w, ToolClassOf<TAIToolAIUpdateChat>(), N, N},
    {"ai_search_chat", "Szukaj w poprzednich rozmowach"_w, ToolClassOf<TAIToolAISearchChat>(), N, Y},
    {"ai_read_chat", "Odczytaj poprzednią rozmowę"_w, ToolClassOf<TAIToolAIReadChat>(), N, Y},
    {"ui_show_dialog", "Wyświetl okno dialogowe"_w, ToolClassOf<TAIToolUIShowDialog>(), Y, N},
    {"ui_show_browser", "Pokaż stronę w przeglądarce"_w, ToolClassOf<TAIToolUIShowBrowser>(), Y, N},
    {"ui_list_windows", "Lista otwartych okien"_w, ToolClassOf<TAIToolUIListWindows>(), Y, N},
    {"ui_layout_windows", "Ustaw uklad okien", ToolClassOf<TAIToolUILayoutWindows>(), Y, N},
    {"ui_close_window", "Zamknij okno", ToolClassOf<TAIToolUICloseWindow>(), Y, N},
    {"ui_show_choosedialog", "Wybierz z listy", ToolClassOf<TAIToolUIShowChooseDialog>(), Y, N},
    {"ui_show_inputdialog", "Poproś o wpisanie tekstu"_w, ToolClassOf<TAIToolUIShowInputDialog>(), Y, N},
    {"ui_show_filedialog", "Poproś o wybór pliku"_w, ToolClassOf<TAIToolUIShowFileDialog>(), Y, N},
    {"ui_show_dirdialog", "Poproś o wybór katalogu"_w, ToolClassOf<TAIToolUIShowDirDialog>(), Y, N},
    {"mem_create_content", "Zapisz nową pamięć o użytkowniku"_w, ToolClassOf<TAIToolMemCreateContent>(), N, Y},
    {"mem_update_content", "Zaktualizuj pamięć o użytkowniku"_w, ToolClassOf<TAIToolMemUpdateContent>(), N, Y},
    {"mem_delete_content", "Usuń pamięć o użytkowniku"_w, ToolClassOf<TAIToolMemDeleteContent>(), N, Y},
    {"io_read_file", "Odczytaj plik", ToolClassOf<TAIToolIoReadFile>(), N, N},
    {"io_write_file", "Zapisz plik", ToolClassOf<TAIToolIoWriteFile>(), N, N},
    {"io_list_files", "Lista plików"_w, ToolClassOf<TAIToolIoListFiles>(), N, N},
    {"io_get_fileinfo", "Informacje o pliku", ToolClassOf<TAIToolIoGetFileinfo>(), N, N},
    {"io_delete_files", "Usuń pliki"_w, ToolClassOf<TAIToolIoDeleteFiles>(), N, N},
    {"io_rename_file", "Zmień nazwę pliku"_w, ToolClassOf<TAIToolIoRenameFile>(), N, N},
    {"io_copy_file", "Kopiuj plik", ToolClassOf<TAIToolIoCopyFile>(), N, N},
    {"io_edit_file", "Edytuj plik", ToolClassOf<TAIToolIoEditFile>(), N, N},
    {"io_grep_file", "Szukaj w pliku", ToolClassOf<TAIToolIoGrepFile>(), N, N},
    {"kb_list_topics", "Spis treści bazy wiedzy"_w, ToolClassOf<TAIToolKbListTopics>(), N, Y},
    {"kb_search_topics", "Szukaj w bazie wiedzy", ToolClassOf<TAIToolKbSearchTopics>(), N, Y},
    {"kb_read_topics", "Wczytaj rozdziały z bazy wiedzy"_w, ToolClassOf<TAIToolKbReadTopics>(), N, Y},
    {"net_fetch_url", "Pobierz dane z adresu URL", ToolClassOf<TAIToolNetFetchUrl>(), N, N},
    {"net_save_url", "Zapisz dane z adresu URL do pliku", ToolClassOf<TAIToolNetSaveUrl>(), N, N},
    {"net_serve_file", "Udostępnij plik roboczy przez HTTP"_w, ToolClassOf<TAIToolNetServeFile>(), Y, N},
    {"net_start_server", "Uruchom lokalny serwer HTTP (cały katalog)"_w, ToolClassOf<TAIToolNetStartServer>(), N, N},
    {"net_stop_server", "Zatrzymaj lokalny serwer HTTP", ToolClassOf<TAIToolNetStopServer>(), N, N},
    {"crmlist_show", "Pokaz rejestr CRM", ToolClassOf<TAIToolCrmShowList>(), Y, N},
    {"crmlist_describe_filters", "Opisz filtry rejestru CRM", ToolClassOf<TAIToolCrmDescribeListFilters>(), Y, N},
    {"crmlist_describe_columns", "Opisz kolumny rejestru CRM", ToolClassOf<TAIToolCrmDescribeListColumns>(), Y, N},
    {"crmlist_set_filters", "Ustaw filtry rejestru CRM", ToolClassOf<TAIToolCrmSetListFilters>(), Y, N},
    {"crmlist_set_columns", "Ustaw kolumny rejestru CRM", ToolClassOf<TAIToolCrmSetListColumns>(), Y, N},
    {"crmlist_list_windows", "Lista otwartych rejestrów CRM"_w, ToolClassOf<TAIToolCrmListWindows>(), Y, N},
    {"crmlist_refresh", "Odśwież rejestr CRM"_w, ToolClassOf<TAIToolCrmRefreshList>(), Y, N},
    {"crmlist_get_rows", "Odczytaj wiersze rejestru CRM", ToolClassOf<TAIToolCrmGetListRows>(), Y, N},
    {"crmlist_select_rows", "Zaznacz wiersze rejestru CRM", ToolClassOf<TAIToolCrmSelectListRows>(), Y, N},
    {"crmlist_set_filter_visibility", "Pokaż/ukryj filtry rejestru CRM"_w, ToolClassOf<TAIToolCrmSetFilterVisibility>(),
     Y, N},
    {"crmform_show_add", "Dodaj obiekt CRM", ToolClassOf<TAIToolCrmShowFormAdd>(), Y, N},
    {"crmform_show_view", "Pokaz podglad obiektu CRM", ToolClassOf<TAIToolCrmShowFormView>(), Y, N},
    {"crmform_show_edit", "Edytuj obiekt CRM", ToolClassOf<TAIToolCrmShowFormEdit>(), Y, N},
    {"crmform_show_card", "Pokaz kartoteke kontrahenta/projektu", ToolClassOf<TAIToolCrmShowCard>(), Y, N},
    {"crmform_describe_fields", "Opisz pola formatki CRM", ToolClassOf<TAIToolCrmDescribeFormFields>(), Y, N},
    {"crmform_set_fields", "Ustaw pola formatki CRM", ToolClassOf<TAIToolCrmSetFormFields>(), Y, N},
    {"crmform_run_action", "Uruchom akcje formatki CRM", ToolClassOf<TAIToolCrmRunAction>(), Y, N},
    {"crmform_add_attachments", "Dodaj załączniki do okna CRM"_w, ToolClassOf<TAIToolCrmAddAttachments>(), Y, N},
    {"crmform_list_attachments", "Lista załączników okna CRM"_w, ToolClassOf<TAIToolCrmListAttachments>(), Y, N},
    {"crmform_remove_attachments", "Usuń załączniki z okna CRM"_w, ToolClassOf<TAIToolCrmRemoveAttachments>(), Y, N},
    {"crmform_get_fields", "Odczytaj pola formatki CRM", ToolClassOf<TAIToolCrmGetFormFields>(), Y, N},
    {"crmmail_send_message", "Wyślij e-mail do adresata"_w, ToolClassOf<TAIToolCrmMailSendMessage>(), Y, N},
    {"crmmail_check_messages", "Sprawdź pocztę (skrzynka odbiorcza)"_w, ToolClassOf<TAIToolCrmMailCheckMessages>(), Y,
     N},
    {"crmmail_reply_message", "Odpowiedz na e-mail ze skrzynki", ToolClassOf<TAIToolCrmMailReplyMessage>(), Y, Y},
    {"crmmail_forward_message", "Prześlij dalej e-mail ze skrzynki"_w, ToolClassOf<TAIToolCrmMailForwardMessage>(), Y,
     Y},
    {"prog_run_py", "Wykonaj kod Pythona w piaskownicy", ToolClassOf<TAIToolProgRunPy>(), N, N},
    {"user_get_info", "Informacje o zalogowanym użytkowniku"_w, ToolClassOf<TAIToolUserGetInfo>(), N, Y},
    {"link_parse_url", "Rozbierz link orvix://", ToolClassOf<TAIToolLinkParseUrl>(), N, N},
    {"link_build_url", "Zbuduj link orvix://", ToolClassOf<TAIToolLinkBuildUrl>(), N, N},
    {"link_open_url", "Otworz link orvix://", ToolClassOf<TAIToolLinkOpenUrl>(), Y, N},
    {"data_list_views", "Lista widoków danych"_w, nullptr, N, Y},
    {"data_describe_view", "Opisz kolumny widoku danych", nullptr, N, Y},
    {"data_query_view", "Odpytaj widok danych", nullptr, N, Y},
    {"data_save_column", "Zapisz kolumnę binarną do plików"_w, nullptr, N, Y},
    {"data_export_view", "Eksportuj widok danych do pliku", nullptr, N, Y},
    {"data_check_views", "Sprawdź widoki danych"_w, nullptr, N, Y},
    {"brief_get_data", "Dane do podsumowania kartoteki", nullptr, N, Y},
    {"resource_check_availability", "Sprawdź dostępność zasobów"_w, nullptr, N, Y},
    {"mailbox_list_accounts", "Skrzynki pocztowe operatora", ToolClassOf<TAIToolMailboxListAccounts>(), N, Y},
    {"mailbox_list_messages", "Lista wiadomości w skrzynce"_w, ToolClassOf<TAIToolMailboxListMessages>(), N, Y},
    {"mailbox_read_message", "Treść wiadomości ze skrzynki"_w, ToolClassOf<TAIToolMailboxReadMessage>(), N, Y},
    {"mailbox_save_attachment", "Zapisz załącznik wiadomości"_w, ToolClassOf<TAIToolMailboxSaveAttachment>(), N, Y},
    {"mailbox_update_message", "Oznacz, przypisz, oflaguj wiadomość"_w, ToolClassOf<TAIToolMailboxUpdateMessage>(), N,
     Y},
    {"mailbox_delete_message", "Usuń wiadomości z serwera"_w, ToolClassOf<TAIToolMailboxDeleteMessage>(), N, Y},
}};

constexpr std::string_view kLoadToolsText =
    "Odblokowuje WSZYSTKIE narzędzia z podanych dziedzin, których jeszcze nie widać wśród aktualnie dostępnych "
    "funkcji - od NASTĘPNEJ tury (nie w tej samej) będą dostępne do bezpośredniego wywołania z pełnym opisem "
    "parametrów. Wywołaj to PRZED próbą użycia narzędzia, którego jeszcze nie widać na liście dostępnych funkcji - "
    "nigdy nie zgaduj, że narzędzie istnieje i można je wywołać, tylko dlatego że jego nazwa wydaje się "
    "prawdopodobna. UWAGA na dziedziny, które brzmią podobnie, a różnią się nie tematem, tylko tym, CO fizycznie "
    "robią: \"crmlist\", \"crmform\" i \"ui\" OTWIERAJĄ okna i rejestry w programie, natomiast \"data\" i \"kb\" "
    "wyłącznie ODCZYTUJĄ dane do Twojej odpowiedzi w czacie, nie otwierając niczego na ekranie. Zanim wybierzesz "
    "dziedzinę, ustal, czy użytkownik chce ZOBACZYĆ COŚ OTWARTE W PROGRAMIE, czy dostać informację w rozmowie - i "
    "przeczytaj opisy WSZYSTKICH dziedzin do końca, zamiast zatrzymać się na pierwszej, w której padło pasujące "
    "słowo. Dostępne dziedziny: "_w;

const char* const kNoOperator = "Brak kontekstu operatora - to narzedzie wymaga zalogowanego operatora.";

// The comma text as a case-insensitive name list.
TStringList NameList(const AnsiString& comma_text) {
    TStringList list;
    list.SetCaseSensitive(false);
    list.SetCommaText(comma_text);
    return list;
}

}  // namespace

int AIToolRegistryCount() { return static_cast<int>(kRegistry.size()); }
const TAIToolRegEntry& AIToolRegistry(int index) { return kRegistry.at(static_cast<size_t>(index)); }

namespace {

// The classes bound to the rows that carry none, by row position. Bound at start and read by
// every client that registers its tools, on any thread.
std::array<std::atomic<TAIToolClass>, kRegistry.size()> bound_classes{};

}  // namespace

void BindAIToolClass(std::string_view code, TAIToolClass tool_class) {
    for (size_t i = 0; i < kRegistry.size(); ++i) {
        if (kRegistry[i].name != code) continue;
        if (kRegistry[i].tool_class != nullptr) break;
        bound_classes[i].store(tool_class, std::memory_order_release);
        return;
    }
    throw Exception("BindAIToolClass: \"" + AnsiString(code) + "\" nie jest wierszem rejestru bez klasy narzedzia.");
}

TAIToolClass AIToolClassOf(const TAIToolRegEntry& row) {
    if (row.tool_class != nullptr) return row.tool_class;
    auto index = static_cast<size_t>(&row - kRegistry.data());
    TAIToolClass bound = index < kRegistry.size() ? bound_classes[index].load(std::memory_order_acquire) : nullptr;
    if (bound == nullptr)
        throw Exception("Narzedzie \"" + AnsiString(row.name) +
                        "\" nie ma klasy: program nie powiazal przy starcie narzedzi biblioteki, ktora je dostarcza "
                        "(RegisterAIDataTools).");
    return bound;
}
int AIToolDomainCount() { return static_cast<int>(kDomains.size()); }
const TAIToolDomain& AIToolDomains(int index) { return kDomains.at(static_cast<size_t>(index)); }

AnsiString ThreadConfigText(std::string_view name, std::string_view default_value) {
    IParametry* parametry = CurrentParametry();
    if (parametry == nullptr) return AnsiString(default_value);
    return parametry->GetValueDef(name, Variant(AnsiString(default_value))).AsString();
}

// ---- ai_load_tools ----

TAIToolAILoadTools::TAIToolAILoadTools() {
    Init("ai_load_tools", "Doładuj narzędzia"_wa, AnsiString(kLoadToolsText), 0, ArgsClassOf<TAIToolAILoadToolsArgs>());
}

AnsiString TAIToolAILoadTools::GetDescription() const {
    AnsiString text(kLoadToolsText);
    for (int i = 0; i < AIToolDomainCount(); ++i) {
        if (i > 0) text += ' ';
        text += "\"" + AnsiString(kDomains[i].name) + "\" - " + AnsiString(kDomains[i].description);
    }
    return text + "\r\nWynik: {string[] loaded}";
}

void TAIToolAILoadTools::DefineArgs(TJSONSchema& s) {
    s.AddArray("domains", "Lista dziedzin do odblokowania - patrz opis funkcji."_wa, jspString, true);
    AnsiString names;
    for (const auto& domain : kDomains) names += AnsiString(domain.name) + ";";
    s.SetEnum("domains", names);
    s.SetAdditionalProperties(false);
}

bool TAIToolAILoadTools::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString&) {
    auto& args = static_cast<TAIToolAILoadToolsArgs&>(base_args);
    TStringList disabled = NameList(ThreadConfigText("C_KNF_AI_DISABLEDTOOLS", ""));
    TlkJSONlist* loaded = result.AddArrayField("loaded");
    for (int i = 0; i < args.DomainCount(); ++i) {
        AnsiString domain = LowerCase(Trim(args.Domain(i)));
        if (domain.empty()) continue;
        for (const auto& row : kRegistry) {
            size_t underscore = row.name.find('_');
            if (underscore == std::string_view::npos || underscore == 0) continue;
            if (row.name.substr(0, underscore) != domain) continue;
            if (disabled.IndexOf(row.name) >= 0) continue;
            if (row.needs_ui && !HasUI()) continue;
            if (row.needs_operator && IdOperatora() <= 0) continue;
            loaded->AddString(Win1250ToWide(row.name));
        }
    }
    return true;
}

// ---- ai_update_chat ----

TAIToolAIUpdateChat::TAIToolAIUpdateChat() {
    Init("ai_update_chat", "Ustaw nazwę konwersacji"_wa,
         WithResultLine(
             "Ustawia krótką, zwięzłą nazwę (tytuł) bieżącej rozmowy, widoczną potem na liście historii czatów, oraz "
             "WYMAGANY krótki opis (podsumowanie, 1-2 zdania) treści tej rozmowy. Opis ma zawierać NAJWAŻNIEJSZE "
             "fakty, tematy i decyzje z rozmowy (konkretne nazwy, liczby, ustalenia) - posłuży później do wyszukiwania "
             "tej rozmowy przez narzędzie ai_search_chat, które przeszukuje właśnie nazwę i opis. Wywołaj to narzędzie "
             "TAKŻE zawsze wtedy, gdy użytkownik wprost poprosi o podsumowanie lub streszczenie bieżącej rozmowy - "
             "pole opisu ma wtedy zawierać treść tego podsumowania (niezależnie od zwykłej odpowiedzi tekstowej). "
             "Użyj tego narzędzia SAMODZIELNIE, bez pytania użytkownika o zgodę ani informowania go o tym - to "
             "czynność czysto porządkowa. Nazwa powinna mieć maksymalnie 5 słów i opisywać GŁÓWNY temat rozmowy. "
             "Możesz wywołać to narzędzie ponownie później w tej samej rozmowie, jeśli temat się rozwinie lub "
             "sprecyzuje - nazwa i opis zostaną zaktualizowane."_w,
             "Wynik: {string name, string description}"),
         1, ArgsClassOf<TAIToolAIUpdateChatArgs>());
}

void TAIToolAIUpdateChat::DefineArgs(TJSONSchema& s) {
    s.AddString("name", "Krótka nazwa (maks. 5 słów) opisująca główny temat tej rozmowy."_wa, true);
    s.AddString("description",
                "Krótki opis (podsumowanie, 1-2 zdania) treści rozmowy - najważniejsze fakty/tematy/decyzje, do "
                "późniejszego wyszukiwania."_wa,
                true);
    s.SetAdditionalProperties(false);
}

bool TAIToolAIUpdateChat::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolAIUpdateChatArgs&>(base_args);
    AnsiString name = Trim(args.ChatName());
    if (name.empty()) {
        error = "Nazwa nie może być pusta."_wa;
        return false;
    }
    AnsiString description = Trim(args.Description());
    if (description.empty()) {
        error = "Opis (podsumowanie) nie może być pusty."_wa;
        return false;
    }
    result.SetParam("name", name);
    result.SetParam("description", description);
    return true;
}

// ---- ai_search_chat ----

TAIToolAISearchChat::TAIToolAISearchChat() {
    Init("ai_search_chat", "Szukaj w poprzednich rozmowach"_wa,
         "Wyszukuje wcześniejsze rozmowy TEGO SAMEGO użytkownika (włącznie z zarchiwizowanymi) po nazwie i opisie "
         "(patrz ai_update_chat) - działa jak namiastka pamięci pomiędzy oddzielnymi konwersacjami. Zwraca krótką "
         "listę pasujących rozmów (id, nazwa, opis, data, czy zarchiwizowana) - NIE pełną treść. Jeśli któraś z nich "
         "wygląda na istotną, użyj ai_read_chat z jej id, żeby odczytać pełną treść. Użyj tego narzędzia, gdy "
         "użytkownik odwołuje się do czegoś, o czym mogliście rozmawiać wcześniej, albo gdy potrzebujesz kontekstu z "
         "poprzednich rozmów."_wa,
         1, ArgsClassOf<TAIToolAISearchChatArgs>(), nullptr, false, true);
}

void TAIToolAISearchChat::DefineArgs(TJSONSchema& s) {
    s.AddArray("query", "Fraza albo kilka fraz do wyszukania w nazwie/opisie poprzednich rozmow.", jspString, true);
    s.AddString("match",
                "\"any\" - rozmowa pasuje, jesli zawiera CHOCIAZ JEDNA z podanych fraz (domyslne, gdy pominiete). "
                "\"all\" - rozmowa musi zawierac WSZYSTKIE podane frazy naraz.",
                false, "any");
    s.SetEnum("match", "any;all");
    s.SetAdditionalProperties(false);
}

bool TAIToolAISearchChat::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolAISearchChatArgs&>(base_args);
    const int phrases = args.QueryCount();
    if (phrases == 0) {
        error = "Podaj co najmniej jedna fraze do wyszukania.";
        return false;
    }
    if (IdOperatora() <= 0) {
        error = kNoOperator;
        return false;
    }
    // Only parameter names enter the text; the phrases travel as bound values.
    const char* connector = LowerCase(Trim(args.Match())) == "all" ? " AND " : " OR ";
    AnsiString condition;
    for (int i = 0; i < phrases; ++i) {
        AnsiString param = "Q" + IntToStr(i);
        if (i > 0) condition += connector;
        condition += " (H.NAZWA CONTAINING :" + param + " OR H.OPIS CONTAINING :" + param + ") ";
    }
    TlkJSONlist* chats = result.AddArrayField("chats");
    return InThreadTransaction("Nie udalo sie wyszukac rozmow: ", true, error, [&](db::Transaction& tr) {
        db::Statement q(*IBThreadDB_Get(), tr,
                        " SELECT FIRST 20 H.ID, H.NAZWA, H.OPIS, H.DATAMOD, H.ARC  FROM AICHATHEAD H  WHERE "
                        "H.IDOPERATORA = :IDOPERATORA    AND H.USUNIETY = 0    AND H.CONVERSATION = 1    AND (" +
                            condition + ") " + " ORDER BY H.DATAMOD DESC");
        q.ParamByName("IDOPERATORA").SetInteger(IdOperatora());
        for (int i = 0; i < phrases; ++i) q.ParamByName("Q" + IntToStr(i)).SetString(Trim(args.Query(i)));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            auto chat = TlkJSONobject::NewObject(true);
            chat->AddInt(u"id", q.FieldByName("ID").AsInteger());
            AddText(*chat, u"name", FieldText(q, "NAZWA"));
            AddText(*chat, u"description", FieldText(q, "OPIS"));
            AddText(*chat, u"date", FormatDateTime("yyyy-mm-dd hh:nn", q.FieldByName("DATAMOD").AsDateTime()));
            chat->AddInt(u"archived", q.FieldByName("ARC").AsInteger());
            chats->AddObject(std::move(chat));
        }
    });
}

// ---- ai_read_chat ----

TAIToolAIReadChat::TAIToolAIReadChat() {
    Init("ai_read_chat", "Odczytaj poprzednią rozmowę"_wa,
         "Zwraca uproszczoną treść wcześniejszej rozmowy o podanym id (znajdź je przez ai_search_chat) - tylko "
         "wiadomości użytkownika i asystenta w naturalnej kolejności, bez szczegółów technicznych (wywołania "
         "narzędzi, metadane). Działa wyłącznie dla rozmów należących do TEGO SAMEGO operatora - podanie cudzego lub "
         "nieistniejącego id zwróci po prostu pustą listę wiadomości."_wa,
         1, ArgsClassOf<TAIToolAIReadChatArgs>(), nullptr, false, true);
}

void TAIToolAIReadChat::DefineArgs(TJSONSchema& s) {
    s.AddInteger("id", "Id rozmowy do odczytania - patrz wynik ai_search_chat.", true);
    s.SetAdditionalProperties(false);
}

bool TAIToolAIReadChat::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolAIReadChatArgs&>(base_args);
    const int32_t id = args.Id();
    if (id <= 0) {
        error = "Podaj poprawne id rozmowy.";
        return false;
    }
    if (IdOperatora() <= 0) {
        error = kNoOperator;
        return false;
    }
    TlkJSONlist* messages = result.AddArrayField("messages");
    return InThreadTransaction("Nie udalo sie odczytac rozmowy: ", true, error, [&](db::Transaction& tr) {
        db::Statement q(*IBThreadDB_Get(), tr,
                        " SELECT D.ROLA, D.CONTENT  FROM AICHATDETAIL D  JOIN AICHATHEAD H ON H.ID = D.IDAICHATHEAD  "
                        "WHERE D.IDAICHATHEAD = :ID    AND H.IDOPERATORA = :IDOPERATORA    AND H.USUNIETY = 0    AND "
                        "H.CONVERSATION = 1    AND D.DATATYPE = 0    AND D.ROLA IN ('user', 'assistant')  ORDER BY "
                        "D.LP ASC, D.ID ASC");
        q.ParamByName("ID").SetInteger(id);
        q.ParamByName("IDOPERATORA").SetInteger(IdOperatora());
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            auto message = TlkJSONobject::NewObject(true);
            AddText(*message, u"role", FieldText(q, "ROLA"));
            AddText(*message, u"content", FieldText(q, "CONTENT"));
            messages->AddObject(std::move(message));
        }
    });
}

}  // namespace orvix
