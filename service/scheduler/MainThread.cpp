#include "service/scheduler/MainThread.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/ServiceHost.h"
#include "platform/text/Escape.h"
#include "service/config/DBSession.h"
#include "service/config/PassDM.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/DebugLog.h"
#include "service/module/LockRecords.h"
#include "service/module/TaskReport.h"
#include "service/scheduler/DataModuleMain.h"
#include "service/scheduler/ServiceClaim.h"

namespace orvix {

namespace {

constexpr TDateTime kOneMinute = 1.0 / 1440;
constexpr TDateTime kOneHour = 1.0 / 24;
constexpr TDateTime kTolerance = 20.0 / 86400;  // a due run later than this is skipped
// How often lost event registrations and kept ends of runs are tried again; a refused connection
// fails at once.
constexpr std::chrono::milliseconds kRetryPause{1000};
// How often the event connection is tested: a deleted attachment drops the registrations without a
// word to the listener.
constexpr std::chrono::milliseconds kEventCheckPeriod{5000};
// The longest pause before a failed reload is tried again.
constexpr std::chrono::milliseconds kLongestReloadPause{60000};

}  // namespace

void ScanSchedule(TLista& schedule, TDateTime now,
                  const std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>& post) {
    auto& items = schedule.Items();
    if (items.empty()) return;
    auto visit = [&](TListItem& item) {
        if (item.kind == kItemTask) {
            if (now >= item.next_run) {
                if (now < item.next_run + kTolerance) {
                    item.planned_run = item.next_run;
                    post(kWmStartTask, static_cast<uintptr_t>(static_cast<uint32_t>(item.task_id)), 0);
                }
                item.next_run = NastepneUruchomienie(item.interval, item.next_run, now);
            }
        } else if (item.kind == kItemReload && now >= item.next_run) {
            post(kWmReload, 0, 0);
        }
    };
    bool waits = false;
    for (const auto& item : items) waits = waits || item.wait_count != 0;
    if (!waits) {
        for (size_t i = items.size(); i-- > 0;) visit(items[i]);
        return;
    }
    // Ordered by the wait count's decimal text, so "10" comes before "9"; the last is visited
    // first. Few distinct counts exist, so the items are bucketed by count, not sorted.
    std::vector<int> counts;
    for (const auto& item : items)
        if (std::find(counts.begin(), counts.end(), item.wait_count) == counts.end()) counts.push_back(item.wait_count);
    std::sort(counts.begin(), counts.end(), [](int a, int b) { return std::to_string(a) < std::to_string(b); });
    std::vector<std::vector<size_t>> buckets(counts.size());
    for (size_t i = 0; i < items.size(); ++i) {
        size_t rank =
            static_cast<size_t>(std::find(counts.begin(), counts.end(), items[i].wait_count) - counts.begin());
        buckets[rank].push_back(i);
    }
    for (size_t b = buckets.size(); b-- > 0;)
        for (size_t k = buckets[b].size(); k-- > 0;) visit(items[buckets[b][k]]);
}

ThMainThread::ThMainThread(TConfig config, LogCallbackFn log, SchedulerOptions options)
    : config_(std::move(config)),
      log_(std::move(log)),
      clock_(options.clock ? options.clock : DefaultClock()),
      make_worker_(std::move(options.make_worker)),
      refused_callback_(std::move(options.refused)),
      zadania_(log_),
      tables_(std::make_shared<TTableList>()),
      uidl_cache_(std::make_shared<TListaCache>()),
      gave_way_callback_(std::move(options.gave_way)) {
    thread_ = StartThread([this] { Execute(); });
}

ThMainThread::~ThMainThread() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void ThMainThread::Terminate() {
    std::chrono::steady_clock::rep none = 0;
    stop_asked_.compare_exchange_strong(
        none, std::max<std::chrono::steady_clock::rep>(1, std::chrono::steady_clock::now().time_since_epoch().count()));
    terminated_ = true;
}

bool ThMainThread::WaitFor(int timeout_ms) {
    std::unique_lock lock(done_mutex_);
    return done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done_; });
}

bool ThMainThread::WaitStarted(int timeout_ms) {
    std::unique_lock lock(done_mutex_);
    return done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return started_ || done_; });
}

void ThMainThread::Log(const std::string& text, EventType kind) {
    if (!log_) return;
    Synchronize([&] { log_(text, kind); });
}

bool ThMainThread::DebugEnabled() const { return FileExistsIn(config_.DIR, "debug_service.txt"); }

void ThMainThread::DebugLine(const std::string& text) {
    if (DebugEnabled()) AppendDebugLine(InDir(config_.DIR, "debug_service.log"), text);
}

TWorkerContext ThMainThread::WorkerContext() const {
    TWorkerContext context;
    context.scheduler = thread_id_;
    context.config = dm_main_ ? dm_main_->Config() : config_;
    context.log = log_;
    context.tables = tables_;
    context.clock = clock_;
    context.uidl_cache = uidl_cache_;
    context.make_worker = make_worker_;
    return context;
}

void ThMainThread::Execute() {
    thread_id_ = CurrentThreadId();
    MessageQueue& queue = CurrentThreadQueue();
    {
        std::lock_guard lock(done_mutex_);
        started_ = true;
    }
    done_cv_.notify_all();
    if (ReadWorkerIni(config_)) {
        TModuleArgs args;
        args.config = config_;
        args.clock = clock_;
        dm_main_ = std::make_unique<TdmMain>(args);
        dm_main_->SetScheduler(thread_id_, this);
        // A host that accepts and never answers must not hold the scheduler longer than its bound.
        dm_main_->BazaDanych().Params().connect_timeout = config_.DBTIMEOUT;
        watchdog_ = std::make_unique<DbWatchdog>(std::chrono::seconds(config_.DBTIMEOUT),
                                                 [main = &dm_main_->BazaDanych(), events = &dm_main_->DBEvent()] {
                                                     const bool main_broken = main->AbortConnection();
                                                     const bool events_broken = events->AbortConnection();
                                                     return main_broken || events_broken;
                                                 });
        Log(std::string("Katalog roboczy: "_w) + config_.DIR, EventType::Information);
        EndProgramsOfDeadServices();
    }
    ThreadMessage pending;
    bool have_pending = false;
    while (!terminated_) {
        try {
            ArmWatchdog();
            Pass(queue, have_pending ? &pending : nullptr);
            ReportWatchdog();
            have_pending = false;
            PassEnded();
            // The pause between passes; a message ends it early and is handled first next time.
            if (!terminated_) have_pending = queue.Wait(pending, 100);
        } catch (const std::exception& e) {
            AnsiString text = ExceptionText(e);
            Log("ThMainThread.Execute, Terminated: " + std::string(terminated_ ? "TRUE" : "FALSE") + " " + Trim(text),
                EventType::Error);
            ReportWatchdog();
            PostThreadMessage(thread_id_, kWmReload, 0, 0);
            PassEnded();
        }
    }
    watchdog_.reset();
    // The final stop runs on the main thread; with no worker there is nothing to hand over.
    // The workers' running statements are cancelled through the scheduler's connection, which
    // this thread leaves alone while it waits. The service's wait began with the stop request, and
    // the message this thread was handling when it came (a start on a slow database) took part of
    // it: the workers' 10 s and the ends' writes count from the request, not from here.
    const auto stop_began =
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(stop_asked_.load()));
    constexpr auto kWorkersBy = std::chrono::milliseconds(10000);  // after the stop was asked for
    const int workers_ms =
        static_cast<int>(std::clamp<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 stop_began + kWorkersBy - std::chrono::steady_clock::now())
                                                 .count(),
                                             0, kWorkersBy.count()));
    if (zadania_.Count() > 0) Synchronize([this, workers_ms] { zadania_.StopAll(workers_ms, StatementCanceller()); });
    // A message the pause took just as the stop came was never handled: a worker's end among them.
    WriteEndsAtStop(queue, have_pending ? &pending : nullptr, stop_began);
    // The database did not answer at the last attempt: the next start writes these from the working
    // folder; one that could not be written down there is lost, and its run closed as interrupted.
    RecordKeptEnds();
    for (const TKeptEnd& end : kept_ends_) {
        if (end.record.empty())
            Log(std::string("Brak połączenia z bazą danych przy zatrzymaniu usługi, nie zapisano: "_w) + end.what,
                EventType::Error);
        else
            Log(std::string("Brak połączenia z bazą danych przy zatrzymaniu usługi, zachowano do zapisania przy "
                            "następnym uruchomieniu: "_w) +
                    end.what,
                EventType::Warning);
    }
    kept_ends_.clear();
    kept_count_ = 0;
    // The runs given up when another service took the name: their statements were cancelled, their
    // programs killed and their sockets shut, so they end at once.
    const auto given_up_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const auto& worker : given_up_)
        worker->WaitFor(static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(given_up_until - std::chrono::steady_clock::now())
                   .count())));
    given_up_.clear();
    // Held until the workers have ended: the service lives until then.
    claim_.reset();
    // A worker abandoned by a kill may still hold the cache: it keeps the emptied object alive.
    uidl_cache_->Clear();
    uidl_cache_.reset();
    lista_.Clear();
    dm_main_.reset();
    {
        std::lock_guard lock(done_mutex_);
        done_ = true;
    }
    done_cv_.notify_all();
}

// The runs the stop ended (and those that ended just before it) report their ends after the loop:
// each is written down in the working folder first, then written within what is left of the stop's
// own bound (the service waits 11 s for all of it), at most 2 s, on the connection as it is; what
// the database does not take then waits for the next start. A start not handled yet starts nothing.
void ThMainThread::WriteEndsAtStop(MessageQueue& queue, const ThreadMessage* pending,
                                   std::chrono::steady_clock::time_point stop_began) {
    if (!dm_main_) return;
    stopping_ = true;
    auto hand_over = [&](const ThreadMessage& msg) {
        if (msg.hwnd == 0 && (msg.message == kWmWorkerEnded || msg.message == kWmWorkerError)) Dispatch(msg);
    };
    if (pending) hand_over(*pending);
    ThreadMessage msg;
    while (queue.TryGet(msg)) hand_over(msg);
    constexpr auto kWritesBy = std::chrono::milliseconds(10500);  // after the stop was asked for
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stop_began + kWritesBy -
                                                                            std::chrono::steady_clock::now());
    const auto bound = std::min(left, std::chrono::milliseconds(std::min(config_.DBTIMEOUT, 2) * 1000));
    // A database known to be away is not waited for.
    if (kept_ends_.empty() || reconnect_failed_ || bound < std::chrono::milliseconds(100)) return;
    DbWatchdog watchdog(bound, [main = &dm_main_->BazaDanych()] { return main->AbortConnection(); });
    watchdog.Arm();
    WriteKeptEnds();
    watchdog.Disarm();
}

std::function<void(int64_t)> ThMainThread::StatementCanceller() {
    if (!dm_main_) return [](int64_t) {};
    // A server that stops answering must not hold the stop past its own bound: the connection is
    // broken, and the stop goes on with the workers' stop flags alone.
    auto guard = std::make_shared<DbWatchdog>(std::chrono::seconds(2),
                                              [main = &dm_main_->BazaDanych()] { return main->AbortConnection(); });
    return [this, guard, failed = false](int64_t attachment_id) mutable {
        if (failed || !dm_main_->BazaDanych().Connected()) return;
        guard->Arm();
        try {
            dm_main_->CancelRunningStatements(attachment_id);
        } catch (const std::exception&) {
            // Asked again every 200 ms during the stop: after the first failure it is not tried again.
            LogSwallowed("ThMainThread.StatementCanceller(" + std::to_string(attachment_id) + ")");
            failed = true;
        }
        guard->Disarm();
    };
}

void ThMainThread::ArmWatchdog() {
    if (watchdog_) watchdog_->Arm();
}

void ThMainThread::ReportWatchdog() {
    if (!watchdog_) return;
    watchdog_->Disarm();
    if (!watchdog_->TakeFired()) return;
    Log(std::string("Brak odpowiedzi bazy danych przez "_w) + std::to_string(watchdog_->Bound().count() / 1000) +
            std::string(" s, połączenie z bazą danych przerwane"_w),
        EventType::Error);
}

void ThMainThread::PassEnded() {
    {
        std::lock_guard lock(done_mutex_);
        ++passes_;
    }
    done_cv_.notify_all();
}

bool ThMainThread::WaitPasses(int passes, int timeout_ms) {
    std::unique_lock lock(done_mutex_);
    const uint64_t target = passes_ + static_cast<uint64_t>(passes);
    done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return passes_ >= target || done_; });
    return passes_ >= target;
}

void ThMainThread::Pass(MessageQueue& queue, ThreadMessage* pending) {
    // Before any message: none may start or write anything once another service holds the name.
    if (gave_way_pending_ && !gave_way_) GiveWay();
    if (pending) Deliver(*pending);
    ThreadMessage msg;
    while (!terminated_ && queue.TryGet(msg)) {
        ReportWatchdog();
        ArmWatchdog();
        Deliver(msg);
    }

    if (terminated_ || gave_way_) return;
    ReportWatchdog();
    ArmWatchdog();
    WatchEvents();
    if (terminated_) return;
    if (!kept_ends_.empty() && std::chrono::steady_clock::now() >= kept_retry_at_) {
        const auto attempt = std::chrono::steady_clock::now();
        if (!WriteKeptEnds()) kept_retry_at_ = NextAttempt(attempt);
    }
    if (terminated_) return;
    TDateTime now = Now();
    ScanSchedule(lista_, now, [this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
        PostThreadMessage(thread_id_, message, wparam, lparam);
    });
    if (terminated_) return;
    if (now > last_load_ + kOneHour) PostThreadMessage(thread_id_, kWmReload, 1, 0);
    if (claim_waiting_ && !claim_retry_posted_ && std::chrono::steady_clock::now() >= claim_retry_at_) {
        claim_retry_posted_ = true;
        PostThreadMessage(thread_id_, kWmReload, 0, 0);
    }
    if (terminated_) return;
    CheckTimeLimits(now);
}

void ThMainThread::WatchEvents() {
    if (!dm_main_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!events_lost_) {
        bool lost = dm_main_->EventsLost();
        if (!lost && now >= events_check_at_ && dm_main_->DBEvent().Connected()) {
            events_check_at_ = now + kEventCheckPeriod;
            lost = !dm_main_->EventConnectionAlive();
        }
        if (!lost) return;
        // Without the registrations no client's request arrives: say so, and register again.
        events_lost_ = true;
        events_retry_failed_ = false;
        events_retry_at_ = now;
        Log(std::string("Utracono połączenie zdarzeń z bazą danych, ponowna rejestracja zdarzeń"_w), EventType::Error);
    }
    if (now < events_retry_at_) return;
    auto plan_retry = [&] { events_retry_at_ = NextAttempt(now); };
    try {
        // Reconnects whatever the restart broke and registers the events on a new connection.
        dm_main_->Connect();
        if (dm_main_->EventsLost() || !dm_main_->HarmonogramE().Registered()) {
            plan_retry();
            return;
        }
        events_lost_ = false;
        Log(std::string("Ponowna rejestracja zdarzeń bazy danych"_w), EventType::Information);
    } catch (const std::exception& e) {
        plan_retry();
        // Tried again and again while the server is away: only the first failure is logged.
        if (events_retry_failed_) return;
        events_retry_failed_ = true;
        Log(std::string("Ponowna rejestracja zdarzeń bazy danych nieudana"_w) + "\r\n" + ExceptionClassName(e) +
                "\r\n" + ExceptionText(e),
            EventType::Error);
    }
}

// A server that refuses is asked again a second later; a link that makes each attempt wait for its
// whole bound gets as long a pause, so that the scheduler's other work goes on.
std::chrono::steady_clock::time_point ThMainThread::NextAttempt(std::chrono::steady_clock::time_point attempt) const {
    const auto end = std::chrono::steady_clock::now();
    return end + (end - attempt > kRetryPause && watchdog_
                      ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(watchdog_->Bound())
                      : std::chrono::steady_clock::duration(kRetryPause));
}

bool ThMainThread::ReconnectFirst() {
    if (!dm_main_) return false;
    // At the stop the connection is used as it is: a new one could outlast the stop's bound.
    if (stopping_) return dm_main_->BazaDanych().TestConnected();
    try {
        const bool connected = dm_main_->Connect();
        reconnect_failed_ = !connected;
        return connected;
    } catch (const std::exception&) {
        // Tried every second while the server is away: the first failure of a series is logged.
        if (!reconnect_failed_) LogSwallowed("ThMainThread.ReconnectFirst");
        reconnect_failed_ = true;
        return false;
    }
}

AnsiString ThMainThread::RunName(int task_id) {
    return DoubleQuoted(lista_.TaskName(task_id)) + " (ID " + std::to_string(task_id) + ")";
}

void ThMainThread::WriteEnd(TKeptEnd end) {
    if (!dm_main_ || end.steps.empty()) return;
    // The rest of an end whose run was found closed by another: dropped with it.
    const TDateTime started = RunStartOf(end);
    if (started > 0 && std::find(closed_runs_.begin(), closed_runs_.end(), std::make_pair(end.task_id, started)) !=
                           closed_runs_.end()) {
        ForgetKeptEnd(end);
        return;
    }
    kept_ends_.push_back(std::move(end));
    kept_count_ = kept_ends_.size();
    // At the stop, written down first and written at the end (WriteEndsAtStop).
    if (stopping_) {
        if (kept_ends_.back().record.empty()) SaveRecord(kept_ends_.back());
        return;
    }
    if (!WriteKeptEnds()) kept_retry_at_ = NextAttempt(std::chrono::steady_clock::now());
}

void ThMainThread::SaveRecord(TKeptEnd& end) {
    std::string error;
    if (SaveKeptEnd(config_, end, &error)) return;
    // Tried every second while the database is away: a folder that refuses it is named once.
    end.record_refused = end.record.empty();
    Log(std::string("Nie zapisano w katalogu roboczym zachowanego zakończenia: "_w) + end.what + " (" + error +
            std::string("); przepadnie, jeśli proces usługi przestanie działać"_w),
        EventType::Warning);
}

void ThMainThread::RecordKeptEnds() {
    for (TKeptEnd& end : kept_ends_)
        if (end.record.empty() && !end.record_refused) SaveRecord(end);
}

bool ThMainThread::WriteKeptEnds() {
    auto tell_kept = [this] {
        RecordKeptEnds();
        for (TKeptEnd& end : kept_ends_) {
            if (end.told_kept) continue;
            end.told_kept = true;
            Log(std::string("Brak połączenia z bazą danych, zachowano do zapisania po jego przywróceniu: "_w) +
                    end.what,
                EventType::Warning);
        }
    };
    if (kept_ends_.empty()) return true;
    if (!ReconnectFirst()) {
        tell_kept();
        return false;
    }
    while (!kept_ends_.empty()) {
        TKeptEnd& end = kept_ends_.front();
        bool refused = false;
        while (!end.steps.empty()) {
            const TKeptEnd::Step& step = end.steps.front();
            try {
                // A write under way when its answer was lost (a process that died, a link broken off
                // at its bound): made again only if it is not made yet, as far as that can be told.
                if (!(end.begun && (end.left_by_dead || step.write.kind == TEndWrite::Kind::kLog) &&
                      MadeAlready(step.write))) {
                    if (!end.record.empty()) {
                        end.begun = true;
                        SaveRecord(end);
                    }
                    if (!ApplyKeptWrite(step.write)) {
                        refused = true;
                        break;
                    }
                }
            } catch (const std::exception& e) {
                // A write that lost the connection on the way is made again, whole, on a new one.
                if (!dm_main_->BazaDanych().TestConnected()) {
                    tell_kept();
                    return false;
                }
                // The rest of the run's writes are dropped, as the handler's own error ended them.
                LogEndFailure(end, e, step.number);
                end.steps.clear();
                break;
            }
            end.steps.pop_front();
            end.begun = false;
            if (!end.record.empty() && !end.steps.empty()) SaveRecord(end);
        }
        if (refused) {
            DropEndsOfClosedRun(end.steps.front().write);
            continue;
        }
        // Said once the end is forgotten too, so that the line means nothing of it is left.
        AnsiString written;
        if (end.left_by_dead)
            written = std::string("Zapisano zakończenie zachowane przez proces usługi, który przestał działać: "_w) +
                      end.what;
        else if (end.told_kept)
            written = std::string("Po przywróceniu połączenia z bazą danych zapisano: "_w) + end.what;
        ForgetKeptEnd(end);
        kept_ends_.pop_front();
        kept_count_ = kept_ends_.size();
        if (!written.empty()) Log(written, EventType::Information);
    }
    return true;
}

bool ThMainThread::ApplyKeptWrite(const TEndWrite& write) {
    if (write.kind != TEndWrite::Kind::kReleaseLock) return ApplyEndWrite(*dm_main_, write);
    // A release the database refused is logged and its record kept; one that lost the connection is
    // made again on a new one.
    if (!dm_main_->UsunBlokade(write.number) && !dm_main_->BazaDanych().TestConnected())
        throw Exception("UsunBlokade(" + std::to_string(write.number) + ")");
    return true;
}

// The run was closed by another meanwhile (a start of this computer name in another working folder
// took it for interrupted): it has its one end, and nothing of this one is written, nor of the ends
// of the same run kept behind it.
void ThMainThread::DropEndsOfClosedRun(const TEndWrite& refused) {
    const int task_id = refused.task_id;
    const TDateTime started = refused.run.started;
    AnsiString what;
    bool left_by_dead = false;
    for (auto it = kept_ends_.begin(); it != kept_ends_.end();) {
        if (it != kept_ends_.begin() && !(it->task_id == task_id && RunStartOf(*it) == started)) {
            ++it;
            continue;
        }
        what += (what.empty() ? "" : ", ") + it->what;
        left_by_dead = left_by_dead || it->left_by_dead;
        ForgetKeptEnd(*it);
        it = kept_ends_.erase(it);
    }
    kept_count_ = kept_ends_.size();
    closed_runs_.emplace_back(task_id, started);
    if (closed_runs_.size() > 64) closed_runs_.pop_front();
    Log(std::string("Nie zapisano zakończenia "_w) +
            (left_by_dead ? std::string("zachowanego przez proces usługi, który przestał działać"_w)
                          : std::string("zachowanego do zapisania")) +
            ": " + what + std::string(": uruchomienie zadania z "_w) + FormatStamp(started, '.') +
            std::string(" zostało już zamknięte w bazie danych ("_w) + dm_main_->RunRefusal() + ")",
        EventType::Warning);
}

bool ThMainThread::MadeAlready(const TEndWrite& write) {
    if (write.kind == TEndWrite::Kind::kState || write.kind == TEndWrite::Kind::kReleaseLock) return false;
    if (write.kind != TEndWrite::Kind::kLog) return true;
    if (write.at <= 0) return false;
    db::Database& database = dm_main_->BazaDanych();
    db::Transaction tr(database, db::Transaction::ReadCommitted(false));
    TdmBase::StartTransaction(tr, 0);
    db::Statement q(database, tr,
                    "SELECT COUNT(*) FROM ZWLOG WHERE IDZADANIA = :IDZADANIA AND DATA = :DATA AND INFO = :INFO");
    q.ParamByName("IDZADANIA").SetInteger(write.task_id);
    q.ParamByName("DATA").SetDateTime(write.at);
    q.ParamByName("INFO").SetString(write.text.substr(0, 250));
    q.ExecQuery();
    const bool made = !q.Eof() && q.Fields(0).AsInteger() > 0;
    q.Close();
    tr.Commit();
    return made;
}

void ThMainThread::LogEndFailure(const TKeptEnd& end, const std::exception& e, int step) {
    const std::string id = std::to_string(end.task_id);
    switch (end.failure) {
        case TKeptEnd::Failure::kReport:
            Log("Thread " + DoubleQuoted(end.name) + " report\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e),
                EventType::Error);
            break;
        case TKeptEnd::Failure::kEnd:
            Log(std::string("Zakończ (IdZadania="_w) + id + ") " + end.name + " (Krok=" + std::to_string(step) +
                    ")  \r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e),
                EventType::Error);
            break;
        case TKeptEnd::Failure::kException:
            Log("LogThreadExceptionMessage \r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e) + "\r\n" +
                    end.text,
                EventType::Error);
            break;
        case TKeptEnd::Failure::kKill:
            Log("ThMainThread.Kill(" + id + ") (Krok=" + std::to_string(step) + ")  \r\n" + ExceptionText(e),
                EventType::Error);
            break;
        case TKeptEnd::Failure::kKillImport:
            LogKillImportError(end.task_id, step, e);
            break;
    }
}

// Before the first task of this process starts, and after the list's events are registered, so that
// a kept follow-up's start is heard.
void ThMainThread::WriteEndsOfDeadProcesses() {
    std::vector<TPassedOverEnd> passed_over;
    std::vector<TKeptEnd> dead = KeptEndsOfDeadProcesses(config_, &passed_over);
    for (const TPassedOverEnd& entry : passed_over) {
        AnsiString text = std::string("Pominięto zachowane zakończenie, które nie jest plikiem usługi: "_w) +
                          Utf8OrAnsiToWin1250(entry.path) + " (" + Utf8OrAnsiToWin1250(entry.reason) + ")";
        if (!entry.set_aside.empty())
            text += std::string("; odłożono je do "_w) + Utf8OrAnsiToWin1250(entry.set_aside);
        else if (!entry.error.empty())
            text += std::string("; nie udało się go odłożyć ("_w) + Utf8OrAnsiToWin1250(entry.error) +
                    std::string("), więc zostaje do następnego uruchomienia"_w);
        Log(text, EventType::Warning);
    }
    if (dead.empty()) return;
    for (auto it = dead.rbegin(); it != dead.rend(); ++it) kept_ends_.push_front(std::move(*it));
    kept_count_ = kept_ends_.size();
    if (!WriteKeptEnds()) kept_retry_at_ = NextAttempt(std::chrono::steady_clock::now());
}

void ThMainThread::Deliver(const ThreadMessage& msg) {
    bool ours = msg.message >= kSchedulerMessageFirst && msg.message <= kSchedulerMessageLast;
    if (msg.hwnd == 0) {
        if (ours) Dispatch(msg);
    } else if (ours) {
        zadania_.PostToWorker(msg.hwnd, msg.message, msg.wparam, msg.lparam);
    } else {
        DispatchMessage(msg);
    }
}

HWND ThMainThread::WorkerWindow(int task_id) {
    std::lock_guard lock(zadania_.Lock());
    for (auto& worker : zadania_.Workers())
        if (worker->IdZadania() == task_id && worker->WorkerHandle() != 0) return worker->WorkerHandle();
    return 0;
}

void ThMainThread::Dispatch(const ThreadMessage& msg) {
    switch (msg.message) {
        case kWmReload:
            WczytajListe(msg.wparam == 1);
            break;
        case kWmStartTask:
            Uruchom(static_cast<int>(static_cast<uint32_t>(msg.wparam)), msg.lparam == 1);
            break;
        case kWmWorkerEnded:
            Zakoncz(msg.wparam, static_cast<int>(msg.lparam));
            break;
        case kWmWorkerError:
            LogThreadExceptionMessage(msg);
            break;
        case kWmPing:
            Ping(static_cast<int>(msg.wparam));
            break;
        case kWmStopTask:
            Kill(static_cast<int>(static_cast<uint32_t>(msg.wparam)), static_cast<int>(msg.lparam));
            break;
        default:
            break;
    }
}

void ThMainThread::CheckTimeLimits(TDateTime now) {
    static const TDateTime kMinStart = EncodeDate(1990, 1, 1);
    std::lock_guard lock(zadania_.Lock());
    for (auto& worker : zadania_.Workers()) {
        TDateTime start = worker->StartTime();
        // The limit is the work's: a run whose own end is decided only waits to write it.
        if (start <= kMinStart || worker->Timeout() <= 0 || worker->Abandoned() || worker->OwnEndDecided()) continue;
        TDateTime limit = start + worker->Timeout() / 1440.0;
        bool asked = worker->IsTerminating();
        if ((now > limit && !asked) || (now > limit + worker->Grace() / 86400.0 && asked))
            PostThreadMessage(thread_id_, kWmStopTask, static_cast<uint32_t>(worker->IdZadania()), worker->Grace());
    }
}

bool ThMainThread::Polacz() {
    if (!dm_main_) return false;
    if ((config_.DBPATH + config_.DBFILE).empty()) {
        // Without them the default host alone would be opened as a file name.
        Log(std::string("Nie skonfigurowano bazy danych: brak DBPATH i DBFILE w sekcji [DB] pliku konfiguracji"_w),
            EventType::Error);
        return false;
    }
    AnsiString reader_error;
    try {
        if (PassDM().ReadSysdbaPassword(config_.DBHOST, config_.DBPATH + config_.DBFILE, config_.secrets, config_)) {
            config_.DBPASSWORD = PassDM().Password();
            dm_main_->Config().DBPASSWORD = PassDM().Password();
        } else {
            reader_error = PassDM().LastError();
            DebugLine("Polacz: " + reader_error);
        }
        if (dm_main_->Connect()) {
            dm_main_->BindParameters();
            auto tables = std::make_shared<TTableList>();
            dm_main_->LoadTables(*tables);
            tables_ = std::move(tables);  // running workers keep the snapshot they were given
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        // Without the reason a missing file or a refused login would look like any outage. When
        // the password could not be read, the login used the default one, and the server's refusal
        // of it hides the first failure (a missing file, a file that is no database): both go out.
        if (reader_error.empty())
            LogSwallowed("ThMainThread.Polacz");
        else
            LogSwallowed("ThMainThread.Polacz (" + std::string("odczyt hasła nieudany: "_w) + Trim(reader_error) + ")");
        DebugLine("Polacz: " + ExceptionText(e));
        return false;
    }
}

int ThMainThread::PobierzZadania(TLista& schedule) {
    db::Events& events = dm_main_->HarmonogramE();
    if (events.Registered()) events.UnregisterEvents();
    std::vector<std::string> names = {"ZWHARMONOGRAM", "ZWPING"};
    db::Database& database = dm_main_->BazaDanych();
    db::Transaction tr(database, db::Transaction::ReadCommitted(false));
    TdmBase::StartTransaction(tr, 0);
    db::Statement q(database, tr, TdmMain::kTaskQuery);
    q.ParamByName("SERWER").SetString(dm_main_->Config().COMPUTERNAME);
    int added = 0;
    auto fraction = [](double value) { return value - static_cast<double>(static_cast<int64_t>(value)); };
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        TListItem item;
        item.kind = kItemTask;
        item.task_id = q.FieldByName("ID").AsInteger();
        item.options = q.FieldByName("OPCJE").AsInteger();
        item.parameters = q.FieldByName("PARAMETRY").AsString();
        item.task_type = static_cast<TaskType>(q.FieldByName("TYP").AsInteger());
        item.name = q.FieldByName("ZWZNAZWA").AsString();
        item.notifications = q.FieldByName("POWIADAMIANIE").AsInteger();
        item.exclusions = q.FieldByName("WYKLUCZENIA").AsString();
        item.next_task = q.FieldByName("IDNEXT").IsNull() ? -1 : q.FieldByName("IDNEXT").AsInteger();
        item.time_limit = q.FieldByName("TIMEOUT").AsInteger();
        TDateTime first_run = q.FieldByName("URUCHOMIENIE").AsDateTime();
        item.interval = q.FieldByName("INTERWAL").AsDateTime();  // its distance from 1899-12-30
        item.days_of_week = q.FieldByName("DNITYGODNIA").AsInteger();
        item.break_from = fraction(q.FieldByName("PRZERWAOD").AsDouble());
        item.break_to = fraction(q.FieldByName("PRZERWADO").AsDouble());
        item.wait_count = 0;
        TaskTypeRules rules = RulesForType(item.task_type);
        item.exclusivity_group = rules.exclusivity_group;
        item.main_db_only = rules.main_db_only;
        item.next_run = NastepneUruchomienie(item.interval, first_run, Now());
        schedule.Add(item);
        ++added;
        names.push_back("RUN_ZWZADANIE_" + std::to_string(item.task_id));
        names.push_back("KILL_ZWZADANIE_" + std::to_string(item.task_id));
    }
    q.Close();
    tr.Commit();
    events.SetNames(std::move(names));
    events.RegisterEvents();
    return added;
}

void ThMainThread::WczytajListe(bool write_log) {
    if (gave_way_ || gave_way_pending_) return;
    // Asked again on every pass while due: a reload that keeps failing must not flood the log.
    if (reload_failures_ > 0 && std::chrono::steady_clock::now() < reload_retry_at_) return;
    if (claim_waiting_ && std::chrono::steady_clock::now() < claim_retry_at_) return;
    if (!Polacz()) {
        lista_.Clear();
        TDateTime retry = Now() + kOneMinute;
        Log(std::string("Błąd połączenia, następna proba: "_w) + DefaultDateTimeText(retry), EventType::Warning);
        TListItem marker;
        marker.kind = kItemReload;
        marker.next_run = retry;
        marker.task_id = -1;
        marker.interval = -1;
        lista_.Add(marker);
        // The hour counts from the failed attempt, so only the marker retries.
        last_load_ = Now();
        task_count_ = 0;
        return;
    }
    const Claim claim = CheckClaim();
    if (claim == Claim::kRefused) {
        lista_.Clear();
        last_load_ = Now();
        task_count_ = 0;
        return;
    }
    if (claim != Claim::kAlone) {
        // Until the start knows that no other service runs, it runs nothing.
        lista_.Clear();
        task_count_ = 0;
        std::chrono::milliseconds pause = kRetryPause;
        if (claim == Claim::kUnknown)
            pause = std::min<std::chrono::milliseconds>(kRetryPause * (1 << std::min(claim_failures_++, 6)),
                                                        kLongestReloadPause);
        claim_waiting_ = true;
        claim_retry_posted_ = false;
        claim_retry_at_ = std::chrono::steady_clock::now() + pause;
        return;
    }
    claim_waiting_ = false;
    claim_failures_ = 0;
    // Runs in the running state are a dead process's only when no other service of this computer
    // name is attached.
    const bool recover = !interrupted_runs_closed_;
    if (recover) ReleaseLocksOfDeadRuns();
    int step = 1;
    try {
        TLista loaded;
        step = 3;
        int count = PobierzZadania(loaded);
        if (count > 0) {
            step = 4;
            lista_.Clear();
            step = 5;
            lista_ = loaded;
            step = 6;
        } else {
            step = 7;
            lista_.Clear();
            step = 8;
            TListItem marker;
            marker.kind = kItemReload;
            marker.next_run = Now() + 10 * kOneMinute;
            marker.task_id = 0;
            marker.interval = 0;
            step = 9;
            lista_.Add(marker);
        }
        step = 10;
        last_load_ = Now();
        task_count_ = count;
        ++load_count_;
        reload_failures_ = 0;
        if (write_log) dm_main_->ZapiszLog(0, std::string("Pobrano listę zadań"_w), loaded.AsText(), 0, kLogInfo, 0);
    } catch (const std::exception& e) {
        // The first failure of a series is logged; the next attempts wait 1, 2, 4 ... up to 60 s.
        if (reload_failures_ == 0)
            Log("Sprawdzenie/" + std::to_string(step) + "\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e),
                EventType::Error);
        const auto pause = std::min<std::chrono::milliseconds>(kRetryPause * (1 << std::min(reload_failures_, 6)),
                                                               kLongestReloadPause);
        ++reload_failures_;
        reload_retry_at_ = std::chrono::steady_clock::now() + pause;
    }
    // Once the list's events are registered (a kept follow-up's start is heard), before any task of
    // this process starts: the ends a dead process kept first, then the runs it left running.
    if (recover && step == 10) {
        interrupted_runs_closed_ = true;
        WriteEndsOfDeadProcesses();
        CloseInterruptedRuns();
    }
}

// Decided once, at the start: a service that runs never gives way to an attachment that came later.
ThMainThread::Claim ThMainThread::CheckClaim() {
    if (refused_) return Claim::kRefused;
    if (claim_checked_) return Claim::kAlone;
    const AnsiString computer = std::string("Usługa komputera "_w) + config_.COMPUTERNAME;
    // The claims of others that may keep this start out, each judged; the first live one refuses it.
    std::vector<std::pair<ServiceClaimSeen, AnsiString>> dead;
    auto look = [&](bool* undecided) -> std::optional<Claim> {
        const auto now = std::chrono::steady_clock::now();
        for (const ServiceClaimSeen& other :
             ReadClaims(dm_main_->BazaDanych(), config_.COMPUTERNAME, claim_->AttachmentId())) {
            // This process's own, left by its claim's lost link.
            if (other.process_token == ServiceProcessToken()) continue;
            // A later claim is a start that meets this one and gives way itself.
            if (other.claimed > claim_->Claimed() ||
                (other.claimed == claim_->Claimed() && other.attachment_id > claim_->AttachmentId()))
                continue;
            const TClaimWatch::Judgement judgement = claim_watch_->Judge(other, now);
            if (judgement.verdict == TClaimWatch::Verdict::kAlive) return RefuseStart(other, judgement.why);
            if (judgement.verdict == TClaimWatch::Verdict::kUndecided) {
                *undecided = true;
                if (!watching_told_)
                    Log(computer + std::string(" może już działać na tej bazie danych: "_w) +
                            DescribeClaim(other, judgement.why) +
                            std::string(". Zadania zostaną wczytane, jeśli jej znak życia się nie zmieni."_w),
                        EventType::Information);
                continue;
            }
            if (!std::any_of(dead.begin(), dead.end(),
                             [&](const auto& d) { return d.first.attachment_id == other.attachment_id; }))
                dead.emplace_back(other, judgement.why);
        }
        claim_watch_->LookEnded();
        return std::nullopt;
    };
    try {
        if (!claim_) {
            auto claim = std::make_unique<TServiceClaim>(
                dm_main_->Config(), dm_main_->BazaDanych(),
                [this](const std::string& text, EventType kind) { Log(text, kind); },
                [this](const AnsiString& holder) {
                    {
                        std::lock_guard lock(gave_way_mutex_);
                        gave_way_holder_ = holder;
                    }
                    gave_way_pending_ = true;
                    PostThreadMessage(thread_id_, kWmReload, 0, 0);  // wakes the scheduler
                });
            claim->Make();
            claim_watch_ =
                std::make_unique<TClaimWatch>(HostComputerName(), ProcessPlace::OfThisProcess(), claim->BoundMs());
            claim_ = std::move(claim);
        }
        bool undecided = false;
        if (auto refused = look(&undecided)) return *refused;
        if (undecided) {
            watching_told_ = true;
            return Claim::kWatching;
        }
        // From now on this start holds the name. Another look: a service that came back meanwhile (its
        // claim made anew) is seen now, or sees this one hold the name and gives way itself.
        claim_->Hold();
        if (auto refused = look(&undecided)) return *refused;
        // A service that is gone (its host died without closing its link, its process killed while the
        // link hung) keeps its attachments on the server for as long as the server keeps a dead link:
        // they are deleted, which rolls back their work, and its runs are closed as interrupted.
        for (const auto& [other, why] : dead) {
            // Its process token names its attachments, unless another claim bears it too: a claim
            // forged with a live service's token must not get that service's attachments deleted.
            const std::vector<ServiceClaimSeen> bearers =
                ClaimsBearingToken(dm_main_->BazaDanych(), other.process_token, other.attachment_id);
            for (const ServiceClaimSeen& bearer : bearers)
                if (bearer.computer_name == other.computer_name)
                    return RefuseStart(bearer, std::string("jej połączenie z bazą danych nawiązano ponownie"_w));
            const int deleted = ClearDeadService(dm_main_->BazaDanych(), other, bearers.empty());
            AnsiString text = computer + std::string(" przestała działać na tej bazie danych: "_w) +
                              DescribeClaim(other, why) + std::string(". Usunięto jej połączenia z bazą danych: "_w) +
                              std::to_string(deleted);
            if (!bearers.empty())
                text += std::string(" (tylko to połączenie: jej znacznik procesu nosi też zajęcie nazwy komputera "_w) +
                        bearers.front().computer_name + " " + DescribeClaim(bearers.front(), {}) +
                        std::string(", którego połączeń się nie usuwa)"_w);
            Log(text + std::string("; jej przerwane zadania zostaną zamknięte."_w), EventType::Warning);
        }
    } catch (const std::exception& e) {
        // Tried again after growing pauses: the first failure of a series is logged.
        if (claim_failures_ == 0)
            Log(std::string("Nie można zająć nazwy komputera "_w) + config_.COMPUTERNAME +
                    std::string(" na tej bazie danych ani sprawdzić, czy działa tu inna usługa o tej nazwie: zadania "
                                "nie zostaną wczytane do czasu, aż to się uda; kolejne próby po 1, 2, 4 … 60 s"_w) +
                    "\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e),
                EventType::Error);
        return Claim::kUnknown;
    }
    claim_checked_ = true;
    return Claim::kAlone;
}

ThMainThread::Claim ThMainThread::RefuseStart(const ServiceClaimSeen& other, const AnsiString& why) {
    // Two services of one computer name on one database would close each other's runs as
    // interrupted, start every task twice and collide in their state writes.
    const std::string pid = std::to_string(other.pid);
    Log(std::string("Usługa komputera "_w) + config_.COMPUTERNAME + std::string(" już działa na tej bazie danych: "_w) +
            DescribeClaim(other, why) +
            std::string(
                ". To uruchomienie odrzucono, żeby zadania nie wykonywały się dwa razy. Zatrzymaj tamtą usługę "_w) +
            "(systemctl stop " + UnitNameFor(other.name) + " albo kill " + pid + " na " + other.host +
            std::string(") albo nadaj tej inną nazwę komputera (COMPUTERNAME w sekcji [WORKER])."_w),
        EventType::Error);
    refused_ = true;
    claim_.reset();
    if (refused_callback_) refused_callback_();
    return Claim::kRefused;
}

// What this process still has of its runs is no longer its own: the other service closed them as
// interrupted when it took the name.
void ThMainThread::GiveWay() {
    gave_way_ = true;
    AnsiString holder;
    {
        std::lock_guard lock(gave_way_mutex_);
        holder = gave_way_holder_;
    }
    Log(std::string("Usługa komputera "_w) + config_.COMPUTERNAME +
            std::string(" straciła połączenie z bazą danych, którym zajmowała nazwę komputera, a tymczasem zajęła ją "
                        "inna usługa: "_w) +
            holder +
            std::string(". Ta usługa ustępuje: nie uruchamia już zadań, kończy programy swoich zadań, nie zapisuje "
                        "zakończeń swoich zadań (tamta usługa zamknęła je jako przerwane) i kończy pracę z kodem "_w) +
            std::to_string(kGaveWayExitCode) + ".",
        EventType::Error);
    {
        std::lock_guard lock(zadania_.Lock());
        std::vector<std::shared_ptr<thWokerBase>> workers = zadania_.Workers();
        for (const auto& worker : workers) {
            if (!worker->Abandoned()) {
                // Its programs end with it, and nothing it still reports is written.
                worker->Abandon();
                Log(std::string("Przerwano zadanie "_w) + RunName(worker->IdZadania()) +
                        std::string(" bez zapisu zakończenia (nazwę komputera zajęła inna usługa)"_w),
                    EventType::Warning);
            }
            // Waited for at the end: the process must not end under a thread that still unwinds.
            given_up_.push_back(worker);
            zadania_.Forget(worker->Serial());
        }
    }
    // A kept end written later would land on whatever the other service has made of its task by then.
    for (TKeptEnd& end : kept_ends_) {
        // Those that processes which died left stay in the working folder for a later start.
        if (end.left_by_dead) continue;
        ForgetKeptEnd(end);
        Log(std::string("Nie zapisano zachowanego zakończenia: "_w) + end.what +
                std::string(" (nazwę komputera zajęła inna usługa)"_w),
            EventType::Warning);
    }
    kept_ends_.clear();
    kept_count_ = 0;
    lista_.Clear();
    task_count_ = 0;
    if (gave_way_callback_) gave_way_callback_();
}

// A process that ended without its stop sequence (killed, power lost) leaves its runs in the
// running state for ever: the database rolled their work back, but nothing closed them. Before
// this process starts a task of its own, every task of this computer still in that state is
// such a run; it gets a closing row and the stopped state. Later reloads must not repeat this:
// by then the runs in that state are this process's own.
void ThMainThread::CloseInterruptedRuns() {
    try {
        for (const auto& task : dm_main_->RunningTasks()) {
            const AnsiString text = std::string("Przerwanie pracy zadania"_w);
            AnsiString full_text = std::string(
                "Usługa przestała działać w czasie pracy zadania (koniec procesu lub awaria); stan zadania "
                "zamknięto przy ponownym uruchomieniu usługi."_w);
            if (task.started > 0) full_text += "\r\nUruchomienie zadania: " + FormatStamp(task.started, '.');
            // Closed only while nobody has ended it: a service that kept its end in another working
            // folder may be writing it now, or its result row is there already.
            if (!dm_main_->ZapiszLog(task.task_id, text, full_text, 0, kLogWarning, -1, 0,
                                     {RunGuard::kOpenRun, task.started}))
                continue;
            dm_main_->UaktualnijWykonanieZadania(5, task.task_id, text, 0, {RunGuard::kSameRun, task.started});
            TListItem item;
            item.name = task.name;
            item.notifications = task.notifications;
            Powiadom(item, "", full_text, "");
        }
    } catch (const std::exception& e) {
        Log("CloseInterruptedRuns\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e), EventType::Error);
    }
}

// A service process killed outright (kill -9 of a run by hand, where no unit ends its processes with
// it) leaves the programs its runs started running: two of them would then run once the task starts
// again. Those of a run end here; an import program, which later runs use again, is named.
void ThMainThread::EndProgramsOfDeadServices() {
    std::string untrusted;
    const std::vector<TProcessRecord> records = ProcessesOfDeadServices(config_, &untrusted);
    if (!untrusted.empty())
        Log(std::string("Nie użyto rekordów programów z "_w) + Utf8OrAnsiToWin1250(ProcessRecordFolder(config_)) +
                " (" + Utf8OrAnsiToWin1250(untrusted) +
                std::string("): ich programy nie zostały zakończone; folder rekordów musi należeć do konta usługi "
                            "i nie może być dowiązaniem ani być zapisywalny dla innych"_w),
            EventType::Warning);
    // Whether the record is done with (false: kept for the next start).
    auto end_program = [&](const TProcessRecord& record) {
        const AnsiString program = Utf8OrAnsiToWin1250(record.program) + " (PID " + std::to_string(record.group) +
                                   ", zadanie nr " + std::to_string(record.task_id) + ")";
        const AnsiString service = std::to_string(record.pid);
        std::string why;
        const RecordedProgram state = CheckRecordedProgram(record, &why);
        if (state == RecordedProgram::kRefused) {
            Log(std::string("Nie zakończono programu "_w) + program + std::string(" z rekordu procesu usługi nr "_w) +
                    service + ": " + why + std::string("; rekord usunięto"_w),
                EventType::Warning);
        } else if (state == RecordedProgram::kRuns && record.ends_with_run) {
            if (!EndRecordedProgram(record, &why)) {
                Log(std::string("Nie udało się zakończyć programu "_w) + program +
                        std::string(" uruchomionego przez proces usługi nr "_w) + service + ": " + why +
                        std::string("; rekord pozostaje do następnego uruchomienia usługi"_w),
                    EventType::Error);
                return false;
            }
            Log(std::string("Zakończono program "_w) + program + std::string(" uruchomiony przez proces usługi nr "_w) +
                    service + std::string(", który przestał działać w czasie pracy zadania"_w),
                EventType::Warning);
        } else if (state == RecordedProgram::kRuns) {
            Log(std::string("Program importu "_w) + program +
                    std::string(" uruchomiony przez wcześniejszy proces usługi nr "_w) + service +
                    std::string(" nadal działa; następne uruchomienie importu go użyje"_w),
                EventType::Information);
        }
        return true;
    };
    std::set<pid_t> handled;
    for (const TProcessRecord& record : records) {
        handled.insert(record.group);
        if (end_program(record)) ForgetProcessRecord(record);
    }
    // A service of this computer name and database that ran from another working folder (a run by
    // hand, then the unit) left no record here; its programs carry its mark.
    for (const TProcessRecord& marked : MarkedProgramsOfDeadServices(config_))
        if (handled.insert(marked.group).second) end_program(marked);
}

// A process that ended without releasing its record locks (a mailing's, an import's) left their
// records in DIR; until those locks go, every later run would find its mailing or import locked.
void ThMainThread::ReleaseLocksOfDeadRuns() {
    try {
        std::string untrusted;
        const std::vector<TLockRecord> released = dm_main_->ReleaseLocksOfDeadRuns(&untrusted);
        if (!untrusted.empty())
            Log(std::string("Nie użyto rekordów blokad z "_w) + Utf8OrAnsiToWin1250(LockRecordFolder(config_)) + " (" +
                    Utf8OrAnsiToWin1250(untrusted) +
                    std::string("): ich blokady nie zostały zwolnione; folder rekordów musi należeć do konta usługi "
                                "i nie może być dowiązaniem ani być zapisywalny dla innych"_w),
                EventType::Warning);
        for (const TLockRecord& lock : released) {
            AnsiString full_text = "Blokada nr " + std::to_string(lock.lock_id);
            if (lock.object_type > 0)
                full_text += " (typ obiektu " + std::to_string(lock.object_type) + ", id " +
                             std::to_string(lock.object_id) + ")";
            full_text += std::string(
                " pozostawiona przez proces usługi, który przestał działać w czasie pracy zadania, została "
                "zwolniona przy ponownym uruchomieniu usługi."_w);
            dm_main_->ZapiszLog(lock.task_id, std::string("Zwolnienie blokady przerwanego zadania"_w), full_text, 0,
                                kLogWarning, -1);
        }
    } catch (const std::exception& e) {
        Log("ReleaseLocksOfDeadRuns\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e), EventType::Error);
    }
}

void ThMainThread::RefusalLog(int task_id, const AnsiString& text, int kind) {
    dm_main_->ZapiszLog(task_id, text, "", 0, kind, -1);
}

bool ThMainThread::MoznaUruchomic(const TListItem& item, bool from_event, AnsiString& refusal) {
    refusal.clear();
    if (!from_event) {
        if (!DzienTygodniaDozwolony(item.days_of_week, item.planned_run))
            refusal = "Zadanie " + DoubleQuoted(item.name) +
                      std::string(" nie zostało uruchomione ze względu na dzień tygodnia"_w);
        else if (WPrzerwie(item.planned_run, item.break_from, item.break_to, Now()))
            refusal = "Zadanie " + DoubleQuoted(item.name) +
                      std::string(" nie zostało uruchomione ze względu na porę dnia."_w);
    }
    if (refusal.empty()) {
        int running = 0;
        std::vector<int> ids = ParseTaskIds(item.exclusions);
        if (!ids.empty() && zadania_.FindRunning(ids, running))
            refusal = "Zadanie " + DoubleQuoted(item.name) + std::string(" nie może być uruchomione gdyż jest "_w) +
                      "uruchomione zadanie " + DoubleQuoted(lista_.TaskName(running)) + ".";
    }
    return refusal.empty();
}

void ThMainThread::Uruchom(int task_id, bool from_event) {
    int step = 1;
    TListItem item;
    try {
        if (!dm_main_ || gave_way_ || gave_way_pending_) return;
        // A claim that was lost is made anew first, unless another service took the name meanwhile.
        if (claim_ && !claim_->Held()) {
            claim_->Restore();
            if (claim_->GaveWay()) return;
        }
        // Reconnects a lost connection; its answer is not checked, but a failure ends the start.
        dm_main_->Connect();
        // The ends kept while the database was away go before the rows of a new start.
        WriteKeptEnds();
        if (claim_ && !claim_->Held()) {
            step = 2;
            lista_.FindTask(task_id, item);
            throw Exception(std::string("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera "_w) +
                            config_.COMPUTERNAME +
                            std::string(", jest nawiązywane ponownie: zadanie nie zostało uruchomione"_w));
        }
        step = 3;
        if (!lista_.FindTask(task_id, item)) return;
        AnsiString refusal;
        if (!MoznaUruchomic(item, from_event, refusal)) {
            if (dm_main_->DebugMarker()) RefusalLog(task_id, refusal, kLogInfo);
            return;
        }
        step = 4;
        if (item.main_db_only == 1 && dm_main_->BazaTyp() != 0) {
            AnsiString text =
                "Zadanie " + DoubleQuoted(item.name) + std::string(" może być uruchomione tylko w bazie głównej."_w);
            step = 5;
            RefusalLog(task_id, text, kLogError);
            step = 8;
            Powiadom(item, "", "", text);
            return;
        }
        step = 9;
        AnsiString blocking;
        std::shared_ptr<thWokerBase> worker;
        int started = zadania_.StartWorker(task_id, lista_, WorkerContext(), blocking, &worker);
        if (started == TListaZadan::kStartRefusedRunning) {
            if (!IsBitSetInInt(3, item.notifications)) {
                AnsiString text = "Zadanie " + DoubleQuoted(item.name) +
                                  std::string(" jest już uruchomione, nie można uruchomić ponownie."_w);
                step = 17;
                RefusalLog(task_id, text, kLogWarning);
                step = 19;
                Powiadom(item, "", text, "");
            }
        } else if (started == TListaZadan::kStartRefusedType) {
            AnsiString type_name = TaskTypeName(item.task_type);
            step = 20;
            RefusalLog(task_id,
                       std::string("Jest już uruchomione zadanie: "_w) + DoubleQuoted(blocking) +
                           " typu: " + DoubleQuoted(type_name) + std::string(", nie można uruchomić ponownie."_w),
                       kLogWarning);
            step = 22;
            Powiadom(item, "",
                     "Zadanie " + DoubleQuoted(item.name) + std::string(" nie może być uruchomione, gdyż jest "_w) +
                         "uruchomione inne zadanie zadanie " + DoubleQuoted(blocking) + " typu " +
                         DoubleQuoted(type_name),
                     "");
        } else {
            step = 10;
            try {
                // The run is known in the database by this time: its ends ask for it.
                const TDateTime started = Now();
                dm_main_->UaktualnijWykonanieZadania(1, task_id, "", started);
                worker->SetRunStart(started);
            } catch (const std::exception&) {
                step = 12;
                zadania_.Remove(worker->Serial());
                step = 13;
                throw;
            }
            step = 15;
            try {
                zadania_.ResumeWorker(worker->Serial());
            } catch (const std::exception&) {
                // A worker whose thread did not start never ends by itself: without this its task
                // would count as running until the service restarts.
                zadania_.Remove(worker->Serial());
                throw;
            }
        }
        step = 23;
    } catch (const std::exception& e) {
        Log("Uruchom (" + std::to_string(task_id) + "." + std::to_string(step) + ") " + item.name + "\r\n" +
                ExceptionClassName(e) + "\r\n" + ExceptionText(e),
            EventType::Error);
    }
}

void ThMainThread::Zakoncz(uintptr_t task_worker, int result) {
    int task_id = TaskIdOf(task_worker);
    TListItem item;
    lista_.FindTask(task_id, item);
    std::vector<TKeptEnd> kept;
    TDateTime started = 0;
    bool continues = false, closed_elsewhere = false, end_kept = false;
    if (std::shared_ptr<thWokerBase> worker = zadania_.Find(WorkerSerialOf(task_worker))) {
        kept = worker->TakeKeptEnd();
        started = worker->RunStart();
        continues = worker->ClosingWritten();
        closed_elsewhere = worker->RunClosedElsewhere();
        end_kept = worker->EndKept();
    }
    try {
        if (!zadania_.Remove(WorkerSerialOf(task_worker))) return;
    } catch (const std::exception& e) {
        Log(std::string("Zakończ (IdZadania="_w) + std::to_string(task_id) + ") " + item.name + " (Krok=0)  \r\n" +
                ExceptionClassName(e) + "\r\n" + ExceptionText(e),
            EventType::Error);
        return;
    }
    if (!dm_main_) return;
    // What the worker could not write while the database was away: its own result, then the end
    // it wrote down with it (taken already when a system error of the run came first).
    for (TKeptEnd& end : kept) WriteEnd(std::move(end));
    // The worker kept this part with its own; or another closed the run, which has its end.
    if (end_kept || closed_elsewhere) return;
    TKeptEnd end;
    end.what = std::string("zakończenie zadania "_w) + RunName(task_id);
    end.steps.push_back({1, Guarded(TEndWrite::State(task_id, 0, "", Now()),
                                    continues ? RunGuard::kSameRun : RunGuard::kOpenRun, started)});
    if (item.next_task != -1 && (result == 0 || result == 3 || result == 4))
        end.steps.push_back({4, TEndWrite::Events("RUN_ZWZADANIE_" + std::to_string(item.next_task))});
    end.failure = TKeptEnd::Failure::kEnd;
    end.task_id = task_id;
    end.name = item.name;
    WriteEnd(std::move(end));
}

void ThMainThread::LogThreadExceptionMessage(const ThreadMessage& msg) {
    auto atom = static_cast<Atom>(msg.wparam);
    auto packed = static_cast<uintptr_t>(msg.lparam);
    AnsiString text = GlobalGetAtomName(atom, 512);
    GlobalDeleteAtom(atom);
    uint32_t serial = WorkerSerialOf(packed);
    // A forcibly ended worker's late report is dropped.
    std::shared_ptr<thWokerBase> worker = serial != 0 ? zadania_.Find(serial) : nullptr;
    if (!dm_main_ || (serial != 0 && !worker)) return;
    const int task_id = TaskIdOf(packed);
    TRunEnd run;
    if (worker) {
        // Another closed the run: it has its end.
        if (worker->RunClosedElsewhere()) return;
        // What the worker kept goes first, as it came first.
        for (TKeptEnd& kept : worker->TakeKeptEnd()) WriteEnd(std::move(kept));
        run = {worker->ClosingWritten() ? RunGuard::kSameRun : RunGuard::kOpenRun, worker->RunStart()};
        worker->MarkClosingWritten();
    }
    TKeptEnd end;
    end.what = std::string("wyjątek systemowy zadania "_w) + RunName(task_id);
    end.steps.push_back(
        {0, Guarded(TEndWrite::Log(task_id, std::string("Wyjątek systemowy"_w), text, kLogError, 0, Now()), run.guard,
                    run.started)});
    end.steps.push_back({0, TEndWrite::Message(1, std::string("Wyjątek systemowy"_w), text)});
    end.failure = TKeptEnd::Failure::kException;
    end.task_id = task_id;
    end.text = text;
    WriteEnd(std::move(end));
}

void ThMainThread::Ping(int number) {
    DebugLine("ThMainThread.Ping: " + std::to_string(number));
    try {
        if (dm_main_ && dm_main_->Connect()) {
            DebugLine("ThMainThread: dmMain.Ping: " + std::to_string(number));
            dm_main_->PingReply();
        }
    } catch (const std::exception&) {
        LogSwallowed("ThMainThread.Ping");
    }
}

void ThMainThread::Kill(int task_id, int grace) {
    int step = 1;
    std::shared_ptr<thWokerBase> found;
    try {
        std::lock_guard lock(zadania_.Lock());
        // The id stays in the running set until its worker leaves the list, so no second run
        // of the task can start while the stopped one still runs.
        step = 3;
        found = FindLiveWorker(task_id);
        if (!found) return;
        step = 4;
        if (!found->IsTerminating()) {
            step = 5;
            AskToStop(*found);
            return;
        }
        step = 6;
        if (!found->ClaimEnd(thWokerBase::EndBy::kKill)) {
            // Its work ended first, and its own end is being written (or waits for the database):
            // a run has one end, so the kill writes none.
            Log("Kill(" + std::to_string(task_id) +
                    std::string("): zadanie zakończyło już pracę, zapisywany jest jego wynik"_w),
                EventType::Warning);
            return;
        }
        KilledRun run = DescribeKilledRun(*found);
        step = 7;
        AbandonWorker(*found);
        if (dm_main_) {
            CloseKilledRun(task_id, grace, run);
            step = 8;
            if (found->TYP() == kTypImport) CloseImportProgram(*found, task_id, step);
        }
        step = 10;
        ForgetKilledWorker(*found);
    } catch (const std::exception& e) {
        Log("ThMainThread.Kill(" + std::to_string(task_id) + ") (Krok=" + std::to_string(step) + ")  \r\n" +
                ExceptionText(e),
            EventType::Error);
        if (found && found->Abandoned()) zadania_.Forget(found->Serial());
    }
}

std::shared_ptr<thWokerBase> ThMainThread::FindLiveWorker(int task_id) {
    auto& workers = zadania_.Workers();
    for (auto it = workers.rbegin(); it != workers.rend(); ++it)
        if ((*it)->IdZadania() == task_id && !(*it)->Abandoned()) return *it;
    return nullptr;
}

void ThMainThread::AskToStop(thWokerBase& worker) {
    const int task_id = worker.IdZadania();
    worker.Terminate();
    Log("Kill(Terminate): " + std::to_string(task_id), EventType::Error);
    DebugLine("Kill(Terminate): " + std::to_string(task_id));
}

ThMainThread::KilledRun ThMainThread::DescribeKilledRun(thWokerBase& worker) {
    KilledRun run;
    run.lock_id = worker.ModuleLockId();
    run.started = worker.RunStart();
    run.text = "Uruchomienie zadania: " + FormatStamp(worker.StartTime(), '.') +
               "\r\nUstawiony timeout: " + MinutyText(worker.Timeout());
    return run;
}

void ThMainThread::AbandonWorker(thWokerBase& worker) {
    // The attachments go from the scheduler's own connection right after the cancel: an
    // import kill disconnects that connection below. Their ids are read once the worker is
    // abandoned: one that had its attachment by then loses it here, so none of its writes can
    // follow the closing row; one still connecting gives up by itself.
    worker.Abandon([&] {
        if (!ReconnectFirst()) return;
        dm_main_->KillAttachment(worker.ModuleConnectionId());
        if (worker.TYP() == kTypNarzedziaUzytkownika) dm_main_->KillAttachment(worker.ModuleReportConnectionId());
    });
}

void ThMainThread::CloseKilledRun(int task_id, int grace, const KilledRun& run) {
    TKeptEnd end;
    end.what = std::string("zakończenie pracy zadania "_w) + RunName(task_id);
    const TDateTime at = Now();
    if (run.lock_id > 0) end.steps.push_back({7, TEndWrite::ReleaseLock(run.lock_id)});
    if (grace < 1) {
        const AnsiString text = std::string("Zakończenie pracy zadania"_w);
        end.steps.push_back(
            {7, Guarded(TEndWrite::Log(task_id, text, "", kLogInfo, -1, at), RunGuard::kOpenRun, run.started)});
        end.steps.push_back({7, Guarded(TEndWrite::State(task_id, 5, text, at), RunGuard::kSameRun, run.started)});
    } else {
        const AnsiString text = std::string("Zakończenie pracy zadania (TimeOut)"_w);
        end.steps.push_back({7, Guarded(TEndWrite::Log(task_id, text, run.text, kLogWarning, 11, at),
                                        RunGuard::kOpenRun, run.started)});
        end.steps.push_back({7, Guarded(TEndWrite::State(task_id, 6, text, at), RunGuard::kSameRun, run.started)});
        TListItem item;
        if (lista_.FindTask(task_id, item))
            for (TEndWrite& notice : Notices(item, "", run.text, "")) end.steps.push_back({7, std::move(notice)});
    }
    end.failure = TKeptEnd::Failure::kKill;
    end.task_id = task_id;
    WriteEnd(std::move(end));
}

// The import's outside program is closed through its module; a failure here is logged and the
// kill goes on.
void ThMainThread::CloseImportProgram(thWokerBase& worker, int task_id, int step) {
    try {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        worker.CloseOutsideProgram(std::string("wątek główny"_w));
    } catch (const std::exception& e) {
        LogKillImportError(task_id, step, e);
    }
    TKeptEnd end;
    end.what = std::string("zakończenie pracy importu "_w) + RunName(task_id);
    end.steps.push_back(
        {step, Guarded(TEndWrite::State(task_id, 6, std::string("Zakończenie pracy zadania (TimeOut)"_w), Now()),
                       RunGuard::kSameRun, worker.RunStart())});
    TListItem item;
    if (lista_.FindTask(task_id, item))
        for (TEndWrite& notice : Notices(item, worker.Info(), worker.Warnings(), worker.Errors()))
            end.steps.push_back({step, std::move(notice)});
    end.failure = TKeptEnd::Failure::kKillImport;
    end.task_id = task_id;
    WriteEnd(std::move(end));
    // The next use of the connection makes it anew (ReconnectFirst).
    if (dm_main_) dm_main_->Disconnect();
}

void ThMainThread::LogKillImportError(int task_id, int step, const std::exception& e) {
    Log("ThMainThread.Kill-Import(" + std::to_string(task_id) + ") execute\r\n" + ExceptionClassName(e) + "\r\n" +
            std::to_string(step) + "\r\n" + ExceptionText(e),
        EventType::Error);
    DebugLine("Execute Kill-Import Exception: " + ExceptionClassName(e) + "\r\n" + std::to_string(step) + "\r\n" +
              ExceptionText(e));
}

void ThMainThread::ForgetKilledWorker(const thWokerBase& worker) {
    const int task_id = worker.IdZadania();
    zadania_.Forget(worker.Serial());
    Log("Kill(TerminateThread): " + std::to_string(task_id), EventType::Error);
    DebugLine("Kill(TerminateThread): " + std::to_string(task_id));
}

void ThMainThread::Powiadom(const TListItem& item, const AnsiString& info, const AnsiString& warnings,
                            const AnsiString& errors) {
    for (const TEndWrite& notice : Notices(item, info, warnings, errors)) ApplyEndWrite(*dm_main_, notice);
}

std::vector<TEndWrite> ThMainThread::Notices(const TListItem& item, const AnsiString& info, const AnsiString& warnings,
                                             const AnsiString& errors) {
    std::vector<TEndWrite> notices;
    if (!dm_main_ || !dm_main_->ParametersBound()) return notices;
    AnsiString subject = "Informacja o zadaniu: " + item.name + " [" + FormatStamp(Now(), '/') + "]";
    if (!info.empty() && IsBitSetInInt(2, item.notifications)) notices.push_back(TEndWrite::Message(0, subject, info));
    if (!warnings.empty() && IsBitSetInInt(1, item.notifications))
        notices.push_back(TEndWrite::Message(0, subject, warnings));
    if (!errors.empty() && IsBitSetInInt(0, item.notifications))
        notices.push_back(TEndWrite::Message(1, subject, errors));
    return notices;
}

}  // namespace orvix
