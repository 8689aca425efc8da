// The backup task against gbak on the same server and the same database: a database of SIZE MB
// (made here, on the test run's Firebird server) is backed up by the task on a real worker thread
// (connect, free-space check, verbose backup through the service manager, report) and by
// "gbak -b -se" through the same server's service manager, with the task's options (no garbage
// collection, limbo transactions ignored), verbose and not, taking turns.
//   bench_backup [SIZE_MB=200] [ROUNDS=3]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/module/WorkerThread.h"
#include "tests/support/DbTestSupport.h"
#include "workers/DataModuleBackup.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int64_t DatabaseBytes(db::Database& conn) {
    db::Transaction tr(conn);
    tr.StartTransaction();
    const int64_t bytes = db::ScalarInt64(conn, tr, "SELECT MON$PAGE_SIZE * MON$PAGES FROM MON$DATABASE");
    tr.Commit();
    return bytes;
}

// Rows of 4000 characters that the record compression cannot shrink, until the file has the size.
void Fill(db::Database& conn, int64_t target_bytes) {
    orvix::testing::ExecSql(conn, "CREATE TABLE BENCH_DANE (ID INTEGER NOT NULL PRIMARY KEY, DANE VARCHAR(4000))");
    int next_id = 1;
    while (DatabaseBytes(conn) < target_bytes) {
        db::Transaction tr(conn);
        tr.StartTransaction();
        db::Statement fill(conn, tr);
        fill.SetParamCheck(false);
        fill.SetSQL("EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(next_id) + "; BEGIN WHILE (I < " +
                    std::to_string(next_id + 5000) +
                    ") DO BEGIN INSERT INTO BENCH_DANE (ID, DANE) VALUES (:I, "
                    "LPAD('', 4000, UUID_TO_CHAR(GEN_UUID()) || :I)); I = I + 1; END END");
        fill.ExecQuery();
        tr.Commit();
        next_id += 5000;
    }
}

double RunTask(const orvix::testing::ServerDatabase& database, const fs::path& folder, const fs::path& dir,
               std::string& report) {
    thWokerBase::Params params;
    params.config.DBHOST = orvix::testing::Server().Address() + ":";
    params.config.DBPASSWORD = orvix::testing::Server().sysdba_password;
    params.config.DBPATH = fs::path(database.Path()).parent_path().string() + "/";
    params.config.DBFILE = fs::path(database.Path()).filename().string();
    params.config.DBUSER = "SYSDBA";
    params.config.DIR = dir.string() + "/";
    params.config.NAME = "Bench";
    params.config.COMPUTERNAME = "BENCH";
    params.log = [](const std::string& text, EventType) { std::fprintf(stderr, "log: %s\n", text.c_str()); };
    params.IdZadania = 1;
    params.TYP = kTypBackup;
    params.name = "Bench";
    params.PARAMETRY = folder.string() + "$task$FALSE$FALSE";
    params.tables = std::make_shared<TTableList>();
    params.clock = DefaultClock();
    auto worker = thWokerBase::Create(std::move(params));
    const auto start = Clock::now();
    worker->Resume();
    worker->Join();
    const double ms = Ms(Clock::now() - start);
    report = worker->Info() + worker->Errors();
    return ms;
}

double RunGbak(const orvix::testing::ServerDatabase& database, const fs::path& file, bool verbose,
               std::string& output) {
    std::vector<std::string> argv = {"/usr/bin/gbak", "-b", "-g", "-l"};
    if (verbose) argv.push_back("-v");
    for (const std::string& a : {std::string("-se"), orvix::testing::Server().Address() + ":service_mgr",
                                 std::string("-user"), std::string("SYSDBA"), std::string("-password"),
                                 orvix::testing::Server().sysdba_password, database.Path(), file.string()})
        argv.push_back(a);
    const auto start = Clock::now();
    const int rc = orvix::testing::RunProgram(argv, &output, 1800000);
    const double ms = Ms(Clock::now() - start);
    if (rc != 0) output += "\nexit code " + std::to_string(rc);
    return rc == 0 ? ms : -1;
}

// The one file the task wrote in the folder (its name carries the minute), removed after sizing.
int64_t TakeTaskFile(const fs::path& folder) {
    int64_t size = -1;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("task")) {
            size = static_cast<int64_t>(fs::file_size(entry.path()));
            fs::remove(entry.path());
        }
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    const int size_mb = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!orvix::testing::ServerPortOpen()) {
        std::fprintf(stderr, "%s\n", orvix::testing::ServerMissingText().c_str());
        return 2;
    }
    RegisterDataModuleBackup();
    const fs::path dir = orvix::testing::UniquePath("bench-backup", "");
    const fs::path folder = dir / "kopie";
    fs::create_directories(folder);
    orvix::testing::ServerDatabase database("bench-backup");
    {
        auto conn = database.Connect();
        const auto start = Clock::now();
        Fill(*conn, static_cast<int64_t>(size_mb) * 1048576);
        std::printf("database: %.1f MB, made in %.1f s\n", static_cast<double>(DatabaseBytes(*conn)) / 1048576,
                    Ms(Clock::now() - start) / 1000);
        conn->Disconnect();
    }
    std::vector<double> task_ms, gbak_ms, gbak_verbose_ms;
    bool ok = true;
    for (int round = 0; round <= rounds && ok; ++round) {  // round 0 warms the server's cache up
        std::string report, output, output_verbose;
        const fs::path gbak_file = folder / "gbak.fbk";
        double t_task = 0, t_gbak = 0, t_verbose = 0;
        if (round % 2) {
            t_gbak = RunGbak(database, gbak_file, false, output);
            t_verbose = RunGbak(database, gbak_file, true, output_verbose);
            t_task = RunTask(database, folder, dir, report);
        } else {
            t_task = RunTask(database, folder, dir, report);
            t_gbak = RunGbak(database, gbak_file, false, output);
            t_verbose = RunGbak(database, gbak_file, true, output_verbose);
        }
        const int64_t task_size = TakeTaskFile(folder);
        const int64_t gbak_size = fs::exists(gbak_file) ? static_cast<int64_t>(fs::file_size(gbak_file)) : -1;
        fs::remove(gbak_file);
        if (t_gbak < 0 || t_verbose < 0 || task_size <= 0 || report.find("Podsumowanie:") == std::string::npos ||
            gbak_size <= 0 ||
            std::abs(static_cast<double>(task_size - gbak_size)) > 0.01 * static_cast<double>(gbak_size)) {
            std::fprintf(stderr, "round %d failed (task file %lld B, gbak file %lld B)\ntask: %s\ngbak: %s\n", round,
                         static_cast<long long>(task_size), static_cast<long long>(gbak_size),
                         report.substr(0, 2000).c_str(), output.substr(0, 500).c_str());
            ok = false;
            break;
        }
        if (round == 0) continue;
        task_ms.push_back(t_task);
        gbak_ms.push_back(t_gbak);
        gbak_verbose_ms.push_back(t_verbose);
        std::printf("round %d: task %8.0f ms   gbak -b %8.0f ms   gbak -b -v %8.0f ms   (backup %.1f MB)\n", round,
                    t_task, t_gbak, t_verbose, static_cast<double>(task_size) / 1048576);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) return 1;
    const double task = Median(task_ms), gbak = Median(gbak_ms), verbose = Median(gbak_verbose_ms);
    std::printf("median: task %.0f ms, gbak -b %.0f ms, gbak -b -v %.0f ms\n", task, gbak, verbose);
    std::printf("ratio task / gbak -b: %.3f   task / gbak -b -v: %.3f\n", task / gbak, task / verbose);
    return 0;
}
