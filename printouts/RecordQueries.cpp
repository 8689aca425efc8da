#include "printouts/RecordQueries.h"

#include <cmath>
#include <cstdint>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "printouts/ReportData.h"
#include "service/config/StaleSQLU.h"

namespace orvix::printouts {

namespace {

constexpr std::string_view kEtapMarker = "_C_KNF_PROJEKTY_ETAP_KOLUMNA";

constexpr std::string_view kZadanieSQL =
    "SELECT Z.id, Z.terminrozpoczecia, Z.terminzakonczenia, Z.priorytet, Z.ukonczono, Z.status, Z.wykonane,\n"
    "  Z.dlagrupy, Z.idzleceniodawcy, Z.idoperatora, Z.datawpisu, Z.usuniety, Z.idgrupy, Z.zalaczniki,\n"
    "  Z.faktstart, Z.faktkoniec, Z.cykliczne, Z.coiledni, Z.prywatne, Z.idrodzajzadania, Z.info,\n"
    "  Z.idoddzialu, Z.typcyklzadania, Z.numer, Z.numerstr, Z.UWAGI, Z.IDKONTRAHENTA, Z.IDETAPU, Z.WARTOSC,\n"
    "  Z.IDINSTALACJI, Z.IDURZADZENIA, Z.IDADRESATA, Z.IDKOLORU,\n"
    "  Z.PRIORYTET priorytet_info, Z.IDZLECENIOBIORCY IDZLECENIOBIORCYZADANIA,\n"
    "  Z.TERMINROZPOCZECIA CZASROZPOCZECIA, Z.TERMINROZPOCZECIA DATAROZPOCZECIA,\n"
    "  Z.TERMINZAKONCZENIA CZASZAKONCZENIA, Z.TERMINZAKONCZENIA DATAZAKONCZENIA,\n"
    "  Z.UKONCZONO POSTEP, Z.DLAGRUPY GRUPOWE,\n"
    "  COALESCE(Z.FAKTTIMER, 0) FAKTTIMER, COALESCE(Z.ROZLTIMER, 0) ROZLTIMER,\n"
    "  CASE WHEN COALESCE(Z.FAKTTIMER, 0) = 0 THEN 0 ELSE 100 * COALESCE(Z.ROZLTIMER, 0) / Z.FAKTTIMER END "
    "EFEKTYWNOSC,\n"
    "  OZ.IDOPERATORA IDZLECENIOBIORCY, Z.ID || '_' || OZ.IDOPERATORA IDZADANIEOPERATORA,\n"
    "  O.IMIE || ' ' || O.NAZWISKO zleceniodawca, ZL.IMIE || ' ' || ZL.NAZWISKO zleceniobiorca,\n"
    "  O1.IMIE || ' ' || O1.NAZWISKO kmanager, COALESCE(AE.EMAIL, '') AEMAIL,\n"
    "  K.SKROTNAZWY kontrahent, K.PELNANAZWA KONTRAHENTNAZWA, K.PELNANAZWA pelnanazwa, K.idmanagera,\n"
    "  K.idformyplatnosci, K.KIERUNEK KKIERUNEK, K.TELEFON1 KTELEFON1, K.TELEFON2 KTELEFON2, K.FAX KFAX,\n"
    "  K.TELEFONKOMORKOWY KTELEFONKOMORKOWY, K.KODPOCZTOWY KKODPOCZTOWY, K.ADRES KADRES, K.ADRESDOM KADRESDOM,\n"
    "  K.ADRESMIESZKANIE KADRESMIESZKANIE, S7.NAZWA KMIASTO, S3.NAZWA ktyp, S4.NAZWA kstatus,\n"
    "  S5.NAZWA kpodgrupa,\n"
    "  IE.idinwestycja, IE.datastart, IE.datakoniec, I.IDMANAGERA inwmanager, I.NAZWA inwestycja,\n"
    "  _C_KNF_PROJEKTY_ETAP_KOLUMNA ETAP, S.NAZWA RODZAJZADANIA,\n"
    "  INS.NAZWA NAZWAINSTALACJI, INS.TELEFON INSTELEFON, INS.OSOBAKONTAKTOWA INSOSOBAKONTAKTOWA,\n"
    "  U.NAZWA NAZWAURZADZENIA, U.TERMINPRZEGLADU PRZEGLADDO, UD.NRSERYJNY1 URZADZENIENRSER1,\n"
    "  UD.NRSERYJNY2 URZADZENIENRSER2,\n"
    "  MI.ADRES MIUlica, MI.KODPOCZTOWY MIKodPocztowy, MI.TELEFON1 MITELEFON1, MI.TELEFON2 MITELEFON2,\n"
    "  MI.TELEFONKOMORKOWY MITELEFONKOMORKOWY, MI.UWAGI MIUwagi, MI.KIERUNEK MIKIERUNEK, MIS.NAZWA MIMiasto,\n"
    "  MIW.NAZWA MIWojewodztwo,\n"
    "  KON.KONTAKT KONKONTAKT, KON.KIERUNEK KONKIERUNEK, KON.TELEFON1 KONTELEFON1, KON.TELEFON2 KONTELEFON2,\n"
    "  KON.TELEFONKOMORKOWY KONTELEFONKOMORKOWY,\n"
    "  KO.KONTAKT AKONTAKT, KO.TELEFON1 ATELEFON1, KO.TELEFON2 ATELEFON2, KO.FAX AFAX, KO.KIERUNEK AKIERUNEK,\n"
    "  KO.TELEFONKOMORKOWY ATELEFONKOMORKOWY, KO.KODPOCZTOWY AKODPOCZTOWY, KO.ADRES AADRES,\n"
    "  KO.ADRESDOM AADRESDOM, KO.ADRESMIESZKANIE AADRESMIESZKANIE, S6.NAZWA AMIASTO\n"
    "FROM ZADANIA Z\n"
    "LEFT JOIN SP_SELZLECENIOBIORCYZADANIA(z.id) OZ ON 1=1\n"
    "JOIN OPERATOR ZL ON ZL.ID = OZ.IDOPERATORA\n"
    "LEFT JOIN OPERATOR O ON O.ID = Z.IDZLECENIODAWCY\n"
    "LEFT JOIN KONTRAHENT K ON K.ID = Z.IDKONTRAHENTA\n"
    "LEFT JOIN KONTAKTY KO ON KO.ID = Z.IDADRESATA\n"
    "LEFT JOIN ADRESYEMAIL AE ON AE.ID = KO.IDADRESUEMAIL\n"
    "LEFT JOIN OPERATOR O1 ON O1.ID = K.IDMANAGERA\n"
    "LEFT JOIN INWESTYCJAETAP IE ON IE.ID = Z.IDETAPU\n"
    "LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA\n"
    "LEFT JOIN SLOWNIK S ON S.ID = Z.IDRODZAJZADANIA\n"
    "LEFT JOIN SLOWNIK IES1 ON IES1.ID = IE.IDTYP\n"
    "LEFT JOIN SLOWNIK S3 ON S3.ID = K.IDTYPKONTRAHENTA\n"
    "LEFT JOIN SLOWNIK S4 ON S4.ID = K.STATUS\n"
    "LEFT JOIN SLOWNIK S5 ON S5.ID = K.IDPODGRUPY\n"
    "LEFT JOIN SLOWNIK S6 ON S6.ID = KO.IDMIASTO\n"
    "LEFT JOIN SLOWNIK S7 ON S7.ID = K.IDMIASTO\n"
    "LEFT JOIN INSTALACJE INS ON INS.ID = Z.IDINSTALACJI\n"
    "LEFT JOIN MIEJSCAINSTALACJI MI ON MI.ID = INS.IDMIEJSCAINSTALACJI\n"
    "LEFT JOIN KONTAKTY KON ON KON.ID = INS.IDKONTAKT\n"
    "LEFT JOIN SLOWNIK MIS ON MIS.ID = MI.IDMIASTO\n"
    "LEFT JOIN SLOWNIK MIW ON MIW.ID = MI.IDWOJEWODZTWO\n"
    "LEFT JOIN URZADZENIA U ON U.ID = Z.IDURZADZENIA\n"
    "LEFT JOIN URZADZENIADANE UD ON UD.ID = U.IDURZADZENIADANE\n";

constexpr std::string_view kZamHeadSQL =
    "SELECT ZH.NUMER ZAMOWIENIE_NUMER, ZH.NUMERSTR ZAMOWIENIE_NUMERSTR, ZH.NUMEROBCY ZAMOWIENIE_NUMEROBCY,\n"
    "  ZH.NUMEREXX ZAMOWIENIE_NUMEREXX, ZH.STATUS ZAMOWIENIE_STATUS, ZH.STAN ZAMOWIENIE_STAN,\n"
    "  ZH.DATAPRZYJECIA ZAMOWIENIE_DATAPRZYJECIA, ZH.TERMINREALIZACJI ZAMOWIENIE_TERMINREALIZACJI,\n"
    "  ZH.DATAWAZNOSCI ZAMOWIENIE_DATAWAZNOSCI, ZH.DATAREALIZACJI ZAMOWIENIE_DATAZREALIZOWANIA,\n"
    "  ZH.DATAWPISU ZAMOWIENIE_DATAWPISU, ZH.DATAAKCEPTACJI ZAMOWIENIE_DATAAKCEPTACJI,\n"
    "  ZH.TERMINREALIZACJI ZAMOWIENIE_TERMINREALIZACJI, ZH.DATAANULACJI ZAMOWIENIE_DATAANULOWANIA,\n"
    "  ZH.OPIS ZAMOWIENIE_OPIS, ZH.UWAGI ZAMOWIENIE_UWAGI, ZH.PRIORYTET ZAMOWIENIE_PRIORYTET,\n"
    "  MAG.NAZWA ZAMOWIENIE_MAGAZYN, KAT.NAZWA ZAMOWIENIE_KATEGORIA, ZH.ILOSCPOZYCJI ZAMOWIENIE_ILOSCPOZYCJI,\n"
    "  ZH.SPEDYCJAADRES SPEDYCJA_ADRES, ZH.SPEDYCJAKODPOCZTOWY SPEDYCJA_KOD, ZH.SPEDYCJAUWAGI SPEDYCJA_UWAGI,\n"
    "  ZH.IDTRANSPORTU SPEDYCJA_IDTRANSPORTU, SPM.NAZWA SPEDYCJA_MIASTO, SPW.NAZWA SPEDYCJA_WOJEWODZTWO,\n"
    "  SPK.NAZWA SPEDYCJA_KRAJ,\n"
    "  ZH.IDFORMYPLATNOSCI ZAMOWIENIE_IDFORMYPLATNOSCI, ZH.TERMINPLATNOSCI ZAMOWIENIE_TERMINPLATNOSCI,\n"
    "  ZH.ZALICZKA ZAMOWIENIE_ZALICZKA_PLN, ZH.NETTO + ZH.RABAT ZAMOWIENIE_NETTO_PLN,\n"
    "  ZH.NETTO + ZH.VAT + ZH.RABAT ZAMOWIENIE_BRUTTO_PLN,\n"
    "  K.SKROTNAZWY KONTRAHENT_SKROTNAZWY, K.PELNANAZWA KONTRAHENT_PELNANAZWA, K.NIP KONTRAHENT_NIP,\n"
    "  K.KIERUNEK KONTRAHENT_NUMERKIERUNKOWY, K.TELEFON1 KONTRAHENT_TELEFON1, K.TELEFON2 KONTRAHENT_TELEFON2,\n"
    "  K.FAX KONTRAHENT_FAX, K.ADRES KONTRAHENT_ADRES, K.ADRESDOM KONTRAHENT_ADRESDOM,\n"
    "  K.ADRESMIESZKANIE KONTRAHENT_ADRESMIESZKANIE, K.KODPOCZTOWY KONTRAHENT_KOD, KM.NAZWA KONTRAHENT_MIASTO,\n"
    "  KW.NAZWA KONTRAHENT_WOJEWODZTWO, KK.NAZWA KONTRAHENT_KRAJ,\n"
    "  OPK.IMIE || ' ' || OPK.NAZWISKO KONTRAHENT_PROWADZACY,\n"
    "  KO.SKROTNAZWY ODBIORCA_SKROTNAZWY, KO.PELNANAZWA ODBIORCA_PELNANAZWA, KO.NIP ODBIORCA_NIP,\n"
    "  KO.KIERUNEK ODBIORCA_NUMERKIERUNKOWY, KO.TELEFON1 ODBIORCA_TELEFON1, KO.TELEFON2 ODBIORCA_TELEFON2,\n"
    "  KO.FAX ODBIORCA_FAX, KO.ADRES ODBIORCA_ADRES, KO.ADRESDOM ODBIORCA_ADRESDOM,\n"
    "  KO.ADRESMIESZKANIE ODBIORCA_ADRESMIESZKANIE, KO.KODPOCZTOWY ODBIORCA_KOD, KOM.NAZWA ODBIORCA_MIASTO,\n"
    "  KOW.NAZWA ODBIORCA_WOJEWODZTWO, KOK.NAZWA ODBIORCA_KRAJ,\n"
    "  OD.KONTAKT OSOBAODBIERAJACA_KONTAKT, OD.PLEC OSOBAODBIERAJACA_PLEC,\n"
    "  OD.KIERUNEK OSOBAODBIERAJACA_KIERUNKOWY, OD.TELEFON1 OSOBAODBIERAJACA_TELEFON1,\n"
    "  OD.TELEFON2 OSOBAODBIERAJACA_TELEFON2, OD.FAX OSOBAODBIERAJACA_FAX,\n"
    "  OD.TELEFONKOMORKOWY OSOBAODBIERAJACA_TELKOM, AE.EMAIL OSOBAODBIERAJACA_EMAIL,\n"
    "  OP.IMIE || ' ' || OP.NAZWISKO OPERATOR, OP.KOMUNIKATORID OPERATOR_KOMUNIKATOR,\n"
    "  INS.NAZWA INSTALACJA_NAZWA, OKI.KONTAKT INSTALACJA_KONTAKT, OKI.PLEC INSTALACJA_KONTAKT_PLEC,\n"
    "  MI.ADRES MIESCJEINSTALACJI_ADRES, MI.KODPOCZTOWY MIESCJEINSTALACJI_KOD,\n"
    "  MI.UWAGI MIESCJEINSTALACJI_UWAGI, MIM.NAZWA MIESCJEINSTALACJI_MIASTO,\n"
    "  MIW.NAZWA MIESCJEINSTALACJI_WOJEWODZTWO, MIK.NAZWA MIESCJEINSTALACJI_KRAJ,\n"
    "  SE.NAZWA ETAP_NAZWA, IE.LP ETAP_LP, I.NAZWA PROJEKT_NAZWA, I.NUMERSTR PROJEKT_NUMER,\n"
    "  COALESCE((SELECT SUM(FN_ROUND(ZD.ILOSC * T.MASA, 2)) FROM ZAMDETAIL ZD\n"
    "    JOIN TOWARY T ON T.ID = ZD.IDTOWARU\n"
    "    WHERE ZD.IDHEAD = ZH.ID AND ZD.USUNIETY = 0 AND ZD.ANULOWANY = 0 AND ZD.ARCHIWALNY = 0), 0)\n"
    "    ZAMOWIENIE_WAGA,\n"
    "  CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE FH.NUMER END FAKTURA_NUMER_STR,\n"
    "  'orvix://52/' || ZH.ID ZAMOWIENIE_LINK\n"
    "FROM ZAMHEAD ZH\n"
    "JOIN KONTRAHENT K ON K.ID = ZH.IDKONTRAHENTA\n"
    "LEFT JOIN OPERATOR OP ON OP.ID = ZH.IDOPERATORA\n"
    "LEFT JOIN KONTRAHENT KO ON KO.ID = ZH.IDODBIORCYFPP\n"
    "LEFT JOIN OPERATOR OPK ON OPK.ID = KO.IDMANAGERA\n"
    "LEFT JOIN KONTAKTY OD ON OD.ID = ZH.IDODBIORCY\n"
    "LEFT JOIN ADRESYEMAIL AE ON AE.ID = OD.IDADRESUEMAIL\n"
    "LEFT JOIN SLOWNIK SPM ON SPM.ID = ZH.IDSPEDYCJAMIASTO\n"
    "LEFT JOIN SLOWNIK SPW ON SPW.ID = ZH.IDSPEDYCJAWOJEWODZTWO\n"
    "LEFT JOIN SLOWNIK SPK ON SPK.ID = ZH.IDSPEDYCJAPANSTWO\n"
    "LEFT JOIN SLOWNIK KM ON KM.ID = K.IDMIASTO\n"
    "LEFT JOIN SLOWNIK KW ON KW.ID = K.IDWOJEWODZTWO\n"
    "LEFT JOIN SLOWNIK KK ON KK.ID = K.IDKRAJ\n"
    "LEFT JOIN SLOWNIK KOM ON KOM.ID = KO.IDMIASTO\n"
    "LEFT JOIN SLOWNIK KOW ON KOW.ID = KO.IDWOJEWODZTWO\n"
    "LEFT JOIN SLOWNIK KOK ON KOK.ID = KO.IDKRAJ\n"
    "LEFT JOIN SLOWNIK MAG ON MAG.ID = ZH.IDMAGAZYNU\n"
    "LEFT JOIN SLOWNIK KAT ON KAT.ID = ZH.IDKATEGORII\n"
    "LEFT JOIN SLOWNIK GM ON GM.ID = ZH.IDGRUPAMANAGEROW\n"
    "LEFT JOIN INSTALACJE INS ON INS.ID = ZH.IDINSTALACJI\n"
    "LEFT JOIN KONTAKTY OKI ON OKI.ID = INS.IDKONTAKT\n"
    "LEFT JOIN MIEJSCAINSTALACJI MI ON MI.ID = INS.IDMIEJSCAINSTALACJI\n"
    "LEFT JOIN SLOWNIK MIM ON MIM.ID = MI.IDMIASTO\n"
    "LEFT JOIN SLOWNIK MIW ON MIW.ID = MI.IDWOJEWODZTWO\n"
    "LEFT JOIN SLOWNIK MIK ON MIK.ID = MI.IDKRAJ\n"
    "LEFT JOIN INWESTYCJAETAP IE ON IE.ID = ZH.IDETAPU\n"
    "LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA\n"
    "LEFT JOIN SLOWNIK SE ON SE.ID = IE.IDTYP\n"
    "LEFT JOIN FAKHEAD FH ON FH.ID = ZH.IDFAKTURY\n";

constexpr std::string_view kZamDetailSQL =
    "SELECT ZD.LP POZYCJA_LP, ZD.NAZWA POZYCJA_NAZWA, ZD.MODYFIKATOR POZYCJA_MODYFIKATOR,\n"
    "  ZD.ILOSC POZYCJA_ILOSC, ZD.ILOSCDOSTEPNA POZYCJA_ILOSCDOSTEPNA,\n"
    "  CAST(ZD.ILOSC AS INTEGER) POZYCJA_ILOSC_INTEGER, ZD.ILOSC - ZD.ILOSCDOSTEPNA POZYCJA_ILOSCPOZOSTALA,\n"
    "  JM.NAZWA POZYCJA_JM, FN_ROUND(ZD.CENANETTO * (1 + ZD.RABATPROC), 2) POZYCJA_CENANETTO_PLN,\n"
    "  FN_ROUND(FN_ROUND(ZD.CENANETTO * (1 + ZD.RABATPROC), 2) * ZD.ILOSC, 2) POZYCJA_WARTOSCNETTO_PLN,\n"
    "  T.SKROTNAZWY TOWAR_SKROTNAZWY, T.NAZWA TOWAR_PELNANAZWA, T.KOD TOWAR_KODKRESKOWY, T.SWW TOWAR_PKWIU,\n"
    "  T.KODTOWARU TOWAR_KOD_PN, T.MASA TOWAR_MASA, T.DLUGOSC TOWAR_DLUGOSC, T.SZEROKOSC TOWAR_SZEROKOSC,\n"
    "  T.WYSOKOSC TOWAR_WYSOKOSC, T.NAZWAORYGINALNA TOWAR_NAZWAORYGINALNA, T.WWW TOWAR_WWW,\n"
    "  FN_ROUND(T.MASA * ZD.ILOSC, 2) POZYCJA_WAGA, G.NAZWA TOWAR_GRUPA, PG.NAZWA TOWAR_PODGRUPA,\n"
    "  U.NAZWA URZADZENIE_NAZWA, UD.NRSERYJNY1 URZADZENIE_NRSERYJNY1, UD.NRSERYJNY2 URZADZENIE_NRSERYJNY2\n"
    "FROM ZAMDETAIL ZD\n"
    "JOIN TOWARY T ON T.ID = ZD.IDTOWARU\n"
    "JOIN ZAMHEAD ZH ON ZH.ID = ZD.IDHEAD\n"
    "LEFT JOIN SLOWNIK JM ON JM.ID = T.IDJEDNOSTKI\n"
    "LEFT JOIN SLOWNIK G ON G.ID = T.IDGRUPYTOWAROWEJ\n"
    "LEFT JOIN SLOWNIK PG ON PG.ID = T.IDPODGRUPYTOWAROWEJ\n"
    "LEFT JOIN URZADZENIA U ON U.ID = ZD.IDURZADZENIA\n"
    "LEFT JOIN URZADZENIADANE UD ON UD.ID = U.IDURZADZENIADANE\n"
    "WHERE ZD.IDHEAD = :IDHEAD AND ZD.USUNIETY = 0 AND ZD.ANULOWANY = 0\n"
    "ORDER BY ZD.LP";

bool MarkerAt(std::string_view text, size_t pos) {
    if (text.size() - pos < kEtapMarker.size()) return false;
    for (size_t i = 0; i < kEtapMarker.size(); ++i)
        if (AsciiUpper(text[pos + i]) != kEtapMarker[i]) return false;
    return true;
}

AnsiString Str(const db::Statement& row, std::string_view name) {
    const db::Field& f = row.FieldByName(name);
    return f.IsNull() ? AnsiString() : f.AsString();
}
int Int(const db::Statement& row, std::string_view name) { return row.FieldByName(name).AsInteger(); }

// A contact's phones: the two numbers, the area code before them, the mobile after.
AnsiString Phones(const db::Statement& row, std::string_view prefix, std::string_view between) {
    AnsiString p = std::string(prefix);
    AnsiString text = JoinNonEmpty(Str(row, p + "TELEFON1"), Str(row, p + "TELEFON2"), between);
    text = JoinNonEmpty(Str(row, p + "KIERUNEK"), text, " ");
    return JoinNonEmpty(text, Str(row, p + "TELEFONKOMORKOWY"), ", kom. ");
}

// Street with house and flat numbers, postcode and city.
AnsiString Address(const db::Statement& row, std::string_view prefix, std::string_view city) {
    AnsiString p = std::string(prefix);
    AnsiString text = JoinNonEmpty(Str(row, p + "ADRESDOM"), Str(row, p + "ADRESMIESZKANIE"), "/");
    text = JoinNonEmpty(Str(row, p + "ADRES"), text, " ");
    text = JoinNonEmpty(text, Str(row, p + "KODPOCZTOWY"), ", ");
    return JoinNonEmpty(text, Str(row, city), " ");
}

// Whole days from the start's date to the end, when more than one; compared in milliseconds so
// that the floating-point date does not turn an exact day count into one more.
AnsiString Duration(const db::Statement& row) {
    const db::Field& start = row.FieldByName("TERMINROZPOCZECIA");
    const db::Field& end = row.FieldByName("TERMINZAKONCZENIA");
    if (start.IsNull() || end.IsNull()) return {};
    constexpr int64_t kDayMs = 86400000;
    int64_t ms = std::llround((end.AsDateTime() - DateOf(start.AsDateTime())) * kDayMs);
    if (ms <= kDayMs) return {};
    return std::to_string((ms + kDayMs - 1) / kDayMs) + " dni";
}

}  // namespace

std::string ZadanieSQL(std::string_view etap_kolumna) {
    std::string_view text = kZadanieSQL;
    std::string sql;
    for (size_t i = 0; i < text.size();) {
        if (MarkerAt(text, i)) {
            sql += etap_kolumna;
            i += kEtapMarker.size();
        } else {
            sql += text[i++];
        }
    }
    return sql + "WHERE Z.ID = :aID";
}

std::string ZamHeadSQL() { return std::string(kZamHeadSQL) + "WHERE ZH.ID = :aID"; }
std::string ZamDetailSQL() { return std::string(kZamDetailSQL); }

void SetSQLIfChanged(db::Statement& query, const std::string& sql) {
    if (query.SQL() == sql && query.Prepared()) return;
    query.Close();
    query.SetSQL(sql);
    query.Prepare();
}

AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator) {
    if (first.empty()) return AnsiString(second);
    if (second.empty()) return AnsiString(first);
    AnsiString text(first);
    text += separator;
    text += second;
    return text;
}

CalcFields ZadanieCalcFields(const db::Statement& row) {
    CalcFields out;
    out.emplace_back("CZASTRWANIA", Duration(row));
    AnsiString mi = JoinNonEmpty(Str(row, "MIULICA"), Str(row, "MIKODPOCZTOWY"), ", ");
    mi = JoinNonEmpty(mi, Str(row, "MIMIASTO"), " ");
    out.emplace_back("MIAdres", JoinNonEmpty(mi, Str(row, "MIWOJEWODZTWO"), " "));
    out.emplace_back("MITelefony", Phones(row, "MI", ","));
    out.emplace_back("InsDaneKontaktowe", JoinNonEmpty(Str(row, "KONKONTAKT"), Phones(row, "KON", ","), " "));
    out.emplace_back("ATelefony_C", Phones(row, "A", "/"));
    out.emplace_back("AAdres_C", Address(row, "A", "AMIASTO"));
    out.emplace_back("KTelefony_C", Phones(row, "K", "/"));
    AnsiString uwagi = Str(row, "UWAGI");
    out.emplace_back("UWAGISKROT", uwagi.size() <= 1000 ? uwagi : uwagi.substr(0, 1000) + "...");
    out.emplace_back("STATUSSTR", TaskStateText(Int(row, "STATUS")));
    out.emplace_back("PRIORYTETSTR", TaskPriorityText(Int(row, "PRIORYTET")));
    out.emplace_back("FORMAPLATNOSCISTR", PaymentFormText(Int(row, "IDFORMYPLATNOSCI")));
    out.emplace_back("KAdres_C", Address(row, "K", "KMIASTO"));
    return out;
}

CalcFields ZamHeadCalcFields(const db::Statement& row) {
    CalcFields out;
    out.emplace_back("ZAMOWIENIE_STATUSSTR", OfferStateText(Int(row, "ZAMOWIENIE_STATUS")));
    out.emplace_back("ZAMOWIENIE_STANSTR", ServiceOrderStateText(Int(row, "ZAMOWIENIE_STAN")));
    out.emplace_back("ZAMOWIENIE_PRIORYTETSTR", ServicePriorityText(Int(row, "ZAMOWIENIE_PRIORYTET")));
    out.emplace_back("ZAMOWIENIE_FORMAPLATNOSCI", PaymentFormText(Int(row, "ZAMOWIENIE_IDFORMYPLATNOSCI")));
    const db::Field& plec = row.FieldByName("OSOBAODBIERAJACA_PLEC");
    out.emplace_back("OSOBAODBIERAJACA_PLECSTR", plec.IsNull() ? AnsiString() : GenderText(plec.AsInteger()));
    out.emplace_back("SPEDYCJA_TRANSPORT", DeliveryMethodText(Int(row, "SPEDYCJA_IDTRANSPORTU")));
    out.emplace_back("OSOBAODBIERAJACA_TELEFON",
                     FormatPhoneLine(Str(row, "OSOBAODBIERAJACA_KIERUNKOWY"), Str(row, "OSOBAODBIERAJACA_TELEFON1"),
                                     Str(row, "OSOBAODBIERAJACA_TELEFON2"), Str(row, "OSOBAODBIERAJACA_FAX"),
                                     Str(row, "OSOBAODBIERAJACA_TELKOM"), ", "));
    return out;
}

namespace {

RecordTexts ColumnTexts(const db::Statement& row) {
    RecordTexts texts;
    for (int i = 0; i < row.FieldCount(); ++i) {
        const db::Field& f = row.Fields(i);
        texts.Set(f.Name(), VarToStr(FieldValue(f)));
    }
    return texts;
}

}  // namespace

bool RecordTexts::Find(std::string_view name, AnsiString& text) const {
    auto it = index_.find(UpperCase(name));
    if (it == index_.end()) return false;
    text = fields_[it->second].second;
    return true;
}

void RecordTexts::Set(std::string_view name, AnsiString text) {
    auto [it, added] = index_.emplace(UpperCase(name), fields_.size());
    if (added)
        fields_.emplace_back(AnsiString(name), std::move(text));
    else
        fields_[it->second].second = std::move(text);
}

RecordTexts ZadanieTexts(const db::Statement& row) {
    RecordTexts texts = ColumnTexts(row);
    for (auto& [name, text] : ZadanieCalcFields(row)) texts.Set(name, std::move(text));
    return texts;
}

RecordTexts ZamHeadTexts(const db::Statement& row) {
    RecordTexts texts = ColumnTexts(row);
    for (auto& [name, text] : ZamHeadCalcFields(row)) texts.Set(name, std::move(text));
    // Orders entered without a date carry a placeholder from long before the system existed.
    const db::Field& przyjecie = row.FieldByName("ZAMOWIENIE_DATAPRZYJECIA");
    if (!przyjecie.IsNull() && przyjecie.AsDateTime() < EncodeDate(1990, 1, 1))
        texts.Set("ZAMOWIENIE_DATAPRZYJECIA", AnsiString());
    return texts;
}

RecordTexts ZamDetailTexts(const db::Statement& row, std::string_view quantity_format) {
    RecordTexts texts = ColumnTexts(row);
    if (!quantity_format.empty())
        for (const char* name : {"POZYCJA_ILOSC", "POZYCJA_ILOSCDOSTEPNA", "POZYCJA_ILOSCPOZOSTALA"}) {
            const db::Field& f = row.FieldByName(name);
            texts.Set(name, f.IsNull() ? AnsiString() : FormatFloat(quantity_format, f.AsDouble()));
        }
    return texts;
}

}  // namespace orvix::printouts
