// What the offline page and mock-up tests share: small stand-ins for the runtime's script and
// style sheet (the real ones are tested by the browser harness), the sales data on a Firebird
// test database, the fixture dashboards and readers of the page's parts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/DashboardModules.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/db/Database.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/dashboards/DashDatabaseTest.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::dashboards::offline_test {

// A runtime of a few bytes keeps the golden pages readable; module files stand as their names.
inline PageAssets TestAssets() {
    static const std::string js = "/*runtime*/var WQ={boot:function(){}};/*ends </SCRIPT> here*/";
    static const std::string css = "/*runtime css*/";
    return PageAssets{js, css,
                      [](std::string_view name) {
                          const std::string n(name);
                          const bool script = n.size() > 3 && n.compare(n.size() - 3, 3, ".js") == 0;
                          // A module's script stands in only where the module has one.
                          const auto files = DashboardModuleFiles();
                          if (script && std::find(files.begin(), files.end(), n) == files.end()) return std::string();
                          return "/*" + n + "*/";
                      },
                      [](std::string_view page) { return DashboardIcons(page); }};
}

// The service's clock at 2026-03-15 10:15 and a tick that moves one millisecond per reading.
inline void InstallFixedClock() {
    Hooks().now = [] { return EncodeDate(2026, 3, 15) + EncodeTime(10, 15, 0, 0); };
    auto tick = std::make_shared<int64_t>(1000);
    Hooks().tick_ms = [tick] { return ++*tick; };
}

inline void SeedSales(db::Database& db) {
    for (const char* sql : {
             "CREATE TABLE OFF_SP (ID INTEGER, REGION VARCHAR(20), KLIENT VARCHAR(60), EMAIL VARCHAR(60), "
             "TELEFON VARCHAR(30), STATUS VARCHAR(20), OPIS VARCHAR(200), PRODUKT VARCHAR(40), KWOTA NUMERIC(15,2), "
             "ROK INTEGER, MIESIAC INTEGER, DATA DATE, LAT DOUBLE PRECISION, LNG DOUBLE PRECISION, "
             "PLIK BLOB SUB_TYPE 0)",
             "INSERT INTO OFF_SP VALUES (1, 'Północ', 'Alfa Serwis Sp. z o.o.', 'jan.kowalski@alfa.pl', "
             "'+48 600-100-200', 'Nowy', 'Dostawa części do serwisu w przyszłym tygodniu', 'Pompa', 100.50, 2026, 1, "
             "'2026-01-10', 52.2297, 21.0122, 'bin')",
             "INSERT INTO OFF_SP VALUES (2, 'Północ', 'Beta Handel', 'anna@beta.pl', '22 123 45 67', 'Zamknięty', "
             "'Krótko', 'Zawór', 200, 2026, 2, '2026-02-11', 54.352, 18.6466, NULL)",
             "INSERT INTO OFF_SP VALUES (3, 'Południe', 'Gamma Trans', NULL, NULL, 'Nowy', NULL, 'Pompa', 300.25, "
             "2025, 1, '2025-01-12', 50.0647, 19.945, NULL)",
             "INSERT INTO OFF_SP VALUES (4, 'Południe', 'Alfa Serwis Sp. z o.o.', 'biuro@alfa.pl', '600100200', "
             "'W toku', 'Montaż', 'Filtr', 400.125, 2026, 3, '2026-03-01', 50.2649, 19.0238, NULL)",
         })
        testing::ExecSql(db, Utf8ToWin1250(sql));
}

// A suite on its own copy of the sales data, on the fixed clock. A suite opens it in
// SetUpTestSuite with OpenSales.
class SalesDatabaseTest : public test::DashboardDatabaseTest {
protected:
    static void OpenSales(const char* tag) {
        OpenDatabase(tag);
        SeedSales(*db_);
    }
    void SetUp() override {
        DashboardDatabaseTest::SetUp();
        InstallFixedClock();
    }
};

// Sales by region and year: a KPI with its spark, a table, a fixed source; the region filter
// varies over all its options offline and the year over one value more.
inline std::unique_ptr<TDashboard> SalesDashboard(int log_mode) {
    auto d = std::make_unique<TDashboard>("sprzedaz", Utf8ToWin1250("Sprzedaż <regiony>"));
    d->now = EncodeDate(2026, 3, 15) + EncodeTime(12, 0, 0, 0);
    d->SetLog(log_mode);
    d->AddSourceSQL("sprzedaz",
                    "SELECT REGION, SUM(KWOTA) AS KWOTA FROM OFF_SP WHERE REGION = :REGION AND ROK = :ROK "
                    "GROUP BY REGION");
    d->AddSourceSQL("trend",
                    "SELECT MIESIAC, SUM(KWOTA) AS KWOTA FROM OFF_SP WHERE ROK = :ROK GROUP BY MIESIAC ORDER BY "
                    "MIESIAC");
    d->AddSourceSQL("lista", "SELECT ID, KLIENT, KWOTA, DATA FROM OFF_SP WHERE REGION = :REGION ORDER BY ID");
    TDashboardSource* statusy = d->AddSourceFixed("statusy");
    statusy->AddRow(Variant(1), "Nowy");
    statusy->AddRow(Variant(2), Utf8ToWin1250("Zamknięty"));
    TDashboardFilter* region = d->AddFilter(3, "REGION", "Region");
    region->AddOption(Utf8ToWin1250("Północ"), Variant(Utf8ToWin1250("Północ")));
    region->AddOption(Utf8ToWin1250("Południe"), Variant(Utf8ToWin1250("Południe")));
    region->SetDefault(Variant(Utf8ToWin1250("Północ")));
    region->AddOfflineValues("*");
    TDashboardFilter* year = d->AddFilter(3, "ROK", "Rok");
    year->AddOption("2026", Variant(2026));
    year->AddOption("2025", Variant(2025));
    year->SetDefault(Variant(2026));
    year->AddOfflineValue(Variant(2025));
    TDashboardKpi* kpi = d->AddKpi("Obroty", "sprzedaz", 3, "money", "");
    kpi->value_column = "KWOTA";
    kpi->spark_source = "trend";
    kpi->spark_column = "KWOTA";
    d->AddTile(kTileTable, "Lista", "lista", 9);
    d->AddTile(kTileTable, "Statusy", "statusy", 3);
    return d;
}

// Values a database or a script may hold that must not break the page.
inline std::unique_ptr<TDashboard> HostileDashboard() {
    auto d = std::make_unique<TDashboard>("zle", "Wrogie <!--<script> dane");
    d->SetLog(2);
    d->AddSourceSQL("teksty", "SELECT ID, TEKST FROM OFF_ZLE ORDER BY ID");
    TDashboardFilter* f = d->AddFilter(3, "k\"ey\\", "</script><!--");
    f->AddOfflineValues("a\"b, c\\d");
    d->AddTile(kTileTable, "Teksty </script>", "teksty", 12);
    return d;
}

inline std::string Between(const std::string& page, const std::string& open, const std::string& close) {
    const size_t start = page.find(open);
    if (start == std::string::npos) return {};
    const size_t from = start + open.size();
    const size_t end = page.find(close, from);
    return end == std::string::npos ? std::string() : page.substr(from, end - from);
}
inline std::string StaticJsonOf(const std::string& page) {
    return Between(page, "<script type=\"application/json\" id=\"wq-static\">", "</script>");
}
inline std::string DefinitionOf(const std::string& page) {
    return Between(page, "<script>WQ.boot(", ",\n{\"stateKey\":");
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

inline std::string Raised(const std::function<void()>& work) {
    try {
        work();
    } catch (const Exception& e) {
        return Win1250ToUtf8(e.Message());
    }
    return "(nothing raised)";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// TMPDIR pointing into a test's folder for the scope.
struct ScopedTmpDir {
    std::string saved;
    bool had;
    explicit ScopedTmpDir(const std::string& dir) {
        const char* old = std::getenv("TMPDIR");
        had = old != nullptr;
        if (had) saved = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

}  // namespace orvix::dashboards::offline_test
