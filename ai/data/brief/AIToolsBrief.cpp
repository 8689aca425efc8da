#include "ai/data/brief/AIToolsBrief.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/SQLPrivileges.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryUnit.h"

namespace orvix {

namespace {

int Always(const IKontekstOperatora&, TAIDataViewRegistry&) { return 0; }
template <int Table>
int AreaRight(const IKontekstOperatora& context, TAIDataViewRegistry&) {
    return BriefAreaAvailability(Table, context);
}
int SerwisAvailability(const IKontekstOperatora& context, TAIDataViewRegistry&) {
    return SQLPrivileges::MaUprawnienieDoObszaru(61, context, 1) ||
                   SQLPrivileges::MaUprawnienieDoObszaru(60, context, 1)
               ? 0
               : 2;
}
int PolaAvailability(const IKontekstOperatora& context, TAIDataViewRegistry& registry) {
    return BriefPolaAvailability(context, registry);
}
int PowiazaniAvailability(const IKontekstOperatora& context, TAIDataViewRegistry&) {
    return context.HasAccess("k30") ? 0 : 2;
}

}  // namespace

const TAIBriefAreaDef AIBriefAreas[kAIBriefAreaCount] = {
    {"korespondencja", 0, false, AreaRight<27>, BriefKorespondencja},
    {"zadania", 1, false, AreaRight<46>, BriefZadania},
    {"zamowienia", 2, false, AreaRight<52>, BriefZamowienia},
    {"projekty", 6, false, AreaRight<21>, BriefProjekty},
    {"faktury", 3, false, AreaRight<4>, BriefFaktury},
    {"wplaty", 7, true, AreaRight<5>, BriefWplaty},
    {"serwis", 4, false, SerwisAvailability, BriefSerwis},
    {"rezerwacje", 5, true, AreaRight<58>, BriefRezerwacje},
    {"prace", 8, true, AreaRight<118>, BriefPrace},
    {"osoby", 10, false, AreaRight<24>, BriefOsoby},
    {"pola_dodatkowe", 11, false, PolaAvailability, BriefPolaDodatkowe},
    {"struktura", 13, true, Always, BriefStruktura},
    {"powiazani", 12, true, PowiazaniAvailability, BriefPowiazani},
    {"zalaczniki", 9, true, AreaRight<48>, BriefZalaczniki},
    {"ksef", 14, true, AreaRight<127>, BriefKsef},
    {"towary", 15, true, AreaRight<100>, BriefTowary},
};

namespace {

constexpr int kShortLimit = 10;

AnsiString JoinPars(std::initializer_list<std::string_view> paragraphs) {
    AnsiString text;
    for (std::string_view p : paragraphs) {
        if (!text.empty()) text += "\r\n";
        text += p;
    }
    return text;
}

AnsiString BriefDescription() {
    return JoinPars({
        "Zbiera w JEDNYM wywołaniu komplet danych o wskazanym rekordzie ze wszystkich obszarów naraz (korespondencja, zadania, oferty i zamówienia, faktury i wpłaty, projekty, serwis, rezerwacje, prace, osoby, załączniki, powiązania i inne) - do podsumowania współpracy, oceny sytuacji albo propozycji dalszych działań. Użyj tego ZAMIAST kilku osobnych zapytań przez data_query_view, gdy pytanie dotyczy całości relacji z kontrahentem. Do wyszukiwania rekordów po warunkach nadal służy domena \"data\"."_w,
        "Wymagane jest ID rekordu. Gdy użytkownik poda samą nazwę kontrahenta zamiast identyfikatora, najpierw znajdź ID przez data_query_view na widoku kontrahentów, a dopiero potem wywołaj to narzędzie. Przy kilku trafieniach zapytaj, o który rekord chodzi - nie zgaduj."_w,
        "Każdy obszar zwraca: \"alerts\" (policzone rzeczy wymagające uwagi), \"stats\" (liczby opisujące obszar - w tym porównania okresów i czas pracy), \"items\" (pozycje - tylko najnowsze, łączna liczba jest w \"stats\" w grupie \"Łącznie\") oraz \"columns\" (opis pól pozycji)."_w,
        "Obszary z listy \"unavailable\" są niedostępne - NIE komentuj ich i nie pisz, że danych nie ma, bo to nieprawda."_w,
        "Daty są podane razem z liczbą dni (\"2026-08-17 (34 dni temu)\") - korzystaj z niej zamiast liczyć samodzielnie."_w,
        "Pole \"link\" jest GOTOWYM linkiem w składni Markdown - wklej je do odpowiedzi bez zmian, nie przepisuj samego adresu i nie otaczaj go nawiasami kwadratowymi."_w,
        "Pola \"actions\" (przy obiekcie) oraz \"task_add\" (przy wiadomości) to adresy zakładające nowe zadanie - tu podstaw własny krótki temat w miejsce słowa TEMAT i sam zbuduj link w postaci [Dodaj zadanie](adres). W podstawianym tekście nie używaj znaków \"&\", \"%\" ani \"+\" - spacje i polskie znaki są dozwolone."_w,
        "Wynik: {object, date, period_stats, areas[{code, alerts[], stats{}, columns[], items[]}], unavailable[]}",
    });
}

void AddUnavailable(TlkJSONlist& unavailable, std::string_view code, std::string_view reason) {
    auto entry = TlkJSONobject::NewObject();
    BriefSetString(*entry, "code", code);
    if (!reason.empty()) BriefSetString(*entry, "reason", reason);
    unavailable.AddObject(std::move(entry));
}

AnsiString HeaderAddress(const db::Statement& q) {
    AnsiString a = Trim(BriefStr(q, "ADRES"));
    const AnsiString dom = Trim(BriefStr(q, "ADRESDOM"));
    if (!dom.empty()) a = Trim(a + " " + dom);
    const AnsiString flat = Trim(BriefStr(q, "ADRESMIESZKANIE"));
    if (!flat.empty()) a += "/" + flat;
    const AnsiString city = Trim(Trim(BriefStr(q, "KODPOCZTOWY")) + " " + Trim(BriefStr(q, "MIASTO")));
    if (!a.empty() && !city.empty()) return a + ", " + city;
    return a.empty() ? city : a;
}

}  // namespace

AnsiString BriefAreaNames() {
    AnsiString names = "config;all";
    for (const auto& area : AIBriefAreas) names += ";" + AnsiString(area.name);
    return names;
}

int64_t BriefParamInt(std::string_view key, int64_t default_value, int64_t minimum, int64_t maximum) {
    IParametry* params = CurrentParametry();
    if (params == nullptr) return default_value;
    const AnsiString text = Trim(VarToStr(params->GetValue(key)));
    int64_t value = 0;
    if (text.empty() || !TryStrToInt64(text, value)) return default_value;
    return std::clamp(value, minimum, maximum);
}

bool BriefAreaSelected(TAIToolArgs& args, std::string_view name, int bit, int64_t configured) {
    const int count = args.GetArrayCount("areas");
    bool named = false, listed = false;
    for (int i = 0; i < count; ++i) {
        const AnsiString element = Trim(args.GetArrayStringItem("areas", i));
        if (SameText(element, "all")) return true;
        for (const auto& area : AIBriefAreas)
            if (SameText(element, area.name)) named = true;
        if (SameText(element, name)) listed = true;
    }
    if (named) return listed;
    return ((configured >> bit) & 1) != 0;
}

bool BriefHeader(const TAIBriefKontekst& c, TlkJSONobject& object) {
    TAIBriefQuery q = BriefOpenQuery(
        c,
        " SELECT KH.ID, KH.PELNANAZWA, KH.SKROTNAZWY, KH.NIP, KH.DATAWPISU,    KH.ADRES, KH.ADRESDOM, "
        "KH.ADRESMIESZKANIE, KH.KODPOCZTOWY,    MI.NAZWA AS MIASTO, OM.IMIE, OM.NAZWISKO  FROM KONTRAHENT KH  LEFT "
        "JOIN SLOWNIK MI ON MI.ID = KH.IDMIASTO  LEFT JOIN OPERATOR OM ON OM.ID = KH.IDMANAGERA  WHERE KH.ID = :IDOBJ "
        "   AND (" +
            SQLPrivileges::Where(25, c.Op(), "KH", 1) + ") ");
    if (q->Eof()) return false;
    AnsiString name = Trim(BriefStr(*q, "PELNANAZWA"));
    if (name.empty()) name = Trim(BriefStr(*q, "SKROTNAZWY"));
    BriefSetString(object, "type", "kontrahent");
    BriefSetInt(object, "id", c.IdObiektu);
    BriefSetString(object, "name", name);
    BriefSetString(object, "tax_id", Trim(BriefStr(*q, "NIP")));
    BriefSetText(object, "address", HeaderAddress(*q));
    BriefSetString(object, "manager", BriefName(BriefStr(*q, "IMIE"), BriefStr(*q, "NAZWISKO")));
    BriefSetString(object, "created", BriefDate(false, c.Teraz, BriefDt(*q, "DATAWPISU")));
    BriefSetString(object, "link", BriefLink(name, 25, c.IdObiektu));
    TlkJSONobject* actions = BriefAddObject(object, "actions");
    BriefSetString(*actions, "Dodaj zadanie",
                   "orvix://46/0?action=add&IDKONTRAHENTA=" + IntToStr(c.IdObiektu) + "&INFO=TEMAT");
    return true;
}

TAIToolBriefGetData::TAIToolBriefGetData(std::shared_ptr<TClock> clock)
    : clock_(std::move(clock)), context_factory_(UtworzKontekstOperatora) {
    Init("brief_get_data", "Dane do podsumowania kartoteki", BriefDescription(), 2,
         ArgsClassOf<TAIToolBriefGetDataArgs>(), nullptr, false, kRequiresOperator, false);
}

void TAIToolBriefGetData::DefineArgs(TJSONSchema& schema) {
    schema.SetAdditionalProperties(false);
    schema.AddString("object_type",
                     AnsiString("Typ rekordu, którego dotyczy podsumowanie. Obecnie obsługiwany jest wyłącznie "
                                "\"kontrahent\"."_w),
                     true);
    schema.SetEnum("object_type", "kontrahent");
    schema.AddInteger("id", AnsiString("Identyfikator (ID) rekordu - dla \"kontrahent\" jest to ID kontrahenta."),
                      true);
    schema.AddInteger(
        "period_days",
        AnsiString("Długość okresu analizy w dniach. Wyznacza zakres list zdarzeń oraz okres, z którym porównywane są "
                   "statystyki (poprzedni taki sam okres oraz ten sam okres rok wcześniej). Pominięcie oznacza wartość "
                   "z konfiguracji systemu. Liczby obejmujące całą historię podawane są niezależnie od tego "
                   "parametru."_w));
    schema.AddArray(
        "areas",
        AnsiString(
            "Które obszary zebrać. Pominięcie (albo pusta lista) oznacza obszary włączone w konfiguracji systemu "
            "- zwykle należy tak zostawić. \"all\" to wszystkie obsługiwane obszary, z pominięciem "
            "konfiguracji. Możesz też wymienić konkretne obszary po nazwie - wtedy zbierane są wyłącznie one, "
            "co ma sens, gdy pytanie dotyczy jednej rzeczy. Uprawnienia operatora obowiązują zawsze."_w),
        jspString);
    schema.SetEnum("areas", BriefAreaNames());
}

bool TAIToolBriefGetData::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    const AnsiString object_type = Trim(args.GetValue("object_type"));
    if (!SameText(object_type, "kontrahent")) {
        error = "Nieobsługiwany typ obiektu: \""_wa + object_type +
                "\". Obecnie dostępny jest wyłącznie \"kontrahent\"."_wa;
        return false;
    }
    const int32_t id = args.GetValueInt("id", 0);
    if (id <= 0) {
        error = AnsiString("Podaj poprawne ID kontrahenta (liczba większa od zera)."_w);
        return false;
    }
    std::unique_ptr<db::Transaction> transaction;
    try {
        int32_t n = args.GetValueInt("period_days", 0);
        if (n < 1) n = static_cast<int32_t>(BriefParamInt("C_KNF_AI_BRIEF_DNI", 90, 1, 3650));
        const int32_t pozycje = static_cast<int32_t>(BriefParamInt("C_KNF_AI_BRIEF_POZYCJE", 20, 1, 200));
        const int32_t tresc = static_cast<int32_t>(BriefParamInt("C_KNF_AI_BRIEF_TRESC", 400, 0, 4000));
        const int64_t obszary = BriefParamInt("C_KNF_AI_BRIEF_OBSZARY", 65535, 0, std::numeric_limits<int32_t>::max());
        TAIBriefKontekst c;
        c.Kontekst = context_factory_(IdOperatora());
        c.Baza = IBThreadDB_Get();
        c.Teraz = clock_->Now();
        c.Widoki = views_ != nullptr ? views_ : &AIDataViews();
        c.Slad = trace_;

        TlkJSONobject* object = result.AddObjectField("object");
        result.SetParam("date", std::string_view(FormatDateTime("yyyy-mm-dd", c.Teraz)));
        result.SetParam("period_stats", std::string_view("statystyki i porównania obejmują ostatnie "_wa + IntToStr(n) +
                                                         " dni (" + FormatDateTime("yyyy-mm-dd", DateOf(c.Teraz) - n) +
                                                         " - " + FormatDateTime("yyyy-mm-dd", c.Teraz) +
                                                         "); listy pozycji nie są ograniczone tym okresem"_wa));
        TlkJSONlist* areas = result.AddArrayField("areas");
        TlkJSONlist* unavailable = result.AddArrayField("unavailable");

        transaction = IBGetTransaction(c.Baza, true, true);
        c.Transakcja = transaction.get();
        c.IdObiektu = id;
        c.Dni = n;
        c.Tresc = tresc;
        if (!BriefHeader(c, *object)) {
            transaction->Rollback();
            error = "Nie znaleziono kontrahenta o ID " + IntToStr(id) + " albo nie masz do niego dostępu."_wa;
            return false;
        }
        c.SetWindows();
        for (const auto& area : AIBriefAreas) {
            if (!BriefAreaSelected(args, area.name, area.bit, obszary)) {
                AddUnavailable(*unavailable, area.name, "obszar wyłączony w konfiguracji"_w);
                continue;
            }
            if (area.availability(c.Op(), *c.Widoki) == 2) {
                AddUnavailable(*unavailable, area.name, {});
                continue;
            }
            c.Pozycje = area.short_list ? std::min(pozycje, kShortLimit) : pozycje;
            const int before = areas->Count();
            try {
                area.collector(c, *areas);
            } catch (const std::exception& e) {
                // The area's half-built section goes; the brief goes on with the next area.
                while (areas->Count() > before) areas->Delete(areas->Count() - 1);
                AddUnavailable(*unavailable, area.name, "błąd odczytu: "_wa + ExceptionText(e));
            }
        }
        transaction->Commit();
        return true;
    } catch (const std::exception& e) {
        if (transaction && transaction->Active()) transaction->Rollback();
        error = "Nie udało się zebrać danych do podsumowania: "_wa + ExceptionText(e);
        return false;
    }
}

AnsiString BriefCutQuote(std::string_view text) {
    if (Trim(text).empty()) return AnsiString(text);
    static const std::string_view kMarkers[] = {"\r\n-- ",       "\n-- ",         "\r\n--\r\n",     "\n--\n",
                                                "----- Wiadomo", "-----Original", "----- Original", "----- Forwarded",
                                                "\r\n>",         "\n>",           "\r\nOd: ",       "\nOd: "};
    size_t c = 0;  // 1-based, 0 = none
    for (std::string_view marker : kMarkers) {
        const size_t at = text.find(marker);
        if (at != std::string_view::npos && (c == 0 || at + 1 < c)) c = at + 1;
    }
    const size_t wrote = text.find("napisał(a):"_w);
    if (wrote != std::string_view::npos) {
        const size_t lf = wrote == 0 ? std::string_view::npos : text.rfind('\n', wrote - 1);
        const size_t line_start = lf == std::string_view::npos ? 1 : lf + 2;
        if (c == 0 || line_start < c) c = line_start;
    }
    if (c > 1) return AnsiString(text.substr(0, c - 1));
    if (c == 1) return text.size() == 1 ? AnsiString() : AnsiString(text);
    return AnsiString(text);
}

namespace {

AnsiString BriefEventKind(int64_t kind, bool incoming) {
    static const std::string_view kIn[] = {
        "odebrany telefon", "otrzymany list", "odebrany e-mail",           "odebrany faks",
        "spotkanie",        "odebrany SMS",   "wiadomość z komunikatora"_w};
    static const std::string_view kOut[] = {"wykonany telefon",
                                            "wysłany list"_w,
                                            "wysłany e-mail"_w,
                                            "wysłany faks"_w,
                                            "spotkanie",
                                            "wysłany SMS"_w,
                                            "wiadomość wysłana komunikatorem"_w};
    if (kind >= 0 && kind <= 6) return AnsiString(incoming ? kIn[kind] : kOut[kind]);
    return AnsiString(incoming ? "zdarzenie przychodzące"_w : "zdarzenie wychodzące"_w);
}

AnsiString BriefPriorityText(int64_t priority) {
    switch (priority) {
        case 0:
            return "normalny";
        case 1:
            return "wysoki";
        case 2:
            return "niski";
        default:
            return {};
    }
}

AnsiString BriefTaskStatus(int64_t done, int64_t status) {
    if (status == 3) return AnsiString("odłożone"_w);
    if (done >= 100) return "wykonane";
    if (done <= 0) return AnsiString("nie rozpoczęte"_w);
    return "wykonywane";
}

// A window's condition on a column: >= from, and < to unless to is empty.
AnsiString Window(std::string_view column, const AnsiString& from, const AnsiString& to) {
    AnsiString text = AnsiString(column) + " >= " + from;
    if (!to.empty()) text += " AND " + AnsiString(column) + " < " + to;
    return text;
}

void JoinRemark(AnsiString& remarks, std::string_view remark) {
    if (!remarks.empty()) remarks += "; ";
    remarks += remark;
}

}  // namespace

void BriefKorespondencja(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "korespondencja");
    const AnsiString f =
        " FROM KORESPONDENCJADZIENNIK KD  JOIN KORESPONDENCJA KOR ON KOR.ID = KD.IDKORESPONDENCJI  LEFT JOIN "
        "KONTRAHENT "
        "KH ON KH.ID = KD.IDKONTRAHENTA  LEFT JOIN KONTRAHENT KP ON KP.ID = KOR.IDKONTRAHENTAPOWIAZANEGO  LEFT JOIN "
        "KONTAKTY KO ON KO.ID = KD.IDADRESATA  LEFT JOIN OPERATOR O ON O.ID = KOR.IDOPERATORA  LEFT JOIN "
        "INWESTYCJAETAP "
        "IE ON IE.ID = KD.IDETAPU  LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA  WHERE KD.IDKONTRAHENTA = :IDOBJ   "
        " "
        "AND KD.USUNIETY = 0    AND KOR.USUNIETY = 0    AND KD.ARC = 0    AND KOR.ARC = 0 ";
    const AnsiString rule = "   AND (" + SQLPrivileges::Where(27, c.Op(), "KD", 1) + ") ";
    const AnsiString os = BriefDateSQL(c.OstatnieOd), ps = BriefDateSQL(c.PoprzednieOd), rs = BriefDateSQL(c.RokTemuOd),
                     re = BriefDateSQL(c.RokTemuDo);
    std::vector<std::pair<AnsiString, AnsiString>> sel = {
        {"COUNT(*)", "T_ILE"},
        {"SUM(CASE WHEN KD.IDTYPU = 1 THEN 1 ELSE 0 END)", "T_PRZYCH"},
        {"SUM(CASE WHEN KD.IDTYPU = 0 THEN 1 ELSE 0 END)", "T_WYCH"},
        {"SUM(COALESCE(KD.FAKTTIMER, 0))", "T_CZAS"},
    };
    const std::pair<const char*, AnsiString> windows[] = {{"O", Window("KOR.DATAAKCJI", os, "")},
                                                          {"P", Window("KOR.DATAAKCJI", ps, os)},
                                                          {"R", Window("KOR.DATAAKCJI", rs, re)}};
    for (const auto& [p, w] : windows) {
        const AnsiString prefix(p);
        sel.push_back({"SUM(CASE WHEN " + w + " THEN 1 ELSE 0 END)", prefix + "_ILE"});
        sel.push_back({"SUM(CASE WHEN " + w + " AND KD.IDTYPU = 1 THEN 1 ELSE 0 END)", prefix + "_PRZYCH"});
        sel.push_back({"SUM(CASE WHEN " + w + " AND KD.IDTYPU = 0 THEN 1 ELSE 0 END)", prefix + "_WYCH"});
        sel.push_back({"SUM(CASE WHEN " + w + " THEN COALESCE(KD.FAKTTIMER, 0) ELSE 0 END)", prefix + "_CZAS"});
    }
    std::map<AnsiString, int64_t> v;
    {
        TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f + rule);
        for (const auto& item : sel) v[item.second] = q->Eof() ? 0 : BriefInt(*q, item.second);
    }
    TDateTime last = 0;
    int64_t last_dir = -1;
    {
        TAIBriefQuery q =
            BriefOpenQuery(c, " SELECT FIRST 1 KOR.DATAAKCJI, KD.IDTYPU " + f + rule + " ORDER BY KOR.DATAAKCJI DESC ");
        if (!q->Eof()) {
            last = BriefDt(*q, "DATAAKCJI");
            last_dir = BriefInt(*q, "IDTYPU");
        }
    }
    const int d = last > 0 ? BriefDaysBetween(c.Teraz, last) : 0;
    if (last_dir == 1 && d > 0)
        BriefAddAlert(*s.alerts, "Ostatnia wiadomość była OD klienta - prawdopodobnie czeka na reakcję"_w,
                      IntToStr(d) + " dni", "alarm");
    if (d > 30) BriefAddAlert(*s.alerts, "Brak kontaktu dłużej niż 30 dni"_w, IntToStr(d) + " dni", "uwaga");
    if (v["P_ILE"] > 9 && v["O_ILE"] * 2 < v["P_ILE"])
        BriefAddAlert(*s.alerts, "Wyraźny spadek liczby kontaktów wobec poprzedniego okresu"_w,
                      IntToStr(v["O_ILE"]) + " wobec " + IntToStr(v["P_ILE"]) + " (" +
                          BriefCompareCount(v["O_ILE"], v["P_ILE"]) + ")",
                      "uwaga");

    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    if (last > 0) {
        BriefSetText(*now, "Ostatni kontakt", BriefDate(true, c.Teraz, last));
        BriefSetText(
            *now, "Ostatnia wiadomość"_w,
            last_dir == 1 ? "napisał klient - ruch po naszej stronie"_w : "pisaliśmy my - czekamy na klienta"_w);
        BriefSetInt(*now, "Dni od ostatniego kontaktu", d);
    } else {
        BriefSetText(*now, "Ostatni kontakt", "brak jakiejkolwiek korespondencji");
    }
    const std::pair<std::string_view, std::string_view> metrics[] = {
        {"Kontaktów"_w, "_ILE"}, {"Przychodzących"_w, "_PRZYCH"}, {"Wychodzących"_w, "_WYCH"}, {"Czas", "_CZAS"}};
    auto values = [&](const AnsiString& name, std::string_view prefix) {
        TlkJSONobject* g = BriefAddStatGroup(*s.stats, name);
        for (const auto& [label, suffix] : metrics) {
            const int64_t value = v[AnsiString(prefix) + AnsiString(suffix)];
            if (suffix == "_CZAS")
                BriefSetText(*g, label, BriefMinutesOrZero(value));
            else
                BriefSetInt(*g, label, value);
        }
    };
    auto change = [&](const AnsiString& name, std::string_view other) {
        TlkJSONobject* g = BriefAddStatGroup(*s.stats, name);
        for (const auto& [label, suffix] : metrics)
            BriefSetText(*g, label,
                         BriefCompareCount(v["O" + AnsiString(suffix)], v[AnsiString(other) + AnsiString(suffix)]));
    };
    values("Łącznie"_wa, "T");
    values(BriefDaysLabel("Ostatnie", c.Dni), "O");
    values(BriefDaysLabel("Poprzednie", c.Dni), "P");
    change("Zmiana wobec poprzedniego okresu", "P");
    values("Rok temu (te same " + IntToStr(c.Dni) + " dni)", "R");
    change("Zmiana rok do roku", "R");
    AnsiString remarks;
    if (v["T_PRZYCH"] == 0 && v["T_WYCH"] > 4)
        JoinRemark(
            remarks,
            "rejestrowana jest wyłącznie korespondencja wychodząca, brak przychodzących nie oznacza braku reakcji klienta"_w);
    if (v["T_CZAS"] == 0 && v["T_ILE"] > 4)
        JoinRemark(remarks, "czas kontaktów nie jest w tym wdrożeniu uzupełniany"_w);
    BriefSetText(*s.stats, "Uwaga o jakości danych"_w, remarks);

    BriefAddColumn(*s.columns, "date", "Data i godzina", "data");
    BriefAddColumn(*s.columns, "from", "Nadawca", "tekst");
    BriefAddColumn(*s.columns, "to", "Odbiorca", "tekst");
    BriefAddColumn(*s.columns, "kind", "Rodzaj zdarzenia", "tekst");
    BriefAddColumn(*s.columns, "subject", "Temat", "tekst");
    BriefAddColumn(*s.columns, "time", "Czas poświęcony"_w, "czas");
    BriefAddColumn(*s.columns, "priority", "Priorytet", "tekst");
    BriefAddColumn(*s.columns, "task", "Numer zadania założonego z tej wiadomości"_w, "tekst");
    BriefAddColumn(*s.columns, "task_add", "Link zakładający zadanie do tej sprawy (podstaw temat za TEMAT)"_w, "link");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    BriefAddColumnIf(*s.columns, "text", "Fragment treści"_w, c.Tresc > 0, "tekst");

    TAIBriefQuery q = BriefOpenQuery(
        c,
        " SELECT FIRST " + IntToStr(c.Pozycje) +
            "   KD.ID, KOR.DATAAKCJI, KD.IDTYPU, KOR.IDTYPAKCJI, KOR.PRIORYTET,    KOR.TEMAT, KOR.UTF AS UTFTEMAT, "
            "KD.UTF AS UTFTRESC,    KD.UWAGI, KD.FAKTTIMER,    KO.KONTAKT, O.IMIE, O.NAZWISKO,    (SELECT FIRST 1 "
            "ZK.NUMERSTR FROM ZADANIA ZK      WHERE ZK.IDKORESPONDENCJADZIENNIKROOT = KD.ID        AND ZK.USUNIETY = "
            "0 ORDER BY ZK.ID) AS ZADNUMER " +
            f + rule + " ORDER BY KOR.DATAAKCJI DESC ");
    for (; !q->Eof(); q->Next()) {
        const db::Statement& r = *q;
        auto o = TlkJSONobject::NewObject();
        const bool incoming = BriefInt(r, "IDTYPU") == 1;
        AnsiString ours = BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO"));
        ours = ours.empty() ? AnsiString("nasza firma") : ours + " (my)";
        AnsiString theirs = Trim(BriefStr(r, "KONTAKT"));
        theirs = theirs.empty() ? AnsiString("klient") : theirs + " (klient)";
        const AnsiString subject = BriefDecode(BriefStr(r, "TEMAT"), BriefInt(r, "UTFTEMAT") == 1);
        const int64_t id = BriefInt(r, "ID");
        BriefSetString(*o, "date", BriefDate(true, c.Teraz, BriefDt(r, "DATAAKCJI")));
        BriefSetString(*o, "from", incoming ? theirs : ours);
        BriefSetString(*o, "to", incoming ? ours : theirs);
        BriefSetString(*o, "kind", BriefEventKind(BriefInt(r, "IDTYPAKCJI"), incoming));
        BriefSetString(*o, "subject", subject);
        if (BriefInt(r, "FAKTTIMER") > 0) BriefSetString(*o, "time", BriefMinutes(BriefInt(r, "FAKTTIMER")));
        if (BriefInt(r, "PRIORYTET") > 0) BriefSetString(*o, "priority", "wysoki");
        const AnsiString task = Trim(BriefStr(r, "ZADNUMER"));
        if (!task.empty())
            BriefSetString(*o, "task", task);
        else
            BriefSetString(*o, "task_add",
                           "orvix://46/0?action=add&IDKONTRAHENTA=" + IntToStr(c.IdObiektu) +
                               "&IDKORESPONDENCJADZIENNIKROOT=" + IntToStr(id) + "&INFO=TEMAT");
        BriefSetString(*o, "link", BriefLink(subject, 27, id));
        if (c.Tresc > 0)
            BriefSetTrimmed(
                *o, "text",
                BriefCutText(BriefCutQuote(BriefDecode(BriefStr(r, "UWAGI"), BriefInt(r, "UTFTRESC") == 1)), c.Tresc));
        s.items->AddObject(std::move(o));
    }
}

void BriefZadania(const TAIBriefKontekst& c, TlkJSONlist& areas) {
    TAIBriefSection s = BriefAddSection(areas, "zadania");
    const AnsiString f =
        " FROM ZADANIA Z  LEFT JOIN KONTRAHENT KH ON KH.ID = Z.IDKONTRAHENTA  LEFT JOIN SLOWNIK S ON S.ID = "
        "Z.IDRODZAJZADANIA  LEFT JOIN OPERATOR OZ ON OZ.ID = Z.IDZLECENIOBIORCY  LEFT JOIN INWESTYCJAETAP IE ON IE.ID "
        "= "
        "Z.IDETAPU  LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA  WHERE Z.IDKONTRAHENTA = :IDOBJ    AND Z.USUNIETY "
        "= 0    AND Z.ARC = 0 ";
    const AnsiString rule = "   AND (" + SQLPrivileges::Where(46, c.Op(), "Z", 1) + ") ";
    const AnsiString open = "Z.UKONCZONO < 100 AND Z.STATUS <> 3";
    const AnsiString e = BriefEmptyDateSQL(), t = BriefTodaySQL(c), t30 = BriefDateSQLPlus(c, 30);
    const AnsiString os = BriefDateSQL(c.OstatnieOd), ps = BriefDateSQL(c.PoprzednieOd), rs = BriefDateSQL(c.RokTemuOd),
                     re = BriefDateSQL(c.RokTemuDo);
    std::vector<std::pair<AnsiString, AnsiString>> sel = {
        {"COUNT(*)", "T_DOP"},
        {"SUM(CASE WHEN Z.UKONCZONO >= 100 THEN 1 ELSE 0 END)", "T_ZAM"},
        {"SUM(COALESCE(Z.WARTOSC, 0))", "T_WART"},
        {"SUM(COALESCE(Z.FAKTTIMER, 0))", "T_CZAS"},
        {"SUM(CASE WHEN " + open + " THEN 1 ELSE 0 END)", "S_OTW"},
        {"SUM(CASE WHEN Z.UKONCZONO > 0 AND Z.UKONCZONO < 100 AND Z.STATUS <> 3 THEN 1 ELSE 0 END)", "S_WTRAKCIE"},
        {"SUM(CASE WHEN Z.UKONCZONO = 0 AND Z.STATUS <> 3 THEN 1 ELSE 0 END)", "S_NIEROZP"},
        {"SUM(CASE WHEN Z.STATUS = 3 THEN 1 ELSE 0 END)", "S_ODLOZ"},
        {"SUM(CASE WHEN Z.TERMINZAKONCZENIA > " + e + " THEN 1 ELSE 0 END)", "S_ZTERMINEM"},
        {"SUM(CASE WHEN " + open + " AND Z.TERMINZAKONCZENIA > " + e + " AND Z.TERMINZAKONCZENIA < " + t +
             " THEN 1 ELSE 0 END)",
         "S_POTERM"},
        {"SUM(CASE WHEN " + open + " AND Z.TERMINZAKONCZENIA >= " + t + " AND Z.TERMINZAKONCZENIA < " + t30 +
             " THEN 1 ELSE 0 END)",
         "S_NAJBL"},
        {"SUM(CASE WHEN " + open + " THEN COALESCE(Z.WARTOSC, 0) ELSE 0 END)", "S_WARTOTW"},
        {"MIN(CASE WHEN " + open + " AND Z.TERMINZAKONCZENIA > " + e + " AND Z.TERMINZAKONCZENIA < " + t +
             " THEN Z.TERMINZAKONCZENIA ELSE NULL END)",
         "S_NAJSTARSZY"},
    };
    const std::tuple<const char*, AnsiString, AnsiString> windows[] = {{"O", os, ""}, {"P", ps, os}, {"R", rs, re}};
    for (const auto& [p, from, to] : windows) {
        const AnsiString prefix(p), wpis = Window("Z.DATAWPISU", from, to);
        sel.push_back({"SUM(CASE WHEN " + wpis + " THEN 1 ELSE 0 END)", prefix + "_DOP"});
        sel.push_back(
            {"SUM(CASE WHEN " + Window("Z.DATAUKONCZENIA", from, to) + " THEN 1 ELSE 0 END)", prefix + "_ZAM"});
        sel.push_back({"SUM(CASE WHEN " + wpis + " THEN COALESCE(Z.WARTOSC, 0) ELSE 0 END)", prefix + "_WART"});
        sel.push_back({"SUM(CASE WHEN " + wpis + " THEN COALESCE(Z.FAKTTIMER, 0) ELSE 0 END)", prefix + "_CZAS"});
    }
    std::map<AnsiString, double> v;
    TDateTime najstarszy = 0;
    {
        TAIBriefQuery q = BriefOpenQuery(c, BriefSelectList(sel) + f + rule);
        for (const auto& item : sel)
            if (item.second != "S_NAJSTARSZY") v[item.second] = q->Eof() ? 0.0 : BriefDbl(*q, item.second);
        najstarszy = q->Eof() ? 0.0 : BriefDt(*q, "S_NAJSTARSZY");
    }
    auto n = [&](const AnsiString& name) { return static_cast<int64_t>(BriefRound(v[name])); };
    if (n("S_POTERM") > 0) BriefAddAlert(*s.alerts, "Zadania po terminie", IntToStr(n("S_POTERM")), "alarm");
    if (najstarszy > 0)
        BriefAddAlert(*s.alerts, "Najstarsze przekroczenie terminu",
                      IntToStr(BriefDaysBetween(c.Teraz, najstarszy)) + " dni", "uwaga");
    if (n("S_NAJBL") > 0)
        BriefAddAlert(*s.alerts, "Zadania z terminem w najbliższych 30 dniach"_w, IntToStr(n("S_NAJBL")), "uwaga");
    if (n("P_DOP") > 9 && n("O_DOP") * 2 < n("P_DOP"))
        BriefAddAlert(*s.alerts, "Wyraźny spadek liczby nowych zadań wobec poprzedniego okresu"_w,
                      IntToStr(n("O_DOP")) + " wobec " + IntToStr(n("P_DOP")) + " (" +
                          BriefCompareCount(n("O_DOP"), n("P_DOP")) + ")",
                      "uwaga");
    auto value = [&](TlkJSONobject& g, std::string_view label, const AnsiString& name) {
        if (v[name] != 0) BriefSetText(g, label, BriefFixed(v[name]));
    };
    TlkJSONobject* now = BriefAddStatGroup(*s.stats, "Stan na dziś"_w);
    BriefSetInt(*now, "Otwartych", n("S_OTW"));
    BriefSetInt(*now, "W trakcie", n("S_WTRAKCIE"));
    BriefSetInt(*now, "Nie rozpoczętych"_w, n("S_NIEROZP"));
    BriefSetInt(*now, "Odłożonych"_w, n("S_ODLOZ"));
    BriefSetInt(*now, "Po terminie", n("S_POTERM"));
    BriefSetInt(*now, "Z terminem w najbliższych 30 dniach"_w, n("S_NAJBL"));
    value(*now, "Wartość otwartych"_w, "S_WARTOTW");
    TlkJSONobject* total = BriefAddStatGroup(*s.stats, "Łącznie"_w);
    BriefSetInt(*total, "Zadań"_w, n("T_DOP"));
    BriefSetInt(*total, "Zamkniętych"_w, n("T_ZAM"));
    value(*total, "Wartość"_w, "T_WART");
    BriefSetText(*total, "Czas pracy", BriefMinutesOrZero(n("T_CZAS")));
    auto window = [&](const AnsiString& name, const AnsiString& p) {
        TlkJSONobject* g = BriefAddStatGroup(*s.stats, name);
        BriefSetInt(*g, "Dopisanych", n(p + "_DOP"));
        BriefSetInt(*g, "Zamkniętych"_w, n(p + "_ZAM"));
        value(*g, "Wartość dopisanych"_w, p + "_WART");
        BriefSetText(*g, "Czas pracy", BriefMinutesOrZero(n(p + "_CZAS")));
    };
    auto change = [&](const AnsiString& name, const AnsiString& p) {
        TlkJSONobject* g = BriefAddStatGroup(*s.stats, name);
        BriefSetText(*g, "Dopisanych", BriefCompareCount(n("O_DOP"), n(p + "_DOP")));
        BriefSetText(*g, "Zamkniętych"_w, BriefCompareCount(n("O_ZAM"), n(p + "_ZAM")));
        BriefSetText(*g, "Czas pracy", BriefCompareCount(n("O_CZAS"), n(p + "_CZAS")));
    };
    window(BriefDaysLabel("Ostatnie", c.Dni), "O");
    window(BriefDaysLabel("Poprzednie", c.Dni), "P");
    change("Zmiana wobec poprzedniego okresu", "P");
    window("Rok temu (te same " + IntToStr(c.Dni) + " dni)", "R");
    change("Zmiana rok do roku", "R");
    AnsiString remarks;
    if (n("T_DOP") > 4 && n("S_ZTERMINEM") * 2 < n("T_DOP"))
        JoinRemark(remarks, "termin ma tylko " + IntToStr(n("S_ZTERMINEM")) + " z " + IntToStr(n("T_DOP")) +
                                " zadań, więc liczba zadań po terminie jest słabą przesłanką"_wa);
    if (n("T_CZAS") == 0 && n("T_DOP") > 4) JoinRemark(remarks, "czas pracy nie jest w tym wdrożeniu uzupełniany"_w);
    BriefSetText(*s.stats, "Uwaga o jakości danych"_w, remarks);

    BriefAddColumn(*s.columns, "number", "Numer", "tekst");
    BriefAddColumn(*s.columns, "subject", "Temat", "tekst");
    BriefAddColumn(*s.columns, "status", "Status", "tekst");
    BriefAddColumn(*s.columns, "progress", "Postęp"_w, "procent");
    BriefAddColumn(*s.columns, "priority", "Priorytet", "tekst");
    BriefAddColumn(*s.columns, "planned", "Planowane ramy", "zakres dat");
    BriefAddColumn(*s.columns, "created", "Data wpisu", "data");
    BriefAddColumn(*s.columns, "assignee", "Wykonawca", "tekst");
    BriefAddColumn(*s.columns, "project", "Projekt", "tekst");
    BriefAddColumn(*s.columns, "value", "Wartość"_w, "kwota");
    BriefAddColumn(*s.columns, "time", "Czas pracy", "czas");
    BriefAddColumn(*s.columns, "link", kBriefLinkLabel, "markdown");
    BriefAddColumnIf(*s.columns, "text", "Fragment treści"_w, c.Tresc > 0, "tekst");

    const AnsiString list =
        "   Z.ID, Z.NUMERSTR, Z.INFO, Z.UWAGI, Z.DATAWPISU,    Z.TERMINROZPOCZECIA, Z.TERMINZAKONCZENIA,    "
        "Z.UKONCZONO, Z.STATUS, Z.PRIORYTET, Z.WARTOSC, Z.FAKTTIMER,    S.NAZWA AS TEMAT, OZ.IMIE, OZ.NAZWISKO , "
        "I.NAZWA AS PROJEKT ";
    auto item = [&c](const db::Statement& r) {
        auto o = TlkJSONobject::NewObject();
        AnsiString number = Trim(BriefStr(r, "NUMERSTR"));
        if (number.empty()) number = "zadanie #" + IntToStr(BriefInt(r, "ID"));
        AnsiString subject = Trim(BriefStr(r, "TEMAT"));
        const AnsiString info = Trim(BriefStr(r, "INFO"));
        if (!info.empty()) subject = Trim(subject + " " + info);
        const int64_t done = BriefInt(r, "UKONCZONO");
        const AnsiString a = BriefDate(false, c.Teraz, BriefDt(r, "TERMINROZPOCZECIA"));
        const AnsiString b = BriefDate(false, c.Teraz, BriefDt(r, "TERMINZAKONCZENIA"));
        AnsiString planned;
        if (a == b)
            planned = a;
        else if (!a.empty() && !b.empty())
            planned = a + " -> " + b;
        else if (!b.empty())
            planned = "do " + b;
        else
            planned = "od " + a;
        BriefSetString(*o, "number", number);
        BriefSetString(*o, "subject", subject);
        BriefSetString(*o, "status", BriefTaskStatus(done, BriefInt(r, "STATUS")));
        BriefSetInt(*o, "progress", done);
        BriefSetString(*o, "priority", BriefPriorityText(BriefInt(r, "PRIORYTET")));
        BriefSetString(*o, "planned", planned);
        BriefSetString(*o, "created", BriefDate(false, c.Teraz, BriefDt(r, "DATAWPISU")));
        BriefSetString(*o, "assignee", BriefName(BriefStr(r, "IMIE"), BriefStr(r, "NAZWISKO")));
        BriefSetTrimmed(*o, "project", BriefStr(r, "PROJEKT"));
        if (BriefDbl(r, "WARTOSC") != 0) o->AddDouble(u"value", BriefDbl(r, "WARTOSC"));
        if (BriefInt(r, "FAKTTIMER") > 0) BriefSetString(*o, "time", BriefMinutes(BriefInt(r, "FAKTTIMER")));
        BriefSetString(*o, "link", BriefLink(number, 46, BriefInt(r, "ID")));
        if (c.Tresc > 0) BriefSetTrimmed(*o, "text", BriefCutText(BriefStr(r, "UWAGI"), c.Tresc));
        return o;
    };
    const int l = c.Pozycje;
    const int h = std::max(1, l / 2), rest = std::max(1, l - h);
    std::set<int64_t> taken;
    {
        auto q = std::make_unique<db::Statement>(
            *c.Baza, *c.Transakcja,
            " SELECT FIRST " + IntToStr(h) + list +
                ",    CASE WHEN Z.TERMINZAKONCZENIA > :PUSTA THEN Z.TERMINZAKONCZENIA "
                "        ELSE :DALEKA END AS SORTTERMIN " +
                f + "   AND Z.UKONCZONO < 100 AND Z.STATUS <> 3 " + rule + " ORDER BY SORTTERMIN ");
        q->ParamByName("IDOBJ").SetInteger(c.IdObiektu);
        q->ParamByName("PUSTA").SetDateTime(2);
        q->ParamByName("DALEKA").SetDateTime(EncodeDate(2999, 12, 31));
        q->ExecQuery();
        if (c.Slad) c.Slad(*q);
        for (; !q->Eof(); q->Next()) {
            taken.insert(BriefInt(*q, "ID"));
            s.items->AddObject(item(*q));
        }
    }
    TAIBriefQuery q =
        BriefOpenQuery(c, " SELECT FIRST " + IntToStr(l) + list + f + rule + " ORDER BY Z.DATAWPISU DESC ");
    for (int added = 0; !q->Eof() && added < rest; q->Next()) {
        if (!taken.insert(BriefInt(*q, "ID")).second) continue;
        s.items->AddObject(item(*q));
        ++added;
    }
}

}  // namespace orvix
