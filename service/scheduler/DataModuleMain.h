// TdmMain: the scheduler's own data module. Besides the main connection it keeps a second
// one that only listens for the database events the CRM clients raise (reload, start, stop,
// ping) and turns them into thread messages for the scheduler.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/Events.h"
#include "platform/messages/Messages.h"
#include "service/module/BaseUnit.h"
#include "service/module/LockRecords.h"
#include "service/scheduler/Lista.h"

namespace orvix {

class ThMainThread;

class TdmMain : public TdmBase {
public:
    // The task query of the loader; SERWER is this computer's name.
    static constexpr const char* kTaskQuery =
        "SELECT\n"
        "ZWZ.ID, ZWZ.OPCJE, ZWZ.PARAMETRY, ZWZ.IDHARMONOGRAMU, ZWZ.SERWER, ZWZ.TYP, ZWZ.NAZWA AS ZWZNAZWA, "
        "ZWZ.POWIADAMIANIE,\n"
        "ZWZ.WYKLUCZENIA, ZWZ.IDNEXT, ZWZ.TIMEOUT,\n"
        "ZWH.NAZWA, ZWH.URUCHOMIENIE, ZWH.INTERWAL, ZWH.DNITYGODNIA,\n"
        "cast(ZWH.PRZERWAOD as numeric(15, 8) ) AS PRZERWAOD,\n"
        "cast(ZWH.PRZERWADO as numeric(15, 8) ) AS PRZERWADO\n"
        "FROM ZWZADANIA ZWZ\n"
        "INNER JOIN ZWHARMONOGRAMY ZWH ON (ZWZ.IDHARMONOGRAMU = ZWH.ID)\n"
        "WHERE\n"
        "ZWZ.AKTYWNE = 1\n"
        "AND ZWZ.USUNIETY = 0\n"
        "AND ZWZ.SERWER = :SERWER\n"
        "AND ZWH.AKTYWNY = 1\n"
        "AND ZWH.USUNIETY = 0";

    explicit TdmMain(const TModuleArgs& args);
    ~TdmMain() override;

    void SetScheduler(ThreadId scheduler_id, ThMainThread* scheduler);
    bool Connect() override;
    void PingReply() noexcept;
    void PurgeOldLogs() noexcept;
    // Turns an event name into the scheduler's message; other names are ignored.
    void HarmonogramEEventAlert(const std::string& name);

    db::Database& DBEvent() { return event_db_; }
    db::Events& HarmonogramE() { return *events_; }
    // The server dropped the event registrations (restart, broken link); Connect registers anew.
    bool EventsLost() const { return events_->Lost(); }
    // A round trip on the event connection: false when it is gone (its attachment deleted while the
    // main one lives, the link broken), and then Connect makes it anew and registers again.
    bool EventConnectionAlive();

    void Log(const AnsiString& text, EventType kind) override;
    AnsiString SessionName() const override { return "ORVIX SRV - MAIN"; }
    // The scheduler's module does no task work of its own.
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return {}; }
    int DoWork() override { return kResultError; }

    // Record locks and attachments left behind by a forcibly ended worker. False when the lock
    // could not be deleted (its record then stays).
    bool UsunBlokade(int lock_id) noexcept;
    // Deletes the locks recorded by processes of this computer's service that ended without
    // releasing them; the records of those deleted. A records folder that cannot be trusted gives
    // none, with the reason in *untrusted.
    std::vector<TLockRecord> ReleaseLocksOfDeadRuns(std::string* untrusted = nullptr);

    // The tasks of this computer whose state says a run is going (started or running).
    struct RunningTask {
        int task_id = 0;
        AnsiString name;
        int notifications = 0;
        TDateTime started = 0;  // OSTATNISTART, 0 when empty
    };
    std::vector<RunningTask> RunningTasks();

protected:
    AnsiString DebugFileName() const override { return "debug_.log"; }

private:
    void WriteConnectionLog(const AnsiString& text, const AnsiString& full_text);

    db::Database event_db_;
    std::unique_ptr<db::Events> events_;
    std::atomic<ThreadId> scheduler_id_{0};
    ThMainThread* scheduler_ = nullptr;
    // The registrations a failed liveness test dropped with the connection: Connect logs them.
    bool events_dropped_ = false;
};

// The thread message of a database event (name, count of posts): false for other names.
bool EventToMessage(const std::string& name, ThreadMessage& message);

}  // namespace orvix
