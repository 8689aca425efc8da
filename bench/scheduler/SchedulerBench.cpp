// The scheduler's hot paths: one scan of a schedule of 10 000 tasks (every pass, 10 times a
// second), the time from a client's RUN_ZWZADANIE_ event to the task module's start, and from a
// KILL_ZWZADANIE_ event to the stopped console task's row.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/process/ChildProcess.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "service/scheduler/Lista.h"
#include "service/scheduler/MainThread.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProbeModule.h"
#include "workers/ProgramTasks.h"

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

// One task (id 1) of the given type and parameters on a database of its own, and the scheduler of
// a service of computer BENCH running over it, its task list loaded.
class BenchService {
public:
    BenchService(int typ, const std::string& parameters)
        : dir_(orvix::testing::UniquePath("bench", "")), conn_(file_.Connect()) {
        std::filesystem::create_directories(dir_);
        orvix::testing::ExecSql(*conn_,
                                "INSERT INTO ZWHARMONOGRAMY (ID, NAZWA, URUCHOMIENIE, INTERWAL, DNITYGODNIA) "
                                "VALUES (1, 'H', CURRENT_TIMESTAMP + 1, '1899-12-31 00:00', 254)");
        orvix::testing::ExecSql(*conn_,
                                "INSERT INTO ZWZADANIA (ID, NAZWA, TYP, PARAMETRY, IDHARMONOGRAMU, SERWER) VALUES (1, "
                                "'B', " +
                                    std::to_string(typ) + ", '" + parameters + "', 1, 'BENCH')");
        std::filesystem::path db(file_.Path());
        std::ofstream(dir_ / "Worker.ini")
            << "[DB]\nDBHOST=\nDBPATH=" << db.parent_path().string() << "/\nDBFILE=" << db.filename().string()
            << "\nDIR=" << dir_.string() << "\n[WORKER]\nNAME=Bench\nCOMPUTERNAME=BENCH\n";
        TConfig config;
        config.ini_file = (dir_ / "Worker.ini").string();
        scheduler_ = std::make_unique<ThMainThread>(config, nullptr);
        while (scheduler_->LoadCount() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~BenchService() {
        scheduler_->Terminate();
        scheduler_->WaitFor(15000);
        scheduler_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& Dir() const { return dir_; }
    db::Database& Conn() { return *conn_; }
    void Event(const std::string& name) { orvix::testing::ExecSql(*conn_, "EXECUTE PROCEDURE EVENT('" + name + "')"); }
    void WaitIdle() {
        while (scheduler_->RunningWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    std::filesystem::path dir_;
    orvix::testing::TempDatabase file_{"bench"};
    std::unique_ptr<db::Database> conn_;
    std::unique_ptr<ThMainThread> scheduler_;
};

// Event raised by a client connection until the module's DoWork runs, through the database.
static void BM_EventToStart(benchmark::State& state) {
    orvix::testing::RegisterProbeModule();
    BenchService service(orvix::testing::kProbeType, "result=0");
    for (auto _ : state) {
        int before = orvix::testing::ProbeStarts();
        auto start = std::chrono::steady_clock::now();
        service.Event("RUN_ZWZADANIE_1");
        while (orvix::testing::ProbeStarts() == before) std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        service.WaitIdle();
    }
}
BENCHMARK(BM_EventToStart)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// KILL_ZWZADANIE_ event until the console task's "stopped" row is written, its program and every
// descendant ended. Arg 0: a program whose grandchild left its group and lost its parent (all of
// them end on the stop's SIGTERM); arg 1: a program that ignores SIGTERM (the SIGKILL after the
// grace ends it).
static void BM_StopConsoleTask(benchmark::State& state) {
    BecomeChildSubreaper();  // as the service does: the orphan becomes its child
    RegisterProgramTasks();
    const std::string pid_file = orvix::testing::UniquePath("bench-pids", "");
    BenchService service(kTypAplikacjaKonsoli,
                         std::string(ORVIX_FAKE_CONSOLE) + (state.range(0) ? "$hang " : "$orphan ") + pid_file);
    auto stopped_rows = [&] {
        size_t n = 0;
        for (const auto& row : orvix::testing::ReadZwlog(service.Conn(), 1))
            n += row.info.rfind("Zatrzymanie zadania", 0) == 0;
        return n;
    };
    for (auto _ : state) {
        std::filesystem::remove(pid_file);
        service.Event("RUN_ZWZADANIE_1");
        while (!std::filesystem::exists(pid_file)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const size_t before = stopped_rows();
        auto start = std::chrono::steady_clock::now();
        service.Event("KILL_ZWZADANIE_1");
        while (stopped_rows() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        service.WaitIdle();
    }
    std::filesystem::remove(pid_file);
    std::filesystem::remove(pid_file + ".term");
}
BENCHMARK(BM_StopConsoleTask)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
