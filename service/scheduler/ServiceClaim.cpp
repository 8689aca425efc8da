/*
 * Marks a computer name as taken by one service: a dedicated database connection carries session
 * context variables that other services read through the monitoring tables. Make connects, labels
 * the connection, publishes its attachment number in the shared gate, installs a check for new
 * connections and starts the keeper thread; Hold later marks the name as held. The keeper renews a
 * beat every second and makes a lost connection anew, or gives way for good when another service
 * holds the name. A starting service reads the claims of others with ReadClaims, has TClaimWatch
 * judge them and removes dead ones with ClearDeadService. In Make, Hold, Restore and the keeper
 * database_mutex_ serialises the connection, mutex_ guards the stop, and the gate's fields are
 * read by connection checks on other threads.
 */
#include "service/scheduler/ServiceClaim.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/db/Statement.h"
#include "platform/process/ProcessList.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "service/config/DBSession.h"
#include "service/helpers/SystemUtils.h"
#include "service/scheduler/DbWatchdog.h"

namespace orvix {

namespace {

// The keeper's pause between beats. Make also adds it to the time a new connection waits for the
// claim, because the keeper may be asleep this long when the link is lost.
constexpr std::chrono::seconds kBeatPeriod{1};
// How long the release of the claim may take at the service's stop.
constexpr std::chrono::seconds kReleaseBound{2};

// A context variable holds at most 255 bytes.
AnsiString LabelValue(const AnsiString& text) { return text.size() <= 200 ? text : text.substr(0, 200); }

// The server's CAST(CURRENT_TIMESTAMP AS VARCHAR): "dd-MON-yyyy hh:nn:ss.ffff" in dialect 1 (the
// service's), "yyyy-mm-dd hh:nn:ss.ffff" in dialect 3.
bool ParseServerTime(const std::string& text, TDateTime& out) {
    static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    char month_name[4] = {};
    // %n is not counted in the result, so six conversions mean success and consumed is the
    // position after the seconds. A dialect 3 text such as 2024-03-05 stops after "20", where a
    // dash is expected, and falls through to the second format, which fills every number again.
    if (std::sscanf(text.c_str(), "%2d-%3[A-Z]-%4d %2d:%2d:%2d%n", &day, month_name, &year, &hour, &minute, &second,
                    &consumed) == 6) {
        // MAR is found at position 6, and 6 / 3 + 1 gives month 3. The remainder test refuses
        // letters that straddle two months, such as ANF at position 1, and the length test refuses
        // shorter names.
        const size_t at = kMonths.find(month_name);
        if (std::string_view(month_name).size() != 3 || at == std::string_view::npos || at % 3 != 0) return false;
        month = static_cast<int>(at / 3) + 1;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                           &consumed) != 6) {
        return false;
    }
    // When the text ends after the seconds, indexing at its size yields a zero character, so the
    // fraction stays 0. For ".2500" the loop adds 0.2 and 0.05.
    double fraction = 0;
    if (text[static_cast<size_t>(consumed)] == '.') {
        double scale = 0.1;
        for (size_t i = static_cast<size_t>(consumed) + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            fraction += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return false;
    // A TDateTime counts days, hence the division by 86400 seconds. The output is written only
    // here, so a text that does not parse leaves the caller's value as it was.
    out = date + time + fraction / 86400.0;
    return true;
}

// Gives an empty string when the file cannot be read; Judge never takes an empty boot id as a
// match.
std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// A pid means something only within one boot and one pid namespace, and may be used again later;
// the start ticks tell two users of the same pid apart. A part that cannot be read keeps its
// initial value.
ProcessPlace ProcessPlace::OfThisProcess() {
    ProcessPlace place;
    place.boot_id = ReadLine("/proc/sys/kernel/random/boot_id");
    char link[256] = {};
    // readlink writes no terminating zero, so the text is taken by the returned length.
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n > 0) place.pid_namespace.assign(link, static_cast<size_t>(n));
    ProcessStat stat;
    if (ReadProcessStat(::getpid(), stat)) place.start_ticks = stat.start_ticks;
    return place;
}

std::string ProcessPlace::Text() const { return boot_id + " " + pid_namespace + " " + std::to_string(start_ticks); }

// Accepts exactly three words. A place written without its boot id or namespace has only two and
// is refused, and so is one with a fourth; Judge then goes by the beat. The output changes only on
// success.
bool ProcessPlace::Parse(const std::string& text, ProcessPlace& place) {
    std::istringstream in(text);
    ProcessPlace parsed;
    std::string rest;
    if (!(in >> parsed.boot_id >> parsed.pid_namespace >> parsed.start_ticks) || (in >> rest)) return false;
    place = parsed;
    return true;
}

TClaimWatch::TClaimWatch(AnsiString this_host, ProcessPlace this_place, int64_t own_bound_ms)
    : this_host_(std::move(this_host)), this_place_(std::move(this_place)), own_bound_ms_(own_bound_ms) {}

// The claimant's own bound goes first, since it follows from that service's timeout, which may
// differ from this one's.
int64_t TClaimWatch::BoundMs(const ServiceClaimSeen& claim) const {
    return claim.bound_ms > 0 ? claim.bound_ms : own_bound_ms_;
}

// Meant to be asked repeatedly with the same object, which remembers the first beat seen for each
// attachment. Beats are only compared for equality and the waiting is measured on the local steady
// clock, so the clocks of the server and of the other machine play no part.
TClaimWatch::Judgement TClaimWatch::Judge(const ServiceClaimSeen& claim, std::chrono::steady_clock::time_point now) {
    Judgement judgement;
    ProcessPlace place;
    // Host, boot and pid namespace must all agree before the pid is looked up here; otherwise the
    // same number could belong to an unrelated process.
    if (claim.host == this_host_ && ProcessPlace::Parse(claim.place, place) && !place.boot_id.empty() &&
        place.boot_id == this_place_.boot_id && !place.pid_namespace.empty() &&
        place.pid_namespace == this_place_.pid_namespace) {
        // On this machine the process itself tells, whatever its link to the database does.
        ProcessStat stat;
        // A zombie has already ended although its pid still exists, and different start ticks mean
        // that the pid went to another process.
        const bool alive = claim.pid > 0 && ReadProcessStat(static_cast<pid_t>(claim.pid), stat) && stat.state != 'Z' &&
                           stat.start_ticks == place.start_ticks;
        judgement.verdict = alive ? Verdict::kAlive : Verdict::kDead;
        judgement.why = alive ? std::string("jej proces działa na tym komputerze"_w)
                              : std::string("jej proces nie działa już na tym komputerze"_w);
        return judgement;
    }
    // Without a beat there is no change to wait for, so the claim counts as alive rather than
    // being cleared on a guess.
    if (claim.beat.empty()) {
        judgement.verdict = Verdict::kAlive;
        judgement.why = std::string("bez znaku życia, którego zmianę można by obserwować"_w);
        return judgement;
    }
    // Rounded up to whole seconds for the message: 1500 ms reads as 2 s.
    const std::string bound = std::to_string((BoundMs(claim) + 999) / 1000);
    // try_emplace leaves an existing entry alone, so each later look is compared with the first
    // beat and its time. With a bound of 30000 ms, a beat still unchanged 30 s after the first
    // look means dead, while a different beat at any look before or after that means alive. Once
    // looked_ is set, an attachment not met before must be new, so its process is alive.
    auto [seen, first] = seen_.try_emplace(claim.attachment_id, Seen{claim.beat, now});
    if (first && looked_) {
        judgement.verdict = Verdict::kAlive;
        judgement.why = std::string("jej połączenie z bazą danych nawiązano w czasie sprawdzania"_w);
    } else if (seen->second.beat != claim.beat) {
        judgement.verdict = Verdict::kAlive;
        judgement.why = std::string("jej znak życia zmienił się w czasie sprawdzania (granica "_w) + bound + " s)";
    } else if (now - seen->second.since >= std::chrono::milliseconds(BoundMs(claim))) {
        judgement.verdict = Verdict::kDead;
        judgement.why = std::string("jej znak życia nie zmienił się przez "_w) + bound + " s";
    } else {
        judgement.why = std::string("jej znak życia jest sprawdzany, czy się zmienia (granica "_w) + bound + " s)";
    }
    return judgement;
}

// The pid, host, name and directory come from the labels the claimant wrote about itself; the
// user, program, address and remote host are the server's own records. Both are shown because they
// may differ.
AnsiString DescribeClaim(const ServiceClaimSeen& claim, const AnsiString& why) {
    AnsiString records = std::string("według serwera bazy danych: użytkownik "_w) + claim.user + ", program " +
                         (claim.remote_process.empty() ? AnsiString("nieznany") : claim.remote_process) + " (PID " +
                         std::to_string(claim.remote_pid) + "), adres " +
                         (claim.remote_address.empty() ? AnsiString("lokalny") : claim.remote_address);
    if (!claim.remote_host.empty()) records += std::string(", komputer "_w) + claim.remote_host;
    return std::string("proces "_w) + std::to_string(claim.pid) + " na " + claim.host + " (" + claim.name +
           std::string(", katalog roboczy "_w) + claim.dir + std::string("), połączenie z bazą danych nr "_w) +
           std::to_string(claim.attachment_id) + " (" + records + (why.empty() ? AnsiString() : "; " + why) + ")";
}

namespace {

// The claims among the attachments of the service's login whose context variable `variable` is `value`.
std::vector<ServiceClaimSeen> ReadClaimsWhere(db::Database& database, const char* variable, const AnsiString& value,
                                              int64_t own_attachment) {
    // The monitoring tables are a snapshot of the transaction's first look: a fresh one sees the
    // attachments as they are now.
    db::Transaction tr(database, db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    // Each row is one label. The EXISTS only chooses the attachments, so the join still returns
    // all labels of a chosen one, and the ordering keeps its rows together. The own claim is
    // excluded by number as well, because the connection asking may be a different one.
    db::Statement q(database, tr,
                    "SELECT A.MON$ATTACHMENT_ID, A.MON$USER, A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID, "
                    "A.MON$REMOTE_ADDRESS, A.MON$REMOTE_HOST, V.MON$VARIABLE_NAME, V.MON$VARIABLE_VALUE "
                    "FROM MON$ATTACHMENTS A JOIN MON$CONTEXT_VARIABLES V ON V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                    "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$ATTACHMENT_ID <> :OWN "
                    "AND A.MON$USER = CURRENT_USER AND V.MON$VARIABLE_NAME STARTING WITH 'ORVIX_WORKER' "
                    "AND EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES S WHERE S.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                    "AND S.MON$VARIABLE_NAME = :VARIABLE AND S.MON$VARIABLE_VALUE = :VALUE) "
                    "ORDER BY A.MON$ATTACHMENT_ID");
    q.ParamByName("OWN").SetInt64(own_attachment);
    q.ParamByName("VARIABLE").SetString(variable);
    // Cut in the same way as Label cuts what it writes; a name longer than 200 bytes would
    // otherwise never match its own label.
    q.ParamByName("VALUE").SetString(LabelValue(value));
    std::vector<ServiceClaimSeen> found;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const int64_t attachment = q.Fields(0).AsInt64();
        // Comparing with the last claim alone is enough because the rows are ordered by
        // attachment.
        if (found.empty() || found.back().attachment_id != attachment) {
            ServiceClaimSeen claim;
            claim.attachment_id = attachment;
            claim.user = Trim(q.Fields(1).AsString());
            claim.remote_process = Trim(q.Fields(2).AsString());
            claim.remote_pid = q.Fields(3).IsNull() ? 0 : q.Fields(3).AsInt64();
            claim.remote_address = Trim(q.Fields(4).AsString());
            claim.remote_host = Trim(q.Fields(5).AsString());
            found.push_back(std::move(claim));
        }
        ServiceClaimSeen& claim = found.back();
        const std::string name = Trim(q.Fields(6).AsString());
        const AnsiString value = q.Fields(7).AsString();
        // Numeric labels that cannot be read become 0, and each zero has its meaning later: a pid
        // of 0 is never a living process, a bound of 0 makes Judge use its own, and a claim time
        // of 0 sorts first.
        int64_t number = 0;
        if (name == "ORVIX_WORKER")
            claim.computer_name = value;
        else if (name == "ORVIX_WORKER_HOST")
            claim.host = value;
        else if (name == "ORVIX_WORKER_PID")
            claim.pid = TryStrToInt64(value, number) ? number : 0;
        else if (name == "ORVIX_WORKER_NAME")
            claim.name = value;
        else if (name == "ORVIX_WORKER_DIR")
            claim.dir = value;
        else if (name == "ORVIX_WORKER_PLACE")
            claim.place = value;
        else if (name == "ORVIX_WORKER_PROCESS")
            claim.process_token = value;
        else if (name == "ORVIX_WORKER_CLAIMED")
            claim.claimed = ParseServerTime(value, claim.claimed) ? claim.claimed : 0;
        else if (name == "ORVIX_WORKER_BEAT")
            claim.beat = value;
        else if (name == "ORVIX_WORKER_BOUND")
            claim.bound_ms = TryStrToInt64(value, number) && number > 0 ? number : 0;
        else if (name == "ORVIX_WORKER_HOLDS")
            claim.holds = value == "0" ? 0 : 1;
    }
    q.Close();
    tr.Commit();
    // Only claims: an attachment that names no computer name is none.
    std::erase_if(found, [](const ServiceClaimSeen& claim) { return claim.computer_name.empty(); });
    return found;
}

}  // namespace

std::vector<ServiceClaimSeen> ReadClaims(db::Database& database, const AnsiString& computer_name,
                                         int64_t own_attachment) {
    // The rows come ordered by attachment number and the stable sort keeps that order among equal
    // claim times, so of two claims made at the same moment the lower attachment number goes
    // first.
    std::vector<ServiceClaimSeen> found = ReadClaimsWhere(database, "ORVIX_WORKER", computer_name, own_attachment);
    // An unreadable claim time counts as the earliest: such a claim is never passed over.
    std::stable_sort(found.begin(), found.end(),
                     [](const ServiceClaimSeen& a, const ServiceClaimSeen& b) { return a.claimed < b.claimed; });
    return found;
}

// Attachments that bear the token but no computer name are left out by ReadClaimsWhere, so the
// result holds claims only.
std::vector<ServiceClaimSeen> ClaimsBearingToken(db::Database& database, const AnsiString& token, int64_t except) {
    if (token.empty()) return {};
    return ReadClaimsWhere(database, "ORVIX_WORKER_PROCESS", token, except);
}

// Returns how many attachments were deleted; one already gone counts 0. A claim with three other
// connections of its process gives 4 with by_token and 1 without it.
int ClearDeadService(db::Database& database, const ServiceClaimSeen& claim, bool by_token) {
    auto delete_attachment = [&](db::Transaction& tr, int64_t attachment) {
        db::Statement d(database, tr, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID");
        d.ParamByName("ID").SetInt64(attachment);
        d.ExecQuery();
        return d.RowsAffected() > 0 ? 1 : 0;
    };
    int deleted = 0;
    {
        // The claim first: from now on a connection the process makes anew finds it gone.
        db::Transaction tr(database);
        tr.StartTransaction();
        deleted += delete_attachment(tr, claim.attachment_id);
        tr.Commit();
    }
    // Without a token the other connections of the process cannot be told from those of other
    // services, so only the claim goes.
    if (!by_token || claim.process_token.empty()) return deleted;
    // A fresh look, after the claim went: every attachment the process made before is in it.
    db::Transaction tr(database);
    tr.StartTransaction();
    // The numbers are gathered and the query closed before the first deletion, so that no deletion
    // runs while the cursor is open.
    std::vector<int64_t> attachments;
    {
        db::Statement q(database, tr,
                        "SELECT A.MON$ATTACHMENT_ID FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID <> "
                        "CURRENT_CONNECTION AND A.MON$USER = CURRENT_USER AND EXISTS "
                        "(SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND "
                        "V.MON$VARIABLE_NAME = 'ORVIX_WORKER_PROCESS' AND V.MON$VARIABLE_VALUE = :TOKEN)");
        q.ParamByName("TOKEN").SetString(claim.process_token);
        for (q.ExecQuery(); !q.Eof(); q.Next()) attachments.push_back(q.Fields(0).AsInt64());
        q.Close();
    }
    for (int64_t attachment : attachments) deleted += delete_attachment(tr, attachment);
    tr.Commit();
    return deleted;
}

TServiceClaim::TServiceClaim(const TConfig& config, const db::Database& main, LogFn log, GaveWayFn gave_way)
    : config_(config), log_(std::move(log)), gave_way_(std::move(gave_way)) {
    // The parameters are copied whole from the main connection before the timeout is set, since
    // the copy would overwrite it. Nothing is connected until Make.
    database_.SetDatabaseName(main.DatabaseName());
    database_.Params() = main.Params();
    database_.Params().connect_timeout = config_.DBTIMEOUT;
    database_.SetSqlDialect(1);
    gate_->computer_name = config_.COMPUTERNAME;
    // A link that stops answering must not keep the heartbeat from being made anew elsewhere.
    watchdog_ = std::make_unique<DbWatchdog>(std::chrono::seconds(config_.DBTIMEOUT),
                                             [this] { return database_.AbortConnection(); });
}

TServiceClaim::~TServiceClaim() {
    // stopping_ is set under the mutex, so the keeper either sees it before it sleeps or is woken
    // by the notification.
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    // The service's stop has its own bound: a heartbeat waiting on a link that stopped answering is
    // broken rather than waited for.
    if (!wake_.wait_for(lock, kReleaseBound, [&] { return keeper_ended_; })) database_.AbortConnection();
    // Keep takes this mutex again after each beat and before it ends, so a join with the mutex
    // held would never return.
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    // Checks that still wait in WaitHeld are let go with a refusal before the check is removed. A
    // check already running keeps its own share of the gate and does not touch this object.
    gate_->held = false;
    gate_->attachment = 0;
    gate_->ended = true;
    gate_->Changed();
    if (check_) RemoveNewConnectionCheck(database_.DatabaseName(), check_.get());
    // For the disconnect the DBTIMEOUT bound gives way to the shorter release bound, so that a
    // silent server does not hold up the stop.
    watchdog_.reset();
    DbWatchdog release(kReleaseBound, [this] { return database_.AbortConnection(); });
    release.Arm();
    try {
        if (database_.Connected()) database_.Disconnect();
    } catch (const std::exception&) {
        LogSwallowed("TServiceClaim.Disconnect");
        database_.ForceClose();
    }
    release.Disarm();
}

// Three times the timeout, because a renewal has three steps that each get a full DBTIMEOUT: the
// beat that fails, the new connection, and the looks and labels after it. A timeout of 10 s gives
// 30000 ms.
int64_t TServiceClaim::BoundMs() const { return 3 * 1000 * static_cast<int64_t>(config_.DBTIMEOUT); }

// The fields are written without the mutex. Taking it for a moment lets a waiter that has just
// tested its condition fall asleep first; without that the notification could come in between and
// be lost.
void TServiceClaim::Gate::Changed() {
    { std::lock_guard lock(mutex); }
    changed.notify_all();
}

// gone is an attachment the caller found missing, so the gate still naming it is not enough. With
// gone 41 the wait goes on while the gate says 41 and succeeds at 57; with gone 0 any published
// claim will do. Giving way or the end of the claim stops the wait early with false.
bool TServiceClaim::Gate::WaitHeld(int64_t gone, std::chrono::steady_clock::time_point deadline) {
    auto now_held = [&] {
        const int64_t now = attachment;
        return held && now != 0 && now != gone;
    };
    std::unique_lock lock(mutex);
    changed.wait_until(lock, deadline, [&] { return now_held() || gave_way || ended; });
    return now_held() && !gave_way;
}

bool TServiceClaim::Held() const { return gate_->held.load() && !gate_->gave_way.load(); }

bool TServiceClaim::GaveWay() const { return gate_->gave_way.load(); }

// The gate is shut before connecting, so that new connections wait meanwhile. The attachment
// number stays 0 until Publish, and a failure in between therefore leaves the claim counted as
// lost by KeepOnce and Hold.
void TServiceClaim::Attach() {
    database_.ForceClose();
    gate_->held = false;
    gate_->attachment = 0;
    attachment_id_ = 0;
    database_.Connect();
    InitConnection(database_, "ORVIX SRV - CLAIM", config_);
}

void TServiceClaim::Label() {
    db::Transaction tr(database_, db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    // The computer name last: a service that sees it sees the rest.
    db::Statement q(database_, tr,
                    "SELECT CAST(CURRENT_TIMESTAMP AS VARCHAR(30)), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_HOST', :HOST), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_PID', :PID), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_NAME', :NAME), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_DIR', :DIR), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_PLACE', :PLACE), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_BOUND', :BOUND), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_HOLDS', :HOLDS), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_CLAIMED', "
                    "COALESCE(:CLAIMED, CAST(CURRENT_TIMESTAMP AS VARCHAR(30)))), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_BEAT', CAST(CURRENT_TIMESTAMP AS VARCHAR(30))), "
                    "RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER', :SERWER) FROM RDB$DATABASE");
    q.ParamByName("HOST").SetString(LabelValue(HostComputerName()));
    q.ParamByName("PID").SetString(std::to_string(::getpid()));
    q.ParamByName("NAME").SetString(LabelValue(config_.NAME));
    q.ParamByName("DIR").SetString(LabelValue(config_.DIR));
    q.ParamByName("PLACE").SetString(LabelValue(ProcessPlace::OfThisProcess().Text()));
    q.ParamByName("BOUND").SetString(std::to_string(BoundMs()));
    // "0" tells others that this start is still deciding; HolderOfTheName passes over such claims.
    q.ParamByName("HOLDS").SetString(holds_ ? "1" : "0");
    // NULL makes the server use its own time for a first claim. A claim made anew sends its first
    // time again and so keeps its place in the order of ReadClaims.
    if (claimed_text_.empty())
        q.ParamByName("CLAIMED").SetNull();
    else
        q.ParamByName("CLAIMED").SetString(claimed_text_);
    q.ParamByName("SERWER").SetString(LabelValue(config_.COMPUTERNAME));
    q.ExecQuery();
    const std::string now = Trim(q.Fields(0).AsString());
    q.Close();
    tr.Commit();
    // CURRENT_TIMESTAMP does not change within a statement, so this text equals the claim time
    // just stored. It is kept only once it parses; after a failure the next attempt takes a new
    // time.
    if (claimed_text_.empty()) {
        if (!ParseServerTime(now, claimed_)) throw Exception("Nieznany format czasu serwera bazy danych: " + now);
        claimed_text_ = now;
    }
}

// held is set after the attachment number, and waiters are woken last, so a check that finds the
// claim held also finds the number to look for.
void TServiceClaim::Publish() {
    attachment_id_ = database_.ConnectionId();
    gate_->attachment = attachment_id_.load();
    gate_->held = true;
    gate_->Changed();
}

// Returns the earliest claim that holds the name, or nothing.
std::optional<ServiceClaimSeen> TServiceClaim::HolderOfTheName() {
    for (ServiceClaimSeen& claim : ReadClaims(database_, config_.COMPUTERNAME, database_.ConnectionId()))
        // An attachment of this process's own that its lost link left is no other service.
        if (claim.process_token != ServiceProcessToken() && claim.Holds()) return std::move(claim);
    return std::nullopt;
}

std::optional<ServiceClaimSeen> TServiceClaim::AttachAgain() {
    // Each step gets the whole bound: a connection being made is bounded by its own timeout.
    watchdog_->Arm();
    Attach();
    watchdog_->Arm();
    // Only a claim that holds the name can have lost it: a start that still decides decides again.
    // Asked before the claim is made anew and once more after: a start that takes this process for
    // dead meanwhile either sees the new claim and gives way, or holds the name before this look.
    const bool holds = holds_;
    if (holds)
        if (auto holder = HolderOfTheName()) return holder;
    Label();
    if (holds)
        if (auto holder = HolderOfTheName()) return holder;
    // The gate opens only after the second look. When a holder was found the labels may already be
    // written, so the caller has to close the connection.
    Publish();
    return std::nullopt;
}

// The changed value is what other services watch for, and the statement also tests the link: an
// exception here is how the keeper learns that the claim is lost.
void TServiceClaim::Beat() {
    db::Transaction tr(database_, db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    db::Statement q(database_, tr,
                    "SELECT RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_BEAT', CAST(CURRENT_TIMESTAMP AS "
                    "VARCHAR(30))) FROM RDB$DATABASE");
    q.ExecQuery();
    q.Close();
    tr.Commit();
}

// Does not look for other claims; that decision comes between Make and Hold, and until Hold the
// label says "0". When it throws, the connection is closed and neither the check nor the keeper
// exists.
void TServiceClaim::Make() {
    {
        std::lock_guard lock(database_mutex_);
        watchdog_->Arm();
        try {
            Attach();
            Label();
        } catch (...) {
            database_.ForceClose();
            watchdog_->Disarm();
            throw;
        }
        watchdog_->Disarm();
        Publish();
    }
    // A connection of the service made anew is used only while the claim is there: its attachment must
    // still be on the server once the connection is made (a start that deletes the claim deletes the
    // connections made before it next), and the connection must bear this process's token.
    check_ = std::make_shared<const NewConnectionCheck>([gate = gate_](db::Database& connection) {
        const AnsiString lost =
            std::string("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera "_w) + gate->computer_name;
        // A connection made while the keeper has yet to make the claim anew (the server just came back)
        // waits for its turn.
        const auto deadline = std::chrono::steady_clock::now() + gate->wait_bound;
        int64_t gone = 0;  // a claim's attachment found missing
        // If claim 41 was deleted, the first round finds no such attachment and sets gone to 41;
        // the next waits until the keeper publishes, say, 57, finds it on the server and accepts
        // the connection. All rounds share one deadline, after which the connection is refused.
        for (;;) {
            const bool held = gate->WaitHeld(gone, deadline);
            if (gate->gave_way) throw Exception(lost + std::string(" zostało utracone i zajęła ją inna usługa"_w));
            // The claim may be lost again just after the wait and this read as 0. No attachment
            // has that number, so the loop simply waits once more.
            const int64_t attachment = gate->attachment;
            if (!held) {
                const std::string which = gone != 0 && gone == attachment ? " (nr " + std::to_string(gone) + ")" : "";
                throw Exception(lost + which +
                                std::string(" zostało utracone: nowe połączenie nie zostanie użyte, dopóki nie "
                                            "zostanie nawiązane ponownie"_w));
            }
            // Each round needs its own transaction, because the monitoring tables would show the
            // same snapshot again within the old one.
            db::Transaction tr(connection, db::Transaction::ReadCommitted(true));
            tr.StartTransaction();
            db::Statement q(connection, tr,
                            "SELECT (SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :CLAIM), "
                            "RDB$GET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_PROCESS') FROM RDB$DATABASE");
            q.ParamByName("CLAIM").SetInt64(attachment);
            q.ExecQuery();
            const bool there = q.Fields(0).AsInt64() > 0;
            const bool labelled = !q.Fields(1).IsNull() && q.Fields(1).AsString() == ServiceProcessToken();
            q.Close();
            tr.Commit();
            // A connection that a start clearing this process could not find is never used.
            if (!labelled)
                throw Exception(std::string("Nie oznaczono połączenia z bazą danych znacznikiem procesu usługi"_w));
            if (there) return;
            gone = attachment;
        }
    });
    // Set before the check is installed, since the check reads it. With a DBTIMEOUT of 10 s a new
    // connection waits at most 11 s for the claim.
    gate_->wait_bound = kBeatPeriod + std::chrono::seconds(config_.DBTIMEOUT);
    SetNewConnectionCheck(database_.DatabaseName(), check_);
    // Set before the thread starts, so that the destructor waits for this keeper.
    keeper_ended_ = false;
    thread_ = StartThread([this] { Keep(); });
}

// holds_ is set before the label is written, so even if this throws, the next renewal writes "1"
// and first looks for another holder.
void TServiceClaim::Hold() {
    holds_ = true;
    std::lock_guard lock(database_mutex_);
    watchdog_->Arm();
    try {
        // A number of 0 means that the present connection, if any, has not been labelled and
        // published.
        if (!database_.Connected() || attachment_id_ == 0)
            throw Exception(std::string("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera "_w) +
                            config_.COMPUTERNAME + std::string(" zostało utracone"_w));
        db::Transaction tr(database_, db::Transaction::ReadCommitted(true));
        tr.StartTransaction();
        db::Statement q(database_, tr,
                        "SELECT RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_HOLDS', '1') FROM RDB$DATABASE");
        q.ExecQuery();
        q.Close();
        tr.Commit();
    } catch (...) {
        watchdog_->Disarm();
        throw;
    }
    watchdog_->Disarm();
}

void TServiceClaim::Keep() {
    bool failing = false;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (wake_.wait_for(lock, kBeatPeriod, [&] { return stopping_; })) break;
        // The beat may wait for the database, and the destructor needs this mutex to ask for the
        // stop, so it is not held meanwhile.
        lock.unlock();
        const bool go_on = KeepOnce(failing);
        lock.lock();
        if (!go_on) break;
    }
    keeper_ended_ = true;
    wake_.notify_all();
}

// Returns false only when the service gave way, which ends the keeper. failing carries over from
// one call to the next, so a long outage is logged once.
bool TServiceClaim::KeepOnce(bool& failing) {
    std::lock_guard database_lock(database_mutex_);
    watchdog_->Arm();
    bool kept = false;
    AnsiString lost_by;  // why the heartbeat failed
    try {
        if (database_.Connected() && attachment_id_ != 0) {
            Beat();
            kept = true;
        }
    } catch (const std::exception& e) {
        // Lost (deleted, the server restarted, the link broken): made anew at once below.
        lost_by = ExceptionText(e);
    }
    // The destructor may have broken the connection itself, which makes the beat fail; without
    // this test the keeper would connect anew during the stop.
    const bool ending = [&] {
        std::lock_guard guard(mutex_);
        return stopping_;
    }();
    if (!kept && !ending) {
        try {
            kept = RestoreLocked(lost_by);
        } catch (const std::exception& e) {
            // Tried every second while the database is away: the first failure is logged.
            if (!failing)
                log_(std::string("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera "_w) +
                         config_.COMPUTERNAME + std::string(" zostało utracone; ponawiane co sekundę"_w) + "\r\n" +
                         ExceptionClassName(e) + "\r\n" + ExceptionText(e),
                     EventType::Error);
        }
    }
    watchdog_->Disarm();
    if (gate_->gave_way) return false;
    // Cleared by a success, so the next outage is logged again.
    failing = !kept;
    return true;
}

// The caller holds database_mutex_, and arms and disarms the watchdog. A failure leaves the
// connection closed and the gate shut, so a later attempt starts afresh.
bool TServiceClaim::RestoreLocked(const AnsiString& lost_by) {
    // No connection made anew is used until the claim is back.
    gate_->held = false;
    std::optional<ServiceClaimSeen> holder;
    try {
        holder = AttachAgain();
    } catch (...) {
        database_.ForceClose();
        throw;
    }
    if (holder) {
        // Set before the waiters are woken, so their checks report that another service took the
        // name. It is never reset: Held stays false from here on.
        gate_->gave_way = true;
        gate_->held = false;
        gate_->Changed();
        // Its attachment would keep a later start out while this process ends.
        database_.ForceClose();
        attachment_id_ = 0;
        gate_->attachment = 0;
        // Runs on the calling thread with database_mutex_ still held, so the callback must not
        // call Hold or Restore.
        if (gave_way_) gave_way_(DescribeClaim(*holder, {}));
        return false;
    }
    log_(std::string("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera "_w) + config_.COMPUTERNAME +
             std::string(" zostało utracone i nawiązane ponownie (połączenie nr "_w) +
             std::to_string(attachment_id_.load()) + ")" + (lost_by.empty() ? AnsiString() : "\r\n" + Trim(lost_by)),
         EventType::Warning);
    return true;
}

// Renews the claim at once instead of at the keeper's next turn, and waits for the connection no
// longer than DBTIMEOUT. The state is tested after the lock is taken, because the keeper may have
// renewed the claim meanwhile. A normal return therefore does not prove the claim is back; Held
// tells.
void TServiceClaim::Restore() {
    std::unique_lock lock(database_mutex_, std::chrono::seconds(config_.DBTIMEOUT));
    if (!lock.owns_lock() || Held() || GaveWay()) return;
    watchdog_->Arm();
    try {
        RestoreLocked({});
    } catch (...) {
        watchdog_->Disarm();
        throw;
    }
    watchdog_->Disarm();
}

}  // namespace orvix
