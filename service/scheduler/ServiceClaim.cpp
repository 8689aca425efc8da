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

constexpr std::chrono::seconds kBeatPeriod{1};
// How long the release of the claim may take at the service's stop.
constexpr std::chrono::seconds kReleaseBound{2};
constexpr double kMsPerDay = 86400000.0;

// A context variable holds at most 255 bytes.
AnsiString LabelValue(const AnsiString& text) { return text.size() <= 200 ? text : text.substr(0, 200); }

// The server's CAST(CURRENT_TIMESTAMP AS VARCHAR): "dd-MON-yyyy hh:nn:ss.ffff" in dialect 1 (the
// service's), "yyyy-mm-dd hh:nn:ss.ffff" in dialect 3.
bool ParseServerTime(const std::string& text, TDateTime& out) {
    static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    char month_name[4] = {};
    if (std::sscanf(text.c_str(), "%2d-%3[A-Z]-%4d %2d:%2d:%2d%n", &day, month_name, &year, &hour, &minute, &second,
                    &consumed) == 6) {
        const size_t at = kMonths.find(month_name);
        if (std::string_view(month_name).size() != 3 || at == std::string_view::npos || at % 3 != 0) return false;
        month = static_cast<int>(at / 3) + 1;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                           &consumed) != 6) {
        return false;
    }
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
    out = date + time + fraction / 86400.0;
    return true;
}

std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string Seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", ms / 1000);
    return text;
}

}  // namespace

ProcessPlace ProcessPlace::OfThisProcess() {
    ProcessPlace place;
    place.boot_id = ReadLine("/proc/sys/kernel/random/boot_id");
    char link[256] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n > 0) place.pid_namespace.assign(link, static_cast<size_t>(n));
    ProcessStat stat;
    if (ReadProcessStat(::getpid(), stat)) place.start_ticks = stat.start_ticks;
    return place;
}

std::string ProcessPlace::Text() const { return boot_id + " " + pid_namespace + " " + std::to_string(start_ticks); }

bool ProcessPlace::Parse(const std::string& text, ProcessPlace& place) {
    std::istringstream in(text);
    ProcessPlace parsed;
    std::string rest;
    if (!(in >> parsed.boot_id >> parsed.pid_namespace >> parsed.start_ticks) || (in >> rest)) return false;
    place = parsed;
    return true;
}

ClaimVerdict JudgeClaim(const ServiceClaimSeen& claim, const AnsiString& this_host, const ProcessPlace& this_place) {
    ClaimVerdict verdict;
    ProcessPlace place;
    if (claim.host == this_host && ProcessPlace::Parse(claim.place, place) && !place.boot_id.empty() &&
        place.boot_id == this_place.boot_id && !place.pid_namespace.empty() &&
        place.pid_namespace == this_place.pid_namespace) {
        // On this machine the process itself tells, whatever its link to the database does.
        ProcessStat stat;
        verdict.alive = claim.pid > 0 && ReadProcessStat(static_cast<pid_t>(claim.pid), stat) && stat.state != 'Z' &&
                        stat.start_ticks == place.start_ticks;
        verdict.why = verdict.alive ? std::string("jej proces działa na tym komputerze"_w)
                                    : std::string("jej proces nie działa już na tym komputerze"_w);
        return verdict;
    }
    if (claim.beat <= 0 || claim.server_now <= 0) {
        verdict.why = std::string("bez znaku życia, którego wiek można by ocenić"_w);
        return verdict;
    }
    const double age_ms = std::max(0.0, (claim.server_now - claim.beat) * kMsPerDay);
    verdict.alive = age_ms <= static_cast<double>(claim.bound_ms);
    verdict.why = std::string("ostatni znak życia "_w) + Seconds(age_ms) + " s temu (granica " +
                  Seconds(static_cast<double>(claim.bound_ms)) + " s)";
    return verdict;
}

AnsiString ServerRecordsText(const ServiceClaimSeen& claim) {
    AnsiString text = std::string("według serwera bazy danych: użytkownik "_w) + claim.user + ", program " +
                      (claim.remote_process.empty() ? AnsiString("nieznany") : claim.remote_process) + " (PID " +
                      std::to_string(claim.remote_pid) + "), adres " +
                      (claim.remote_address.empty() ? AnsiString("lokalny") : claim.remote_address);
    if (!claim.remote_host.empty()) text += std::string(", komputer "_w) + claim.remote_host;
    return text;
}

std::vector<ServiceClaimSeen> ReadClaims(db::Database& database, const AnsiString& computer_name,
                                         int64_t own_attachment) {
    // The monitoring tables are a snapshot of the transaction's first look: a fresh one sees the
    // attachments as they are now.
    db::Transaction tr(database, db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    db::Statement q(database, tr,
                    "SELECT A.MON$ATTACHMENT_ID, A.MON$USER, A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID, "
                    "A.MON$REMOTE_ADDRESS, A.MON$REMOTE_HOST, V.MON$VARIABLE_NAME, V.MON$VARIABLE_VALUE, "
                    "CURRENT_TIMESTAMP "
                    "FROM MON$ATTACHMENTS A JOIN MON$CONTEXT_VARIABLES V ON V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                    "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$ATTACHMENT_ID <> :OWN "
                    "AND A.MON$USER = CURRENT_USER AND V.MON$VARIABLE_NAME STARTING WITH 'ORVIX_WORKER' "
                    "AND EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES S WHERE S.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                    "AND S.MON$VARIABLE_NAME = 'ORVIX_WORKER' AND S.MON$VARIABLE_VALUE = :SERWER) "
                    "ORDER BY A.MON$ATTACHMENT_ID");
    q.ParamByName("OWN").SetInt64(own_attachment);
    q.ParamByName("SERWER").SetString(LabelValue(computer_name));
    std::vector<ServiceClaimSeen> found;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const int64_t attachment = q.Fields(0).AsInt64();
        if (found.empty() || found.back().attachment_id != attachment) {
            ServiceClaimSeen claim;
            claim.attachment_id = attachment;
            claim.user = Trim(q.Fields(1).AsString());
            claim.remote_process = Trim(q.Fields(2).AsString());
            claim.remote_pid = q.Fields(3).IsNull() ? 0 : q.Fields(3).AsInt64();
            claim.remote_address = Trim(q.Fields(4).AsString());
            claim.remote_host = Trim(q.Fields(5).AsString());
            claim.server_now = q.Fields(8).AsDateTime();
            found.push_back(std::move(claim));
        }
        ServiceClaimSeen& claim = found.back();
        const std::string name = Trim(q.Fields(6).AsString());
        const AnsiString value = q.Fields(7).AsString();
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
            claim.beat = ParseServerTime(value, claim.beat) ? claim.beat : 0;
        else if (name == "ORVIX_WORKER_BOUND")
            claim.bound_ms = TryStrToInt64(value, number) && number > 0 ? number : 0;
    }
    q.Close();
    tr.Commit();
    // An unreadable claim time counts as the earliest: such a claim is never passed over.
    std::stable_sort(found.begin(), found.end(),
                     [](const ServiceClaimSeen& a, const ServiceClaimSeen& b) { return a.claimed < b.claimed; });
    return found;
}

int ClearDeadService(db::Database& database, const ServiceClaimSeen& claim) {
    db::Transaction tr(database);
    tr.StartTransaction();
    std::vector<int64_t> attachments = {claim.attachment_id};
    if (!claim.process_token.empty()) {
        db::Statement q(database, tr,
                        "SELECT A.MON$ATTACHMENT_ID FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID <> "
                        "CURRENT_CONNECTION AND A.MON$ATTACHMENT_ID <> :CLAIM AND A.MON$USER = CURRENT_USER AND EXISTS "
                        "(SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND "
                        "V.MON$VARIABLE_NAME = 'ORVIX_WORKER_PROCESS' AND V.MON$VARIABLE_VALUE = :TOKEN)");
        q.ParamByName("CLAIM").SetInt64(claim.attachment_id);
        q.ParamByName("TOKEN").SetString(claim.process_token);
        for (q.ExecQuery(); !q.Eof(); q.Next()) attachments.push_back(q.Fields(0).AsInt64());
        q.Close();
    }
    int deleted = 0;
    for (int64_t attachment : attachments) {
        db::Statement d(database, tr, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID");
        d.ParamByName("ID").SetInt64(attachment);
        d.ExecQuery();
        deleted += d.RowsAffected() > 0 ? 1 : 0;
    }
    tr.Commit();
    return deleted;
}

TServiceClaim::TServiceClaim(const TConfig& config, const db::Database& main, LogFn log)
    : config_(config), log_(std::move(log)) {
    database_.SetDatabaseName(main.DatabaseName());
    database_.Params() = main.Params();
    database_.Params().connect_timeout = config_.DBTIMEOUT;
    database_.SetSqlDialect(1);
    // A link that stops answering must not keep the heartbeat from being made anew elsewhere.
    watchdog_ = std::make_unique<DbWatchdog>(std::chrono::seconds(config_.DBTIMEOUT),
                                             [this] { return database_.AbortConnection(); });
}

TServiceClaim::~TServiceClaim() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    // The service's stop has its own bound: a heartbeat waiting on a link that stopped answering is
    // broken rather than waited for.
    if (!wake_.wait_for(lock, kReleaseBound, [&] { return keeper_ended_; })) database_.AbortConnection();
    lock.unlock();
    if (thread_.joinable()) thread_.join();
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

int64_t TServiceClaim::BoundMs() const { return 3 * 1000 * static_cast<int64_t>(config_.DBTIMEOUT); }

void TServiceClaim::Attach() {
    database_.ForceClose();
    attachment_id_ = 0;
    database_.Connect();
    InitConnection(database_, "ORVIX SRV - CLAIM", config_);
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
    if (claimed_text_.empty())
        q.ParamByName("CLAIMED").SetNull();
    else
        q.ParamByName("CLAIMED").SetString(claimed_text_);
    q.ParamByName("SERWER").SetString(LabelValue(config_.COMPUTERNAME));
    q.ExecQuery();
    const std::string now = Trim(q.Fields(0).AsString());
    q.Close();
    tr.Commit();
    if (claimed_text_.empty()) {
        if (!ParseServerTime(now, claimed_)) throw Exception("Nieznany format czasu serwera bazy danych: " + now);
        claimed_text_ = now;
    }
    attachment_id_ = database_.ConnectionId();
}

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

void TServiceClaim::Make() {
    watchdog_->Arm();
    try {
        Attach();
    } catch (...) {
        watchdog_->Disarm();
        database_.ForceClose();
        throw;
    }
    watchdog_->Disarm();
    keeper_ended_ = false;
    thread_ = StartThread([this] { Keep(); });
}

void TServiceClaim::Keep() {
    const AnsiString what =
        std::string("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera "_w) + config_.COMPUTERNAME;
    bool lost = false;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (wake_.wait_for(lock, kBeatPeriod, [&] { return stopping_; })) break;
        lock.unlock();
        watchdog_->Arm();
        bool kept = false;
        AnsiString lost_by;  // why the heartbeat failed
        try {
            if (database_.Connected()) {
                Beat();
                kept = true;
            }
        } catch (const std::exception& e) {
            // Lost (deleted, the server restarted, the link broken): made anew at once below.
            lost_by = ExceptionText(e);
        }
        const bool ending = [&] {
            std::lock_guard guard(mutex_);
            return stopping_;
        }();
        if (!kept && !ending) {
            try {
                Attach();
                kept = true;
                log_(what + std::string(" zostało utracone i nawiązane ponownie (połączenie nr "_w) +
                         std::to_string(attachment_id_.load()) + ")" +
                         (lost_by.empty() ? AnsiString() : "\r\n" + Trim(lost_by)),
                     EventType::Warning);
            } catch (const std::exception& e) {
                database_.ForceClose();
                // Tried every second while the database is away: the first failure is logged.
                if (!lost)
                    log_(what + std::string(" zostało utracone; ponawiane co sekundę"_w) + "\r\n" +
                             ExceptionClassName(e) + "\r\n" + ExceptionText(e),
                         EventType::Error);
            }
        }
        lost = !kept;
        watchdog_->Disarm();
        lock.lock();
    }
    keeper_ended_ = true;
    wake_.notify_all();
}

}  // namespace orvix
