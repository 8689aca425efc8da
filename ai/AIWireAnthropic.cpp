// Messages: the request body and the reading of its answer. This format wants user and assistant
// turns to alternate and tool results inside a user message, so the history is merged accordingly.
#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "json/JSONSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

using aiclient::Escape;
using aiclient::FloatText;

AnsiString TAIWireAnthropic::RequestBody(const TAIWireRequest& request) const {
    const int size = static_cast<int>(request.history.size());
    const bool has_sequence =
        request.is_question && request.start_sequence_index >= 0 && request.start_sequence_index < size;
    // A start sequence of this question goes with the question, not with the history.
    const int end = has_sequence ? request.start_sequence_index : size;
    AnsiString messages = HistoryMessages(request, end);
    if (has_sequence)
        AppendStartSequenceQuestion(request, end, messages);
    else if (request.is_question)
        JoinTo(messages, TAIWireOpenAI::TextMessage("user", request.question, request.attachments, AttachmentPart));
    return "{\"model\":\"" + Escape(request.model) + "\"" + Parameters(request) + ",\"messages\":[" + messages + "]" +
           ToolDeclarations(request.tools) + CustomValues(request.custom_json) + "}";
}

// The first message must be the user's: a history that starts with the start tools' calls gets one.
AnsiString TAIWireAnthropic::OpeningMessage() {
    static const AnsiString kOpening = AnsiString("{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"") +
                                       Escape("Uruchom narzędzia startowe skonfigurowane dla tej rozmowy."_w) + "\"}]}";
    return kOpening;
}

AnsiString TAIWireAnthropic::UserBlocks(const AnsiString& results, const AnsiString& blocks) {
    return "{\"role\":\"user\",\"content\":[" + results + (!results.empty() && !blocks.empty() ? "," : "") + blocks +
           "]}";
}

AnsiString TAIWireAnthropic::HistoryMessages(const TAIWireRequest& request, int end) {
    AnsiString messages;
    if (end <= 0) return messages;
    const auto& history = request.history;
    const auto window = HistoryWindow(history, end, request.history_limit);
    const int start = window.start;
    const auto& paired = window.paired;
    // User-side content waits here until an assistant message (or the end) closes the user turn.
    AnsiString results, blocks;
    auto flush = [&] {
        if (results.empty() && blocks.empty()) return;
        JoinTo(messages, UserBlocks(results, blocks));
        results.clear();
        blocks.clear();
    };
    if (history[start].role == "assistant") JoinTo(messages, OpeningMessage());
    for (int i = start; i < end;) {
        const auto& item = history[i];
        if (IsAssistantRunItem(item)) {
            AnsiString run;
            for (; i < end && IsAssistantRunItem(history[i]); ++i) {
                const auto& m = history[i];
                if (m.kind == AI_DATA_TEXT)
                    JoinTo(run, TAIWireOpenAI::TextPart(m.content));
                else if (paired[i])
                    JoinTo(run, ToolUseBlock(m));
            }
            if (!run.empty()) {
                flush();
                JoinTo(messages, "{\"role\":\"assistant\",\"content\":[" + run + "]}");
            }
            continue;
        }
        if (item.kind == AI_DATA_TOOL_RESULT) {
            if (paired[i]) JoinTo(results, ToolResultBlock(item));
        } else if (item.role != "assistant") {
            if (!item.content.empty()) JoinTo(blocks, TAIWireOpenAI::TextPart(item.content));
            for (const auto& a : item.attachments) JoinTo(blocks, AttachmentPart(a));
        }
        ++i;
    }
    flush();
    return messages;
}

void TAIWireAnthropic::AppendStartSequenceQuestion(const TAIWireRequest& request, int end, AnsiString& messages) {
    const auto& history = request.history;
    AnsiString uses, results, texts;
    for (int i = request.start_sequence_index; i < static_cast<int>(history.size()); ++i) {
        const auto& m = history[i];
        if (m.kind == AI_DATA_TOOL_CALL)
            JoinTo(uses, ToolUseBlock(m));
        else if (m.kind == AI_DATA_TOOL_RESULT)
            JoinTo(results, ToolResultBlock(m));
        else
            JoinTo(texts, TAIWireOpenAI::TextPart(m.content));
    }
    if (!request.question.empty()) JoinTo(texts, TAIWireOpenAI::TextPart(request.question));
    for (const auto& a : request.attachments) JoinTo(texts, AttachmentPart(a));
    if (!uses.empty()) {
        if (messages.empty() || (end > 0 && history[end - 1].role == "assistant")) JoinTo(messages, OpeningMessage());
        JoinTo(messages, "{\"role\":\"assistant\",\"content\":[" + uses + "]}");
    }
    JoinTo(messages, UserBlocks(results, texts));
}

AnsiString TAIWireAnthropic::ImageBlock(const AnsiString& mime_type, const AnsiString& data) {
    return "{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"" + mime_type + "\",\"data\":\"" +
           data + "\"}}";
}

AnsiString TAIWireAnthropic::AttachmentPart(const TAIDataItem& item) {
    if (item.kind == AI_DATA_IMAGE) return ImageBlock(item.mime_type, item.data);
    // A non-text file goes as a document block: this format has no image_url part.
    if (item.kind == AI_DATA_FILE && item.mime_type.rfind("text/", 0) != 0) {
        if (item.mime_type == "application/pdf")
            return "{\"type\":\"document\",\"source\":{\"type\":\"base64\",\"media_type\":\"application/pdf\","
                   "\"data\":\"" +
                   item.data + "\"}}";
        return "{\"type\":\"text\",\"text\":\"[Plik: " + Escape(item.name) + " (" + item.mime_type + ", base64)]\\n" +
               item.data + "\"}";
    }
    return TAIWireOpenAI::AttachmentPart(item);
}

AnsiString TAIWireAnthropic::ToolUseBlock(const TAIHistItem& call) {
    return "{\"type\":\"tool_use\",\"id\":\"" + Escape(call.tool_call_id) + "\",\"name\":\"" + Escape(call.tool_name) +
           "\",\"input\":" + ArgumentsValue(call.content) + "}";
}

AnsiString TAIWireAnthropic::ToolResultBlock(const TAIHistItem& result) {
    if (!result.mime_type.empty())
        return "{\"type\":\"tool_result\",\"tool_use_id\":\"" + Escape(result.tool_call_id) + "\",\"content\":[" +
               ImageBlock(result.mime_type, result.content) + "]}";
    return "{\"type\":\"tool_result\",\"tool_use_id\":\"" + Escape(result.tool_call_id) + "\",\"content\":\"" +
           Escape(result.content) + "\"" + (result.is_error ? ",\"is_error\":true" : "") + "}";
}

// The members between the model and the messages; this format requires max_tokens.
AnsiString TAIWireAnthropic::Parameters(const TAIWireRequest& request) {
    AnsiString out = ",\"max_tokens\":" + IntToStr(request.max_output_tokens > 0 ? request.max_output_tokens : 4096);
    if (!request.system_prompt.empty()) out += ",\"system\":\"" + Escape(request.system_prompt) + "\"";
    if (request.temperature >= 0)
        out += ",\"temperature\":" + FloatText(request.temperature / 100.0);
    else if (request.top_p >= 0)
        out += ",\"top_p\":" + FloatText(request.top_p / 100.0);
    static const char* const kThinking[] = {"{\"type\":\"disabled\"}", "{\"type\":\"enabled\",\"budget_tokens\":1024}",
                                            "{\"type\":\"enabled\",\"budget_tokens\":8000}",
                                            "{\"type\":\"enabled\",\"budget_tokens\":32000}"};
    if (request.reasoning_effort >= 1 && request.reasoning_effort <= 4)
        out += ",\"thinking\":" + AnsiString(kThinking[request.reasoning_effort - 1]);
    return out;
}

AnsiString TAIWireAnthropic::ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const {
    return "{\"name\":\"" + Escape(def.code) + "\",\"description\":\"" + Escape(def.description) +
           "\",\"input_schema\":" + schema + "}";
}

std::vector<TAIHttpHeader> TAIWireAnthropic::KeyHeaders(const AnsiString& api_key) const {
    return {{"anthropic-version", "2023-06-01"}, {"x-api-key", Trim(Win1250ToUtf8(api_key))}};
}

std::string TAIWireAnthropic::ModelListUrl(const TAIWireEndpoint&) const {
    return "https://api.anthropic.com/v1/models";
}

void TAIWireAnthropic::ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const {
    auto root = ParseAnswerBody(utf8_body, "ParseResp_Anthropic");
    const auto* object = JsonObjectOf(root.get());
    answer.finish_reason = JsonText(object, u"stop_reason");
    const auto* content =
        AnswerList(object, u"content", "Brak \"content\" w odpowiedzi Anthropic. Fragment: ", utf8_body);
    AnsiString text;
    for (int i = 0; i < content->Count(); ++i) {
        const auto* block = JsonObjectOf(content->Child(i));
        if (block == nullptr) continue;
        AnsiString type = JsonText(block, u"type");
        if (type == "thinking")
            answer.reasoning = JsonText(block, u"thinking");
        else if (type == "text")
            text = JsonText(block, u"text");
        else if (type == "tool_use")
            answer.tool_calls.push_back({JsonText(block, u"id"), JsonText(block, u"name"),
                                         CompactArguments(JsonMemberOf(block, u"input")), false});
    }
    if (text.empty() && answer.tool_calls.empty()) throw Exception("Brak bloku type=\"text\" w odpowiedzi Anthropic.");
    answer.answers.assign(1, text);
    answer.answer_count = 1;
}

}  // namespace orvix
