// The template corpus (tests/report/templates, one template per family of the designer's format)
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
#include "tests/report/PdfLayout.h"
#include "tests/support/DbTestSupport.h"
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
    std::ifstream in(std::string(ORVIX_REPORT_TEMPLATES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The seeded rows: three regions of 30 customers, amounts with zeros and negatives, one very
// long description (row 45) and long ones (rows ending in 3).
struct Seed {
    static std::string Region(int i) {
        return std::string(i <= 30 ? "Północ"_w : i <= 60 ? "Południe"_w : "Zachód"_w);
    }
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
        orvix::testing::ExecSql(DB(), "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER, WARTSTRING) "
                                      "VALUES ('" + name + "', -1, -1, " + int_value + ", " + str_value + ")");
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
        PrintRequest rq;
        rq.id_wydruku = id;
        rq.mode = 2;
        rq.file_name = (dir_.path / name).string();
        rq.subject = "Temat żółć"_w;
        return rq;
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
        static const std::regex kClient(R"(Klient (\d{3}))");
        for (const auto& l : lines) {
            std::smatch m;
            if (std::regex_search(l.text, m, kClient)) out.push_back({std::stoi(m[1]), &l});
        }
        return out;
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

}  // namespace
