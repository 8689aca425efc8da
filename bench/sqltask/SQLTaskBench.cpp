// The SQL script task against isql-fb on the same script: N statements (inserts with every
// fourth an update) into a fresh copy of the CRM database, both the same way (one transaction
// for the whole script, committed at its end), either both embedded or both through the server on
// 127.0.0.1. The task runs on a real worker thread (connect, configuration, script, ZWLOG
// report); isql-fb as a child process, whose own start and attach are measured apart.
//   bench_sqltask [STATEMENTS=10000] [ROUNDS=5] [embedded|server]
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
#include "service/module/WorkerThread.h"
#include "tests/support/DbTestSupport.h"
#include "workers/DataModuleSQL.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point duration keeps fractions of a millisecond.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Statements at i = 3, 7, 11 and so on are updates and the others inserts with IDs counting up
// from 1, so 10000 statements give 7500 inserts and 2500 updates. The text depends on the count
// alone, and holds no COMMIT, which leaves the whole script in one transaction.
std::string MakeScript(int statements) {
    std::string script;
    script.reserve(static_cast<size_t>(statements) * 90);
    int inserted = 0;
    for (int i = 0; i < statements; ++i) {
        if (i % 4 == 3 && inserted > 0) {
            // At i = 3 three rows exist and 3 / 2 % 3 + 1 picks ID 2; at i = 7 six exist and ID 4
            // is picked. The target is a row already inserted and differs for each update, so the
            // number of changed names found later equals the number of updates run.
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

// Runs before the clock starts and closes its own connection, so the timed program makes its own
// attach. The columns must keep matching the statements MakeScript writes.
template <class File>
void CreateTable(const File& file) {
    auto conn = file.Connect();
    orvix::testing::ExecSql(*conn,
                            "CREATE TABLE BENCH_WIERSZE (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(60), "
                            "KWOTA NUMERIC(15,2))");
    conn->Disconnect();
}

// Reads back what a run committed, as one number that RunRounds can compare between the two
// databases. MakeScript gives updated rows a name starting with Zmieniony and new ones Wiersz, so
// the prefix Zm tells them apart.
template <class File>
int64_t RowsAndUpdates(const File& file) {
    auto conn = file.Connect();
    db::Transaction tr(*conn);
    tr.StartTransaction();
    int64_t rows = db::ScalarInt64(*conn, tr, "SELECT COUNT(*) FROM BENCH_WIERSZE");
    int64_t changed = db::ScalarInt64(*conn, tr, "SELECT COUNT(*) FROM BENCH_WIERSZE WHERE NAZWA STARTING WITH 'Zm'");
    tr.Commit();
    conn->Disconnect();
    // Packs both counts into one value: 7500 rows with 2500 updated become 750002500. main takes
    // them apart again with / and % 100000, which holds while the updated count stays below
    // 100000.
    return rows * 100000 + changed;
}

// Builds the table list the task gets in its parameters, one "id=name" entry per relation in order
// of id.
template <class File>
std::shared_ptr<const TTableList> UserTables(const File& file) {
    auto tables = std::make_shared<TTableList>();
    auto conn = file.Connect();
    db::Transaction tr(*conn);
    tr.StartTransaction();
    // System relations are left out, and COALESCE counts a null flag as a user relation. TRIM
    // removes the blanks that pad the fixed-width name column.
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
template <class File>
double RunTask(const File& file, bool server, const std::string& script, const fs::path& dir, std::string& info) {
    thWokerBase::Params params;
    params.config.DBHOST = server ? orvix::testing::Server().Address() + ":" : "";
    params.config.DBPASSWORD = orvix::testing::Server().sysdba_password;
    // The configuration takes directory and file name apart: /tmp/a/b.fdb becomes "/tmp/a/" and
    // "b.fdb".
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
    // Read here, ahead of the clock, so that the extra connection and query do not count as task
    // time.
    params.tables = UserTables(file);
    params.clock = DefaultClock();
    auto worker = thWokerBase::Create(std::move(params));
    // Creating the worker is left out of the time; connecting and running the script happen after
    // Resume and are counted.
    const auto start = Clock::now();
    worker->Resume();
    worker->Join();
    const double ms = Ms(Clock::now() - start);
    // Read only after Join, when the worker thread has ended. Error text is appended, so the
    // message of a failed round shows it.
    info = worker->Info() + worker->Errors();
    return ms;
}

// The time covers the whole child process from launch to exit. With -q and a script that prints
// nothing, output is expected to stay empty, and RunRounds takes any text in it as a failure.
double RunIsql(const std::string& database, const std::string& script_file, std::string& output) {
    const auto start = Clock::now();
    int rc = orvix::testing::RunProgram({"/usr/bin/isql-fb", "-q", "-ch", "WIN1250", "-user", "SYSDBA", "-password",
                                         orvix::testing::Server().sysdba_password, "-i", script_file, database},
                                        &output, 600000);
    const double ms = Ms(Clock::now() - start);
    // Puts a failing exit code into output, so that a silent failure also makes it non-empty.
    if (rc != 0) output += "\nexit code " + std::to_string(rc);
    return ms;
}

// Takes a copy because it sorts. An even count averages the two middle values, so 1, 2, 3, 4 gives
// 2.5; the vector must hold at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds per timed round; the four vectors grow together, so one index means one round in
// all of them.
struct Times {
    std::vector<double> task, task_script, isql, isql_empty;
};

// The overloads pick, by database type, what isql-fb is told to open: a file path for the embedded
// engine, the database's own name for the server.
std::string IsqlName(const orvix::testing::TempDatabase& file) { return file.Path(); }
std::string IsqlName(const orvix::testing::ServerDatabase& file) { return file.Name(); }

// Milliseconds the task reported for the script itself ("Czas wykonania skryptu: N ms").
double ReportedScriptMs(const std::string& info) {
    const std::string key = "Czas wykonania skryptu: ";
    size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atof(info.c_str() + at + key.size());
}

// File and server must agree, as main passes them: ServerDatabase with true, TempDatabase with
// false. Returns false at the first round whose results differ, and expected then keeps the value
// of the last good round.
template <class File>
bool RunRounds(int rounds, bool server, const std::string& script, const fs::path& dir, Times& times,
               int64_t& expected) {
    const std::string script_file = (dir / "script.sql").string();
    const std::string empty_file = (dir / "empty.sql").string();
    // The temporary streams are closed at the end of each statement, so both files are complete on
    // disk before isql-fb opens them.
    std::ofstream(script_file, std::ios::binary) << script;
    std::ofstream(empty_file) << "";
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up the engine and the page cache
        // New databases each round: the table is created again and the inserted IDs start at 1,
        // which would collide in a used file.
        File task_db("bench-task"), isql_db("bench-isql");
        CreateTable(task_db);
        CreateTable(isql_db);
        std::string info, output, empty_output;
        double t_task = 0, t_isql = 0;
        // The order alternates, so neither program profits in every round from running second.
        if (round % 2) {
            t_isql = RunIsql(IsqlName(isql_db), script_file, output);
            t_task = RunTask(task_db, server, script, dir, info);
        } else {
            t_task = RunTask(task_db, server, script, dir, info);
            t_isql = RunIsql(IsqlName(isql_db), script_file, output);
        }
        // The empty script runs on the database isql-fb has just filled; its time is what main
        // subtracts as start, attach and exit.
        const double t_empty = RunIsql(IsqlName(isql_db), empty_file, empty_output);
        const int64_t task_result = RowsAndUpdates(task_db), isql_result = RowsAndUpdates(isql_db);
        // A time counts only if the task reported its script time, isql-fb printed nothing, and
        // both databases hold the same counts, equal also to those of earlier rounds.
        if (ReportedScriptMs(info) < 0 || !output.empty() || task_result != isql_result ||
            (expected >= 0 && task_result != expected)) {
            std::fprintf(stderr, "round %d: results differ\ntask: %s\nisql: %s\n", round, info.substr(0, 300).c_str(),
                         output.substr(0, 300).c_str());
            return false;
        }
        // Round 0 sets the reference here before it is skipped below, so the first timed round is
        // already checked against it.
        expected = task_result;
        if (round == 0) continue;
        times.task.push_back(t_task);
        times.task_script.push_back(ReportedScriptMs(info));
        times.isql.push_back(t_isql);
        times.isql_empty.push_back(t_empty);
        std::printf("round %d: task %8.1f ms (script %6.0f ms)   isql-fb %8.1f ms (empty script %6.1f ms)\n", round,
                    t_task, ReportedScriptMs(info), t_isql, t_empty);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int statements = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool server = argc > 3 && std::string(argv[3]) == "server";
    if (server && !orvix::testing::ServerPortOpen()) {
        std::fprintf(stderr, "%s\n", orvix::testing::ServerMissingText().c_str());
        return 2;
    }
    // Done once, before RunTask creates the first worker.
    RegisterDataModuleSQL();
    const fs::path dir = orvix::testing::UniquePath("bench-sqltask", "");
    fs::create_directories(dir);
    const std::string script = MakeScript(statements);
    Times times;
    // -1 means no reference yet; 0 could be a real result, that of an empty table.
    int64_t expected = -1;
    const bool ok = server ? RunRounds<orvix::testing::ServerDatabase>(rounds, true, script, dir, times, expected)
                           : RunRounds<orvix::testing::TempDatabase>(rounds, false, script, dir, times, expected);
    std::error_code ec;
    // Removed after a failed run too; the error_code overload keeps a failed cleanup from
    // throwing.
    fs::remove_all(dir, ec);
    if (!ok) return 1;
    const double task = Median(times.task), isql = Median(times.isql), empty = Median(times.isql_empty);
    const double task_script = Median(times.task_script);
    std::printf("\n%d statements, %s, %d rounds, median (rows %lld, updated %lld):\n", statements,
                server ? "through the server" : "embedded", rounds, static_cast<long long>(expected / 100000),
                static_cast<long long>(expected % 100000));
    std::printf("  SQL task (TYP 5), whole run     %9.1f ms   (its script alone %.0f ms)\n", task, task_script);
    std::printf("  isql-fb -q -i, whole run        %9.1f ms   (start, attach, exit alone %.1f ms)\n", isql, empty);
    std::printf("  ratio whole runs task / isql-fb          = %.3f (goal <= 1.10)\n", task / isql);
    // With task 1000 ms, isql-fb 900 ms and an empty run of 100 ms, the ratio above is 1.111 and
    // this one 1.250. The task's own connect time stays in, so this is the stricter comparison.
    std::printf("  ratio without isql's start, attach, exit = %.3f\n", task / (isql - empty));
    return 0;
}
