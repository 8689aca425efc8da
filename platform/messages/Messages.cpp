/*
 * Carries messages, short texts and calls between the threads of one process. A posted message
 * goes into its receiver's queue, found by thread number or through a window's owner; the receiver
 * takes it out and, for a window, passes it to DispatchMessage, which runs the procedure on the
 * owner thread. Atoms are a separate, mutex-guarded table of counted texts. SyncQueue holds calls
 * for the main thread: the caller queues one and sleeps until Run or ProcessPending has run it, or
 * runs it itself when there is no main loop to wait for.
 */
#include "platform/messages/Messages.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <iterator>
#include <map>
#include <unordered_map>

namespace orvix {

// Numbers are given out from 1 on a thread's first call, which leaves 0 free to mean "no thread"
// in WindowThread and in main_thread_.
ThreadId CurrentThreadId() {
    static std::atomic<ThreadId> next{1};
    thread_local ThreadId id = next.fetch_add(1);
    return id;
}

void MessageQueue::Post(const ThreadMessage& msg) {
    {
        // The lock ends before the notify, so the woken reader does not run straight into a held
        // mutex.
        std::lock_guard lock(mutex_);
        messages_.push_back(msg);
    }
    cv_.notify_one();
}

bool MessageQueue::TryGet(ThreadMessage& out) {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return false;
    out = messages_.front();
    messages_.pop_front();
    return true;
}

bool MessageQueue::Wait(ThreadMessage& out, int timeout_ms) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping and after each wake-up, so a message already queued
    // returns at once and a spurious wake-up does not count as one. On time-out out is left
    // untouched.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !messages_.empty(); })) return false;
    out = messages_.front();
    messages_.pop_front();
    return true;
}

size_t MessageQueue::Size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

namespace {

struct QueueRegistry {
    std::mutex mutex;
    std::unordered_map<ThreadId, std::shared_ptr<MessageQueue>> queues;
};

QueueRegistry& Registry() {
    static QueueRegistry* registry = new QueueRegistry;  // outlives every thread's exit
    return *registry;
}

struct Window {
    ThreadId owner = 0;
    std::shared_ptr<const WindowProc> proc;
};

struct WindowRegistry {
    std::mutex mutex;
    std::unordered_map<HWND, Window> windows;
    HWND next = 0x10000;  // far from small integers a caller might mistake for a handle
};

WindowRegistry& Windows() {
    static WindowRegistry* registry = new WindowRegistry;  // outlives every thread's exit
    return *registry;
}

void DropWindowsOf(ThreadId owner) {
    auto& registry = Windows();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.windows.begin(); it != registry.windows.end();)
        it = it->second.owner == owner ? registry.windows.erase(it) : std::next(it);
}

// Ties a queue's registration to its thread: built by the first CurrentThreadQueue call, destroyed
// at thread exit. The two registry locks are taken one after the other, never nested.
struct ThreadQueueHolder {
    ThreadId id;
    std::shared_ptr<MessageQueue> queue;
    ThreadQueueHolder() : id(CurrentThreadId()), queue(std::make_shared<MessageQueue>()) {
        std::lock_guard lock(Registry().mutex);
        Registry().queues[id] = queue;
    }
    ~ThreadQueueHolder() {
        DropWindowsOf(id);
        std::lock_guard lock(Registry().mutex);
        Registry().queues.erase(id);
    }
};

bool PostToThread(ThreadId thread, const ThreadMessage& msg) {
    std::shared_ptr<MessageQueue> queue;
    {
        std::lock_guard lock(Registry().mutex);
        auto it = Registry().queues.find(thread);
        if (it == Registry().queues.end()) return false;
        // The copied pointer keeps the queue alive for the Post below, even if its thread ends
        // once the registry lock is released.
        queue = it->second;
    }
    queue->Post(msg);
    return true;
}

}  // namespace

MessageQueue& CurrentThreadQueue() {
    thread_local ThreadQueueHolder holder;
    return *holder.queue;
}

bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return PostToThread(thread, {message, wparam, lparam, 0});
}

HWND CreateWindow(WindowProc proc) {
    CurrentThreadQueue();  // the owner's queue must exist before anything is posted to it
    auto& registry = Windows();
    std::lock_guard lock(registry.mutex);
    HWND handle = ++registry.next;
    // The procedure is held by shared pointer so that DispatchMessage can keep it alive while it
    // runs, even if it destroys its own window.
    registry.windows[handle] = {CurrentThreadId(), std::make_shared<const WindowProc>(std::move(proc))};
    return handle;
}

bool DestroyWindow(HWND window) {
    auto& registry = Windows();
    std::lock_guard lock(registry.mutex);
    return registry.windows.erase(window) != 0;
}

bool IsWindow(HWND window) { return WindowThread(window) != 0; }

ThreadId WindowThread(HWND window) {
    auto& registry = Windows();
    std::lock_guard lock(registry.mutex);
    auto it = registry.windows.find(window);
    return it == registry.windows.end() ? 0 : it->second.owner;
}

bool PostMessage(HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The window may vanish between this lookup and delivery; DispatchMessage therefore looks the
    // handle up again.
    ThreadId owner = WindowThread(window);
    return owner != 0 && PostToThread(owner, {message, wparam, lparam, window});
}

bool DispatchMessage(const ThreadMessage& msg, intptr_t* result) {
    std::shared_ptr<const WindowProc> proc;
    {
        auto& registry = Windows();
        std::lock_guard lock(registry.mutex);
        auto it = registry.windows.find(msg.hwnd);
        if (it == registry.windows.end() || it->second.owner != CurrentThreadId()) return false;
        proc = it->second.proc;
    }
    // Outside the lock: the procedure may post, create or destroy windows.
    WindowMessage call{msg.hwnd, msg.message, msg.wparam, msg.lparam, 0};
    // A window with an empty procedure still counts as dispatched, with result 0.
    if (*proc) (*proc)(call);
    if (result) *result = call.result;
    return true;
}

namespace {

constexpr Atom kFirstAtom = 0xC000;
constexpr size_t kMaxAtomLength = 255;

std::string FoldCase(const std::string& text) {
    std::string out = text;
    // The cast matters: tolower is undefined for negative values other than EOF, which a plain
    // char above 0x7F can give.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct AtomEntry {
    std::string text;
    int refs = 0;
};

struct AtomTable {
    std::mutex mutex;
    std::map<Atom, AtomEntry> by_atom;
    std::unordered_map<std::string, Atom> by_text;
};

AtomTable& Atoms() {
    static AtomTable* table = new AtomTable;
    return *table;
}

}  // namespace

// Adding "Task" and then "TASK" returns the same atom with refs 2, and its name stays "Task". The
// text is cut before the key is made, so texts that agree in their first 255 bytes share an atom.
Atom GlobalAddAtom(const std::string& text_in) {
    if (text_in.empty()) return 0;
    std::string text = text_in.substr(0, kMaxAtomLength);
    auto& table = Atoms();
    std::lock_guard lock(table.mutex);
    std::string key = FoldCase(text);
    if (auto it = table.by_text.find(key); it != table.by_text.end()) {
        ++table.by_atom[it->second].refs;
        return it->second;
    }
    // The lowest free number from 0xC000 to 0xFFFF is taken, 16384 in all, so a deleted atom's
    // number can come back for another text. The counter is 32 bits wide because a 16-bit one
    // would wrap to 0 after 0xFFFF and never end the loop.
    for (uint32_t candidate = kFirstAtom; candidate <= 0xFFFF; ++candidate) {
        auto atom = static_cast<Atom>(candidate);
        if (table.by_atom.count(atom) == 0) {
            table.by_atom[atom] = {text, 1};
            table.by_text[key] = atom;
            return atom;
        }
    }
    return 0;
}

std::string GlobalGetAtomName(Atom atom, size_t max_len) {
    auto& table = Atoms();
    std::lock_guard lock(table.mutex);
    auto it = table.by_atom.find(atom);
    if (it == table.by_atom.end()) return {};
    return it->second.text.substr(0, max_len);
}

bool GlobalDeleteAtom(Atom atom) {
    auto& table = Atoms();
    std::lock_guard lock(table.mutex);
    auto it = table.by_atom.find(atom);
    if (it == table.by_atom.end()) return false;
    if (--it->second.refs <= 0) {
        // The text key goes first, since it is rebuilt from the entry that the next line destroys.
        table.by_text.erase(FoldCase(it->second.text));
        table.by_atom.erase(it);
    }
    return true;
}

struct SyncQueue::Call {
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;
};

SyncQueue& SyncQueue::Instance() {
    static SyncQueue* queue = new SyncQueue;  // threads may still synchronise during exit
    return *queue;
}

void SyncQueue::SetMainThread() {
    std::lock_guard lock(mutex_);
    main_thread_ = CurrentThreadId();
    // quit_pending_ is left alone, so a Quit made before this call still ends the next Run.
    quit_ = false;
}

size_t SyncQueue::Pending() {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

bool SyncQueue::IsMainThread() const { return main_thread_ != 0 && main_thread_ == CurrentThreadId(); }

void SyncQueue::Execute(Call& call) {
    // The mutex is recursive because a call may itself synchronise on the same thread, which
    // brings it back here.
    std::lock_guard exec(exec_mutex_);
    try {
        call.fn();
    } catch (...) {
        // The exception is kept for the caller, so it does not unwind the main thread's loop.
        call.error = std::current_exception();
    }
}

void SyncQueue::Synchronize(const std::function<void()>& fn) {
    auto call = std::make_shared<Call>();
    call->fn = fn;
    bool direct;
    {
        std::lock_guard lock(mutex_);
        direct = quit_ || main_thread_ == 0 || main_thread_ == CurrentThreadId();
        if (!direct) calls_.push_back(call);
    }
    if (direct) {
        Execute(*call);
    } else {
        cv_.notify_all();
        std::unique_lock lock(mutex_);
        // While Run is active a quit alone does not release the caller, because Run still empties
        // the queue before it ends.
        cv_.wait(lock, [&] { return call->done || (quit_ && !running_); });
        if (!call->done) {
            // The main loop ended before it took the call: run it here instead of waiting forever.
            for (auto it = calls_.begin(); it != calls_.end(); ++it)
                if (*it == call) {
                    calls_.erase(it);
                    break;
                }
            // The call may use this queue again, and mutex_ is not recursive.
            lock.unlock();
            Execute(*call);
        }
    }
    if (call->error) std::rethrow_exception(call->error);
}

void SyncQueue::ProcessPending() {
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard lock(mutex_);
            if (main_thread_ == 0) main_thread_ = CurrentThreadId();
            if (calls_.empty()) return;
            call = calls_.front();
            calls_.pop_front();
        }
        Execute(*call);
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the caller cannot test done, miss the change and then
            // sleep through the notify. It also makes error, written earlier, visible to the
            // caller.
            call->done = true;
        }
        // Callers and the main loop sleep on the same condition variable; waking just one could
        // pick the wrong thread.
        cv_.notify_all();
    }
}

void SyncQueue::Run() {
    {
        std::lock_guard lock(mutex_);
        main_thread_ = CurrentThreadId();
        running_ = true;
        // A quit that came before this loop began (a stop right at start) ends it at once; the
        // one that ended an earlier loop does not.
        quit_ = quit_pending_;
    }
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return quit_ || !calls_.empty(); });
            // Calls queued before the quit are still run here. Once quit_ is set Synchronize
            // queues nothing more, so an empty queue is final.
            if (calls_.empty() && quit_) break;
        }
        ProcessPending();
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        quit_pending_ = false;
    }
    cv_.notify_all();
}

void SyncQueue::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        quit_pending_ = true;
    }
    cv_.notify_all();
}

}  // namespace orvix
