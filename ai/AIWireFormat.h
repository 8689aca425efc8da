// The wire formats of the language-model services, one class each behind one interface: the
// request body (the history's messages, tool calls and results, the question with its
// attachments, the tool declarations and parameters), the address and key headers of a request,
// the reading of an answer and the addresses of the model queries. The client takes the object of
// its APIFormat when the format is set; the objects hold no state, so all clients share them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/AIClient.h"
#include "json/uLkJSON.h"

namespace orvix {

// What one request body is made of, borrowed from the client for the build (Windows-1250 texts).
struct TAIWireRequest {
    const AnsiString& model;
    const AnsiString& question;
    bool is_question;                 // false: a tool continuation, which carries no question
    const AnsiString& system_prompt;  // the effective prompt; empty: none is sent
    const std::vector<TAIHistItem>& history;
    int history_limit;
    int start_sequence_index;                     // this question's start sequence in the history; -1: none
    const std::vector<TAIDataItem>& attachments;  // queued for the question
    const std::vector<TAIToolDef>& tools;
    const TStringList& custom_json;
    int temperature, top_p, frequency_penalty, presence_penalty;  // percent; -1: not sent
    int max_output_tokens, seed, reasoning_effort, n;
    bool json_mode;
    const AnsiString& json_schema;
};

// The service and key that the addresses are made of (Windows-1250).
struct TAIWireEndpoint {
    const AnsiString& base_url;
    const AnsiString& model;
    const AnsiString& api_key;
};

// The client's results of the last question, filled while a reader reads: a reader that raises
// half-way leaves there what it had read.
struct TAIWireAnswer {
    std::vector<AnsiString>& answers;
    int& answer_count;
    std::vector<TAIToolCallInfo>& tool_calls;
    AnsiString& reasoning;
    AnsiString& finish_reason;
};

// The part of the history that a body carries, [start, end), and which of its tool calls and
// results are paired (only those are sent).
struct TAIWireWindow {
    const std::vector<TAIHistItem>& history;
    int start;
    int end;
    std::vector<bool> paired;
};

// One HTTP header, name and value in UTF-8.
struct TAIHttpHeader {
    std::string name;
    std::string value;
};

class TAIWireFormat {
public:
    // The format of an APIFormat value; nullptr for a value outside the three.
    static const TAIWireFormat* Of(int api_format);
    // The token usage of a response object, the same in every format (each format's member names
    // are tried in turn); false when the body is no JSON object.
    static bool ReadUsage(const std::string& utf8_body, int64_t& prompt_tokens, int64_t& completion_tokens);

    virtual ~TAIWireFormat() = default;

    // The request body, composed in exactly the member order the service documents.
    virtual AnsiString RequestBody(const TAIWireRequest& request) const = 0;
    // The address a request is posted to (UTF-8); the base address unless the format says otherwise.
    virtual Utf8String ChatUrl(const TAIWireEndpoint& endpoint) const;
    // The headers that carry the key; none where the key travels in the address.
    virtual std::vector<TAIHttpHeader> KeyHeaders(const AnsiString& api_key) const = 0;
    // Reads a response body (UTF-8) into the answer, which the caller has emptied; raises the
    // format's texts for a body it cannot read.
    virtual void ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const = 0;
    // The addresses of the model list and of one model's details (UTF-8).
    virtual std::string ModelListUrl(const TAIWireEndpoint& endpoint) const = 0;
    virtual std::string ModelInfoUrl(const TAIWireEndpoint& endpoint, const AnsiString& model_id) const;

protected:
    // One tool definition as the format declares it; the schema is never empty.
    virtual AnsiString ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const = 0;
    // The tools member of the body, empty without definitions.
    virtual AnsiString ToolDeclarations(const std::vector<TAIToolDef>& tools) const;
    AnsiString DeclarationList(const std::vector<TAIToolDef>& tools) const;

    // What the three bodies share.
    static void JoinTo(AnsiString& list, const AnsiString& item);
    // The messages before end from the last history_limit questions on.
    static TAIWireWindow HistoryWindow(const std::vector<TAIHistItem>& history, int end, int history_limit);
    static bool IsAssistantRunItem(const TAIHistItem& item);
    // Stored tool-call arguments as a JSON value: the text when it parses and is not blank, else {}.
    static AnsiString ArgumentsValue(const AnsiString& arguments);
    static AnsiString CustomValues(const TStringList& custom_json);

    // What the three readers share.
    static std::unique_ptr<TlkJSONbase> ParseAnswerBody(const std::string& utf8_body, const char* reader);
    static AnsiString BodyFragment(const std::string& utf8_body);
    // The array member that holds the answer; without one raises the missing text followed by
    // the start of the body.
    static const TlkJSONbase* AnswerList(const TlkJSONobject* object, std::u16string_view name,
                                         std::string_view missing_text, const std::string& utf8_body);
    // A string member as Windows-1250; null, missing and other kinds read as empty.
    static AnsiString JsonText(const TlkJSONobject* object, std::u16string_view name);
    static int64_t JsonNumber(const TlkJSONobject* object, std::u16string_view name);
    // A JSON value written compactly as Windows-1250; {} when absent.
    static AnsiString CompactArguments(const TlkJSONbase* value);
};

// Chat completions (APIFormat 0): OpenAI and the services and local servers that copy it.
class TAIWireOpenAI final : public TAIWireFormat {
public:
    AnsiString RequestBody(const TAIWireRequest& request) const override;
    std::vector<TAIHttpHeader> KeyHeaders(const AnsiString& api_key) const override;
    void ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const override;
    std::string ModelListUrl(const TAIWireEndpoint& endpoint) const override;

    // The content parts of this format, which the messages format sends too.
    static AnsiString TextPart(const AnsiString& text);
    static AnsiString AttachmentPart(const TAIDataItem& item);
    // A message of plain text content, or of parts when attachments go with it.
    static AnsiString TextMessage(const AnsiString& role, const AnsiString& text,
                                  const std::vector<TAIDataItem>& attachments,
                                  AnsiString (*part)(const TAIDataItem&) = AttachmentPart);

protected:
    AnsiString ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const override;

private:
    static AnsiString Messages(const TAIWireRequest& request);
    // An assistant run from index i on as one message (empty when it has neither text nor paired
    // calls); i ends after the run.
    static AnsiString AssistantRun(const TAIWireWindow& window, int& i);
    static AnsiString ToolResultMessage(const TAIHistItem& result);
    static AnsiString Parameters(const TAIWireRequest& request);
};

// Messages (APIFormat 1): Anthropic.
class TAIWireAnthropic final : public TAIWireFormat {
public:
    AnsiString RequestBody(const TAIWireRequest& request) const override;
    std::vector<TAIHttpHeader> KeyHeaders(const AnsiString& api_key) const override;
    void ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const override;
    std::string ModelListUrl(const TAIWireEndpoint& endpoint) const override;

protected:
    AnsiString ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const override;

private:
    // The history before end, consecutive user-side messages and tool results merged.
    static AnsiString HistoryMessages(const TAIWireRequest& request, int end);
    // The question with the start sequence that it runs (the history from its index on).
    static void AppendStartSequenceQuestion(const TAIWireRequest& request, int end, AnsiString& messages);
    static AnsiString OpeningMessage();
    static AnsiString UserBlocks(const AnsiString& results, const AnsiString& blocks);
    static AnsiString AttachmentPart(const TAIDataItem& item);
    static AnsiString ImageBlock(const AnsiString& mime_type, const AnsiString& data);
    static AnsiString ToolUseBlock(const TAIHistItem& call);
    static AnsiString ToolResultBlock(const TAIHistItem& result);
    static AnsiString Parameters(const TAIWireRequest& request);
};

// generateContent (APIFormat 2): Gemini; the key travels in the address.
class TAIWireGemini final : public TAIWireFormat {
public:
    AnsiString RequestBody(const TAIWireRequest& request) const override;
    Utf8String ChatUrl(const TAIWireEndpoint& endpoint) const override;
    std::vector<TAIHttpHeader> KeyHeaders(const AnsiString& api_key) const override;
    void ReadAnswer(const std::string& utf8_body, TAIWireAnswer& answer) const override;
    std::string ModelListUrl(const TAIWireEndpoint& endpoint) const override;
    std::string ModelInfoUrl(const TAIWireEndpoint& endpoint, const AnsiString& model_id) const override;

protected:
    AnsiString ToolDeclaration(const TAIToolDef& def, const AnsiString& schema) const override;
    AnsiString ToolDeclarations(const std::vector<TAIToolDef>& tools) const override;

private:
    static AnsiString Contents(const TAIWireRequest& request);
    // A run of tool results from index i on as one function message (empty without paired
    // results); i ends after the run.
    static AnsiString ToolResultRun(const TAIWireWindow& window, int& i);
    // An assistant run from index i on as one model message (empty without parts); i ends after the run.
    static AnsiString ModelRun(const TAIWireWindow& window, int& i);
    static AnsiString UserContent(const AnsiString& text, const std::vector<TAIDataItem>& attachments);
    static AnsiString AttachmentPart(const TAIDataItem& item);
    static AnsiString GenerationConfig(const TAIWireRequest& request);
    // The schema without the members this format refuses; unchanged when it has none or does not parse.
    static AnsiString CleanSchema(const AnsiString& schema);
};

}  // namespace orvix
