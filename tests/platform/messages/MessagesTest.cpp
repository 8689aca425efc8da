#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/messages/Messages.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using orvix::testing::kWaitMs;

TEST(ThreadMessages, PostedMessagesArriveInOrderWithTheirPayload) {
    std::atomic<ThreadId> receiver_id{0};
    std::atomic<bool> ready{false};
    std::vector<ThreadMessage> got;
    std::thread receiver([&] {
        MessageQueue& queue = CurrentThreadQueue();
        receiver_id = CurrentThreadId();
        ready = true;
        ThreadMessage msg;
        while (got.size() < 3 && queue.Wait(msg, kWaitMs)) got.push_back(msg);
    });
    while (!ready) std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(receiver_id, WM_USER + 2, 17, -1));
    EXPECT_TRUE(PostThreadMessage(receiver_id, WM_USER + 3, 18, 4));
    EXPECT_TRUE(PostThreadMessage(receiver_id, WM_USER + 6, 19, 2));
    receiver.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_USER + 2);
    EXPECT_EQ(got[0].lparam, -1);
    EXPECT_EQ(got[2].wparam, 19u);
    // The thread has ended: its queue is gone and posting fails instead of piling up.
    EXPECT_FALSE(PostThreadMessage(receiver_id, WM_USER + 1, 0, 0));
}

TEST(Atoms, AreCountedSharedCaseInsensitivelyAndCutAt255) {
    Atom a = GlobalAddAtom("Blad zadania 17");
    ASSERT_NE(a, 0);
    EXPECT_EQ(GlobalAddAtom("BLAD ZADANIA 17"), a);
    EXPECT_EQ(GlobalAddAtom("Blad zadania 17"), a);
    EXPECT_EQ(GlobalGetAtomName(a, 512), "Blad zadania 17");  // the first spelling stays
    EXPECT_EQ(GlobalGetAtomName(a, 4), "Blad");
    // Three references were taken: the name lives until the third delete.
    EXPECT_TRUE(GlobalDeleteAtom(a));
    EXPECT_TRUE(GlobalDeleteAtom(a));
    EXPECT_EQ(GlobalGetAtomName(a, 512), "Blad zadania 17");
    EXPECT_TRUE(GlobalDeleteAtom(a));
    EXPECT_TRUE(GlobalGetAtomName(a, 512).empty());
    EXPECT_FALSE(GlobalDeleteAtom(a));

    EXPECT_EQ(GlobalAddAtom(""), 0);
    Atom long_one = GlobalAddAtom(std::string(600, 'x'));
    EXPECT_EQ(GlobalGetAtomName(long_one, 1000).size(), 255u);
    GlobalDeleteAtom(long_one);
}

namespace {

// Runs the queue's loop on a new thread and returns once calls from other threads run there.
std::thread StartMainLoop(SyncQueue& sync) {
    auto main_id = std::make_shared<std::atomic<ThreadId>>(0);
    std::thread main_thread([&sync, main_id] {
        *main_id = CurrentThreadId();
        sync.Run();
    });
    EXPECT_TRUE(orvix::testing::WaitUntil([&] {
        std::atomic<ThreadId> ran_on{0};
        std::thread caller([&] { Synchronize([&] { ran_on = CurrentThreadId(); }); });
        caller.join();
        return *main_id != 0 && ran_on == *main_id;
    }));
    return main_thread;
}

}  // namespace

TEST(SyncQueue, CallsRunOnTheMainThreadAndRethrowInTheCaller) {
    SyncQueue& sync = SyncQueue::Instance();
    // Until the loop owns the queue a call runs in its caller.
    std::thread main_thread = StartMainLoop(sync);

    std::vector<std::thread> workers;
    std::atomic<int> ran_on_main{0};
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 25; ++k)
                Synchronize([&] {
                    if (sync.IsMainThread()) ++ran_on_main;
                });
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran_on_main.load(), 100);

    std::thread thrower([&] { EXPECT_THROW(Synchronize([] { throw std::runtime_error("x"); }), std::runtime_error); });
    thrower.join();

    sync.Quit();
    main_thread.join();
    // After the loop ended a call still runs (in the caller) instead of hanging.
    bool ran = false;
    std::thread late([&] { Synchronize([&] { ran = true; }); });
    late.join();
    EXPECT_TRUE(ran);
}

// A stop that comes right at start, before the main thread reaches its loop, still ends the loop;
// the next loop then runs until its own quit.
TEST(SyncQueue, AQuitBeforeTheLoopBeginsEndsIt) {
    SyncQueue& sync = SyncQueue::Instance();
    sync.Quit();
    std::atomic<bool> ended{false};
    std::thread first([&] {
        sync.Run();
        ended = true;
    });
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return ended.load(); }));
    first.join();

    std::thread second = StartMainLoop(sync);
    sync.Quit();
    second.join();
}

TEST(Windows, PostedMessagesRunTheProcedureOnTheOwnerThreadOnly) {
    std::atomic<HWND> window{0};
    std::atomic<ThreadId> owner_id{0};
    std::atomic<bool> destroy{false};
    std::vector<std::pair<ThreadId, WindowMessage>> calls;
    std::atomic<size_t> call_count{0};
    std::thread owner([&] {
        owner_id = CurrentThreadId();
        HWND h = CreateWindow([&](WindowMessage& msg) {
            calls.emplace_back(CurrentThreadId(), msg);
            msg.result = 42;
            ++call_count;
        });
        window = h;
        MessageQueue& queue = CurrentThreadQueue();
        ThreadMessage msg;
        while (call_count < 2 && queue.Wait(msg, kWaitMs)) {
            ASSERT_EQ(msg.hwnd, h);
            intptr_t result = 0;
            EXPECT_TRUE(DispatchMessage(msg, &result));
            EXPECT_EQ(result, 42);
        }
        while (!destroy) std::this_thread::yield();
    });
    while (window == 0) std::this_thread::yield();
    HWND h = window;
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(WindowThread(h), owner_id.load());
    // Another thread's dispatch of the window's message runs nothing.
    EXPECT_FALSE(DispatchMessage({WM_USER + 1, 0, 0, h}));
    EXPECT_TRUE(PostMessage(h, WM_USER + 7, 3, -4));
    EXPECT_TRUE(PostMessage(h, 0x004A, 5, 6));
    while (call_count < 2) std::this_thread::yield();
    destroy = true;
    owner.join();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, owner_id.load());
    EXPECT_EQ(calls[0].second.hwnd, h);
    EXPECT_EQ(calls[0].second.message, WM_USER + 7);
    EXPECT_EQ(calls[0].second.wparam, 3u);
    EXPECT_EQ(calls[0].second.lparam, -4);
    EXPECT_EQ(calls[1].second.message, 0x004Au);
    // The owner has ended: its window went with it.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER + 7, 0, 0));
}

TEST(Windows, DestroyedWindowsRefusePostsAndDropQueuedMessages) {
    int calls = 0;
    HWND a = CreateWindow([&](WindowMessage&) { ++calls; });
    HWND b = CreateWindow([&](WindowMessage&) { ++calls; });
    EXPECT_NE(a, b);
    EXPECT_TRUE(PostMessage(a, WM_USER + 9, 0, 0));
    EXPECT_TRUE(DestroyWindow(a));
    EXPECT_FALSE(DestroyWindow(a));
    EXPECT_FALSE(PostMessage(a, WM_USER + 9, 0, 0));
    EXPECT_FALSE(IsWindow(a));
    ThreadMessage msg;
    ASSERT_TRUE(CurrentThreadQueue().TryGet(msg));
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_FALSE(DispatchMessage(msg));  // queued before the window went: dropped
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(PostMessage(0, WM_USER + 9, 0, 0));
    EXPECT_TRUE(PostMessage(b, WM_USER + 9, 0, 0));
    ASSERT_TRUE(CurrentThreadQueue().TryGet(msg));
    EXPECT_TRUE(DispatchMessage(msg));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(DestroyWindow(b));
}
