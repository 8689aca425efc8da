// The data tools in a conversation: a TAIClient on a thread whose seeded database is registered
// as the tool task registers it, against the local fake provider. The model lists the views,
// describes one, queries it and exports it; every continuation carries the tool's own answer and
// the export lands in the work directory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/AIClient.h"
#include "ai/data/brief/AIToolsBrief.h"
#include "ai/data/check/AIToolsDataCheck.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsAI.h"
#include "ai/tools/AIToolsStandard.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/client/AIClientTestSupport.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Files.h"

namespace orvix::testing {
namespace {

template <class Tool>
TAIToolClass OverTestViews() {
    return []() -> std::unique_ptr<TAITool> { return std::make_unique<Tool>(ToolTestViews()); };
}

class DataToolsInAConversation : public DataToolsSuite {
protected:
    static void SetUpTestSuite() {
        DataToolsSuite::SetUpTestSuite();
        // As the program does at start, with the data tools bound over the test views.
        RegisterAISystemTools();
        BindAIToolClass("data_list_views", OverTestViews<TAIToolDataListViews>());
        BindAIToolClass("data_describe_view", OverTestViews<TAIToolDataDescribeView>());
        BindAIToolClass("data_query_view", OverTestViews<TAIToolDataQueryView>());
        BindAIToolClass("data_save_column", OverTestViews<TAIToolDataSaveColumn>());
        BindAIToolClass("data_export_view", OverTestViews<TAIToolDataExportView>());
        BindAIToolClass("data_check_views", OverTestViews<TAIToolDataCheckViews>());
        BindAIToolClass("brief_get_data", ToolClassOf<TAIToolBriefGetData>());
        BindAIToolClass("resource_check_availability", ToolClassOf<TAIToolResourceCheckAvailability>());
        provider_ = new FakeProvider(false);
    }
    static void TearDownTestSuite() {
        delete provider_;
        provider_ = nullptr;
        RegisterAIDataTools();
        DataToolsSuite::TearDownTestSuite();
    }

    static FakeProvider* provider_;
    test::TempDir log_dir{"orvix-datatools-ailog"};
};

FakeProvider* DataToolsInAConversation::provider_ = nullptr;

struct Call {
    std::string id;
    std::string name;
    std::string args;  // a JSON object
};

// An answer of the OpenAI format that asks for one call.
std::string CallAnswer(const Call& call) {
    std::string escaped;
    for (char c : call.args) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":")" + call.id +
           R"(","type":"function","function":{"name":")" + call.name + R"(","arguments":")" + escaped +
           R"("}}]},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":10,"completion_tokens":3}})";
}

TEST_F(DataToolsInAConversation, ListDescribeQueryAndExport) {
    const std::vector<Call> calls = {
        {"c1", "data_list_views", "{}"},
        {"c2", "data_describe_view", R"({"view":"kontrahenci"})"},
        {"c3", "data_query_view", R"({"view":"kontrahenci","columns":["ID","PELNANAZWA"],"sort":[{"column":"ID"}]})"},
        {"c4", "data_export_view",
         R"({"view":"kontrahenci","columns":["ID","PELNANAZWA"],"sort":[{"column":"ID"}],"filename":"klienci"})"},
    };
    std::string turns;
    for (const Call& call : calls) turns += OkTurn(CallAnswer(call)) + ",";
    provider_->Script("[" + turns + OkTurn(OpenAIAnswer("Gotowe: [klienci.csv](file:klienci.csv)", 20, 4)) + "]");

    auto client = std::make_unique<TAIClient>(kAdmin);
    client->LogDirectory = log_dir.path.string();
    client->ConfigCustom("sk-test-key-0001", "test-model", provider_->Url("/v1/chat/completions"), 30, 0,
                         AI_FORMAT_OPENAI);
    client->SetWorkDir(work_dir.path.string());
    client->HardMaxLevel = 3;
    client->AutoApproveMaxLevel = 3;
    client->RegisterDefSystemTools();
    ASSERT_TRUE(client->Ask(AnsiString("Wyeksportuj kontrahentów do pliku"_w))) << Win1250ToUtf8(client->Error());
    EXPECT_EQ("Gotowe: [klienci.csv](file:klienci.csv)", client->Answer());
    EXPECT_EQ(4, client->ToolIterationsUsed());

    const auto requests = provider_->Requests();
    ASSERT_EQ(5u, requests.size());
    // The first request offers data_list_views; the others of its domain once it has run.
    EXPECT_NE(std::string::npos, requests[0].body.find("\"data_list_views\""));
    EXPECT_EQ(std::string::npos, requests[0].body.find("\"data_export_view\""));
    EXPECT_NE(std::string::npos, requests[1].body.find("\"data_export_view\""));
    // Each continuation carries the answer the tool gives to the same call.
    std::vector<std::unique_ptr<TAITool>> tools;
    tools.push_back(std::make_unique<TAIToolDataListViews>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataDescribeView>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataQueryView>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataExportView>(ToolTestViews()));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].name);
        ToolOutcome own = Run(*tools[i], kAdmin, calls[i].args);
        ASSERT_FALSE(own.is_error) << own.text;
        EXPECT_EQ(own.text, ToolMessage(requests[i + 1].body, calls[i].id));
    }
    EXPECT_NE(std::string::npos, ToolMessage(requests[3].body, "c3").find(R"("rows":[{"ID":1,"PELNANAZWA":"ALFA)"));
    EXPECT_NE(std::string::npos, ToolMessage(requests[4].body, "c4").find(R"("filename":"klienci.csv")"));
    EXPECT_EQ(Utf8ToWin1250("\"ID\";\"PELNANAZWA\"\r\n\"1\";\"ALFA SPÓŁKA Z O.O.\"\r\n\"2\";\"Beta Handel\"\r\n"
                            "\"3\";\"GAMMA\"\r\n\"4\";\"DELTA 100%_X\\Y\"\r\n"),
              test::ReadFile(work_dir.path / "klienci.csv"));
}

}  // namespace
}  // namespace orvix::testing
