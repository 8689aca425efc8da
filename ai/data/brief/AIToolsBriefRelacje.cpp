// The areas of the people and companies around the customer: contact persons, additional fields
// (through the customer view), head office and branches, related customers.
#include <map>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataExec.h"
#include "ai/data/AIDataQuery.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/brief/AIToolsBriefCore.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kCompanyList =
    " KH.ID, KH.PELNANAZWA, KH.SKROTNAZWY, KH.NIP, MI.NAZWA AS MIASTO, OM.IMIE, OM.NAZWISKO ";

std::unique_ptr<TlkJSONobject> BriefFirma(const db::Statement& r, std::string_view relation) {
    auto o = TlkJSONobject::NewObject();
    AnsiString name = Trim(BriefStr(r, "PELNANAZWA"));
    if (name.empty()) name = Trim(BriefStr(r, "SKROTNAZWY"));
    BriefSetString(*o, "relation", relation);
    BriefSetString(*o, "name", name);
    BriefSetTrimmed(*o, "tax_id", BriefStr(r, "NIP"));
    BriefSetTrimmed(*o, "city", BriefStr(r, "MIASTO"));
    BriefSetTrimmed(*o, "manager", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
    BriefSetString(*o, "link", BriefLink(name, 25, BriefInt(r, "ID")));
    return o;
}

void CompanyColumns(TlkJSONlist& columns, std::string_view relation_label) {
    BriefAddColumn(columns, "relation", relation_label, "tekst");
    BriefAddColumn(columns, "name", "Nazwa", "tekst");
    BriefAddColumn(columns, "tax_id", "NIP", "tekst");
    BriefAddColumn(columns, "city", "Miasto", "tekst");
    BriefAddColumn(columns, "manager", "Opiekun", "tekst");
    BriefAddColumn(columns, "link", kBriefLinkLabel, "markdown");
}

TAIDataView* CustomerView(TAIDataViewRegistry& registry) {
    if (&registry == &AIDataViews()) EnsureViewsRegistered();
    return registry.FindView("kontrahenci");
}

}  // namespace

int BriefPolaAvailability(const IKontekstOperatora& context, TAIDataViewRegistry& registry) {
    TAIDataView* view = CustomerView(registry);
    return view != nullptr && view->IsAccessible(&context) ? 0 : 2;
}

void BriefOsoby(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "osoby");
    std::map<int64_t, TDateTime> last;
    {
        TAIBriefQuery q = BriefOpenQuery(
            c,
            " SELECT KD.IDADRESATA, MAX(KOR.DATAAKCJI) AS OSTATNI  FROM KORESPONDENCJADZIENNIK KD  JOIN "
            "KORESPONDENCJA KOR ON KOR.ID = KD.IDKORESPONDENCJI " +
                SQLPrivileges::WhereJoins(27, c.Op(), "KD", 1, "KOR") +
                " WHERE KD.IDKONTRAHENTA = :IDOBJ AND KD.IDADRESATA > 0    AND KD.USUNIETY = 0 AND KOR.USUNIETY = 0 "
                "   AND " +
                BriefRowRule(27, c, "KD") + " GROUP BY KD.IDADRESATA ");
        for (; !q->Eof(); q->Next()) last[BriefInt(*q, "IDADRESATA")] = BriefDt(*q, "OSTATNI");
    }
    int listed = 0, without = 0;
    {
        TAIBriefQuery q = BriefOpenQuery(
            c, " SELECT FIRST " + IntToStr(c.Pozycje) +
                   "   K.ID, K.KONTAKT, K.STANOWISKO, K.DECYZYJNOSC, K.TELEFON1,    K.TELEFONKOMORKOWY, K.EMAIL, "
                   "K.GLOWNY, K.ZGODANAINFORMACJE, S.NAZWA AS DZIAL  FROM KONTAKTY K  LEFT JOIN SLOWNIK S ON S.ID = "
                   "K.IDDZIALU  WHERE K.IDKONTRAHENTA = :IDOBJ AND K.USUNIETY = 0 AND K.ARC = 0  ORDER BY K.GLOWNY "
                   "DESC, K.KONTAKT ");
        for (; !q->Eof(); q->Next()) {
            const db::Statement& r = *q;
            auto o = TlkJSONobject::NewObject();
            BriefSetString(*o, "name", Trim(BriefStr(r, "KONTAKT")));
            BriefSetTrimmed(*o, "position", BriefStr(r, "STANOWISKO"));
            BriefSetTrimmed(*o, "department", BriefStr(r, "DZIAL"));
            BriefSetTrimmed(*o, "decision_role", BriefStr(r, "DECYZYJNOSC"));
            BriefSetTrimmed(*o, "phone", BriefStr(r, "TELEFON1"));
            BriefSetTrimmed(*o, "mobile", BriefStr(r, "TELEFONKOMORKOWY"));
            BriefSetTrimmed(*o, "email", BriefStr(r, "EMAIL"));
            if (BriefInt(r, "GLOWNY") == 1) BriefSetString(*o, "main", "tak");
            BriefSetString(*o, "consent", BriefInt(r, "ZGODANAINFORMACJE") == 1 ? "tak" : "nie");
            auto found = last.find(BriefInt(r, "ID"));
            if (found != last.end())
                BriefSetString(*o, "last_contact", BriefDate(false, c.Teraz, found->second));
            else
                ++without;
            BriefSetString(*o, "link", BriefLink(BriefStr(r, "KONTAKT"), 24, BriefInt(r, "ID")));
            s.items->AddObject(std::move(o));
            ++listed;
        }
    }
    TAIBriefQuery q =
        BriefOpenQuery(c,
                       " SELECT COUNT(*) AS ILE, SUM(CASE WHEN K.ZGODANAINFORMACJE = 1 THEN 1 ELSE 0 END) "
                       "AS ZGODA  FROM KONTAKTY K WHERE K.IDKONTRAHENTA = :IDOBJ AND K.USUNIETY = 0 AND "
                       "K.ARC = 0 ");
    BriefAddColumn(*s.columns, "name", "Imię i nazwisko"_w, "tekst");
    BriefAddColumn(*s.columns, "position", "Stanowisko", "tekst");
    BriefAddColumn(*s.columns, "department", "Dział"_w, "tekst");
    BriefAddColumn(*s.columns, "decision_role", "Rola w decyzjach", "tekst");
    BriefAddColumn(*s.columns, "phone", "Telefon", "tekst");
    BriefAddColumn(*s.columns, "mobile", "Telefon komórkowy"_w, "tekst");
    BriefAddColumn(*s.columns, "email", "E-mail", "tekst");
    BriefAddColumn(*s.columns, "main", "Osoba główna"_w, "tekst");
    BriefAddColumn(*s.columns, "consent", "Zgoda na informacje handlowe", "tekst");
    BriefAddColumn(*s.columns, "last_contact", "Ostatnia korespondencja z tą osobą"_w, "data");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Osób kontaktowych"_w, q->Eof() ? 0 : BriefInt(*q, "ILE"));
    BriefSetInt(*total, "Ze zgodą na informacje handlowe"_w, q->Eof() ? 0 : BriefInt(*q, "ZGODA"));
    if (listed > 0) BriefSetInt(*total, "Bez korespondencji (wśród pokazanych)"_w, without);
}

void BriefPolaDodatkowe(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "pola_dodatkowe");
    TAIDataView* view = CustomerView(*c.Widoki);
    if (view == nullptr) return;
    view->EnsurePrepared(c.Op());
    TStringList keys;
    std::vector<const TAIDataColumn*> columns;
    for (int i = 0; i < view->ColumnCount(); ++i) {
        const TAIDataColumn& column = view->Columns(i);
        if (column.additional_field && column.selectable && column.IsAccessible(c.Kontekst.get())) {
            keys.Add(column.key);
            columns.push_back(&column);
        }
    }
    int filled = 0;
    if (!columns.empty()) {
        std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
        filters.push_back(TAIDataFilterNode::Create("ID", aoEq));
        filters.back()->AddValue(IntToStr(c.IdObiektu));
        AnsiString error;
        std::unique_ptr<TAIDataCompiledQuery> query =
            view->CompileQuery(keys, filters, {}, 1, 0, c.Op(), error, "", {}, {}, "");
        if (!query) throw Exception(error);
        std::vector<TStringList> rows;
        if (!AIDataExecQuery(*query, rows, error)) throw Exception(error);
        if (!rows.empty()) {
            for (const TAIDataColumn* column : columns) {
                const AnsiString value = Trim(rows.front().Values(column->key));
                if (value.empty()) continue;
                auto o = TlkJSONobject::NewObject();
                BriefSetString(*o, "label", column->caption);
                BriefSetString(*o, "value", value);
                s.items->AddObject(std::move(o));
                ++filled;
            }
        }
    }
    BriefAddColumn(*s.columns, "label", "Nazwa pola", "tekst");
    BriefAddColumn(*s.columns, "value", "Wartość"_w, "tekst");
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Pól dostępnych"_w, static_cast<int64_t>(columns.size()));
    BriefSetInt(*total, "Pól wypełnionych"_w, filled);
}

void BriefStruktura(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "struktura");
    {
        TAIBriefQuery q = BriefOpenQuery(
            c,
            " SELECT  KH.ID, KH.PELNANAZWA, KH.SKROTNAZWY, KH.NIP, MI.NAZWA AS MIASTO, OM.IMIE, OM.NAZWISKO  FROM "
            "KONTRAHENT KC  JOIN KONTRAHENT KH ON KH.ID = KC.IDCENTRALI  LEFT JOIN SLOWNIK MI ON MI.ID = KH.IDMIASTO  "
            "LEFT JOIN OPERATOR OM ON OM.ID = KH.IDMANAGERA  WHERE KC.ID = :IDOBJ AND KH.ID <> KC.ID AND KH.USUNIETY "
            "= 0 ");
        if (!q->Eof()) s.items->AddObject(BriefFirma(*q, "centrala"));
    }
    {
        TAIBriefQuery q = BriefOpenQuery(
            c, " SELECT FIRST " + IntToStr(c.Pozycje) + AnsiString(kCompanyList) +
                   " FROM KONTRAHENT KH  LEFT JOIN SLOWNIK MI ON MI.ID = KH.IDMIASTO  LEFT JOIN OPERATOR OM ON OM.ID = "
                   "KH.IDMANAGERA  WHERE KH.IDCENTRALI = :IDOBJ AND KH.ID <> :IDOBJ AND KH.USUNIETY = 0  ORDER BY "
                   "KH.SKROTNAZWY ");
        for (; !q->Eof(); q->Next()) s.items->AddObject(BriefFirma(*q, "filia"));
    }
    TAIBriefQuery q =
        BriefOpenQuery(c,
                       " SELECT COUNT(*) AS ILE FROM KONTRAHENT KH  WHERE KH.IDCENTRALI = :IDOBJ AND KH.ID "
                       "<> :IDOBJ AND KH.USUNIETY = 0 ");
    CompanyColumns(*s.columns, "Centrala / filia");
    BriefSetInt(*BriefAddStatGroup(*s.stats, "Łącznie"_w), "Filii", q->Eof() ? 0 : BriefInt(*q, "ILE"));
}

void BriefPowiazani(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "powiazani");
    const AnsiString f =
        " FROM SP_POWD_3(:IDOBJ, 25, 25) PD  JOIN KONTRAHENT KH ON KH.ID = PD.OIDREKORDU  LEFT JOIN SLOWNIK MI ON "
        "MI.ID "
        "= KH.IDMIASTO  LEFT JOIN OPERATOR OM ON OM.ID = KH.IDMANAGERA  WHERE KH.USUNIETY = 0 AND " +
        BriefRowRule(25, c, "KH") + " ";
    {
        TAIBriefQuery q = BriefOpenQuery(
            c, " SELECT FIRST " + IntToStr(c.Pozycje) + AnsiString(kCompanyList) + f + " ORDER BY KH.SKROTNAZWY ");
        for (; !q->Eof(); q->Next()) s.items->AddObject(BriefFirma(*q, "powiązany"_w));
    }
    TAIBriefQuery q = BriefOpenQuery(c, " SELECT COUNT(*) AS ILE " + f);
    CompanyColumns(*s.columns, "Rodzaj powiązania"_w);
    BriefSetInt(*BriefAddStatGroup(*s.stats, "Łącznie"_w), "Powiązanych kontrahentów"_w,
                q->Eof() ? 0 : BriefInt(*q, "ILE"));
}

}  // namespace orvix
