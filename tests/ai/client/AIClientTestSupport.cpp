#include "AIClientTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsStandard.h"
#include "json/uLkJSON.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "service/config/IBUtils.h"

namespace orvix::testing {

FakeProvider* AIClientSuite::provider_ = nullptr;

std::vector<Row> QueryRows(db::Database& database, const std::string& sql) {
    std::vector<Row> rows;
    db::Transaction tr(database, db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    db::Statement q(database, tr, sql);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        Row row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const auto& f = q.Fields(i);
            row[f.Name()] = f.IsNull() ? "<null>" : f.AsString();
        }
        rows.push_back(std::move(row));
    }
    q.Close();
    tr.Commit();
    return rows;
}

std::string OpenAIAnswer(const std::string& text, int prompt_tokens, int completion_tokens, const std::string& finish) {
    return R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":")" + text +
           R"("},"finish_reason":")" + finish + R"("}],"usage":{"prompt_tokens":)" + std::to_string(prompt_tokens) +
           R"(,"completion_tokens":)" + std::to_string(completion_tokens) + "}}";
}

std::string AnthropicAnswer(const std::string& text, int prompt_tokens, int completion_tokens) {
    return R"({"content":[{"type":"text","text":")" + text +
           R"("}],"stop_reason":"end_turn","usage":{"input_tokens":)" + std::to_string(prompt_tokens) +
           R"(,"output_tokens":)" + std::to_string(completion_tokens) + "}}";
}

std::string GeminiAnswer(const std::string& text, int prompt_tokens, int completion_tokens) {
    return R"({"candidates":[{"content":{"parts":[{"text":")" + text +
           R"("}],"role":"model"},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":)" +
           std::to_string(prompt_tokens) + R"(,"candidatesTokenCount":)" + std::to_string(completion_tokens) + "}}";
}

std::string OkTurn(const std::string& body) {
    // The body travels as a JSON string inside the turn.
    std::string escaped;
    for (char c : body) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"status":200,"headers":{"Content-Type":"application/json"},"body":")" + escaped + "\"}";
}

void AIClientSuite::SetUpTestSuite() {
    EmbeddedDatabaseSuite::SetUpTestSuite();
    // As the program does at start: the clients' RegisterDefSystemTools offers the built-in tools.
    RegisterAISystemTools();
    RegisterAIDataTools();
    provider_ = new FakeProvider(false);
}

void AIClientSuite::TearDownTestSuite() {
    delete provider_;
    provider_ = nullptr;
    EmbeddedDatabaseSuite::TearDownTestSuite();
}

void AIClientSuite::SetUp() {
    EmbeddedDatabaseSuite::SetUp();
    IBThreadDB_Register(&DB());
    provider_->Reset();
    clock_ = std::make_shared<FakeClock>(EncodeDate(2025, 3, 1) + 14.0 / 24 + 5.0 / 1440);
    log_dir_ = UniquePath("ailog", "");
    std::filesystem::create_directories(log_dir_);
}

void AIClientSuite::TearDown() {
    IBThreadDB_Unregister();
    std::error_code ec;
    std::filesystem::remove_all(log_dir_, ec);
    EmbeddedDatabaseSuite::TearDown();
}

std::string AIClientSuite::PathOf(int format) const {
    switch (format) {
        case AI_FORMAT_OPENAI:
            return "/v1/chat/completions";
        case AI_FORMAT_ANTHROPIC:
            return "/v1/messages";
        default:
            return "/v1beta";
    }
}

std::string ToolMessage(const std::string& body, const std::string& call_id) {
    auto tree = TlkJSON::ParseJsonUtf8(body);
    const TlkJSONbase* messages = tree && tree->SelfType() == jsObject
                                      ? static_cast<TlkJSONobject*>(tree.get())->FieldByName(u"messages")
                                      : nullptr;
    for (int i = 0; messages != nullptr && i < messages->Count(); ++i) {
        auto* message = static_cast<const TlkJSONobject*>(messages->Child(i));
        if (message->GetUtf8String("role") == "tool" && message->GetUtf8String("tool_call_id") == call_id)
            return message->GetUtf8String("content");
    }
    return "<no tool message " + call_id + ">";
}

void AIClientSuite::UseFakeWaits(TAIClient& client) {
    client.SleepHook = [this](uint32_t ms) {
        clock_->AdvanceSeconds(ms / 1000.0);
        slept_ms_ += ms;
    };
}

std::unique_ptr<TAIClient> AIClientSuite::MakeClient(int format, const std::string& key, int operator_id) {
    auto client = std::make_unique<TAIClient>(operator_id, clock_);
    UseFakeWaits(*client);
    client->LogDirectory = log_dir_;
    client->SetLogLevel(AI_LOG_FULL);
    // A generous time-out: a loaded machine must not turn a slow answer into a failure.
    client->ConfigCustom(key, "test-model", provider_->Url(PathOf(format)), 30, 0, format);
    return client;
}

}  // namespace orvix::testing
