// Thread messages, the process atom table and synchronised calls: what the scheduler and
// its workers use to talk to each other and to the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvix {

inline constexpr uint32_t WM_USER = 0x0400;

// A small number per thread, stable for the thread's life (never reused while it runs).
using ThreadId = uint32_t;
ThreadId CurrentThreadId();

// A window handle: never 0, never reused within the process.
using HWND = uintptr_t;

struct ThreadMessage {
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    HWND hwnd = 0;  // 0: a thread message; else the window it was posted to
};

class MessageQueue {
public:
    void Post(const ThreadMessage& msg);
    // Takes the oldest message, if any, without waiting.
    bool TryGet(ThreadMessage& out);
    // Waits up to timeout_ms for a message; false on time-out.
    bool Wait(ThreadMessage& out, int timeout_ms);
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<ThreadMessage> messages_;
};

// The calling thread's queue, created on first use and dropped when the thread ends,
// so messages posted to an ended thread fail instead of piling up.
MessageQueue& CurrentThreadQueue();
// False when the thread has no queue (never asked for one, or ended).
bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Windows: message endpoints owned by the thread that created them. A message posted to a
// window goes into the owner thread's queue tagged with the handle; the owner's loop hands it
// to DispatchMessage, which runs the window's procedure on that thread. A window goes with
// DestroyWindow or when its owner thread ends; posting to it fails from then on.
struct WindowMessage {
    HWND hwnd = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    intptr_t result = 0;
};
using WindowProc = std::function<void(WindowMessage& msg)>;

// Owned by the calling thread (whose queue is created here).
HWND CreateWindow(WindowProc proc);
// Any thread; false when the handle is unknown.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
// The owner thread, 0 for an unknown handle.
ThreadId WindowThread(HWND window);
bool PostMessage(HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Runs the procedure of msg.hwnd with the message; false (and nothing runs) when the window
// is gone or the caller is not its owner thread.
bool DispatchMessage(const ThreadMessage& msg, intptr_t* result = nullptr);

// Process-wide atom table: texts handed between threads by a 16-bit number.
// Atoms are reference counted; names compare case-insensitively and keep at most 255 bytes.
using Atom = uint16_t;
Atom GlobalAddAtom(const std::string& text);               // 0 when the text is empty or the table is full
std::string GlobalGetAtomName(Atom atom, size_t max_len);  // empty for an unknown atom
bool GlobalDeleteAtom(Atom atom);

// Calls that other threads hand to the main thread and wait for. The main thread runs
// Run() until Quit(); a call made on the main thread itself runs at once.
class SyncQueue {
public:
    static SyncQueue& Instance();

    // Runs the call on the main thread and waits; an exception of the call is rethrown here.
    // After Quit() calls run in the calling thread, still one at a time.
    void Synchronize(const std::function<void()>& call);
    // The main thread's loop. Returns after Quit(), also after one made before it began.
    void Run();
    void Quit();
    // Runs what is queued now, for a main thread that has its own loop (tests).
    void ProcessPending();
    bool IsMainThread() const;
    void SetMainThread();  // the thread that calls Run or ProcessPending
    size_t Pending();

private:
    SyncQueue() = default;
    struct Call;
    void Execute(Call& call);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Call>> calls_;
    std::recursive_mutex exec_mutex_;  // one synchronised call at a time, also after Quit
    bool running_ = false;
    bool quit_ = false;                     // the loop ends; calls run in their caller
    bool quit_pending_ = false;             // a Quit no loop has ended on yet
    std::atomic<ThreadId> main_thread_{0};  // written under mutex_; IsMainThread reads it from any thread
};

inline void Synchronize(const std::function<void()>& call) { SyncQueue::Instance().Synchronize(call); }

}  // namespace orvix
