// The client's side of its wire format: the format object chosen by APIFormat builds the
// bodies and reads the answers; the client's JSON escaping, number format and text conversions.
#include <cstdio>

#include "ai/AIClient.h"
#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "json/JSONSchema.h"
#include "json/uLkJSON.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/TextConversions.h"

namespace orvix {

namespace aiclient {

AnsiString Escape(std::string_view text) { return JsonEscaped(text, kJsonWriterEscapeRules); }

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

AnsiString UnknownFormatText(int api_format) { return "Nieznany format API: " + IntToStr(api_format); }

std::unique_ptr<TlkJSONbase> ParseAnswer(std::string_view utf8, AnsiString& error) {
    return TlkJSON::ParseJsonUtf8(utf8, error, static_cast<size_t>(kAIAnswerMemoryFactor * GetAIHttpBodyLimit()));
}

}  // namespace aiclient

namespace {

int FinishCode(const AnsiString& reason) {
    AnsiString r = LowerCase(reason);
    if (r == "stop" || r == "end_turn" || r == "stop_sequence") return AI_FINISH_REASON_STOP;
    if (r == "length" || r == "max_tokens") return AI_FINISH_REASON_LENGTH;
    if (r == "content_filter" || r == "safety" || r == "recitation") return AI_FINISH_REASON_CONTENT_FILTER;
    if (r == "tool_calls" || r == "tool_use" || r == "function_call") return AI_FINISH_REASON_TOOL_CALLS;
    return AI_FINISH_REASON_UNKNOWN;
}

}  // namespace

void TAIClient::SelectAPIFormat(int value) {
    api_format_ = value;
    wire_ = TAIWireFormat::Of(value);
}

const TAIWireFormat& TAIClient::Wire() const {
    if (wire_ == nullptr) throw Exception(aiclient::UnknownFormatText(api_format_));
    return *wire_;
}

TAIWireEndpoint TAIClient::Endpoint() const { return {base_url_, model_, api_key_}; }

AnsiString TAIClient::BuildRequestBody(const AnsiString& question, bool is_question, const AnsiString& system_prompt) {
    return Wire().RequestBody({.model = model_,
                               .question = question,
                               .is_question = is_question,
                               .system_prompt = system_prompt,
                               .history = history_,
                               .history_limit = history_limit_,
                               .start_sequence_index = start_sequence_index_,
                               .attachments = queued_,
                               .tools = tool_defs_,
                               .custom_json = custom_json_,
                               .temperature = temperature_,
                               .top_p = top_p_,
                               .frequency_penalty = frequency_penalty_,
                               .presence_penalty = presence_penalty_,
                               .max_output_tokens = max_output_tokens_,
                               .seed = seed_,
                               .reasoning_effort = reasoning_effort_,
                               .n = n_,
                               .json_mode = json_mode_,
                               .json_schema = json_schema_});
}

void TAIClient::ReadUsage(const std::string& utf8_body) {
    int64_t prompt = 0, completion = 0;
    if (!TAIWireFormat::ReadUsage(utf8_body, prompt, completion)) return;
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
    TAIWireAnswer answer{answers_, answer_count_, tool_calls_, reasoning_, finish_reason_};
    Wire().ReadAnswer(utf8_body, answer);
    finish_reason_code_ = tool_calls_.empty() ? FinishCode(finish_reason_) : AI_FINISH_REASON_TOOL_CALLS;
}

}  // namespace orvix
