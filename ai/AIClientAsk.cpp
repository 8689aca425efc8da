// The question cycle of the AI client, with the system prompt it assembles before every request
// and the start sequence of a conversation's first question.
#include <algorithm>

#include "ai/AIClient.h"
#include "ai/AIClientInternal.h"
#include "json/uLkJSON.h"
#include "platform/db/Statement.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Uprawnienia.h"
#include "service/helpers/AICommon.h"

namespace orvix {

namespace {

constexpr std::string_view kSections[] = {"MEM", "TOOLS", "LINKS", "TABLES", "NOW", "CONTEXT"};

// Replaces the section where it stands, removes it for blank content, or appends a new one.
AnsiString ReplaceSection(const AnsiString& text, std::string_view name, const AnsiString& content) {
    const AnsiString begin = "[BEGIN:" + AnsiString(name) + "]";
    const AnsiString end = "[END:" + AnsiString(name) + "]";
    auto b = text.find(begin);
    auto e = text.find(end);
    AnsiString before = text, after;
    if (b != AnsiString::npos && e != AnsiString::npos && e > b) {
        before = TrimRight(text.substr(0, b));
        after = TrimLeft(text.substr(e + end.size()));
    }
    if (!Trim(content).empty()) {
        AnsiString result = begin + "\r\n" + content + "\r\n" + end;
        if (!before.empty()) result = before + "\r\n\r\n" + result;
        if (!after.empty()) result += "\r\n\r\n" + after;
        return result;
    }
    if (!before.empty() && !after.empty()) return before + "\r\n\r\n" + after;
    return before + after;
}

AnsiString ReplaceIgnoreCase(const AnsiString& text, const AnsiString& pattern, const AnsiString& value) {
    return StringReplace(text, pattern, value, rfReplaceAll | rfIgnoreCase);
}

struct Classified {
    AnsiString text;
    int code;
};

}  // namespace

AnsiString aiclient::StripPromptSections(const AnsiString& prompt) {
    AnsiString text = prompt;
    for (auto name : kSections) text = ReplaceSection(text, name, {});
    return text;
}

AnsiString TAIClient::AssembleSystemPrompt() {
    auto has_tool = [&](std::string_view code) {
        return std::any_of(tool_defs_.begin(), tool_defs_.end(),
                           [&](const TAIToolDef& d) { return SameText(d.code, code); });
    };
    AnsiString text = ReplaceSection(system_prompt_, "MEM", UseMem ? DB_LoadMemoryText() : AnsiString());
    AnsiString tools;
    if (has_tool("ai_load_tools"))
        tools =
            "Wolno Ci wywoływać WYŁĄCZNIE funkcje aktualnie widoczne w dostarczonej liście narzędzi (tools) - nigdy "
            "nie wywołuj funkcji, której tam nie ma, nawet jeśli wydaje się, że powinna istnieć, albo widziałeś jej "
            "nazwę wcześniej w tej rozmowie. Jeśli potrzebnej możliwości nie widać wśród aktualnie dostępnych funkcji, "
            "wywołaj ai_load_tools z właściwą dziedziną - dopiero od KOLEJNEJ tury odblokowane funkcje stają się "
            "faktycznie wywoływalne, nie w tej samej turze, w której je odblokowałeś. Nigdy nie zgaduj nazw funkcji "
            "ani ich parametrów. Jeśli wywołanie zakończyło się błędem albo w ogóle go nie wykonałeś, nie twierdź w "
            "odpowiedzi, że się udało - napisz wprost, co poszło nie tak. Wynik ai_load_tools dla tej samej "
            "dziedziny jest stabilny w obrębie całej rozmowy - jeśli już ją odblokowałeś wcześniej (nawet kilka tur "
            "temu), nie rób tego drugi raz, tylko od razu użyj funkcji, którą już masz dostępną."_w;
    if (Trim(conversation_name_).empty() && has_tool("ai_update_chat")) {
        if (!tools.empty()) tools += " ";
        tools +=
            "Ta rozmowa nie ma jeszcze nadanej nazwy. Po mniej więcej 2-3 wymianach wiadomości (kiedy już wiadomo, "
            "jakiego tematu dotyczy rozmowa), wywołaj RAZ funkcję ai_update_chat i ustaw nią krótką nazwę "
            "(maksymalnie 5 słów) opisującą główny temat tej rozmowy, oraz krótki opis (1-2 zdania, najważniejsze "
            "fakty/decyzje/tematy) - posłuży on później do wyszukiwania tej rozmowy przez ai_search_chat. Zrób to w "
            "tle, samodzielnie, bez informowania o tym użytkownika ani pytania go o zgodę."_w;
    }
    text = ReplaceSection(text, "TOOLS", tools);
    text = ReplaceSection(text, "LINKS", {});
    text = ReplaceSection(text, "TABLES", {});
    text = ReplaceSection(
        text, "NOW",
        AnsiString("Bieżąca data i godzina: "_w) + FormatDateTime("yyyy-mm-dd hh:nn:ss (dddd)", ServerNow()));
    return ReplaceSection(text, "CONTEXT", context_description_);
}

void TAIClient::SetRecordContext(int32_t table_id, int32_t record_id) {
    record_table_id_ = table_id;
    record_id_ = record_id;
}

void TAIClient::SetVariable(const AnsiString& name, const AnsiString& value) {
    AnsiString key = Trim(name);
    while (!key.empty() && key.front() == '$') key.erase(0, 1);
    while (!key.empty() && key.back() == '$') key.pop_back();
    key = UpperCase(key);
    if (key.empty()) return;
    variables_.SetValue(key, value);
}

bool TAIClient::ApplyVariables() {
    if (variables_applied_) return true;
    variables_applied_ = true;
    auto add_default = [&](std::string_view name, const AnsiString& value) {
        if (variables_.IndexOfName(name) < 0) variables_.Add(AnsiString(name) + "=" + value);
    };
    add_default("IDTABELI", IntToStr(record_table_id_));
    add_default("IDREKORDU", IntToStr(record_id_));
    add_default("IDOPERATORA", IntToStr(id_operatora_));
    add_default("DZIS", FormatDateTime("yyyy-mm-dd", ServerNow()));
    AnsiString tools = start_tools_, prompt = start_prompt_;
    for (int i = 0; i < variables_.Count(); ++i) {
        AnsiString name = variables_.Names(i);
        AnsiString value = variables_.ValueFromIndex(i);
        tools = ReplaceIgnoreCase(tools, "\"$" + name + "$\"", value);
        tools = ReplaceIgnoreCase(tools, "$" + name + "$", JsonEscape(value));
        prompt = ReplaceIgnoreCase(prompt, "$" + name + "$", value);
    }
    start_tools_ = tools;
    start_prompt_ = prompt;
    if (HasDollarToken(tools) || HasDollarToken(prompt)) {
        LogWrite(
            "!! ApplyVariables: nierozwiazany placeholder w STARTTOOLS/STARTPROMPT - sekwencja startowa pominieta\r\n");
        return false;
    }
    return true;
}

int TAIClient::RunStartSequence() {
    int result = -1;
    if (!Trim(start_tools_).empty()) {
        AnsiString error;
        auto root = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(start_tools_), error);
        TlkJSONbase* list = nullptr;
        if (root && root->SelfType() == jsObject) list = static_cast<TlkJSONobject*>(root.get())->FieldByName(u"tools");
        if (list != nullptr && list->SelfType() == jsList) {
            for (int i = 0; i < list->Count(); ++i) {
                auto* element = list->Child(i);
                if (element == nullptr || element->SelfType() != jsObject) continue;
                auto* object = static_cast<TlkJSONobject*>(element);
                auto* name_value = object->FieldByName(u"name");
                auto* arguments = object->FieldByName(u"arguments");
                if (name_value == nullptr || name_value->SelfType() != jsString || arguments == nullptr ||
                    arguments->SelfType() != jsObject)
                    continue;
                AnsiString name = Trim(aiclient::FromWide(static_cast<TlkJSONstring*>(name_value)->Value()));
                if (name.empty()) continue;
                AnsiString args = aiclient::FromUtf8(TlkJSON::AsString(arguments));
                AnsiString id = "start_" + IntToStr(i + 1);
                if (result < 0) result = static_cast<int>(history_.size());
                TAIHistItem call;
                call.role = "assistant";
                call.kind = AI_DATA_TOOL_CALL;
                call.content = args;
                call.tool_call_id = id;
                call.tool_name = name;
                history_.push_back(call);
                if (OnToolCallBegin) OnToolCallBegin(id, name, args, 0, 0, 0, 0);
                ApplyCallerContext();
                executor_->SetLoadedTools(name);
                TAIHistItem answer;
                answer.role = "tool";
                answer.kind = AI_DATA_TOOL_RESULT;
                answer.tool_call_id = id;
                answer.tool_name = name;
                uint32_t started = Tick();
                if (executor_->HasTool(name)) {
                    AnsiString image;
                    executor_->ExecuteTool(name, args, answer.content, answer.is_error, image);
                } else {
                    answer.is_error = true;
                    answer.content =
                        AnsiString("Narzędzie \""_w) + name + AnsiString("\" nie zostało znalezione w rejestrze."_w);
                }
                answer.response_time_ms = static_cast<int32_t>(Tick() - started);
                history_.push_back(answer);
                if (OnToolCallEnd)
                    OnToolCallEnd(id, name, answer.content, answer.is_error, answer.mime_type, answer.response_time_ms,
                                  0);
            }
        }
    }
    if (!Trim(start_prompt_).empty()) {
        if (result < 0) result = static_cast<int>(history_.size());
        TAIHistItem prompt;
        prompt.role = "user";
        prompt.content = start_prompt_;
        history_.push_back(prompt);
        if (OnStartPromptSent) OnStartPromptSent(start_prompt_);
    }
    return result;
}

bool TAIClient::Ask(const AnsiString& question, const AnsiString& system_prompt) {
    CheckBusy();
    busy_ = true;
    struct BusyGuard {
        bool& busy;
        ~BusyGuard() { busy = false; }
    } guard{busy_};
    abort_.store(false);
    tool_iterations_used_ = 0;
    tool_limit_reached_ = false;
    if (RequestCycle(question, system_prompt, true) && !tool_calls_.empty()) RunToolLoop();
    int code = error_code_;
    DB_ChatTouch();
    return code == 0;
}

namespace {

Classified Classify(const AnsiString& message, int timeout_sec) {
    if (message == "__ABORTED__") return {AnsiString("Przerwano przez użytkownika."_w), AI_ERROR_ABORTED};
    if (message == "__TIMEOUT__")
        return {"Timeout po " + IntToStr(timeout_sec) + AnsiString(" s. Zwiększ TimeoutSec."_w), AI_ERROR_TIMEOUT};
    if (message.rfind("__TOKEN_LIMIT__", 0) == 0) return {message.substr(15), AI_ERROR_TOKEN_LIMIT};
    if (message.rfind("__NOCONNECT__:", 0) == 0)
        return {"Brak polaczenia z: " + MaskUrlKey(message.substr(14)), AI_ERROR_NO_CONNECT};
    auto has = [&](std::string_view part) { return message.find(part) != AnsiString::npos; };
    if (has("HTTP 429")) return {message, AI_ERROR_RATE_LIMIT};
    if (has("HTTP 401") || has("HTTP 403")) return {message, AI_ERROR_AUTH};
    if (has("HTTP 400")) {
        AnsiString lower = AnsiLowerCase(message);
        if (lower.find("token") != AnsiString::npos || lower.find("context") != AnsiString::npos)
            return {message, AI_ERROR_TOKEN_LIMIT};
    }
    if (has("HTTP ")) return {message, AI_ERROR_HTTP};
    if (has("Brak \"") || has("Nieoczekiwany format")) return {message, AI_ERROR_PARSE};
    return {message, AI_ERROR_EXCEPTION};
}

constexpr std::string_view kNoBaseUrlHelp =
    "Brak aktywnej konfiguracji połączenia z serwerem dostawcy usług AI.\r\n\r\n"
    "Czat AI potrzebuje skonfigurowanego połączenia z dostawcą modelu językowego (adres URL, klucz API).\r\n"
    "Integracja obsługuje trzy formaty: usługi zgodne z OpenAI (także serwery lokalne, np. Ollama, LM Studio), "
    "Anthropic oraz Gemini.\r\n"
    "Przykładowi dostawcy: OpenAI (klucz w panelu platform.openai.com), Anthropic (console.anthropic.com), "
    "Google Gemini (aistudio.google.com), Groq (console.groq.com).\r\n"
    "Konfigurację wprowadza się w parametrach aplikacji: orvix://parametry?szukaj=AI+-+konfiguracja - potrzebne są "
    "co najmniej adres usługi, klucz API i nazwa modelu.\r\n"
    "Skontaktuj się z administratorem systemu."_w;

}  // namespace

bool TAIClient::RequestCycle(const AnsiString& question_arg, const AnsiString& system_prompt_arg, bool is_question) {
    int cycle_start_index = -1;
    start_sequence_index_ = -1;
    ClearLastResults();
    TDateTime request_time = ServerNow();

    AnsiString question;
    if (is_question) {
        if (!question_arg.empty()) Question = question_arg;
        question = Question;
        if (question.empty() && queued_.empty()) {
            SetError("Pytanie nie moze byc puste.", AI_ERROR_CONFIG);
            return false;
        }
        if (!start_sequence_done_) {
            if (ApplyVariables()) cycle_start_index = RunStartSequence();
            start_sequence_done_ = true;
        }
    }
    start_sequence_index_ = cycle_start_index;
    if (!system_prompt_arg.empty() && system_prompt_arg != system_prompt_) {
        LogConfig("SystemPrompt", system_prompt_, system_prompt_arg);
        system_prompt_ = system_prompt_arg;
        system_prompt_changed_ = true;
    }
    AnsiString effective_prompt = AssembleSystemPrompt();

    if (base_url_.empty()) {
        SetError(AnsiString(kNoBaseUrlHelp), AI_ERROR_CONFIG);
        return false;
    }
    if (model_.empty()) {
        SetError(
            AnsiString("Nieprawidłowa konfiguracja - brak nazwy modelu! Skontaktuj się z administratorem systemu."_w),
            AI_ERROR_CONFIG);
        return false;
    }
    if (api_key_.empty()) {
        SetError(AnsiString("Nieprawidłowa konfiguracja - brak APIKey! Skontaktuj się z administratorem systemu."_w),
                 AI_ERROR_CONFIG);
        return false;
    }
    if (required_right_ >= 0) {
        if (id_operatora_ <= 0) {
            SetError(
                "Wybrana konfiguracja AI wymaga uprawnienia operatora, a wywolanie nie ma ustawionego kontekstu "
                "operatora. Uruchom w kontekscie operatora, ktory posiada wymagane uprawnienie.",
                AI_ERROR_PERMISSION);
            return false;
        }
        if (!OperatorMaUprawnienie(id_operatora_, required_right_)) {
            SetError(AnsiString("Nie posiadasz uprawnienia do korzystania z wybranej konfiguracji AI.\r\nSkontaktuj "
                                "się z administratorem systemu."_w),
                     AI_ERROR_PERMISSION);
            return false;
        }
    }

    bool post_started = false;
    uint32_t post_tick = 0;
    try {
        if (api_format_ < 0 || api_format_ > 2) {
            SetError("Nieznany format API: " + IntToStr(api_format_), AI_ERROR_CONFIG);
            return false;
        }
        AnsiString body = BuildRequestBody(question, is_question, effective_prompt);
        int64_t estimate = 0;
        if (max_input_tokens_ > 0 || max_rpm_ > 0 || max_tpm_ > 0) estimate = static_cast<int64_t>(body.size()) / 4;
        if (max_input_tokens_ > 0 && estimate > max_input_tokens_) {
            SetError("Szacowana liczba tokenow (" + IntToStr(estimate) + ") przekracza limit (" +
                         IntToStr(max_input_tokens_) + ")!",
                     AI_ERROR_TOKEN_LIMIT);
            return false;
        }
        std::string url = base_url_;
        if (api_format_ == AI_FORMAT_GEMINI) url = base_url_ + "/models/" + model_ + ":generateContent?key=" + api_key_;
        url = Win1250ToUtf8(url);
        std::string utf8_body = Win1250ToUtf8(body);

        last_log_id_ = -1;
        bool new_chat = false;
        if (id_ai_chat_head_ == 0) {
            id_ai_chat_head_ = DB_ChatCreateHead();
            system_prompt_changed_ = false;
            konf_id_changed_ = false;
            new_chat = id_ai_chat_head_ > 0;
        } else {
            if (system_prompt_changed_) {
                DB_ChatUpdateHead("DB_ChatUpdateSystemPrompt",
                                  "UPDATE AICHATHEAD SET SYSTEMPROMPT = :SYSTEMPROMPT WHERE ID = :ID",
                                  [&](db::Statement& q) { q.ParamByName("SYSTEMPROMPT").SetBlob(system_prompt_); });
                system_prompt_changed_ = false;
            }
            if (konf_id_changed_) {
                DB_ChatUpdateHead("DB_ChatUpdateIdAIKonf", "UPDATE AICHATHEAD SET IDAIKONF = :IDAIKONF WHERE ID = :ID",
                                  [&](db::Statement& q) { q.ParamByName("IDAIKONF").SetInteger(id_ai_konf_); });
                konf_id_changed_ = false;
            }
        }
        last_log_id_ = DB_LogRequest(url, utf8_body, id_ai_chat_head_, id_ai_konf_);

        if (cycle_start_index >= 0 && LogAICHAT()) {
            // Every message of the start sequence is stored: each run of calls in one step, each
            // result and the start prompt in steps of their own.
            const int size = static_cast<int>(history_.size());
            for (int i = cycle_start_index; i < size; ++i) {
                const auto& m = history_[i];
                if (m.kind == AI_DATA_TOOL_CALL) {
                    if (i == cycle_start_index || history_[i - 1].kind != AI_DATA_TOOL_CALL) ++last_lp_;
                    DB_ChatSaveMessage(last_log_id_, RegistrationValueOf(m.tool_name), 0, false, 0, 0, 0, 0, last_lp_,
                                       {}, m.tool_name + "|" + m.tool_call_id, m.content, AI_DATA_TOOL_CALL,
                                       "assistant");
                } else if (m.kind == AI_DATA_TOOL_RESULT) {
                    DB_ChatSaveMessage(last_log_id_, RegistrationValueOf(m.tool_name), 0, m.is_error, 0, 0, 0,
                                       m.response_time_ms, ++last_lp_, m.mime_type, m.tool_name + "|" + m.tool_call_id,
                                       m.content, AI_DATA_TOOL_RESULT, "tool");
                } else {
                    DB_ChatSaveMessage(last_log_id_, -1, 0, false, 0, 0, 0, 0, ++last_lp_, {}, {}, m.content,
                                       AI_DATA_TEXT, "user");
                }
            }
        }
        CommitOwn();
        if (OnAILogReady) OnAILogReady(last_log_id_, body);
        if (new_chat && OnChatChanged) OnChatChanged(id_ai_chat_head_, ConversationName());
        if (log_level_ > 1) {
            AnsiString line = ">> " + TimeText() + "  REQ  " + MaskUrlKey(Utf8ToWin1250(url)) + "\r\n";
            if (log_level_ > 2) {
                AnsiString parse_error;
                auto parsed = TlkJSON::ParseJsonUtf8(utf8_body, parse_error);
                line += (parsed ? Utf8ToWin1250(TlkJSON::AsFormattedString(parsed.get())) : body) + "\r\n";
            }
            LogWrite(line);
        }

        int slot = WaitForSendSlot(estimate + (max_output_tokens_ > 0 ? max_output_tokens_ : 1000));
        std::vector<std::string> headers;
        if (api_format_ == AI_FORMAT_ANTHROPIC)
            headers = {"anthropic-version: 2023-06-01", "x-api-key: " + Win1250ToUtf8(api_key_)};
        post_started = true;
        post_tick = Tick();
        std::string response = HttpRequest(url, &utf8_body, headers, true);
        response_time_ms_ = static_cast<int32_t>(Tick() - post_tick);
        TDateTime response_time = ServerNow();

        ReadUsage(response);
        SettleSlot(slot, int64_t{last_prompt_tokens_} + last_completion_tokens_);
        if (log_level_ > 1) {
            AnsiString line = "<< " + TimeText() + "  RSP  " + IntToStr(response_time_ms_) +
                              "ms  in=" + IntToStr(last_prompt_tokens_) +
                              "t  out=" + IntToStr(last_completion_tokens_) + "t\r\n";
            if (log_level_ > 2) {
                AnsiString parse_error;
                auto parsed = TlkJSON::ParseJsonUtf8(response, parse_error);
                line += Utf8ToWin1250(parsed ? TlkJSON::AsFormattedString(parsed.get()) : response) + "\r\n";
            }
            LogWrite(line);
        }
        ReadResponse(response);
        DB_LogResponse(last_log_id_, response, finish_reason_code_, response_time_ms_, last_completion_tokens_,
                       last_prompt_tokens_);

        if (answer_count_ > 0 && LogAICHAT()) {
            if (is_question) {
                ++last_lp_;
                DB_ChatSaveMessage(last_log_id_, -1, request_time, false, 0, 0, 0, 0, last_lp_, {}, {}, question,
                                   AI_DATA_TEXT, "user");
                for (const auto& a : queued_)
                    DB_ChatSaveMessage(last_log_id_, -1, request_time, false, 0, 0, 0, 0, last_lp_, a.mime_type, a.name,
                                       a.data, a.kind, "user");
            }
            ++last_lp_;
            const AnsiString first = Answers(0);
            if (!first.empty())
                DB_ChatSaveMessage(last_log_id_, -1, response_time, false, last_completion_tokens_, last_prompt_tokens_,
                                   finish_reason_code_, response_time_ms_, last_lp_, {}, {}, first, AI_DATA_TEXT,
                                   "assistant");
            for (size_t c = 0; c < tool_calls_.size(); ++c) {
                const auto& call = tool_calls_[c];
                bool first_call = c == 0;
                DB_ChatSaveMessage(last_log_id_, RegistrationValueOf(call.name), response_time, false,
                                   first_call ? last_completion_tokens_ : 0, first_call ? last_prompt_tokens_ : 0, 0,
                                   first_call ? response_time_ms_ : 0, last_lp_, {}, call.name + "|" + call.id,
                                   call.arguments, AI_DATA_TOOL_CALL, "assistant");
            }
        }

        if (answer_count_ > 0 && (conversation_mode_ || !tool_calls_.empty())) {
            if (is_question) {
                TAIHistItem user;
                user.role = "user";
                user.content = question;
                user.log_id = last_log_id_;
                user.attachments = queued_;
                history_.push_back(user);
            }
            if (!Answers(0).empty()) {
                TAIHistItem assistant;
                assistant.role = "assistant";
                assistant.content = Answers(0);
                assistant.prompt_tokens = last_prompt_tokens_;
                assistant.completion_tokens = last_completion_tokens_;
                assistant.finish_reason_code = finish_reason_code_;
                assistant.response_time_ms = response_time_ms_;
                assistant.log_id = last_log_id_;
                selected_history_index_ = static_cast<int>(history_.size());
                history_.push_back(assistant);
            }
            for (size_t c = 0; c < tool_calls_.size(); ++c) {
                TAIHistItem call;
                call.role = "assistant";
                call.kind = AI_DATA_TOOL_CALL;
                call.content = tool_calls_[c].arguments;
                call.tool_call_id = tool_calls_[c].id;
                call.tool_name = tool_calls_[c].name;
                call.log_id = last_log_id_;
                if (c == 0) {
                    call.prompt_tokens = last_prompt_tokens_;
                    call.completion_tokens = last_completion_tokens_;
                    call.response_time_ms = response_time_ms_;
                }
                history_.push_back(call);
            }
        }
        if (!conversation_mode_ && tool_calls_.empty()) history_.clear();
        queued_.clear();
        error_code_ = 0;
        CommitOwn();
        return true;
    } catch (const std::exception& e) {
        if (post_started) response_time_ms_ = static_cast<int32_t>(Tick() - post_tick);
        queued_.clear();
        Classified c = Classify(ExceptionText(e), timeout_sec_);
        SetError(c.text, c.code);
        DB_LogError(last_log_id_, error_, response_time_ms_, error_code_);
        try {
            CommitOwn();
        } catch (const std::exception& commit_error) {
            LogDbError("DB_Commit", commit_error, own_transaction_.get());
        }
        if (log_level_ > 0)
            LogWrite("!! " + TimeText() + "  ERR  code=" + IntToStr(error_code_) + "  " + error_ + "\r\n");
        return false;
    }
}

}  // namespace orvix
