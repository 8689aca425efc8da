#include "ai/data/views/AIToolsDataViewDokumenty.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

void AddZalacznikParentIdCol(TAIDataView& v, std::string_view key, std::string_view caption, std::string_view words) {
    AddCol(v, {.key = key,
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = caption,
               .description = "ID " + AnsiString(words) +
                              AnsiString(", do którego podpięto załącznik (-1 albo puste = nie ten rodzaj "_w) +
                              AnsiString("obiektu). Filtruj tą kolumną (eq / in) - jest na niej indeks."_w)});
}

void RegisterDokumenty(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("dokumenty", "Dokumenty",
                         "dokument;dokumenty;rejestr "
                         "dokumentów;umowa;umowy;regulamin;instrukcja;procedura;plik;pliki;segregator;teczka;termin "
                         "ważności;ważność dokumentu;wersja dokumentu;baza dokumentów"_w,
                         "Dokumenty z rejestru dokumentów Orvixa: umowy, regulaminy, procedury, instrukcje i inne "
                         "pliki w segregatorach - nazwa, numer, typ, segregator, autor, termin ważności, wersja, "
                         "treść tekstowa. Wiersz = jedna wersja dokumentu; aktualne wersje: NOWSZAWERSJA = 0. To "
                         "NIE są dokumenty magazynowe (\"maghead\"), faktury ani KSeF. Widoczne są tylko dokumenty, "
                         "do których zalogowany ma dostęp."_w,
                         "DOKUMENTY", "D", "D.USUNIETY = 0", "D.DATAWPISU DESC", "");
    v.AddTable("OPERATOR", "OP", "OP.ID = D.IDOPERATORA", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = D.IDTYPU", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = D.IDPODTYPU", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = D.IDSEGREGATOR", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator dokumentu (jednej wersji)."_w});
    AddCol(v, {.key = "NR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Numer",
               .description = "Numer dokumentu nadany ręcznie lub przez numerację; nie musi być unikalny między "
                              "wersjami."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "D.NAZWADOKUMENTU",
               .caption = "Nazwa dokumentu",
               .description = "Nazwa (tytuł) dokumentu wpisana przy dodawaniu. Nie mylić z nazwą pliku."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis",
               .description = "Krótki opis dokumentu."_w});
    AddCol(v, {.key = "NAZWAPLIKU",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Nazwa pliku",
               .description = "Nazwa pliku (z rozszerzeniem) wgranego jako dokument."});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID typu",
               .description = "Surowe ID typu dokumentu ze słownika."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Typ dokumentu",
               .description = "Typ dokumentu ze słownika (np. umowa, procedura)."_w});
    AddCol(v, {.key = "IDPODTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID podtypu",
               .description = "Surowe ID podtypu dokumentu ze słownika."_w});
    AddCol(v, {.key = "PODTYP",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Podtyp dokumentu",
               .description = "Podtyp dokumentu ze słownika (doprecyzowanie typu)."_w});
    AddCol(v, {.key = "IDSEGREGATOR",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID segregatora",
               .description = "Surowe ID segregatora (teczki), w którym leży dokument."_w});
    AddCol(v, {.key = "SEGREGATOR",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S3",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S3.NAZWA",
               .caption = "Segregator",
               .description = "Segregator (teczka) dokumentów ze słownika."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID autora",
               .description = "Surowe ID operatora, który dodał dokument."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Autor",
               .description = "Operator, który dodał dokument. Filtr \"eq\" wymaga formy \"Imię Nazwisko\"; w "
                              "razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy tę wersję dokumentu wpisano do Orvixa."_w});
    AddCol(v, {.key = "DATAUTWORZENIA",
               .type = ft::kDate,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("D.DATAUTWORZENIA"),
               .caption = "Data utworzenia",
               .description = "Data utworzenia dokumentu wpisana ręcznie (może różnić się od daty wpisu)."_w});
    AddCol(v, {.key = "DATAPUBLIKACJI",
               .type = ft::kDate,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("D.DATAPUBLIKACJI"),
               .caption = "Data publikacji",
               .description = "Data publikacji dokumentu wpisana ręcznie."_w});
    AddCol(v, {.key = "DATAWAZNOSCI",
               .type = ft::kDate,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("D.DATAWAZNOSCI"),
               .caption = "Termin ważności"_w,
               .description = "Do kiedy dokument obowiązuje. Puste = bezterminowy."_w});
    AddCol(v, {.key = "AKTUALNY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN D.DATAPUBLIKACJI <= CAST('TODAY' AS TIMESTAMP) AND (D.DATAWAZNOSCI IS NULL OR "
                      "D.DATAWAZNOSCI < '1901-01-01' OR D.DATAWAZNOSCI >= CAST('TODAY' AS TIMESTAMP)) THEN 1 ELSE 0 "
                      "END",
               .caption = "Aktualny",
               .description = "1 = dokument aktualny: już opublikowany (data publikacji dziś lub wcześniej) i nie "
                              "po terminie ważności (albo bez terminu). 0 = jeszcze nieopublikowany albo wygasły. "
                              "Tak liczy to rejestr dokumentów (filtr \"Aktualne\")."_w});
    AddCol(v, {.key = "PRYWATNE",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Prywatny",
               .description = "1 = dokument prywatny - widzi go WYŁĄCZNIE autor (cudzych prywatnych w widoku nie "
                              "ma); 0 = ogólny."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "1 = dokument w archiwum (nie da się go edytować). Widok pokazuje też archiwalne - "
                              "przy pytaniu o bieżące dołóż ARC = 0."_w});
    AddCol(v, {.key = "WERSJA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "D.WERSJADOKUMENTU",
               .caption = "Wersja",
               .description = "Numer wersji dokumentu (1 = pierwsza); nowa wersja to nowy wiersz."});
    AddCol(v, {.key = "EDYCJA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "D.EDYCJADOKUMENTU",
               .caption = "Liczba edycji",
               .description = "Ile razy edytowano tę wersję dokumentu."_w});
    AddCol(v, {.key = "IDROOT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID poprzedniej wersji",
               .description = "Surowe ID poprzedniej wersji dokumentu (puste lub 0 = to pierwsza wersja)."});
    AddCol(v, {.key = "NOWSZAWERSJA",
               .type = ft::kBoolean,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "CASE WHEN EXISTS (SELECT 1 FROM DOKUMENTY DN WHERE DN.IDROOT = D.ID AND DN.USUNIETY = 0) THEN "
                      "1 ELSE 0 END",
               .caption = "Jest nowsza wersja",
               .description = "1 = istnieje nowsza wersja (ten wiersz jest już nieaktualną wersją); 0 = ostatnia "
                              "wersja. Do listy aktualnych dokumentów dołóż NOWSZAWERSJA = 0."_w});
    AddCol(v, {.key = "ROZMIARPLIKU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FN_BLBSIZE(D.PLIK)",
               .caption = "Rozmiar pliku",
               .description = "Rozmiar pliku dokumentu w bajtach (0 = brak pliku)."});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("D.TRESC", 500, false),
               .caption = "Treść"_w,
               .description = "Treść tekstowa wpisana w zakładce \"Treść\" dokumentu (nie zawartość pliku)."_w});
    AddCol(v, {.key = "ZMIANY",
               .type = ft::kMemo,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("D.ZMIANY", 500, false),
               .caption = "Opis zmian",
               .description = "Opis zmian w tej wersji dokumentu."});
    AddCol(v, {.key = "PLIK",
               .type = ft::kBlob,
               .flags = "sWogd",
               .char_case = "Aa",
               .caption = "Plik dokumentu",
               .description = "Zawartość pliku dokumentu (Word, PDF, obraz...). Kolumna BINARNA - nie da się jej "
                              "pobrać do czatu; zapisz ją do pliku narzędziem data_save_column (nazwa pliku z "
                              "NAZWAPLIKU). Najpierw sprawdź ROZMIARPLIKU (0 = brak pliku). Do wysłania mailem "
                              "albo dodania do okna Orvixa NIE wypakowuj pliku - przekaż ID dokumentu (parametr "
                              "documents w crmmail_send_message/reply/forward i crmform_add_attachments). Filtr "
                              "\"contains\" technicznie działa, ale na plikach Word/PDF rzadko coś znajdzie - do "
                              "szukania w treści użyj TRESC."_w});
    v.SetBinary("PLIK", "NAZWAPLIKU", "");
    v.AddLinkColumn("1", "ID");
    AddSearchCol(v, {"NR", "NAZWA", "NAZWAPLIKU", "OPIS", "TYP", "SEGREGATOR"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPublic(
        "Rejestr dokumentów nie ma uprawnienia dostępu; widoczne wiersze ogranicza reguła "
        "wierszowa, tak jak przy otwieraniu dokumentu w programie."_w);
    v.SetNoExportRight("Rejestr dokumentów eksportuje bez osobnego uprawnienia (GridToExcel z UPR_DUMMY)."_w);
    v.SetPermissionWhere(DokumentyPermissionWhere, 1, "D", 0);
    v.SetPrepareProc(PrepareDokumentyView);
}

void RegisterZalaczniki(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("zalaczniki", "Załączniki"_w,
                         "załącznik;załączniki;plik;pliki;pliki kontrahenta;załącznik zadania;załącznik "
                         "maila;załączniki korespondencji;link do pliku;rejestr załączników;dokument podpięty"_w,
                         "Załączniki - pliki podpięte do obiektów Orvixa (kontrahent, osoba kontaktowa, projekt, "
                         "etap, zadanie, korespondencja, towar, zamówienie, instalacja, urządzenie, przegląd, "
                         "zasób, rezerwacja, dokument KSeF). Wiersz = jeden załącznik jednego obiektu; obiekt "
                         "wskazują kolumny ID<rodzic>. TABELA JEST BARDZO DUŻA: ZAWSZE filtruj po rodzicu (np. "
                         "IDKONTRAHENTA, IDZADANIA, IDKORESPONDENCJI) albo po DATAWPISU - nigdy bez filtra. "
                         "Załączniki zadań i korespondencji kontrahenta mają ID zadania/korespondencji, nie "
                         "IDKONTRAHENTA. TYP: 0 = plik w bazie, 1 = link (plik na dysku), 2 = dokument Orvix. Do "
                         "wysłania mailem albo dodania do okna Orvixa załącznik typu 2 przekaż przez IDDOKUMENTU "
                         "(parametr documents w crmmail_send_message/reply/forward i crmform_add_attachments) BEZ "
                         "wypakowywania pliku - inaczej plik kopiuje się w bazie. data_save_column na kolumnie PLIK "
                         "używaj tylko dla typów 0 i 1. Widoczne są tylko załączniki obiektów, do których "
                         "zalogowany ma dostęp."_w,
                         "ZALACZNIKI", "Z", "Z.USUNIETY = 0", "Z.DATAWPISU DESC", "");
    v.AddTable("DOKUMENTY", "ZLD", "ZLD.ID = Z.IDDOKUMENTUZAL", false, false, "");
    v.AddTable("OPERATOR", "ZLOP", "ZLOP.ID = Z.IDOPERATORA", false, false, "");
    v.AddTable("KONTRAHENT", "ZLKH", "ZLKH.ID = Z.IDKONTRAHENTA", false, false, "");
    v.AddTable("INWESTYCJA", "ZLIN", "ZLIN.ID = Z.IDINWESTYCJI", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator załącznika."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "COALESCE(Z.TYPZALACZNIKA, 0)",
               .caption = "Typ załącznika"_w,
               .description = "Rodzaj załącznika: 0 = plik zapisany w bazie Orvixa; 1 = link - plik albo katalog na "
                              "dysku pod ścieżką z NAZWA (ścieżka kończąca się \"\\\" to katalog); 2 = dokument "
                              "Orvix (rejestr dokumentów, ID w IDDOKUMENTU - przekazuj go dalej przez ID, nie przez "
                              "plik)."_w,
               .allowed_values = "0=plik,1=link,2=dokument"});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nazwa",
               .description = "Nazwa załącznika jak w rejestrze: dla pliku w bazie nazwa pliku, dla linku pełna "
                              "ścieżka (albo adres), dla dokumentu Orvix nazwa nadana przy podpinaniu."_w});
    AddCol(v, {.key = "NAZWAPLIKU",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "ZLD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN Z.TYPZALACZNIKA = 2 THEN ZLD.NAZWAPLIKU ELSE Z.NAZWA END",
               .caption = "Nazwa pliku",
               .description = "Nazwa pliku z rozszerzeniem: dla dokumentu Orvix nazwa jego pliku, dla pozostałych "
                              "NAZWA (dla linku to ścieżka - przy zapisie zostaje sam ostatni człon)."_w});
    AddCol(v, {.key = "SCIEZKALINKU",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "CASE WHEN Z.TYPZALACZNIKA = 1 THEN Z.NAZWA ELSE NULL END",
               .caption = "Ścieżka linku"_w,
               .description = "Tylko dla typu 1 (link): ścieżka pliku albo katalogu na dysku, spod której "
                              "data_save_column kopiuje plik. Dla pozostałych typów puste."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis",
               .description = "Opis załącznika wpisany przez użytkownika."_w});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("Z.TRESC", 500, false),
               .caption = "Treść"_w,
               .description = "Treść (notatka) wpisana przy załączniku - nie zawartość pliku."_w});
    AddCol(v, {.key = "CID",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "CID",
               .description = "Identyfikator obrazka osadzonego w treści HTML maila (Content-ID); puste = zwykły "
                              "załącznik. Patrz też OBRAZEKWTRESCI."_w});
    AddCol(v, {.key = "OBRAZEKWTRESCI",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN COALESCE(Z.CID, '') <> '' THEN 1 ELSE 0 END",
               .caption = "Obrazek w treści"_w,
               .description = "1 = obrazek osadzony w treści maila (np. logo w stopce), a nie załącznik wysłany "
                              "jako plik; 0 = zwykły załącznik. Rejestr pozwala takie obrazki ukryć - przy "
                              "pytaniu o „załączniki maila” dołóż OBRAZEKWTRESCI = 0."_w});
    AddCol(v, {.key = "LP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Lp.",
               .description = "Kolejność załącznika na liście załączników obiektu."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Kiedy załącznik dodano do Orvixa (jest na tym indeks)."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID autora",
               .description = "Surowe ID operatora, który dodał załącznik."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "ZLOP",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZLOP.IMIE || ' ' || ZLOP.NAZWISKO",
               .caption = "Dodał"_w,
               .description = "Operator, który dodał załącznik. Filtr \"eq\" wymaga formy \"Imię Nazwisko\"; w "
                              "razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "ROZMIAR",
               .type = ft::kInteger,
               .aliases = "ZLD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FN_BLBSIZE(CASE WHEN Z.TYPZALACZNIKA = 2 THEN COALESCE(ZLD.PLIK, Z.ZALACZNIK) ELSE Z.ZALACZNIK "
                      "END)",
               .caption = "Rozmiar",
               .description = "Rozmiar pliku w bajtach (plik w bazie albo plik dokumentu Orvix). Dla linku 0 - "
                              "plik leży na dysku. Sprawdź przed zapisem pliku."_w});
    AddCol(v, {.key = "IDDOKUMENTU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN Z.TYPZALACZNIKA = 2 THEN Z.IDDOKUMENTUZAL ELSE NULL END",
               .caption = "ID dokumentu Orvix",
               .description = "Dla typu 2: ID dokumentu z rejestru dokumentów (widok \"dokumenty\"). To jego "
                              "przekazuj w parametrze documents przy wysyłce maila albo dodawaniu do okna Orvixa "
                              "- bez zapisywania pliku. Dla pozostałych typów puste."_w});
    AddZalacznikParentIdCol(v, "IDKONTRAHENTA", "ID kontrahenta", "kontrahenta (karta kontrahenta)");
    AddZalacznikParentIdCol(v, "IDKONTAKTU", "ID osoby kontaktowej", "osoby kontaktowej");
    AddZalacznikParentIdCol(v, "IDINWESTYCJI", "ID projektu", "projektu");
    AddZalacznikParentIdCol(v, "IDETAPU", "ID etapu", "etapu projektu");
    AddZalacznikParentIdCol(v, "IDZADANIA", "ID zadania", "zadania");
    AddZalacznikParentIdCol(v, "IDKORESPONDENCJI", "ID korespondencji",
                            "korespondencji (wiadomości e-mail i innych; to ID z KORESPONDENCJA, w widoku "
                            "\"korespondencja\" kolumna IDKORESPONDENCJI)"_w);
    AddZalacznikParentIdCol(v, "IDTOWARU", "ID towaru", "towaru");
    AddZalacznikParentIdCol(v, "IDZAMOWIENIA", "ID zamówienia"_w, "oferty lub zamówienia"_w);
    AddZalacznikParentIdCol(v, "IDINSTALACJI", "ID instalacji", "instalacji (serwis)");
    AddZalacznikParentIdCol(v, "IDURZADZENIA", "ID urządzenia"_w, "urządzenia (serwis)"_w);
    AddZalacznikParentIdCol(v, "IDPRZEGLADU", "ID przeglądu"_w, "przeglądu serwisowego"_w);
    AddZalacznikParentIdCol(v, "IDZASOBU", "ID zasobu", "zasobu");
    AddZalacznikParentIdCol(v, "IDREZERWACJI", "ID rezerwacji", "rezerwacji zasobu");
    AddZalacznikParentIdCol(v, "IDKSEF", "ID dokumentu KSeF", "dokumentu KSeF");
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "ZLKH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZLKH.PELNANAZWA",
               .caption = "Kontrahent - pełna nazwa"_w,
               .description = "Pełna nazwa kontrahenta - TYLKO gdy załącznik jest podpięty wprost do kontrahenta "
                              "(IDKONTRAHENTA); dla załączników zadań, korespondencji itd. puste."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "ZLKH", "SWOGd", "Kontrahent",
                         "Nazwa kontrahenta - TYLKO gdy załącznik jest podpięty wprost do kontrahenta "
                         "(IDKONTRAHENTA); dla załączników zadań, korespondencji itd. puste."_w);
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "ZLIN",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZLIN.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu - TYLKO gdy załącznik jest podpięty wprost do projektu "
                              "(IDINWESTYCJI)."_w});
    AddCol(v, {.key = "PLIK",
               .type = ft::kBlob,
               .aliases = "ZLD",
               .flags = "sWogd",
               .char_case = "Aa",
               .sql = "CASE WHEN Z.TYPZALACZNIKA = 2 THEN COALESCE(ZLD.PLIK, Z.ZALACZNIK) ELSE Z.ZALACZNIK END",
               .caption = "Plik",
               .description = "Zawartość pliku załącznika. Kolumna BINARNA - nie da się jej pobrać do czatu; "
                              "zapisz do pliku narzędziem data_save_column (nazwa z NAZWAPLIKU), TYLKO dla typów "
                              "0 i 1 - dla linku plik jest kopiowany spod ścieżki (link do katalogu albo adres "
                              "internetowy dają błąd). Typ 2 (dokument Orvix) przekazuj przez IDDOKUMENTU, nie "
                              "przez plik."_w});
    // PARENT | `IDKONTRAHENTA` | "ID kontrahenta" | "kontrahenta (karta kontrahenta)" |
    // PARENT | `IDKONTAKTU` | "ID osoby kontaktowej" | "osoby kontaktowej" |
    // PARENT | `IDINWESTYCJI` | "ID projektu" | "projektu" |
    // PARENT | `IDETAPU` | "ID etapu" | "etapu projektu" |
    // PARENT | `IDZADANIA` | "ID zadania" | "zadania" |
    // PARENT | `IDKORESPONDENCJI` | "ID korespondencji" | "korespondencji (wiadomości e-mail i innych; to ID z
    // KORESPONDENCJA, w widoku "korespondencja" kolumna IDKORESPONDENCJI)" | PARENT | `IDTOWARU` | "ID towaru" |
    // "towaru" | PARENT | `IDZAMOWIENIA` | "ID zamówienia" | "oferty lub zamówienia" | PARENT | `IDINSTALACJI` | "ID
    // instalacji" | "instalacji (serwis)" | PARENT | `IDURZADZENIA` | "ID urządzenia" | "urządzenia (serwis)" | PARENT
    // | `IDPRZEGLADU` | "ID przeglądu" | "przeglądu serwisowego" | PARENT | `IDZASOBU` | "ID zasobu" | "zasobu" |
    // PARENT | `IDREZERWACJI` | "ID rezerwacji" | "rezerwacji zasobu" |
    // PARENT | `IDKSEF` | "ID dokumentu KSeF" | "dokumentu KSeF" |
    v.SetBinary("PLIK", "NAZWAPLIKU", "");
    v.SetBinaryLink("PLIK", "SCIEZKALINKU");
    v.AddLinkColumn("48", "ID");
    AddSearchCol(v, {"NAZWA", "OPIS"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPublic(
        "Rejestr załączników nie ma uprawnienia dostępu; widoczne wiersze ogranicza reguła "
        "wierszowa - prawo do obiektu, do którego podpięto załącznik."_w);
    v.SetNoExportRight(
        "Rejestr załączników eksportuje bez osobnego uprawnienia (GridToExcel z UPR_DUMMY); zapis "
        "pliku jak \"Zapisz ...\" w rejestrze - bez uprawnienia."_w);
    v.SetPermissionWhere(ZalacznikiPermissionWhere, 48, "Z", 0);
    v.SetPrepareProc(PrepareZalacznikiView);
}

}  // namespace

AnsiString DokumentyPermissionWhere(int, const IKontekstOperatora& context, std::string_view alias, int) {
    int id = context.OperatorId();
    if (id <= 0) return "(1 = 0)";
    AnsiString a(alias), n = IntToStr(id);
    if (context.HasAccess("q1")) return "(" + a + ".PRYWATNE = 0 OR " + a + ".IDOPERATORA = " + n + ")";
    return "(" + a + ".IDOPERATORA = " + n + " OR (" + a + ".PRYWATNE = 0 AND (" +
           "EXISTS (SELECT 1 FROM DOKUMENTOP DOP1 WHERE DOP1.IDDOKUMENTU = " + a + ".ID" +
           " AND DOP1.IDOPERATORA = " + n + ")" +
           " OR EXISTS (SELECT 1 FROM DOKUMENTOP DOP2 JOIN GRUPYUZYTKOWNIKOW GU" +
           " ON GU.IDNAZWY = DOP2.IDGRUPY AND GU.IDUZYTKOWNIKA = " + n + " AND GU.USUNIETY = 0" +
           " WHERE DOP2.IDDOKUMENTU = " + a + ".ID))))";
}

AnsiString ZalacznikiParentRule(std::string_view alias, std::string_view field, std::string_view table, int table_id,
                                std::string_view key, std::string_view parent_alias, std::string_view extra,
                                const IKontekstOperatora& context, int mode) {
    AnsiString a(alias), pa(parent_alias);
    AnsiString where = Trim(SQLPrivileges::Where(table_id, context, parent_alias, mode));
    if (where == "1=1") where.clear();
    if (where.empty() && extra.empty()) return a + "." + AnsiString(field) + " > 0";
    AnsiString condition = pa + "." + AnsiString(key) + " = " + a + "." + AnsiString(field);
    if (!extra.empty()) condition += " AND " + AnsiString(extra);
    AnsiString joins;
    if (!where.empty()) {
        joins = SQLPrivileges::WhereJoins(table_id, context, parent_alias, mode, "");
        condition += " AND (" + where + ")";
    }
    return "EXISTS (SELECT 1 FROM " + AnsiString(table) + " " + pa + joins + " WHERE " + condition + ")";
}

AnsiString ZalacznikiPermissionWhere(int, const IKontekstOperatora& context, std::string_view alias, int mode) {
    int id = context.OperatorId();
    if (id <= 0) return "(1 = 0)";
    AnsiString a(alias), n = IntToStr(id);
    AnsiString document = DokumentyPermissionWhere(1, context, "ZLDK", mode);
    AnsiString typed = "(COALESCE(" + a + ".TYPZALACZNIKA, 0) <> " + "2" +
                       " OR EXISTS (SELECT 1 FROM DOKUMENTY ZLDK WHERE ZLDK.ID = " + a + ".IDDOKUMENTUZAL AND " +
                       document + "))";
    AnsiString visible = "(" + typed + " AND (" + a + ".IDZADANIA IS NULL OR " + a + ".IDZADANIA <= 0" +
                         " OR EXISTS (SELECT 1 FROM ZADANIA ZLZP WHERE ZLZP.ID = " + a + ".IDZADANIA" +
                         " AND (ZLZP.PRYWATNE = 0 OR ZLZP.IDZLECENIODAWCY = " + n + " OR ZLZP.IDZLECENIOBIORCY = " + n +
                         "))))";
    if (context.HasAccess("a5")) return visible;
    AnsiString parents;
    auto add = [&parents](const AnsiString& condition) {
        parents += (parents.empty() ? "(" : " OR (") + condition + ")";
    };
    auto rule = [&](std::string_view field, std::string_view table, int table_id, std::string_view key,
                    std::string_view parent_alias, std::string_view extra = {}) {
        add(ZalacznikiParentRule(alias, field, table, table_id, key, parent_alias, extra, context, mode));
    };
    rule("IDKONTRAHENTA", "KONTRAHENT", 25, "ID", "ZLKH1");
    rule("IDKONTAKTU", "KONTAKTY", 24, "ID", "ZLKO1");
    rule("IDZADANIA", "ZADANIA", 46, "ID", "ZLZA1");
    rule("IDKORESPONDENCJI", "KORESPONDENCJADZIENNIK", 27, "IDKORESPONDENCJI", "ZLKD1",
         "ZLKD1.USUNIETY = 0 AND EXISTS (SELECT 1 FROM KORESPONDENCJA ZLKR1 WHERE ZLKR1.ID = ZLKD1.IDKORESPONDENCJI "
         "AND ZLKR1.USUNIETY = 0)");
    rule("IDINWESTYCJI", "INWESTYCJA", 21, "ID", "ZLIN1");
    rule("IDETAPU", "INWESTYCJAETAP", 22, "ID", "ZLIE1");
    if (context.HasAccess("m8")) rule("IDTOWARU", "TOWARY", 42, "ID", "ZLTW1");
    if (context.HasAccess("z33")) rule("IDZAMOWIENIA", "ZAMHEAD", 52, "ID", "ZLZH1");
    if (context.HasAccess("se1")) add(a + ".IDINSTALACJI > 0");
    if (context.HasAccess("se5")) add(a + ".IDURZADZENIA > 0");
    if (context.HasAccess("se10")) add(a + ".IDPRZEGLADU > 0");
    if (context.HasAccess("zas0")) {
        rule("IDZASOBU", "ZASOBY", 57, "ID", "ZLZS1");
        rule("IDREZERWACJI", "ZASOBYREZERWACJE", 58, "ID", "ZLZR1");
    }
    if (context.HasAccess("ks0")) rule("IDKSEF", "KSEF", 127, "ID", "ZLKS1");
    return "(" + visible + " AND (" + parents + "))";
}

void PrepareDokumentyView(TAIDataView& view, const IKontekstOperatora& context) {
    AIDataCutTextColumn(view, context, "TRESC", false,
                        "Treść tekstowa wpisana w zakładce \"Treść\" dokumentu (nie zawartość pliku)."_w, "D.TRESC");
    AIDataCutTextColumn(view, context, "ZMIANY", false, "Opis zmian w tej wersji dokumentu.", "D.ZMIANY");
}

void PrepareZalacznikiView(TAIDataView& view, const IKontekstOperatora& context) {
    AIDataCutTextColumn(view, context, "TRESC", false,
                        "Treść (notatka) wpisana przy załączniku - nie zawartość pliku."_w, "Z.TRESC");
}

void RegisterDokumentyViews(TAIDataViewRegistry& registry) {
    RegisterDokumenty(registry);
    RegisterZalaczniki(registry);
}

}  // namespace orvix
