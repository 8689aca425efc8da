// A service process's claim on its computer name in one database. Two services of one computer name
// would close each other's runs and start every task twice, so a start looks for a claim of another
// live service first. The claim is held by an attachment of its own that does no work: its context
// variables (USER_SESSION, read by others through MON$CONTEXT_VARIABLES) name the computer name,
// where the process runs, when it first claimed the name, whether it holds the name yet (a start
// decides first), and a heartbeat renewed every second. Only claims made by the service's own login
// count: the server's MON$USER cannot be forged.
//
// A claim that is lost (the link cut, the attachment deleted) is made anew at once with its first
// claim's time, unless another service took the name meanwhile: then this process gives way. Until
// the claim is back, no connection of the service made anew is used (CheckNewConnection): a start
// that took this process for dead deletes the claim first and then every attachment of the process,
// so whatever this process still writes lands before that start closes its runs, or not at all.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Database.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/Config.h"
#include "service/config/DBSession.h"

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
    AnsiString beat;        // the heartbeat as its process last wrote it, empty when it has none
    int64_t bound_ms = 0;   // how long its heartbeat may stay unchanged while it lives
    // 1: it holds the name; 0: a start still deciding; -1: no such label (an older version, which
    // labels itself only once it runs).
    int holds = -1;
    bool Holds() const { return holds != 0; }
    // What the server's own records say of the attachment.
    AnsiString user;
    AnsiString remote_process;
    AnsiString remote_address;
    AnsiString remote_host;
    int64_t remote_pid = 0;
};

// Whether other processes' claims still live, judged while a start watches them: on this machine
// (its name, boot and PID namespace are this process's) by its process, whatever its link does;
// elsewhere by whether its heartbeat changes (a living service renews it every second) before it has
// stayed the same for its bound. No two clocks are compared, so a clock set back or forward, the
// server's or this machine's, changes nothing. A claim whose attachment appears after the first look
// was made while the start watched: by a live process. A claim with no heartbeat at all (an older
// version) cannot be told dead.
class TClaimWatch {
public:
    enum class Verdict { kAlive, kDead, kUndecided };
    struct Judgement {
        Verdict verdict = Verdict::kUndecided;
        AnsiString why;  // for the log
    };
    TClaimWatch(AnsiString this_host, ProcessPlace this_place, int64_t own_bound_ms);
    Judgement Judge(const ServiceClaimSeen& claim, std::chrono::steady_clock::time_point now);
    // One look at the claims is over.
    void LookEnded() { looked_ = true; }
    // How long a claim is watched at most.
    int64_t BoundMs(const ServiceClaimSeen& claim) const;

private:
    struct Seen {
        AnsiString beat;
        std::chrono::steady_clock::time_point since;
    };
    AnsiString this_host_;
    ProcessPlace this_place_;
    int64_t own_bound_ms_;
    std::map<int64_t, Seen> seen_;  // by attachment
    bool looked_ = false;
};

// The process and the attachment of a claim as its labels and the server's records tell them, for
// the log: "proces PID na HOST (NAME, katalog roboczy DIR), połączenie z bazą danych nr N (według
// serwera bazy danych: ...; why)".
AnsiString DescribeClaim(const ServiceClaimSeen& claim, const AnsiString& why);

// The claims on `computer_name` of other processes, read through `database` (a connection of the
// service's login): only attachments of that login count. `own_attachment` is left out. The
// earliest claim first.
std::vector<ServiceClaimSeen> ReadClaims(db::Database& database, const AnsiString& computer_name,
                                         int64_t own_attachment);
// The claims, of any computer name, whose attachments bear that process token, but for `except`.
std::vector<ServiceClaimSeen> ClaimsBearingToken(db::Database& database, const AnsiString& token, int64_t except);

// Deletes the attachments a dead service process left: its claim's first, then, with by_token, every
// other attachment of that login labelled with its process token (its scheduler's, its runs'). A
// connection of that process made after its claim went finds the claim gone and is never used, so
// nothing the process writes can follow the deletion. Their number.
int ClearDeadService(db::Database& database, const ServiceClaimSeen& claim, bool by_token);

// The claim of this process, kept by a thread of its own.
class TServiceClaim {
public:
    using LogFn = std::function<void(const std::string& text, EventType kind)>;
    // Told once, on the keeper's thread, when the claim was lost and another service holds the name
    // now: the description of that service (DescribeClaim).
    using GaveWayFn = std::function<void(const AnsiString& holder)>;
    // config: with the password the service logs in with; main: the connection whose database and
    // parameters the claim's attachment takes.
    TServiceClaim(const TConfig& config, const db::Database& main, LogFn log, GaveWayFn gave_way = {});
    ~TServiceClaim();  // ends the thread and the attachment: the claim goes
    TServiceClaim(const TServiceClaim&) = delete;
    TServiceClaim& operator=(const TServiceClaim&) = delete;

    // Makes the attachment and its labels and starts keeping them; raises when the database does
    // not take them. From then on a connection of the service to this database made anew is used
    // only while the claim is held.
    void Make();
    // The start has decided: the claim holds the name from now on. Raises when the label cannot be
    // set.
    void Hold();
    int64_t AttachmentId() const { return attachment_id_.load(); }
    TDateTime Claimed() const { return claimed_; }
    // How long the heartbeat may go unrenewed while this process lives: three times DBTIMEOUT.
    int64_t BoundMs() const;
    // The attachment is there and its heartbeat was renewed last time; false while it is made anew.
    bool Held() const;
    // Makes a lost claim anew now, as the keeper does every second (waiting up to DBTIMEOUT for an
    // attempt of the keeper's own to end first): the start of a task that comes first after the
    // database is back need not wait for the keeper's turn. Raises when the database does not take
    // it; GaveWay() tells when another service holds the name.
    void Restore();
    // Another service holds the name: this process gives way.
    bool GaveWay() const;

    // Shared with the check of new connections, which may outlive the claim.
    struct Gate {
        std::atomic<int64_t> attachment{0};  // the claim's, 0 while there is none
        std::atomic<bool> held{false};
        std::atomic<bool> gave_way{false};
        AnsiString computer_name;
        // How long a connection made while the claim is being made anew waits for it: the keeper's
        // turn and a connection of its own being made.
        std::chrono::milliseconds wait_bound{0};
        std::atomic<bool> ended{false};  // the claim is gone for good: nothing to wait for
        std::mutex mutex;
        std::condition_variable changed;
        // Wakes the connections that wait, after held, gave_way or ended changed.
        void Changed();
        // Waits until the deadline for the claim to be held by an attachment other than `gone` (0: any),
        // given up or gone for good; whether it is held.
        bool WaitHeld(int64_t gone, std::chrono::steady_clock::time_point deadline);
    };

private:
    void Attach();  // the connection alone
    void Label();   // the labels of the claim
    void Publish();
    // Makes the claim anew after it was lost: nullopt when it is made, else the service that holds
    // the name now (only asked while this claim holds the name).
    std::optional<ServiceClaimSeen> AttachAgain();
    std::optional<ServiceClaimSeen> HolderOfTheName();
    void Beat();
    void Keep();
    // One turn of the keeper; false once this process gave way.
    bool KeepOnce(bool& failing);
    // Makes the lost claim anew, or gives way; with database_mutex_ held and the watchdog armed.
    // True when the claim is back; raises when the database does not take it.
    bool RestoreLocked(const AnsiString& lost_by);

    TConfig config_;
    LogFn log_;
    GaveWayFn gave_way_;
    db::Database database_;
    std::timed_mutex database_mutex_;  // the keeper, Hold and Restore
    std::unique_ptr<DbWatchdog> watchdog_;
    std::string claimed_text_;  // as the server wrote it
    TDateTime claimed_ = 0;
    std::atomic<bool> holds_{false};
    std::atomic<int64_t> attachment_id_{0};
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::shared_ptr<const NewConnectionCheck> check_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool keeper_ended_ = true;  // no keeper runs
    std::thread thread_;
};

}  // namespace orvix
