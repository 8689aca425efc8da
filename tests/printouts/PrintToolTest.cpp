// orvix-print driven from outside: a template file alone, and a WYDRUKI row of a database file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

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

}  // namespace
