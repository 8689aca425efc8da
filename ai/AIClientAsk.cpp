// The question cycle of the AI client, with the system prompt it assembles before every request
// and the start sequence of a conversation's first question.
#include <algorithm>

#include "ai/AIClient.h"
#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "ai/PromptText.h"
#include "json/uLkJSON.h"
#include "platform/db/Statement.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/config/Uprawnienia.h"

namespace orvix {

namespace {

// AssembleSystemPrompt handles the same six names. A section added there has to be listed here
// too, or StripPromptSections would leave its text in the prompt.
constexpr std::string_view kSections[] = {"MEM", "TOOLS", "LINKS", "TABLES", "NOW", "CONTEXT"};

// Replaces the section where it stands, removes it for blank content, or appends a new one.
AnsiString ReplaceSection(const AnsiString& text, std::string_view name, const AnsiString& content) {
    const AnsiString begin = "[BEGIN:" + AnsiString(name) + "]";
    const AnsiString end = "[END:" + AnsiString(name) + "]";
    // Each find returns the first occurrence, so a second pair of the same name further down stays
    // in the text as it is.
    auto b = text.find(begin);
    auto e = text.find(end);
    AnsiString before = text, after;
    // Only a begin marker followed by its end marker counts as a section. With one missing, or the
    // two in reverse order, the whole text stays in before and new content is put behind it.
    if (b != AnsiString::npos && e != AnsiString::npos && e > b) {
        // Trimming both sides where they meet the section keeps blank lines from piling up when a
        // prompt is processed again and again.
        before = TrimRight(text.substr(0, b));
        after = TrimLeft(text.substr(e + end.size()));
    }
    // Trim only decides whether there is content; what goes between the markers is the untrimmed
    // text.
    if (!Trim(content).empty()) {
        AnsiString result = begin + "\r\n" + content + "\r\n" + end;
        if (!before.empty()) result = before + "\r\n\r\n" + result;
        if (!after.empty()) result += "\r\n\r\n" + after;
        return result;
    }
    // With text on both sides of a removed section, one blank line joins them. Otherwise at least
    // one side is empty and plain concatenation gives the other, which is also how a text without
    // the section comes back unchanged.
    if (!before.empty() && !after.empty()) return before + "\r\n\r\n" + after;
    return before + after;
}

AnsiString ReplaceIgnoreCase(const AnsiString& text, const AnsiString& pattern, const AnsiString& value) {
    return StringReplace(text, pattern, value, rfReplaceAll | rfIgnoreCase);
}

// What Classify makes of an exception message: the text for the user and the AI_ERROR_ code. Fail
// passes both to SetError.
struct Classified {
    AnsiString text;
    int code;
};

}  // namespace

// Blank content makes ReplaceSection cut the section out, so what remains is the prompt text
// outside the markers.
AnsiString aiclient::StripPromptSections(const AnsiString& prompt) {
    AnsiString text = prompt;
    for (auto name : kSections) text = ReplaceSection(text, name, {});
    return text;
}

// Works on a copy that passes from one ReplaceSection call to the next, and leaves system_prompt_
// untouched. RequestCycle calls it for each request, so the time, memory, tool hints and context
// are current each time. A section already standing in the prompt is refreshed in place, the
// others are appended in the order of the calls.
AnsiString TAIClient::AssembleSystemPrompt() {
    // Looks for a tool among the current definitions, ignoring case, so that the hints below name
    // only functions the model is really offered.
    auto has_tool = [&](std::string_view code) {
        return std::any_of(tool_defs_.begin(), tool_defs_.end(),
                           [&](const TAIToolDef& d) { return SameText(d.code, code); });
    };
    // Without UseMem the database is not asked for the memory text, and the blank content also
    // removes a MEM section already in the prompt.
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
    // The naming hint goes out only while the conversation name is blank; once a name is set, the
    // next assembly leaves it out.
    if (Trim(conversation_name_).empty() && has_tool("ai_update_chat")) {
        if (!tools.empty()) tools += " ";
        tools +=
            "Ta rozmowa nie ma jeszcze nadanej nazwy. Po mniej więcej 2-3 wymianach wiadomości (kiedy już wiadomo, "
            "jakiego tematu dotyczy rozmowa), wywołaj RAZ funkcję ai_update_chat i ustaw nią krótką nazwę "
            "(maksymalnie 5 słów) opisującą główny temat tej rozmowy, oraz krótki opis (1-2 zdania, najważniejsze "
            "fakty/decyzje/tematy) - posłuży on później do wyszukiwania tej rozmowy przez ai_search_chat. Zrób to w "
            "tle, samodzielnie, bez informowania o tym użytkownika ani pytania go o zgodę."_w;
    }
    // Both hints share one section, separated by a space. If neither applies, tools is empty and
    // the section disappears.
    text = ReplaceSection(text, "TOOLS", tools);
    // LINKS and TABLES get no content here, so these two calls only remove such sections from the
    // prompt.
    text = ReplaceSection(text, "LINKS", {});
    text = ReplaceSection(text, "TABLES", {});
    text = ReplaceSection(
        text, "NOW",
        AnsiString("Bieżąca data i godzina: "_w) + FormatDateTime("yyyy-mm-dd hh:nn:ss (dddd)", ServerNow()));
    return ReplaceSection(text, "CONTEXT", context_description_);
}

// The two ids become the defaults of IDTABELI and IDREKORDU in ApplyVariables. They have to be set
// before the first question, because the substitution runs once.
void TAIClient::SetRecordContext(int32_t table_id, int32_t record_id) {
    record_table_id_ = table_id;
    record_id_ = record_id;
}

// Stores a value for the placeholders of the start sequence under a bare upper-case name: "
// $klient$ " is trimmed, loses its dollar signs and ends as KLIENT. A name such as DZIS set here
// takes precedence over the built-in default.
void TAIClient::SetVariable(const AnsiString& name, const AnsiString& value) {
    AnsiString key = Trim(name);
    while (!key.empty() && key.front() == '$') key.erase(0, 1);
    while (!key.empty() && key.back() == '$') key.pop_back();
    key = UpperCase(key);
    // A name that is blank or made of dollar signs only leaves nothing to search for and is
    // ignored.
    if (key.empty()) return;
    variables_.SetValue(key, value);
}

// Fills the $NAME$ placeholders in the start tools and the start prompt. The flag is set before
// the work, so the stored texts go through substitution once only.
bool TAIClient::ApplyVariables() {
    if (variables_applied_) return true;
    variables_applied_ = true;
    // Adds a built-in variable only where SetVariable has not supplied one of that name.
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
        // The quoted form has to go first. In "id":"$IDREKORDU$" the quotes are replaced along
        // with the placeholder, so the value 42 gives the number "id":42. In the other order the
        // next line would take the inner part and leave the string "42".
        tools = ReplaceIgnoreCase(tools, "\"$" + name + "$\"", value);
        // Placeholders left at this point stand inside longer JSON strings, so the value is
        // escaped to keep quotes and backslashes from ending the string early.
        tools = ReplaceIgnoreCase(tools, "$" + name + "$", JsonEscape(value));
        // The start prompt is plain text, not JSON, so the value goes in unescaped.
        prompt = ReplaceIgnoreCase(prompt, "$" + name + "$", value);
    }
    start_tools_ = tools;
    start_prompt_ = prompt;
    // A placeholder without a value would reach a tool or the model as literal text. Returning
    // false makes TakeQuestion skip the start sequence, while the question itself still goes out.
    if (HasDollarToken(tools) || HasDollarToken(prompt)) {
        LogWrite(
            "!! ApplyVariables: nierozwiazany placeholder w STARTTOOLS/STARTPROMPT - sekwencja startowa pominieta\r\n");
        return false;
    }
    return true;
}

// Runs the configured tools and appends their calls and results, then the start prompt, to the
// history. Returns the index of the first item added, or -1 if none was. Nothing is written to the
// database here; StoreStartSequence does that from the returned index once the chat head exists.
int TAIClient::RunStartSequence() {
    int result = -1;
    if (!Trim(start_tools_).empty()) {
        AnsiString error;
        // The parser expects UTF-8, while the start tools are held in Windows-1250. Text that does
        // not parse, or has no "tools" list, runs no tool, but the start prompt below is still
        // added.
        auto root = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(start_tools_), error);
        TlkJSONbase* list = nullptr;
        if (root && root->SelfType() == jsObject) list = static_cast<TlkJSONobject*>(root.get())->FieldByName(u"tools");
        if (list != nullptr && list->SelfType() == jsList) {
            for (int i = 0; i < list->Count(); ++i) {
                auto* element = list->Child(i);
                // An element that is not an object, or lacks a string name or an object of
                // arguments, is passed over and the remaining ones still run.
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
                // The id comes from the position in the list, not from the number of calls made.
                // If the second element is skipped, the third is still start_3, so ids stay unique
                // within the sequence.
                AnsiString id = "start_" + IntToStr(i + 1);
                // Taken before the push, so it is the index the first call is about to get.
                if (result < 0) result = static_cast<int>(history_.size());
                TAIHistItem call;
                call.role = "assistant";
                call.kind = AI_DATA_TOOL_CALL;
                call.content = args;
                call.tool_call_id = id;
                call.tool_name = name;
                history_.push_back(call);
                if (OnToolCallBegin) OnToolCallBegin(id, name, args, 0, 0, 0, 0);
                // The executor gets the caller's context and the name of this one tool before
                // HasTool is asked, and again for each element of the list.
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
                    // An unknown tool gets a result too, marked as an error, so each call in the
                    // history is followed by an answer with the same id.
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
        // Still negative when no tool was run; the sequence then begins with the start prompt
        // itself.
        if (result < 0) result = static_cast<int>(history_.size());
        TAIHistItem prompt;
        prompt.role = "user";
        prompt.content = start_prompt_;
        history_.push_back(prompt);
        if (OnStartPromptSent) OnStartPromptSent(start_prompt_);
    }
    return result;
}

// Runs one question cycle and, if the model asked for tools, the tool loop after it. CheckBusy has
// to come before the flag is set, or the call would trip over its own flag. The result is true
// only if the error code is 0 at the end.
bool TAIClient::Ask(const AnsiString& question, const AnsiString& system_prompt) {
    CheckBusy();
    busy_ = true;
    // Clears the flag on each way out, an exception included; otherwise the client would stay busy
    // for good.
    struct BusyGuard {
        bool& busy;
        ~BusyGuard() { busy = false; }
    } guard{busy_};
    // An abort requested during an earlier question must not stop this one, and the tool counters
    // apply to one question at a time.
    abort_.store(false);
    tool_iterations_used_ = 0;
    tool_limit_reached_ = false;
    // After a failed cycle there is nothing to continue, and an answer without tool calls is
    // already final.
    if (RequestCycle(question, system_prompt, true) && !tool_calls_.empty()) RunToolLoop();
    // Read before DB_ChatTouch, so that the outcome of the question is returned whatever that call
    // does to the error code.
    int code = error_code_;
    DB_ChatTouch();
    return code == 0;
}

namespace {

// Turns an exception message into a user text and an error code. Order matters: whole markers and
// prefixes are tested first, then specific HTTP codes, then any other HTTP error, and last the
// wording of parse errors. What matches nothing becomes AI_ERROR_EXCEPTION.
Classified Classify(const AnsiString& message, int timeout_sec) {
    if (message == "__ABORTED__") return {AnsiString("Przerwano przez użytkownika."_w), AI_ERROR_ABORTED};
    if (message == "__TIMEOUT__")
        return {"Timeout po " + IntToStr(timeout_sec) + AnsiString(" s. Zwiększ TimeoutSec."_w), AI_ERROR_TIMEOUT};
    // The marker is 15 characters long, so substr(15) leaves just the message behind it.
    if (message.rfind("__TOKEN_LIMIT__", 0) == 0) return {message.substr(15), AI_ERROR_TOKEN_LIMIT};
    // Here the prefix with its colon takes 14 characters and the rest is the address. A key in it
    // is masked, because the text ends up in Error and the log.
    if (message.rfind("__NOCONNECT__:", 0) == 0)
        return {"Brak polaczenia z: " + MaskUrlKey(message.substr(14)), AI_ERROR_NO_CONNECT};
    auto has = [&](std::string_view part) { return message.find(part) != AnsiString::npos; };
    if (has("HTTP 429")) return {message, AI_ERROR_RATE_LIMIT};
    if (has("HTTP 401") || has("HTTP 403")) return {message, AI_ERROR_AUTH};
    // A 400 is a token limit error only if its text mentions "token" or "context" in any case.
    // Otherwise it falls through to the general HTTP test, as a 500 does.
    if (has("HTTP 400")) {
        AnsiString lower = AnsiLowerCase(message);
        if (lower.find("token") != AnsiString::npos || lower.find("context") != AnsiString::npos)
            return {message, AI_ERROR_TOKEN_LIMIT};
    }
    if (has("HTTP ")) return {message, AI_ERROR_HTTP};
    // These tests depend on the wording of the exception messages; rewording those messages would
    // turn the code into AI_ERROR_EXCEPTION.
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

// One run of the request cycle: its phases in the order they run, and what they hand on to
// each other. Everything from the building of the request on that raises ends in Fail.
class TAIClient::Cycle {
public:
    Cycle(TAIClient& client, bool is_question) : client_(client), is_question_(is_question) {}
    bool Run(const AnsiString& question, const AnsiString& system_prompt);

private:
    bool TakeQuestion(const AnsiString& question);
    void TakeSystemPrompt(const AnsiString& system_prompt);
    bool ConfigurationAllowed();
    bool BuildRequest(const AnsiString& effective_prompt);
    void RecordRequest();
    bool PrepareChatHead();
    void StoreStartSequence();
    void LogRequest();
    std::string Send();
    void ReadReply(const std::string& response);
    void LogResponse(const Utf8String& response);
    void StoreExchange();
    void ExtendHistory();
    void Complete();
    bool Fail(const std::exception& e);
    // A JSON body (UTF-8) indented for the log file, or the fallback when it does not parse.
    static AnsiString LogBody(const std::string& utf8, const AnsiString& fallback);

    // A reference is enough, because RequestCycle creates the cycle as a temporary that ends
    // before the client's method returns.
    TAIClient& client_;
    const bool is_question_;
    AnsiString question_;
    int start_index_ = -1;  // where the start sequence this cycle ran begins in the history
    // Taken at the start of the cycle and right after the reply came in; StoreExchange stamps the
    // user's rows with the first and the model's rows with the second.
    TDateTime request_time_ = 0, response_time_ = 0;
    AnsiString body_;  // Windows-1250, as OnAILogReady gets it
    std::string utf8_body_, url_;
    // Stays 0 when no input, request or token limit is configured.
    int64_t estimate_ = 0;
    // Handed out by WaitForSendSlot and given back to SettleSlot with the token count the reply
    // reports.
    int slot_ = -1;
    // Tells Fail whether post_tick_ holds a real start time, since an exception can come before
    // the post.
    bool post_started_ = false;
    uint32_t post_tick_ = 0;
};

// A fresh Cycle for each request keeps its times, body, estimate and slot from leaking into the
// next one; whatever has to last is written to the client.
bool TAIClient::RequestCycle(const AnsiString& question, const AnsiString& system_prompt, bool is_question) {
    return Cycle(*this, is_question).Run(question, system_prompt);
}

bool TAIClient::Cycle::Run(const AnsiString& question, const AnsiString& system_prompt) {
    TAIClient& c = client_;
    // Cleared first, so that a cycle that ends early does not leave the index of an earlier start
    // sequence behind.
    c.start_sequence_index_ = -1;
    c.ClearLastResults();
    request_time_ = c.ServerNow();
    if (is_question_ && !TakeQuestion(question)) return false;
    c.start_sequence_index_ = start_index_;
    // Has to precede the assembly, which reads system_prompt_ and would otherwise still use the
    // old prompt.
    TakeSystemPrompt(system_prompt);
    const AnsiString effective_prompt = c.AssembleSystemPrompt();
    if (!ConfigurationAllowed()) return false;
    // The order of the phases carries the data: RecordRequest creates the log row that ReadReply
    // or Fail completes, StoreExchange and ExtendHistory both read the queued attachments, and
    // Complete empties that queue last.
    try {
        if (!BuildRequest(effective_prompt)) return false;
        RecordRequest();
        LogRequest();
        ReadReply(Send());
        StoreExchange();
        ExtendHistory();
        Complete();
        return true;
    } catch (const std::exception& e) {
        return Fail(e);
    }
}

// The question of a question cycle, and the start sequence of the conversation's first one.
bool TAIClient::Cycle::TakeQuestion(const AnsiString& question) {
    TAIClient& c = client_;
    // An empty argument keeps the Question property, so Ask can send a text that was set
    // beforehand.
    if (!question.empty()) c.Question = question;
    question_ = c.Question;
    // Attachments alone are enough for a request; only no text and no attachments together are
    // refused.
    if (question_.empty() && c.queued_.empty()) {
        c.SetError("Pytanie nie moze byc puste.", AI_ERROR_CONFIG);
        return false;
    }
    // The sequence gets one attempt. The flag is set even if ApplyVariables refuses, so later
    // questions do not try again.
    if (!c.start_sequence_done_) {
        if (c.ApplyVariables()) start_index_ = c.RunStartSequence();
        c.start_sequence_done_ = true;
    }
    return true;
}

// A system prompt given to Ask replaces the property's value as the setter would, but a running
// question must not trip the setter's busy check.
void TAIClient::Cycle::TakeSystemPrompt(const AnsiString& system_prompt) {
    TAIClient& c = client_;
    // An empty argument means no change, and an identical prompt would only cause a needless log
    // entry and database update.
    if (system_prompt.empty() || system_prompt == c.system_prompt_) return;
    c.LogConfig("SystemPrompt", c.system_prompt_, system_prompt);
    c.system_prompt_ = system_prompt;
    // Picked up by PrepareChatHead, which writes the new prompt to an existing chat head.
    c.system_prompt_changed_ = true;
}

// Checked before anything is sent, logged or stored.
bool TAIClient::Cycle::ConfigurationAllowed() {
    TAIClient& c = client_;
    if (c.base_url_.empty()) {
        c.SetError(AnsiString(kNoBaseUrlHelp), AI_ERROR_CONFIG);
        return false;
    }
    if (c.model_.empty()) {
        c.SetError(
            AnsiString("Nieprawidłowa konfiguracja - brak nazwy modelu! Skontaktuj się z administratorem systemu."_w),
            AI_ERROR_CONFIG);
        return false;
    }
    if (c.api_key_.empty()) {
        c.SetError(AnsiString("Nieprawidłowa konfiguracja - brak APIKey! Skontaktuj się z administratorem systemu."_w),
                   AI_ERROR_CONFIG);
        return false;
    }
    // A negative value means the configuration needs no right. 0 does not, so it goes through the
    // operator checks below.
    if (c.required_right_ < 0) return true;
    // A right can only be checked for a known operator, so a missing id gets its own message
    // instead of a plain refusal.
    if (c.id_operatora_ <= 0) {
        c.SetError(
            "Wybrana konfiguracja AI wymaga uprawnienia operatora, a wywolanie nie ma ustawionego kontekstu "
            "operatora. Uruchom w kontekscie operatora, ktory posiada wymagane uprawnienie.",
            AI_ERROR_PERMISSION);
        return false;
    }
    if (!OperatorMaUprawnienie(c.id_operatora_, c.required_right_)) {
        c.SetError(AnsiString("Nie posiadasz uprawnienia do korzystania z wybranej konfiguracji AI.\r\nSkontaktuj "
                              "się z administratorem systemu."_w),
                   AI_ERROR_PERMISSION);
        return false;
    }
    return true;
}

// The body in the client's wire format, its token estimate against MaxInputTokens, and the address.
bool TAIClient::Cycle::BuildRequest(const AnsiString& effective_prompt) {
    TAIClient& c = client_;
    if (c.wire_ == nullptr) {
        c.SetError(aiclient::UnknownFormatText(c.api_format_), AI_ERROR_CONFIG);
        return false;
    }
    body_ = c.BuildRequestBody(question_, is_question_, effective_prompt);
    // A rough estimate of four bytes to a token: a body of 8000 bytes counts as 2000. It is worked
    // out only when one of the three limits is set.
    if (c.max_input_tokens_ > 0 || c.max_rpm_ > 0 || c.max_tpm_ > 0) estimate_ = static_cast<int64_t>(body_.size()) / 4;
    // An estimate equal to the limit still passes. A refusal here returns before RecordRequest, so
    // no log row or chat head is created for it.
    if (c.max_input_tokens_ > 0 && estimate_ > c.max_input_tokens_) {
        c.SetError("Szacowana liczba tokenow (" + IntToStr(estimate_) + ") przekracza limit (" +
                       IntToStr(c.max_input_tokens_) + ")!",
                   AI_ERROR_TOKEN_LIMIT);
        return false;
    }
    url_ = c.wire_->ChatUrl(c.Endpoint());
    utf8_body_ = Win1250ToUtf8(body_);
    return true;
}

// The chat head, the AILOG row and the start sequence's messages, committed before the request
// goes out; then the events that announce them.
void TAIClient::Cycle::RecordRequest() {
    TAIClient& c = client_;
    // Until the new row exists, a failure must not be written to the row of the previous request.
    c.last_log_id_ = -1;
    // The chat head comes first, because the log row takes its id.
    const bool new_chat = PrepareChatHead();
    c.last_log_id_ = c.DB_LogRequest(url_, utf8_body_, c.id_ai_chat_head_, c.id_ai_konf_);
    StoreStartSequence();
    c.CommitOwn();
    if (c.OnAILogReady) c.OnAILogReady(c.last_log_id_, body_);
    if (new_chat && c.OnChatChanged) c.OnChatChanged(c.id_ai_chat_head_, c.ConversationName());
}

// Creates the chat head of a new chat (true when one was stored), or brings the head up to date.
bool TAIClient::Cycle::PrepareChatHead() {
    TAIClient& c = client_;
    // 0 stands for a chat not stored yet. Both change flags are dropped after the creation, so the
    // next cycle does not update the head without need.
    if (c.id_ai_chat_head_ == 0) {
        c.id_ai_chat_head_ = c.DB_ChatCreateHead();
        c.system_prompt_changed_ = false;
        c.konf_id_changed_ = false;
        return c.id_ai_chat_head_ > 0;
    }
    if (c.system_prompt_changed_) {
        c.DB_ChatUpdateHead("DB_ChatUpdateSystemPrompt",
                            "UPDATE AICHATHEAD SET SYSTEMPROMPT = :SYSTEMPROMPT WHERE ID = :ID",
                            [&](db::Statement& q) { q.ParamByName("SYSTEMPROMPT").SetBlob(c.system_prompt_); });
        // Cleared after the update, so an exception from it leaves the flag set and the next cycle
        // tries again.
        c.system_prompt_changed_ = false;
    }
    if (c.konf_id_changed_) {
        c.DB_ChatUpdateHead("DB_ChatUpdateIdAIKonf", "UPDATE AICHATHEAD SET IDAIKONF = :IDAIKONF WHERE ID = :ID",
                            [&](db::Statement& q) { q.ParamByName("IDAIKONF").SetInteger(c.id_ai_konf_); });
        c.konf_id_changed_ = false;
    }
    return false;
}

// Every message of the start sequence is stored: each run of calls in one step, each result and
// the start prompt in steps of their own.
void TAIClient::Cycle::StoreStartSequence() {
    TAIClient& c = client_;
    if (start_index_ < 0 || !c.LogAICHAT()) return;
    // At this point the history ends with the start sequence, because ExtendHistory adds the
    // question only after the reply. Running to the end therefore takes in nothing else.
    const int size = static_cast<int>(c.history_.size());
    for (int i = start_index_; i < size; ++i) {
        const auto& m = c.history_[i];
        if (m.kind == AI_DATA_TOOL_CALL) {
            // Only the first call of a run opens a new step. With last_lp_ at 0, two tools and a
            // start prompt, the rows get call 1, result 2, call 3, result 4, prompt 5. Testing
            // start_index_ first also avoids reading index -1 when the sequence opens the history.
            if (i == start_index_ || c.history_[i - 1].kind != AI_DATA_TOOL_CALL) ++c.last_lp_;
            c.DB_ChatSaveMessage(c.last_log_id_, c.RegistrationValueOf(m.tool_name), 0, false, 0, 0, 0, 0, c.last_lp_,
                                 {}, m.tool_name + "|" + m.tool_call_id, m.content, AI_DATA_TOOL_CALL, "assistant");
        } else if (m.kind == AI_DATA_TOOL_RESULT) {
            c.DB_ChatSaveMessage(c.last_log_id_, c.RegistrationValueOf(m.tool_name), 0, m.is_error, 0, 0, 0,
                                 m.response_time_ms, ++c.last_lp_, m.mime_type, m.tool_name + "|" + m.tool_call_id,
                                 m.content, AI_DATA_TOOL_RESULT, "tool");
        } else {
            c.DB_ChatSaveMessage(c.last_log_id_, -1, 0, false, 0, 0, 0, 0, ++c.last_lp_, {}, {}, m.content,
                                 AI_DATA_TEXT, "user");
        }
    }
}

AnsiString TAIClient::Cycle::LogBody(const std::string& utf8, const AnsiString& fallback) {
    AnsiString parse_error;
    auto parsed = aiclient::ParseAnswer(utf8, parse_error);
    return parsed ? Utf8ToWin1250(TlkJSON::AsFormattedString(parsed.get())) : fallback;
}

void TAIClient::Cycle::LogRequest() {
    TAIClient& c = client_;
    // Level 2 writes the summary line, level 3 and up the body as well; errors are written by Fail
    // from level 1.
    if (c.log_level_ <= 1) return;
    AnsiString line = ">> " + c.TimeText() + "  REQ  " + MaskUrlKey(Utf8ToWin1250(url_)) + "\r\n";
    if (c.log_level_ > 2) line += LogBody(utf8_body_, body_) + "\r\n";
    c.LogWrite(line);
}

// Waits for a send slot and posts the body, overloaded services retried; ResponseTimeMs spans
// the retries.
std::string TAIClient::Cycle::Send() {
    TAIClient& c = client_;
    const int max_output = c.max_output_tokens_;
    // Reserves room for the answer too: an estimate of 2000 with a maximum output of 500 asks for
    // 2500, and with no maximum set 1000 is assumed, giving 3000.
    slot_ = c.WaitForSendSlot(estimate_ + (max_output > 0 ? max_output : 1000));
    // Set only after the wait for a slot, so that waiting does not count as response time here or
    // in Fail.
    post_started_ = true;
    post_tick_ = c.Tick();
    std::string response = c.HttpRequest(url_, &utf8_body_, true);
    c.response_time_ms_ = static_cast<int32_t>(c.Tick() - post_tick_);
    response_time_ = c.ServerNow();
    return response;
}

// Usage is read first, so that an answer that cannot be read still counts its tokens.
void TAIClient::Cycle::ReadReply(const std::string& response) {
    TAIClient& c = client_;
    c.ReadUsage(response);
    c.SettleSlot(slot_, int64_t{c.last_prompt_tokens_} + c.last_completion_tokens_);
    // Written before ReadResponse, so a reply that cannot be interpreted still shows up in the log
    // file.
    LogResponse(response);
    c.ReadResponse(response);
    // If ReadResponse raises, this call is skipped and Fail records the error in the same row
    // instead.
    c.DB_LogResponse(c.last_log_id_, response, c.finish_reason_code_, c.response_time_ms_, c.last_completion_tokens_,
                     c.last_prompt_tokens_);
}

void TAIClient::Cycle::LogResponse(const Utf8String& response) {
    TAIClient& c = client_;
    if (c.log_level_ <= 1) return;
    AnsiString line = "<< " + c.TimeText() + "  RSP  " + IntToStr(c.response_time_ms_) +
                      "ms  in=" + IntToStr(c.last_prompt_tokens_) + "t  out=" + IntToStr(c.last_completion_tokens_) +
                      "t\r\n";
    if (c.log_level_ > 2) line += LogBody(response, Utf8ToWin1250(response)) + "\r\n";
    c.LogWrite(line);
}

// The question with its attachments in one step, the answer with its tool calls in the next.
void TAIClient::Cycle::StoreExchange() {
    TAIClient& c = client_;
    // Without an answer neither side of the exchange is stored, so no question is left in the chat
    // without its reply.
    if (c.answer_count_ == 0 || !c.LogAICHAT()) return;
    if (is_question_) {
        // With last_lp_ at 5, the question and its attachments all get 6, and the answer text and
        // its tool calls 7. A cycle that is not a question stores only the model's side.
        ++c.last_lp_;
        c.DB_ChatSaveMessage(c.last_log_id_, -1, request_time_, false, 0, 0, 0, 0, c.last_lp_, {}, {}, question_,
                             AI_DATA_TEXT, "user");
        for (const auto& a : c.queued_)
            c.DB_ChatSaveMessage(c.last_log_id_, -1, request_time_, false, 0, 0, 0, 0, c.last_lp_, a.mime_type, a.name,
                                 a.data, a.kind, "user");
    }
    ++c.last_lp_;
    const AnsiString first = c.Answers(0);
    // A reply made only of tool calls has no text, and no empty row is stored for it.
    if (!first.empty())
        c.DB_ChatSaveMessage(c.last_log_id_, -1, response_time_, false, c.last_completion_tokens_,
                             c.last_prompt_tokens_, c.finish_reason_code_, c.response_time_ms_, c.last_lp_, {}, {},
                             first, AI_DATA_TEXT, "assistant");
    for (size_t i = 0; i < c.tool_calls_.size(); ++i) {
        const auto& call = c.tool_calls_[i];
        // The token counts and the time belong to the reply as a whole. Only the first call row
        // carries them, so three calls do not count them three times.
        const bool first_call = i == 0;
        c.DB_ChatSaveMessage(c.last_log_id_, c.RegistrationValueOf(call.name), response_time_, false,
                             first_call ? c.last_completion_tokens_ : 0, first_call ? c.last_prompt_tokens_ : 0, 0,
                             first_call ? c.response_time_ms_ : 0, c.last_lp_, {}, call.name + "|" + call.id,
                             call.arguments, AI_DATA_TOOL_CALL, "assistant");
    }
}

// The history keeps the exchange in a conversation, and always while tool calls wait for answers.
void TAIClient::Cycle::ExtendHistory() {
    TAIClient& c = client_;
    // Outside conversation mode the exchange is still needed while tool calls are open, because
    // the follow-up request has to contain the calls that the results answer.
    if (c.answer_count_ == 0 || (!c.conversation_mode_ && c.tool_calls_.empty())) return;
    if (is_question_) {
        TAIHistItem user;
        user.role = "user";
        user.content = question_;
        user.log_id = c.last_log_id_;
        // Copied while the queue is still filled; Complete clears it afterwards.
        user.attachments = c.queued_;
        c.history_.push_back(user);
    }
    if (!c.Answers(0).empty()) {
        TAIHistItem assistant;
        assistant.role = "assistant";
        assistant.content = c.Answers(0);
        assistant.prompt_tokens = c.last_prompt_tokens_;
        assistant.completion_tokens = c.last_completion_tokens_;
        assistant.finish_reason_code = c.finish_reason_code_;
        assistant.response_time_ms = c.response_time_ms_;
        assistant.log_id = c.last_log_id_;
        // Taken before the push, so it points at this answer.
        c.selected_history_index_ = static_cast<int>(c.history_.size());
        c.history_.push_back(assistant);
    }
    for (size_t i = 0; i < c.tool_calls_.size(); ++i) {
        TAIHistItem call;
        call.role = "assistant";
        call.kind = AI_DATA_TOOL_CALL;
        call.content = c.tool_calls_[i].arguments;
        call.tool_call_id = c.tool_calls_[i].id;
        call.tool_name = c.tool_calls_[i].name;
        call.log_id = c.last_log_id_;
        if (i == 0) {
            call.prompt_tokens = c.last_prompt_tokens_;
            call.completion_tokens = c.last_completion_tokens_;
            call.response_time_ms = c.response_time_ms_;
        }
        c.history_.push_back(call);
    }
}

void TAIClient::Cycle::Complete() {
    TAIClient& c = client_;
    // Outside conversation mode the history served only the tool calls. Once a reply brings none,
    // it is emptied, including the items of a start sequence, and the next question starts without
    // them.
    if (!c.conversation_mode_ && c.tool_calls_.empty()) c.history_.clear();
    c.queued_.clear();
    // Ask returns true on this 0, so it is set only after storing and extending the history have
    // gone through.
    c.error_code_ = 0;
    c.CommitOwn();
}

// The failure's text becomes Error and ErrorCode, logged in the AILOG row and the log file.
bool TAIClient::Cycle::Fail(const std::exception& e) {
    TAIClient& c = client_;
    // For a failure before the post there is no start time to measure from, so the response time
    // is left alone.
    if (post_started_) c.response_time_ms_ = static_cast<int32_t>(c.Tick() - post_tick_);
    // Attachments do not carry over to the next question after a failure; they have to be queued
    // again for another try.
    c.queued_.clear();
    Classified classified = Classify(ExceptionText(e), c.timeout_sec_);
    c.SetError(classified.text, classified.code);
    c.DB_LogError(c.last_log_id_, c.error_, c.response_time_ms_, c.error_code_);
    // A failing commit is only logged. It must neither replace the error that led here nor leave
    // the cycle as an exception.
    try {
        c.CommitOwn();
    } catch (const std::exception& commit_error) {
        c.LogDbError("DB_Commit", commit_error, c.own_transaction_.get());
    }
    if (c.log_level_ > 0)
        c.LogWrite("!! " + c.TimeText() + "  ERR  code=" + IntToStr(c.error_code_) + "  " + c.error_ + "\r\n");
    return false;
}

}  // namespace orvix
