// The client of the language-model services: a script or a task creates one, configures it (a
// provider preset, its properties or a stored AIKONF row), queues attachments and asks questions.
// It keeps the conversation, speaks three wire formats over HTTP(S), stores requests and chats in
// the CRM database of its thread and writes a daily log file. Texts are Windows-1250.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/AIToolExecutor.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace orvix {

inline constexpr int AI_FORMAT_OPENAI = 0;
inline constexpr int AI_FORMAT_ANTHROPIC = 1;
inline constexpr int AI_FORMAT_GEMINI = 2;

inline constexpr int AI_REASONINGEFFORT_NONE = 0;
inline constexpr int AI_REASONINGEFFORT_DISABLED = 1;
inline constexpr int AI_REASONINGEFFORT_LOW = 2;
inline constexpr int AI_REASONINGEFFORT_MEDIUM = 3;
inline constexpr int AI_REASONINGEFFORT_HIGH = 4;

inline constexpr int AI_LOG_OFF = 0;
inline constexpr int AI_LOG_ERRORS = 1;
inline constexpr int AI_LOG_HEADERS = 2;
inline constexpr int AI_LOG_FULL = 3;

inline constexpr int AI_FINISH_REASON_UNKNOWN = 0;
inline constexpr int AI_FINISH_REASON_STOP = 1;
inline constexpr int AI_FINISH_REASON_LENGTH = 2;
inline constexpr int AI_FINISH_REASON_CONTENT_FILTER = 3;
inline constexpr int AI_FINISH_REASON_TOOL_CALLS = 4;

inline constexpr int AI_DATA_TEXT = 0;
inline constexpr int AI_DATA_IMAGE = 1;
inline constexpr int AI_DATA_FILE = 2;
inline constexpr int AI_DATA_URL = 3;
inline constexpr int AI_DATA_TOOL_CALL = 4;
inline constexpr int AI_DATA_TOOL_RESULT = 5;

inline constexpr int AI_ERROR_OK = 0;
inline constexpr int AI_ERROR_EXCEPTION = 1;
inline constexpr int AI_ERROR_TIMEOUT = 2;
inline constexpr int AI_ERROR_HTTP = 3;
inline constexpr int AI_ERROR_PARSE = 4;
inline constexpr int AI_ERROR_RATE_LIMIT = 5;
inline constexpr int AI_ERROR_AUTH = 6;
inline constexpr int AI_ERROR_NO_CONNECT = 7;
inline constexpr int AI_ERROR_TOKEN_LIMIT = 8;
inline constexpr int AI_ERROR_CONFIG = 9;
inline constexpr int AI_ERROR_TOOL_INCOMPLETE = 10;
inline constexpr int AI_ERROR_ABORTED = 11;
inline constexpr int AI_ERROR_PERMISSION = 12;

struct TAIDataItem {
    int kind = AI_DATA_TEXT;
    AnsiString name;
    AnsiString data;
    AnsiString mime_type;
};

struct TAIHistItem {
    AnsiString role;
    int kind = AI_DATA_TEXT;
    AnsiString content;
    AnsiString tool_call_id;
    AnsiString tool_name;
    bool is_error = false;
    AnsiString mime_type;
    int32_t response_time_ms = 0;
    int32_t finish_reason_code = 0;
    int32_t prompt_tokens = 0;
    int32_t completion_tokens = 0;
    std::vector<TAIDataItem> attachments;
    int32_t log_id = -1;
    int32_t registration_value = -1;
};

struct TAIToolDef {
    AnsiString code;
    AnsiString display_name;
    AnsiString description;
    AnsiString schema;
    bool requires_operator_context = false;
    bool requires_work_dir = false;
    bool requires_ui = false;
    int32_t risk_level = 0;
    int32_t registration_value = -1;
};

struct TAIToolCallInfo {
    AnsiString id;
    AnsiString name;
    AnsiString arguments;
    bool answered = false;
};

// The MIME type of a file by its lower-cased extension.
AnsiString MimeTypeOfFile(std::string_view file_name);
// The URL with the value of every "key=" query item replaced by "***".
AnsiString MaskUrlKey(std::string_view url);

// Worker.ini [AI] HTTP_BODY_LIMIT (bytes here): the largest answer of a model service kept in
// memory; a longer one ends its request with an error. Set for the process at its start.
constexpr int64_t kDefaultAIHttpBodyLimit = int64_t{64} * 1024 * 1024;
// Reading an answer as JSON takes at most this many times the limit: an answer's bytes do not bound
// the values they make ("[0,0,...]" takes twenty times its size), so the reading stops there with
// an error.
constexpr int64_t kAIAnswerMemoryFactor = 3;
void SetAIHttpBodyLimit(int64_t bytes);
int64_t GetAIHttpBodyLimit();
// Takes it from the service's configuration whenever it is read (called at the program's start).
void RegisterAIClientSettings();

using TAIAILogReadyEvent = std::function<void(int32_t log_id, const AnsiString& request)>;
using TAIChatChangedEvent = std::function<void(int32_t chat_id, const AnsiString& name)>;
using TAIToolObserveBeginEvent =
    std::function<void(const AnsiString& call_id, const AnsiString& tool_name, const AnsiString& arguments,
                       int32_t response_time_ms, int32_t prompt_tokens, int32_t completion_tokens, int iteration)>;
using TAIToolObserveEndEvent =
    std::function<void(const AnsiString& call_id, const AnsiString& tool_name, const AnsiString& result, bool is_error,
                       const AnsiString& mime_type, int32_t execution_time_ms, int iteration)>;
using TAIToolTurnEvent = std::function<void(const AnsiString& response, int32_t response_time_ms, int32_t prompt_tokens,
                                            int32_t completion_tokens, int finish_reason_code, int iteration)>;
using TAIToolContinuationSendEvent = std::function<void(int iteration)>;
using TAIStartPromptEvent = std::function<void(const AnsiString& text)>;
using TAIToolsRegisteredEvent = std::function<void(const AnsiString& codes)>;
// Confirmation of one of the client's own tool definitions: (code, display name, arguments JSON).
using TAIToolDefConfirmHook =
    std::function<bool(const AnsiString& code, const AnsiString& display_name, const AnsiString& arguments)>;

// The presets' default addresses; the script declarations of the presets show the same texts.
inline constexpr std::string_view kAIPresetUrlOpenAI = "https://api.openai.com/v1/chat/completions";
inline constexpr std::string_view kAIPresetUrlAnthropic = "https://api.anthropic.com/v1/messages";
inline constexpr std::string_view kAIPresetUrlGemini = "https://generativelanguage.googleapis.com/v1beta";
inline constexpr std::string_view kAIPresetUrlGroq = "https://api.groq.com/openai/v1/chat/completions";
inline constexpr std::string_view kAIPresetUrlOllama = "http://localhost:11434/v1/chat/completions";
inline constexpr std::string_view kAIPresetUrlLMStudio = "http://localhost:1234/v1/chat/completions";

class TAIClient;
class TAIWireFormat;
struct TAIWireEndpoint;

inline constexpr uint8_t AI_TOOLMODE_NONE = 0;
inline constexpr uint8_t AI_TOOLMODE_REGISTER = 1;
inline constexpr uint8_t AI_TOOLMODE_CALL = 2;

// One tool call handed to a host: the host writes Result, MimeType and IsError, and leaves
// Handled True to answer the call itself.
struct TAIToolCallContext {
    AnsiString ToolCallId;
    AnsiString ToolName;
    AnsiString ArgumentsJSON;
    AnsiString SchemaJSON;
    AnsiString Result;
    AnsiString MimeType;
    bool IsError = false;
    bool Handled = true;
};

// Tools a host adds through a context; bound to a client, each new code is also defined there.
class TAIToolRegisterContext {
public:
    void Bind(TAIClient* client, int32_t registration_value) {
        client_ = client;
        registration_value_ = registration_value;
    }
    void AddTool(const AnsiString& code, const AnsiString& name, const AnsiString& description,
                 const AnsiString& schema_json, bool requires_operator_context = true, bool requires_work_dir = false,
                 bool requires_ui = true, int32_t risk_level = 3);
    int Count() const { return static_cast<int>(codes.size()); }

    std::vector<AnsiString> names, codes, descriptions, schemas;
    std::vector<bool> requires_operator_context, requires_work_dir, requires_ui;
    std::vector<int32_t> risk_levels;

private:
    TAIClient* client_ = nullptr;
    int32_t registration_value_ = -1;
};

class TAIToolContext {
public:
    uint8_t Mode = AI_TOOLMODE_NONE;
    int32_t IdOperatora = -1;
    int32_t IdAIKonf = -1;
    AnsiString WorkDir;
    TAIToolRegisterContext RegisterContext;
    TAIToolCallContext CallContext;
    void CreateErrorResponse(const AnsiString& message) {
        CallContext.IsError = true;
        CallContext.Result = message;
    }
};

// The host's answer to one tool call (the script layer binds a script procedure here).
using TAIToolCallEvent = std::function<void(TAIToolContext& context)>;
// A printout host's answer to a call of a tool it registered (registration value above 0), asked
// when no OnToolCall is assigned; false answers the call with the error text.
using TAIWydrukToolCallHook =
    std::function<bool(int32_t registration_value, TAIToolContext& context, AnsiString& error)>;

class TAIClient {
public:
    // Takes the calling thread's registered database (none: nothing is stored).
    explicit TAIClient(int32_t id_operatora, std::shared_ptr<TClock> clock = DefaultClock());
    // Never raises; destroying a client from inside its own question is a caller's bug that Close reports.
    ~TAIClient();
    // The checked release: raises while a question runs, else ends the client's own transaction.
    void Close();
    TAIClient(const TAIClient&) = delete;
    TAIClient& operator=(const TAIClient&) = delete;

    // Provider presets.
    void ConfigOpenAI(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url = {},
                      int timeout_sec = 60, int max_input_tokens = 0, int api_format = AI_FORMAT_OPENAI);
    void ConfigAnthropic(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url = {},
                         int timeout_sec = 60, int max_input_tokens = 0, int api_format = AI_FORMAT_ANTHROPIC);
    void ConfigGemini(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url = {},
                      int timeout_sec = 60, int max_input_tokens = 0, int api_format = AI_FORMAT_GEMINI);
    void ConfigGroq(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url = {},
                    int timeout_sec = 30, int max_input_tokens = 0, int api_format = AI_FORMAT_OPENAI);
    void ConfigOllama(const AnsiString& model, const AnsiString& base_url = {}, int timeout_sec = 120,
                      int max_input_tokens = 0, int api_format = AI_FORMAT_OPENAI);
    void ConfigLMStudio(const AnsiString& model, const AnsiString& base_url = {}, int timeout_sec = 120,
                        int max_input_tokens = 0, int api_format = AI_FORMAT_OPENAI);
    void ConfigCustom(const AnsiString& api_key, const AnsiString& model, const AnsiString& base_url,
                      int timeout_sec = 60, int max_input_tokens = 0, int api_format = AI_FORMAT_OPENAI);
    // Loads an AIKONF row; false without a database, for an id of 0 or less, a missing row or an error.
    bool ConfigFromDB(int32_t id);

    // Properties.
    const AnsiString& APIKey() const { return api_key_; }
    void SetAPIKey(const AnsiString& value);
    const AnsiString& Model() const { return model_; }
    void SetModel(const AnsiString& value);
    const AnsiString& BaseURL() const { return base_url_; }
    void SetBaseURL(const AnsiString& value);
    int APIFormat() const { return api_format_; }
    void SetAPIFormat(int value);
    int TimeoutSec() const { return timeout_sec_; }
    void SetTimeoutSec(int value);
    int MaxInputTokens() const { return max_input_tokens_; }
    void SetMaxInputTokens(int value);
    int ParamTemperature() const { return temperature_; }
    void SetParamTemperature(int value);
    int ParamMaxOutputTokens() const { return max_output_tokens_; }
    void SetParamMaxOutputTokens(int value);
    int ParamTopP() const { return top_p_; }
    void SetParamTopP(int value);
    int ParamFrequencyPenalty() const { return frequency_penalty_; }
    void SetParamFrequencyPenalty(int value);
    int ParamPresencePenalty() const { return presence_penalty_; }
    void SetParamPresencePenalty(int value);
    int ParamSeed() const { return seed_; }
    void SetParamSeed(int value);
    int ParamReasoningEffort() const { return reasoning_effort_; }
    void SetParamReasoningEffort(int value);
    int ParamN() const { return n_; }
    void SetParamN(int value);
    bool ParamJSONMode() const { return json_mode_; }
    void SetParamJSONMode(bool value);
    const AnsiString& ParamJSONSchema() const { return json_schema_; }
    void SetParamJSONSchema(const AnsiString& value);
    int ParamMaxRequestsPerMinute() const { return max_rpm_; }
    void SetParamMaxRequestsPerMinute(int value);
    int ParamMaxTokensPerMinute() const { return max_tpm_; }
    void SetParamMaxTokensPerMinute(int value);
    int ParamMaxRetries() const { return max_retries_; }
    void SetParamMaxRetries(int value);
    const AnsiString& SystemPrompt() const { return system_prompt_; }
    void SetSystemPrompt(const AnsiString& value);
    bool ConversationMode() const { return conversation_mode_; }
    void SetConversationMode(bool value);
    AnsiString ConversationName() const;
    void SetConversationName(const AnsiString& value);
    int HistoryLimit() const { return history_limit_; }
    void SetHistoryLimit(int value);
    int MaxToolIterations() const { return max_tool_iterations_; }
    void SetMaxToolIterations(int value);
    const AnsiString& WorkDir() const { return work_dir_; }
    void SetWorkDir(const AnsiString& value);
    AnsiString Question;
    int32_t IdAIKonf() const { return id_ai_konf_; }
    void SetIdAIKonf(int32_t value);
    int32_t IdAIChatHead() const { return id_ai_chat_head_; }
    // A value above 0 loads that stored chat (HistoryLoad).
    void SetIdAIChatHead(int32_t value);
    // Continues a stored chat: its head values, messages and token totals; true when anything loaded.
    bool HistoryLoad(int32_t chat_id);
    bool Arc() const { return arc_; }
    void SetArc(bool value);
    int32_t IdOperatora() const { return id_operatora_; }
    void SetIdOperatora(int32_t value);
    bool UseMem = true;
    bool HasUI = false;
    int32_t AutoApproveMaxLevel = 0;
    int32_t HardMaxLevel = 0;
    AnsiString LogDirectory;
    bool LogAILOG() const { return log_ailog_ && database_ != nullptr; }
    void SetLogAILOG(bool value) { log_ailog_ = value; }
    bool LogAICHAT() const { return log_aichat_ && database_ != nullptr; }
    void SetLogAICHAT(bool value) { log_aichat_ = value; }
    int LogLevel() const { return log_level_; }
    void SetLogLevel(int value);
    const AnsiString& LogFileName() const { return log_file_name_; }
    // The CA certificates that verify the services' TLS peers; empty: the system's.
    AnsiString TlsCaFile;

    // Results of the last question.
    AnsiString Answer() const { return Answers(0); }
    AnsiString Answers(int index) const;
    int AnswerCount() const { return answer_count_; }
    int SelectedAnswerIndex() const { return selected_answer_index_; }
    void SetSelectedAnswerIndex(int value);
    AnsiString SelectedAnswer() const { return Answers(selected_answer_index_); }
    const AnsiString& Reasoning() const { return reasoning_; }
    const AnsiString& FinishReason() const { return finish_reason_; }
    int FinishReasonCode() const { return finish_reason_code_; }
    const AnsiString& Error() const { return error_; }
    int ErrorCode() const { return error_code_; }
    int32_t ResponseTimeMs() const { return response_time_ms_; }
    int32_t LastPromptTokens() const { return last_prompt_tokens_; }
    int32_t LastCompletionTokens() const { return last_completion_tokens_; }
    int64_t TotalPromptTokens() const { return total_prompt_tokens_; }
    int64_t TotalCompletionTokens() const { return total_completion_tokens_; }
    int ToolCallCount() const { return static_cast<int>(tool_calls_.size()); }
    AnsiString ToolCallId(int index) const;
    AnsiString ToolCallName(int index) const;
    AnsiString ToolCallArguments(int index) const;
    bool Busy() const { return busy_; }

    // Attachments of the next question.
    void AddText(const AnsiString& text);
    void AddHtml(const AnsiString& html);
    void AddImage(const AnsiString& file_path);
    void AddImageBase64(const AnsiString& base64, const AnsiString& mime_type);
    void AddFile(const AnsiString& file_path);
    void AddUrl(const AnsiString& url);
    void ClearData();
    const std::vector<TAIDataItem>& QueuedData() const { return queued_; }

    void AddCustomHTTPHeader(const AnsiString& name, const AnsiString& value);
    void AddCustomJSONValue(const AnsiString& name, const AnsiString& value);
    void ClearCustomHTTPHeaders();
    void ClearCustomJSONValues();

    // The tools declared to the model.
    void AddToolDef(const TAIToolDef& def);
    // A tool definition of the client, with the script defaults; raises for a blank code or a code
    // already defined. Busy check except inside the tool loop.
    void RegisterTool(const AnsiString& code, const AnsiString& description, const AnsiString& schema_json,
                      const AnsiString& display_name = {}, bool requires_operator_context = true,
                      bool requires_work_dir = false, bool requires_ui = true, int32_t risk_level = 3,
                      int32_t registration_value = -1);
    void UnregisterTool(const AnsiString& code);
    void ClearTools();
    int ToolCount() const { return static_cast<int>(tool_defs_.size()); }
    // A new register context bound to this client (the previous one is freed); owned by the client.
    TAIToolContext* ToolContext(int32_t registration_value = -1);
    // The built-in tools of the registry for this client's context; raises without a loaded
    // configuration and when the program installed no tools (ai/AISystemTools.h).
    void RegisterDefSystemTools();
    // Answers a pending call; false when the id is not pending or already answered.
    bool AddToolResult(const AnsiString& call_id, const AnsiString& result, bool is_error = false,
                       int32_t execution_ms = 0);
    bool AddToolResultImage(const AnsiString& call_id, const AnsiString& base64, const AnsiString& mime_type,
                            int32_t execution_ms = 0);
    int ToolIterationsUsed() const { return tool_iterations_used_; }
    bool ToolLimitReached() const { return tool_limit_reached_; }
    const std::vector<TAIToolDef>& ToolDefs() const { return tool_defs_; }
    TAIToolExecutor& Executor() { return *executor_; }

    void NewChat();
    std::vector<TAIHistItem>& History() { return history_; }
    const std::vector<TAIHistItem>& History() const { return history_; }

    // System prompt sections, variables and the start sequence.
    void SetContextDescription(const AnsiString& text) { context_description_ = text; }
    void SetRecordContext(int32_t table_id, int32_t record_id);
    void SetVariable(const AnsiString& name, const AnsiString& value);
    AnsiString AssembleSystemPrompt();

    // One question; true when ErrorCode is 0. Raises only while Busy.
    bool Ask(const AnsiString& question = {}, const AnsiString& system_prompt = {});

    // The request body of the configured format for the current state (what Ask would send).
    AnsiString BuildRequestBody(const AnsiString& question, bool is_question, const AnsiString& system_prompt);
    // Reads a response body of the configured format into the last-question results; raises the
    // readers' texts.
    void ReadResponse(const std::string& utf8_body);
    // Usage of a response object into the token fields.
    void ReadUsage(const std::string& utf8_body);

    // The model list of the service: comma text, empty with Error set on failure.
    AnsiString GetModelList();
    // One model's details; false (outputs empty) when the service cannot tell.
    bool GetModelInfo(const AnsiString& model_id, AnsiString& display_name, AnsiString& owner, int64_t& input_limit,
                      int64_t& output_limit);
    const AnsiString& ChatDescription() const { return chat_description_; }
    // Stored at once in the chat head when the chat is stored.
    void SetChatDescription(const AnsiString& value);

    // Stops a running request or wait (from another thread); cleared by every Ask.
    void Abort() { abort_.store(true); }
    // The stop flag of the calling task: while it is set, requests and waits end as aborted.
    void SetStopFlag(const std::atomic<bool>* flag) { stop_flag_ = flag; }
    // Waits go through this (milliseconds); tests give one that moves a fake clock.
    std::function<void(uint32_t)> SleepHook;
    // The calling task's time limit on the client's clock (0: none): no server-requested wait
    // runs past it.
    TDateTime Deadline = 0;

    // Events for hosting code; an unassigned one is skipped.
    TAIToolConfirmEvent OnConfirmTool;
    TAIToolCallEvent OnToolCall;
    TAIToolObserveBeginEvent OnToolCallBegin;
    TAIToolObserveEndEvent OnToolCallEnd;
    TAIToolTurnEvent OnToolTurn;
    TAIToolContinuationSendEvent OnToolContinuationSend;
    TAIStartPromptEvent OnStartPromptSent;
    TAIToolsRegisteredEvent OnToolsRegistered;
    TAIAILogReadyEvent OnAILogReady;
    TAIChatChangedEvent OnChatChanged;
    // Only a hosting program assigns these; nothing in this service does.
    TAIToolDefConfirmHook ConfirmToolDefHook;
    TAIWydrukToolCallHook OnWydrukToolCall;

    // Storage (used by Ask; public for the chat tools).
    int32_t DB_LogRequest(const AnsiString& url, const std::string& utf8_body, int32_t chat_id, int32_t konf_id);
    void DB_LogResponse(int32_t log_id, const std::string& response, int32_t finish_reason, int32_t response_ms,
                        int32_t completion_tokens, int32_t prompt_tokens);
    void DB_LogError(int32_t log_id, const AnsiString& error, int32_t response_ms, int32_t error_code);
    int32_t DB_ChatCreateHead();
    void DB_ChatSaveMessage(int32_t log_id, int32_t registration_value, TDateTime time, bool is_error,
                            int32_t completion_tokens, int32_t prompt_tokens, int32_t finish_reason,
                            int32_t response_ms, int32_t lp, const AnsiString& mime_type, const AnsiString& file_name,
                            const AnsiString& content, int kind, const AnsiString& role);
    void DB_ChatTouch();
    // An update of the stored chat head in the client's own transaction (when chats are stored).
    void DB_ChatUpdateHead(std::string_view operation, const char* sql,
                           const std::function<void(db::Statement&)>& bind);
    AnsiString DB_LoadMemoryText();
    // The database server's time estimated from the local clock.
    TDateTime ServerNow();
    // Appends a text (Windows-1250) to the log file, opening it first when needed.
    void LogWrite(const AnsiString& text);
    void LogEnsureOpen();

private:
    void CheckBusy() const;
    // The executor's gates follow the client's operator, configuration, work folder and levels.
    void ApplyCallerContext();
    bool Aborted() const;
    void AbortableSleep(int64_t ms);
    void LogConfig(std::string_view property, std::string_view old_value, std::string_view new_value);
    // One statement in the client's own transaction; a failure is logged and rolls it back.
    void ExecOwn(std::string_view operation, const char* sql, const std::function<void(db::Statement&)>& bind);
    // A text column of the stored chat head, in a short transaction of its own.
    void UpdateHeadText(std::string_view operation, const char* sql, std::string_view param, const AnsiString& value);
    void LogDbError(std::string_view operation, const std::exception& e, db::Transaction* own_or_short);
    AnsiString TimeText();
    db::Transaction& OwnTransaction();
    void CommitOwn();
    void RollbackOwn();
    void ClearLastResults();
    void ApplyOperator();
    // One question or tool continuation, run phase by phase by a Cycle (AIClientAsk.cpp).
    class Cycle;
    bool RequestCycle(const AnsiString& question, const AnsiString& system_prompt, bool is_question);
    // The format value as stored, and the wire format it names (none for a value outside the three).
    void SelectAPIFormat(int value);
    // The wire format of APIFormat; raises for a value outside the known formats.
    const TAIWireFormat& Wire() const;
    TAIWireEndpoint Endpoint() const;
    void SetError(const AnsiString& text, int code);
    bool ApplyVariables();
    int RunStartSequence();
    int32_t RegistrationValueOf(const AnsiString& code) const;
    // The tool loop after a question whose answer asks for tools; false on abort or unanswered calls.
    bool RunToolLoop();
    void RunToolCall(size_t index, bool first_of_pass);
    bool AnswerCall(const AnsiString& call_id, const AnsiString& content, bool is_error, const AnsiString& mime_type,
                    int32_t execution_ms);
    // Defines the executor's tools among the codes that the client does not define yet.
    void DeclareExecutorTools(const std::vector<AnsiString>& codes);
    // After a successful call: the tools an ai_load_tools result unlocks and the tools of the
    // called tool's domain.
    void DeclareUnlockedTools(const AnsiString& name, const AnsiString& result);
    const TAIToolDef* FindToolDef(const AnsiString& code) const;
    void ToolLoopError(const AnsiString& text, int code);

    // Transport; the key goes as the client's wire format carries it.
    std::string HttpRequest(const std::string& url, const std::string* body, bool retries);
    uint32_t Tick() const { return static_cast<uint32_t>(clock_->TickCount()); }
    int WaitForSendSlot(int64_t reserved_tokens);
    void SettleSlot(int index, int64_t tokens);

    std::shared_ptr<TClock> clock_;
    db::Database* database_ = nullptr;
    std::unique_ptr<db::Transaction> own_transaction_;
    std::unique_ptr<TAIToolExecutor> executor_;

    AnsiString api_key_, model_, base_url_;
    int api_format_ = AI_FORMAT_OPENAI;
    const TAIWireFormat* wire_ = nullptr;
    int timeout_sec_ = 60;
    int max_input_tokens_ = 0;
    TStringList custom_headers_;
    TStringList custom_json_;
    int temperature_ = -1, max_output_tokens_ = 0, top_p_ = -1, frequency_penalty_ = -1, presence_penalty_ = -1;
    int seed_ = -1, reasoning_effort_ = 0, n_ = 1;
    bool json_mode_ = false;
    AnsiString json_schema_;
    int max_rpm_ = 0, max_tpm_ = 0, max_retries_ = 3;
    struct WindowEntry {
        uint32_t tick;
        int64_t tokens;
    };
    std::vector<WindowEntry> window_;
    uint32_t last_send_tick_ = 0;
    bool sent_before_ = false;

    AnsiString system_prompt_;
    bool conversation_mode_ = true;
    AnsiString conversation_name_;
    AnsiString chat_description_;
    TDateTime chat_start_ = 0;
    int history_limit_ = 50;
    std::vector<TAIHistItem> history_;
    std::vector<TAIDataItem> queued_;
    bool system_prompt_changed_ = false;
    bool konf_id_changed_ = false;
    bool start_sequence_done_ = false;
    int start_sequence_index_ = -1;

    std::vector<TAIToolDef> tool_defs_;
    std::vector<TAIToolCallInfo> tool_calls_;
    int max_tool_iterations_ = 10;
    int tool_iterations_used_ = 0;
    bool tool_limit_reached_ = false;
    bool in_tool_loop_ = false;
    std::unique_ptr<TAIToolContext> tool_context_;
    AnsiString work_dir_;

    int32_t id_operatora_ = 0;
    int32_t id_ai_konf_ = -1;
    int32_t id_ai_chat_head_ = 0;
    int32_t last_log_id_ = -1;
    int32_t last_lp_ = 0;
    bool arc_ = false;
    int32_t required_right_ = -1;
    AnsiString def_system_tools_, start_prompt_, start_tools_;
    int32_t record_table_id_ = 0, record_id_ = 0;
    AnsiString context_description_;
    TStringList variables_;
    bool variables_applied_ = false;
    bool log_aichat_ = true;
    bool log_ailog_ = true;
    int64_t clock_offset_ms_ = 0;
    bool clock_measured_ = false;

    std::vector<AnsiString> answers_;
    int answer_count_ = 0;
    int selected_answer_index_ = 0;
    int selected_history_index_ = -1;
    AnsiString reasoning_, finish_reason_;
    int finish_reason_code_ = 0;
    AnsiString error_;
    int error_code_ = 0;
    int32_t response_time_ms_ = 0;
    int32_t last_prompt_tokens_ = 0, last_completion_tokens_ = 0;
    int64_t total_prompt_tokens_ = 0, total_completion_tokens_ = 0;

    bool busy_ = false;
    std::atomic<bool> abort_{false};
    const std::atomic<bool>* stop_flag_ = nullptr;
    int log_level_ = 0;
    AnsiString log_file_name_;
};

}  // namespace orvix
