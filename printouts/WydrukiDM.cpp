/*
 * Takes one printout from template to result: PrintExecute wraps Run, which checks the parameters,
 * loads the template, writes the print log, prepares the pages and then prints, fills the preview
 * state or exports a PDF. The steps share members: log id, record id and id text must be set
 * before SetReportVariables hands them to the report. Script variables live in script_vars_ and
 * pass from one template to the next. The log has its own transaction, while report data uses
 * IBDBT, which PrintExecute commits or rolls back. Printer backends turn the prepared pages into a
 * job or a file.
 */
#include "printouts/WydrukiDM.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "codes/QrCode.h"
#include "platform/db/Statement.h"
#include "platform/db/StoredProc.h"
#include "platform/process/ProcessRunner.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Template.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/TimingTrace.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "platform/service/EventLog.h"
#include "printouts/RecordQueries.h"
#include "printouts/ReportData.h"
#include "printouts/WydrukRecord.h"
#include "service/config/StaleSQLU.h"

namespace orvix::printouts {

using orvix::operator""_w;
namespace fs = std::filesystem;

namespace {

const std::string kAuthor = "Orvix CRM Support System";
// Largest text, in bytes, that WriteLog packs from several items into one ALISTA value.
constexpr size_t kPieceLimit = 32000;

// With "nowait" a lock conflict comes back as an error at once instead of blocking the worker.
std::vector<std::string> TransactionParams() { return {"read_committed", "rec_version", "nowait"}; }

// Being noreturn, it can end a function that has a result without a return after it.
[[noreturn]] void Raise(std::string_view text) { throw orvix::Exception(std::string(text)); }

// An item as a comma text writes it: quoted when it holds a blank, a control character, a comma
// or a double quote, its double quotes doubled.
std::string CommaItem(const std::string& item) {
    // An empty item is quoted as well, so a list of one empty item reads "" and differs from an
    // empty list.
    bool quote = item.empty();
    for (unsigned char c : item)
        if (c <= ' ' || c == ',' || c == '"') quote = true;
    // Example: 15 stays as it is, while a"b becomes "a""b".
    if (!quote) return item;
    std::string q = "\"";
    for (char c : item) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

// The error_code overload does not throw: a path that cannot be examined counts as missing.
bool FileExists(const std::string& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

// Deletes a file when it exists (a link stays, the file it names goes); false when it is still there
// afterwards, or when what stands there takes no content (a fifo, a socket, a folder): never removed.
// A device stays, to be written.
bool RemoveFile(const std::string& file) { return static_cast<bool>(RemoveOldFileChecked(file)); }

// A PDF file up to its end: its header first and its "%%EOF" mark within the last KiB, where
// readers look for it. A file cut short on the way lacks the mark.
bool IsWholePdf(std::string_view bytes) {
    // The header test also turns away an empty text, since substr(0, 5) of a shorter text just
    // gives what there is. For 5000 bytes the tail starts at 3976; up to 1024 bytes the whole text
    // is searched.
    if (bytes.substr(0, 5) != "%PDF-") return false;
    const std::string_view tail = bytes.substr(bytes.size() > 1024 ? bytes.size() - 1024 : 0);
    return tail.find("%%EOF") != std::string_view::npos;
}

// Used by both printer backends, so a printed file carries the same author, creator and producer
// whichever backend takes it.
void WriteTempPdf(const report::PreparedReport& pages, const std::string& file) {
    report::PdfOptions opt;
    opt.author = opt.creator = opt.producer = kAuthor;
    report::WritePdf(pages, opt, file);
}

// The QR symbol of a template's 2D code object, without its quiet zone (the object has its own).
std::vector<std::vector<bool>> QrModules(std::string_view text, int level) {
    // The settings are made between BeginUpdate and EndUpdate, and the size and modules are read
    // only after EndUpdate. In the result rows[r][c] is true for a black module.
    orvix::TQrCode code;
    code.BeginUpdate();
    code.SetQuietZone(0);
    code.SetErrorCorrectionLevel(level);
    code.SetData(orvix::Variant(std::string(text)).AsWideString());
    code.EndUpdate();
    std::vector<std::vector<bool>> rows(static_cast<size_t>(code.Rows()), std::vector<bool>(code.Columns()));
    for (int r = 0; r < code.Rows(); ++r)
        for (int c = 0; c < code.Columns(); ++c) rows[r][c] = code.IsBlack(r, c);
    return rows;
}

}  // namespace

// ---- printers ----

std::vector<std::string> CupsPrinter::Printers() {
    // The exit code is not looked at: when lpstat fails, the list holds whatever names it still
    // wrote, possibly none, and Installed then answers false.
    ProcessResult r = RunProcess({"lpstat", "-e"}, RunOptions{.timeout_ms = 10000});
    std::vector<std::string> out;
    std::stringstream ss(r.output);
    for (std::string line; std::getline(ss, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

void CupsPrinter::Print(const report::PreparedReport& pages, const std::string& printer) {
    // A name of its own for each job: printouts of two worker threads at once must not print, or
    // remove, each other's file.
    static std::atomic<unsigned long> jobs{0};
    // The process id keeps processes apart and the counter keeps the jobs of one process apart:
    // the third job of process 4711 is written to orvix-print-4711-3.pdf. An empty work folder
    // means the system's temporary folder.
    std::string file = (fs::path(work_dir_.empty() ? fs::temp_directory_path().string() : work_dir_) /
                        ("orvix-print-" + std::to_string(::getpid()) + "-" + std::to_string(++jobs) + ".pdf"))
                           .string();
    WriteTempPdf(pages, file);
    std::vector<std::string> argv = {"lp"};
    // Without -d, lp picks the default destination, so an empty name means the default printer.
    if (!printer.empty()) argv.insert(argv.end(), {"-d", printer});
    // Ends the options, so a file path is never taken for one, whatever it starts with.
    argv.push_back("--");
    argv.push_back(file);
    ProcessResult r = RunProcess(argv, RunOptions{.timeout_ms = 30000});
    std::error_code ec;
    // Removed before the result is checked, so a refused job leaves no file behind either. The
    // error_code form keeps a failed removal from hiding the outcome of the print.
    fs::remove(file, ec);
    if (!r.exited || r.exit_code != 0) Raise("lp: " + r.error + r.start_error);
    // "request id is QUEUE-17 (1 file(s))"
    last_printer_ = printer;
    // Cleared first, so that an answer without a request id leaves no id of an earlier job;
    // LastJobDone then says it cannot tell.
    last_job_.clear();
    constexpr std::string_view kRequest = "request id is ";
    if (const size_t at = r.output.find(kRequest); at != std::string::npos) {
        // Skips the 14 characters of the phrase and takes the text up to the next blank or line
        // end: QUEUE-17 in the example. With no blank after it, the rest of the output is taken.
        const size_t from = at + kRequest.size();
        last_job_ = r.output.substr(from, r.output.find_first_of(" \r\n", from) - from);
    }
}

// Three answers: true when the job has left the queue, false while it is still listed, nullopt
// when no job id is known or lpstat failed. Method4 falls back on watching the file size for
// nullopt, so a failure must not be turned into true or false.
std::optional<bool> CupsPrinter::LastJobDone() {
    if (last_job_.empty()) return std::nullopt;
    // lpstat applies -W to the -o that follows it, so the order of the arguments matters.
    std::vector<std::string> argv = {"lpstat", "-W", "not-completed", "-o"};
    if (!last_printer_.empty()) argv.push_back(last_printer_);
    ProcessResult r = RunProcess(argv, RunOptions{.timeout_ms = 10000});
    if (!r.exited || r.exit_code != 0) return std::nullopt;
    std::stringstream lines(r.output);
    // The job id is the first word of a line. The whole word is compared, so QUEUE-1 is not found
    // in the line of QUEUE-17.
    for (std::string line; std::getline(lines, line);)
        if (line.substr(0, line.find(' ')) == last_job_) return false;
    return true;
}

// Writes the pages to the fixed output file when one is set, otherwise to a numbered file in the
// folder: a first print without a printer name goes to default-1.pdf. The counter goes up in both
// cases.
void FilePrinter::Print(const report::PreparedReport& pages, const std::string& printer) {
    int n = ++prints_;
    std::string file =
        !output_file_.empty()
            ? output_file_
            : (fs::path(folder_) / ((printer.empty() ? "default" : printer) + "-" + std::to_string(n) + ".pdf"))
                  .string();
    // Opened without O_TRUNC on purpose: the old content must stay untouched until the lock has
    // been asked for. It is cut by ftruncate further down.
    const FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) Raise(std::string("Nie można zapisać pliku \""_w) + file + "\"");
    LockFile(fd.get(), true);  // held until the descriptor closes
    // The PDF is first written beside the target and then copied through the locked descriptor.
    // Renaming it over the target would put a different file, without the lock, under that name.
    std::string tmp = file + ".part";
    WriteTempPdf(pages, tmp);
    std::ifstream in(tmp, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (::ftruncate(fd.get(), 0) != 0 || !WriteAll(fd.get(), bytes))
        Raise(std::string("Nie można zapisać pliku \""_w) + file + "\"");
    std::error_code ec;
    fs::remove(tmp, ec);
}

std::unique_ptr<PdfCreator> NoPdfCreator(const std::string& class_name) {
    Raise("Klasa " + class_name + " nie jest zarejestrowana (brak programu PDFCreator w tym systemie)");
}

// ---- engine ----

TWydrukiDM::TWydrukiDM(db::Database& database, IParametry& parametry, std::string work_dir)
    : db_(database),
      parametry_(parametry),
      work_dir_(std::move(work_dir)),
      ibt_log_(database, TransactionParams()),
      ibdbt_(database, TransactionParams()),
      ibdbt2_(database, TransactionParams()),
      gen_idt_(database, db::Transaction::ReadCommitted(true)),
      data_(std::make_unique<FirebirdReportData>(database, ibdbt_)) {
    // The callback sets up the script engine the report hands it. It captures this and reads
    // script_vars_ when it runs, not when it is made, so values that Run stores before preparing
    // reach the scripts.
    report_ = std::make_unique<report::Report>(data_.get(), [this](script::Engine& e) {
        // The program's registration modules (the script API) come first; the library follows.
        e.RegisterModules();
        // Scripts get the connection data of this engine's own database, so what they open goes to
        // the same place with the same user and role.
        scriptclasses::SetDatabaseHost(e, {db_.DatabaseName(), db_.Params().user_name, db_.Params().password,
                                           db_.Params().sql_role_name, db_.SqlDialect()});
        for (const auto& [name, value] : script_vars_) e.SetVariable(name, value);
        if (register_library_) register_library_(e);
    });
    report_->SetAfterScriptCompile([] { TraceAdd("Kompilacja skryptu narzędzia (FastScript)"_w); });
    // Lets the report draw 2D codes through QrModules.
    report_->SetMatrixEncoder(QrModules);
}

// IBDBT2 commits when the engine goes, as own-transaction work is meant to stay; IBDBT, the
// script's transaction, rolls back (its destructor) unless the script committed it.
void TWydrukiDM::OwnerMailbox(int operator_id, int kind, const AnsiString& address, TPocztaKonfRecord& box) {
    // Kind 5 asks for the SMS box and kind 3 for the fax box, both without looking at the address.
    // For other kinds a blank address means the operator's default box. The address is trimmed
    // only for that test and is passed on as it came.
    if (owner_ == nullptr) Raise("Brak modułu zadania właściciela wydruku"_w);
    if (kind == 5)
        owner_->SkrzynkaSMS(operator_id, box);
    else if (kind == 3)
        owner_->SkrzynkaFaks(operator_id, box);
    else if (!Trim(address).empty())
        owner_->SkrzynkaPoAdresie(operator_id, address, box);
    else
        owner_->SkrzynkaDomyslna(operator_id, box);
}

TWydrukiDM::~TWydrukiDM() {
    // Nothing is open when no work was done or when it was already committed.
    if (!ibdbt2_.Active()) return;
    try {
        // An exception must not leave a destructor, as the program would end; the failure is
        // logged instead.
        ibdbt2_.Commit();
    } catch (const std::exception&) {
        LogSwallowed("TWydrukiDM.IBDBT2");
    }
}

// The default serves twice: for a name that the parameters do not hold and for a value that is
// there but empty or Null.
int TWydrukiDM::Int(const char* name, int def) {
    orvix::Variant v = parametry_.GetValueDef(name, orvix::Variant(int32_t{def}));
    return v.IsEmptyOrNull() ? def : v.AsInteger();
}
// An empty or Null value gives an empty text, so callers need just one test for "not set".
std::string TWydrukiDM::Str(const char* name) {
    orvix::Variant v = parametry_.GetValueDef(name, orvix::Variant(std::string()));
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// Makes the query on first use and keeps it in the caller's member. PrintExecute ends IBDBT after
// a run, so the transaction is checked on each call and started again if needed. The SQL is set
// only when it differs, because the text for ZadanieSRQ depends on a configured column and may
// change between calls.
db::Statement& TWydrukiDM::RecordQuery(std::unique_ptr<db::Statement>& query, const std::string& sql) {
    if (!ibdbt_.Active()) ibdbt_.StartTransaction();
    if (!query) query = std::make_unique<db::Statement>(db_, ibdbt_);
    SetSQLIfChanged(*query, sql);
    return *query;
}
db::Statement& TWydrukiDM::ZadanieSRQ() {
    return RecordQuery(zadanie_srq_, ZadanieSQL(Str("C_KNF_PROJEKTY_ETAP_KOLUMNA")));
}
db::Statement& TWydrukiDM::ZamHeadSRQ() { return RecordQuery(zam_head_srq_, ZamHeadSQL()); }
db::Statement& TWydrukiDM::ZamDetailSRQ() { return RecordQuery(zam_detail_srq_, ZamDetailSQL()); }

// An unknown name gives an empty Variant. The lookup uses find, not the index operator, so asking
// never adds a name that PrepareAll would then read back from the script.
orvix::Variant TWydrukiDM::ScriptVariable(const std::string& name) const {
    auto it = script_vars_.find(name);
    return it == script_vars_.end() ? orvix::Variant() : it->second;
}

// Built once and kept for the life of the program, so the returned reference stays valid. Being
// listed here does not mean Component describes the name: frxReport, for one, gets the default
// answer.
const std::vector<std::string_view>& TWydrukiDM::ComponentNames() {
    static const std::vector<std::string_view> kNames = {"frxReport",
                                                         "frxPDFOld",
                                                         "frxXLS",
                                                         "frxRTF",
                                                         "frxODS",
                                                         "frxODT",
                                                         "frxMail",
                                                         "frxIBX",
                                                         "frxBDE",
                                                         "frxChart",
                                                         "frxCtrls",
                                                         "frxBarCode",
                                                         "frxCross",
                                                         "frxCheckBox",
                                                         "frxGradient",
                                                         "frxRichObject1",
                                                         "UserDataSet1",
                                                         "IBT_SPDODAJWYDRUKI",
                                                         "IBDBT",
                                                         "IBDBT2",
                                                         "SP_ZWZADANIA_POSTEPTrans",
                                                         "GEN_IDT",
                                                         "IBSP_SP_DODAJWYDRUKILOG",
                                                         "IBSP_SP_DODAJWYDRUKISEL",
                                                         "IBQuery",
                                                         "IBQueryInTrans",
                                                         "ScriptS",
                                                         "IBScriptInTrans",
                                                         "SP_ZALOZBLOKADE",
                                                         "Q_USUNBLOKADE",
                                                         "PolaczenieIDQ",
                                                         "SP_ZWZADANIA_POSTEP",
                                                         "GEN_IDQ",
                                                         "ZadanieSRQ",
                                                         "ZamHeadSRQ",
                                                         "ZamDetailSRQ"};
    return kNames;
}

// Describes a component by its exact name, letter case included. The transaction pointers lead to
// members of this object and are valid only as long as it lives. A name missing from the table
// gives a default ComponentInfo.
TWydrukiDM::ComponentInfo TWydrukiDM::Component(std::string_view name) {
    using K = ComponentInfo::Kind;
    // These two queries may not have been made yet; their text is then empty.
    const auto text_of = [](const std::unique_ptr<db::Statement>& query) {
        return query ? query->SQL() : std::string();
    };
    // Not static: the table is built anew on each call, so it shows the current query texts and
    // the configured column.
    const struct {
        std::string_view name;
        K kind;
        db::Transaction* transaction;
        std::string text;
    } kComponents[] = {
        {"IBT_SPDODAJWYDRUKI", K::kTransaction, &ibt_log_, {}},
        {"IBDBT", K::kTransaction, &ibdbt_, {}},
        {"IBDBT2", K::kTransaction, &ibdbt2_, {}},
        {"GEN_IDT", K::kTransaction, &gen_idt_, {}},
        {"IBSP_SP_DODAJWYDRUKILOG", K::kStoredProc, &ibt_log_, "SP_DODAJWYDRUKILOG"},
        {"IBSP_SP_DODAJWYDRUKISEL", K::kStoredProc, &ibt_log_, "SP_DODAJWYDRUKISEL"},
        {"SP_ZALOZBLOKADE", K::kStoredProc, &ibdbt2_, "SP_ZALOZBLOKADE"},
        {"IBQuery", K::kQuery, &ibdbt_, text_of(ib_query_)},
        {"IBQueryInTrans", K::kQuery, &ibdbt2_, text_of(ib_query_in_trans_)},
        {"Q_USUNBLOKADE", K::kQuery, &ibdbt2_, kDeleteLockSql},
        {"PolaczenieIDQ", K::kQuery, &ibdbt2_, kConnectionIdSql},
        {"GEN_IDQ", K::kQuery, &gen_idt_, {}},
        {"ZadanieSRQ", K::kQuery, &ibdbt_, ZadanieSQL(Str("C_KNF_PROJEKTY_ETAP_KOLUMNA"))},
        {"ZamHeadSRQ", K::kQuery, &ibdbt_, ZamHeadSQL()},
        {"ZamDetailSRQ", K::kQuery, &ibdbt_, ZamDetailSQL()},
    };
    for (const auto& c : kComponents)
        if (c.name == name) return {c.kind, c.transaction, c.text};
    return {};
}

// Asks the database once and then answers from the cache; a negative value means not read yet. The
// short transaction on IBDBT2 is committed straight away, so reading the id leaves nothing open.
int64_t TWydrukiDM::GetConnectionId() {
    if (connection_id_ >= 0) return connection_id_;
    ibdbt2_.StartTransaction();
    {
        // The block closes the query before its transaction commits.
        db::Statement q(db_, ibdbt2_, kConnectionIdSql);
        q.ExecQuery();
        connection_id_ = q.Fields(0).AsInt64();
    }
    ibdbt2_.Commit();
    return connection_id_;
}

// Owned by PrintExecute and filled by Run. It lets PrintExecute see, even after an exception,
// whether the run got as far as a loaded template.
struct TWydrukRecordHolder {
    std::unique_ptr<TWydrukRecord> rec;
};

// The nested engine shares the surroundings (parameters, configuration, owner, clock, printer, PDF
// program) but has its own transactions, report and script variables, so its run does not disturb
// the outer one.
std::unique_ptr<TWydrukiDM> TWydrukiDM::MakeNested() const {
    auto nested = std::make_unique<TWydrukiDM>(db_, parametry_, work_dir_);
    nested->config_ = config_;
    nested->owner_ = owner_;
    nested->clock_ = clock_;
    // This may point to the CupsPrinter that this object made and owns, see Printer(), so the
    // nested engine must not be used after this one is gone.
    nested->printer_ = printer_;
    nested->pdf_creator_ = pdf_creator_;
    return nested;
}

// Wraps Run with the fate of IBDBT and with the message the user sees. Errors of type
// orvix::Exception come out with a Polish introduction before their text; other exceptions pass
// unchanged.
bool TWydrukiDM::PrintExecute(const PrintRequest& rq) {
    TWydrukRecordHolder holder;
    try {
        // Reset before anything can fail, so a caller that reads the result after an exception
        // does not find the one of the previous run.
        script_vars_["WYDRUK_RESULT"] = orvix::Variant(int32_t{0});
        task_id_ = rq.task_id;
        bool result = false;
        try {
            result = Run(rq, holder);
        } catch (...) {
            // Without a record the run ended in the parameter check or in loading the template,
            // before the report touched the data, so a transaction already open on IBDBT is left
            // alone.
            if (holder.rec && ibdbt_.Active()) ibdbt_.Rollback();
            throw;
        }
        if (holder.rec && ibdbt_.Active()) {
            // What the scripts changed is kept only for a stored template that ended with true. A
            // false result, or a template text given by the caller, is rolled back even though
            // pages may have been printed.
            if (result && !rq.template_text)
                ibdbt_.Commit();
            else
                ibdbt_.Rollback();
        }
        return result;
    } catch (const orvix::Exception& e) {
        throw orvix::Exception(std::string("W czasie przygotowania wydruku wystąpił problem:"_w) + "\r\n\r\n" +
                               e.Message());
    }
}

// The order of the steps matters: the subtype check comes before the log, so refused data is not
// logged, and the log comes before preparation, which needs its id. Returning false without an
// exception still makes PrintExecute roll back.
bool TWydrukiDM::Run(const PrintRequest& rq, TWydrukRecordHolder& holder) {
    // 2: the caller's parameters
    if (!rq.param_names.empty()) {
        // Values must come as an array with one entry per name: two names with three values are
        // refused. Later code indexes the values by the position of the name and relies on this
        // check.
        if (rq.param_values.IsNull()) Raise("Liczba nazw parametrów nie zgadza się z liczbą wartosci"_w);
        if (!rq.param_values.IsArray())
            Raise("Nieprawidłowy sposób przekazywania wartości (wymagana zmienna typu varArray)"_w);
        if (rq.param_values.ArrayCount() != static_cast<int>(rq.param_names.size()))
            Raise("Liczba nazw parametrów nie zgadza się z liczbą wartosci"_w);
    }
    // 3: the template
    holder.rec = std::make_unique<TWydrukRecord>(rq.template_text ? 0 : rq.id_wydruku, db_);
    // The record was made with id 0 and so has zeros elsewhere: the subtype check passes it, and
    // it has no parent, before or after template.
    if (rq.template_text) holder.rec->wydruk = *rq.template_text;
    // Zero as a subtype means no restriction, on either side. Data of subtype 3 passes a template
    // of subtype 0 or 3 and is refused by one of subtype 5.
    const TWydrukRecord& rec = *holder.rec;
    // 4: subtype
    if (rq.subtype != 0 && rec.podtyp != 0 && rec.podtyp != rq.subtype)
        Raise(std::string("Dane nie mogą zostać wydrukowane - różny podtyp szablonu wydruku i drukowanych danych."_w) +
              "\r\n" + "(podtyp szablonu wydruku: \"" + SubtypeName(rec.id_tabeli, rec.podtyp) +
              "\", drukowane dane: \"" + SubtypeName(rec.id_tabeli, rq.subtype) + "\")");
    // 5: print log
    if (rq.template_text)
        log_id_ = -1;
    else
        WriteLog(rq, rec);
    // 7: record values
    record_id_ = (rec.rodzaj == 0 || rec.rodzaj == 4) ? rq.id_rekordu : -1;
    // The id list goes ahead of the single record id. Items 5 and "a b" give the text 5,"a b" and
    // a count of 2; no list and record 7 give 7 and 1; no list and record -1 give an empty text
    // and 0.
    id_text_.clear();
    id_count_ = 0;
    if (rq.ids && !rq.ids->empty()) {
        for (size_t i = 0; i < rq.ids->size(); ++i) {
            if (i) id_text_ += ",";
            id_text_ += CommaItem((*rq.ids)[i]);
        }
        id_count_ = static_cast<int>(rq.ids->size());
    } else if (rq.id_rekordu > 0) {
        id_text_ = std::to_string(rq.id_rekordu);
        id_count_ = 1;
    }
    // 8, 9: fresh report state and the script variables every template starts from
    report_->SetDataSet("UserDataSet1", rq.dataset);
    // A script sets the tag to 1 to ask for printing in mode 3, so the mark of an earlier run must
    // go.
    report_->SetTag(0);
    // An engine can be used again; without this the title and zoom of an earlier preview would
    // remain.
    preview_ = PreviewState();
    // PrepareAll reads script variables back after each template, so the values of the last run
    // would otherwise be the starting values of this one.
    for (const char* n : {"WYSLIJ_IDKONTRAHENTA", "WYSLIJ_IDADRESATA", "WYSLIJ_IDPROJEKTU", "WYSLIJ_IDETAPU",
                          "WYSLIJ_IDRODZAJAKCJI", "WYSLIJ_IDZADANIEROOT"})
        script_vars_[n] = orvix::Variant(int32_t{-1});
    script_vars_["WYSLIJ_IDTYPAKCJI"] = orvix::Variant(int32_t{2});
    for (const char* n : {"WYSLIJ_TEMAT", "WYSLIJ_TRESC", "WYSLIJ_ADRESORVIX", "WYSLIJ_ATTACHMENTS_FULL", "WYSLIJ_PLIK",
                          "WYSLIJ_KATALOG"})
        script_vars_[n] = orvix::Variant(std::string());
    for (const char* n : {"WYSLIJ_SERYJNI_IDKONTAKTU", "WYSLIJ_SERYJNI_IDKONTAKTU_DO", "WYSLIJ_SERYJNI_IDKONTAKTU_DW",
                          "WYSLIJ_SERYJNI_IDKONTAKTU_UDW", "WYSLIJ_SERYJNI_IDKONTAKTU_ND"})
        script_vars_[n] = orvix::Variant::Null();
    script_vars_["WORKER_INFO"] = orvix::Variant(std::string());
    script_vars_["WORKER_RESULT"] = orvix::Variant(int32_t{0});
    script_vars_["WYDRUK_RESULT"] = orvix::Variant(int32_t{0});
    script_vars_["WYDRUK_WORKER"] = orvix::Variant(int32_t{1});
    TraceAdd("Odczyt narzędzia z bazy i przygotowanie ustawień wydruku"_w);
    // 10: prepare
    if (!PrepareAll(rq, rec)) {
        // A failure with errors is raised with their text. One without errors is a quiet false,
        // which the caller sees as no printout.
        if (!report_->Errors().empty())
            Raise(std::string("Błąd podczas przygotowania wydruku ID = "_w) + std::to_string(rq.id_wydruku) + ":" +
                  "\r\n\r\n" + report_->ErrorText());
        return false;
    }
    // 11: stopped by its script; tool runs end here
    if (report_->Terminated()) return false;
    // A tool run gives no output by itself: pages are printed, on the default printer, only if the
    // script left the tag at 1. It counts as success either way, so its data changes are
    // committed.
    if (rq.mode == 3) {
        if (report_->Tag() == 1) PrintOn("");
        return true;
    }
    switch (rq.mode) {
        case 0:  // 12: the saved print options stand for the print dialog
            PrintOn("");
            return true;
        case 1: {  // 13
            // Zero in the template means not chosen there, so the configured zoom applies, and
            // page width when that is missing too.
            int zoom = rec.opcje_zoom != 0 ? rec.opcje_zoom : Int("C_KNF_WYDRUKI_OPCJEZOOM", 1);
            static const double kFactors[] = {0.1, 0.2, 0.25, 0.3, 0.4,  0.5, 0.6,  0.7, 0.75,
                                              0.8, 0.9, 1.0,  1.1, 1.25, 1.5, 1.75, 2.0};
            preview_.zoom = 1.0;
            preview_.zoom_mode = PreviewState::ZoomMode::Default;
            if (zoom == 0 || zoom == 1) preview_.zoom_mode = PreviewState::ZoomMode::PageWidth;
            if (zoom == 2) preview_.zoom_mode = PreviewState::ZoomMode::WholePage;
            if (zoom == 3) preview_.zoom_mode = PreviewState::ZoomMode::ManyPages;
            // Codes 4 to 20 pick one of the 17 factors: 4 gives 0.1, 15 gives 1.0 and 20 gives
            // 2.0. A new factor needs the upper bound moved with it. A code outside 0 to 20 keeps
            // factor 1.0 and the default mode.
            if (zoom >= 4 && zoom <= 20) preview_.zoom = kFactors[zoom - 4];
            preview_.title =
                report_->Prepared().name.empty() ? std::string("Podgląd wydruku"_w) : report_->Prepared().name;
            // No window opens here; the preview is just this state together with the prepared
            // pages.
            preview_.shown = true;
            return true;
        }
        case 2:  // 14
            return ExportPdf(rq);
        default:  // 15
            // An unknown mode is reported as no result, and PrintExecute then rolls back.
            return false;
    }
}

// Records the run and the chosen records in the log's own transaction, committed before
// preparation starts. The entry therefore stays even when the printout later fails and IBDBT is
// rolled back.
void TWydrukiDM::WriteLog(const PrintRequest& rq, const TWydrukRecord& rec) {
    std::string params;
    for (size_t i = 0; i < rq.param_names.size(); ++i) {
        std::string value;
        // An unreadable value must not stop the printout: the parameters joined so far are logged
        // and the rest are left out.
        try {
            value = rq.param_values[static_cast<int>(i)].AsString();
        } catch (const orvix::Exception&) {
            // building stops at the first value that cannot be read
            LogSwallowed("TWydrukiDM.WriteLog(" + std::to_string(rq.id_wydruku) + ")");
            break;
        }
        // Names A and B with values 1 and x give A=1,B=x.
        if (i) params += ",";
        params += rq.param_names[i] + "=" + value;
    }
    // For a text of blanks only, the search finds nothing and erase clears it all; the next line
    // then works on an empty text. Trimming comes before the cut, so leading blanks do not use up
    // the 250 bytes.
    params.erase(0, params.find_first_not_of(" \t\r\n"));
    params.erase(params.find_last_not_of(" \t\r\n") + 1);
    if (params.size() > 250) params.resize(250);
    ibt_log_.StartTransaction();
    // A failure of the log itself leaves no open transaction behind for the engine's next run.
    struct RollbackOnFailure {
        // A reference, so the guard sees the state at the end of the function: after the Commit
        // below the transaction is no longer active and the guard does nothing.
        db::Transaction& tr;
        ~RollbackOnFailure() {
            // The guard may run while another exception is on its way, and a second one leaving
            // the destructor would end the program.
            try {
                if (tr.Active()) tr.Rollback();
            } catch (const orvix::Exception&) {
                LogSwallowed("TWydrukiDM.WriteLog");
            }
        }
    } guard{ibt_log_};
    {
        // The procedure is called through SELECT because it hands back the id of the new log entry
        // as a row.
        db::Statement sp(
            db_, ibt_log_,
            "SELECT OIDWYDRUKULOG FROM SP_DODAJWYDRUKILOG(:AIDWYDRUKU, :AIDSESJI, :AMODE, :AID, :APARAMS)");
        sp.ParamByName("AIDWYDRUKU").SetInteger(rq.id_wydruku);
        sp.ParamByName("AIDSESJI").SetInteger(-1);
        sp.ParamByName("AMODE").SetInteger(rq.mode);
        sp.ParamByName("AID").SetInteger(rq.id_rekordu);
        sp.ParamByName("APARAMS").SetString(params);
        sp.ExecQuery();
        // No row gives -1, the same value Run uses for a printout that is not logged.
        log_id_ = sp.Eof() ? -1 : sp.Fields(0).AsInteger();
    }
    bool has_items = rq.ids && !rq.ids->empty();
    // Kind 2 logs no selection, and neither does a run without an id list whose record id is -1.
    if (rec.rodzaj != 2 && (has_items || rq.id_rekordu != -1)) {
        // One statement serves all the pieces; each call sets its three parameters again and
        // executes it.
        db::Statement sel(db_, ibt_log_, "EXECUTE PROCEDURE SP_DODAJWYDRUKISEL(:AIDWYDRUKULOG, :AID, :ALISTA)");
        auto call = [&](int id, const std::string& list) {
            // Ties the selection to the entry made just above, so that entry has to be written
            // first.
            sel.ParamByName("AIDWYDRUKULOG").SetInteger(log_id_);
            sel.ParamByName("AID").SetInteger(id);
            sel.ParamByName("ALISTA").SetString(list);
            sel.ExecQuery();
        };
        if (has_items) {
            // Whole items per piece; an item longer than a piece goes alone. A piece is counted by
            // its items, not its text: a list of one empty item is one piece with an empty text.
            std::string piece;
            std::size_t items_in_piece = 0;
            for (const auto& item : *rq.ids) {
                // The 1 stands for the comma. With 31990 bytes in the piece, an item of 9 bytes
                // still fits (32000), while one of 10 bytes (32001) sends the piece off first. The
                // item test lets an overlong item into an empty piece.
                if (items_in_piece > 0 && piece.size() + 1 + item.size() > kPieceLimit) {
                    call(-1, piece);
                    piece.clear();
                    items_in_piece = 0;
                }
                if (items_in_piece > 0) piece += ",";
                piece += item;
                ++items_in_piece;
            }
            // Sends the last piece, which the loop leaves unsent. Lists go with record id -1; a
            // single record goes with its id and an empty list.
            if (items_in_piece > 0) call(-1, piece);
        } else
            call(rq.id_rekordu, "");
    }
    ibt_log_.Commit();
}

// Called before each template is prepared, since every one starts from a cleared set of variables.
// It reads log_id_, id_text_, id_count_, record_id_ and task_id_, which must already belong to
// this run.
void TWydrukiDM::SetReportVariables(const PrintRequest& rq, const TWydrukRecord& rec) {
    report::Report& r = *report_;
    r.ClearVariables();
    auto str = [&](std::string_view name, const char* key) {
        r.SetVariable(std::string(name), orvix::Variant(Str(key)));
    };
    r.AddCategory(std::string(" Orvix - Dane właściciela"_w));
    str("Nazwa firmy", "C_KNF_WLASCICIEL_NAZWA");
    str("Skrót nazwy"_w, "C_KNF_WLASCICIEL_SKROT");
    str("Kod pocztowy", "C_KNF_WLASCICIEL_KOD_POCZTOWY");
    str("Miasto", "C_KNF_WLASCICIEL_MIASTO");
    str("Adres", "C_KNF_WLASCICIEL_ADRES");
    str("Numer rachunku", "C_KNF_WLASCICIEL_BANK");
    str("NIP", "C_KNF_WLASCICIEL_NIP");
    r.AddCategory(" Orvix - Dane operatora");
    // These names are defined although their values are empty, so a template that mentions them
    // finds a variable.
    for (std::string_view n : {"Operator"_w, "Domyślny adres email"_w, "Komunikator"_w, "Inne dane operatora"_w})
        r.SetVariable(std::string(n), orvix::Variant(std::string()));
    r.AddCategory(" Orvix - Dane systemowe");
    // Fixed values: the run passes on no operator or session, and WriteLog likewise records
    // session -1.
    r.SetVariable("IDOPERATORAORVIX", orvix::Variant(int32_t{-1}));
    r.SetVariable("IDSESJI", orvix::Variant(int32_t{-1}));
    r.SetVariable("IDGRUPYUPRAWNIENOPERATORAORVIX", orvix::Variant(int32_t{-1}));
    r.SetVariable("IDODDZIALU", orvix::Variant(int32_t{1}));
    r.SetVariable("IDPODWLADNYCHOPERATORA", orvix::Variant(std::string()));
    r.SetVariable("IDGRUPUZYTKOWNIKOW", orvix::Variant(std::string()));
    r.SetVariable("IDDOMYSLNEJGRUPYUZYTKOWNIKOW", orvix::Variant(int32_t{-1}));
    r.AddCategory(std::string(" Orvix - Pozostałe dane"_w));
    // Values are handed over as values, not as expression texts, so an apostrophe in a text
    // cannot end its quoting.
    for (size_t i = 0; i < rq.param_names.size(); ++i)
        r.SetVariable(rq.param_names[i], rq.param_values[static_cast<int>(i)]);
    // -1 when the template text came from the caller, as no log entry is written then.
    r.SetVariable("IDWYDRUKULOG", orvix::Variant(int32_t{log_id_}));
    r.SetVariable("WYDRUK_TRYB", orvix::Variant(int32_t{rq.mode}));
    r.SetVariable("WYDRUK_RODZAJ", orvix::Variant(int32_t{rec.rodzaj}));
    r.SetVariable("WYDRUK_LOKALIZACJA", orvix::Variant(int32_t{rec.id_tabeli}));
    r.SetVariable("WYDRUK_ILOSCPARAMETROW", orvix::Variant(int32_t{id_count_}));
    // The id text quoted twice over, as an expression text quoted once more: its value is the id
    // text between apostrophes, ready to stand as a quoted text where a template pastes it.
    r.SetVariable("WYDRUK_PARAMETRY", orvix::Variant(orvix::QuotedStr(id_text_)));
    // Holds -1 unless the template is of kind 0 or 4, even when the id text above names a record.
    r.SetVariable("WYDRUK_IDREKORDU", orvix::Variant(int32_t{record_id_}));
    r.SetVariable("IDWYDRUKU", orvix::Variant(int32_t{rq.id_wydruku}));
    // Common styles are on unless the parameter is set to 0; with an empty styles text the
    // report's styles are left as they are.
    if (Int("C_KNF_WYDRUKI_COMMON_STYLES", 1) != 0) {
        std::string styles = Str("C_KNF_WYDRUKI_STYLES");
        if (!styles.empty()) {
            std::vector<std::string> errors;
            // The parameter holds Windows-1250 text, while the reader gets UTF-8. Reading problems
            // are gathered in a local list and do not stop the printout.
            r.SetStyles(report::ReadStyles(orvix::Win1250ToUtf8(styles), errors));
        }
    }
    r.SetVariable("IDZWZADANIA", orvix::Variant(int32_t{task_id_}));
}

// Prepares up to three templates in turn: before, main and after. Only the main one decides the
// result; what the other two return is not looked at.
bool TWydrukiDM::PrepareAll(const PrintRequest& rq, const TWydrukRecord& rec) {
    report::Report& r = *report_;
    // Cleared once for the whole run and not between the templates.
    r.Clear();
    // Reads a template, merges in its parent when asked, sets the variables, prepares the pages
    // and then fetches the script variables back.
    auto prepare = [&](const std::string& xml, bool inherit) {
        report::Template t = report::ReadTemplate(xml);
        if (inherit && rec.parent) {
            // The parent gives the pages and datasets the child does not have itself.
            report::Template parent = report::ReadTemplate(*rec.parent);
            for (auto& p : parent.pages) {
                // Pages are matched by name: a child's page replaces the parent's page of the same
                // name as a whole, with no mixing of their contents.
                bool own = false;
                for (const auto& q : t.pages) own = own || q.name == p.name;
                if (!own) t.pages.insert(t.pages.begin(), p);
            }
            for (auto& d : parent.data_sets) t.data_sets.push_back(d);
            // A script is taken over whole or not at all; the child's own script, if it has one,
            // wins.
            if (t.script.empty()) t.script = parent.script;
        }
        // Set for each template anew, before Prepare, because its scripts and expressions read
        // them.
        SetReportVariables(rq, rec);
        bool ok = r.Prepare(t);
        // Carries what the script left in its variables over to the next template and to
        // ScriptVariable. Only names already in the map are fetched, so a variable must have been
        // given a value beforehand to be seen outside. Existing keys are overwritten, which keeps
        // the loop's iterator valid.
        for (const auto& [name, value] : script_vars_) script_vars_[name] = r.Engine().GetVariable(name);
        return ok;
    };
    // Bit 1 of the options lets the before template inherit from the parent and bit 2 the after
    // template: a value of 2 means only the after template does. The main one inherits whenever
    // there is a parent.
    if (!rq.skip_before_after && rec.before) prepare(*rec.before, (rec.opcje & 1) != 0);
    TraceAdd("Wczytanie szablonu narzędzia i przekazanie parametrów"_w);
    bool ok = prepare(rec.wydruk, rec.parent.has_value());
    // Left out when the main template failed; the before template has run by then in any case.
    if (ok && !rq.skip_before_after && rec.after) prepare(*rec.after, (rec.opcje & 2) != 0);
    return ok;
}

// A backend given from outside is used as it is. Otherwise a CupsPrinter is made on first need;
// cups_ owns it and printer_ merely points to it.
PrinterBackend& TWydrukiDM::Printer() {
    if (!printer_) {
        if (!cups_) cups_ = std::make_unique<CupsPrinter>(work_dir_);
        printer_ = cups_.get();
    }
    return *printer_;
}

// Sends the pages of the last preparation, so PrepareAll must have run first. An empty name leaves
// the choice of printer to the backend.
void TWydrukiDM::PrintOn(const std::string& printer) { Printer().Print(report_->Prepared(), printer); }

// The name must match exactly, letter case included. The list is asked for on each call, so a
// printer added meanwhile is found.
bool TWydrukiDM::Installed(const std::string& printer) {
    for (const auto& p : Printer().Printers())
        if (p == printer) return true;
    return false;
}

// Gives a clear message before anything is sent. With CupsPrinter an empty name is refused here
// too, because its list holds no empty names, so a missing setting does not end up on the default
// printer.
void TWydrukiDM::PrintOnInstalled(const std::string& printer) {
    if (!Installed(printer)) Raise(std::string("Nie znaleziono zainstalowanej drukarki"_w) + " \"" + printer + "\"");
    PrintOn(printer);
}

// Turns a failed start into a message that tells the user what to check, with the original text
// quoted inside.
std::unique_ptr<PdfCreator> TWydrukiDM::CreatePdfCreator(const char* class_name) {
    try {
        return pdf_creator_(class_name);
    } catch (const orvix::Exception& e) {
        Raise(std::string("Nie udało się uruchomić PDFCreator'a"_w) + "\r\n\r\n\"" + e.Message() +
              "\"(Sprawdź czy zainstalowano drukarkę PDFCreator)"_w.data());
    }
}

bool TWydrukiDM::ExportPdf(const PrintRequest& rq) {
    // Methods 0 and 2 write the PDF directly and differ in their options; 1, 3 and 4 send the
    // pages to a PDF printer and wait for the file. An unknown number gives false.
    int method = Int("C_KNF_EXPORT_PDF_METHOD", 0);
    switch (method) {
        case 0:
        case 2: {
            report::PdfOptions opt;
            opt.subject = rq.subject;
            opt.author = kAuthor;
            opt.creator = kAuthor;
            opt.compressed = Int("C_KNF_EXPORT_PDF_COMPRESSED", 1) != 0;
            opt.background = Int("C_KNF_EXPORT_PDF_BACKGROUND", 1) != 0;
            opt.embed_fonts = Int("C_KNF_EXPORT_PDF_EMBEDDED_FONTS", 0) != 0;
            if (method == 0) {
                // Method 0 sets the subject as title too, while method 2 writes no title and asks
                // for PDF/A unless the parameter turns it off.
                opt.title = rq.subject;
                opt.producer = kAuthor;
                opt.print_optimized = Int("C_KNF_EXPORT_PDF_PRINTOPTIMIZED", 1) != 0;
            } else {
                opt.write_title = false;
                opt.pdfa = Int("C_KNF_EXPORT_PDF_SYNOPSE_PDFA", 1) != 0;
                opt.viewer_preferences = 16;  // centred window
                opt.default_page_size = true;
                opt.outline = false;
                opt.jpeg_quality = 90;
                opt.reuse_pictures = false;
            }
            report::WritePdf(report_->Prepared(), opt, rq.file_name);
            return FileExists(rq.file_name);
        }
        case 1:
            return Method1(rq);
        case 3:
            return Method3(rq);
        case 4:
            return Method4(rq);
        default:
            return false;
    }
}

// The PDF printer methods judge success by whether the file exists, so an old one must go first or
// it would pass for the new result.
void TWydrukiDM::DeleteTarget(const std::string& file) {
    if (!RemoveFile(file))
        Raise(std::string("Nie udało się usunąć pliku"_w) + " \"" + file + "\"!\r\n\r\n" +
              std::string("Sprawdź czy nie jest używany przez inną aplikację!"_w));
}

// Drives the program by holding its queue: start it stopped, print, wait until the job is in, let
// it run, wait until the queue is empty.
bool TWydrukiDM::Method1(const PrintRequest& rq) {
    DeleteTarget(rq.file_name);
    std::unique_ptr<PdfCreator> pc = CreatePdfCreator("PDFCreator.clsPDFCreator");
    // Closes the program on every way out, exceptions included. Declared after pc, it is destroyed
    // before it, so the reference is still good.
    struct Closer {
        PdfCreator& pc;
        ~Closer() { pc.cClose(); }
    } closer{*pc};
    if (!pc->cStart("/NoProcessingAtStartup")) Raise("Nie udało się uruchomić PDFCreator'a"_w);
    fs::path target(rq.file_name);
    // Autosave makes the program write to the given folder and name without asking; /out/a.pdf is
    // split into /out and a.pdf.
    pc->cOption("UseAutosave", orvix::Variant(int32_t{1}));
    pc->cOption("UseAutosaveDirectory", orvix::Variant(int32_t{1}));
    pc->cOption("AutosaveDirectory", orvix::Variant(target.parent_path().string()));
    pc->cOption("AutosaveFilename", orvix::Variant(target.filename().string()));
    pc->cOption("AutosaveFormat", orvix::Variant(int32_t{0}));
    pc->cOption("UseStandardAuthor", orvix::Variant(int32_t{1}));
    pc->cOption("StandardSubject", orvix::Variant(rq.subject));
    pc->cOption("StandardTitle", orvix::Variant(rq.subject));
    pc->cOption("StandardKeywords", orvix::Variant(std::string()));
    pc->cClearCache();
    PrintOnInstalled(Str("C_KNF_EXPORT_PDF_PDFCREATOR_NAME"));
    int timeout = Int("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", 10);
    // Polls every 10 ms until the queue holds exactly the wanted number of jobs. Each call has its
    // own deadline, so with the default of 10 seconds the two waits may take up to 20 together.
    auto wait_for = [&](int count, const char* what) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout * 1000);
        while (pc->cCountOfPrintjobs() != count) {
            if (std::chrono::steady_clock::now() >= end)
                Raise(std::string("Przekroczono limit czasu ("_w) + std::to_string(timeout) + "s) " + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // Must come before the queue is released: an empty queue would satisfy the wait for 0 at once,
    // before the job had even arrived.
    wait_for(1, "oczekiwania na dodanie zadania do kolejki");
    pc->cPrinterStop(false);
    wait_for(0, "oczekiwania na eksport");
    return FileExists(rq.file_name);
}

// Works through the program's job queue: the queue is set up before printing, then the job is
// fetched, given its settings and converted straight to the target file.
bool TWydrukiDM::Method3(const PrintRequest& rq) {
    DeleteTarget(rq.file_name);
    std::unique_ptr<PdfCreator> pc = CreatePdfCreator("PDFCreator.JobQueue");
    pc->Initialize();
    PrintOnInstalled(Str("C_KNF_EXPORT_PDF_PDFCREATOR_NAME"));
    int timeout = Int("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", 10);
    // The parameter is in seconds and the call takes milliseconds: 10 becomes 10000.
    if (!pc->WaitForJob(timeout * 1000))
        Raise(std::string("Przekroczono limit czasu ("_w) + std::to_string(timeout) +
              "s) oczekiwania na dodanie zadania do kolejki");
    PdfCreatorJob& job = pc->NextJob();
    // The profile comes first and the single settings after it, so they adjust the chosen profile.
    job.SetProfileByGuid("PdfaGuid");
    try {
        job.SetProfileSetting("OpenViewer", "false");
    } catch (const orvix::Exception&) {
        // older versions of the program do not know the setting
        LogSwallowed("PDFCreator OpenViewer");
    }
    job.SetProfileSetting("OutputFormat", "PdfA2B");
    job.SetProfileSetting("SubjectTemplate", rq.subject);
    job.SetProfileSetting("TitleTemplate", rq.subject);
    job.SetProfileSetting("KeywordTemplate", "");
    if (Int("C_KNF_EXPORT_PDF_COMPRESSED", 1) != 0) {
        job.SetProfileSetting("PdfSettings.CompressColorAndGray.Enabled", "true");
        job.SetProfileSetting("PdfSettings.CompressColorAndGray.Compression", "JpegHigh");
    }
    job.ConvertTo(rq.file_name);
    // Both are asked, as a finished job may still have failed.
    if (!job.IsFinished() || !job.IsSuccessful()) Raise("W czasie konwersji wystąpił błąd!"_w);
    pc->ReleaseCom();
    return FileExists(rq.file_name);
}

// For a virtual printer that always writes to one configured file: clear that file, print, wait
// for it to be complete, then write its content to the wanted target.
bool TWydrukiDM::Method4(const PrintRequest& rq) {
    std::string name = Str("C_KNF_EXPORT_PDF_PDFCREATOR_NAME");
    std::string out = Str("C_KNF_EXPORT_PDF_FILENAME");
    // For a text of blanks only, the first erase removes everything, so the emptiness tests below
    // catch blank settings too.
    auto trim = [](std::string& s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s.erase(s.find_last_not_of(" \t") + 1);
    };
    trim(name);
    trim(out);
    if (name.empty()) Raise("Nie określona nazwy wirtualnej drukarki PDF!"_w);
    if (out.empty()) Raise("Nie określono nazwy pliku wyjściowego wirtualnej drukarki PDF!"_w);
    // The settings and the printer are checked before any file is removed, so a wrong
    // configuration costs no existing output.
    if (!Installed(name))
        Raise(std::string("Nie znaleziono zainstalowanej wirtualnej drukarki o nazwie:"_w) + " \"" + name + "\"!");
    // A leftover from an earlier job would end the wait below at once and be delivered as this
    // printout.
    if (!RemoveFile(out)) Raise(std::string("Nie można usunąć pliku wyjściowego:"_w) + " \"" + out + "\"!");
    if (!RemoveFile(rq.file_name))
        Raise(std::string("Nie można usunąć pliku docelowego:"_w) + " \"" + rq.file_name + "\"!");
    PrintOn(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int timeout = Int("C_KNF_EXPORT_PDF_PDFCREATOR_TIMEOUT", 10);
    int failed = 0;
    // One look per second, up to the timeout: with 10 the wait is about 10 seconds. If the file
    // never appears, the result is false without a message.
    while (!FileExists(out) && failed < timeout) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ++failed;
    }
    if (!FileExists(out)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Copied only once it is complete. The printer's lock says nothing to that (a backend need not
    // take one): its job has left the queue, or, where the printer cannot tell, the file's size
    // stayed the same over kStablePolls looks; and the file is a PDF up to its trailer.
    constexpr int kStablePolls = 3;
    // Kept outside the loop, because the bytes that pass the checks are the very ones written to
    // the target.
    std::string bytes;
    size_t last_size = 0;
    int same_size = 0;
    // The counter starts again here, so waiting for the file to be complete has a time limit of
    // its own.
    for (failed = 0;; ++failed) {
        FileReader reader;
        // A file that cannot be opened is treated like a locked one: this pass reads nothing and
        // the next one tries again.
        const bool unlocked = reader.Open(out, FileKinds::kFilesOnly) && LockFile(reader.Fd(), false);
        if (unlocked) {
            const std::optional<bool> job_done = Printer().LastJobDone();
            bytes.clear();
            const bool read = static_cast<bool>(reader.ReadUpTo(bytes, UINT64_MAX));
            // Counts looks in a row with the same size. Sizes 500, 900, 900, 900 give 1, 1, 2, 3,
            // so the fourth look settles it. A failed read or a new size starts again at 1, and
            // the first look has nothing to compare with.
            same_size = read && failed > 0 && bytes.size() == last_size ? same_size + 1 : 1;
            last_size = bytes.size();
            // The printer's answer, when it has one, outweighs the size: a job still in the queue
            // is not settled however long the file stays the same.
            const bool settled = job_done.has_value() ? *job_done : same_size >= kStablePolls;
            if (read && settled && IsWholePdf(bytes)) break;
        }
        // Tested after the look, so there is at least one look even with a timeout of 0; a timeout
        // of 10 gives up to 11 looks with 10 pauses.
        if (failed >= timeout) {
            // Locked to the end: no result, without a message. Open but short of its end: an error,
            // never a short copy reported as the printout.
            if (!unlocked) return false;
            Raise(std::string("Przekroczono limit czasu ("_w) + std::to_string(timeout) + "s) oczekiwania na eksport");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // Writes the bytes already checked instead of copying the file again, so a change made to the
    // output file after the check cannot reach the target.
    if (!WriteFileChecked(rq.file_name, bytes, FileWriteMode::kReplace)) return false;
    return FileExists(rq.file_name);
}

}  // namespace orvix::printouts
