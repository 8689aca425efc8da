// The nested printout: a tool whose script calls PrintExecute (mode 2, PDF) of a 1,000-row,
// 5-column list stored in WYDRUKI, beside the engine's own PrintExecute (mode 2) of the same
// template. Both read their rows from an embedded copy of the CRM database and write the PDF.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/report/PdfWriter.h"
#include "printouts/WydrukiDM.h"
#include "scripting/ScriptApi.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/support/DbTestSupport.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 5;
constexpr int kListId = 701;
constexpr int kToolId = 702;
constexpr int kEmptyToolId = 703;

// The list of bench/report's BM_ReportPrepareAndExport, its rows from the database.
std::string ListTemplate() {
    std::string xml =
        R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text="begin end."><TfrxDataPage Name="D">
      <TfrxIBXQuery Name="Q1" UserName="Q" SQL.Text="SELECT K0, K1, K2, K3, K4 FROM BENCH_LISTA ORDER BY ID"/></TfrxDataPage>
      <TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
      <TfrxMasterData Name="M" Height="20" Top="10" DataSetName="Q">)";
    for (int c = 0; c < kColumns; ++c)
        xml += R"(<TfrxMemoView Name="C)" + std::to_string(c) + R"(" Left=")" + std::to_string(c * 140) +
               R"(" Top="0" Width="140" Height="20" Font.Name="Arial" Font.Height="-11" Text="[Q.&#34;K)" +
               std::to_string(c) + R"(&#34;]"/>)";
    return xml + "</TfrxMasterData></TfrxReportPage></TfrxReport>";
}

std::string PdfFile(const char* tag) {
    return "/tmp/orvix-bench-nested-" + std::string(tag) + "-" + std::to_string(getpid()) + ".pdf";
}

// A tool whose script prints the list as PDF through the library's PrintExecute.
std::string ToolTemplate(const std::string& pdf) {
    return R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text="begin if not PrintExecute()" +
           std::to_string(kListId) + ", 2, -1, '', 0, 0, '" + pdf +
           R"x(') then raise Exception.Create('brak wydruku'); end."><TfrxReportPage Name="P"/></TfrxReport>)x";
}

void StoreTemplate(orvix::db::Database& db, int id, const std::string& xml) {
    orvix::db::Transaction tr(db);
    tr.StartTransaction();
    orvix::db::Statement st(db, tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (:ID, 'Bench', :W)");
    st.ParamByName("ID").SetInteger(id);
    st.ParamByName("W").SetBlob(xml);
    st.ExecQuery();
    tr.Commit();
}

// One database for both runs: the 1,000 rows, the list and the tool in WYDRUKI, and an engine
// with its library as a print task holds them.
class Bench {
public:
    Bench() : file_("bench-nested"), parametry_(orvix::ParametryDefinitions()) {
        conn_ = file_.Connect();
        orvix::testing::ExecSql(*conn_,
                                "CREATE TABLE BENCH_LISTA (ID INTEGER NOT NULL PRIMARY KEY, K0 VARCHAR(40), "
                                "K1 VARCHAR(40), K2 VARCHAR(40), K3 VARCHAR(40), K4 VARCHAR(40))");
        // The texts of bench/report's list: "Wiersz <row> kolumna <column>" (the counter cast: the
        // server types it as a decimal).
        std::string insert =
            "INSERT INTO BENCH_LISTA WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL "
            "SELECT N + 1 FROM R WHERE N < " +
            std::to_string(kRows) + ") SELECT CAST(N AS INTEGER)";
        for (int c = 0; c < kColumns; ++c)
            insert += ", 'Wiersz ' || CAST(N AS INTEGER) || ' kolumna " + std::to_string(c) + "'";
        orvix::testing::ExecSql(*conn_, insert + " FROM R");
        StoreTemplate(*conn_, kListId, ListTemplate());
        StoreTemplate(*conn_, kToolId, ToolTemplate(PdfFile("b")));
        StoreTemplate(*conn_, kEmptyToolId,
                      R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text="begin end.">)"
                      R"(<TfrxReportPage Name="P"/></TfrxReport>)");
        parametry_.BindService(*conn_, 0);
        dm_ = std::make_unique<orvix::printouts::TWydrukiDM>(*conn_, parametry_, "/tmp");
        library_ = orvix::printouts::TReportHelper::Create(*dm_, true);
    }
    orvix::printouts::TWydrukiDM& Engine() { return *dm_; }

private:
    orvix::testing::TempDatabase file_;
    std::unique_ptr<orvix::db::Database> conn_;
    orvix::TParametry parametry_;
    std::unique_ptr<orvix::printouts::TWydrukiDM> dm_;
    std::unique_ptr<orvix::printouts::TReportHelper> library_;
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

void RunAndCheck(benchmark::State& state, const orvix::printouts::PrintRequest& rq, const std::string& pdf) {
    std::remove(pdf.c_str());
    try {
        if (!Shared().Engine().PrintExecute(rq)) state.SkipWithError("PrintExecute returned False");
    } catch (const orvix::Exception& e) {
        state.SkipWithError(e.Message().c_str());
    }
    std::FILE* f = std::fopen(pdf.c_str(), "rb");
    if (!f)
        state.SkipWithError("no PDF written");
    else
        std::fclose(f);
}

// (a) The engine's own PrintExecute of the list, mode 2.
void BM_EnginePrintExecutePdf(benchmark::State& state) {
    orvix::report::LoadFontConfiguration();
    orvix::printouts::PrintRequest rq;
    rq.id_wydruku = kListId;
    rq.mode = 2;
    rq.file_name = PdfFile("a");
    RunAndCheck(state, rq, rq.file_name);  // the database made, the fonts and the statements' caches warm
    for (auto _ : state) RunAndCheck(state, rq, rq.file_name);
    std::remove(rq.file_name.c_str());
}
BENCHMARK(BM_EnginePrintExecutePdf)->Unit(benchmark::kMillisecond);

// (b) The tool (mode 3) whose script calls PrintExecute of the list, mode 2: a fresh engine and
// library under the tool's.
void BM_ToolNestedPrintExecutePdf(benchmark::State& state) {
    orvix::report::LoadFontConfiguration();
    orvix::printouts::PrintRequest rq;
    rq.id_wydruku = kToolId;
    rq.mode = 3;
    const std::string pdf = PdfFile("b");
    RunAndCheck(state, rq, pdf);
    for (auto _ : state) RunAndCheck(state, rq, pdf);
    std::remove(pdf.c_str());
}
BENCHMARK(BM_ToolNestedPrintExecutePdf)->Unit(benchmark::kMillisecond);

// The share of (b) that is the tool's own run: a tool whose script does nothing.
void BM_EmptyTool(benchmark::State& state) {
    orvix::printouts::PrintRequest rq;
    rq.id_wydruku = kEmptyToolId;
    rq.mode = 3;
    Shared();
    for (auto _ : state) try {
            if (!Shared().Engine().PrintExecute(rq)) state.SkipWithError("PrintExecute returned False");
        } catch (const orvix::Exception& e) {
            state.SkipWithError(e.Message().c_str());
        }
}
BENCHMARK(BM_EmptyTool)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // As the service does before its first engine.
    orvix::scripting::AddScriptApiModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
