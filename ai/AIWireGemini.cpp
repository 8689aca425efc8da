// generateContent: the request body and the reading of its answer.
#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "json/JSONSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

using aiclient::Escape;
using aiclient::FloatText;

namespace {

// Schema members that this format refuses in a declaration.
const std::u16string_view kGeminiRefusedMembers[] = {u"additionalProperties", u"$schema", u"exclusiveMinimum",
                                                     u"exclusiveMaximum"};

void RemoveGeminiRefusedMembers(TlkJSONbase* node) {
    if (node == nullptr) return;
    if (node->SelfType() == jsObject) {
        auto* object = static_cast<TlkJSONobject*>(node);
        for (int i = object->Count() - 1; i >= 0; --i) {
            bool removed = false;
            for (auto name : kGeminiRefusedMembers)
                if (object->NameOf(i) == name) {
                    object->Delete(i);
                    removed = true;
                    break;
                }
            if (!removed) RemoveGeminiRefusedMembers(object->FieldByIndex(i));
        }
    } else if (node->SelfType() == jsList) {
        for (int i = 0; i < node->Count(); ++i) RemoveGeminiRefusedMembers(node->Child(i));
    }
}

}  // namespace

AnsiString TAIWireGemini::RequestBody(const TAIWireRequest& request) const {
    AnsiString body = "{";
    if (!request.system_prompt.empty())
        body += "\"system_instruction\":{\"parts\":[{\"text\":\"" + Escape(request.system_prompt) + "\"}]},";
    return body + "\"contents\":[" + Contents(request) + "],\"generationConfig\":{" + GenerationConfig(request) + "}" +
           ToolDeclarations(request.tools) + CustomValues(request.custom_json) + "}";
}

AnsiString TAIWireGemini::Contents(const TAIWireRequest& request) {
    AnsiString contents;
    const auto window = HistoryWindow(request.history, static_cast<int>(request.history.size()), request.history_limit);
    for (int i = window.start; i < window.end;) {
        const auto& item = window.history[i];
        AnsiString message;
        if (item.kind == AI_DATA_TOOL_RESULT) {
            message = ToolResultRun(window, i);
        } else if (IsAssistantRunItem(item)) {
            message = ModelRun(window, i);
        } else {
            // This format knows no other roles: the rest speaks as the user.
            message = UserContent(item.content, item.attachments);
            ++i;
        }
        if (!message.empty()) JoinTo(contents, message);
    }
    if (request.is_question) JoinTo(contents, UserContent(request.question, request.attachments));
    return contents;
}

AnsiString TAIWireGemini::ToolResultRun(const TAIWireWindow& window, int& i) {
    AnsiString parts;
    for (; i < window.end && window.history[i].kind == AI_DATA_TOOL_RESULT; ++i) {
        const auto& m = window.history[i];
        if (!window.paired[i]) continue;
        if (!m.mime_type.empty()) {
            // A function response holds text only: the image follows as a part of its own.
            JoinTo(parts,
                   "{\"functionResponse\":{\"name\":\"" + Escape(m.tool_name) + "\",\"response\":{\"result\":\"" +
                       Escape("Wynik narzędzia zawiera obraz - patrz załączona część obrazu."_w) +
                       "\"}}},{\"inlineData\":{\"mimeType\":\"" + m.mime_type + "\",\"data\":\"" + m.content + "\"}}");
        } else {
            AnsiString content =
                m.is_error ? AnsiString("BŁĄD - operacja NIE powiodła się: "_w) + m.content : m.content;
            JoinTo(parts, "{\"functionResponse\":{\"name\":\"" + Escape(m.tool_name) +
                              "\",\"response\":{\"result\":\"" + Escape(content) + "\"}}}");
        }
    }
    if (parts.empty()) return {};
    return "{\"role\":\"function\",\"parts\":[" + parts + "]}";
}

AnsiString TAIWireGemini::ModelRun(const TAIWireWindow& window, int& i) {
    AnsiString parts;
    for (; i < window.end && IsAssistantRunItem(window.history[i]); ++i) {
        const auto& m = window.history[i];
        if (m.kind == AI_DATA_TEXT)
            JoinTo(parts, "{\"text\":\"" + Escape(m.content) + "\"}");
        else if (window.paired[i])
            JoinTo(parts, "{\"functionCall\":{\"name\":\"" + Escape(m.tool_name) +
                              "\",\"args\":" + ArgumentsValue(m.content) + "}}");
    }
    if (parts.empty()) return {};
    return "{\"role\":\"model\",\"parts\":[" + parts + "]}";
}

AnsiString TAIWireGemini::UserContent(const AnsiString& text, const std::vector<TAIDataItem>& attachments) {
    AnsiString parts = "{\"text\":\"" + Escape(text) + "\"}";
    for (const auto& a : attachments) parts += "," + AttachmentPart(a);
    return "{\"role\":\"user\",\"parts\":[" + parts + "]}";
}

AnsiString TAIWireGemini::AttachmentPart(const TAIDataItem& item) {
    if (item.kind == AI_DATA_IMAGE || (item.kind == AI_DATA_FILE && item.mime_type.rfind("text/", 0) != 0))
        return "{\"inlineData\":{\"mimeType\":\"" + item.mime_type + "\",\"data\":\"" + item.data + "\"}}";
    if (item.kind == AI_DATA_FILE)
        return "{\"text\":\"[Plik: " + Escape(item.name) + "]\\n" + Escape(item.data) + "\"}";
    if (item.kind == AI_DATA_URL) return "{\"text\":\"[URL: " + Escape(item.data) + "]\"}";
    return "{\"text\":\"" + Escape(item.data) + "\"}";
}

// Each member is written with a "," after it; the last one loses it.
AnsiString TAIWireGemini::GenerationConfig(const TAIWireRequest& request) {
    AnsiString config;
    if (request.json_mode) {
        config += "\"response_mime_type\":\"application/json\",";
        if (!request.json_schema.empty()) config += "\"response_schema\":" + CleanSchema(request.json_schema) + ",";
    }
    if (request.temperature >= 0)
        config += "\"temperature\":" + FloatText(request.temperature / 100.0) + ",";
    else if (request.top_p >= 0)
        config += "\"topP\":" + FloatText(request.top_p / 100.0) + ",";
    if (request.max_output_tokens > 0) config += "\"maxOutputTokens\":" + IntToStr(request.max_output_tokens) + ",";
    if (request.n > 1) config += "\"candidateCount\":" + IntToStr(request.n) + ",";
    static const int kBudget[] = {0, 512, 8192, 24576};
    if (request.reasoning_effort >= 1 && request.reasoning_effort <= 4)
        config += "\"thinkingConfig\":{\"thinkingBudget\":" + IntToStr(kBudget[request.reasoning_effort - 1]) + "},";
    if (!config.empty()) config.pop_back();
    return config;
}

AnsiString TAIWireGemini::CleanSchema(const AnsiString& schema) {
    bool has = false;
    for (const char* name : {"additionalProperties", "$schema", "exclusiveMinimum", "exclusiveMaximum"})
        has = has || schema.find(name) != AnsiString::npos;
    if (!has) return schema;
    AnsiString error;
    auto root = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(schema), error);
    if (!root) return schema;
    RemoveGeminiRefusedMembers(root.get());
    return aiclient::FromUtf8(TlkJSON::AsString(root.get()));
}

AnsiString TAIWireGemini::ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const {
    return "{\"name\":\"" + Escape(def.code) + "\",\"description\":\"" + Escape(def.description) +
           "\",\"parameters\":" + CleanSchema(schema) + "}";
}

AnsiString TAIWireGemini::ToolDeclarations(const std::vector<TAIToolDef>& tools) const {
    if (tools.empty()) return {};
    return ",\"tools\":[{\"function_declarations\":[" + DeclarationList(tools) + "]}]";
}

Utf8String TAIWireGemini::ChatUrl(const TAIWireEndpoint& endpoint) const {
    return Win1250ToUtf8(endpoint.base_url + "/models/" + endpoint.model + ":generateContent?key=" + endpoint.api_key);
}

std::vector<TAIHttpHeader> TAIWireGemini::KeyHeaders(const AnsiString&) const { return {}; }

std::string TAIWireGemini::ModelListUrl(const TAIWireEndpoint& endpoint) const {
    return Win1250ToUtf8(endpoint.base_url) + "/models?key=" + Win1250ToUtf8(endpoint.api_key);
}

std::string TAIWireGemini::ModelInfoUrl(const TAIWireEndpoint& endpoint, const AnsiString& model_id) const {
    std::string id = Win1250ToUtf8(model_id);
    return Win1250ToUtf8(endpoint.base_url) + "/" + (id.rfind("models/", 0) == 0 ? id : "models/" + id) +
           "?key=" + Win1250ToUtf8(endpoint.api_key);
}

void TAIWireGemini::ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const {
    auto root = ParseAnswerBody(utf8_body, "ParseResp_Gemini");
    const auto* candidates = AnswerList(JsonObjectOf(root.get()), u"candidates",
                                        "Brak \"candidates\" w odpowiedzi Gemini. Fragment: ", utf8_body);
    if (candidates->Count() == 0) throw Exception("Pusta tablica \"candidates\" Gemini.");
    answer.finish_reason = JsonText(JsonObjectOf(candidates->Child(0)), u"finishReason");
    answer.answers.assign(candidates->Count(), AnsiString());
    for (int i = 0; i < candidates->Count(); ++i) {
        const auto* candidate = JsonObjectOf(candidates->Child(i));
        const auto* parts = JsonMemberOf(JsonObjectOf(JsonMemberOf(candidate, u"content")), u"parts");
        if (parts == nullptr || parts->SelfType() != jsList || parts->Count() == 0) continue;
        AnsiString text;
        for (int p = 0; p < parts->Count(); ++p) {
            const auto* part = JsonObjectOf(parts->Child(p));
            const auto* call = JsonObjectOf(JsonMemberOf(part, u"functionCall"));
            if (call == nullptr) {
                text += JsonText(part, u"text");
                continue;
            }
            // The format gives calls no ids: each gets its name and its place among the calls.
            if (i == 0) {
                AnsiString name = JsonText(call, u"name");
                answer.tool_calls.push_back({name + "_" + IntToStr(static_cast<int64_t>(answer.tool_calls.size())),
                                             name, CompactArguments(JsonMemberOf(call, u"args")), false});
            }
        }
        answer.answers[i] = text;
        ++answer.answer_count;
    }
    if (answer.answer_count == 0 || (answer.answers[0].empty() && answer.tool_calls.empty()))
        throw Exception("Brak tekstu w odpowiedzi Gemini.");
}

}  // namespace orvix
