// The areas of the brief case by case: rights that add columns and statistics, the pro-forma
// switch, payment delays, goods, service by area rights, attachments, additional fields, the
// company structure, correspondence and tasks, with figures computed by hand from the rows each
// case adds (customers 45xxx of this file) or from the seeded customer.
#include <gtest/gtest.h>

#include "ai/data/AIDataView.h"
#include "platform/rtl/SysUtils.h"
#include "tests/ai/data/brief/BriefTestSupport.h"

namespace orvix::testing {
namespace {

std::string AreaArgs(int id, const std::string& areas) {
    return "{\"object_type\":\"kontrahent\",\"id\":" + std::to_string(id) + ",\"areas\":[" + areas + "]}";
}

// The codes of a section's columns joined with ",".
std::string Columns(const TlkJSONobject* area) {
    std::string out;
    const auto* list = static_cast<const TlkJSONlist*>(JsonAt(area, "columns"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i)
        out += (i ? "," : "") + JsonField(list->Child(i), "code");
    return out;
}

// One field of every item joined with "|".
std::string ItemField(const TlkJSONobject* area, std::string_view field) {
    std::string out;
    const auto* list = static_cast<const TlkJSONlist*>(JsonAt(area, "items"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i) out += (i ? "|" : "") + JsonField(list->Child(i), field);
    return out;
}

std::string Alerts(const TlkJSONobject* area) {
    std::string out;
    const auto* list = static_cast<const TlkJSONlist*>(JsonAt(area, "alerts"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i)
        out += (i ? "|" : "") + JsonField(list->Child(i), "label") + " = " + JsonField(list->Child(i), "value") + " (" +
               JsonField(list->Child(i), "level") + ")";
    return out;
}

class BriefAreas : public BriefSuite {
protected:
    void Customer(int id) {
        Exec("INSERT INTO KONTRAHENT (ID, PELNANAZWA, SKROTNAZWY, IDMANAGERA, USUNIETY, ARC) VALUES (" +
             std::to_string(id) + ", 'K" + std::to_string(id) + "', 'K" + std::to_string(id) + "', 101, 0, 0)");
    }
    // One journal entry: the date-time as 'yyyy-mm-dd hh:nn', 1 incoming or 0 outgoing.
    void Entry(int customer, int id, const std::string& when, int direction, int minutes) {
        const std::string i = std::to_string(id);
        Exec(
            "INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, DATAAKCJI, IDTYPAKCJI, PRIORYTET, UTF, USUNIETY, ARC) "
            "VALUES (" +
            i + ", 104, 'T" + i + "', '" + when + "', 2, 0, 0, 0, 0)");
        Exec(
            "INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, IDKONTRAHENTA, IDADRESATA, IDTYPU, FAKTTIMER, "
            "UTF, USUNIETY, ARC) VALUES (" +
            i + ", " + i + ", " + std::to_string(customer) + ", 0, " + std::to_string(direction) + ", " +
            std::to_string(minutes) + ", 0, 0, 0)");
    }
    void Task(int customer, int id, const std::string& entered, const std::string& deadline, int done = 0,
              int status = 0) {
        Exec(
            "INSERT INTO ZADANIA (ID, NUMERSTR, IDKONTRAHENTA, PRYWATNE, IDZLECENIODAWCY, IDZLECENIOBIORCY, DATAWPISU, "
            "TERMINZAKONCZENIA, UKONCZONO, STATUS, PRIORYTET, WARTOSC, FAKTTIMER, USUNIETY, ARC) VALUES (" +
            std::to_string(id) + ", 'T/" + std::to_string(id) + "', " + std::to_string(customer) + ", 0, 104, 104, '" +
            entered + "', " + (deadline.empty() ? std::string("NULL") : "'" + deadline + "'") + ", " +
            std::to_string(done) + ", " + std::to_string(status) + ", 0, 0, 0, 0, 0)");
    }
};

TEST_F(BriefAreas, RightsAddTheirColumnsAndStatistics) {
    BriefParams params;
    struct Case {
        const char* area;
        std::vector<std::string> base;  // the area right of the customer card
        const char* right;
        const char* column;
        const char* stat;  // group/label, "" when the right adds none
    };
    const Case cases[] = {
        {"zamowienia", {"z33"}, "z24", "profit", "Łącznie/Zysk z zaakceptowanych"},
        {"faktury", {"f14"}, "f25", "profit", ""},
        {"projekty", {}, "p13", "value", "Stan na dziś/Wartość projektów w trakcie"},
        {"prace", {"zp14"}, "zp10", "value", "Łącznie/Wartość pracy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        std::vector<std::string> with = c.base;
        with.push_back(c.right);
        BriefAnswer without_right = Brief(WithRights(101, c.base), AreaArgs(kOmega, "\"" + std::string(c.area) + "\""));
        BriefAnswer with_right = Brief(WithRights(101, with), AreaArgs(kOmega, "\"" + std::string(c.area) + "\""));
        ASSERT_TRUE(without_right.ok && with_right.ok) << without_right.error << with_right.error;
        const std::string column = "," + std::string(c.column) + ",";
        EXPECT_EQ(std::string::npos, ("," + Columns(without_right.Area(c.area)) + ",").find(column));
        EXPECT_NE(std::string::npos, ("," + Columns(with_right.Area(c.area)) + ",").find(column));
        EXPECT_EQ(std::string::npos, JsonField(without_right.Area(c.area), "items/0").find(column.substr(1)));
        if (*c.stat != 0) {
            EXPECT_EQ(nullptr, JsonAt(without_right.Area(c.area), "stats/" + std::string(c.stat)));
            EXPECT_NE(nullptr, JsonAt(with_right.Area(c.area), "stats/" + std::string(c.stat)));
        }
    }
    // Values: z24's profit of the accepted order (2000 - 1500), p13's sum over PLN and EUR, zp10's
    // 90 minutes at 100 an hour.
    BriefAnswer all = Brief(Operator(104), AreaArgs(kOmega, "\"zamowienia\",\"projekty\",\"prace\""));
    EXPECT_EQ("500,00 zł", JsonField(all.Area("zamowienia"), "stats/Łącznie/Zysk z zaakceptowanych"));
    EXPECT_EQ("1200,00 (suma w różnych walutach - tylko orientacyjnie)",
              JsonField(all.Area("projekty"), "stats/Stan na dziś/Wartość projektów w trakcie"));
    EXPECT_EQ("1000,00 PLN|200,00 EUR|", ItemField(all.Area("projekty"), "value"));
    EXPECT_EQ("150,00 zł|0,00 zł|60,00 zł", ItemField(all.Area("prace"), "value"));
    EXPECT_EQ("1 h 30 min||45 min", ItemField(all.Area("prace"), "time"));
}

TEST_F(BriefAreas, TheProFormaSwitch) {
    struct Case {
        const char* setting;
        const char* sales;
        const char* numbers;
    };
    // FPF/40/1 is the pro-forma sale; FV/40/3 has no due date and comes first among the open.
    const Case cases[] = {
        {"0", "4", "FV/40/3|FZ/40/1|FV/40/1|FV/40/2|FV/40/0"},
        {"NIE", "4", "FV/40/3|FZ/40/1|FV/40/1|FV/40/2|FV/40/0"},
        {"false", "4", "FV/40/3|FZ/40/1|FV/40/1|FV/40/2|FV/40/0"},
        {"abc", "5", "FV/40/3|FZ/40/1|FV/40/1|FPF/40/1|FV/40/2|FV/40/0"},
        {"1", "5", "FV/40/3|FZ/40/1|FV/40/1|FPF/40/1|FV/40/2|FV/40/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        BriefParams params({{"C_KNF_KONTRAHENTFORM_POKAZ_FAKPRO", c.setting}});
        BriefAnswer answer = Brief(Operator(104), AreaArgs(kOmega, "\"faktury\""));
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(c.sales, JsonField(answer.Area("faktury"), "stats/Łącznie/Faktur sprzedaży"));
        EXPECT_EQ(c.numbers, ItemField(answer.Area("faktury"), "number"));
        // The invoice without a due date is never overdue.
        EXPECT_EQ("1", JsonField(answer.Area("faktury"), "stats/Stan na dziś/W tym po terminie"));
        EXPECT_EQ("", JsonField(answer.Area("faktury"), "items/0/due"));
    }
}

TEST_F(BriefAreas, PaymentDelaysOfTheTwoWindows) {
    // Three payments 20 days late in the last window; three 13, 12 or 10 days late in the previous
    // one; a purchase payment 90 days late that never counts. The alert needs the previous average
    // plus 7 below the last one: 13 + 7 is not, 12 + 7 and 10 + 7 are.
    struct Case {
        int customer, previous_delay;
        const char* alerts;
    };
    const Case cases[] = {{45401, 13, ""},
                          {45402, 12,
                           "Kontrahent płaci później niż w poprzednim okresie = średnio 20 dni po terminie "
                           "wobec 12 (uwaga)"},
                          {45403, 10,
                           "Kontrahent płaci później niż w poprzednim okresie = średnio 20 dni po terminie "
                           "wobec 10 (uwaga)"}};
    int id = 45410;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customer);
        Customer(c.customer);
        auto pay = [&](const std::string& due, int late, int kind) {
            const std::string i = std::to_string(id++);
            Exec(
                "INSERT INTO FAKHEAD (ID, NUMER, NUMER_STR, IDTYPU, IDRODZAJ, IDOPERATORA, IDMANAGERA, IDKONTRAHENTA, "
                "IDODBIORCY, DATADOKUMENTU, TERMINZAPLATY, NETTO, VAT, RABATNETTO, RABATVAT, ZAOKRAGL, WARTOPAKWYD, "
                "WARTOPAKZWR, WPLATA, ROZLICZONO, USUNIETY, ARC) VALUES (" +
                i + ", " + i + ", 'F" + i + "', " + std::to_string(kind) + ", 0, 104, 104, " +
                std::to_string(c.customer) + ", 0, '" + due + "', '" + due + "', 100, 0, 0, 0, 0, 0, 0, 100, 1, 0, 0)");
            Exec("INSERT INTO FAKWPLATY (ID, IDHEAD, IDOPERATORA, IDTYPU, KWOTA, DATAWPLATY, USUNIETY, ARC) VALUES (" +
                 i + ", " + i + ", 104, " + std::to_string(kind) + ", 100, CAST('" + due + "' AS DATE) + " +
                 std::to_string(late) + ", 0, 0)");
        };
        for (const char* due : {"2026-06-01", "2026-06-10", "2026-07-01"}) pay(due, 20, 2);
        for (const char* due : {"2026-03-01", "2026-03-10", "2026-04-01"}) pay(due, c.previous_delay, 2);
        pay("2026-06-05", 90, 1);
        BriefAnswer answer = Brief(Operator(104), AreaArgs(c.customer, "\"wplaty\""));
        ASSERT_TRUE(answer.ok) << answer.error;
        const TlkJSONobject* area = answer.Area("wplaty");
        EXPECT_EQ(c.alerts, Alerts(area));
        EXPECT_EQ("20", JsonField(area, "stats/Stan na dziś/Średnio dni po terminie - ostatnie 90 dni"));
        EXPECT_EQ(std::to_string(c.previous_delay),
                  JsonField(area, "stats/Stan na dziś/Średnio dni po terminie - poprzednie 90 dni"));
        EXPECT_EQ("6", JsonField(area, "stats/Łącznie/Wpłat od kontrahenta"));
        EXPECT_EQ("100,00 zł", JsonField(area, "stats/Łącznie/Nasze płatności za faktury zakupu"));
    }
}

TEST_F(BriefAreas, ThirtyFiveGoodsGivePricedOnesFirstThenTheNewest) {
    Customer(45500);
    for (int i = 0; i < 35; ++i) {
        const std::string id = std::to_string(45600 + i);
        const bool priced = i % 4 == 0;  // 9 of them, all entered long ago
        Exec("INSERT INTO TOWARY (ID, NAZWA, SKROTNAZWY, USUNIETY, ARC) VALUES (" + id + ", 'Towar " +
             std::to_string(100 + i) + "', 'T', 0, 0)");
        Exec(
            "INSERT INTO KONTRAHENTTOWARY (ID, IDKONTRAHENTA, IDTOWARU, CENAK, RABATPROCK, ILOSCK, DATADOD, USUNIETY) "
            "VALUES (" +
            id + ", 45500, " + id + ", " + (priced ? "10" : "0") + ", 0, 0, " +
            (priced ? "'2020-01-01'" : "CAST('2026-01-01' AS DATE) + " + std::to_string(i)) + ", 0)");
    }
    BriefParams params;
    BriefAnswer answer = Brief(Operator(104), AreaArgs(45500, "\"towary\""));
    ASSERT_TRUE(answer.ok) << answer.error;
    const TlkJSONobject* area = answer.Area("towary");
    EXPECT_EQ("35", JsonField(area, "stats/Łącznie/Przypisanych towarów"));
    EXPECT_EQ("9", JsonField(area, "stats/Łącznie/Z ceną indywidualną"));
    // Short area: 10 items, 5 priced by name, then the 5 newest others.
    EXPECT_EQ("Towar 100|Towar 104|Towar 108|Towar 112|Towar 116|Towar 134|Towar 133|Towar 131|Towar 130|Towar 129",
              ItemField(area, "product"));
}

TEST_F(BriefAreas, ServiceFollowsTheInstallationAndDeviceRights) {
    BriefParams params;
    BriefAnswer installations = Brief(WithRights(101, {"se18"}), AreaArgs(kOmega, "\"serwis\""));
    ASSERT_TRUE(installations.ok) << installations.error;
    const TlkJSONobject* area = installations.Area("serwis");
    EXPECT_EQ("kind,name,state,next_service,last_service,link", Columns(area));
    EXPECT_EQ("Typ instalacji", JsonField(area, "columns/2/label"));
    EXPECT_EQ("instalacja", ItemField(area, "kind"));
    EXPECT_EQ("Kocioł gazowy", ItemField(area, "state"));
    // Only the visit without a device counts: 2025-06-01, a year ago.
    EXPECT_EQ("2025-06-01 (445 dni temu)", JsonField(area, "stats/Stan na dziś/Ostatni serwis"));
    EXPECT_EQ("0", JsonField(area, "stats/Ostatnie 90 dni/Wykonanych serwisów"));
    EXPECT_EQ("1", JsonField(area, "stats/Rok temu (te same 90 dni)/Wykonanych serwisów"));
    EXPECT_EQ("1", JsonField(area, "stats/Stan na dziś/Instalacji"));
    EXPECT_EQ(nullptr, JsonAt(area, "stats/Stan na dziś/Urządzeń"));
    EXPECT_EQ("Przeglądy po terminie = 1 (alarm)", Alerts(area));

    BriefAnswer both = Brief(WithRights(101, {"se18", "se23"}), AreaArgs(kOmega, "\"serwis\""));
    area = both.Area("serwis");
    EXPECT_EQ("kind,name,product,serial,installation,state,next_service,last_service,link", Columns(area));
    EXPECT_EQ("urządzenie", ItemField(area, "kind"));
    EXPECT_EQ("2026-07-15 (36 dni temu)", JsonField(area, "stats/Stan na dziś/Ostatni serwis"));
    EXPECT_EQ("1", JsonField(area, "stats/Ostatnie 90 dni/Wykonanych serwisów"));
    EXPECT_EQ("Przeglądy po terminie = 1 (alarm)|Przeglądy w najbliższych 30 dniach = 1 (uwaga)", Alerts(area));

    // Without either right the area is unavailable, with no reason.
    const std::string unavailable = Brief(WithRights(101, {}), AreaArgs(kOmega, "\"all\"")).Unavailable();
    EXPECT_NE(std::string::npos, ("|" + unavailable + "|").find("|serwis|")) << unavailable;
}

TEST_F(BriefAreas, ReservationsAttachmentsAndRelatedCustomers) {
    BriefParams params;
    BriefAnswer admin = Brief(Operator(104), AreaArgs(kOmega, "\"rezerwacje\",\"zalaczniki\""));
    // The cancelled reservation is neither coming nor open, but is listed among the recent.
    EXPECT_EQ("1", JsonField(admin.Area("rezerwacje"), "stats/Stan na dziś/Trwające i nadchodzące"));
    EXPECT_EQ("zatwierdzona|anulowana|nie zatwierdzona", ItemField(admin.Area("rezerwacje"), "status"));
    // umowa.pdf hangs on the customer and on its task: once, as "kontrahent".
    const TlkJSONobject* files = admin.Area("zalaczniki");
    EXPECT_EQ("faktura.pdf|umowa.pdf|notatka.txt|plan.pdf|stara [kopia].pdf|projekt.dwg", ItemField(files, "name"));
    EXPECT_EQ("kontrahent|kontrahent|zadanie|projekt|kontrahent|projekt", ItemField(files, "attached_to"));
    EXPECT_EQ("[stara (kopia).pdf](orvix://48/40974)", JsonField(files, "items/4/link"));
    EXPECT_EQ("6", JsonField(files, "stats/Łącznie/Załączników"));
    // Without "a26" only the operator's own; with it all.
    BriefAnswer own = Brief(WithRights(101, {}), AreaArgs(kOmega, "\"zalaczniki\""));
    EXPECT_EQ("faktura.pdf|umowa.pdf|plan.pdf|stara [kopia].pdf|projekt.dwg",
              ItemField(own.Area("zalaczniki"), "name"));
    EXPECT_EQ("{\n  \"kontrahent\": 3,\n  \"projekt\": 2\n}",
              JsonField(own.Area("zalaczniki"), "stats/Łącznie wg obiektu"));
    BriefAnswer all = Brief(WithRights(101, {"a26"}), AreaArgs(kOmega, "\"zalaczniki\""));
    EXPECT_EQ("6", JsonField(all.Area("zalaczniki"), "stats/Łącznie/Załączników"));

    // 40005 is linked to the customer but is C's: with "k30" A sees only 40004.
    BriefAnswer related = Brief(WithRights(101, {"k30"}), AreaArgs(kOmega, "\"powiazani\""));
    EXPECT_EQ("PARTNER [A]", ItemField(related.Area("powiazani"), "name"));
    EXPECT_EQ("[PARTNER (A)](orvix://25/40004)", ItemField(related.Area("powiazani"), "link"));
    EXPECT_EQ("1", JsonField(related.Area("powiazani"), "stats/Łącznie/Powiązanych kontrahentów"));
    EXPECT_EQ("2", JsonField(Brief(Operator(104), AreaArgs(kOmega, "\"powiazani\"")).Area("powiazani"),
                             "stats/Łącznie/Powiązanych kontrahentów"));
}

TEST_F(BriefAreas, AdditionalFieldsThroughTheCustomerView) {
    BriefParams params;
    // No view of this system flags a column: nothing is read.
    BriefAnswer plain = Brief(Operator(104), AreaArgs(kOmega, "\"pola_dodatkowe\""));
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ("0", JsonField(plain.Area("pola_dodatkowe"), "stats/Łącznie/Pól dostępnych"));
    EXPECT_EQ("0", JsonField(plain.Area("pola_dodatkowe"), "stats/Łącznie/Pól wypełnionych"));
    EXPECT_EQ("", ItemField(plain.Area("pola_dodatkowe"), "label"));

    // A registry of test views whose customer view flags three columns; LICZBAFAKTUR needs "f25".
    TAIDataViewRegistry views;
    RegisterTestViews(views);
    TAIDataView* customers = views.FindView("kontrahenci");
    for (const char* key : {"MIASTO", "UWAGI", "LICZBAFAKTUR"}) customers->FindColumn(key)->additional_field = true;
    struct Case {
        IKontekstOperatoraPtr context;
        const char* available;
        const char* labels;
        const char* values;
    };
    const Case cases[] = {
        {Operator(104), "3", "Miasto|Liczba faktur", "WARSZAWA|5"},
        {WithRights(101, {}), "2", "Miasto", "WARSZAWA"},
    };
    for (const auto& c : cases) {
        BriefAnswer answer = Brief(c.context, AreaArgs(kOmega, "\"pola_dodatkowe\""), &views);
        ASSERT_TRUE(answer.ok) << answer.error;
        const TlkJSONobject* area = answer.Area("pola_dodatkowe");
        ASSERT_NE(nullptr, area) << answer.Unavailable();
        EXPECT_EQ(c.available, JsonField(area, "stats/Łącznie/Pól dostępnych"));
        EXPECT_EQ(c.labels, ItemField(area, "label"));
        EXPECT_EQ(c.values, ItemField(area, "value"));
        EXPECT_EQ("label,value", Columns(area));
    }
    // Without the view the area is unavailable, with no reason.
    TAIDataViewRegistry empty;
    const std::string unavailable = Brief(Operator(104), AreaArgs(kOmega, "\"all\""), &empty).Unavailable();
    EXPECT_EQ("pola_dodatkowe", unavailable) << unavailable;
}

TEST_F(BriefAreas, ACustomerWithNothingAndItsOwnHeadOffice) {
    BriefParams params;
    // 40007 has no rows and is its own head office.
    BriefAnswer answer = Brief(Operator(104), AreaArgs(40007, "\"all\""));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ("", JsonField(&answer.Result(), "object/created"));
    EXPECT_EQ(nullptr, JsonAt(&answer.Result(), "object/address"));
    const TlkJSONobject* structure = answer.Area("struktura");
    EXPECT_EQ("", ItemField(structure, "name"));
    EXPECT_EQ("0", JsonField(structure, "stats/Łącznie/Filii"));
    const TlkJSONobject* mail = answer.Area("korespondencja");
    EXPECT_EQ("", Alerts(mail));
    EXPECT_EQ("{\n  \"Ostatni kontakt\": \"brak jakiejkolwiek korespondencji\"\n}",
              JsonField(mail, "stats/Stan na dziś"));
    EXPECT_EQ("0 min", JsonField(mail, "stats/Łącznie/Czas"));
    EXPECT_EQ("0", JsonField(mail, "stats/Ostatnie 90 dni/Kontaktów"));
    EXPECT_EQ("{}", JsonField(mail, "stats/Zmiana wobec poprzedniego okresu"));
    EXPECT_EQ(nullptr, JsonAt(mail, "stats/Uwaga o jakości danych"));
    const TlkJSONobject* orders = answer.Area("zamowienia");
    EXPECT_EQ("", Alerts(orders));
    EXPECT_EQ("0", JsonField(orders, "stats/Stan na dziś/Oferty bez decyzji"));
    EXPECT_EQ(nullptr, JsonAt(orders, "stats/Łącznie/Skuteczność ofert (zaakceptowane wśród rozstrzygniętych)"));
    EXPECT_EQ("0,00 zł", JsonField(orders, "stats/Ostatnie 90 dni/Wartość przyjętych"));
    EXPECT_EQ("{}", JsonField(orders, "stats/Zmiana rok do roku"));
    EXPECT_EQ("0 min", JsonField(answer.Area("prace"), "stats/Łącznie/Czas pracy"));
    EXPECT_EQ("brak wpłat", JsonField(answer.Area("wplaty"), "stats/Stan na dziś/Ostatnia wpłata od kontrahenta"));
}

TEST_F(BriefAreas, CorrespondenceTrendsAndRemarks) {
    BriefParams params;
    // 45700: 12 entries in the previous window, 5 in the last, the newest incoming today.
    Customer(45700);
    int id = 45710;
    for (int i = 0; i < 12; ++i) Entry(45700, id++, "2026-03-" + std::to_string(10 + i) + " 10:00", i % 2, 5);
    for (int i = 0; i < 4; ++i) Entry(45700, id++, "2026-07-0" + std::to_string(1 + i) + " 10:00", 0, 5);
    Entry(45700, id++, "2026-08-20 08:00", 1, 5);
    BriefAnswer answer = Brief(Operator(104), AreaArgs(45700, "\"korespondencja\""));
    ASSERT_TRUE(answer.ok) << answer.error;
    const TlkJSONobject* area = answer.Area("korespondencja");
    EXPECT_EQ("Wyraźny spadek liczby kontaktów wobec poprzedniego okresu = 5 wobec 12 (-58%) (uwaga)", Alerts(area));
    EXPECT_EQ("napisał klient - ruch po naszej stronie", JsonField(area, "stats/Stan na dziś/Ostatnia wiadomość"));
    EXPECT_EQ("0", JsonField(area, "stats/Stan na dziś/Dni od ostatniego kontaktu"));
    EXPECT_EQ("-58%", JsonField(area, "stats/Zmiana wobec poprzedniego okresu/Kontaktów"));
    EXPECT_EQ("25 min", JsonField(area, "stats/Ostatnie 90 dni/Czas"));
    EXPECT_EQ(nullptr, JsonAt(area, "stats/Uwaga o jakości danych"));

    // 45800: ten outgoing entries without time, months ago.
    Customer(45800);
    for (int i = 0; i < 10; ++i) Entry(45800, id++, "2026-04-" + std::to_string(10 + i) + " 10:00", 0, 0);
    answer = Brief(Operator(104), AreaArgs(45800, "\"korespondencja\""));
    area = answer.Area("korespondencja");
    EXPECT_EQ(
        "Brak kontaktu dłużej niż 30 dni = 123 dni (uwaga)|Wyraźny spadek liczby kontaktów wobec poprzedniego "
        "okresu = 0 wobec 10 (-100%) (uwaga)",
        Alerts(area));
    EXPECT_EQ("pisaliśmy my - czekamy na klienta", JsonField(area, "stats/Stan na dziś/Ostatnia wiadomość"));
    EXPECT_EQ(
        "rejestrowana jest wyłącznie korespondencja wychodząca, brak przychodzących nie oznacza braku reakcji "
        "klienta; czas kontaktów nie jest w tym wdrożeniu uzupełniany",
        JsonField(area, "stats/Uwaga o jakości danych"));

    // The seeded customer: a quote cut at its "napisał(a):" line, "----- Original" kept, a subject
    // stored as UTF-8 decoded before it labels the link.
    answer = Brief(Operator(104), AreaArgs(kOmega, "\"korespondencja\""));
    area = answer.Area("korespondencja");
    EXPECT_EQ("Dzień dobry, proszę o ofertę na dwie pompy.|----- Original Message ----- potwierdzamy zamówienie||",
              ItemField(area, "text"));
    EXPECT_EQ("[Zamówienie pompy](orvix://27/41011)", JsonField(area, "items/1/link"));
    EXPECT_EQ("[otwórz](orvix://27/41013)", JsonField(area, "items/3/link"));
    EXPECT_EQ("Z/40/9", JsonField(area, "items/0/task"));
    EXPECT_EQ("orvix://46/0?action=add&IDKONTRAHENTA=40001&IDKORESPONDENCJADZIENNIKROOT=41011&INFO=TEMAT",
              JsonField(area, "items/1/task_add"));
    // No content text when the length is 0: neither the field nor its column.
    BriefParams no_text({{"C_KNF_AI_BRIEF_TRESC", "0"}});
    answer = Brief(Operator(104), AreaArgs(kOmega, "\"korespondencja\""));
    EXPECT_EQ("|||", ItemField(answer.Area("korespondencja"), "text"));
    EXPECT_EQ(std::string::npos, Columns(answer.Area("korespondencja")).find("text"));
}

TEST_F(BriefAreas, TasksOrderAndTheDeadlineRemark) {
    BriefParams params;
    // 45900: eight tasks, three with a deadline, one of them put off.
    Customer(45900);
    Task(45900, 45901, "2026-08-01", "");
    Task(45900, 45902, "2026-08-02", "2026-09-30");
    Task(45900, 45903, "2026-08-03", "2026-08-25");
    Task(45900, 45904, "2026-08-04", "2026-08-01", 0, 3);
    Task(45900, 45905, "2026-08-05", "");
    Task(45900, 45906, "2026-08-06", "", 100);
    Task(45900, 45907, "2026-08-07", "");
    Task(45900, 45908, "2026-08-08", "");
    BriefAnswer answer = Brief(Operator(104), AreaArgs(45900, "\"zadania\""));
    ASSERT_TRUE(answer.ok) << answer.error;
    const TlkJSONobject* area = answer.Area("zadania");
    EXPECT_EQ(
        "termin ma tylko 3 z 8 zadań, więc liczba zadań po terminie jest słabą przesłanką; czas pracy nie jest w "
        "tym wdrożeniu uzupełniany",
        JsonField(area, "stats/Uwaga o jakości danych"));
    // The put-off task is neither open nor overdue nor among the open items.
    EXPECT_EQ("6", JsonField(area, "stats/Stan na dziś/Otwartych"));
    EXPECT_EQ("1", JsonField(area, "stats/Stan na dziś/Odłożonych"));
    EXPECT_EQ("0", JsonField(area, "stats/Stan na dziś/Po terminie"));
    EXPECT_EQ("Zadania z terminem w najbliższych 30 dniach = 1 (uwaga)", Alerts(area));
    // Open by deadline, those without one last (by the database's order among equals), then the
    // newest of the others.
    const std::string numbers = ItemField(area, "number");
    EXPECT_EQ(0u, numbers.find("T/45903|T/45902|")) << numbers;
    EXPECT_NE(std::string::npos, numbers.find("T/45906")) << numbers;
    EXPECT_EQ(8u, static_cast<size_t>(std::count(numbers.begin(), numbers.end(), '|') + 1));
    EXPECT_EQ("do 2026-08-25 (za 5 dni)", JsonField(area, "items/0/planned"));
}

}  // namespace
}  // namespace orvix::testing
