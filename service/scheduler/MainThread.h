// The scheduler thread. It owns the main data module with its two connections, the schedule
// and the running workers; it reloads the task list, starts tasks when due or when a client
// asks, watches their time limits, stops and kills them, answers pings, and at the end stops
// all workers. Other threads talk to it only through thread messages (SchedulerMessage in
// service/module/TaskTypes.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages/Messages.h"
#include "platform/rtl/Clock.h"
#include "platform/service/EventLog.h"
#include "service/config/Config.h"
#include "service/module/DbWatchdog.h"
#include "service/module/KeptEnds.h"
#include "service/scheduler/Lista.h"
#include "service/scheduler/ListaZadan.h"

namespace orvix {

class TService1;
class TdmMain;
class TServiceClaim;
class TClaimWatch;
struct ServiceClaimSeen;

struct SchedulerOptions {
    std::shared_ptr<TClock> clock;  // empty: the system clock
    // How workers are made; empty: thWokerBase::Create (tests put in one that fails).
    std::function<std::shared_ptr<thWokerBase>(thWokerBase::Params)> make_worker;
    // Called once when this service gives way to one that claimed its computer name on the
    // database first; the service host ends the process with a failure code.
    std::function<void()> refused;
    // Called once when this service, whose claim was lost, finds that another service holds its
    // computer name now: it has stopped its work, and the service host ends the process with
    // kGaveWayExitCode.
    std::function<void()> gave_way;
};

// The exit code of a service that gave way to another that took its computer name while it was cut
// off from the database. Its unit starts it again, and that start is refused (exit code 1) while the
// other lives.
inline constexpr int kGaveWayExitCode = 69;

// One scan of the schedule at now: a due task inside its 20-second tolerance gets its
// planned run and a start request, a later one is skipped; either way its next run moves
// on. A due reload marker asks for a reload. Items are visited by wait count (as text), the
// highest first.
void ScanSchedule(TLista& schedule, TDateTime now,
                  const std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>& post);

class ThMainThread {
public:
    // Starts running at once.
    ThMainThread(TConfig config, LogCallbackFn log, SchedulerOptions options = {});
    ~ThMainThread();  // joins; only call after the thread has ended

    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // True when the thread ended within the time.
    bool WaitFor(int timeout_ms);
    ThreadId Id() const { return thread_id_.load(); }
    // Waits until the thread has its id and queue (tests post to it).
    bool WaitStarted(int timeout_ms);

    // Writes to the event log through a synchronised call on the main thread.
    void Log(const std::string& text, EventType kind);
    bool DebugEnabled() const;
    void DebugLine(const std::string& text);

    // Observers for tests and the demo.
    int LoadCount() const { return load_count_.load(); }
    int TaskCount() const { return task_count_.load(); }
    // Waits until `passes` more passes of the loop (queued messages handled, schedule scanned,
    // time limits checked) have ended after the call; false at the timeout or when the thread
    // ended first. After two, every message posted before the call has been handled and the
    // schedule has been scanned with the clock as it was at the call. Tests wait for passes to
    // know that something did not happen.
    bool WaitPasses(int passes, int timeout_ms);
    size_t RunningWorkers() { return zadania_.Count(); }
    // Whether the scheduler still counts a run of the task as going (a new start is refused).
    bool TaskRunning(int task_id) { return zadania_.IsRunning(task_id); }
    // This service gave way to another with its computer name on the database.
    bool Refused() const { return refused_.load(); }
    // Ends of runs kept while the database does not answer.
    size_t KeptEnds() const { return kept_count_.load(); }
    // The window of the running worker of that task, 0 when it has none.
    HWND WorkerWindow(int task_id);

private:
    void Execute();
    void Pass(MessageQueue& queue, ThreadMessage* pending);
    void PassEnded();
    void Dispatch(const ThreadMessage& msg);
    // One message taken from the queue: a window's message in the scheduler's range goes on
    // to the worker thread, any other runs the window's procedure here.
    void Deliver(const ThreadMessage& msg);
    void CheckTimeLimits(TDateTime now);
    // Notices event registrations the server dropped and registers them again once it answers.
    void WatchEvents();
    // Each step of a pass that may wait for the database gets the watchdog's bound; a step it had
    // to break is logged when the scheduler is back.
    void ArmWatchdog();
    void ReportWatchdog();
    // What the final stop cancels a worker's running statements with: a statement on dm_main_.
    std::function<void(int64_t attachment_id)> StatementCanceller();
    bool Polacz();
    int PobierzZadania(TLista& schedule);
    void WczytajListe(bool write_log);
    // Whether another live service runs on this database with this computer name, asked until the
    // start has its answer: one that claimed the name first makes this one give way (logged, no task
    // loaded or closed, options.refused told); claims of services that are gone are cleared. While a
    // claim is watched (kWatching) or the claim cannot be made or read (kUnknown) no task is loaded and
    // the start asks again later.
    enum class Claim { kAlone, kRefused, kUnknown, kWatching };
    Claim CheckClaim();
    Claim RefuseStart(const ServiceClaimSeen& other, const AnsiString& why);
    // The claim was lost and another service holds the name now: no task starts any more, the runs'
    // workers are abandoned (their programs end with them, they write nothing), the ends kept are
    // dropped, and options.gave_way is told.
    void GiveWay();
    // Ends the programs that runs of service processes that died left running (recorded in DIR).
    void EndProgramsOfDeadServices();
    // Closes the runs an earlier process of this service left in the running state.
    void CloseInterruptedRuns();
    // Releases the record locks such a process left, each with a ZWLOG row for its task.
    void ReleaseLocksOfDeadRuns();
    void Uruchom(int task_id, bool from_event);
    bool MoznaUruchomic(const TListItem& item, bool from_event, AnsiString& refusal);
    void Zakoncz(uintptr_t task_worker, int result);
    void LogThreadExceptionMessage(const ThreadMessage& msg);
    void Ping(int number);
    // A stop request (kWmStopTask): the first asks the task's worker to stop, the next ends it
    // by force and closes its run; grace is 0 for a client's request.
    void Kill(int task_id, int grace);
    // The steps of Kill.
    struct KilledRun {
        int lock_id = 0;        // the record lock the module held
        TDateTime started = 0;  // the run's start
        AnsiString text;        // start and time limit, for the log row and the notification
    };
    std::shared_ptr<thWokerBase> FindLiveWorker(int task_id);  // with the task list locked
    void AskToStop(thWokerBase& worker);
    KilledRun DescribeKilledRun(thWokerBase& worker);
    void AbandonWorker(thWokerBase& worker);
    void CloseKilledRun(int task_id, int grace, const KilledRun& run);
    void CloseImportProgram(thWokerBase& worker, int task_id, int step);
    void LogKillImportError(int task_id, int step, const std::exception& e);
    void ForgetKilledWorker(const thWokerBase& worker);
    void Powiadom(const TListItem& item, const AnsiString& info, const AnsiString& warnings, const AnsiString& errors);

    // The writes that close one run, in order (KeptEnds.h). While the database is away they are kept,
    // written down in the working folder, and written once it answers again, each once; the log tells
    // both.
    // Queues the writes behind those kept already and writes what it can now.
    void WriteEnd(TKeptEnd end);
    // True when nothing is kept any more.
    bool WriteKeptEnds();
    // Every use of the scheduler's connection makes sure of it first: a connection lost (a server
    // restart, its attachment deleted, the disconnect after an import's kill) is made anew. False
    // while the database does not answer.
    bool ReconnectFirst();
    // One write of a kept end on the scheduler's connection; false when its run no longer takes it.
    bool ApplyKeptWrite(const TEndWrite& write);
    // Drops the front end, whose write `refused` the run no longer takes, and the ends of the same
    // run kept behind it, with one line in the log.
    void DropEndsOfClosedRun(const TEndWrite& refused);
    // Whether a write a process that died had under way when it died was made: only a ZWLOG row can
    // be told; a state is made again, a notice or an event not, so that none goes out twice.
    bool MadeAlready(const TEndWrite& write);
    // Logs a write of the end the database refused, as the handler that made the end logs its errors.
    void LogEndFailure(const TKeptEnd& end, const std::exception& e, int step);
    // After the final stop of the workers: the ends they reported.
    void WriteEndsAtStop(MessageQueue& queue, const ThreadMessage* pending,
                         std::chrono::steady_clock::time_point stop_began);
    // Writes down the kept ends not written down yet.
    void RecordKeptEnds();
    void SaveRecord(TKeptEnd& end);
    // The ends that processes of this service that died had kept go first, in their order.
    void WriteEndsOfDeadProcesses();
    // The internal messages of Powiadom, as writes.
    std::vector<TEndWrite> Notices(const TListItem& item, const AnsiString& info, const AnsiString& warnings,
                                   const AnsiString& errors);
    AnsiString RunName(int task_id);
    // When a step that needs the database is tried again after a failure that began at `attempt`:
    // a second later, or as long as the watchdog's bound when the attempt took longer than that.
    std::chrono::steady_clock::time_point NextAttempt(std::chrono::steady_clock::time_point attempt) const;
    void RefusalLog(int task_id, const AnsiString& text, int kind);
    TWorkerContext WorkerContext() const;
    TDateTime Now() const { return clock_->Now(); }

    TConfig config_;
    LogCallbackFn log_;
    std::shared_ptr<TClock> clock_;
    std::function<std::shared_ptr<thWokerBase>(thWokerBase::Params)> make_worker_;
    std::function<void()> refused_callback_;
    TListaZadan zadania_;
    TLista lista_;
    std::shared_ptr<const TTableList> tables_;
    std::shared_ptr<TListaCache> uidl_cache_;
    std::unique_ptr<TdmMain> dm_main_;
    std::unique_ptr<DbWatchdog> watchdog_;  // over dm_main_'s connections, ends before it
    std::unique_ptr<TServiceClaim> claim_;  // this process's claim on its computer name
    std::unique_ptr<TClaimWatch> claim_watch_;
    bool claim_checked_ = false;
    // The start's claim check is asked again at claim_retry_at_: a second later while a claim is
    // watched, after 1, 2, 4 ... 60 s while the claim cannot be made or read.
    bool claim_waiting_ = false;
    bool claim_retry_posted_ = false;
    int claim_failures_ = 0;
    bool watching_told_ = false;
    std::chrono::steady_clock::time_point claim_retry_at_{};
    std::function<void()> gave_way_callback_;
    std::atomic<bool> gave_way_pending_{false};  // told by the claim's keeper
    bool gave_way_ = false;
    std::vector<std::shared_ptr<thWokerBase>> given_up_;  // the runs abandoned then
    std::mutex gave_way_mutex_;
    AnsiString gave_way_holder_;
    TDateTime last_load_ = 0;
    // A reload that failed past its connection is tried again after a pause that grows.
    int reload_failures_ = 0;
    std::chrono::steady_clock::time_point reload_retry_at_{};
    bool interrupted_runs_closed_ = false;
    std::atomic<bool> refused_{false};
    // Lost event registrations: retried in real time, whatever the schedule's clock says.
    bool events_lost_ = false;
    bool events_retry_failed_ = false;
    std::chrono::steady_clock::time_point events_retry_at_{};
    std::chrono::steady_clock::time_point events_check_at_{};
    std::deque<TKeptEnd> kept_ends_;
    // Runs (task, start) found closed by another: what of their ends comes later is dropped too.
    std::deque<std::pair<int, TDateTime>> closed_runs_;
    bool reconnect_failed_ = false;
    bool stopping_ = false;  // the loop has ended
    std::chrono::steady_clock::time_point kept_retry_at_{};

    std::atomic<int> load_count_{0};
    std::atomic<int> task_count_{0};
    std::atomic<size_t> kept_count_{0};
    std::atomic<bool> terminated_{false};
    // When the stop was first asked for (the steady clock's count): the service's wait counts from then.
    std::atomic<std::chrono::steady_clock::rep> stop_asked_{0};
    std::atomic<ThreadId> thread_id_{0};
    std::mutex done_mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool started_ = false;
    uint64_t passes_ = 0;
    std::thread thread_;
};

}  // namespace orvix
