// The windows of import and export workers and the message-id cache the workers share, through
// a real scheduler on a fake clock.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"
#include "service/module/BaseUnit.h"
#include "tests/support/SchedulerFixture.h"

using namespace orvix;
using namespace orvix::testing;

namespace worker_window_test {

constexpr TaskType kImportType = kTypImport;
constexpr TaskType kCacheType = static_cast<TaskType>(51);  // no real module serves it

struct WindowCall {
    ThreadId thread = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
};

// What the window probe saw: its window procedure's calls and its worker thread's messages.
struct WindowProbeState {
    std::mutex mutex;
    std::vector<WindowCall> window_calls;
    std::vector<ThreadMessage> thread_messages;
    std::atomic<HWND> handle{0};
    std::atomic<ThreadId> worker_thread{0};
    std::atomic<bool> ran{false};

    void Reset() {
        std::lock_guard lock(mutex);
        window_calls.clear();
        thread_messages.clear();
        handle = 0;
        worker_thread = 0;
        ran = false;
    }
};

WindowProbeState& Probe() {
    static WindowProbeState state;
    return state;
}

// Takes its worker thread's messages until asked to stop; records its window's messages.
class TdmWindowProbe : public TdmBase {
public:
    using TdmBase::TdmBase;
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return ""; }
    int DoWork() override {
        thWokerBase& worker = *Worker();
        worker.Start();
        Probe().worker_thread = CurrentThreadId();
        Probe().handle = worker.WorkerHandle();
        Probe().ran = true;
        MessageQueue& queue = CurrentThreadQueue();
        while (!worker.IsTerminating()) {
            ThreadMessage msg;
            if (queue.Wait(msg, 5)) {
                std::lock_guard lock(Probe().mutex);
                Probe().thread_messages.push_back(msg);
            }
        }
        worker.Stop();
        return worker.StopResult();
    }
    void WndProc(WindowMessage& msg) override {
        std::lock_guard lock(Probe().mutex);
        Probe().window_calls.push_back({CurrentThreadId(), msg.message, msg.wparam});
        msg.result = 1;
    }
};

// Mailbox 7 in the shared cache. "first": hands the cache a list with "a" (flags 1) and waits for
// "b"; "second": waits until the mailbox is loaded, adds "b" (flags 2) and reads "a"; "fresh":
// reads what a new scheduler's cache holds. Each records what it saw.
struct CacheSeen {
    std::mutex mutex;
    std::map<std::string, int> seen;
    void Set(const std::string& key, int value) {
        std::lock_guard lock(mutex);
        seen[key] = value;
    }
    int Get(const std::string& key) {
        std::lock_guard lock(mutex);
        auto it = seen.find(key);
        return it == seen.end() ? -1 : it->second;
    }
};

CacheSeen& Seen() {
    static CacheSeen seen;
    return seen;
}

class TdmCacheProbe : public TdmBase {
public:
    explicit TdmCacheProbe(const TModuleArgs& args) : TdmBase(args), role_(args.parameters) {}
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return ""; }
    int DoWork() override {
        thWokerBase& worker = *Worker();
        worker.Start();
        auto wait = [&](const std::function<bool()>& done) {
            WaitUntil([&] { return done() || worker.IsTerminating(); });
            return done();
        };
        if (role_ == "first") {
            TStringList list;
            list.AddObject("a", 1);
            worker.PutUIDLList(7, list);
            Seen().Set("first.started", 1);
            Seen().Set("first.b", wait([&] { return worker.GetUIDL(7, "b") != 0; }) ? worker.GetUIDL(7, "b") : 0);
        } else if (role_ == "second") {
            wait([&] { return worker.LoadedUIDL(7); });
            worker.PutUIDL(7, "b", 2);
            worker.PutUIDL(7, "a", 4);
            Seen().Set("second.a", worker.GetUIDL(7, "a"));
        } else {
            Seen().Set("fresh.loaded", worker.LoadedUIDL(7) ? 1 : 0);
            Seen().Set("fresh.a", worker.GetUIDL(7, "a"));
        }
        worker.Stop();
        return 0;
    }

private:
    std::string role_;
};

class WorkerWindowTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        Probe().Reset();
        {
            std::lock_guard lock(Seen().mutex);
            Seen().seen.clear();
        }
        RegisterTaskModule(kImportType, [](const TModuleArgs& a) { return std::make_unique<TdmWindowProbe>(a); });
        RegisterTaskModule(kCacheType, [](const TModuleArgs& a) { return std::make_unique<TdmCacheProbe>(a); });
    }
    void TearDown() override {
        SchedulerTest::TearDown();
        UnregisterTaskModule(kImportType);
        UnregisterTaskModule(kCacheType);
    }
    // A client's start request, as the scheduler gets it.
    void Run(int task_id) { ASSERT_TRUE(PostThreadMessage(scheduler_->Id(), kWmStartTask, task_id, 0)); }
};

}  // namespace worker_window_test

using namespace worker_window_test;

TEST_F(WorkerWindowTest, ImportWorkerWindowRunsItsProcedureOnTheSchedulerAndRelaysToTheWorker) {
    InsertTask({.id = 31, .typ = kImportType, .name = "Import"});
    InsertTask({.id = 32, .parameters = "loop=1"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    Run(32);
    Run(31);
    ASSERT_TRUE(WaitUntil([] { return Probe().ran.load(); }));
    ASSERT_TRUE(WaitUntil([] { return ProbeStarts() == 1; }));
    HWND window = Probe().handle;
    ASSERT_NE(window, 0u);
    EXPECT_EQ(scheduler_->WorkerWindow(31), window);
    EXPECT_EQ(scheduler_->WorkerWindow(32), 0u);  // other types have no window
    EXPECT_EQ(WindowThread(window), scheduler_->Id());

    // Outside the scheduler's range: the module's procedure, on the scheduler thread.
    ASSERT_TRUE(PostMessage(window, 0x004A, 11, 0));
    ASSERT_TRUE(WaitUntil([] {
        std::lock_guard lock(Probe().mutex);
        return !Probe().window_calls.empty();
    }));
    {
        std::lock_guard lock(Probe().mutex);
        ASSERT_EQ(Probe().window_calls.size(), 1u);
        EXPECT_EQ(Probe().window_calls[0].thread, scheduler_->Id());
        EXPECT_EQ(Probe().window_calls[0].message, 0x004Au);
        EXPECT_EQ(Probe().window_calls[0].wparam, 11u);
    }

    // Inside it: a thread message on the worker thread, as an outside program's progress arrives.
    ASSERT_TRUE(PostMessage(window, WM_USER + 20, 12, -3));
    ASSERT_TRUE(WaitUntil([] {
        std::lock_guard lock(Probe().mutex);
        return !Probe().thread_messages.empty();
    }));
    {
        std::lock_guard lock(Probe().mutex);
        ASSERT_EQ(Probe().thread_messages.size(), 1u);
        EXPECT_EQ(Probe().thread_messages[0].message, WM_USER + 20);
        EXPECT_EQ(Probe().thread_messages[0].wparam, 12u);
        EXPECT_EQ(Probe().thread_messages[0].lparam, -3);
        EXPECT_EQ(Probe().thread_messages[0].hwnd, 0u);  // a thread message there
        EXPECT_EQ(Probe().window_calls.size(), 1u);      // not seen by the procedure
    }

    // The run ends on a stop request: its window goes with the worker.
    ASSERT_TRUE(PostThreadMessage(scheduler_->Id(), kWmStopTask, 31, 0));
    EXPECT_TRUE(WaitEnded(31));
    EXPECT_TRUE(WaitUntil([&] { return scheduler_->RunningWorkers() == 1; }));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, 0x004A, 13, 0));
    EXPECT_FALSE(PostMessage(window, WM_USER + 20, 13, 0));
    EXPECT_EQ(scheduler_->WorkerWindow(31), 0u);
}

TEST_F(WorkerWindowTest, FinalStopDestroysTheWorkerWindow) {
    InsertTask({.id = 33, .typ = kImportType, .name = "Import"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    Run(33);
    ASSERT_TRUE(WaitUntil([] { return Probe().ran.load(); }));
    HWND window = Probe().handle;
    ASSERT_TRUE(IsWindow(window));
    StopScheduler();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, 0x004A, 1, 0));
}

TEST_F(WorkerWindowTest, WorkersShareTheSchedulersMessageIdCacheAndANewRunStartsEmpty) {
    InsertTask({.id = 41, .typ = kCacheType, .name = "Pierwszy", .parameters = "first"});
    InsertTask({.id = 42, .typ = kCacheType, .name = "Drugi", .parameters = "second"});
    InsertTask({.id = 43, .typ = kCacheType, .name = "Nowy", .parameters = "fresh"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    Run(41);
    ASSERT_TRUE(WaitUntil([] { return Seen().Get("first.started") == 1; }));
    Run(42);
    EXPECT_TRUE(WaitEnded(41));
    EXPECT_TRUE(WaitEnded(42));
    EXPECT_EQ(Seen().Get("first.b"), 2);   // put by the second worker
    EXPECT_EQ(Seen().Get("second.a"), 5);  // the first worker's 1, ORed with the second's 4

    StopScheduler();
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    Run(43);
    EXPECT_TRUE(WaitEnded(43));
    EXPECT_EQ(Seen().Get("fresh.loaded"), 0);
    EXPECT_EQ(Seen().Get("fresh.a"), 0);
}

namespace worker_window_test {

// An import that ignores stop requests until its outside program is closed from the kill path.
struct KilledImportState {
    std::atomic<bool> ran{false};
    std::atomic<bool> program_closed{false};
    std::mutex mutex;
    std::string caller;
};

KilledImportState& KilledImport() {
    static KilledImportState state;
    return state;
}

class TdmKilledImportProbe : public TdmBase {
public:
    using TdmBase::TdmBase;
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return ""; }
    int DoWork() override {
        thWokerBase& worker = *Worker();
        worker.Start();
        KilledImport().ran = true;
        WaitUntil([] { return KilledImport().program_closed.load(); });
        worker.Stop();
        return worker.StopResult();
    }
    void ZamknijProgramZewnetrzny(const AnsiString& caller) override {
        std::lock_guard lock(KilledImport().mutex);
        KilledImport().caller = caller;
        KilledImport().program_closed = true;
    }
};

class KilledImportTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        KilledImport().ran = false;
        KilledImport().program_closed = false;
        KilledImport().caller.clear();
        RegisterTaskModule(kImportType, [](const TModuleArgs& a) { return std::make_unique<TdmKilledImportProbe>(a); });
    }
    void TearDown() override {
        KilledImport().program_closed = true;
        SchedulerTest::TearDown();
        UnregisterTaskModule(kImportType);
    }
};

}  // namespace worker_window_test

TEST_F(KilledImportTest, SecondKillClosesTheOutsideImportProgramFromTheMainThreadSide) {
    InsertTask({.id = 33, .typ = kImportType, .name = "Import"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_33");
    ASSERT_TRUE(WaitUntil([] { return KilledImport().ran.load(); }));
    PostEvent("KILL_ZWZADANIE_33");
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 33") == 1; }));
    EXPECT_FALSE(KilledImport().program_closed.load());  // a first request only asks
    PostEvent("KILL_ZWZADANIE_33");
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(TerminateThread): 33") == 1; }));
    EXPECT_TRUE(KilledImport().program_closed.load());
    {
        std::lock_guard lock(KilledImport().mutex);
        EXPECT_EQ(KilledImport().caller, "wątek główny"_w);
    }
    // An import's forced end is recorded as a time-out, also after a stop request.
    EXPECT_TRUE(WaitLogRow(33, std::string("Zakończenie pracy zadania"_w)));
    EXPECT_EQ(std::string("Zakończenie pracy zadania (TimeOut)"_w),
              ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 33"));
}
