// TListaZadan: the scheduler's running workers and the set of task ids that count as
// running. Every operation holds the list's own lock; the final stop runs on the main thread
// while the scheduler thread waits for it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "service/module/ListaCache.h"
#include "service/module/WorkerThread.h"
#include "service/scheduler/Lista.h"

namespace orvix {

// What every worker of one scheduler is created with.
struct TWorkerContext {
    ThreadId scheduler = 0;
    TConfig config;
    LogCallbackFn log;
    std::shared_ptr<const TTableList> tables;
    std::shared_ptr<TClock> clock;
    std::shared_ptr<TListaCache> uidl_cache;  // the message-id cache all workers share
    // How a worker is made; empty: thWokerBase::Create. Tests put in one that fails.
    std::function<std::shared_ptr<thWokerBase>(thWokerBase::Params)> make_worker;
};

class TListaZadan {
public:
    static constexpr int kStartRefusedRunning = 0;
    static constexpr int kStartRefusedType = 1;
    static constexpr int kStartCreated = 2;

    explicit TListaZadan(LogCallbackFn log) : log_(std::move(log)) {}
    ~TListaZadan();

    // 0: the task runs already (or the item is missing), 1: another task of its type runs
    // (blocking_name names it), 2: a suspended worker was created (created points to it).
    // A worker that cannot be created raises, and its task id leaves the running set again.
    int StartWorker(int task_id, TLista& schedule, const TWorkerContext& context, AnsiString& blocking_name,
                    std::shared_ptr<thWokerBase>* created = nullptr);
    // The first of the ids (in their order) in the running set.
    bool FindRunning(const std::vector<int>& ids, int& task_id);
    bool IsRunning(int task_id);
    // Removes that worker (waiting for its thread) and its task id from the running set.
    bool Remove(uint32_t serial);
    // Creates the window of an import or export worker on the calling thread, then starts it.
    bool ResumeWorker(uint32_t serial);
    // Posts the message to the thread of every worker whose window it is; false when none.
    bool PostToWorker(HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // Asks all to stop and cancels their running statements with cancel_running (given a
    // worker's attachment; see thWokerBase::CancelWork), waits up to timeout_ms, gives each 20 ms
    // more and forcibly ends the rest with "Timeout podczas zatrzymywania wątku ", which leave the
    // list. Those that ended stay in it until their end is handled (Remove). Runs on the main
    // thread.
    void StopAll(int timeout_ms, const std::function<void(int64_t attachment_id)>& cancel_running);

    std::recursive_mutex& Lock() { return mutex_; }
    // Under Lock().
    std::vector<std::shared_ptr<thWokerBase>>& Workers() { return workers_; }
    std::shared_ptr<thWokerBase> Find(uint32_t serial);
    // Drops a forcibly ended worker from the list and its id from the running set.
    void Forget(uint32_t serial);
    size_t Count();

private:
    void Log(const AnsiString& text, EventType kind);
    static void DropWindow(thWokerBase& worker);

    std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<thWokerBase>> workers_;
    std::set<int> running_;
    LogCallbackFn log_;
};

}  // namespace orvix
