// A service process's claim on its computer name in one database. Two services of one computer name
// would close each other's runs and start every task twice, so a start looks for a claim of another
// live service first. The claim is held by an attachment of its own that does no work: its context
// variables (USER_SESSION, read by others through MON$CONTEXT_VARIABLES) name the computer name,
// where the process runs and when it first claimed the name, and a heartbeat in the server's time,
// renewed every second. The attachment is made anew at once when it is lost, with the first claim's
// time, so a lost main connection (a DBA's kill, the forced end of an import) never lets the claim
// lapse. Only claims made by the service's own login count: the server's MON$USER cannot be forged.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Database.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/Config.h"

namespace orvix {

class DbWatchdog;

// Where a process runs, as far as another process of the same machine can check it: the boot, the
// PID namespace and the process's start in clock ticks after the boot.
struct ProcessPlace {
    std::string boot_id;
    std::string pid_namespace;
    unsigned long long start_ticks = 0;

    static ProcessPlace OfThisProcess();
    std::string Text() const;
    // False for a text that is not one Text() gives.
    static bool Parse(const std::string& text, ProcessPlace& place);
};

// Another process's claim as the database shows it.
struct ServiceClaimSeen {
    int64_t attachment_id = 0;
    // What its context variables say.
    AnsiString computer_name;
    AnsiString host;
    int64_t pid = 0;
    AnsiString name;  // NAME
    AnsiString dir;   // DIR
    AnsiString place;
    AnsiString process_token;
    TDateTime claimed = 0;  // the server's time of the first claim, 0 when unreadable
    TDateTime beat = 0;     // the server's time of the last renewal, 0 when it has none
    int64_t bound_ms = 0;   // how long its heartbeat may go unrenewed while it lives
    // What the server's own records say of the attachment.
    AnsiString user;
    AnsiString remote_process;
    AnsiString remote_address;
    AnsiString remote_host;
    int64_t remote_pid = 0;
    TDateTime server_now = 0;
};

struct ClaimVerdict {
    bool alive = true;
    AnsiString why;  // for the log
};
// Whether the claim's process still lives: on this machine (its name, boot and PID namespace are
// this process's) its process is looked at; elsewhere its heartbeat must be younger than its bound.
// A claim with no heartbeat at all cannot be told dead.
ClaimVerdict JudgeClaim(const ServiceClaimSeen& claim, const AnsiString& this_host, const ProcessPlace& this_place);

// The server's records of the claim's attachment, for the log.
AnsiString ServerRecordsText(const ServiceClaimSeen& claim);

// The claims on `computer_name` of other processes, read through `database` (a connection of the
// service's login): only attachments of that login count. `own_attachment` is left out. The
// earliest claim first.
std::vector<ServiceClaimSeen> ReadClaims(db::Database& database, const AnsiString& computer_name,
                                         int64_t own_attachment);

// Deletes the attachments a dead service process left: the claim's and every other of that login
// labelled with its process token. Their number.
int ClearDeadService(db::Database& database, const ServiceClaimSeen& claim);

// The claim of this process, kept by a thread of its own.
class TServiceClaim {
public:
    using LogFn = std::function<void(const std::string& text, EventType kind)>;
    // config: with the password the service logs in with; main: the connection whose database and
    // parameters the claim's attachment takes.
    TServiceClaim(const TConfig& config, const db::Database& main, LogFn log);
    ~TServiceClaim();  // ends the thread and the attachment: the claim goes
    TServiceClaim(const TServiceClaim&) = delete;
    TServiceClaim& operator=(const TServiceClaim&) = delete;

    // Makes the attachment and its labels and starts keeping them; raises when the database does
    // not take them.
    void Make();
    int64_t AttachmentId() const { return attachment_id_.load(); }
    TDateTime Claimed() const { return claimed_; }
    // How long the heartbeat may go unrenewed while this process lives: three times DBTIMEOUT.
    int64_t BoundMs() const;

private:
    void Attach();
    void Beat();
    void Keep();

    TConfig config_;
    LogFn log_;
    db::Database database_;
    std::unique_ptr<DbWatchdog> watchdog_;
    std::string claimed_text_;  // as the server wrote it
    TDateTime claimed_ = 0;
    std::atomic<int64_t> attachment_id_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool keeper_ended_ = true;  // no keeper runs
    std::thread thread_;
};

}  // namespace orvix
