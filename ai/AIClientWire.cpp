// The three wire formats of the AI client: request bodies composed as text in exactly the
// services' member order, and the readers of their answers.
#include <cmath>
#include <cstdio>

#include "ai/AIClient.h"
#include "ai/AIClientInternal.h"
#include "json/JSONSchema.h"
#include "json/uLkJSON.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/AICommonUtf8.h"

namespace orvix {

namespace aiclient {

AnsiString Escape(std::string_view text) { return EscapeJson(text); }

AnsiString FloatText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    AnsiString text = buffer;
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

WideString ToWide(std::string_view ansi) {
    WideString out;
    DecodeCodePage(ansi, kCodePageWin1250, out);
    return out;
}

AnsiString FromWide(std::u16string_view text) { return WideToAnsiStr(text); }

AnsiString FromUtf8(std::string_view utf8) {
    WideString wide;
    if (!DecodeCodePage(utf8, 65001, wide)) return Utf8ToAnsiStr(utf8);
    return WideToAnsiStr(wide);
}

}  // namespace aiclient

using aiclient::Escape;
using aiclient::FloatText;
using aiclient::FromUtf8;

namespace {

bool IsAssistantRunItem(const TAIHistItem& item) {
    return item.role == "assistant" && (item.kind == AI_DATA_TEXT || item.kind == AI_DATA_TOOL_CALL);
}

// Which tool calls and results of [start, end) go into a body: a call only with a result among
// the results that directly follow its assistant run, a result only with a call among the
// assistant messages that directly precede its results.
std::vector<bool> PairedToolMessages(const std::vector<TAIHistItem>& h, int start, int end) {
    std::vector<bool> paired(h.size(), false);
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
    return paired;
}

AnsiString TextPart0(const TAIDataItem& item) {
    switch (item.kind) {
        case AI_DATA_TEXT:
            return "{\"type\":\"text\",\"text\":\"" + Escape(item.data) + "\"}";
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

AnsiString ImageBlock1(const AnsiString& mime, const AnsiString& data) {
    return "{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"" + mime + "\",\"data\":\"" + data +
           "\"}}";
}

AnsiString Part1(const TAIDataItem& item) {
    if (item.kind == AI_DATA_IMAGE) return ImageBlock1(item.mime_type, item.data);
    // A non-text file goes as a document block: this format has no image_url part.
    if (item.kind == AI_DATA_FILE && item.mime_type.rfind("text/", 0) != 0) {
        if (item.mime_type == "application/pdf")
            return "{\"type\":\"document\",\"source\":{\"type\":\"base64\",\"media_type\":\"application/pdf\","
                   "\"data\":\"" +
                   item.data + "\"}}";
        return "{\"type\":\"text\",\"text\":\"[Plik: " + Escape(item.name) + " (" + item.mime_type + ", base64)]\\n" +
               item.data + "\"}";
    }
    return TextPart0(item);
}

AnsiString Part2(const TAIDataItem& item) {
    if (item.kind == AI_DATA_IMAGE || (item.kind == AI_DATA_FILE && item.mime_type.rfind("text/", 0) != 0))
        return "{\"inlineData\":{\"mimeType\":\"" + item.mime_type + "\",\"data\":\"" + item.data + "\"}}";
    if (item.kind == AI_DATA_FILE)
        return "{\"text\":\"[Plik: " + Escape(item.name) + "]\\n" + Escape(item.data) + "\"}";
    if (item.kind == AI_DATA_URL) return "{\"text\":\"[URL: " + Escape(item.data) + "]\"}";
    return "{\"text\":\"" + Escape(item.data) + "\"}";
}

// Arguments as a JSON value: the stored text when it parses and is not blank, else {}.
AnsiString ArgumentsValue(const AnsiString& arguments) {
    if (Trim(arguments).empty()) return "{}";
    AnsiString error;
    auto parsed = TlkJSON::ParseJson(arguments, kCodePageWin1250, error);
    return parsed ? arguments : AnsiString("{}");
}

void JoinTo(AnsiString& list, const AnsiString& item) {
    if (!list.empty()) list += ",";
    list += item;
}

const std::u16string_view kGeminiUnsupported[] = {u"additionalProperties", u"$schema", u"exclusiveMinimum",
                                                  u"exclusiveMaximum"};

void CleanSchemaNode(TlkJSONbase* node) {
    if (node == nullptr) return;
    if (node->SelfType() == jsObject) {
        auto* object = static_cast<TlkJSONobject*>(node);
        for (int i = object->Count() - 1; i >= 0; --i) {
            bool removed = false;
            for (auto name : kGeminiUnsupported)
                if (object->NameOf(i) == name) {
                    object->Delete(i);
                    removed = true;
                    break;
                }
            if (!removed) CleanSchemaNode(object->FieldByIndex(i));
        }
    } else if (node->SelfType() == jsList) {
        for (int i = 0; i < node->Count(); ++i) CleanSchemaNode(node->Child(i));
    }
}

// The schema without the members the generateContent format refuses.
AnsiString CleanGeminiSchema(const AnsiString& schema) {
    bool has = false;
    for (const char* name : {"additionalProperties", "$schema", "exclusiveMinimum", "exclusiveMaximum"})
        has = has || schema.find(name) != AnsiString::npos;
    if (!has) return schema;
    AnsiString error;
    auto root = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(schema), error);
    if (!root) return schema;
    CleanSchemaNode(root.get());
    return FromUtf8(TlkJSON::AsString(root.get()));
}

}  // namespace

int TAIClient::HistoryStartIndex(int end) const {
    if (history_limit_ <= 0 || end <= 0) return 0;
    int users = 0;
    for (int i = end - 1; i >= 0; --i) {
        if (history_[i].role == "user" && history_[i].kind == AI_DATA_TEXT && ++users == history_limit_) return i;
    }
    return 0;
}

AnsiString TAIClient::ToolDeclarations() const {
    if (tool_defs_.empty()) return {};
    AnsiString items;
    for (const auto& def : tool_defs_) {
        AnsiString schema = def.schema.empty() ? AnsiString("{}") : def.schema;
        switch (api_format_) {
            case AI_FORMAT_OPENAI:
                JoinTo(items, "{\"type\":\"function\",\"function\":{\"name\":\"" + Escape(def.code) +
                                  "\",\"description\":\"" + Escape(def.description) + "\",\"parameters\":" + schema +
                                  "}}");
                break;
            case AI_FORMAT_ANTHROPIC:
                JoinTo(items, "{\"name\":\"" + Escape(def.code) + "\",\"description\":\"" + Escape(def.description) +
                                  "\",\"input_schema\":" + schema + "}");
                break;
            default:
                JoinTo(items, "{\"name\":\"" + Escape(def.code) + "\",\"description\":\"" + Escape(def.description) +
                                  "\",\"parameters\":" + CleanGeminiSchema(schema) + "}");
        }
    }
    if (api_format_ == AI_FORMAT_GEMINI) return ",\"tools\":[{\"function_declarations\":[" + items + "]}]";
    return ",\"tools\":[" + items + "]";
}

AnsiString TAIClient::CustomJSONValues() const {
    AnsiString out;
    for (int i = 0; i < custom_json_.Count(); ++i) {
        const AnsiString& line = custom_json_[i];
        auto eq = line.find('=');
        if (eq == AnsiString::npos || eq == 0) continue;
        out += ",\"" + Escape(line.substr(0, eq)) + "\":\"" + Escape(line.substr(eq + 1)) + "\"";
    }
    return out;
}

AnsiString TAIClient::BuildRequestBody(const AnsiString& question, bool is_question, const AnsiString& system_prompt) {
    switch (api_format_) {
        case AI_FORMAT_OPENAI:
            return BuildOpenAI(question, is_question, system_prompt);
        case AI_FORMAT_ANTHROPIC:
            return BuildAnthropic(question, is_question, system_prompt);
        case AI_FORMAT_GEMINI:
            return BuildGemini(question, is_question, system_prompt);
        default:
            throw Exception("Nieznany format API: " + IntToStr(api_format_));
    }
}

AnsiString TAIClient::BuildOpenAI(const AnsiString& question, bool is_question, const AnsiString& system_prompt) {
    AnsiString messages;
    AnsiString system = system_prompt;
    if (json_mode_ && json_schema_.empty())
        system += system.empty() ? "Respond in JSON format." : " Respond in JSON format.";
    if (!system.empty()) JoinTo(messages, "{\"role\":\"system\",\"content\":\"" + Escape(system) + "\"}");

    const int end = static_cast<int>(history_.size());
    const int start = HistoryStartIndex(end);
    auto paired = PairedToolMessages(history_, start, end);
    for (int i = start; i < end;) {
        const auto& item = history_[i];
        if (IsAssistantRunItem(item)) {
            AnsiString text, calls;
            for (; i < end && IsAssistantRunItem(history_[i]); ++i) {
                const auto& m = history_[i];
                if (m.kind == AI_DATA_TEXT) {
                    text += m.content;
                } else if (paired[i]) {
                    JoinTo(calls, "{\"id\":\"" + Escape(m.tool_call_id) +
                                      "\",\"type\":\"function\",\"function\":{\"name\":\"" + Escape(m.tool_name) +
                                      "\",\"arguments\":\"" + Escape(m.content) + "\"}}");
                }
            }
            if (text.empty() && calls.empty()) continue;
            AnsiString message = "{\"role\":\"assistant\",\"content\":" +
                                 (text.empty() ? AnsiString("null") : "\"" + Escape(text) + "\"");
            if (!calls.empty()) message += ",\"tool_calls\":[" + calls + "]";
            JoinTo(messages, message + "}");
            continue;
        }
        if (item.kind == AI_DATA_TOOL_RESULT) {
            if (paired[i]) {
                AnsiString content = item.content;
                if (!item.mime_type.empty())
                    content =
                        "[Obraz " + item.mime_type +
                        AnsiString(" - wynik narzędzia nie obsługuje obrazów w roli \"tool\" dla tego formatu API]"_w);
                else if (item.is_error)
                    content = AnsiString("BŁĄD - operacja NIE powiodła się: "_w) + content;
                JoinTo(messages, "{\"role\":\"tool\",\"tool_call_id\":\"" + Escape(item.tool_call_id) +
                                     "\",\"content\":\"" + Escape(content) + "\"}");
            }
            ++i;
            continue;
        }
        if (item.attachments.empty()) {
            JoinTo(messages, "{\"role\":\"" + item.role + "\",\"content\":\"" + Escape(item.content) + "\"}");
        } else {
            AnsiString parts = "[{\"type\":\"text\",\"text\":\"" + Escape(item.content) + "\"}";
            for (const auto& a : item.attachments) parts += "," + TextPart0(a);
            JoinTo(messages, "{\"role\":\"" + item.role + "\",\"content\":" + parts + "]}");
        }
        ++i;
    }
    if (is_question) {
        if (queued_.empty()) {
            JoinTo(messages, "{\"role\":\"user\",\"content\":\"" + Escape(question) + "\"}");
        } else {
            AnsiString parts = "[{\"type\":\"text\",\"text\":\"" + Escape(question) + "\"}";
            for (const auto& a : queued_) parts += "," + TextPart0(a);
            JoinTo(messages, "{\"role\":\"user\",\"content\":" + parts + "]}");
        }
    }

    AnsiString body = "{\"model\":\"" + Escape(model_) + "\",\"messages\":[" + messages + "]";
    if (temperature_ >= 0)
        body += ",\"temperature\":" + FloatText(2.0 * temperature_ / 100.0);
    else if (top_p_ >= 0)
        body += ",\"top_p\":" + FloatText(top_p_ / 100.0);
    if (max_output_tokens_ > 0) body += ",\"max_tokens\":" + IntToStr(max_output_tokens_);
    if (frequency_penalty_ >= 0) body += ",\"frequency_penalty\":" + FloatText(-2.0 + 4.0 * frequency_penalty_ / 100.0);
    if (presence_penalty_ >= 0) body += ",\"presence_penalty\":" + FloatText(-2.0 + 4.0 * presence_penalty_ / 100.0);
    if (seed_ >= 0) body += ",\"seed\":" + IntToStr(seed_);
    static const char* const kEffort[] = {"disabled", "low", "medium", "high"};
    if (reasoning_effort_ >= 1 && reasoning_effort_ <= 4)
        body += ",\"reasoning_effort\":\"" + AnsiString(kEffort[reasoning_effort_ - 1]) + "\"";
    if (n_ > 1) body += ",\"n\":" + IntToStr(n_);
    if (json_mode_) {
        if (!json_schema_.empty())
            body +=
                ",\"response_format\":{\"type\":\"json_schema\",\"json_schema\":{\"name\":\"schema\",\"strict\":"
                "true,\"schema\":" +
                json_schema_ + "}}";
        else
            body += ",\"response_format\":{\"type\":\"json_object\"}";
    }
    return body + ToolDeclarations() + CustomJSONValues() + ",\"stream\":false}";
}

AnsiString TAIClient::BuildAnthropic(const AnsiString& question, bool is_question, const AnsiString& system_prompt) {
    static const AnsiString kOpening = AnsiString("{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"") +
                                       Escape("Uruchom narzędzia startowe skonfigurowane dla tej rozmowy."_w) + "\"}]}";
    const int size = static_cast<int>(history_.size());
    const bool has_sequence = is_question && start_sequence_index_ >= 0 && start_sequence_index_ < size;
    const int end = has_sequence ? start_sequence_index_ : size;

    auto tool_result_block = [](const TAIHistItem& m) {
        if (!m.mime_type.empty())
            return "{\"type\":\"tool_result\",\"tool_use_id\":\"" + Escape(m.tool_call_id) + "\",\"content\":[" +
                   ImageBlock1(m.mime_type, m.content) + "]}";
        return "{\"type\":\"tool_result\",\"tool_use_id\":\"" + Escape(m.tool_call_id) + "\",\"content\":\"" +
               Escape(m.content) + "\"" + (m.is_error ? ",\"is_error\":true" : "") + "}";
    };
    auto tool_use_block = [](const TAIHistItem& m) {
        return "{\"type\":\"tool_use\",\"id\":\"" + Escape(m.tool_call_id) + "\",\"name\":\"" + Escape(m.tool_name) +
               "\",\"input\":" + ArgumentsValue(m.content) + "}";
    };

    AnsiString messages;
    if (end > 0) {
        const int start = HistoryStartIndex(end);
        auto paired = PairedToolMessages(history_, start, end);
        AnsiString results, blocks;
        auto flush = [&] {
            if (results.empty() && blocks.empty()) return;
            JoinTo(messages, "{\"role\":\"user\",\"content\":[" + results +
                                 (!results.empty() && !blocks.empty() ? "," : "") + blocks + "]}");
            results.clear();
            blocks.clear();
        };
        if (history_[start].role == "assistant") JoinTo(messages, kOpening);
        for (int i = start; i < end;) {
            const auto& item = history_[i];
            if (IsAssistantRunItem(item)) {
                AnsiString run;
                for (; i < end && IsAssistantRunItem(history_[i]); ++i) {
                    const auto& m = history_[i];
                    if (m.kind == AI_DATA_TEXT)
                        JoinTo(run, "{\"type\":\"text\",\"text\":\"" + Escape(m.content) + "\"}");
                    else if (paired[i])
                        JoinTo(run, tool_use_block(m));
                }
                if (!run.empty()) {
                    flush();
                    JoinTo(messages, "{\"role\":\"assistant\",\"content\":[" + run + "]}");
                }
                continue;
            }
            if (item.kind == AI_DATA_TOOL_RESULT) {
                if (paired[i]) JoinTo(results, tool_result_block(item));
            } else if (item.role != "assistant") {
                if (!item.content.empty())
                    JoinTo(blocks, "{\"type\":\"text\",\"text\":\"" + Escape(item.content) + "\"}");
                for (const auto& a : item.attachments) JoinTo(blocks, Part1(a));
            }
            ++i;
        }
        flush();
    }

    if (is_question) {
        if (!has_sequence) {
            if (queued_.empty()) {
                JoinTo(messages, "{\"role\":\"user\",\"content\":\"" + Escape(question) + "\"}");
            } else {
                AnsiString parts = "[{\"type\":\"text\",\"text\":\"" + Escape(question) + "\"}";
                for (const auto& a : queued_) parts += "," + Part1(a);
                JoinTo(messages, "{\"role\":\"user\",\"content\":" + parts + "]}");
            }
        } else {
            AnsiString uses, results, texts;
            for (int i = start_sequence_index_; i < size; ++i) {
                const auto& m = history_[i];
                if (m.kind == AI_DATA_TOOL_CALL)
                    JoinTo(uses, tool_use_block(m));
                else if (m.kind == AI_DATA_TOOL_RESULT)
                    JoinTo(results, tool_result_block(m));
                else
                    JoinTo(texts, "{\"type\":\"text\",\"text\":\"" + Escape(m.content) + "\"}");
            }
            if (!question.empty()) JoinTo(texts, "{\"type\":\"text\",\"text\":\"" + Escape(question) + "\"}");
            for (const auto& a : queued_) JoinTo(texts, Part1(a));
            if (!uses.empty()) {
                if (messages.empty() || (end > 0 && history_[end - 1].role == "assistant")) JoinTo(messages, kOpening);
                JoinTo(messages, "{\"role\":\"assistant\",\"content\":[" + uses + "]}");
            }
            JoinTo(messages, "{\"role\":\"user\",\"content\":[" + results +
                                 (!results.empty() && !texts.empty() ? "," : "") + texts + "]}");
        }
    }

    AnsiString body = "{\"model\":\"" + Escape(model_) + "\"";
    body += ",\"max_tokens\":" + IntToStr(max_output_tokens_ > 0 ? max_output_tokens_ : 4096);
    if (!system_prompt.empty()) body += ",\"system\":\"" + Escape(system_prompt) + "\"";
    if (temperature_ >= 0)
        body += ",\"temperature\":" + FloatText(temperature_ / 100.0);
    else if (top_p_ >= 0)
        body += ",\"top_p\":" + FloatText(top_p_ / 100.0);
    static const char* const kThinking[] = {"{\"type\":\"disabled\"}", "{\"type\":\"enabled\",\"budget_tokens\":1024}",
                                            "{\"type\":\"enabled\",\"budget_tokens\":8000}",
                                            "{\"type\":\"enabled\",\"budget_tokens\":32000}"};
    if (reasoning_effort_ >= 1 && reasoning_effort_ <= 4)
        body += ",\"thinking\":" + AnsiString(kThinking[reasoning_effort_ - 1]);
    body += ",\"messages\":[" + messages + "]";
    return body + ToolDeclarations() + CustomJSONValues() + "}";
}

AnsiString TAIClient::BuildGemini(const AnsiString& question, bool is_question, const AnsiString& system_prompt) {
    AnsiString contents;
    const int end = static_cast<int>(history_.size());
    const int start = HistoryStartIndex(end);
    auto paired = PairedToolMessages(history_, start, end);
    for (int i = start; i < end;) {
        const auto& item = history_[i];
        if (item.kind == AI_DATA_TOOL_RESULT) {
            AnsiString parts;
            for (; i < end && history_[i].kind == AI_DATA_TOOL_RESULT; ++i) {
                const auto& m = history_[i];
                if (!paired[i]) continue;
                if (!m.mime_type.empty()) {
                    JoinTo(parts, "{\"functionResponse\":{\"name\":\"" + Escape(m.tool_name) +
                                      "\",\"response\":{\"result\":\"" +
                                      Escape("Wynik narzędzia zawiera obraz - patrz załączona część obrazu."_w) +
                                      "\"}}},{\"inlineData\":{\"mimeType\":\"" + m.mime_type + "\",\"data\":\"" +
                                      m.content + "\"}}");
                } else {
                    AnsiString content =
                        m.is_error ? AnsiString("BŁĄD - operacja NIE powiodła się: "_w) + m.content : m.content;
                    JoinTo(parts, "{\"functionResponse\":{\"name\":\"" + Escape(m.tool_name) +
                                      "\",\"response\":{\"result\":\"" + Escape(content) + "\"}}}");
                }
            }
            if (!parts.empty()) JoinTo(contents, "{\"role\":\"function\",\"parts\":[" + parts + "]}");
            continue;
        }
        if (IsAssistantRunItem(item)) {
            AnsiString parts;
            for (; i < end && IsAssistantRunItem(history_[i]); ++i) {
                const auto& m = history_[i];
                if (m.kind == AI_DATA_TEXT)
                    JoinTo(parts, "{\"text\":\"" + Escape(m.content) + "\"}");
                else if (paired[i])
                    JoinTo(parts, "{\"functionCall\":{\"name\":\"" + Escape(m.tool_name) +
                                      "\",\"args\":" + ArgumentsValue(m.content) + "}}");
            }
            if (!parts.empty()) JoinTo(contents, "{\"role\":\"model\",\"parts\":[" + parts + "]}");
            continue;
        }
        AnsiString parts = "{\"text\":\"" + Escape(item.content) + "\"}";
        for (const auto& a : item.attachments) parts += "," + Part2(a);
        JoinTo(contents, "{\"role\":\"user\",\"parts\":[" + parts + "]}");
        ++i;
    }
    if (is_question) {
        AnsiString parts = "{\"text\":\"" + Escape(question) + "\"}";
        for (const auto& a : queued_) parts += "," + Part2(a);
        JoinTo(contents, "{\"role\":\"user\",\"parts\":[" + parts + "]}");
    }

    AnsiString config;
    if (json_mode_) {
        config += "\"response_mime_type\":\"application/json\",";
        if (!json_schema_.empty()) config += "\"response_schema\":" + CleanGeminiSchema(json_schema_) + ",";
    }
    if (temperature_ >= 0)
        config += "\"temperature\":" + FloatText(temperature_ / 100.0) + ",";
    else if (top_p_ >= 0)
        config += "\"topP\":" + FloatText(top_p_ / 100.0) + ",";
    if (max_output_tokens_ > 0) config += "\"maxOutputTokens\":" + IntToStr(max_output_tokens_) + ",";
    if (n_ > 1) config += "\"candidateCount\":" + IntToStr(n_) + ",";
    static const int kBudget[] = {0, 512, 8192, 24576};
    if (reasoning_effort_ >= 1 && reasoning_effort_ <= 4)
        config += "\"thinkingConfig\":{\"thinkingBudget\":" + IntToStr(kBudget[reasoning_effort_ - 1]) + "},";
    if (!config.empty()) config.pop_back();

    AnsiString body = "{";
    if (!system_prompt.empty())
        body += "\"system_instruction\":{\"parts\":[{\"text\":\"" + Escape(system_prompt) + "\"}]},";
    body += "\"contents\":[" + contents + "],\"generationConfig\":{" + config + "}";
    return body + ToolDeclarations() + CustomJSONValues() + "}";
}

// ---- responses ----

namespace {

// A string member as Windows-1250; null, missing and other kinds read as empty.
AnsiString Text(const TlkJSONobject* object, std::u16string_view name) {
    const auto* v = JsonMemberOf(object, name);
    if (v == nullptr || v->SelfType() != jsString) return {};
    return aiclient::FromWide(static_cast<const TlkJSONstring*>(v)->Value());
}

int64_t Number(const TlkJSONobject* object, std::u16string_view name) {
    const auto* v = JsonMemberOf(object, name);
    if (v == nullptr || v->SelfType() != jsNumber) return 0;
    return static_cast<int64_t>(static_cast<const TlkJSONnumber*>(v)->Value());
}

AnsiString Fragment(const std::string& body) { return FromUtf8(body.substr(0, 200)); }

std::unique_ptr<TlkJSONbase> ParseBody(const std::string& body, const char* who) {
    AnsiString error;
    auto root = TlkJSON::ParseJsonUtf8(body, error);
    if (!root)
        throw Exception(AnsiString(who) + ": nie mozna sparsowac JSON - " + error + " Fragment: " + Fragment(body));
    if (root->SelfType() != jsObject) throw Exception(AnsiString(who) + ": oczekiwano obiektu JSON.");
    return root;
}

AnsiString CompactArguments(const TlkJSONbase* value) {
    if (value == nullptr) return "{}";
    return FromUtf8(TlkJSON::AsString(value));
}

int FinishCode(const AnsiString& reason) {
    AnsiString r = LowerCase(reason);
    if (r == "stop" || r == "end_turn" || r == "stop_sequence") return AI_FINISH_REASON_STOP;
    if (r == "length" || r == "max_tokens") return AI_FINISH_REASON_LENGTH;
    if (r == "content_filter" || r == "safety" || r == "recitation") return AI_FINISH_REASON_CONTENT_FILTER;
    if (r == "tool_calls" || r == "tool_use" || r == "function_call") return AI_FINISH_REASON_TOOL_CALLS;
    return AI_FINISH_REASON_UNKNOWN;
}

}  // namespace

void TAIClient::ReadUsage(const std::string& utf8_body) {
    AnsiString error;
    auto root = TlkJSON::ParseJsonUtf8(utf8_body, error);
    const auto* object = JsonObjectOf(root.get());
    if (object == nullptr) return;
    const auto* usage = JsonObjectOf(JsonMemberOf(object, u"usage"));
    int64_t prompt = Number(usage, u"prompt_tokens");
    if (prompt == 0) prompt = Number(usage, u"input_tokens");
    int64_t completion = Number(usage, u"completion_tokens");
    if (completion == 0) completion = Number(usage, u"output_tokens");
    if (prompt == 0 && completion == 0) {
        const auto* meta = JsonObjectOf(JsonMemberOf(object, u"usageMetadata"));
        prompt = Number(meta, u"promptTokenCount");
        completion = Number(meta, u"candidatesTokenCount");
    }
    last_prompt_tokens_ = static_cast<int32_t>(prompt);
    last_completion_tokens_ = static_cast<int32_t>(completion);
    total_prompt_tokens_ += prompt;
    total_completion_tokens_ += completion;
}

void TAIClient::ReadResponse(const std::string& utf8_body) {
    answers_.clear();
    answer_count_ = 0;
    tool_calls_.clear();
    reasoning_.clear();
    finish_reason_.clear();
    switch (api_format_) {
        case AI_FORMAT_OPENAI:
            ReadOpenAI(utf8_body);
            break;
        case AI_FORMAT_ANTHROPIC:
            ReadAnthropic(utf8_body);
            break;
        default:
            ReadGemini(utf8_body);
            break;
    }
    finish_reason_code_ = tool_calls_.empty() ? FinishCode(finish_reason_) : AI_FINISH_REASON_TOOL_CALLS;
}

void TAIClient::ReadOpenAI(const std::string& body) {
    auto root = ParseBody(body, "ParseResp_OpenAI");
    const auto* object = JsonObjectOf(root.get());
    const auto* choices = JsonMemberOf(object, u"choices");
    if (choices == nullptr || choices->SelfType() != jsList)
        throw Exception("Brak \"choices\" w odpowiedzi. Fragment: " + Fragment(body));
    if (choices->Count() == 0) throw Exception("Pusta tablica \"choices\".");
    answers_.assign(choices->Count(), AnsiString());
    for (int i = 0; i < choices->Count(); ++i) {
        const auto* choice = JsonObjectOf(choices->Child(i));
        if (choice == nullptr) continue;
        if (i == 0) finish_reason_ = Text(choice, u"finish_reason");
        const auto* message = JsonObjectOf(JsonMemberOf(choice, u"message"));
        if (message != nullptr) {
            AnsiString answer = Text(message, u"content");
            if (i == 0) reasoning_ = Text(message, u"reasoning");
            auto open = answer.find("<think>");
            auto close = answer.find("</think>");
            if (open != AnsiString::npos && close != AnsiString::npos && open < close) {
                if (reasoning_.empty()) reasoning_ = answer.substr(open + 7, close - open - 7);
                answer = Trim(answer.substr(close + 8));
            }
            answers_[i] = answer;
            ++answer_count_;
        }
        if (i == 0 && message != nullptr) {
            const auto* calls = JsonMemberOf(message, u"tool_calls");
            if (calls != nullptr && calls->SelfType() == jsList)
                for (int c = 0; c < calls->Count(); ++c) {
                    const auto* call = JsonObjectOf(calls->Child(c));
                    if (call == nullptr) continue;
                    const auto* function = JsonObjectOf(JsonMemberOf(call, u"function"));
                    tool_calls_.push_back(
                        {Text(call, u"id"), Text(function, u"name"), Text(function, u"arguments"), false});
                }
        }
    }
    if (answer_count_ > 0 && answers_[0].empty() && finish_reason_ == "length")
        throw Exception(
            AnsiString("__TOKEN_LIMIT__Model został ucięty przez limit tokenów. Zwiększ ParamMaxOutputTokens."_w));
    if (answer_count_ == 0) throw Exception("Pusta odpowiedz modelu (brak wariantow w choices).");
}

void TAIClient::ReadAnthropic(const std::string& body) {
    auto root = ParseBody(body, "ParseResp_Anthropic");
    const auto* object = JsonObjectOf(root.get());
    finish_reason_ = Text(object, u"stop_reason");
    const auto* content = JsonMemberOf(object, u"content");
    if (content == nullptr || content->SelfType() != jsList)
        throw Exception("Brak \"content\" w odpowiedzi Anthropic. Fragment: " + Fragment(body));
    AnsiString answer;
    for (int i = 0; i < content->Count(); ++i) {
        const auto* block = JsonObjectOf(content->Child(i));
        if (block == nullptr) continue;
        AnsiString type = Text(block, u"type");
        if (type == "thinking")
            reasoning_ = Text(block, u"thinking");
        else if (type == "text")
            answer = Text(block, u"text");
        else if (type == "tool_use")
            tool_calls_.push_back(
                {Text(block, u"id"), Text(block, u"name"), CompactArguments(JsonMemberOf(block, u"input")), false});
    }
    if (answer.empty() && tool_calls_.empty()) throw Exception("Brak bloku type=\"text\" w odpowiedzi Anthropic.");
    answers_.assign(1, answer);
    answer_count_ = 1;
}

void TAIClient::ReadGemini(const std::string& body) {
    auto root = ParseBody(body, "ParseResp_Gemini");
    const auto* object = JsonObjectOf(root.get());
    const auto* candidates = JsonMemberOf(object, u"candidates");
    if (candidates == nullptr || candidates->SelfType() != jsList)
        throw Exception("Brak \"candidates\" w odpowiedzi Gemini. Fragment: " + Fragment(body));
    if (candidates->Count() == 0) throw Exception("Pusta tablica \"candidates\" Gemini.");
    finish_reason_ = Text(JsonObjectOf(candidates->Child(0)), u"finishReason");
    answers_.assign(candidates->Count(), AnsiString());
    for (int i = 0; i < candidates->Count(); ++i) {
        const auto* candidate = JsonObjectOf(candidates->Child(i));
        const auto* parts = JsonMemberOf(JsonObjectOf(JsonMemberOf(candidate, u"content")), u"parts");
        if (parts == nullptr || parts->SelfType() != jsList || parts->Count() == 0) continue;
        AnsiString answer;
        for (int p = 0; p < parts->Count(); ++p) {
            const auto* part = JsonObjectOf(parts->Child(p));
            const auto* call = JsonObjectOf(JsonMemberOf(part, u"functionCall"));
            if (call != nullptr) {
                if (i == 0) {
                    AnsiString name = Text(call, u"name");
                    tool_calls_.push_back({name + "_" + IntToStr(static_cast<int64_t>(tool_calls_.size())), name,
                                           CompactArguments(JsonMemberOf(call, u"args")), false});
                }
                continue;
            }
            answer += Text(part, u"text");
        }
        answers_[i] = answer;
        ++answer_count_;
    }
    if (answer_count_ == 0 || (answers_[0].empty() && tool_calls_.empty()))
        throw Exception("Brak tekstu w odpowiedzi Gemini.");
}

}  // namespace orvix
