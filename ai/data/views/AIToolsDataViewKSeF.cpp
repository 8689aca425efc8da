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

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Identyfikator dokumentu KSeF.");
    AddCol(v, "NUMERKSEF", ft::kString, 50, "", "SWOGD", "", "Aa", "", "", "Numer KSeF",
           "Numer nadany dokumentowi przez KSeF.");
    AddCol(v, "NUMERFV", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Numer faktury",
           "Numer faktury nadany przez jej wystawcę."_w);
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Typ dokumentu",
           "Typ dokumentu: 0 = inny (pozostałe), 1 = zakup (dokument otrzymany), 2 = sprzedaż (dokument wystawiony "
           "przez tego podatnika). Widoczność wg typu zależy od uprawnień operatora (Dostęp do dokumentów "
           "sprzedaży/zakupu/innych) - filtrowanie po tej kolumnie NIE omija tych uprawnień."_w,
           "0,1,2");
    AddCol(v, "DATAWYSTAWIENIA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data wystawienia",
           "Data wystawienia dokumentu.");
    AddCol(v, "DATAPRZYJECIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data przyjęcia"_w,
           "Data przyjęcia dokumentu przez KSeF."_w);
    AddCol(v, "DATANADANIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data nadania numeru KSeF",
           "Data nadania dokumentowi numeru KSeF.");
    AddCol(v, "DATAZAPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data zapisu",
           "Data zapisania dokumentu w tym systemie - domyślne sortowanie rejestru."_w);
    AddCol(v, "SPRZEDAWCANIP", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNIP", "", "NIP sprzedawcy",
           "NIP sprzedawcy wprost z dokumentu.");
    AddCol(v, "SPRZEDAWCANAZWA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Nazwa sprzedawcy",
           "Nazwa sprzedawcy wprost z dokumentu.");
    AddCol(v, "KUPUJACYIDENTTYPE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Typ identyfikatora kupującego"_w,
           AnsiString("Rodzaj identyfikatora kupującego wg specyfikacji KSeF: "_w) + AnsiString(kIdentTypes),
           "0,1,2,3,4,5");
    AddCol(v, "KUPUJACYIDENTVALUE", ft::kString, 50, "", "SWOGd", "", "Aa", "", "", "Identyfikator kupującego"_w,
           "Identyfikator kupującego wprost z dokumentu (jego rodzaj w KUPUJACYIDENTTYPE)."_w);
    AddCol(v, "KUPUJACYNAZWA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Nazwa kupującego"_w,
           "Nazwa kupującego wprost z dokumentu."_w);
    AddCol(v, "INNYIDENTTYPE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Typ identyfikatora - inny podmiot",
           AnsiString("Rodzaj identyfikatora dodatkowego podmiotu wg specyfikacji KSeF: ") + AnsiString(kIdentTypes),
           "0,1,2,3,4,5");
    AddCol(v, "INNYIDENTVALUE", ft::kString, 50, "", "SWOGd", "", "Aa", "", "", "Identyfikator - inny podmiot",
           "Identyfikator dodatkowego podmiotu wprost z dokumentu (jego rodzaj w INNYIDENTTYPE).");
    AddCol(v, "INNYNAZWA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Nazwa - inny podmiot",
           "Nazwa dodatkowego podmiotu wprost z dokumentu.");
    AddCol(v, "INNYROLA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rola - inny podmiot",
           "Kod roli dodatkowego podmiotu na dokumencie wg specyfikacji KSeF: 0 = inna rola, 1 = faktor, 2 = "
           "odbiorca, 3 = podmiot pierwotny, 4 = dodatkowy nabywca, 5 = wystawca faktury, 6 = dokonujący płatności, "
           "7 = JST - wystawca, 8 = JST - odbiorca, 9 = GVAT - wystawca, 10 = GVAT - odbiorca, 11 = pracownik. Gdy "
           "rola = 2 (odbiorca), dane podmiotu widoczne też w kolumnach ODBIORCA_*."_w,
           "0,1,2,3,4,5,6,7,8,9,10,11");
    AddCol(v, "UPOWAZNIONYNIP", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNIP", "", "NIP upoważnionego"_w,
           "NIP podmiotu upoważnionego wprost z dokumentu."_w);
    AddCol(v, "UPOWAZNIONYNAZWA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Nazwa upoważnionego"_w,
           "Nazwa podmiotu upoważnionego wprost z dokumentu."_w);
    AddCol(v, "UPOWAZNIONYROLA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rola upoważnionego"_w,
           "Kod roli podmiotu upoważnionego wg specyfikacji KSeF: 0 = brak/nie dotyczy, 1 = organ egzekucyjny, 2 = "
           "komornik sądowy, 3 = przedstawiciel podatkowy."_w,
           "0,1,2,3");
    AddCol(v, "NETTO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Wartość netto"_w,
           "Wartość netto dokumentu w jego walucie (WALUTA)."_w);
    AddCol(v, "VAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Kwota VAT",
           "Kwota VAT dokumentu w jego walucie."_w);
    AddCol(v, "BRUTTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Wartość brutto"_w,
           "Wartość brutto dokumentu w jego walucie (WALUTA)."_w);
    AddCol(v, "SUMAOBCIAZEN", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Suma obciążeń"_w,
           "Suma obciążeń wykazanych na dokumencie."_w);
    AddCol(v, "SUMAODLICZEN", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Suma odliczeń"_w,
           "Suma odliczeń wykazanych na dokumencie."_w);
    AddCol(v, "IDRODZAJ", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rodzaj dokumentu",
           "Kod rodzaju dokumentu wg specyfikacji KSeF FA(2)/FA(3) - stały zestaw kodów, TAKI SAM we wszystkich "
           "instalacjach (NIE słownik bazodanowy): 0 = brak/nie dotyczy, 1 = podstawowa (Vat), 2 = zaliczkowa "
           "(Zal), 3 = korekta (Kor), 4 = rozliczeniowa (Roz), 5 = uproszczona (Upr), 6 = korekta zaliczkowej "
           "(KorZal), 7 = korekta rozliczeniowej (KorRoz), 8 = podstawowa (VatPef), 9 = specjalizowana (VatPefSp), "
           "10 = korekta (KorPef), 11 = podstawowa (VatRr), 12 = korekta (KorVatRr)."_w,
           "0,1,2,3,4,5,6,7,8,9,10,11,12");
    AddCol(v, "WALUTA", ft::kString, 3, "W", "SWOGD", "", "AA", "", "COALESCE(W.KOD, KS.WALUTA)", "Waluta",
           "Kod waluty dokumentu (np. PLN, EUR).");
    AddCol(v, "IDFORMAT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Format dokumentu",
           "Format (schemat) dokumentu w KSeF.");
    AddCol(v, "ONLINE", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Wysłany online"_w,
           "0 = nie, 1 = tak. Czy dokument wysłano do KSeF online (na bieżąco), czy w trybie offline/wsadowym."_w,
           kYesNo);
    AddCol(v, "SAMOFAKTUROWANIE", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Samofakturowanie",
           "0 = nie, 1 = tak. Czy dokument wystawiono w ramach samofakturowania.", kYesNo);
    AddCol(v, "ZALACZNIKI", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Załączniki"_w,
           "0 = nie, 1 = tak. Czy dokument ma załączniki."_w, kYesNo);
    AddCol(v, "HASHCODE", ft::kString, 50, "", "SWOGd", "", "Aa", "", "", "Suma kontrolna",
           "Suma kontrolna (skrót) pliku dokumentu."_w);
    AddCol(v, "HASHCODEKOR", ft::kString, 50, "", "SWOGd", "", "Aa", "", "", "Suma kontrolna korekty",
           "Suma kontrolna dokumentu korygowanego.");
    AddCol(v, "QRLINK", ft::kString, 0, "KK", "SWOGd", "", "Aa", "", "KK.QRLINK || KS.QRLINK", "Link QR",
           "Pełny adres URL kodu QR dokumentu (weryfikacja w KSeF)."_w);
    AddCol(v, "XMLSIZE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rozmiar XML",
           "Rozmiar pliku XML dokumentu w bajtach.");
    AddCol(v, "PDFSIZE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rozmiar PDF",
           "Rozmiar wygenerowanego pliku PDF w bajtach, 0 = nie wygenerowano.");
    AddCol(v, "HTMLSIZE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rozmiar HTML",
           "Rozmiar wygenerowanego podglądu HTML w bajtach, 0 = nie wygenerowano."_w);
    AddCol(v, "XML", ft::kBlob, 0, "", "sWogd", "", "Aa", "", "", "Plik XML",
           "Źródłowy XML dokumentu, tak jak wysłano go do KSeF albo z niego pobrano - zwykły tekst. Kolumna binarna "
           "(\"binary\":true w data_describe_view): nie da się jej pobrać do czatu - zapisz ją do pliku narzędziem "
           "data_save_column. Można ją pewnie przeszukiwać operatorem \"contains\", bo to zwykły tekst."_w);
    AddCol(v, "PDF", ft::kBlob, 0, "", "sWogd", "", "Aa", "", "", "Plik PDF",
           "Wygenerowana wizualizacja dokumentu w PDF (gdy PDFSIZE > 0). Kolumna binarna - zapisz ją do pliku "
           "narzędziem data_save_column. Operator \"contains\" technicznie działa, ale fraza z dokumentu rzadko "
           "występuje dosłownie w skompresowanych bajtach - treści szukaj w kolumnie XML tego samego wiersza."_w);
    AddCol(v, "HTML", ft::kBlob, 0, "", "sWogd", "", "Aa", "", "", "Plik HTML",
           "Wygenerowany podgląd dokumentu w HTML (gdy HTMLSIZE > 0) - zwykły tekst ze znacznikami. Kolumna binarna "
           "- zapisz ją do pliku narzędziem data_save_column. Operator \"contains\" działa, ale fraza może być "
           "rozdzielona znacznikami, więc pewniejszym źródłem jest kolumna XML."_w);
    v.SetBinary("XML", "NUMERKSEF", ".xml");
    v.SetBinary("PDF", "NUMERKSEF", ".pdf");
    v.SetBinary("HTML", "NUMERKSEF", ".html");
    AddCol(v, "OPCJE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Opcje",
           "Wewnętrzna maska bitowa opcji dokumentu."_w);
    AddCol(v, "UKRYTY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Ukryty",
           "0 = nie, 1 = tak. Dokument ukryty jest widoczny w tym widoku wyłącznie dla operatorów z uprawnieniem "
           "„Dostęp do dokumentów ukrytych” - filtrowanie po tej kolumnie NIE omija tego uprawnienia."_w,
           kYesNo);
    AddCol(v, "DATAUKR", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data ukrycia", "Data ukrycia dokumentu.");
    AddCol(v, "ODRZUCONY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Odrzucony",
           "0 = nie, 1 = tak. Czy dokument odrzucono.", kYesNo);
    AddCol(v, "DATAODR", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data odrzucenia",
           "Data odrzucenia dokumentu.");
    AddCol(v, "EXXNUMERFV", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Numer w systemie FK",
           "Numer dokumentu nadany w zewnętrznym systemie fakturująco-magazynowym (integracja)."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data dodania",
           "Data dodania dokumentu do systemu.");
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Data ostatniej zmiany dokumentu w systemie."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID kontrahenta",
           "Kontrahent z kartoteki dopasowany do dokumentu - filtruj po tym ID, nie po nazwie. Wartość <= 0 "
           "oznacza dokument nierozpoznany (bez przypisanego kontrahenta z kartoteki): nierozpoznane wybierasz "
           "operatorem lte z wartością 0, rozpoznane operatorem gt z wartością 0, a ich liczbę licz agregatem "
           "count, zamiast pobierać wiersze. Kierunek zależy od IDTYPU: dla zakupu (1) to sprzedawca/wystawca, dla "
           "sprzedaży (2) nabywca/odbiorca."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrócona nazwa kontrahenta z kartoteki."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "KH", "SWOGD", "", "AA", "",
           "COALESCE(KH.PELNANAZWA, CASE KS.IDTYPU WHEN 1 THEN KS.SPRZEDAWCANAZWA WHEN 2 THEN KS.KUPUJACYNAZWA ELSE "
           "'' END)",
           "Kontrahent - pełna nazwa"_w,
           "Pełna nazwa kontrahenta z kartoteki, a gdy brak powiązania - nazwa sprzedawcy/kupującego wprost z "
           "dokumentu."_w);
    AddCol(v, "KONTRAHENTNIP", ft::kString, 20, "KH", "SWOGd", "", "Aa", "FN_UPROSCNIP",
           "COALESCE(KH.PROSTYNIP, CASE KS.IDTYPU WHEN 1 THEN KS.SPRZEDAWCANIP WHEN 2 THEN KS.KUPUJACYIDENTVALUE ELSE "
           "'' END)",
           "Kontrahent - NIP", "NIP kontrahenta z kartoteki, a gdy brak powiązania - NIP wprost z dokumentu."_w);
    AddCol(v, "KONTRAHENTPROWADZACY", ft::kString, 121, "OKH", "SWOGd", "", "Aa", "", "OKH.IMIE || ' ' || OKH.NAZWISKO",
           "Kontrahent - opiekun", "Operator prowadzący (opiekun) kontrahenta z kartoteki."_w);
    AddCol(v, "IDODBIORCY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID odbiorcy",
           "Kontrahent - odbiorca z kartoteki, gdy inny niż główny. Wartość <= 0 oznacza albo, że odbiorcy nie "
           "rozpoznano, albo że dokument nie wskazuje odrębnego odbiorcy - z tej kolumny nie da się tego rozróżnić, "
           "więc takiej liczby nie podawaj jako dokumentów z nierozpoznanym odbiorcą."_w);
    AddCol(v, "ODBIORCASKROTNAZWY", ft::kString, 30, "KO", "SWOGd", "", "AA", "", "KO.SKROTNAZWY",
           "Odbiorca - skrót nazwy"_w, "Skrócona nazwa odbiorcy z kartoteki."_w);
    AddCol(v, "ODBIORCAPELNANAZWA", ft::kString, 250, "KO", "SWOGd", "", "AA", "",
           "COALESCE(KO.PELNANAZWA, CASE WHEN KS.IDTYPU = 2 AND KS.INNYROLA = 2 THEN KS.INNYNAZWA ELSE '' END)",
           "Odbiorca - pełna nazwa"_w,
           "Pełna nazwa odbiorcy z kartoteki, a gdy brak powiązania - nazwa dodatkowego podmiotu w roli odbiorcy "
           "wprost z dokumentu."_w);
    AddCol(v, "ODBIORCANIP", ft::kString, 20, "KO", "SWOGd", "", "Aa", "FN_UPROSCNIP",
           "COALESCE(KO.PROSTYNIP, CASE WHEN KS.IDTYPU = 2 AND KS.INNYROLA = 2 THEN KS.INNYIDENTVALUE ELSE '' END)",
           "Odbiorca - NIP",
           "NIP odbiorcy z kartoteki, a gdy brak powiązania - identyfikator dodatkowego podmiotu w roli odbiorcy "_w
           "wprost z dokumentu.");
    AddCol(v, "ODBIORCAPROWADZACY", ft::kString, 121, "OKO", "SWOGd", "", "Aa", "", "OKO.IMIE || ' ' || OKO.NAZWISKO",
           "Odbiorca - opiekun", "Operator prowadzący (opiekun) odbiorcy z kartoteki."_w);
    AddCol(v, "IDKONTRAHENTAPOWIAZANEGO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "",
           "ID kontrahenta powiązanego"_w,
           "Kontrahent powiązany z dokumentem ręcznie w rejestrze. Wartość <= 0 oznacza, że takiego powiązania nie "
           "przypisano - nie mówi nic o tym, czy rozpoznano głównego kontrahenta."_w);
    AddCol(v, "POWIAZANYSKROTNAZWY", ft::kString, 30, "KP", "SWOGd", "", "AA", "", "KP.SKROTNAZWY",
           "Powiązany - skrót nazwy"_w, "Skrócona nazwa kontrahenta powiązanego z dokumentem."_w);
    AddCol(v, "POWIAZANYPELNANAZWA", ft::kString, 250, "KP", "SWOGd", "", "AA", "", "KP.PELNANAZWA",
           "Powiązany - pełna nazwa"_w, "Pełna nazwa kontrahenta powiązanego z dokumentem."_w);
    AddCol(v, "POWIAZANYNIP", ft::kString, 20, "KP", "SWOGd", "", "Aa", "FN_UPROSCNIP", "KP.PROSTYNIP",
           "Powiązany - NIP"_w, "NIP kontrahenta powiązanego z dokumentem."_w);
    AddCol(v, "POWIAZANYPROWADZACY", ft::kString, 121, "OKP", "SWOGd", "", "Aa", "", "OKP.IMIE || ' ' || OKP.NAZWISKO",
           "Powiązany - opiekun"_w, "Operator prowadzący (opiekun) kontrahenta powiązanego z dokumentem."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Identyfikator operatora dokumentu - filtruj po nim zamiast po nazwisku.");
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO", "Operator",
           "Operator, do którego należy dokument."_w);
    AddCol(v, "OPERATORUKRYWAJACY", ft::kString, 121, "OPU", "SWOGd", "", "Aa", "", "OPU.IMIE || ' ' || OPU.NAZWISKO",
           "Operator ukrywający"_w, "Operator, który ukrył dokument."_w);
    AddCol(v, "OPERATORODRZUCAJACY", ft::kString, 121, "OPO", "SWOGd", "", "Aa", "", "OPO.IMIE || ' ' || OPO.NAZWISKO",
           "Operator odrzucający"_w, "Operator, który odrzucił dokument."_w);
    AddCol(v, "IDGRUPY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID grupy",
           "Identyfikator grupy operatorów, do której należy dokument."_w);
    AddCol(v, "GRUPA", ft::kString, 80, "GR", "SWOGd", "", "AA", "", "GR.NAZWA", "Grupa",
           "Grupa operatorów dokumentu ze słownika."_w);
    AddCol(v, "IDETAPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID etapu",
           "Identyfikator etapu projektu powiązanego z dokumentem - filtruj po nim zamiast po nazwie projektu."_w);
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGd", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu powiązanego z dokumentem (przez etap)."_w);
    AddCol(v, "PROJEKTNUMERSTR", ft::kString, 30, "I", "SWOGd", "", "AA", "", "I.NUMERSTR", "Projekt - numer",
           "Numer projektu powiązanego z dokumentem."_w);
    AddCol(v, "STATUS", ft::kString, 80, "ST", "SWOGD", "", "AA", "", "ST.NAZWA", "Status",
           "Status dokumentu ze słownika."_w);
    AddCol(v, "IDKSEFKONF", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID konfiguracji KSeF",
           "Identyfikator konfiguracji KSeF, przez którą przeszedł dokument."_w);
    AddCol(v, "KSEFKONF", ft::kString, 80, "KK", "SWOGd", "", "AA", "", "KK.NAZWA", "Konfiguracja KSeF",
           "Nazwa konfiguracji KSeF, przez którą przeszedł dokument."_w);
    AddSearchCol(v,
                 {"NUMERKSEF", "KUPUJACYIDENTVALUE", "INNYIDENTVALUE", "NUMERFV", "SPRZEDAWCANAZWA", "KUPUJACYNAZWA",
                  "INNYNAZWA", "EXXNUMERFV", "SPRZEDAWCANIP"},
                 "AA");
    v.AddLinkColumn("127", "ID");
    v.SetLabelColumn("NUMERKSEF");
}

}  // namespace orvix
