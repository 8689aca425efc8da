// Database events: many names (more than one block of 15), the first answer of the engine is not an
// alert, re-armed after each delivery, nothing from a rolled-back post, clean cancel on unregister,
// disconnect and destruction (also from inside a callback), and an event posted by another process
// through the server reaching the listener promptly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Events.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using orvix::testing::EventRecorder;
using orvix::testing::ServerDatabaseTest;
using orvix::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

// The scheduler's own list: two fixed names and a RUN and a KILL event per task.
std::vector<std::string> SchedulerEventNames(int tasks) {
    std::vector<std::string> names = {"ZWHARMONOGRAM", "ZWPING"};
    for (int id = 1; id <= tasks; ++id) {
        names.push_back("RUN_ZWZADANIE_" + std::to_string(id));
        names.push_back("KILL_ZWZADANIE_" + std::to_string(id));
    }
    return names;
}

void Post(Database& db, const std::vector<std::string>& names, bool commit = true) {
    Transaction t(db);
    t.StartTransaction();
    Statement q(db, t, "EXECUTE PROCEDURE EVENT(:NAZWA)");
    for (const auto& n : names) {
        q.ParamByName("NAZWA").SetString(n);
        q.ExecQuery();
    }
    if (commit)
        t.Commit();
    else
        t.Rollback();
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, EventsAcrossBlocksAreDeliveredAndRearmed) {
    auto names = SchedulerEventNames(20);  // 42 names: three blocks
    ASSERT_GT(names.size(), 2 * Events::kNamesPerBlock);
    auto poster = File().Connect();
    Post(*poster, {"ZWPING"});  // posted before the registration: the baseline, never reported
    EventRecorder recorder(DB(), names);

    Post(*poster, {"KILL_ZWZADANIE_17", "ZWHARMONOGRAM"});
    EXPECT_TRUE(recorder.WaitFor("KILL_ZWZADANIE_17", 1));
    EXPECT_TRUE(recorder.WaitFor("ZWHARMONOGRAM", 1));
    // ZWPING shares the block of ZWHARMONOGRAM: a baseline taken for a post would have come with it.
    EXPECT_EQ(recorder.Count("ZWPING"), 0u);
    // Re-armed: the same names fire again.
    Post(*poster, {"KILL_ZWZADANIE_17", "RUN_ZWZADANIE_1", "RUN_ZWZADANIE_1"});
    EXPECT_TRUE(recorder.WaitFor("KILL_ZWZADANIE_17", 2));
    EXPECT_TRUE(recorder.WaitFor("RUN_ZWZADANIE_1", 2));
    // A later post in each of their blocks: once it is in, nothing more of the earlier ones comes.
    Post(*poster, {"ZWHARMONOGRAM", "RUN_ZWZADANIE_20"});
    EXPECT_TRUE(recorder.WaitFor("ZWHARMONOGRAM", 2));
    EXPECT_TRUE(recorder.WaitFor("RUN_ZWZADANIE_20", 1));
    auto counts = recorder.Counts();
    EXPECT_EQ(counts["KILL_ZWZADANIE_17"], 2u);
    EXPECT_EQ(counts["RUN_ZWZADANIE_1"], 2u);  // two posts in one transaction
    EXPECT_EQ(counts["ZWPING"], 0u);
    EXPECT_EQ(counts["ZWHARMONOGRAM"], 2u);
}

TEST_F(EmbeddedDatabaseTest, RolledBackPostDeliversNothing) {
    auto poster = File().Connect();
    EventRecorder recorder(DB(), {"ZWPING", "ZWHARMONOGRAM"});
    Post(*poster, {"ZWPING"}, /*commit=*/false);
    Post(*poster, {"ZWHARMONOGRAM"});
    // The later post of the same block is in: the rolled-back one would have come no later.
    EXPECT_TRUE(recorder.WaitFor("ZWHARMONOGRAM", 1));
    EXPECT_EQ(recorder.Count("ZWPING"), 0u);
}

TEST_F(EmbeddedDatabaseTest, EventsCallbackRunsOnTheLayersThread) {
    auto poster = File().Connect();
    std::atomic<bool> on_other_thread{false};
    std::atomic<int> calls{0};
    const auto caller = std::this_thread::get_id();
    Events events(DB());
    events.SetNames({"ZWPING"});
    events.SetCallback([&](const std::string&, unsigned) {
        on_other_thread = std::this_thread::get_id() != caller;
        ++calls;
    });
    events.RegisterEvents();
    ASSERT_TRUE(events.WaitArmed(30s));
    Post(*poster, {"ZWPING"});
    EXPECT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(on_other_thread);
}

TEST_F(EmbeddedDatabaseTest, UnregisterStopsDeliveryAndRegisterAgainWorks) {
    auto poster = File().Connect();
    std::atomic<int> calls{0};
    Events events(DB());
    events.SetNames({"ZWPING"});
    events.SetCallback([&](const std::string&, unsigned) { ++calls; });
    events.RegisterEvents();
    EXPECT_TRUE(events.Registered());
    EXPECT_TRUE(events.WaitArmed(30s));
    events.UnregisterEvents();
    EXPECT_FALSE(events.Registered());
    {
        // Another listener's delivery shows the post went out.
        EventRecorder witness(*poster, {"ZWPING"});
        Post(*poster, {"ZWPING"});
        EXPECT_TRUE(witness.WaitFor("ZWPING"));
    }
    EXPECT_EQ(calls, 0);
    events.RegisterEvents();
    ASSERT_TRUE(events.WaitArmed(30s));
    Post(*poster, {"ZWPING"});
    EXPECT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(EmbeddedDatabaseTest, DisconnectCancelsEventsCleanly) {
    auto poster = File().Connect();
    std::atomic<int> calls{0};
    Events events(DB());
    events.SetNames(SchedulerEventNames(10));
    events.SetCallback([&](const std::string&, unsigned) { ++calls; });
    events.RegisterEvents();
    EXPECT_TRUE(events.WaitArmed(30s));
    DB().Disconnect();
    EXPECT_FALSE(events.Registered());
    {
        EventRecorder witness(*poster, {"ZWPING"});
        Post(*poster, {"ZWPING"});
        EXPECT_TRUE(witness.WaitFor("ZWPING"));
    }
    EXPECT_EQ(calls, 0);
    // After a reconnect the listener registers again, as the main data module does.
    DB().Connect();
    events.RegisterEvents();
    ASSERT_TRUE(events.WaitArmed(30s));
    Post(*poster, {"ZWPING"});
    EXPECT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(EmbeddedDatabaseTest, UnregisterAndDestroyFromInsideTheCallback) {
    auto poster = File().Connect();
    std::atomic<int> calls{0};
    auto events = std::make_unique<Events>(DB());
    Events* raw = events.get();
    events->SetNames({"ZWPING", "ZWHARMONOGRAM"});
    events->SetCallback([&](const std::string&, unsigned) {
        ++calls;
        raw->UnregisterEvents();  // from the event thread itself: no deadlock
    });
    events->RegisterEvents();
    ASSERT_TRUE(events->WaitArmed(30s));
    Post(*poster, {"ZWPING", "ZWHARMONOGRAM"});
    EXPECT_TRUE(WaitUntil([&] { return !events->Registered(); }));
    events.reset();       // waits for the event thread to leave
    EXPECT_EQ(calls, 1);  // the second name of the same alert is not delivered after the unregister

    std::atomic<bool> destroyed{false};
    std::unique_ptr<Events> self_destroying = std::make_unique<Events>(DB());
    self_destroying->SetNames({"ZWPING"});
    self_destroying->SetCallback([&](const std::string&, unsigned) {
        self_destroying.reset();
        destroyed = true;
    });
    self_destroying->RegisterEvents();
    ASSERT_TRUE(self_destroying->WaitArmed(30s));
    Post(*poster, {"ZWPING"});
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));
}

TEST_F(EmbeddedDatabaseTest, DestroyingWhileEventsFlowDoesNotDeadlock) {
    auto poster = File().Connect();
    std::atomic<bool> stop{false};
    std::thread posting([&] {
        while (!stop) Post(*poster, {"ZWPING"});
    });
    for (int round = 0; round < 20; ++round) {
        Events events(DB());
        events.SetNames({"ZWPING"});
        events.SetCallback([](const std::string&, unsigned) { std::this_thread::sleep_for(1ms); });
        events.RegisterEvents();
        std::this_thread::sleep_for(10ms);
    }
    stop = true;
    posting.join();
}

TEST_F(EmbeddedDatabaseTest, RegisterNeedsNamesAndAConnection) {
    Events events(DB());
    EXPECT_THROW(events.RegisterEvents(), EDatabaseError);
    events.AddName("ZWPING");
    DB().Disconnect();
    EXPECT_THROW(events.RegisterEvents(), EDatabaseError);
}

TEST_F(ServerDatabaseTest, EventFromAnotherProcessArrivesPromptly) {
    auto names = SchedulerEventNames(25);  // 52 names, four blocks
    EventRecorder recorder(DB(), names);
    std::string output;
    int rc = orvix::testing::RunProgram({orvix::testing::DbPeerPath(), "post", File().Name(), "SYSDBA",
                                         orvix::testing::Server().sysdba_password, "KILL_ZWZADANIE_23", "ZWPING"},
                                        &output);
    ASSERT_EQ(rc, 0) << output;
    auto posted = std::chrono::steady_clock::now();
    EXPECT_TRUE(recorder.WaitFor("KILL_ZWZADANIE_23", 1));
    EXPECT_TRUE(recorder.WaitFor("ZWPING", 1));
    // Well under a second on an idle machine; the bound leaves room for a loaded one.
    EXPECT_LT(std::chrono::steady_clock::now() - posted, 5000ms);
    EXPECT_EQ(recorder.Count("RUN_ZWZADANIE_23"), 0u);
    // And again: the blocks were re-armed.
    rc = orvix::testing::RunProgram({orvix::testing::DbPeerPath(), "post", File().Name(), "SYSDBA",
                                     orvix::testing::Server().sysdba_password, "RUN_ZWZADANIE_2"},
                                    &output);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_TRUE(recorder.WaitFor("RUN_ZWZADANIE_2", 1));
}

TEST_F(ServerDatabaseTest, EventsOfAKilledAttachmentEndWithoutHanging) {
    EventRecorder* recorder = nullptr;
    auto listener = File().Connect();
    {
        EventRecorder r(*listener, SchedulerEventNames(10));
        recorder = &r;
        orvix::testing::ExecSql(
            DB(), "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(listener->ConnectionId()));
        EXPECT_FALSE(listener->TestConnected());  // force-closes, which unregisters
        (void)recorder;
    }
    listener->Connect();
    EventRecorder again(*listener, {"ZWPING"});
    Post(DB(), {"ZWPING"});
    EXPECT_TRUE(again.WaitFor("ZWPING", 1));
}
