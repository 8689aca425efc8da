// What the AI client keeps: stored configurations (AIKONF), the request log (AILOG), stored chats
// (AICHATHEAD, AICHATDETAIL), the operator's memory text and the daily log file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include "ai/AIClient.h"
#include "ai/AIClientInternal.h"
#include "ai/AIShared.h"
#include "json/uLkJSON.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/IBUtils.h"

namespace orvix {

using ai::FieldText;

// Stores the AI client's request log and chats in the database, reads configurations, chats and
// memory back, and writes the text log. Log and chat rows share one long transaction, which
// OwnTransaction starts on demand and CommitOwn or RollbackOwn ends; the reads and DB_ChatTouch
// run in short transactions of their own. DB_LogRequest returns the row id that DB_LogResponse or
// DB_LogError later needs. Database errors mostly end in LogDbError, which undoes the shared
// transaction if it was the one that failed and leaves a log line, while the caller gets false, 0
// or -1. Times come from ServerNow, which corrects the local clock by a measured offset.
TDateTime TAIClient::ServerNow() {
    // The query runs only when rows are going to be stored; otherwise no offset is measured here.
    // After a failure clock_measured_ stays false, so the next call tries again.
    if (!clock_measured_ && database_ != nullptr && (log_aichat_ || log_ailog_)) {
        try {
            TDateTime t1 = clock_->Now();
            TDateTime server = 0;
            bool found = IBInTransaction(database_, true, [&](db::Transaction& tr) {
                db::Statement q(*database_, tr, "SELECT CURRENT_TIMESTAMP AS SRVNOW FROM RDB$DATABASE");
                q.ExecQuery();
                if (q.Eof()) return false;
                server = q.FieldByName("SRVNOW").AsDateTime();
                return true;
            });
            TDateTime t2 = clock_->Now();
            if (found) {
                // The server's time is compared with the middle of the round trip. If the query
                // ran from 10:00:00.000 to 10:00:00.040 and the server said 10:00:02.020, the
                // offset is 2000 ms.
                clock_offset_ms_ = std::llround((server - (t1 + (t2 - t1) / 2)) * 86400000.0);
                clock_measured_ = true;
            }
        } catch (const std::exception& e) {
            LogWrite("!! MeasureClockOffset: " + ExceptionText(e) + "\r\n");
        }
    }
    return clock_->Now() + static_cast<double>(clock_offset_ms_) / 86400000.0;
}

// Log lines carry the server's time, like the stored rows, so the two can be matched. The first
// call may therefore run the measuring query.
AnsiString TAIClient::TimeText() { return FormatDateTime("hh:nn:ss.zzz", ServerNow()); }

// ---- log file ----

void TAIClient::LogEnsureOpen() {
    // A name already chosen is kept, also past midnight, and the configuration block is written
    // just once for it.
    if (LogDirectory.empty() || log_level_ <= 0 || !log_file_name_.empty()) return;
    AnsiString dir = LogDirectory;
    if (dir.back() != '/') dir += '/';
    // The name must be set before the block is built: ServerNow may log an error and LogWrite
    // calls this method again, and those nested calls return at the test above because the name is
    // there.
    log_file_name_ = dir + FormatDateTime("yyyy-mm-dd", clock_->Now()) + " AIClient.log";
    auto config = TlkJSONobject::NewObject();
    auto text = [](std::string_view ansi) { return aiclient::ToWide(ansi); };
    config->AddInt(u"APIFormat", api_format_);
    config->AddString(u"BaseURL", text(MaskUrlKey(base_url_)));
    config->AddString(u"Model", text(model_));
    // The log shows whether a key is set, not the key; a key inside the address is masked two
    // lines above.
    config->AddString(u"APIKey", api_key_.empty() ? u"(brak)" : u"***");
    config->AddInt(u"TimeoutSec", timeout_sec_);
    config->AddInt(u"MaxInputTokens", max_input_tokens_);
    config->AddInt(u"ParamTemperature", temperature_);
    config->AddInt(u"ParamMaxOutputTokens", max_output_tokens_);
    config->AddInt(u"ParamTopP", top_p_);
    config->AddInt(u"ParamFrequencyPenalty", frequency_penalty_);
    config->AddInt(u"ParamPresencePenalty", presence_penalty_);
    config->AddInt(u"ParamSeed", seed_);
    config->AddBool(u"ParamJSONMode", json_mode_);
    config->AddString(u"ParamJSONSchema", text(json_schema_));
    config->AddInt(u"ParamReasoningEffort", reasoning_effort_);
    config->AddInt(u"ParamN", n_);
    config->AddString(u"SystemPrompt", text(system_prompt_));
    config->AddBool(u"ConversationMode", conversation_mode_);
    config->AddInt(u"HistoryLimit", history_limit_);
    config->AddInt(u"MaxToolIterations", max_tool_iterations_);
    config->AddInt(u"ParamMaxRequestsPerMinute", max_rpm_);
    config->AddInt(u"ParamMaxTokensPerMinute", max_tpm_);
    config->AddInt(u"ParamMaxRetries", max_retries_);
    config->AddInt(u"LogLevel", log_level_);
    config->AddString(u"WorkDir", text(work_dir_));
    // LogWrite expects Windows-1250 and converts to UTF-8 itself, so the UTF-8 text of the JSON
    // writer is converted first.
    AnsiString block = "== " + FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", ServerNow()) + "  BEG\r\n" +
                       Utf8ToWin1250(TlkJSON::AsFormattedString(config.get())) + "\r\n\r\n";
    LogWrite(block);
}

// Takes Windows-1250 text and appends it to the file as UTF-8. The file is opened anew on each
// call, and without a directory or with logging off nothing happens.
void TAIClient::LogWrite(const AnsiString& text) {
    LogEnsureOpen();
    if (log_file_name_.empty()) return;
    // Errors are ignored: the log must never stop a question.
    std::string path = Win1250ToUtf8(log_file_name_);
    // O_NONBLOCK until it is seen: a fifo under the name is passed over, never waited on.
    const FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640));
    struct stat st {};
    // Regular files and character devices such as /dev/null are accepted; a directory, fifo or
    // socket under the name is passed over.
    if (!fd.Valid() || ::fstat(fd.get(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode))) return;
    // From here on the file is known to be of an accepted kind, so ordinary blocking writes are
    // restored.
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return;
    // The lock covers both the test for an empty file and the write. Without it two writers could
    // each see an empty file and both put the byte order mark, or mix their lines.
    if (LockFile(fd.get(), false)) {
        std::string bytes;
        // The end position is 0 only when nothing has been written yet, so the mark goes in front
        // of the first text alone.
        if (::lseek(fd.get(), 0, SEEK_END) == 0) bytes = "\xEF\xBB\xBF";
        bytes += Win1250ToUtf8(text);
        WriteAll(fd.get(), bytes);
        UnlockFile(fd.get());
    }
}

// Changes of settings are logged from level 2 up. The values are written as they come, so a caller
// with a key masks it beforehand.
void TAIClient::LogConfig(std::string_view property, std::string_view old_value, std::string_view new_value) {
    if (log_level_ < 2) return;
    LogWrite("~~ " + TimeText() + "  CFG  " + AnsiString(property) + ": \"" + AnsiString(old_value) + "\" -> \"" +
             AnsiString(new_value) + "\"\r\n");
}

void TAIClient::LogDbError(std::string_view operation, const std::exception& e, db::Transaction* own_or_short) {
    // Callers using a short transaction pass null, and pending rows in the shared one survive
    // their error. When the shared one failed, the rows written since the last commit are lost
    // with it. The rollback comes first, so it is over before the log is written.
    if (own_or_short != nullptr && own_or_short == own_transaction_.get()) RollbackOwn();
    LogWrite("!! " + AnsiString(operation) + ": " + ExceptionText(e) + "\r\n");
}

// ---- transactions ----

db::Transaction& TAIClient::OwnTransaction() {
    // Thrown inside the try blocks of the writing methods, which turn it into a log line.
    if (database_ == nullptr) throw Exception("DB_Tran: FIBDB = nil.");
    // Created once and kept between calls, so a request, its answer and the chat rows are
    // committed together.
    if (!own_transaction_) own_transaction_ = IBGetTransaction(database_, false, true);
    if (!own_transaction_->Active()) own_transaction_->StartTransaction();
    return *own_transaction_;
}

// Makes the pending log and chat rows lasting and drops the object, so the next write starts a new
// transaction. If Commit throws, the transaction is still held and RollbackOwn can end it.
void TAIClient::CommitOwn() {
    if (own_transaction_ && own_transaction_->Active()) own_transaction_->Commit();
    own_transaction_.reset();
}

// Runs while another error is being handled, so a failing rollback is only noted and the object is
// dropped in either case.
void TAIClient::RollbackOwn() {
    if (own_transaction_ && own_transaction_->Active()) {
        try {
            own_transaction_->Rollback();
        } catch (const std::exception&) {
            // A broken connection: nothing left to undo.
            LogSwallowed("TAIClient.RollbackOwn");
        }
    }
    own_transaction_.reset();
}

// ---- configuration ----

bool TAIClient::ConfigFromDB(int32_t id) {
    CheckBusy();
    // Identifiers start at 1, so zero or less is answered without a query.
    if (database_ == nullptr || id <= 0) return false;
    bool found = false;
    try {
        found = IBInTransaction(database_, true, [&](db::Transaction& tr) {
            // A negative LOGAICHAT or LOGAILOG in the row defers to the common setting in
            // PARAMETRY. Where that is missing too, chats are kept (1) and requests are not (0).
            // With LOGAILOG at -1 and the parameter at 1, requests are logged; with LOGAILOG at 0
            // they are not, whatever the parameter says.
            db::Statement q(
                *database_, tr,
                "SELECT AIKONF.*, CASE WHEN LOGAICHAT < 0 THEN COALESCE((SELECT FIRST 1 WARTINTEGER FROM PARAMETRY P "
                "WHERE P.NAME = 'C_KNF_AI_LOGAICHAT'), 1) ELSE LOGAICHAT END AS EFF_LOGAICHAT, CASE WHEN LOGAILOG < 0 "
                "THEN COALESCE((SELECT FIRST 1 WARTINTEGER FROM PARAMETRY P WHERE P.NAME = 'C_KNF_AI_LOGAILOG'), 0) "
                "ELSE LOGAILOG END AS EFF_LOGAILOG FROM AIKONF WHERE ID = :ID");
            q.ParamByName("ID").SetInteger(id);
            q.ExecQuery();
            // Without a row the fields keep their former values.
            if (q.Eof()) return false;
            auto num = [&](std::string_view name) { return q.FieldByName(name).AsInteger(); };
            api_key_ = FieldText(q, "APIKEY");
            base_url_ = FieldText(q, "BASEURL");
            model_ = FieldText(q, "MODEL");
            SelectAPIFormat(num("APIFORMAT"));
            timeout_sec_ = num("TIMEOUTSEC");
            max_input_tokens_ = num("MAXINPUTTOKENS");
            max_output_tokens_ = num("MAXOUTPUTTOKENS");
            json_mode_ = num("JSONMODE") != 0;
            json_schema_ = FieldText(q, "JSONSCHEMA");
            temperature_ = num("TEMP");
            top_p_ = num("TOPP");
            frequency_penalty_ = num("FREQ");
            presence_penalty_ = num("PRES");
            seed_ = num("SEED");
            reasoning_effort_ = num("REASONINGEFFORT");
            system_prompt_ = FieldText(q, "SYSTEMPROMPT");
            history_limit_ = num("HISTORYLIMIT");
            max_tool_iterations_ = num("MAXTOOLITERATIONS");
            max_rpm_ = num("MAXRPM");
            max_tpm_ = num("MAXTPM");
            max_retries_ = num("MAXRETRIES");
            log_level_ = num("LOGLEVEL");
            required_right_ = num("IDUPRAWNIENIA");
            def_system_tools_ = FieldText(q, "DEFSYSTEMTOOLS");
            UseMem = num("USEMEM") != 0;
            log_aichat_ = num("EFF_LOGAICHAT") != 0;
            log_ailog_ = num("EFF_LOGAILOG") != 0;
            start_prompt_ = FieldText(q, "STARTPROMPT");
            start_tools_ = FieldText(q, "STARTTOOLS");
            return true;
        });
    } catch (const std::exception& e) {
        LogDbError("DB_LoadConfig", e, nullptr);
        return false;
    }
    if (!found) return false;
    // Set after the whole row has been read, so a missing row or a failed read does not change the
    // identifier.
    id_ai_konf_ = id;
    // Called after the fields are filled, so that a log file begun here describes the loaded
    // configuration.
    LogEnsureOpen();
    return true;
}

// ---- request log ----

int32_t TAIClient::DB_LogRequest(const AnsiString& url, const std::string& utf8_body, int32_t chat_id,
                                 int32_t konf_id) {
    // The -1 stands for no row; DB_LogResponse and DB_LogError ignore such an id, so callers can
    // pass it on unchecked.
    if (!LogAILOG()) return -1;
    try {
        auto& tr = OwnTransaction();
        // The number is drawn before the insert because it has to be returned for the later update
        // of the same row.
        auto id = static_cast<int32_t>(IBGenId(database_, "AILOG_ID", &tr, 1));
        db::Statement q(*database_, tr,
                        "INSERT INTO AILOG (ID, IDAIKONF, IDAICHATHEAD, IDOPERATORA, URL, MODEL, REQUEST) VALUES (:ID, "
                        ":IDAIKONF, :IDAICHATHEAD, :IDOPERATORA, :URL, :MODEL, :REQUEST)");
        q.ParamByName("ID").SetInteger(id);
        q.ParamByName("IDAIKONF").SetInteger(konf_id);
        // A request outside a stored chat is marked with -1, whether the caller passed 0 or a
        // negative number.
        q.ParamByName("IDAICHATHEAD").SetInteger(chat_id > 0 ? chat_id : -1);
        q.ParamByName("IDOPERATORA").SetInteger(id_operatora_);
        // The key of the services that carry it in the URL never reaches a stored row.
        q.ParamByName("URL").SetString(MaskUrlKey(url));
        q.ParamByName("MODEL").SetString(model_);
        q.ParamByName("REQUEST").SetBlob(utf8_body);
        q.ExecQuery();
        // The row is not committed yet; it becomes lasting with CommitOwn.
        return id;
    } catch (const std::exception& e) {
        LogDbError("DB_LogRequest", e, own_transaction_.get());
        return -1;
    }
}

// Completes the row made by DB_LogRequest. It runs in the same transaction and so finds the row
// before it is committed.
void TAIClient::DB_LogResponse(int32_t log_id, const std::string& response, int32_t finish_reason, int32_t response_ms,
                               int32_t completion_tokens, int32_t prompt_tokens) {
    if (!LogAILOG() || log_id <= 0) return;
    ExecOwn(
        "DB_LogResponse",
        "UPDATE AILOG SET RESPONSE = :RESPONSE, PROMPTTOKENS = :PROMPTTOKENS, COMPLETIONTOKENS = :COMPLETIONTOKENS, "
        "RESPONSETIMEMS = :RESPONSETIMEMS, FINISHREASON = :FINISHREASON WHERE ID = :ID",
        [&](db::Statement& q) {
            q.ParamByName("RESPONSE").SetBlob(response);
            q.ParamByName("PROMPTTOKENS").SetInteger(prompt_tokens);
            q.ParamByName("COMPLETIONTOKENS").SetInteger(completion_tokens);
            q.ParamByName("RESPONSETIMEMS").SetInteger(response_ms);
            q.ParamByName("FINISHREASON").SetInteger(finish_reason);
            q.ParamByName("ID").SetInteger(log_id);
        });
}

// The counterpart of DB_LogResponse for a failed request: it sets the error columns and the time
// taken, and leaves the answer and token columns alone.
void TAIClient::DB_LogError(int32_t log_id, const AnsiString& error, int32_t response_ms, int32_t error_code) {
    if (!LogAILOG() || log_id <= 0) return;
    ExecOwn("DB_LogError",
            "UPDATE AILOG SET ERROR = :ERROR, ERRORCODE = :ERRORCODE, RESPONSETIMEMS = :RESPONSETIMEMS WHERE ID = :ID",
            [&](db::Statement& q) {
                q.ParamByName("ERROR").SetBlob(error);
                q.ParamByName("ERRORCODE").SetInteger(error_code);
                q.ParamByName("RESPONSETIMEMS").SetInteger(response_ms);
                q.ParamByName("ID").SetInteger(log_id);
            });
}

// Common path of the writes that return nothing. The bind function must fill the parameters of the
// statement. Errors do not reach the caller, but they roll back the rows still pending in the
// shared transaction too.
void TAIClient::ExecOwn(std::string_view operation, const char* sql, const std::function<void(db::Statement&)>& bind) {
    try {
        // Local to the try block, so the statement is gone before the handler rolls back the
        // transaction it used.
        db::Statement q(*database_, OwnTransaction(), sql);
        bind(q);
        q.ExecQuery();
    } catch (const std::exception& e) {
        LogDbError(operation, e, own_transaction_.get());
    }
}

void TAIClient::DB_ChatUpdateHead(std::string_view operation, const char* sql,
                                  const std::function<void(db::Statement&)>& bind) {
    // With chat storing off, or before the chat has a head row, there is nothing to update.
    if (!LogAICHAT() || id_ai_chat_head_ <= 0) return;
    ExecOwn(operation, sql, [&](db::Statement& q) {
        bind(q);
        // The identifier is filled in here, so the SQL passed must contain :ID and the caller's
        // bind function leaves it out.
        q.ParamByName("ID").SetInteger(id_ai_chat_head_);
    });
}

// ---- chats ----

int32_t TAIClient::DB_ChatCreateHead() {
    // Answers 0 when chats are not stored or the insert fails. The new number is only returned;
    // making it the current chat is the caller's part.
    if (!LogAICHAT()) return 0;
    try {
        auto& tr = OwnTransaction();
        auto id = static_cast<int32_t>(IBGenId(database_, "AICHATHEAD_ID", &tr, 1));
        db::Statement q(
            *database_, tr,
            "INSERT INTO AICHATHEAD (ID, IDAIKONF, IDOPERATORA, SYSTEMPROMPT, CONVERSATION, NAZWA, ARC, "
            "OPIS) VALUES (:ID, :IDAIKONF, :IDOPERATORA, :SYSTEMPROMPT, :CONVERSATION, :NAZWA, :ARC, :OPIS)");
        q.ParamByName("ID").SetInteger(id);
        q.ParamByName("IDAIKONF").SetInteger(id_ai_konf_);
        q.ParamByName("IDOPERATORA").SetInteger(id_operatora_);
        // Stored as it is at this moment, which may include generated sections; HistoryLoad strips
        // those when the chat is read back.
        q.ParamByName("SYSTEMPROMPT").SetBlob(system_prompt_);
        q.ParamByName("CONVERSATION").SetInteger(conversation_mode_ ? 1 : 0);
        q.ParamByName("NAZWA").SetString(conversation_name_);
        q.ParamByName("ARC").SetInteger(arc_ ? 1 : 0);
        q.ParamByName("OPIS").SetString(chat_description_);
        q.ExecQuery();
        return id;
    } catch (const std::exception& e) {
        LogDbError("DB_ChatCreateHead", e, own_transaction_.get());
        return 0;
    }
}

void TAIClient::DB_ChatSaveMessage(int32_t log_id, int32_t registration_value, TDateTime time, bool is_error,
                                   int32_t completion_tokens, int32_t prompt_tokens, int32_t finish_reason,
                                   int32_t response_ms, int32_t lp, const AnsiString& mime_type,
                                   const AnsiString& file_name, const AnsiString& content, int kind,
                                   const AnsiString& role) {
    if (!LogAICHAT() || id_ai_chat_head_ == 0) return;
    // A time of 0 asks for the present moment by the server's clock.
    TDateTime when = time != 0 ? time : ServerNow();
    // The row's number comes from the generator inside the statement, as nobody needs it back,
    // unlike the numbers of log rows and chat heads.
    ExecOwn("DB_ChatSaveMessage",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, IDAILOG, LP, ROLA, CONTENT, DATATYPE, FILENAME, MIMETYPE, "
            "RESPONSETIMEMS, PROMPTTOKENS, COMPLETIONTOKENS, FINISHREASON, ISERROR, DATA, IDWYDRUKU) VALUES "
            "(GEN_ID(AICHATDETAIL_ID, 1), :IDAICHATHEAD, :IDAILOG, :LP, :ROLA, :CONTENT, :DATATYPE, :FILENAME, "
            ":MIMETYPE, :RESPONSETIMEMS, :PROMPTTOKENS, :COMPLETIONTOKENS, :FINISHREASON, :ISERROR, "
            "CAST(CAST(:DATASTR AS VARCHAR(30)) AS TIMESTAMP), :IDWYDRUKU)",
            [&](db::Statement& q) {
                q.ParamByName("IDAICHATHEAD").SetInteger(id_ai_chat_head_);
                q.ParamByName("IDAILOG").SetInteger(log_id);
                // Rows of one step may share a number. HistoryLoad sorts by it and counts the
                // tokens once for each number.
                q.ParamByName("LP").SetInteger(lp);
                q.ParamByName("ROLA").SetString(role);
                q.ParamByName("CONTENT").SetBlob(content);
                q.ParamByName("DATATYPE").SetInteger(kind);
                // For tool calls and results this column holds the tool name and the call id
                // joined by a bar, which is how HistoryLoad takes it apart.
                q.ParamByName("FILENAME").SetString(file_name);
                q.ParamByName("MIMETYPE").SetString(mime_type);
                q.ParamByName("RESPONSETIMEMS").SetInteger(response_ms);
                q.ParamByName("PROMPTTOKENS").SetInteger(prompt_tokens);
                q.ParamByName("COMPLETIONTOKENS").SetInteger(completion_tokens);
                q.ParamByName("FINISHREASON").SetInteger(finish_reason);
                q.ParamByName("ISERROR").SetInteger(is_error ? 1 : 0);
                // Sent as text and cast in the SQL, which keeps the milliseconds. The format gives
                // 23 characters and fits the 30 of the cast.
                q.ParamByName("DATASTR").SetString(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", when));
                q.ParamByName("IDWYDRUKU").SetInteger(registration_value);
            });
}

// Runs in a short transaction apart from the shared one. A head row created or changed there has
// to be committed first, or this update does not see it or collides with it.
void TAIClient::DB_ChatTouch() {
    if (!LogAICHAT() || id_ai_chat_head_ <= 0) return;
    try {
        IBInTransaction(database_, false, [&](db::Transaction& tr) {
            db::Statement q(*database_, tr, "UPDATE AICHATHEAD SET DATAMOD = CURRENT_TIMESTAMP WHERE ID = :ID");
            q.ParamByName("ID").SetInteger(id_ai_chat_head_);
            q.ExecQuery();
        });
    } catch (const std::exception& e) {
        LogDbError("DB_ChatTouch", e, nullptr);
    }
}

AnsiString TAIClient::DB_LoadMemoryText() {
    // Memory belongs to an operator, so without one there is no text to build.
    if (database_ == nullptr || id_operatora_ <= 0) return {};
    try {
        AnsiString rows = IBInTransaction(database_, true, [&](db::Transaction& tr) {
            db::Statement q(*database_, tr,
                            "SELECT ID, TEMAT, CONTENT, DATA FROM AIMEM WHERE IDOPERATORA = :OP AND USUNIETY = 0 "
                            "ORDER BY DATA ASC");
            q.ParamByName("OP").SetInteger(id_operatora_);
            // Each entry becomes a line with its number, date and subject, then the content and a
            // line of equals signs. The heading below explains the ID and DATA marks to the model,
            // so the two have to be changed together.
            AnsiString text;
            for (q.ExecQuery(); !q.Eof(); q.Next())
                text += "[ID=" + IntToStr(q.FieldByName("ID").AsInteger()) +
                        "] [DATA=" + FormatDateTime("yyyy-mm-dd hh:nn", q.FieldByName("DATA").AsDateTime()) + "] " +
                        FieldText(q, "TEMAT") + "\r\n" + FieldText(q, "CONTENT") + "\r\n===\r\n";
            return text;
        });
        // No entries means no heading either, so the prompt does not gain an empty section.
        if (rows.empty()) return {};
        return AnsiString(
                   "## Pamięć o użytkowniku / preferencje / zapisane ustawienia i reguły\r\nKażdy wpis zaczyna się od "
                   "\"[ID=N] [DATA=...]\" - liczba N to identyfikator (czyli id) tego wpisu, DATA to data i godzina "
                   "jego "
                   "zapisania albo ostatniej aktualizacji. Jeśli użytkownik zapyta, czy masz jakieś zapisane "
                   "preferencje "
                   "albo czy coś zapamiętałeś, odpowiedz na podstawie tego pola. Jeśli użytkownik poprosi o "
                   "zapamiętanie "
                   "lub stosowanie sie do jakichś reguł - użyj do tego dedykowanych funkcji z dziedziny \"mem\". Aby "
                   "zmodyfikować pamięć NAJPIERW wczytaj funkcje do zarządzania pamięcią - wywołaj "
                   "ai_load_tools([\"mem\"]), a w DRUGIM kroku użyj właściwej funkcji mem_create_content, "
                   "mem_update_content lub mem_delete_content.\r\n\r\n"_w) +
               rows;
    } catch (const std::exception& e) {
        // The question can go on without the memory, so a failed read gives an empty text and a
        // log line.
        LogDbError("DB_LoadMemoryText", e, nullptr);
        return {};
    }
}

}  // namespace orvix

namespace orvix {

void TAIClient::SetIdAIChatHead(int32_t value) {
    CheckBusy();
    // Setting the current chat again does not reload it, so messages held in memory are kept.
    if (value == id_ai_chat_head_) return;
    id_ai_chat_head_ = value;
    // Zero or a negative number detaches the client from the stored chat but leaves the history in
    // memory as it was.
    if (value > 0) HistoryLoad(value);
}

// Replaces the conversation in memory with a stored one. True means that at least one message,
// tool entry or attachment was read; a chat with a head row alone answers false, though its
// prompt, name and mode have been taken over.
bool TAIClient::HistoryLoad(int32_t chat_id) {
    CheckBusy();
    if (chat_id <= 0) return false;
    history_.clear();
    last_lp_ = 0;  // the loaded chat's own numbering goes on
    system_prompt_changed_ = false;
    konf_id_changed_ = false;
    // Set before the reading, so the client points at this chat even when the answer is false.
    id_ai_chat_head_ = chat_id;
    start_sequence_done_ = true;
    if (database_ == nullptr) return false;
    // The stored results unlock their tools again, without telling the host.
    struct Detach {
        // The host's handler waits in saved while the event is empty. The destructor puts it back
        // on each way out, including the return after a failed read.
        TAIToolsRegisteredEvent& event;
        TAIToolsRegisteredEvent saved;
        ~Detach() { event = std::move(saved); }
    } detach{OnToolsRegistered, std::exchange(OnToolsRegistered, nullptr)};
    int loaded = 0;
    try {
        loaded = IBInTransaction(database_, true, [&](db::Transaction& tr) {
            int added = 0;
            // Numbers the tool rows stored without a call id, so that each gets a different one
            // during this load.
            int unnamed_calls = 0;
            // The left join yields one row even for a chat without messages, so the head fields
            // can still be read. Sorting by LP and then ID puts attachments behind the message
            // they belong to.
            db::Statement q(
                *database_, tr,
                "SELECT H.CONVERSATION, H.SYSTEMPROMPT AS HEADSYSTEMPROMPT, H.NAZWA AS HEADNAZWA, H.OPIS AS "
                "HEADOPIS, H.DATADOD AS HEADDATADOD, H.IDAIKONF AS HEADIDAIKONF, D.ROLA, D.DATATYPE, "
                "D.CONTENT, D.FILENAME, D.MIMETYPE, D.LP, D.RESPONSETIMEMS, D.FINISHREASON, D.ISERROR, "
                "D.PROMPTTOKENS, D.COMPLETIONTOKENS, D.IDAILOG, D.IDWYDRUKU FROM AICHATHEAD H LEFT JOIN "
                "AICHATDETAIL D ON D.IDAICHATHEAD = H.ID WHERE H.ID = :ID ORDER BY D.LP ASC, D.ID ASC");
            q.ParamByName("ID").SetInteger(chat_id);
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                conversation_mode_ = q.FieldByName("CONVERSATION").AsInteger() != 0;
                system_prompt_ = FieldText(q, "HEADSYSTEMPROMPT");
                conversation_name_ = FieldText(q, "HEADNAZWA");
                chat_description_ = FieldText(q, "HEADOPIS");
                chat_start_ = q.FieldByName("HEADDATADOD").AsDateTime();
                const auto& kind_field = q.FieldByName("DATATYPE");
                // The single row of a chat without messages: the head has been read and there is
                // no item to add.
                if (kind_field.IsNull()) continue;
                const int kind = kind_field.AsInteger();
                // A missing link becomes -1, the same mark the saving side uses for no log row.
                auto id_or_none = [&](std::string_view name) {
                    const auto& f = q.FieldByName(name);
                    return f.IsNull() ? -1 : f.AsInteger();
                };
                // Done before the kinds are sorted out, so rows skipped below count as well and
                // new messages do not reuse their numbers.
                last_lp_ = std::max(last_lp_, q.FieldByName("LP").AsInteger());
                TAIHistItem item;
                item.role = FieldText(q, "ROLA");
                item.content = FieldText(q, "CONTENT");
                item.kind = kind;
                item.response_time_ms = q.FieldByName("RESPONSETIMEMS").AsInteger();
                item.log_id = id_or_none("IDAILOG");
                item.registration_value = id_or_none("IDWYDRUKU");
                if (kind == AI_DATA_TEXT) {
                    item.finish_reason_code = q.FieldByName("FINISHREASON").AsInteger();
                    item.prompt_tokens = q.FieldByName("PROMPTTOKENS").AsInteger();
                    item.completion_tokens = q.FieldByName("COMPLETIONTOKENS").AsInteger();
                } else if (kind == AI_DATA_IMAGE || kind == AI_DATA_FILE) {
                    // An attachment hangs on the item read just before it; with nothing before it,
                    // it is left out.
                    if (history_.empty()) continue;
                    history_.back().attachments.push_back(
                        {kind, FieldText(q, "FILENAME"), item.content, FieldText(q, "MIMETYPE")});
                    ++added;
                    continue;
                } else if (kind == AI_DATA_TOOL_CALL || kind == AI_DATA_TOOL_RESULT) {
                    AnsiString file_name = FieldText(q, "FILENAME");
                    // A file name of get_x|c1 gives the tool get_x and the call id c1. A name
                    // without a bar is the tool alone, and the id becomes ?1, ?2 and so on.
                    auto bar = file_name.find('|');
                    if (bar == AnsiString::npos) {
                        item.tool_name = file_name;
                        item.tool_call_id = "?" + IntToStr(++unnamed_calls);
                    } else {
                        item.tool_name = file_name.substr(0, bar);
                        item.tool_call_id = file_name.substr(bar + 1);
                    }
                    if (kind == AI_DATA_TOOL_RESULT) {
                        item.is_error = q.FieldByName("ISERROR").AsInteger() != 0;
                        item.mime_type = FieldText(q, "MIMETYPE");
                    }
                } else {
                    // Rows of a kind not known here are left out of the history.
                    continue;
                }
                // Replays what a successful result had unlocked; failed results unlock nothing. It
                // has to stay before the push, which moves the name and content out of the item.
                if (item.kind == AI_DATA_TOOL_RESULT && !item.is_error)
                    DeclareUnlockedTools(item.tool_name, item.content);
                history_.push_back(std::move(item));
                ++added;
            }
            q.Close();
            // Takes the highest count within each LP before adding up, since rows of one step may
            // repeat the same figures. Two rows of 100 under LP 1 and one of 250 under LP 2 make
            // 350, not 450.
            db::Statement totals(
                *database_, tr,
                "SELECT SUM(PT) AS SP, SUM(CT) AS SC FROM (  SELECT LP, MAX(PROMPTTOKENS) AS PT, "
                "MAX(COMPLETIONTOKENS) AS CT   FROM AICHATDETAIL WHERE IDAICHATHEAD = :ID GROUP BY LP) "
                "AGG");
            totals.ParamByName("ID").SetInteger(chat_id);
            totals.ExecQuery();
            total_prompt_tokens_ = totals.Eof() ? 0 : totals.FieldByName("SP").AsInt64();
            total_completion_tokens_ = totals.Eof() ? 0 : totals.FieldByName("SC").AsInt64();
            return added;
        });
    } catch (const std::exception& e) {
        LogDbError("DB_ChatLoadHistory", e, nullptr);
        return false;
    }
    // Sections generated for an earlier question must not stay in the prompt as if they had been
    // written by hand, so they are cut once the reading has succeeded.
    if (loaded > 0) system_prompt_ = aiclient::StripPromptSections(system_prompt_);
    return loaded > 0;
}

}  // namespace orvix
