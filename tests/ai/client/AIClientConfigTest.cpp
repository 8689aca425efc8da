// The client's configuration: setters and their texts, presets, attachments, stored configurations
// and the flags that decide what is stored.
#include <gtest/gtest.h>

#include <filesystem>

#include "AIClientTestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace orvix::testing {
namespace {

// The clock is fixed at 1 March 2025 because the log file name carries the date. The directory is
// a temporary one, so the file read back at the end holds the changes of this client alone.
TEST(AIClientConfig, SettersClampRaiseAndLogChangesOnce) {
    test::TempDir dir;
    TAIClient client(-1, std::make_shared<FakeClock>(EncodeDate(2025, 3, 1)));
    client.LogDirectory = dir.path.string();
    // The log level is clamped at both ends without an error: 9 is above the top and becomes 3, -4
    // is below the bottom and becomes 0. The format setter further down raises instead.
    client.SetLogLevel(9);
    EXPECT_EQ(3, client.LogLevel());
    client.SetLogLevel(-4);
    EXPECT_EQ(0, client.LogLevel());
    // The clamping checks left the level at 0, so it is raised here, before the setters whose CFG
    // lines are searched for in the log at the end.
    client.SetLogLevel(AI_LOG_HEADERS);

    // The two values lie just outside the accepted formats, one above and one below. A refused
    // value must not be stored: the getter still answers AI_FORMAT_OPENAI after each of them.
    for (int bad : {3, -1}) {
        try {
            client.SetAPIFormat(bad);
            // Reached only when the setter accepts the value. Without it a setter that ignored bad
            // values in silence would pass, since the format checked below would still be the old
            // one.
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ("Nieznany format API: " + std::to_string(bad), e.Message());
        }
        EXPECT_EQ(AI_FORMAT_OPENAI, client.APIFormat());
    }
    // Pairs a setter with its getter through member pointers, so that one loop can drive them all.
    // The first number is what goes in, the second what the getter must give back.
    struct Clamp {
        void (TAIClient::*set)(int);
        int (TAIClient::*get)() const;
        int value, stored;
    };
    // The rows run in order on one client. The temperature goes from its initial -1 to 100 (150
    // clamped down) and then back to -1 (-7 clamped up), and the log lines checked below follow
    // from exactly this sequence. The zero penalty and the 5000 tokens lie in range and must pass
    // unchanged.
    const Clamp clamps[] = {
        {&TAIClient::SetParamTemperature, &TAIClient::ParamTemperature, 150, 100},
        {&TAIClient::SetParamTemperature, &TAIClient::ParamTemperature, -7, -1},
        {&TAIClient::SetParamTopP, &TAIClient::ParamTopP, 101, 100},
        {&TAIClient::SetParamPresencePenalty, &TAIClient::ParamPresencePenalty, 0, 0},
        {&TAIClient::SetParamMaxRetries, &TAIClient::ParamMaxRetries, -3, 0},
        {&TAIClient::SetParamMaxRequestsPerMinute, &TAIClient::ParamMaxRequestsPerMinute, -1, 0},
        {&TAIClient::SetParamMaxTokensPerMinute, &TAIClient::ParamMaxTokensPerMinute, 5000, 5000},
    };
    for (const auto& c : clamps) {
        (client.*c.set)(c.value);
        EXPECT_EQ(c.stored, (client.*c.get)()) << c.value;
    }
    // The table's second row left the temperature at -1, so this call stores 100 and is the third
    // change in the count below.
    client.SetParamTemperature(150);  // the clamped value again: no new line
    // Three changes of the key: from empty to a first value, to a second value, and back to empty.
    // The log shows the middle one as *** to ***, so a change has to be detected on the real
    // values and masked only when it is written.
    client.SetAPIKey("tajny-klucz-1");
    client.SetAPIKey("tajny-klucz-2");
    client.SetAPIKey("");
    client.SetParamJSONMode(true);
    client.SetConversationMode(false);
    // The client gives its log file name in Windows-1250, and it is converted to UTF-8 before the
    // file is opened or the path is compared.
    std::string log = ReadFile(Win1250ToUtf8(client.LogFileName()));
    EXPECT_EQ(dir.path.string() + "/2025-03-01 AIClient.log", Win1250ToUtf8(client.LogFileName()));
    EXPECT_NE(std::string::npos, log.find("  CFG  ParamTemperature: \"-1\" -> \"100\"\r\n"));
    EXPECT_NE(std::string::npos, log.find("  CFG  ParamTemperature: \"100\" -> \"-1\"\r\n"));
    // -1 -> 100, 100 -> -1, -1 -> 100; the repeated 150 adds nothing.
    EXPECT_EQ(3, [&] {
        int n = 0;
        // Each search starts one character past the last hit. Starting at the hit itself would
        // find the same line for ever.
        for (size_t at = log.find("CFG  ParamTemperature"); at != std::string::npos;
             at = log.find("CFG  ParamTemperature", at + 1))
            ++n;
        return n;
    }());
    EXPECT_NE(std::string::npos, log.find("  CFG  APIKey: \"\" -> \"***\"\r\n"));
    EXPECT_NE(std::string::npos, log.find("  CFG  APIKey: \"***\" -> \"***\"\r\n"));
    EXPECT_NE(std::string::npos, log.find("  CFG  APIKey: \"***\" -> \"\"\r\n"));
    EXPECT_NE(std::string::npos, log.find("  CFG  ParamJSONMode: \"False\" -> \"True\"\r\n"));
    EXPECT_NE(std::string::npos, log.find("  CFG  ConversationMode: \"True\" -> \"False\"\r\n"));
    // The text searched for is the common beginning of both keys, so this one check covers the old
    // and the new value in every line of the log.
    EXPECT_EQ(std::string::npos, log.find("tajny-klucz"));
}

// Each refused schema gets past the complaint of the row before it: broken JSON, then JSON that is
// no object, an object without a type, a type that is not allowed, and last a fault deeper down in
// the properties. The setter has to tell these apart by message.
TEST(AIClientConfig, JsonSchemaIsChecked) {
    TAIClient client(-1);
    struct Case {
        const char* schema;
        const char* error;  // empty: accepted
    };
    // The type Tabela is reported as tabela, so the message carries the value in lower case. The
    // message for the nested fault ends in a line break here because only its beginning is
    // compared.
    const Case cases[] = {
        {"{", "ParamJSONSchema: nieprawidlowy JSON."},
        {"[1]", "ParamJSONSchema musi byc obiektem JSON."},
        {R"({"properties":{}})", "ParamJSONSchema musi zawierac pole \"type\"."},
        {R"({"type":"Tabela"})", "ParamJSONSchema: niedozwolona wartosc \"type\": \"tabela\"."},
        {R"({"type":"object","properties":{"a":{"type":"nonsense"}}})", "ParamJSONSchema: niepoprawny schemat.\r\n"},
        {R"(  {"type":"array"}  )", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        try {
            client.SetParamJSONSchema(c.schema);
            // Runs only when the setter did not throw, and so fails for every row that names an
            // error.
            EXPECT_STREQ("", c.error);
            EXPECT_EQ(Trim(c.schema), client.ParamJSONSchema());
        } catch (const Exception& e) {
            // An rfind from position 0 matches only at the start, which leaves room for details
            // after the fixed text. An empty expected text would match any message, so the next
            // check makes sure that an accepted schema did not end up here.
            EXPECT_EQ(0u, e.Message().rfind(c.error, 0)) << e.Message();
            EXPECT_NE(std::string(""), c.error);
        }
    }
    // The last row left a valid array schema in place, so this shows that an empty text is no
    // parse error but clears the stored schema.
    client.SetParamJSONSchema("");
    EXPECT_EQ("", client.ParamJSONSchema());
}

TEST(AIClientConfig, ConversationNameHistoryAndAttachments) {
    // A date counts in days, so 14.0 / 24 adds fourteen hours and 5.0 / 1440 five minutes. This
    // gives the 14:05 in the default name.
    TAIClient client(-1, std::make_shared<FakeClock>(EncodeDate(2025, 3, 1) + 14.0 / 24 + 5.0 / 1440));
    EXPECT_EQ("Konwersacja z 2025.03.01 14:05", client.ConversationName());
    // The name is trimmed and put in upper case, and the Polish letters have to change as well,
    // not just the ASCII ones.
    client.SetConversationName(AnsiString("  zażółć gęślą jaźń  "_w));
    EXPECT_EQ(AnsiString("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_w), client.ConversationName());
    // 300 characters go in and 250 come out: a name that is too long is cut without an error.
    client.SetConversationName(std::string(300, 'a'));
    EXPECT_EQ(std::string(250, 'A'), client.ConversationName());

    // An empty message is enough here, as only the clearing matters: switching conversation mode
    // off drops the history at once and does not wait for the next question.
    client.History().push_back({});
    client.SetConversationMode(false);
    EXPECT_TRUE(client.History().empty());

    test::TempDir dir;
    EXPECT_THROW(client.AddImage(dir.path.string() + "/brak.png"), Exception);
    try {
        client.AddFile(dir.path.string() + "/brak.txt");
    } catch (const Exception& e) {
        EXPECT_EQ("Nie mozna otworzyc pliku: " + dir.path.string() + "/brak.txt", e.Message());
    }
    EXPECT_THROW(client.AddImageBase64("", "image/png"), Exception);
    // The missing image, the missing file and the empty Base64 text were all refused, and none of
    // them may leave a partly filled entry in the queue.
    EXPECT_TRUE(client.QueuedData().empty());
    // The four bytes 89 50 4E 47 encode as iVBO for the first three and Rw== for the last. The
    // upper-case extension still leads to image/png, while the name keeps its case.
    client.AddImage(dir.Write("x.PNG", std::string("\x89PNG", 4)));
    client.AddFile(dir.Write("notes.md", "a\nb"));
    client.AddHtml("<b>x</b>");
    ASSERT_EQ(3u, client.QueuedData().size());
    EXPECT_EQ("x.PNG", client.QueuedData()[0].name);
    EXPECT_EQ("image/png", client.QueuedData()[0].mime_type);
    EXPECT_EQ("iVBORw==", client.QueuedData()[0].data);
    // Text files are queued with CRLF line ends and one after the last line too: a, LF, b becomes
    // a, CRLF, b, CRLF.
    EXPECT_EQ("a\r\nb\r\n", client.QueuedData()[1].data);
    EXPECT_EQ("text/plain", client.QueuedData()[1].mime_type);
    EXPECT_EQ("text/html", client.QueuedData()[2].mime_type);

    // Without a registered database nothing is stored, whatever the flags say.
    EXPECT_FALSE(client.LogAICHAT());
    EXPECT_FALSE(client.LogAILOG());
    EXPECT_FALSE(client.ConfigFromDB(1));
}

// Extensions are matched without regard to case and unknown ones fall back to
// application/octet-stream. The last name has its dot in the directory part, which must not be
// taken for the start of an extension.
TEST(AIClientConfig, MimeTypesAndMaskedUrls) {
    const std::pair<const char*, const char*> mimes[] = {
        {"a.JPG", "image/jpeg"},
        {"b.jpeg", "image/jpeg"},
        {"c.webp", "image/webp"},
        {"d.pdf", "application/pdf"},
        {"e.sql", "text/plain"},
        {"f.HTM", "text/html"},
        {"g.csv", "text/csv"},
        {"h.docx", "application/octet-stream"},
        {"dir.d/noext", "application/octet-stream"},
    };
    for (const auto& [name, mime] : mimes) EXPECT_EQ(mime, MimeTypeOfFile(name)) << name;
    // Only the value of a parameter named exactly key is masked, and whatever follows it stays. In
    // monkey=ABC the letters key= are just the end of a longer name, so that address is unchanged,
    // and so is one whose key is empty.
    const std::pair<const char*, const char*> urls[] = {
        {"https://h/v1beta/models/m:generateContent?key=ABC", "https://h/v1beta/models/m:generateContent?key=***"},
        {"https://h/x?a=1&key=ABC&b=2", "https://h/x?a=1&key=***&b=2"},
        {"https://h/x?monkey=ABC", "https://h/x?monkey=ABC"},
        {"https://h/x?key=", "https://h/x?key="},
        {"https://h/x", "https://h/x"},
    };
    for (const auto& [url, masked] : urls) EXPECT_EQ(masked, MaskUrlKey(url)) << url;
}

TEST(AIClientConfig, PresetsSetAddressKeyAndFormat) {
    // One client goes through all the presets, so each check also shows that a preset replaces
    // what the one before it set.
    TAIClient client(-1);
    client.ConfigOllama("llama3");
    EXPECT_EQ("http://localhost:11434/v1/chat/completions", client.BaseURL());
    // No key is passed to the two local presets, yet the client ends up with one. Only its length
    // is compared.
    EXPECT_EQ(6u, client.APIKey().size());
    EXPECT_EQ(120, client.TimeoutSec());
    client.ConfigLMStudio("m");
    EXPECT_EQ(8u, client.APIKey().size());
    client.ConfigAnthropic("k", "claude");
    EXPECT_EQ(AI_FORMAT_ANTHROPIC, client.APIFormat());
    EXPECT_NE(std::string::npos, client.BaseURL().find("/v1/messages"));
    // The explicit 45 seconds must not stick: the next preset is called without a timeout and
    // brings its own 30, and it also takes the format back from Gemini to OpenAI.
    client.ConfigGemini("k", "g", "", 45);
    EXPECT_EQ(AI_FORMAT_GEMINI, client.APIFormat());
    EXPECT_EQ(45, client.TimeoutSec());
    client.ConfigGroq("k", "m");
    EXPECT_EQ(30, client.TimeoutSec());
    EXPECT_EQ(AI_FORMAT_OPENAI, client.APIFormat());
}

// Adds nothing to its base; the name only groups the tests that read a stored configuration. The
// database, the clock and the scripted provider they use are inherited.
class AIClientStoredConfigTest : public AIClientSuite {};

TEST_F(AIClientStoredConfigTest, ConfigFromDBLoadsTheRowAndItsEffectiveFlags) {
    // Neighbouring limits hold different values, such as 33 for the timeout, 1000 for input and
    // 200 for output, so a column read into the wrong field is noticed. FREQ lies outside the
    // setters' range on purpose, and TEMP is NULL.
    ExecSql(DB(),
            "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, MAXINPUTTOKENS, "
            "MAXOUTPUTTOKENS, JSONMODE, TEMP, TOPP, FREQ, PRES, SEED, REASONINGEFFORT, SYSTEMPROMPT, HISTORYLIMIT, "
            "MAXTOOLITERATIONS, MAXRPM, MAXTPM, MAXRETRIES, LOGLEVEL, IDUPRAWNIENIA, USEMEM, LOGAICHAT, LOGAILOG) "
            "VALUES (9201, 'k1', 'http://x/v1', 'mod', 1, 33, 1000, 200, 1, NULL, 40, 150, -5, 3, 2, 'Prompt', 7, "
            "4, 10, 20000, 2, 0, -1, 0, -1, -1)");
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    // An id of 0 and an id without a row both answer false and do not throw.
    EXPECT_FALSE(client.ConfigFromDB(0));
    EXPECT_FALSE(client.ConfigFromDB(987654));
    ASSERT_TRUE(client.ConfigFromDB(9201));
    EXPECT_EQ(9201, client.IdAIKonf());
    EXPECT_EQ("k1", client.APIKey());
    EXPECT_EQ("http://x/v1", client.BaseURL());
    EXPECT_EQ("mod", client.Model());
    EXPECT_EQ(1, client.APIFormat());
    EXPECT_EQ(33, client.TimeoutSec());
    EXPECT_EQ(1000, client.MaxInputTokens());
    EXPECT_EQ(200, client.ParamMaxOutputTokens());
    EXPECT_TRUE(client.ParamJSONMode());
    EXPECT_EQ(0, client.ParamTemperature());  // NULL reads as 0
    EXPECT_EQ(40, client.ParamTopP());
    EXPECT_EQ(150, client.ParamFrequencyPenalty());  // stored values skip the setters' clamping
    EXPECT_EQ(-5, client.ParamPresencePenalty());
    EXPECT_EQ(3, client.ParamSeed());
    EXPECT_EQ(2, client.ParamReasoningEffort());
    EXPECT_EQ("Prompt", client.SystemPrompt());
    EXPECT_EQ(7, client.HistoryLimit());
    EXPECT_EQ(4, client.MaxToolIterations());
    EXPECT_EQ(10, client.ParamMaxRequestsPerMinute());
    EXPECT_EQ(20000, client.ParamMaxTokensPerMinute());
    EXPECT_EQ(2, client.ParamMaxRetries());
    EXPECT_FALSE(client.UseMem);
    // LOGAICHAT -1 without a parameter row stores chats; LOGAILOG -1 writes no request log.
    EXPECT_TRUE(client.LogAICHAT());
    EXPECT_FALSE(client.LogAILOG());
    // A NULL temperature is sent as 0.0 (the API takes none with thinking on, so without it here).
    client.SetParamReasoningEffort(AI_REASONINGEFFORT_NONE);
    EXPECT_NE(std::string::npos, client.BuildRequestBody("q", true, "").find(",\"temperature\":0.0"));
    client.SetParamReasoningEffort(AI_REASONINGEFFORT_LOW);

    // With -1 in the configuration row the decision passes to these parameters. 1 turns the
    // request log on and 0 turns the chats off, the exact reverse of what was checked without
    // them, so both flags are seen to change after the reload.
    ExecSql(DB(),
            "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER) VALUES ('C_KNF_AI_LOGAILOG', -1, "
            "-1, 1)");
    ExecSql(DB(),
            "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER) VALUES ('C_KNF_AI_LOGAICHAT', "
            "-1, -1, 0)");
    ASSERT_TRUE(client.ConfigFromDB(9201));
    EXPECT_FALSE(client.LogAICHAT());
    EXPECT_TRUE(client.LogAILOG());
    // The rows must not outlive the test. A configuration with -1 in both flags means something
    // else while they exist, and the test with row 9202 counts on their absence.
    ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME IN ('C_KNF_AI_LOGAILOG', 'C_KNF_AI_LOGAICHAT')");
}

TEST_F(AIClientStoredConfigTest, WithoutRequestLogNoAilogRowsButTheChatIsStored) {
    ExecSql(DB(),
            "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, LOGAICHAT, LOGAILOG, "
            "IDUPRAWNIENIA) VALUES (9202, 'k', '" +
                provider_->Url("/v1/chat/completions") + "', 'm', 0, 5, -1, -1, -1)");
    provider_->Script("[" + OkTurn(OpenAIAnswer("ok", 1, 1)) + "]");
    // Comparing the count before and after, and not with zero, keeps the test independent of
    // request log rows that other tests may have written.
    auto before = QueryRows(DB(), "SELECT COUNT(*) AS N FROM AILOG")[0]["N"];
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    ASSERT_TRUE(client.ConfigFromDB(9202));
    ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
    EXPECT_EQ(before, QueryRows(DB(), "SELECT COUNT(*) AS N FROM AILOG")[0]["N"]);
    std::string chat = std::to_string(client.IdAIChatHead());
    auto head = QueryRows(DB(), "SELECT IDAIKONF FROM AICHATHEAD WHERE ID = " + chat);
    ASSERT_EQ(1u, head.size());
    EXPECT_EQ("9202", head[0]["IDAIKONF"]);
    auto rows = QueryRows(DB(), "SELECT IDAILOG FROM AICHATDETAIL WHERE IDAICHATHEAD = " + chat);
    // The question and the answer make two rows. With no request log row to point to, IDAILOG
    // holds -1.
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("-1", rows[0]["IDAILOG"]);
}

TEST_F(AIClientStoredConfigTest, ArchiveFlagIsCommittedAtOnce) {
    provider_->Script("[" + OkTurn(OpenAIAnswer("ok", 1, 1)) + "]");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    ASSERT_TRUE(client->Ask("Pytanie")) << client->Error();
    std::string chat = std::to_string(client->IdAIChatHead());
    client->SetArc(true);
    // Seen from another connection before any further question, and kept after the client goes.
    client.reset();
    // A second connection sees only what was committed, so it would read the old flag if the
    // setter had left its change in an open transaction.
    auto other = File().Connect();
    EXPECT_EQ("1", QueryRows(*other, "SELECT ARC FROM AICHATHEAD WHERE ID = " + chat)[0]["ARC"]);
}

TEST_F(AIClientStoredConfigTest, MemoryTextAndSystemPromptSections) {
    // Two notes of the same operator: this one is live, the next is marked as deleted in USUNIETY
    // and must not show up in the text.
    ExecSql(DB(),
            "INSERT INTO AIMEM (IDOPERATORA, TEMAT, CONTENT, DATA, USUNIETY) VALUES (9301, 'Styl', 'Krótko', "
            "'2025-02-01 10:30:00', 0)");
    ExecSql(DB(),
            "INSERT INTO AIMEM (IDOPERATORA, TEMAT, CONTENT, DATA, USUNIETY) VALUES (9301, 'Stare', 'x', "
            "'2025-01-01 10:00:00', 1)");
    // The operator id has to match the one in the AIMEM rows. The client made with -1 at the end
    // of the test does not see them.
    TAIClient client(9301, clock_);
    UseFakeWaits(client);
    AnsiString memory = client.DB_LoadMemoryText();
    EXPECT_EQ(0u, memory.rfind(AnsiString("## Pamięć o użytkowniku"_w), 0));
    // The date is shown without its seconds. The match stops after Kr, before the first accented
    // letter, so it does not depend on how that letter was stored.
    EXPECT_NE(std::string::npos, memory.find("] [DATA=2025-02-01 10:30] Styl\r\nKr"));
    EXPECT_EQ(std::string::npos, memory.find("Stare"));

    // The prompt already carries a NOW section from earlier, in the middle of the text. It has to
    // be renewed where it stands and not added a second time. The text on both sides is trimmed,
    // so the two blanks before pomocny give way to one empty line.
    client.SetSystemPrompt("Jestem [BEGIN:NOW]\r\nstara data\r\n[END:NOW]  pomocny");
    client.SetContextDescription("Rekord 5");
    AnsiString prompt = client.AssembleSystemPrompt();
    SCOPED_TRACE(prompt);
    EXPECT_EQ(0u, prompt.rfind("Jestem\r\n\r\n[BEGIN:NOW]\r\nBieżąca data i godzina: "_w, 0));
    EXPECT_NE(std::string::npos, prompt.find("[END:NOW]\r\n\r\npomocny\r\n\r\n[BEGIN:MEM]\r\n## Pamięć"_w));
    EXPECT_EQ(std::string::npos, prompt.find("stara data"));
    const std::string tail = "[END:MEM]\r\n\r\n[BEGIN:CONTEXT]\r\nRekord 5\r\n[END:CONTEXT]";
    // Both sizes are unsigned. If the prompt were shorter than the tail, the subtraction below
    // would wrap round to a huge position and substr would throw, so the test stops here first.
    ASSERT_GE(prompt.size(), tail.size());
    EXPECT_EQ(tail, prompt.substr(prompt.size() - tail.size()));

    TAIClient nothing(-1, clock_);

    UseFakeWaits(nothing);
    // There is no NOW section to renew in this prompt, so one is added after the text. No context
    // was set, and then the whole CONTEXT section is left out, not written empty.
    nothing.SetSystemPrompt("Tylko to");
    AnsiString plain = nothing.AssembleSystemPrompt();
    EXPECT_EQ(0u, plain.rfind("Tylko to\r\n\r\n[BEGIN:NOW]\r\n", 0));
    EXPECT_EQ(std::string::npos, plain.find("CONTEXT"));
}

}  // namespace
}  // namespace orvix::testing

namespace orvix::testing {
namespace {

// Answers with the arguments it got.
class EchoTool : public TAITool {
public:
    // The last argument is the risk level. At 0 the start sequence below runs the tool without any
    // confirmation being set up.
    EchoTool() { Init("echo", "Echo", "Odsyła argumenty.", 0); }
    void DefineArgs(TJSONSchema&) override {}
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString&) override {
        // The arguments come back inside a text value, so a test can see exactly what reached the
        // tool after the variables were replaced.
        result.SetParam("got", args.ArgumentsJSON());
        return true;
    }
};

class AIClientChatTest : public AIClientSuite {};

TEST_F(AIClientChatTest, AStoredChatLoadsBackAndContinues) {
    // The token counts differ for each answer so that the sums can be traced after loading: 10 +
    // 20 gives 30 prompt tokens and 2 + 3 gives 5 completion tokens.
    provider_->Script("[" + OkTurn(OpenAIAnswer("Pierwsza", 10, 2)) + "," + OkTurn(OpenAIAnswer("Druga", 20, 3)) + "]");
    auto first = MakeClient(AI_FORMAT_OPENAI);
    first->SetSystemPrompt("Bazowy");
    ASSERT_TRUE(first->Ask("Q1")) << first->Error();
    ASSERT_TRUE(first->Ask("Q2")) << first->Error();
    const int chat = first->IdAIChatHead();
    // Puts a generated NOW section behind the base prompt in the stored row. Loading has to cut it
    // off again and give back just Bazowy, or the old section would remain part of the user's own
    // prompt.
    ExecSql(DB(),
            "UPDATE AICHATHEAD SET SYSTEMPROMPT = 'Bazowy' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
            "ASCII_CHAR(13) || ASCII_CHAR(10) || '[BEGIN:NOW]x[END:NOW]', NAZWA = 'TEMAT' WHERE ID = " +
                std::to_string(chat));

    auto second = MakeClient(AI_FORMAT_OPENAI);
    ASSERT_TRUE(second->HistoryLoad(chat));
    EXPECT_EQ(chat, second->IdAIChatHead());
    EXPECT_EQ("Bazowy", second->SystemPrompt());
    EXPECT_EQ("TEMAT", second->ConversationName());
    ASSERT_EQ(4u, second->History().size());
    EXPECT_EQ("Q1", second->History()[0].content);
    EXPECT_EQ("Druga", second->History()[3].content);
    EXPECT_EQ(20, second->History()[3].prompt_tokens);
    EXPECT_EQ(30, second->TotalPromptTokens());
    EXPECT_EQ(5, second->TotalCompletionTokens());

    // Without the reset the requests of the first client would still be in the list, and the count
    // of one below would fail.
    provider_->Reset();
    provider_->Script("[" + OkTurn(OpenAIAnswer("Trzecia", 1, 1)) + "]");
    ASSERT_TRUE(second->Ask("Q3")) << second->Error();
    auto requests = provider_->Requests();
    ASSERT_EQ(1u, requests.size());
    for (const char* text : {"Q1", "Pierwsza", "Q2", "Druga", "Q3"})
        EXPECT_NE(std::string::npos, requests[0].body.find(text)) << text;
    auto lps = QueryRows(
        DB(), "SELECT LP, ROLA FROM AICHATDETAIL WHERE IDAICHATHEAD = " + std::to_string(chat) + " ORDER BY LP, ID");
    // Four rows were loaded and the new question and answer make six. They get numbers 5 and 6, so
    // the numbering goes on from the stored chat and does not start again at 1.
    ASSERT_EQ(6u, lps.size());
    EXPECT_EQ("5", lps[4]["LP"]);
    EXPECT_EQ("6", lps[5]["LP"]);
}

TEST_F(AIClientChatTest, ANewOrLoadedChatStartsFromItsOwnCounts) {
    // The provider hands out its turns in the order they are asked for: one for the other client,
    // three for the long chat and one for the loaded chat. Moving an Ask call in this test means
    // moving its turn here too.
    provider_->Script("[" + OkTurn(OpenAIAnswer("B1", 7, 1)) + "," + OkTurn(OpenAIAnswer("A1", 10, 2)) + "," +
                      OkTurn(OpenAIAnswer("A2", 11, 3)) + "," + OkTurn(OpenAIAnswer("A3", 12, 4)) + "," +
                      OkTurn(OpenAIAnswer("B2", 13, 5)) + "]");
    auto other = MakeClient(AI_FORMAT_OPENAI);
    ASSERT_TRUE(other->Ask("QB1")) << other->Error();
    const int chat_b = other->IdAIChatHead();
    // A longer chat first: its numbering must not carry over into the loaded one.
    auto client = MakeClient(AI_FORMAT_OPENAI);
    // Three questions with their answers use the numbers 1 to 6. If the client kept its own
    // counter after loading, the next question would be stored as 7 and not as 3.
    for (const char* question : {"QA1", "QA2", "QA3"}) ASSERT_TRUE(client->Ask(question)) << client->Error();
    ASSERT_TRUE(client->HistoryLoad(chat_b));
    ASSERT_TRUE(client->Ask("QB2")) << client->Error();
    EXPECT_EQ(13, client->LastPromptTokens());
    EXPECT_EQ(5, client->LastCompletionTokens());
    // A new chat clears the id and the counts of the last answer, so the 13 and 5 just read must
    // not be seen any more.
    client->NewChat();
    EXPECT_EQ(0, client->LastPromptTokens());
    EXPECT_EQ(0, client->LastCompletionTokens());
    EXPECT_EQ(0, client->IdAIChatHead());
    auto rows = QueryRows(DB(), "SELECT LP, CONTENT FROM AICHATDETAIL WHERE IDAICHATHEAD = " + std::to_string(chat_b) +
                                    " ORDER BY LP, ID");
    ASSERT_EQ(4u, rows.size());
    const char* kExpected[][2] = {{"1", "QB1"}, {"2", "B1"}, {"3", "QB2"}, {"4", "B2"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(kExpected[i][0], rows[i]["LP"]) << i;
        EXPECT_EQ(kExpected[i][1], rows[i]["CONTENT"]) << i;
    }
}

TEST_F(AIClientChatTest, TheDescriptionOfAChatThatIsNotStoredStaysInMemory) {
    struct Case {
        const char* name;
        bool database;
        bool stored;  // asked once, with the chat stored
    };
    const Case kCases[] = {{"no database", false, false}, {"not asked yet", true, false}, {"stored", true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The database is taken away only while the client is built. It is registered again
        // straight after, since the fixture and the later cases need it.
        if (!c.database) IBThreadDB_Unregister();
        auto client = MakeClient(AI_FORMAT_OPENAI);
        if (!c.database) IBThreadDB_Register(&DB());
        if (c.stored) {
            provider_->Reset();
            provider_->Script("[" + OkTurn(OpenAIAnswer("Tak", 1, 1)) + "]");
            ASSERT_TRUE(client->Ask("Pytanie")) << client->Error();
        }
        client->SetChatDescription(AnsiString("Krótki opis"_w));
        EXPECT_EQ(AnsiString("Krótki opis"_w), client->ChatDescription());
        const std::string path = Win1250ToUtf8(client->LogFileName());
        // A client that logged nothing may have no file name or no file at all. Both count as an
        // empty log, and the check below then holds.
        const std::string log = !path.empty() && std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
        EXPECT_EQ(std::string::npos, log.find("!! DB_Chat")) << log;
        if (c.stored) {
            auto head =
                QueryRows(DB(), "SELECT OPIS FROM AICHATHEAD WHERE ID = " + std::to_string(client->IdAIChatHead()));
            ASSERT_EQ(1u, head.size());
            EXPECT_EQ(AnsiString("Krótki opis"_w), head[0]["OPIS"]);
        }
    }
}

TEST_F(AIClientChatTest, HeadWithoutMessagesAndCallsWithoutIds) {
    ExecSql(DB(),
            "INSERT INTO AICHATHEAD (ID, SYSTEMPROMPT, CONVERSATION, NAZWA) VALUES (9401, "
            "'P [BEGIN:NOW]x[END:NOW]', 0, 'PUSTA')");
    TAIClient empty(-1, clock_);
    UseFakeWaits(empty);
    // The head exists but has no messages, so the load answers false. The prompt, the mode and the
    // name are taken from it all the same, and here the prompt is kept with its NOW section.
    EXPECT_FALSE(empty.HistoryLoad(9401));
    EXPECT_EQ("P [BEGIN:NOW]x[END:NOW]", empty.SystemPrompt());
    EXPECT_FALSE(empty.ConversationMode());
    EXPECT_EQ("PUSTA", empty.ConversationName());
    EXPECT_FALSE(empty.HistoryLoad(0));

    ExecSql(DB(), "INSERT INTO AICHATHEAD (ID, CONVERSATION) VALUES (9402, 1)");
    ExecSql(DB(),
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE, FILENAME) VALUES "
            "(94021, 9402, 1, 'user', 'x.png data', 1, 'x.png')");  // no message to attach to: skipped
    // A stored call carries its name and id in FILENAME, separated by a bar. This row has only the
    // name, so loading makes up the id ?1, while the next row gives narzedzie and c9.
    ExecSql(DB(),
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE, FILENAME) VALUES "
            "(94022, 9402, 2, 'assistant', '{}', 4, 'narzedzie')");
    ExecSql(DB(),
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE, FILENAME, ISERROR) VALUES "
            "(94023, 9402, 3, 'tool', 'blad', 5, 'narzedzie|c9', 1)");
    TAIClient loaded(-1, clock_);
    UseFakeWaits(loaded);
    ASSERT_TRUE(loaded.HistoryLoad(9402));
    ASSERT_EQ(2u, loaded.History().size());
    EXPECT_EQ("?1", loaded.History()[0].tool_call_id);
    EXPECT_EQ("narzedzie", loaded.History()[0].tool_name);
    // The inserted row names no IDAILOG, and the loaded message shows the absent value as -1, the
    // same mark used for chats stored without a request log.
    EXPECT_EQ(-1, loaded.History()[0].log_id);
    EXPECT_EQ("c9", loaded.History()[1].tool_call_id);
    EXPECT_TRUE(loaded.History()[1].is_error);
}

TEST_F(AIClientChatTest, StartSequenceRunsToolsAndPromptOnceWithVariables) {
    // The three start tools differ in how they are handled: echo is registered and has arguments,
    // bez_argumentow has no arguments member and is skipped, and nieznane has arguments but is not
    // registered. The backslashes before the quotes belong to the C++ literal, and the doubled
    // ones leave an escape in the stored JSON.
    ExecSql(DB(),
            "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, IDUPRAWNIENIA, LOGAILOG, "
            "STARTTOOLS, STARTPROMPT) VALUES (9501, 'k', '" +
                provider_->Url("/v1/chat/completions") +
                "', 'm', 0, 5, -1, 1, '{\"tools\":[{\"name\":\"echo\",\"arguments\":{\"id\":\"$KOD$\",\"txt\":\"a "
                "$kod$ \\\"b\\\"\"}},{\"name\":\"bez_argumentow\"},{\"name\":\"nieznane\",\"arguments\":{}}]}', "
                "'Dane dla $KOD$')");
    provider_->Script("[" + OkTurn(OpenAIAnswer("A1", 1, 1)) + "," + OkTurn(OpenAIAnswer("A2", 1, 1)) + "]");
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    client.Executor().RegisterTool(std::make_unique<EchoTool>());
    ASSERT_TRUE(client.ConfigFromDB(9501));
    // The variable is given with blanks, dollar signs and small letters, and still fills both
    // $KOD$ and $kod$. The name therefore has to be normalised before it is compared.
    client.SetVariable(" $kod$ ", "7");
    ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
    ASSERT_TRUE(client.Ask("Drugie")) << client.Error();
    auto requests = provider_->Requests();
    ASSERT_EQ(2u, requests.size());
    const std::string& body = requests[0].body;
    SCOPED_TRACE(body);
    // The quoted placeholder became the bare value, the one inside a text the escaped value.
    EXPECT_NE(
        std::string::npos,
        body.find(
            R"("tool_calls":[{"id":"start_1","type":"function","function":{"name":"echo","arguments":"{\"id\":7,\"txt\":\"a 7 \\\"b\\\"\"}"}})"));
    // The ids follow the position in the list. The skipped second tool uses up its number, so the
    // unknown one is start_3. An unknown tool does not stop the sequence: its call is sent
    // together with an error as the result.
    EXPECT_NE(std::string::npos, body.find(R"({"id":"start_3","type":"function","function":{"name":"nieznane")"));
    EXPECT_EQ(std::string::npos, body.find("start_2"));
    EXPECT_NE(std::string::npos, body.find("nie zostało znalezione w rejestrze."));
    // The start prompt goes out as a user message of its own, directly before the question, and is
    // not merged with it.
    EXPECT_NE(std::string::npos,
              body.find(R"({"role":"user","content":"Dane dla 7"},{"role":"user","content":"Pytanie"})"));
    // Only the first question runs it: the second carries it once, as history (call id and result id).
    size_t start_ids = 0;
    for (size_t at = requests[1].body.find("\"start_1\""); at != std::string::npos;
         at = requests[1].body.find("\"start_1\"", at + 1))
        ++start_ids;
    EXPECT_EQ(2u, start_ids);

    auto rows = QueryRows(DB(), "SELECT LP, ROLA, DATATYPE, FILENAME, ISERROR FROM AICHATDETAIL WHERE IDAICHATHEAD = " +
                                    std::to_string(client.IdAIChatHead()) + " ORDER BY LP, ID");
    std::vector<std::string> shape;
    for (auto& r : rows)
        shape.push_back(r["LP"] + " " + r["ROLA"] + " " + r["DATATYPE"] + " " + r["FILENAME"] + " " + r["ISERROR"]);
    // Each text is number, role, data type, file name and error flag. Rows 1 to 4 are the two
    // calls with their results, 5 is the start prompt, and the rest are the two questions and
    // answers. Two blanks in a row mean an empty file name. Only the result of the unknown tool
    // carries an error.
    const std::vector<std::string> expected = {"1 assistant 4 echo|start_1 0",
                                               "2 tool 5 echo|start_1 0",
                                               "3 assistant 4 nieznane|start_3 0",
                                               "4 tool 5 nieznane|start_3 1",
                                               "5 user 0  0",
                                               "6 user 0  0",
                                               "7 assistant 0  0",
                                               "8 user 0  0",
                                               "9 assistant 0  0"};
    EXPECT_EQ(expected, shape);
}

// Risk 2: needs a confirmation whenever the automatic level is below it.
class RiskyTool : public TAITool {
public:
    // Starts with the risk level given as the last argument. The test below allows 1 automatically
    // and 4 at most, so 2 falls between them and leads to a question to the host.
    RiskyTool() { Init("ryzyko", "Ryzyko", "Zmienia dane.", 2); }
    void DefineArgs(TJSONSchema&) override {}
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString&) override {
        result.SetParam("zrobione", args.ArgumentsJSON());
        return true;
    }
};

TEST_F(AIClientChatTest, StartSequenceFiresItsEventsInOrder) {
    ExecSql(DB(),
            "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, IDUPRAWNIENIA, LOGAILOG, "
            "STARTTOOLS, STARTPROMPT) VALUES (9503, 'k', '" +
                provider_->Url("/v1/chat/completions") +
                "', 'm', 0, 5, -1, 1, '{\"tools\":[{\"name\":\"ryzyko\",\"arguments\":{\"n\":1}},"
                "{\"name\":\"nieznane\",\"arguments\":{}}]}', 'Start')");
    provider_->Script("[" + OkTurn(OpenAIAnswer("A1", 1, 1)) + "]");
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    client.Executor().RegisterTool(std::make_unique<RiskyTool>());
    ASSERT_TRUE(client.ConfigFromDB(9503));
    // All three settings lead to the confirmation handler: there is a user interface to ask
    // through, the tool's risk of 2 is above the automatic level of 1, and it is still within the
    // hard limit of 4.
    client.HasUI = true;
    client.AutoApproveMaxLevel = 1;
    client.HardMaxLevel = 4;

    // Every handler writes into this one list, because separate lists would show what happened but
    // not in which order.
    std::vector<std::string> events;
    client.OnConfirmTool = [&](TAITool& tool, const AnsiString& arguments) {
        events.push_back("confirm " + tool.Code() + " " + arguments);
        return true;
    };
    client.OnToolCallBegin = [&](const AnsiString& id, const AnsiString& name, const AnsiString& arguments,
                                 int32_t response_ms, int32_t prompt, int32_t completion, int iteration) {
        events.push_back("begin " + id + " " + name + " " + arguments + " " + std::to_string(response_ms) + " " +
                         std::to_string(prompt) + " " + std::to_string(completion) + " " + std::to_string(iteration));
    };
    client.OnToolCallEnd = [&](const AnsiString& id, const AnsiString& name, const AnsiString& result, bool is_error,
                               const AnsiString& mime, int32_t execution_ms, int iteration) {
        // The running time changes from run to run, so it is only checked for its sign and kept
        // out of the recorded text.
        EXPECT_GE(execution_ms, 0);
        events.push_back("end " + id + " " + name + " " + Win1250ToUtf8(result) + " " + (is_error ? "1" : "0") + " [" +
                         mime + "] " + std::to_string(iteration));
    };
    client.OnStartPromptSent = [&](const AnsiString& text) { events.push_back("prompt " + text); };
    client.OnAILogReady = [&](int32_t, const AnsiString&) { events.push_back("request"); };

    ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
    // The tool is announced before the host is asked to confirm it, and the unknown tool causes no
    // question at all. The zeros after the arguments are the response time, the prompt and
    // completion tokens and the iteration: no model has been asked yet. The start prompt and the
    // request come after both tools.
    const std::vector<std::string> expected = {
        R"(begin start_1 ryzyko {"n":1} 0 0 0 0)",
        R"(confirm ryzyko {"n":1})",
        R"(end start_1 ryzyko {"result":{"zrobione":"{\"n\":1}"}} 0 [] 0)",
        "begin start_2 nieznane {} 0 0 0 0",
        "end start_2 nieznane Narzędzie \"nieznane\" nie zostało znalezione w rejestrze. 1 [] 0",
        "prompt Start",
        "request",
    };
    EXPECT_EQ(expected, events);

    // Refused by the host: the call is answered with the executor's error, still between its two events.
    client.NewChat();
    // The start sequence runs again in the new chat, so the first run's events have to go or the
    // positions checked below would be off.
    events.clear();
    client.OnConfirmTool = [&](TAITool&, const AnsiString&) { return false; };
    provider_->Script("[" + OkTurn(OpenAIAnswer("A2", 1, 1)) + "]");
    ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
    // One event fewer than the seven above: the refusing handler records nothing. The end of the
    // first call therefore moves up to position 1, right after its begin.
    ASSERT_EQ(6u, events.size());
    EXPECT_EQ(0u, events[1].rfind("end start_1 ryzyko ", 0)) << events[1];
    EXPECT_NE(std::string::npos, events[1].find("wymaga potwierdzenia")) << events[1];
    EXPECT_NE(std::string::npos, events[1].find(" 1 [] 0")) << events[1];
}

TEST_F(AIClientChatTest, CloseRefusesWhileAQuestionRuns) {
    provider_->Script("[" + OkTurn(OpenAIAnswer("A1", 1, 1)) + "]");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    std::string raised;
    // This event fires while the question is still running, which makes it the place to try
    // closing the client. The exception is caught inside the handler and kept as text, so it does
    // not pass through the client's own code.
    client->OnAILogReady = [&](int32_t, const AnsiString&) {
        try {
            client->Close();
        } catch (const Exception& e) {
            raised = e.Message();
        }
    };
    ASSERT_TRUE(client->Ask("Pytanie")) << client->Error();
    EXPECT_EQ("TAIClient.Destroy: nie mozna zwolnic obiektu w trakcie AskAsync (Busy = True).", raised);
    // The question went on undisturbed and stored its answer; afterwards the client closes quietly.
    EXPECT_EQ("A1", client->Answer());
    EXPECT_GT(client->IdAIChatHead(), 0);
    // The handler refers to the text declared after the client, which is destroyed before the
    // client is. Clearing it leaves the client without a reference to a variable that is gone.
    client->OnAILogReady = nullptr;
    EXPECT_NO_THROW(client->Close());
}

TEST_F(AIClientChatTest, UnresolvedPlaceholderSkipsTheStartSequence) {
    // No variable named NIEMA is ever set, so the placeholder in the start prompt stays open.
    // LOGLEVEL is 1 because the test reads the reason from the log.
    ExecSql(DB(),
            "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, IDUPRAWNIENIA, LOGLEVEL, "
            "STARTPROMPT) VALUES (9502, 'k', '" +
                provider_->Url("/v1/chat/completions") + "', 'm', 0, 5, -1, 1, 'Dane dla $NIEMA$')");
    provider_->Script("[" + OkTurn(OpenAIAnswer("A1", 1, 1)) + "]");
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    client.LogDirectory = log_dir_;
    ASSERT_TRUE(client.ConfigFromDB(9502));
    ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
    // The question itself is answered as usual. Only the start prompt is held back, so the raw
    // placeholder never reaches the model.
    EXPECT_EQ(std::string::npos, provider_->Requests()[0].body.find("Dane dla"));
    EXPECT_NE(std::string::npos,
              ReadFile(Win1250ToUtf8(client.LogFileName()))
                  .find("!! ApplyVariables: nierozwiazany placeholder w STARTTOOLS/STARTPROMPT - sekwencja startowa "
                        "pominieta\r\n"));
}

TEST_F(AIClientChatTest, ModelListOfEachFormat) {
    auto client = MakeClient(AI_FORMAT_OPENAI);
    client->SetBaseURL(provider_->Url("/v1/chat/completions"));
    // The entry without an id is left out. The others form a comma-separated text in which c d is
    // quoted because of its blank, and the quote in e"f is doubled inside quotes.
    provider_->Script(
        R"([{"status":200,"body":"{\"data\":[{\"id\":\"a\"},{\"id\":\"b\"},{\"id\":\"c d\"},{\"x\":1},{\"id\":\"e\\\"f\"}]}"}])");
    EXPECT_EQ("a,b,\"c d\",\"e\"\"f\"", client->GetModelList());
    // The address of the model list is derived from the chat address: /v1/chat/completions on the
    // provider becomes /v1/models.
    EXPECT_EQ("/v1/models", provider_->Requests().back().path);

    auto gemini = MakeClient(AI_FORMAT_GEMINI, "GKEY");
    provider_->Script(R"([{"status":200,"body":"{\"models\":[{\"name\":\"models/gemini-x\"}]}"}])");
    // Gemini names its models with a models/ prefix, which is dropped from the list. Its key
    // travels in the address and not in a header, as the path below shows.
    EXPECT_EQ("gemini-x", gemini->GetModelList());
    EXPECT_EQ("/v1beta/models?key=GKEY", provider_->Requests().back().path);

    // Two turns for the next two calls. The first is valid JSON but no object and counts as a
    // parse error; the second fails with a status, and its code and body go into the message. An
    // empty address is refused later as a configuration error.
    provider_->Script(R"([{"status":200,"body":"[]"},{"status":404,"body":"nie ma"}])");
    EXPECT_EQ("", client->GetModelList());
    EXPECT_EQ(AI_ERROR_PARSE, client->ErrorCode());
    EXPECT_EQ("Odpowiedz serwera nie jest obiektem JSON.", client->Error());
    EXPECT_EQ("", client->GetModelList());
    EXPECT_EQ(AI_ERROR_EXCEPTION, client->ErrorCode());
    EXPECT_EQ("Blad pobierania listy modeli: HTTP 404: nie ma", client->Error());
    client->SetBaseURL("");
    EXPECT_EQ("", client->GetModelList());
    EXPECT_EQ(AI_ERROR_CONFIG, client->ErrorCode());
}

TEST_F(AIClientChatTest, ModelListErrorsNameWhatIsWrong) {
    // Empty and truncated bodies share one message. A missing list and a data member that is not a
    // list share the other, so a wrong type is reported in the same way as an absent field.
    const struct {
        const char* body;
        const char* error;
    } kCases[] = {
        // The body as it stands in the provider's script (a JSON string).
        {"", "Nie udalo sie sparsowac odpowiedzi serwera (pusta/niepoprawna odpowiedz JSON)."},
        {R"({\"data\":)", "Nie udalo sie sparsowac odpowiedzi serwera (pusta/niepoprawna odpowiedz JSON)."},
        {R"({\"lista\":[]})", "Odpowiedz serwera nie zawiera oczekiwanego pola z lista modeli (\"data\"/\"models\")."},
        {R"({\"data\":5})", "Odpowiedz serwera nie zawiera oczekiwanego pola z lista modeli (\"data\"/\"models\")."},
    };
    auto client = MakeClient(AI_FORMAT_OPENAI);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.body);
        // The body is pasted into a JSON string of the script, which is why the table holds its
        // quotes already escaped.
        provider_->Script(std::string(R"([{"status":200,"body":")") + c.body + "\"}]");
        EXPECT_EQ("", client->GetModelList());
        EXPECT_EQ(AI_ERROR_PARSE, client->ErrorCode());
        EXPECT_EQ(c.error, client->Error());
    }
}

TEST_F(AIClientChatTest, DefaultToolsNeedALoadedConfiguration) {
    const struct {
        const char* name;
        const char* key;
        const char* model;
        bool url;
    } kCases[] = {{"no key", "", "m", true}, {"no model", "k", " ", true}, {"no address", "k", "m", false}};
    // Each row lacks just one of key, model and address, so every one of them is seen to be
    // required on its own. The model given as a single blank counts as missing.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TAIClient client(-1, clock_);
        client.ConfigCustom(c.key, c.model, c.url ? provider_->Url("/v1/chat/completions") : "", 5, 0,
                            AI_FORMAT_OPENAI);
        try {
            client.RegisterDefSystemTools();
            ADD_FAILURE() << "registered without a configuration";
        } catch (const Exception& e) {
            EXPECT_EQ("RegisterDefSystemTools: brak wczytanej konfiguracji (wywolaj ConfigFromDb najpierw).",
                      e.Message());
        }
    }
    // A client that was never configured is refused in the same way as one with a gap in its
    // settings.
    TAIClient blank(-1, clock_);
    EXPECT_THROW(blank.RegisterDefSystemTools(), Exception);
}

TEST_F(AIClientChatTest, TheSelectedAnswerIsTheOneTheHistoryKeeps) {
    provider_->Script(
        "[" +
        OkTurn(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Pierwsza"},"finish_reason":"stop"},)"
               R"({"index":1,"message":{"role":"assistant","content":"Druga"},"finish_reason":"stop"}],)"
               R"("usage":{"prompt_tokens":3,"completion_tokens":4}})") +
        "]");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    client->SetParamN(2);
    ASSERT_TRUE(client->Ask("Q")) << client->Error();
    ASSERT_EQ(2, client->AnswerCount());
    EXPECT_EQ("Pierwsza", client->Answers(0));
    EXPECT_EQ("Druga", client->Answers(1));
    // An index past the end gives an empty text and does not throw.
    EXPECT_EQ("", client->Answers(2));
    EXPECT_EQ(0, client->SelectedAnswerIndex());
    // The rows depend on each other. 1 selects the second answer, 2 and -1 lie outside the two
    // answers and leave it selected, and 0 goes back to the first.
    const struct {
        int set;
        int selected;  // after the setter: outside the answers nothing changes
        const char* kept;
    } kCases[] = {{1, 1, "Druga"}, {2, 1, "Druga"}, {-1, 1, "Druga"}, {0, 0, "Pierwsza"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.set);
        client->SetSelectedAnswerIndex(c.set);
        EXPECT_EQ(c.selected, client->SelectedAnswerIndex());
        EXPECT_EQ(c.kept, client->SelectedAnswer());
        ASSERT_FALSE(client->History().empty());
        // The last message of the history has to follow the selection, since the next question
        // would otherwise continue from an answer the user did not choose.
        EXPECT_EQ(c.kept, client->History().back().content);
    }
}

TEST_F(AIClientChatTest, TheToolsSectionFollowsTheToolsAndTheChatsName) {
    const std::string kLoad = "Wolno Ci wywoływać WYŁĄCZNIE funkcje aktualnie widoczne w dostarczonej liście narzędzi";
    const std::string kName = "Ta rozmowa nie ma jeszcze nadanej nazwy. Po mniej więcej 2-3 wymianach wiadomości";
    // The first three flags set up the case and the last two say which texts must appear. The
    // loading text depends on ai_load_tools alone; the naming text needs ai_update_chat and a chat
    // that has no name yet.
    const struct {
        const char* name;
        bool load_tools;
        bool update_chat;
        bool named;
        bool load_text;
        bool name_text;
    } kCases[] = {
        {"both tools, no name", true, true, false, true, true},
        {"both tools, named", true, true, true, true, false},
        {"naming only", false, true, false, false, true},
        {"no such tools", false, false, false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The reset empties the list of requests, so that position 0 below is the request of this
        // case and not of the first one.
        provider_->Reset();
        provider_->Script("[" + OkTurn(OpenAIAnswer("OK", 1, 1)) + "]");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        client->SetSystemPrompt("Bazowy");
        if (c.named) client->SetConversationName("Temat");
        for (const char* code : {"ai_load_tools", "ai_update_chat"}) {
            if ((code == std::string("ai_load_tools") ? c.load_tools : c.update_chat)) {
                TAIToolDef def;
                def.code = code;
                def.description = "x";
                client->AddToolDef(def);
            }
        }
        ASSERT_TRUE(client->Ask("Q")) << client->Error();
        const std::string body = provider_->Requests().at(0).body;
        // The request is searched as raw JSON, where a line break stands as the escaped characters
        // \r\n, hence the doubled backslashes. The section must be missing altogether when neither
        // text applies.
        EXPECT_EQ(c.load_text || c.name_text, body.find("[BEGIN:TOOLS]\\r\\n") != std::string::npos) << body;
        EXPECT_EQ(c.load_text, body.find(kLoad) != std::string::npos) << body;
        EXPECT_EQ(c.name_text, body.find(kName) != std::string::npos) << body;
        // With both, one blank joins them inside the one section.
        if (c.load_text && c.name_text) {
            EXPECT_NE(std::string::npos, body.find("już masz dostępną. Ta rozmowa nie ma")) << body;
        }
    }
}

TEST_F(AIClientChatTest, ModelDetails) {
    AnsiString name, owner;
    // Starting from -1 shows that the call itself sets the limits: an answer without them leaves
    // 0, not the old value.
    int64_t input = -1, output = -1;
    auto client = MakeClient(AI_FORMAT_OPENAI);
    provider_->Script(R"([{"status":200,"body":"{\"id\":\"gpt-x\",\"owned_by\":\"lab\"}"}])");
    ASSERT_TRUE(client->GetModelInfo("gpt-x", name, owner, input, output));
    EXPECT_EQ("/v1/models/gpt-x", provider_->Requests().back().path);
    EXPECT_EQ("gpt-x", name);
    EXPECT_EQ("lab", owner);
    EXPECT_EQ(0, input);

    auto gemini = MakeClient(AI_FORMAT_GEMINI, "GKEY");
    provider_->Script(
        R"([{"status":200,"body":"{\"name\":\"models/g\",\"displayName\":\"Gemini G\",\"inputTokenLimit\":1048576,\"outputTokenLimit\":8192}"},)"
        R"({"status":500,"body":"x"}])");
    // The name is given with its models/ prefix here and without it in the failing call below, yet
    // both ask for the same path. The prefix must be neither doubled nor lost.
    ASSERT_TRUE(gemini->GetModelInfo("models/g", name, owner, input, output));
    EXPECT_EQ("/v1beta/models/g?key=GKEY", provider_->Requests().back().path);
    EXPECT_EQ("Gemini G", name);
    // The owner still held lab from the first call. This answer names none, so the old value has
    // to be cleared.
    EXPECT_EQ("", owner);
    EXPECT_EQ(1048576, input);
    EXPECT_EQ(8192, output);
    // A failure answers false with the outputs cleared and no error set.
    EXPECT_FALSE(gemini->GetModelInfo("g", name, owner, input, output));
    EXPECT_EQ("/v1beta/models/g?key=GKEY", provider_->Requests().back().path);
    EXPECT_EQ("", name);
    EXPECT_EQ(0, output);
    EXPECT_EQ(0, gemini->ErrorCode());
    // An empty model name answers false. Both scripted turns are used up by now.
    EXPECT_FALSE(gemini->GetModelInfo("", name, owner, input, output));
}

TEST_F(AIClientChatTest, NameAndDescriptionOfAStoredChatAreStoredAtOnce) {
    provider_->Script("[" + OkTurn(OpenAIAnswer("ok", 1, 1)) + "]");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    std::vector<std::pair<int, std::string>> changes;
    client->OnChatChanged = [&](int32_t id, const AnsiString& name) { changes.emplace_back(id, name); };
    ASSERT_TRUE(client->Ask("Pytanie")) << client->Error();
    const int chat = client->IdAIChatHead();
    client->SetConversationName("faktury za marzec");
    client->SetChatDescription("Rozmowa o fakturach.");
    // Read through a second connection, which sees only committed data. Both setters therefore
    // have to store their change themselves and not leave it to the next question.
    auto other = File().Connect();
    auto head = QueryRows(*other, "SELECT NAZWA, OPIS FROM AICHATHEAD WHERE ID = " + std::to_string(chat));
    ASSERT_EQ(1u, head.size());
    EXPECT_EQ("FAKTURY ZA MARZEC", head[0]["NAZWA"]);
    EXPECT_EQ("Rozmowa o fakturach.", head[0]["OPIS"]);
    // The new chat is announced with its default name, the rename with the new one.
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(chat, changes[0].first);
    EXPECT_EQ(0u, changes[0].second.rfind("Konwersacja z ", 0));
    EXPECT_EQ("FAKTURY ZA MARZEC", changes[1].second);
}

}  // namespace
}  // namespace orvix::testing
