// The engine's task, order and order-line record queries on a real embedded database, and the
// display texts computed from their rows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/db/Statement.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "printouts/RecordQueries.h"
#include "printouts/WydrukiDM.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "service/config/StaleSQLU.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/RecordSeed.h"
#include "tests/support/TempDir.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::testing::ExecSql;

namespace {

std::map<std::string, std::string> AsMap(const CalcFields& fields) {
    std::map<std::string, std::string> m;
    for (const auto& [name, value] : fields) m[name] = value;
    return m;
}

class RecordQueries : public orvix::testing::EmbeddedDatabaseTest {
protected:
    void SetUp() override {
        EmbeddedDatabaseTest::SetUp();
        Seed();
    }
    std::unique_ptr<TWydrukiDM> Engine() {
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        return std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
    }
    void Sql(const std::string& sql) { ExecSql(DB(), sql); }
    void Seed() {
        orvix::testing::SeedTaskRecords([this](const std::string& sql) { Sql(sql); });
    }
    std::unique_ptr<TParametry> params_;
    test::TempDir dir_{"orvix-recq"};
};

TEST(RecordQueryTexts, StageMarkerIsReplacedEverywhereAndTheKeyLineEnds) {
    std::string sql = ZadanieSQL("IE.NAZWA || '/' || IES1.NAZWA");
    EXPECT_EQ(std::string::npos, sql.find("_C_KNF_PROJEKTY_ETAP_KOLUMNA"));
    EXPECT_NE(std::string::npos, sql.find("IE.NAZWA || '/' || IES1.NAZWA ETAP"));
    EXPECT_TRUE(sql.ends_with("\nWHERE Z.ID = :aID"));
    EXPECT_TRUE(ZamHeadSQL().ends_with("\nWHERE ZH.ID = :aID"));
    EXPECT_NE(std::string::npos, ZamDetailSQL().find(":IDHEAD"));
}

TEST(RecordQueryTexts, JoinTakesTheSeparatorOnlyBetweenTwoTexts) {
    struct Case {
        const char *a, *b, *expected;
    } cases[] = {{"", "", ""}, {"x", "", "x"}, {"", "y", "y"}, {"x", "y", "x, y"}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, JoinNonEmpty(c.a, c.b, ", ")) << c.a << "|" << c.b;
}

TEST_F(RecordQueries, TaskRowCarriesItsJoinsAndComputedTexts) {
    Sql("INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) VALUES "
        "('C_KNF_PROJEKTY_ETAP_KOLUMNA', -1, -1, 'I.NUMERSTR || '' '' || ies1.NAZWA')");
    auto dm = Engine();
    db::Statement& q = dm->ZadanieSRQ();
    EXPECT_NE(std::string::npos, q.SQL().find("I.NUMERSTR || ' ' || ies1.NAZWA ETAP"));
    q.ParamByName("aID").SetInteger(70);
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ("P/1 Montaz", q.FieldByName("ETAP").AsString());
    EXPECT_EQ(10, q.FieldByName("IDZLECENIOBIORCY").AsInteger());  // the first executor row
    EXPECT_EQ("70_10", q.FieldByName("IDZADANIEOPERATORA").AsString());
    EXPECT_EQ("Jan Nowak", q.FieldByName("zleceniobiorca").AsString());
    EXPECT_EQ("Ewa Lis", q.FieldByName("zleceniodawca").AsString());
    EXPECT_EQ("Adam Kot", q.FieldByName("kmanager").AsString());
    EXPECT_EQ("a@b.pl", q.FieldByName("AEMAIL").AsString());
    EXPECT_DOUBLE_EQ(25, q.FieldByName("EFEKTYWNOSC").AsDouble());
    EXPECT_EQ("Serwis", q.FieldByName("RODZAJZADANIA").AsString());
    EXPECT_EQ("SN2", q.FieldByName("URZADZENIENRSER2").AsString());

    auto f = AsMap(ZadanieCalcFields(q));
    EXPECT_EQ("3 dni", f["CZASTRWANIA"]);
    EXPECT_EQ("Polna 3, 30-002 Krakow malopolskie", f["MIAdres"]);
    EXPECT_EQ("12 888, kom. 601", f["MITelefony"]);
    EXPECT_EQ("Piotr Sowa 444,555", f["InsDaneKontaktowe"]);
    EXPECT_EQ("14 333, kom. 700", f["ATelefony_C"]);
    EXPECT_EQ("Krotka 1, 33-100 Tarnow", f["AAdres_C"]);
    EXPECT_EQ("12 111/222, kom. 600", f["KTelefony_C"]);
    EXPECT_EQ("Dluga 5/7, 30-001 Krakow", f["KAdres_C"]);
    EXPECT_EQ("krotko", f["UWAGISKROT"]);
    EXPECT_EQ(TaskStateText(1), f["STATUSSTR"]);
    EXPECT_EQ("Wysoki", f["PRIORYTETSTR"]);
    EXPECT_EQ(PaymentFormText(1), f["FORMAPLATNOSCISTR"]);
    ASSERT_FALSE(f["FORMAPLATNOSCISTR"].empty());

    // The second executor makes a second row.
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ("70_12", q.FieldByName("IDZADANIEOPERATORA").AsString());
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.Close();
    // The same text is not set again: the statement stays prepared as it was.
    EXPECT_EQ(&q, &dm->ZadanieSRQ());
    EXPECT_TRUE(q.Prepared());
}

TEST_F(RecordQueries, TaskWithoutJoinsGivesEmptyTextsAndOneWithoutExecutorNoRow) {
    auto dm = Engine();
    db::Statement& q = dm->ZadanieSRQ();
    EXPECT_NE(std::string::npos, q.SQL().find("IES1.NAZWA ETAP"));  // the setting's default
    q.ParamByName("aID").SetInteger(72);
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ("", q.FieldByName("AEMAIL").AsString());
    EXPECT_DOUBLE_EQ(0, q.FieldByName("EFEKTYWNOSC").AsDouble());
    EXPECT_EQ(0, q.FieldByName("FAKTTIMER").AsInteger());
    for (const auto& [name, value] : ZadanieCalcFields(q)) {
        if (name == "STATUSSTR" || name == "PRIORYTETSTR" || name == "FORMAPLATNOSCISTR") continue;
        EXPECT_EQ("", value) << name;
    }
    q.Close();
    q.ParamByName("aID").SetInteger(73);
    q.ExecQuery();
    EXPECT_TRUE(q.Eof());
    q.Close();
}

TEST_F(RecordQueries, DurationAndShortNotesAtTheirLimits) {
    struct Case {
        const char *start, *end;
        const char* czas;
        int uwagi_len;
        std::string uwagi;
    } cases[] = {
        {"2026-03-03 15:00:00", "2026-03-05 09:00:00", "3 dni", 1000, std::string(1000, 'a')},
        {"2026-03-03 15:00:00", "2026-03-04 00:00:00", "", 1001, std::string(1000, 'a') + "..."},
        {"2026-03-03 15:00:00", "2026-03-04 00:00:01", "2 dni", 0, ""},
        {"2026-03-03 08:00:00", "2026-03-06 00:00:00", "3 dni", 1, "a"},
        {"2026-03-05 08:00:00", "2026-03-03 00:00:00", "", 0, ""},
    };
    auto dm = Engine();
    for (const auto& c : cases) {
        Sql(std::string("UPDATE ZADANIA SET TERMINROZPOCZECIA = '") + c.start + "', TERMINZAKONCZENIA = '" + c.end +
            "', UWAGI = '" + std::string(c.uwagi_len, 'a') + "' WHERE ID = 70");
        db::Statement& q = dm->ZadanieSRQ();
        q.ParamByName("aID").SetInteger(70);
        q.ExecQuery();
        ASSERT_FALSE(q.Eof());
        auto f = AsMap(ZadanieCalcFields(q));
        EXPECT_EQ(c.czas, f["CZASTRWANIA"]) << c.start << " .. " << c.end;
        EXPECT_EQ(c.uwagi, f["UWAGISKROT"]) << c.uwagi_len;
        q.Close();  // read committed: the next case reads the next update
    }
}

TEST_F(RecordQueries, OrderHeadAndLines) {
    orvix::testing::SeedOrderRecords([this](const std::string& sql) { Sql(sql); });
    auto dm = Engine();
    db::Statement& h = dm->ZamHeadSRQ();
    h.ParamByName("aID").SetInteger(90);
    h.ExecQuery();
    ASSERT_FALSE(h.Eof());
    EXPECT_DOUBLE_EQ(105, h.FieldByName("ZAMOWIENIE_NETTO_PLN").AsDouble());
    EXPECT_DOUBLE_EQ(128, h.FieldByName("ZAMOWIENIE_BRUTTO_PLN").AsDouble());
    // Only lines neither deleted, cancelled nor archived (91, 92), each rounded:
    // 2 x 0.125 = 0.25 and 3 x 0.125 = 0.375 -> 0.38.
    EXPECT_NEAR(0.63, h.FieldByName("ZAMOWIENIE_WAGA").AsDouble(), 1e-9);
    EXPECT_EQ("17", h.FieldByName("FAKTURA_NUMER_STR").AsString());
    EXPECT_EQ("orvix://52/90", h.FieldByName("ZAMOWIENIE_LINK").AsString());
    EXPECT_EQ("Adam Kot", h.FieldByName("KONTRAHENT_PROWADZACY").AsString());
    EXPECT_EQ("Krakow", h.FieldByName("ODBIORCA_MIASTO").AsString());
    EXPECT_EQ("Polska", h.FieldByName("SPEDYCJA_KRAJ").AsString());
    EXPECT_EQ("a@b.pl", h.FieldByName("OSOBAODBIERAJACA_EMAIL").AsString());
    EXPECT_EQ("Jan Nowak", h.FieldByName("OPERATOR").AsString());
    EXPECT_EQ("Montaz", h.FieldByName("ETAP_NAZWA").AsString());
    EXPECT_EQ("P/1", h.FieldByName("PROJEKT_NUMER").AsString());
    EXPECT_EQ("Krakow", h.FieldByName("MIESCJEINSTALACJI_MIASTO").AsString());
    auto f = AsMap(ZamHeadCalcFields(h));
    EXPECT_EQ(OfferStateText(1), f["ZAMOWIENIE_STATUSSTR"]);
    EXPECT_EQ(ServiceOrderStateText(1), f["ZAMOWIENIE_STANSTR"]);
    EXPECT_EQ("Niski", f["ZAMOWIENIE_PRIORYTETSTR"]);
    EXPECT_EQ(PaymentFormText(1), f["ZAMOWIENIE_FORMAPLATNOSCI"]);
    EXPECT_EQ("Kobieta", f["OSOBAODBIERAJACA_PLECSTR"]);
    EXPECT_EQ(DeliveryMethodText(1), f["SPEDYCJA_TRANSPORT"]);
    EXPECT_EQ(FormatPhoneLine("14", "333", "", "", "700", ", "), f["OSOBAODBIERAJACA_TELEFON"]);
    EXPECT_NE(std::string::npos, f["OSOBAODBIERAJACA_TELEFON"].find("333"));
    h.Close();

    db::Statement& d = dm->ZamDetailSRQ();
    d.ParamByName("IDHEAD").SetInteger(90);
    d.ExecQuery();
    struct Want {
        int lp;
        double wartosc, waga;
        int integer;
    } want[] = {{1, 2.07, 0.38, 3}, {2, 1.38, 0.25, 2}, {5, 7.59, 1.38, 11}};  // 95: archived, listed
    for (const auto& w : want) {
        ASSERT_FALSE(d.Eof()) << w.lp;
        EXPECT_EQ(w.lp, d.FieldByName("POZYCJA_LP").AsInteger());
        EXPECT_NEAR(0.69, d.FieldByName("POZYCJA_CENANETTO_PLN").AsDouble(), 1e-9);  // 0.6875 rounded
        EXPECT_NEAR(w.wartosc, d.FieldByName("POZYCJA_WARTOSCNETTO_PLN").AsDouble(), 1e-9) << w.lp;
        EXPECT_NEAR(w.waga, d.FieldByName("POZYCJA_WAGA").AsDouble(), 1e-9) << w.lp;
        EXPECT_EQ(w.integer, d.FieldByName("POZYCJA_ILOSC_INTEGER").AsInteger());
        EXPECT_EQ("szt", d.FieldByName("POZYCJA_JM").AsString());
        EXPECT_EQ("SN1", d.FieldByName("URZADZENIE_NRSERYJNY1").AsString());
        d.Next();
    }
    EXPECT_TRUE(d.Eof());
    d.Close();
}

TEST_F(RecordQueries, TextsOfTheRowsForTheTextFunctions) {
    auto dm = Engine();
    // Task: columns and calculated fields by name in any case; unknown names are not found.
    db::Statement& q = dm->ZadanieSRQ();
    q.ParamByName("aID").SetInteger(70);
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    RecordTexts task = ZadanieTexts(q);
    q.Close();
    AnsiString text;
    ASSERT_TRUE(task.Find("CzasTrwania", text));
    EXPECT_EQ("3 dni", text);
    ASSERT_TRUE(task.Find("kontrahent", text));
    EXPECT_EQ("ACME", text);
    ASSERT_TRUE(task.Find("KAdres_C", text));
    EXPECT_EQ("Dluga 5/7, 30-001 Krakow", text);
    EXPECT_FALSE(task.Find("NIEMA", text));

    // Order: the acceptance date shows empty before 1990.
    Sql("INSERT INTO ZAMHEAD (ID, IDKONTRAHENTA, STATUS, IDODBIORCY) VALUES (96, 20, 2, 31)");
    Sql("INSERT INTO TOWARY (ID, NAZWA) VALUES (97, 'Rura')");
    Sql("INSERT INTO ZAMDETAIL (ID, IDHEAD, IDTOWARU, LP, ILOSC, ILOSCDOSTEPNA, USUNIETY, ANULOWANY) "
        "VALUES (98, 96, 97, 1, 3, 1.25, 0, 0)");
    struct DateCase {
        const char* name;
        const char* value;  // SQL literal
        std::string shown;
    };
    const DateCase kDates[] = {
        {"no date", "NULL", ""},
        {"placeholder", "'1899-12-30'", ""},
        {"last moment of 1989", "'1989-12-31 23:59:59'", ""},
        {"first day of 1990", "'1990-01-01'", DateTimeToStr(EncodeDate(1990, 1, 1))},
        {"a day with a time", "'2026-03-05 09:30:00'", DateTimeToStr(EncodeDate(2026, 3, 5) + 9.5 / 24)},
    };
    for (const auto& c : kDates) {
        SCOPED_TRACE(c.name);
        Sql(std::string("UPDATE ZAMHEAD SET DATAPRZYJECIA = ") + c.value + " WHERE ID = 96");
        db::Statement& h = dm->ZamHeadSRQ();
        h.ParamByName("aID").SetInteger(96);
        h.ExecQuery();
        ASSERT_FALSE(h.Eof());
        RecordTexts head = ZamHeadTexts(h);
        h.Close();
        ASSERT_TRUE(head.Find("ZAMOWIENIE_DATAPRZYJECIA", text));
        EXPECT_EQ(c.shown, text);
        ASSERT_TRUE(head.Find("zamowienie_statusstr", text));
        EXPECT_EQ(OfferStateText(2), text);
        ASSERT_TRUE(head.Find("KONTRAHENT_SKROTNAZWY", text));
        EXPECT_EQ("ACME", text);
    }

    // Lines: the three quantities in the configured format, the other numbers as they are.
    struct FormatCase {
        const char* format;
        const char* ilosc;
        const char* dostepna;
        const char* pozostala;
    };
    const FormatCase kFormats[] = {
        {",0.0000", "3,0000", "1,2500", "1,7500"},
        {"0", "3", "1", "2"},
        {"", "3", "1,25", "1,75"},
    };
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.format);
        db::Statement& d = dm->ZamDetailSRQ();
        d.ParamByName("IDHEAD").SetInteger(96);
        d.ExecQuery();
        ASSERT_FALSE(d.Eof());
        RecordTexts line = ZamDetailTexts(d, c.format);
        d.Close();
        ASSERT_TRUE(line.Find("POZYCJA_ILOSC", text));
        EXPECT_EQ(c.ilosc, text);
        ASSERT_TRUE(line.Find("POZYCJA_ILOSCDOSTEPNA", text));
        EXPECT_EQ(c.dostepna, text);
        ASSERT_TRUE(line.Find("POZYCJA_ILOSCPOZOSTALA", text));
        EXPECT_EQ(c.pozostala, text);
        ASSERT_TRUE(line.Find("POZYCJA_ILOSC_INTEGER", text));
        EXPECT_EQ("3", text);
        ASSERT_TRUE(line.Find("TOWAR_PELNANAZWA", text));
        EXPECT_EQ("Rura", text);
    }
}

}  // namespace
