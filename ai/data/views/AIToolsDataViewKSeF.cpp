#include "ai/data/views/AIToolsDataViewKSeF.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kIdentTypes =
    "0 = brak/nie dotyczy, 1 = NIP, 2 = numer VAT UE (VatUe), 3 = inny (Other), 4 = identyfikator wewnętrzny "
    "(InternalId), 5 = brak identyfikatora (None)."_w;

}  // namespace

void RegisterKSeFViews(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "ksef", "Dokumenty KSeF",
        "ksef;faktura ksef;dokument ksef;krajowy system e-faktur;e-faktura;faktura ustrukturyzowana;faktura "
        "elektroniczna;faktura sprzedazy ksef;faktura zakupu ksef",
        "Dane dokumentów wymienianych przez Krajowy System e-Faktur (KSeF) - faktury sprzedaży, zakupu i inne, wraz "
        "z powiązanym kontrahentem, projektem i statusem."_w,
        "KSEF", "KS", "", "KS.DATAZAPISU DESC", "ks0");
    v.SetExportRight("ks23");
    v.SetPermissionWhere(SQLPrivileges::Where, 127, "KS", 0);
    v.AddTable("KSEFKONF", "KK", "KK.ID = KS.IDKSEFKONF", true, false, "");
    v.AddTable("KONTRAHENT", "KH", "KH.ID = KS.IDKONTRAHENTA", false, false, "");
    v.AddTable("KONTRAHENT", "KO", "KO.ID = KS.IDODBIORCY", false, false, "");
    v.AddTable("KONTRAHENT", "KP", "KP.ID = KS.IDKONTRAHENTAPOWIAZANEGO", false, false, "");
    v.AddTable("OPERATOR", "OKH", "OKH.ID = KH.IDMANAGERA", false, false, "KH");
    v.AddTable("OPERATOR", "OKO", "OKO.ID = KO.IDMANAGERA", false, false, "KO");
    v.AddTable("OPERATOR", "OKP", "OKP.ID = KP.IDMANAGERA", false, false, "KP");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = KS.IDETAPU", false, false, "");
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
    v.AddTable("FAKHEAD", "FH", "FH.NUMERKSEF = KS.NUMERKSEF", false, false, "");
    v.AddTable("OPERATOR", "OP", "OP.ID = KS.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OPU", "OPU.ID = KS.IDOPERATORAUKR", false, false, "");
    v.AddTable("OPERATOR", "OPO", "OPO.ID = KS.IDOPERATORAODR", false, false, "");
    v.AddTable("SLOWNIK", "GR", "GR.ID = KS.IDGRUPY", false, false, "");
    v.AddTable("WALUTY", "W", "W.ID = KS.IDWALUTY", false, false, "");
    v.AddTable("SLOWNIK", "ST", "ST.ID = KS.IDSTATUS", false, false, "");

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator dokumentu KSeF."});
    AddCol(v, {.key = "NUMERKSEF",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Numer KSeF",
               .description = "Numer nadany dokumentowi przez KSeF."});
    AddCol(v, {.key = "NUMERFV",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Numer faktury",
               .description = "Numer faktury nadany przez jej wystawcę."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Typ dokumentu",
               .description = "Typ dokumentu: 0 = inny (pozostałe), 1 = zakup (dokument otrzymany), 2 = sprzedaż "
                              "(dokument wystawiony przez tego podatnika). Widoczność wg typu zależy od uprawnień "
                              "operatora (Dostęp do dokumentów sprzedaży/zakupu/innych) - filtrowanie po tej "
                              "kolumnie NIE omija tych uprawnień."_w,
               .allowed_values = "0,1,2"});
    AddCol(v, {.key = "DATAWYSTAWIENIA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data wystawienia",
               .description = "Data wystawienia dokumentu."});
    AddCol(v, {.key = "DATAPRZYJECIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data przyjęcia"_w,
               .description = "Data przyjęcia dokumentu przez KSeF."_w});
    AddCol(v, {.key = "DATANADANIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data nadania numeru KSeF",
               .description = "Data nadania dokumentowi numeru KSeF."});
    AddCol(v, {.key = "DATAZAPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data zapisu",
               .description = "Data zapisania dokumentu w tym systemie - domyślne sortowanie rejestru."_w});
    AddCol(v, {.key = "SPRZEDAWCANIP",
               .type = ft::kString,
               .max_length = 20,
               .flags = "SWOGd",
               .char_case = "Aa",
               .normalize_func = "FN_UPROSCNIP",
               .caption = "NIP sprzedawcy",
               .description = "NIP sprzedawcy wprost z dokumentu."});
    AddCol(v, {.key = "SPRZEDAWCANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Nazwa sprzedawcy",
               .description = "Nazwa sprzedawcy wprost z dokumentu."});
    AddCol(v, {.key = "KUPUJACYIDENTTYPE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Typ identyfikatora kupującego"_w,
               .description =
                   AnsiString("Rodzaj identyfikatora kupującego wg specyfikacji KSeF: "_w) + AnsiString(kIdentTypes),
               .allowed_values = "0,1,2,3,4,5"});
    AddCol(v, {.key = "KUPUJACYIDENTVALUE",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator kupującego"_w,
               .description = "Identyfikator kupującego wprost z dokumentu (jego rodzaj w KUPUJACYIDENTTYPE)."_w});
    AddCol(v, {.key = "KUPUJACYNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Nazwa kupującego"_w,
               .description = "Nazwa kupującego wprost z dokumentu."_w});
    AddCol(v, {.key = "INNYIDENTTYPE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Typ identyfikatora - inny podmiot",
               .description = AnsiString("Rodzaj identyfikatora dodatkowego podmiotu wg specyfikacji KSeF: ") +
                              AnsiString(kIdentTypes),
               .allowed_values = "0,1,2,3,4,5"});
    AddCol(v, {.key = "INNYIDENTVALUE",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator - inny podmiot",
               .description = "Identyfikator dodatkowego podmiotu wprost z dokumentu (jego rodzaj w INNYIDENTTYPE)."});
    AddCol(v, {.key = "INNYNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Nazwa - inny podmiot",
               .description = "Nazwa dodatkowego podmiotu wprost z dokumentu."});
    AddCol(v, {.key = "INNYROLA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rola - inny podmiot",
               .description = "Kod roli dodatkowego podmiotu na dokumencie wg specyfikacji KSeF: 0 = inna rola, 1 = "
                              "faktor, 2 = odbiorca, 3 = podmiot pierwotny, 4 = dodatkowy nabywca, 5 = wystawca "
                              "faktury, 6 = dokonujący płatności, 7 = JST - wystawca, 8 = JST - odbiorca, 9 = GVAT "
                              "- wystawca, 10 = GVAT - odbiorca, 11 = pracownik. Gdy rola = 2 (odbiorca), dane "
                              "podmiotu widoczne też w kolumnach ODBIORCA_*."_w,
               .allowed_values = "0,1,2,3,4,5,6,7,8,9,10,11"});
    AddCol(v, {.key = "UPOWAZNIONYNIP",
               .type = ft::kString,
               .max_length = 20,
               .flags = "SWOGd",
               .char_case = "Aa",
               .normalize_func = "FN_UPROSCNIP",
               .caption = "NIP upoważnionego"_w,
               .description = "NIP podmiotu upoważnionego wprost z dokumentu."_w});
    AddCol(v, {.key = "UPOWAZNIONYNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Nazwa upoważnionego"_w,
               .description = "Nazwa podmiotu upoważnionego wprost z dokumentu."_w});
    AddCol(v, {.key = "UPOWAZNIONYROLA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rola upoważnionego"_w,
               .description = "Kod roli podmiotu upoważnionego wg specyfikacji KSeF: 0 = brak/nie dotyczy, 1 = "
                              "organ egzekucyjny, 2 = komornik sądowy, 3 = przedstawiciel podatkowy."_w,
               .allowed_values = "0,1,2,3"});
    AddCol(v, {.key = "NETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Wartość netto"_w,
               .description = "Wartość netto dokumentu w jego walucie (WALUTA)."_w});
    AddCol(v, {.key = "VAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Kwota VAT",
               .description = "Kwota VAT dokumentu w jego walucie."_w});
    AddCol(v, {.key = "BRUTTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wartość brutto"_w,
               .description = "Wartość brutto dokumentu w jego walucie (WALUTA)."_w});
    AddCol(v, {.key = "SUMAOBCIAZEN",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Suma obciążeń"_w,
               .description = "Suma obciążeń wykazanych na dokumencie."_w});
    AddCol(v, {.key = "SUMAODLICZEN",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Suma odliczeń"_w,
               .description = "Suma odliczeń wykazanych na dokumencie."_w});
    AddCol(v, {.key = "IDRODZAJ",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rodzaj dokumentu",
               .description = "Kod rodzaju dokumentu wg specyfikacji KSeF FA(2)/FA(3) - stały zestaw kodów, TAKI "
                              "SAM we wszystkich instalacjach (NIE słownik bazodanowy): 0 = brak/nie dotyczy, 1 = "
                              "podstawowa (Vat), 2 = zaliczkowa (Zal), 3 = korekta (Kor), 4 = rozliczeniowa (Roz), "
                              "5 = uproszczona (Upr), 6 = korekta zaliczkowej (KorZal), 7 = korekta rozliczeniowej "
                              "(KorRoz), 8 = podstawowa (VatPef), 9 = specjalizowana (VatPefSp), 10 = korekta "
                              "(KorPef), 11 = podstawowa (VatRr), 12 = korekta (KorVatRr)."_w,
               .allowed_values = "0,1,2,3,4,5,6,7,8,9,10,11,12"});
    AddCol(v, {.key = "WALUTA",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "W",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "COALESCE(W.KOD, KS.WALUTA)",
               .caption = "Waluta",
               .description = "Kod waluty dokumentu (np. PLN, EUR)."});
    AddCol(v, {.key = "IDFORMAT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Format dokumentu",
               .description = "Format (schemat) dokumentu w KSeF."});
    AddCol(v, {.key = "ONLINE",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Wysłany online"_w,
               .description = "0 = nie, 1 = tak. Czy dokument wysłano do KSeF online (na bieżąco), czy w trybie "
                              "offline/wsadowym."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "SAMOFAKTUROWANIE",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Samofakturowanie",
               .description = "0 = nie, 1 = tak. Czy dokument wystawiono w ramach samofakturowania.",
               .allowed_values = kYesNo});
    AddCol(v, {.key = "ZALACZNIKI",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Załączniki"_w,
               .description = "0 = nie, 1 = tak. Czy dokument ma załączniki."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "HASHCODE",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Suma kontrolna",
               .description = "Suma kontrolna (skrót) pliku dokumentu."_w});
    AddCol(v, {.key = "HASHCODEKOR",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Suma kontrolna korekty",
               .description = "Suma kontrolna dokumentu korygowanego."});
    AddCol(v, {.key = "QRLINK",
               .type = ft::kString,
               .aliases = "KK",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "KK.QRLINK || KS.QRLINK",
               .caption = "Link QR",
               .description = "Pełny adres URL kodu QR dokumentu (weryfikacja w KSeF)."_w});
    AddCol(v, {.key = "XMLSIZE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rozmiar XML",
               .description = "Rozmiar pliku XML dokumentu w bajtach."});
    AddCol(v, {.key = "PDFSIZE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rozmiar PDF",
               .description = "Rozmiar wygenerowanego pliku PDF w bajtach, 0 = nie wygenerowano."});
    AddCol(v, {.key = "HTMLSIZE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rozmiar HTML",
               .description = "Rozmiar wygenerowanego podglądu HTML w bajtach, 0 = nie wygenerowano."_w});
    AddCol(v, {.key = "XML",
               .type = ft::kBlob,
               .flags = "sWogd",
               .char_case = "Aa",
               .caption = "Plik XML",
               .description = "Źródłowy XML dokumentu, tak jak wysłano go do KSeF albo z niego pobrano - zwykły "
                              "tekst. Kolumna binarna (\"binary\":true w data_describe_view): nie da się jej "
                              "pobrać do czatu - zapisz ją do pliku narzędziem data_save_column. Można ją pewnie "
                              "przeszukiwać operatorem \"contains\", bo to zwykły tekst."_w});
    AddCol(v, {.key = "PDF",
               .type = ft::kBlob,
               .flags = "sWogd",
               .char_case = "Aa",
               .caption = "Plik PDF",
               .description = "Wygenerowana wizualizacja dokumentu w PDF (gdy PDFSIZE > 0). Kolumna binarna - "
                              "zapisz ją do pliku narzędziem data_save_column. Operator \"contains\" technicznie "
                              "działa, ale fraza z dokumentu rzadko występuje dosłownie w skompresowanych bajtach "
                              "- treści szukaj w kolumnie XML tego samego wiersza."_w});
    AddCol(v, {.key = "HTML",
               .type = ft::kBlob,
               .flags = "sWogd",
               .char_case = "Aa",
               .caption = "Plik HTML",
               .description = "Wygenerowany podgląd dokumentu w HTML (gdy HTMLSIZE > 0) - zwykły tekst ze "
                              "znacznikami. Kolumna binarna - zapisz ją do pliku narzędziem data_save_column. "
                              "Operator \"contains\" działa, ale fraza może być rozdzielona znacznikami, więc "
                              "pewniejszym źródłem jest kolumna XML."_w});
    v.SetBinary("XML", "NUMERKSEF", ".xml");
    v.SetBinary("PDF", "NUMERKSEF", ".pdf");
    v.SetBinary("HTML", "NUMERKSEF", ".html");
    AddCol(v, {.key = "OPCJE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opcje",
               .description = "Wewnętrzna maska bitowa opcji dokumentu."_w});
    AddCol(v, {.key = "UKRYTY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ukryty",
               .description = "0 = nie, 1 = tak. Dokument ukryty jest widoczny w tym widoku wyłącznie dla "
                              "operatorów z uprawnieniem „Dostęp do dokumentów ukrytych” - filtrowanie po tej "
                              "kolumnie NIE omija tego uprawnienia."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "DATAUKR",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data ukrycia",
               .description = "Data ukrycia dokumentu."});
    AddCol(v, {.key = "ODRZUCONY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Odrzucony",
               .description = "0 = nie, 1 = tak. Czy dokument odrzucono.",
               .allowed_values = kYesNo});
    AddCol(v, {.key = "DATAODR",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data odrzucenia",
               .description = "Data odrzucenia dokumentu."});
    AddCol(v, {.key = "EXXNUMERFV",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer w systemie FK",
               .description = "Numer dokumentu nadany w zewnętrznym systemie fakturująco-magazynowym (integracja)."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Data dodania dokumentu do systemu."});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Data ostatniej zmiany dokumentu w systemie."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID kontrahenta",
               .description = "Kontrahent z kartoteki dopasowany do dokumentu - filtruj po tym ID, nie po nazwie. "
                              "Wartość <= 0 oznacza dokument nierozpoznany (bez przypisanego kontrahenta z "
                              "kartoteki): nierozpoznane wybierasz operatorem lte z wartością 0, rozpoznane "
                              "operatorem gt z wartością 0, a ich liczbę licz agregatem count, zamiast pobierać "
                              "wiersze. Kierunek zależy od IDTYPU: dla zakupu (1) to sprzedawca/wystawca, dla "
                              "sprzedaży (2) nabywca/odbiorca."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrócona nazwa kontrahenta z kartoteki."_w});
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KH",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "COALESCE(KH.PELNANAZWA, CASE KS.IDTYPU WHEN 1 THEN KS.SPRZEDAWCANAZWA WHEN 2 THEN "
                      "KS.KUPUJACYNAZWA ELSE '' END)",
               .caption = "Kontrahent - pełna nazwa"_w,
               .description = "Pełna nazwa kontrahenta z kartoteki, a gdy brak powiązania - nazwa "
                              "sprzedawcy/kupującego wprost z dokumentu."_w});
    AddCol(v, {.key = "KONTRAHENTNIP",
               .type = ft::kString,
               .max_length = 20,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .normalize_func = "FN_UPROSCNIP",
               .sql = "COALESCE(KH.PROSTYNIP, CASE KS.IDTYPU WHEN 1 THEN KS.SPRZEDAWCANIP WHEN 2 THEN "
                      "KS.KUPUJACYIDENTVALUE ELSE '' END)",
               .caption = "Kontrahent - NIP",
               .description = "NIP kontrahenta z kartoteki, a gdy brak powiązania - NIP wprost z dokumentu."_w});
    AddCol(v, {.key = "KONTRAHENTPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OKH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OKH.IMIE || ' ' || OKH.NAZWISKO",
               .caption = "Kontrahent - opiekun",
               .description = "Operator prowadzący (opiekun) kontrahenta z kartoteki."_w});
    AddCol(v, {.key = "IDODBIORCY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID odbiorcy",
               .description = "Kontrahent - odbiorca z kartoteki, gdy inny niż główny. Wartość <= 0 oznacza albo, "
                              "że odbiorcy nie rozpoznano, albo że dokument nie wskazuje odrębnego odbiorcy - z "
                              "tej kolumny nie da się tego rozróżnić, więc takiej liczby nie podawaj jako "
                              "dokumentów z nierozpoznanym odbiorcą."_w});
    AddCol(v, {.key = "ODBIORCASKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KO.SKROTNAZWY",
               .caption = "Odbiorca - skrót nazwy"_w,
               .description = "Skrócona nazwa odbiorcy z kartoteki."_w});
    AddCol(v, {.key = "ODBIORCAPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "COALESCE(KO.PELNANAZWA, CASE WHEN KS.IDTYPU = 2 AND KS.INNYROLA = 2 THEN KS.INNYNAZWA ELSE '' "
                      "END)",
               .caption = "Odbiorca - pełna nazwa"_w,
               .description = "Pełna nazwa odbiorcy z kartoteki, a gdy brak powiązania - nazwa dodatkowego "
                              "podmiotu w roli odbiorcy wprost z dokumentu."_w});
    AddCol(
        v,
        {.key = "ODBIORCANIP",
         .type = ft::kString,
         .max_length = 20,
         .aliases = "KO",
         .flags = "SWOGd",
         .char_case = "Aa",
         .normalize_func = "FN_UPROSCNIP",
         .sql = "COALESCE(KO.PROSTYNIP, CASE WHEN KS.IDTYPU = 2 AND KS.INNYROLA = 2 THEN KS.INNYIDENTVALUE ELSE "
                "'' END)",
         .caption = "Odbiorca - NIP",
         .description =
             "NIP odbiorcy z kartoteki, a gdy brak powiązania - identyfikator dodatkowego podmiotu w roli odbiorcy "_w
             "wprost z dokumentu."});
    AddCol(v, {.key = "ODBIORCAPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OKO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OKO.IMIE || ' ' || OKO.NAZWISKO",
               .caption = "Odbiorca - opiekun",
               .description = "Operator prowadzący (opiekun) odbiorcy z kartoteki."_w});
    AddCol(v, {.key = "IDKONTRAHENTAPOWIAZANEGO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID kontrahenta powiązanego"_w,
               .description = "Kontrahent powiązany z dokumentem ręcznie w rejestrze. Wartość <= 0 oznacza, że "
                              "takiego powiązania nie przypisano - nie mówi nic o tym, czy rozpoznano głównego "
                              "kontrahenta."_w});
    AddCol(v, {.key = "POWIAZANYSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KP.SKROTNAZWY",
               .caption = "Powiązany - skrót nazwy"_w,
               .description = "Skrócona nazwa kontrahenta powiązanego z dokumentem."_w});
    AddCol(v, {.key = "POWIAZANYPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KP.PELNANAZWA",
               .caption = "Powiązany - pełna nazwa"_w,
               .description = "Pełna nazwa kontrahenta powiązanego z dokumentem."_w});
    AddCol(v, {.key = "POWIAZANYNIP",
               .type = ft::kString,
               .max_length = 20,
               .aliases = "KP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .normalize_func = "FN_UPROSCNIP",
               .sql = "KP.PROSTYNIP",
               .caption = "Powiązany - NIP"_w,
               .description = "NIP kontrahenta powiązanego z dokumentem."_w});
    AddCol(v, {.key = "POWIAZANYPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OKP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OKP.IMIE || ' ' || OKP.NAZWISKO",
               .caption = "Powiązany - opiekun"_w,
               .description = "Operator prowadzący (opiekun) kontrahenta powiązanego z dokumentem."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora",
               .description = "Identyfikator operatora dokumentu - filtruj po nim zamiast po nazwisku."});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Operator",
               .description = "Operator, do którego należy dokument."_w});
    AddCol(v, {.key = "OPERATORUKRYWAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OPU",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OPU.IMIE || ' ' || OPU.NAZWISKO",
               .caption = "Operator ukrywający"_w,
               .description = "Operator, który ukrył dokument."_w});
    AddCol(v, {.key = "OPERATORODRZUCAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OPO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OPO.IMIE || ' ' || OPO.NAZWISKO",
               .caption = "Operator odrzucający"_w,
               .description = "Operator, który odrzucił dokument."_w});
    AddCol(v, {.key = "IDGRUPY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID grupy",
               .description = "Identyfikator grupy operatorów, do której należy dokument."_w});
    AddCol(v, {.key = "GRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "GR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "GR.NAZWA",
               .caption = "Grupa",
               .description = "Grupa operatorów dokumentu ze słownika."_w});
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID etapu",
               .description = "Identyfikator etapu projektu powiązanego z dokumentem - filtruj po nim zamiast po "
                              "nazwie projektu."_w});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu powiązanego z dokumentem (przez etap)."_w});
    AddCol(v, {.key = "PROJEKTNUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.NUMERSTR",
               .caption = "Projekt - numer",
               .description = "Numer projektu powiązanego z dokumentem."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "ST",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "ST.NAZWA",
               .caption = "Status",
               .description = "Status dokumentu ze słownika."_w});
    AddCol(v, {.key = "IDKSEFKONF",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID konfiguracji KSeF",
               .description = "Identyfikator konfiguracji KSeF, przez którą przeszedł dokument."_w});
    AddCol(v, {.key = "KSEFKONF",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KK",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KK.NAZWA",
               .caption = "Konfiguracja KSeF",
               .description = "Nazwa konfiguracji KSeF, przez którą przeszedł dokument."_w});
    AddSearchCol(v,
                 {"NUMERKSEF", "KUPUJACYIDENTVALUE", "INNYIDENTVALUE", "NUMERFV", "SPRZEDAWCANAZWA", "KUPUJACYNAZWA",
                  "INNYNAZWA", "EXXNUMERFV", "SPRZEDAWCANIP"},
                 "AA");
    v.AddLinkColumn("127", "ID");
    v.SetLabelColumn("NUMERKSEF");
}

}  // namespace orvix
