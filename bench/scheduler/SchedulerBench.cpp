// The scheduler's hot paths: one scan of a schedule of 10 000 tasks (every pass, 10 times a
// second), and the time from a client's RUN_ZWZADANIE_ event to the task module's start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/db/Statement.h"
#include "service/module/WorkerThread.h"
#include "service/scheduler/Lista.h"
#include "service/scheduler/MainThread.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProbeModule.h"

using namespace orvix;

static void BM_ScanSchedule10000(benchmark::State& state) {
    TLista list;
    TDateTime now = EncodeDateTime(2024, 5, 15, 10, 0, 30, 0);
    for (int i = 0; i < 10000; ++i) {
        TListItem item;
        item.task_id = i + 1;
        item.interval = 1.0 / 24;
        item.next_run = now + (i % 600 + 1) / 1440.0;  // spread over the next ten hours
        item.wait_count = state.range(0) ? i % 3 : 0;
        list.Add(item);
    }
    size_t posted = 0;
    for (auto _ : state) {
        ScanSchedule(list, now, [&](uint32_t, uintptr_t, intptr_t) { ++posted; });
        benchmark::DoNotOptimize(posted);
    }
}
BENCHMARK(BM_ScanSchedule10000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Event raised by a client connection until the module's DoWork runs, through the database.
static void BM_EventToStart(benchmark::State& state) {
    orvix::testing::RegisterProbeModule();
    orvix::testing::TempDatabase file("bench");
    auto conn = file.Connect();
    orvix::testing::ExecSql(*conn,
                            "INSERT INTO ZWHARMONOGRAMY (ID, NAZWA, URUCHOMIENIE, INTERWAL, DNITYGODNIA) "
                            "VALUES (1, 'H', CURRENT_TIMESTAMP + 1, 1, 254)");
    orvix::testing::ExecSql(
        *conn, "INSERT INTO ZWZADANIA (ID, NAZWA, TYP, PARAMETRY, IDHARMONOGRAMU, SERWER) VALUES (1, 'B', " +
                   std::to_string(orvix::testing::kProbeType) + ", 'result=0', 1, 'BENCH')");
    std::filesystem::path dir = std::filesystem::path(orvix::testing::UniquePath("bench", ""));
    std::filesystem::create_directories(dir);
    std::filesystem::path db(file.Path());
    std::ofstream(dir / "Worker.ini") << "[DB]\nDBHOST=\nDBPATH=" << db.parent_path().string()
                                      << "/\nDBFILE=" << db.filename().string() << "\nDIR=" << dir.string()
                                      << "\n[WORKER]\nNAME=Bench\nCOMPUTERNAME=BENCH\n";
    TConfig config;
    config.ini_file = (dir / "Worker.ini").string();
    ThMainThread scheduler(config, nullptr);
    while (scheduler.LoadCount() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto _ : state) {
        int before = orvix::testing::ProbeStarts();
        auto start = std::chrono::steady_clock::now();
        orvix::testing::ExecSql(*conn, "EXECUTE PROCEDURE EVENT('RUN_ZWZADANIE_1')");
        while (orvix::testing::ProbeStarts() == before) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        while (scheduler.RunningWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    scheduler.Terminate();
    scheduler.WaitFor(15000);
}
BENCHMARK(BM_EventToStart)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
