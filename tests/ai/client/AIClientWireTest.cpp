// Request bodies of the three wire formats, compared byte for byte with golden files, and the
// readers of their answers.
#include <gtest/gtest.h>

#include "ai/AIClient.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

// The body (UTF-8, as sent) must equal the golden file.
void ExpectGolden(const std::string& name, const AnsiString& body) {
    // The body is held in Windows-1250, so it is converted before the comparison. The golden files
    // end in a newline that the body lacks, hence the added "\n". EXPECT rather than ASSERT lets a
    // test that builds several bodies report each mismatch.
    EXPECT_TRUE(test::MatchesGolden("ai/" + name, Win1250ToUtf8(body) + "\n"));
}

// The defaults give a plain text message; tool calls and tool results also pass the kind, the id
// that links the two, and the tool name. The content is taken as it stands, so text with Polish
// letters must already be Windows-1250, which is why callers write it with _w.
TAIHistItem Message(const char* role, std::string_view content, int kind = AI_DATA_TEXT, const char* id = "",
                    const char* name = "") {
    TAIHistItem item;
    item.role = role;
    item.content = AnsiString(content);
    item.kind = kind;
    item.tool_call_id = id;
    item.tool_name = name;
    return item;
}

// The fixture keeps no state of its own. Tests ask for a new client whenever they need clean
// settings, so parameters, tools and history set for one body do not leak into another.
class AIClientWireTest : public ::testing::Test {
protected:
    std::unique_ptr<TAIClient> Client(int format) {
        // The clock stands still at a fixed moment, so nothing read from it can make a body differ
        // from one run to the next.
        auto client = std::make_unique<TAIClient>(-1, std::make_shared<testing::FakeClock>(45000.5));
        // These tests only build bodies and read prepared answers, none asks the client to send.
        // The loopback address merely fills the parameter; the format is the one setting that
        // differs between clients here.
        client->ConfigCustom("k", "model-x", "http://127.0.0.1:1/v1", 5, 0, format);
        return client;
    }

    // A conversation with every kind of message: an old exchange outside the window of the
    // last question, an attachment, a paired and an unpaired tool call, an error and an image result.
    static void FillHistory(TAIClient& client) {
        // History() gives access to the client's own list, so the messages go straight into it in
        // conversation order. That order matters: results are matched with calls made earlier.
        auto& h = client.History();
        h.push_back(Message("user", "stare pytanie"));
        h.push_back(Message("assistant", "stara odpowiedź"_w));
        // The quotation marks in the question have to be escaped in the JSON body.
        TAIHistItem with_image = Message("user", "co to za \"obraz\"?");
        with_image.attachments.push_back({AI_DATA_IMAGE, "a.png", "iVBORw0KGgo=", "image/png"});
        h.push_back(with_image);
        h.push_back(Message("assistant", "Sprawdzam."));
        // This call is answered by the result with the same id two entries further on; call_2
        // stands between them, so a result does not directly follow its call.
        h.push_back(Message("assistant", R"({"path":"a/b"})", AI_DATA_TOOL_CALL, "call_1", "read_file"));
        // No result with the id call_2 is ever added, which makes this the unpaired call in the
        // middle of the conversation.
        h.push_back(Message("assistant", "{}", AI_DATA_TOOL_CALL, "call_2", "lost_tool"));
        TAIHistItem failed = Message("tool", "brak pliku", AI_DATA_TOOL_RESULT, "call_1", "read_file");
        failed.is_error = true;
        h.push_back(failed);
        // The arguments are an empty string here, not "{}" as in the neighbouring calls, so the
        // bodies also cover a call without any argument text.
        h.push_back(Message("assistant", "", AI_DATA_TOOL_CALL, "call_3", "screenshot"));
        // The kind is still a tool result; only mime_type tells that the content is an encoded
        // image and not text to be quoted.
        TAIHistItem image = Message("tool", "R0lGODlh", AI_DATA_TOOL_RESULT, "call_3", "screenshot");
        image.mime_type = "image/gif";
        h.push_back(image);
        h.push_back(Message("assistant", "Gotowe.\nLinia\t2"));
        // Another call without a result, this time as the very last entry, with nothing after it
        // before the new question.
        h.push_back(Message("assistant", "{}", AI_DATA_TOOL_CALL, "call_4", "never_answered"));
        // The history holds two user messages. With a limit of 1 the window begins at the second
        // one, the question with the image, so "stare pytanie" and its answer fall outside.
        client.SetHistoryLimit(1);
    }

    // The first schema has "additionalProperties" both at the root and inside a property, next to
    // "$schema" and "exclusiveMinimum", so the golden files show how each format treats such
    // members at either depth.
    static void AddTools(TAIClient& client) {
        TAIToolDef read;
        read.code = "read_file";
        read.description = "Czyta plik \"tekstowy\"."_w;
        read.schema =
            R"({"type":"object","$schema":"x","properties":{"path":{"type":"string","additionalProperties":false},)"
            R"("n":{"type":"integer","exclusiveMinimum":0}},"additionalProperties":false})";
        client.AddToolDef(read);
        // This tool has no schema at all, so the bodies also show what is written for a tool
        // without parameters.
        TAIToolDef plain;
        plain.code = "now";
        plain.description = "Czas";
        client.AddToolDef(plain);
    }
};

TEST_F(AIClientWireTest, ChatCompletionsBodies) {
    auto client = Client(AI_FORMAT_OPENAI);
    client->SetParamTemperature(70);
    // Temperature is set as well, and the scaling table below expects top_p to be left out in that
    // case. The client named plain sets top_p alone to get it into a body.
    client->SetParamTopP(90);
    client->SetParamMaxOutputTokens(256);
    client->SetParamFrequencyPenalty(50);
    client->SetParamPresencePenalty(100);
    client->SetParamSeed(7);
    client->SetParamReasoningEffort(AI_REASONINGEFFORT_MEDIUM);
    client->SetParamN(2);
    client->SetParamJSONMode(true);
    // The slash and the quotation marks check the escaping of a custom value.
    client->AddCustomJSONValue("user", "ala/\"ma\"");
    AddTools(*client);
    FillHistory(*client);
    // A control character may not stand raw in a JSON string, so this note checks that it is
    // escaped.
    client->AddText("notatka\x01");
    client->AddUrl("https://example.com/a?b=1");
    client->AddImageBase64("AAAA", "image/jpeg");
    // Declared before the files are added and alive until the end of the test, so the files exist
    // both when they are added and when the body is built.
    test::TempDir files;
    client->AddFile(files.Write("a.txt", "linia 1\nlinia 2"));
    client->AddFile(files.Write("b.pdf", "%PDF-"));
    ExpectGolden("openai_full.json", client->BuildRequestBody(AnsiString("Pytanie ąę\t/koniec"_w), true,
                                                              AnsiString("Jesteś asystentem."_w)));

    auto plain = Client(AI_FORMAT_OPENAI);
    plain->SetParamTopP(90);
    plain->SetParamJSONMode(true);
    // The schema is given with blanks around it, and JSON mode is switched on too, so the golden
    // file fixes the outcome of using both settings together. The same client then builds the
    // continuation, with these settings still in place.
    plain->SetParamJSONSchema(R"( {"type":"object","properties":{"a":{"type":"string"}}} )");
    ExpectGolden("openai_schema.json", plain->BuildRequestBody("P", true, ""));
    // A tool continuation carries no question.
    ExpectGolden("openai_continuation.json", plain->BuildRequestBody("", false, ""));
}

TEST_F(AIClientWireTest, MessagesBodies) {
    auto client = Client(AI_FORMAT_ANTHROPIC);
    // Temperature and a reasoning effort are set together on purpose: the provider refuses a
    // temperature alongside thinking, so this body fixes how the two are reconciled.
    client->SetParamTemperature(70);
    client->SetParamReasoningEffort(AI_REASONINGEFFORT_LOW);
    AddTools(*client);
    FillHistory(*client);
    client->AddImageBase64("AAAA", "image/jpeg");
    test::TempDir files;
    client->AddFile(files.Write("b.pdf", "%PDF-"));
    // The files cover a PDF, bytes that are not readable text, and a text file, next to the image
    // given directly as base64.
    client->AddFile(files.Write("c.bin", std::string("\x01\x02\x03", 3)));
    client->AddFile(files.Write("d.csv", "a;b"));
    ExpectGolden("anthropic_full.json", client->BuildRequestBody("Pytanie", true, "System"));

    // The first kept message is the assistant's start-tool call: only this format opens with a user message.
    auto opening = Client(AI_FORMAT_ANTHROPIC);
    opening->History().push_back(Message("assistant", R"({"a":1})", AI_DATA_TOOL_CALL, "start_1", "crm_get"));
    opening->History().push_back(Message("tool", "wynik", AI_DATA_TOOL_RESULT, "start_1", "crm_get"));
    opening->History().push_back(Message("assistant", "Mam dane."));
    ExpectGolden("anthropic_opening.json", opening->BuildRequestBody("Dalej", true, ""));
    auto opening_chat = Client(AI_FORMAT_OPENAI);
    // The chat client gets the same conversation, so the two golden files differ by format and not
    // by input.
    opening_chat->History() = opening->History();
    ExpectGolden("openai_no_opening.json", opening_chat->BuildRequestBody("Dalej", true, ""));
}

// Requests the providers would refuse in the plain form: thinking budgets over the default
// max_tokens or with a temperature, an effort the chat API does not know, files as images.
TEST_F(AIClientWireTest, RequestsTheProvidersAccept) {
    // A max_tokens of 0 and a temperature or top_p of -1 mean that the setter is not called. The
    // first row, for example, sets the medium effort and temperature 70, and leaves max_tokens and
    // top_p at the client's defaults.
    const struct {
        const char* golden;
        int format;
        int effort;
        int max_tokens;
        int temperature;
        int top_p;
    } kCases[] = {
        {"anthropic_thinking_medium.json", AI_FORMAT_ANTHROPIC, AI_REASONINGEFFORT_MEDIUM, 0, 70, -1},
        {"anthropic_thinking_high.json", AI_FORMAT_ANTHROPIC, AI_REASONINGEFFORT_HIGH, 2000, -1, 90},
        {"anthropic_thinking_low_top_p.json", AI_FORMAT_ANTHROPIC, AI_REASONINGEFFORT_LOW, 0, -1, 97},
        {"anthropic_thinking_disabled.json", AI_FORMAT_ANTHROPIC, AI_REASONINGEFFORT_DISABLED, 0, 70, -1},
        {"openai_reasoning_disabled.json", AI_FORMAT_OPENAI, AI_REASONINGEFFORT_DISABLED, 0, 70, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.golden);
        auto client = Client(c.format);
        client->SetParamReasoningEffort(c.effort);
        if (c.max_tokens > 0) client->SetParamMaxOutputTokens(c.max_tokens);
        if (c.temperature >= 0) client->SetParamTemperature(c.temperature);
        if (c.top_p >= 0) client->SetParamTopP(c.top_p);
        ExpectGolden(c.golden, client->BuildRequestBody("Pytanie", true, ""));
    }
    auto files = Client(AI_FORMAT_OPENAI);
    test::TempDir dir;
    // The escape ends after 89 because P is not a hexadecimal digit, so the string is four bytes
    // long.
    files->AddFile(dir.Write("a.png", std::string("\x89PNG", 4)));
    files->AddFile(dir.Write("b.pdf", "%PDF-"));
    files->AddFile(dir.Write("c.bin", std::string("\x01\x02\x03", 3)));
    ExpectGolden("openai_files.json", files->BuildRequestBody("Pytanie", true, ""));
}

TEST_F(AIClientWireTest, GenerateContentBodies) {
    auto client = Client(AI_FORMAT_GEMINI);
    // Temperature is left unset here because it would keep topP out of the body, as the Gemini row
    // of the scaling table shows.
    client->SetParamTopP(25);
    client->SetParamMaxOutputTokens(100);
    client->SetParamN(3);
    client->SetParamReasoningEffort(AI_REASONINGEFFORT_HIGH);
    client->SetParamFrequencyPenalty(10);  // not sent in this format
    client->SetParamJSONMode(true);
    // This is the schema of the answer, not of a tool; it too contains "additionalProperties".
    client->SetParamJSONSchema(R"({"type":"object","additionalProperties":false,"properties":{}})");
    AddTools(*client);
    FillHistory(*client);
    client->AddUrl("https://example.com");
    test::TempDir files;
    client->AddFile(files.Write("a.txt", "x"));
    client->AddFile(files.Write("e.pdf", "%PDF-"));
    ExpectGolden("gemini_full.json", client->BuildRequestBody("Pytanie", true, "System"));
    // A client with nothing but a question shows the smallest body, without the optional parts.
    auto empty = Client(AI_FORMAT_GEMINI);
    ExpectGolden("gemini_empty.json", empty->BuildRequestBody("P", true, ""));
}

TEST_F(AIClientWireTest, ParameterScalingAndNumberFormat) {
    // -1 means not set for the first three parameters, while 0 is a real value: temperature 0 is
    // sent as 0.0. For max_output 0 means not set; the Messages format then still sends 4096.
    struct Case {
        int format;
        int temperature, top_p, frequency, max_output;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Settings run from 0 to 100. Chat temperature is the value / 50 (70 gives 1.4), in the other
    // formats value / 100 (0.7). top_p is value / 100 (5 gives 0.05). The frequency penalty is
    // (value - 50) / 25, so 0, 50 and 100 give -2.0, 0.0 and 2.0. Whole numbers keep one decimal
    // place. When both are set, temperature wins and top_p is dropped.
    const Case cases[] = {
        {AI_FORMAT_OPENAI, 70, 90, -1, 0, {",\"temperature\":1.4"}, {"top_p", "max_tokens"}},
        {AI_FORMAT_ANTHROPIC, 70, 90, -1, 0, {",\"temperature\":0.7", ",\"max_tokens\":4096"}, {"top_p"}},
        {AI_FORMAT_GEMINI, 70, 90, -1, 0, {"\"temperature\":0.7"}, {"topP", "maxOutputTokens"}},
        {AI_FORMAT_OPENAI, -1, 5, 50, 0, {",\"top_p\":0.05", ",\"frequency_penalty\":0.0"}, {"temperature"}},
        {AI_FORMAT_OPENAI, 0, -1, 0, 0, {",\"temperature\":0.0", ",\"frequency_penalty\":-2.0"}, {}},
        {AI_FORMAT_OPENAI, 100, -1, 100, 0, {",\"temperature\":2.0", ",\"frequency_penalty\":2.0"}, {}},
        {AI_FORMAT_ANTHROPIC, -1, 100, 50, 10, {",\"top_p\":1.0", ",\"max_tokens\":10"}, {"penalty"}},
    };
    for (const auto& c : cases) {
        auto client = Client(c.format);
        // Unlike the loop in RequestsTheProvidersAccept, this one calls the setters even with -1
        // and 0, so the client itself has to treat those as not set.
        client->SetParamTemperature(c.temperature);
        client->SetParamTopP(c.top_p);
        client->SetParamFrequencyPenalty(c.frequency);
        client->SetParamMaxOutputTokens(c.max_output);
        AnsiString body = client->BuildRequestBody("q", true, "");
        SCOPED_TRACE(body);
        for (const auto& p : c.present) EXPECT_NE(std::string::npos, body.find(p)) << p;
        // The names are searched without quotes, so a part is enough: "penalty" rules out both the
        // frequency and the presence penalty.
        for (const auto& a : c.absent) EXPECT_EQ(std::string::npos, body.find(a)) << a;
    }
}

TEST_F(AIClientWireTest, SchemaWithoutRefusedMembersIsSentUnchanged) {
    auto client = Client(AI_FORMAT_GEMINI);
    TAIToolDef def;
    def.code = "t";
    // The uneven spacing is deliberate: parsing and writing the schema again would lose it, so
    // finding it in the body proves the text was passed through.
    def.schema = R"({ "type" : "object",  "properties":{}})";
    client->AddToolDef(def);
    TAIToolDef broken;
    broken.code = "u";
    // This text cannot be parsed, so nothing can be removed from it, although it names a refused
    // member. It is expected in the body just as given.
    broken.schema = R"({"additionalProperties": )";
    client->AddToolDef(broken);
    AnsiString body = client->BuildRequestBody("q", true, "");
    EXPECT_NE(std::string::npos, body.find(R"("parameters":{ "type" : "object",  "properties":{}}})"));
    // The last brace closes the tool declaration, not the schema, which ends after the colon and
    // the blank.
    EXPECT_NE(std::string::npos, body.find(R"("parameters":{"additionalProperties": })"));
}

// One answer body with what the client must report after reading it. Texts are UTF-8 here and
// converted for comparison. When error is not empty, ReadResponse must raise and the other
// expectations are not looked at.
struct ReadCase {
    const char* name;
    int format;
    std::string body;
    // One entry for each choice or candidate. Text parts of one Gemini candidate are joined ("a"
    // and "b" give "ab"), while of several Messages text blocks the last one counts ("drugi").
    std::vector<std::string> answers;
    std::string reasoning;
    // 1 is a normal stop, 2 the token limit, 3 a content filter, 4 tool calls. In the "generate"
    // case the body says STOP, yet the function calls make it 4.
    int finish_code;
    // Gemini calls come without an id, so one is made from the name and the number of the call,
    // counting calls and not parts: x_0 and x_1. Missing args become {}.
    std::vector<std::string> calls;  // "id|name|arguments"
    std::string error;               // the start of the raised text
};

TEST_F(AIClientWireTest, ResponsesAreRead) {
    // Formats 0, 1 and 2 are chat, messages and generate. Reaching the token limit is an error
    // when the chat answer holds a tool call, whereas cut text is still returned, with code 2.
    const ReadCase cases[] = {
        {"chat text",
         0,
         R"({"choices":[{"message":{"content":"Cześć"},"finish_reason":"stop"}]})",
         {"Cześć"},
         "",
         1,
         {},
         ""},
        {"chat think",
         0,
         R"({"choices":[{"message":{"content":"<think>myślę</think>  Wynik "},"finish_reason":"length"}]})",
         {"Wynik"},
         "myślę",
         2,
         {},
         ""},
        {"chat reasoning member",
         0,
         R"({"choices":[{"message":{"content":"A","reasoning":"R"},"finish_reason":"content_filter"}]})",
         {"A"},
         "R",
         3,
         {},
         ""},
        {"chat two choices and tools",
         0,
         R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":"c1","function":{"name":"f","arguments":"{\"a\":1}"}}]},"finish_reason":"tool_calls"},{"message":{"content":"B"}}]})",
         {"", "B"},
         "",
         4,
         {"c1|f|{\"a\":1}"},
         ""},
        {"chat cut by length",
         0,
         R"({"choices":[{"message":{"content":"","tool_calls":[{"id":"c1","function":{"name":"f","arguments":"{}"}}]},"finish_reason":"length"}]})",
         {},
         "",
         0,
         {},
         "__TOKEN_LIMIT__Model został ucięty przez limit tokenów. Zwiększ ParamMaxOutputTokens."},
        {"chat no choices", 0, R"({"x":1})", {}, "", 0, {}, "Brak \"choices\" w odpowiedzi. Fragment: {\"x\":1}"},
        {"chat empty choices", 0, R"({"choices":[]})", {}, "", 0, {}, "Pusta tablica \"choices\"."},
        {"chat no message",
         0,
         R"({"choices":[1]})",
         {},
         "",
         0,
         {},
         "Pusta odpowiedz modelu (brak wariantow w choices)."},
        {"chat not an object", 0, "[1]", {}, "", 0, {}, "ParseResp_OpenAI: oczekiwano obiektu JSON."},
        {"chat not json", 0, "{oops", {}, "", 0, {}, "ParseResp_OpenAI: nie mozna sparsowac JSON - "},
        {"messages",
         1,
         R"({"content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"pierwszy"},{"type":"text","text":"drugi"},{"type":"tool_use","id":"tu1","name":"g","input":{"q":"ż"}}],"stop_reason":"tool_use"})",
         {"drugi"},
         "hmm",
         4,
         {"tu1|g|{\"q\":\"ż\"}"},
         ""},
        {"messages max tokens",
         1,
         R"({"content":[{"type":"text","text":"x"}],"stop_reason":"max_tokens"})",
         {"x"},
         "",
         2,
         {},
         ""},
        {"messages no text",
         1,
         R"({"content":[],"stop_reason":"end_turn"})",
         {},
         "",
         0,
         {},
         "Brak bloku type=\"text\" w odpowiedzi Anthropic."},
        {"messages no content",
         1,
         R"({"stop_reason":"end_turn"})",
         {},
         "",
         0,
         {},
         "Brak \"content\" w odpowiedzi Anthropic. Fragment: "},
        {"generate",
         2,
         R"({"candidates":[{"content":{"parts":[{"text":"a"},{"functionCall":{"name":"x","args":{"n":1}}},{"text":"b"},{"functionCall":{"name":"x"}}]},"finishReason":"STOP"},{"content":{"parts":[{"text":"c"}]}}]})",
         {"ab", "c"},
         "",
         4,
         {"x_0|x|{\"n\":1}", "x_1|x|{}"},
         ""},
        {"generate safety",
         2,
         R"({"candidates":[{"content":{"parts":[{"text":"a"}]},"finishReason":"SAFETY"}]})",
         {"a"},
         "",
         3,
         {},
         ""},
        {"generate no text",
         2,
         R"({"candidates":[{"content":{"parts":[]}}]})",
         {},
         "",
         0,
         {},
         "Brak tekstu w odpowiedzi Gemini."},
        {"generate empty", 2, R"({"candidates":[]})", {}, "", 0, {}, "Pusta tablica \"candidates\" Gemini."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Client(c.format);
        try {
            client->ReadResponse(c.body);
            // Reached only when nothing was raised, so a case that expects an error fails here.
            EXPECT_TRUE(c.error.empty()) << "no error raised";
        } catch (const Exception& e) {
            EXPECT_FALSE(c.error.empty()) << e.Message();
            // rfind with position 0 can match only at the start, which makes this a prefix check;
            // the rest of a message may hold parser details or a fragment of the body. An empty
            // expected text matches trivially, so an unexpected exception is reported once, by the
            // line above.
            EXPECT_EQ(0u, e.Message().rfind(Utf8ToWin1250(c.error), 0)) << e.Message();
            continue;
        }
        // ASSERT because the loop below asks for answers by index; a wrong count ends the whole
        // test, including the remaining cases.
        ASSERT_EQ(static_cast<int>(c.answers.size()), client->AnswerCount());
        for (size_t i = 0; i < c.answers.size(); ++i)
            EXPECT_EQ(Utf8ToWin1250(c.answers[i]), client->Answers(static_cast<int>(i)));
        EXPECT_EQ(Utf8ToWin1250(c.reasoning), client->Reasoning());
        EXPECT_EQ(c.finish_code, client->FinishReasonCode());
        // The loop runs to the client's count but also indexes c.calls, so the two sizes must
        // agree first.
        ASSERT_EQ(static_cast<int>(c.calls.size()), client->ToolCallCount());
        for (int i = 0; i < client->ToolCallCount(); ++i)
            EXPECT_EQ(Utf8ToWin1250(c.calls[i]),
                      client->ToolCallId(i) + "|" + client->ToolCallName(i) + "|" + client->ToolCallArguments(i));
    }
}

// One client reads all the bodies in turn, so the order of the cases matters for the totals.
// Prompt totals go 10, 21, 33, 46, 47, 47 and completion totals 3, 7, 12, 18, 18, 18.
TEST_F(AIClientWireTest, UsageAndItsFallbacks) {
    struct Case {
        const char* body;
        int prompt, completion;
    };
    // The fallback works for each count separately: in the third case prompt_tokens is 0, so
    // input_tokens gives 12, while completion_tokens still gives 5. Once "usage" supplies a prompt
    // count, "usageMetadata" is not consulted, even for the missing completion count, which stays
    // 0.
    const Case cases[] = {
        {R"({"usage":{"prompt_tokens":10,"completion_tokens":3}})", 10, 3},
        {R"({"usage":{"input_tokens":11,"output_tokens":4}})", 11, 4},
        {R"({"usage":{"prompt_tokens":0,"input_tokens":12,"completion_tokens":5}})", 12, 5},
        {R"({"usageMetadata":{"promptTokenCount":13,"candidatesTokenCount":6}})", 13, 6},
        {R"({"usage":{"prompt_tokens":1},"usageMetadata":{"promptTokenCount":13}})", 1, 0},
        {R"(not json)", 0, 0},
    };
    auto client = Client(AI_FORMAT_OPENAI);
    int64_t prompt_total = 0, completion_total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        client->ReadUsage(c.body);
        // For an unreadable body only the totals are checked: they must not change, and ReadUsage
        // must not raise. What the last counts hold afterwards is left open.
        if (std::string(c.body) != "not json") {
            EXPECT_EQ(c.prompt, client->LastPromptTokens());
            EXPECT_EQ(c.completion, client->LastCompletionTokens());
        }
        prompt_total += c.prompt;
        completion_total += c.completion;
        EXPECT_EQ(prompt_total, client->TotalPromptTokens());
        EXPECT_EQ(completion_total, client->TotalCompletionTokens());
    }
}

}  // namespace
}  // namespace orvix
