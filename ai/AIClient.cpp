// Configuration, properties, attachments and the conversation state of the AI client.
#include "ai/AIClient.h"

#include <algorithm>
#include <cmath>

#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "json/JSONSchema.h"
#include "json/uLkJSON.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/IBUtils.h"
#include "service/config/KontekstOperatoraU.h"
#include "service/config/StoredPassword.h"

namespace orvix {

namespace {

// Placeholder keys of the local servers: a configuration without a key is refused.
constexpr std::string_view kOllamaKey = "ollama";
constexpr std::string_view kLMStudioKey = "lmstudio";

// Cuts after the last slash of either kind, so "C:\scan/page.png" gives "page.png". A path with no
// separator comes back whole, and one that ends in a separator gives an empty name.
AnsiString FileNameOnly(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    return AnsiString(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Paths in this class are Windows-1250 while the file reader takes UTF-8, hence the conversion.
// The content itself is not converted.
bool ReadWholeFileAnsiPath(const AnsiString& path, std::string& bytes) {
    return static_cast<bool>(ReadFileChecked(Win1250ToUtf8(path), bytes));
}

}  // namespace

AnsiString MimeTypeOfFile(std::string_view file_name) {
    auto dot = file_name.find_last_of('.');
    auto slash = file_name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: in "a.b/readme" the dot is at 1
    // and the slash at 3, so the file counts as having no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    // The extension keeps its dot, so the literals compared below need theirs too.
    AnsiString ext = AnsiLowerCase(file_name.substr(dot));
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    if (ext == ".bmp") return "image/bmp";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".json") return "application/json";
    // The type decided here also picks the encoding in AddFile: a "text/" result is queued as
    // text, anything else as Base64. Adding an extension to this list therefore changes how such
    // files are sent.
    for (const char* e : {".txt", ".pas", ".py", ".js", ".ts", ".sql", ".md", ".ini", ".log"})
        if (ext == e) return "text/plain";
    if (ext == ".html" || ext == ".htm") return "text/html";
    if (ext == ".xml") return "text/xml";
    if (ext == ".csv") return "text/csv";
    return "application/octet-stream";
}

// Walks from one "key=" to the next, copying the text between them. For "/m?key=abc&x=1" the hit
// is at 3 and the value runs from 7 to 10, which gives "/m?key=***&x=1".
AnsiString MaskUrlKey(std::string_view url) {
    AnsiString out;
    size_t i = 0;
    while (i < url.size()) {
        size_t hit = url.find("key=", i);
        if (hit == std::string_view::npos) break;
        // Only a whole parameter name counts, so "monkey=5" stays readable. The test for hit above
        // 0 also keeps the look-back inside the string.
        bool at_item = hit > 0 && (url[hit - 1] == '?' || url[hit - 1] == '&');
        // The text is copied through "key=" even when the hit is not an item, so nothing is lost
        // and the search moves on.
        out.append(url.substr(i, hit + 4 - i));
        i = hit + 4;
        if (!at_item) continue;
        // A value ends at the next item or at the fragment. An empty value gets no asterisks, so
        // the masked text still shows that the key was missing.
        size_t end = url.find_first_of("&#", i);
        if (end == std::string_view::npos) end = url.size();
        if (end > i) out += "***";
        i = end;
    }
    // Appends what follows the last hit, which is the whole URL when there was none.
    out.append(url.substr(std::min(i, url.size())));
    return out;
}

TAIClient::TAIClient(int32_t id_operatora, std::shared_ptr<TClock> clock)
    : clock_(std::move(clock)), executor_(std::make_unique<TAIToolExecutor>()) {
    chat_start_ = clock_->Now();
    // SetAPIFormat would not do here: api_format_ already starts as AI_FORMAT_OPENAI, so the
    // setter would return early without choosing the wire format.
    SelectAPIFormat(AI_FORMAT_OPENAI);
    database_ = IBThreadDB_Get();
    // Comes last because ApplyOperator reads the operator's context and passes settings to
    // executor_. An id of 0 equals the field's initial value, so no context is applied and both
    // risk levels stay 0.
    SetIdOperatora(id_operatora);
}

TAIClient::~TAIClient() {
    // A destructor cannot raise: a client destroyed while busy is a caller's bug.
    try {
        // Work left uncommitted in the client's own transaction is dropped here, so whatever must
        // outlive the client has to be committed earlier, as SetArc does.
        RollbackOwn();
    } catch (const std::exception&) {
        LogSwallowed("TAIClient.Destroy");
    }
}

void TAIClient::Close() {
    // Stands outside the try block so that it reaches the caller, while a failed rollback below is
    // only logged.
    if (busy_) throw Exception("TAIClient.Destroy: nie mozna zwolnic obiektu w trakcie AskAsync (Busy = True).");
    try {
        RollbackOwn();
    } catch (const std::exception&) {
        LogSwallowed("TAIClient.Close");
    }
}

// Raises at once instead of waiting. Methods that replace the operator, the queue or the custom
// values call it before touching anything, so a refused call changes nothing.
void TAIClient::CheckBusy() const {
    if (busy_) throw Exception("TAIClient: operacja w toku (Ask/AskAsync) - odczekaj na zakonczenie (Busy = False).");
}

// Replaces both risk levels, the work folder and the log folder with the operator's values,
// including any that were set by hand before the operator changed.
void TAIClient::ApplyOperator() {
    auto context = UtworzKontekstOperatora(id_operatora_);
    AutoApproveMaxLevel = context->AIMaxRiskLevelAuto();
    HardMaxLevel = context->AIMaxRiskLevelConfirm();
    // A parameter that is missing or null reads as empty text, which also clears the value left by
    // the previous operator.
    auto text_param = [&](std::string_view name) {
        Variant v = context->GetParam(name);
        return v.IsEmptyOrNull() ? AnsiString() : v.AsString();
    };
    work_dir_ = text_param("C_KNF_AI_WORKDIR");
    LogDirectory = text_param("C_KNF_AI_LOGDIR");
    Variant remember = context->GetParam("C_KNF_AI_ZGODA_SESJA");
    // Without a stored parameter the remembered confirmations reach up to level 2.
    executor_->SetRememberMaxLevel(remember.IsEmptyOrNull() ? 2 : remember.AsInteger());
    // Confirmations given under the previous operator must not count for the new one.
    executor_->ClearConfirmations();
}

void TAIClient::SetIdOperatora(int32_t value) {
    // Checked before the comparison, so even setting the same operator raises during a question.
    CheckBusy();
    if (value == id_operatora_) return;
    id_operatora_ = value;
    ApplyOperator();
}

// ---- presets ----

void TAIClient::ConfigCustom(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url,
                             int timeout_sec, int max_input_tokens, int api_format) {
    // The fields are written directly, so unlike the setters this logs no line for each of them.
    api_key_ = api_key;
    model_ = model;
    base_url_ = base_url;
    timeout_sec_ = timeout_sec;
    max_input_tokens_ = max_input_tokens;
    // Goes through the setter for its check: an unknown format raises here, when the five fields
    // above already hold the new values.
    SetAPIFormat(api_format);
    LogEnsureOpen();
}

void TAIClient::ConfigOpenAI(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url,
                             int timeout_sec, int max_input_tokens, int api_format) {
    // An empty address selects the preset's default, and a given one replaces it entirely, which
    // lets the preset serve a proxy or a compatible server. The other presets work the same way.
    ConfigCustom(api_key, model, base_url.empty() ? AnsiString(kAIPresetUrlOpenAI) : base_url, timeout_sec,
                 max_input_tokens, api_format);
}

void TAIClient::ConfigAnthropic(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url,
                                int timeout_sec, int max_input_tokens, int api_format) {
    ConfigCustom(api_key, model, base_url.empty() ? AnsiString(kAIPresetUrlAnthropic) : base_url, timeout_sec,
                 max_input_tokens, api_format);
}

void TAIClient::ConfigGemini(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url,
                             int timeout_sec, int max_input_tokens, int api_format) {
    // This default is only the root of the API, while the other presets name a complete endpoint.
    ConfigCustom(api_key, model, base_url.empty() ? AnsiString(kAIPresetUrlGemini) : base_url, timeout_sec,
                 max_input_tokens, api_format);
}

void TAIClient::ConfigGroq(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url,
                           int timeout_sec, int max_input_tokens, int api_format) {
    ConfigCustom(api_key, model, base_url.empty() ? AnsiString(kAIPresetUrlGroq) : base_url, timeout_sec,
                 max_input_tokens, api_format);
}

void TAIClient::ConfigOllama(const AnsiString& model, const AnsiString& base_url, int timeout_sec, int max_input_tokens,
                             int api_format) {
    // The caller passes no key, so the placeholder fills the place that ConfigCustom expects.
    ConfigCustom(AnsiString(kOllamaKey), model, base_url.empty() ? AnsiString(kAIPresetUrlOllama) : base_url,
                 timeout_sec, max_input_tokens, api_format);
}

void TAIClient::ConfigLMStudio(const AnsiString& model, const AnsiString& base_url, int timeout_sec,
                               int max_input_tokens, int api_format) {
    ConfigCustom(AnsiString(kLMStudioKey), model, base_url.empty() ? AnsiString(kAIPresetUrlLMStudio) : base_url,
                 timeout_sec, max_input_tokens, api_format);
}

// ---- setters ----

void TAIClient::SetAPIKey(const AnsiString& value) {
    if (value == api_key_) return;
    // The log learns only whether a key was present: a first key shows as empty to "***", and
    // swapping one key for another as "***" to "***".
    LogConfig("APIKey", api_key_.empty() ? "" : "***", value.empty() ? "" : "***");
    api_key_ = value;
}

// The log call has to precede the assignment because it reads the old value from the field.
// Setting an equal value logs nothing.
#define ORVIX_AI_TEXT_SETTER(Setter, field, name)     \
    void TAIClient::Setter(const AnsiString& value) { \
        if (field == value) return;                   \
        LogConfig(name, field, value);                \
        field = value;                                \
    }
// The adjustment runs before the comparison, so a value that is clamped to the current one counts
// as no change: with 100 stored, setting 250 becomes 100 and returns without a log line.
#define ORVIX_AI_INT_SETTER(Setter, field, name, adjust)   \
    void TAIClient::Setter(int value) {                    \
        adjust;                                            \
        if (field == value) return;                        \
        LogConfig(name, IntToStr(field), IntToStr(value)); \
        field = value;                                     \
    }

// An empty last argument means that the value is stored as given. ORVIX_AI_PERCENT turns every
// negative value into -1, the initial value of those fields, and cuts at 100;
// ORVIX_AI_NON_NEGATIVE turns -3 into 0.
ORVIX_AI_TEXT_SETTER(SetModel, model_, "Model")
ORVIX_AI_TEXT_SETTER(SetBaseURL, base_url_, "BaseURL")
ORVIX_AI_TEXT_SETTER(SetWorkDir, work_dir_, "WorkDir")
ORVIX_AI_INT_SETTER(SetTimeoutSec, timeout_sec_, "TimeoutSec", )
ORVIX_AI_INT_SETTER(SetMaxInputTokens, max_input_tokens_, "MaxInputTokens", )
ORVIX_AI_INT_SETTER(SetParamMaxOutputTokens, max_output_tokens_, "ParamMaxOutputTokens", )
ORVIX_AI_INT_SETTER(SetParamSeed, seed_, "ParamSeed", )
ORVIX_AI_INT_SETTER(SetParamReasoningEffort, reasoning_effort_, "ParamReasoningEffort", )
ORVIX_AI_INT_SETTER(SetParamN, n_, "ParamN", )
ORVIX_AI_INT_SETTER(SetHistoryLimit, history_limit_, "HistoryLimit", )
ORVIX_AI_INT_SETTER(SetMaxToolIterations, max_tool_iterations_, "MaxToolIterations", )
#define ORVIX_AI_PERCENT value = value < 0 ? -1 : std::min(value, 100)
ORVIX_AI_INT_SETTER(SetParamTemperature, temperature_, "ParamTemperature", ORVIX_AI_PERCENT)
ORVIX_AI_INT_SETTER(SetParamTopP, top_p_, "ParamTopP", ORVIX_AI_PERCENT)
ORVIX_AI_INT_SETTER(SetParamFrequencyPenalty, frequency_penalty_, "ParamFrequencyPenalty", ORVIX_AI_PERCENT)
ORVIX_AI_INT_SETTER(SetParamPresencePenalty, presence_penalty_, "ParamPresencePenalty", ORVIX_AI_PERCENT)
#define ORVIX_AI_NON_NEGATIVE value = std::max(value, 0)
ORVIX_AI_INT_SETTER(SetParamMaxRequestsPerMinute, max_rpm_, "ParamMaxRequestsPerMinute", ORVIX_AI_NON_NEGATIVE)
ORVIX_AI_INT_SETTER(SetParamMaxTokensPerMinute, max_tpm_, "ParamMaxTokensPerMinute", ORVIX_AI_NON_NEGATIVE)
ORVIX_AI_INT_SETTER(SetParamMaxRetries, max_retries_, "ParamMaxRetries", ORVIX_AI_NON_NEGATIVE)
#undef ORVIX_AI_PERCENT
#undef ORVIX_AI_NON_NEGATIVE
#undef ORVIX_AI_INT_SETTER
#undef ORVIX_AI_TEXT_SETTER

void TAIClient::SetAPIFormat(int value) {
    if (value == api_format_) return;
    // The format is checked before anything is logged or stored, so a refused value leaves the
    // current format working.
    if (TAIWireFormat::Of(value) == nullptr) throw Exception(aiclient::UnknownFormatText(value));
    LogConfig("APIFormat", IntToStr(api_format_), IntToStr(value));
    SelectAPIFormat(value);
}

void TAIClient::SetParamJSONMode(bool value) {
    if (value == json_mode_) return;
    LogConfig("ParamJSONMode", json_mode_ ? "True" : "False", value ? "True" : "False");
    json_mode_ = value;
}

void TAIClient::SetParamJSONSchema(const AnsiString& value) {
    // Empty text removes the schema. Any other text replaces it only at the end, after the checks,
    // so an exception leaves the previous schema in force.
    if (value.empty()) {
        json_schema_.clear();
        return;
    }
    AnsiString text = Trim(value);
    AnsiString parse_error;
    auto root = TlkJSON::ParseJson(text, kCodePageWin1250, parse_error);
    if (!root) throw Exception("ParamJSONSchema: nieprawidlowy JSON.");
    if (root->SelfType() != jsObject) throw Exception("ParamJSONSchema musi byc obiektem JSON.");
    // The cast relies on the jsObject check above and must stay after it.
    auto* object = static_cast<TlkJSONobject*>(root.get());
    TlkJSONbase* type = object->FieldByName(u"type");
    if (type == nullptr) throw Exception("ParamJSONSchema musi zawierac pole \"type\".");
    // JSON Schema also allows a list of types, such as ["string","null"]. A "type" that is not a
    // string gives empty text here, which skips both checks below, and the schema is stored.
    AnsiString type_text = type->SelfType() == jsString ? AnsiLowerCase(object->GetString("type")) : AnsiString();
    if (!type_text.empty() &&
        AnsiString("object|array|string|number|integer|boolean|null").find(type_text) == AnsiString::npos)
        throw Exception("ParamJSONSchema: niedozwolona wartosc \"type\": \"" + type_text + "\".");
    // Only object schemas go through the full validator; for the other types the checks above are
    // all.
    if (type_text == "object") {
        AnsiString errors;
        if (!TJSONSchema::ValidateSchema(text, errors))
            throw Exception("ParamJSONSchema: niepoprawny schemat.\r\n" + errors);
    }
    // Keeps the caller's own text, trimmed, rather than one written back from the parsed tree.
    json_schema_ = text;
}

void TAIClient::SetSystemPrompt(const AnsiString& value) {
    // The tool loop is exempt, so code that runs during a tool call can change the prompt in the
    // middle of a question.
    if (!in_tool_loop_) CheckBusy();
    if (value == system_prompt_) return;
    LogConfig("SystemPrompt", system_prompt_, value);
    system_prompt_ = value;
    system_prompt_changed_ = true;
}

void TAIClient::SetConversationMode(bool value) {
    if (value != conversation_mode_) {
        LogConfig("ConversationMode", conversation_mode_ ? "True" : "False", value ? "True" : "False");
        conversation_mode_ = value;
    }
    // Stands outside the comparison on purpose of effect: switching the mode off clears the
    // history even when it was already off, while switching it on keeps what is there.
    if (!value) history_.clear();
}

AnsiString TAIClient::ConversationName() const {
    if (!conversation_name_.empty()) return conversation_name_;
    // The default name is built on each call and never stored, so conversation_name_ stays empty
    // until a name is set. In this format "mm" is the month and "nn" the minutes.
    return "Konwersacja z " + FormatDateTime("yyyy.mm.dd hh:nn", chat_start_);
}

void TAIClient::SetConversationName(const AnsiString& value) {
    // The name is normalised before it is compared, so " abc " is no change when "ABC" is stored.
    // The cut at 250 counts bytes, which equal characters in Windows-1250.
    AnsiString name = Trim(AnsiUpperCase(value));
    if (name.size() > 250) name.resize(250);
    if (name == conversation_name_) return;
    LogConfig("ConversationName", conversation_name_, name);
    conversation_name_ = name;
    if (id_ai_chat_head_ > 0 && LogAICHAT()) {
        UpdateHeadText("DB_ChatUpdateConversationName",
                       "UPDATE AICHATHEAD SET NAZWA = :NAZWA WHERE ID = :ID AND NAZWA <> :NAZWA", "NAZWA", name);
        // UpdateHeadText logs its database errors instead of raising them, so the event is sent
        // whether or not the row was written.
        if (OnChatChanged) OnChatChanged(id_ai_chat_head_, conversation_name_);
    }
}

void TAIClient::UpdateHeadText(std::string_view operation, const char* sql, std::string_view param,
                               const AnsiString& value) {
    try {
        // Uses a separate transaction, so the change does not depend on the client's own one,
        // which the destructor rolls back. The SQL must contain both :ID and the parameter named
        // by param.
        IBInTransaction(database_, false, [&](db::Transaction& tr) {
            db::Statement q(*database_, tr, sql);
            q.ParamByName(param).SetString(value);
            q.ParamByName("ID").SetInteger(id_ai_chat_head_);
            q.ExecQuery();
        });
    } catch (const std::exception& e) {
        LogDbError(operation, e, nullptr);
    }
}

void TAIClient::SetChatDescription(const AnsiString& value) {
    if (value == chat_description_) return;
    // The text is kept in memory first, so it is available even when the chat is not stored or the
    // update fails.
    chat_description_ = value;
    // A chat that is not stored has no head to write to.
    if (id_ai_chat_head_ <= 0 || !LogAICHAT()) return;
    UpdateHeadText("DB_ChatUpdateConversationDesc",
                   "UPDATE AICHATHEAD SET OPIS = :OPIS WHERE ID = :ID AND OPIS <> :OPIS", "OPIS", value);
}

void TAIClient::SetIdAIKonf(int32_t value) {
    CheckBusy();
    if (value == id_ai_konf_) return;
    id_ai_konf_ = value;
    konf_id_changed_ = true;
    // An id of 0 or less is only remembered; the settings loaded before stay in use.
    if (value > 0) ConfigFromDB(value);
}

void TAIClient::SetArc(bool value) {
    // There is no test for an equal value, so each call on a stored chat writes the flag again.
    arc_ = value;
    if (id_ai_chat_head_ <= 0 || !LogAICHAT()) return;
    // Committed at once: the next question may never come, and the destructor rolls back.
    DB_ChatUpdateHead("DB_ChatUpdateArc", "UPDATE AICHATHEAD SET ARC = :ARC WHERE ID = :ID",
                      [&](db::Statement& q) { q.ParamByName("ARC").SetInteger(value ? 1 : 0); });
    try {
        // This commits the whole of the client's own transaction, including earlier statements
        // still waiting in it.
        CommitOwn();
    } catch (const std::exception& e) {
        LogDbError("DB_ChatUpdateArc", e, own_transaction_.get());
    }
}

// Out-of-range levels are moved to the nearest end, so 7 becomes AI_LOG_FULL and -1 becomes
// AI_LOG_OFF.
void TAIClient::SetLogLevel(int value) { log_level_ = std::clamp(value, 0, 3); }

void TAIClient::SetSelectedAnswerIndex(int value) {
    // An index outside the last answers is ignored without an error, and the current choice stays.
    if (value == selected_answer_index_ || value < 0 || value >= answer_count_) return;
    selected_answer_index_ = value;
    // The chosen variant replaces the text in the history, so the conversation continues from it.
    // The range check is needed because the history can be emptied while this index stays, as
    // SetConversationMode does.
    if (selected_history_index_ >= 0 && selected_history_index_ < static_cast<int>(history_.size()))
        history_[selected_history_index_].content = Answers(value);
}

AnsiString TAIClient::Answers(int index) const {
    // Answer and SelectedAnswer rely on this check to give empty text when the last question
    // brought no answer.
    if (index < 0 || index >= static_cast<int>(answers_.size())) return {};
    return answers_[index];
}

AnsiString TAIClient::ToolCallId(int index) const {
    // A bad index gives empty text, so a caller can read calls without checking the count first.
    return index >= 0 && index < ToolCallCount() ? tool_calls_[index].id : AnsiString();
}
AnsiString TAIClient::ToolCallName(int index) const {
    return index >= 0 && index < ToolCallCount() ? tool_calls_[index].name : AnsiString();
}
AnsiString TAIClient::ToolCallArguments(int index) const {
    return index >= 0 && index < ToolCallCount() ? tool_calls_[index].arguments : AnsiString();
}

// ---- attachments and custom values ----

void TAIClient::AddText(const AnsiString& text) {
    CheckBusy();
    queued_.push_back({AI_DATA_TEXT, {}, text, "text/plain"});
}

void TAIClient::AddHtml(const AnsiString& html) {
    CheckBusy();
    // HTML is queued as the text kind; only its MIME type tells it apart from AddText.
    queued_.push_back({AI_DATA_TEXT, {}, html, "text/html"});
}

void TAIClient::AddImage(const AnsiString& file_path) {
    CheckBusy();
    std::string bytes;
    // The file is read before anything is queued, so a failure leaves the queue as it was.
    if (!ReadWholeFileAnsiPath(file_path, bytes)) throw Exception("Nie mozna otworzyc pliku obrazu: " + file_path);
    queued_.push_back({AI_DATA_IMAGE, FileNameOnly(file_path), Base64Encode(bytes), MimeTypeOfFile(file_path)});
}

void TAIClient::AddImageBase64(const AnsiString& base64, const AnsiString& mime_type) {
    CheckBusy();
    if (base64.empty()) throw Exception("AddImageBase64: pusty base64.");
    queued_.push_back({AI_DATA_IMAGE, {}, base64, mime_type});
}

void TAIClient::AddFile(const AnsiString& file_path) {
    CheckBusy();
    std::string bytes;
    if (!ReadWholeFileAnsiPath(file_path, bytes)) throw Exception("Nie mozna otworzyc pliku: " + file_path);
    AnsiString mime = MimeTypeOfFile(file_path);
    AnsiString data;
    // Text files are queued readable and rebuilt from their lines, the rest as Base64. A .csv file
    // is "text/csv" and stays text, but a .json file is "application/json" and is encoded.
    if (mime.rfind("text/", 0) == 0) {
        TStringList lines;
        lines.SetText(bytes);
        data = lines.Text();
    } else {
        data = Base64Encode(bytes);
    }
    queued_.push_back({AI_DATA_FILE, FileNameOnly(file_path), data, mime});
}

void TAIClient::AddUrl(const AnsiString& url) {
    CheckBusy();
    // Only the address is queued; nothing is fetched here.
    queued_.push_back({AI_DATA_URL, {}, url, {}});
}

void TAIClient::ClearData() {
    CheckBusy();
    queued_.clear();
}

void TAIClient::AddCustomHTTPHeader(const AnsiString& name, const AnsiString& value) {
    CheckBusy();
    custom_headers_.SetValue(name, value);
}
void TAIClient::AddCustomJSONValue(const AnsiString& name, const AnsiString& value) {
    CheckBusy();
    custom_json_.SetValue(name, value);
}
void TAIClient::ClearCustomHTTPHeaders() {
    CheckBusy();
    custom_headers_.Clear();
}
void TAIClient::ClearCustomJSONValues() {
    CheckBusy();
    custom_json_.Clear();
}

// Codes are compared without regard to case. A second definition replaces the first in place,
// keeping its position in the list, and raises nothing.
void TAIClient::AddToolDef(const TAIToolDef& def) {
    for (auto& existing : tool_defs_)
        if (SameText(existing.code, def.code)) {
            existing = def;
            return;
        }
    tool_defs_.push_back(def);
}

int32_t TAIClient::RegistrationValueOf(const AnsiString& code) const {
    for (const auto& def : tool_defs_)
        if (SameText(def.code, code)) return def.registration_value;
    // The same -1 is the default of a definition that has no registration, so callers cannot tell
    // that case from an unknown code.
    return -1;
}

// Resets the answers and the error but leaves the response time and token counts, which NewChat
// clears itself.
void TAIClient::ClearLastResults() {
    answers_.clear();
    answer_count_ = 0;
    selected_answer_index_ = 0;
    // With -1 here, choosing another answer cannot rewrite a history item that belongs to an
    // earlier question.
    selected_history_index_ = -1;
    reasoning_.clear();
    finish_reason_.clear();
    finish_reason_code_ = 0;
    error_.clear();
    error_code_ = 0;
}

// Forgets the conversation but keeps the setup: the provider settings, tool definitions, custom
// values and total token counts stay.
void TAIClient::NewChat() {
    CheckBusy();
    history_.clear();
    executor_->ClearConfirmations();
    queued_.clear();
    system_prompt_.clear();
    // The name and description are cleared directly because id_ai_chat_head_ still points at the
    // old chat, and SetConversationName or SetChatDescription would write the empty text into its
    // stored head.
    conversation_name_.clear();
    chat_description_.clear();
    Question.clear();
    chat_start_ = clock_->Now();
    ClearLastResults();
    response_time_ms_ = 0;
    last_prompt_tokens_ = 0;
    last_completion_tokens_ = 0;
    last_log_id_ = -1;
    // With no head id, later changes of name, description or archive flag no longer reach the
    // previous chat's row.
    id_ai_chat_head_ = 0;
    last_lp_ = 0;
    arc_ = false;
    tool_calls_.clear();
    tool_iterations_used_ = 0;
    tool_limit_reached_ = false;
    system_prompt_changed_ = false;
    konf_id_changed_ = false;
    start_sequence_done_ = false;
}

// The text and the code are set together so that they always describe the same failure; code 0
// means success.
void TAIClient::SetError(const AnsiString& text, int code) {
    error_ = text;
    error_code_ = code;
}

}  // namespace orvix
