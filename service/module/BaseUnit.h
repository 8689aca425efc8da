// TdmBase: the base data module of every task module and of the scheduler's TdmMain. It owns
// one database connection and the operations every task needs (ZWLOG rows, task state,
// events, internal messages, progress); its virtual operations are the contract between the
// worker thread and a task module. A module lives on one thread; only CancelOperation may be
// called from another.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/messages/Messages.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/Config.h"
#include "service/config/PocztaKonf.h"
#include "service/module/ModuleFactory.h"
#include "service/module/RunEnd.h"

namespace orvix {

class DbWatchdog;
class thWokerBase;
class TParametry;

// Kinds of ZWLOG rows (TYPLOG).
inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogDebug = 3;
inline constexpr int kLogInfo = 4;

// Task result codes of DoWork.
inline constexpr int kResultSuccess = 0;
inline constexpr int kResultError = 1;
inline constexpr int kResultStopped = 2;
inline constexpr int kResultWarning = 3;
inline constexpr int kResultTimeLimit = 4;

class TdmBase {
public:
    // Never raises: an error is passed to Log.
    explicit TdmBase(const TModuleArgs& args);
    virtual ~TdmBase();
    TdmBase(const TdmBase&) = delete;
    TdmBase& operator=(const TdmBase&) = delete;

    // The contract.
    virtual void AfterWork() {}
    // A task's module makes its connection within DBTIMEOUT (a host that accepts and never answers).
    virtual bool Connect();
    virtual int ExecuteScript(const AnsiString& script);
    virtual bool SprawdzKonfiguracje() = 0;
    virtual AnsiString KonfiguracjaKomunikat() = 0;
    virtual int DoWork() = 0;
    // DoWork, and the result of a run the stop request or the time limit reached: never a success
    // or a warning, whatever the module made of a wait the stop cut short.
    int Work();
    virtual void Log(const AnsiString& text, EventType kind);
    virtual void Debug(const AnsiString& text);
    // The record lock the module holds (import, bulk mailer), 0 when none; read by the kill path.
    virtual int HeldLockId() const { return 0; }
    // The connection of the module's printout engine (the user-tools module's), -1 when it has
    // none; read by the kill path. Not ConnectionId, the module's own connection.
    virtual int64_t GetConnectionId() { return -1; }

    // A message to the worker's window (import and export workers); runs on the scheduler
    // thread, so what it shares with DoWork must be guarded. The default leaves result 0.
    virtual void WndProc(WindowMessage& msg) { (void)msg; }
    // Closes the outside program the module drives and kills what it left running; the
    // scheduler calls it when it forcibly ends an import. Modules without one have nothing to do.
    virtual void ZamknijProgramZewnetrzny(const AnsiString& caller) { (void)caller; }

    // The session name this module's connection registers with.
    virtual AnsiString SessionName() const;

    void Disconnect() noexcept;
    void ForceClose() noexcept;
    // Cancels the statement running on the module's connection; any thread.
    bool CancelOperation() noexcept;

    // Reads BAZA_NR and BAZA_TYP and binds the configuration parameters once.
    void BindParameters();
    bool ParametersBound() const { return parameters_bound_; }
    int BazaTyp() const { return baza_typ_; }
    // C_KNF_GRUPA_ADMIN; -1 while the parameters are not bound.
    int AdminGroup();
    TParametry* Parametry() { return parametry_.get(); }

    // at: when it happened, for a write made later (0: now). run: what the run must still be for
    // the write to be made (RunEnd.h); false when it is not, and nothing was written (RunRefusal
    // tells what the task's row showed). A task's module bounds these writes, its notices and
    // events by DBTIMEOUT: past it the link is broken, the write raises and WriteBoundPassed says so.
    bool ZapiszLog(int task_id, const AnsiString& text, const AnsiString& full_text, int param, int kind, int run_id,
                   TDateTime at = 0, const TRunEnd& run = {});
    bool UaktualnijWykonanieZadania(int kind, int task_id, const AnsiString& text, TDateTime at = 0,
                                    const TRunEnd& run = {});
    const AnsiString& RunRefusal() const { return run_refusal_; }
    // True once after a write of this module was broken off at its bound.
    bool WriteBoundPassed();
    // A round trip on the module's connection, for a task's module within the same bound.
    bool LinkAlive();
    // Comma-separated event names, at most 255 characters; blank entries are skipped.
    void WyslijZdarzenia(const AnsiString& names);
    void UtworzWiadomosc(int group, int object_id, int priority, const AnsiString& subject, const AnsiString& body);
    // Never raises; writes only growing values, at most once a second unless forced.
    void UstawPostep(int percent, bool force);

    // The first row of the statement as an array of variants, one per column (Null for NULL);
    // false and values untouched without a row. Runs in the given transaction, or in a short
    // read-only one of its own. A blank statement raises "TDM.GetValues: pusty SQL".
    bool GetValues(const AnsiString& sql, Variant& values, db::Transaction* transaction = nullptr);
    // GEN_ID of a generator; the name must be a plain SQL identifier.
    int64_t GEN_ID(const AnsiString& generator, int64_t step = 1, db::Transaction* transaction = nullptr);
    // GEN_ID of the generator of an object type (its GEN in the object-type table).
    int64_t GEN_ID(int object_type, int64_t step = 1, db::Transaction* transaction = nullptr);
    int64_t ScalarSQL(const AnsiString& sql, int64_t if_none);
    void LoadTables(TTableList& tables);
    // CURRENT_CONNECTION of the module's attachment, read once; -1 while none was read.
    int64_t ConnectionId();
    // Removes another attachment and its statements (the scheduler, after a forced end).
    void KillAttachment(int64_t attachment_id);
    // Cancels the statements another attachment is running at this moment, through this
    // module's own connection; an idle attachment is left alone. Raises what the database does.
    void CancelRunningStatements(int64_t attachment_id);

    // Services for the task modules (BaseUnitServices.cpp).
    // Each lock held is recorded in DIR (LockRecords.h) until it is released.
    bool ZalozBlokade(int object_type, int object_id, int& lock_id);
    void UsunBlokade(int lock_id);
    // Records a lock taken by other means (an outside program's) for the next start to release:
    // its row as it stands now.
    void RememberLock(int lock_id);
    AnsiString NazwaPlikuDokumentu(int document_id);
    bool PobierzDokument(int document_id, int operator_id, const std::string& file_name);
    // The attachment's path in the folder (DIR when empty); empty when there is no attachment.
    std::string PobierzZalacznik(int attachment_id, int operator_id, const std::string& folder);
    bool HasRight(int operator_id, const AnsiString& right);
    void WczytajSkrzynki(int operator_id);
    const TPocztaKonf& Skrzynki() const { return skrzynki_; }
    void SkrzynkaDomyslna(int operator_id, TPocztaKonfRecord& box);
    void SkrzynkaSMS(int operator_id, TPocztaKonfRecord& box);
    void SkrzynkaFaks(int operator_id, TPocztaKonfRecord& box);
    void SkrzynkaPoAdresie(int operator_id, const AnsiString& address, TPocztaKonfRecord& box);

    // Transactions in the modes of the system: 0 leave an active one, 1 commit and restart,
    // 2 roll back and restart. Returns true when a transaction was started.
    static bool StartTransaction(db::Transaction& transaction, int mode);
    static bool CommitTransaction(db::Transaction& transaction);
    static bool RollbackTransaction(db::Transaction& transaction);

    bool DebugMarker() const;  // "debug.txt" in DIR, tested at each call
    static AnsiString SystemErrorText(int code);

    db::Database& BazaDanych() { return database_; }
    const TConfig& Config() const { return config_; }
    TConfig& Config() { return config_; }
    thWokerBase* Worker() const { return worker_; }
    TClock& Clock() const { return *clock_; }
    int Powiadamianie() const { return notifications_; }
    const std::shared_ptr<const TTableList>& Tables() const { return tables_; }

protected:
    // The task id the module writes progress for (its worker's), 0 without a worker.
    int TaskId() const;
    // "debug_" + thread id + ".log" in DIR; TdmMain overrides the name.
    virtual AnsiString DebugFileName() const;
    // Prepares the connection parameters from the configuration copy.
    void SetConnectionParams();

private:
    // Arms the bound on the writes of a task's module while it lives; nests.
    class WriteBound {
    public:
        explicit WriteBound(TdmBase& module);
        ~WriteBound();
        WriteBound(const WriteBound&) = delete;
        WriteBound& operator=(const WriteBound&) = delete;

    private:
        TdmBase& module_;
    };
    // Inside the write's transaction, with the task's row locked: whether the run takes the write.
    bool RunTakesEnd(db::Transaction& tr, int task_id, const TRunEnd& run);
    // Another process's write of the same run holds the task's row: true (after a short pause) while
    // it is worth asking again.
    bool RunRowBusy(const std::exception& e, const TRunEnd& run, std::chrono::steady_clock::time_point since);
    void RecordLockRow(int lock_id, int object_type, int object_id, std::optional<int> session);
    db::Database database_;
    std::unique_ptr<DbWatchdog> write_watchdog_;
    int write_bound_depth_ = 0;
    AnsiString run_refusal_;
    int64_t connection_id_ = -1;
    int last_progress_ = 0;
    uint64_t last_progress_tick_ = 0;
    thWokerBase* worker_ = nullptr;
    std::unique_ptr<TParametry> parametry_;
    TConfig config_;
    int baza_typ_ = -1;
    int baza_nr_ = -1;
    bool parameters_bound_ = false;
    bool debug_ = false;
    int notifications_ = 0;
    std::shared_ptr<const TTableList> tables_;
    std::shared_ptr<TClock> clock_;
    TPocztaKonf skrzynki_;
};

// A plain SQL identifier (letters, digits, '_' and '$', starting with a letter), as generator
// names must be before they go into a statement.
bool IsPlainIdentifier(const AnsiString& name);

}  // namespace orvix
