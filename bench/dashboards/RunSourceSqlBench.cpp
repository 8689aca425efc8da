// The dashboard SQL runner against isql-fb reading the same query: ROWS rows of six columns
// (integer, text, timestamp, numeric, double, text) from a fresh embedded copy of the CRM database.
// The runner writes its JSON table on the registered connection; isql-fb runs as a child process
// with its output to /dev/null, and its own start, attach and exit (an empty script) are measured
// apart. The two never hold the file at once (embedded engines do not share it).
//   bench_dashboards [ROWS=100000] [ROUNDS=5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dashboards/model/DashboardDefU.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kQuery = "SELECT ID, NAZWA, DATA, KWOTA, ILOSC, UWAGI FROM BENCH_PULPIT ORDER BY ID";

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double RunIsql(const std::string& database, const std::string& script_file) {
    std::string output;
    const auto start = Clock::now();
    const int rc = orvix::testing::RunProgram(
        {"/usr/bin/isql-fb", "-q", "-ch", "WIN1250", "-user", "SYSDBA", "-i", script_file, "-o", "/dev/null", database},
        &output, 600000);
    const double ms = Ms(Clock::now() - start);
    if (rc != 0 || !output.empty()) {
        std::fprintf(stderr, "isql-fb failed (%d): %s\n", rc, output.c_str());
        std::exit(1);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    orvix::testing::TempDatabase file("bench-dash");
    {
        auto conn = file.Connect();
        orvix::testing::ExecSql(*conn,
                                "CREATE TABLE BENCH_PULPIT (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
                                "DATA TIMESTAMP, KWOTA NUMERIC(15,2), ILOSC DOUBLE PRECISION, UWAGI VARCHAR(60))");
        // PSQL names its variables with a colon: the text goes as it is.
        db::Transaction tr(*conn);
        tr.StartTransaction();
        db::Statement fill(*conn, tr);
        fill.SetParamCheck(false);
        fill.SetSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(rows) +
                    ") DO BEGIN INSERT INTO BENCH_PULPIT VALUES (:I, 'Kontrahent ' || :I, "
                    "CAST('2025-01-01' AS TIMESTAMP) + :I / 24.0, :I * 1.25, :I / 7.0, "
                    "IIF(MOD(:I, 3) = 0, NULL, 'Uwaga \"' || :I || '\"')); I = I + 1; END END");
        fill.ExecQuery();
        fill.Close();
        tr.Commit();
        conn->Disconnect();
    }
    const std::string dir = orvix::testing::ScratchDir();
    const std::string script = dir + "/bench-dash-query.sql", empty = dir + "/bench-dash-empty.sql";
    std::ofstream(script) << kQuery << ";\n";
    std::ofstream(empty) << "";

    std::vector<double> runner, isql, isql_empty;
    size_t json_size = 0;
    for (int round = 0; round < rounds; ++round) {
        auto conn = file.Connect();
        IBThreadDB_Register(conn.get());
        const auto start = Clock::now();
        dashboards::SourceRun run = dashboards::RunSourceSql(kQuery, {}, nullptr);
        const double ms = Ms(Clock::now() - start);
        IBThreadDB_Unregister();
        conn->Disconnect();
        if (!run.error.empty()) {
            std::fprintf(stderr, "runner failed: %s\n", run.error.c_str());
            return 1;
        }
        json_size = run.json.size();
        const double t_isql = RunIsql(file.Path(), script), t_empty = RunIsql(file.Path(), empty);
        runner.push_back(ms);
        isql.push_back(t_isql);
        isql_empty.push_back(t_empty);
        std::printf("round %d: RunSourceSql %8.1f ms (%s)   isql-fb %8.1f ms (empty script %6.1f ms)\n", round, ms,
                    run.timing.c_str(), t_isql, t_empty);
    }
    const double r = Median(runner), i = Median(isql), e = Median(isql_empty);
    std::printf("%d rows x 6 columns, %zu bytes of JSON, medians of %d rounds:\n", rows, json_size, rounds);
    std::printf("  RunSourceSql                     %9.1f ms\n", r);
    std::printf("  isql-fb -q -o /dev/null          %9.1f ms   (start, attach, exit alone %.1f ms)\n", i, e);
    std::printf("  ratio RunSourceSql / isql-fb without its start, attach, exit = %.3f (goal <= 1.5)\n", r / (i - e));
    std::printf("  ratio RunSourceSql / isql-fb whole run                        = %.3f\n", r / i);
    return 0;
}
