#include "ai/data/views/AIToolsDataViewKontrahenci.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kNotes = "Dowolne uwagi wpisane przez operatora."_w;
// Until the first use cuts them to the configured length.
constexpr int kTextCut = 500;

void RegisterKontakty(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "kontakty", "Osoby kontaktowe",
        "kontakt;kontakty;osoba kontaktowa;osoby kontaktowe;pracownik kontrahenta;pracownicy kontrahenta;kontakt u "
        "klienta",
        "Dane osób kontaktowych przypisanych do kontrahentów (firm) - imiona, stanowiska i dane kontaktowe "
        "pojedynczych osób."_w,
        "KONTAKTY", "K", "K.USUNIETY = 0 AND COALESCE(KH.USUNIETY,0) = 0", "K.DATAWPISU DESC", "");
    v.SetPublic(kPublicRegister);
    v.SetExportRight("k8");
    // The rule reads the contact's contractor, which every query joins.
    v.SetPermissionWhere(SQLPrivileges::Where, 24, "K", 0);
    v.AddTable("KONTRAHENT", "KH", "KH.ID = K.IDKONTRAHENTA", true, true, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = K.IDMIASTO", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = K.IDKRAJ", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = K.IDWOJEWODZTWO", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = K.IDDZIALU", false, false, "");
    v.AddTable("OPERATOR", "OP", "OP.ID = KH.IDMANAGERA", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = KH.STATUS", false, false, "");
    v.AddTable("SLOWNIK", "S6", "S6.ID = KH.IDTYPKONTRAHENTA", false, false, "");
    v.AddTable("SLOWNIK", "S7", "S7.ID = KH.IDPODGRUPY", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = KH.IDMIASTO", false, false, "");

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator osoby kontaktowej.");
    AddCol(v, "KONTAKT", ft::kString, 80, "", "SWOGD", "", "AA", "", "", "Imię i nazwisko"_w,
           "Imię i nazwisko osoby kontaktowej."_w);
    AddCol(v, "STANOWISKO", ft::kString, 250, "", "SWOGD", "", "AA", "", "", "Stanowisko",
           "Stanowisko osoby kontaktowej w firmie kontrahenta.");
    AddCol(v, "DECYZYJNOSC", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Decyzyjność"_w,
           "Decyzyjność osoby kontaktowej - jej wpływ na decyzje u kontrahenta."_w);
    AddCol(v, "TELEFON1", ft::kString, 20, "", "SWOGD", "", "Aa", "FN_UPROSCNRTEL", "", "Telefon 1",
           "Pierwszy numer telefonu osoby kontaktowej.");
    AddCol(v, "TELEFON2", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNRTEL", "", "Telefon 2",
           "Drugi numer telefonu osoby kontaktowej.");
    AddCol(v, "FAX", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNRTEL", "", "Fax",
           "Numer faksu osoby kontaktowej.");
    AddCol(v, "TELEFONKOMORKOWY", ft::kString, 20, "", "SWOGD", "", "Aa", "FN_UPROSCNRTEL", "", "Telefon komórkowy"_w,
           "Numer telefonu komórkowego osoby kontaktowej."_w);
    AddCol(v, "KIERUNEK", ft::kString, 6, "", "SWOGd", "", "AA", "", "", "Numer kierunkowy",
           "Numer kierunkowy telefonów osoby kontaktowej."_w);
    AddCol(v, "NIP", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNIP", "", "NIP", "NIP osoby kontaktowej.");
    AddCol(v, "PESEL", ft::kString, 15, "", "SWOGd", "", "Aa", "", "", "PESEL",
           "Numer PESEL osoby kontaktowej. Dane wrażliwe."_w);
    AddCol(v, "EMAIL", ft::kString, 80, "", "SWOGD", "", "Aa", "", "", "E-mail",
           "Główny adres e-mail osoby kontaktowej."_w);
    AddCol(v, "POZOSTALEEMAIL", ft::kString, 0, "", "SWogd", "", "Aa", "",
           "(SELECT LIST(AE.EMAIL, ', ') FROM ADRESYEMAIL AE WHERE AE.IDADRESATA = K.ID AND AE.USUNIETY = 0 AND "
           "AE.ID <> K.IDADRESUEMAIL)",
           "Pozostałe adresy e-mail"_w,
           "Pozostałe (nie główne) adresy e-mail tego kontaktu, rozdzielone przecinkiem."_w);
    AddCol(v, "WWW", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Strona WWW",
           "Adres strony WWW osoby kontaktowej.");
    AddCol(v, "KOMUNIKATORID", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Komunikator",
           "Identyfikator osoby kontaktowej w komunikatorze internetowym.");
    AddCol(v, "SKYPE", ft::kString, 32, "", "SWOGd", "", "Aa", "", "", "Skype",
           "Nazwa użytkownika Skype osoby kontaktowej."_w);
    AddCol(v, "DZIAL", ft::kString, 0, "S4", "SWOGd", "", "AA", "", "S4.NAZWA", "Dział"_w,
           "Dział firmy kontrahenta, w którym pracuje osoba kontaktowa."_w);
    AddCol(v, "GLOWNY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Główna osoba"_w,
           "0 = nie, 1 = tak. Czy to główna (domyślna) osoba kontaktowa u tego kontrahenta."_w, "0,1");
    AddCol(v, "ZGODANAINFORMACJE", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Zgoda na informacje handlowe",
           "0 = nie, 1 = tak. Czy jest zgoda na otrzymywanie informacji handlowych."_w, "0,1");
    AddCol(v, "PLEC", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Płeć"_w,
           "-1 = nieokreślona, 0 = Pani, 1 = Pan."_w, "-1,0,1");
    AddCol(v, "DATAURODZIN", ft::kDate, 0, "", "SWOGd", "", "Aa", "", "", "Urodziny",
           "Data urodzin osoby kontaktowej.");
    AddCol(v, "TERMINIMIENIN", ft::kDate, 0, "", "SWOGd", "", "Aa", "", "", "Imieniny",
           "Data imienin osoby kontaktowej.");
    AddCol(v, "ROCZNICA", ft::kDate, 0, "", "SWOGd", "", "Aa", "", "", "Rocznica",
           "Data rocznicy, o której warto pamiętać w kontakcie z tą osobą."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data i godzina wpisania osoby kontaktowej do systemu.");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Identyfikator operatora, który wpisał osobę kontaktową."_w);
    AddCol(v, "ADRES", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Adres", "Adres osoby kontaktowej - ulica.");
    AddCol(v, "ADRESDOM", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Numer domu",
           "Numer domu w adresie osoby kontaktowej.");
    AddCol(v, "ADRESMIESZKANIE", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Numer mieszkania",
           "Numer mieszkania w adresie osoby kontaktowej.");
    AddCol(v, "KODPOCZTOWY", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Kod pocztowy",
           "Kod pocztowy adresu osoby kontaktowej.");
    AddCol(v, "MIASTO", ft::kString, 0, "S1", "SWOGd", "", "AA", "", "S1.NAZWA", "Miasto",
           "Miasto z adresu osoby kontaktowej.");
    AddCol(v, "PANSTWO", ft::kString, 0, "S2", "SWOGd", "", "AA", "", "S2.NAZWA", "Państwo"_w,
           "Państwo z adresu osoby kontaktowej."_w);
    AddCol(v, "WOJEWODZTWO", ft::kString, 0, "S3", "SWOGd", "", "AA", "", "S3.NAZWA", "Województwo"_w,
           "Województwo z adresu osoby kontaktowej."_w);
    AddCol(v, "ADRESKOR", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Adres korespondencyjny",
           "Adres korespondencyjny osoby kontaktowej - ulica.");
    AddCol(v, "ADRESDOMKOR", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Numer domu (korespondencyjny)",
           "Numer domu w adresie korespondencyjnym osoby kontaktowej.");
    AddCol(v, "ADRESMIESZKANIEKOR", ft::kString, 10, "", "SWOGd", "", "AA", "", "",
           "Numer mieszkania (korespondencyjny)", "Numer mieszkania w adresie korespondencyjnym osoby kontaktowej.");
    AddCol(v, "KODPOCZTOWYKOR", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Kod pocztowy (korespondencyjny)",
           "Kod pocztowy adresu korespondencyjnego osoby kontaktowej.");
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOGd", "", "Aa", "", AIDataTextCutSQL("K.UWAGI", kTextCut, false), "Uwagi",
           kNotes);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "0 = nie, 1 = tak. Znacznik archiwalności osoby kontaktowej. Widok pokazuje domyślnie też archiwalne - "
           "przy pytaniu o osoby aktualne dołóż filtr ARC = 0."_w,
           "0,1");
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID kontrahenta",
           "Identyfikator firmy (kontrahenta), do której należy ta osoba kontaktowa."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 0, "KH", "SWOGD", "", "AA", "", "KH.PELNANAZWA",
           "Kontrahent - pełna nazwa"_w, "Pełna nazwa kontrahenta, do którego należy osoba kontaktowa."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 0, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrócona nazwa kontrahenta, do którego należy osoba kontaktowa."_w);
    AddCol(v, "KONTRAHENTPROWADZACY", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Kontrahent - prowadzący"_w, "Operator prowadzący (opiekun) kontrahenta tej osoby kontaktowej."_w);
    AddCol(v, "KONTRAHENTSTATUS", ft::kString, 80, "S5", "SWOGd", "", "AA", "", "S5.NAZWA", "Kontrahent - status",
           "Status kontrahenta tej osoby kontaktowej ze słownika."_w);
    AddCol(v, "KONTRAHENTTYP", ft::kString, 80, "S6", "SWOGd", "", "AA", "", "S6.NAZWA", "Kontrahent - typ",
           "Typ kontrahenta tej osoby kontaktowej ze słownika."_w);
    AddCol(v, "KONTRAHENTPODGRUPA", ft::kString, 80, "S7", "SWOGd", "", "AA", "", "S7.NAZWA", "Kontrahent - podgrupa",
           "Podgrupa kontrahenta tej osoby kontaktowej ze słownika."_w);
    AddCol(v, "KONTRAHENTADRES", ft::kString, 250, "KH", "SWOGd", "", "AA", "", "KH.ADRES", "Kontrahent - adres",
           "Adres siedziby kontrahenta tej osoby kontaktowej - ulica.");
    AddCol(v, "KONTRAHENTADRESDOM", ft::kString, 10, "KH", "SWOGd", "", "AA", "", "KH.ADRESDOM",
           "Kontrahent - numer domu", "Numer domu w adresie siedziby kontrahenta tej osoby kontaktowej.");
    AddCol(v, "KONTRAHENTADRESMIESZKANIE", ft::kString, 10, "KH", "SWOGd", "", "AA", "", "KH.ADRESMIESZKANIE",
           "Kontrahent - numer mieszkania", "Numer mieszkania w adresie siedziby kontrahenta tej osoby kontaktowej.");
    AddCol(v, "KONTRAHENTKODPOCZTOWY", ft::kString, 10, "KH", "SWOGd", "", "AA", "", "KH.KODPOCZTOWY",
           "Kontrahent - kod pocztowy", "Kod pocztowy siedziby kontrahenta tej osoby kontaktowej.");
    AddCol(v, "KONTRAHENTMIASTO", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Kontrahent - miasto",
           "Miasto siedziby kontrahenta tej osoby kontaktowej.");
    AddSearchCol(v, {"KONTAKT", "EMAIL", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY"}, "Aa");
    v.AddLinkColumn("24", "ID");
    v.SetLabelColumn("KONTAKT");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kNotes, "K.UWAGI");
    });
}

void RegisterKontrahenci(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "kontrahenci", "Kontrahenci",
        "kontrahent;kontrahenci;klient;klienci;firma;firmy;kontrahent handlowy;podmiot;odbiorca;dostawca",
        "Dane kontrahentów (firm i klientów) - dane adresowe, kontaktowe, handlowe oraz zbiorcze statystyki "
        "sprzedaży/zakupów."_w,
        "KONTRAHENT", "KH", "KH.USUNIETY = 0", "KH.DATAWPISU DESC", "");
    v.SetPublic(kPublicRegister);
    v.SetExportRight("k4");
    v.SetPermissionWhere(SQLPrivileges::Where, 25, "KH", 0);
    struct Join {
        std::string_view table, alias, on;
    };
    static constexpr Join kJoins[] = {
        {"SLOWNIK", "S1", "S1.ID = KH.IDMIASTO"},
        {"SLOWNIK", "S2", "S2.ID = KH.IDKRAJ"},
        {"OPERATOR", "OP", "OP.ID = KH.IDMANAGERA"},
        {"SLOWNIK", "S3", "S3.ID = KH.IDTYPKONTRAHENTA"},
        {"SLOWNIK", "S4", "S4.ID = KH.IDZRODLOKONTAKTU"},
        {"SLOWNIK", "S5", "S5.ID = KH.STATUS"},
        {"SLOWNIK", "S6", "S6.ID = KH.IDWOJEWODZTWO"},
        {"KONTRAHENT", "KH2", "KH2.ID = KH.IDPOLECAJACEGO"},
        {"SLOWNIK", "S9", "S9.ID = KH.IDMIASTOKOR"},
        {"SLOWNIK", "S10", "S10.ID = KH.IDKRAJKOR"},
        {"SLOWNIK", "S11", "S11.ID = KH.IDWOJEWODZTWOKOR"},
        {"SLOWNIK", "S8", "S8.ID = KH.IDPODGRUPY"},
        {"KONTRAHENT", "KH3", "KH3.ID = KH.IDCENTRALI"},
        {"KOLORY", "KL", "KL.ID = KH.IDKOLORU"},
        {"KONTRAHENT", "KH4", "KH4.ID = KH.IDURZADSKARBOWY"},
    };
    for (const Join& j : kJoins) v.AddTable(j.table, j.alias, j.on, false, false, "");

    constexpr std::string_view k20 = "k20";  // "Rejestr kontrahentów - informacje o sprzedaży"
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Identyfikator kontrahenta.");
    AddCol(v, "SKROTNAZWY", ft::kString, 30, "", "SWOGD", "", "AA", "", "", "Skrót nazwy"_w,
           "Skrócona nazwa kontrahenta."_w);
    AddCol(v, "PELNANAZWA", ft::kString, 250, "", "SWOGD", "", "AA", "", "", "Pełna nazwa"_w,
           "Pełna nazwa kontrahenta."_w);
    AddCol(v, "NRDEALERSKI", ft::kString, 32, "", "SWOGd", "", "Aa", "", "", "Numer umowy",
           "Numer umowy zawartej z kontrahentem.");
    AddCol(v, "ADRES", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Adres", "Adres siedziby kontrahenta - ulica.");
    AddCol(v, "KODPOCZTOWY", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Kod pocztowy",
           "Kod pocztowy siedziby kontrahenta.");
    AddCol(v, "MIASTO", ft::kString, 0, "S1", "SWOGD", "", "AA", "", "S1.NAZWA", "Miasto",
           "Miasto siedziby kontrahenta.");
    AddCol(v, "PANSTWO", ft::kString, 0, "S2", "SWOGd", "", "AA", "", "S2.NAZWA", "Państwo"_w,
           "Państwo siedziby kontrahenta."_w);
    AddCol(v, "PROWADZACY", ft::kString, 121, "OP", "SWOGD", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Prowadzący"_w, "Operator prowadzący (opiekun) kontrahenta."_w);
    AddCol(v, "IDMANAGERA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID prowadzącego"_w,
           "To samo co PROWADZACY, ale jako surowe ID operatora - filtruj po TYM polu, nie po nazwisku. Żeby "
           "pokazać „swoich” kontrahentów, najpierw pobierz własne ID narzędziem user_get_info, potem filtruj "
           "IDMANAGERA = (to ID)."_w);
    AddCol(v, "TYP", ft::kString, 0, "S3", "SWOGd", "", "AA", "", "S3.NAZWA", "Typ kontrahenta",
           "Typ kontrahenta ze słownika."_w);
    AddCol(v, "ZRODLOKONTAKTU", ft::kString, 0, "S4", "SWOGd", "", "AA", "", "S4.NAZWA", "Źródło kontaktu"_w,
           "Źródło, z którego pozyskano kontrahenta, ze słownika."_w);
    AddCol(v, "STATUS", ft::kString, 0, "S5", "SWOGD", "", "AA", "", "S5.NAZWA", "Status",
           "Status kontrahenta ze słownika."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data i godzina wpisania kontrahenta do systemu.");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Identyfikator operatora, który wpisał kontrahenta."_w);
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOGd", "", "Aa", "", AIDataTextCutSQL("KH.UWAGI", kTextCut, false), "Uwagi",
           kNotes);
    AddCol(v, "GRUPACENOWA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Grupa cenowa",
           "0 = Detal, 1 = Poziom A, 2 = Poziom B, 3 = Poziom C, 4 = Poziom D.", "0,1,2,3,4");
    AddCol(v, "FIRMA", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Czy firma",
           "0 = nie (osoba fizyczna), 1 = tak (firma).", "0,1");
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "0 = nie, 1 = tak. Czy kontrahent jest zarchiwizowany - domyślnie widoczni są WSZYSCY kontrahenci "
           "(aktywni i zarchiwizowani), filtruj po tej kolumnie żeby zawęzić."_w,
           "0,1");
    AddCol(v, "KIERUNEK", ft::kString, 6, "", "SWOGd", "", "AA", "", "", "Numer kierunkowy",
           "Numer kierunkowy telefonów kontrahenta."_w);
    AddCol(v, "WOJEWODZTWO", ft::kString, 0, "S6", "SWOGd", "", "AA", "", "S6.NAZWA", "Województwo"_w,
           "Województwo siedziby kontrahenta."_w);
    AddCol(v, "POLECAJACY", ft::kString, 0, "KH2", "SWOGd", "", "AA", "", "KH2.PELNANAZWA", "Polecający"_w,
           "Kontrahent, który polecił tego kontrahenta."_w);
    AddCol(v, "TELEFON1", ft::kString, 20, "", "SWOGD", "", "Aa", "FN_UPROSCNRTEL", "", "Telefon 1",
           "Pierwszy numer telefonu kontrahenta.");
    AddCol(v, "TELEFON2", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNRTEL", "", "Telefon 2",
           "Drugi numer telefonu kontrahenta.");
    AddCol(v, "FAX", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNRTEL", "", "Fax", "Numer faksu kontrahenta.");
    AddCol(v, "LIMITWARTOSC", ft::kFloat, 0, "", "SWOGd", k20, "Aa", "", "", "Limit kredytu",
           "Limit kredytu kupieckiego przyznany kontrahentowi, w złotych."_w);
    AddCol(v, "TELEFONKOMORKOWY", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNRTEL", "", "Telefon komórkowy"_w,
           "Numer telefonu komórkowego kontrahenta."_w);
    AddCol(v, "EMAIL", ft::kString, 80, "", "SWOGD", "", "Aa", "", "", "E-mail", "Adres e-mail kontrahenta.");
    AddCol(v, "CENTRALA", ft::kString, 0, "KH3", "SWOGd", "", "AA", "", "KH3.PELNANAZWA", "Centrala",
           "Kontrahent będący centralą tego kontrahenta (dla oddziałów i filii)."_w);
    AddCol(v, "ODSETKIPROCENT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Odsetki umowne",
           "Roczne odsetki umowne kontrahenta w procentach."_w);
    AddCol(v, "ADRESKOR", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Adres korespondencyjny",
           "Adres korespondencyjny kontrahenta - ulica.");
    AddCol(v, "KODPOCZTOWYKOR", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Kod pocztowy (korespondencyjny)",
           "Kod pocztowy adresu korespondencyjnego kontrahenta.");
    AddCol(v, "MIASTOKOR", ft::kString, 0, "S9", "SWOGd", "", "AA", "", "S9.NAZWA", "Miasto (korespondencyjne)",
           "Miasto z adresu korespondencyjnego kontrahenta.");
    AddCol(v, "PANSTWOKOR", ft::kString, 0, "S10", "SWOGd", "", "AA", "", "S10.NAZWA", "Państwo (korespondencyjne)"_w,
           "Państwo z adresu korespondencyjnego kontrahenta."_w);
    AddCol(v, "WOJEWODZTWOKOR", ft::kString, 0, "S11", "SWOGd", "", "AA", "", "S11.NAZWA",
           "Województwo (korespondencyjne)"_w, "Województwo z adresu korespondencyjnego kontrahenta."_w);
    AddCol(v, "ADRESDOM", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Numer domu",
           "Numer domu w adresie siedziby kontrahenta.");
    AddCol(v, "ADRESDOMKOR", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Numer domu (korespondencyjny)",
           "Numer domu w adresie korespondencyjnym kontrahenta.");
    AddCol(v, "ADRESMIESZKANIE", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Numer mieszkania",
           "Numer mieszkania w adresie siedziby kontrahenta.");
    AddCol(v, "ADRESMIESZKANIEKOR", ft::kString, 10, "", "SWOGd", "", "AA", "", "",
           "Numer mieszkania (korespondencyjny)", "Numer mieszkania w adresie korespondencyjnym kontrahenta.");
    AddCol(v, "WWW", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Strona WWW", "Adres strony WWW kontrahenta.");
    AddCol(v, "IDFORMYPLATNOSCI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Forma płatności"_w,
           "0 = brak, 1 = Gotówka, 2 = Czek, 3 = Przelew, 4 = Kredyt, 5 = Inne, 6 = Karta, 7 = Kompensata, 8 = "
           "Przedpłata."_w,
           "0,1,2,3,4,5,6,7,8");
    AddCol(v, "TERMINPLATNOSCI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Termin płatności"_w,
           "Domyślny termin płatności w dniach."_w);
    AddCol(v, "NIP", ft::kString, 20, "", "SWOGD", "", "Aa", "FN_UPROSCNIP", "", "NIP",
           "NIP kontrahenta. Porównanie odporne na myślniki i spacje."_w);
    AddCol(v, "REGON", ft::kString, 13, "", "SWOGd", "", "Aa", "", "", "REGON", "Numer REGON kontrahenta.");
    AddCol(v, "PODGRUPA", ft::kString, 0, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Podgrupa",
           "Podgrupa kontrahenta ze słownika."_w);
    AddCol(v, "SKYPE", ft::kString, 32, "", "SWOGd", "", "Aa", "", "", "Skype",
           "Nazwa użytkownika Skype kontrahenta."_w);
    AddCol(v, "OPCWYDADRESAT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Sposób wydruku kopert"_w,
           "Sposób, w jaki adresat jest drukowany na kopertach do kontrahenta."_w);
    AddCol(v, "URZADSKARBOWY", ft::kString, 0, "KH4", "SWOGd", "", "AA", "", "KH4.PELNANAZWA", "Urząd skarbowy"_w,
           "Urząd skarbowy kontrahenta (kontrahent z kartoteki)."_w);
    AddCol(v, "KOLOR", ft::kString, 0, "KL", "SWOGd", "", "Aa", "", "KL.KOLORNAZWA", "Kolor",
           "Nazwa koloru, którym kontrahent jest wyróżniony na listach."_w);
    AddCol(v, "KRS", ft::kString, 10, "", "SWOGd", "", "Aa", "", "", "Numer KRS",
           "Numer kontrahenta w Krajowym Rejestrze Sądowym."_w);
    AddCol(v, "INFORMACJA", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Komunikat",
           "Komunikat wyświetlany operatorowi po wyborze tego kontrahenta."_w);
    AddCol(v, "INFORMACJAOPCJE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Opcje komunikatu",
           "Kiedy komunikat będzie wyświetlany (wartość bitowa)."_w);
    AddCol(v, "LIMITPLATNOSCI", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Limit zadłużenia"_w,
           "Dopuszczalne zadłużenie kontrahenta w złotych."_w);
    AddCol(v, "LIMITZWLOKA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Zwłoka do terminu płatności"_w,
           "Zwłoka (dni) dodawana do terminu płatności przy obliczaniu zaległości."_w);
    AddCol(v, "LIMITOPCJE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Opcje limitu",
           "Gdzie wyświetlana jest informacja o zaległościach (wartość bitowa)."_w);
    AddCol(v, "RABATPROC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Domyślny rabat"_w,
           "Domyślny rabat dla kontrahenta na zamówieniach w procentach (np. -5.0 = 5% rabatu)."_w);
    AddCol(v, "OPCJE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Opcje dodatkowe",
           "Opcje dodatkowe kontrahenta (wartość bitowa)."_w);
    AddCol(v, "SPZNETTO", ft::kFloat, 0, "", "SWOGd", k20, "Aa", "", "KH.SPZ_NETTO", "Sprzedaż - wartość netto"_w,
           "Łączna wartość netto sprzedaży do kontrahenta, w złotych."_w);
    AddCol(v, "SPZNIEROZLICZONEBRUTTO", ft::kFloat, 0, "", "SWOGd", k20, "Aa", "", "KH.SPZ_NIEROZLICZONE_BRUTTO",
           "Sprzedaż - nierozliczone brutto"_w,
           "Łączna kwota brutto nierozliczonych dokumentów sprzedaży kontrahenta, w złotych."_w);
    AddCol(v, "SPZPRZETERMINOWANEBRUTTO", ft::kFloat, 0, "", "SWOGd", k20, "Aa", "", "KH.SPZ_PRZETERMINOWANE_BRUTTO",
           "Sprzedaż - przeterminowane brutto"_w,
           "Łączna kwota brutto przeterminowanych dokumentów sprzedaży kontrahenta, w złotych."_w);
    AddCol(v, "SPZPRZETERMINOWANEMINDATA", ft::kDateTime, 0, "", "SWOGd", k20, "Aa", "",
           "KH.SPZ_PRZETERMINOWANE_MINDATA", "Najstarsza zaległość"_w,
           "Data najstarszego przeterminowanego dokumentu sprzedaży kontrahenta."_w);
    AddCol(v, "SPZPRZETERMINOWANEILOSC", ft::kInteger, 0, "", "SWOGd", k20, "Aa", "", "KH.SPZ_PRZETERMINOWANE_ILOSC",
           "Ilość przeterminowanych"_w, "Liczba przeterminowanych dokumentów sprzedaży kontrahenta."_w);
    AddCol(v, "ZAK_NETTO", ft::kFloat, 0, "", "SWOGd", k20, "Aa", "", "", "Zakupy - wartość netto"_w,
           "Łączna wartość netto zakupów od kontrahenta, w złotych."_w);
    AddCol(v, "LAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Szerokość geograficzna"_w,
           "Szerokość geograficzna siedziby (do wyszukiwania w promieniu/obszarze)."_w);
    AddCol(v, "LNG", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Długość geograficzna"_w,
           "Długość geograficzna siedziby (do wyszukiwania w promieniu/obszarze)."_w);
    AddSearchCol(v, {"SKROTNAZWY", "PELNANAZWA", "NRDEALERSKI", "MIASTO", "EMAIL"}, "Aa");
    v.AddLinkColumn("25", "ID");
    v.SetLabelColumn("PELNANAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kNotes, "KH.UWAGI");
    });
}

void RegisterKontrahentTowary(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "kontrahenttowary", "Towary kontrahentów"_w,
        "towary kontrahenta;towar kontrahenta;produkty kontrahenta;towary klienta;cena indywidualna;cena dla "
        "klienta;cena kontrahenta;rabat kontrahenta;rabat indywidualny;indywidualne warunki;domyślna ilość;"
        "przypisane towary;kto ma przypisany towar"_w,
        "Towary przypisane do kontrahenta (zakładka Towary w kartotece kontrahenta) z jego INDYWIDUALNYMI "
        "warunkami: cena dla kontrahenta (CENAK), domyślna ilość (ILOSCK) i domyślny rabat (RABATPROCK). Wiersz = "
        "jeden towar jednego kontrahenta. Nie ma tu historii sprzedaży (faktur) ani pełnych danych towaru (widok "
        "towary, łączenie po IDTOWARU) czy kontrahenta (widok kontrahenci, łączenie po IDKONTRAHENTA)."_w,
        "KONTRAHENTTOWARY", "KT", "KT.USUNIETY = 0 AND KH.USUNIETY = 0", "KT.DATADOD DESC", "k24");
    v.SetExportRight("m26");
    v.SetPermissionWhere(SQLPrivileges::Where, 25, "KH", 0);
    v.AddTable("KONTRAHENT", "KH", "KH.ID = KT.IDKONTRAHENTA", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = KT.IDTOWARU", true, true, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = KT.IDOPERATORADOD", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = KT.IDOPERATORAMOD", false, false, "");

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator przypisania towaru do kontrahenta.");
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID kontrahenta",
           "Surowy identyfikator kontrahenta - filtruj po NIM. Ta sama wartość co kolumna ID w widoku "
           "kontrahenci."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrócona nazwa kontrahenta."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta.");
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "KH", "SWOGd", "", "AA", "", "KH.PELNANAZWA",
           "Kontrahent - pełna nazwa"_w, "Pełna nazwa kontrahenta."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID towaru",
           "Surowy identyfikator towaru - filtruj po NIM. Ta sama wartość co kolumna ID w widoku towary."_w);
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót"_w,
           "Skrócona nazwa towaru."_w);
    AddTowarNameCol(v, "TOWAR", "T", "SWOGD", "Towar", "Nazwa towaru.");
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGD", "", "AA", "", "T.NAZWA", "Towar - nazwa",
           "Pełna nazwa towaru z kartoteki."_w);
    AddCol(v, "TOWARKODTOWARU", ft::kString, 50, "T", "SWOGd", "", "Aa", "", "T.KODTOWARU", "Towar - kod",
           "Kod (indeks) towaru - nie kod kreskowy.");
    AddCol(v, "CENAK", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Cena dla kontrahenta",
           "Cena INDYWIDUALNA tego towaru dla tego kontrahenta (w zł). Zero lub puste = brak ceny "
           "indywidualnej, obowiązuje cennik towaru."_w);
    AddCol(v, "ILOSCK", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Domyślna ilość"_w,
           "Domyślna ilość tego towaru dla kontrahenta, podpowiadana przy zamówieniach."_w);
    AddCol(v, "RABATPROCK", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Domyślny rabat (%)"_w,
           "Domyślny rabat procentowy kontrahenta na ten towar. Wartość UJEMNA oznacza rabat: -5 to 5% rabatu."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data i godzina przypisania towaru do kontrahenta.");
    AddCol(v, "OPERATORDOD", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Wprowadził"_w, "Operator, który przypisał towar do kontrahenta."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Data i godzina ostatniej zmiany warunków."_w);
    AddCol(v, "OPERATORMOD", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Zmodyfikował"_w, "Operator, który ostatnio zmienił warunki."_w);
    AddCol(v, "TOWARARC", ft::kBoolean, 0, "T", "SWOGd", "", "Aa", "", "T.ARC", "Towar archiwalny",
           "Czy towar jest archiwalny (0 = nie, 1 = tak). Przy pytaniu o aktualne towary filtruj TOWARARC = 0."_w);
    v.AddLinkColumn("100", "ID");
    AddSearchCol(v, {"KONTRAHENTSKROTNAZWY", "KONTRAHENTPELNANAZWA", "TOWARSKROTNAZWY", "TOWARNAZWA", "TOWARKODTOWARU"},
                 "Aa");
    v.SetLabelColumn("TOWARNAZWA");
}

}  // namespace

void RegisterKontrahenciViews(TAIDataViewRegistry& registry) {
    RegisterKontakty(registry);
    RegisterKontrahenci(registry);
    RegisterKontrahentTowary(registry);
}

}  // namespace orvix
