#include "platform/messages/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace orvix;

TEST(ThreadMessages, PostedMessagesArriveInOrderWithTheirPayload) {
    std::atomic<ThreadId> receiver_id{0};
    std::atomic<bool> ready{false};
    std::vector<ThreadMessage> got;
    std::thread receiver([&] {
        MessageQueue& queue = CurrentThreadQueue();
        receiver_id = CurrentThreadId();
        ready = true;
        ThreadMessage msg;
        while (got.size() < 3 && queue.Wait(msg, 2000)) got.push_back(msg);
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

TEST(SyncQueue, CallsRunOnTheMainThreadAndRethrowInTheCaller) {
    SyncQueue& sync = SyncQueue::Instance();
    std::atomic<bool> stop{false};
    ThreadId main_id = 0;
    std::thread main_thread([&] {
        main_id = CurrentThreadId();
        sync.Run();
    });
    // Wait until the loop owns the queue.
    while (!sync.IsMainThread() && main_id == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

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

    std::thread thrower([&] {
        EXPECT_THROW(Synchronize([] { throw std::runtime_error("x"); }), std::runtime_error);
    });
    thrower.join();

    sync.Quit();
    main_thread.join();
    // After the loop ended a call still runs (in the caller) instead of hanging.
    bool ran = false;
    std::thread late([&] { Synchronize([&] { ran = true; }); });
    late.join();
    EXPECT_TRUE(ran);
    stop = true;
}
