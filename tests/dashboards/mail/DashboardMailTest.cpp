// The e-mail page of dashboards that scripts build, on a Firebird CRM database with a fixed clock:
// whole pages against golden files, the measures the page must show, picture files and lists,
// one run per source and parameter set, and hostile values that must stay text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/mail/DashboardMail.h"
#include "dashboards/mail/DashboardMailRender.h"
#include "dashboards/model/DashboardDefU.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "service/config/IBUtils.h"
#include "tests/dashboards/DashDatabaseTest.h"
#include "tests/dashboards/DashScript.h"
#include "tests/dashboards/DecodedPng.h"
#include "tests/dashboards/OfflineTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using test::ModuleOf;
using test::RunScript;
using testing::ExecSql;

// Declares the names the script bodies below work with, so a body can assign D, S or Img without a
// var block of its own. Mail, Script and ScriptMembers put this text straight before "begin", so
// it has to end with a finished declaration. A body that needs one more variable needs it added
// here, or its script will not compile.
const char* const kDecl =
    "var D: TDashboard; T: TDashboardTab; S: TDashboardSection; K: TDashboardKpi; C: TDashboardChart; "
    "L: TDashboardList; TB: TDashboardTable; G: TDashboardGauge; B: TDashboardStacked; N: TDashboardNotice; "
    "LI: TDashboardLinks; F: TDashboardFilter; GR: TDashboardGroup; Img: String; Page: String; ";

// 18.03.2026 10:30, the moment every page shows.
constexpr double kNow = 46099.4375;

// Rows of literal values as one SQL source: "SELECT 'a' AS K, 10 AS V FROM RDB$DATABASE UNION ALL ...".
std::string Rows(const std::vector<std::string>& rows) {
    // Each row brings its own FROM RDB$DATABASE, a system table with a single record, so one
    // SELECT gives exactly one row. The union takes its column names from the first SELECT. An
    // empty list gives an empty string, which is no query. The rows go in as written, so their
    // text values must carry SQL quotes already, and the result has to pass through Quoted before
    // it can stand in a script literal.
    std::string sql;
    for (const std::string& row : rows)
        sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + row + " FROM RDB$DATABASE";
    return sql;
}

// Rows "k1", 1 ... "kN", N.
std::string Series(int count) {
    std::vector<std::string> rows;
    // The value equals the row's number, so the largest value equals the count and shares are easy
    // to work out: in Series(26) the row k13 is 13 of 26, a bar of 50%. Tests pick the count by
    // the limit they want to cross, such as 26 where a page writes 25 categories.
    for (int i = 1; i <= count; ++i)
        rows.push_back("'k" + std::to_string(i) + "' AS K, " + std::to_string(i) + " AS V");
    return Rows(rows);
}

// How often a fragment stands in a page.
struct FragmentCount {
    // Printed when the count differs, so that a failure tells which entry of a long table it came
    // from.
    const char* name;
    const char* fragment;
    // An exact number, not a minimum: 0 states that the fragment must be absent, and a second copy
    // of something expected once fails the test too.
    size_t count;
};

// The table comes as a reference to an array so that N is deduced and the callers pass no size. A
// wrong count is reported without stopping, so one run shows the differences of the whole table.
template <size_t N>
void ExpectCounts(const std::string& page, const FragmentCount (&cases)[N]) {
    for (const FragmentCount& c : cases) {
        size_t count = 0;
        // The search goes on one character after the last hit, not after its end, so overlapping
        // hits would count as well. The fragment must not be empty, because find would then match
        // at each position of the page.
        for (size_t at = page.find(c.fragment); at != std::string::npos; at = page.find(c.fragment, at + 1)) ++count;
        EXPECT_EQ(c.count, count) << c.name;
    }
}

// A script string literal of a text.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    // A quote inside a script literal is written twice, so the SQL text 'A' AS K becomes ''A'' AS
    // K between the outer quotes. Other characters pass unchanged, including double quotes and
    // angle brackets, which the hostile values rely on.
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The database is opened and filled once for the suite, while the script engine is made anew for
// each script. The usual path is a script body that builds the dashboard D, then BuildMailHtml
// through Mail, then checks on the page in UTF-8. Tests of MailHtml and SaveMailHtml take the
// dashboard from Script instead and call these functions themselves.
class DashboardMail : public test::DashboardDatabaseTest {
protected:
    static void SetUpTestSuite() {
        OpenDatabase("dashmail");
        testing::ExecSqlScript(*db_, orvix::test::ReadFile(orvix::test::SourcePath("tests/dashboards/files_seed.sql")));
        // The source in OneRunPerSourceAndParameterSet advances this sequence, so the sequence
        // counts how often a source's query really ran.
        ExecSql(*db_, "CREATE SEQUENCE MAIL_RUNS");
        // A document of 1.5 MiB for the size in megabytes; PSQL names its variables with a colon.
        db::Transaction tr(*db_);
        tr.StartTransaction();
        db::Statement fill(*db_, tr);
        fill.SetParamCheck(false);
        // The loop appends 96 pieces of 16384 characters, 1572864 bytes in total, which the page
        // must show as "1,5 MB". The document belongs to operator 7, the one kPageScript sets with
        // SetOperator, and it is the file behind 'dokument:6' there.
        fill.SetSQL(
            "EXECUTE BLOCK AS DECLARE B BLOB SUB_TYPE 0; DECLARE I INTEGER = 0; BEGIN B = ''; "
            "WHILE (I < 96) DO BEGIN B = B || LPAD('', 16384, 'x'); I = I + 1; END "
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE, USUNIETY) "
            "VALUES (6, 'duzy.pdf', :B, 7, 0, 0); END");
        fill.ExecQuery();
        fill.Close();
        tr.Commit();
    }
    void SetUp() override {
        // The base fixture is set up first and the clock after it, so nothing the base does here
        // can replace the fixed time. The golden files contain dates and the line "stan na
        // 18.03.2026 10:30", so a running clock would break them.
        DashboardDatabaseTest::SetUp();
        Hooks().now = [] { return TDateTime(kNow); };
    }

    // Runs the script body (its dashboard is D, its clock fixed) and renders D: the page in UTF-8,
    // or "RUN: " / "MAIL: " and the message.
    std::string Mail(const std::string& body, int mode = kMailImageData, const std::string& folder = {},
                     std::string* images = nullptr, const std::string& tabs = {}) {
        // Replacing the engine ends the previous one together with its dashboards, so a pointer
        // from an earlier Script call must not be used after this line.
        engine_ = std::make_unique<script::Engine>();
        engine_->RegisterModules();
        const std::string run = RunScript(*engine_, std::string(kDecl) + "begin " + body + " end.");
        // A failed script comes back as text in place of a page, so a test can compare the whole
        // message with EXPECT_EQ. A test that looks for the absence of something should first make
        // sure that it got a page, because an error text lacks the fragment as well.
        if (!run.empty()) return "RUN: " + run;
        // The page is built from the first dashboard the script made, so the body must call
        // Dashboard at least once, and a second dashboard would not be rendered.
        TDashboard& d = *ModuleOf(*engine_).Dashboards().front();
        std::string page, list;
        try {
            // "t_" is the start of the picture file names, which is why tests expect t_obraz1.png
            // in the given folder. The page and the list are filled through references, and both
            // are still in Windows-1250 here.
            BuildMailHtml(d, tabs, mode, page, list, "t_", folder);
        } catch (const Exception& e) {
            return "MAIL: " + Win1250ToUtf8(e.Message());
        }
        // Reached only when the page was built: after a script or build error the caller's string
        // keeps its earlier content. Tests that pass "stale" use this to see that a successful
        // build overwrites the list, even with an empty one.
        if (images) *images = Win1250ToUtf8(list);
        return Win1250ToUtf8(page);
    }

    // Runs the script body and gives its dashboard (alive until the next script), none when it fails.
    TDashboard* Script(const std::string& body) {
        engine_ = std::make_unique<script::Engine>();
        engine_->RegisterModules();
        const std::string run = RunScript(*engine_, std::string(kDecl) + "begin " + body + " end.");
        // A failing script is reported with EXPECT because ASSERT cannot be used in a function
        // that returns a value. The caller gets a null pointer then and has to stop with its own
        // ASSERT_NE before it touches the dashboard.
        EXPECT_EQ("", run);
        return run.empty() ? ModuleOf(*engine_).Dashboards().front() : nullptr;
    }

    // What Python's html.parser finds wrong with the page ("ok" when nothing).
    static std::string Faults(const std::string& page) {
        // The folder lives until the function returns, so the page file is there while the checker
        // reads it.
        orvix::test::TempDir dir("mailcheck");
        const std::string path = dir.Write("page.html", page);
        std::string output;
        orvix::test::RunProgram(
            {"/usr/bin/python3", orvix::test::SourcePath("tests/dashboards/mail_wellformed.py"), path}, &output);
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        return output;
    }

    // Owns the dashboards the scripts make. It is a member and not a local of Script so that the
    // returned pointer stays valid while the test renders or saves it.
    std::unique_ptr<script::Engine> engine_;
};

// Two tabs with headings, notices of every colour, header and footer, filter lines, the content tiles,
// the version block and the engine warning.
const std::string kPageScript =
    "D := Dashboard('Sprzedaż'); D.SetNow(46099.4375); D.SetSubtitle('Region: {@reg}, {@nieznany}koniec {@reg');"
    "D.SetFooter('Dział handlowy'); D.SetVersion(3); D.SetTargetEngineVersion(123);"
    "F := D.AddFilter(fkSelect, 'reg', 'Region'); F.AddOption('Północ', 'N'); F.AddOption('Południe', 'S');"
    "F.SetDefault('N');"
    "F := D.AddFilter(fkPeriod, 'okres', 'Okres'); F.SetDefault(dpMonth);"
    "F := D.AddFilter(fkPeriod, 'bez', 'Bez porównania'); F.SetDefault(dpYearToDate); F.SetCompare(pcNone);"
    "F := D.AddFilter(fkPeriod, 'mies'); F.AddMonths(3, 0);"
    "F := D.AddFilter(fkCheck, 'vip', 'VIP'); F.SetDefault('1');"
    "D.AddNotice('Akcent **ważny**').SetColor(dcAccent).SetTitle('Uwaga {@reg}');"
    "D.AddNotice('Dobrze').SetColor(dcOk);"
    "D.AddNotice('Źle').SetColor(dcDanger);"
    "D.AddNotice('Neutralnie').SetColor(dcNeutral);"
    "D.AddNotice('Ostrzeżenie');"
    "D.AddNotice('Wygasłe').SetUntil(46098);"
    "D.AddSourceSQL('naglowek', 'SELECT 12 AS ILE FROM RDB$DATABASE');"
    "D.SetMailHeader('Nowych: {{ILE}} w regionie {@reg}', 'naglowek');"
    "D.SetMailFooter('Pytania: [napisz](mailto:biuro@example.com)');"
    "T := D.AddTab('Przegląd'); T.SetMail(True);"
    "S := T.AddSection('Teksty'); S.SetDesc('Opis sekcji');"
    "S.AddText('Akapit **pogrubiony** i `kod`.' + #10#10 + '[[Otwórz]](https://example.com/a) i "
    "[link](https://example.com/b)', 12);"
    "D.AddSourceSQL('h', 'SELECT ''Kowalski & syn'' AS NAZWA, ''<i>x</i>'' AS SUROWE FROM RDB$DATABASE');"
    "T.AddHtml('<p style=\"color:#123456\">{{NAZWA}} / {{{SUROWE}}}</p>', 12, 'h');"
    "LI := T.AddLinks('Skróty'); LI.AddLink('Strona').SetOpen('https://example.com', 'https://m.example.com');"
    "LI.AddLink('Klient').SetOpen('3/15').SetDesc('Karta klienta'); LI.AddLink('Bez celu');"
    "T.AddImage('data:image/png;base64,iVBORw0KGgo=', 12, 'Logo', 'Podpis');"
    "T := D.AddTab('Pliki'); T.SetMail(True);"
    "D.SetOperator(7);"
    "T.AddFile('dokument:1', 6, 'Umowa'); T.AddFile('dokument:2', 6, 'Cudzy'); T.AddFile('dokument:3', 6, 'Zdjęcie');"
    "T.AddFile('dokument:6', 6, 'Duży');"
    "D.AddSourceFixed('q').AddRow(1, 'a'); T.AddCalendar('Kalendarz', 'q').SetStart('ID').SetText('NAME');";

// The chart hook gets the chart's data and draws the picture; without a picture the page has bars.
TEST_F(DashboardMail, ChartPictureThroughTheHook) {
    // The numbers are chosen so that one category differs: only C, with 40, passes the rule ">
    // 30", so the colours by category are -1, -1 and the green of dcOk, where -1 stands for no
    // colour of its own. The second series has an explicit colour and is drawn as a line, so
    // per-series settings can be told from the defaults of the first.
    const std::string body =
        "D := Dashboard('Wykres'); D.AddSourceSQL('trzy', " +
        Quoted(Rows({"'A' AS K, 10 AS V, 1 AS W", "'B' AS K, 20 AS V, 2 AS W", "'C' AS K, 40 AS V, 3 AS W"})) +
        "); C := D.AddChart('Słupki <b>', 'trzy'); C.SetCategory('K'); C.AddSeries('V', 'Wartość');"
        "C.AddSeries('W'); C.SetSeriesColor('W', dcDanger); C.SetSeriesKind('W', ckLine);"
        "C.SetGoal(25); C.AddColorRule('>', 30, dcOk);";
    std::vector<TDashboardChartImage> seen;
    // The hook captures this by reference, so the test switches its behaviour between renders
    // without installing another: "drawn" keeps the picture, "refused" returns false and "raise"
    // throws.
    std::string answer = "drawn";
    Hooks().DashboardChartPngHook = [&](const TDashboardChartImage& image, const std::string& file) {
        // Copied, because the checks read the data after Mail has returned and the dashboard's
        // build is over.
        seen.push_back(image);
        // A renderer that fails may have begun its file already.
        orvix::test::WriteFile(file, "PNGDATA");
        if (answer == "raise") throw Exception("cairo: out of memory");
        return answer == "drawn";
    };
    orvix::test::TempDir dir("mailpng");
    const std::string folder = dir.path.string() + "/";
    std::string images;
    std::string page = Mail(body, kMailImageCid, folder, &images);
    // Stops the test when the hook was not called exactly once, since the next line takes a
    // reference to the first entry.
    ASSERT_EQ(1u, seen.size()) << page;
    const TDashboardChartImage& image = seen[0];
    EXPECT_EQ(ckColumns, image.kind);
    EXPECT_EQ(640, image.width);
    EXPECT_EQ(260, image.height);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), image.categories);
    ASSERT_EQ(2u, image.series.size());
    // The hook receives its texts while the page is being built, before Mail converts the result
    // to UTF-8, so this caption is compared with a _w literal and the page below with a plain one.
    EXPECT_EQ(std::string("Wartość"_w), image.series[0].caption);
    EXPECT_EQ(0x1f6fc5, image.series[0].color);
    EXPECT_EQ(0xd64a3f, image.series[1].color);
    EXPECT_EQ((std::vector<double>{10, 20, 40}), image.values[0]);
    EXPECT_EQ((std::vector<bool>{false, true}), image.is_line);
    EXPECT_EQ((std::vector<int>{-1, -1, 0x2e9d57}), image.category_colors);
    EXPECT_TRUE(image.has_goal);
    EXPECT_EQ(25, image.goal);
    EXPECT_EQ("cel", image.goal_label);
    EXPECT_NE(std::string::npos,
              page.find("<img src=\"cid:wq1\" width=\"640\" height=\"260\" alt=\"Słupki &lt;b&gt;\""))
        << page;
    // In this mode the list pairs the name used in the page with the file: "cid:wq1" in the img
    // tag belongs to "wq1=" and the full path here. Both must carry the same number, or a mail
    // program could not match the attachment to its place.
    EXPECT_EQ("wq1=" + folder + "t_obraz1.png", images);
    EXPECT_TRUE(std::filesystem::exists(folder + "t_obraz1.png"));

    page = Mail(body, kMailImageData, folder, &images);
    // The Base64 text is the seven bytes PNGDATA that the hook wrote, which shows that the picture
    // in the page was read from the renderer's file. The list is empty because nothing has to be
    // attached.
    EXPECT_NE(std::string::npos, page.find("<img src=\"data:image/png;base64,UE5HREFUQQ==\"")) << page;
    EXPECT_EQ("", images);
    EXPECT_FALSE(std::filesystem::exists(folder + "t_obraz1.png.tmp"));
    // The file of the first run, which had to be kept, may still stand here, so it is removed and
    // the page built once more. Only after that does a missing file tell something about the data
    // mode itself.
    std::filesystem::remove(folder + "t_obraz1.png");
    page = Mail(body, kMailImageData, folder, &images);
    EXPECT_FALSE(std::filesystem::exists(folder + "t_obraz1.png"));

    // Horizontal bars grow with their categories, up to 600 pixels.
    for (const auto& [count, height] : {std::pair{3, 128}, std::pair{26, 600}}) {
        // The hook appends to the vector, so it is emptied before each chart to keep the count of
        // one meaningful. The heights follow 26 pixels for each category plus 50: 3 categories
        // give 128, while 26 would give 726 and are held at 600.
        seen.clear();
        Mail("D := Dashboard('Paski'); D.AddSourceSQL('s', " + Quoted(Series(count)) +
             "); C := D.AddChart('P', 's'); C.SetKind(ckBars); C.SetCategory('K'); C.AddSeries('V');");
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(height, seen[0].height);
    }

    // A renderer that returns false and one that throws must lead to the same page: no img tag,
    // but bars drawn in HTML. Those bars show the first series alone, hence the line that names
    // "Wartość" and sends the reader to the full dashboard for the other one.
    for (const char* refusal : {"refused", "raise"}) {
        SCOPED_TRACE(refusal);
        answer = refusal;
        page = Mail(body, kMailImageFile, folder, &images);
        EXPECT_EQ(std::string::npos, page.find("<img")) << page;
        EXPECT_NE(std::string::npos, page.find("Seria: Wartość – pozostałe w pełnej wersji pulpitu.")) << page;
        EXPECT_EQ("", images);
        EXPECT_FALSE(std::filesystem::exists(folder + "t_obraz1.png")) << "the refused picture's file is removed";
    }
    // The page checked here is the last one built, with bars in place of the picture after the
    // exception.
    EXPECT_EQ("ok", Faults(page));
}

// A picture the page does not keep goes, but only a file of the page's own: whatever else stands
// under its name (put there by someone else) stays, and so does what a link there names.
TEST_F(DashboardMail, APictureNotKeptRemovesOnlyARegularFile) {
    const std::string body = "D := Dashboard('Wykres'); D.AddSourceSQL('dwa', " +
                             Quoted(Rows({"'A' AS K, 10 AS V", "'B' AS K, 20 AS V"})) +
                             "); C := D.AddChart('Słupki', 'dwa'); C.SetCategory('K'); C.AddSeries('V');";
    // A renderer that refused the chart, leaving its file as it found it.
    Hooks().DashboardChartPngHook = [](const TDashboardChartImage&, const std::string&) { return false; };
    // Declared before the socket so that on every way out, a failed ASSERT included, the socket is
    // destroyed before its folder.
    orvix::test::TempDir dir("mailpngkept");
    const std::filesystem::path picture = dir.path / "t_obraz1.png";
    // A neighbour file that the symbolic link case points to. Its content is compared after each
    // case, so following the link instead of looking at the link itself would show.
    orvix::test::WriteFile(dir.path / "inny.png", "cudzy");
    std::unique_ptr<orvix::test::BoundSocket> socket;
    const struct {
        const char* name;
        // Puts the object under the picture's name and tells whether that worked. The loop asserts
        // the answer, because a case whose object was not made would prove nothing.
        std::function<bool()> make;
        std::filesystem::file_type type;
    } kCases[] = {
        {"a fifo", [&] { return orvix::test::MakeFifo(picture); }, std::filesystem::file_type::fifo},
        {"a socket",
         [&] {
             socket = std::make_unique<orvix::test::BoundSocket>(picture);
             return socket->Bound();
         },
         std::filesystem::file_type::socket},
        {"a link to a regular file",
         [&] {
             std::error_code ec;
             // The target is a relative name, which the system resolves from the link's own
             // folder, so it leads to the inny.png beside it whatever the working directory is.
             std::filesystem::create_symlink("inny.png", picture, ec);
             return !ec;
         },
         std::filesystem::file_type::symlink},
        {"a folder", [&] { return std::filesystem::create_directory(picture); }, std::filesystem::file_type::directory},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The socket of the previous case is given up before its name is cleared and used again,
        // so that its end cannot touch the object the next case creates.
        socket.reset();
        std::error_code ec;
        // The error code form does not throw when nothing is there, as in the first case. It
        // removes a link and not its target, and it can remove the folder of the last case because
        // that folder is empty.
        std::filesystem::remove(picture, ec);
        ASSERT_TRUE(c.make());
        const std::string page = Mail(body, kMailImageData, dir.path.string() + "/");
        EXPECT_EQ(std::string::npos, page.find("<img")) << page;
        // symlink_status looks at the name itself without following it. With status the link case
        // would report a regular file, and a link that had been replaced by a file could not be
        // noticed.
        EXPECT_EQ(c.type, std::filesystem::symlink_status(picture, ec).type());
        EXPECT_EQ("cudzy", orvix::test::ReadFile(dir.path / "inny.png"));
    }
    socket.reset();
}

// With the service's own renderer the picture named in the list is a real PNG of the chart's size.
TEST_F(DashboardMail, ChartPictureDrawnByTheInstalledRenderer) {
    InstallChartPngHook();
    orvix::test::TempDir dir("mailpngreal");
    const std::string folder = dir.path.string() + "/";
    std::string images;
    const std::string page = Mail("D := Dashboard('Wykres'); D.AddSourceSQL('trzy', " +
                                      Quoted(Rows({"'A' AS K, 10 AS V", "'B' AS K, 20 AS V", "'C' AS K, 40 AS V"})) +
                                      "); C := D.AddChart('Słupki', 'trzy'); C.SetCategory('K'); C.AddSeries('V');",
                                  kMailImageCid, folder, &images);
    EXPECT_NE(std::string::npos, page.find("<img src=\"cid:wq1\" width=\"640\" height=\"260\"")) << page;
    ASSERT_EQ("wq1=" + folder + "t_obraz1.png", images);
    const std::string png = orvix::test::ReadFile(folder + "t_obraz1.png");
    // Guards the reads below. 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 of
    // length, 4 of type, 13 of data and 4 of checksum. The image data starts after that, so a real
    // picture has to be longer.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        // PNG stores its numbers with the highest byte first. The cast keeps a byte above 0x7F
        // from being widened as a negative char, which would set the higher bits of the sum. A
        // width of 640 is read as 00 00 02 80, that is 2 × 256 + 128.
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    EXPECT_EQ(640u, be32(16));                          // IHDR width
    EXPECT_EQ(260u, be32(20));                          // IHDR height
    EXPECT_EQ(8, static_cast<unsigned char>(png[24]));  // bit depth
    EXPECT_EQ(2, static_cast<unsigned char>(png[25]));  // colour type RGB, no alpha
}

// The golden file fixes the entire page, and the fragments below state what has to survive when
// that file is renewed. In the subtitle the known key gives "Północ", the unknown key {@nieznany}
// gives nothing, and {@reg without its closing brace stays as typed. The month filter shows its
// comparison a year earlier, while the filter set to pcNone shows its own range alone. The script
// asks for engine 123 and the program has 122, so the warning must appear.
TEST_F(DashboardMail, PageGolden) {
    const std::string page = Mail(kPageScript);
    EXPECT_TRUE(orvix::test::MatchesGolden("mail/page.html", page));
    EXPECT_EQ("ok", Faults(page));
    // What the page must show, whatever else changes around it.
    for (const char* fragment : {
             ">Przegląd</div>",
             ">Pliki</div>",
             "Region: Północ, koniec {@reg</div>",
             "#eaf1fb;border-left:4px solid #1f6fc5",
             "#e6f4ea;border-left:4px solid #2e9d57",
             "#fbe7e6;border-left:4px solid #d64a3f",
             "#edf2f9;border-left:4px solid #b9bfca",
             "#fdf0e1;border-left:4px solid #e0a526;border-radius:6px;padding:9px 12px;margin:0 0 14px;font-size:13px;"
             "line-height:1.45",
             "Nowych: 12 w regionie Północ",
             "Okres: Miesiąc (01.03.2026 – ",
             ", porównanie: 01.03.2025 – ",
             "Bez porównania: Rok do dziś (01.01.2026 – 18.03.2026)",
             "mies: marzec 2026 (01.03.2026 – ",
             "VIP: tak",
             "Pulpit jest napisany dla silnika 123, a ten program ma silnik 122.",
             "Dział handlowy · stan na 18.03.2026 10:30",
             "Kowalski &amp; syn / <i>x</i>",
             "href=\"orvix://3/15\"",
             "<b>Bez celu</b>",
             "umowa.pdf · 1 kB · 10.03.2025 14:30 – plik otworzysz",
             "Nie masz dostępu do tego dokumentu",
             "duzy.pdf · 1,5 MB – plik otworzysz",
             "src=\"data:image/png;base64,iVBORw0KGgo=\"",
         })
        EXPECT_NE(std::string::npos, page.find(fragment)) << fragment;
    // Three things the script asks for that must not show: a notice whose last day, 46098, is the
    // day before the clock's 46099, a calendar, which has no e-mail form, and the mobile target of
    // a link, because this dashboard does not call SetMobile.
    for (const char* absent : {"Wygasłe", "Kalendarz", "https://m.example.com"})
        EXPECT_EQ(std::string::npos, page.find(absent)) << absent;
}

// With one tab its title would only repeat what the reader sees, so it is left out, unlike the two
// headings in PageGolden. SetMobile makes the link take its second target. The second page asks
// for engine 122, the version the program has, so a target equal to the engine must bring no
// warning.
TEST_F(DashboardMail, OneTabHasNoHeadingAndMobileLinks) {
    const std::string page = Mail(
        "D := Dashboard('Jedna'); D.SetMobile; T := D.AddTab('Jedyna'); LI := T.AddLinks('Skróty'); LI.SetMail(True);"
        "LI.AddLink('Strona').SetOpen('https://example.com', 'https://m.example.com');");
    EXPECT_EQ(std::string::npos, page.find("Jedyna")) << page;
    EXPECT_NE(std::string::npos, page.find("href=\"https://m.example.com\"")) << page;
    const std::string versionless = Mail("D := Dashboard('X'); D.SetTargetEngineVersion(122); D.AddText('a', 12);");
    EXPECT_EQ(std::string::npos, versionless.find("nowszej wersji")) << versionless;
    EXPECT_EQ(std::string::npos, versionless.find("S</span>")) << versionless;
}

// One tab (no heading), a links tile, and a mail footer
// and a footer line with a source; rendered for the desktop and with SetMobile.
const std::string kOneTabScript =
    "D := Dashboard('Jedna zakładka'); D.SetNow(46099.4375); D.SetFooter('Dział <handlowy>');"
    "F := D.AddFilter(fkSelect, 'reg', 'Region'); F.AddOption('Północ', 'N'); F.SetDefault('N');"
    "D.AddSourceSQL('stopka', 'SELECT 3 AS ILE, ''Nowak & syn'' AS KTO FROM RDB$DATABASE');"
    "D.SetMailFooter('Zamówień: **{{ILE}}** ({{KTO}}), region {@reg}', 'stopka');"
    "T := D.AddTab('Jedyna zakładka'); S := T.AddSection('Skróty');"
    "LI := S.AddLinks('Linki'); LI.SetMail(True);"
    "LI.AddLink('Strona').SetOpen('https://example.com/pelna', 'https://m.example.com/mobilna');"
    "LI.AddLink('Tylko pełna').SetOpen('https://example.com/tylko');"
    "LI.AddLink('Klient').SetOpen('3/15', '3/15/m').SetDesc('Karta klienta');"
    "LI.AddLink('Zła mobilna').SetOpen('https://example.com/ok', 'javascript:alert(1)');"
    "LI.AddLink('Napisz').SetOpen('mailto:biuro@example.com');"
    "LI.AddLink('Zadzwoń').SetOpen('tel:+48221234567', 'TEL:+48600100200');"
    "LI.AddLink('Bez celu').SetDesc('Opis');";

TEST_F(DashboardMail, OneTabPagesWithLinksGolden) {
    struct Case {
        const char* golden;
        const char* mobile;
        std::vector<std::string> links;  // each link line of the tile, in order
    };
    const std::string open = "<div style=\"padding:3px 0;font-size:13px;\">";
    // The returned text leaves the surrounding div open, so that a case can either close it at
    // once or first put the description inside it.
    auto a = [&](const std::string& href, const std::string& caption) {
        return open + "<a href=\"" + href + "\" style=\"color:#1f6fc5;text-decoration:none;font-weight:bold;\">" +
               caption + "</a>";
    };
    const std::string desc = "<div style=\"font-size:11px;color:#5a6477;\">";
    const Case cases[] = {
        {"mail/one_tab.html",
         "",
         {a("https://example.com/pelna", "Strona") + "</div>", a("https://example.com/tylko", "Tylko pełna") + "</div>",
          a("orvix://3/15", "Klient") + desc + "Karta klienta</div></div>",
          a("https://example.com/ok", "Zła mobilna") + "</div>", a("mailto:biuro@example.com", "Napisz") + "</div>",
          a("tel:+48221234567", "Zadzwoń") + "</div>", open + "<b>Bez celu</b>" + desc + "Opis</div></div>"}},
        {"mail/one_tab_mobile.html",
         "D.SetMobile;",
         {a("https://m.example.com/mobilna", "Strona") + "</div>",
          a("https://example.com/tylko", "Tylko pełna") + "</div>",
          a("orvix://3/15/m", "Klient") + desc + "Karta klienta</div></div>", open + "<b>Zła mobilna</b></div>",
          a("mailto:biuro@example.com", "Napisz") + "</div>", a("TEL:+48600100200", "Zadzwoń") + "</div>",
          open + "<b>Bez celu</b>" + desc + "Opis</div></div>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string page = Mail(kOneTabScript + c.mobile);
        EXPECT_TRUE(orvix::test::MatchesGolden(c.golden, page));
        EXPECT_EQ("ok", Faults(page));
        std::string all_links;
        // The lines are joined and searched as one text between the tile's title and the end of
        // its table, so a changed order, an extra line or a missing one fails, which separate
        // searches would not notice.
        for (const std::string& link : c.links) all_links += link;
        EXPECT_NE(std::string::npos, page.find(">Linki</div><div style=\"height:8px;line-height:8px;font-size:0;\">"
                                               "&nbsp;</div>" +
                                               all_links + "</td></tr></table>"))
            << page;
        EXPECT_EQ(std::string::npos, page.find("Jedyna zakładka")) << "one tab has no heading";
        EXPECT_NE(std::string::npos,
                  page.find("<div style=\"font-size:14px;line-height:1.5;color:#0b1f55;padding:10px 4px 4px;\">"))
            << "the mail footer";
        EXPECT_NE(std::string::npos, page.find("Nowak &amp; syn")) << "the mail footer's source";
        EXPECT_NE(std::string::npos, page.find("region Północ")) << "the mail footer's filter value";
        EXPECT_NE(std::string::npos, page.find(">Dział &lt;handlowy&gt; · stan na 18.03.2026 10:30</div>"));
    }
}

// A KPI with neither a source nor a fixed value: the build refuses it before anything is written;
// the card itself, were it asked for, holds the title and the red line alone.
TEST_F(DashboardMail, KpiWithoutSource) {
    // The refusal is an exception raised while the page is built, after the script has run without
    // error, hence "MAIL: " and not "RUN: ".
    EXPECT_EQ("MAIL: Wskaźnik „Bez źródła”: brak źródła danych – podaj źródło albo SetFixedValue.",
              Mail("D := Dashboard('K'); D.AddKpi('Bez źródła');"));
    // This dashboard is made directly in C++, so no script engine stands between the literal and
    // the model, and the title is converted to Windows-1250 by hand. Calling WriteMailKpi itself
    // passes by the check made in the full build and reaches the card's own answer to a missing
    // source.
    TDashboard d("k", "K");
    TDashboardKpi* kpi = d.AddKpi(Utf8ToWin1250("Bez źródła"), "", 3, "", "");
    mail::MailRender render(d, kMailImageData, "", "");
    render.WriteMailKpi(*kpi);
    EXPECT_EQ(
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
        "style=\"background:#ffffff;border:1px solid #e6ebf2;border-radius:10px;border-collapse:separate;\"><tr><td "
        "style=\"font-family:'Segoe UI',Arial,Helvetica,sans-serif;padding:12px 14px;color:#0b1f55;font-size:13px;"
        "line-height:1.4;\"><div style=\"font-size:12px;color:#5a6477;\">Bez źródła</div><div "
        "style=\"font-size:12px;color:#b3261e;\">Brak źródła „”.</div></td></tr></table>",
        Win1250ToUtf8(render.b.GetText()));
}

// A section whose tiles have no e-mail form (calendar, map, form), even with SetMail(True) and a
// filter of its own, leaves the page as it is without it: no title, no filter line, no spacer.
TEST_F(DashboardMail, SectionsOfCalendarsMapsAndFormsAreLeftOut) {
    // The script text that all pages of this test begin with. Its section with a paragraph stays
    // in the page, which gives the comparison something real to hold.
    const std::string base =
        "D := Dashboard('Bez form'); D.SetNow(46099.4375); D.AddSourceFixed('q').AddRow(1, 'a');"
        "S := D.AddSection('Tekst'); S.AddText('Zostaje', 12);";
    // The section has a description, a filter and SetMail(True), so there are several things that
    // could leave a trace. The tiles under test are added to it by each case.
    const std::string head =
        "S := D.AddSection('Pominięta'); S.SetDesc('Opis'); S.SetMail(True);"
        "F := S.AddFilter(fkSelect, 'sx', 'Sekcyjny'); F.AddOption('Jeden', '1'); F.SetDefault('1');";
    const std::string calendar = "S.AddCalendar('Kalendarz', 'q').SetStart('ID').SetText('NAME');";
    const std::string map = "S.AddMap('Mapa').AddMarker(52.2, 21.0);";
    const std::string form = "S.AddForm('Formularz').SetSaveScript('x').AddField('f', 'Pole', 0);";
    // Turns "S.AddMap" into "GR.AddMap" and so on, to place the same tiles inside a group. The
    // parameter is a copy, so the originals stay usable for the other cases. The loop ends because
    // the replacement contains no "S.Add" for the next search to find.
    auto InGroup = [](std::string tiles) {
        for (size_t at = tiles.find("S.Add"); at != std::string::npos; at = tiles.find("S.Add", at))
            tiles.replace(at, 1, "GR");
        return tiles;
    };
    const std::string expected = Mail(base);
    // Without this check the comparisons below could pass on two equal error messages, since Mail
    // returns those as text too.
    ASSERT_NE(std::string::npos, expected.find("Zostaje")) << expected;
    const struct {
        const char* name;
        std::string tiles;
    } cases[] = {
        {"calendar", calendar},
        {"map", map},
        {"form", form},
        {"all three", calendar + map + form},
        {"all three in a group", "GR := S.AddGroup(12);" + InGroup(calendar + map + form)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Equality of the whole page is the test: a stray title, filter line or spacer of the
        // omitted section would change it, wherever it stood.
        EXPECT_EQ(expected, Mail(base + head + c.tiles));
    }
}

// "{@KEY}" takes the value text once: a value that holds "{@OTHER}", or its own key, stays as written.
TEST_F(DashboardMail, PlaceholderValuesAreNotExpandedAgain) {
    // Filter a has the text "{@b}" and filter b the text "Bee". A second pass over the result
    // would turn the first bracket into "[Bee]", and the value of c, "x{@c}y", would grow with
    // each pass. The last bracket shows that {@A} finds the filter a, so the case of a key does
    // not matter.
    const std::string page = Mail(
        "D := Dashboard('Wartości'); D.SetSubtitle('[{@a}] [{@b}] [{@c}] [{@A}]');"
        "F := D.AddFilter(fkSelect, 'a', 'A'); F.AddOption('{@b}', '1'); F.SetDefault('1');"
        "F := D.AddFilter(fkSelect, 'b', 'B'); F.AddOption('Bee', '2'); F.SetDefault('2');"
        "F := D.AddFilter(fkSelect, 'c', 'C'); F.AddOption('x{@c}y', '3'); F.SetDefault('3');"
        "D.AddText('t', 12);");
    EXPECT_NE(std::string::npos, page.find(">[{@b}] [Bee] [x{@c}y] [{@b}]</div>")) << page;
}

// "{@KEY}" in the texts that tiles write themselves: a KPI's sub line, a gauge's sub line and a stacked
// bar's note, as in titles; a value from the data that reads "{@KEY}" stays as it is.
TEST_F(DashboardMail, FilterPlaceholdersInTileTexts) {
    // The column T holds the text "{@reg}" as data, next to the value 80. In a sub line {@okres}
    // is a filter placeholder and becomes the period's dates, while {T} is a field and brings in
    // the text of T. The result must still read "{@reg}", which shows that filter values are not
    // put into what came from the source.
    const std::string page = Mail(
        "D := Dashboard('Nazwy'); D.SetNow(46099.4375);"
        "F := D.AddFilter(fkSelect, 'reg', 'Region'); F.AddOption('Północ', 'N'); F.SetDefault('N');"
        "F := D.AddFilter(fkPeriod, 'okres', 'Okres'); F.SetDefault(dpMonth);"
        "D.AddSourceSQL('v', " +
        Quoted(Rows({"80 AS V, '{@reg}' AS T"})) +
        ");"
        "S := D.AddSection('Kafelki'); S.SetMail(True);"
        "K := S.AddKpi('Obrót {@reg}', 'v'); K.SetValue('V'); K.SetSub('w okresie: {@okres}; {T}');"
        "G := S.AddGauge('Plan', 'v'); G.SetValue('V'); G.SetSub('cel na {@okres} ({T})');"
        "B := S.AddStacked('Udziały', 'v'); B.SetLabel('T'); B.SetValue('V');"
        "B.SetNote('w okresie: {@okres}, {@reg}');");
    EXPECT_EQ("ok", Faults(page));
    const FragmentCount cases[] = {
        {"KPI title", ">Obrót Północ</div>", 1},
        {"KPI sub line", ">w okresie: 01.03.2026 – 31.03.2026; {@reg}</div>", 1},
        {"gauge sub line", ">cel na 01.03.2026 – 31.03.2026 ({@reg})</div>", 1},
        {"stacked note", "font-style:italic;\">w okresie: 01.03.2026 – 31.03.2026, Północ</div>", 1},
        {"no placeholder of a text left", "{@okres}", 0},
    };
    ExpectCounts(page, cases);
}

// One row serves nearly all the cards: V 80, P 70, Z 0, B 2 and PR 85. From 70 to 80 is a rise of
// 14,3%, from 80 to 70 a fall of 12,5%, and a previous value of 0 has no percentage at all. The
// source 'zle' reads a table that does not exist, so one card has to show a failing query while
// the others are written normally.
const std::string kKpiScript =
    "D := Dashboard('Wskaźniki');"
    "D.AddSourceSQL('v', " +
    Quoted(Rows({"80 AS V, 70 AS P, 0 AS Z, 2 AS B, 85 AS PR"})) +
    ");"
    "D.AddSourceSQL('zle', 'SELECT X FROM NIE_MA_TAKIEJ');"
    "S := D.AddSection('Pięć');"
    "S.AddKpi('Jeden').SetFixedValue(80).SetGoal(100);"
    "K := S.AddKpi('Dwa', 'v'); K.SetValue('V'); K.SetFormat(dfPercent); K.SetGoal(85);"
    "K := S.AddKpi('Trzy', 'v'); K.SetValue('PR'); K.SetFormat(dfPercent); K.SetGoal(80);"
    "K := S.AddKpi('Cztery', 'v'); K.SetValue('V', 'P'); K.SetGoal(100);"
    "K := S.AddKpi('Pięć', 'v'); K.SetValue('V', 'Z');"
    "S := D.AddSection('Trzy');"
    "K := S.AddKpi('Wzrost', 'v'); K.SetValue('V', 'P'); K.SetSub('sub {B}'); K.SetUnit('szt.');"
    "K.AddColorRule('>', 50, dcOk, 'Dobrze');"
    "K := S.AddKpi('Spadek', 'v'); K.SetValue('P', 'V'); K.SetLowerIsBetter; K.SetCompareCaption('m/m');"
    "K.SetBadge('B', '{B} nowe', dcOk);"
    "K := S.AddKpi('Błąd', 'zle'); K.SetBadge('B', 'x', dcDanger);"
    "S := D.AddSection('Odznaki');"
    "S.AddKpi('Źle', 'v').SetBadge('B', '{B} pilne', dcDanger);"
    "S.AddKpi('Ostrzeżenie', 'v').SetBadge('B', '{B} stare');";

// Five cards break into a row of four at 25% and one at the full width, and three cards share a
// row at 33%. The arrow with 14,3% is expected once although "Cztery" compares the same two
// values, because a card with a goal leaves out the comparison. A goal in percent is measured in
// points: 80 against 85 lacks 5,0, and 85 against 80 is reached.
TEST_F(DashboardMail, KpiGolden) {
    const std::string page = Mail(kKpiScript);
    EXPECT_TRUE(orvix::test::MatchesGolden("mail/kpi.html", page));
    EXPECT_EQ("ok", Faults(page));
    const FragmentCount cases[] = {
        {"four of five at 25%", "<td valign=\"top\" width=\"25%\"", 4},
        {"the fifth alone", "<td valign=\"top\" width=\"100%\"", 1},
        {"three at 33%", "<td valign=\"top\" width=\"33%\"", 3},
        {"blue bar of 80%", "<td width=\"80%\" style=\"background:#1f6fc5;height:5px;", 2},
        {"goal line", "<b>80%</b> celu · 100", 2},
        {"percent goal missed", "<span style=\"color:#b3261e;\">brakuje 5,0 pkt</span>", 1},
        {"percent goal reached", "&#10003; osiągnięty", 1},
        {"no previous line under a goal", "&#9650; 14,3%", 1},
        {"previous of 0", "<span style=\"color:#8a94a6;\">— r/r: brak danych</span>", 1},
        {"rise, good", "color:#1c7c3a;font-weight:bold;\">&#9650; 14,3%</span> r/r · sub 2", 1},
        {"fall with lower-is-better, own caption", "color:#1c7c3a;font-weight:bold;\">&#9660; 12,5%</span> m/m", 1},
        {"rule colour and label", "color:#1c7c3a;padding-top:2px;\">&#9632; Dobrze</div>", 1},
        {"unit", "&nbsp;szt.</span>", 1},
        {"ok badge", "background:#e6f4ea;color:#1c7c3a;\">&#10003; 2 nowe</span>", 1},
        {"danger badge", "background:#fbe7e6;color:#b3261e;\">&#9888; 2 pilne</span>", 1},
        {"warning badge", "background:#fdf0e1;color:#8a4a0a;\">! 2 stare</span>", 1},
        {"failing source: title and red line",
         "<div style=\"font-size:12px;color:#5a6477;\">Błąd</div><div "
         "style=\"font-size:12px;color:#b3261e;\">",
         1},
    };
    ExpectCounts(page, cases);
}

// The sizes are one above the page's limits: 26 categories where 25 are written and 31 table rows
// where 30 are. The list has a row with a NULL description and a check of 0, the gauge has a value
// above 100, and the source 'zera' sums to zero, so that its shares cannot be divided out.
const std::string kDataScript =
    "D := Dashboard('Dane');"
    "D.AddSourceSQL('trzy', " +
    Quoted(Rows({"'A' AS K, 10 AS V, 1 AS W", "'B' AS K, 20 AS V, 2 AS W", "'C' AS K, 40 AS V, 3 AS W"})) +
    ");"
    "D.AddSourceSQL('pol', " +
    Quoted(Rows({"'Tak' AS K, 5 AS V", "'Nie' AS K, 5 AS V"})) +
    ");"
    "D.AddSourceSQL('duzo', " +
    Quoted(Series(26)) +
    ");"
    "D.AddSourceSQL('wiersze', 'WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R "
    "WHERE N < 31) SELECT N, N * 10 AS KWOTA, MOD(N, 2) AS OK, N AS PROC FROM R');"
    "D.AddSourceSQL('lista', " +
    Quoted(Rows({"'Anna' AS NAZWA, 'Dział A' AS OPIS, 0 AS OK, 7 AS ILE",
                 "'Piotr' AS NAZWA, CAST(NULL AS VARCHAR(10)) AS OPIS, 1 AS OK, 3 AS ILE"})) +
    ");"
    "D.AddSourceSQL('licznik', 'SELECT 120 AS V, 50 AS M FROM RDB$DATABASE');"
    "D.AddSourceSQL('zera', " +
    Quoted(Rows({"'a' AS K, 0 AS V", "'b' AS K, 0 AS V"})) +
    ");"
    "S := D.AddSection('Wykresy'); S.SetMail(True);"
    "C := S.AddChart('Słupki', 'trzy'); C.SetCategory('K'); C.AddSeries('V', 'Wartość');"
    "C.AddColorRule('>', 30, dcDanger);"
    "C := S.AddChart('Koło', 'pol'); C.SetKind(ckPie); C.SetCategory('K'); C.AddSeries('V');"
    "C := S.AddChart('Dużo', 'duzo'); C.SetCategory('K'); C.AddSeries('V');"
    "C := S.AddChart('Dwie serie', 'trzy'); C.SetCategory('K'); C.AddSeries('V', 'Wartość'); C.AddSeries('W');"
    "S := D.AddSection('Tabele'); S.SetMail(True);"
    "TB := S.AddTable('Wiersze', 'wiersze'); TB.AddColumn('N', 'Nr'); TB.AddColumn('KWOTA', 'Kwota').SetSum(True);"
    "TB.AddColumn('OK', 'OK').SetKind(lfCheck); TB.AddColumn('PROC', 'Postęp').SetKind(lfProgress);"
    "TB := S.AddTable('Wszystkie kolumny', 'trzy');"
    "L := S.AddList('Lista', 'lista'); L.SetLabel('NAZWA'); L.SetSub('OPIS'); L.SetNumbered(True);"
    "L.AddField('OK', lfCheck); L.AddField('ILE', lfValue).AddColorRule('>', 5, dcDanger);"
    "G := S.AddGauge('Licznik', 'licznik'); G.SetValue('V');"
    "G := S.AddGauge('Z maksimum', 'licznik'); G.SetValue('M'); G.SetMax(200);"
    "B := S.AddStacked('Zera', 'zera'); B.SetLabel('K'); B.SetValue('V');"
    "B := S.AddStacked('Udziały', 'trzy'); B.SetLabel('K'); B.SetValue('V'); B.SetNote('Uwaga');";

// The counts follow from the data. Against the largest value 40, A is 25% and B is 50%, in two
// charts each, and k13 of 26 adds a third bar of 50%. The red bar of 100% is C under the rule ">
// 30", set in the first chart alone. The sum covers the rows that are not written too: 10 × (1 + …
// + 31) = 4960. In the stacked bar C has 40 of 70, shown as 57%.
TEST_F(DashboardMail, DataTilesGolden) {
    const std::string page = Mail(kDataScript);
    EXPECT_TRUE(orvix::test::MatchesGolden("mail/data.html", page));
    EXPECT_EQ("ok", Faults(page));
    const FragmentCount cases[] = {
        {"bar of 25%", "<table role=\"presentation\" width=\"25%\"", 2},
        {"bar of 50% (B of 40, k13 of 26)", "<table role=\"presentation\" width=\"50%\"", 3},
        {"bar of 100%",
         "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
         "border=\"0\"><tr><td style=\"background:#D64A3F;",
         1},
        {"pie share", "5 (50%)</td>", 2},
        {"25 categories and a note", "… i 1 kolejnych pozycji – całość w pełnej wersji pulpitu.", 1},
        {"second series", "Seria: Wartość – pozostałe w pełnej wersji pulpitu.", 1},
        {"30 rows and a note", "… i 1 kolejnych wierszy – całość w pełnej wersji pulpitu.", 1},
        {"sum over all 31", ">4\u00a0960</td>", 1},
        {"sum row", ">Razem</td>", 1},
        {"30th row written", ">300</td>", 1},
        {"31st row's amount not written", ">310</td>", 0},
        {"31st row not written", ">31</td>", 0},
        {"progress", ">29%</td>", 1},
        {"list: check 0 writes nothing",
         "white-space:nowrap;\"><span style=\"color:#b3261e;font-weight:bold;\">7</span>", 1},
        {"list: check and value", "&#10003;&nbsp;&nbsp; 3</td>", 1},
        {"list: numbered with sub", "1.&nbsp;</span>Anna <div style=\"font-size:11px;color:#5a6477;\">Dział A</div>",
         1},
        {"gauge without max", "120<span style=\"font-size:14px;font-weight:normal;color:#5a6477;\">&nbsp;%</span>", 1},
        {"full bar", "<td style=\"background:#1f6fc5;height:8px;", 1},
        {"gauge of max", "50 z 200", 1},
        {"stacked zeros: legend without shares", "&nbsp;a</td>", 1},
        {"stacked shares", "&nbsp;(57%)</span>", 1},
        {"stacked note", "font-style:italic;\">Uwaga</div>", 1},
    };
    ExpectCounts(page, cases);
    // The strip of the zero rows is never written: each strip cell has a share.
    EXPECT_EQ(std::string::npos, page.find("width=\"0%\"")) << page;
}

// Runs one JPEG given as a data address through the three modes. With cid the page names an
// attachment and the list pairs it with its file. With file the page holds the bare file name, to
// be read from beside the page, and the list the full path. With data the address stays in the
// page and no file remains.
TEST_F(DashboardMail, PicturesByImageMode) {
    const std::string jpeg = "data:image/jpeg;base64,/9j/4AAQSkZJRg==";
    const std::string body = "D := Dashboard('Obrazy'); D.AddImage(" + Quoted(jpeg) + ", 12, 'Zdjęcie').SetMail(True);";
    orvix::test::TempDir dir("mailimg");
    const std::string folder = dir.path.string() + "/";
    const std::string file = folder + "t_obraz1.jpg";
    struct Case {
        int mode;
        std::string src, images;
        bool file_kept;
    };
    const Case cases[] = {
        {kMailImageCid, "src=\"cid:wq1\"", "wq1=" + file, true},
        {kMailImageFile, "src=\"t_obraz1.jpg\"", file, true},
        {kMailImageData, "src=\"" + jpeg + "\"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The cases share one folder and one file name, so the file of an earlier mode is removed
        // first. Otherwise the data mode would seem to have kept a picture that it did not write.
        std::filesystem::remove(file);
        std::string images = "stale";
        const std::string page = Mail(body, c.mode, folder, &images);
        EXPECT_NE(std::string::npos, page.find(c.src + " alt=\"Zdjęcie\"")) << page;
        EXPECT_EQ(c.images, images);
        EXPECT_EQ(c.file_kept, std::filesystem::exists(file));
        if (c.file_kept) {
            // The length is given because the fifth byte is zero, and a string made from the bare
            // literal would end there.
            EXPECT_EQ(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), orvix::test::ReadFile(file));
        }
    }
    // A mode outside the three known ones is refused while the page is built, and the message
    // names the constants as a script writes them.
    EXPECT_EQ("MAIL: MailHtml: nieznany tryb obrazków 3 (użyj miCid, miFile albo miData).", Mail(body, 3, folder));
}

// A funnel bar chart of 10 categories gets the height the e-mail gives it, 26 × 10 + 50, and its
// picture is drawn that high with a grey track behind every bar.
TEST_F(DashboardMail, FunnelBarPictureHeightComesFromItsCategories) {
    InstallChartPngHook();
    orvix::test::TempDir dir("mailfunnel");
    const std::string folder = dir.path.string() + "/";
    std::string images;
    const std::string page = Mail("D := Dashboard('Lejek'); D.AddSourceSQL('s', " + Quoted(Series(10)) +
                                      "); C := D.AddChart('Lejek', 's'); C.SetKind(ckFunnelBar); C.SetCategory('K');"
                                      "C.AddSeries('V');",
                                  kMailImageCid, folder, &images);
    EXPECT_NE(std::string::npos, page.find("<img src=\"cid:wq1\" width=\"640\" height=\"310\" alt=\"Lejek\"")) << page;
    ASSERT_EQ("wq1=" + folder + "t_obraz1.png", images);
    const auto png = orvix::test::Decode(folder + "t_obraz1.png");
    // The size is asserted before the rows are read, so that the positions below stay inside the
    // picture. The lowest of them is (8 + 9 × 60 + 11 + 17) / 2 = 288, under the height of 310.
    ASSERT_EQ(640, png.width);
    ASSERT_EQ(310, png.height);
    // Rows of 60 from 8 and bars of 35 drawn pixels from 11 into the row (double size); values 1..10
    // of a maximum of 10, so every track but the last shows beyond its bar.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The row through the middle of bar i: 8 above the first row, 60 for each row before it,
        // 11 down to the bar and 17 for half of its 35. The drawing is twice as large as the
        // picture, hence the division by 2. For the first bar that is 36 / 2 = 18.
        const int y = (8 + i * 60 + 11 + 17) / 2;
        ASSERT_EQ(1u, orvix::test::RunsInRow(png, y, 0x1f6fc5).size());
        // The last bar, 10 of 10, covers its track completely, so no grey is expected there, while
        // the nine shorter ones leave some of it visible.
        EXPECT_EQ(i < 9, !orvix::test::RunsInRow(png, y, 0xe6ebf2).empty());
    }
}

// Picture files of MailHtml go to the private temporary folder under "pulpit_<key>_<time>_", never
// into the shared one; SaveMailHtml puts them beside the page under the page's name; miData leaves
// no file anywhere.
TEST_F(DashboardMail, PictureFilesGoToThePrivateFolderOrBesideThePage) {
    InstallChartPngHook();
    orvix::test::TempDir out("mailsaved");
    const std::string given = out.path.string() + "/";
    orvix::test::TempDir base("mailprivate");
    // Makes the test's own folder the temporary one for as long as the object lives, so the
    // listings below see what this program writes and nothing from other processes.
    const offline_test::ScopedTmpDir tmpdir(base.path.string());
    const std::string shared = base.path.string() + "/";
    // The private folder's name carries the effective user id, so the expected path is worked out
    // at run time and not written as a constant.
    const std::string own = "orvix-" + std::to_string(::geteuid());
    const std::string priv = shared + own + "/";
    const std::string body = "D := Dashboard('Pliki'); D.SetNow(46099.4375); D.AddSourceSQL('trzy', " +
                             Quoted(Rows({"'A' AS K, 10 AS V", "'B' AS K, 20 AS V", "'C' AS K, 40 AS V"})) +
                             "); C := D.AddChart('Słupki', 'trzy'); C.SetCategory('K'); C.AddSeries('V');"
                             "D.AddImage('data:image/jpeg;base64,/9j/4AAQSkZJRg==', 12, 'Zdjęcie').SetMail(True);";
    auto entries = [](const std::string& folder) {
        std::set<std::string> names;
        // The private folder may not exist before the first page is built, and a missing folder
        // counts as an empty one. This lets clear() run ahead of the first case.
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
        return names;
    };
    auto clear = [&] {
        // The loop goes over the set of names that entries() has already collected, so removing
        // files does not disturb a directory listing in progress.
        for (const std::string& name : entries(priv)) std::filesystem::remove(priv + name);
    };

    // The key passes through the file-name cleaning; the time is the clock's.
    const std::string prefix = "pulpit_k_ey_1_20260318_103000_";
    // Pictures are numbered in the order of the tiles, charts and images together: the chart comes
    // first and the JPEG second. The extension follows the kind of picture.
    const std::string png = prefix + "obraz1.png", jpg = prefix + "obraz2.jpg";
    struct Case {
        int mode;
        std::string images, src_png, src_jpg;
        std::set<std::string> files;
    };
    // With two pictures the list shows its separator, a bar between the entries. In the data mode
    // both the list and the private folder must be empty.
    const Case cases[] = {
        {kMailImageCid, "wq1=" + priv + png + "|wq2=" + priv + jpg, "cid:wq1", "cid:wq2", {png, jpg}},
        {kMailImageFile, priv + png + "|" + priv + jpg, png, jpg, {png, jpg}},
        {kMailImageData, "", "data:image/png;base64,iVBORw0KGgo", "data:image/jpeg;base64,/9j/4AAQSkZJRg==", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        clear();
        TDashboard* d = Script(body);
        ASSERT_NE(nullptr, d);
        // Set between the script and the rendering, because the picture names are made from the
        // key during MailHtml. The slash and the colon are characters that must not reach a file
        // name: each becomes an underscore, so "k/ey:1" gives "k_ey_1".
        d->key = "k/ey:1";
        std::string images = "stale";
        const std::string page = MailHtml(*d, "", c.mode, images);
        EXPECT_EQ(c.images, images);
        // The page from MailHtml is searched as it comes, without the conversion that Mail applies
        // to the text of BuildMailHtml.
        EXPECT_NE(std::string::npos, page.find("<img src=\"" + c.src_png)) << page;
        EXPECT_NE(std::string::npos, page.find("<img src=\"" + c.src_jpg + "\" alt=\"Zdjęcie\"")) << page;
        EXPECT_EQ(c.files, entries(priv));
        EXPECT_EQ(std::set<std::string>{own}, entries(shared)) << "nothing in the shared folder";
    }

    struct Saved {
        const char* name;
        int mode;
        std::string folder, path;
        std::set<std::string> files;
    };
    // A given name keeps its extension, or has none; the default name is the title and the time.
    const std::string stamp = "Pulpit Pliki 2026-03-18 103000";
    // A bare name or an empty one saves into the private folder, and a name with a folder saves
    // exactly there. The pictures take the page's name without its extension, so "raport.html" is
    // joined by "raport_obraz1.png". A page with embedded pictures is a single file.
    const Saved saved[] = {
        {"raport.html",
         kMailImageFile,
         priv,
         priv + "raport.html",
         {"raport.html", "raport_obraz1.png", "raport_obraz2.jpg"}},
        {"raport", kMailImageData, priv, priv + "raport", {"raport"}},
        {"",
         kMailImageFile,
         priv,
         priv + stamp + ".html",
         {stamp + ".html", stamp + "_obraz1.png", stamp + "_obraz2.jpg"}},
        {nullptr,
         kMailImageCid,
         given,
         given + "raport.html",
         {"raport.html", "raport_obraz1.png", "raport_obraz2.jpg"}},
    };
    for (const Saved& c : saved) {
        SCOPED_TRACE(c.path);
        clear();
        TDashboard* d = Script(body);
        ASSERT_NE(nullptr, d);
        // A null name marks the case where the full path itself is handed over, which keeps the
        // temporary folder's path from being written twice in the table.
        const std::string name = c.name ? std::string(c.name) : c.path;
        EXPECT_EQ(c.path, SaveMailHtml(*d, name, "", c.mode));
        // Compares the complete set of names, so a leftover temporary file would fail the test
        // just as a missing picture would.
        EXPECT_EQ(c.files, entries(c.folder));
        const std::string page = orvix::test::ReadFile(c.path);
        const std::string stem = std::filesystem::path(c.path).stem().string();
        if (c.mode == kMailImageFile) {
            // The address is the bare file name without a folder, so page and pictures can be
            // moved together and still fit.
            EXPECT_NE(std::string::npos, page.find("<img src=\"" + stem + "_obraz1.png\"")) << page;
        }
    }
    EXPECT_EQ(std::set<std::string>{own}, entries(shared));
}

TEST_F(DashboardMail, OneRunPerSourceAndParameterSet) {
    int64_t before = 0, after = 0;
    // GEN_ID with a step of 0 reads the sequence without moving it, so measuring does not change
    // what is measured. Each reading uses a transaction of its own and commits it.
    auto read = [&](int64_t& out) {
        auto t = IBGetTransaction(db_, true, true);
        auto q = IBGetSQL(db_, t.get(), "SELECT GEN_ID(MAIL_RUNS, 0) FROM RDB$DATABASE");
        q->ExecQuery();
        out = q->Fields(0).AsInt64();
        t->Commit();
    };
    // The test compares two readings and expects no fixed number, so it does not depend on where
    // the sequence stood before.
    read(before);
    // The source returns one row, so one run of its query moves the sequence by exactly 1. A
    // table, a list, a KPI and a calendar all name it with the same parameters, and the difference
    // must still be 1. The section that holds just a calendar and a form is left out of the page.
    const std::string page = Mail(
        "D := Dashboard('Raz'); D.AddSourceSQL('runs', 'SELECT GEN_ID(MAIL_RUNS, 1) AS N, ''x'' AS K FROM "
        "RDB$DATABASE');"
        "D.AddTable('A', 'runs').SetMail(True); D.AddList('B', 'runs').SetLabel('K').SetMail(True); D.AddKpi('C', "
        "'runs').SetValue('N');"
        "S := D.AddSection('Tylko kalendarze'); S.AddCalendar('K', 'runs').SetStart('N').SetText('K'); "
        "S.AddForm('F').SetSaveScript('x').AddField('f', 'Pole', 0);");
    read(after);
    EXPECT_EQ(before + 1, after) << page;
    EXPECT_EQ(std::string::npos, page.find("Tylko kalendarze")) << page;
    EXPECT_EQ("ok", Faults(page));
}

TEST_F(DashboardMail, HostileValuesStayText) {
    // Holds what could break out of the places a text is written to: a tag, a double quote for
    // attributes, a single quote for script and SQL literals, and a closing cell for the table
    // layout. It is used as title, subtitle, footer, notice, caption, description and image text.
    // The source adds hostile data, with a column that tries to leave a style attribute through a
    // colour.
    const std::string evil = "<script>alert(1)</script>\"'</td>";
    const std::string page =
        Mail("D := Dashboard(" + Quoted(evil) + "); S := D.AddSection(''); S.SetMail(True); D.SetSubtitle(" +
             Quoted(evil) + "); D.SetFooter(" + Quoted(evil) +
             ");"
             "D.AddNotice(" +
             Quoted(evil + " [x](javascript:alert(1))") + ").SetTitle(" + Quoted(evil) +
             ");"
             "D.AddSourceSQL('zle', 'SELECT ''</td><b onclick=\"x\">'' AS A, ''#fff\" onmouseover=\"x'' AS KOL, 5 AS V "
             "FROM RDB$DATABASE');"
             "S.AddTable(" +
             Quoted(evil) + ", 'zle').SetSubtitle(" + Quoted(evil) +
             ");"
             "L := S.AddList('L', 'zle'); L.SetLabel('KOL'); L.AddField('V', lfValue).SetColorFrom('KOL');"
             "S.AddKpi('K', 'zle').SetValue('V').SetColorFrom('KOL', 'A');"
             "S.AddText(" +
             Quoted(evil + " [y](javascript:alert(2)) [[z]](JavaScript:alert(3))") +
             ", 12);"
             "LI := S.AddLinks(" +
             Quoted(evil) + "); LI.AddLink(" + Quoted(evil) +
             ").SetOpen('javascript:alert(4)');"
             "LI.AddLink('b').SetOpen(' JAVAscript:alert(5)').SetDesc(" +
             Quoted(evil) +
             ");"
             "S.AddImage('x\" onerror=\"alert(6)', 12, " +
             Quoted(evil) + ", " + Quoted(evil) + ");");
    // The checks for absence below would also succeed on an error text, so a script that failed to
    // run has to stop the test here.
    ASSERT_EQ(std::string::npos, page.find("RUN: ")) << page;
    EXPECT_EQ("ok", Faults(page));
    EXPECT_EQ(std::string::npos, page.find("<script")) << page;
    EXPECT_EQ(std::string::npos, page.find("href=\"javascript")) << page;
    // The other side of the absence checks: the value from the data is still shown to the reader,
    // with its markup escaped, and was not simply dropped.
    EXPECT_NE(std::string::npos, page.find("&lt;/td&gt;&lt;b onclick=&quot;x&quot;&gt;")) << page;
    // Links tile targets with a script scheme are their captions alone, not even record links.
    for (const char* absent : {"alert(4)", "alert(5)", "onmouseover=\""})
        EXPECT_EQ(std::string::npos, page.find(absent)) << absent;
    // The target of this link begins with a space and mixes upper and lower case, so recognising
    // the scheme must not depend on an exact match at the first character. What remains is the
    // caption in bold, with no link around it.
    EXPECT_NE(std::string::npos, page.find("<div style=\"padding:3px 0;font-size:13px;\"><b>b</b>")) << page;
}

TEST_F(DashboardMail, ScriptMembers) {
    orvix::test::TempDir dir("mailsave");
    const std::string path = dir.path.string() + "/raport.html";
    // This test has its own engine because it looks at what the script writes and not at a
    // dashboard rendered from C++.
    script::Engine e;
    e.RegisterModules();
    const std::string out =
        RunScript(e, std::string(kDecl) +
                         "begin D := Dashboard('Skrypt'); D.SetNow(46099.4375); D.AddText('Zażółć', 12);"
                         "Img := 'stale'; Page := D.MailHtml('', miData, Img); Write(IntToStr(Length(Img)) + '|');"
                         "Write(D.SaveMailHtml(" +
                         Quoted(path) + ", '1', miData)); D.MailHtml('7', miData, Img); end.");
    // The output is what the script wrote, followed by the error that ended it. The 0 is the
    // length of Img, so the data mode emptied the 'stale' text, and the path is what SaveMailHtml
    // returned. The call for tab 7 comes last because it stops the script: the dashboard has one
    // tab, the one that '1' selected before.
    EXPECT_EQ("0|" + path + "RUN: Pulpit: nie ma zakładki nr 7 (zakładek: 1).", out);
    // The page was saved before the script failed, so its file must be there and complete in spite
    // of the later error.
    const std::string saved = orvix::test::ReadFile(path);
    EXPECT_NE(std::string::npos, saved.find("<p style=\"margin:0 0 8px;\">Zażółć</p>")) << saved;
    EXPECT_NE(std::string::npos, saved.find("stan na 18.03.2026 10:30")) << saved;
}

}  // namespace
}  // namespace orvix::dashboards
