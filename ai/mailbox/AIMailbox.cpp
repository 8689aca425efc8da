/*
 * Runs one mailbox operation at a time inside a BeginOperation/EndOperation frame and gives
 * operations their shared means: logging, database jobs, POP3 worker threads, and short-lived
 * memories of messages, numbers and failed connections. Database work goes to the host's executor
 * while the caller waits. POP3 work goes to threads started by RunTasks, each borrowing a client
 * that is registered so that Abort can reach it. State touched by those threads is guarded by
 * lock_; the account list and the operation's name have no lock and rely on the single-operation
 * rule. The last part keeps one core per process, counted by its users and replaced when the
 * operator changes.
 */
#include "ai/mailbox/AIMailbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "ai/AIShared.h"
#include "ai/mailbox/AICommonMail.h"
#include "platform/messages/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "service/config/StoredPassword.h"

namespace orvix {

namespace {

// The longest wait before WaitSlices looks up to run the idle callback; work that ends within the
// first slice never triggers it.
constexpr int kWaitSliceMs = 50;

// Whole messages held in memory at once; PutRaw drops the oldest stored one to make room.
constexpr std::size_t kRawCacheSize = 3;

}  // namespace

// The flag is set under Lock so that a waiter cannot test it, find it false and then miss the
// notification. The waiter may drop its reference to the job as soon as the flag is set, so the
// caller of Finish must hold its own until this returns.
void TAIMbxJob::Finish() {
    {
        std::lock_guard guard(Lock);
        Finished = true;
    }
    FinishedEvent.notify_all();
}

// Both message_numbers_ and raw_messages_ are keyed this way, so every access must build its key
// here to match.
std::string TAIMailbox::MessageKey(std::string_view mailbox, std::string_view uidl) {
    return AIMbxMailboxKey(mailbox) + "|" + AIMbxUidlKey(uidl);
}

// cache_ is built from settings_, not from the moved-from parameter, which works because settings_
// is declared before cache_ in the class.
TAIMailbox::TAIMailbox(TAIMailboxSettings settings)
    : settings_(std::move(settings)),
      cache_(settings_.CacheDirectory, settings_.OperatorId, settings_.CaseSensitiveAddresses) {
    // With a limit of 0, RunTasks would wait for a running thread to finish before having started
    // one, and never get on.
    if (settings_.MaxConnections < 1) settings_.MaxConnections = 1;
}

TAIMailbox::~TAIMailbox() = default;

// Takes Windows-1250 text and writes one UTF-8 line. The file is opened and closed for each line,
// and the line goes out in a single appending write. Any failure to open or write is passed over
// silently.
void TAIMailbox::Log(const AnsiString& message) {
    if (settings_.LogFile.empty()) return;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    const TDateTime now = settings_.Clock->Now();
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, ms);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                  ms);
    // Outside an operation the start is 0 and the elapsed time is shown as 0; a start at tick 1000
    // logged at tick 1250 shows 250 ms.
    const int64_t start = operation_start_;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, " [%5ld] +%6lld ms  ", static_cast<long>(::syscall(SYS_gettid)),
                  static_cast<long long>(start ? ai::TickMs() - start : 0));
    const std::string line = std::string(stamp) + prefix + Win1250ToUtf8(message) + "\r\n";
    std::lock_guard guard(log_lock_);
    // O_NONBLOCK: a fifo under the log's name is passed over, never waited on.
    const int fd =
        ::open(settings_.LogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat st {};
    // The check is made on the opened descriptor, not on the path, so it holds for the very file
    // that is written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    // A log that cannot be written never fails an operation.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

// The atomic exchange both tests and claims the core, so of two simultaneous callers just one gets
// in. A refused caller must not call EndOperation, as that would release the frame of the
// operation still running.
void TAIMailbox::BeginOperation(const std::string& name) {
    if (busy_.exchange(1) == 1) {
        Log(name + std::string(": ODMOWA - trwa inne wywołanie"_w));
        throw EAIMailbox("internal",
                         "Rdzeń poczty wykonuje już inne polecenie - spróbuj ponownie po jego zakończeniu."_w);
    }
    // Cleared only after the claim, so a refused call cannot wipe out an abort meant for the
    // running operation. An abort requested before the start is forgotten.
    abort_requested_ = false;
    // WaitSlices compares against this to run the idle callback on the operation's own thread and
    // not on a worker.
    owner_thread_ = std::this_thread::get_id();
    operation_name_ = name;
    operation_start_ = ai::TickMs();
    Log("START " + name);
}

// Closes the frame opened by BeginOperation; failure is null when the operation succeeded. A cache
// that cannot be flushed is logged and does not change the operation's outcome.
void TAIMailbox::EndOperation(const std::exception* failure) {
    if (failure != nullptr)
        Log(std::string("BŁĄD "_w) + operation_name_ + ": " + ExceptionClassName(*failure) + ": " +
            ExceptionText(*failure));
    try {
        cache_.Flush();
    } catch (const std::exception& e) {
        Log("kesz: " + ExceptionText(e));
    }
    Log("KONIEC " + operation_name_);
    operation_name_.clear();
    operation_start_ = 0;
    // Must stay last: once it is 0 another thread can enter BeginOperation and write the name and
    // start time reset above.
    busy_ = 0;
}

void TAIMailbox::CheckAbort() const {
    if (abort_requested_) throw EAIMailbox("aborted", "Operacja na poczcie została przerwana."_w);
}

// The flag is set before the lock is taken. NewPop3Client registers a client and then reads the
// flag under the same lock, so a client created at this moment is aborted by one side or the
// other.
void TAIMailbox::Abort() {
    abort_requested_ = true;
    std::lock_guard guard(lock_);
    for (TAIMbxPop3Client* client : active_clients_) client->Abort();
}

// The caller passes the lock already held, and holds it again on return. wait_for gives back the
// value of done, so the loop body runs only when a slice ran out with the work unfinished.
void TAIMailbox::WaitSlices(const std::function<bool()>& done, std::unique_lock<std::mutex>& lock,
                            std::condition_variable& cv) {
    while (!cv.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs), done)) {
        if (owner_thread_.load() == std::this_thread::get_id() && settings_.IdleCallback) {
            // The idle callback runs unlocked; otherwise the thread finishing the work could not
            // take the lock to report it.
            lock.unlock();
            settings_.IdleCallback(*this);
            lock.lock();
        }
    }
}

// Queues the callback for the executor's thread and blocks until the job is finished. Callbacks
// here capture the caller's locals by reference and count on that wait. The abort flag is checked
// only before queueing; Abort does not cancel a queued job.
void TAIMailbox::RunDbJob(const std::string& name, std::function<void(TAIMbxDbAccess&)> callback) {
    CheckAbort();
    if (!settings_.DbExecutor) throw EAIMailbox("internal", "Poczta AI nie ma połączenia z bazą danych."_w);
    auto job = std::make_shared<TAIMbxJob>();
    job->Callback = std::move(callback);
    job->Name = name;
    const int64_t start = ai::TickMs();
    settings_.DbExecutor->Queue(job);
    {
        std::unique_lock lock(job->Lock);
        WaitSlices([&] { return job->Finished; }, lock, job->FinishedEvent);
    }
    Log("baza: " + name + " - " + std::to_string(ai::TickMs() - start) + " ms");
    // A failure recorded by the executor is raised again here, on the caller's thread, with its
    // code and message.
    if (job->Failed) throw EAIMailbox(job->Code, job->Message);
}

// Runs the callback once per task, each on its own thread, with at most MaxConnections at once: of
// 5 tasks with a limit of 4, the fifth starts when one of the first four is done. A task's failure
// is stored in the task and does not stop the others or throw, so callers must look at Failed.
void TAIMailbox::RunTasks(const std::vector<TAIMbxTaskCtx*>& tasks,
                          const std::function<void(TAIMbxTaskCtx&)>& callback) {
    Log("wątki: "_wa + std::to_string(tasks.size()) + ", naraz do " + std::to_string(settings_.MaxConnections));
    std::mutex done_lock;
    std::condition_variable done_cv;
    struct Running {
        std::thread thread;
        // Shared between the thread and the list entry because entries move when the vector grows
        // or erases, while the thread still has to reach its flag.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Running> running;
    // An exception escaping a thread would end the program, so it is turned into fields of the
    // task. EAIMailbox keeps its own code; other standard exceptions get "pop3".
    const auto run_one = [&](TAIMbxTaskCtx* task, std::shared_ptr<std::atomic<bool>> done) {
        try {
            callback(*task);
        } catch (const EAIMailbox& e) {
            task->Failed = true;
            task->Code = e.Code;
            task->Message = e.Message();
            task->ClassName = e.ClassName();
        } catch (const std::exception& e) {
            task->Failed = true;
            task->Code = "pop3";
            task->Message = Trim(ExceptionText(e));
            task->ClassName = ExceptionClassName(e);
        }
        {
            // Set under done_lock so that the wait in reap cannot miss the change between its test
            // and its sleep.
            std::lock_guard guard(done_lock);
            *done = true;
        }
        done_cv.notify_all();
    };
    // With all false it waits until at least one thread is done and joins those that are; with all
    // true it joins every thread.
    const auto reap = [&](bool all) {
        std::unique_lock lock(done_lock);
        if (!all)
            WaitSlices(
                [&] {
                    for (const auto& r : running)
                        if (*r.done) return true;
                    return false;
                },
                lock, done_cv);
        // Threads still running need done_lock to set their flag, so joining with it held would
        // deadlock.
        lock.unlock();
        for (auto it = running.begin(); it != running.end();) {
            if (all || *it->done) {
                it->thread.join();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    };
    try {
        for (TAIMbxTaskCtx* task : tasks) {
            while (static_cast<int>(running.size()) >= settings_.MaxConnections) reap(false);
            auto done = std::make_shared<std::atomic<bool>>(false);
            running.push_back({StartThread(run_one, task, done), done});
        }
        reap(true);
    } catch (...) {
        // The threads use this call's locals and the callback by reference, and destroying a
        // joinable std::thread terminates the program, so all are joined before the exception goes
        // on.
        reap(true);
        throw;
    }
    Log("wątki: koniec"_wa);
}

// active_clients_ keeps a bare pointer to the client, so it has to go back through FreePop3Client,
// normally by way of ClientGuard, before it is destroyed.
std::unique_ptr<TAIMbxPop3Client> TAIMailbox::NewPop3Client() {
    if (!settings_.Pop3ClientClass) throw EAIMailbox("internal", "Poczta AI nie ma klienta POP3."_w);
    std::unique_ptr<TAIMbxPop3Client> client = settings_.Pop3ClientClass(settings_.ClientParam);
    if (settings_.ClientTimeout > 0) client->Timeout = settings_.ClientTimeout;
    std::lock_guard guard(lock_);
    active_clients_.push_back(client.get());
    if (abort_requested_) client->Abort();
    return client;
}

// The pointer is unregistered first, so Abort cannot touch a client being destroyed. A failing
// QUIT is only logged: ClientGuard calls this from its destructor, which no exception may leave.
void TAIMailbox::FreePop3Client(std::unique_ptr<TAIMbxPop3Client> client) {
    if (!client) return;
    {
        std::lock_guard guard(lock_);
        std::erase(active_clients_, client.get());
    }
    try {
        client->Quit();
    } catch (const std::exception& e) {
        Log("pop3: QUIT - " + ExceptionText(e));
    }
}

// POP3 numbers hold for one session only, so the stored number serves as a hint for FindNumber and
// not as the message's identity.
void TAIMailbox::SetMessageNumber(const std::string& key, int number) {
    std::lock_guard guard(lock_);
    message_numbers_[key] = number;
}

int TAIMailbox::GetMessageNumber(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto it = message_numbers_.find(key);
    return it == message_numbers_.end() ? -1 : it->second;
}

// Order is by storing, not by use: with A, B and C held, storing D drops A even if A was just
// read. Storing a known key replaces its text and makes it the newest.
void TAIMailbox::PutRaw(const std::string& key, std::string raw) {
    std::lock_guard guard(lock_);
    std::erase_if(raw_messages_, [&](const auto& entry) { return entry.first == key; });
    while (raw_messages_.size() >= kRawCacheSize) raw_messages_.pop_front();
    raw_messages_.emplace_back(key, std::move(raw));
}

bool TAIMailbox::GetRaw(const std::string& key, std::string& raw) {
    std::lock_guard guard(lock_);
    for (const auto& [k, text] : raw_messages_)
        if (k == key) {
            raw = text;
            return true;
        }
    return false;
}

// The mailbox's old note goes first, so a success, or a failure of another kind, clears it. Only
// "pop3_connect" leaves a new one, stamped with the clock time for the reader and the tick for the
// age check.
void TAIMailbox::RememberConnectResult(const TAIMbxTaskCtx& task) {
    const std::string key = AIMbxMailboxKey(task.Account.Email);
    std::lock_guard guard(lock_);
    std::erase_if(connect_errors_, [&](const ConnectError& e) { return e.key == key; });
    if (!task.Failed || task.Code != "pop3_connect") return;
    int hour = 0, minute = 0, second = 0, ms = 0;
    DecodeTime(settings_.Clock->Now(), hour, minute, second, ms);
    char hhnn[8];
    std::snprintf(hhnn, sizeof hhnn, "%02d:%02d", hour, minute);
    connect_errors_.push_back({key, std::string(hhnn) + " - " + task.Message, ai::TickMs()});
}

// Returns the noted failure while it is younger than ConnectErrorPause, else an empty string. With
// the default of 60000, a failure at tick 100000 is reported up to 159999; at 160000 the note is
// erased.
std::string TAIMailbox::RecentConnectError(const std::string& mailbox) {
    const std::string key = AIMbxMailboxKey(mailbox);
    std::lock_guard guard(lock_);
    for (auto it = connect_errors_.begin(); it != connect_errors_.end(); ++it) {
        if (it->key != key) continue;
        if (ai::TickMs() - it->tick < settings_.ConnectErrorPause) return it->text;
        connect_errors_.erase(it);
        break;
    }
    return {};
}

void TAIMailbox::InvalidateAccounts() { accounts_loaded_ = false; }

// Queries the database only when the list is not marked loaded, then hands out a copy with the
// statistics blanked, so what a caller records in its copy never reaches accounts_. If the job
// fails, the mark stays false and the next call queries again.
void TAIMailbox::LoadAccounts(TAIMbxAccountList& copy) {
    if (!accounts_loaded_) {
        accounts_.Clear();
        TAIMbxAccountList loaded;
        RunDbJob("skrzynki operatora", [&](TAIMbxDbAccess& db) {
            TAIMbxRows rows;
            db.Query(
                "SELECT ID, EMAIL, EMAILNADAWCA, DOMYSLNEEMAIL, OPCJE, POBIERAJ, POP3, LOGIN, PASWD, SSL "
                "FROM SP_GETPOCZTAKONF(:IDOPERATORA, 0) "
                "WHERE USUNIETY = 0 AND (TYPFAX = 0 OR TYPFAX IS NULL) "
                "  AND POP3 <> '' AND LOGIN <> '' AND PASWD <> '' "
                "ORDER BY DOMYSLNEEMAIL DESC, ID",
                {"IDOPERATORA"}, {Variant(int32_t{settings_.OperatorId})}, rows);
            for (int r = 0; r < rows.Count(); ++r) {
                TAIMbxAccount a;
                a.Id = rows.Int(r, "ID", -1);
                a.Email = Trim(rows.Str(r, "EMAIL"));
                a.SenderName = Win1250ToUtf8(rows.Str(r, "EMAILNADAWCA"));
                a.IsDefault = rows.Int(r, "DOMYSLNEEMAIL", 0) == 1;
                a.Options = rows.Int(r, "OPCJE", 0);
                a.Checked = rows.Int(r, "POBIERAJ", 0) != 0;
                a.Pop3Host = Trim(rows.Str(r, "POP3"));
                a.Login = rows.Str(r, "LOGIN");
                a.Password = DecodeStoredPassword(rows.Str(r, "PASWD"), settings_.PasswordKey);
                a.Ssl = rows.Int(r, "SSL", 0);
                loaded.Add(std::move(a));
            }
        });
        for (int i = 0; i < loaded.Count(); ++i) {
            TAIMbxAccount& a = loaded[i];
            int count = 0;
            std::string servers;
            // The account is compared with itself too, so a count of 1 means unique. Two rows with
            // the same address in different letter case both get the error naming both servers,
            // and FindAccount then refuses either.
            for (int j = 0; j < loaded.Count(); ++j) {
                if (AnsiLowerCase(loaded[j].Email) != AnsiLowerCase(a.Email)) continue;
                ++count;
                servers += (servers.empty() ? "" : ", ") + loaded[j].Pop3Host;
            }
            if (count > 1)
                a.ConfigError =
                    std::string("Skrzynka \"") + a.Email + "\" jest skonfigurowana " + std::to_string(count) +
                    " razy (serwery: " + servers + "). " +
                    std::string(
                        "Operacje na niej są zablokowane - usuń zbędną skrzynkę w konfiguracji poczty operatora."_w);
        }
        for (int i = 0; i < loaded.Count(); ++i) accounts_.Add(loaded[i]);
        accounts_loaded_ = true;
    }
    copy.Clear();
    for (int i = 0; i < accounts_.Count(); ++i) {
        TAIMbxAccount a = accounts_[i];
        a.StatsOk = false;
        a.MessageCount = 0;
        a.TotalSize = 0;
        a.StatusText.clear();
        copy.Add(std::move(a));
    }
}

// A miss reloads the accounts once, in case the mailbox was configured since the last load. The
// returned reference points into the caller's list and lasts only while that list lives unchanged.
const TAIMbxAccount& TAIMailbox::FindAccount(TAIMbxAccountList& list, const std::string& address) {
    const TAIMbxAccount* found = list.Find(address);
    if (found == nullptr) {
        InvalidateAccounts();
        LoadAccounts(list);
        found = list.Find(address);
    }
    if (found != nullptr && !found->ConfigError.empty()) throw EAIMailbox("mailbox_duplicate", found->ConfigError);
    if (found == nullptr) {
        std::string names;
        for (int i = 0; i < list.Count(); ++i) names += (names.empty() ? "" : ", ") + list[i].Email;
        if (names.empty()) names = "brak skrzynek z ustawionym odbiorem";
        throw EAIMailbox("mailbox_unknown",
                         std::string("Skrzynka \"") + Trim(address) +
                             std::string("\" nie należy do operatora albo nie ma ustawionego odbioru poczty (POP3). "
                                         "Dostępne skrzynki: "_w) +
                             names + ".");
    }
    return *found;
}

namespace {

// Carries one fetch both ways: the UIDL and the mode go in, the text comes back in Raw.
struct TAIMbxRawCtx : TAIMbxTaskCtx {
    std::string Uidl;
    bool HeadersOnly = false;
    std::string Raw;
};

}  // namespace

// Runs a single task through RunTasks and raises its stored failure again on the calling thread.
std::string TAIMailbox::FetchMessage(const TAIMbxAccount& account, const std::string& uidl, bool headers_only) {
    TAIMbxRawCtx task;
    task.Account = account;
    task.Uidl = uidl;
    task.HeadersOnly = headers_only;
    RunTasks({&task}, [&](TAIMbxTaskCtx& t) {
        auto& ctx = static_cast<TAIMbxRawCtx&>(t);
        // The guard hands the client back on every way out, including the throw for a missing
        // message.
        ClientGuard client{*this, NewPop3Client()};
        // A whole message is logged step by step; a header block is a quick look-up.
        if (!ctx.HeadersOnly) Log(ctx.Account.Email + " (" + ctx.Account.Pop3Host + std::string("): łączenie"_w));
        client->Connect(ctx.Account, settings_.ConnectArg1, settings_.ConnectArg2);
        if (!ctx.HeadersOnly) Log(ctx.Account.Email + std::string(": połączono, pobieranie "_w) + ctx.Uidl);
        const std::string message_key = MessageKey(ctx.Account.Email, ctx.Uidl);
        const int number = client->FindNumber(ctx.Uidl, GetMessageNumber(message_key));
        if (number <= 0)
            throw EAIMailbox("message_not_found",
                             std::string("Wiadomości nie ma już na serwerze (skrzynka "_w) + ctx.Account.Email +
                                 std::string(") - mogła zostać usunięta albo pobrana przez inny program."_w));
        // Remembers the number just confirmed, as the hint for the next fetch of this message.
        SetMessageNumber(message_key, number);
        ctx.Raw = ctx.HeadersOnly ? client->Top(number) : client->Retr(number);
    });
    if (task.Failed) throw EAIMailbox(task.Code, task.Message);
    return task.Raw;
}

std::string TAIMailbox::GetRawMessage(const TAIMbxAccount& account, const std::string& uidl) {
    const std::string key = MessageKey(account.Email, uidl);
    std::string raw;
    if (GetRaw(key, raw)) return raw;
    raw = FetchMessage(account, uidl, false);
    PutRaw(key, raw);
    return raw;
}

// Looks in the operator's cache, then among the whole messages in memory, and only then asks the
// server. A hit in memory returns the complete message, body included, and is not stored in the
// header cache.
std::string TAIMailbox::GetHeaders(const TAIMbxAccount& account, const std::string& uidl) {
    std::string header;
    if (cache_.GetHeader(account.Email, uidl, header)) return header;
    if (GetRaw(MessageKey(account.Email, uidl), header)) return header;
    header = FetchMessage(account, uidl, true);
    cache_.PutHeader(account.Email, uidl, header);
    return header;
}

// ---- The core in the program ----

namespace {

std::mutex g_core_lock;
TAIMailboxFactory g_factory;
std::unique_ptr<TAIMailbox> g_core;
int g_core_operator = 0;
// Atomic because ReleaseMailboxCore changes it without taking g_core_lock.
std::atomic<int> g_use_count{0};

}  // namespace

// Affects only cores made later; an existing core stays in place.
void SetMailboxCoreFactory(TAIMailboxFactory factory) {
    std::lock_guard guard(g_core_lock);
    g_factory = std::move(factory);
}

void CheckMailboxCoreThread() {
    if (!SyncQueue::Instance().IsMainThread())
        throw EAIMailbox("internal", "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);
}

// Each successful call counts one use and needs one ReleaseMailboxCore. The same operator gets the
// existing core; another operator's core is replaced only at a count of 0, otherwise the call
// throws.
TAIMailbox& GetMailboxCore(int operator_id) {
    CheckMailboxCoreThread();
    std::lock_guard guard(g_core_lock);
    if (g_core && g_core_operator != operator_id) {
        if (g_use_count > 0)
            throw EAIMailbox("internal",
                             "Poczta AI kończy jeszcze polecenie innego operatora - spróbuj ponownie za chwilę."_w);
        g_core.reset();
        g_core_operator = 0;
    }
    if (g_core) {
        ++g_use_count;
        return *g_core;
    }
    if (g_factory) {
        // The factory runs with g_core_lock held, and that mutex is not recursive, so it must not
        // call back into the functions here that lock it.
        g_core = g_factory(operator_id);
        if (!g_core) throw EAIMailbox("internal", "Poczta AI nie jest skonfigurowana w tym programie."_w);
        g_core_operator = operator_id;
        g_use_count = 1;
        return *g_core;
    }
    throw EAIMailbox("internal", "Poczta AI nie jest skonfigurowana w tym programie."_w);
}

// Only lowers the count; the core stays for reuse until another operator asks or FreeMailboxCore
// runs. At 0 the call does nothing.
void ReleaseMailboxCore() {
    if (g_use_count > 0) --g_use_count;
}

// Returns without freeing, and without telling the caller, while a use is still counted.
void FreeMailboxCore() {
    std::lock_guard guard(g_core_lock);
    if (g_use_count > 0) return;
    g_core.reset();
    g_core_operator = 0;
}

}  // namespace orvix
