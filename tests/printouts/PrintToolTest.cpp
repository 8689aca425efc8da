// orvix-print driven from outside: a template file alone, and a WYDRUKI row of a database file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace {

const char* const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptText.Text="begin end."><TfrxReportPage Name="P">
  <TfrxReportTitle Name="T" Height="20" Top="10">
    <TfrxMemoView Name="M" Width="600" Height="20" Text="Klient: [&lt;KLIENT&gt;], wydruk [IDWYDRUKU]"/>
  </TfrxReportTitle></TfrxReportPage></TfrxReport>)";

std::string PdfText(const std::string& pdf) {
    std::string out;
    EXPECT_EQ(0, orvix::testing::RunProgram({"/usr/bin/pdftotext", pdf, "-"}, &out)) << out;
    return out;
}

TEST(PrintTool, RendersATemplateFileAndADatabaseRow) {
    orvix::test::TempDir dir("orvix-print-tool");
    std::string tmpl = (dir.path / "t.fr3").string();
    std::ofstream(tmpl) << kTemplate;
    std::string out = (dir.path / "plik.pdf").string();
    std::string log;
    // A template file: variables from the command line; names the template does not set stay empty.
    ASSERT_EQ(0, orvix::testing::RunProgram({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", out, "--var",
                                             "KLIENT=Zażółć sp. z o.o.", "--var", "IDWYDRUKU=0"},
                                            &log))
        << log;
    EXPECT_NE(std::string::npos, PdfText(out).find("Klient: Zażółć sp. z o.o., wydruk 0"));

    // A database row through the printout engine; the tool holds the file alone while it runs.
    orvix::testing::TempDatabase db("print-tool");
    {
        auto conn = db.Connect();
        orvix::db::Transaction tr(*conn);
        tr.StartTransaction();
        orvix::db::Statement st(*conn, tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (70, 'Narzędzie', :W)");
        st.ParamByName("W").SetBlob(kTemplate);
        st.ExecQuery();
        tr.Commit();
    }
    std::string out2 = (dir.path / "baza.pdf").string();
    ASSERT_EQ(
        0, orvix::testing::RunProgram(
               {ORVIX_PRINT_TOOL, "--database", db.Path(), "--id", "70", "--out", out2, "--var", "KLIENT=ACME"}, &log))
        << log;
    EXPECT_NE(std::string::npos, PdfText(out2).find("Klient: ACME, wydruk 70"));
    auto conn = db.Connect();
    auto logs = orvix::testing::ReadTestCalls(*conn, "SP_DODAJWYDRUKILOG");
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ("70|-1|2|-1|KLIENT=ACME", logs[0].args);

    // Errors: the text on stderr, exit code 2; bad usage 64.
    EXPECT_EQ(2, orvix::testing::RunProgram(
                     {ORVIX_PRINT_TOOL, "--template", (dir.path / "brak.fr3").string(), "--out", out}, &log));
    EXPECT_EQ(64, orvix::testing::RunProgram({ORVIX_PRINT_TOOL, "--out", out}, &log));
}

// A template over its limits prints its errors and leaves no file: not a truncated or empty PDF,
// nor in place of a file that was there before.
TEST(PrintTool, FailedPreparationExitsNonZeroAndWritesNoFile) {
    orvix::test::TempDir dir("orvix-print-fail");
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += "<TfrxMemoView Name=\"N" + std::to_string(i) + "\">";
    for (int i = 0; i < 40; ++i) nested += "</TfrxMemoView>";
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
        const std::string tmpl = (dir.path / "t.fr3").string(), out = (dir.path / "wydruk.pdf").string();
        std::ofstream(tmpl) << c.xml;
        std::ofstream(out) << "poprzedni";
        std::string log;
        EXPECT_EQ(1, orvix::testing::RunProgram({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", out}, &log)) << log;
        EXPECT_NE(std::string::npos, log.find(c.error)) << log;
        std::ifstream kept(out);
        EXPECT_EQ("poprzedni", std::string(std::istreambuf_iterator<char>(kept), {}));
        EXPECT_FALSE(std::filesystem::exists(out + ".part.pdf"));
    }
}

// A script that never ends is stopped by the time limit, and by SIGTERM or SIGINT at once.
TEST(PrintTool, EndlessScriptIsStoppedByTheTimeLimitAndBySignals) {
    orvix::test::TempDir dir("orvix-print-loop");
    const std::string tmpl = (dir.path / "petla.fr3").string(), out = (dir.path / "petla.pdf").string();
    std::ofstream(tmpl) << R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptText.Text="begin while True do begin end; end."><TfrxReportPage Name="P">
  <TfrxReportTitle Name="T" Height="20" Top="10"><TfrxMemoView Name="M" Width="100" Height="20" Text="x"/>
  </TfrxReportTitle></TfrxReportPage></TfrxReport>)";
    std::string log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(3, orvix::testing::RunProgram({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", out, "--time-limit", "1"},
                                            &log, 20000))
        << log;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(std::string::npos, log.find("stopped after the time limit of 1 s; no file written")) << log;
    EXPECT_FALSE(std::filesystem::exists(out));

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        orvix::SpawnOptions options;
        options.std_err = orvix::StdStream::Pipe;
        auto tool = orvix::ChildProcess::Spawn({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", out}, options);
        // The tool takes the signals once its watch is set up: signal it only then.
        ASSERT_TRUE(orvix::testing::WaitUntil([&] {
            std::ifstream status("/proc/" + std::to_string(tool->Pid()) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigBlk:", 0) == 0)
                    return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
            return false;
        }));
        const auto asked = std::chrono::steady_clock::now();
        ::kill(tool->Pid(), sig);
        ASSERT_TRUE(tool->Wait(10000));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
        EXPECT_EQ(3, tool->ExitCode());
        EXPECT_NE(std::string::npos, tool->TakeError().find("no file written"));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
