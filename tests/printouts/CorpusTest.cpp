// The template corpus (tests/printouts/templates, one template per family of the designer's format)
// printed as the service prints: WYDRUKI rows run through PrintExecute in mode 2 on an embedded
// database with seeded rows, the PDF files read back with poppler, qpdf and zbarimg.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/image/Bitmap.h"
#include "platform/rtl/Win1250.h"
#include "printouts/ReportData.h"
#include "printouts/WydrukiDM.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/printouts/PdfRequest.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TempDir.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::operator""_w;
using orvix::testing::FindLine;
using orvix::testing::PdfLine;
using orvix::testing::PdfLines;
using orvix::testing::PdfPageCount;
using orvix::testing::ProgramOutput;

namespace {

constexpr int kRows = 90;
constexpr double kMm = 72 / 25.4;

std::string TemplateFile(const std::string& name) {
    const std::string path = std::string(ORVIX_REPORT_TEMPLATES) + "/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << name;
    return orvix::test::ReadFile(path);
}

// The seeded rows: three regions of 30 customers, amounts with zeros and negatives, one very
// long description (row 45) and long ones (rows ending in 3).
struct Seed {
    static std::string Region(int i) { return std::string(i <= 30 ? "Północ"_w : i <= 60 ? "Południe"_w : "Zachód"_w); }
    static double Amount(int i) {
        if (i % 15 == 0) return 0;
        double v = (i * 37) % 500 + (i % 4) * 0.25 + 10;
        return i % 7 == 3 ? -v : v;
    }
    static int Quantity(int i) { return i % 9; }
    static std::string Client(int i) {
        char buf[16];
        snprintf(buf, sizeof buf, "Klient %03d", i);
        return buf;
    }
    static std::string Description(int i) {
        std::string s;
        if (i == 45) {
            for (int w = 1; w <= 1200; ++w) {
                char buf[8];
                snprintf(buf, sizeof buf, "w%04d", w);
                s += (w > 1 ? " " : "") + std::string(buf);
            }
        } else if (i % 10 == 3) {
            for (int w = 1; w <= 60; ++w) s += (w > 1 ? " " : "") + std::string("opis") + std::to_string(i);
        } else {
            s = "Opis " + std::to_string(i);
        }
        return s;
    }
};

class Corpus : public orvix::testing::EmbeddedDatabaseSuite {
protected:
    static void SetUpTestSuite() {
        EmbeddedDatabaseSuite::SetUpTestSuite();
        auto conn = File().Connect();
        db::Transaction tr(*conn);
        tr.StartTransaction();
        db::Statement(*conn, tr,
                      "CREATE TABLE TEST_SPRZEDAZ (ID INTEGER NOT NULL PRIMARY KEY, REGION VARCHAR(20), "
                      "KLIENT VARCHAR(60), OPIS VARCHAR(8000), KWOTA NUMERIC(15,2), ILOSC INTEGER, KOD VARCHAR(60))")
            .ExecQuery();
        tr.Commit();
        tr.StartTransaction();
        db::Statement ins(*conn, tr,
                          "INSERT INTO TEST_SPRZEDAZ (ID, REGION, KLIENT, OPIS, KWOTA, ILOSC, KOD) "
                          "VALUES (:ID, :R, :K, :O, :KW, :I, :KOD)");
        for (int i = 1; i <= kRows; ++i) {
            ins.ParamByName("ID").SetInteger(i);
            ins.ParamByName("R").SetString(Seed::Region(i));
            ins.ParamByName("K").SetString(Seed::Client(i));
            ins.ParamByName("O").SetString(Seed::Description(i));
            ins.ParamByName("KW").SetDouble(Seed::Amount(i));
            ins.ParamByName("I").SetInteger(Seed::Quantity(i));
            ins.ParamByName("KOD").SetString("https://orvix.example/kod/" + std::to_string(i));
            ins.ExecQuery();
        }
        tr.Commit();
    }

    void SetUp() override {
        EmbeddedDatabaseSuite::SetUp();
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
    }

    void Param(const std::string& name, const std::string& int_value, const std::string& str_value = "NULL") {
        orvix::testing::ExecSql(DB(),
                                "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER, WARTSTRING) "
                                "VALUES ('" +
                                    name + "', -1, -1, " + int_value + ", " + str_value + ")");
    }

    // A WYDRUKI row holding the template; each test uses ids of its own.
    void Insert(int id, const std::string& xml) {
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement(DB(), tr, "DELETE FROM WYDRUKI WHERE ID = " + std::to_string(id)).ExecQuery();
        db::Statement st(DB(), tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK, RODZAJ) VALUES (:ID, :N, :W, 1)");
        st.ParamByName("ID").SetInteger(id);
        st.ParamByName("N").SetString("Wzorzec " + std::to_string(id));
        st.ParamByName("W").SetBlob(xml);
        st.ExecQuery();
        tr.Commit();
    }

    PrintRequest Request(int id, const std::string& name) {
        return orvix::testing::PdfRequest(id, (dir_.path / name).string());
    }

    // Prints the row through a fresh engine, as a script's PrintExecute does; the engine's error
    // list is kept for the test.
    std::string Print(const PrintRequest& rq) {
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        TWydrukiDM dm(DB(), *params_, dir_.path.string());
        bool ok = false;
        try {
            ok = dm.PrintExecute(rq);
        } catch (const orvix::Exception& e) {
            ADD_FAILURE() << Win1250ToUtf8(e.Message());
        }
        EXPECT_TRUE(ok);
        errors_ = dm.Report().Errors();
        variables_ = dm.Report().VariableNames();
        return rq.file_name;
    }
    std::string PrintTemplate(int id, const std::string& file) {
        Insert(id, TemplateFile(file));
        return Print(Request(id, file + ".pdf"));
    }

    double SqlNumber(const std::string& sql) {
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement q(DB(), tr, sql);
        q.ExecQuery();
        double v = q.Fields(0).AsDouble();
        tr.Commit();
        return v;
    }

    // The number after `label` in a text ("Razem 123,45" -> 123.45).
    static double NumberAfter(const std::string& text, const std::string& label) {
        size_t at = text.find(label);
        EXPECT_NE(std::string::npos, at) << label << " in " << text;
        if (at == std::string::npos) return NAN;
        std::string rest = text.substr(at + label.size());
        std::smatch m;
        if (!std::regex_search(rest, m, std::regex(R"(^\s*(-?[0-9]+(,[0-9]+)?))"))) return NAN;
        std::string n = m[1];
        for (char& c : n)
            if (c == ',') c = '.';
        return std::stod(n);
    }

    // Every line whose text holds one of the customers, as the customer's number.
    static std::vector<std::pair<int, const PdfLine*>> Customers(const std::vector<PdfLine>& lines) {
        std::vector<std::pair<int, const PdfLine*>> out;
        static const std::regex kClient(R"(^Klient (\d{3}))");
        for (const auto& l : lines) {
            std::smatch m;
            if (std::regex_search(l.text, m, kClient)) out.push_back({std::stoi(m[1]), &l});
        }
        return out;
    }

    // Everything printed on the row of a line, left to right (poppler keeps far apart texts of
    // one row as lines of their own).
    static std::string RowText(const std::vector<PdfLine>& lines, const PdfLine& row) {
        std::vector<const PdfLine*> same;
        for (const auto& l : lines)
            if (l.page == row.page && std::fabs(l.y0 - row.y0) < 2) same.push_back(&l);
        std::sort(same.begin(), same.end(), [](auto* a, auto* b) { return a->x0 < b->x0; });
        std::string text;
        for (const PdfLine* l : same) text += (text.empty() ? "" : " ") + l->text;
        return text;
    }

    test::TempDir dir_{"orvix-corpus"};
    std::unique_ptr<TParametry> params_;
    std::vector<std::string> errors_;
    std::vector<std::string> variables_;
};

TEST_F(Corpus, VariablesEvaluateWithTheirCategoriesAndCallersOverride) {
    Param("C_KNF_WLASCICIEL_NAZWA", "NULL", "'ACME sp. z o.o.'");
    Param("C_KNF_WLASCICIEL_SKROT", "NULL", "'ACME'");
    Insert(101, TemplateFile("zmienne.fr3"));
    std::vector<std::string> ids = {"5", "7"};
    struct Case {
        const char* name;
        bool caller_sets_prog;
        const char* heading;
    };
    const Case kCases[] = {
        {"the template's own value", false, "Sprzedaż według klientów (próg 1000)"},
        {"the caller's parameter over the template's value", true, "Sprzedaż według klientów (próg 5000)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PrintRequest rq = Request(101, std::string(c.name) + ".pdf");
        rq.ids = &ids;
        if (c.caller_sets_prog) {
            rq.param_names = {"Prog"};
            rq.param_values = Variant::ArrayOf({Variant(int32_t{5000})});
        }
        std::vector<PdfLine> lines = PdfLines(Print(rq));
        EXPECT_NE(nullptr, FindLine(lines, c.heading));
        // The engine's owner data override the template's variable of the same name; "Skrót
        // nazwy" resolves.
        EXPECT_NE(nullptr, FindLine(lines, "Firma: ACME sp. z o.o., skrót: ACME"));
        // The id list quoted, its count, the mode.
        EXPECT_NE(nullptr, FindLine(lines, "Wydruk 101, rekordy '5,7' (2), tryb 2"));
        // A variable over a dataset gives each row's value.
        EXPECT_NE(nullptr, FindLine(lines, "Klient 001: " + std::string(Seed::Amount(1) < 0 ? "-" : "")));
        for (int i = 1; i <= 3; ++i) {
            char amount[32];
            snprintf(amount, sizeof amount, "%.2f", Seed::Amount(i));
            std::string a = amount;
            a[a.find('.')] = ',';
            EXPECT_NE(nullptr, FindLine(lines, Seed::Client(i) + ": " + a)) << a;
        }
        // A faulty variable that nothing uses is no error.
        EXPECT_TRUE(errors_.empty()) << Win1250ToUtf8(errors_[0]);
    }
    // The categories stand before their variables in the report's list.
    auto at = [&](const std::string& name) {
        return std::find(variables_.begin(), variables_.end(), name) - variables_.begin();
    };
    ASSERT_LT(at(" Orvix - Dane właściciela"_w.data()), static_cast<long>(variables_.size()));
    EXPECT_LT(at(" Orvix - Dane właściciela"_w.data()), at("Nazwa firmy"));
    EXPECT_LT(at("Nazwa firmy"), at(" Orvix - Dane operatora"));
    EXPECT_LT(at(" Orvix - Dane systemowe"), at("IDODDZIALU"));
    EXPECT_LT(at(" Orvix - Pozostałe dane"_w.data()), at("Prog"));
    EXPECT_LT(at("Prog"), at("WYDRUK_PARAMETRY"));
}

TEST_F(Corpus, AggregatesByGroupPageAndReportEqualTheSqlSums) {
    std::string pdf = PrintTemplate(102, "agregaty.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    ASSERT_GE(PdfPageCount(pdf), 2);
    // Each region's footer: the sums of its printed rows (the rows without an amount are hidden,
    // so they neither count nor sum), shown with the region of the group's last row.
    db::Transaction tr(DB());
    tr.StartTransaction();
    db::Statement q(DB(), tr,
                    "SELECT REGION, SUM(KWOTA), COUNT(*), MIN(KWOTA), MAX(KWOTA), AVG(KWOTA) FROM TEST_SPRZEDAZ "
                    "WHERE KWOTA <> 0 GROUP BY REGION ORDER BY REGION");
    int groups = 0;
    for (q.ExecQuery(); !q.Eof(); q.Next(), ++groups) {
        std::string region = Win1250ToUtf8(q.Fields(0).AsString());
        SCOPED_TRACE(region);
        const PdfLine* footer = FindLine(lines, "Suma regionu " + region + ":");
        ASSERT_NE(nullptr, footer);
        EXPECT_NEAR(q.Fields(1).AsDouble(), NumberAfter(footer->text, region + ":"), 0.006);
        EXPECT_NEAR(q.Fields(2).AsDouble(), NumberAfter(footer->text, "wierszy"), 0.006);
        EXPECT_NEAR(q.Fields(3).AsDouble(), NumberAfter(footer->text, "min"), 0.006);
        EXPECT_NEAR(q.Fields(4).AsDouble(), NumberAfter(footer->text, "max"), 0.006);
        EXPECT_NEAR(q.Fields(5).AsDouble(), NumberAfter(footer->text, "średnio"), 0.006);
    }
    tr.Commit();
    EXPECT_EQ(3, groups);
    // The summary: all printed rows; with the flag for invisible bands, every row.
    const PdfLine* total = FindLine(lines, "Razem");
    ASSERT_NE(nullptr, total);
    EXPECT_NEAR(SqlNumber("SELECT SUM(KWOTA) FROM TEST_SPRZEDAZ"), NumberAfter(total->text, "Razem"), 0.006);
    EXPECT_NEAR(SqlNumber("SELECT COUNT(*) FROM TEST_SPRZEDAZ WHERE KWOTA <> 0"), NumberAfter(total->text, "wierszy"),
                0.006);
    EXPECT_NEAR(kRows, NumberAfter(total->text, "ze wszystkimi"), 0.006);
    // Each page footer: the rows of its own page, and the running total over the pages so far.
    std::map<int, double> page_sums;
    for (const auto& [id, line] : Customers(lines)) page_sums[line->page] += Seed::Amount(id);
    double running = 0;
    int footers = 0;
    for (const auto& l : lines) {
        if (l.text.find("Na stronie") == std::string::npos) continue;
        SCOPED_TRACE(l.page);
        running += page_sums[l.page];
        EXPECT_NEAR(page_sums[l.page], NumberAfter(l.text, "Na stronie"), 0.006);
        EXPECT_NEAR(running, NumberAfter(l.text, "narastająco"), 0.006);
        ++footers;
    }
    EXPECT_EQ(PdfPageCount(pdf), footers);
}

TEST_F(Corpus, StretchingMemoPushesItsBandAndTheObjectsBelowAndSplitsOverPages) {
    std::string pdf = PrintTemplate(103, "rozciaganie.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    auto line = [&](const std::string& text) {
        const PdfLine* l = FindLine(lines, text);
        EXPECT_NE(nullptr, l) << text;
        static const PdfLine kNone;
        return l ? *l : kNone;
    };
    // A short row keeps its design: the object under the memo 25 px (18.75 pt) below the row.
    PdfLine client42 = line("Klient 042"), end42 = line("Koniec pozycji 42"), beside42 = line("Obok 42");
    EXPECT_NEAR(18.75, end42.y0 - client42.y0, 1.0);
    // A long row: the memo grew, the object below it moved under its last line, the one beside
    // it (shifting only when overlapped) stayed, and the next row comes after all of it.
    PdfLine client43 = line("Klient 043"), end43 = line("Koniec pozycji 43"), beside43 = line("Obok 43");
    double last_text = 0;
    for (const auto& l : lines)
        if (l.text.find("opis43") != std::string::npos) last_text = std::max(last_text, l.y1);
    EXPECT_GT(end43.y0, last_text);
    EXPECT_GT(end43.y0 - client43.y0, 60);
    EXPECT_NEAR(beside42.y0 - client42.y0, beside43.y0 - client43.y0, 0.5);
    EXPECT_GT(line("Klient 044").y0, end43.y1);
    // The very long row starts on the page of the row before it and runs over the page break:
    // every word once, in order; the object below it after its last word.
    PdfLine client44 = line("Klient 044"), client45 = line("Klient 045");
    EXPECT_EQ(client44.page, client45.page);
    int expected = 1, first_page = -1, last_page = -1;
    double last_y = 0;
    for (const auto& l : lines)
        for (const auto& w : l.words) {
            if (w.text.size() != 5 || w.text[0] != 'w') continue;
            ASSERT_EQ(expected, std::stoi(w.text.substr(1))) << "page " << l.page;
            if (first_page < 0) first_page = l.page;
            last_page = l.page;
            last_y = w.y1;
            ++expected;
        }
    EXPECT_EQ(1201, expected);
    EXPECT_EQ(client45.page, first_page);
    EXPECT_GT(last_page, first_page);
    PdfLine end45 = line("Koniec pozycji 45");
    EXPECT_EQ(last_page, end45.page);
    EXPECT_GT(end45.y0, last_y);
    EXPECT_TRUE(line("Klient 046").page > end45.page || line("Klient 046").y0 > end45.y1);
    EXPECT_TRUE(errors_.empty()) << Win1250ToUtf8(errors_[0]);
}

TEST_F(Corpus, GroupsKeptTogetherMoveWholeAndABandStartsANewPage) {
    std::string pdf = PrintTemplate(104, "trzymanie.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    ASSERT_EQ(4, PdfPageCount(pdf));
    // Each group (header, rows, footer) on a page of its own, though the one before left room.
    std::map<std::string, std::set<int>> pages;
    for (const auto& [id, l] : Customers(lines)) pages[Seed::Region(id)].insert(l->page);
    int page = 0;
    for (const char* region : {"Południe", "Północ", "Zachód"}) {
        SCOPED_TRACE(region);
        std::string r = Utf8ToWin1250(region);
        EXPECT_EQ(std::set<int>{page}, pages[r]);
        EXPECT_EQ(page, FindLine(lines, std::string("Grupa ") + region)->page);
        EXPECT_EQ(page, FindLine(lines, std::string("Koniec grupy ") + region)->page);
        ++page;
    }
    const PdfLine* end1 = FindLine(lines, "Koniec grupy Południe");
    EXPECT_LT(end1->y1 + 3 * 15, 841.89 - 10 * kMm) << "a header and rows of the next group would have fit";
    // The second list's header starts a new page, right under the page header.
    const PdfLine* second = FindLine(lines, "Druga lista");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(3, second->page);
    EXPECT_LT(second->y0, 10 * kMm + 40);
}

TEST_F(Corpus, TitleBeforeHeaderAndHeadersReprintedOnEachPage) {
    std::string xml = TemplateFile("naglowki.fr3");
    std::string header_first = xml;
    header_first.replace(header_first.find("PaperSize=\"9\""), 13, "PaperSize=\"9\" TitleBeforeHeader=\"False\"");
    struct Case {
        const char* name;
        std::string xml;
        bool title_first;
    };
    const Case kCases[] = {{"the designer's default", xml, true}, {"header before the title", header_first, false}};
    int id = 105;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Insert(id, c.xml);
        std::string pdf = Print(Request(id++, std::string(c.name) + ".pdf"));
        std::vector<PdfLine> lines = PdfLines(pdf);
        int pages = PdfPageCount(pdf);
        ASSERT_GE(pages, 2);
        const PdfLine* title = FindLine(lines, "Tytuł raportu");
        const PdfLine* header = FindLine(lines, "Nagłówek strony 1");
        ASSERT_TRUE(title && header);
        EXPECT_EQ(c.title_first, title->y0 < header->y0);
        // Every later page: its header, the reprinted column header, the group that goes on, its rows.
        for (int p = 1; p < pages; ++p) {
            SCOPED_TRACE(p);
            std::vector<const PdfLine*> on_page;
            for (const auto& l : lines)  // the amounts on the rows' right stand apart
                if (l.page == p && !std::regex_match(l.text, std::regex(R"(-?[0-9]+,[0-9]{2})"))) on_page.push_back(&l);
            ASSERT_GE(on_page.size(), 4u);
            std::sort(on_page.begin(), on_page.end(), [](auto* a, auto* b) { return a->y0 < b->y0; });
            EXPECT_EQ("Nagłówek strony " + std::to_string(p + 1), on_page[0]->text);
            EXPECT_EQ("Kolumny: klient i kwota", on_page[1]->text);
            std::smatch m;
            ASSERT_TRUE(std::regex_search(on_page[3]->text, m, std::regex(R"(Klient (\d{3}))"))) << on_page[3]->text;
            EXPECT_EQ("Region " + Win1250ToUtf8(Seed::Region(std::stoi(m[1]))), on_page[2]->text);
        }
        // The page footer is left out on the last page only. The page count fills a narrow memo
        // on one line, as wide as its digits.
        for (int p = 0; p < pages; ++p) {
            EXPECT_EQ(p + 1 < pages, FindLine(lines, "Stopka " + std::to_string(p + 1)) != nullptr) << p;
            std::string count = "Strona " + std::to_string(p + 1) + " z " + std::to_string(pages);
            EXPECT_EQ(p + 1 < pages, FindLine(lines, count) != nullptr) << count;
        }
    }
}

TEST_F(Corpus, ChildBandsSubreportEventsAndSeveralReportPages) {
    std::string pdf = PrintTemplate(107, "struktura.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    // The subreport's page prints only inside the summary; the third page goes on the previous
    // page, the fourth starts its own.
    ASSERT_EQ(2, PdfPageCount(pdf));
    std::vector<std::string> expected = {"Struktura wydruku"};
    for (int i = 1; i <= 4; ++i) {
        expected.push_back(Seed::Client(i));
        expected.push_back("Szczegóły klienta " + std::to_string(i));
        expected.push_back("Dalsze szczegóły " + std::to_string(i));
    }
    // The events of a band and its object in their order.
    expected.push_back("Zdarzenia: pasmo-przed obiekt-przed obiekt-dane obiekt-po pasmo-po dziecko-przed");
    for (const char* region : {"Południe", "Północ", "Zachód"})
        expected.push_back(std::string("Region ") + region + ": 30");
    expected.push_back("Trzecia strona raportu");
    std::vector<std::string> page0;
    for (const auto& l : lines)
        if (l.page == 0) page0.push_back(l.text);
    EXPECT_EQ(expected, page0);
    EXPECT_EQ(1, FindLine(lines, "Czwarta strona raportu")->page);
    // The subreport stands where its object stands: 60 px in from the margin, 30 px under the summary's top.
    const PdfLine* sub = FindLine(lines, "Region Południe: 30");
    const PdfLine* summary = FindLine(lines, "Zdarzenia:");
    EXPECT_NEAR(10 * kMm + 60 * 0.75, sub->x0, 2.5);
    EXPECT_NEAR(22.68 * 0.75, sub->y0 - summary->y0, 1.0);
    // Child bands keep their own offsets.
    EXPECT_NEAR(20 * 0.75, FindLine(lines, "Szczegóły klienta 1")->x0 - FindLine(lines, "Klient 001")->x0, 0.5);
}

// Two subreports side by side in one band, both running on to the next page: each goes on
// beside the other, row by row, and what follows the band comes after the longer one.
TEST_F(Corpus, SubreportsSideBySideRunOnOverPagesTogether) {
    std::string pdf = PrintTemplate(113, "obok.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    ASSERT_EQ(2, PdfPageCount(pdf));
    struct At {
        int page;
        double x, y;
    };
    std::map<std::string, std::map<int, At>> rows;  // side -> customer -> where
    for (const auto& l : lines)
        for (size_t w = 0; w + 2 < l.words.size(); ++w)
            if ((l.words[w].text == "Lewy" || l.words[w].text == "Prawy") && l.words[w + 1].text == "Klient")
                rows[l.words[w].text][std::stoi(l.words[w + 2].text)] = {l.page, l.words[w].x0, l.words[w].y0};
    ASSERT_EQ(60u, rows["Lewy"].size());
    ASSERT_EQ(static_cast<size_t>(kRows), rows["Prawy"].size());
    EXPECT_EQ(1, rows["Lewy"][60].page);
    for (int i = 1; i <= 60; ++i) {
        SCOPED_TRACE(i);
        const At& left = rows["Lewy"][i];
        const At& right = rows["Prawy"][i];
        EXPECT_EQ(left.page, right.page);
        EXPECT_NEAR(left.y, right.y, 0.5);
        EXPECT_NEAR(360 * 0.75, right.x - left.x, 0.5);
    }
    // On the second page both go on under the page header, printed there once (the title that
    // ran on leaves it to that page).
    const PdfLine* header = FindLine(lines, "Zestawienie, strona 2");
    ASSERT_TRUE(header);
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [](const PdfLine& l) { return l.text == "Zestawienie, strona 2"; }));
    int first_on_second = 0;
    for (const auto& [i, at] : rows["Lewy"])
        if (at.page == 1) {
            first_on_second = i;
            break;
        }
    ASSERT_GT(first_on_second, 1);
    EXPECT_NEAR(header->y0 + 22.67718 * 0.75, rows["Lewy"][first_on_second].y, 0.5);
    const PdfLine* end = FindLine(lines, "Po obu podraportach");
    ASSERT_TRUE(end);
    EXPECT_EQ(1, end->page);
    EXPECT_NEAR(rows["Prawy"][kRows].y + 18.89765 * 0.75, end->y0, 0.5);
}

// Where a phrase of words stands: each place of `first` followed by `second`, with the word after
// them (a number) and the page, in reading order.
struct Phrase {
    int page = 0;
    double x = 0, y = 0;
    std::string next;
};
std::vector<Phrase> Phrases(const std::vector<PdfLine>& lines, const std::string& first, const std::string& second) {
    std::vector<Phrase> out;
    for (const auto& l : lines)
        for (size_t w = 0; w + 1 < l.words.size(); ++w)
            if (l.words[w].text == first && l.words[w + 1].text == second)
                out.push_back(
                    {l.page, l.words[w].x0, l.words[w].y0, w + 2 < l.words.size() ? l.words[w + 2].text : ""});
    return out;
}

// The second of two subreports side by side comes back to the page the first ran on to: its
// reprinted header stands there beside the first one's, its rows count in that page's footer
// (printed once both are done), and [Page#] in its rows is the page they stand on.
TEST_F(Corpus, SubreportsSideBySideReprintTheirHeadersAndCountInEachPageFooter) {
    std::string pdf = PrintTemplate(114, "obok_stopki.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    ASSERT_EQ(2, PdfPageCount(pdf));
    std::map<std::string, std::map<int, Phrase>> rows;  // side -> customer -> where
    std::map<int, std::map<std::string, double>> page_sums;
    for (const char* side : {"Lewy", "Prawy"})
        for (const Phrase& p : Phrases(lines, side, "Klient")) {
            int id = std::stoi(p.next);
            rows[side][id] = p;
            page_sums[p.page][side] += Seed::Amount(id);
        }
    ASSERT_EQ(60u, rows["Lewy"].size());
    ASSERT_EQ(static_cast<size_t>(kRows), rows["Prawy"].size());
    for (const auto& l : lines)
        for (size_t w = 0; w + 2 < l.words.size(); ++w)
            if (l.words[w].text == "s." && (l.words[0].text == "Lewy" || l.words[0].text == "Prawy")) {
                EXPECT_EQ(std::to_string(l.page + 1), l.words[w + 1].text) << l.text;
            }
    std::vector<Phrase> left = Phrases(lines, "Nagłówek", "lewy"), right = Phrases(lines, "Nagłówek", "prawy");
    ASSERT_EQ(2u, left.size());
    ASSERT_EQ(2u, right.size());
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(page, left[page].page);
        EXPECT_EQ(page, right[page].page);
        EXPECT_NEAR(left[page].y, right[page].y, 0.5);
        EXPECT_NEAR(360 * 0.75, right[page].x - left[page].x, 0.5);
        // Each side's first row of the page right under its header.
        for (const auto& [side, header] : {std::pair{"Lewy", left[page]}, std::pair{"Prawy", right[page]}}) {
            const Phrase* first = nullptr;
            for (const auto& [id, at] : rows[side])
                if (at.page == page) {
                    first = &at;
                    break;
                }
            ASSERT_TRUE(first) << side;
            EXPECT_NEAR(header.y + 18.89765 * 0.75, first->y, 0.5) << side;
        }
    }
    // On the second page the headers stand under the page header.
    const PdfLine* page_header = FindLine(lines, "Zestawienie, strona 2");
    ASSERT_TRUE(page_header);
    EXPECT_NEAR(page_header->y0 + 22.67718 * 0.75, left[1].y, 0.5);
    for (int i = 1; i <= 60; ++i) EXPECT_NEAR(rows["Lewy"][i].y, rows["Prawy"][i].y, 0.5) << i;
    // Each page footer: the rows of both sides on its page, and the right side's running total.
    double running = 0;
    int footers = 0;
    for (const auto& l : lines) {
        if (l.text.find("Stopka ") != 0) continue;
        SCOPED_TRACE(l.text);
        EXPECT_EQ("Stopka " + std::to_string(l.page + 1) + ":", l.words[0].text + " " + l.words[1].text);
        running += page_sums[l.page]["Prawy"];
        EXPECT_NEAR(page_sums[l.page]["Lewy"], NumberAfter(l.text, "lewa"), 0.006);
        EXPECT_NEAR(page_sums[l.page]["Prawy"], NumberAfter(l.text, "prawa"), 0.006);
        EXPECT_NEAR(running, NumberAfter(l.text, "narastająco"), 0.006);
        ++footers;
    }
    EXPECT_EQ(2, footers);
    EXPECT_TRUE(errors_.empty()) << Win1250ToUtf8(errors_[0]);
}

// A subreport printed on its parent band: the band grows to hold its rows and the object under it
// moves below them; printed in the flow (the designer's default) its rows run on after the band's
// top and the object under it stays where it was designed. A band too tall for the page splits.
TEST_F(Corpus, SubreportOnItsParentBandGrowsTheBandOrRunsInTheFlow) {
    std::string xml = TemplateFile("na_rodzicu.fr3");
    std::string in_flow = xml, long_one = xml;
    in_flow.replace(in_flow.find(" PrintOnParent=\"True\""), 21, "");
    long_one.replace(long_one.find("BETWEEN 11 AND 20"), 17, "BETWEEN 1 AND 80");
    struct Case {
        const char* name;
        std::string xml;
        bool on_parent;
        int first, last;  // the subreport's customers
    };
    const Case kCases[] = {{"on the parent band", xml, true, 11, 20},
                           {"in the flow", in_flow, false, 11, 20},
                           {"on the parent band, split over pages", long_one, true, 1, 80}};
    const double row = 18.89765 * 0.75;
    int id = 115;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Insert(id, c.xml);
        std::string pdf = Print(Request(id++, std::string(c.name) + ".pdf"));
        std::vector<PdfLine> lines = PdfLines(pdf);
        std::vector<Phrase> masters = Phrases(lines, "Wiersz", "Klient"), items = Phrases(lines, "Pozycja", "Klient"),
                            under = Phrases(lines, "Pod", "podraportem");
        const int n = c.last - c.first + 1;
        ASSERT_EQ(2u, masters.size());
        ASSERT_EQ(2u, under.size());
        ASSERT_EQ(static_cast<size_t>(2 * n), items.size());
        for (int m = 0; m < 2; ++m) {
            SCOPED_TRACE(m);
            const Phrase& master = masters[m];
            EXPECT_EQ(std::to_string(m + 1), under[m].next);
            EXPECT_NEAR(master.x + 460 * 0.75, under[m].x, 0.5);
            // The subreport's rows in order, from its object's place: 20 px under the band's top,
            // 40 px in plus the memo's own 10.
            for (int i = 0; i < n; ++i) {
                const Phrase& item = items[m * n + i];
                EXPECT_EQ(c.first + i, std::stoi(item.next));
                EXPECT_NEAR(master.x + 50 * 0.75, item.x, 0.5);
                if (item.page == master.page) {
                    EXPECT_NEAR(master.y + 20 * 0.75 + i * row, item.y, 0.5) << i;
                }
                EXPECT_LE(item.y + row, 287 * kMm + 0.5);
            }
            const Phrase& last = items[m * n + n - 1];
            if (c.on_parent) {
                // The object under the subreport follows its last row (at the next page's top when
                // the page has no room left for it); the next band comes after the room designed
                // under that object.
                if (under[m].page == last.page) {
                    EXPECT_NEAR(last.y + row, under[m].y, 0.5);
                } else {
                    EXPECT_EQ(last.page + 1, under[m].page);
                    EXPECT_GT(last.y + 2 * row, 287 * kMm);
                    EXPECT_LT(under[m].y, 10 * kMm + row);
                }
                std::vector<Phrase> end = Phrases(lines, "Koniec", "listy");
                ASSERT_EQ(1u, end.size());
                const Phrase next = m == 0 ? masters[1] : end[0];
                EXPECT_EQ(under[m].page, next.page);
                EXPECT_NEAR(under[m].y + 20 * 0.75, next.y, 0.5);
            } else {
                EXPECT_EQ(master.page, under[m].page);
                EXPECT_NEAR(master.y + 40 * 0.75, under[m].y, 0.5);
                if (m == 0) {
                    EXPECT_NEAR(last.y + row, masters[1].y, 0.5);
                }
            }
        }
        if (c.last == 80) {
            EXPECT_LT(1, PdfPageCount(pdf));
        } else {
            EXPECT_EQ(1, PdfPageCount(pdf));
        }
        EXPECT_TRUE(errors_.empty()) << Win1250ToUtf8(errors_[0]);
    }
}

// A subreport printed on its parent band that runs over pages (the band split, or moved whole to
// the next page): each of its rows counts in the footer of the page it is printed on, the parent
// row on the page where its band starts; the rows it hides count once, on one of the pages.
// [Page#] in its rows is the page each row stands on.
TEST_F(Corpus, SubreportOnItsParentBandCountsEachRowOnItsOwnPage) {
    std::string split = TemplateFile("na_rodzicu_stopki.fr3");
    std::string moved = split;
    moved.replace(moved.find("ID &#60;= 2 "), 12, "ID &#60;= 12 ");
    moved.replace(moved.find("BETWEEN 1 AND 80"), 16, "BETWEEN 11 AND 20");
    moved.replace(moved.find(" AllowSplit=\"True\""), 18, "");
    struct Case {
        const char* name;
        std::string xml;
        int masters, first, last;
        int min_pages;
    };
    const Case kCases[] = {{"the band split over pages", split, 2, 1, 80, 3},
                           {"bands moved whole to the next page", moved, 12, 11, 20, 3}};
    int id = 130;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Insert(id, c.xml);
        std::string pdf = Print(Request(id++, std::string(c.name) + ".pdf"));
        std::vector<PdfLine> lines = PdfLines(pdf);
        const int pages = PdfPageCount(pdf);
        ASSERT_GE(pages, c.min_pages);
        const std::string range = " BETWEEN " + std::to_string(c.first) + " AND " + std::to_string(c.last);
        const int shown =
            static_cast<int>(SqlNumber("SELECT COUNT(*) FROM TEST_SPRZEDAZ WHERE KWOTA <> 0 AND ID" + range));
        std::vector<Phrase> masters = Phrases(lines, "Wiersz", "Klient"), items = Phrases(lines, "Pozycja", "Klient");
        ASSERT_EQ(static_cast<size_t>(c.masters), masters.size());
        ASSERT_EQ(static_cast<size_t>(c.masters * shown), items.size());
        // The printed rows of each page, by the parent row they belong to (in reading order the
        // customer numbers start again with each parent row).
        std::map<int, std::vector<std::string>> ids;  // page -> "id,id,..." of each parent row
        std::map<int, int> rows_on, masters_on;
        int previous = INT32_MAX, previous_page = -1;
        for (const Phrase& p : items) {
            int customer = std::stoi(p.next);
            if (customer <= previous || p.page != previous_page) ids[p.page].emplace_back();
            std::string& list = ids[p.page].back();
            list += (list.empty() ? "" : ",") + std::to_string(customer);
            previous = customer;
            previous_page = p.page;
            ++rows_on[p.page];
        }
        for (const Phrase& m : masters) ++masters_on[m.page];
        EXPECT_LT(masters.front().page, masters.back().page);
        // [Page#] in each row: the page the row stands on.
        int numbered = 0;
        for (const auto& l : lines)
            for (size_t w = 0; w + 1 < l.words.size(); ++w)
                if (l.words[0].text == "Pozycja" && l.words[w].text == "s.") {
                    EXPECT_EQ(std::to_string(l.page + 1), l.words[w + 1].text) << l.text;
                    ++numbered;
                }
        EXPECT_EQ(static_cast<int>(items.size()), numbered);
        double running = 0;
        int footers = 0, with_hidden = 0;
        for (const auto& l : lines) {
            if (l.text.find("Na stronie") != 0) continue;
            SCOPED_TRACE(l.page);
            double page_sum = 0;
            for (const std::string& list : ids[l.page])
                page_sum += SqlNumber("SELECT COALESCE(SUM(KWOTA), 0) FROM TEST_SPRZEDAZ WHERE ID IN (" + list + ")");
            running += page_sum;
            EXPECT_NEAR(page_sum, NumberAfter(l.text, "Na stronie"), 0.006);
            EXPECT_EQ(rows_on[l.page], NumberAfter(l.text, "pozycji"));
            EXPECT_EQ(masters_on[l.page], NumberAfter(l.text, "wierszy"));
            EXPECT_NEAR(running, NumberAfter(l.text, "narastająco"), 0.006);
            int all = static_cast<int>(NumberAfter(l.text, "ze wszystkimi"));
            EXPECT_GE(all, rows_on[l.page]);
            with_hidden += all;
            ++footers;
        }
        EXPECT_EQ(pages, footers);
        EXPECT_NEAR(c.masters * SqlNumber("SELECT SUM(KWOTA) FROM TEST_SPRZEDAZ WHERE ID" + range), running, 0.006);
        EXPECT_EQ(c.masters * (c.last - c.first + 1), with_hidden);
        EXPECT_TRUE(errors_.empty()) << Win1250ToUtf8(errors_[0]);
    }
}

TEST_F(Corpus, PageColumnsAndBandColumns) {
    std::string pdf = PrintTemplate(108, "kolumny.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    ASSERT_EQ(2, PdfPageCount(pdf));
    // The rows run down the first column, then down the second from the same top.
    std::map<int, const PdfLine*> rows;
    for (const auto& l : lines) {
        std::smatch m;
        if (l.page == 0 && std::regex_search(l.text, m, std::regex(R"(Pozycja Klient (\d{3}))")))
            rows[std::stoi(m[1])] = &l;
    }
    ASSERT_EQ(static_cast<size_t>(kRows), rows.size());
    double left = rows[1]->x0, top = rows[1]->y0;
    int first_of_second = 0;
    for (int i = 2; i <= kRows; ++i)
        if (rows[i]->x0 > left + 100) {
            first_of_second = i;
            break;
        }
    ASSERT_GT(first_of_second, 40);
    for (int i = 1; i <= kRows; ++i) {
        SCOPED_TRACE(i);
        bool second = i >= first_of_second;
        EXPECT_NEAR(second ? left + 95 * kMm : left, rows[i]->x0, 0.5);
        int in_column = second ? i - first_of_second : i - 1;
        EXPECT_NEAR(top + in_column * 15, rows[i]->y0, 0.5);
    }
    // Each column ends with its footer at the bottom of the page, the first full column leaving
    // the footer's room free.
    std::vector<const PdfLine*> footers;
    for (const auto& l : lines)
        if (l.text == "Koniec kolumny") footers.push_back(&l);
    ASSERT_EQ(2u, footers.size());
    std::sort(footers.begin(), footers.end(), [](auto* a, auto* b) { return a->x0 < b->x0; });
    const double content_top = 10 * kMm + 22.67718 * 0.75, footer_top = 287 * kMm - 15;
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(0, footers[c]->page);
        EXPECT_NEAR(left + c * 95 * kMm, footers[c]->x0, 0.5);
        EXPECT_NEAR(top + footer_top - content_top, footers[c]->y0, 0.5);
    }
    EXPECT_LE(rows[first_of_second - 1]->y0 + 15, footers[0]->y0 + 0.5);
    EXPECT_GT(rows[first_of_second - 1]->y0 + 30, footers[0]->y0);
    // A band of three columns: rows go across, three to a line.
    std::map<int, PdfLine> labels;
    for (const auto& l : lines)
        for (size_t w = 0; w + 2 < l.words.size(); ++w)
            if (l.page == 1 && l.words[w].text == "Etykieta") {
                PdfLine one = l;
                one.x0 = l.words[w].x0;
                one.y0 = l.words[w].y0;
                labels[std::stoi(l.words[w + 2].text)] = one;
            }
    ASSERT_EQ(7u, labels.size());
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(labels[1].x0 + ((i - 1) % 3) * 240 * 0.75, labels[i].x0, 0.5);
        EXPECT_NEAR(labels[1].y0 + ((i - 1) / 3) * 40 * 0.75, labels[i].y0, 0.5);
    }
}

TEST_F(Corpus, BarcodesAndTheQrCodeDecodeToTheirValues) {
    std::string pdf = PrintTemplate(109, "kody.fr3");
    std::string prefix = (dir_.path / "kody").string();
    ProgramOutput({"/usr/bin/pdftoppm", "-r", "300", "-png", "-singlefile", pdf, prefix});
    std::string out;
    orvix::testing::RunProgram({"/usr/bin/zbarimg", "-q", "--raw", "-Supca.enable", "-Sean13.enable", prefix + ".png"},
                               &out);
    std::set<std::string> decoded;
    std::stringstream ss(out);
    for (std::string l; std::getline(ss, l);)
        if (!l.empty() && l.find("Connection") == std::string::npos) decoded.insert(l);
    const std::set<std::string> expected = {
        "ORVIX-12345",                  // Code 128
        "ABC-123",                      // Code 39
        "5901234123457",                // EAN-13, its check digit added
        "96385074",                     // EAN-8
        "036000291452",                 // UPC-A
        "1234567890",                   // Interleaved 2 of 5
        "https://orvix.example/kod/7",  // QR, from the field of the row
        "ID-7",                         // Code 128 from an expression over the row
    };
    EXPECT_EQ(expected, decoded) << out;
    // The human-readable lines under the bars.
    std::vector<PdfLine> lines = PdfLines(pdf);
    for (const char* text : {"ORVIX-12345", "5901234123457", "96385074", "036000291452", "1234567890", "ID-7"})
        EXPECT_NE(nullptr, FindLine(lines, text)) << text;
}

TEST_F(Corpus, HighlightsHideZerosAndCheckBoxes) {
    std::string pdf = PrintTemplate(110, "wyroznienia.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    std::string prefix = (dir_.path / "wyroznienia").string();
    ProgramOutput({"/usr/bin/pdftoppm", "-r", "72", "-png", "-singlefile", pdf, prefix});
    TBitmap page;
    page.LoadFromPngFile(prefix + ".png");
    // Pixels of a colour inside a box of the page (points are pixels at 72 dpi).
    auto count = [&](double x0, double y0, double x1, double y1, auto is) {
        int n = 0;
        for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)) && y < page.Height(); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)) && x < page.Width(); ++x) {
                uint32_t c = page.Pixel(x, y);
                if (is(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) ++n;
            }
        return n;
    };
    auto red = [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; };
    auto yellow = [](int r, int g, int b) { return r > 200 && g > 200 && b < 90; };
    auto blue = [](int r, int g, int b) { return b > 180 && r < 90 && g < 90; };
    auto dark = [](int r, int g, int b) { return r + g + b < 200; };
    const double amount_x0 = 10 * kMm + 200 * 0.75, amount_x1 = amount_x0 + 150 * 0.75;
    const double box_x0 = 10 * kMm + 480 * 0.75;
    int negatives = 0, zeros = 0, checked = 0;
    for (const auto& [id, line] : Customers(lines)) {
        SCOPED_TRACE(id);
        double y0 = line->y0 - 1, y1 = line->y1 + 1;
        double amount = Seed::Amount(id);
        std::string row = RowText(lines, *line);
        bool shown = row.find(',') != std::string::npos;
        // Zero amounts and quantities are not shown.
        EXPECT_EQ(amount != 0, shown) << row;
        if (amount == 0) ++zeros;
        // Negative amounts: red text on yellow; the others black on white.
        EXPECT_EQ(amount<0, count(amount_x0, y0, amount_x1, y1, yellow)> 20);
        EXPECT_EQ(amount<0, count(amount_x0, y0, amount_x1, y1, red)> 5);
        if (amount < 0) ++negatives;
        // A quantity above 5 in blue.
        int quantity = Seed::Quantity(id);
        EXPECT_EQ(quantity > 5, count(10 * kMm + 380 * 0.75, y0, 10 * kMm + 460 * 0.75, y1, blue) > 3);
        EXPECT_EQ(quantity != 0, row.ends_with(" " + std::to_string(quantity))) << row;
        // The check box is crossed where the quantity is above 3: dark pixels inside its frame.
        double top = line->y0 - 1;
        bool cross = count(box_x0 + 3, top + 3, box_x0 + 13.5 - 3, top + 13.5 - 3, dark) > 4;
        EXPECT_EQ(quantity > 3, cross);
        if (cross) ++checked;
    }
    EXPECT_GT(negatives, 0);
    EXPECT_GT(zeros, 0);
    EXPECT_GT(checked, 0);
}

TEST_F(Corpus, UnknownKindsAreNamedOnceAndSkipped) {
    std::string pdf = PrintTemplate(111, "nieznane.fr3");
    std::vector<PdfLine> lines = PdfLines(pdf);
    for (const char* text : {"Przed wykresem", "Po wykresie", "Klient 001", "Klient 002"})
        EXPECT_NE(nullptr, FindLine(lines, text)) << text;
    std::vector<std::string> expected = {
        "Nieobsługiwany rodzaj obiektu TfrxChartView (Chart1) pominięto",
        "Nieobsługiwany rodzaj obiektu TfrxRichView (Rich1) pominięto",
        "Nieobsługiwany rodzaj obiektu TfrxDBCrossView (DBCross1) pominięto",
    };
    std::vector<std::string> got;
    for (const auto& e : errors_) got.push_back(Win1250ToUtf8(e));
    EXPECT_EQ(expected, got);
}

// The value of one object of qpdf's JSON dump ("obj:7 0 R"), as its text.
std::string QpdfObject(const std::string& json, const std::string& ref) {
    size_t at = json.find("\"obj:" + ref + "\"");
    if (at == std::string::npos) return {};
    size_t open = json.find('{', at);
    int depth = 0;
    for (size_t i = open; i < json.size(); ++i) {
        if (json[i] == '{') ++depth;
        if (json[i] == '}' && --depth == 0) return json.substr(open, i + 1 - open);
    }
    return {};
}

std::string RefIn(const std::string& object, const std::string& key) {
    std::smatch m;
    std::regex re("\"" + key + R"re("\s*:\s*\[?\s*"(\d+ \d+ R)")re");
    return std::regex_search(object, m, re) ? std::string(m[1]) : std::string();
}

TEST_F(Corpus, SynPdfMethodWritesPdfA1b) {
    Param("C_KNF_EXPORT_PDF_METHOD", "2");
    std::string pdf = PrintTemplate(112, "agregaty.fr3");
    std::string info = ProgramOutput({"/usr/bin/pdfinfo", "-isodates", pdf});
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(PDF version:\s+1\.4\n)"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Metadata Stream:\s+yes\n)"))) << info;
    EXPECT_TRUE(orvix::testing::EveryFontEmbedded(ProgramOutput({"/usr/bin/pdffonts", pdf})));

    std::string json = ProgramOutput({"/usr/bin/qpdf", "--json", "--json-key=qpdf", pdf});
    std::string trailer = json.substr(json.find("\"trailer\""));
    EXPECT_TRUE(std::regex_search(trailer, std::regex(R"re("/ID"\s*:\s*\[\s*"[^"]+",\s*"[^"]+")re")))
        << "file identifier";
    std::string root = QpdfObject(json, RefIn(trailer, "/Root"));
    ASSERT_FALSE(root.empty());
    // The metadata stream: unfiltered XML.
    std::string metadata_ref = RefIn(root, "/Metadata");
    std::string metadata = QpdfObject(json, metadata_ref);
    EXPECT_NE(std::string::npos, metadata.find("\"/Subtype\": \"/XML\"")) << metadata;
    EXPECT_NE(std::string::npos, metadata.find("\"/Type\": \"/Metadata\"")) << metadata;
    EXPECT_EQ(std::string::npos, metadata.find("/Filter")) << metadata;
    // The sRGB output intent with its three-component profile.
    std::string intent = QpdfObject(json, RefIn(root, "/OutputIntents"));
    EXPECT_NE(std::string::npos, intent.find("\"/S\": \"/GTS_PDFA1\"")) << intent;
    std::string profile = QpdfObject(json, RefIn(intent, "/DestOutputProfile"));
    EXPECT_NE(std::string::npos, profile.find("\"/N\": 3")) << profile;
    // No transparency anywhere.
    for (const char* key : {"\"/SMask\"", "\"/CA\"", "\"/ca\"", "\"/Transparency\"", "\"/Group\""})
        EXPECT_EQ(std::string::npos, json.find(key)) << key;

    // The metadata names the conformance and mirrors the document information.
    std::string number = metadata_ref.substr(0, metadata_ref.find(' '));
    std::string xmp = ProgramOutput({"/usr/bin/qpdf", "--show-object=" + number, "--filtered-stream-data", pdf});
    EXPECT_NE(std::string::npos, xmp.find("<pdfaid:part>1</pdfaid:part>")) << xmp;
    EXPECT_NE(std::string::npos, xmp.find("<pdfaid:conformance>B</pdfaid:conformance>")) << xmp;
    EXPECT_NE(std::string::npos, xmp.find("<rdf:li xml:lang=\"x-default\">Temat żółć</rdf:li>")) << xmp;
    EXPECT_NE(std::string::npos, xmp.find("<dc:creator><rdf:Seq><rdf:li>Orvix CRM Support System</rdf:li>")) << xmp;
    EXPECT_NE(std::string::npos, xmp.find("<xmp:CreatorTool>Orvix CRM Support System</xmp:CreatorTool>")) << xmp;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(CreationDate:\s+(\S+))")));
    std::string created = m[1];
    ASSERT_TRUE(std::regex_search(xmp, m, std::regex(R"(<xmp:CreateDate>([^<]+)</xmp:CreateDate>)")));
    EXPECT_EQ(created.substr(0, 19), std::string(m[1]).substr(0, 19));
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Producer:\s+([^\n]+))")));
    EXPECT_NE(std::string::npos, xmp.find("<pdf:Producer>" + std::string(m[1]) + "</pdf:Producer>")) << xmp;

    // With the option off the file is plain PDF.
    orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY");
    Param("C_KNF_EXPORT_PDF_METHOD", "2");
    Param("C_KNF_EXPORT_PDF_SYNOPSE_PDFA", "0");
    std::string plain = Print(Request(112, "plain.pdf"));
    EXPECT_TRUE(
        std::regex_search(ProgramOutput({"/usr/bin/pdfinfo", plain}), std::regex(R"(Metadata Stream:\s+no\n)")));
}

}  // namespace
