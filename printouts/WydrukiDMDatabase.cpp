// The printout engine's operations behind the script library's database functions: queries and
// statements on the engine's transactions, generators and the database's identity, record
// numbers, the task and order texts, record locks and files written from the database.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "printouts/RecordQueries.h"
#include "printouts/ReportData.h"
#include "printouts/WydrukiDM.h"
#include "service/config/Config.h"
#include "service/config/DBSession.h"
#include "service/config/IBUtils.h"
#include "service/config/StringReplacerUnit.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix::printouts {

using orvix::operator""_w;
namespace fs = std::filesystem;

namespace {

// Own-transaction work that failed leaves nothing behind for the next one to commit; a failed
// rollback must not hide the error being handled.
void RollbackQuietly(db::Transaction& transaction, const AnsiString& description) {
    try {
        // The failure may have come from the start itself or from the commit, so there may be no
        // transaction left to end.
        if (transaction.Active()) RollbackTrans(transaction, description);
    } catch (const std::exception&) {
        LogSwallowed(description);
    }
}

// One row tells how a kind of record is numbered. WydajNumer and NumberTaken pick it by casting
// the NumberKind to an index, so the rows must keep the order of that enum and a new kind needs
// its row at the same position.
struct NumberingKind {
    const char* parameter;
    const char* generator;
    std::span<const TSRInfo> (*tokens)();
    // Searched for in the format as plain text. The order kind's "$ZKNR" has no closing "$" so
    // that it matches the padded forms, such as "$ZKNR4$", as well as the plain one. A kind with
    // an empty marker may leave taken_sql null, because WydajNumer then returns before
    // NumberTaken.
    std::string_view marker;  // empty: numbers are not checked
    const char* taken_sql;    // the number text is the parameter NUMER
};

// Indexed by TWydrukiDM::NumberKind.
const NumberingKind kNumbering[] = {
    {"C_KNF_ZADANIA_FORMAT_NUMERACJI", "NR_ZADANIA", TaskNumberTokens, "$ZNR$",
     "SELECT 1 FROM ZADANIA WHERE NUMERSTR=:NUMER AND USUNIETY=0"},
    {"C_KNF_INWES_FORMAT_NUMERACJI", "NR_INWESTYCJI", ProjectNumberTokens, "$PRNR$",
     "SELECT 1 FROM INWESTYCJA WHERE NUMERSTR=:NUMER AND USUNIETY=0"},
    {"C_KNF_NUMERACJA_KORESPONDENCJI", "NR_KORESPONDENCJI", CorrespondenceNumberTokens, "$NR$",
     "SELECT 1 FROM KORESPONDENCJADZIENNIK WHERE NR=:NUMER AND USUNIETY=0"},
    {"C_KNF_ZAMHEAD_ZK_FORMAT_NUMERACJI", "NR_ZAMOWIENIA", OrderNumberTokens, "$ZKNR",
     "SELECT 1 FROM ZAMHEAD WHERE NUMERSTR=:NUMER AND USUNIETY=0"},
    {"C_KNF_NUMERACJA_DOKUMENTOW", "NR_DOKUMENTU", DocumentNumberTokens, "", nullptr},
};

// A lock's session may be gone or idle; the lock counts as long as its row is there.
constexpr std::string_view kJestBlokadaSQL =
    "SELECT FIRST 1 B.IDBLOKADY,\n"
    "  CASE WHEN FN_NR_BAZY(B.IDSESJI) = GEN_ID(BAZA_NR, 0) THEN 1 ELSE 0 END SESJA_TEJ_BAZY,\n"
    "  CASE WHEN S.KONIEC IS NOT NULL OR S.AKTYWNA < CURRENT_TIMESTAMP - 0.0015625 THEN 1 ELSE 0 END "
    "SESJA_NIEAKTYWNA\n"
    "FROM BLOKADY B\n"
    "LEFT JOIN SESJE S ON S.ID = B.IDSESJI\n"
    "WHERE B.TYPOBIEKTU = :ATYPOBIEKTU AND B.IDOBIEKTU = :AIDOBIEKTU\n"
    "ORDER BY B.IDBLOKADY";

// A regular file (or anything but a folder) at the path.
// A file written under the name: a regular file, a device or a descriptor's file. A fifo, a socket
// or a folder there took nothing.
bool FileThere(const fs::path& local) {
    if (local.empty()) return false;
    const WriteTarget::Kind kind = ResolveWriteTarget(local).kind;
    return kind == WriteTarget::Kind::kRegular || kind == WriteTarget::Kind::kDevice ||
           kind == WriteTarget::Kind::kDescriptor;
}

// A blob column's content as a file (a NULL blob makes an empty one), through the path map.
void SaveFieldToFile(const db::Field& field, const AnsiString& file_name) {
    // The whole content is gathered in memory first, so an error while reading the blob comes
    // before the target file is touched.
    std::ostringstream bytes;
    if (!field.IsNull()) field.SaveToStream(bytes);
    const FileWriteResult written = WriteFileChecked(LocalPath(file_name), bytes.str());
    // A file that could not be created gets its own text; any other failure falls to the general
    // one below. Both reach the script as text, since ZapiszDokument and ZapiszZalacznik put the
    // message of the exception into full_name.
    if (written.failure == FileWriteResult::Failure::kCreate)
        throw Exception(std::string("Nie można utworzyć pliku \""_w) + file_name + "\": " + written.reason);
    if (!written) throw Exception(std::string("Nie można zapisać pliku \""_w) + file_name + "\": " + written.reason);
}

}  // namespace

// There is one such statement for the engine, and the reference returned is to it. The next call
// closes it and may change its text, so a caller must finish with its rows, and take its
// RowsAffected, before anything else that goes through IBQuery.
db::Statement& TWydrukiDM::IBQuery(const AnsiString& sql) {
    if (!ib_query_) ib_query_ = std::make_unique<db::Statement>(db_, ibdbt_);
    ib_query_->Close();
    // The transaction started here is left open: neither this function nor its callers in this
    // part commit it, so it ends with whoever manages IBDBT.
    if (!ibdbt_.Active()) ibdbt_.StartTransaction();
    SetSQLIfChanged(*ib_query_, Trim(sql));
    return *ib_query_;
}

namespace {

// The first row of the query through `read`; false without a row. The query is closed after.
template <typename Read>
bool ReadFirstRow(db::Statement& query, Read&& read) {
    // `read` runs while the row is still current and must copy out what it needs, since the query
    // is closed before the function returns. An exception from `read` closes the query too and
    // goes on to the caller.
    try {
        query.ExecQuery();
        // Kept in a variable because Eof has to be asked before the Close.
        const bool found = !query.Eof();
        if (found) read(query);
        query.Close();
        return found;
    } catch (...) {
        query.Close();
        throw;
    }
}

}  // namespace

int32_t TWydrukiDM::GetIntResult(const AnsiString& sql, int32_t def) {
    int32_t value = def;
    // The default stands only for a missing row. A row whose first column is NULL still overwrites
    // it, with whatever AsInteger gives for NULL; the string and float versions work the same way.
    ReadFirstRow(IBQuery(sql), [&](const db::Statement& q) { value = q.Fields(0).AsInteger(); });
    return value;
}

AnsiString TWydrukiDM::GetStrResult(const AnsiString& sql, const AnsiString& def) {
    AnsiString value = def;
    ReadFirstRow(IBQuery(sql), [&](const db::Statement& q) { value = q.Fields(0).AsString(); });
    return value;
}

double TWydrukiDM::GetFloatResult(const AnsiString& sql, double def) {
    double value = def;
    ReadFirstRow(IBQuery(sql), [&](const db::Statement& q) { value = q.Fields(0).AsDouble(); });
    return value;
}

bool TWydrukiDM::GetValues(const AnsiString& sql, orvix::Variant& values) {
    // Set before the query runs, so the caller's old values are gone even when the statement
    // raises.
    values = orvix::Variant::Null();
    return ReadFirstRow(IBQuery(sql), [&](const db::Statement& q) {
        std::vector<orvix::Variant> row;
        row.reserve(static_cast<size_t>(q.FieldCount()));
        // The values are converted while the row is current; the array has one dimension, with the
        // columns in the order of the select list.
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(FieldValue(q.Fields(i)));
        values = orvix::Variant::ArrayOf(std::move(row));
    });
}

int TWydrukiDM::GetDataRows(const AnsiString& sql, orvix::Variant& rows, bool in_transaction) {
    const AnsiString description = "TWydrukiDM.GetRows";
    rows = orvix::Variant::Null();
    std::unique_ptr<db::Transaction> own;
    // Without in_transaction the rows are read apart from IBDBT, so changes that IBDBT has not
    // committed yet are not among them.
    if (!in_transaction) own = IBGetTransaction(&db_, true, false);
    db::Transaction& transaction = own ? *own : ibdbt_;
    const bool started = StartTrans(transaction, description, 0) == 1;
    std::vector<orvix::Variant> buffer;
    buffer.reserve(64);
    {
        // The inner block ends the statement's life before the commit below, so no open cursor is
        // left on the transaction when it ends.
        db::Statement query(db_, transaction, sql);
        for (query.ExecQuery(); !query.Eof(); query.Next()) {
            std::vector<orvix::Variant> row;
            row.reserve(static_cast<size_t>(query.FieldCount()));
            for (int i = 0; i < query.FieldCount(); ++i) row.push_back(FieldValue(query.Fields(i)));
            buffer.push_back(orvix::Variant::ArrayOf(std::move(row)));
        }
    }
    // IBDBT stays as it is; a transaction of the function's own is read-only, and rolls back by
    // itself should the query fail.
    if (own && started) CommitTrans(*own, description);
    const int count = static_cast<int>(buffer.size());
    // Each buffered element is itself a row array, and the 2 makes them one [row, column] array:
    // three rows of two columns give 3 by 2. With no rows the result stays Null instead of
    // becoming an empty array.
    if (count > 0) rows = orvix::Variant::ArrayOfDims(std::move(buffer), 2);
    return count;
}

AnsiString TWydrukiDM::GetSQLPlan(const AnsiString& sql, AnsiString& error) {
    try {
        // Freed, and so rolled back, whatever happens: nothing runs in it.
        std::unique_ptr<db::Transaction> transaction = IBGetTransaction(&db_, true, true);
        db::Statement query(db_, *transaction, sql);
        // Preparing is enough for the server to choose a plan; ExecQuery is not called, so even
        // the text of a DELETE changes nothing.
        query.Prepare();
        AnsiString plan = Trim(query.Plan());
        // An empty plan is not an exception: the caller gets an empty string and finds the reason
        // in `error`.
        if (plan.empty())
            error =
                "Serwer nie zwrócił planu (zapytanie nie czyta tabel albo to polecenie bez planu, np. EXECUTE "
                "PROCEDURE)."_w;
        return plan;
    } catch (const Exception& e) {
        error = e.Message();
        return {};
    }
}

int32_t TWydrukiDM::IstniejeRekord(std::string_view table, std::string_view where, std::string_view id_field) {
    // A blank table or field name could not make a valid statement, so it answers 0, the same as
    // no matching record.
    if (Trim(table).empty() || Trim(id_field).empty()) return 0;
    // The WHERE keyword is always in the text, so a blank condition needs something true to follow
    // it.
    const AnsiString condition = Trim(where).empty() ? AnsiString("1=1") : AnsiString(where);
    // ORDER BY 1 sorts by the id column, so of several matches the lowest id comes back. For table
    // ZADANIA, field ID and a blank condition the text is "SELECT FIRST 1 ID FROM ZADANIA WHERE
    // 1=1 ORDER BY 1".
    return GetIntResult(" SELECT FIRST 1 " + AnsiString(id_field) + " FROM " + AnsiString(table) + " WHERE " +
                            condition + " ORDER BY 1",
                        0);
}

int64_t TWydrukiDM::ExecSql(const AnsiString& sql, bool own) {
    // In IBDBT the change stays uncommitted and shares the fate of the rest of that transaction;
    // an error goes to the caller with no rollback here.
    if (!own) {
        db::Statement& query = IBQuery(sql);
        query.ExecQuery();
        const int64_t rows = query.RowsAffected();
        query.Close();
        return rows;
    }
    const AnsiString description = "TWydrukiDM.ExecSQL";
    StartTrans(ibdbt2_, description, 0);
    try {
        // A statement belongs to the transaction it was made with, so IBDBT2 has one of its own
        // beside the general query. It is kept between calls, and a repeated text is not set
        // again.
        if (!ib_query_in_trans_) ib_query_in_trans_ = std::make_unique<db::Statement>(db_, ibdbt2_);
        db::Statement& query = *ib_query_in_trans_;
        query.Close();
        SetSQLIfChanged(query, Trim(sql));
        query.ExecQuery();
        // Read before the Close and the commit, while the statement still has its result.
        const int64_t rows = query.RowsAffected();
        query.Close();
        CommitTrans(ibdbt2_, description);
        return rows;
    } catch (...) {
        // Closed before the rollback so that the kept statement does not hold a cursor on the
        // ended transaction. The pointer is checked because making the statement may be what
        // failed.
        if (ib_query_in_trans_) ib_query_in_trans_->Close();
        RollbackQuietly(ibdbt2_, description);
        throw;
    }
}

bool TWydrukiDM::ExecScript(const AnsiString& script, bool own) {
    const AnsiString description = "TWydrukiDM.ExecSQLScript";
    try {
        // Starting inside the try makes a failed start a false result too, like an error in the
        // script.
        if (own) StartTrans(ibdbt2_, description, 0);
        // With `own` false this function neither commits nor rolls back: what the script did
        // before an error stays in IBDBT for its owner to decide.
        db::ScriptRunner runner(db_, own ? ibdbt2_ : ibdbt_);
        runner.Execute(script);
        if (own) CommitTrans(ibdbt2_, description);
        return true;
    } catch (const Exception&) {
        // The script learns of the failure from the result alone.
        LogSwallowed("TWydrukiDM.ExecScript");
        if (own) RollbackQuietly(ibdbt2_, description);
        return false;
    }
}

void TWydrukiDM::DodajModyfikacje(int32_t id_tabeli, int32_t id_obiektu, int32_t typ_akcji, int32_t id_operatora) {
    // The row goes through IBDBT, so the record of a change is committed or rolled back together
    // with the change made there. The values follow the column list, with the action type first,
    // and not the order of this function's parameters.
    ExecSql(
        "INSERT INTO MODYFIKACJE (ID, TYPAKCJI, NRTABELI, IDWTABELI, IDOPERATORA, DATAWPISU) VALUES "
        "(GEN_ID(MODYFIKACJE_ID, 1)," +
            IntToStr(typ_akcji) + "," + IntToStr(id_tabeli) + "," + IntToStr(id_obiektu) + "," +
            IntToStr(id_operatora) + ",CURRENT_TIMESTAMP)",
        false);
}

int32_t TWydrukiDM::GEN_ID(std::string_view generator, int32_t interval) {
    // The name is spliced into the statement: only a generator's identifier may pass.
    if (generator.size() > 31 || !IsSqlIdentifier(generator))
        throw Exception(std::string("Nieprawidłowa nazwa generatora \""_w) + std::string(generator) + "\"");
    const AnsiString description = "TWydrukiDM.GEN_ID";
    // A transaction apart from IBDBT and IBDBT2, so asking for a value commits none of their
    // pending work. Generators stand outside transactions: a value drawn is not given back by a
    // rollback.
    StartTrans(gen_idt_, description, 0);
    try {
        const int64_t value = IBGenId(&db_, generator, &gen_idt_, interval);
        CommitTrans(gen_idt_, description);
        // Generators hold 64 bits while the script functions take 32, so values must stay within
        // int32_t.
        return static_cast<int32_t>(value);
    } catch (...) {
        RollbackQuietly(gen_idt_, description);
        throw;
    }
}

int32_t TWydrukiDM::CachedGenerator(std::optional<int32_t>& cache, std::string_view generator) {
    // An interval of 0 reads the generator without moving it. When the read raises, the cache
    // stays empty and the next call tries again.
    if (!cache) cache = GEN_ID(generator, 0);
    return *cache;
}

int32_t TWydrukiDM::BAZA_ID() { return CachedGenerator(baza_id_, "BAZA_ID"); }
int32_t TWydrukiDM::BAZA_TYP() { return CachedGenerator(baza_typ_, "BAZA_TYP"); }
int32_t TWydrukiDM::BAZA_NR() { return CachedGenerator(baza_nr_, "BAZA_NR"); }

bool TWydrukiDM::JestBazaProducenta() {
    // The order of the conditions matters: without a configuration, or with a negative maker id,
    // the answer is false and the database is not asked.
    return config_ && config_->MAKER_DATABASE_ID >= 0 && BAZA_ID() == config_->MAKER_DATABASE_ID;
}

AnsiString TWydrukiDM::BazaDanych() const { return config_ ? AnsiString(DatabaseName(*config_)) : AnsiString(); }

AnsiString TWydrukiDM::TempDir() const { return IncludeTrailingDelimiter(work_dir_); }

// ---- record numbers ----

AnsiString TWydrukiDM::NumberToken(std::string_view token) const {
    if (token == "$LP$") return {};
    // Until WydajNumer has drawn a number there is nothing to put in, so the token stays in the
    // text as it is.
    if (last_number_ <= 0) return AnsiString(token);
    AnsiString number = IntToStr(last_number_);
    // "$ZKNR3$" to "$ZKNR6$": at least that many digits.
    if (token.size() == 7 && token.starts_with("$ZKNR") && token[5] >= '3' && token[5] <= '6') {
        const size_t width = static_cast<size_t>(token[5] - '0');
        // Zeros are only added and digits are never cut: number 42 gives "0042" for "$ZKNR4$", and
        // 12345 stays "12345" for "$ZKNR3$".
        if (number.size() < width) number.insert(0, width - number.size(), '0');
    }
    return number;
}

bool TWydrukiDM::NumberTaken(NumberKind kind, const AnsiString& text) {
    // The number text is bound, not spliced: whatever the format and its data hold, it is a value.
    if (!ibdbt_.Active()) ibdbt_.StartTransaction();
    // A kind without a taken_sql must not come here. WydajNumer sees to that by returning early
    // when the marker is empty.
    db::Statement query(db_, ibdbt_, kNumbering[static_cast<size_t>(kind)].taken_sql);
    query.ParamByName("NUMER").SetString(text);
    query.ExecQuery();
    return !query.Eof() && query.Fields(0).AsInteger() == 1;
}

void TWydrukiDM::WydajNumer(NumberKind kind, int32_t& number, AnsiString& text) {
    const NumberingKind& k = kNumbering[static_cast<size_t>(kind)];
    const AnsiString format = Str(k.parameter);
    // The replacer asks NumberToken for its values during Replace, and that reads last_number_, so
    // the member has to be set before each replacement.
    TStringReplacer replacer(k.tokens(), NumberingTokens(),
                             [this](std::string_view token) { return NumberToken(token); });
    replacer.SetClock([this] { return clock_ ? clock_->Now() : Now(); });
    auto next = [&] {
        // Both the caller's number and last_number_ are set before the text is built, so `number`
        // and `text` belong together when the loop ends.
        number = last_number_ = GEN_ID(k.generator, 1);
        text = replacer.Replace(format, &parametry_);
    };
    next();
    // Without the marker a new number would not change the text, and a taken text would keep the
    // loop below running forever. With "Z/$ZNR$" and the generator at 16, the first text is
    // "Z/17"; if a record that is not deleted has it, 18 is drawn and "Z/18" tried. The skipped 17
    // is not reused.
    if (k.marker.empty() || format.find(k.marker) == AnsiString::npos) return;
    while (NumberTaken(kind, text)) next();
}

// ---- task and order texts ----

AnsiString TWydrukiDM::ZadanieStringReplace(int32_t id, std::string_view mask) {
    db::Statement& query = ZadanieSRQ();
    query.Close();
    query.ParamByName("aID").SetInteger(id);
    std::optional<RecordTexts> texts;
    // The texts are taken out of the row here because ReadFirstRow closes the query before the
    // replacer starts.
    ReadFirstRow(query, [&](const db::Statement& row) { texts = ZadanieTexts(row); });
    if (!texts) return {};
    // The replacer gets a pointer to `texts`, which must therefore outlive it; both are locals of
    // this function.
    TStringReplacer replacer(TaskTemplateTokens(), EmptyTokens(), {}, &*texts);
    return replacer.Replace(mask, &parametry_);
}

AnsiString TWydrukiDM::ZamowienieStringReplace(int32_t id, std::string_view head_mask, std::string_view line_mask) {
    // The id and the line mask go into members because the replacer's callback has no way to pass
    // them: Specyfikacja reads both from there while Replace runs.
    zam_id_ = id;
    zam_item_mask_ = std::string(line_mask);
    db::Statement& query = ZamHeadSRQ();
    query.Close();
    query.ParamByName("aID").SetInteger(id);
    std::optional<RecordTexts> texts;
    ReadFirstRow(query, [&](const db::Statement& row) { texts = ZamHeadTexts(row); });
    if (!texts) return {};
    // "$SPECYFIKACJA$" is the one token of the list without "$#": the callback gives the lines.
    TStringReplacer replacer(
        OrderTemplateTokens(), EmptyTokens(), [this](std::string_view) { return Specyfikacja(); }, &*texts);
    return replacer.Replace(head_mask, &parametry_);
}

AnsiString TWydrukiDM::Specyfikacja() {
    db::Statement& query = ZamDetailSRQ();
    query.Close();
    query.ParamByName("IDHEAD").SetInteger(zam_id_);
    // Read once before the loop, as the same quantity format serves every line of the order.
    const AnsiString quantity_format = Str("C_KNF_ZAMOWIENIA_ILOSC_FORMAT");
    AnsiString lines;
    try {
        for (query.ExecQuery(); !query.Eof(); query.Next()) {
            RecordTexts line = ZamDetailTexts(query, quantity_format);
            TStringReplacer replacer(OrderItemTokens(), EmptyTokens(), {}, &line);
            // Each item goes through the mask with a replacer of its own, bound to that row's
            // texts, and ends with CR LF.
            lines += replacer.Replace(zam_item_mask_, &parametry_) + "\r\n";
        }
    } catch (...) {
        query.Close();
        throw;
    }
    query.Close();
    // Takes off the CR LF after the last item, so items "A" and "B" give "A", CR LF, "B". Blanks
    // at the end of the last item go with it, and an order without items gives an empty text.
    return TrimRight(lines);
}

// ---- locks ----

bool TWydrukiDM::ZalozBlokade(int32_t typ_obiektu, int32_t id_obiektu, int32_t& id_blokady, AnsiString& komunikat) {
    const AnsiString description = "TWydrukiDM.ZalozBlokade";
    // The outcome is gathered in locals, so when the procedure raises, id_blokady keeps the value
    // the caller gave it.
    int32_t lock_id = 0;
    AnsiString holder;
    TDateTime taken = 0;
    try {
        StartTrans(ibdbt2_, description, 0);
        if (!sp_zalozblokade_) sp_zalozblokade_ = std::make_unique<db::StoredProc>(db_, ibdbt2_, "SP_ZALOZBLOKADE");
        db::StoredProc& procedure = *sp_zalozblokade_;
        procedure.ParamByName("ATYPOBIEKTU").SetInteger(typ_obiektu);
        procedure.ParamByName("AIDOBIEKTU").SetInteger(id_obiektu);
        procedure.ParamByName("AIDSESJI").SetInteger(0);
        procedure.ExecProc();
        // The output fields are read before the Close; the commit follows, and only then is the
        // lock reported.
        holder = procedure.FieldByName("OOPERATOR").AsString();
        taken = procedure.FieldByName("ODATACZASBLOKADY").AsDateTime();
        lock_id = procedure.FieldByName("OIDBLOKADY").AsInteger();
        procedure.Close();
        CommitTrans(ibdbt2_, description);
    } catch (const std::exception&) {
        // A lock that could not be taken is a refused lock; the script reads the refusal.
        LogSwallowed("TWydrukiDM.ZalozBlokade(" + std::to_string(typ_obiektu) + ", " + std::to_string(id_obiektu) +
                     ")");
        RollbackQuietly(ibdbt2_, description);
        komunikat = "Pozycja zablokowana do edycji przez innego operatora";
        return false;
    }
    id_blokady = lock_id;
    // An id above 0 means the lock was granted, and komunikat is left untouched. Otherwise the
    // call itself worked but the procedure gave no lock, and the holder and time it returned make
    // up the message.
    if (lock_id > 0) return true;
    const AnsiString when = " w dniu " + DateToStr(taken) + " o " + TimeToStr(taken);
    // This type has its own wording and names the holder in any case; for the other types the
    // holder appears only when the procedure returned one.
    if (typ_obiektu == 101)
        komunikat = std::string("Edytor wydruków jest w tej chwili używany przez innego operatora."_w) + "\r\n\r\n" +
                    std::string("(Blokada założona przez "_w) + holder + when + ")";
    else if (!holder.empty())
        komunikat = "Pozycja zablokowana do edycji przez:\r\n" + holder + when;
    else
        komunikat = "Pozycja zablokowana do edycji" + when;
    return false;
}

void TWydrukiDM::WorkerPostep(int32_t progress, bool force, bool autonomous, bool event, int32_t delta_ms) {
    if (task_id_ == 0 || task_id_ == -1) return;
    progress = std::clamp(progress, 0, 100);
    // An unforced value must rise, so a first report of 0 writes nothing, as last_progress_ starts
    // at 0. A forced lower value is written and becomes the new mark, from which unforced reports
    // can rise again.
    if (progress <= last_progress_ && !force) return;
    const uint64_t now = TickCount();
    // A negative delta counts as 0, since cast to unsigned it would become a huge wait. With delta
    // 1000 and the last write at 5000, a call at 5600 is dropped; its progress is not remembered,
    // so the same value can still be written later.
    if (!force && now - last_progress_tick_ < static_cast<uint64_t>(std::max(delta_ms, 0))) return;
    // Noted before the attempt, so a write that fails also counts: the same value is not tried
    // again unless forced.
    last_progress_ = progress;
    last_progress_tick_ = now;
    const AnsiString description = "TWydrukiDM.SP_ZWZADANIA_POSTEP";
    // A transaction for this one write, so the progress is committed at once and the work pending
    // in IBDBT and IBDBT2 is not. It is declared outside the try because the handler rolls it
    // back.
    db::Transaction transaction(db_);
    try {
        StartTrans(transaction, description, 0);
        db::Statement procedure(db_, transaction,
                                "EXECUTE PROCEDURE SP_ZWZADANIA_POSTEP(:AID, :APOSTEP, :AAUTONOMOUSTRANS, :AEVENT)");
        procedure.ParamByName("AID").SetInteger(task_id_);
        procedure.ParamByName("APOSTEP").SetInteger(progress);
        procedure.ParamByName("AAUTONOMOUSTRANS").SetInteger(autonomous ? 1 : 0);
        procedure.ParamByName("AEVENT").SetInteger(event ? 1 : 0);
        procedure.ExecQuery();
        CommitTrans(transaction, description);
    } catch (const std::exception&) {
        // Progress is a report to the operator: the task goes on without it.
        LogSwallowed("TWydrukiDM.WorkerPostep(" + std::to_string(progress) + ")");
        RollbackQuietly(transaction, description);
    }
}

void TWydrukiDM::UsunBlokade(int32_t id_blokady) {
    // Ids of locks granted by ZalozBlokade are above 0, so a script may pass the 0 of a refused
    // lock here without a statement being run.
    if (id_blokady <= 0) return;
    const AnsiString description = "TWydrukiDM.UsunBlokade";
    try {
        StartTrans(ibdbt2_, description, 0);
        // Local to the try block, so it is gone before the handler rolls the transaction back.
        db::Statement query(db_, ibdbt2_, kDeleteLockSql);
        query.ParamByName("ID").SetInteger(id_blokady);
        query.ExecQuery();
        CommitTrans(ibdbt2_, description);
    } catch (const std::exception&) {
        // The lock goes with its session anyway; the script is not told.
        LogSwallowed("TWydrukiDM.UsunBlokade(" + std::to_string(id_blokady) + ")");
        RollbackQuietly(ibdbt2_, description);
    }
}

bool TWydrukiDM::JestBlokada(int32_t typ_obiektu, int32_t id_obiektu) {
    db::Statement& query = IBQuery(AnsiString(kJestBlokadaSQL));
    query.ParamByName("ATYPOBIEKTU").SetInteger(typ_obiektu);
    query.ParamByName("AIDOBIEKTU").SetInteger(id_obiektu);
    bool locked = false;
    // Only the presence of a row decides; the two session columns of the query are not read.
    // Without a row `locked` stays false.
    ReadFirstRow(query, [&](const db::Statement& row) { locked = row.FieldByName("IDBLOKADY").AsInteger() > 0; });
    return locked;
}

// ---- files ----

bool TWydrukiDM::ZapiszDokument(int32_t id, AnsiString& full_name, std::string_view folder) {
    try {
        db::Statement& query = IBQuery("SELECT   D.NAZWAPLIKU,   D.PLIK FROM DOKUMENTY D WHERE D.ID=" + IntToStr(id));
        // Stays false when no document has the id; the function then returns false and leaves
        // full_name as the caller passed it.
        bool written = false;
        ReadFirstRow(query, [&](const db::Statement& row) {
            // Only the name of the stored path: a file never lands outside the folder.
            full_name = JoinFolderAndName(folder, FileNamePart(row.Fields(0).AsString()));
            SaveFieldToFile(row.Fields(1), full_name);
            written = true;
        });
        // Writing without an error is not enough: the name must also lead to something that can
        // have taken the content.
        return written && FileThere(LocalPath(full_name));
    } catch (const Exception& e) {
        // Replaces the path that may already be there, so full_name is a file name only when the
        // result is true.
        full_name = e.Message();
        return false;
    }
}

bool TWydrukiDM::ZapiszZalacznik(int32_t id, AnsiString& full_name, std::string_view folder) {
    try {
        // The type decides where name and content come from: 0 uses the attachment's own name and
        // blob, 1 has a name but no blob, and 2 takes both from the linked document. The join is
        // limited to type 2, so other types get no document columns.
        db::Statement& query = IBQuery(
            "SELECT   Z.TYPZALACZNIKA,   CASE Z.TYPZALACZNIKA     WHEN 0 THEN Z.NAZWA     WHEN 1 THEN Z.NAZWA     "
            "WHEN 2 THEN D.NAZWAPLIKU   END NAZWA,   CASE Z.TYPZALACZNIKA     WHEN 0 THEN Z.ZALACZNIK     WHEN 1 "
            "THEN NULL     WHEN 2 THEN D.PLIK   END PLIK FROM ZALACZNIKI Z LEFT JOIN DOKUMENTY D ON "
            "D.ID=Z.IDDOKUMENTUZAL AND Z.TYPZALACZNIKA = 2 WHERE Z.ID=" +
            IntToStr(id));
        bool written = false;
        ReadFirstRow(query, [&](const db::Statement& row) {
            // Kept whole because a link needs it twice: its last part names the target, and the
            // full text is the path to copy from.
            const AnsiString nazwa = row.FieldByName("NAZWA").AsString();
            full_name = JoinFolderAndName(folder, FileNamePart(nazwa));
            if (row.FieldByName("TYPZALACZNIKA").AsInteger() == 1) {
                // A link: the file it names is copied; a copy that fails leaves the target as it was.
                ReplaceFileWithCopy(LocalPath(full_name), LocalPath(nazwa), nullptr);
            } else {
                // Type 1 must not come this way: its PLIK is NULL and would make an empty file.
                SaveFieldToFile(row.FieldByName("PLIK"), full_name);
            }
            written = true;
        });
        return written && FileThere(LocalPath(full_name));
    } catch (const Exception& e) {
        full_name = e.Message();
        return false;
    }
}

}  // namespace orvix::printouts
