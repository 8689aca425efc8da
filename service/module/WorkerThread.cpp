#include "service/module/WorkerThread.h"

#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/db/RunConnections.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Threads.h"
#include "service/helpers/ConversionUtils.h"
#include "service/module/BaseUnit.h"
#include "service/module/ListaCache.h"
#include "service/module/LockRecords.h"
#include "service/module/TaskReport.h"

namespace orvix {

namespace {

std::atomic<uint32_t> g_next_serial{1};

struct LiveCounter {
    std::mutex mutex;
    std::condition_variable cv;
    int live = 0;
};

LiveCounter& Live() {
    static LiveCounter* counter = new LiveCounter;  // abandoned threads may end during exit
    return *counter;
}

void Append(AnsiString& to, const AnsiString& text, const AnsiString& separator) {
    if (!to.empty() && !text.empty())
        to += separator + text;
    else if (to.empty())
        to = text;
}

// The last resort when a module cannot even drop its broken connection: end the process with
// a failure code, so that the service manager (Restart=on-failure) starts the service again.
[[noreturn]] void RestartService(thWokerBase& worker, const TConfig& config) {
    worker.Log(std::string("Restart usługi "_w) + config.NAME + ": koniec procesu z kodem 75 (systemd uruchomi " +
                   std::string("usługę ponownie)"_w),
               EventType::Error);
    std::_Exit(75);
}

}  // namespace

std::shared_ptr<thWokerBase> thWokerBase::Create(Params params) {
    return std::shared_ptr<thWokerBase>(new thWokerBase(std::move(params)));
}

thWokerBase::thWokerBase(Params params) : params_(std::move(params)), serial_(g_next_serial.fetch_add(1)) {
    if (!params_.clock) params_.clock = DefaultClock();
    quoted_name_ = "\"" + params_.name + "\"";
}

thWokerBase::~thWokerBase() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void thWokerBase::Start() { start_time_ = params_.clock->Now(); }
void thWokerBase::Stop() { stop_time_ = params_.clock->Now(); }

int thWokerBase::StopResult() const {
    TDateTime start = start_time_.load();
    if (params_.TIMEOUT > 0 && start > 0 && params_.clock->Now() > start + params_.TIMEOUT / 1440.0)
        return kResultTimeLimit;
    return kResultStopped;
}

void thWokerBase::AddInfo(const AnsiString& text, const AnsiString& separator) {
    std::lock_guard lock(texts_mutex_);
    Append(info_, text, separator);
}

void thWokerBase::AddWarning(const AnsiString& text, const AnsiString& separator) {
    std::lock_guard lock(texts_mutex_);
    Append(warnings_, text, separator);
}

void thWokerBase::AddError(const AnsiString& text, const AnsiString& separator) {
    std::lock_guard lock(texts_mutex_);
    Append(errors_, text, separator);
}

AnsiString thWokerBase::Info() const {
    std::lock_guard lock(texts_mutex_);
    return info_;
}

AnsiString thWokerBase::Warnings() const {
    std::lock_guard lock(texts_mutex_);
    return warnings_;
}

AnsiString thWokerBase::Errors() const {
    std::lock_guard lock(texts_mutex_);
    return errors_;
}

void thWokerBase::Log(const AnsiString& text, EventType kind) {
    if (abandoned_ || !params_.log) return;
    Synchronize([&] { params_.log(text, kind); });
}

void thWokerBase::SetChildProcessGroup(pid_t group) {
    pid_t previous = 0;
    {
        std::lock_guard lock(kill_mutex_);
        previous = std::exchange(child_group_, group);
    }
    // Written down while it runs: if this process dies, the next start ends the program.
    if (previous > 0) ForgetProcess(params_.config, previous);
    std::string why;
    if (group > 0 && !RecordProcess(params_.config, group, params_.IdZadania, true, &why))
        Log(ProcessRecordWarning(params_.config, group, params_.IdZadania, true, why), EventType::Warning);
}

void thWokerBase::RegisterSocket(int fd) {
    std::lock_guard lock(kill_mutex_);
    sockets_.insert(fd);
}

void thWokerBase::UnregisterSocket(int fd) {
    std::lock_guard lock(kill_mutex_);
    sockets_.erase(fd);
}

void thWokerBase::SetUidlList(std::shared_ptr<TListaCache> cache) { uidl_cache_ = std::move(cache); }

void thWokerBase::PutUIDL(int mailbox_id, std::string_view uidl, int32_t flags) {
    if (!uidl_cache_)
        throw Exception("TListaCache.Put - brak listy UIDL dla poczty o ID: " + std::to_string(mailbox_id));
    uidl_cache_->Put(mailbox_id, uidl, flags);
}

void thWokerBase::PutUIDLList(int mailbox_id, const TStringList& list) {
    if (!uidl_cache_) throw Exception("thWokerBase.PutUIDLList - brak listy UIDL");
    uidl_cache_->PutList(mailbox_id, list);
}

int32_t thWokerBase::GetUIDL(int mailbox_id, std::string_view uidl) {
    return uidl_cache_ ? uidl_cache_->Get(mailbox_id, uidl) : 0;
}

bool thWokerBase::LoadedUIDL(int mailbox_id) { return uidl_cache_ && uidl_cache_->Loaded(mailbox_id); }

void thWokerBase::WindowProcedure(WindowMessage& msg) {
    // The module is created and freed on the worker thread; the lock keeps it alive here.
    std::lock_guard lock(module_mutex_);
    if (module_) module_->WndProc(msg);
}

void thWokerBase::CloseOutsideProgram(const AnsiString& caller) {
    std::lock_guard lock(module_mutex_);
    if (module_) module_->ZamknijProgramZewnetrzny(caller);
}

void thWokerBase::Resume() {
    if (resumed_) return;
    resumed_ = true;
    {
        std::lock_guard lock(Live().mutex);
        ++Live().live;
    }
    try {
        thread_ = StartThread([self = shared_from_this()]() mutable {
            CurrentThreadQueue();  // the queue first: messages for the worker's window follow its id
            self->thread_id_ = CurrentThreadId();
            // What the task's code calls on this thread hears its stop request through this too.
            SetThreadStopFlag(self->StopFlag());
            db::SetThreadRunConnections(self->script_connections_);
            self->Execute();
            db::SetThreadRunConnections(nullptr);
            SetThreadStopFlag(nullptr);
            {
                std::lock_guard lock(self->done_mutex_);
                self->done_ = true;
            }
            self->done_cv_.notify_all();
            self.reset();  // an abandoned worker goes here, on its own thread
            std::lock_guard lock(Live().mutex);
            --Live().live;
            Live().cv.notify_all();
        });
    } catch (...) {
        // No thread: the worker stays suspended and counts as no live thread.
        resumed_ = false;
        std::lock_guard lock(Live().mutex);
        --Live().live;
        Live().cv.notify_all();
        throw;
    }
}

bool thWokerBase::Ended() const {
    std::lock_guard lock(done_mutex_);
    return done_ || !resumed_;
}

bool thWokerBase::WaitFor(int timeout_ms) const {
    std::unique_lock lock(done_mutex_);
    if (!resumed_) return true;
    return done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done_; });
}

void thWokerBase::Join() {
    if (thread_.joinable()) thread_.join();
}

void thWokerBase::Terminate() {
    terminated_ = true;
    script_connections_->CancelAll();
}

void thWokerBase::Abandon(const std::function<void()>& drop_attachments) {
    terminated_ = true;
    {
        // Under the lock PublishConnection takes: the worker either sees the abandon or has
        // made its attachment known to drop_attachments.
        std::lock_guard lock(module_mutex_);
        abandoned_ = true;
        if (module_) module_->CancelOperation();
    }
    script_connections_->CancelAll();
    if (drop_attachments) drop_attachments();
    {
        std::lock_guard lock(kill_mutex_);
        if (child_group_ > 0) ::kill(-child_group_, SIGKILL);
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    // The thread keeps its own reference and frees the object when it unwinds.
    if (thread_.joinable()) thread_.detach();
}

bool thWokerBase::ClaimEnd(EndBy by) {
    int none = 0;
    return end_by_.compare_exchange_strong(none, static_cast<int>(by)) || none == static_cast<int>(by);
}

void thWokerBase::CancelWork(const std::function<void(int64_t attachment_id)>& cancel_running) {
    std::lock_guard lock(module_mutex_);
    if (!module_ || !in_work_) return;
    if (cancel_running) cancel_running(connection_id_.load());
    script_connections_->CancelAll();
}

thWokerBase::WorkSpan::WorkSpan(thWokerBase& worker) : worker(worker) {
    std::lock_guard lock(worker.module_mutex_);
    worker.in_work_ = true;
}

thWokerBase::WorkSpan::~WorkSpan() {
    std::lock_guard lock(worker.module_mutex_);
    worker.in_work_ = false;
}

int thWokerBase::ModuleLockId() {
    std::lock_guard lock(module_mutex_);
    return module_ ? module_->HeldLockId() : 0;
}

int64_t thWokerBase::ModuleReportConnectionId() {
    std::lock_guard lock(module_mutex_);
    return module_ ? module_->GetConnectionId() : -1;
}

int thWokerBase::LiveThreads() {
    std::lock_guard lock(Live().mutex);
    return Live().live;
}

bool thWokerBase::WaitForAllThreads(int timeout_ms) {
    std::unique_lock lock(Live().mutex);
    return Live().cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return Live().live == 0; });
}

void thWokerBase::PostEnd(int result) {
    if (abandoned_ || !ClaimEnd(EndBy::kWorker)) return;
    PostThreadMessage(params_.scheduler, kWmWorkerEnded, PackTaskWorker(params_.IdZadania, serial_), result);
}

void thWokerBase::PostException(const AnsiString& text) {
    if (abandoned_ || !ClaimEnd(EndBy::kWorker)) return;
    try {
        Atom atom = GlobalAddAtom(text.substr(0, 255));
        if (atom == 0) return;
        if (!PostThreadMessage(params_.scheduler, kWmWorkerError, atom,
                               static_cast<intptr_t>(PackTaskWorker(params_.IdZadania, serial_))))
            GlobalDeleteAtom(atom);
    } catch (const std::exception&) {
        // Reporting the error is best effort; the end message still follows.
        LogSwallowed("Thread " + quoted_name_ + " error message");
    }
}

AnsiString thWokerBase::Summary() const {
    AnsiString errors = Trim(Errors());
    AnsiString warnings = Trim(Warnings());
    AnsiString summary;
    if (!errors.empty()) summary += std::string("BŁĘDY/OSTRZEŻENIA:"_w) + "\r\n" + errors + "\r\n\r\n";
    if (!warnings.empty()) summary += std::string("OSTRZEŻENIA:"_w) + "\r\n" + warnings + "\r\n\r\n";
    summary += Trim(Info());
    return summary;
}

void thWokerBase::Execute() {
    int result = kResultError;
    std::string mark;
    TdmBase* module = nullptr;
    try {
        std::unique_ptr<TdmBase> owned = CreateTaskModule(params_.TYP, ModuleArgs());
        module = owned.get();
        {
            std::lock_guard lock(module_mutex_);
            module_ = std::move(owned);
        }
        mark = "step 1";
    } catch (const std::exception& e) {
        // A module that fails while being created is reported like an error of the run.
        AnsiString text = ExecuteErrorText(e, mark);
        Log(text, EventType::Error);
        PostException(text);
        PostEnd(result);
        return;
    }

    // A run asked to stop before its work began does no work and writes nothing: it ends with
    // result 1, and the scheduler marks the task ended.
    if (!terminated_) {
        try {
            mark = "before connect 1";
            if (!module)
                throw Exception("Nieznany typ (" + std::to_string(params_.TYP) +
                                std::string(") zadania (sprawdź czy plik usługi \"Orvix_SRV.exe\" jest aktualny)."_w));
            ConnectWithRetry(*module, mark);
            mark = "after connect";
            if (PublishConnection(*module)) {
                module->BindParameters();
                result = RunModule(*module, mark);
                module->AfterWork();
            }
            module->Disconnect();
        } catch (const std::exception& e) {
            AnsiString text = ExecuteErrorText(e, mark);
            if (module)
                module->Debug("Execute Exception: " + ExceptionClassName(e) + "\r\n" + mark + "\r\n" +
                              ExceptionText(e));
            Log(text, EventType::Error);
            PostException(text);
            result = kResultError;
        }
    }
    FreeModule();
    PostEnd(result);
}

TModuleArgs thWokerBase::ModuleArgs() {
    TModuleArgs args;
    args.config = params_.config;
    args.options = params_.Opcje;
    args.notifications = params_.POWIADAMIANIE;
    args.parameters = params_.PARAMETRY;
    args.worker = this;
    args.tables = params_.tables;
    args.clock = params_.clock;
    return args;
}

AnsiString thWokerBase::ExecuteErrorText(const std::exception& e, const std::string& mark) const {
    return "Thread " + quoted_name_ + " execute\r\n" + ExceptionClassName(e) + "\r\n" + mark + "\r\n" +
           ExceptionText(e);
}

// A failed connection is force-closed and connected once more. Only when the force-close itself
// fails is the service restarted before the last attempt. The last attempt's error ends the run.
void thWokerBase::ConnectWithRetry(TdmBase& module, std::string& mark) {
    try {
        module.Connect();
    } catch (const std::exception&) {
        LogSwallowed("Thread " + quoted_name_ + " connect 1");
        mark = "before ForceClose";
        try {
            module.ForceClose();
        } catch (const std::exception&) {
            LogSwallowed("Thread " + quoted_name_ + " ForceClose");
            mark = "before connect 2";
            try {
                module.Connect();
            } catch (const std::exception&) {
                mark = "before Restart Service";
                Log(std::string("Restart usługi "_w) + params_.config.NAME + "\r\nThread " + quoted_name_ +
                        " execute\r\nbefore Restart Service",
                    EventType::Error);
                RestartService(*this, params_.config);
            }
        }
        mark = "before connect 3";
        module.Connect();
    }
}

bool thWokerBase::PublishConnection(TdmBase& module) {
    const int64_t id = module.ConnectionId();
    std::lock_guard lock(module_mutex_);
    connection_id_ = id;
    return !abandoned_;
}

// The task's configuration check, then its work and the report of the run. A refused
// configuration gets its warning row and messages and counts as an error.
int thWokerBase::RunModule(TdmBase& module, std::string& mark) {
    mark = "before SprawdzKonfiguracje()";
    if (!module.SprawdzKonfiguracje()) {
        if (!ClaimEnd(EndBy::kWorker)) return kResultError;
        result_ = kResultError;
        std::vector<TEndWrite> writes = {
            Guarded(TEndWrite::Log(params_.IdZadania, "Nieprawidlowa konfiguracja zadania " + quoted_name_,
                                   module.KonfiguracjaKomunikat(), kLogWarning, -1, Clock().Now()),
                    RunGuard::kOpenRun, RunStart())};
        WyslijWiadomosci(writes);
        WriteEnd(module, writes);
        return kResultError;
    }
    mark = "after SprawdzKonfiguracje()";
    module.UaktualnijWykonanieZadania(2, params_.IdZadania, "Uruchomienie zadania");
    mark = "after UaktualnijWykonanieZadania()";
    int result = 0;
    {
        WorkSpan span(*this);
        result = module.Work();
    }
    if (params_.TYP == kTypAplikacjaKonsoli && result == kResultWarning) {
        std::lock_guard lock(texts_mutex_);
        if (!Trim(errors_).empty() && Trim(warnings_).empty()) {
            warnings_ = errors_;
            errors_.clear();
        }
    }
    module.Debug("After DoWork");
    // The run's end is decided here, whatever the report then waits for; a killed run's late report
    // is dropped: the scheduler has closed it already.
    if (!abandoned_ && ClaimEnd(EndBy::kWorker)) Report(module, result);
    return result;
}

void thWokerBase::FreeModule() {
    std::unique_ptr<TdmBase> dying;
    {
        std::lock_guard lock(module_mutex_);
        dying = std::move(module_);
    }
    try {
        dying.reset();
    } catch (const std::exception& e) {
        Log("Thread " + quoted_name_ + " free\r\n" + ExceptionText(e), EventType::Error);
    }
}

// A result outside 0 to 4 gets no row and no state; the notices go out all the same.
void thWokerBase::Report(TdmBase& module, int result) {
    result_ = result;
    std::vector<TEndWrite> writes;
    if (result >= kResultSuccess && result <= kResultTimeLimit) WriteResult(result, writes);
    const size_t notices = writes.size();
    WyslijWiadomosci(writes);
    // The marks of the debug trace, between the writes they stand for.
    const bool error_rows = result == kResultError && notices == 2;
    WriteEnd(module, writes, [&](size_t next) {
        if (error_rows && next <= 2) module.Debug("'case' err " + std::to_string(next));
        if (next == notices) module.Debug("After 'case'");
        if (next == writes.size()) module.Debug("WyslijWiadomosci");
    });
}

void thWokerBase::WriteResult(int result, std::vector<TEndWrite>& writes) {
    static constexpr std::string_view kNames[] = {"Zakończono powodzeniem"_w, "Zakończono z błędem"_w,
                                                  "Zatrzymanie zadania lub usługi"_w, "Zakończono z ostrzeżeniem"_w,
                                                  "Przekroczono czas oczekiwania"_w};
    AnsiString result_text(kNames[result]);
    if (result == kResultTimeLimit) {
        result_text += " (" + MinutyText(params_.TIMEOUT) + ")";
        AddWarning(std::string("Zadanie zostało zakończone z uwagi na ustawiony limit czasu wykonywania."_w));
        AddWarning("Uruchomienie zadania: " + FormatStamp(StartTime(), '.'));
        AddWarning("Ustawiony limit czasu: " + MinutyText(params_.TIMEOUT));
    }
    AnsiString duration = "[" + DurationText(StopTime() - StartTime()) + "]";
    static const int kTypLog[] = {kLogInfo, kLogError, kLogWarning, kLogWarning, kLogWarning};
    static const int kStateKind[] = {3, 4, 5, 3, 6};
    const TDateTime ended = Clock().Now();
    writes.push_back(
        Guarded(TEndWrite::Log(params_.IdZadania, result_text + " " + duration, Summary(), kTypLog[result], -1, ended),
                RunGuard::kOpenRun, RunStart()));
    writes.push_back(Guarded(TEndWrite::State(params_.IdZadania, kStateKind[result], result_text, ended),
                             RunGuard::kSameRun, RunStart()));
}

void thWokerBase::WyslijWiadomosci(std::vector<TEndWrite>& writes) {
    AnsiString suffix = " " + quoted_name_ + " [" + FormatStamp(StartTime(), '/') + "]";
    AnsiString info = Info(), warnings = Warnings(), errors = Errors();
    int notify = params_.POWIADAMIANIE;
    if (!info.empty() && IsBitSetInInt(2, notify))
        writes.push_back(TEndWrite::Message(0, "Informacja o zadaniu:" + suffix, info));
    if (!warnings.empty() && IsBitSetInInt(1, notify))
        writes.push_back(
            TEndWrite::Message(0, std::string("Ostrzeżenia przy działania zadania:"_w) + suffix, warnings));
    if (!errors.empty() && IsBitSetInInt(0, notify))
        writes.push_back(TEndWrite::Message(1, std::string("Błąd podczas wykonywania zadania:"_w) + suffix, errors));
}

void thWokerBase::WriteEnd(TdmBase& module, const std::vector<TEndWrite>& writes,
                           const std::function<void(size_t next)>& between) {
    for (size_t i = 0; i < writes.size(); ++i) {
        if (between) between(i);
        // A killed run's late writes are dropped: the scheduler has closed it already.
        if (abandoned_ || run_closed_) return;
        const TEndWrite& write = writes[i];
        switch (TryEndWrite(module, write)) {
            case EndWriteOutcome::kWritten:
                if (write.run.guard == RunGuard::kOpenRun) closing_written_ = true;
                continue;
            case EndWriteOutcome::kRunClosed:
                run_closed_ = true;
                Log(std::string("Nie zapisano wyniku zadania "_w) + RunName() +
                        std::string(": to uruchomienie zadania zostało już zamknięte w bazie danych ("_w) +
                        module.RunRefusal() + ")",
                    EventType::Warning);
                return;
            case EndWriteOutcome::kNotAnswered:
                KeepEndWrites(std::vector<TEndWrite>(writes.begin() + static_cast<std::ptrdiff_t>(i), writes.end()));
                return;
        }
    }
    if (between) between(writes.size());
}

thWokerBase::EndWriteOutcome thWokerBase::TryEndWrite(TdmBase& module, const TEndWrite& write) {
    try {
        return ApplyEndWrite(module, write) ? EndWriteOutcome::kWritten : EndWriteOutcome::kRunClosed;
    } catch (const std::exception&) {
        // A link that stopped answering: a new connection would wait as long; the scheduler tries.
        if (module.WriteBoundPassed()) {
            LogSwallowed("Thread " + quoted_name_ + " end");
            return EndWriteOutcome::kNotAnswered;
        }
        if (module.LinkAlive()) throw;
    }
    // The run's connection was lost on the way (the server restarted, the attachment was deleted):
    // the end goes on a new one, and the run keeps its own result.
    try {
        module.Connect();
        // Abandoned meanwhile: the kill closed the run.
        if (!PublishConnection(module)) return EndWriteOutcome::kWritten;
        return ApplyEndWrite(module, write) ? EndWriteOutcome::kWritten : EndWriteOutcome::kRunClosed;
    } catch (const std::exception&) {
        if (!module.WriteBoundPassed() && module.LinkAlive()) throw;
        LogSwallowed("Thread " + quoted_name_ + " end");
        return EndWriteOutcome::kNotAnswered;
    }
}

AnsiString thWokerBase::RunName() const { return quoted_name_ + " (ID " + std::to_string(params_.IdZadania) + ")"; }

void thWokerBase::KeepEndWrites(std::vector<TEndWrite> writes) {
    for (const TEndWrite& write : writes)
        if (write.run.guard == RunGuard::kOpenRun) closing_written_ = true;
    const TDateTime now = Clock().Now();
    TKeptEnd result;
    result.what = "wynik zadania " + RunName();
    for (TEndWrite& write : writes) result.steps.push_back({0, std::move(write)});
    result.failure = TKeptEnd::Failure::kReport;
    result.task_id = params_.IdZadania;
    result.name = params_.name;
    // The write that did not get its answer may have been made: its row is looked for first.
    result.begun = true;
    // What the scheduler writes when the run has ended, kept with the result so that both survive
    // the process together.
    TKeptEnd end;
    end.what = std::string("zakończenie zadania "_w) + RunName();
    end.steps.push_back({1, Guarded(TEndWrite::State(params_.IdZadania, 0, "", now),
                                    closing_written_ ? RunGuard::kSameRun : RunGuard::kOpenRun, RunStart())});
    if (params_.next_task != -1 &&
        (result_ == kResultSuccess || result_ == kResultWarning || result_ == kResultTimeLimit))
        end.steps.push_back({4, TEndWrite::Events("RUN_ZWZADANIE_" + std::to_string(params_.next_task))});
    end.failure = TKeptEnd::Failure::kEnd;
    end.task_id = params_.IdZadania;
    end.name = params_.name;
    // Written down now, before anything else waits for the database: the scheduler may be held by
    // the same link for as long, and the process may not live that long. One that cannot be
    // written down is named by the scheduler, which tries again.
    if (SaveKeptEnd(params_.config, result, nullptr)) SaveKeptEnd(params_.config, end, nullptr);
    std::lock_guard lock(kept_mutex_);
    kept_.push_back(std::move(result));
    kept_.push_back(std::move(end));
    end_kept_ = true;
}

std::vector<TKeptEnd> thWokerBase::TakeKeptEnd() {
    std::lock_guard lock(kept_mutex_);
    return std::exchange(kept_, {});
}

}  // namespace orvix
