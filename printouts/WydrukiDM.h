// The printout engine: runs one WYDRUKI template (with its before, after and parent templates)
// as a print, a preview, a PDF export or a tool run, on the engine's own database transactions.
// Scripts (PrintExecute), the tool task and the script task own one each; one thread uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/StoredProc.h"
#include "platform/db/Transaction.h"
#include "platform/report/Report.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IParametryU.h"
#include "service/config/PocztaKonf.h"

namespace orvix {
struct TConfig;
}

namespace orvix::printouts {

// Where prepared pages go to paper: CUPS in production, a folder in tests.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    virtual std::vector<std::string> Printers() = 0;
    // Prints on the named printer; empty: the default one. Raises on failure.
    virtual void Print(const report::PreparedReport& pages, const std::string& printer) = 0;
    // Whether the job the last Print gave the printer has left its queue (its output written, or the
    // job given up); nullopt when the printer cannot tell.
    virtual std::optional<bool> LastJobDone() { return std::nullopt; }
};

// CUPS through its programs, each with an argument vector: lpstat lists, lp prints a PDF of the pages.
class CupsPrinter : public PrinterBackend {
public:
    explicit CupsPrinter(std::string work_dir) : work_dir_(std::move(work_dir)) {}
    std::vector<std::string> Printers() override;
    void Print(const report::PreparedReport& pages, const std::string& printer) override;
    // From the server's list of jobs not completed (lpstat), by the request id lp answered.
    std::optional<bool> LastJobDone() override;

private:
    std::string work_dir_;
    std::string last_printer_, last_job_;
};

// A printer that writes each printout as a PDF file to a folder (printer name = file name),
// holding an exclusive flock while it writes, as a virtual PDF printer does.
class FilePrinter : public PrinterBackend {
public:
    FilePrinter(std::string folder, std::vector<std::string> printers)
        : folder_(std::move(folder)), printers_(std::move(printers)) {}
    std::vector<std::string> Printers() override { return printers_; }
    void Print(const report::PreparedReport& pages, const std::string& printer) override;
    // Its job is done when Print returns.
    std::optional<bool> LastJobDone() override { return prints_ > 0 ? std::optional<bool>(true) : std::nullopt; }
    // Where the printer writes: a fixed file when set (a virtual printer's output file).
    void SetOutputFile(std::string file) { output_file_ = std::move(file); }
    int PrintCount() const { return prints_; }

private:
    std::string folder_;
    std::vector<std::string> printers_;
    std::string output_file_;
    std::atomic<int> prints_{0};
};

// The outside PDF printer program's automation objects (methods 1 and 3), call by call.
class PdfCreatorJob {
public:
    virtual ~PdfCreatorJob() = default;
    virtual void SetProfileByGuid(const std::string& guid) = 0;
    virtual void SetProfileSetting(const std::string& name, const std::string& value) = 0;
    virtual void ConvertTo(const std::string& file) = 0;
    virtual bool IsFinished() = 0;
    virtual bool IsSuccessful() = 0;
};
class PdfCreator {
public:
    virtual ~PdfCreator() = default;
    // clsPDFCreator (method 1)
    virtual bool cStart(const std::string& params) = 0;
    virtual void cOption(const std::string& name, const orvix::Variant& value) = 0;
    virtual void cClearCache() = 0;
    virtual int cCountOfPrintjobs() = 0;
    virtual void cPrinterStop(bool stop) = 0;
    virtual void cClose() = 0;
    // JobQueue (method 3)
    virtual void Initialize() = 0;
    virtual bool WaitForJob(int timeout_ms) = 0;
    virtual PdfCreatorJob& NextJob() = 0;
    virtual void ReleaseCom() = 0;
};
// Makes the automation object of a class ("PDFCreator.clsPDFCreator", "PDFCreator.JobQueue");
// raises with the reason when it cannot.
using PdfCreatorFactory = std::function<std::unique_ptr<PdfCreator>(const std::string& class_name)>;
// The production factory: the program does not exist on this system.
std::unique_ptr<PdfCreator> NoPdfCreator(const std::string& class_name);

struct PrintRequest {
    int id_wydruku = 0;
    int mode = 0;  // 0 print, 1 preview, 2 PDF, 3 tool run
    int id_rekordu = -1;
    const std::vector<std::string>* ids = nullptr;  // several records
    std::vector<std::string> param_names;
    orvix::Variant param_values;
    int host = -1;
    int subtype = -1;
    bool skip_before_after = false;
    std::string file_name;
    std::string subject;
    // A template given as its text instead of a WYDRUKI row (the print tool's trial of a file):
    // no print log is written and the report transaction is rolled back.
    const std::string* template_text = nullptr;
    // The caller's own rows, which the templates name as UserDataSet1; empty for none.
    report::DataSetFactory dataset;
    int task_id = -1;
};

// What a preview showed (nothing is shown in the service; the settings are kept).
struct PreviewState {
    bool shown = false;
    double zoom = 1.0;
    enum class ZoomMode { Default, PageWidth, WholePage, ManyPages } zoom_mode = ZoomMode::Default;
    std::string title;
};

// The task module that owns an engine, as the library reaches it: the operator's mailboxes
// (WyslijEmail3). Each reader raises with its own text when the operator has no such mailbox.
class IEngineOwner {
public:
    virtual void SkrzynkaDomyslna(int operator_id, TPocztaKonfRecord& box) = 0;
    virtual void SkrzynkaSMS(int operator_id, TPocztaKonfRecord& box) = 0;
    virtual void SkrzynkaFaks(int operator_id, TPocztaKonfRecord& box) = 0;
    virtual void SkrzynkaPoAdresie(int operator_id, const AnsiString& address, TPocztaKonfRecord& box) = 0;

protected:
    ~IEngineOwner() = default;
};

class TWydrukiDM {
public:
    TWydrukiDM(db::Database& database, IParametry& parametry, std::string work_dir);
    ~TWydrukiDM();

    // Raises "W czasie przygotowania wydruku wystąpił problem:" CR LF CR LF and the cause.
    bool PrintExecute(const PrintRequest& request);
    // A fresh engine for a print a script starts from inside this one's run: the same database,
    // configuration, working folder, owner, clock, printer and PDF creator; no library bound.
    std::unique_ptr<TWydrukiDM> MakeNested() const;
    // The database attachment id, read once (the scheduler thread reads the cached value).
    int64_t GetConnectionId();
    // The names of the module's components (its report, exports, transactions, queries and
    // procedures), under which scripts find them with FindComponent on the print owner.
    static const std::vector<std::string_view>& ComponentNames();
    // What a script finds under one of those names: a transaction, a query (with the text it holds)
    // or a stored procedure (with its name), on one of the module's transactions; kOther for the
    // components no script class stands for (the report's exports and object kinds, the SQL scripts,
    // the progress report's own transaction, made for each report).
    struct ComponentInfo {
        enum Kind { kOther, kTransaction, kQuery, kStoredProc } kind = kOther;
        db::Transaction* transaction = nullptr;
        std::string text;
    };
    ComponentInfo Component(std::string_view name);
    // The id as read so far, -1 before the first GetConnectionId; safe from any thread.
    int64_t CachedConnectionId() const { return connection_id_.load(); }

    void SetPrinter(PrinterBackend* printer) { printer_ = printer; }
    void SetPdfCreatorFactory(PdfCreatorFactory factory) { pdf_creator_ = std::move(factory); }
    // Registers the host's script functions for every template (the function library).
    void SetScriptRegistration(std::function<void(script::Engine&)> fn) { register_library_ = std::move(fn); }
    const std::function<void(script::Engine&)>& ScriptRegistration() const { return register_library_; }

    const PreviewState& Preview() const { return preview_; }
    // Script variables as the last preparation left them (WORKER_RESULT, WORKER_INFO, ...).
    orvix::Variant ScriptVariable(const std::string& name) const;
    db::Transaction& IBDBT() { return ibdbt_; }
    // The connection the engine works on (the task module's).
    db::Database& Database() { return db_; }
    // The record queries of the task and order text functions on IBDBT (started when idle), each
    // holding its current text: the task one follows the stage column setting.
    db::Statement& ZadanieSRQ();
    db::Statement& ZamHeadSRQ();
    db::Statement& ZamDetailSRQ();
    report::Report& Report() { return *report_; }
    // The configuration the engine reads (the owner's data of the template placeholders too).
    IParametry& Parametry() { return parametry_; }

    // ---- what the script library's database functions do through the engine ----

    // The host's Worker.ini (the database's name, the maker's database id) and clock (the dates in
    // record numbers); until set there is no configuration and the clock is the system's.
    void SetConfig(const TConfig* config) { config_ = config; }
    // The task module that owns the engine (none: an engine of its own, as the tests make).
    void SetOwner(IEngineOwner* owner) { owner_ = owner; }
    // The operator's mailbox for a message of `kind`: 5 the SMS box, 3 the fax box, otherwise the
    // box sending from `address` when that is not blank, else the default box. Raises without an
    // owner or when the owner's reader finds none.
    void OwnerMailbox(int operator_id, int kind, const AnsiString& address, TPocztaKonfRecord& box);
    void SetClock(const TClock* clock) { clock_ = clock; }
    // Milliseconds of the engine's clock's counter (the system's without a clock).
    uint64_t TickCount() const { return clock_ ? clock_->TickCount() : SystemClock().TickCount(); }

    // The general query on IBDBT (started when idle), closed and given the text trimmed; the text
    // is set, and prepared, only when it differs, so a statement run again is not prepared again.
    db::Statement& IBQuery(const AnsiString& sql);
    // Own-transaction work: IBDBT2, committed at once.
    db::Transaction& IBDBT2() { return ibdbt2_; }

    // The first column of the first row of a query on IBDBT, or the default without a row.
    int32_t GetIntResult(const AnsiString& sql, int32_t def);
    AnsiString GetStrResult(const AnsiString& sql, const AnsiString& def);
    double GetFloatResult(const AnsiString& sql, double def);
    // The first row as an array of its values; false and Null without a row.
    bool GetValues(const AnsiString& sql, orvix::Variant& values);
    // Every row as a two-dimensional array [row, column] (Null for none); the row count. In IBDBT,
    // or else in a read-only transaction of its own.
    int GetDataRows(const AnsiString& sql, orvix::Variant& rows, bool in_transaction);
    // The server's plan of the statement, prepared and never run; the error or the reason there is
    // no plan goes to `error`, which is left alone otherwise.
    AnsiString GetSQLPlan(const AnsiString& sql, AnsiString& error);
    int32_t IstniejeRekord(std::string_view table, std::string_view where, std::string_view id_field);
    // Runs a statement: in IBDBT, or with `own` in IBDBT2, committed. The rows it changed.
    int64_t ExecSql(const AnsiString& sql, bool own);
    // Runs an SQL script (";" ends a statement, SET TERM changes that) the same way; false on any
    // error, which is not raised.
    bool ExecScript(const AnsiString& script, bool own);
    void DodajModyfikacje(int32_t id_tabeli, int32_t id_obiektu, int32_t typ_akcji, int32_t id_operatora);

    // A generator's value after adding the interval; the name must be a generator's identifier.
    int32_t GEN_ID(std::string_view generator, int32_t interval);
    // The generators that tell which database this is, read once.
    int32_t BAZA_ID();
    int32_t BAZA_TYP();
    int32_t BAZA_NR();
    bool JestBazaProducenta();
    // The database as Worker.ini names it (host, path and file); empty without a configuration.
    AnsiString BazaDanych() const;
    // The working folder with its trailing delimiter.
    AnsiString TempDir() const;

    // The next record number of a kind in its configured format, numbers already taken skipped.
    enum class NumberKind { Zadanie, Projekt, Korespondencja, Zamowienie, Dokument };
    void WydajNumer(NumberKind kind, int32_t& number, AnsiString& text);
    // A task's or an order's texts put into a mask; empty for an id without a record.
    AnsiString ZadanieStringReplace(int32_t id, std::string_view mask);
    AnsiString ZamowienieStringReplace(int32_t id, std::string_view head_mask, std::string_view line_mask);

    // The running task's progress into its ZWZADANIA row (WORKER_POSTEP): clamped to 0..100,
    // written when higher than the last write or forced, and no sooner than delta_ms after it
    // (on the engine's clock) unless forced; nothing without a task. A failed write is logged.
    void WorkerPostep(int32_t progress, bool force, bool autonomous, bool event, int32_t delta_ms);

    // Locks of records against other sessions (BLOKADY), in IBDBT2.
    bool ZalozBlokade(int32_t typ_obiektu, int32_t id_obiektu, int32_t& id_blokady, AnsiString& komunikat);
    void UsunBlokade(int32_t id_blokady);
    bool JestBlokada(int32_t typ_obiektu, int32_t id_obiektu);
    // A document's or an attachment's file written into a folder (through the path map); the full
    // name, or the error's text, goes to `full_name`.
    bool ZapiszDokument(int32_t id, AnsiString& full_name, std::string_view folder);
    bool ZapiszZalacznik(int32_t id, AnsiString& full_name, std::string_view folder);

private:
    bool Run(const PrintRequest& rq, struct TWydrukRecordHolder& holder);
    void WriteLog(const PrintRequest& rq, const class TWydrukRecord& rec);
    bool PrepareAll(const PrintRequest& rq, const TWydrukRecord& rec);
    void SetReportVariables(const PrintRequest& rq, const TWydrukRecord& rec);
    bool ExportPdf(const PrintRequest& rq);
    bool Method1(const PrintRequest& rq);
    bool Method3(const PrintRequest& rq);
    bool Method4(const PrintRequest& rq);
    void DeleteTarget(const std::string& file);
    void PrintOn(const std::string& printer);
    PrinterBackend& Printer();
    bool Installed(const std::string& printer);
    void PrintOnInstalled(const std::string& printer);
    std::unique_ptr<PdfCreator> CreatePdfCreator(const char* class_name);
    int Int(const char* name, int def);
    db::Statement& RecordQuery(std::unique_ptr<db::Statement>& query, const std::string& sql);
    std::string Str(const char* name);
    bool NumberTaken(NumberKind kind, const AnsiString& text);
    AnsiString NumberToken(std::string_view token) const;
    AnsiString Specyfikacja();
    int32_t CachedGenerator(std::optional<int32_t>& cache, std::string_view generator);

    // The texts of the module's own queries: the connection id, a record's lock released.
    static constexpr const char* kConnectionIdSql = "SELECT CURRENT_CONNECTION FROM RDB$DATABASE";
    static constexpr const char* kDeleteLockSql = "DELETE FROM BLOKADY WHERE IDBLOKADY=:ID";

    db::Database& db_;
    IParametry& parametry_;
    std::string work_dir_;
    db::Transaction ibt_log_, ibdbt_, ibdbt2_, gen_idt_;
    std::unique_ptr<report::DataProvider> data_;
    std::unique_ptr<report::Report> report_;
    std::map<std::string, orvix::Variant> script_vars_;
    std::function<void(script::Engine&)> register_library_;
    PrinterBackend* printer_ = nullptr;
    std::unique_ptr<CupsPrinter> cups_;
    PdfCreatorFactory pdf_creator_ = NoPdfCreator;
    PreviewState preview_;
    int task_id_ = -1;
    int log_id_ = -1;
    std::string id_text_;
    int id_count_ = 0;
    int record_id_ = -1;
    std::atomic<int64_t> connection_id_{-1};
    std::unique_ptr<db::Statement> zadanie_srq_, zam_head_srq_, zam_detail_srq_;
    // The database functions' own objects and caches.
    const TConfig* config_ = nullptr;
    IEngineOwner* owner_ = nullptr;
    const TClock* clock_ = nullptr;
    std::unique_ptr<db::Statement> ib_query_, ib_query_in_trans_;
    std::unique_ptr<db::StoredProc> sp_zalozblokade_;
    std::optional<int32_t> baza_id_, baza_typ_, baza_nr_;
    int32_t last_number_ = 0;
    int32_t last_progress_ = 0;
    uint64_t last_progress_tick_ = 0;  // the counter's zero before the first write
    int32_t zam_id_ = 0;
    std::string zam_item_mask_;
};

}  // namespace orvix::printouts
