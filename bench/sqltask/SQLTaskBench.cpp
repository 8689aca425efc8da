// The SQL script task against isql-fb on the same script: N statements (inserts with every
// fourth an update) into a fresh embedded copy of the CRM database, both the same way (embedded,
// one transaction for the whole script, committed at its end). The task runs on a real worker
// thread (connect, configuration, script, ZWLOG report); isql-fb as a child process.
//   bench_sqltask [STATEMENTS=10000] [ROUNDS=5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/WorkerThread.h"
#include "tests/support/DbTestSupport.h"
#include "workers/DataModuleSQL.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string MakeScript(int statements) {
    std::string script;
    script.reserve(static_cast<size_t>(statements) * 90);
    int inserted = 0;
    for (int i = 0; i < statements; ++i) {
        if (i % 4 == 3 && inserted > 0) {
            script += "UPDATE BENCH_WIERSZE SET KWOTA = KWOTA + 1, NAZWA = 'Zmieniony " + std::to_string(i) +
                      "' WHERE ID = " + std::to_string(i / 2 % inserted + 1) + ";\n";
        } else {
            ++inserted;
            script += "INSERT INTO BENCH_WIERSZE (ID, NAZWA, KWOTA) VALUES (" + std::to_string(inserted) +
                      ", 'Wiersz " + std::to_string(inserted) + "', " + std::to_string(inserted) + ".25);\n";
        }
    }
    return script;
}

void CreateTable(const orvix::testing::TempDatabase& file) {
    auto conn = file.Connect();
    orvix::testing::ExecSql(*conn, "CREATE TABLE BENCH_WIERSZE (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(60), "
                            "KWOTA NUMERIC(15,2))");
    conn->Disconnect();
}

int64_t RowsAndUpdates(const orvix::testing::TempDatabase& file) {
    auto conn = file.Connect();
    db::Transaction tr(*conn);
    tr.StartTransaction();
    int64_t rows = db::ScalarInt64(*conn, tr, "SELECT COUNT(*) FROM BENCH_WIERSZE");
    int64_t changed = db::ScalarInt64(*conn, tr, "SELECT COUNT(*) FROM BENCH_WIERSZE WHERE NAZWA STARTING WITH 'Zm'");
    tr.Commit();
    conn->Disconnect();
    return rows * 100000 + changed;
}

std::shared_ptr<const TTableList> UserTables(const orvix::testing::TempDatabase& file) {
    auto tables = std::make_shared<TTableList>();
    auto conn = file.Connect();
    db::Transaction tr(*conn);
    tr.StartTransaction();
    db::Statement q(*conn, tr,
                    "SELECT RDB$RELATION_ID, TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    for (q.ExecQuery(); !q.Eof(); q.Next())
        tables->push_back(std::to_string(q.Fields(0).AsInteger()) + "=" + q.Fields(1).AsString());
    q.Close();
    tr.Commit();
    conn->Disconnect();
    return tables;
}

// One run of the task on its worker thread; the time from resume to the thread's end.
double RunTask(const orvix::testing::TempDatabase& file, const std::string& script, const fs::path& dir,
               std::string& info) {
    thWokerBase::Params params;
    params.config.DBHOST = "";
    params.config.DBPATH = fs::path(file.Path()).parent_path().string() + "/";
    params.config.DBFILE = fs::path(file.Path()).filename().string();
    params.config.DBUSER = "SYSDBA";
    params.config.DIR = dir.string() + "/";
    params.config.NAME = "Bench";
    params.config.COMPUTERNAME = "BENCH";
    params.log = [](const std::string& text, EventType) { std::fprintf(stderr, "log: %s\n", text.c_str()); };
    params.IdZadania = 1;
    params.TYP = kTypZapytanieSQL;
    params.name = "Bench";
    params.PARAMETRY = script;
    params.tables = UserTables(file);
    params.clock = DefaultClock();
    auto worker = thWokerBase::Create(std::move(params));
    const auto start = Clock::now();
    worker->Resume();
    worker->Join();
    const double ms = Ms(Clock::now() - start);
    info = worker->Info() + worker->Errors();
    return ms;
}

double RunIsql(const orvix::testing::TempDatabase& file, const std::string& script_file, std::string& output) {
    const auto start = Clock::now();
    int rc = orvix::testing::RunProgram(
        {"/usr/bin/isql-fb", "-q", "-ch", "WIN1250", "-user", "SYSDBA", "-i", script_file, file.Path()}, &output,
        600000);
    const double ms = Ms(Clock::now() - start);
    if (rc != 0) output += "\nexit code " + std::to_string(rc);
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int statements = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    RegisterDataModuleSQL();
    const fs::path dir = orvix::testing::UniquePath("bench-sqltask", "");
    fs::create_directories(dir);
    const std::string script = MakeScript(statements);
    const std::string script_file = (dir / "script.sql").string();
    std::ofstream(script_file, std::ios::binary) << script;

    std::vector<double> task_ms, isql_ms;
    int64_t expected = -1;
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up the engine and the page cache
        orvix::testing::TempDatabase task_db("bench-task"), isql_db("bench-isql");
        CreateTable(task_db);
        CreateTable(isql_db);
        std::string info, output;
        double t_task = 0, t_isql = 0;
        if (round % 2) {
            t_isql = RunIsql(isql_db, script_file, output);
            t_task = RunTask(task_db, script, dir, info);
        } else {
            t_task = RunTask(task_db, script, dir, info);
            t_isql = RunIsql(isql_db, script_file, output);
        }
        const int64_t task_result = RowsAndUpdates(task_db), isql_result = RowsAndUpdates(isql_db);
        if (info.find("Czas wykonania skryptu") == std::string::npos || !output.empty() ||
            task_result != isql_result || (expected >= 0 && task_result != expected)) {
            std::fprintf(stderr, "round %d: results differ\ntask: %s\nisql: %s\n", round, info.substr(0, 300).c_str(),
                         output.substr(0, 300).c_str());
            return 1;
        }
        expected = task_result;
        if (round == 0) continue;
        task_ms.push_back(t_task);
        isql_ms.push_back(t_isql);
        std::printf("round %d: task %8.1f ms   isql-fb %8.1f ms\n", round, t_task, t_isql);
    }
    // isql's own start and attach, for reading the numbers: the same call on an empty script.
    std::vector<double> empty_ms;
    {
        const std::string empty_file = (dir / "empty.sql").string();
        std::ofstream(empty_file) << "";
        for (int i = 0; i < 3; ++i) {
            orvix::testing::TempDatabase file("bench-empty");
            std::string output;
            empty_ms.push_back(RunIsql(file, empty_file, output));
        }
    }
    const double task = Median(task_ms), isql = Median(isql_ms);
    std::printf("\n%d statements, %d rounds, median (rows %lld, updated %lld):\n", statements, rounds,
                static_cast<long long>(expected / 100000), static_cast<long long>(expected % 100000));
    std::printf("  SQL task (TYP 5) %9.1f ms\n  isql-fb -q -i    %9.1f ms  (of which start and attach ~%.1f ms)\n",
                task, isql, Median(empty_ms));
    std::printf("  ratio task / isql-fb = %.3f (goal <= 1.10)\n", task / isql);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
