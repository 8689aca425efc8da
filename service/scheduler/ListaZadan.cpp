/*
 * Starts, tracks, resumes and ends the worker threads that run scheduled tasks. workers_ owns the
 * worker objects, while running_ holds the task ids that block a new start; one recursive lock
 * guards both, so methods can call each other while holding it. StartWorker reserves the id and
 * makes the worker, ResumeWorker lets it run, and Remove joins its thread and releases the id
 * through Forget. At shutdown StopAll asks the workers to stop, cancels their statements and
 * abandons those that overrun; the others still need Remove.
 */
#include "service/scheduler/ListaZadan.h"

#include <chrono>
#include <thread>

#include "platform/rtl/Exception.h"
#include "platform/service/EventLog.h"

namespace orvix {

TListaZadan::~TListaZadan() {
    // Whatever is left was stopped already; forcibly end what still runs so no thread
    // outlives the objects it was handed.
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) {
        DropWindow(*worker);
        if (!worker->Ended())
            worker->Abandon();
        else
            worker->Join();
    }
    workers_.clear();
    running_.clear();
}

void TListaZadan::Log(const AnsiString& text, EventType kind) {
    if (!log_) return;
    Synchronize([&] { log_(text, kind); });
}

// The checks and the reservation of the id happen under one lock, so two threads starting the same
// task cannot both pass: the insert into running_ succeeds for just one of them.
int TListaZadan::StartWorker(int task_id, TLista& schedule, const TWorkerContext& context, AnsiString& blocking_name,
                             std::shared_ptr<thWokerBase>* created) {
    std::lock_guard lock(mutex_);
    TListItem* item = nullptr;
    try {
        blocking_name.clear();
        auto& items = schedule.Items();
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (it->kind == kItemTask && it->task_id == task_id) {
                // A pointer into the schedule instead of FindTask's copy, because wait_count is
                // changed in place. The schedule must not grow or be cleared until the parameters
                // below are filled in.
                item = &*it;
                break;
            }
        if (!item) return kStartRefusedRunning;
        if (item->exclusivity_group == 2) {
            // Say tasks 5 and 7 are both imports and 5 runs: the start of 7 is refused, its
            // wait_count goes up by one and blocking_name gets the name of 5. The task's own id is
            // left out here, as the insert below catches it.
            for (const auto& other : items)
                if (other.kind == kItemTask && other.task_id != task_id && other.task_type == item->task_type &&
                    running_.count(other.task_id) != 0) {
                    ++item->wait_count;
                    blocking_name = other.name;
                    return kStartRefusedType;
                }
        }
        if (!running_.insert(task_id).second) return kStartRefusedRunning;
    } catch (const std::exception&) {
        LogSwallowed("TListaZadan.StartWorker(" + std::to_string(task_id) + ")");
        return kStartRefusedRunning;
    }
    if (item->exclusivity_group == 2) item->wait_count = 0;

    try {
        thWokerBase::Params params;
        params.log = context.log;
        params.config = context.config;
        params.scheduler = context.scheduler;
        params.IdZadania = item->task_id;
        params.Opcje = item->options;
        params.POWIADAMIANIE = item->notifications;
        params.TYP = item->task_type;
        params.name = item->name;
        params.PARAMETRY = item->parameters;
        params.tables = context.tables;
        params.TIMEOUT = item->time_limit;
        params.clock = context.clock;
        params.next_task = item->next_task;
        auto worker =
            context.make_worker ? context.make_worker(std::move(params)) : thWokerBase::Create(std::move(params));
        worker->SetUidlList(context.uidl_cache);
        workers_.push_back(worker);
        if (created) *created = worker;
        return kStartCreated;
    } catch (...) {
        // No worker runs the task: its id must not stay in the running set, or every later
        // start would be refused as "already running" until the service restarts. The caller
        // reports the error itself.
        running_.erase(task_id);
        throw;
    }
}

// With ids 9, 4 and both running, 9 is reported. task_id keeps its old value when none runs.
bool TListaZadan::FindRunning(const std::vector<int>& ids, int& task_id) {
    std::lock_guard lock(mutex_);
    for (int id : ids)
        if (running_.count(id) != 0) {
            task_id = id;
            return true;
        }
    return false;
}

bool TListaZadan::IsRunning(int task_id) {
    std::lock_guard lock(mutex_);
    return running_.count(task_id) != 0;
}

std::shared_ptr<thWokerBase> TListaZadan::Find(uint32_t serial) {
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_)
        if (worker->Serial() == serial) return worker;
    return nullptr;
}

size_t TListaZadan::Count() {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void TListaZadan::Forget(uint32_t serial) {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end(); ++it)
        if ((*it)->Serial() == serial) {
            DropWindow(**it);
            int task_id = (*it)->IdZadania();
            workers_.erase(it);
            bool other = false;
            // The id stays reserved while another listed worker carries it, so dropping one worker
            // does not open the way for a further start.
            for (auto& w : workers_) other = other || w->IdZadania() == task_id;
            if (!other) running_.erase(task_id);
            return;
        }
}

bool TListaZadan::Remove(uint32_t serial) {
    std::lock_guard lock(mutex_);
    auto it = workers_.begin();
    for (; it != workers_.end(); ++it)
        if ((*it)->Serial() == serial) break;
    if (it == workers_.end()) return false;
    std::shared_ptr<thWokerBase> worker = *it;
    int task_id = worker->IdZadania();
    int step = 4;
    try {
        DropWindow(*worker);
        step = 6;
        worker->Join();
    } catch (const std::exception& e) {
        Log("TListaZadan.Remove(" + std::to_string(task_id) + ") (Krok=" + std::to_string(step) + ")  \r\n" +
                ExceptionText(e),
            EventType::Error);
    }
    // Reached after a failed window drop or join too; otherwise the id would stay reserved and the
    // task could not start again.
    Forget(serial);
    return true;
}

void TListaZadan::DropWindow(thWokerBase& worker) {
    HWND window = worker.WorkerHandle();
    if (window == 0) return;
    // Cleared before the window goes, so PostToWorker cannot match a dead handle and a second
    // call, as from Forget after Remove, does nothing.
    worker.SetWorkerHandle(0);
    DestroyWindow(window);
}

bool TListaZadan::ResumeWorker(uint32_t serial) {
    std::lock_guard lock(mutex_);
    auto worker = Find(serial);
    if (!worker) return false;
    // The window is made before Resume, so the worker has its handle from its first step. The zero
    // test keeps a repeated call from making a second window.
    if ((worker->TYP() == kTypImport || worker->TYP() == kTypEksport) && worker->WorkerHandle() == 0) {
        // Weak: the list owns the worker; the window goes before the worker does.
        std::weak_ptr<thWokerBase> owner = worker;
        worker->SetWorkerHandle(CreateWindow([owner](WindowMessage& msg) {
            if (auto w = owner.lock()) w->WindowProcedure(msg);
        }));
    }
    worker->Resume();
    return true;
}

bool TListaZadan::PostToWorker(HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Workers without a window have handle 0, so a zero argument would match them all.
    if (window == 0) return false;
    std::lock_guard lock(mutex_);
    bool posted = false;
    // The post stands left of the ||, so an earlier success does not short-circuit the later ones.
    for (auto& worker : workers_)
        if (worker->WorkerHandle() == window)
            posted = PostThreadMessage(worker->ThreadIdNumber(), message, wparam, lparam) || posted;
    return posted;
}

void TListaZadan::StopAll(int timeout_ms, const std::function<void(int64_t attachment_id)>& cancel_running) {
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) {
        DropWindow(*worker);
        worker->Terminate();
    }
    // A module notices the stop flag only between its statements: the running ones are
    // cancelled, so that each run ends in time to write its stop row and state. A statement
    // that began right after the cancel is caught by the next one.
    constexpr auto kCancelEvery = std::chrono::milliseconds(200);
    // Set to now so that the first pass cancels at once; with a timeout of 1000 ms further rounds
    // follow at about 200, 400, 600 and 800 ms. The deadline is tested first, so a timeout of 0
    // cancels nothing.
    auto next_cancel = std::chrono::steady_clock::now();
    // Synchronised calls of the workers (their event-log lines) run here meanwhile: this is
    // the main thread they wait for.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    SyncQueue& sync = SyncQueue::Instance();
    for (;;) {
        bool all = true;
        for (auto& worker : workers_) all = all && worker->Ended();
        if (all || std::chrono::steady_clock::now() >= deadline) break;
        if (std::chrono::steady_clock::now() >= next_cancel) {
            for (auto& worker : workers_)
                if (!worker->Ended()) worker->CancelWork(cancel_running);
            next_cancel = std::chrono::steady_clock::now() + kCancelEvery;
        }
        if (sync.IsMainThread()) sync.ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<uint32_t> abandoned;
    for (auto it = workers_.rbegin(); it != workers_.rend(); ++it) {
        auto& worker = *it;
        if (!worker->WaitFor(20)) {
            Log(std::string("Timeout podczas zatrzymywania wątku "_w) + worker->Name(), EventType::Error);
            worker->Abandon();
            abandoned.push_back(worker->Serial());
        } else {
            worker->Join();
        }
    }
    // Done after the loop because Forget erases from workers_, which would invalidate the iterator
    // in use there.
    for (uint32_t serial : abandoned) Forget(serial);
}

}  // namespace orvix
