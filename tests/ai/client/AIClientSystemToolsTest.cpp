// The client reaches the built-in tools only through the registration a program installs at start.
// This executable links the client library alone: without an installation RegisterDefSystemTools
// fails with its text instead of offering no tools; with one it gets the tools the client's
// context admits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/AIClient.h"
#include "ai/AISystemTools.h"

namespace orvix::testing {
namespace {

class CoreTool final : public TAITool {
public:
    explicit CoreTool(const AnsiString& code) { Init(code, "Narzedzie", "Opis.", 0); }
    void DefineArgs(TJSONSchema&) override {}
    bool Execute(TAIToolArgs&, TAIToolResult&, AnsiString&) override { return true; }
};

// What the installed registration was called with.
struct Call {
    int count = 0;
    AnsiString extra_disabled;
    bool has_ui = false;
    bool has_operator = false;
};
Call last_call;

void RegisterTwoTools(TAIToolExecutor& executor, const AnsiString& extra_disabled, bool has_ui, bool has_operator) {
    last_call = {last_call.count + 1, extra_disabled, has_ui, has_operator};
    executor.SetCoreTools("first_tool");
    executor.RegisterTool(std::make_unique<CoreTool>("first_tool"));
    executor.RegisterTool(std::make_unique<CoreTool>("second_tool"));
}

// The installation is the process's; each test leaves none behind.
class AIClientSystemTools : public ::testing::Test {
protected:
    void SetUp() override {
        SetAISystemToolsRegistration(nullptr);
        last_call = {};
    }
    void TearDown() override { SetAISystemToolsRegistration(nullptr); }
};

// Without an operator: a client with one loads the operator's context from a database.
std::unique_ptr<TAIClient> ConfiguredClient() {
    auto client = std::make_unique<TAIClient>(-1);
    client->ConfigOpenAI("sk-test-key", "model-x", "http://127.0.0.1:9/v1/chat/completions");
    return client;
}

TEST_F(AIClientSystemTools, WithoutAnInstallationTheClientRaisesAndOffersNothing) {
    auto client = ConfiguredClient();
    try {
        client->RegisterDefSystemTools();
        ADD_FAILURE() << "no error without installed system tools";
    } catch (const Exception& e) {
        EXPECT_EQ("RegisterDefSystemTools: narzedzia systemowe nie zostaly zarejestrowane przy starcie programu.",
                  e.Message());
    }
    EXPECT_EQ(0, client->ToolCount());
    EXPECT_EQ(0, client->Executor().ToolCount());
    // The client's own tools do not depend on the installation.
    client->RegisterTool("own_tool", "Narzedzie hosta.", "");
    EXPECT_EQ(1, client->ToolCount());
}

TEST_F(AIClientSystemTools, TheConfigurationIsCheckedFirst) {
    TAIClient client(-1);
    try {
        client.RegisterDefSystemTools();
        ADD_FAILURE() << "no error without a configuration";
    } catch (const Exception& e) {
        EXPECT_EQ("RegisterDefSystemTools: brak wczytanej konfiguracji (wywolaj ConfigFromDb najpierw).", e.Message());
    }
}

TEST_F(AIClientSystemTools, TheInstalledRegistrationGetsTheClientsContext) {
    SetAISystemToolsRegistration(&RegisterTwoTools);
    ASSERT_EQ(&RegisterTwoTools, AISystemToolsRegistration());

    auto client = ConfiguredClient();
    client->UseMem = false;
    client->HasUI = true;
    client->RegisterDefSystemTools();
    EXPECT_EQ(1, last_call.count);
    EXPECT_EQ("mem_create_content,mem_update_content,mem_delete_content", last_call.extra_disabled);
    EXPECT_TRUE(last_call.has_ui);
    EXPECT_FALSE(last_call.has_operator);
    EXPECT_EQ(2, client->Executor().ToolCount());
    // Only the core tool is declared to the model; the other waits to be loaded.
    ASSERT_EQ(1, client->ToolCount());
    EXPECT_EQ("first_tool", client->ToolDefs()[0].code);

    auto with_memory = ConfiguredClient();
    with_memory->RegisterDefSystemTools();
    EXPECT_EQ(2, last_call.count);
    EXPECT_EQ("", last_call.extra_disabled);
    EXPECT_FALSE(last_call.has_ui);
}

}  // namespace
}  // namespace orvix::testing
