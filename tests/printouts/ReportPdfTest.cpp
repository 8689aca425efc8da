// Templates prepared on rows of a real embedded database and written to PDF files, which poppler
// and qpdf read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/rtl/Win1250.h"
#include "printouts/ReportData.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TempDir.h"

using namespace orvix::report;
using orvix::operator""_w;
using orvix::testing::EveryFontEmbedded;

namespace {

// Rows of a list: ID, group letter, name, amount, date.
class ReportPdf : public ::testing::Test {
protected:
    // The list's table, committed; the transaction is left ready for the rows.
    static void CreateList(orvix::db::Database& conn, orvix::db::Transaction& tr) {
        tr.StartTransaction();
        orvix::db::Statement(conn, tr,
                             "CREATE TABLE TEST_LISTA (ID INTEGER NOT NULL, GRUPA VARCHAR(5), NAZWA VARCHAR(60), "
                             "KWOTA NUMERIC(15,2), DATA DATE)")
            .ExecQuery();
        tr.Commit();
        tr.StartTransaction();
    }
    static void SetUpTestSuite() {
        db_ = new orvix::testing::TempDatabase("report");
        auto conn = db_->Connect();
        orvix::db::Transaction tr(*conn);
        CreateList(*conn, tr);
        orvix::db::Statement ins(*conn, tr,
                                 "INSERT INTO TEST_LISTA (ID, GRUPA, NAZWA, KWOTA, DATA) VALUES (:ID, :G, :N, :K, :D)");
        for (int i = 1; i <= 120; ++i) {
            ins.ParamByName("ID").SetInteger(i);
            ins.ParamByName("G").SetString(std::string(1, static_cast<char>('A' + (i - 1) / 40)));
            ins.ParamByName("N").SetString("Wiersz " + std::to_string(i) + " żółć"_w.data());
            ins.ParamByName("K").SetDouble(1000 * i + 0.5);
            ins.ParamByName("D").SetDateTime(45000 + i);  // 2023-03-16 for i = 1
            ins.ExecQuery();
        }
        tr.Commit();
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override {
        conn_ = db_->Connect();
        tr_ = std::make_unique<orvix::db::Transaction>(*conn_);
        data_ = std::make_unique<orvix::printouts::FirebirdReportData>(*conn_, *tr_);
    }
    void TearDown() override {
        if (tr_->Active()) tr_->Rollback();
    }

    static std::string Run(const std::vector<std::string>& argv) {
        std::string out;
        int rc = orvix::testing::RunProgram(argv, &out);
        EXPECT_EQ(0, rc) << argv[0] << ": " << out;
        return out;
    }
    // The text of each page (pdftotext separates pages with a form feed).
    static std::vector<std::string> Pages(const std::string& pdf) {
        std::string text = Run({"/usr/bin/pdftotext", "-layout", pdf, "-"});
        std::vector<std::string> pages;
        std::stringstream ss(text);
        std::string page;
        while (std::getline(ss, page, '\f')) {
            // The no-break space of the thousands comes out as a plain one or as itself.
            for (size_t at; (at = page.find("\u00a0")) != std::string::npos;) page.replace(at, 2, " ");
            pages.push_back(page);
        }
        if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
        return pages;
    }

    // The template prepared on the fixture's rows and written to a PDF: the text of each page.
    std::vector<std::string> PreparedPages(const std::string& xml, const std::string& name) {
        Template t = ReadTemplate(xml);
        EXPECT_TRUE(t.errors.empty()) << t.errors[0];
        Report report(data_.get());
        EXPECT_TRUE(report.Prepare(t)) << report.ErrorText();
        std::string pdf = (dir_.path / name).string();
        WritePdf(report.Prepared(), PdfOptions{}, pdf);
        return Pages(pdf);
    }
    // Each piece is found after the one before it.
    static void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
        size_t at = 0;
        for (const auto& piece : pieces) {
            size_t next = text.find(piece, at);
            ASSERT_NE(std::string::npos, next) << piece << "\n" << text;
            at = next + piece.size();
        }
    }

    static orvix::testing::TempDatabase* db_;
    std::unique_ptr<orvix::db::Database> conn_;
    std::unique_ptr<orvix::db::Transaction> tr_;
    std::unique_ptr<orvix::printouts::FirebirdReportData> data_;
    orvix::test::TempDir dir_{"orvix-report"};
};
orvix::testing::TempDatabase* ReportPdf::db_ = nullptr;

// A list: page header with the page count, a master band of 20 px rows, a page footer.
std::string ListTemplate(const std::string& where, bool groups) {
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ReportOptions.Name="Lista" ScriptText.Text="var Suma: Double;&#13;&#10;
procedure MasterData1OnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin Suma := Suma + &lt;Q.&#34;KWOTA&#34;&gt;; end;&#13;&#10;
procedure GroupFooter1OnAfterPrint(Sender: TfrxComponent);&#13;&#10;begin Suma := 0; end;&#13;&#10;
begin Suma := 0; end.">
  <TfrxDataPage Name="Data">
    <TfrxIBXQuery Name="IBXQuery1" UserName="Q" SQL.Text="SELECT * FROM TEST_LISTA )" +
                      where + R"( ORDER BY ID"/>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Height="30" Top="20" Width="718">
      <TfrxMemoView Name="Naglowek" Left="0" Top="0" Width="500" Height="20" Font.Name="Arial" Font.Height="-13"
          Text="Zażółć gęślą jaźń – strona [Page#] z [TotalPages#]"/>
    </TfrxPageHeader>)";
    if (groups)
        xml += R"(
    <TfrxGroupHeader Name="GroupHeader1" Height="20" Top="60" Width="718" Condition="Q.&#34;GRUPA&#34;">
      <TfrxMemoView Name="GrupaTytul" Left="0" Top="0" Width="300" Height="20" Font.Style="1" Text="Grupa [Q.&#34;GRUPA&#34;]"/>
    </TfrxGroupHeader>)";
    xml += R"(
    <TfrxMasterData Name="MasterData1" Height="20" Top="100" Width="718" DataSetName="Q" OnBeforePrint="MasterData1OnBeforePrint">
      <TfrxMemoView Name="Nazwa" Left="0" Top="0" Width="250" Height="20" Text="[Q.&#34;NAZWA&#34;]"/>
      <TfrxMemoView Name="Kwota" Left="260" Top="0" Width="150" Height="20" HAlign="haRight"
          DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Text="[&lt;Q.&#34;KWOTA&#34;&gt;]"/>
      <TfrxMemoView Name="Data" Left="420" Top="0" Width="150" Height="20"
          DisplayFormat.Kind="fkDateTime" DisplayFormat.FormatStr="dd.mm.yyyy" Text="[Q.&#34;DATA&#34;]"/>
      <TfrxMemoView Name="Nr" Left="580" Top="0" Width="100" Height="20" Text="#[Line#]"/>
    </TfrxMasterData>)";
    if (groups)
        xml += R"(
    <TfrxGroupFooter Name="GroupFooter1" Height="20" Top="140" Width="718" OnAfterPrint="GroupFooter1OnAfterPrint">
      <TfrxMemoView Name="GrupaSuma" Left="0" Top="0" Width="400" Height="20" Text="Suma grupy: [FormatFloat('0.00', Suma)]"/>
    </TfrxGroupFooter>)";
    xml += R"(
    <TfrxPageFooter Name="PageFooter1" Height="20" Top="400" Width="718">
      <TfrxMemoView Name="Stopka" Left="0" Top="0" Width="300" Height="20" Text="Stopka [Page#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>)";
    return xml;
}

TEST_F(ReportPdf, MasterDataPrintsEveryRowOnTheRightPage) {
    Template t = ReadTemplate(ListTemplate("", false));
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    Report report(data_.get());
    ASSERT_TRUE(report.Prepare(t)) << report.ErrorText();
    // A4 with 10 mm margins: 813.5 pt high inside, minus the footer (15 pt) and the header (22.5 pt)
    // leaves room for 51 rows of 15 pt.
    const int kRowsPerPage = static_cast<int>((841.89 - 2 * 28.3465 - 15 - 22.5) / 15);
    ASSERT_EQ(49, kRowsPerPage);
    std::string pdf = (dir_.path / "lista.pdf").string();
    PdfOptions opt;
    opt.title = "Lista żółć"_w;
    WritePdf(report.Prepared(), opt, pdf);

    std::vector<std::string> pages = Pages(pdf);
    ASSERT_EQ(3u, pages.size());
    EXPECT_TRUE(std::regex_search(Run({"/usr/bin/pdfinfo", pdf}), std::regex("Pages:\\s+3\\n")));
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NE(std::string::npos, pages[p].find("Zażółć gęślą jaźń – strona " + std::to_string(p + 1) + " z 3"));
        EXPECT_NE(std::string::npos, pages[p].find("Stopka " + std::to_string(p + 1)));
    }
    for (int i = 1; i <= 120; ++i) {
        SCOPED_TRACE(i);
        int page = (i - 1) / kRowsPerPage;
        std::string name = "Wiersz " + std::to_string(i) + " żółć";
        size_t at = pages[page].find(name + " ");
        ASSERT_NE(std::string::npos, at);
        for (int other = 0; other < 3; ++other)
            if (other != page) {
                EXPECT_EQ(std::string::npos, pages[other].find(name + " "));
            }
        // The amount in its display format (a no-break space between thousands) and the date.
        std::string amount = std::to_string(i) + " 000,50";
        EXPECT_NE(std::string::npos, pages[page].find(amount, at)) << amount;
        EXPECT_NE(std::string::npos, pages[page].find("#" + std::to_string(i), at));
    }
    EXPECT_NE(std::string::npos, pages[0].find("16.03.2023"));
    std::string fonts = Run({"/usr/bin/pdffonts", pdf});
    EXPECT_NE(std::string::npos, fonts.find("LiberationSans")) << fonts;
    EXPECT_TRUE(EveryFontEmbedded(fonts)) << fonts;
    EXPECT_TRUE(std::regex_search(Run({"/usr/bin/pdfinfo", pdf}), std::regex("Title:\\s+Lista żółć\\n")));
}

TEST_F(ReportPdf, GroupsAndScriptEventsFollowTheRows) {
    std::vector<std::string> pages =
        PreparedPages(ListTemplate("WHERE ID <= 6 OR ID BETWEEN 41 AND 43", true), "grupy.pdf");
    ASSERT_EQ(1u, pages.size());
    const std::string& text = pages[0];
    // Group A: rows 1 to 6, its sum; group B: rows 41 to 43, its own sum.
    ExpectInOrder(text, {"Grupa A", "Wiersz 1 ", "Wiersz 6 ", "Suma grupy: 21003,00", "Grupa B", "Wiersz 41 ",
                         "Wiersz 43 ", "Suma grupy: 126001,50"});
    EXPECT_EQ(std::string::npos, text.find("Wiersz 7 "));
    EXPECT_EQ(std::string::npos, text.find("Grupa C"));
}

TEST_F(ReportPdf, DetailBandPrintsTheRowsOfEachMasterRow) {
    // Master: the groups; detail: each group's rows, its parameter taken from the master's row.
    const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptText.Text="begin end.">
  <TfrxDataPage Name="Data">
    <TfrxIBXQuery Name="IBXQuery1" UserName="G" SQL.Text="SELECT DISTINCT GRUPA FROM TEST_LISTA ORDER BY GRUPA"/>
    <TfrxIBXQuery Name="IBXQuery2" UserName="W" Master="IBXQuery1"
        SQL.Text="SELECT ID, NAZWA FROM TEST_LISTA WHERE GRUPA = :GRUPA AND MOD(ID, 20) = 1 ORDER BY ID"/>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1">
    <TfrxMasterData Name="MasterData1" Height="20" Top="20" Width="718" DataSetName="G">
      <TfrxMemoView Name="Grupa" Width="300" Height="20" Text="Grupa [G.&#34;GRUPA&#34;] nr [Line#]"/>
    </TfrxMasterData>
    <TfrxDetailData Name="DetailData1" Height="20" Top="60" Width="718" DataSetName="W">
      <TfrxMemoView Name="Poz" Left="20" Width="400" Height="20" Text="poz. [Line#]: [W.&#34;NAZWA&#34;]"/>
    </TfrxDetailData>
  </TfrxReportPage>
</TfrxReport>)";
    std::vector<std::string> pages = PreparedPages(xml, "szczegoly.pdf");
    ASSERT_EQ(1u, pages.size());
    ExpectInOrder(pages[0], {"Grupa A nr 1", "poz. 1: Wiersz 1 żółć", "poz. 2: Wiersz 21 żółć", "Grupa B nr 2",
                             "poz. 1: Wiersz 41 żółć", "poz. 2: Wiersz 61 żółć", "Grupa C nr 3",
                             "poz. 1: Wiersz 81 żółć", "poz. 2: Wiersz 101 żółć"});
    EXPECT_EQ(std::string::npos, pages[0].find("Wiersz 2 ")) << "only the detail query's rows";
}

TEST_F(ReportPdf, FailuresOfPreparationAreListed) {
    struct Case {
        const char* name;
        std::string xml;
        const char* error;
    };
    std::string list = ListTemplate("", false);
    auto replace = [&](std::string from, std::string to) {
        std::string s = list;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const Case kCases[] = {
        {"missing dataset", replace(R"(DataSetName="Q")", R"(DataSetName="Brak")"),
         "Nie znaleziono zbioru danych \"Brak\""},
        {"missing field", replace("&#34;NAZWA&#34;]", "&#34;NIEMA&#34;]"), "Nie znaleziono pola \"NIEMA\""},
        {"bad sql", replace("SELECT * FROM TEST_LISTA", "SELECT * FROM NIE_MA_TABELI"), "Zbiór danych \"Q\""},
        {"script does not compile", replace("begin Suma := 0; end.", "begin Suma := ; end."),
         "Błąd kompilacji skryptu"},
        {"expression does not compile", replace("#[Line#]", "#[Line# +]"), "Błąd w wyrażeniu"},
        {"run-time error in an expression", replace("#[Line#]", "#[1 div (Line# - Line#)]"), "Błąd w wyrażeniu"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Template t = ReadTemplate(c.xml);
        Report report(data_.get());
        EXPECT_FALSE(report.Prepare(t));
        EXPECT_NE(std::string::npos, report.ErrorText().find(orvix::Utf8ToWin1250(c.error))) << report.ErrorText();
        if (tr_->Active()) tr_->Rollback();
    }
}

TEST_F(ReportPdf, AQueryNamingItsOwnDatabaseComponentReadsThroughIt) {
    // Another database with a list of the same shape and other rows.
    orvix::testing::TempDatabase other("report-own");
    {
        auto conn = other.Connect();
        orvix::db::Transaction tr(*conn);
        CreateList(*conn, tr);
        for (int i = 1; i <= 3; ++i)
            orvix::db::Statement(*conn, tr,
                                 "INSERT INTO TEST_LISTA (ID, GRUPA, NAZWA, KWOTA) VALUES (" + std::to_string(i) +
                                     ", 'A', 'Obca " + std::to_string(i) + "', 1)")
                .ExecQuery();
        tr.Commit();
    }
    const std::string missing = (dir_.path / "brak.fdb").string();
    struct Case {
        const char* name;
        std::string component;  // attributes of the database component
        bool prepared;
        const char* row;  // a row text the pages hold
    };
    const Case kCases[] = {
        {"own database",
         "DatabaseName=\"" + other.Path() + "\" Params.Text=\"user_name=SYSDBA&#13;&#10;lc_ctype=WIN1250\"", true,
         "Obca 2"},
        {"a component naming no database leaves the engine's", "", true, "Wiersz 2 "},
        {"a database that cannot be opened",
         "DatabaseName=\"" + missing + "\" Params.Text=\"user_name=SYSDBA&#13;&#10;password=tajne-haslo-7\"", false,
         nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string xml = ListTemplate("", false);
        const std::string query = R"(<TfrxIBXQuery Name="IBXQuery1")";
        xml.replace(
            xml.find(query), query.size(),
            R"(<TfrxIBXDatabase Name="Inna" )" + c.component + R"(/><TfrxIBXQuery Database="Inna" Name="IBXQuery1")");
        Template t = ReadTemplate(xml);
        ASSERT_TRUE(t.errors.empty()) << t.errors[0];
        Report report(data_.get());
        ASSERT_EQ(c.prepared, report.Prepare(t)) << report.ErrorText();
        if (!c.prepared) {
            EXPECT_NE(std::string::npos, report.ErrorText().find(orvix::Utf8ToWin1250("Zbiór danych \"Q\"")))
                << report.ErrorText();
            EXPECT_EQ(std::string::npos, report.ErrorText().find("tajne-haslo-7")) << "the login stays secret";
            continue;
        }
        std::string all;
        for (const auto& page : report.Prepared().pages)
            for (const auto& item : page.items) all += item.text + "\n";
        EXPECT_NE(std::string::npos, all.find(orvix::Utf8ToWin1250(c.row))) << all;
        // The engine's transaction holds only what the engine's own queries read.
        EXPECT_EQ(std::string(c.row).starts_with("Wiersz"), tr_->Active());
    }
}

TEST_F(ReportPdf, ABandTallerThanThePageIsCutAndListed) {
    std::string xml =
        R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="100" PaperHeight="50" LeftMargin="5" RightMargin="5" TopMargin="5" BottomMargin="5">
      <TfrxMasterData Name="Wysokie" Height="5000" Top="10" RowCount="3">
        <TfrxMemoView Name="M" Left="0" Top="0" Width="100" Height="5000" Text="[Line#]"/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)";
    Template t = ReadTemplate(xml);
    Report report(data_.get());
    EXPECT_TRUE(report.Prepare(t));
    ASSERT_EQ(1u, report.Errors().size());
    EXPECT_NE(std::string::npos, report.Errors()[0].find("Pasmo Wysokie jest wyższe niż strona"_w));
    // One row per page, each cut to the page.
    ASSERT_EQ(3u, report.Prepared().pages.size());
    for (const auto& p : report.Prepared().pages) {
        ASSERT_EQ(1u, p.items.size());
        EXPECT_LE(p.items[0].y + p.items[0].h, p.height - 5 * 72 / 25.4 + 0.01);
    }
}

TEST_F(ReportPdf, PageCountIsLimited) {
    std::string xml = R"(<TfrxReport><TfrxReportPage Name="P">
      <TfrxMasterData Name="M" Height="1000" Top="10" RowCount="1000000"/></TfrxReportPage></TfrxReport>)";
    Limits limits;
    limits.max_pages = 10;
    Report report(data_.get());
    report.SetLimits(limits);
    EXPECT_FALSE(report.Prepare(ReadTemplate(xml)));
    EXPECT_EQ(10u, report.Prepared().pages.size());
    EXPECT_NE(std::string::npos, report.ErrorText().find("Przekroczono liczbę stron"_w));
}

}  // namespace
