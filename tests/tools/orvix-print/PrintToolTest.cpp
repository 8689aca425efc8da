// orvix-print driven from outside as an administrator would: a template file alone or on a
// database, a WYDRUKI row, the help and what each mistake answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/process/ChildProcess.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WaitUntil.h"

using orvix::operator""_w;

namespace {

// One text with three expressions, each from another source: KLIENT comes from --var, IDWYDRUKU is
// the row's id (0 for a template file), and StrReplace comes from the function library and must
// give "ala ma kota". The angle brackets around KLIENT are escaped because the text sits in an XML
// attribute. Tests use it both as a file and as the blob of a WYDRUKI row.
const char* const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptText.Text="begin end."><TfrxReportPage Name="P">
  <TfrxReportTitle Name="T" Height="20" Top="10">
    <TfrxMemoView Name="M" Width="600" Height="20" Text="Klient: [&lt;KLIENT&gt;], wydruk [IDWYDRUKU], [StrReplace('ala-ma-kota', '-', ' ')]"/>
  </TfrxReportTitle></TfrxReportPage></TfrxReport>)";

using orvix::test::ReadFile;

// The "-" sends pdftotext's result to standard output, where ProgramOutput takes it. Tests compare
// the text of a PDF, so they do not depend on how its bytes are laid out.
std::string PdfText(const std::string& pdf) { return orvix::testing::ProgramOutput({"/usr/bin/pdftotext", pdf, "-"}); }

// Googletest builds a new fixture for each test, so each one starts with its own folder and
// template, and a listing of the folder shows just what that test and the tool left there.
class PrintTool : public ::testing::Test {
protected:
    void SetUp() override {
        tmpl_ = (dir_.path / "t.fr3").string();
        // The stream is a temporary, closed at the end of the statement, so the whole template is
        // on disk before a tool reads it. out_ is just a name here: no file is made, which lets a
        // test check that none appeared.
        std::ofstream(tmpl_) << kTemplate;
        out_ = (dir_.path / "plik.pdf").string();
    }
    // Puts the tool's path before the arguments and returns its exit code. What the tool printed,
    // its error messages included, lands in output, replacing what an earlier run left there.
    int Run(const std::vector<std::string>& args, std::string* output) {
        std::vector<std::string> argv = {ORVIX_PRINT_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        return orvix::testing::RunProgram(argv, output);
    }

    orvix::test::TempDir dir_{"orvix-print-tool"};
    std::string tmpl_, out_;
};

// Three runs cover the ways to name a template: a file alone, a WYDRUKI row, and a file on a
// database. The row's run alone may add to the print log, so the count of 1 is checked after the
// second run and again after the third.
TEST_F(PrintTool, TemplateFileAloneAndADatabaseRowWithTheFunctionLibrary) {
    std::string log;
    // A template file: variables from the command line; a function of the service's catalogue.
    ASSERT_EQ(0, Run({"--template", tmpl_, "--out", out_, "--var", "KLIENT=Zażółć sp. z o.o."}, &log)) << log;
    EXPECT_NE(std::string::npos, PdfText(out_).find("Klient: Zażółć sp. z o.o., wydruk 0, ala ma kota"));

    // A database row through the printout engine: the print log written and committed.
    orvix::testing::TempDatabase db("print-tool");
    {
        // The connection lives only in this block. The embedded engine lets one process at a time
        // open the file, so it has to be closed before the tool is started on the same database.
        auto conn = db.Connect();
        orvix::db::Transaction tr(*conn);
        tr.StartTransaction();
        orvix::db::Statement st(*conn, tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (70, 'Narzędzie', :W)");
        st.ParamByName("W").SetBlob(kTemplate);
        st.ExecQuery();
        tr.Commit();
    }
    std::string out2 = (dir_.path / "baza.pdf").string();
    ASSERT_EQ(0, Run({"--database", db.Path(), "--id", "70", "--out", out2, "--var", "KLIENT=ACME"}, &log)) << log;
    EXPECT_NE(std::string::npos, PdfText(out2).find("Klient: ACME, wydruk 70, ala ma kota"));
    // Each call opens a connection of its own, which ends with the expression. The log is thus
    // read afresh after each run, and the file is free again for the next one.
    auto logs = [&] { return orvix::testing::ReadTestCalls(*db.Connect(), "SP_DODAJWYDRUKILOG"); };
    ASSERT_EQ(1u, logs().size());
    // The first field is the id of the printed row and the last the variable as the command line
    // gave it, so the log entry belongs to this very run.
    EXPECT_EQ("70|-1|2|-1|KLIENT=ACME", logs()[0].args);
    // A template file on the database writes no print log.
    ASSERT_EQ(0, Run({"--database", db.Path(), "--template", tmpl_, "--out", out_, "--var", "KLIENT=X"}, &log)) << log;
    EXPECT_EQ(1u, logs().size());
}

// The same template is printed as a file and as a row, and both must give the same layout: two
// pages, the title above the page header, the groups in order and the total of all the rows.
TEST_F(PrintTool, TheListTemplatePrintsItsGroupsAndTotalOnTheDatabase) {
    orvix::testing::TempDatabase db("print-tool-list");
    double sum = 0;
    {
        auto conn = db.Connect();
        orvix::db::Transaction tr(*conn);
        tr.StartTransaction();
        orvix::db::Statement(*conn, tr,
                             "CREATE TABLE T (ID INTEGER NOT NULL, GRUPA VARCHAR(5), NAZWA VARCHAR(60), "
                             "KWOTA NUMERIC(15,2), DATA DATE)")
            .ExecQuery();
        // The table is committed before the insert is prepared, because Firebird makes a new table
        // usable to statements only once its transaction has committed.
        tr.Commit();
        tr.StartTransaction();
        orvix::db::Statement ins(*conn, tr,
                                 "INSERT INTO T (ID, GRUPA, NAZWA, KWOTA, DATA) VALUES (:I, :G, :N, :K, :D)");
        // Odd rows go to group A and even ones to B, 40 each, so the insertion order mixes the
        // groups and the order in the PDF has to come from the template's query. The amounts are
        // multiples of 12.5, exact in a double: 12.5 * (1 + ... + 80) = 12.5 * 3240 = 40500.
        for (int i = 1; i <= 80; ++i) {
            ins.ParamByName("I").SetInteger(i);
            ins.ParamByName("G").SetString(i % 2 ? "A" : "B");
            ins.ParamByName("N").SetString("Pozycja " + std::to_string(i));
            ins.ParamByName("K").SetDouble(i * 12.5);
            ins.ParamByName("D").SetDateTime(45000 + i);
            ins.ExecQuery();
            sum += i * 12.5;
        }
        tr.Commit();
        tr.StartTransaction();
        orvix::db::Statement st(*conn, tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (71, 'Lista', :W)");
        st.ParamByName("W").SetBlob(ReadFile(std::string(ORVIX_REPORT_TEMPLATES) + "/lista.fr3"));
        st.ExecQuery();
        tr.Commit();
    }
    char total[64];
    snprintf(total, sizeof total, "Razem: %.2f", sum);
    std::string expected_total = total;
    // snprintf gives "Razem: 40500.00" with a point, while the printout writes the decimal comma.
    // The text holds a single point, so replacing the first one found is enough.
    expected_total[expected_total.find('.')] = ',';
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case kCases[] = {
        {"template file on the database",
         {"--database", db.Path(), "--template", std::string(ORVIX_REPORT_TEMPLATES) + "/lista.fr3"}},
        {"WYDRUKI row", {"--database", db.Path(), "--id", "71"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", out_});
        std::string log;
        ASSERT_EQ(0, Run(args, &log)) << log;
        std::vector<orvix::testing::PdfLine> lines = orvix::testing::PdfLines(out_);
        EXPECT_EQ(2, orvix::testing::PdfPageCount(out_));
        const auto* title = orvix::testing::FindLine(lines, "Zażółć gęślą jaźń");
        const auto* header = orvix::testing::FindLine(lines, "Strona 1 z 2");
        // Both pointers are dereferenced below, and FindLine's result is null for a text that is
        // not in the PDF, so the test has to stop here.
        ASSERT_TRUE(title && header);
        // A smaller y0 is higher on the page.
        EXPECT_LT(title->y0, header->y0) << "the title comes before the page header";
        EXPECT_NE(nullptr, orvix::testing::FindLine(lines, "Strona 2 z 2"));
        EXPECT_NE(nullptr, orvix::testing::FindLine(lines, expected_total));
        // Grouped by GRUPA, which the template's query orders by: all of group A before group B.
        auto row = [&](const std::string& name) -> const orvix::testing::PdfLine* {
            for (const auto& l : lines)
                if (l.text == name || l.text.starts_with(name + " ")) return &l;
            return nullptr;
        };
        // Row 79 is the last one inserted into group A and row 2 the first into group B. They are
        // compared by page first and by height only on the same page, since y0 starts again on
        // each page.
        const auto* last_a = row("Pozycja 79");
        const auto* first_b = row("Pozycja 2");
        ASSERT_TRUE(last_a && first_b);
        EXPECT_TRUE(last_a->page < first_b->page || (last_a->page == first_b->page && last_a->y0 < first_b->y0));
    }
}

TEST_F(PrintTool, HelpUsageAndErrorsAnswerAsTheHelpSays) {
    std::string help;
    ASSERT_EQ(0, Run({"--help"}, &help));
    // Fragments, not the whole text, so the help may be reworded as long as it still names both
    // forms, the ways to give a password, the print log and the exit codes.
    for (const char* piece :
         {"--database DB --id N --out FILE.pdf", "--template FILE --out FILE.pdf", "host:path", "ISC_PASSWORD",
          "--password-file", "never taken from the command line", "C_KNF_EXPORT_PDF_METHOD", "SP_DODAJWYDRUKILOG",
          "commits", "exit codes", "64  bad usage"})
        EXPECT_NE(std::string::npos, help.find(piece)) << piece;

    std::string bad = (dir_.path / "zly.fr3").string();
    // The assignment has no value after ":=", so the file can be read and is well-formed XML, yet
    // its script cannot be compiled. The error must come from the preparation, not from opening
    // the template.
    std::ofstream(bad) << R"(<TfrxReport ScriptText.Text="begin x := ; end."><TfrxReportPage Name="P"/></TfrxReport>)";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Exit code 64 stands for a command line that is wrong in itself, 2 for a correct one
        // whose file, template or database fails.
        int code;
        std::string text;
    };
    const Case kCases[] = {
        {"no arguments", {}, 64, "--out is required"},
        {"both forms", {"--id", "5", "--template", tmpl_, "--out", out_}, 64, "either --id or --template"},
        {"neither form", {"--out", out_}, 64, "either --id or --template"},
        {"a row without a database", {"--id", "5", "--out", out_}, 64, "--id needs --database"},
        {"an id that is no number", {"--id", "x", "--out", out_}, 64, "--id needs a positive number"},
        {"a password on the command line",
         {"--password", "tajne", "--template", tmpl_, "--out", out_},
         64,
         "never given on the command line"},
        {"an unknown option", {"--cokolwiek", "1"}, 64, "unknown option --cokolwiek"},
        {"a missing template",
         {"--template", (dir_.path / "brak.fr3").string(), "--out", out_},
         2,
         "orvix-print: cannot read the template file " + (dir_.path / "brak.fr3").string() +
             ": No such file or directory\n"},
        {"a folder for the template",
         {"--template", dir_.path.string(), "--out", out_},
         2,
         "orvix-print: cannot read the template file " + dir_.path.string() + ": Is a directory\n"},
        // The file asked for, not the temporary name the PDF is made under.
        {"a target in a folder that is not there",
         {"--template", tmpl_, "--out", (dir_.path / "brak" / "plik.pdf").string()},
         2,
         "orvix-print: cannot write " + (dir_.path / "brak" / "plik.pdf").string() + ": No such file or directory\n"},
        {"a target below a file",
         {"--template", tmpl_, "--out", tmpl_ + "/plik.pdf"},
         2,
         "orvix-print: cannot write " + tmpl_ + "/plik.pdf: Not a directory\n"},
        {"a folder for the target",
         {"--template", tmpl_, "--out", dir_.path.string()},
         2,
         "orvix-print: cannot write " + dir_.path.string() + ": Is a directory\n"},
        {"a template that fails to prepare",
         {"--template", bad, "--out", out_},
         2,
         "Błąd podczas przygotowania wydruku"},
        {"a database that cannot be opened",
         {"--database", (dir_.path / "brak.fdb").string(), "--id", "3", "--out", out_},
         2,
         "brak.fdb"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(c.code, Run(c.args, &output)) << output;
        EXPECT_NE(std::string::npos, output.find(c.text)) << output;
        // Checked for every case, though one alone passes this word: that case must be refused
        // without repeating the value it was given.
        EXPECT_EQ(std::string::npos, output.find("tajne")) << "the password is never echoed";
        EXPECT_EQ(std::string::npos, output.find(".part")) << "the temporary file is not the user's";
    }
}

// --out onto a character device writes the PDF there (a copy of /dev/null stays a device, a terminal
// receives the whole PDF); a fifo is refused before the printout runs; nothing is left beside either.
TEST_F(PrintTool, AnOutputThatIsNoRegularFileIsWrittenAsADeviceOrRefused) {
    const std::filesystem::path device = dir_.path / "null", fifo = dir_.path / "fifo";
    ASSERT_TRUE(orvix::test::MakeNullDevice(device));
    ASSERT_TRUE(orvix::test::MakeFifo(fifo));
    orvix::test::PtyDevice terminal;
    ASSERT_TRUE(terminal.Ready());
    std::string log;
    EXPECT_EQ(0, Run({"--template", tmpl_, "--out", device.string(), "--var", "KLIENT=ACME"}, &log)) << log;
    // symlink_status does not follow links, so a regular file or a link put in the device's place
    // would show here.
    EXPECT_TRUE(std::filesystem::is_character_file(std::filesystem::symlink_status(device)));
    EXPECT_EQ(0, Run({"--template", tmpl_, "--out", terminal.Path().string(), "--var", "KLIENT=ACME"}, &log)) << log;
    // The terminal's bytes arrive on their own time and may still be on their way when the tool
    // has ended, so the test waits for "%%EOF", the marker that closes a PDF, before it takes
    // them.
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return terminal.Received().find("%%EOF") != std::string::npos; }));
    const std::string received = (dir_.path / "otrzymany.pdf").string();
    std::ofstream(received, std::ios::binary) << terminal.Received();
    EXPECT_NE(std::string::npos, PdfText(received).find("Klient: ACME")) << PdfText(received);
    // The copy was made by the test for pdftotext and must be gone before the folder is listed
    // below.
    std::filesystem::remove(received);
    EXPECT_EQ(2, Run({"--template", tmpl_, "--out", fifo.string()}, &log));
    // The output is compared whole: the refusal is the one thing printed, with nothing from a
    // printout that had already started.
    EXPECT_EQ("orvix-print: cannot write " + fifo.string() + ": it is a fifo, not a regular file\n", log);
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
        names.insert(entry.path().filename().string());
    // The template and the two special files the test made are all that may remain. A temporary
    // PDF left by any of the three runs would be an extra name.
    EXPECT_EQ((std::set<std::string>{"t.fr3", "null", "fifo"}), names);
}

// Embedded Firebird lets one process at a time open a file: a tool run on the database of a running
// service says so at once, and what to do, in place of the engine's lock error.
TEST_F(PrintTool, ADatabaseAnotherProcessHoldsIsSaidWithWhatToDo) {
    orvix::testing::TempDatabase db("held");
    // The connection must stay open until the loop has ended, for it is what makes both tools find
    // the file held.
    auto holder = db.Connect();  // this test's process plays the service
    // Both tools must give this text word for word after their own name, so a change of the
    // wording in one of them fails its case.
    const std::string advice = "cannot open " + db.Path() +
                               ": another process holds the file open. Embedded Firebird lets one process at a time "
                               "open a database file, and a service running on it keeps it open. Stop that service, "
                               "or let every program reach the database through a Firebird server (the service's "
                               "Worker.ini with DBHOST=127.0.0.1:, here 127.0.0.1:" +
                               db.Path() + ").\n";
    const std::string script = dir_.path / "a.pas";
    std::ofstream(script) << "begin WriteLn('x'); end.\n";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        int code;
        std::string error;
    };
    const Case kCases[] = {
        {"orvix-print",
         {ORVIX_PRINT_TOOL, "--database", db.Path(), "--id", "1", "--out", out_},
         2,
         "orvix-print: " + advice},
        {"orvix-script", {ORVIX_SCRIPT_TOOL, script, "--database", db.Path()}, 2, "orvix-script: " + advice},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(c.code, orvix::testing::RunProgram(c.argv, &output)) << output;
        // Equality, not a search: the engine's own lock error must not be printed beside the
        // advice.
        EXPECT_EQ(c.error, output);
    }
    EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(PrintTool, ThePasswordComesFromAFileOrTheEnvironment) {
    // Through the run's private Firebird server, whose SYSDBA password is random.
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    const std::string password = orvix::testing::Server().sysdba_password;
    // The test's connection and the tool's both go through the server, so the tool is given
    // db.Name() and not a plain file path.
    orvix::testing::ServerDatabase db("print-tool-server");
    {
        auto conn = db.Connect();
        orvix::db::Transaction tr(*conn);
        tr.StartTransaction();
        orvix::db::Statement st(*conn, tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (72, 'Serwer', :W)");
        st.ParamByName("W").SetBlob(kTemplate);
        st.ExecQuery();
        tr.Commit();
    }
    std::string file = (dir_.path / "haslo").string();
    // The file ends in a newline, as an editor would leave it. The run can succeed only if the
    // tool does not count that newline as part of the password.
    std::ofstream(file) << password << "\n";
    std::string log;
    EXPECT_EQ(
        0,
        Run({"--database", db.Name(), "--id", "72", "--password-file", file, "--out", out_, "--var", "KLIENT=S"}, &log))
        << log;
    EXPECT_NE(std::string::npos, PdfText(out_).find("wydruk 72"));
    // The same file now holds a wrong password. The login must fail, and the message about it must
    // not show what was read from the file.
    std::ofstream(file) << "zle-haslo\n";
    EXPECT_EQ(2, Run({"--database", db.Name(), "--id", "72", "--password-file", file, "--out", out_}, &log));
    EXPECT_EQ(std::string::npos, log.find("zle-haslo")) << log;
    // Without a file: ISC_PASSWORD.
    ::setenv("ISC_PASSWORD", password.c_str(), 1);
    // The exit code is kept in a variable so that the environment is cleaned up before it is
    // checked, and the password does not stay set for later tests in this process.
    int code = Run({"--database", db.Name(), "--id", "72", "--out", out_, "--var", "KLIENT=S"}, &log);
    ::unsetenv("ISC_PASSWORD");
    EXPECT_EQ(0, code) << log;
}

// A template over its limits prints its errors and leaves no file: not a truncated or empty PDF,
// nor in place of a file that was there before.
TEST_F(PrintTool, FailedPreparationExitsNonZeroAndWritesNoFile) {
    // Opens 40 views inside one another and then closes them all, so the XML is well formed and
    // its depth, over the limit of 32, is the one thing wrong with it.
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += "<TfrxMemoView Name=\"N" + std::to_string(i) + "\">";
    for (int i = 0; i < 40; ++i) nested += "</TfrxMemoView>";
    // Wraps the content in the smallest valid report, so each case differs from a printable
    // template just by what it puts in the title band.
    auto page = [](const std::string& content) {
        return R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text="begin end.">)"
               R"(<TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="20" Top="10">)" +
               content + "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    };
    struct Case {
        const char* name;
        std::string xml;
        std::string error;
    };
    const Case kCases[] = {
        {"coordinate beyond the limit", page(R"(<TfrxMemoView Name="M" Left="1000000" Width="10" Height="10"/>)"),
         "Nieprawidłowa liczba w TfrxMemoView.Left: 1000000"},
        {"nested too deep", page(nested), "Szablon jest zagnieżdżony zbyt głęboko (limit 32)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string tmpl = (dir_.path / "t.fr3").string(), out = (dir_.path / "wydruk.pdf").string();
        std::ofstream(tmpl) << c.xml;
        // An older file already stands at the target. A tool that opened it for writing before the
        // preparation had succeeded would leave it cut or empty.
        std::ofstream(out) << "poprzedni";
        std::string log;
        EXPECT_EQ(2, Run({"--template", tmpl, "--out", out}, &log)) << log;
        EXPECT_NE(std::string::npos, log.find(c.error)) << log;
        EXPECT_EQ("poprzedni", ReadFile(out));
        // Nothing of the refused printout stays beside it.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
            EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".part")) << entry.path();
    }
}

// A disk that fills up while the PDF is written: the old PDF stays whole, or the new one is there
// whole, never a part of either; the exit code tells which (2, with the system's reason, when the
// old one stayed). Before, the library's last buffered write failed unseen and an empty or cut
// file replaced the old one with exit code 0.
TEST_F(PrintTool, AFullDiskLeavesTheOldPdfOrTheWholeNewOne) {
    const std::string tmpl = (dir_.path / "strony.fr3").string();
    std::ofstream(tmpl) << orvix::testing::PagesOfText(7, 48);
    std::string log;
    const std::string reference = (dir_.path / "wzor.pdf").string();
    // A run with enough room gives what the later ones are measured by: the text of a whole PDF
    // and its size.
    ASSERT_EQ(0, Run({"--template", tmpl, "--out", reference}, &log)) << log;
    const std::string new_text = PdfText(reference);
    const size_t new_size = std::filesystem::file_size(reference);
    // Rounds the size up to whole pages of 4096 bytes, as tmpfs hands out space: 25000 bytes give
    // (25000 + 4095) / 4096 = 7 pages, which is 28672 bytes.
    const size_t new_pages = (new_size + 4095) / 4096;
    // The free spaces below straddle what the new PDF needs.
    ASSERT_GT(new_size, size_t{24} << 10);
    // Above 24 and up to 32 KiB means 7 or 8 pages. The cases of 0 and 24 KiB free are then bound
    // to fail and 32 to succeed, while 28 is enough only for 7 pages. Should the PDF's size leave
    // this range, the list of free spaces no longer covers both outcomes and has to be changed
    // with it.
    ASSERT_LE(new_size, size_t{32} << 10);
    std::printf("the new PDF takes %zu bytes, %zu pages of 4 KiB\n", new_size, new_pages);
    const std::string old_pdf = (dir_.path / "stary.pdf").string();
    ASSERT_EQ(0, Run({"--template", tmpl_, "--out", old_pdf, "--var", "KLIENT=Stary"}, &log)) << log;
    const std::string old_bytes = ReadFile(old_pdf);

    const std::filesystem::path volume = dir_.path / "wolumen";
    std::filesystem::create_directories(volume);
    for (const size_t free_kib : {0, 24, 28, 32}) {
        SCOPED_TRACE(std::to_string(free_kib) + " KiB free");
        // Each free space gets a small volume of its own, so nothing left by one case takes room
        // from the next.
        orvix::test::TmpfsMount mount(volume, "256k");
        ASSERT_TRUE(mount.Mounted()) << mount.Error();
        const std::string out = (volume / "wydruk.pdf").string();
        // The old PDF is written before the volume is filled, so the free space is what remains
        // beside it. The new PDF has to fit there while the old one still exists.
        orvix::test::WriteFile(out, old_bytes);
        std::string error;
        ASSERT_TRUE(mount.FillTo("wypelnienie", free_kib << 10, &error)) << error;
        const int code = Run({"--template", tmpl, "--out", out}, &log);
        // The outcome is worked out from the page count, not listed per case, so 28 KiB is judged
        // rightly for a PDF of 7 pages and for one of 8.
        if ((free_kib << 10) >= new_pages * 4096) {
            EXPECT_EQ(0, code) << log;
            EXPECT_EQ(new_size, std::filesystem::file_size(out));
            EXPECT_EQ(new_text, PdfText(out));
        } else {
            EXPECT_EQ(2, code) << log;
            EXPECT_NE(std::string::npos, log.find("No space left on device")) << log;
            EXPECT_EQ(old_bytes, ReadFile(out));
        }
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(volume))
            names.insert(entry.path().filename().string());
        // On success and on failure alike, the PDF and the filler are the only names left: no
        // partial file goes on taking space on a full disk.
        EXPECT_EQ((std::set<std::string>{"wydruk.pdf", "wypelnienie"}), names);
    }
}

// Links planted under the names the PDF is made under (the tool's and the PDF writer's, which name
// the tool's pid) are never written through: the file they point to stays as it was, and the PDF is
// made all the same.
TEST_F(PrintTool, LinksPlantedAtTheTemporaryNamesAreNotWrittenThrough) {
    const std::string victim = (dir_.path / "ofiara.txt").string();
    orvix::test::WriteFile(victim, "nie ruszać");
    const std::string out = (dir_.path / "wydruk.pdf").string(), log = (dir_.path / "log.txt").string();
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        // The names are planted by the process that then becomes the tool: its pid is theirs.
        const std::string pid = std::to_string(::getpid());
        // The number in a name is a counter, so several values are covered. The inner names add a
        // second suffix to an outer one, with a higher number: outer 1 gets inner 2, 3 and 4,
        // outer 2 gets 3 and 4, outer 3 gets 4. That makes 3 outer and 6 inner links.
        for (int serial = 1; serial <= 3; ++serial) {
            const std::string partial = out + ".~" + pid + "-" + std::to_string(serial) + ".part.pdf";
            // _exit ends the forked copy without running the test program's own cleanup. Codes 120
            // and 121 tell a link that could not be planted from 127, a tool that could not be
            // started.
            if (::symlink(victim.c_str(), partial.c_str()) != 0) ::_exit(120);
            for (int inner = serial + 1; inner <= 4; ++inner)
                if (::symlink(victim.c_str(),
                              (partial + ".~" + pid + "-" + std::to_string(inner) + ".part.pdf").c_str()) != 0)
                    ::_exit(121);
        }
        // The tool's output and errors both go to this file, which the parent prints when a check
        // fails.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(ORVIX_PRINT_TOOL, ORVIX_PRINT_TOOL, "--template", tmpl_.c_str(), "--out", out.c_str(), "--var",
                "KLIENT=X", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(tool, ::waitpid(tool, &status, 0));
    // WEXITSTATUS has a meaning only for a process that exited by itself, so an end by a signal
    // must stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << ReadFile(log);
    // Read through a planted link, the PDF would have replaced this text, so the unchanged content
    // shows that none of the links was followed for writing.
    EXPECT_EQ("nie ruszać", ReadFile(victim));
    EXPECT_NE(std::string::npos, PdfText(out).find("Klient: X")) << ReadFile(log);
}

// A script that never ends is stopped by the time limit, and by SIGTERM or SIGINT.
TEST_F(PrintTool, EndlessScriptIsStoppedByTheTimeLimitAndBySignals) {
    const std::string tmpl = (dir_.path / "petla.fr3").string(), out = (dir_.path / "petla.pdf").string();
    std::ofstream(tmpl) << R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptText.Text="begin while True do begin end; end."><TfrxReportPage Name="P">
  <TfrxReportTitle Name="T" Height="20" Top="10"><TfrxMemoView Name="M" Width="100" Height="20" Text="x"/>
  </TfrxReportTitle></TfrxReportPage></TfrxReport>)";
    // The script heard the stop and the printout returned: the tool did not end itself after the
    // grace a printout that does not return gets.
    const std::string kGivenUp = "did not end after the stop";
    std::string log;
    // The loop in the script has no end, so exit code 3 can come only from the limit of one
    // second.
    EXPECT_EQ(
        3, orvix::testing::RunProgram({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", out, "--time-limit", "1"}, &log))
        << log;
    EXPECT_NE(std::string::npos, log.find("orvix-print: stopped after the time limit of 1 s; no file written")) << log;
    EXPECT_EQ(std::string::npos, log.find(kGivenUp)) << log;
    EXPECT_FALSE(std::filesystem::exists(out));

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        orvix::SpawnOptions options;
        // Standard error gets a pipe of its own, so the message can be compared whole below.
        options.std_err = orvix::StdStream::Pipe;
        auto tool = orvix::ChildProcess::Spawn({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", out}, options);
        // The tool takes the signals once its watch is set up: signal it only then.
        ASSERT_TRUE(orvix::testing::WaitUntil([&] {
            // SigBlk is the hexadecimal mask of the blocked signals, with signal n at bit n - 1:
            // SIGTERM, 15, is 0x4000 and SIGINT, 2, is 0x2. Once the tool has blocked the signal,
            // it stays pending for the watch. Sent earlier, it would end the process by its
            // default action, with no exit code 3 and no message.
            std::ifstream status("/proc/" + std::to_string(tool->Pid()) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigBlk:", 0) == 0)
                    return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
            // No such line, or a status file that could not be read, counts as not ready, and
            // WaitUntil asks again.
            return false;
        }));
        ::kill(tool->Pid(), sig);
        ASSERT_TRUE(tool->Wait(orvix::testing::kWaitMs));
        EXPECT_EQ(3, tool->ExitCode());
        // The signal's own stop (the time limit is the default five minutes).
        const std::string errors = tool->TakeError();
        // Being the whole of standard error, this also rules out the message of a printout that
        // did not return after the stop.
        EXPECT_EQ(
            std::string("orvix-print: stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + "; no file written\n",
            errors);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
