// thWokerBase: the thread of one task run. The scheduler creates it suspended, marks the task
// started and resumes it; the thread creates the task module for the task's TYP, connects it,
// runs it, reports the result (ZWLOG row, task state, internal messages) and always ends by
// posting kWmWorkerEnded to the scheduler.
//
// A forced end does not exist for threads here: Abandon() sets the stop flag, marks the worker
// abandoned (its late reports are dropped), cancels the module's running statement and those of
// the connections its scripts opened themselves, lets the caller delete the module's attachments,
// kills the module's child process group and shuts its sockets. The thread then unwinds by itself;
// it holds the last reference to the object, which goes with it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/db/RunConnections.h"
#include "platform/messages/Messages.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/Config.h"
#include "service/module/KeptEnds.h"
#include "service/module/ModuleFactory.h"
#include "service/module/RunEnd.h"
#include "service/module/TaskTypes.h"

namespace orvix {

class TdmBase;
class TListaCache;
class TStringList;

using LogCallbackFn = std::function<void(const std::string& text, EventType kind)>;

// The end and error messages name the worker as well as the task: the task id in the low 32
// bits and the worker's serial number in the high 32 bits, so the end of one run can never
// free another run of the same task.
inline uintptr_t PackTaskWorker(int task_id, uint32_t serial) {
    return (static_cast<uintptr_t>(serial) << 32) | static_cast<uint32_t>(task_id);
}
inline int TaskIdOf(uintptr_t packed) { return static_cast<int>(static_cast<uint32_t>(packed & 0xFFFFFFFFu)); }
inline uint32_t WorkerSerialOf(uintptr_t packed) { return static_cast<uint32_t>(packed >> 32); }

class thWokerBase : public std::enable_shared_from_this<thWokerBase> {
public:
    static constexpr int kGraceSeconds = 20;

    struct Params {
        LogCallbackFn log;
        TConfig config;
        ThreadId scheduler = 0;
        int IdZadania = 0;
        int Opcje = 0;
        int POWIADAMIANIE = 0;
        TaskType TYP{};
        AnsiString name;  // without quotes
        AnsiString PARAMETRY;
        std::shared_ptr<const TTableList> tables;
        int TIMEOUT = 0;  // minutes
        std::shared_ptr<TClock> clock;
        int next_task = -1;  // IDNEXT: the follow-up a kept end starts
    };

    // Created suspended; Resume starts the thread.
    static std::shared_ptr<thWokerBase> Create(Params params);
    ~thWokerBase();
    thWokerBase(const thWokerBase&) = delete;
    thWokerBase& operator=(const thWokerBase&) = delete;

    // For the task module.
    void Start();
    void Stop();
    int IdZadania() const { return params_.IdZadania; }
    int Opcje() const { return params_.Opcje; }
    TaskType TYP() const { return params_.TYP; }
    int Timeout() const { return params_.TIMEOUT; }
    int Grace() const { return kGraceSeconds; }
    const AnsiString& PARAMETRY() const { return params_.PARAMETRY; }
    const AnsiString& Name() const { return quoted_name_; }  // in double quotes
    const TConfig& Config() const { return params_.config; }
    bool IsTerminating() const { return terminated_.load(); }
    // The stop request as a flag that blocking mail and socket calls watch.
    const std::atomic<bool>* StopFlag() const { return &terminated_; }
    TDateTime StartTime() const { return start_time_.load(); }
    TDateTime StopTime() const { return stop_time_.load(); }
    // The result a module returns when asked to stop: 4 once the time limit has passed since
    // Start, else 2.
    int StopResult() const;
    void AddInfo(const AnsiString& text, const AnsiString& separator = "\r\n");
    void AddWarning(const AnsiString& text, const AnsiString& separator = "\r\n");
    void AddError(const AnsiString& text, const AnsiString& separator = "\r\n");
    AnsiString Info() const;
    AnsiString Warnings() const;
    AnsiString Errors() const;
    // The event log through a synchronised call on the main thread; dropped once abandoned.
    void Log(const AnsiString& text, EventType kind);
    TClock& Clock() const { return *params_.clock; }
    ThreadId ThreadIdNumber() const { return thread_id_.load(); }
    // What a forced end must also stop: the module's child process group and sockets.
    void SetChildProcessGroup(pid_t group);
    void RegisterSocket(int fd);
    void UnregisterSocket(int fd);
    // The scheduler's message-id cache, shared by all its workers; the cache locks each call.
    // Without a cache the readers answer nothing and the writers raise.
    void SetUidlList(std::shared_ptr<TListaCache> cache);
    void PutUIDL(int mailbox_id, std::string_view uidl, int32_t flags);
    void PutUIDLList(int mailbox_id, const TStringList& list);
    int32_t GetUIDL(int mailbox_id, std::string_view uidl);
    bool LoadedUIDL(int mailbox_id);

    // For the scheduler.
    uint32_t Serial() const { return serial_; }
    // The window of an import or export worker, 0 for the others.
    HWND WorkerHandle() const { return worker_handle_.load(); }
    void SetWorkerHandle(HWND window) { worker_handle_ = window; }
    // The window's procedure: hands the message to the module while it exists.
    void WindowProcedure(WindowMessage& msg);
    // The module's outside program is closed from the scheduler's kill path.
    void CloseOutsideProgram(const AnsiString& caller);
    // Starts the thread; a thread that cannot be started raises EThread and the worker stays
    // suspended.
    void Resume();
    // The stop request: sets the stop flag and cancels what the connections the task's scripts
    // opened themselves are running (a record lock's wait, a long query), since a script sees
    // the flag only between its lines.
    void Terminate();
    // Cancels the statement the module runs while it does the task's work (the service's stop),
    // so that a long statement ends and the run still writes its stop row. Never during the
    // report of the run: the report waits while cancel_running runs. cancel_running gets the
    // module's attachment and cancels what runs there through another connection: a cancel sent
    // on the module's own connection can leave a statement the worker is just starting
    // unanswered, and the worker blocked for ever. The statements of the connections the task's
    // scripts opened themselves are cancelled on those connections.
    void CancelWork(const std::function<void(int64_t attachment_id)>& cancel_running);
    bool Ended() const;
    bool WaitFor(int timeout_ms) const;
    // Waits for the thread to end and joins it.
    void Join();
    // The forced end (see the header comment), in that order; drop_attachments runs right
    // after the cancel, so a statement that began too late for the cancel dies with its
    // attachment. Call on the thread that resumed the worker.
    void Abandon(const std::function<void()>& drop_attachments = {});
    bool Abandoned() const { return abandoned_.load(); }
    // A run has one end: the worker's own, decided when its work is over (its result, its error),
    // or the forced end of a kill. The first to claim it writes it; the other writes nothing. True
    // when the end is (now) the caller's.
    enum class EndBy { kWorker = 1, kKill = 2 };
    bool ClaimEnd(EndBy by);
    // The worker's own end is decided: it is written, or waits for the database.
    bool OwnEndDecided() const { return end_by_.load() == static_cast<int>(EndBy::kWorker); }
    int64_t ModuleConnectionId() const { return connection_id_.load(); }
    // The run's start as the scheduler wrote it (OSTATNISTART): what identifies the run in the
    // database. Set before the worker runs; 0 for a worker the scheduler did not start.
    void SetRunStart(TDateTime started) { run_start_ = started; }
    TDateTime RunStart() const { return run_start_.load(); }
    // A row that closes the run was written or is kept: what follows continues that end.
    bool ClosingWritten() const { return closing_written_.load(); }
    void MarkClosingWritten() { closing_written_ = true; }
    // The database showed the run closed by another (a later start that took it for interrupted):
    // nothing more of its end is written.
    bool RunClosedElsewhere() const { return run_closed_.load(); }
    // The end the database could not take (away on the run's connection and on a new one, or past
    // the bound on a write): the worker's result, then the scheduler's end of the run with the
    // follow-up's start, both written down in the working folder at once; the scheduler takes them
    // when the run has ended and writes them once the database answers.
    std::vector<TKeptEnd> TakeKeptEnd();
    // The run's end was kept by the worker, the scheduler's part with it.
    bool EndKept() const { return end_kept_.load(); }
    int ModuleLockId();
    int64_t ModuleReportConnectionId();

    // Worker threads that have not finished unwinding, abandoned ones included.
    static int LiveThreads();
    static bool WaitForAllThreads(int timeout_ms);

private:
    explicit thWokerBase(Params params);
    void Execute();
    // The steps of Execute.
    TModuleArgs ModuleArgs();
    AnsiString ExecuteErrorText(const std::exception& e, const std::string& mark) const;
    void ConnectWithRetry(TdmBase& module, std::string& mark);
    // Makes the module's attachment known to the kill path; false when the worker was abandoned
    // already (its run is closed: nothing more may be written).
    bool PublishConnection(TdmBase& module);
    int RunModule(TdmBase& module, std::string& mark);
    void FreeModule();
    void Report(TdmBase& module, int result);
    void WriteResult(int result, std::vector<TEndWrite>& writes);  // the ZWLOG row and the task state
    void WyslijWiadomosci(std::vector<TEndWrite>& writes);
    // The writes of the run's end, in order: each on the module's connection, on a new one when that
    // was lost, or else kept for the scheduler with all that follow it. A refusal of the database
    // itself raises; a run closed meanwhile by another takes nothing more (logged once). `between`
    // is told the index of the next write (the count at the end).
    void WriteEnd(TdmBase& module, const std::vector<TEndWrite>& writes,
                  const std::function<void(size_t next)>& between = {});
    enum class EndWriteOutcome { kWritten, kRunClosed, kNotAnswered };
    EndWriteOutcome TryEndWrite(TdmBase& module, const TEndWrite& write);
    // The run's kept ends: these writes, then the scheduler's end, both written down at once.
    void KeepEndWrites(std::vector<TEndWrite> writes);
    AnsiString RunName() const;
    void PostEnd(int result);
    void PostException(const AnsiString& text);
    AnsiString Summary() const;

    Params params_;
    AnsiString quoted_name_;
    uint32_t serial_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<int> end_by_{0};  // an EndBy once claimed
    std::atomic<TDateTime> start_time_{0};
    std::atomic<TDateTime> stop_time_{0};
    std::atomic<int64_t> connection_id_{-1};
    std::atomic<ThreadId> thread_id_{0};
    std::atomic<HWND> worker_handle_{0};
    std::shared_ptr<TListaCache> uidl_cache_;

    mutable std::mutex texts_mutex_;
    AnsiString info_, warnings_, errors_;

    std::atomic<TDateTime> run_start_{0};
    std::atomic<bool> closing_written_{false};
    std::atomic<bool> run_closed_{false};
    std::atomic<bool> end_kept_{false};
    int result_ = 1;  // the run's result once its report begins

    std::mutex kept_mutex_;
    std::vector<TKeptEnd> kept_;  // the worker's result, then the scheduler's end

    std::mutex module_mutex_;  // the scheduler reads the module's ids and cancels its statement
    std::unique_ptr<TdmBase> module_;
    bool in_work_ = false;  // DoWork runs; under module_mutex_
    // Marks DoWork's span for CancelWork.
    struct WorkSpan {
        explicit WorkSpan(thWokerBase& worker);
        ~WorkSpan();
        thWokerBase& worker;
    };

    // The connections the task's scripts opened themselves; the stop cancels what runs there too.
    std::shared_ptr<db::RunConnections> script_connections_ = std::make_shared<db::RunConnections>();

    std::mutex kill_mutex_;
    pid_t child_group_ = 0;
    std::set<int> sockets_;

    mutable std::mutex done_mutex_;
    mutable std::condition_variable done_cv_;
    bool done_ = false;
    bool resumed_ = false;
    std::thread thread_;
};

}  // namespace orvix
