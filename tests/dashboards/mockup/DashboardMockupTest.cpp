// Mock-ups: fake values by column class, stable within one mock-up and different with another
// salt, table and text masking, the leak check, and whole mock-up pages on a Firebird database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>

#include "dashboards/mockup/DashboardMockup.h"
#include "dashboards/page/DashboardOffline.h"
#include "json/uLkJSON.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/dashboards/OfflineTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using namespace offline_test;

// The masking calls work on Windows-1250 bytes, while the literals here are UTF-8, so text with
// Polish letters is converted on the way in and back again before it is compared.
std::string MockAnsi(const char* utf8) { return Utf8ToWin1250(utf8); }
std::string MockUtf8(const std::string& ansi) { return Win1250ToUtf8(ansi); }

TEST(DashMockup, FakesByColumnClass) {
    // The first argument lists columns to keep, the second switches the scaling of numbers, the
    // third is the salt. The blanks around "a" and "b" are deliberate: the kept cases below ask
    // for "a" and " B ", so names must match after trimming and whatever their case.
    TDashMockup m(" a , b ", false, "sol");
    const std::string email = m.MaskValue("jan.kowalski@alfa.pl", "EMAIL");
    EXPECT_TRUE(std::regex_match(email, std::regex("[a-z]+\\.[a-z]+@example\\.com"))) << email;

    const std::string phone = m.MaskValue("+48 600-100-200", "TELEFON_KOM");
    // The fake keeps the layout of the number: "+48 600-100-200" has 15 characters, and the fake
    // must have 15 too, with the plus, the blank and the dashes in the same places.
    ASSERT_EQ(15u, phone.size()) << phone;
    EXPECT_NE("+48 600-100-200", phone);
    EXPECT_TRUE(std::regex_match(phone, std::regex("\\+[0-9]{2} [0-9]{3}-[0-9]{3}-[0-9]{3}"))) << phone;

    struct Kept {
        const char* column;
        const char* value;
    };
    // Each pair must come back unchanged, for different reasons: STATUS is kept by its column
    // name, "a" and " B " by the keep list, then come a blank value, one of digits and a dash
    // only, and a phone column holding no digits at all.
    for (const Kept k : {Kept{"STATUS", "Nowy klient"}, Kept{"a", "Alfa Serwis"}, Kept{" B ", "Beta Handel"},
                         Kept{"KLIENT", "   "}, Kept{"KLIENT", "12-345"}, Kept{"TELEFON", "brak"}}) {
        SCOPED_TRACE(k.column);
        EXPECT_EQ(k.value, m.MaskValue(k.value, k.column));
    }

    const std::string real = MockAnsi("Dostawa części do serwisu w przyszłym tygodniu, po uzgodnieniu z klientem");
    const std::string text = MockUtf8(m.MaskValue(real, "OPIS"));
    // Lengths are measured in Windows-1250, where each Polish letter is one byte; in UTF-8 they
    // would depend on which letters the fake happens to use. The fake has to be 1 to 15 bytes
    // longer than the real text.
    EXPECT_GE(Utf8ToWin1250(text).size(), real.size() + 1) << text;
    EXPECT_LT(Utf8ToWin1250(text).size(), real.size() + 16) << text;
    EXPECT_EQ('.', text.back());
    // The text is UTF-8 by now, so a Polish capital starts with a byte of 0x80 or more, which
    // isupper cannot be relied on to recognise; such a first byte is accepted as well.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text[0])) || static_cast<unsigned char>(text[0]) >= 0x80)
        << text;

    // An unclassified column numbers its values in order of first appearance; a text the script
    // itself wrote in the definition stays.
    m.ScanDefinition("{\"title\":\"Zestawienie\",\"caption\":\"Inne\"}");
    EXPECT_EQ("Produkt 1", m.MaskValue("Pompa", "PRODUKT"));
    EXPECT_EQ("Produkt 2", m.MaskValue(MockAnsi("Zawór"), "PRODUKT"));
    EXPECT_EQ("Produkt 1", m.MaskValue("POMPA", "PRODUKT"));
    EXPECT_EQ("Inne", m.MaskValue("Inne", "PRODUKT"));
    // The count starts again for each column, and the label comes from the column name: trimmed,
    // underscore turned into a blank, first letter raised. So " kategoria_produktu " gives
    // "Kategoria produktu 1" although PRODUKT has already reached 2.
    EXPECT_EQ("Kategoria produktu 1", m.MaskValue("Hydraulika", " kategoria_produktu "));
    // A value met again under another column keeps its first fake.
    EXPECT_EQ(email, m.MaskValue("jan.kowalski@alfa.pl", "OPIEKUN"));

    for (const char* column : {"IMIENAZWISKO", "NAZWISKO", "IMIE", "MIASTO", "ULICA", "ADRES", "KONTRAHENT"}) {
        SCOPED_TRACE(column);
        // The column name is appended to make every value new to the mock-up. With one shared
        // value, the fake made for the first column would be returned for all the others, and
        // their own kinds of fake would go untested.
        const std::string fake = m.MaskValue(std::string("Wartość "_w) + column, column);
        EXPECT_NE(std::string("Wartość "_w) + column, fake);
        EXPECT_EQ(std::string::npos, fake.find("Wartość"_w));
    }
    EXPECT_TRUE(std::regex_match(MockUtf8(m.MaskValue("Kwiatowa 5", "ULICA")), std::regex("ul\\. .+ [0-9]{1,3}")));
    // ADRES_DOSTAWY only contains the word ADRES, and still gets a full address: street, number,
    // postal code and town. The value differs from the one above, since a repeated "Kwiatowa 5"
    // would return its street-only fake.
    EXPECT_TRUE(std::regex_match(MockUtf8(m.MaskValue("Kwiatowa 5, Opole", "ADRES_DOSTAWY")),
                                 std::regex("ul\\. .+ [0-9]{1,3}, [0-9]{2}-[0-9]{3} .+")));
}

TEST(DashMockup, OneFakePerValueWithinAMockupAnotherWithAnotherSalt) {
    TDashMockup a("", false, "pierwsza"), again("", false, "pierwsza"), b("", false, "druga");
    const std::string name = "Alfa Serwis Sp. z o.o.";
    const std::string fake = a.MaskValue(name, "KLIENT");
    EXPECT_EQ(fake, a.MaskValue(name, "NABYWCA"));
    EXPECT_EQ(fake, again.MaskValue(name, "KLIENT")) << "a choice depends only on the salt and its inputs";
    EXPECT_NE(fake, b.MaskValue(name, "KLIENT"));
    std::string found;
    // The lookup finds only values already masked and ignores case, so the lower-case spelling
    // leads to the fake made for the original one. An empty text is never found.
    EXPECT_TRUE(a.TryGetMasked("alfa serwis sp. z o.o.", found));
    EXPECT_EQ(fake, found);
    EXPECT_FALSE(a.TryGetMasked("", found));
    // Two values never share a fake.
    std::set<std::string> fakes;
    // Fakes are upper-cased before they enter the set, so two that differ only in case count as
    // one and the size falls below 300. This matters because lookups by value ignore case too.
    for (int i = 0; i < 300; ++i) fakes.insert(AnsiUpperCase(a.MaskValue("Klient " + std::to_string(i), "FIRMA")));
    EXPECT_EQ(300u, fakes.size());
}

TEST(DashMockup, NumbersScaleByOneFactorPerColumnAndCoordinatesMoveSlightly) {
    TDashMockup m("", true, "liczby");
    m.AddGeoColumn(" lat ");
    // The result for 1000 divided by 1000 gives the factor of column KWOTA, which the cases below
    // reuse. It has to lie between 0.7 and 1.3, and one factor for the whole column keeps the
    // proportions between its numbers.
    const double f1 = std::stod(m.MaskNumber("1000", "KWOTA")) / 1000;
    EXPECT_GE(f1, 0.7);
    EXPECT_LE(f1, 1.3);
    struct Case {
        const char* number;
        int decimals;
    };
    for (const Case c : {Case{"100.5", 1}, Case{"400.125", 3}, Case{"200", 0}, Case{"-12.25", 2}}) {
        SCOPED_TRACE(c.number);
        const std::string masked = m.MaskNumber(c.number, "KWOTA");
        const size_t dot = masked.find('.');
        // A masked number may have fewer decimals than the real one but not more: "100.5" allows
        // one place, and "200" allows none.
        EXPECT_LE(dot == std::string::npos ? 0 : static_cast<int>(masked.size() - dot - 1), c.decimals) << masked;
        // The tolerance is half a unit of the last decimal place, which is what rounding may cost:
        // 0.05 for "100.5" and 0.005 for "-12.25". The added 1e-9 absorbs floating-point error.
        EXPECT_NEAR(std::stod(c.number) * f1, std::stod(masked), 0.5 * std::pow(10.0, -c.decimals) + 1e-9);
    }
    // Scaling is on in this mock-up, yet these columns are exempt. The comparison is on the text,
    // so even the way the number is written must not change.
    for (const char* column : {"ID", "IDKLIENTA", "LP", "ROK", "STATUS", "MIESIAC"}) {
        SCOPED_TRACE(column);
        EXPECT_EQ("1234.5", m.MaskNumber("1234.5", column));
    }
    // Here scaling is off, so 1000 stays 1000, but a declared coordinate column is still moved.
    // The switch governs amounts only, and the loop below checks the same limit of 0.02 with it
    // off and on.
    TDashMockup off("", false, "liczby");
    off.AddGeoColumn("LNG");
    EXPECT_EQ("1000", off.MaskNumber("1000", "KWOTA"));
    for (const char* coordinate : {"52.2297", "21.0122", "0", "-73.9857"}) {
        SCOPED_TRACE(coordinate);
        EXPECT_LE(std::fabs(std::stod(off.MaskNumber(coordinate, "lng")) - std::stod(coordinate)), 0.02 + 1e-9);
        EXPECT_LE(std::fabs(std::stod(m.MaskNumber(coordinate, "LAT")) - std::stod(coordinate)), 0.02 + 1e-9);
    }
    EXPECT_EQ("", off.MaskNumber("", "LNG"));
}

TEST(DashMockup, TablesAndTexts) {
    TDashMockup m("", false, "tabele");
    // The second row has five cells for four columns on purpose: "Beta" stands past the last
    // column and so has no column name or type to go by.
    const std::string table =
        "{\"columns\":[{\"name\":\"KLIENT\",\"type\":\"text\"},{\"name\":\"DATA\",\"type\":\"date\"},"
        "{\"name\":\"PLIK\",\"type\":\"binary\"},{\"name\":\"KWOTA\",\"type\":\"number\"}],"
        "\"rows\":[[\"Alfa Serwis\",\"2026-01-10\",\"YmlueQ==\",10.5],[null,\"2026-02-11\",null,null,\"Beta\"]]}";
    const std::string out = MockupTableJson(m, table, "lista");
    std::string alfa, beta;
    ASSERT_TRUE(m.TryGetMasked("Alfa Serwis", alfa));
    ASSERT_TRUE(m.TryGetMasked("Beta", beta));
    // The whole text is compared, so the column list must stay exactly as it was. The customer
    // gets its fake, the date passes, the binary cell becomes null, 10.5 stays because scaling is
    // off, and the surplus "Beta" is numbered under the general label "Pozycja".
    EXPECT_EQ(
        "{\"columns\":[{\"name\":\"KLIENT\",\"type\":\"text\"},{\"name\":\"DATA\",\"type\":\"date\"},"
        "{\"name\":\"PLIK\",\"type\":\"binary\"},{\"name\":\"KWOTA\",\"type\":\"number\"}],"
        "\"rows\":[[" +
            JsonStr(alfa) + ",\"2026-01-10\",null,10.5],[null,\"2026-02-11\",null,null,\"Pozycja 1\"]]}",
        out);
    EXPECT_EQ("Pozycja 1", beta);
    // Blank input is not an error and gives an empty text, whereas valid JSON of another shape
    // raises a message naming the source.
    EXPECT_EQ("", MockupTableJson(m, "  ", "lista"));
    EXPECT_EQ("Makieta: dane źródła „lista” nie są tabelą (kolumny i wiersze) – makieta nie powstała.",
              Raised([&] { MockupTableJson(m, "[1,2]", "lista"); }));

    // Values become fakes; member names and other strings stay.
    EXPECT_EQ("{\"Alfa Serwis\": " + JsonStr(alfa) + ",\"x\":[" + JsonStr(alfa) + " , \"Gamma\"]}",
              m.MaskText("{\"Alfa Serwis\": \"Alfa Serwis\",\"x\":[\"alfa serwis\" , \"Gamma\"]}"));
}

TEST(DashMockup, LeakReportNamesRealValuesInScriptTexts) {
    TDashMockup m("", false, "przecieki");
    for (int i = 1; i <= 7; ++i) m.MaskValue("Klient numer " + std::to_string(i), "KLIENT");
    m.MaskValue("Abc", "KLIENT");  // three characters: never reported
    std::string fake;
    ASSERT_TRUE(m.TryGetMasked("Klient numer 1", fake));
    // A fake found in the definition is no leak; only the real values behind the fakes are
    // searched for. "Abc" stands in both arguments and is still passed over for its length.
    EXPECT_EQ("", m.LeakReport("{\"title\":" + JsonStr(fake) + ",\"t\":\"Abc\"}", "Abc"));
    EXPECT_EQ("\n• „Klient numer 1” – kolumna KLIENT, tytuł albo własne CSS / JS",
              MockUtf8(m.LeakReport("{}", "Raport dla Klient numer 1")));
    // The value occurs twice, each time inside a longer text, and is reported on one line. The
    // first argument is reported as the dashboard definition, the second as the title or custom
    // CSS / JS.
    EXPECT_EQ("\n• „Klient numer 2” – kolumna KLIENT, definicja pulpitu",
              MockUtf8(m.LeakReport("{\"text\":\"Dzwonić do Klient numer 2\",\"x\":\"Klient numer 2 pilnie\"}", "")));
    // All seven values leak, but the report lists five and sums up the rest, hence "i jeszcze 2"
    // at the end.
    std::string all;
    for (int i = 1; i <= 7; ++i) all += "Klient numer " + std::to_string(i) + "; ";
    EXPECT_EQ(
        "\n• „Klient numer 1” – kolumna KLIENT, tytuł albo własne CSS / JS"
        "\n• „Klient numer 2” – kolumna KLIENT, tytuł albo własne CSS / JS"
        "\n• „Klient numer 3” – kolumna KLIENT, tytuł albo własne CSS / JS"
        "\n• „Klient numer 4” – kolumna KLIENT, tytuł albo własne CSS / JS"
        "\n• „Klient numer 5” – kolumna KLIENT, tytuł albo własne CSS / JS"
        "\n… i jeszcze 2",
        MockUtf8(m.LeakReport("{}", all)));
}

// Values a host declares are trimmed, kept only when longer than three characters and only once
// whatever their case, and reported wherever they stand as written.
TEST(DashMockup, LeakReportNamesKnownValues) {
    TDashMockup m("", false, "znane");
    m.AddKnownValue("  Firma Alfa ");
    // This repeats the first value in another case and is dropped, so the reports below show the
    // first spelling, already trimmed.
    m.AddKnownValue("FIRMA ALFA");
    m.AddKnownValue(" Abc ");
    // Duplicates are recognised whatever their case, but the search in the texts is exact: "firma
    // alfa" is not reported for "Firma Alfa".
    EXPECT_EQ("", m.LeakReport("{\"t\":\"Abc\"}", "firma alfa, Abc"));
    EXPECT_EQ("\n• „Firma Alfa” – wartość zastrzeżona, definicja pulpitu",
              MockUtf8(m.LeakReport("{\"t\":\"Dla Firma Alfa i FIRMA ALFA\"}", "")));
    EXPECT_EQ("\n• „Firma Alfa” – wartość zastrzeżona, tytuł albo własne CSS / JS",
              MockUtf8(m.LeakReport("{}", "Raport: Firma Alfa")));
}

// Runs whole mock-up builds on a sales database opened once for the suite. Every test starts with
// the same salt, set after the base set-up, so fakes are repeatable until a test calls Salt
// itself.
class DashboardMockupPage : public SalesDatabaseTest {
protected:
    static void SetUpTestSuite() { OpenSales("mockup"); }
    void SetUp() override {
        SalesDatabaseTest::SetUp();
        Salt("pierwsza");
    }
    static void Salt(const std::string& salt) {
        // The lambda holds its own copy of the salt, because the hook is called during later
        // builds, when the parameter no longer exists.
        Hooks().mockup_salt = [salt] { return salt; };
    }

    // One customer name in two tables, a filter's options, its default and a map with coordinates.
    static std::unique_ptr<TDashboard> Customers(int log_mode) {
        auto d = std::make_unique<TDashboard>("klienci", "Klienci");
        d->SetLog(log_mode);
        // The query depends on the KLIENT filter, so its results are stored in sets, one per
        // filter value, and the real customer name would also appear as the key of a set.
        d->AddSourceSQL("lista",
                        "SELECT ID, KLIENT, EMAIL, TELEFON, STATUS, OPIS, KWOTA, DATA, PLIK FROM OFF_SP "
                        "WHERE KLIENT = :KLIENT ORDER BY ID");
        d->AddSourceSQL("produkty", "SELECT KLIENT AS NABYWCA, PRODUKT, ROK FROM OFF_SP ORDER BY ID");
        d->AddSourceSQL("nazwy", "SELECT DISTINCT KLIENT FROM OFF_SP ORDER BY 1");
        d->AddSourceSQL("punkty", "SELECT ID, LAT, LNG FROM OFF_SP ORDER BY ID");
        // The column does not exist, so this source always fails. It shows that the database's own
        // error text, which would name NIE_MA, stays out of the page.
        d->AddSourceSQL("zepsute", "SELECT NIE_MA FROM OFF_SP");
        TDashboardFilter* f = d->AddFilter(3, "KLIENT", "Klient");
        f->SetOptionsFrom("nazwy", "KLIENT", "KLIENT");
        f->SetDefault(Variant("Alfa Serwis Sp. z o.o."));
        f->AddOfflineValue(Variant("Beta Handel"));
        d->AddTile(kTileTable, "Lista", "lista", 6);
        d->AddTile(kTileTable, "Produkty", "produkty", 6);
        d->AddTile(kTileTable, "Zepsute", "zepsute", 6);
        static_cast<TDashboardMap*>(d->AddMap("Mapa", "punkty", 6));
        return d;
    }
};

TEST_F(DashboardMockupPage, OneFakeEverywhereAndNoRealData) {
    auto d = Customers(0);
    const std::string page = BuildMockupHtml(*d, "", TestAssets());
    // The build marks the dashboard while it runs and must clear both marks at the end, or the
    // same object would refuse its next mock-up.
    EXPECT_EQ(nullptr, d->active_mockup);
    EXPECT_FALSE(d->mockup);
    for (const char* real : {"Alfa Serwis", "Beta Handel", "Gamma Trans", "jan.kowalski", "600-100-200", "Pompa",
                             "Dostawa części", "NIE_MA"})
        EXPECT_EQ(std::string::npos, page.find(real)) << real;
    const std::string data = StaticJsonOf(page);
    ASSERT_NE(nullptr, TlkJSON::ParseJsonUtf8(data)) << data;
    EXPECT_EQ(0u, data.find("{\"mockup\":true,\"at\":"));
    EXPECT_EQ(std::string::npos, data.find("\"build\""));
    EXPECT_EQ(std::string::npos, data.find("\"m\":"));
    EXPECT_EQ(std::string::npos, page.find("/*log.js*/"));
    // The key has the suffix "_makieta", so state stored under it is kept apart from that of a
    // page using the plain key.
    EXPECT_NE(std::string::npos, page.find("\"stateKey\":\"pulpit_klienci_makieta\""));
    EXPECT_NE(std::string::npos, data.find("\"e\":\"Błąd źródła danych – szczegóły pominięte w makiecie.\""));

    // The customer's fake: in "p" of its set, in both tables, in the filter options and default.
    const std::smatch found = [&] {
        std::smatch m;
        std::regex_search(
            data, m,
            std::regex("\"LISTA\":\\{\"keys\":\\[\"KLIENT\"\\],\"sets\":\\[\\{\"p\":\\{\"KLIENT\":(\"[^\"]+\")"));
        return m;
    }();
    // Two entries mean the whole match and its one group; a failed search leaves none.
    ASSERT_EQ(2u, found.size()) << data;
    const std::string fake = found[1];
    EXPECT_GE(Count(data, "[1," + fake + ","), 1u) << data;
    // One row shows three rules at once: the customer has the same fake under NABYWCA, PRODUKT is
    // numbered, and the year in ROK is untouched.
    EXPECT_GE(Count(data, "[" + fake + ",\"Produkt 1\",2026]"), 1u) << data;
    EXPECT_EQ(2u, Count(data, "[" + fake + ",\"Produkt"));
    const std::string definition = DefinitionOf(page);
    // The filter takes both value and label from the column KLIENT, so an option is the same fake
    // twice.
    EXPECT_NE(std::string::npos, definition.find("[" + fake + "," + fake + "]")) << definition;
    EXPECT_NE(std::string::npos, definition.find("\"default\":" + fake));
    EXPECT_NE(std::string::npos, data.find("\"STATUS\"")) << "kept columns stay";
    EXPECT_NE(std::string::npos, data.find("\"Nowy\""));
    EXPECT_NE(std::string::npos, data.find("\"2026-01-10\"")) << "dates stay";
    EXPECT_EQ(std::string::npos, data.find("\"bin\""));

    // Another mock-up, another salt: another fake.
    Salt("druga");
    const std::string other = StaticJsonOf(BuildMockupHtml(*d, "", TestAssets()));
    EXPECT_EQ(std::string::npos, other.find(fake)) << other;
}

TEST_F(DashboardMockupPage, LeaksAndOverlappingBuildsAbort) {
    auto d = Customers(2);
    // The title is the customer's name: the definition gets the fake, the title itself would leak.
    d->title = "Alfa Serwis Sp. z o.o.";
    EXPECT_EQ(
        "Makieta NIE powstała – zostałyby w niej prawdziwe dane:\n• „Alfa Serwis Sp. z o.o.” – kolumna KLIENT, "
        "tytuł albo własne CSS / JS\n\nTo teksty złożone w skrypcie poza źródłami pulpitu (tytuł, AddText, "
        "AddHtml, podpisy) albo wartość z bazy taka sama jak napis w skrypcie. Usuń je ze skryptu albo dodaj "
        "kolumnę do D.SetMockupKeep, jeśli to nie są dane osobowe.",
        Raised([&] { BuildMockupHtml(*d, "", TestAssets()); }));
    // The build ended with an exception, and its marks on the dashboard must be cleared on that
    // path too; the later builds in this test depend on it.
    EXPECT_EQ(nullptr, d->active_mockup);
    EXPECT_FALSE(d->offline_build);

    d->title = "Klienci";
    TDashMockup running("", false, "x");
    // A build in progress is imitated by setting the pointer by hand. The refused call must leave
    // it in place, since it belongs to the other build, and the test then clears it so that the
    // next builds can start.
    d->active_mockup = &running;
    EXPECT_EQ("Makieta: budowa makiety tego pulpitu już trwa.", Raised([&] { BuildMockupHtml(*d, "", TestAssets()); }));
    EXPECT_EQ(&running, d->active_mockup);
    d->active_mockup = nullptr;

    // A second build started while the first runs (from inside it, as its page takes the icons) is
    // refused and leaves the running one alone, which finishes its page.
    std::string second;
    const TDashMockup* during = nullptr;
    PageAssets assets = TestAssets();
    // The original function is copied before assets.icons is replaced, because the replacement
    // still has to call it to deliver the icons.
    const auto icons = assets.icons;
    assets.icons = [&](std::string_view page) {
        // Only the first call tries the nested build. Its result is never empty afterwards, as
        // Raised returns a text even when nothing was thrown, so further icon requests go straight
        // through.
        if (second.empty()) {
            during = d->active_mockup;
            second = Raised([&] { BuildMockupHtml(*d, "", TestAssets()); });
            EXPECT_EQ(during, d->active_mockup);
            EXPECT_TRUE(d->mockup);
        }
        return icons(page);
    };
    const std::string first = BuildMockupHtml(*d, "", assets);
    EXPECT_EQ("Makieta: budowa makiety tego pulpitu już trwa.", second);
    EXPECT_NE(nullptr, during);
    EXPECT_EQ(0u, StaticJsonOf(first).find("{\"mockup\":true,")) << first.substr(0, 300);
    EXPECT_EQ(nullptr, d->active_mockup);
    EXPECT_FALSE(d->mockup);

    // Kept columns stay as they are, listed with blanks or not.
    d->mockup_keep = " klient , nabywca,email ";
    const std::string data = StaticJsonOf(BuildMockupHtml(*d, "", TestAssets()));
    EXPECT_NE(std::string::npos, data.find("\"Alfa Serwis Sp. z o.o.\"")) << data;
    EXPECT_NE(std::string::npos, data.find("\"jan.kowalski@alfa.pl\""));
}

TEST_F(DashboardMockupPage, SavedWhereTheNameSaysAndNothingOnFailure) {
    orvix::test::TempDir tmp;
    ScopedTmpDir scoped(tmp.path.string());
    const std::string private_dir = tmp.path.string() + "/orvix-" + std::to_string(::geteuid()) + "/";
    auto d = Customers(2);
    // A bare file name is trimmed and placed in a per-user directory under the temporary one,
    // named after the effective user id. An empty name is built from the title and a time stamp,
    // and a full path is used as given.
    EXPECT_EQ(private_dir + "m.html", SaveMockupHtml(*d, " m.html ", "", TestAssets()));
    EXPECT_EQ(private_dir + "Makieta Klienci 2026-03-15 101500.html", SaveMockupHtml(*d, "", "", TestAssets()));
    const std::string full = (tmp.path / "pelna.html").string();
    EXPECT_EQ(full, SaveMockupHtml(*d, full, "", TestAssets()));
    EXPECT_NE(std::string::npos, ReadFile(full).find("\"mockup\":true"));

    d->title = "Alfa Serwis Sp. z o.o.";
    const std::string failed = (tmp.path / "nie.html").string();
    // Raised returns this fixed text when no exception came, so any other result means the save
    // failed. The leak has to stop it without leaving a file behind.
    EXPECT_NE("(nothing raised)", Raised([&] { SaveMockupHtml(*d, failed, "", TestAssets()); }));
    EXPECT_FALSE(std::filesystem::exists(failed));
}

}  // namespace
}  // namespace orvix::dashboards
