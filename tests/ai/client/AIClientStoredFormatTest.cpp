// The wire format of a stored configuration: loading a row switches the body, address, key
// headers and reader of the next request; a format value outside the three is refused by every
// operation that would speak it.
#include <gtest/gtest.h>

#include "AIClientTestSupport.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::testing {
namespace {

class AIClientStoredFormatTest : public AIClientSuite {
protected:
    void StoreConfig(int id, int format, const std::string& base_url) {
        ExecSql(DB(),
                "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, IDUPRAWNIENIA, LOGAILOG) "
                "VALUES (" +
                    std::to_string(id) + ", 'sk-stored', '" + base_url + "', 'stored-model', " +
                    std::to_string(format) + ", 30, -1, 1)");
    }
    int CountLogRows() { return std::stoi(QueryRows(DB(), "SELECT COUNT(*) AS N FROM AILOG")[0]["N"]); }
};

TEST_F(AIClientStoredFormatTest, EachLoadedRowSpeaksItsOwnFormat) {
    struct Case {
        int id;
        int format;
        std::string text;
        std::string answer;
        std::string path;
        std::string body_start;
        std::string authorization, api_key, version;
    };
    // One client loads the rows one after another, so each load must replace the format before it.
    const Case cases[] = {
        {9701, AI_FORMAT_ANTHROPIC, "Odpowiedź A", AnthropicAnswer("Odpowiedź A", 3, 2), "/v1/messages",
         R"({"model":"stored-model","max_tokens":4096,)", "", "sk-stored", "2023-06-01"},
        {9702, AI_FORMAT_GEMINI, "Odpowiedź G", GeminiAnswer("Odpowiedź G", 3, 2),
         "/v1beta/models/stored-model:generateContent?key=sk-stored", R"({"system_instruction":{"parts":[{"text":")",
         "", "", ""},
        {9703, AI_FORMAT_OPENAI, "Odpowiedź O", OpenAIAnswer("Odpowiedź O", 3, 2), "/v1/chat/completions",
         R"({"model":"stored-model","messages":[)", "Bearer sk-stored", "", ""},
    };
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        StoreConfig(c.id, c.format, provider_->Url(PathOf(c.format)));
        ASSERT_TRUE(client.ConfigFromDB(c.id));
        EXPECT_EQ(c.format, client.APIFormat());
        client.NewChat();
        provider_->Reset();
        provider_->Script("[" + OkTurn(c.answer) + "]");
        ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
        EXPECT_EQ(Utf8ToWin1250(c.text), client.Answer());
        auto requests = provider_->Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(c.path, requests[0].path);
        EXPECT_EQ(0u, requests[0].body.rfind(c.body_start, 0)) << requests[0].body;
        EXPECT_EQ(c.authorization, requests[0].Header("authorization"));
        EXPECT_EQ(c.api_key, requests[0].Header("x-api-key"));
        EXPECT_EQ(c.version, requests[0].Header("anthropic-version"));
    }

    // The model list follows the loaded format too.
    provider_->Script(R"([{"status":200,"body":"{\"models\":[{\"name\":\"models/g1\"}]}"}])");
    ASSERT_TRUE(client.ConfigFromDB(9702));
    EXPECT_EQ("g1", client.GetModelList()) << client.Error();
    EXPECT_EQ("/v1beta/models?key=sk-stored", provider_->Requests().back().path);
}

TEST_F(AIClientStoredFormatTest, AFormatOutsideTheThreeIsRefusedBeforeAnythingIsSent) {
    StoreConfig(9711, 7, provider_->Url("/v1/chat/completions"));
    TAIClient client(-1, clock_);
    UseFakeWaits(client);
    ASSERT_TRUE(client.ConfigFromDB(9711));
    EXPECT_EQ(7, client.APIFormat());
    const int log_rows = CountLogRows();

    EXPECT_FALSE(client.Ask("Pytanie"));
    EXPECT_EQ(AI_ERROR_CONFIG, client.ErrorCode());
    EXPECT_EQ("Nieznany format API: 7", client.Error());

    EXPECT_EQ("", client.GetModelList());
    EXPECT_EQ(AI_ERROR_CONFIG, client.ErrorCode());
    EXPECT_EQ("Pobieranie listy modeli nie jest obslugiwane dla tego formatu API.", client.Error());
    AnsiString name = "x", owner = "y";
    int64_t input = 1, output = 1;
    EXPECT_FALSE(client.GetModelInfo("m", name, owner, input, output));
    EXPECT_EQ("", name);
    EXPECT_EQ(0, input);

    for (const auto& call : {std::function<void()>([&] { client.BuildRequestBody("q", true, ""); }),
                             std::function<void()>([&] { client.ReadResponse(OpenAIAnswer("a", 1, 1)); })}) {
        try {
            call();
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            EXPECT_EQ("Nieznany format API: 7", e.Message());
        }
    }
    EXPECT_TRUE(provider_->Requests().empty());
    EXPECT_EQ(log_rows, CountLogRows());

    // The property refuses such a value and keeps the one it has.
    EXPECT_THROW(client.SetAPIFormat(3), Exception);
    EXPECT_EQ(7, client.APIFormat());
    client.SetAPIFormat(AI_FORMAT_OPENAI);
    provider_->Script("[" + OkTurn(OpenAIAnswer("Teraz tak", 1, 1)) + "]");
    ASSERT_TRUE(client.Ask("Pytanie")) << client.Error();
    EXPECT_EQ("Teraz tak", client.Answer());
}

}  // namespace
}  // namespace orvix::testing
