// Shared pieces of the AI client's tests: a suite database registered for the test's thread, a
// fake clock whose waits are recorded, the local fake provider and readers of stored rows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeProvider.h"
#include "ai/AIClient.h"
#include "platform/rtl/Clock.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Files.h"

namespace orvix::testing {

using Row = std::map<std::string, std::string>;
// Every row of a query, columns by name, NULL as "<null>".
std::vector<Row> QueryRows(db::Database& database, const std::string& sql);
using test::ReadFile;

// Answers of the three formats with the given text and tokens.
std::string OpenAIAnswer(const std::string& text, int prompt_tokens, int completion_tokens,
                         const std::string& finish = "stop");
std::string AnthropicAnswer(const std::string& text, int prompt_tokens, int completion_tokens);
std::string GeminiAnswer(const std::string& text, int prompt_tokens, int completion_tokens);
// A turn of the fake provider answering 200 with the body.
std::string OkTurn(const std::string& body);
// The content of the tool message that answers the call in an OpenAI-format request body (UTF-8).
std::string ToolMessage(const std::string& body, const std::string& call_id);

// A database shared by the suite (registered for the test's thread) and a fake provider.
class AIClientSuite : public EmbeddedDatabaseSuite {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A client on a fake clock, configured for the fake provider in the given format.
    std::unique_ptr<TAIClient> MakeClient(int format, const std::string& key = "sk-test-key-0001",
                                          int operator_id = -1);
    std::string PathOf(int format) const;
    // The client's waits move the fake clock (a real wait would never see it move).
    void UseFakeWaits(TAIClient& client);

    static FakeProvider* provider_;
    std::shared_ptr<FakeClock> clock_;
    int64_t slept_ms_ = 0;
    std::string log_dir_;
};

}  // namespace orvix::testing
