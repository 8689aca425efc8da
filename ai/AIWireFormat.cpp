// What the three wire formats share: the choice of the format, the tool declarations, the
// history window with the pairing of tool calls and results, and the readers' helpers.
#include "ai/AIWireFormat.h"

#include "ai/AIClientInternal.h"
#include "json/JSONSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"

namespace orvix {

using aiclient::Escape;

const TAIWireFormat* TAIWireFormat::Of(int api_format) {
    static const TAIWireOpenAI open_ai;
    static const TAIWireAnthropic anthropic;
    static const TAIWireGemini gemini;
    switch (api_format) {
        case AI_FORMAT_OPENAI:
            return &open_ai;
        case AI_FORMAT_ANTHROPIC:
            return &anthropic;
        case AI_FORMAT_GEMINI:
            return &gemini;
        default:
            return nullptr;
    }
}

bool TAIWireFormat::ReadUsage(const std::string& utf8_body, int64_t& prompt_tokens, int64_t& completion_tokens) {
    AnsiString error;
    auto root = aiclient::ParseAnswer(utf8_body, error);
    const auto* object = JsonObjectOf(root.get());
    if (object == nullptr) return false;
    const auto* usage = JsonObjectOf(JsonMemberOf(object, u"usage"));
    prompt_tokens = JsonNumber(usage, u"prompt_tokens");
    if (prompt_tokens == 0) prompt_tokens = JsonNumber(usage, u"input_tokens");
    completion_tokens = JsonNumber(usage, u"completion_tokens");
    if (completion_tokens == 0) completion_tokens = JsonNumber(usage, u"output_tokens");
    if (prompt_tokens == 0 && completion_tokens == 0) {
        const auto* meta = JsonObjectOf(JsonMemberOf(object, u"usageMetadata"));
        prompt_tokens = JsonNumber(meta, u"promptTokenCount");
        completion_tokens = JsonNumber(meta, u"candidatesTokenCount");
    }
    return true;
}

Utf8String TAIWireFormat::ChatUrl(const TAIWireEndpoint& endpoint) const { return Win1250ToUtf8(endpoint.base_url); }

std::string TAIWireFormat::ModelInfoUrl(const TAIWireEndpoint& endpoint, const AnsiString& model_id) const {
    return ModelListUrl(endpoint) + "/" + Win1250ToUtf8(model_id);
}

AnsiString TAIWireFormat::DeclarationList(const std::vector<TAIToolDef>& tools) const {
    AnsiString items;
    for (const auto& def : tools)
        JoinTo(items, ToolDeclaration(def, def.schema.empty() ? AnsiString("{}") : def.schema));
    return items;
}

AnsiString TAIWireFormat::ToolDeclarations(const std::vector<TAIToolDef>& tools) const {
    if (tools.empty()) return {};
    return ",\"tools\":[" + DeclarationList(tools) + "]";
}

void TAIWireFormat::JoinTo(AnsiString& list, const AnsiString& item) {
    if (!list.empty()) list += ",";
    list += item;
}

bool TAIWireFormat::IsAssistantRunItem(const TAIHistItem& item) {
    return item.role == "assistant" && (item.kind == AI_DATA_TEXT || item.kind == AI_DATA_TOOL_CALL);
}

TAIWireWindow TAIWireFormat::HistoryWindow(const std::vector<TAIHistItem>& h, int end, int history_limit) {
    TAIWireWindow window{h, 0, end, std::vector<bool>(h.size(), false)};
    if (history_limit > 0 && end > 0) {
        int users = 0;
        for (int i = end - 1; i >= 0; --i)
            if (h[i].role == "user" && h[i].kind == AI_DATA_TEXT && ++users == history_limit) {
                window.start = i;
                break;
            }
    }
    // A call goes only with a result among the results that directly follow its assistant run, a
    // result only with a call among the assistant messages that directly precede its results:
    // the services refuse a request with either alone.
    const int start = window.start;
    auto& paired = window.paired;
    for (int i = start; i < end; ++i) {
        if (h[i].kind == AI_DATA_TOOL_CALL) {
            int j = i + 1;
            while (j < end && IsAssistantRunItem(h[j])) ++j;
            for (; j < end && h[j].kind == AI_DATA_TOOL_RESULT; ++j)
                if (h[j].tool_call_id == h[i].tool_call_id) {
                    paired[i] = true;
                    break;
                }
        } else if (h[i].kind == AI_DATA_TOOL_RESULT) {
            int j = i - 1;
            while (j >= start && h[j].kind == AI_DATA_TOOL_RESULT) --j;
            for (; j >= start && IsAssistantRunItem(h[j]); --j)
                if (h[j].kind == AI_DATA_TOOL_CALL && h[j].tool_call_id == h[i].tool_call_id) {
                    paired[i] = true;
                    break;
                }
        }
    }
    return window;
}

AnsiString TAIWireFormat::ArgumentsValue(const AnsiString& arguments) {
    if (Trim(arguments).empty()) return "{}";
    AnsiString error;
    auto parsed = TlkJSON::ParseJson(arguments, kCodePageWin1250, error);
    return parsed ? arguments : AnsiString("{}");
}

// Name=value entries as string members (an entry whose "=" comes first has no name and is skipped).
AnsiString TAIWireFormat::CustomValues(const TStringList& custom_json) {
    AnsiString out;
    for (int i = 0; i < custom_json.Count(); ++i) {
        const AnsiString& line = custom_json[i];
        auto eq = line.find('=');
        if (eq == AnsiString::npos || eq == 0) continue;
        out += ",\"" + Escape(line.substr(0, eq)) + "\":\"" + Escape(line.substr(eq + 1)) + "\"";
    }
    return out;
}

// ---- readers ----

std::unique_ptr<TlkJSONbase> TAIWireFormat::ParseAnswerBody(const std::string& utf8_body, const char* reader) {
    AnsiString error;
    auto root = aiclient::ParseAnswer(utf8_body, error);
    if (!root)
        throw Exception(AnsiString(reader) + ": nie mozna sparsowac JSON - " + error +
                        " Fragment: " + BodyFragment(utf8_body));
    if (root->SelfType() != jsObject) throw Exception(AnsiString(reader) + ": oczekiwano obiektu JSON.");
    return root;
}

AnsiString TAIWireFormat::BodyFragment(const std::string& utf8_body) {
    return aiclient::FromUtf8(ControlCharactersEscaped(std::string_view(utf8_body).substr(0, 200)));
}

const TlkJSONbase* TAIWireFormat::AnswerList(const TlkJSONobject* object, std::u16string_view name,
                                             std::string_view missing_text, const std::string& utf8_body) {
    const auto* list = JsonMemberOf(object, name);
    if (list == nullptr || list->SelfType() != jsList)
        throw Exception(AnsiString(missing_text) + BodyFragment(utf8_body));
    return list;
}

AnsiString TAIWireFormat::JsonText(const TlkJSONobject* object, std::u16string_view name) {
    const auto* v = JsonMemberOf(object, name);
    if (v == nullptr || v->SelfType() != jsString) return {};
    return aiclient::FromWide(static_cast<const TlkJSONstring*>(v)->Value());
}

int64_t TAIWireFormat::JsonNumber(const TlkJSONobject* object, std::u16string_view name) {
    const auto* v = JsonMemberOf(object, name);
    if (v == nullptr || v->SelfType() != jsNumber) return 0;
    return static_cast<int64_t>(static_cast<const TlkJSONnumber*>(v)->Value());
}

AnsiString TAIWireFormat::CompactArguments(const TlkJSONbase* value) {
    if (value == nullptr) return "{}";
    return aiclient::FromUtf8(TlkJSON::AsString(value));
}

}  // namespace orvix
