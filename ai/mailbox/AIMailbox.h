// The AI mailbox core: for one operator it knows the receiving mailboxes, reads their POP3 servers
// on task threads, reads and writes the mailbox history tables through a host-supplied database
// executor, and keeps the operator's cache. One operation runs at a time (a second caller is
// refused); each runs on the caller's thread inside an operation frame. The host supplies the
// POP3 client class, the database executor and the callbacks, and installs the factory that
// GetMailboxCore uses; the service itself never installs one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/mailbox/AIMbxCache.h"
#include "ai/mailbox/AIMbxTypes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Variant.h"

namespace orvix {

class TAIMailbox;

// The host's POP3 client. Connect raises EAIMailbox "pop3_connect" when it cannot connect or log
// in; other failures raise exceptions with a message. Abort may be called from another thread.
class TAIMbxPop3Client {
public:
    virtual ~TAIMbxPop3Client() = default;
    virtual void Connect(const TAIMbxAccount& account, int arg1, int arg2) = 0;
    virtual void Quit() = 0;
    virtual void Abort() = 0;
    virtual void Stat(int& count, int64_t& total_size) = 0;
    // The UIDLs in server order, each with its message number.
    virtual void Uidl(std::vector<std::pair<std::string, int>>& list) = 0;
    // The number of the message now, 0 or less when the server no longer has it.
    virtual int FindNumber(const std::string& uidl, int number_hint) = 0;
    virtual int64_t List(int number) = 0;
    virtual std::string Top(int number) = 0;
    virtual std::string Retr(int number) = 0;
    virtual void Dele(int number) = 0;
    int Timeout = 0;  // milliseconds; 0 keeps the client's own
};
using TAIMbxPop3ClientClass = std::function<std::unique_ptr<TAIMbxPop3Client>(int client_param)>;

// A database connection's services to the jobs. Parameters are named in the SQL with ":".
class TAIMbxDbAccess {
public:
    virtual ~TAIMbxDbAccess() = default;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() = 0;
    virtual void Query(const std::string& sql, const std::vector<std::string>& names,
                       const std::vector<Variant>& values, TAIMbxRows& rows) = 0;
    virtual void Execute(const std::string& sql, const std::vector<std::string>& names,
                         const std::vector<Variant>& values) = 0;
};

struct TAIMbxJob {
    std::function<void(TAIMbxDbAccess&)> Callback;
    std::string Name;
    std::mutex Lock;
    std::condition_variable FinishedEvent;
    bool Finished = false;
    bool Failed = false;
    std::string Code;
    std::string Message;
    void Finish();
};

// Runs queued jobs on a thread that owns a connection to the CRM database.
class TAIMbxDbExecutor {
public:
    virtual ~TAIMbxDbExecutor() = default;
    // Queues the job; the executor runs it, records a failure in it and finishes it.
    virtual void Queue(std::shared_ptr<TAIMbxJob> job) = 0;
};

struct TAIMbxTaskCtx {
    virtual ~TAIMbxTaskCtx() = default;
    TAIMbxAccount Account;
    bool Failed = false;
    std::string Code;
    std::string Message;
    std::string ClassName;
};

using TAIMbxIdleCallback = std::function<void(TAIMailbox&)>;
// (new assignee, mailbox, subject UTF-8, date, sender name UTF-8, sender address, subject out,
// body out) -> whether to send the notice.
using TAIMbxAssignNotifyCallback =
    std::function<bool(int, const std::string&, const std::string&, TDateTime, const std::string&, const std::string&,
                       std::string&, std::string&)>;
// (message id, UIDL, date, login, path out)
using TAIMbxBackupNameCallback =
    std::function<void(const std::string&, const std::string&, TDateTime, const std::string&, std::string&)>;

struct TAIMailboxSettings {
    int OperatorId = 0;
    bool HistoryByMailbox = false;
    bool CaseSensitiveAddresses = false;
    int MaxConnections = 4;
    int ClientParam = 0;
    int ClientTimeout = 0;
    int ConnectErrorPause = 60000;
    int ConnectArg1 = 0, ConnectArg2 = 0;
    std::string LogFile;
    // The time of the log's stamps and of a failed connection's note.
    std::shared_ptr<TClock> Clock = DefaultClock();
    std::string CacheDirectory;
    std::string PasswordKey;  // the stored-password key, shared with the stored-credential decoder
    bool MayChangeAssignment = false, MayActOnUnassigned = false, MayDeleteFromServer = false;
    TAIMbxPop3ClientClass Pop3ClientClass;
    std::shared_ptr<TAIMbxDbExecutor> DbExecutor;
    TAIMbxIdleCallback IdleCallback;
    TAIMbxAssignNotifyCallback AssignNotifyCallback;
    TAIMbxBackupNameCallback BackupNameCallback;
};

class TAIMailbox {
public:
    explicit TAIMailbox(TAIMailboxSettings settings);
    ~TAIMailbox();
    TAIMailbox(const TAIMailbox&) = delete;
    TAIMailbox& operator=(const TAIMailbox&) = delete;

    const TAIMailboxSettings& Settings() const { return settings_; }
    TAIMbxCache& Cache() { return cache_; }
    int OperatorId() const { return settings_.OperatorId; }

    // ---- Operations ----
    void ListAccounts(TAIMbxAccountList& accounts, bool with_stats);
    void ListMessages(const std::vector<std::string>& mailboxes, int mode, std::u16string_view search,
                      TAIMbxMessageList& result, bool only_mine, TDateTime since, int limit);
    void ReadMessage(const std::string& mailbox, const std::string& uidl, TAIMbxBody& body, int max_chars, int parts);
    std::string SaveAttachment(const std::string& mailbox, const std::string& uidl, const std::string& folder,
                               const std::string& part_id);
    void UpdateMessage(const std::string& mailbox, const std::string& uidl, TAIMbxUpdateResult& result,
                       const TAIMbxChange& change);
    void DeleteMessages(const std::string& mailbox, const std::vector<std::string>& uidls,
                        std::vector<std::string>* backup_paths, bool backup, std::vector<std::string>& reasons);
    void DescribeCached(const std::string& mailbox, const std::vector<std::string>& uidls,
                        std::vector<std::string>& lines);

    // Asks the running operation to stop; safe from any thread.
    void Abort();

    // ---- Mechanisms the operations share ----
    void BeginOperation(const std::string& name);
    void EndOperation(const std::exception* failure);
    void CheckAbort() const;
    void RunDbJob(const std::string& name, std::function<void(TAIMbxDbAccess&)> callback);
    void RunTasks(const std::vector<TAIMbxTaskCtx*>& tasks, const std::function<void(TAIMbxTaskCtx&)>& callback);
    std::unique_ptr<TAIMbxPop3Client> NewPop3Client();
    void FreePop3Client(std::unique_ptr<TAIMbxPop3Client> client);
    void SetMessageNumber(const std::string& key, int number);
    int GetMessageNumber(const std::string& key);
    void PutRaw(const std::string& key, std::string raw);
    bool GetRaw(const std::string& key, std::string& raw);
    void RememberConnectResult(const TAIMbxTaskCtx& task);
    std::string RecentConnectError(const std::string& mailbox);
    void LoadAccounts(TAIMbxAccountList& copy);
    void InvalidateAccounts();
    const TAIMbxAccount& FindAccount(TAIMbxAccountList& list, const std::string& address);
    std::string GetRawMessage(const TAIMbxAccount& account, const std::string& uidl);
    std::string GetHeaders(const TAIMbxAccount& account, const std::string& uidl);
    // A POP3 client of the core, handed back to it when the guard goes.
    struct ClientGuard {
        TAIMailbox& core;
        std::unique_ptr<TAIMbxPop3Client> client;
        ~ClientGuard() { core.FreePop3Client(std::move(client)); }
        TAIMbxPop3Client* operator->() { return client.get(); }
    };
    void Log(const AnsiString& message);

    // Lookups run as database jobs.
    void LookupStates(const TAIMbxAccount& account, const std::vector<std::string>& uidls,
                      std::map<std::string, int>& correspondence, const std::string& job_name);
    void LookupAssignments(const std::string& mailbox, std::vector<TAIMbxMessage*>& messages,
                           const std::string& job_name);
    void LookupSenders(std::vector<TAIMbxMessage*>& messages, const std::string& job_name);

    // The message key: the mailbox key, "|" and the UIDL key.
    static std::string MessageKey(std::string_view mailbox, std::string_view uidl);

private:
    void WaitSlices(const std::function<bool()>& done, std::unique_lock<std::mutex>& lock, std::condition_variable& cv);
    // The message of this UIDL from the account's server on a task thread: its header block
    // alone (TOP) or all of it (RETR).
    std::string FetchMessage(const TAIMbxAccount& account, const std::string& uidl, bool headers_only);
    void ListTask(TAIMbxTaskCtx& task);

    TAIMailboxSettings settings_;
    TAIMbxCache cache_;
    std::mutex lock_;
    std::vector<TAIMbxPop3Client*> active_clients_;
    std::map<std::string, int> message_numbers_;
    std::deque<std::pair<std::string, std::string>> raw_messages_;
    std::atomic<bool> abort_requested_{false};
    std::atomic<int> busy_{0};
    std::atomic<std::thread::id> owner_thread_{};
    TAIMbxAccountList accounts_;
    bool accounts_loaded_ = false;
    std::mutex log_lock_;
    std::string operation_name_;
    int64_t operation_start_ = 0;
    struct ConnectError {
        std::string key;
        std::string text;
        int64_t tick;
    };
    std::vector<ConnectError> connect_errors_;
};

// ---- The core in the program ----

using TAIMailboxFactory = std::function<std::unique_ptr<TAIMailbox>(int operator_id)>;
// Installs (or, with an empty function, removes) the host's factory. The service never calls it.
void SetMailboxCoreFactory(TAIMailboxFactory factory);
// The process's one core for the operator; only on the program's main thread (SyncQueue). Raises
// EAIMailbox "internal" otherwise, when another operator's core is in use, or without a factory.
TAIMailbox& GetMailboxCore(int operator_id);
// Raises EAIMailbox unless this thread may prepare the core (GetMailboxCore checks it first).
void CheckMailboxCoreThread();
void ReleaseMailboxCore();
// Frees the core when nobody uses it (the program's end, tests).
void FreeMailboxCore();

}  // namespace orvix
