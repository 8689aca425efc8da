// The sales areas of the brief: offers and orders, invoices, payments, e-invoice documents and the
// goods assigned to the customer.
#include <array>

#include "ai/data/SQLPrivileges.h"
#include "ai/data/brief/AIToolsBriefCore.h"
#include "ai/data/views/AIToolsDataViewFaktury.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/config/ParametryUnit.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix {

namespace {

AnsiString IndexName(const std::string_view* names, int count, int64_t value) {
    if (value >= 0 && value < count) return AnsiString(names[value]);
    return IntToStr(value);
}

const std::string_view kStatusNames[] = {"oferta", "zamówienie"_w, "anulowana", "wstrzymana"};
const std::string_view kStageNames[] = {"przyjęte"_w, "realizowane", "do odbioru", "do wyjaśnienia"_w, "zamknięte"_w};

}  // namespace

void BriefZamowienia(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "zamowienia");
    const bool z24 = c.Op().HasAccess("z24");
    const AnsiString e = BriefEmptyDateSQL(), t = BriefTodaySQL(c), v = "(ZH.NETTO + ZH.RABAT)";
    const AnsiString f =
        " FROM ZAMHEAD ZH  LEFT JOIN KONTRAHENT K ON K.ID = ZH.IDKONTRAHENTA  LEFT JOIN KONTRAHENT KO ON KO.ID = "
        "ZH.IDODBIORCYFPP  LEFT JOIN INWESTYCJAETAP IE ON IE.ID = ZH.IDETAPU  LEFT JOIN INWESTYCJA I ON I.ID = "
        "IE.IDINWESTYCJA  LEFT JOIN OPERATOR OP ON OP.ID = ZH.IDOPERATORA  WHERE (ZH.IDKONTRAHENTA = :IDOBJ OR "
        "ZH.IDODBIORCYFPP = :IDOBJ)    AND ZH.USUNIETY = 0 AND ZH.ARC = 0    AND " +
        BriefRowRule(52, c, "ZH") + " ";
    TAIBriefSelect sel = {
        {"COUNT(*)", "T_ILE"},
        {"SUM(CASE WHEN ZH.STATUS = 1 THEN 1 ELSE 0 END)", "T_ZAAKC"},
        {"SUM(CASE WHEN ZH.STATUS = 2 THEN 1 ELSE 0 END)", "T_ANUL"},
        {"SUM(CASE WHEN ZH.STATUS = 1 THEN " + v + " ELSE 0 END)", "T_NETTOZAAKC"},
        {"SUM(CASE WHEN ZH.STATUS = 0 THEN 1 ELSE 0 END)", "S_OFERTY"},
        {"SUM(CASE WHEN ZH.STATUS = 0 THEN " + v + " ELSE 0 END)", "S_OFERTYNETTO"},
        {"SUM(CASE WHEN ZH.STATUS = 0 AND ZH.DATAWAZNOSCI > " + e + " AND ZH.DATAWAZNOSCI < " + t +
             " THEN 1 ELSE 0 END)",
         "S_POWAZN"},
        {"MIN(CASE WHEN ZH.STATUS = 0 THEN ZH.DATAPRZYJECIA END)", "S_NAJSTARSZA"},
        {"SUM(CASE WHEN ZH.STATUS = 1 AND ZH.STAN < 4 THEN 1 ELSE 0 END)", "S_REAL"},
        {"SUM(CASE WHEN ZH.STATUS = 1 AND ZH.STAN < 4 THEN " + v + " ELSE 0 END)", "S_REALNETTO"},
        {"SUM(CASE WHEN ZH.STATUS = 1 AND ZH.STAN < 4 AND ZH.TERMINREALIZACJI > " + e + " AND ZH.TERMINREALIZACJI < " +
             t + " THEN 1 ELSE 0 END)",
         "S_POTERM"},
        {"SUM(CASE WHEN ZH.STATUS = 3 THEN 1 ELSE 0 END)", "S_WSTRZ"},
        {"SUM(CASE WHEN " + WarunekOkresu("ZH.DATAPRZYJECIA", c, 'O') + " AND ZH.STATUS = 1 THEN 1 ELSE 0 END)",
         "K_ZAAKC"},
        {"SUM(CASE WHEN " + WarunekOkresu("ZH.DATAPRZYJECIA", c, 'O') + " AND ZH.STATUS = 2 THEN 1 ELSE 0 END)",
         "K_ANUL"},
        {"SUM(CASE WHEN ZH.STATUS = 1 AND ZH.DATAAKCEPTACJI > " + e + " THEN 1 ELSE 0 END)", "DEC_ILE"},
        {"SUM(CASE WHEN ZH.STATUS = 1 AND ZH.DATAAKCEPTACJI > " + e +
             " THEN CAST(ZH.DATAAKCEPTACJI - ZH.DATAPRZYJECIA AS INTEGER) ELSE 0 END)",
         "DEC_DNI"},
    };
    if (z24)
        sel.push_back({"SUM(CASE WHEN ZH.STATUS = 1 THEN (ZH.NETTO + ZH.RABAT - ZH.ZAKUPNETTO) ELSE 0 END)", "T_ZYSK"});
    for (int m = 0; m < 3; ++m) {
        const AnsiString p = WarunekOkresu("ZH.DATAPRZYJECIA", c, kBriefWindows[m]);
        const AnsiString a = WarunekOkresu("ZH.DATAAKCEPTACJI", c, kBriefWindows[m]);
        const AnsiString ms = IntToStr(m);
        sel.push_back({"SUM(CASE WHEN " + p + " THEN 1 ELSE 0 END)", "PRZ" + ms});
        sel.push_back({"SUM(CASE WHEN " + p + " THEN " + v + " ELSE 0 END)", "NPRZ" + ms});
        sel.push_back({"SUM(CASE WHEN ZH.STATUS = 1 AND " + a + " THEN 1 ELSE 0 END)", "ZAK" + ms});
        sel.push_back({"SUM(CASE WHEN ZH.STATUS = 1 AND " + a + " THEN " + v + " ELSE 0 END)", "NZAK" + ms});
    }
    TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f);
    auto n = [&](std::string_view name) { return q->Eof() ? 0 : BriefInt(*q, name); };
    auto x = [&](std::string_view name) { return q->Eof() ? 0.0 : BriefDbl(*q, name); };

    const int64_t s_poterm = n("S_POTERM"), s_powazn = n("S_POWAZN");
    BriefAddAlert(*s.alerts, "Zamówienia po terminie realizacji"_w, s_poterm > 0 ? IntToStr(s_poterm) : "", "alarm");
    BriefAddAlert(*s.alerts, "Oferty bez decyzji po dacie ważności"_w, s_powazn > 0 ? IntToStr(s_powazn) : "", "uwaga");
    const TDateTime najstarsza = q->Eof() ? 0.0 : BriefDt(*q, "S_NAJSTARSZA");
    if (najstarsza > 0 && BriefDaysBetween(c.Teraz, najstarsza) > 30)
        BriefAddAlert(*s.alerts, "Najstarsza oferta bez decyzji czeka",
                      IntToStr(BriefDaysBetween(c.Teraz, najstarsza)) + " dni", "uwaga");

    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    BriefSetInt(*now, "Oferty bez decyzji", n("S_OFERTY"));
    if (n("S_OFERTY") > 0) BriefSetText(*now, "Wartość ofert bez decyzji"_w, BriefMoney(x("S_OFERTYNETTO")));
    BriefSetInt(*now, "Zamówienia w realizacji"_w, n("S_REAL"));
    if (n("S_REAL") > 0) BriefSetText(*now, "Wartość zamówień w realizacji"_w, BriefMoney(x("S_REALNETTO")));
    BriefSetInt(*now, "Zamówienia po terminie realizacji"_w, s_poterm);
    if (n("S_WSTRZ") > 0) BriefSetInt(*now, "Wstrzymane", n("S_WSTRZ"));

    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    const int64_t zaakc = n("T_ZAAKC"), anul = n("T_ANUL");
    BriefSetInt(*total, "Ofert i zamówień"_w, n("T_ILE"));
    BriefSetInt(*total, "Zaakceptowanych", zaakc);
    BriefSetInt(*total, "Anulowanych", anul);
    if (zaakc + anul > 0)
        BriefSetText(
            *total, "Skuteczność ofert (zaakceptowane wśród rozstrzygniętych)"_w,
            IntToStr(BriefRound(static_cast<double>(zaakc) * 100.0 / static_cast<double>(zaakc + anul))) + "%");
    BriefSetText(*total, "Wartość zaakceptowanych"_w, BriefMoney(x("T_NETTOZAAKC")));
    if (z24) BriefSetText(*total, "Zysk z zaakceptowanych", BriefMoney(x("T_ZYSK")));
    if (n("DEC_ILE") > 0)
        BriefSetText(
            *total, "Średni czas do akceptacji"_w,
            IntToStr(BriefRound(static_cast<double>(n("DEC_DNI")) / static_cast<double>(n("DEC_ILE")))) + " dni");
    auto metric = [&](std::string_view name, bool money, std::string_view prefix) {
        const AnsiString p(prefix);
        TAIBriefMetric m{AnsiString(name), money, 0, 0, 0};
        if (money) {
            m.last = x(p + "0"), m.previous = x(p + "1"), m.year_ago = x(p + "2");
        } else {
            m.last = static_cast<double>(n(p + "0")), m.previous = static_cast<double>(n(p + "1")),
            m.year_ago = static_cast<double>(n(p + "2"));
        }
        return m;
    };
    BriefPeriodStats(*s.stats, c.Dni,
                     {metric("Przyjętych"_w, false, "PRZ"), metric("Wartość przyjętych"_w, true, "NPRZ"),
                      metric("Zaakceptowanych", false, "ZAK"), metric("Wartość zaakceptowanych"_w, true, "NZAK")});
    const int64_t k_zaakc = n("K_ZAAKC"), k_anul = n("K_ANUL");
    if (k_zaakc + k_anul > 0)
        BriefSetText(*s.stats, BriefDaysLabel("Skuteczność ofert przyjętych w ostatnich"_w, c.Dni),
                     IntToStr(k_zaakc) + " zaakceptowanych z " + IntToStr(k_zaakc + k_anul) + " rozstrzygniętych"_wa);
    q.reset();

    BriefAddColumn(*s.columns, "number", "Numer", "tekst");
    BriefAddColumn(*s.columns, "kind", "Oferta / zamówienie / anulowana / wstrzymana"_w, "tekst");
    BriefAddColumn(*s.columns, "stage", "Stan realizacji zamówienia"_w, "tekst");
    BriefAddColumn(*s.columns, "created", "Data przyjęcia"_w, "data");
    BriefAddColumn(*s.columns, "valid_until", "Oferta ważna do"_w, "data");
    BriefAddColumn(*s.columns, "decided", "Data akceptacji albo anulowania", "data");
    BriefAddColumn(*s.columns, "deadline", "Termin realizacji", "data");
    BriefAddColumn(*s.columns, "value", "Wartość netto po rabacie"_w, "kwota");
    BriefAddColumnIf(*s.columns, "profit", "Zysk", z24, "kwota");
    BriefAddColumn(*s.columns, "project", "Projekt", "tekst");
    BriefAddColumn(*s.columns, "author", "Wprowadził"_w, "tekst");
    BriefAddColumnIf(*s.columns, "text", "Fragment opisu", c.Tresc > 0, "tekst");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");

    AnsiString list =
        " ZH.ID, (CASE WHEN COALESCE(ZH.NUMERSTR, '') <> '' THEN ZH.NUMERSTR ELSE CAST(ZH.NUMER AS VARCHAR(30)) END) "
        "AS NUMER, ZH.STATUS, ZH.STAN,  ZH.DATAPRZYJECIA, ZH.DATAWAZNOSCI, ZH.TERMINREALIZACJI,  ZH.DATAAKCEPTACJI, "
        "ZH.DATAANULACJI, (ZH.NETTO + ZH.RABAT) AS NETTO,  ZH.OPIS, OP.IMIE, OP.NAZWISKO ";
    if (z24) list += ", (ZH.NETTO + ZH.RABAT - ZH.ZAKUPNETTO) AS ZYSK ";
    list += ", I.NAZWA AS PROJEKT ";
    auto item = [z24](const db::Statement& r, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        const int64_t status = BriefInt(r, "STATUS");
        const AnsiString number = Trim(BriefStr(r, "NUMER"));
        const AnsiString kind = IndexName(kStatusNames, 4, status);
        BriefSetString(*o, "number", number);
        BriefSetString(*o, "kind", kind);
        if (status == 1) BriefSetString(*o, "stage", IndexName(kStageNames, 5, BriefInt(r, "STAN")));
        BriefSetTrimmed(*o, "created", BriefDate(false, k.Teraz, BriefDt(r, "DATAPRZYJECIA")));
        if (status == 0) BriefSetTrimmed(*o, "valid_until", BriefDate(false, k.Teraz, BriefDt(r, "DATAWAZNOSCI")));
        if (status == 1) BriefSetTrimmed(*o, "decided", BriefDate(false, k.Teraz, BriefDt(r, "DATAAKCEPTACJI")));
        if (status == 2) BriefSetTrimmed(*o, "decided", BriefDate(false, k.Teraz, BriefDt(r, "DATAANULACJI")));
        if (status == 1) BriefSetTrimmed(*o, "deadline", BriefDate(false, k.Teraz, BriefDt(r, "TERMINREALIZACJI")));
        BriefSetString(*o, "value", BriefMoney(BriefDbl(r, "NETTO")));
        if (z24) BriefSetString(*o, "profit", BriefMoney(BriefDbl(r, "ZYSK")));
        BriefSetTrimmed(*o, "project", BriefStr(r, "PROJEKT"));
        BriefSetTrimmed(*o, "author", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
        if (k.Tresc > 0) BriefSetTrimmed(*o, "text", BriefCutText(BriefStr(r, "OPIS"), k.Tresc));
        BriefSetString(*o, "link", BriefLink(kind + " " + number, 52, BriefInt(r, "ID")));
        return o;
    };
    BriefCollectItems(
        c, *s.items,
        list + f + " AND " + "(ZH.STATUS IN (0, 3) OR (ZH.STATUS = 1 AND ZH.STAN < 4))" + " ORDER BY ZH.DATAPRZYJECIA ",
        item, list + f + " ORDER BY ZH.DATAPRZYJECIA DESC ");
}

// Hidden only when the setting reads as a boolean false.
bool BriefPokazProforma() {
    IParametry* params = CurrentParametry();
    if (params == nullptr) return true;
    bool value = true;
    if (TryParseBool(Trim(VarToStr(params->GetValue("C_KNF_KONTRAHENTFORM_POKAZ_FAKPRO"))), value)) return value;
    return true;
}

void BriefFaktury(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "faktury");
    const bool f25 = c.Op().HasAccess("f25");
    const AnsiString e = BriefEmptyDateSQL(), t = BriefTodaySQL(c);
    AnsiString f =
        " FROM FAKHEAD FH  JOIN KONTRAHENT K ON K.ID = :IDOBJ  LEFT JOIN KONTRAHENT KO ON KO.ID = FH.IDODBIORCY  LEFT "
        "JOIN INWESTYCJAETAP IE ON IE.ID = FH.IDETAPU  LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA  WHERE "
        "(FH.IDKONTRAHENTA = :IDOBJ OR FH.IDODBIORCY = :IDOBJ)    AND FH.USUNIETY = 0 AND FH.ARC = 0 ";
    if (!BriefPokazProforma()) f += " AND (FH.IDTYPU <> 2      OR FH.IDRODZAJ NOT IN (3, 4)) ";
    f += " AND " + BriefRowRule(4, c, "FH") + " ";
    const AnsiString g =
        "(FH.NETTO + FH.VAT + FH.RABATNETTO + FH.RABATVAT + FH.ZAOKRAGL + FH.WARTOPAKWYD - FH.WARTOPAKZWR)";
    const AnsiString r = FakturaRozliczonaSQL(c.Op(), true);
    const AnsiString u = "(" + r + ")" + " = 0";
    const AnsiString d = u + " AND FH.TERMINZAPLATY > " + e + " AND FH.TERMINZAPLATY < " + t;
    const AnsiString sale = "FH.IDTYPU = 2", purch = "FH.IDTYPU = 1";
    const AnsiString net = "(FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL)";
    TAIBriefSelect sel = {
        {"SUM(CASE WHEN " + sale + " THEN 1 ELSE 0 END)", "S_ILE"},
        {"SUM(CASE WHEN " + sale + " THEN " + net + " ELSE 0 END)", "S_NETTO"},
        {"SUM(CASE WHEN " + purch + " THEN 1 ELSE 0 END)", "Z_ILE"},
        {"SUM(CASE WHEN " + purch + " THEN " + net + " ELSE 0 END)", "Z_NETTO"},
        {"SUM(CASE WHEN " + sale + " AND " + u + " THEN 1 ELSE 0 END)", "S_NIEROZL"},
        {"SUM(CASE WHEN " + sale + " AND " + u + " THEN " + g + " - FH.WPLATA ELSE 0 END)", "S_NIEROZLKW"},
        {"SUM(CASE WHEN " + sale + " AND " + d + " THEN 1 ELSE 0 END)", "S_POTERM"},
        {"SUM(CASE WHEN " + sale + " AND " + d + " THEN " + g + " - FH.WPLATA ELSE 0 END)", "S_POTERMKW"},
        {"MIN(CASE WHEN " + sale + " AND " + d + " THEN FH.TERMINZAPLATY END)", "S_NAJSTARSZY"},
        {"MAX(CASE WHEN " + sale + " THEN FH.DATADOKUMENTU END)", "S_OSTATNIA"},
        {"SUM(CASE WHEN " + purch + " AND " + u + " THEN 1 ELSE 0 END)", "Z_NIEROZL"},
        {"SUM(CASE WHEN " + purch + " AND " + u + " THEN " + g + " - FH.WPLATA ELSE 0 END)", "Z_NIEROZLKW"},
    };
    for (int m = 0; m < 3; ++m) {
        const AnsiString w = WarunekOkresu("FH.DATADOKUMENTU", c, kBriefWindows[m]), ms = IntToStr(m);
        sel.push_back({"SUM(CASE WHEN " + sale + " AND " + w + " THEN 1 ELSE 0 END)", "OS" + ms});
        sel.push_back({"SUM(CASE WHEN " + sale + " AND " + w + " THEN " + net + " ELSE 0 END)", "ON" + ms});
        sel.push_back({"SUM(CASE WHEN " + purch + " AND " + w + " THEN " + net + " ELSE 0 END)", "OZ" + ms});
    }
    TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f);
    auto n = [&](std::string_view name) { return q->Eof() ? 0 : BriefInt(*q, name); };
    auto x = [&](std::string_view name) { return q->Eof() ? 0.0 : BriefDbl(*q, name); };
    auto dt = [&](std::string_view name) { return q->Eof() ? 0.0 : BriefDt(*q, name); };

    if (n("S_POTERM") > 0)
        BriefAddAlert(*s.alerts, "Faktury sprzedaży po terminie płatności"_w,
                      IntToStr(n("S_POTERM")) + " na " + BriefMoney(x("S_POTERMKW")), "alarm");
    if (dt("S_NAJSTARSZY") > 0)
        BriefAddAlert(*s.alerts, "Najstarsza zaległość po terminie"_w,
                      IntToStr(BriefDaysBetween(c.Teraz, dt("S_NAJSTARSZY"))) + " dni", "uwaga");

    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    BriefSetInt(*now, "Nierozliczone faktury sprzedaży"_w, n("S_NIEROZL"));
    if (n("S_NIEROZL") > 0) BriefSetText(*now, "Do zapłaty przez kontrahenta"_w, BriefMoney(x("S_NIEROZLKW")));
    BriefSetInt(*now, "W tym po terminie", n("S_POTERM"));
    if (n("S_POTERM") > 0) BriefSetText(*now, "Kwota po terminie", BriefMoney(x("S_POTERMKW")));
    if (n("Z_ILE") > 0) {
        BriefSetInt(*now, "Nierozliczone faktury zakupu (nasze zobowiązania)"_w, n("Z_NIEROZL"));
        if (n("Z_NIEROZL") > 0) BriefSetText(*now, "Do zapłaty przez nas"_w, BriefMoney(x("Z_NIEROZLKW")));
    }
    if (dt("S_OSTATNIA") > 0)
        BriefSetText(*now, "Ostatnia faktura sprzedaży"_w, BriefDate(false, c.Teraz, dt("S_OSTATNIA")));
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Faktur sprzedaży"_w, n("S_ILE"));
    BriefSetText(*total, "Sprzedaż netto"_w, BriefMoney(x("S_NETTO")));
    if (n("Z_ILE") > 0) {
        BriefSetInt(*total, "Faktur zakupu", n("Z_ILE"));
        BriefSetText(*total, "Zakup netto", BriefMoney(x("Z_NETTO")));
    }
    BriefPeriodStats(*s.stats, c.Dni,
                     {{AnsiString("Faktur sprzedaży"_w), false, static_cast<double>(n("OS0")),
                       static_cast<double>(n("OS1")), static_cast<double>(n("OS2"))},
                      {AnsiString("Sprzedaż netto"_w), true, x("ON0"), x("ON1"), x("ON2")},
                      {AnsiString("Zakup netto"), true, x("OZ0"), x("OZ1"), x("OZ2")}});
    q.reset();

    BriefAddColumn(*s.columns, "number", "Numer dokumentu", "tekst");
    BriefAddColumn(*s.columns, "kind", "Sprzedaż / zakup, rodzaj"_w, "tekst");
    BriefAddColumn(*s.columns, "role", "Kontrahent na dokumencie jako", "tekst");
    BriefAddColumn(*s.columns, "date", "Data dokumentu", "data");
    BriefAddColumn(*s.columns, "due", "Termin płatności"_w, "data");
    BriefAddColumn(*s.columns, "net", "Netto", "kwota");
    BriefAddColumn(*s.columns, "gross", "Brutto", "kwota");
    BriefAddColumn(*s.columns, "paid", "Wpłacono"_w, "kwota");
    BriefAddColumn(*s.columns, "settled", "Rozliczona", "tekst");
    BriefAddColumn(*s.columns, "outstanding", "Pozostało do zapłaty"_w, "kwota");
    BriefAddColumn(*s.columns, "last_payment", "Ostatnia wpłata"_w, "data");
    BriefAddColumnIf(*s.columns, "profit", "Zysk", f25, "kwota");
    BriefAddColumn(*s.columns, "project", "Projekt", "tekst");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");

    AnsiString list =
        " FH.ID, (CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS VARCHAR(30)) END) "
        "AS NUMER, FH.IDTYPU, FH.IDRODZAJ, FH.IDKONTRAHENTA,  FH.DATADOKUMENTU, FH.TERMINZAPLATY, (FH.NETTO + "
        "FH.RABATNETTO + FH.ZAOKRAGL) AS NETTO, (FH.NETTO + FH.VAT + FH.RABATNETTO + FH.RABATVAT + FH.ZAOKRAGL + "
        "FH.WARTOPAKWYD - FH.WARTOPAKZWR) AS BRUTTO, FH.WPLATA,  (" +
        r + ") AS ROZLICZONA,  (SELECT MAX(FWX.DATAWPLATY) FROM FAKWPLATY FWX WHERE FWX.IDHEAD = FH.ID) AS OSTWPL ";
    if (f25)
        list +=
            ", ((FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL) - COALESCE((SELECT SUM(FDK.ZAKUPNETTO * FDK.ILOSC)  FROM "
            "FAKDETAIL FDK WHERE FDK.IDHEAD = FH.ID AND FDK.USUNIETY = 0 AND FDK.ARC = 0), 0)) AS ZYSK ";
    list += ", I.NAZWA AS PROJEKT ";
    auto item = [f25](const db::Statement& row, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        const AnsiString number = Trim(BriefStr(row, "NUMER"));
        AnsiString kind = BriefInt(row, "IDTYPU") == 1 ? AnsiString("zakup") : AnsiString("sprzedaż"_w);
        const int64_t rodzaj = BriefInt(row, "IDRODZAJ");
        if (rodzaj == 1 || rodzaj == 2) kind += " - zaliczkowa";
        if (rodzaj == 3 || rodzaj == 4) kind += " - proforma";
        const bool settled = BriefInt(row, "ROZLICZONA") == 1;
        const double gross = BriefDbl(row, "BRUTTO"), paid = BriefDbl(row, "WPLATA");
        BriefSetString(*o, "number", number);
        BriefSetString(*o, "kind", kind);
        BriefSetString(*o, "role", BriefInt(row, "IDKONTRAHENTA") == k.IdObiektu ? "płatnik"_w : "odbiorca");
        BriefSetTrimmed(*o, "date", BriefDate(false, k.Teraz, BriefDt(row, "DATADOKUMENTU")));
        BriefSetTrimmed(*o, "due", BriefDate(false, k.Teraz, BriefDt(row, "TERMINZAPLATY")));
        BriefSetString(*o, "net", BriefMoney(BriefDbl(row, "NETTO")));
        BriefSetString(*o, "gross", BriefMoney(gross));
        BriefSetString(*o, "paid", BriefMoney(paid));
        BriefSetString(*o, "settled", settled ? "tak" : "nie");
        if (!settled) BriefSetString(*o, "outstanding", BriefMoney(gross - paid));
        BriefSetTrimmed(*o, "last_payment", BriefDate(false, k.Teraz, BriefDt(row, "OSTWPL")));
        if (f25) BriefSetString(*o, "profit", BriefMoney(BriefDbl(row, "ZYSK")));
        BriefSetTrimmed(*o, "project", BriefStr(row, "PROJEKT"));
        BriefSetString(*o, "link", BriefLink(number, 4, BriefInt(row, "ID")));
        return o;
    };
    BriefCollectItems(c, *s.items, list + f + " AND " + u + " ORDER BY FH.TERMINZAPLATY ", item,
                      list + f + " ORDER BY FH.DATADOKUMENTU DESC ");
}

void BriefWplaty(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "wplaty");
    const AnsiString e = BriefEmptyDateSQL();
    const AnsiString f =
        " FROM FAKWPLATY FW  JOIN FAKHEAD FH ON FH.ID = FW.IDHEAD  JOIN KONTRAHENT K ON K.ID = :IDOBJ  LEFT JOIN "
        "KONTRAHENT KO ON KO.ID = FH.IDODBIORCY  LEFT JOIN INWESTYCJAETAP IE ON IE.ID = FH.IDETAPU  LEFT JOIN "
        "INWESTYCJA I ON I.ID = IE.IDINWESTYCJA  WHERE (FH.IDKONTRAHENTA = :IDOBJ OR FH.IDODBIORCY = :IDOBJ)    AND "
        "FW.USUNIETY = 0 AND FW.ARC = 0    AND " +
        BriefRowRule(5, c, "FW") + " ";
    const AnsiString in = "FW.IDTYPU = 2", out = "FW.IDTYPU = 1";
    const AnsiString days = "CAST(FW.DATAWPLATY - FH.TERMINZAPLATY AS INTEGER)";
    TAIBriefSelect sel = {
        {"SUM(CASE WHEN " + in + " THEN 1 ELSE 0 END)", "T_ILE"},
        {"SUM(CASE WHEN " + in + " THEN FW.KWOTA ELSE 0 END)", "T_KW"},
        {"SUM(CASE WHEN " + out + " THEN FW.KWOTA ELSE 0 END)", "T_ZAKKW"},
        {"MAX(CASE WHEN " + in + " THEN FW.DATAWPLATY END)", "T_OSTATNIA"},
    };
    for (int m = 0; m < 3; ++m) {
        const AnsiString w = WarunekOkresu("FW.DATAWPLATY", c, kBriefWindows[m]), ms = IntToStr(m);
        sel.push_back({"SUM(CASE WHEN " + in + " AND " + w + " THEN 1 ELSE 0 END)", "OI" + ms});
        sel.push_back({"SUM(CASE WHEN " + in + " AND " + w + " THEN FW.KWOTA ELSE 0 END)", "OK" + ms});
        sel.push_back(
            {"SUM(CASE WHEN " + in + " AND FH.TERMINZAPLATY > " + e + " AND " + w + " THEN " + days + " ELSE 0 END)",
             "DS" + ms});
        sel.push_back(
            {"SUM(CASE WHEN " + in + " AND FH.TERMINZAPLATY > " + e + " AND " + w + " THEN 1 ELSE 0 END)", "DI" + ms});
    }
    TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f);
    auto n = [&](std::string_view name) { return q->Eof() ? 0 : BriefInt(*q, name); };
    auto x = [&](std::string_view name) { return q->Eof() ? 0.0 : BriefDbl(*q, name); };
    auto avg = [&](int m) {
        const int64_t di = n("DI" + IntToStr(m));
        return di > 0 ? BriefRound(static_cast<double>(n("DS" + IntToStr(m))) / static_cast<double>(di)) : 0;
    };
    const int64_t a0 = avg(0), a1 = avg(1);
    if (n("DI0") >= 3 && n("DI1") >= 3 && a0 > 0 && a1 + 7 < a0)
        BriefAddAlert(*s.alerts, "Kontrahent płaci później niż w poprzednim okresie"_w,
                      "średnio "_wa + IntToStr(a0) + " dni po terminie wobec " + IntToStr(a1), "uwaga");
    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    const TDateTime last = q->Eof() ? 0.0 : BriefDt(*q, "T_OSTATNIA");
    BriefSetText(*now, "Ostatnia wpłata od kontrahenta"_w,
                 last > 0 ? BriefDate(false, c.Teraz, last) : AnsiString("brak wpłat"_w));
    if (n("DI0") > 0) BriefSetText(*now, BriefDaysLabel("Średnio dni po terminie - ostatnie"_w, c.Dni), IntToStr(a0));
    if (n("DI1") > 0) BriefSetText(*now, BriefDaysLabel("Średnio dni po terminie - poprzednie"_w, c.Dni), IntToStr(a1));
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Wpłat od kontrahenta"_w, n("T_ILE"));
    BriefSetText(*total, "Kwota wpłat od kontrahenta"_w, BriefMoney(x("T_KW")));
    if (x("T_ZAKKW") != 0) BriefSetText(*total, "Nasze płatności za faktury zakupu"_w, BriefMoney(x("T_ZAKKW")));
    BriefPeriodStats(*s.stats, c.Dni,
                     {{AnsiString("Wpłat"_w), false, static_cast<double>(n("OI0")), static_cast<double>(n("OI1")),
                       static_cast<double>(n("OI2"))},
                      {AnsiString("Kwota wpłat"_w), true, x("OK0"), x("OK1"), x("OK2")}});
    q.reset();

    BriefAddColumn(*s.columns, "date", "Data wpłaty"_w, "data");
    BriefAddColumn(*s.columns, "amount", "Kwota", "kwota");
    BriefAddColumn(*s.columns, "direction", "Kierunek", "tekst");
    BriefAddColumn(*s.columns, "invoice", "Numer faktury", "tekst");
    BriefAddColumn(*s.columns, "days_after_due", "Dni po terminie płatności (ujemne = przed terminem)"_w, "liczba");
    BriefAddColumn(*s.columns, "note", "Opis wpłaty"_w, "tekst");
    BriefAddColumn(*s.columns, "link", "Gotowy link Markdown do faktury - wklej bez zmian", "markdown");
    auto item = [](const db::Statement& row, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        const AnsiString number = Trim(BriefStr(row, "NUMER"));
        BriefSetTrimmed(*o, "date", BriefDate(false, k.Teraz, BriefDt(row, "DATAWPLATY")));
        BriefSetString(*o, "amount", BriefMoney(BriefDbl(row, "KWOTA")));
        BriefSetString(*o, "direction",
                       BriefInt(row, "IDTYPU") == 1 ? "płacimy my (faktura zakupu)"_w : "wpłata od kontrahenta"_w);
        BriefSetString(*o, "invoice", number);
        if (!BriefIsEmptyDate(BriefDt(row, "TERMINZAPLATY"))) BriefSetInt(*o, "days_after_due", BriefInt(row, "DNI"));
        BriefSetTrimmed(*o, "note", BriefStr(row, "OPIS"));
        BriefSetString(*o, "link", BriefLink(number, 4, BriefInt(row, "IDHEAD")));
        return o;
    };
    BriefCollectItems(
        c, *s.items, {}, item,
        " FW.ID, FW.IDHEAD, FW.DATAWPLATY, FW.KWOTA, FW.IDTYPU, FW.OPIS, FH.TERMINZAPLATY, (CASE WHEN "
        "COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS VARCHAR(30)) END) AS NUMER, " +
            days + " AS DNI " + f + " ORDER BY FW.DATAWPLATY DESC ");
}

void BriefKsef(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "ksef");
    const AnsiString f =
        " FROM KSEF KS " + SQLPrivileges::WhereJoins(127, c.Op(), "KS", 1, "") +
        " LEFT JOIN WALUTY W ON W.ID = KS.IDWALUTY " + " WHERE (KS.IDKONTRAHENTA = :IDOBJ OR KS.IDODBIORCY = :IDOBJ " +
        "        OR KS.IDKONTRAHENTAPOWIAZANEGO = :IDOBJ) " + "   AND " + BriefRowRule(127, c, "KS") + " ";
    const AnsiString xs =
        "(CASE WHEN EXISTS (SELECT 1 FROM FAKHEAD FHX WHERE FHX.NUMERKSEF = KS.NUMERKSEF  AND FHX.USUNIETY = 0) THEN 1 "
        "ELSE 0 END)";
    TAIBriefSelect sel = {
        {"COUNT(DISTINCT CASE WHEN KS.IDTYPU = 2 THEN KS.ID END)", "T_SPRZ"},
        {"COUNT(DISTINCT CASE WHEN KS.IDTYPU = 1 THEN KS.ID END)", "T_ZAK"},
        {"COUNT(DISTINCT CASE WHEN KS.IDTYPU NOT IN (1, 2) THEN KS.ID END)", "T_INNE"},
        {"COUNT(DISTINCT CASE WHEN KS.ODRZUCONY = 1 THEN KS.ID END)", "T_ODRZ"},
        {"COUNT(DISTINCT CASE WHEN KS.IDTYPU = 1 AND COALESCE(KS.ODRZUCONY, 0) = 0 AND " + xs + " = 0 THEN KS.ID END)",
         "ZAK_BEZ"},
    };
    for (int m = 0; m < 3; ++m)
        sel.push_back({"COUNT(DISTINCT CASE WHEN " + WarunekOkresu("KS.DATAWYSTAWIENIA", c, kBriefWindows[m]) +
                           " THEN KS.ID END)",
                       "O" + IntToStr(m)});
    TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f);
    auto n = [&](std::string_view name) { return q->Eof() ? 0 : BriefInt(*q, name); };
    if (n("ZAK_BEZ") > 0)
        BriefAddAlert(*s.alerts, "Faktury zakupu z KSeF bez dokumentu w Orvixie", IntToStr(n("ZAK_BEZ")), "uwaga");
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Sprzedaż"_w, n("T_SPRZ"));
    BriefSetInt(*total, "Zakup", n("T_ZAK"));
    if (n("T_INNE") > 0) BriefSetInt(*total, "Inne", n("T_INNE"));
    if (n("T_ODRZ") > 0) BriefSetInt(*total, "Odrzuconych", n("T_ODRZ"));
    BriefPeriodStats(*s.stats, c.Dni,
                     {{AnsiString("Dokumentów"_w), false, static_cast<double>(n("O0")), static_cast<double>(n("O1")),
                       static_cast<double>(n("O2"))}});
    q.reset();

    BriefAddColumn(*s.columns, "number", "Numer faktury", "tekst");
    BriefAddColumn(*s.columns, "ksef_number", "Numer KSeF", "tekst");
    BriefAddColumn(*s.columns, "kind", "Sprzedaż / zakup / inny"_w, "tekst");
    BriefAddColumn(*s.columns, "date", "Data wystawienia", "data");
    BriefAddColumn(*s.columns, "gross", "Brutto w walucie dokumentu", "kwota");
    BriefAddColumn(*s.columns, "seller", "Sprzedawca", "tekst");
    BriefAddColumn(*s.columns, "buyer", "Nabywca", "tekst");
    BriefAddColumn(*s.columns, "rejected", "Odrzucony", "tekst");
    BriefAddColumn(*s.columns, "in_orvix", "Jest faktura w Orvixie", "tekst");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    auto item = [](const db::Statement& row, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        const AnsiString number = Trim(BriefStr(row, "NUMERFV"));
        const int64_t typ = BriefInt(row, "IDTYPU");
        BriefSetString(*o, "number", number);
        BriefSetString(*o, "ksef_number", Trim(BriefStr(row, "NUMERKSEF")));
        BriefSetString(*o, "kind", typ == 1 ? "zakup" : typ == 2 ? "sprzedaż"_w : "inny");
        BriefSetTrimmed(*o, "date", BriefDate(false, k.Teraz, BriefDt(row, "DATAWYSTAWIENIA")));
        BriefSetString(*o, "gross", BriefFixed(BriefDbl(row, "BRUTTO")) + " " + Trim(BriefStr(row, "WALUTA")));
        BriefSetTrimmed(*o, "seller", BriefStr(row, "SPRZEDAWCANAZWA"));
        BriefSetTrimmed(*o, "buyer", BriefStr(row, "KUPUJACYNAZWA"));
        if (BriefInt(row, "ODRZUCONY") == 1) BriefSetString(*o, "rejected", "tak");
        BriefSetString(*o, "in_orvix", BriefInt(row, "W_ORVIX") != 0 ? "tak" : "nie");
        BriefSetString(*o, "link", BriefLink(number, 127, BriefInt(row, "ID")));
        return o;
    };
    BriefCollectItems(c, *s.items, {}, item,
                      " DISTINCT KS.ID, KS.NUMERFV, KS.NUMERKSEF, KS.IDTYPU, KS.DATAWYSTAWIENIA, KS.BRUTTO,  W.KOD AS "
                      "WALUTA, KS.SPRZEDAWCANAZWA, KS.KUPUJACYNAZWA, KS.ODRZUCONY, " +
                          xs + " AS W_ORVIX " + f + " ORDER BY KS.DATAWYSTAWIENIA DESC ");
}

void BriefTowary(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "towary");
    const AnsiString f =
        " FROM KONTRAHENTTOWARY KT  JOIN TOWARY T ON T.ID = KT.IDTOWARU  WHERE KT.IDKONTRAHENTA = :IDOBJ AND "
        "KT.USUNIETY = 0 AND T.ARC = 0 ";
    TAIBriefQuery q = BriefOpenQuery(c,
                                     " SELECT COUNT(*) AS ILE,    SUM(CASE WHEN KT.CENAK <> 0 THEN 1 ELSE 0 END) AS "
                                     "ZCENA,    SUM(CASE WHEN KT.RABATPROCK <> 0 THEN 1 ELSE 0 END) AS ZRABATEM " +
                                         f);
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Przypisanych towarów"_w, q->Eof() ? 0 : BriefInt(*q, "ILE"));
    BriefSetInt(*total, "Z ceną indywidualną"_w, q->Eof() ? 0 : BriefInt(*q, "ZCENA"));
    BriefSetInt(*total, "Z rabatem", q->Eof() ? 0 : BriefInt(*q, "ZRABATEM"));
    q.reset();
    BriefAddColumn(*s.columns, "product", "Towar", "tekst");
    BriefAddColumn(*s.columns, "code", "Kod towaru", "tekst");
    BriefAddColumn(*s.columns, "price", "Cena indywidualna dla kontrahenta", "kwota");
    BriefAddColumn(*s.columns, "discount", "Rabat (ujemny = obniżka)"_w, "procent");
    BriefAddColumn(*s.columns, "default_qty", "Domyślna ilość"_w, "liczba");
    BriefAddColumn(*s.columns, "added", "Przypisano", "data");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    const AnsiString list =
        " KT.ID, KT.IDTOWARU, T.NAZWA, T.KODTOWARU, KT.CENAK, KT.RABATPROCK, KT.ILOSCK, KT.DATADOD ";
    auto item = [](const db::Statement& row, const TAIBriefKontekst& k) {
        auto o = TlkJSONobject::NewObject();
        const double price = BriefDbl(row, "CENAK"), discount = BriefDbl(row, "RABATPROCK"),
                     qty = BriefDbl(row, "ILOSCK");
        BriefSetString(*o, "product", Trim(BriefStr(row, "NAZWA")));
        BriefSetTrimmed(*o, "code", BriefStr(row, "KODTOWARU"));
        if (price != 0) BriefSetString(*o, "price", BriefMoney(price));
        if (discount != 0) BriefSetString(*o, "discount", FormatFloat("0.##", discount) + "%");
        if (qty != 0) BriefSetString(*o, "default_qty", FormatFloat("0.###", qty));
        BriefSetTrimmed(*o, "added", BriefDate(false, k.Teraz, BriefDt(row, "DATADOD")));
        BriefSetString(*o, "link", BriefLink(BriefStr(row, "NAZWA"), 42, BriefInt(row, "IDTOWARU")));
        return o;
    };
    BriefCollectItems(c, *s.items, list + f + " AND (KT.CENAK <> 0 OR KT.RABATPROCK <> 0) ORDER BY T.NAZWA ", item,
                      list + f + " ORDER BY KT.DATADOD DESC ");
}

}  // namespace orvix
