// Chat completions: the request body and the reading of its answer.
#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "json/JSONSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

using aiclient::Escape;
using aiclient::FloatText;

AnsiString TAIWireOpenAI::RequestBody(const TAIWireRequest& request) const {
    return "{\"model\":\"" + Escape(request.model) + "\",\"messages\":[" + Messages(request) + "]" +
           Parameters(request) + ToolDeclarations(request.tools) + CustomValues(request.custom_json) +
           ",\"stream\":false}";
}

AnsiString TAIWireOpenAI::TextPart(const AnsiString& text) {
    return "{\"type\":\"text\",\"text\":\"" + Escape(text) + "\"}";
}

AnsiString TAIWireOpenAI::AttachmentPart(const TAIDataItem& item) {
    switch (item.kind) {
        case AI_DATA_TEXT:
            return TextPart(item.data);
        case AI_DATA_URL:
            return "{\"type\":\"text\",\"text\":\"[URL: " + Escape(item.data) + "]\"}";
        case AI_DATA_FILE:
            if (item.mime_type.rfind("text/", 0) == 0)
                return "{\"type\":\"text\",\"text\":\"[Plik: " + Escape(item.name) + "]\\n" + Escape(item.data) + "\"}";
            [[fallthrough]];
        default:
            return "{\"type\":\"image_url\",\"image_url\":{\"url\":\"data:" + item.mime_type + ";base64," + item.data +
                   "\"}}";
    }
}

AnsiString TAIWireOpenAI::TextMessage(const AnsiString& role, const AnsiString& text,
                                      const std::vector<TAIDataItem>& attachments,
                                      AnsiString (*part)(const TAIDataItem&)) {
    if (attachments.empty()) return "{\"role\":\"" + role + "\",\"content\":\"" + Escape(text) + "\"}";
    AnsiString parts = "[" + TextPart(text);
    for (const auto& a : attachments) parts += "," + part(a);
    return "{\"role\":\"" + role + "\",\"content\":" + parts + "]}";
}

AnsiString TAIWireOpenAI::Messages(const TAIWireRequest& request) {
    AnsiString messages;
    AnsiString system = request.system_prompt;
    if (request.json_mode && request.json_schema.empty())
        system += system.empty() ? "Respond in JSON format." : " Respond in JSON format.";
    if (!system.empty()) JoinTo(messages, "{\"role\":\"system\",\"content\":\"" + Escape(system) + "\"}");

    const auto window = HistoryWindow(request.history, static_cast<int>(request.history.size()), request.history_limit);
    for (int i = window.start; i < window.end;) {
        const auto& item = window.history[i];
        if (IsAssistantRunItem(item)) {
            AnsiString run = AssistantRun(window, i);
            if (!run.empty()) JoinTo(messages, run);
            continue;
        }
        if (item.kind != AI_DATA_TOOL_RESULT)
            JoinTo(messages, TextMessage(item.role, item.content, item.attachments));
        else if (window.paired[i])
            JoinTo(messages, ToolResultMessage(item));
        ++i;
    }
    if (request.is_question) JoinTo(messages, TextMessage("user", request.question, request.attachments));
    return messages;
}

AnsiString TAIWireOpenAI::AssistantRun(const TAIWireWindow& window, int& i) {
    AnsiString text, calls;
    for (; i < window.end && IsAssistantRunItem(window.history[i]); ++i) {
        const auto& m = window.history[i];
        if (m.kind == AI_DATA_TEXT) {
            text += m.content;
        } else if (window.paired[i]) {
            JoinTo(calls, "{\"id\":\"" + Escape(m.tool_call_id) + "\",\"type\":\"function\",\"function\":{\"name\":\"" +
                              Escape(m.tool_name) + "\",\"arguments\":\"" + Escape(m.content) + "\"}}");
        }
    }
    if (text.empty() && calls.empty()) return {};
    AnsiString message =
        "{\"role\":\"assistant\",\"content\":" + (text.empty() ? AnsiString("null") : "\"" + Escape(text) + "\"");
    if (!calls.empty()) message += ",\"tool_calls\":[" + calls + "]";
    return message + "}";
}

// The tool role takes text only: an image result is described instead of sent.
AnsiString TAIWireOpenAI::ToolResultMessage(const TAIHistItem& result) {
    AnsiString content = result.content;
    if (!result.mime_type.empty())
        content = "[Obraz " + result.mime_type +
                  AnsiString(" - wynik narzędzia nie obsługuje obrazów w roli \"tool\" dla tego formatu API]"_w);
    else if (result.is_error)
        content = AnsiString("BŁĄD - operacja NIE powiodła się: "_w) + content;
    return "{\"role\":\"tool\",\"tool_call_id\":\"" + Escape(result.tool_call_id) + "\",\"content\":\"" +
           Escape(content) + "\"}";
}

AnsiString TAIWireOpenAI::Parameters(const TAIWireRequest& request) {
    AnsiString out;
    if (request.temperature >= 0)
        out += ",\"temperature\":" + FloatText(2.0 * request.temperature / 100.0);
    else if (request.top_p >= 0)
        out += ",\"top_p\":" + FloatText(request.top_p / 100.0);
    if (request.max_output_tokens > 0) out += ",\"max_tokens\":" + IntToStr(request.max_output_tokens);
    if (request.frequency_penalty >= 0)
        out += ",\"frequency_penalty\":" + FloatText(-2.0 + 4.0 * request.frequency_penalty / 100.0);
    if (request.presence_penalty >= 0)
        out += ",\"presence_penalty\":" + FloatText(-2.0 + 4.0 * request.presence_penalty / 100.0);
    if (request.seed >= 0) out += ",\"seed\":" + IntToStr(request.seed);
    static const char* const kEffort[] = {"disabled", "low", "medium", "high"};
    if (request.reasoning_effort >= 1 && request.reasoning_effort <= 4)
        out += ",\"reasoning_effort\":\"" + AnsiString(kEffort[request.reasoning_effort - 1]) + "\"";
    if (request.n > 1) out += ",\"n\":" + IntToStr(request.n);
    if (request.json_mode) {
        if (!request.json_schema.empty())
            out +=
                ",\"response_format\":{\"type\":\"json_schema\",\"json_schema\":{\"name\":\"schema\",\"strict\":"
                "true,\"schema\":" +
                request.json_schema + "}}";
        else
            out += ",\"response_format\":{\"type\":\"json_object\"}";
    }
    return out;
}

AnsiString TAIWireOpenAI::ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const {
    return "{\"type\":\"function\",\"function\":{\"name\":\"" + Escape(def.code) + "\",\"description\":\"" +
           Escape(def.description) + "\",\"parameters\":" + schema + "}}";
}

std::vector<TAIHttpHeader> TAIWireOpenAI::KeyHeaders(const AnsiString& api_key) const {
    if (api_key.empty()) return {};
    return {{"Authorization", "Bearer " + Win1250ToUtf8(api_key)}};
}

// The models live beside the chat endpoint: the base address without its last two segments.
std::string TAIWireOpenAI::ModelListUrl(const TAIWireEndpoint& endpoint) const {
    std::string base = endpoint.base_url;
    for (int cut = 0; cut < 2; ++cut) {
        auto slash = base.find_last_of('/');
        if (slash != std::string::npos) base.resize(slash);
    }
    return Win1250ToUtf8(base) + "/models";
}

void TAIWireOpenAI::ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const {
    auto root = ParseAnswerBody(utf8_body, "ParseResp_OpenAI");
    const auto* choices =
        AnswerList(JsonObjectOf(root.get()), u"choices", "Brak \"choices\" w odpowiedzi. Fragment: ", utf8_body);
    if (choices->Count() == 0) throw Exception("Pusta tablica \"choices\".");
    answer.answers.assign(choices->Count(), AnsiString());
    for (int i = 0; i < choices->Count(); ++i) {
        const auto* choice = JsonObjectOf(choices->Child(i));
        if (choice == nullptr) continue;
        if (i == 0) answer.finish_reason = JsonText(choice, u"finish_reason");
        const auto* message = JsonObjectOf(JsonMemberOf(choice, u"message"));
        if (message == nullptr) continue;
        AnsiString text = JsonText(message, u"content");
        if (i == 0) answer.reasoning = JsonText(message, u"reasoning");
        // Reasoning models of local servers put their thoughts before the answer.
        auto open = text.find("<think>");
        auto close = text.find("</think>");
        if (open != AnsiString::npos && close != AnsiString::npos && open < close) {
            if (answer.reasoning.empty()) answer.reasoning = text.substr(open + 7, close - open - 7);
            text = Trim(text.substr(close + 8));
        }
        answer.answers[i] = text;
        ++answer.answer_count;
        if (i != 0) continue;
        const auto* calls = JsonMemberOf(message, u"tool_calls");
        if (calls == nullptr || calls->SelfType() != jsList) continue;
        for (int c = 0; c < calls->Count(); ++c) {
            const auto* call = JsonObjectOf(calls->Child(c));
            if (call == nullptr) continue;
            const auto* function = JsonObjectOf(JsonMemberOf(call, u"function"));
            answer.tool_calls.push_back(
                {JsonText(call, u"id"), JsonText(function, u"name"), JsonText(function, u"arguments"), false});
        }
    }
    if (answer.answer_count > 0 && answer.answers[0].empty() && answer.finish_reason == "length")
        throw Exception(
            AnsiString("__TOKEN_LIMIT__Model został ucięty przez limit tokenów. Zwiększ ParamMaxOutputTokens."_w));
    if (answer.answer_count == 0) throw Exception("Pusta odpowiedz modelu (brak wariantow w choices).");
}

}  // namespace orvix
