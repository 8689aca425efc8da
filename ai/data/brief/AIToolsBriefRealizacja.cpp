// The areas of work done for the customer: projects, service (installations, devices, visits),
// resource reservations, registered work time and attachments.
#include "ai/data/SQLPrivileges.h"
#include "ai/data/brief/AIToolsBriefCore.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

double Num(const TAIBriefQuery& q, std::string_view name) { return q->Eof() ? 0.0 : BriefDbl(*q, name); }
int64_t Cnt(const TAIBriefQuery& q, std::string_view name) { return q->Eof() ? 0 : BriefInt(*q, name); }

TAIBriefMetric CountMetric(const TAIBriefQuery& q, std::string_view name, std::string_view prefix) {
    const AnsiString p(prefix);
    return {AnsiString(name), false, static_cast<double>(Cnt(q, p + "0")), static_cast<double>(Cnt(q, p + "1")),
            static_cast<double>(Cnt(q, p + "2"))};
}

}  // namespace

void BriefProjekty(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "projekty");
    const bool p13 = c.Op().HasAccess("p13");
    const AnsiString e = BriefEmptyDateSQL(), t = BriefTodaySQL(c);
    const AnsiString f =
        " FROM INWESTYCJA I  LEFT JOIN SLOWNIK S1 ON S1.ID = I.IDTYPINWESTYCJI  LEFT JOIN SLOWNIK SF ON SF.ID = "
        "I.IDFAZA  LEFT JOIN OPERATOR OM ON OM.ID = I.IDMANAGERA  LEFT JOIN WALUTY W ON W.ID = I.IDWALUTY  WHERE "
        "I.IDKONTRAHENTA = :IDOBJ AND I.USUNIETY = 0 AND I.ARC = 0    AND " +
        BriefRowRule(21, c, "I") + " ";
    const AnsiString active = "  (   (I.POSTEP BETWEEN 0 AND 99)  OR   (I.POSTEPSERWISOWY BETWEEN 0 AND 99)  )";
    const AnsiString done = "(   (I.POSTEP = 100)  OR   (I.POSTEPSERWISOWY = 100)  )";
    TAIBriefSelect sel = {
        {"COUNT(*)", "T_ILE"},
        {"SUM(CASE WHEN " + active + " THEN 1 ELSE 0 END)", "S_AKT"},
        {"SUM(CASE WHEN " + done + " THEN 1 ELSE 0 END)", "S_ZAK"},
        {"SUM(CASE WHEN " + active + " AND I.DATAKONIEC > " + e + " AND I.DATAKONIEC < " + t + " THEN 1 ELSE 0 END)",
         "S_POTERM"},
        {"COUNT(DISTINCT CASE WHEN " + active + " THEN I.IDWALUTY END)", "WALUTY"},
    };
    if (p13) sel.push_back({"SUM(CASE WHEN " + active + " THEN I.WARTOSC ELSE 0 END)", "S_WART"});
    for (int m = 0; m < 3; ++m) {
        const AnsiString ms = IntToStr(m);
        sel.push_back(
            {"SUM(CASE WHEN " + WarunekOkresu("I.DATAWPISU", c, kBriefWindows[m]) + " THEN 1 ELSE 0 END)", "ON" + ms});
        sel.push_back(
            {"SUM(CASE WHEN " + WarunekOkresu("I.TERMINUKONCZENIA", c, kBriefWindows[m]) + " THEN 1 ELSE 0 END)",
             "OZ" + ms});
    }
    TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f);
    if (Cnt(q, "S_POTERM") > 0)
        BriefAddAlert(*s.alerts, "Projekty w trakcie po planowanym terminie zakończenia"_w,
                      IntToStr(Cnt(q, "S_POTERM")), "alarm");
    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    BriefSetInt(*now, "W trakcie", Cnt(q, "S_AKT"));
    BriefSetInt(*now, "Po planowanym terminie", Cnt(q, "S_POTERM"));
    if (p13 && Num(q, "S_WART") != 0) {
        AnsiString value = BriefFixed(Num(q, "S_WART"));
        if (Cnt(q, "WALUTY") >= 2) value += " (suma w różnych walutach - tylko orientacyjnie)"_w;
        BriefSetText(*now, "Wartość projektów w trakcie"_w, value);
    }
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Projektów"_w, Cnt(q, "T_ILE"));
    BriefSetInt(*total, "Zakończonych"_w, Cnt(q, "S_ZAK"));
    BriefPeriodStats(*s.stats, c.Dni, {CountMetric(q, "Nowych", "ON"), CountMetric(q, "Zakończonych"_w, "OZ")});
    q.reset();

    BriefAddColumn(*s.columns, "number", "Numer", "tekst");
    BriefAddColumn(*s.columns, "name", "Nazwa", "tekst");
    BriefAddColumn(*s.columns, "type", "Typ (projekt / szansa)", "tekst");
    BriefAddColumn(*s.columns, "phase", "Faza / etap lejka", "tekst");
    BriefAddColumn(*s.columns, "status", "W trakcie / zakończony"_w, "tekst");
    BriefAddColumn(*s.columns, "progress", "Postęp"_w, "procent");
    BriefAddColumn(*s.columns, "probability", "Prawdopodobieństwo sukcesu"_w, "procent");
    BriefAddColumn(*s.columns, "manager", "Prowadzący"_w, "tekst");
    BriefAddColumn(*s.columns, "start", "Planowany początek"_w, "data");
    BriefAddColumn(*s.columns, "planned_end", "Planowane zakończenie"_w, "data");
    BriefAddColumn(*s.columns, "finished", "Faktyczne zakończenie"_w, "data");
    BriefAddColumnIf(*s.columns, "value", "Wartość (w walucie projektu)"_w, p13, "kwota");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    AnsiString list =
        " I.ID, I.NUMERSTR, I.NAZWA, S1.NAZWA AS TYP, SF.NAZWA AS FAZA,  OM.IMIE, OM.NAZWISKO, I.DATASTART, "
        "I.DATAKONIEC, I.TERMINUKONCZENIA,  (CASE WHEN I.POSTEP >= 0 THEN I.POSTEP ELSE 0 END) AS POSTEP,  "
        "(I.PRAWDOPODOBIENSTWO * 100) AS PRAWD,  (CASE WHEN   (   (I.POSTEP = 100)  OR   (I.POSTEPSERWISOWY = 100)  "
        ") THEN 1 ELSE 0 END) AS ZAKONCZONY ";
    if (p13) list += ", I.WARTOSC, W.KOD AS WALUTA ";
    auto item = [p13](const db::Statement& r, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        AnsiString number = Trim(BriefStr(r, "NUMERSTR"));
        if (number.empty()) number = "projekt #" + IntToStr(BriefInt(r, "ID"));
        const AnsiString name = Trim(BriefStr(r, "NAZWA"));
        BriefSetString(*o, "number", number);
        BriefSetString(*o, "name", name);
        BriefSetTrimmed(*o, "type", BriefStr(r, "TYP"));
        BriefSetTrimmed(*o, "phase", BriefStr(r, "FAZA"));
        BriefSetString(*o, "status", BriefInt(r, "ZAKONCZONY") == 1 ? "zakończony"_w : "w trakcie");
        BriefSetInt(*o, "progress", BriefInt(r, "POSTEP"));
        if (BriefDbl(r, "PRAWD") > 0) BriefSetInt(*o, "probability", BriefRound(BriefDbl(r, "PRAWD")));
        BriefSetTrimmed(*o, "manager", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
        BriefSetTrimmed(*o, "start", BriefDate(false, k.Teraz, BriefDt(r, "DATASTART")));
        BriefSetTrimmed(*o, "planned_end", BriefDate(false, k.Teraz, BriefDt(r, "DATAKONIEC")));
        BriefSetTrimmed(*o, "finished", BriefDate(false, k.Teraz, BriefDt(r, "TERMINUKONCZENIA")));
        if (p13 && BriefDbl(r, "WARTOSC") != 0)
            BriefSetString(*o, "value", BriefFixed(BriefDbl(r, "WARTOSC")) + " " + Trim(BriefStr(r, "WALUTA")));
        BriefSetString(*o, "link", BriefLink(number + " " + name, 21, BriefInt(r, "ID")));
        return o;
    };
    BriefCollectItems(c, *s.items, list + f + " AND " + active + " ORDER BY I.DATAKONIEC ", item,
                      list + f + " ORDER BY I.DATAWPISU DESC ");
}

void BriefSerwis(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "serwis");
    const bool inst = SQLPrivileges::MaUprawnienieDoObszaru(61, c.Op(), 1);
    const bool dev = SQLPrivileges::MaUprawnienieDoObszaru(60, c.Op(), 1);
    const AnsiString e = BriefEmptyDateSQL(), t = BriefTodaySQL(c), t30 = BriefDateSQLPlus(c, 30);
    const AnsiString fi =
        " FROM INSTALACJE INS  LEFT JOIN SLOWNIK ST ON ST.ID = INS.IDTYPU  WHERE (INS.IDKONTRAHENTA = :IDOBJ OR "
        "INS.IDODBIORCY = :IDOBJ) AND INS.USUNIETY = 0 AND INS.ARC = 0 ";
    const AnsiString fu =
        " FROM URZADZENIA U  JOIN URZADZENIADANE UD ON UD.ID = U.IDURZADZENIADANE  JOIN TOWARY T ON T.ID = "
        "UD.IDTOWARU  JOIN INSTALACJE INS ON INS.ID = U.IDINSTALACJI  LEFT JOIN SLOWNIK SS ON SS.ID = UD.STATUS  WHERE "
        "(INS.IDKONTRAHENTA = :IDOBJ OR INS.IDODBIORCY = :IDOBJ) AND INS.USUNIETY = 0 AND INS.ARC = 0 AND U.USUNIETY = "
        "0 AND UD.USUNIETY = 0 AND U.ARC = 0 ";
    auto counts = [&](std::string_view column, const AnsiString& from, int64_t& ile, int64_t& poterm, int64_t& najbl) {
        const AnsiString col(column);
        TAIBriefQuery q =
            BriefOpenQuery(c, " SELECT COUNT(*) AS ILE,    SUM(CASE WHEN " + col + " > " + e + " AND " + col + " < " +
                                  t + " THEN 1 ELSE 0 END) AS POTERM, " + "   SUM(CASE WHEN " + col + " >= " + t +
                                  " AND " + col + " < " + t30 + " THEN 1 ELSE 0 END) AS NAJBL " + from);
        ile = Cnt(q, "ILE"), poterm = Cnt(q, "POTERM"), najbl = Cnt(q, "NAJBL");
    };
    int64_t ile_i = 0, poterm_i = 0, najbl_i = 0, ile_u = 0, poterm_u = 0, najbl_u = 0;
    if (inst) counts("INS.TERMINPRZEGLADU", fi, ile_i, poterm_i, najbl_i);
    if (dev) counts("U.TERMINPRZEGLADU", fu, ile_u, poterm_u, najbl_u);
    const AnsiString scope = inst && dev ? "1=1" : inst ? "P.IDURZADZENIA <= 0" : "P.IDURZADZENIA > 0";
    AnsiString visits = " SELECT MAX(P.DATAPRZEGLADU) AS OSTATNI ";
    for (int m = 0; m < 3; ++m)
        visits += ", SUM(CASE WHEN " + WarunekOkresu("P.DATAPRZEGLADU", c, kBriefWindows[m]) +
                  " THEN 1 ELSE 0 END) AS O" + IntToStr(m);
    visits +=
        " FROM PRZEGLADY P JOIN INSTALACJE INS ON INS.ID = P.IDINSTALACJI  WHERE (INS.IDKONTRAHENTA = :IDOBJ OR "
        "INS.IDODBIORCY = :IDOBJ) AND INS.USUNIETY = 0 AND INS.ARC = 0 AND P.USUNIETY = 0 AND P.ARC = 0 AND " +
        scope;
    TAIBriefQuery q = BriefOpenQuery(c, visits);
    const TDateTime ostatni = q->Eof() ? 0.0 : BriefDt(*q, "OSTATNI");

    if (poterm_i + poterm_u > 0)
        BriefAddAlert(*s.alerts, "Przeglądy po terminie"_w, IntToStr(poterm_i + poterm_u), "alarm");
    if (najbl_i + najbl_u > 0)
        BriefAddAlert(*s.alerts, "Przeglądy w najbliższych 30 dniach"_w, IntToStr(najbl_i + najbl_u), "uwaga");
    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    if (inst) BriefSetInt(*now, "Instalacji", ile_i);
    if (dev) BriefSetInt(*now, "Urządzeń"_w, ile_u);
    BriefSetInt(*now, "Przeglądy po terminie"_w, poterm_i + poterm_u);
    BriefSetInt(*now, "Przeglądy w najbliższych 30 dniach"_w, najbl_i + najbl_u);
    if (ostatni > 0) BriefSetText(*now, "Ostatni serwis", BriefDate(false, c.Teraz, ostatni));
    BriefPeriodStats(*s.stats, c.Dni, {CountMetric(q, "Wykonanych serwisów"_w, "O")});
    q.reset();

    BriefAddColumn(*s.columns, "kind", "Urządzenie / instalacja"_w, "tekst");
    BriefAddColumn(*s.columns, "name", "Nazwa", "tekst");
    if (dev) {
        BriefAddColumn(*s.columns, "product", "Towar (model)", "tekst");
        BriefAddColumn(*s.columns, "serial", "Numer seryjny", "tekst");
        BriefAddColumn(*s.columns, "installation", "Instalacja", "tekst");
        BriefAddColumn(*s.columns, "state", "Status urządzenia"_w, "tekst");
    } else {
        BriefAddColumn(*s.columns, "state", "Typ instalacji", "tekst");
    }
    BriefAddColumn(*s.columns, "next_service", "Termin następnego przeglądu"_w, "data");
    BriefAddColumn(*s.columns, "last_service", "Ostatni serwis", "data");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    auto dates = [](TlkJSONobject& o, const db::Statement& r, const TAIBriefKontekst& k) {
        BriefSetTrimmed(o, "next_service", BriefDate(false, k.Teraz, BriefDt(r, "TERMIN")));
        if (!BriefNull(r, "OSTATNI"))
            BriefSetTrimmed(o, "last_service", BriefDate(false, k.Teraz, BriefDt(r, "OSTATNI")));
    };
    if (dev) {
        const AnsiString list =
            " U.ID, U.NAZWA, T.NAZWA AS TOWAR, UD.NRSERYJNY1 AS NRSERYJNY, INS.NAZWA AS INSTALACJA,  SS.NAZWA AS STAN, "
            "U.TERMINPRZEGLADU AS TERMIN,  (SELECT MAX(PX.DATAPRZEGLADU) FROM PRZEGLADY PX WHERE PX.IDURZADZENIA = "
            "U.ID    AND PX.USUNIETY = 0) AS OSTATNI ";
        auto item = [dates](const db::Statement& r, const TAIBriefKontekst& k) {
            auto o = TlkJSONobject::NewObject();
            BriefSetString(*o, "kind", "urządzenie"_w);
            BriefSetString(*o, "name", Trim(BriefStr(r, "NAZWA")));
            BriefSetTrimmed(*o, "product", BriefStr(r, "TOWAR"));
            BriefSetTrimmed(*o, "serial", BriefStr(r, "NRSERYJNY"));
            BriefSetTrimmed(*o, "installation", BriefStr(r, "INSTALACJA"));
            BriefSetTrimmed(*o, "state", BriefStr(r, "STAN"));
            dates(*o, r, k);
            BriefSetString(*o, "link", BriefLink(BriefStr(r, "NAZWA"), 60, BriefInt(r, "ID")));
            return o;
        };
        BriefCollectItems(c, *s.items, list + fu + " AND U.TERMINPRZEGLADU > " + e + " ORDER BY U.TERMINPRZEGLADU ",
                          item, list + fu + " ORDER BY U.ID DESC ");
    } else {
        const AnsiString list =
            " INS.ID, INS.NAZWA, ST.NAZWA AS TYP, INS.TERMINPRZEGLADU AS TERMIN,  (SELECT MAX(PX.DATAPRZEGLADU) FROM "
            "PRZEGLADY PX WHERE PX.IDINSTALACJI = INS.ID    AND PX.IDURZADZENIA <= 0 AND PX.USUNIETY = 0) AS OSTATNI ";
        auto item = [dates](const db::Statement& r, const TAIBriefKontekst& k) {
            auto o = TlkJSONobject::NewObject();
            BriefSetString(*o, "kind", "instalacja");
            BriefSetString(*o, "name", Trim(BriefStr(r, "NAZWA")));
            BriefSetTrimmed(*o, "state", BriefStr(r, "TYP"));
            dates(*o, r, k);
            BriefSetString(*o, "link", BriefLink(BriefStr(r, "NAZWA"), 61, BriefInt(r, "ID")));
            return o;
        };
        BriefCollectItems(c, *s.items, list + fi + " AND INS.TERMINPRZEGLADU > " + e + " ORDER BY INS.TERMINPRZEGLADU ",
                          item, list + fi + " ORDER BY INS.ID DESC ");
    }
}

void BriefRezerwacje(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "rezerwacje");
    const AnsiString t = BriefTodaySQL(c), t30 = BriefDateSQLPlus(c, 30);
    const AnsiString f =
        " FROM ZASOBYREZERWACJE ZR  LEFT JOIN OPERATOR RE ON RE.ID = ZR.IDOPERATORA  WHERE ZR.IDKONTRAHENTA = :IDOBJ "
        "AND ZR.USUNIETY = 0 AND ZR.ARC = 0    AND " +
        BriefRowRule(58, c, "ZR") + " ";
    TAIBriefSelect sel = {
        {"COUNT(*)", "T_ILE"},
        {"SUM(CASE WHEN ZR.DATAKONIEC >= " + t + " AND ZR.STATUS <> 2 THEN 1 ELSE 0 END)", "S_NADCH"},
        {"SUM(CASE WHEN ZR.DATASTART >= " + t + " AND ZR.DATASTART < " + t30 + " AND ZR.STATUS <> 2 THEN 1 ELSE 0 END)",
         "S_NAJBL"},
    };
    for (int m = 0; m < 3; ++m)
        sel.push_back({"SUM(CASE WHEN " + WarunekOkresu("ZR.DATASTART", c, kBriefWindows[m]) + " THEN 1 ELSE 0 END)",
                       "O" + IntToStr(m)});
    TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f);
    if (Cnt(q, "S_NAJBL") > 0)
        BriefAddAlert(*s.alerts, "Rezerwacje zaczynające się w najbliższych 30 dniach"_w, IntToStr(Cnt(q, "S_NAJBL")),
                      "uwaga");
    BriefSetInt(*BriefAddStatGroup(*s.stats, "Stan na dziś"_w), "Trwające i nadchodzące"_w, Cnt(q, "S_NADCH"));
    BriefSetInt(*BriefAddStatGroup(*s.stats, "Łącznie"_w), "Rezerwacji", Cnt(q, "T_ILE"));
    BriefPeriodStats(*s.stats, c.Dni, {CountMetric(q, "Rezerwacji", "O")});
    q.reset();

    BriefAddColumn(*s.columns, "from", "Początek"_w, "data");
    BriefAddColumn(*s.columns, "to", "Koniec", "data");
    BriefAddColumn(*s.columns, "resources", "Zasoby", "tekst");
    BriefAddColumn(*s.columns, "status", "Status", "tekst");
    BriefAddColumn(*s.columns, "reserved_by", "Rezerwujący"_w, "tekst");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    const AnsiString list =
        " ZR.ID, ZR.DATASTART, ZR.DATAKONIEC, ZR.STATUS, RE.IMIE, RE.NAZWISKO, (SELECT CAST(SUBSTRING(LIST(ZL.NAZWA, "
        "', "
        "') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM ZASOBYREZERWACJEDETAIL ZRL JOIN ZASOBY ZL ON ZL.ID = ZRL.IDZASOBU "
        "WHERE ZRL.USUNIETY = 0 AND ZRL.IDREZERWACJI = ZR.ID) AS ZASOBY ";
    auto item = [](const db::Statement& r, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        static const std::string_view kStatus[] = {"nie zatwierdzona", "zatwierdzona", "anulowana"};
        const int64_t status = BriefInt(r, "STATUS");
        BriefSetTrimmed(*o, "from", BriefDate(true, k.Teraz, BriefDt(r, "DATASTART")));
        BriefSetTrimmed(*o, "to", BriefDate(true, k.Teraz, BriefDt(r, "DATAKONIEC")));
        BriefSetTrimmed(*o, "resources", BriefStr(r, "ZASOBY"));
        if (status >= 0 && status <= 2) BriefSetString(*o, "status", kStatus[status]);
        BriefSetTrimmed(*o, "reserved_by", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
        BriefSetString(
            *o, "link",
            BriefLink("rezerwacja " + FormatDateTime("yyyy-mm-dd", BriefDt(r, "DATASTART")), 58, BriefInt(r, "ID")));
        return o;
    };
    BriefCollectItems(c, *s.items,
                      list + f + " AND ZR.DATAKONIEC >= " + t + " AND ZR.STATUS <> 2 " + " ORDER BY ZR.DATASTART ",
                      item, list + f + " ORDER BY ZR.DATASTART DESC ");
}

void BriefPrace(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "prace");
    const bool zp10 = c.Op().HasAccess("zp10");
    const AnsiString f =
        " FROM ZADANIAPRACE ZP  JOIN ZADANIA Z ON Z.ID = ZP.IDZADANIA  LEFT JOIN OPERATOR O ON O.ID = ZP.IDOPERATORA  "
        "LEFT JOIN SLOWNIK S1 ON S1.ID = ZP.IDCZYNNOSCI  WHERE Z.IDKONTRAHENTA = :IDOBJ AND ZP.USUNIETY = 0 AND "
        "Z.USUNIETY = 0    AND " +
        BriefRowRule(118, c, "ZP") + " ";
    AnsiString sql = " SELECT COUNT(*) AS T_ILE, SUM(COALESCE(ZP.FAKTTIMER, 0)) AS T_CZAS ";
    if (zp10) sql += ", SUM(ZP.STAWKA * ZP.FAKTTIMER / 60.0) AS T_WART ";
    for (int m = 0; m < 3; ++m) {
        const AnsiString w = WarunekOkresu("ZP.DATA", c, kBriefWindows[m]);
        sql += ", SUM(CASE WHEN " + w + " THEN COALESCE(ZP.FAKTTIMER, 0) ELSE 0 END) AS OC" + IntToStr(m);
        if (zp10)
            sql += ", SUM(CASE WHEN " + w + " THEN ZP.STAWKA * ZP.FAKTTIMER / 60.0 ELSE 0 END) AS OW" + IntToStr(m);
    }
    TAIBriefQuery q = BriefOpenQuery(c, sql + f);
    AnsiString top;
    {
        TAIBriefQuery t = BriefOpenQuery(
            c, " SELECT FIRST 3 O.IMIE, O.NAZWISKO, SUM(COALESCE(ZP.FAKTTIMER, 0)) AS CZAS " + f + " AND " +
                   WarunekOkresu("ZP.DATA", c, 'O') + " GROUP BY O.IMIE, O.NAZWISKO ORDER BY 3 DESC ");
        for (; !t->Eof(); t->Next()) {
            if (!top.empty()) top += ", ";
            top += BriefName(BriefStr(*t, "IMIE"), BriefStr(*t, "NAZWISKO")) + " (" +
                   BriefMinutesOrZero(BriefInt(*t, "CZAS")) + ")";
        }
    }
    auto minutes = [&](std::string_view name) { return BriefMinutesOrZero(BriefRound(Num(q, name))); };
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Wpisów pracy"_w, Cnt(q, "T_ILE"));
    BriefSetText(*total, "Czas pracy", minutes("T_CZAS"));
    if (zp10) BriefSetText(*total, "Wartość pracy"_w, BriefMoney(Num(q, "T_WART")));
    if (!top.empty()) BriefSetText(*s.stats, BriefDaysLabel("Najwięcej czasu w ostatnich"_w, c.Dni), top);
    auto window = [&](const AnsiString& name, int m) {
        TlkJSONobject* g = BriefAddStatGroup(*s.stats, name);
        BriefSetText(*g, "Czas pracy", minutes("OC" + IntToStr(m)));
        if (zp10) BriefSetText(*g, "Wartość pracy"_w, BriefMoney(Num(q, "OW" + IntToStr(m))));
    };
    const int64_t oc0 = BriefRound(Num(q, "OC0")), oc1 = BriefRound(Num(q, "OC1")), oc2 = BriefRound(Num(q, "OC2"));
    window(BriefDaysLabel("Ostatnie", c.Dni), 0);
    window(BriefDaysLabel("Poprzednie", c.Dni), 1);
    BriefSetText(*BriefAddStatGroup(*s.stats, "Zmiana wobec poprzedniego okresu"), "Czas pracy",
                 BriefCompareCount(oc0, oc1));
    window("Rok temu (te same " + IntToStr(c.Dni) + " dni)", 2);
    BriefSetText(*BriefAddStatGroup(*s.stats, "Zmiana rok do roku"), "Czas pracy", BriefCompareCount(oc0, oc2));
    q.reset();

    BriefAddColumn(*s.columns, "date", "Data", "data");
    BriefAddColumn(*s.columns, "worker", "Pracownik", "tekst");
    BriefAddColumn(*s.columns, "activity", "Czynność"_w, "tekst");
    BriefAddColumn(*s.columns, "time", "Czas faktyczny", "czas");
    BriefAddColumnIf(*s.columns, "value", "Wartość (stawka × czas)"_w, zp10, "kwota");
    BriefAddColumn(*s.columns, "note", "Uwagi", "tekst");
    BriefAddColumn(*s.columns, "task", "Zadanie - gotowy link Markdown", "markdown");
    AnsiString list =
        " ZP.ID, ZP.DATA, ZP.FAKTTIMER, ZP.UWAGI, ZP.IDZADANIA, Z.NUMERSTR,  O.IMIE, O.NAZWISKO, S1.NAZWA AS CZYNNOSC ";
    if (zp10) list += ", (ZP.STAWKA * ZP.FAKTTIMER / 60.0) AS WARTOSC ";
    auto item = [zp10](const db::Statement& r, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        BriefSetTrimmed(*o, "date", BriefDate(false, k.Teraz, BriefDt(r, "DATA")));
        BriefSetTrimmed(*o, "worker", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
        BriefSetTrimmed(*o, "activity", BriefStr(r, "CZYNNOSC"));
        BriefSetTrimmed(*o, "time", BriefMinutes(BriefInt(r, "FAKTTIMER")));
        if (zp10) BriefSetString(*o, "value", BriefMoney(BriefDbl(r, "WARTOSC")));
        BriefSetTrimmed(*o, "note", BriefStr(r, "UWAGI"));
        AnsiString task = Trim(BriefStr(r, "NUMERSTR"));
        if (task.empty()) task = "zadanie #" + IntToStr(BriefInt(r, "IDZADANIA"));
        BriefSetString(*o, "task", BriefLink(task, 46, BriefInt(r, "IDZADANIA")));
        return o;
    };
    BriefCollectItems(c, *s.items, {}, item, list + f + " ORDER BY ZP.DATA DESC ");
}

void BriefZalaczniki(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "zalaczniki");
    const AnsiString op = IntToStr(c.Op().OperatorId());
    struct Branch {
        std::string_view label;
        AnsiString tail;
    };
    const Branch branches[] = {
        {"kontrahent", "   WHERE Z.USUNIETY = 0 AND Z.IDKONTRAHENTA = :IDOBJ "},
        {"osoba kontaktowa",
         "   JOIN KONTAKTY KOX ON KOX.ID = Z.IDKONTAKTU    WHERE Z.USUNIETY = 0 AND KOX.IDKONTRAHENTA = :IDOBJ "},
        {"projekt",
         "   JOIN INWESTYCJA IX ON IX.ID = Z.IDINWESTYCJI    WHERE Z.USUNIETY = 0 AND IX.IDKONTRAHENTA = :IDOBJ AND "
         "IX.USUNIETY = 0 "},
        {"projekt",
         "   JOIN GRUPYINWESTYCJI GX ON GX.IDINWESTYCJI = Z.IDINWESTYCJI    WHERE Z.USUNIETY = 0 AND GX.IDKONTRAHENTA "
         "= "
         ":IDOBJ AND GX.USUNIETY = 0 "},
        {"zadanie",
         "   JOIN ZADANIA ZDX ON ZDX.ID = Z.IDZADANIA    WHERE Z.USUNIETY = 0 AND ZDX.IDKONTRAHENTA = :IDOBJ "
         "     AND (ZDX.PRYWATNE = 0 OR ZDX.IDZLECENIODAWCY = " +
             op + "          OR ZDX.IDZLECENIOBIORCY = " + op + ") "},
        {"korespondencja",
         "   JOIN KORESPONDENCJA KOX2 ON KOX2.ID = Z.IDKORESPONDENCJI    JOIN KORESPONDENCJADZIENNIK KDX ON "
         "KDX.IDKORESPONDENCJI = KOX2.ID    WHERE Z.USUNIETY = 0 AND KDX.USUNIETY = 0      AND (KDX.IDKONTRAHENTA = "
         ":IDOBJ OR KOX2.IDKONTRAHENTAPOWIAZANEGO = :IDOBJ) "},
        {"towar", "   JOIN TOWARY TWX ON TWX.ID = Z.IDTOWARU    WHERE Z.USUNIETY = 0 AND TWX.IDPRODUCENTA = :IDOBJ "},
        {"oferta/zamówienie"_w,
         "   JOIN ZAMHEAD ZHX ON ZHX.ID = Z.IDZAMOWIENIA    WHERE Z.USUNIETY = 0 AND ZHX.IDKONTRAHENTA = :IDOBJ "},
        {"instalacja",
         "   JOIN INSTALACJE ITX ON ITX.ID = Z.IDINSTALACJI    WHERE Z.USUNIETY = 0 AND ITX.IDKONTRAHENTA = :IDOBJ "},
        {"urządzenie"_w,
         "   JOIN URZADZENIA UX ON UX.ID = Z.IDURZADZENIA    JOIN INSTALACJE ITY ON ITY.ID = UX.IDINSTALACJI    WHERE "
         "Z.USUNIETY = 0 AND ITY.IDKONTRAHENTA = :IDOBJ "},
        {"rezerwacja",
         "   JOIN ZASOBYREZERWACJE ZRX ON ZRX.ID = Z.IDREZERWACJI    WHERE Z.USUNIETY = 0 AND ZRX.IDKONTRAHENTA = "
         ":IDOBJ "},
    };
    AnsiString u = "( SELECT Z.ID, ";
    bool first = true;
    for (const Branch& b : branches) {
        if (!first) u += " UNION SELECT Z.ID, ";
        u += "CAST('" + AnsiString(b.label) + "' AS VARCHAR(30))";
        u += first ? " AS DOCZEGO FROM ZALACZNIKI Z " : " FROM ZALACZNIKI Z";
        u += b.tail;
        first = false;
    }
    u += " ) ZU ";
    const AnsiString f = " FROM (SELECT ZU.ID, MIN(ZU.DOCZEGO) AS DOCZEGO FROM " + u +
                         "       GROUP BY ZU.ID) X  JOIN ZALACZNIKI Z ON Z.ID = X.ID  LEFT JOIN OPERATOR O ON O.ID = "
                         "Z.IDOPERATORA " +
                         (c.Op().HasAccess("a26") ? AnsiString(" WHERE 1 = 1 ") : " WHERE Z.IDOPERATORA = " + op + " ");
    TlkJSONobject* by_object = BriefAddStatGroup(*s.stats, "Łącznie wg obiektu"_w);
    int64_t ile = 0, oile = 0;
    {
        TAIBriefQuery q = BriefOpenQuery(c, " SELECT X.DOCZEGO, COUNT(*) AS ILE,    SUM(CASE WHEN " +
                                                WarunekOkresu("Z.DATAWPISU", c, 'O') + " THEN 1 ELSE 0 END) AS OILE " +
                                                f + " GROUP BY X.DOCZEGO ORDER BY 2 DESC ");
        for (; !q->Eof(); q->Next()) {
            BriefSetInt(*by_object, Trim(BriefStr(*q, "DOCZEGO")), BriefInt(*q, "ILE"));
            ile += BriefInt(*q, "ILE");
            oile += BriefInt(*q, "OILE");
        }
    }
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Załączników"_w, ile);
    BriefSetInt(*total, BriefDaysLabel("Dodanych w ostatnich", c.Dni), oile);

    BriefAddColumn(*s.columns, "name", "Nazwa pliku", "tekst");
    BriefAddColumn(*s.columns, "description", "Opis", "tekst");
    BriefAddColumn(*s.columns, "attached_to", "Przypięty do"_w, "tekst");
    BriefAddColumn(*s.columns, "added", "Dodany", "data");
    BriefAddColumn(*s.columns, "added_by", "Dodał"_w, "tekst");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    auto item = [](const db::Statement& r, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        BriefSetString(*o, "name", Trim(BriefStr(r, "NAZWA")));
        BriefSetTrimmed(*o, "description", BriefStr(r, "OPIS"));
        BriefSetString(*o, "attached_to", Trim(BriefStr(r, "DOCZEGO")));
        BriefSetTrimmed(*o, "added", BriefDate(false, k.Teraz, BriefDt(r, "DATAWPISU")));
        BriefSetTrimmed(*o, "added_by", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
        BriefSetString(*o, "link", BriefLink(BriefStr(r, "NAZWA"), 48, BriefInt(r, "ID")));
        return o;
    };
    BriefCollectItems(
        c, *s.items, {}, item,
        " Z.ID, Z.NAZWA, Z.OPIS, Z.DATAWPISU, O.IMIE, O.NAZWISKO, X.DOCZEGO " + f + " ORDER BY Z.DATAWPISU DESC ");
}

}  // namespace orvix
