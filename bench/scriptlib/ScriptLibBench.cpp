// 1,000,000 calls of a catalogue function from a script through the function library's
// dispatcher, beside the same loop over a plain engine function of the same declaration; and the
// database functions on an embedded copy of the CRM database: 10,000 GetIntResult calls of one
// statement from a script beside that statement prepared once and run 10,000 times through
// platform/db, and GetDataRows of 10,000 rows beside fetching them into Variants through
// platform/db; and 1,000 HTTPGet calls (and TRESTClient.GET calls) of a 1 KB page of the HTTP
// peer's plain listener (ORVIX_TEST_HTTP_PORT, scripts/peers/http.sh) from a script, beside a
// loop over libcurl making the same requests with a fresh handle each and the same options.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "printouts/ReportData.h"
#include "printouts/WydrukiDM.h"
#include "scripting/ScriptApi.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/support/DbTestSupport.h"

namespace {

constexpr const char* kLoop =
    "var i, s: Integer; begin s := 0; for i := 1 to 1000000 do s := s + OrvixIdOperatora; WORKER_RESULT := s; end.";

void Check(orvix::script::Engine& e, benchmark::State& state) {
    if (!e.Execute()) state.SkipWithError(e.error().message.c_str());
    if (e.GetVariable("WORKER_RESULT").AsInteger() != -1000000) state.SkipWithError("wrong sum");
}

void BM_CatalogueCalls(benchmark::State& state) {
    // The library needs an engine to bind to; these calls never reach the database.
    orvix::db::Database database;
    orvix::TParametry parametry(orvix::ParametryDefinitions());
    orvix::printouts::TWydrukiDM wydruki(database, parametry, "/tmp");
    orvix::script::Engine e;
    e.RegisterModules();
    std::unique_ptr<orvix::printouts::TReportHelper> library;
    library = orvix::printouts::TReportHelper::CreateForScript(
        e,
        [&library](orvix::script::Engine& host, const std::string& name, std::vector<orvix::Variant>& args,
                   orvix::Variant& result) { library->CallFunction(host, name, args, result); },
        wydruki);
    library->RegisterFunctions(true);
    if (!e.Compile(kLoop)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) Check(e, state);
}

void BM_PlainEngineCalls(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    e.AddFunction("function OrvixIdOperatora : Integer", [](orvix::script::Call& c) { c.result = int32_t{-1}; });
    if (!e.Compile(kLoop)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) Check(e, state);
}

constexpr int kRows = 10000;  // 100 x 100, see BenchDatabase
constexpr const char* kValueSql = "SELECT ID FROM SLOWNIK WHERE ID = 1";
constexpr const char* kRowsSql = "SELECT ID, NAZWA, KWOTA, DATA FROM BENCH_WIERSZE";

// One database for the database benchmarks: a dictionary row and 10,000 rows of four columns.
class BenchDatabase {
public:
    BenchDatabase() : file_("bench-scriptlib") {
        conn_ = file_.Connect();
        orvix::testing::ExecSql(*conn_, "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (1, 'jeden')");
        orvix::testing::ExecSql(*conn_,
                                "CREATE TABLE BENCH_WIERSZE (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(60), "
                                "KWOTA NUMERIC(15,2), DATA DATE)");
        // 100 x 100 numbers (the server stops recursion at 1024 levels).
        orvix::testing::ExecSql(
            *conn_,
            "INSERT INTO BENCH_WIERSZE (ID, NAZWA, KWOTA, DATA) WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE "
            "UNION ALL SELECT N + 1 FROM R WHERE N < 100) SELECT (A.N - 1) * 100 + B.N, 'Wiersz ' || ((A.N - 1) * "
            "100 + B.N), (A.N - 1) * 100 + B.N + 0.25, CURRENT_TIMESTAMP FROM R A CROSS JOIN R B");
    }
    orvix::db::Database& DB() { return *conn_; }

private:
    orvix::testing::TempDatabase file_;
    std::unique_ptr<orvix::db::Database> conn_;
};

BenchDatabase& Bench() {
    static BenchDatabase database;
    return database;
}

// A script engine with the library over a printout engine on the bench database.
struct ScriptOnDatabase {
    ScriptOnDatabase() : parametry(orvix::ParametryDefinitions()) {
        parametry.BindService(Bench().DB(), 0);
        wydruki = std::make_unique<orvix::printouts::TWydrukiDM>(Bench().DB(), parametry, "/tmp");
        e.RegisterModules();
        library = orvix::printouts::TReportHelper::CreateForScript(
            e,
            [this](orvix::script::Engine& host, const std::string& name, std::vector<orvix::Variant>& args,
                   orvix::Variant& result) { library->CallFunction(host, name, args, result); },
            *wydruki);
        library->RegisterFunctions(true);
    }
    orvix::TParametry parametry;
    std::unique_ptr<orvix::printouts::TWydrukiDM> wydruki;
    orvix::script::Engine e;
    std::unique_ptr<orvix::printouts::TReportHelper> library;
};

void RunExpecting(orvix::script::Engine& e, benchmark::State& state, int expected) {
    if (!e.Execute()) state.SkipWithError(e.error().message.c_str());
    if (e.GetVariable("WORKER_RESULT").AsInteger() != expected) state.SkipWithError("wrong result");
}

void BM_ScriptGetIntResult(benchmark::State& state) {
    ScriptOnDatabase script;
    const std::string text = std::string("var i, s: Integer; begin s := 0; for i := 1 to ") + std::to_string(kRows) +
                             " do s := s + GetIntResult('" + kValueSql + "'); WORKER_RESULT := s; end.";
    if (!script.e.Compile(text)) state.SkipWithError(script.e.error().message.c_str());
    for (auto _ : state) RunExpecting(script.e, state, kRows);
}

void BM_PreparedStatementRuns(benchmark::State& state) {
    orvix::db::Transaction transaction(Bench().DB());
    transaction.StartTransaction();
    orvix::db::Statement query(Bench().DB(), transaction, kValueSql);
    query.Prepare();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i < kRows; ++i) {
            query.ExecQuery();
            if (!query.Eof()) sum += query.Fields(0).AsInteger();
            query.Close();
        }
        if (sum != kRows) state.SkipWithError("wrong sum");
    }
    transaction.Commit();
}

void BM_ScriptGetDataRows(benchmark::State& state) {
    ScriptOnDatabase script;
    const std::string text =
        std::string("var v: Variant; begin WORKER_RESULT := GetDataRows('") + kRowsSql + "', v); end.";
    if (!script.e.Compile(text)) state.SkipWithError(script.e.error().message.c_str());
    for (auto _ : state) RunExpecting(script.e, state, kRows);
}

void BM_RowsIntoVariants(benchmark::State& state) {
    orvix::db::Transaction transaction(Bench().DB());
    transaction.StartTransaction();
    for (auto _ : state) {
        std::vector<std::vector<orvix::Variant>> rows;
        orvix::db::Statement query(Bench().DB(), transaction, kRowsSql);
        for (query.ExecQuery(); !query.Eof(); query.Next()) {
            std::vector<orvix::Variant> row;
            row.reserve(static_cast<size_t>(query.FieldCount()));
            for (int i = 0; i < query.FieldCount(); ++i) row.push_back(orvix::printouts::FieldValue(query.Fields(i)));
            rows.push_back(std::move(row));
        }
        if (static_cast<int>(rows.size()) != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    transaction.Commit();
}

constexpr int kRequests = 1000;
constexpr int kPageBytes = 1024;

std::string PeerUrl() {
    const char* port = std::getenv("ORVIX_TEST_HTTP_PORT");
    return port == nullptr ? std::string() : std::string("http://127.0.0.1:") + port;
}

void BM_ScriptHTTPGet(benchmark::State& state) {
    if (PeerUrl().empty()) return state.SkipWithError("ORVIX_TEST_HTTP_PORT: start the HTTP peer");
    ScriptOnDatabase script;
    const std::string text = "var i, n: Integer; e: String; begin n := 0; for i := 1 to " + std::to_string(kRequests) +
                             " do n := n + Length(HTTPGet('" + PeerUrl() + "/bytes/" + std::to_string(kPageBytes) +
                             "', e)); WORKER_RESULT := n; end.";
    if (!script.e.Compile(text)) state.SkipWithError(script.e.error().message.c_str());
    for (auto _ : state) RunExpecting(script.e, state, kRequests * kPageBytes);
}

void BM_ScriptRestGet(benchmark::State& state) {
    if (PeerUrl().empty()) return state.SkipWithError("ORVIX_TEST_HTTP_PORT: start the HTTP peer");
    ScriptOnDatabase script;
    const std::string text = "var i, n: Integer; r: TRESTClient; begin n := 0; r := TRESTClient.Create; r.Host := '" +
                             PeerUrl() + "'; for i := 1 to " + std::to_string(kRequests) + " do begin r.GET('/bytes/" +
                             std::to_string(kPageBytes) +
                             "'); n := n + Length(r.Response); end; r.Free; "
                             "WORKER_RESULT := n; end.";
    if (!script.e.Compile(text)) state.SkipWithError(script.e.error().message.c_str());
    for (auto _ : state) RunExpecting(script.e, state, kRequests * kPageBytes);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int NoStop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

// The reference: the requests as plain libcurl makes them, a fresh handle each, with the options
// the script's requests set (agent, Accept, http and https only, verified TLS 1.2 or later, the
// progress call-back that looks at the stop flag, a cookie engine per call).
void BM_CurlGet(benchmark::State& state) {
    if (PeerUrl().empty()) return state.SkipWithError("ORVIX_TEST_HTTP_PORT: start the HTTP peer");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = PeerUrl() + "/bytes/" + std::to_string(kPageBytes);
    for (auto _ : state) {
        size_t total = 0;
        for (int i = 0; i < kRequests; ++i) {
            std::string body;
            CURL* c = curl_easy_init();
            curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(c, CURLOPT_URL, url.c_str());
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvix CRM Support System");
            curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, NoStop);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("request failed");
            curl_slist_free_all(headers);
            curl_easy_cleanup(c);
            total += body.size();
        }
        if (total != static_cast<size_t>(kRequests * kPageBytes)) state.SkipWithError("wrong size");
    }
}

BENCHMARK(BM_ScriptHTTPGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRestGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEngineCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGetIntResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparedStatementRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGetDataRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsIntoVariants)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
