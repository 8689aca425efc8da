// What the offline page and the e-mail output share: tab selection, the bar filters of a
// section, source runs in one build transaction on a Firebird test database, and output names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/dashboards/DashDatabaseTest.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using testing::ExecSql;

// Raised runs a piece of work and returns the message of an Exception in UTF-8, or a fixed phrase
// if none came; other exception types pass through. It serves the cases where a wrong request
// raises, while a failing source puts its text into the SourceRun. In the SQL tests one
// transaction holder goes by reference from run to run: the first SQL run fills it, later ones
// reuse it and EndBuildTransaction empties it.
std::string Raised(const std::function<void()>& work) {
    try {
        work();
    } catch (const Exception& e) {
        return Win1250ToUtf8(e.Message());
    }
    return "(nothing raised)";
}

// Titles are joined as they are, blanks included, so " 0 " and "serwis " can be told apart in the
// expected texts and the order of the tabs shows.
std::string Titles(const std::vector<TDashboardTab*>& tabs) {
    std::string text;
    for (const TDashboardTab* tab : tabs) text += (text.empty() ? "" : "|") + Win1250ToUtf8(tab->title);
    return text;
}

TEST(DashboardOfflineShared, TabSelection) {
    TDashboard d("k", "Pulpit");
    d.AddTab(Utf8ToWin1250("Sprzedaż"), "");
    d.AddTab("Serwis", "");
    d.AddTab(" 0 ", "");
    d.AddTab("serwis ", "");
    struct Case {
        const char* name;
        const char* tabs;
        const char* titles;
    };
    // Take "3, SPRZEDAŻ ,1": 3 is the third tab, the title finds the first one regardless of case
    // and outer blanks, and 1 names that tab again and adds nothing. Numbers count from 1, so "0"
    // is looked up as a title. The title "serwis" takes tabs 2 and 4, since the trailing blank of
    // the fourth does not count.
    const Case kCases[] = {
        {"empty: all", "", "Sprzedaż|Serwis| 0 |serwis "},
        {"only commas and blanks: all", " , ,", "Sprzedaż|Serwis| 0 |serwis "},
        {"a number twice: once", "2,2", "Serwis"},
        {"request order, numbers and titles mixed", "3, SPRZEDAŻ ,1", " 0 |Sprzedaż"},
        {"zero is a title", "0", " 0 "},
        {"a title takes every tab of that title", "serwis", "Serwis|serwis "},
        {"line breaks separate too", "4\r\n2", "serwis |Serwis"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The model keeps its titles in Windows-1250 while this source file is UTF-8, so the
        // request is converted on the way in and the titles on the way out.
        EXPECT_EQ(c.titles, Titles(SelectDashboardTabs(d, Utf8ToWin1250(c.tabs))));
    }
    // A number past the end and a title that matches nothing both raise, and the valid 1 before
    // them does not rescue the request. The first message also gives the number of tabs.
    EXPECT_EQ("Pulpit: nie ma zakładki nr 5 (zakładek: 4).", Raised([&] { SelectDashboardTabs(d, "1, 5 "); }));
    EXPECT_EQ("Pulpit: nie ma zakładki „Magazyn”.", Raised([&] { SelectDashboardTabs(d, "1,Magazyn"); }));

    TDashboard plain("p", "Bez zakładek");
    // A tile added straight to the dashboard lands on default_tab, which then counts as tab 1
    // although AddTab was not called.
    plain.AddKpi("Kpi", "", 3, "", "");
    EXPECT_EQ(std::vector<TDashboardTab*>{plain.default_tab}, SelectDashboardTabs(plain, ""));
    EXPECT_EQ(std::vector<TDashboardTab*>{plain.default_tab}, SelectDashboardTabs(plain, "1"));
}

TEST(DashboardOfflineShared, BarFiltersDashboardThenTabThenSection) {
    TDashboard d("k", "Pulpit");
    TDashboardTab* tab = d.AddTab("A", "");
    TDashboardSection* section = tab->AddSection("S");
    // The filters are created in mixed order on purpose of the check below: the result must follow
    // dashboard, tab, section, and creation order within one level, as with d1 and d2.
    TDashboardFilter* s1 = section->AddFilter(0, "S1", "");
    TDashboardFilter* d1 = d.AddFilter(0, "D1", "");
    TDashboardFilter* t1 = tab->AddFilter(0, "T1", "");
    TDashboardFilter* d2 = d.AddFilter(0, "D2", "");
    TDashboardGroup* group = section->AddGroup(6);
    group->AddFilter(0, "G1", "");  // groups take no part
    // The list already holds d1, which must stay in front and must not be added a second time when
    // the dashboard's filters are collected.
    std::vector<TDashboardFilter*> filters{d1};
    CollectBarFilters(d, *tab, *section, filters);
    EXPECT_EQ((std::vector<TDashboardFilter*>{d1, d2, t1, s1}), filters);
}

class DashboardOfflineSql : public test::DashboardDatabaseTest {
protected:
    static void SetUpTestSuite() {
        OpenDatabase("offline_shared");
        for (const char* sql : {
                 "CREATE TABLE OFF_T (ID INTEGER, NAZWA VARCHAR(20), KWOTA NUMERIC(15,2))",
                 "INSERT INTO OFF_T VALUES (1, 'Alfa', 10.5)",
                 "INSERT INTO OFF_T VALUES (2, 'Beta', 20)",
                 "INSERT INTO OFF_T VALUES (3, 'Gamma', 30)",
             })
            ExecSql(*db_, sql);
    }
};

TEST_F(DashboardOfflineSql, SourceKindsAndOneSharedReadOnlyTransaction) {
    TDashboard d("k", "Pulpit");
    TDashboardSource* sql = d.AddSourceSQL("s", "SELECT ID, NAZWA FROM OFF_T WHERE ID = :ID");
    TDashboardSource* fixed = d.AddSourceFixed("f");
    fixed->AddRow(Variant(1), "Jeden");
    TDashboardSource* script = d.AddSourceFS("fs", "Result := 1;");
    // The holder starts empty and is passed by reference, so the runs themselves decide when a
    // transaction is opened.
    std::unique_ptr<db::Transaction> transaction;

    SourceRun run = RunStaticSource(d, *fixed, {}, transaction);
    EXPECT_EQ(FixedSourceJson(*fixed), run.json);
    EXPECT_EQ(nullptr, transaction) << "a fixed source needs no database";
    // A script source is answered with an error text in the result, not an exception, so one such
    // source does not stop a whole build.
    run = RunStaticSource(d, *script, {{"ID", "1"}}, transaction);
    EXPECT_EQ("", run.json);
    EXPECT_EQ("Źródło skryptowe (AddSourceFS) nie działa w tej wersji programu poza oknem pulpitu.",
              Win1250ToUtf8(run.error));

    run = RunStaticSource(d, *sql, {{"ID", "2"}}, transaction);
    EXPECT_EQ("", run.error);
    EXPECT_NE(std::string::npos, run.json.find("[[2,\"Beta\"]]")) << run.json;
    ASSERT_NE(nullptr, transaction);
    // The raw pointer is kept just to compare identity after the later runs; the holder still owns
    // the transaction.
    db::Transaction* first = transaction.get();
    EXPECT_TRUE(first->InTransaction());
    run = RunStaticSource(d, *sql, {{"ID", "3"}}, transaction);
    EXPECT_NE(std::string::npos, run.json.find("[[3,\"Gamma\"]]")) << run.json;
    EXPECT_EQ(first, transaction.get()) << "every run of a build shares one transaction";

    // The build only reads: its transaction refuses a write.
    auto write = IBGetSQL(db_, transaction.get(), "UPDATE OFF_T SET NAZWA = 'X' WHERE ID = 1");
    EXPECT_ANY_THROW(write->ExecQuery());

    // An SQL error is the run's error text, not raised; the transaction stays usable.
    TDashboardSource* broken = d.AddSourceSQL("b", "SELECT NIEMA FROM OFF_T");
    run = RunStaticSource(d, *broken, {}, transaction);
    EXPECT_EQ("", run.json);
    EXPECT_NE(std::string::npos, run.error.find("NIEMA")) << run.error;
    // The failed statement must not have swapped the transaction for another, or the sources after
    // it would no longer read within the same one.
    EXPECT_EQ(first, transaction.get());

    EndBuildTransaction(transaction);
    EXPECT_EQ(nullptr, transaction);
    EndBuildTransaction(transaction);  // nothing to end
    EXPECT_EQ(nullptr, transaction);
}

TEST_F(DashboardOfflineSql, MultiSelectListsExpandAndNoDatabaseRaises) {
    TDashboard d("k", "Pulpit");
    d.AddFilter(4, "Ids", "");
    TDashboardSource* sql = d.AddSourceSQL("s", "SELECT ID FROM OFF_T WHERE ID IN (:IDS) ORDER BY ID");
    BuildTransaction transaction;
    // The text "1,3" reaches IN (:IDS) as two values, so rows 1 and 3 come back and row 2 does
    // not. A BuildTransaction hands out its holder through get(), and End() leaves that holder
    // empty.
    SourceRun run = RunStaticSource(d, *sql, {{"IDS", "1,3"}}, transaction.get());
    EXPECT_EQ("", run.error);
    EXPECT_NE(std::string::npos, run.json.find("\"rows\":[[1],[3]]")) << run.json;
    transaction.End();
    EXPECT_EQ(nullptr, transaction.get());

    // This comes last because the run above needs the connection. Unlike an SQL error, a missing
    // connection raises, since no source of the build could run without it.
    IBThreadDB_Unregister();
    std::unique_ptr<db::Transaction> none;
    EXPECT_EQ("Pulpit: brak połączenia z bazą.", Raised([&] { RunStaticSource(d, *sql, {{"IDS", "1"}}, none); }));
    // A build that fails before any SQL run has nothing to end.
    EndBuildTransaction(none);
}

TEST(DashboardOfflineShared, OutputPaths) {
    orvix::test::TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    // Afterwards the pointer just tells whether the variable was set at all.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.path.c_str(), 1);
    // A fixed clock makes the default file name predictable: 9 March 2026, 7:05:04 becomes
    // "2026-03-09 070504".
    Hooks().now = [] { return EncodeDate(2026, 3, 9) + EncodeTime(7, 5, 4, 0); };
    const std::string private_dir = tmp.path.string() + "/orvix-" + std::to_string(::geteuid()) + "/";

    TDashboard d("k", Utf8ToWin1250("Sprzedaż: kwiecień/maj"));
    struct Case {
        const char* name;
        const char* file_name;
        const char* extension;
        std::string path;
    };
    // A blank name is built from a leading word, the title and the time, with the colon and the
    // slash of the title turned into underscores. Only this default name takes the extension
    // argument: "raport" with ".png" stays "raport". A name with a path is returned unchanged, the
    // Windows form included.
    const Case kCases[] = {
        {"default name, made safe, in the private folder", "  ", ".html",
         private_dir + "Pulpit Sprzedaż_ kwiecień_maj 2026-03-09 070504.html"},
        {"bare name keeps its own extension", " raport.htm ", ".html", private_dir + "raport.htm"},
        {"bare name without extension gets none", "raport", ".png", private_dir + "raport"},
        {"full path stays", "/srv/out/p.html", ".html", "/srv/out/p.html"},
        {"windows path stays for the path map", "C:\\Raporty\\p.html", ".html", "C:\\Raporty\\p.html"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.path, Win1250ToUtf8(DashboardOutputPath(d, Utf8ToWin1250(c.file_name), c.extension)));
    }
    // The fourth argument replaces the leading word "Pulpit"; title, time and folder stay the
    // same.
    EXPECT_EQ(private_dir + "Makieta Sprzedaż_ kwiecień_maj 2026-03-09 070504.html",
              Win1250ToUtf8(DashboardOutputPath(d, "", ".html", "Makieta")));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(private_dir.c_str(), &st));
    // The mask leaves the permission bits alone. 0700 means that other users can neither list the
    // folder nor open the pages saved in it.
    EXPECT_EQ(0700u, st.st_mode & 0777);

    // The hooks and TMPDIR belong to the whole process, so later tests would otherwise see the
    // fixed clock and a temporary folder of this test.
    Hooks() = DashboardHooks();
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace orvix::dashboards
