// The client's tool definitions, the host contexts, the answers to tool calls and the tool loop
// that runs after a question whose answer asks for tools.
#include <algorithm>
#include <filesystem>

#include "ai/AIClient.h"
#include "ai/AISystemTools.h"
#include "json/JSONSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

// The domain of a tool name: the text before the first "_", only when "_" is not the first
// character; empty otherwise.
AnsiString DomainOf(std::string_view name) {
    size_t underscore = name.find('_');
    if (underscore == std::string_view::npos || underscore == 0) return {};
    return AnsiString(name.substr(0, underscore));
}

bool ExistingDirectory(const AnsiString& path);

// A JSON text written indented for the log, or the text itself when it does not read.
AnsiString Formatted(const AnsiString& text) {
    auto parsed = ParseAnsiJson(text);
    return parsed ? Utf8ToWin1250(TlkJSON::AsFormattedString(parsed.get())) : text;
}

// Whether a schema holds, at any depth, "additionalProperties": false.
bool ForbidsAdditional(const TlkJSONbase* value) {
    if (value == nullptr) return false;
    if (value->SelfType() == jsObject) {
        auto* object = static_cast<const TlkJSONobject*>(value);
        for (int i = 0; i < object->Count(); ++i) {
            const TlkJSONbase* member = object->FieldByIndex(i);
            if (object->NameOf(i) == u"additionalProperties" && member != nullptr && member->SelfType() == jsBoolean &&
                !static_cast<const TlkJSONboolean*>(member)->Value())
                return true;
            if (ForbidsAdditional(member)) return true;
        }
    } else if (value->SelfType() == jsList) {
        for (int i = 0; i < value->Count(); ++i)
            if (ForbidsAdditional(value->Child(i))) return true;
    }
    return false;
}

// The member "result"."<name>" of a tool's result text.
const TlkJSONbase* ResultMember(const TlkJSONbase* root, std::u16string_view name) {
    if (root == nullptr || root->SelfType() != jsObject) return nullptr;
    const TlkJSONbase* result = static_cast<const TlkJSONobject*>(root)->FieldByName(u"result");
    if (result == nullptr || result->SelfType() != jsObject) return nullptr;
    return static_cast<const TlkJSONobject*>(result)->FieldByName(name);
}

AnsiString TextOf(const TlkJSONbase* value) {
    if (value == nullptr || value->SelfType() != jsString) return {};
    return WideToWin1250(static_cast<const TlkJSONstring*>(value)->Value());
}

}  // namespace

// ---- definitions ----

void TAIToolRegisterContext::AddTool(const AnsiString& code, const AnsiString& name, const AnsiString& description,
                                     const AnsiString& schema_json, bool requires_operator_context,
                                     bool requires_work_dir, bool requires_ui, int32_t risk_level) {
    codes.push_back(code);
    names.push_back(name);
    descriptions.push_back(description);
    schemas.push_back(schema_json);
    this->requires_operator_context.push_back(requires_operator_context);
    this->requires_work_dir.push_back(requires_work_dir);
    this->requires_ui.push_back(requires_ui);
    risk_levels.push_back(risk_level);
    if (client_ != nullptr &&
        client_->ToolDefs().end() == std::find_if(client_->ToolDefs().begin(), client_->ToolDefs().end(),
                                                  [&](const TAIToolDef& d) { return d.code == code; }))
        client_->RegisterTool(code, description, schema_json, name, requires_operator_context, requires_work_dir,
                              requires_ui, risk_level, registration_value_);
}

const TAIToolDef* TAIClient::FindToolDef(const AnsiString& code) const {
    for (const auto& def : tool_defs_)
        if (def.code == code) return &def;
    return nullptr;
}

void TAIClient::RegisterTool(const AnsiString& code, const AnsiString& description, const AnsiString& schema_json,
                             const AnsiString& display_name, bool requires_operator_context, bool requires_work_dir,
                             bool requires_ui, int32_t risk_level, int32_t registration_value) {
    if (!in_tool_loop_) CheckBusy();
    if (IsBlank(code)) throw Exception("RegisterTool: nazwa narzedzia nie moze byc pusta.");
    if (FindToolDef(code) != nullptr)
        throw Exception("RegisterTool: narzedzie \"" + code + "\" jest juz zarejestrowane.");
    TAIToolDef def;
    def.code = code;
    def.display_name = display_name;
    def.description = description;
    def.schema = schema_json;
    def.requires_operator_context = requires_operator_context;
    def.requires_work_dir = requires_work_dir;
    def.requires_ui = requires_ui;
    def.risk_level = risk_level;
    def.registration_value = registration_value;
    tool_defs_.push_back(def);
}

void TAIClient::UnregisterTool(const AnsiString& code) {
    CheckBusy();
    auto it = std::find_if(tool_defs_.begin(), tool_defs_.end(), [&](const TAIToolDef& d) { return d.code == code; });
    if (it != tool_defs_.end()) tool_defs_.erase(it);
}

void TAIClient::ClearTools() {
    CheckBusy();
    tool_defs_.clear();
}

TAIToolContext* TAIClient::ToolContext(int32_t registration_value) {
    tool_context_ = std::make_unique<TAIToolContext>();
    tool_context_->Mode = AI_TOOLMODE_REGISTER;
    tool_context_->IdOperatora = id_operatora_;
    tool_context_->IdAIKonf = id_ai_konf_;
    tool_context_->WorkDir = work_dir_;
    tool_context_->RegisterContext.Bind(this, registration_value);
    return tool_context_.get();
}

void TAIClient::DeclareExecutorTools(const std::vector<AnsiString>& codes) {
    AnsiString declared;
    for (const auto& code : codes) {
        int index = executor_->IndexOfTool(code);
        if (index < 0 || FindToolDef(code) != nullptr) continue;
        TAIToolDef def;
        def.code = code;
        def.display_name = executor_->ToolName(index);
        def.description = executor_->ToolDescription(index);
        def.schema = executor_->ToolSchema(index);
        def.risk_level = executor_->ToolRiskLevel(index);
        def.requires_operator_context = executor_->ToolRequiresOperatorContext(index);
        def.requires_work_dir = executor_->ToolRequiresWorkDir(index);
        def.requires_ui = executor_->ToolRequiresUI(index);
        def.registration_value = -1;
        tool_defs_.push_back(def);
        if (!declared.empty()) declared += ", ";
        declared += code;
    }
    if (!declared.empty() && OnToolsRegistered) OnToolsRegistered(declared);
}

void TAIClient::RegisterDefSystemTools() {
    if (IsBlank(base_url_) || IsBlank(model_) || IsBlank(api_key_))
        throw Exception("RegisterDefSystemTools: brak wczytanej konfiguracji (wywolaj ConfigFromDb najpierw).");
    // The tools are a library above the client; without its registration there is nothing to offer.
    const TAISystemToolsRegistration register_tools = AISystemToolsRegistration();
    if (register_tools == nullptr)
        throw Exception(
            "RegisterDefSystemTools: narzedzia systemowe nie zostaly zarejestrowane przy starcie programu.");
    register_tools(*executor_, UseMem ? AnsiString() : "mem_create_content,mem_update_content,mem_delete_content",
                   HasUI, id_operatora_ > 0);
    if (!IsBlank(def_system_tools_)) executor_->SetCoreTools(def_system_tools_);
    std::vector<AnsiString> core;
    for (int i = 0; i < executor_->ToolCount(); ++i)
        if (!executor_->ToolNeedsLoading(i)) core.push_back(executor_->ToolCode(i));
    DeclareExecutorTools(core);
}

void TAIClient::DeclareUnlockedTools(const AnsiString& name, const AnsiString& result) {
    auto root = ParseAnsiJson(result);
    if (name == "ai_load_tools") {
        std::vector<AnsiString> loaded;
        const TlkJSONbase* list = ResultMember(root.get(), u"loaded");
        if (list != nullptr && list->SelfType() == jsList)
            for (int i = 0; i < list->Count(); ++i) loaded.push_back(TextOf(list->Child(i)));
        DeclareExecutorTools(loaded);
    }
    AnsiString domain = DomainOf(name);
    if (!domain.empty()) {
        std::vector<AnsiString> same_domain;
        for (int i = 0; i < executor_->ToolCount(); ++i)
            if (DomainOf(executor_->ToolCode(i)) == domain) same_domain.push_back(executor_->ToolCode(i));
        DeclareExecutorTools(same_domain);
    }
}

// ---- answers ----

bool TAIClient::AnswerCall(const AnsiString& call_id, const AnsiString& content, bool is_error,
                           const AnsiString& mime_type, int32_t execution_ms) {
    if (!in_tool_loop_) CheckBusy();
    TDateTime time = ServerNow();
    auto call =
        std::find_if(tool_calls_.begin(), tool_calls_.end(), [&](const TAIToolCallInfo& c) { return c.id == call_id; });
    if (call == tool_calls_.end() || call->answered) return false;
    TAIHistItem item;
    item.role = "tool";
    item.kind = AI_DATA_TOOL_RESULT;
    item.tool_call_id = call_id;
    item.tool_name = call->name;
    item.content = content;
    item.is_error = is_error;
    item.mime_type = mime_type;
    item.response_time_ms = execution_ms;
    item.log_id = last_log_id_;
    item.registration_value = RegistrationValueOf(call->name);
    history_.push_back(item);
    call->answered = true;
    DB_ChatSaveMessage(last_log_id_, item.registration_value, time, is_error, 0, 0, 0, execution_ms, ++last_lp_,
                       mime_type, call->name + "|" + call_id, content, AI_DATA_TOOL_RESULT, "tool");
    return true;
}

bool TAIClient::AddToolResult(const AnsiString& call_id, const AnsiString& result, bool is_error,
                              int32_t execution_ms) {
    return AnswerCall(call_id, result, is_error, {}, execution_ms);
}

bool TAIClient::AddToolResultImage(const AnsiString& call_id, const AnsiString& base64, const AnsiString& mime_type,
                                   int32_t execution_ms) {
    return AnswerCall(call_id, base64, false, mime_type, execution_ms);
}

// ---- the tool loop ----

void TAIClient::ToolLoopError(const AnsiString& text, int code) {
    SetError(text, code);
    DB_LogError(last_log_id_, error_, response_time_ms_, error_code_);
    CommitOwn();
}

bool TAIClient::RunToolLoop() {
    in_tool_loop_ = true;
    struct LoopGuard {
        bool& flag;
        ~LoopGuard() { flag = false; }
    } guard{in_tool_loop_};
    auto pending = [&] {
        return std::any_of(tool_calls_.begin(), tool_calls_.end(),
                           [](const TAIToolCallInfo& c) { return !c.answered; });
    };
    const AnsiString aborted_text("Przerwano przez użytkownika."_w);
    while (!tool_calls_.empty() && pending() && error_code_ == 0) {
        if (OnToolTurn)
            OnToolTurn(SelectedAnswer(), response_time_ms_, last_prompt_tokens_, last_completion_tokens_,
                       finish_reason_code_, tool_iterations_used_ + 1);
        if (Aborted()) {
            ToolLoopError(aborted_text, AI_ERROR_ABORTED);
            return false;
        }
        if (tool_iterations_used_ >= max_tool_iterations_) {
            tool_limit_reached_ = true;
            break;
        }
        ++tool_iterations_used_;
        bool first = true;
        for (size_t i = 0; i < tool_calls_.size() && !Aborted(); ++i) {
            if (tool_calls_[i].answered) continue;
            RunToolCall(i, first);
            first = false;
        }
        CommitOwn();
        if (!pending()) {
            if (OnToolContinuationSend) OnToolContinuationSend(tool_iterations_used_);
            RequestCycle({}, {}, false);
            continue;
        }
        if (Aborted())
            ToolLoopError(aborted_text, AI_ERROR_ABORTED);
        else
            ToolLoopError(AnsiString("AI: host nie odpowiedział na wszystkie żądania wywołania narzędzi (tool calls) - "
                                     "przerwano, aby nie "
                                     "pozostawić niespójnej historii konwersacji."_w),
                          AI_ERROR_TOOL_INCOMPLETE);
        if (log_level_ > 0)
            LogWrite("!! " + TimeText() + "  ERR  code=" + IntToStr(error_code_) + "\r\n" + error_ + "\r\n\r\n");
        return false;
    }
    return error_code_ == 0;
}

void TAIClient::RunToolCall(size_t index, bool first_of_pass) {
    const AnsiString id = tool_calls_[index].id;
    const AnsiString name = tool_calls_[index].name;
    const AnsiString args = tool_calls_[index].arguments;
    if (OnToolCallBegin)
        OnToolCallBegin(id, name, args, first_of_pass ? response_time_ms_ : 0, first_of_pass ? last_prompt_tokens_ : 0,
                        first_of_pass ? last_completion_tokens_ : 0, tool_iterations_used_);

    bool answered = false, by_executor = false;
    AnsiString result, mime_type;
    bool is_error = false;
    int32_t execution_ms = 0;
    const TAIToolDef* def = FindToolDef(name);

    const bool printout_host = !OnToolCall && OnWydrukToolCall && def != nullptr && def->registration_value > 0;
    if (OnToolCall || printout_host) {
        AnsiString refusal;
        const AnsiString quoted = "\"" + name + "\"";
        if (def != nullptr) {
            if (def->requires_operator_context && id_operatora_ < 1)
                refusal = "Narzedzie " + quoted + " wymaga kontekstu operatora, ktory nie jest dostepny.";
            else if (def->requires_ui && !HasUI)
                refusal =
                    "Narzedzie " + quoted + " wymaga interfejsu uzytkownika, ktory nie jest dostepny w tym kontekscie.";
            else if (def->requires_work_dir && (IsBlank(work_dir_) || !ExistingDirectory(work_dir_)))
                refusal = "Narzedzie " + quoted +
                          " wymaga ustawionego katalogu roboczego (WorkDir), ktory jest pusty albo nie istnieje.";
            else if (def->risk_level > HardMaxLevel)
                refusal = "Narzedzie " + quoted + " przekracza dozwolony poziom ryzyka.";
            else if (def->risk_level > AutoApproveMaxLevel && !executor_->IsConfirmed(name)) {
                if (HasUI && ConfirmToolDefHook && ConfirmToolDefHook(name, def->display_name, args))
                    executor_->RememberConfirmation(name, def->risk_level);
                else
                    refusal = "Wykonanie narzedzia " + quoted + " wymaga potwierdzenia, ktorego nie uzyskano.";
            }
        }
        const AnsiString schema = def != nullptr ? def->schema : AnsiString();
        if (refusal.empty() && !IsBlank(schema) && schema.find("additionalProperties") != AnsiString::npos) {
            AnsiString parse_error;
            auto parsed = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(Trim(schema)), parse_error);
            AnsiString trimmed = Trim(args);
            if (ForbidsAdditional(parsed.get()))
                TJSONSchema::ValidateJSONWithSchema(trimmed.empty() ? AnsiString("{}") : trimmed, schema, refusal);
        }
        if (refusal.empty()) {
            if (log_level_ > 0)
                LogWrite("=> " + TimeText() + "  TCL  " + name + " (id=" + id + ")  [OnToolCall/OnWydrukToolCall]\r\n" +
                         Formatted(args) + "\r\n\r\n");
            TAIToolContext context;
            context.Mode = AI_TOOLMODE_CALL;
            context.IdOperatora = id_operatora_;
            context.IdAIKonf = id_ai_konf_;
            context.WorkDir = work_dir_;
            context.CallContext.ToolCallId = id;
            context.CallContext.ToolName = name;
            context.CallContext.ArgumentsJSON = args;
            context.CallContext.SchemaJSON = schema;
            uint32_t started = Tick();
            if (OnToolCall) {
                OnToolCall(context);
            } else {
                AnsiString error;
                if (!OnWydrukToolCall(def->registration_value, context, error)) context.CreateErrorResponse(error);
            }
            execution_ms = static_cast<int32_t>(Tick() - started);
            if (context.CallContext.Handled) {
                answered = true;
                result = context.CallContext.Result;
                is_error = context.CallContext.IsError;
                mime_type = context.CallContext.MimeType;
            }
        } else {
            answered = true;
            result = refusal;
            is_error = true;
        }
    }

    if (!answered) {
        ApplyCallerContext();
        AnsiString loaded;
        for (const auto& d : tool_defs_) loaded += "\"" + d.code + "\",";
        executor_->SetLoadedTools(loaded);
        uint32_t started = Tick();
        TAITool* tool = nullptr;
        AnsiString image;
        if (executor_->PrepareTool(name, args, tool, image, is_error, result)) {
            if (tool != nullptr) executor_->RunPreparedTool(tool, args, result, image, is_error);
            answered = by_executor = true;
        }
        execution_ms = static_cast<int32_t>(Tick() - started);
    }

    if (!answered && !Aborted()) {
        answered = true;
        is_error = true;
        execution_ms = 0;
        result = AnsiString("Nieznane narzędzie: \""_w) + name +
                 AnsiString(
                     "\". Sprawdź poprawną nazwę (dziedziny i ich narzędzia są opisane w ai_load_tools) i "
                     "spróbuj ponownie."_w);
    }
    if (!answered || Aborted()) return;

    if (log_level_ > 0) {
        AnsiString started = FormatDateTime("hh:nn:ss.zzz", ServerNow() - execution_ms / 86400000.0);
        AnsiString line = "=> " + started + "  TCL  " + name + " (id=" + id + ")\r\n" + Formatted(args) + "\r\n";
        line += "<= " + TimeText() + "  TRS  " + IntToStr(execution_ms) + "ms" + (is_error ? "  (error)" : "") +
                (mime_type.empty() ? AnsiString() : "  <" + mime_type + ">") +
                "  in=" + IntToStr(static_cast<int64_t>(Win1250ToUtf8(args).size())) +
                "b out=" + IntToStr(static_cast<int64_t>(Win1250ToUtf8(result).size())) + "b\r\n" + Formatted(result) +
                "\r\n\r\n";
        LogWrite(line);
    }
    if (!mime_type.empty())
        AddToolResultImage(id, result, mime_type, execution_ms);
    else
        AddToolResult(id, result, is_error, execution_ms);
    if (OnToolCallEnd) OnToolCallEnd(id, name, result, is_error, mime_type, execution_ms, tool_iterations_used_);
    if (!by_executor || is_error) return;
    DeclareUnlockedTools(name, result);
    if (name == "ai_update_chat") {
        auto root = ParseAnsiJson(result);
        AnsiString chat_name = Trim(TextOf(ResultMember(root.get(), u"name")));
        if (!chat_name.empty()) SetConversationName(chat_name);
        AnsiString description = Trim(TextOf(ResultMember(root.get(), u"description")));
        if (!description.empty()) SetChatDescription(description);
    }
}

namespace {

bool ExistingDirectory(const AnsiString& path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

}  // namespace

void TAIClient::ApplyCallerContext() {
    TAIToolCallerContext context;
    context.id_operatora = id_operatora_;
    context.id_ai_konf = id_ai_konf_;
    context.work_dir = work_dir_;
    context.tls_ca_file = TlsCaFile;
    context.has_ui = HasUI;
    context.auto_approve_max_level = AutoApproveMaxLevel;
    context.hard_max_level = HardMaxLevel;
    context.remember_max_level = executor_->RememberMaxLevel();
    context.on_confirm = OnConfirmTool;
    executor_->ApplyContext(context);
}

}  // namespace orvix
