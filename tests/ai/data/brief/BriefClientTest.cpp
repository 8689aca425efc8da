// brief_get_data in a conversation: a TAIClient on a thread whose seeded database is registered,
// against the local fake provider. The model asks for the brief of the seeded customer; the
// continuation carries the tool's own answer, Polish letters and Markdown links intact.
#include <gtest/gtest.h>

#include "ai/AIClient.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsAI.h"
#include "ai/tools/AIToolsStandard.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/client/AIClientTestSupport.h"
#include "tests/ai/client/FakeProvider.h"
#include "tests/ai/data/brief/BriefTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"

namespace orvix::testing {
namespace {

constexpr int kAdministrator = 104;

std::shared_ptr<TClock> PinnedClock() {
    static auto clock = std::make_shared<FakeClock>(EncodeDateTime(2026, 8, 20, 10, 0, 0, 0));
    return clock;
}

class BriefInAConversation : public BriefSuite {
protected:
    static void SetUpTestSuite() {
        BriefSuite::SetUpTestSuite();
        RegisterAISystemTools();
        RegisterAIDataTools();
        // The registry's row makes the tool with the test's clock.
        BindAIToolClass("brief_get_data", []() -> std::unique_ptr<TAITool> {
            return std::make_unique<TAIToolBriefGetData>(PinnedClock());
        });
        provider_ = new FakeProvider(false);
    }
    static void TearDownTestSuite() {
        delete provider_;
        provider_ = nullptr;
        RegisterAIDataTools();
        BriefSuite::TearDownTestSuite();
    }
    static FakeProvider* provider_;
    test::TempDir log_dir{"orvix-brief-ailog"};
};

FakeProvider* BriefInAConversation::provider_ = nullptr;

TEST_F(BriefInAConversation, TheContinuationCarriesTheBrief) {
    auto call = [](const std::string& id, const std::string& name, const std::string& args) {
        return OkTurn(R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":")" + id +
                      R"(","type":"function","function":{"name":")" + name + R"(","arguments":")" + args +
                      R"("}}]},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":10,"completion_tokens":3}})");
    };
    // The brief's domain is loaded first, as the client asks the model to.
    provider_->Script("[" + call("b0", "ai_load_tools", R"({\"domains\":[\"brief\"]})") + "," +
                      call("b1", "brief_get_data", R"({\"object_type\":\"kontrahent\",\"id\":40001})") + "," +
                      OkTurn(OpenAIAnswer("Współpraca z OMEGA idzie dobrze.", 20, 4)) + "]");

    auto client = std::make_unique<TAIClient>(kAdministrator);
    client->LogDirectory = log_dir.path.string();
    client->ConfigCustom("sk-test-key-0001", "test-model", provider_->Url("/v1/chat/completions"), 30, 0,
                         AI_FORMAT_OPENAI);
    client->HardMaxLevel = 3;
    client->AutoApproveMaxLevel = 3;
    client->RegisterDefSystemTools();
    ASSERT_TRUE(client->Ask(AnsiString("Podsumuj współpracę z OMEGA"_w))) << Win1250ToUtf8(client->Error());
    EXPECT_EQ(Utf8ToWin1250("Współpraca z OMEGA idzie dobrze."), client->Answer());

    const auto requests = provider_->Requests();
    ASSERT_EQ(3u, requests.size());
    const std::string carried = ToolMessage(requests[2].body, "b1");
    // The same call made directly gives the same answer (the wire escapes "/", read back it is whole).
    BriefAnswer own = Brief(Operator(kAdministrator), R"({"object_type":"kontrahent","id":40001})");
    ASSERT_TRUE(own.ok) << own.error;
    auto carried_tree = TlkJSON::ParseJsonUtf8(carried);
    ASSERT_NE(nullptr, carried_tree) << carried.substr(0, 300);
    EXPECT_EQ(BriefJsonText(own.Result()), BriefJsonText(*JsonAt(carried_tree.get(), "result")));
    for (const char* piece : {"[OMEGA SERWIS SP. Z O.O.](orvix://25/40001)", "Łącznie", "Dzień dobry, proszę o ofertę",
                              "[Zamówienie pompy](orvix://27/41011)", "\"Ewa Łęcka (klient)\""})
        EXPECT_NE(std::string::npos, BriefJsonText(*carried_tree).find(piece)) << piece;
    EXPECT_EQ("[OMEGA SERWIS SP. Z O.O.](orvix://25/40001)", JsonField(carried_tree.get(), "result/object/link"));
}

}  // namespace
}  // namespace orvix::testing
