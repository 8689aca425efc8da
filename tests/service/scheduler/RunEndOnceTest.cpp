// A run has one end at the database, whichever processes write it and whenever the service stops:
// two processes that end one run at the same instant, and a stop that meets the starts of a minute.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "service/module/BaseUnit.h"
#include "service/module/RunEnd.h"
#include "service/module/TaskTypes.h"
#include "service/scheduler/Lista.h"
#include "tests/support/ServiceProcess.h"

using namespace orvix;
using namespace orvix::testing;

namespace run_end_once_test {

// What the child process is told, through its environment.
constexpr const char* kChildIni = "ORVIX_END_GUARD_INI";
constexpr const char* kChildPassword = "ORVIX_END_GUARD_PASSWORD";
constexpr const char* kChildStarted = "ORVIX_END_GUARD_STARTED";
constexpr const char* kChildText = "ORVIX_END_GUARD_TEXT";
constexpr const char* kChildGate = "ORVIX_END_GUARD_GATE";

// A module of the service's base with nothing of its own: its connection and its writes are the
// service's.
class EndWriter : public TdmBase {
public:
    using TdmBase::TdmBase;
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return {}; }
    int DoWork() override { return kResultSuccess; }
};

std::string StampText(TDateTime value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

size_t ClosingRows(const std::vector<ZwlogRow>& rows, TDateTime since) {
    size_t n = 0;
    for (const auto& row : rows)
        n += row.data > since && (row.info.rfind(Utf8ToWin1250("Zakończono"), 0) == 0 ||
                                  row.info.rfind(Utf8ToWin1250("Przerwanie pracy zadania"), 0) == 0 ||
                                  row.info.rfind(Utf8ToWin1250("Zatrzymanie zadania"), 0) == 0 ||
                                  row.info.rfind(Utf8ToWin1250("Nieprawidlowa konfiguracja"), 0) == 0 ||
                                  row.info.rfind(Utf8ToWin1250("Wyjątek systemowy"), 0) == 0 ||
                                  row.info.rfind(Utf8ToWin1250("Przekroczono czas"), 0) == 0 ||
                                  row.info.rfind(Utf8ToWin1250("Zakończenie pracy zadania"), 0) == 0)
                 ? 1
                 : 0;
    return n;
}

class RunEndGuardTest : public SchedulerOnServerTest {};

// The records of kept ends in a working folder's folder of them (none when it is missing).
size_t KeptRecordsIn(const std::filesystem::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.is_regular_file() && entry.path().filename().string().find(".~") == std::string::npos ? 1 : 0;
    return n;
}

}  // namespace run_end_once_test

using namespace run_end_once_test;

// One of the two processes of the test below: it connects as the service does, waits at the gate and
// writes the row that closes task 1's run.
TEST(RunEndGuardChild, WritesTheRowThatClosesTheRun) {
    const char* ini = std::getenv(kChildIni);
    if (ini == nullptr) GTEST_SKIP() << "run by RunEndGuardTest only";
    TConfig config;
    config.ini_file = ini;
    ASSERT_TRUE(ReadWorkerIni(config));
    config.DBPASSWORD = std::getenv(kChildPassword);
    double started = 0;
    const std::string started_text = std::getenv(kChildStarted);
    std::from_chars(started_text.data(), started_text.data() + started_text.size(), started);
    TModuleArgs args;
    args.config = config;
    EndWriter module(args);
    ASSERT_TRUE(module.Connect());
    std::cout << "ready" << std::endl;
    const std::filesystem::path gate = std::getenv(kChildGate);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(gate); }, 60000));
    const bool written = ApplyEndWrite(
        module, Guarded(TEndWrite::Log(1, Utf8ToWin1250(std::getenv(kChildText)), "", kLogWarning, -1, orvix::Now()),
                        RunGuard::kOpenRun, started));
    std::cout << (written ? "written" : "refused") << std::endl;
}

// A start of this computer name in another working folder closes a run left running while the first
// folder's start writes the end it kept for it: two processes end the run at the same instant. Each
// writes in one transaction with the task's row locked, asking first whether the run is still open:
// one row, whichever comes first.
TEST_F(RunEndGuardTest, TwoProcessesEndingOneRunAtTheSameInstantWriteOneRow) {
    InsertTask({.id = 1, .name = "Nocne"});
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string texts[] = {"Przerwanie pracy zadania", "Zakończono powodzeniem [00:00:01.000]"};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // A run of its own each round, starting now: the rows of the rounds before are older.
        const TDateTime started = orvix::Now();
        {
            db::Transaction tr(*conn_);
            tr.StartTransaction();
            db::Statement q(*conn_, tr, "UPDATE ZWZADANIA SET STATUS = 2, OSTATNISTART = :S WHERE ID = 1");
            q.ParamByName("S").SetDateTime(started);
            q.ExecQuery();
            tr.Commit();
        }
        const std::filesystem::path gate = dir_ / ("gate" + std::to_string(round));
        std::vector<std::unique_ptr<test::SpawnedProgram>> children;
        for (int child = 0; child < 2; ++child)
            children.push_back(std::make_unique<test::SpawnedProgram>(
                std::vector<std::string>{self, "--gtest_filter=RunEndGuardChild.*"},
                dir_ / ("child" + std::to_string(round) + "-" + std::to_string(child) + ".txt"),
                std::vector<std::string>{
                    std::string(kChildIni) + "=" + ini_, std::string(kChildPassword) + "=" + Server().sysdba_password,
                    std::string(kChildStarted) + "=" + StampText(started), std::string(kChildText) + "=" + texts[child],
                    std::string(kChildGate) + "=" + gate.string()}));
        for (auto& child : children)
            ASSERT_TRUE(WaitUntil([&] { return child->Output().find("ready") != std::string::npos; }))
                << child->Output();
        std::ofstream(gate) << "1";
        int written = 0;
        for (auto& child : children) {
            ASSERT_EQ(0, child->Wait(kWaitMs)) << child->Output();
            written += child->Output().find("\nwritten\n") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(1, written);
        EXPECT_EQ(1u, ClosingRows(Log(1), started));
    }
}

namespace run_end_once_test {

// Services of their own computer names, each with tasks of every kind due at the same minute: each
// service is stopped at its own moment of that minute's first second.
class StopAtTheStartsTest : public ServiceProcessFixture {
protected:
    // Service i: computer name TESTHOST<i>, its own working folder, tasks 100 * (i + 1) + TYP.
    void InsertEveryKind(int service) {
        struct Kind {
            TaskType typ;
            std::string parameters;
        };
        const Kind kinds[] = {
            {kTypAutoresponder, ""},
            {kTypBackup, ""},
            {kTypImport, ""},
            {kTypUruchomienieProgramu, "/bin/true"},
            {kTypZapytanieSQL, "SELECT COUNT(*) FROM ZWLOG"},
            {kTypEksport, ""},
            {kTypSkryptPascal, "begin Sleep(50); end."},
            {kTypMailer, ""},
            {kTypNarzedziaUzytkownika, ""},
            {kTypAplikacjaKonsoli, "/bin/true"},
            {kTypZalaczniki, ""},
        };
        for (const Kind& kind : kinds) {
            const int id = 100 * (service + 1) + kind.typ;
            InsertTask({.id = id,
                        .typ = kind.typ,
                        .name = "Rodzaj " + std::to_string(kind.typ),
                        .parameters = kind.parameters,
                        .server = Computer(service),
                        .interval = 1.0 / 1440});
            ids_.push_back(id);
        }
    }
    static std::string Computer(int service) { return "TESTHOST" + std::to_string(service); }
    // Starts every service and waits until each has loaded its list.
    void StartAll(const std::string& tag, size_t count) {
        const size_t loads = Loads();
        for (size_t i = 0; i < count; ++i)
            services_.push_back(std::make_unique<ServiceProcess>(
                IniInFolder("usluga" + std::to_string(i), Computer(static_cast<int>(i))),
                dir_ / (tag + std::to_string(i) + ".txt")));
        ASSERT_TRUE(WaitUntil([&] { return Loads() >= loads + count; }));
    }
    // The run of the task that started at or after `since`: it has its end, and one.
    void ExpectEndedOnce(int task_id, TDateTime since) {
        SCOPED_TRACE(task_id);
        const TDateTime started =
            ScalarTime("SELECT OSTATNISTART FROM ZWZADANIA WHERE ID = " + std::to_string(task_id));
        if (started < since) return;  // not started before the stop
        ++runs_;
        EXPECT_NE(1, Status(task_id));
        EXPECT_NE(2, Status(task_id));
        const size_t rows = ClosingRows(Log(task_id), started - 1.0 / 86400);
        EXPECT_LE(rows, 1u);
        // A run stopped before its work began writes no row: its end is the ended state.
        if (rows == 0) {
            EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE ID = " + std::to_string(task_id) +
                                " AND OSTATNIKONIEC >= OSTATNISTART"));
        }
    }
    TDateTime ScalarTime(const std::string& sql) {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, sql);
        q.ExecQuery();
        const TDateTime value = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsDateTime();
        q.Close();
        tr.Commit();
        return value;
    }

    std::vector<int> ids_;
    std::vector<std::unique_ptr<ServiceProcess>> services_;
    int runs_ = 0;
};

}  // namespace run_end_once_test

// SIGTERM at a moment of the first second after a minute's runs fall due: each run started is ended
// once, by its own result or the ended state (written at the stop, or kept and written by the next
// start), and the next start finds none left running (no "Przerwanie pracy zadania").
TEST_F(StopAtTheStartsTest, AStopInTheFirstMomentsOfAMinutesStartsEndsEveryRunOnce) {
    const double kOffsets[] = {0.05, 0.1, 0.15, 0.2, 0.3, 0.5, 0.75, 1.0};
    constexpr size_t kServices = std::size(kOffsets);
    for (size_t i = 0; i < kServices; ++i) InsertEveryKind(static_cast<int>(i));
    // The scheduler starts runs at whole minutes: the first at least 15 s away, time enough for the
    // services to start.
    const TDateTime minute = ObetnijDoMinuty(orvix::Now() + 75.0 / 86400);
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, "UPDATE ZWHARMONOGRAMY SET URUCHOMIENIE = :U");
        q.ParamByName("U").SetDateTime(minute);
        q.ExecQuery();
        tr.Commit();
    }
    StartAll("at ", kServices);
    const auto wall_minute = std::chrono::system_clock::now() +
                             std::chrono::milliseconds(static_cast<int64_t>((minute - orvix::Now()) * 86400 * 1000));
    for (size_t i = 0; i < kServices; ++i) {
        std::this_thread::sleep_until(wall_minute + std::chrono::milliseconds(static_cast<int>(kOffsets[i] * 1000)));
        services_[i]->Signal(SIGTERM);
    }
    for (size_t i = 0; i < kServices; ++i) {
        SCOPED_TRACE(kOffsets[i]);
        ASSERT_EQ(0, services_[i]->Wait(30000)) << services_[i]->Output();
    }

    // The next start runs nothing of its own: what the stop's bound left unwritten is in the working
    // folders, and written before the runs left running are closed.
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, "UPDATE ZWHARMONOGRAMY SET URUCHOMIENIE = :U");
        q.ParamByName("U").SetDateTime(minute + 1);
        q.ExecQuery();
        tr.Commit();
    }
    services_.clear();
    StartAll("next ", kServices);
    for (size_t i = 0; i < kServices; ++i)
        EXPECT_TRUE(WaitUntil([&] {
            return KeptRecordsIn(dir_ / ("usluga" + std::to_string(i)) / ".orvix-ends") == 0;
        })) << services_[i]->Output();
    for (int id : ids_) ExpectEndedOnce(id, minute - 1.0 / 86400);
    std::fprintf(stderr, "%d runs started in the minute's first second\n", runs_);
    EXPECT_GT(runs_, 0);
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE INFO STARTING WITH 'Przerwanie'"));
    for (auto& service : services_) service->Signal(SIGTERM);
    for (auto& service : services_) EXPECT_EQ(0, service->Wait(30000)) << service->Output();
}
