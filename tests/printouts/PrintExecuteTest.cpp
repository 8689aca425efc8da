// The printout engine on a real embedded database: templates from WYDRUKI run in every mode, the
// print logs, the report transaction, the PDF methods and every error text.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/report/PdfWriter.h"
#include "platform/rtl/TimingTrace.h"
#include "platform/rtl/Win1250.h"
#include "printouts/ReportData.h"
#include "printouts/WydrukRecord.h"
#include "printouts/WydrukiDM.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/printouts/PdfRequest.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/PdfImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::operator""_w;

namespace {

const std::string kPrefix = "W czasie przygotowania wydruku wystąpił problem:\r\n\r\n"_w.data();

// One page with the given text and an optional query over the writing procedure.
std::string Doc(const std::string& text, const std::string& script = "begin end.", bool query = false,
                bool landscape = false) {
    std::string xml =
        R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ReportOptions.Name="Dokument" ScriptText.Text=")" +
        script + R"(">)";
    if (query)
        xml +=
            R"x(<TfrxDataPage Name="Data"><TfrxIBXQuery Name="Q1" UserName="Q" SQL.Text="SELECT OTEKST FROM SP_TEST_WYDRUK_ZAPIS('z raportu')"/></TfrxDataPage>)x";
    xml += std::string(R"(<TfrxReportPage Name="Page1" PaperWidth=")") + (landscape ? "297" : "210") +
           R"(" PaperHeight=")" + (landscape ? "210" : "297") + R"(" Orientation=")" +
           (landscape ? "poLandscape" : "poPortrait") + R"(">)";
    xml +=
        R"(<TfrxReportTitle Name="T" Height="20" Top="10"><TfrxMemoView Name="M" Width="600" Height="20" Text=")" +
        text +
        R"("/><TfrxMemoView Name="_pagebackground" Left="0" Top="0" Width="50" Height="20" Text="TLO"/></TfrxReportTitle>)";
    if (query)
        xml +=
            R"(<TfrxMasterData Name="MD" Height="20" Top="40" DataSetName="Q"><TfrxMemoView Name="R" Width="300" Height="20" Text="[Q.&#34;OTEKST&#34;]"/></TfrxMasterData>)";
    return xml + "</TfrxReportPage></TfrxReport>";
}

class PrintExecute : public orvix::testing::EmbeddedDatabaseTest {
protected:
    void SetUp() override {
        EmbeddedDatabaseTest::SetUp();
        printer_ =
            std::make_unique<FilePrinter>(dir_.path.string(), std::vector<std::string>{"PDFCreator", "Wirtualna"});
    }
    struct Row {
        int id;
        std::string xml;
        int rodzaj = 0, opcje = 0, podtyp = 0, usuniety = 0, zoom = 0, idtabeli = 0;
        int parent = 0, before = 0, after = 0, root = 0;
    };
    void Insert(const Row& r) {
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement st(
            DB(), tr,
            "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK, RODZAJ, OPCJE, PODTYP, USUNIETY, OPCJEZOOM, IDTABELI, "
            "IDPARENT, IDBEFORE, IDAFTER, IDROOT) VALUES (:ID, :N, :W, :R, :O, :P, :U, :Z, :T, :PA, :B, :A, :RO)");
        st.ParamByName("ID").SetInteger(r.id);
        st.ParamByName("N").SetString("Szablon " + std::to_string(r.id));
        if (r.xml.empty())
            st.ParamByName("W").SetNull();
        else
            st.ParamByName("W").SetBlob(r.xml);
        st.ParamByName("R").SetInteger(r.rodzaj);
        st.ParamByName("O").SetInteger(r.opcje);
        st.ParamByName("P").SetInteger(r.podtyp);
        st.ParamByName("U").SetInteger(r.usuniety);
        st.ParamByName("Z").SetInteger(r.zoom);
        st.ParamByName("T").SetInteger(r.idtabeli);
        auto opt = [&](const char* n, int v) {
            if (v)
                st.ParamByName(n).SetInteger(v);
            else
                st.ParamByName(n).SetNull();
        };
        opt("PA", r.parent);
        opt("B", r.before);
        opt("A", r.after);
        opt("RO", r.root);
        st.ExecQuery();
        tr.Commit();
    }
    // A configuration value, global and for the service's operator.
    void Param(const std::string& name, const std::string& int_value, const std::string& str_value = "NULL",
               int copy = -1) {
        // A parameter without a per-operator or per-copy flag is stored with -1 in that column.
        for (int op : {-1})
            orvix::testing::ExecSql(
                DB(), "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER, WARTSTRING) VALUES ('" +
                          name + "', " + std::to_string(op) + ", " + std::to_string(copy) + ", " + int_value + ", " +
                          str_value + ")");
    }
    std::unique_ptr<TWydrukiDM> Engine() {
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        auto dm = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
        dm->SetPrinter(printer_.get());
        return dm;
    }
    PrintRequest Pdf(int id, const std::string& name = "out.pdf") {
        return orvix::testing::PdfRequest(id, (dir_.path / name).string());
    }
    static std::string Tool(const std::vector<std::string>& argv) {
        std::string out;
        EXPECT_EQ(0, orvix::testing::RunProgram(argv, &out)) << argv[0] << out;
        return out;
    }
    static std::string Text(const std::string& pdf) { return Tool({"/usr/bin/pdftotext", pdf, "-"}); }
    static std::string Info(const std::string& pdf) { return Tool({"/usr/bin/pdfinfo", pdf}); }

    test::TempDir dir_{"orvix-print"};
    std::unique_ptr<FilePrinter> printer_;
    std::unique_ptr<TParametry> params_;
};

TEST_F(PrintExecute, BeforeMainAfterAndTheParentMakeOneDocumentInOrder) {
    Insert({1, Doc("Rodzic")});
    Insert({2, Doc("Przed")});
    Insert({3, Doc("Po")});
    Insert({10, Doc("Główny [IDWYDRUKU] [&lt;Nazwa firmy&gt;]"), 0, 0, 0, 0, 0, 0, 0, 2, 3});
    Param("C_KNF_WLASCICIEL_NAZWA", "NULL", "'ACME sp. z o.o.'");
    auto dm = Engine();
    TraceReset("start");
    ASSERT_TRUE(dm->PrintExecute(Pdf(10)));
    // The timing trace: the settings, then each template's script compiled, the main one after its load.
    const std::string kCompiled = "Kompilacja skryptu narzędzia (FastScript)"_w.data();
    const std::vector<std::string> kTrace = {
        "start",   "Odczyt narzędzia z bazy i przygotowanie ustawień wydruku"_w.data(),
        kCompiled, "Wczytanie szablonu narzędzia i przekazanie parametrów"_w.data(),
        kCompiled, kCompiled};
    std::vector<std::string> trace;
    for (int i = 0; i < TraceCount(); ++i) trace.push_back(TraceText(i));
    EXPECT_EQ(kTrace, trace);
    std::string text = Text((dir_.path / "out.pdf").string());
    size_t a = text.find("Przed"), b = text.find("Główny 10 ACME sp. z o.o."), c = text.find("Po");
    ASSERT_NE(std::string::npos, a) << text;
    ASSERT_NE(std::string::npos, b) << text;
    ASSERT_NE(std::string::npos, c) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(std::regex_search(Info((dir_.path / "out.pdf").string()), std::regex("Pages:\\s+3\\n")));

    // Skipping before and after prints the main template alone.
    PrintRequest only = Pdf(10, "main.pdf");
    only.skip_before_after = true;
    ASSERT_TRUE(dm->PrintExecute(only));
    EXPECT_TRUE(std::regex_search(Info((dir_.path / "main.pdf").string()), std::regex("Pages:\\s+1\\n")));
}

TEST_F(PrintExecute, ParentPagesAreInheritedByTheOptionBits) {
    // The parent's own page comes first; the child's page of the same name overrides the parent's.
    std::string parent = Doc("Rodzic nadpisany");
    parent.replace(parent.find("</TfrxReport>"), 13,
                   R"(<TfrxReportPage Name="Rodzica"><TfrxReportTitle Name="TR" Height="20" Top="10">)"
                   R"(<TfrxMemoView Name="MR" Width="300" Height="20" Text="Strona rodzica"/></TfrxReportTitle>)"
                   R"(</TfrxReportPage></TfrxReport>)");
    Insert({1, parent});
    Insert({2, Doc("Przed")});
    Insert({3, Doc("Po")});
    struct Case {
        int opcje;
        int pages;  // before (1 or 2), main (2), after (1 or 2)
        std::vector<std::string> order;
    };
    const Case kCases[] = {
        {0, 4, {"Przed", "Strona rodzica", "Główny", "Po"}},
        {1, 5, {"Strona rodzica", "Przed", "Strona rodzica", "Główny", "Po"}},
        {2, 5, {"Przed", "Strona rodzica", "Główny", "Strona rodzica", "Po"}},
        {3, 6, {"Strona rodzica", "Przed", "Strona rodzica", "Główny", "Strona rodzica", "Po"}},
    };
    int id = 80;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.opcje);
        Insert({id, Doc("Główny"), 0, c.opcje, 0, 0, 0, 0, 1, 2, 3});
        auto dm = Engine();
        std::string name = "p" + std::to_string(id) + ".pdf";
        ASSERT_TRUE(dm->PrintExecute(Pdf(id++, name)));
        std::string text = Text((dir_.path / name).string());
        EXPECT_EQ(std::string::npos, text.find("Rodzic nadpisany"));
        size_t at = 0;
        for (const auto& piece : c.order) {
            size_t next = text.find(piece, at);
            ASSERT_NE(std::string::npos, next) << piece << "\n" << text;
            at = next + piece.size();
        }
        EXPECT_TRUE(std::regex_search(Info((dir_.path / name).string()),
                                      std::regex("Pages:\\s+" + std::to_string(c.pages) + "\\n")));
    }
}

TEST_F(PrintExecute, ModesAndMethods) {
    Insert({5, Doc("Tryb", "begin Report.Tag := 1; WORKER_INFO := 'gotowe'; end.")});
    Insert({6, Doc("Bez druku", "begin Report.Tag := 0; end.")});
    struct Case {
        const char* name;
        int id, mode, method;
        bool result;
        int prints;  // pages printed on the file printer
    };
    const Case kCases[] = {
        {"mode 0 prints", 5, 0, 0, true, 1},         {"mode 2 method 0", 5, 2, 0, true, 0},
        {"mode 2 method 2", 5, 2, 2, true, 0},       {"mode 3 tag 1 prints", 5, 3, 0, true, 1},
        {"mode 3 tag 0 does not", 6, 3, 0, true, 0}, {"unknown mode", 5, 7, 0, false, 0},
        {"unknown method", 5, 2, 9, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_EXPORT_PDF_METHOD'");
        Param("C_KNF_EXPORT_PDF_METHOD", std::to_string(c.method));
        printer_ = std::make_unique<FilePrinter>(dir_.path.string(), std::vector<std::string>{"PDFCreator"});
        auto dm = Engine();
        PrintRequest rq = Pdf(c.id, std::string(c.name) + ".pdf");
        rq.mode = c.mode;
        EXPECT_EQ(c.result, dm->PrintExecute(rq));
        EXPECT_EQ(c.prints, printer_->PrintCount());
        EXPECT_EQ(c.mode == 2 && c.result, std::filesystem::exists(rq.file_name));
    }
}

TEST_F(PrintExecute, PdfMethodsWriteTheirInformation) {
    Insert({7, Doc("Strona pozioma", "begin end.", false, true)});
    for (int method : {0, 2})
        for (int background : {0, 1}) {
            SCOPED_TRACE(method);
            SCOPED_TRACE(background);
            orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
            Param("C_KNF_EXPORT_PDF_METHOD", std::to_string(method));
            Param("C_KNF_EXPORT_PDF_EMBEDDED_FONTS", "1");
            Param("C_KNF_EXPORT_PDF_BACKGROUND", std::to_string(background));
            auto dm = Engine();
            std::string name = "m" + std::to_string(method) + "b" + std::to_string(background) + ".pdf";
            std::string file = (dir_.path / name).string();
            PrintRequest rq = Pdf(7, name);
            ASSERT_TRUE(dm->PrintExecute(rq));
            std::string info = Info(file);
            EXPECT_TRUE(std::regex_search(info, std::regex("Subject:\\s+Temat żółć\\n"))) << info;
            EXPECT_TRUE(std::regex_search(info, std::regex("Author:\\s+Orvix CRM Support System\\n"))) << info;
            EXPECT_TRUE(std::regex_search(info, std::regex("Creator:\\s+Orvix CRM Support System\\n"))) << info;
            EXPECT_EQ(method == 0, std::regex_search(info, std::regex("Title:\\s+Temat żółć\\n"))) << info;
            EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+841.89 x 595.2"))) << info;  // landscape A4
            std::string text = Text(file);
            EXPECT_NE(std::string::npos, text.find("Strona pozioma"));
            // The page background object only with the background on, every other object always.
            EXPECT_EQ(background == 1, text.find("TLO") != std::string::npos) << text;
            std::string json = Tool({"/usr/bin/qpdf", "--json", "--json-key=pages", file});
            EXPECT_NE(std::string::npos, json.find("\"pages\"")) << json;
            if (method == 2) {
                std::string objects = Tool({"/usr/bin/qpdf", "--json", "--json-key=qpdf", file});
                EXPECT_NE(std::string::npos, objects.find("\"/CenterWindow\": true")) << "viewer preferences";
                EXPECT_NE(std::string::npos, objects.find("\"/FontFile2\"")) << "embedded TrueType";
            }
        }
}

TEST_F(PrintExecute, PicturesOfTheTwoPdfMethods) {
    // One picture view on a band printed for three rows: three drawings of one PNG picture.
    std::string png = orvix::testing::PatternPng(24, 16, dir_.path / "logo.png");
    Insert(
        {9,
         std::string(R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ReportOptions.Name="Obrazy">)") +
             R"(<TfrxDataPage Name="Data"><TfrxIBXQuery Name="Q1" UserName="Q" SQL.Text="SELECT 1 N FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE"/></TfrxDataPage>)" +
             R"(<TfrxReportPage Name="Page1"><TfrxMasterData Name="MD" Height="40" Top="20" DataSetName="Q">)" +
             R"(<TfrxPictureView Name="Logo" Left="10" Top="0" Width="60" Height="40" Picture.PropData=")" +
             orvix::testing::PictureHex(png) + R"("/></TfrxMasterData></TfrxReportPage></TfrxReport>)"});
    struct Case {
        int method;
        const char* encoding;
        size_t objects;
    };
    // The report engine's own export embeds the file once; the other one embeds a JPEG of quality 90
    // for every drawing.
    const Case kCases[] = {{0, "image", 1}, {2, "jpeg", 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.method);
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
        Param("C_KNF_EXPORT_PDF_METHOD", std::to_string(c.method));
        auto dm = Engine();
        std::string name = "obrazy" + std::to_string(c.method) + ".pdf";
        ASSERT_TRUE(dm->PrintExecute(Pdf(9, name)));
        std::string file = (dir_.path / name).string();
        std::vector<orvix::testing::ListedImage> images = orvix::testing::ListImages(file);
        ASSERT_EQ(3u, images.size()) << Tool({"/usr/bin/pdfimages", "-list", file});
        std::set<int> objects;
        for (const auto& i : images) {
            EXPECT_EQ(c.encoding, i.encoding);
            objects.insert(i.object);
        }
        EXPECT_EQ(c.objects, objects.size());
        if (c.method != 2) continue;
        std::vector<std::string> jpegs = orvix::testing::ExtractJpegs(file, dir_.path / "jpegs");
        ASSERT_EQ(3u, jpegs.size());
        for (const auto& j : jpegs) EXPECT_EQ(3, orvix::testing::FirstQuantStep(j));  // quality 90
    }
}

TEST_F(PrintExecute, PrintOptimisationDecidesThePixelsOfTheEnginesOwnExport) {
    // A picture of 400 by 300 pixels drawn 40 by 30 px: for printing every pixel, for the screen
    // no more than the drawing shows.
    std::string png = orvix::testing::PatternPng(400, 300, dir_.path / "duzy.png");
    Insert(
        {12,
         std::string(R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport><TfrxReportPage Name="Page1">)") +
             R"(<TfrxReportTitle Name="T" Height="40" Top="10"><TfrxPictureView Name="Obraz" Width="40" Height="30" )" +
             R"(Picture.PropData=")" + orvix::testing::PictureHex(png) +
             R"("/></TfrxReportTitle></TfrxReportPage></TfrxReport>)"});
    struct Case {
        const char* value;  // the parameter, or none
        int width;
    };
    const Case kCases[] = {{nullptr, 400}, {"1", 400}, {"0", 40}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value ? c.value : "default");
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
        if (c.value) Param("C_KNF_EXPORT_PDF_PRINTOPTIMIZED", c.value);
        auto dm = Engine();
        std::string name = std::string("opt") + (c.value ? c.value : "d") + ".pdf";
        ASSERT_TRUE(dm->PrintExecute(Pdf(12, name)));
        auto images = orvix::testing::ListImages((dir_.path / name).string());
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(c.width, images[0].width);
    }
}

TEST_F(PrintExecute, TheCallersDatasetIsUserDataSet1) {
    Insert(
        {13,
         R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport><Datasets><item DataSetName="UserDataSet1"/></Datasets>)"
         R"(<TfrxReportPage Name="Page1"><TfrxMasterData Name="M" Height="20" Top="10" DataSetName="UserDataSet1">)"
         R"(<TfrxMemoView Name="W" Width="300" Height="20" Text="Wiersz [UserDataSet1.&#34;NAZWA&#34;]"/>)"
         R"(</TfrxMasterData></TfrxReportPage></TfrxReport>)"});
    db::Transaction tr(DB());
    auto dm = Engine();
    PrintRequest rq = Pdf(13);
    // Rows of the caller's own query, handed over as they are.
    rq.dataset = [&]() -> std::unique_ptr<report::DataCursor> {
        printouts::FirebirdReportData data(DB(), tr);
        report::DataSet ds;
        ds.sql = "SELECT 'pierwszy' AS NAZWA FROM RDB$DATABASE UNION ALL SELECT 'drugi' FROM RDB$DATABASE";
        return data.Open(ds, nullptr);
    };
    ASSERT_TRUE(dm->PrintExecute(rq));
    std::string text = Text(rq.file_name);
    EXPECT_NE(std::string::npos, text.find("Wiersz pierwszy")) << text;
    EXPECT_NE(std::string::npos, text.find("Wiersz drugi")) << text;
    if (tr.Active()) tr.Rollback();
    // Without one the template names an unknown dataset.
    rq.dataset = nullptr;
    EXPECT_THROW(dm->PrintExecute(rq), orvix::Exception);
}

TEST_F(PrintExecute, ModeZeroPrintsThroughCups) {
    // The run's private print server (scripts/peers/cups.sh); lp and lpstat find it through
    // CUPS_SERVER, so nothing reaches the machine's own.
    const char* server = std::getenv("ORVIX_TEST_CUPS_SERVER");
    const char* output = std::getenv("ORVIX_TEST_CUPS_OUTPUT");
    ASSERT_TRUE(server && output) << "no CUPS peer in peers.env (scripts/test-peers.sh start)";
    ::setenv("CUPS_SERVER", server, 1);
    Insert({11, Doc("Wydruk przez CUPS żółć")});
    auto jobs = [&] {
        std::vector<std::filesystem::path> done;
        for (const auto& e : std::filesystem::directory_iterator(output))
            if (e.path().extension() != ".part") done.push_back(e.path());
        return done;
    };
    const size_t before = jobs().size();
    params_ = std::make_unique<TParametry>(ParametryDefinitions());
    params_->BindService(DB(), 0);
    TWydrukiDM dm(DB(), *params_, dir_.path.string());  // no printer given: the CUPS one
    PrintRequest rq = Pdf(11);
    rq.mode = 0;
    ASSERT_TRUE(dm.PrintExecute(rq));
    EXPECT_FALSE(std::filesystem::exists(rq.file_name));  // printed, not exported
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return jobs().size() > before; })) << "no job reached the queue";
    std::vector<std::filesystem::path> all = jobs();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    std::string text = Text(all.back().string());
    EXPECT_NE(std::string::npos, text.find("Wydruk przez CUPS żółć")) << text;
    // The printer list comes from the same server.
    CupsPrinter cups(dir_.path.string());
    std::vector<std::string> printers = cups.Printers();
    EXPECT_NE(printers.end(), std::find(printers.begin(), printers.end(), std::string("orvix-test")));
}

TEST_F(PrintExecute, TheReportTransactionIsCommittedOnlyOnTrue) {
    Insert({8, Doc("Zapis", "begin end.", true)});
    auto dm = Engine();
    ASSERT_TRUE(dm->PrintExecute(Pdf(8)));
    EXPECT_NE(std::string::npos, Text((dir_.path / "out.pdf").string()).find("z raportu"));
    PrintRequest unknown = Pdf(8, "x.pdf");
    unknown.mode = 9;
    EXPECT_FALSE(dm->PrintExecute(unknown));
    EXPECT_FALSE(dm->IBDBT().Active());
    auto calls = orvix::testing::ReadTestCalls(DB(), "SP_TEST_WYDRUK_ZAPIS");
    ASSERT_EQ(1u, calls.size());  // the second run's row was rolled back
    EXPECT_EQ("z raportu", calls[0].args);
    EXPECT_EQ(DB().ConnectionId(), dm->GetConnectionId());
}

TEST_F(PrintExecute, PrintLogs) {
    Insert({20, Doc("Log")});
    Insert({21, Doc("Ogólny"), 2});
    auto dm = Engine();
    // Parameters: the text is cut at 250 characters.
    PrintRequest rq = Pdf(20);
    rq.param_names = {"A", "B"};
    rq.param_values = Variant::ArrayOf({Variant(std::string(300, 'x')), Variant(int32_t{5})});
    ASSERT_TRUE(dm->PrintExecute(rq));
    auto logs = orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKILOG");
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ("20|-1|2|-1|A=" + std::string(248, 'x'), logs[0].args);
    EXPECT_TRUE(orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKISEL").empty());

    // A list longer than one piece: whole ids in each of several pieces; an id over a piece goes alone.
    std::vector<std::string> ids;
    for (int i = 0; i < 7000; ++i) ids.push_back(std::to_string(100000 + i));
    ids.push_back(std::string(33000, '9'));
    ids.push_back("1");
    rq = Pdf(20);
    rq.ids = &ids;
    ASSERT_TRUE(dm->PrintExecute(rq));
    auto sel = orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKISEL");
    db::Transaction tr(DB());
    tr.StartTransaction();
    db::Statement lists(DB(), tr, "SELECT LISTA FROM WYDRUKISEL ORDER BY ID");
    std::string joined;
    int pieces = 0;
    for (lists.ExecQuery(); !lists.Eof(); lists.Next(), ++pieces) {
        std::string piece = lists.Fields(0).AsString();
        EXPECT_LE(piece.size(), 33000u);
        if (piece.size() > 32000) {
            EXPECT_EQ(std::string(33000, '9'), piece);  // alone
        }
        joined += (joined.empty() ? "" : ",") + piece;
    }
    EXPECT_EQ(4, pieces);
    std::string want;
    for (const auto& id : ids) want += (want.empty() ? "" : ",") + id;
    EXPECT_EQ(want, joined);
    ASSERT_EQ(4u, sel.size());
    EXPECT_EQ("-1", sel[0].args.substr(sel[0].args.find('|') + 1, 2));

    // A general printout writes no selection, even with a record.
    orvix::testing::ExecSql(DB(), "DELETE FROM TEST_CALLS");
    rq = Pdf(21);
    rq.id_rekordu = 77;
    ASSERT_TRUE(dm->PrintExecute(rq));
    EXPECT_EQ(1u, orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKILOG").size());
    EXPECT_TRUE(orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKISEL").empty());
    // A single record of another kind: one selection row with the id.
    rq = Pdf(20);
    rq.id_rekordu = 77;
    ASSERT_TRUE(dm->PrintExecute(rq));
    auto one = orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKISEL");
    ASSERT_EQ(1u, one.size());
    EXPECT_NE(std::string::npos, one[0].args.find("|77|0"));
}

// One call per piece of the record-id list, counted by items: a list of one empty item still
// makes its piece, with an empty text.
TEST_F(PrintExecute, SelectionRowsOfShortLists) {
    Insert({20, Doc("Log")});
    auto dm = Engine();
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        int record_id;
        std::vector<std::string> lists;  // the ALISTA of each call, in order
        std::vector<std::string> ids_passed;
    };
    const Case kCases[] = {
        {"one empty item", {""}, -1, {""}, {"-1"}},     {"an empty item first", {"", "5"}, -1, {",5"}, {"-1"}},
        {"one id", {"5"}, -1, {"5"}, {"-1"}},           {"no items and no record", {}, -1, {}, {}},
        {"no items, one record", {}, 77, {""}, {"77"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orvix::testing::ExecSql(DB(), "DELETE FROM TEST_CALLS");
        orvix::testing::ExecSql(DB(), "DELETE FROM WYDRUKISEL");
        PrintRequest rq = Pdf(20);
        rq.ids = &c.ids;
        rq.id_rekordu = c.record_id;
        ASSERT_TRUE(dm->PrintExecute(rq));
        std::vector<std::string> ids_passed;
        for (const auto& call : orvix::testing::ReadTestCalls(DB(), "SP_DODAJWYDRUKISEL")) {
            const size_t first = call.args.find('|'), second = call.args.find('|', first + 1);
            ids_passed.push_back(call.args.substr(first + 1, second - first - 1));
        }
        EXPECT_EQ(c.ids_passed, ids_passed);
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement lists(DB(), tr, "SELECT COALESCE(LISTA, '') FROM WYDRUKISEL ORDER BY ID");
        std::vector<std::string> written;
        for (lists.ExecQuery(); !lists.Eof(); lists.Next()) written.push_back(lists.Fields(0).AsString());
        EXPECT_EQ(c.lists, written);
    }
}

TEST_F(PrintExecute, ErrorTexts) {
    Insert({30, Doc("x")});
    Insert({31, Doc("x"), 0, 0, 1, 0, 0, 52});
    Insert({32, Doc("x"), 0, 0, 0, 1});
    Insert({33, Doc("[1 div 0]")});
    struct Case {
        const char* name;
        std::function<void(PrintRequest&)> change;
        std::string error;
    };
    const Case kCases[] = {
        {"names without values",
         [](PrintRequest& r) {
             r.param_names = {"A"};
             r.param_values = Variant::Null();
         },
         "Liczba nazw parametrów nie zgadza się z liczbą wartosci"_w.data()},
        {"values not an array",
         [](PrintRequest& r) {
             r.param_names = {"A"};
             r.param_values = Variant(int32_t{1});
         },
         "Nieprawidłowy sposób przekazywania wartości (wymagana zmienna typu varArray)"_w.data()},
        {"counts differ",
         [](PrintRequest& r) {
             r.param_names = {"A", "B"};
             r.param_values = Variant::ArrayOf({Variant(int32_t{1})});
         },
         "Liczba nazw parametrów nie zgadza się z liczbą wartosci"_w.data()},
        {"no such template", [](PrintRequest& r) { r.id_wydruku = 999; }, "Nie znaleziono wydruku o ID=999!"},
        {"deleted", [](PrintRequest& r) { r.id_wydruku = 32; }, "Wydruk [32] \"Szablon 32\" jest usunięty!"_w.data()},
        {"subtype", [](PrintRequest& r) { r.id_wydruku = 31; },
         "Dane nie mogą zostać wydrukowane - różny podtyp szablonu wydruku i drukowanych danych.\r\n"
         "(podtyp szablonu wydruku: \"oferta\", drukowane dane: \"!!! NIEOKREŚLONY !!!\")"_w.data()},
        {"preparation", [](PrintRequest& r) { r.id_wydruku = 33; },
         "Błąd podczas przygotowania wydruku ID = 33:\r\n\r\n"_w.data()},
    };
    auto dm = Engine();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PrintRequest rq = Pdf(30);
        c.change(rq);
        try {
            dm->PrintExecute(rq);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(0u, e.Message().find(kPrefix + c.error)) << Win1250ToUtf8(e.Message());
        }
        EXPECT_FALSE(dm->IBDBT().Active());
    }
}

TEST_F(PrintExecute, PreviewZoom) {
    Insert({40, Doc("x")});
    struct Case {
        int zoom;
        PreviewState::ZoomMode mode;
        double factor;
    };
    const Case kCases[] = {{0, PreviewState::ZoomMode::PageWidth, 1.0},
                           {2, PreviewState::ZoomMode::WholePage, 1.0},
                           {4, PreviewState::ZoomMode::Default, 0.1},
                           {20, PreviewState::ZoomMode::Default, 2.0},
                           {25, PreviewState::ZoomMode::Default, 1.0}};
    int id = 41;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.zoom);
        // Template zoom 0 takes the configuration's (default 1: page width).
        Insert({id, Doc("x"), 0, 0, 0, 0, c.zoom});
        auto dm = Engine();
        PrintRequest rq = Pdf(id++);
        rq.mode = 1;
        ASSERT_TRUE(dm->PrintExecute(rq));
        EXPECT_TRUE(dm->Preview().shown);
        EXPECT_EQ(c.mode, dm->Preview().zoom_mode);
        EXPECT_DOUBLE_EQ(c.factor, dm->Preview().zoom);
        EXPECT_EQ("Dokument", dm->Preview().title);
    }
    // A report without a name of its own: the preview's own title.
    std::string untitled = Doc("x");
    untitled.replace(untitled.find(R"( ReportOptions.Name="Dokument")"), 30, "");
    Insert({id, untitled});
    auto dm = Engine();
    PrintRequest rq = Pdf(id);
    rq.mode = 1;
    ASSERT_TRUE(dm->PrintExecute(rq));
    EXPECT_EQ(std::string("Podgląd wydruku"_w), dm->Preview().title);
}

TEST_F(PrintExecute, TemplateRecordTakesTheRootsTemplateAndOnlyTheJoinsThatExist) {
    Insert({90, Doc("Korzeń")});
    Insert({91, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 90});        // no own template: the root's
    Insert({92, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});         // neither own nor root: empty
    Insert({93, Doc("Własny"), 0, 0, 0, 0, 0, 0, 0, 999});  // before template that is not there
    Insert({94, Doc("Własny"), 0, 0, 0, 0, 0, 0, 90, 90});
    TWydrukRecord root_taken(91, DB());
    EXPECT_EQ(Doc("Korzeń"), root_taken.wydruk);
    EXPECT_EQ(90, root_taken.id_root);
    TWydrukRecord none(92, DB());
    EXPECT_TRUE(none.wydruk.empty());
    EXPECT_FALSE(none.before || none.after || none.parent);
    TWydrukRecord missing_before(93, DB());
    EXPECT_EQ(999, missing_before.id_before);
    EXPECT_FALSE(missing_before.before.has_value());
    EXPECT_EQ(Doc("Własny"), missing_before.wydruk);
    TWydrukRecord joined(94, DB());
    ASSERT_TRUE(joined.parent && joined.before && !joined.after);
    EXPECT_EQ(Doc("Korzeń"), *joined.parent);
    EXPECT_EQ(Doc("Korzeń"), *joined.before);
    // Ids 0 and -1 read nothing.
    for (int id : {0, -1}) {
        TWydrukRecord nothing(id, DB());
        EXPECT_EQ(0, nothing.id);
        EXPECT_TRUE(nothing.wydruk.empty());
    }
    // A template with no document of its own and no root fails to prepare: the error list says why.
    auto dm = Engine();
    try {
        dm->PrintExecute(Pdf(92));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(0u, e.Message().find(kPrefix + "Błąd podczas przygotowania wydruku ID = 92:\r\n\r\n"_w.data()))
            << Win1250ToUtf8(e.Message());
    }
}

// What a template from the database may hold: a document that cannot be read at all, or a run that
// cannot go on, fails with the error list; content the engine skips is named there and the rest printed.
TEST_F(PrintExecute, HostileTemplatesGiveErrors) {
    std::string deep = "<TfrxReport>";
    for (int i = 0; i < 200; ++i) deep += "<TfrxReportPage>";
    for (int i = 0; i < 200; ++i) deep += "</TfrxReportPage>";
    deep += "</TfrxReport>";
    std::string unknown = Doc("Reszta strony");
    unknown.replace(unknown.find("</TfrxReportPage>"), 0, R"(<TfrxCrossView Name="Krzyz"/>)");
    std::string huge = Doc("Reszta strony");
    huge.replace(huge.find(R"(Name="M" Width="600")"), 20, R"(Name="M" Width="1e308")");
    std::string missing = Doc("x", "begin end.", true);
    missing.replace(missing.find(R"(DataSetName="Q")"), 15, R"(DataSetName="Brak")");
    struct Case {
        const char* name;
        std::string xml;
        const char* error;  // in the message, or, when the printout is made, in the report's error list
        bool printed;
    };
    const Case kCases[] = {
        {"not a document", "to nie jest szablon", "Nieprawidłowy dokument szablonu", false},
        {"another root", "<html/>", "Dokument nie jest szablonem wydruku", false},
        {"deep nesting", deep, "Szablon jest zagnieżdżony zbyt głęboko (limit 32)", false},
        {"missing dataset", missing, "Nie znaleziono zbioru danych \"Brak\"", false},
        {"unknown kind", unknown, "Nieobsługiwany rodzaj obiektu TfrxCrossView (Krzyz) pominięto", true},
        {"huge number", huge, "Nieprawidłowa liczba w TfrxMemoView.Width", true},
    };
    int id = 100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Insert({id, c.xml});
        auto dm = Engine();
        PrintRequest rq = Pdf(id, "wrogi" + std::to_string(id) + ".pdf");
        const std::string error = Utf8ToWin1250(c.error);
        if (c.printed) {
            ASSERT_TRUE(dm->PrintExecute(rq));
            EXPECT_NE(std::string::npos, Text(rq.file_name).find("Reszta strony"));
            const auto& errors = dm->Report().Errors();
            EXPECT_NE(errors.end(), std::find_if(errors.begin(), errors.end(), [&](const std::string& e) {
                          return e.find(error) != std::string::npos;
                      }));
        } else {
            try {
                dm->PrintExecute(rq);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                const std::string head =
                    kPrefix + "Błąd podczas przygotowania wydruku ID = "_w.data() + std::to_string(id) + ":\r\n\r\n";
                EXPECT_EQ(0u, e.Message().find(head)) << Win1250ToUtf8(e.Message());
                EXPECT_NE(std::string::npos, e.Message().find(error, head.size())) << Win1250ToUtf8(e.Message());
            }
            EXPECT_FALSE(std::filesystem::exists(rq.file_name));
        }
        ++id;
    }
}

// Every script of a printout starts from the variables' reset values and sees the constants,
// whatever the previous run of the same engine left in them.
TEST_F(PrintExecute, ScriptVariablesAreResetForEveryRunAndConstantsAreThere) {
    const char* kNames[] = {"WYSLIJ_IDKONTRAHENTA",
                            "WYSLIJ_IDADRESATA",
                            "WYSLIJ_IDPROJEKTU",
                            "WYSLIJ_IDETAPU",
                            "WYSLIJ_IDRODZAJAKCJI",
                            "WYSLIJ_IDZADANIEROOT",
                            "WYSLIJ_IDTYPAKCJI",
                            "WYSLIJ_TEMAT",
                            "WYSLIJ_TRESC",
                            "WYSLIJ_ADRESORVIX",
                            "WYSLIJ_ATTACHMENTS_FULL",
                            "WYSLIJ_PLIK",
                            "WYSLIJ_KATALOG",
                            "WYSLIJ_SERYJNI_IDKONTAKTU",
                            "WYSLIJ_SERYJNI_IDKONTAKTU_DO",
                            "WYSLIJ_SERYJNI_IDKONTAKTU_DW",
                            "WYSLIJ_SERYJNI_IDKONTAKTU_UDW",
                            "WYSLIJ_SERYJNI_IDKONTAKTU_ND",
                            "WORKER_RESULT",
                            "WYDRUK_RESULT",
                            "WORKER_RESULT_OK",
                            "WORKER_RESULT_WARNING",
                            "WORKER_RESULT_ERROR",
                            "C_WYDRUK_ORVIX",
                            "C_WYDRUK_WORKER",
                            "C_WYDRUK_MOBILE",
                            "HKEY_CURRENT_USER",
                            "HKEY_LOCAL_MACHINE",
                            "HKEY_CLASSES_ROOT",
                            "HKEY_USERS"};
    std::string script =
        "var S: String; procedure Add(V: Variant); begin if VarIsNull(V) then S := S + 'null,' else S := S + "
        "VarToStr(V) + ','; end; begin S := WORKER_INFO + '|'; ";
    for (const char* n : kNames) script += std::string("Add(") + n + "); ";
    // What the run leaves behind, for the next run to reset.
    for (int i = 0; i < 18; ++i) script += std::string(kNames[i]) + (i <= 6 ? " := 77; " : " := 'zmienione'; ");
    script += "WORKER_RESULT := 2; WYDRUK_RESULT := 5; WORKER_INFO := S; end.";
    Insert({95, Doc("Zmienne", script)});
    auto dm = Engine();
    const std::string kReset = "|-1,-1,-1,-1,-1,-1,2,,,,,,,null,null,null,null,null,0,0,0,1,2,0,1,2,0,1,2,3,";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(dm->PrintExecute(Pdf(95)));
        EXPECT_EQ(kReset, dm->ScriptVariable("WORKER_INFO").AsString());
        EXPECT_EQ(2, dm->ScriptVariable("WORKER_RESULT").AsInteger());
        EXPECT_EQ(5, dm->ScriptVariable("WYDRUK_RESULT").AsInteger());
        EXPECT_EQ("zmienione", dm->ScriptVariable("WYSLIJ_SERYJNI_IDKONTAKTU_ND").AsString());
    }
}

}  // namespace

namespace {

// The outside PDF program as the methods see it: records the calls, never counts a job.
struct FakeJob : PdfCreatorJob {
    std::vector<std::string>& calls;
    explicit FakeJob(std::vector<std::string>& c) : calls(c) {}
    void SetProfileByGuid(const std::string& g) override { calls.push_back("SetProfileByGuid " + g); }
    void SetProfileSetting(const std::string& n, const std::string& v) override {
        calls.push_back("SetProfileSetting " + n + "=" + v);
    }
    void ConvertTo(const std::string& file) override {
        calls.push_back("ConvertTo");
        if (finished) std::ofstream(file) << "%PDF-1.4";
    }
    bool IsFinished() override { return finished; }
    bool IsSuccessful() override { return true; }
    bool finished = true;
};
struct FakePdfCreator : PdfCreator {
    std::vector<std::string>& calls;
    FakeJob job;
    bool queue_answers;
    FakePdfCreator(std::vector<std::string>& c, bool answers) : calls(c), job(c), queue_answers(answers) {}
    bool cStart(const std::string& p) override {
        calls.push_back("cStart " + p);
        return start_answers;
    }
    void cOption(const std::string& n, const Variant& v) override {
        calls.push_back("cOption " + n + "=" + v.AsString());
    }
    void cClearCache() override { calls.push_back("cClearCache"); }
    int cCountOfPrintjobs() override { return jobs; }
    void cPrinterStop(bool) override { calls.push_back("cPrinterStop"); }
    void cClose() override { calls.push_back("cClose"); }
    void Initialize() override { calls.push_back("Initialize"); }
    bool WaitForJob(int ms) override {
        calls.push_back("WaitForJob " + std::to_string(ms));
        return queue_answers;
    }
    PdfCreatorJob& NextJob() override { return job; }
    void ReleaseCom() override { calls.push_back("ReleaseCom"); }
    bool start_answers = true;
    int jobs = 0;  // print jobs the program reports, whatever happens
};

// A file that cannot be deleted while the object lives.
struct Undeletable {
    std::string file;
    explicit Undeletable(std::string f) : file(std::move(f)) {
        std::ofstream(file) << "stary";
        EXPECT_EQ(0, orvix::testing::RunProgram({"/usr/bin/chattr", "+i", file}));
    }
    ~Undeletable() { orvix::testing::RunProgram({"/usr/bin/chattr", "-i", file}); }
};

TEST_F(PrintExecute, OutsideProgramMethodsMakeTheirCallsInOrder) {
    Insert({50, Doc("x")});
    Param("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", "0");
    struct Case {
        int method;
        bool queue_answers;
        std::string error;
        std::vector<std::string> first_calls;
    };
    const Case kCases[] = {
        {1,
         false,
         "Przekroczono limit czasu (0s) oczekiwania na dodanie zadania do kolejki",
         {"cStart /NoProcessingAtStartup", "cOption UseAutosave=1", "cOption UseAutosaveDirectory=1"}},
        {3,
         false,
         "Przekroczono limit czasu (0s) oczekiwania na dodanie zadania do kolejki",
         {"Initialize", "WaitForJob 0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.method);
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_EXPORT_PDF_METHOD'");
        Param("C_KNF_EXPORT_PDF_METHOD", std::to_string(c.method));
        std::vector<std::string> calls;
        auto dm = Engine();
        dm->SetPdfCreatorFactory(
            [&](const std::string&) { return std::make_unique<FakePdfCreator>(calls, c.queue_answers); });
        try {
            dm->PrintExecute(Pdf(50));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(kPrefix + c.error, e.Message());
        }
        ASSERT_GE(calls.size(), c.first_calls.size());
        for (size_t i = 0; i < c.first_calls.size(); ++i) EXPECT_EQ(c.first_calls[i], calls[i]);
        if (c.method == 1) {
            EXPECT_EQ("cClose", calls.back());  // closed also after a failure
        }
    }
    // Without the program: the production factory's reason, wrapped as the method says.
    orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_EXPORT_PDF_METHOD'");
    Param("C_KNF_EXPORT_PDF_METHOD", "1");
    auto dm = Engine();
    try {
        dm->PrintExecute(Pdf(50));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(0u, e.Message().find(kPrefix + "Nie udało się uruchomić PDFCreator'a\r\n\r\n\""_w.data()))
            << Win1250ToUtf8(e.Message());
        EXPECT_NE(std::string::npos, e.Message().find("\"(Sprawdź czy zainstalowano drukarkę PDFCreator)"_w));
    }
}

TEST_F(PrintExecute, VirtualPrinterMethod) {
    Insert({60, Doc("Wirtualny")});
    std::string out = (dir_.path / "wyjscie.pdf").string();
    Param("C_KNF_EXPORT_PDF_METHOD", "4");
    Param("C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "NULL", "'Wirtualna'");
    Param("C_KNF_EXPORT_PDF_FILENAME", "NULL", "'" + out + "'", 0);  // kept per database copy
    Param("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", "0");
    // The printer writes its output file: copied to the target.
    printer_->SetOutputFile(out);
    auto dm = Engine();
    PrintRequest rq = Pdf(60, "cel.pdf");
    ASSERT_TRUE(dm->PrintExecute(rq));
    EXPECT_NE(std::string::npos, Text(rq.file_name).find("Wirtualny"));
    EXPECT_TRUE(std::filesystem::exists(out));  // the output file stays

    // Time-out 0 and a printer that writes elsewhere: one look after 200 ms, then false.
    printer_->SetOutputFile((dir_.path / "gdzie-indziej.pdf").string());
    EXPECT_FALSE(dm->PrintExecute(rq));
    EXPECT_FALSE(std::filesystem::exists(rq.file_name));

    // A target that cannot be deleted stops the method before anything is printed.
    std::ofstream(rq.file_name) << "stary";
    ASSERT_EQ(0, orvix::testing::RunProgram({"/usr/bin/chattr", "+i", rq.file_name}));
    int printed = printer_->PrintCount();
    try {
        dm->PrintExecute(rq);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(kPrefix + "Nie można usunąć pliku docelowego: \""_w.data() + rq.file_name + "\"!", e.Message());
    }
    orvix::testing::RunProgram({"/usr/bin/chattr", "-i", rq.file_name});
    EXPECT_EQ(printed, printer_->PrintCount());
}

// A virtual printer whose backend writes its output file in place, a piece at a time with pauses and
// without a lock (the run's CUPS queue "orvix-slow", scripts/peers/cups.sh): the file is copied only
// once the printer's job has left the queue and the file is a whole PDF. A file still short of its
// end at the time-out is an error, never a short copy reported as the printout.
TEST_F(PrintExecute, VirtualPrinterCopiesOnlyTheWholeFileOfItsCupsJob) {
    const char* server = std::getenv("ORVIX_TEST_CUPS_SERVER");
    const char* queue = std::getenv("ORVIX_TEST_CUPS_SLOW_PRINTER");
    const char* folder = std::getenv("ORVIX_TEST_CUPS_SLOW_OUTPUT");
    ASSERT_TRUE(server && queue && folder) << "no CUPS peer in peers.env (scripts/test-peers.sh start)";
    ::setenv("CUPS_SERVER", server, 1);
    const std::filesystem::path out = std::filesystem::path(folder) / "virtual.pdf";
    const std::filesystem::path go = std::filesystem::path(folder) / "go";
    const std::filesystem::path job = std::filesystem::path(folder) / "job.in";
    Insert({62, Doc("Drukarka wirtualna w CUPS")});
    struct Case {
        const char* name;
        bool held;  // the backend stops halfway until it is let go
        int timeout;
    };
    const Case kCases[] = {{"held halfway past the time-out", true, 10}, {"written whole", false, 120}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        if (c.held)
            std::filesystem::remove(go, ec);
        else
            std::ofstream(go) << "";
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
        Param("C_KNF_EXPORT_PDF_METHOD", "4");
        Param("C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "NULL", std::string("'") + queue + "'");
        Param("C_KNF_EXPORT_PDF_FILENAME", "NULL", "'" + out.string() + "'", 0);
        Param("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", std::to_string(c.timeout));
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        TWydrukiDM dm(DB(), *params_, dir_.path.string());  // no printer given: the CUPS one
        PrintRequest rq = Pdf(62, std::string(c.name) + ".pdf");
        if (c.held) {
            try {
                dm.PrintExecute(rq);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(kPrefix + "Przekroczono limit czasu (10s) oczekiwania na eksport", e.Message());
            }
            EXPECT_FALSE(std::filesystem::exists(rq.file_name));
            // Let go, the job ends: the queue is free for the next case.
            std::ofstream(go) << "";
            ASSERT_TRUE(orvix::testing::WaitUntil([&] { return !std::filesystem::exists(job); }));
            continue;
        }
        ASSERT_TRUE(dm.PrintExecute(rq));
        const std::string copied = orvix::test::ReadFile(rq.file_name);
        EXPECT_EQ(orvix::test::ReadFile(out), copied);
        EXPECT_EQ("%%EOF", copied.substr(copied.find_last_not_of("\r\n") - 4, 5));
        EXPECT_NE(std::string::npos, Text(rq.file_name).find("Drukarka wirtualna w CUPS"));
    }
}

// A printer that cannot tell when its job is done, writing its output file in place on a thread of
// its own, a piece at a time and without a lock: half of it, then the rest once it is let go. The
// file is copied once its size stayed the same over several looks and it ends as a PDF ends.
class UntoldPrinter : public PrinterBackend {
public:
    explicit UntoldPrinter(std::string output) : output_(std::move(output)) {}
    ~UntoldPrinter() override {
        LetGo();
        if (writer_.joinable()) writer_.join();
    }
    std::vector<std::string> Printers() override { return {"Bez stanu"}; }
    void Print(const report::PreparedReport& pages, const std::string&) override {
        const std::string made = output_ + ".zrodlo";
        report::PdfOptions options;
        report::WritePdf(pages, options, made);
        const std::string bytes = orvix::test::ReadFile(made);
        if (writer_.joinable()) writer_.join();
        writer_ = std::thread([this, bytes] {
            std::ofstream file(output_, std::ios::binary);
            constexpr size_t kPiece = 512;
            for (size_t at = 0; at < bytes.size(); at += kPiece) {
                file.write(bytes.data() + at, static_cast<std::streamsize>(std::min(kPiece, bytes.size() - at)));
                file.flush();
                if (at + kPiece >= bytes.size() / 2 && at < bytes.size() / 2)
                    orvix::testing::WaitUntil([&] { return let_go_.load(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void LetGo() { let_go_ = true; }

private:
    std::string output_;
    std::thread writer_;
    std::atomic<bool> let_go_{false};
};

TEST_F(PrintExecute, VirtualPrinterThatCannotTellItsJobWaitsForASettledWholeFile) {
    Insert({63, Doc("Bez stanu zadania")});
    const std::string out = (dir_.path / "wyjscie-bez-stanu.pdf").string();
    Param("C_KNF_EXPORT_PDF_METHOD", "4");
    Param("C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "NULL", "'Bez stanu'");
    Param("C_KNF_EXPORT_PDF_FILENAME", "NULL", "'" + out + "'", 0);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held halfway past the time-out" : "let go");
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT'");
        Param("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", held ? "3" : "120");
        UntoldPrinter printer(out);
        if (!held) printer.LetGo();
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        TWydrukiDM dm(DB(), *params_, dir_.path.string());
        dm.SetPrinter(&printer);
        PrintRequest rq = Pdf(63, held ? "held.pdf" : "whole.pdf");
        if (held) {
            try {
                dm.PrintExecute(rq);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(kPrefix + "Przekroczono limit czasu (3s) oczekiwania na eksport", e.Message());
            }
            EXPECT_FALSE(std::filesystem::exists(rq.file_name));
            continue;
        }
        ASSERT_TRUE(dm.PrintExecute(rq));
        EXPECT_EQ(orvix::test::ReadFile(out), orvix::test::ReadFile(rq.file_name));
        EXPECT_NE(std::string::npos, Text(rq.file_name).find("Bez stanu zadania"));
    }
}

TEST_F(PrintExecute, PdfMethodErrorTextsStopBeforeAnythingIsPrintedOrWaitedFor) {
    Insert({65, Doc("x")});
    const std::string target = (dir_.path / "cel.pdf").string();
    const std::string out = (dir_.path / "wyjscie.pdf").string();
    struct Case {
        const char* name;
        int method;
        std::vector<std::pair<std::string, std::string>> params;  // string parameters
        std::function<void(FakePdfCreator&)> program;             // how the program behaves
        bool program_fails = false;
        const char* undeletable = nullptr;  // "target" or "out"
        std::string error;
        bool printed = false;
    };
    const std::string kRemove = "Nie udało się usunąć pliku \""_w.data() + target + "\"!\r\n\r\n" +
                                "Sprawdź czy nie jest używany przez inną aplikację!"_w.data();
    const std::string kStart = "Nie udało się uruchomić PDFCreator'a"_w.data();
    const std::string kQueue = "Przekroczono limit czasu (0s) oczekiwania na dodanie zadania do kolejki";
    auto none = [](FakePdfCreator&) {};
    const Case kCases[] = {
        {"1: target held", 1, {}, none, false, "target", kRemove},
        {"1: no program",
         1,
         {},
         none,
         true,
         nullptr,
         kStart + "\r\n\r\n\"Brak klasy\"(Sprawdź czy zainstalowano drukarkę PDFCreator)"_w.data()},
        {"1: start refused", 1, {}, [](FakePdfCreator& p) { p.start_answers = false; }, false, nullptr, kStart},
        {"1: printer not installed",
         1,
         {{"C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "Brak"}},
         none,
         false,
         nullptr,
         "Nie znaleziono zainstalowanej drukarki \"Brak\""},
        {"1: no job", 1, {}, none, false, nullptr, kQueue, true},
        {"1: export never ends",
         1,
         {},
         [](FakePdfCreator& p) { p.jobs = 1; },
         false,
         nullptr,
         "Przekroczono limit czasu (0s) oczekiwania na eksport",
         true},
        {"3: target held", 3, {}, none, false, "target", kRemove},
        {"3: no program",
         3,
         {},
         none,
         true,
         nullptr,
         kStart + "\r\n\r\n\"Brak klasy\"(Sprawdź czy zainstalowano drukarkę PDFCreator)"_w.data()},
        {"3: printer not installed",
         3,
         {{"C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "Brak"}},
         none,
         false,
         nullptr,
         "Nie znaleziono zainstalowanej drukarki \"Brak\""},
        {"3: no job", 3, {}, [](FakePdfCreator& p) { p.queue_answers = false; }, false, nullptr, kQueue, true},
        {"3: conversion fails",
         3,
         {},
         [](FakePdfCreator& p) { p.job.finished = false; },
         false,
         nullptr,
         "W czasie konwersji wystąpił błąd!"_w.data(),
         true},
        {"4: no printer name",
         4,
         {{"C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "  "}, {"C_KNF_EXPORT_PDF_FILENAME", out}},
         none,
         false,
         nullptr,
         "Nie określona nazwy wirtualnej drukarki PDF!"_w.data()},
        {"4: no output file",
         4,
         {{"C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "Wirtualna"}, {"C_KNF_EXPORT_PDF_FILENAME", " "}},
         none,
         false,
         nullptr,
         "Nie określono nazwy pliku wyjściowego wirtualnej drukarki PDF!"_w.data()},
        {"4: printer not installed",
         4,
         {{"C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "Brak"}, {"C_KNF_EXPORT_PDF_FILENAME", out}},
         none,
         false,
         nullptr,
         "Nie znaleziono zainstalowanej wirtualnej drukarki o nazwie: \"Brak\"!"_w.data()},
        {"4: output file held",
         4,
         {{"C_KNF_EXPORT_PDF_PDFCREATOR_NAME", "Wirtualna"}, {"C_KNF_EXPORT_PDF_FILENAME", out}},
         none,
         false,
         "out",
         "Nie można usunąć pliku wyjściowego: \""_w.data() + out + "\"!"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
        Param("C_KNF_EXPORT_PDF_METHOD", std::to_string(c.method));
        Param("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", "0");
        for (const auto& [name, value] : c.params)
            Param(name, "NULL", "'" + value + "'", name == "C_KNF_EXPORT_PDF_FILENAME" ? 0 : -1);
        std::unique_ptr<Undeletable> held;
        if (c.undeletable) held = std::make_unique<Undeletable>(std::string(c.undeletable) == "out" ? out : target);
        std::vector<std::string> calls;
        auto dm = Engine();
        dm->SetPdfCreatorFactory([&](const std::string&) -> std::unique_ptr<PdfCreator> {
            if (c.program_fails) throw Exception("Brak klasy");
            auto program = std::make_unique<FakePdfCreator>(calls, true);
            c.program(*program);
            return program;
        });
        const int printed = printer_->PrintCount();
        try {
            dm->PrintExecute(Pdf(65, "cel.pdf"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(kPrefix + c.error, e.Message()) << Win1250ToUtf8(e.Message());
        }
        EXPECT_EQ(printed + (c.printed ? 1 : 0), printer_->PrintCount());
        if (c.method == 1 && !calls.empty()) {
            EXPECT_EQ("cClose", calls.back());  // closed in every case
        }
        EXPECT_FALSE(dm->IBDBT().Active());
    }
}

TEST_F(PrintExecute, JobQueueSetsCompressionOnlyWhenConfigured) {
    Insert({66, Doc("x")});
    for (int compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
        Param("C_KNF_EXPORT_PDF_METHOD", "3");
        Param("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", "3");
        Param("C_KNF_EXPORT_PDF_COMPRESSED", std::to_string(compressed));
        std::vector<std::string> calls;
        auto dm = Engine();
        dm->SetPdfCreatorFactory([&](const std::string& name) {
            calls.push_back(name);
            return std::make_unique<FakePdfCreator>(calls, true);
        });
        const int printed = printer_->PrintCount();
        PrintRequest rq = Pdf(66, "kolejka" + std::to_string(compressed) + ".pdf");
        EXPECT_TRUE(dm->PrintExecute(rq));  // the file the program converted to is there
        EXPECT_EQ(printed + 1, printer_->PrintCount());
        std::vector<std::string> want = {"PDFCreator.JobQueue",
                                         "Initialize",
                                         "WaitForJob 3000",
                                         "SetProfileByGuid PdfaGuid",
                                         "SetProfileSetting OpenViewer=false",
                                         "SetProfileSetting OutputFormat=PdfA2B",
                                         "SetProfileSetting SubjectTemplate=" + rq.subject,
                                         "SetProfileSetting TitleTemplate=" + rq.subject,
                                         "SetProfileSetting KeywordTemplate="};
        if (compressed)
            want.insert(want.end(), {"SetProfileSetting PdfSettings.CompressColorAndGray.Enabled=true",
                                     "SetProfileSetting PdfSettings.CompressColorAndGray.Compression=JpegHigh"});
        want.insert(want.end(), {"ConvertTo", "ReleaseCom"});
        EXPECT_EQ(want, calls);
    }
}

// The owner's short name and the operator's variables are registered under the names a template
// uses (Windows-1250, as the template's text is read), so a template that prints them prints.
TEST_F(PrintExecute, TheOwnersShortNameAndTheOperatorsVariablesPrint) {
    Insert({40, Doc("Skrót: [&lt;Skrót nazwy&gt;]. Adres: [&lt;Domyślny adres email&gt;].")});
    Param("C_KNF_WLASCICIEL_SKROT", "NULL", "'ACME'");
    auto dm = Engine();
    ASSERT_TRUE(dm->PrintExecute(Pdf(40)));
    std::string text = Text((dir_.path / "out.pdf").string());
    EXPECT_NE(std::string::npos, text.find("Skrót: ACME. Adres: .")) << text;
}

// The service's PDF export on a disk that fills up while the file is written: the old file stays
// whole and the printout fails with the system's reason, or the new file is there whole. Before,
// the library's last buffered write failed unseen and the export reported a cut file as written.
TEST_F(PrintExecute, AFullDiskFailsThePrintoutAndLeavesTheOldFile) {
    Insert({90, orvix::testing::PagesOfText(7, 48)});
    auto dm = Engine();
    PrintRequest reference = Pdf(90, "wzor.pdf");
    ASSERT_TRUE(dm->PrintExecute(reference));
    const std::string new_text = Text(reference.file_name);
    const size_t new_size = std::filesystem::file_size(reference.file_name);
    const size_t new_pages = (new_size + 4095) / 4096;
    ASSERT_GT(new_size, size_t{24} << 10);
    ASSERT_LE(new_size, size_t{32} << 10);
    std::printf("the new PDF takes %zu bytes, %zu pages of 4 KiB\n", new_size, new_pages);
    const std::string old_bytes = "%PDF-1.4 poprzedni wydruk\n" + std::string(5000, 'p');
    const std::filesystem::path volume = dir_.path / "wolumen";
    std::filesystem::create_directories(volume);
    for (const size_t free_kib : {0, 24, 28, 32}) {
        SCOPED_TRACE(std::to_string(free_kib) + " KiB free");
        test::TmpfsMount mount(volume, "256k");
        ASSERT_TRUE(mount.Mounted()) << mount.Error();
        const std::string out = (volume / "wydruk.pdf").string();
        test::WriteFile(out, old_bytes);
        std::string error;
        ASSERT_TRUE(mount.FillTo("wypelnienie", free_kib << 10, &error)) << error;
        PrintRequest rq = orvix::testing::PdfRequest(90, out);
        if ((free_kib << 10) >= new_pages * 4096) {
            EXPECT_TRUE(dm->PrintExecute(rq));
            EXPECT_EQ(new_size, std::filesystem::file_size(out));
            EXPECT_EQ(new_text, Text(out));
        } else {
            try {
                dm->PrintExecute(rq);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(0u, e.Message().find(kPrefix + "Nie można zapisać pliku \""_w.data() + out + "\": "))
                    << Win1250ToUtf8(e.Message());
                EXPECT_NE(std::string::npos, e.Message().find("No space left on device")) << e.Message();
            }
            EXPECT_EQ(old_bytes, test::ReadFile(out));
        }
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(volume))
            names.insert(entry.path().filename().string());
        EXPECT_EQ((std::set<std::string>{"wydruk.pdf", "wypelnienie"}), names);
    }
}

// A file that cannot be written is named in the service's own code page, by the PDF writer and by
// the file printer alike.
TEST_F(PrintExecute, AFileThatCannotBeSavedIsReportedInWindows1250) {
    const std::string missing = (dir_.path / "brak" / "out.pdf").string();
    // ż and ć as their Windows-1250 bytes, not as the UTF-8 pairs that read "moĹĽna zapisaÄ‡".
    const std::string expected = "Nie mo\xBFna zapisa\xE6 pliku \"" + missing + "\"";
    report::PreparedReport pages;
    pages.pages.resize(1);
    struct Case {
        const char* name;
        std::function<void()> save;
    };
    const Case kCases[] = {
        {"PDF writer", [&] { report::WritePdf(pages, report::PdfOptions{}, missing); }},
        {"file printer",
         [&] {
             printer_->SetOutputFile(missing);
             printer_->Print(pages, "PDFCreator");
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            c.save();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The PDF writer tells the system's reason after the name.
            EXPECT_EQ(0u, e.Message().find(expected)) << Win1250ToUtf8(e.Message());
        }
    }
}

}  // namespace
