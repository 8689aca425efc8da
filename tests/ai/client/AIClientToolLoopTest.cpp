// The tool loop against the local fake provider in the three wire formats: the model unlocks a
// domain, calls a tool of it and answers; the continuation bodies, the events and the stored
// tool rows; the loop's limits and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AIClientTestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::testing {
namespace {

struct ToolCall {
    std::string id;  // ignored by the Gemini format, which numbers calls itself
    std::string name;
    std::string args;  // a JSON object
};

// An answer of the format that asks for the given calls.
std::string CallsAnswer(int format, const std::vector<ToolCall>& calls) {
    std::string body;
    auto escaped = [](const std::string& json) {
        std::string out;
        for (char c : json) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    for (const auto& c : calls) {
        if (!body.empty()) body += ",";
        if (format == AI_FORMAT_OPENAI)
            body += R"({"id":")" + c.id + R"(","type":"function","function":{"name":")" + c.name +
                    R"(","arguments":")" + escaped(c.args) + "\"}}";
        else if (format == AI_FORMAT_ANTHROPIC)
            body += R"({"type":"tool_use","id":")" + c.id + R"(","name":")" + c.name + R"(","input":)" + c.args + "}";
        else
            body += R"({"functionCall":{"name":")" + c.name + R"(","args":)" + c.args + "}}";
    }
    if (format == AI_FORMAT_OPENAI)
        return R"({"choices":[{"message":{"content":null,"tool_calls":[)" + body +
               R"(]},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":10,"completion_tokens":3}})";
    if (format == AI_FORMAT_ANTHROPIC)
        return R"({"content":[)" + body +
               R"(],"stop_reason":"tool_use","usage":{"input_tokens":10,"output_tokens":3}})";
    return R"({"candidates":[{"content":{"parts":[)" + body +
           R"(],"role":"model"},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":3}})";
}

std::string TextAnswer(int format, const std::string& text) {
    if (format == AI_FORMAT_OPENAI) return OpenAIAnswer(text, 20, 4);
    if (format == AI_FORMAT_ANTHROPIC) return AnthropicAnswer(text, 20, 4);
    return GeminiAnswer(text, 20, 4);
}

// The id under which the client knows the n-th call (from 0) of one answer.
std::string IdOf(int format, const ToolCall& call, int n) {
    return format == AI_FORMAT_GEMINI ? call.name + "_" + std::to_string(n) : call.id;
}

const int kFormats[] = {AI_FORMAT_OPENAI, AI_FORMAT_ANTHROPIC, AI_FORMAT_GEMINI};

class AIClientToolLoopTest : public AIClientSuite {
protected:
    std::unique_ptr<TAIClient> Client(int format) {
        auto client = MakeClient(format);
        client->HardMaxLevel = 3;
        client->AutoApproveMaxLevel = 3;
        client->RegisterDefSystemTools();
        return client;
    }
    void Script(const std::vector<std::string>& bodies) {
        std::string turns;
        for (const auto& b : bodies) turns += (turns.empty() ? "" : ",") + OkTurn(b);
        provider_->Script("[" + turns + "]");
    }
    std::vector<Row> ToolRows(const TAIClient& client) {
        return QueryRows(DB(),
                         "SELECT LP, ROLA, DATATYPE, FILENAME, CONTENT, ISERROR, IDWYDRUKU FROM AICHATDETAIL "
                         "WHERE IDAICHATHEAD = " +
                             std::to_string(client.IdAIChatHead()) + " ORDER BY LP, ID");
    }
};

TEST_F(AIClientToolLoopTest, LoadsADomainCallsItsToolAndAnswers) {
    const ToolCall load{"c1", "ai_load_tools", R"({"domains":["link"]})"};
    const ToolCall build{"c2", "link_build_url", R"({"object_type":"Kontrahent"})"};
    for (int format : kFormats) {
        SCOPED_TRACE(format);
        provider_->Reset();
        Script({CallsAnswer(format, {load}), CallsAnswer(format, {build}), TextAnswer(format, "Gotowe")});
        auto client = Client(format);
        std::vector<std::string> events;
        client->OnToolTurn = [&](const AnsiString&, int32_t, int32_t prompt, int32_t, int finish, int iteration) {
            events.push_back("turn " + std::to_string(iteration) + " in=" + std::to_string(prompt) +
                             " finish=" + std::to_string(finish));
        };
        client->OnToolCallBegin = [&](const AnsiString& id, const AnsiString& name, const AnsiString&, int32_t,
                                      int32_t prompt, int32_t, int iteration) {
            events.push_back("begin " + name + " " + id + " in=" + std::to_string(prompt) +
                             " it=" + std::to_string(iteration));
        };
        client->OnToolCallEnd = [&](const AnsiString& id, const AnsiString& name, const AnsiString&, bool is_error,
                                    const AnsiString&, int32_t,
                                    int) { events.push_back("end " + name + " " + id + (is_error ? " error" : "")); };
        client->OnToolContinuationSend = [&](int iteration) { events.push_back("send " + std::to_string(iteration)); };
        client->OnToolsRegistered = [&](const AnsiString& codes) { events.push_back("registered " + codes); };

        // Only the default tools are declared at first.
        ASSERT_EQ(2, client->ToolCount());  // ai_load_tools, ai_update_chat (no operator)
        ASSERT_TRUE(client->Ask("Zbuduj link")) << client->Error();
        EXPECT_EQ("Gotowe", client->Answer());
        EXPECT_EQ(2, client->ToolIterationsUsed());
        EXPECT_FALSE(client->ToolLimitReached());

        const std::string id1 = IdOf(format, load, 0), id2 = IdOf(format, build, 0);
        const std::vector<std::string> expected = {
            "turn 1 in=10 finish=4",
            "begin ai_load_tools " + id1 + " in=10 it=1",
            "end ai_load_tools " + id1,
            "registered link_parse_url, link_build_url",
            "send 1",
            "turn 2 in=10 finish=4",
            "begin link_build_url " + id2 + " in=10 it=2",
            "end link_build_url " + id2 + " error",
            "send 2",
        };
        EXPECT_EQ(expected, events);

        auto requests = provider_->Requests();
        ASSERT_EQ(3u, requests.size());
        // The first request offers only the default tools; the continuation offers the loaded ones
        // and carries the load result; the last one carries the link tool's fixed answer.
        EXPECT_EQ(std::string::npos, requests[0].body.find("link_build_url"));
        EXPECT_NE(std::string::npos, requests[1].body.find("\"link_build_url\""));
        EXPECT_NE(std::string::npos, requests[1].body.find("link_parse_url")) << requests[1].body;
        EXPECT_NE(std::string::npos,
                  requests[2].body.find("Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe."));
        if (format != AI_FORMAT_GEMINI) {  // the Gemini format carries no call ids
            EXPECT_NE(std::string::npos, requests[1].body.find(id1));
            EXPECT_NE(std::string::npos, requests[2].body.find(id2));
        }
        // The continuations carry each result in the format's own form, an error marked as one.
        const std::string load_result = R"({\"result\":{\"loaded\":[\"link_parse_url\",\"link_build_url\"]}})";
        const std::string fixed = "Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe.";
        const std::string failed = "BŁĄD - operacja NIE powiodła się: ";
        std::string loaded_form, error_form;
        if (format == AI_FORMAT_OPENAI) {
            loaded_form = R"({"role":"tool","tool_call_id":"c1","content":")" + load_result + "\"}";
            error_form = R"({"role":"tool","tool_call_id":"c2","content":")" + failed + fixed + "\"}";
        } else if (format == AI_FORMAT_ANTHROPIC) {
            loaded_form = R"({"type":"tool_result","tool_use_id":"c1","content":")" + load_result + "\"}";
            error_form = R"({"type":"tool_result","tool_use_id":"c2","content":")" + fixed + R"(","is_error":true})";
        } else {
            loaded_form =
                R"({"role":"function","parts":[{"functionResponse":{"name":"ai_load_tools","response":{"result":")" +
                load_result + "\"}}}]}";
            error_form =
                R"({"functionResponse":{"name":"link_build_url","response":{"result":")" + failed + fixed + "\"}}}";
        }
        EXPECT_NE(std::string::npos, requests[1].body.find(loaded_form)) << requests[1].body;
        EXPECT_NE(std::string::npos, requests[2].body.find(loaded_form)) << requests[2].body;
        EXPECT_NE(std::string::npos, requests[2].body.find(error_form)) << requests[2].body;

        auto rows = ToolRows(*client);
        ASSERT_EQ(6u, rows.size());
        const std::vector<std::vector<std::string>> want = {
            {"1", "user", "0", "", "0"},
            {"2", "assistant", "4", "ai_load_tools|" + id1, "0"},
            {"3", "tool", "5", "ai_load_tools|" + id1, "0"},
            {"4", "assistant", "4", "link_build_url|" + id2, "0"},
            {"5", "tool", "5", "link_build_url|" + id2, "1"},
            {"6", "assistant", "0", "", "0"},
        };
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(want[i][0], rows[i]["LP"]);
            EXPECT_EQ(want[i][1], rows[i]["ROLA"]);
            EXPECT_EQ(want[i][2], rows[i]["DATATYPE"]);
            EXPECT_EQ(want[i][3], rows[i]["FILENAME"]);
            EXPECT_EQ(want[i][4], rows[i]["ISERROR"]);
        }
        EXPECT_EQ(R"({"result":{"loaded":["link_parse_url","link_build_url"]}})", rows[2]["CONTENT"]);
        EXPECT_EQ("-1", rows[2]["IDWYDRUKU"]);
        EXPECT_EQ("Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe.", rows[4]["CONTENT"]);

        // A client that continues the stored chat declares the unlocked tools again, quietly.
        auto again = Client(format);
        bool told = false;
        again->OnToolsRegistered = [&](const AnsiString&) { told = true; };
        ASSERT_TRUE(again->HistoryLoad(client->IdAIChatHead()));
        EXPECT_EQ(4, again->ToolCount());
        EXPECT_EQ("link_build_url", again->ToolDefs()[3].code);
        EXPECT_FALSE(told);
        EXPECT_TRUE(static_cast<bool>(again->OnToolsRegistered));  // attached again afterwards
    }
}

TEST_F(AIClientToolLoopTest, LimitsEndTheLoopAndRefusalsAnswerTheModel) {
    for (int format : kFormats) {
        SCOPED_TRACE(format);
        // No iterations allowed: the question succeeds with the call left pending.
        provider_->Reset();
        Script({CallsAnswer(format, {{"c1", "ai_load_tools", R"({"domains":["link"]})"}})});
        auto limited = Client(format);
        limited->SetMaxToolIterations(0);
        ASSERT_TRUE(limited->Ask("x")) << limited->Error();
        EXPECT_TRUE(limited->ToolLimitReached());
        EXPECT_EQ(1, limited->ToolCallCount());
        EXPECT_EQ(1u, provider_->Requests().size());

        // A limit of one pass: the first calls are answered and sent, the next ones stay pending.
        provider_->Reset();
        Script({CallsAnswer(format, {{"m1", "ai_load_tools", R"({"domains":["link"]})"}}),
                CallsAnswer(format, {{"m2", "link_build_url", R"({"object_type":"Kontrahent"})"}})});
        auto one_pass = Client(format);
        one_pass->SetMaxToolIterations(1);
        ASSERT_TRUE(one_pass->Ask("x")) << one_pass->Error();
        EXPECT_TRUE(one_pass->ToolLimitReached());
        EXPECT_EQ(1, one_pass->ToolIterationsUsed());
        ASSERT_EQ(1, one_pass->ToolCallCount());
        EXPECT_EQ("link_build_url", one_pass->ToolCallName(0));
        EXPECT_EQ(2u, provider_->Requests().size());

        // An unknown tool and arguments failing their schema are answered with errors the model sees.
        provider_->Reset();
        Script(
            {CallsAnswer(format, {{"u1", "no_such_tool", "{}"}, {"u2", "ai_update_chat", R"({"name":"x","extra":1})"}}),
             TextAnswer(format, "OK")});
        auto client = Client(format);
        ASSERT_TRUE(client->Ask("x")) << client->Error();
        std::vector<std::string> results;
        for (auto& r : ToolRows(*client))
            if (r["DATATYPE"] == "5") results.push_back(r["CONTENT"]);
        ASSERT_EQ(2u, results.size());
        EXPECT_EQ(AnsiString("Nieznane narzędzie: \"no_such_tool\". Sprawdź poprawną nazwę (dziedziny i ich narzędzia "
                             "są opisane w ai_load_tools) i spróbuj ponownie."_w),
                  results[0]);
        EXPECT_EQ(
            "Brak wymaganego pola \"description\".\r\nPole \"extra\": niedozwolone dodatkowe pole "
            "(additionalProperties=false).\r\n",
            results[1]);

        // A risky call that nobody confirms is refused before it runs.
        provider_->Reset();
        Script({CallsAnswer(format, {{"u3", "ai_update_chat", R"({"name":"Faktury","description":"Opis."})"}}),
                TextAnswer(format, "OK")});
        auto refused = Client(format);
        refused->AutoApproveMaxLevel = 0;  // ai_update_chat has risk 1
        ASSERT_TRUE(refused->Ask("x")) << refused->Error();
        auto rows = ToolRows(*refused);
        ASSERT_EQ(4u, rows.size());
        EXPECT_EQ("1", rows[2]["ISERROR"]);
        EXPECT_EQ(AnsiString("Wykonanie narzędzia \"ai_update_chat\" wymaga potwierdzenia, którego nie uzyskano."_w),
                  rows[2]["CONTENT"]);
        EXPECT_EQ(std::string::npos, refused->ConversationName().find("FAKTURY"));  // the refused call named nothing
    }
}

TEST_F(AIClientToolLoopTest, AUpdateChatResultNamesTheChat) {
    provider_->Reset();
    Script({CallsAnswer(AI_FORMAT_OPENAI,
                        {{"n1", "ai_update_chat", R"({"name":" Faktury za maj ","description":" Terminy. "})"}}),
            TextAnswer(AI_FORMAT_OPENAI, "OK")});
    auto client = Client(AI_FORMAT_OPENAI);
    ASSERT_TRUE(client->Ask("x")) << client->Error();
    EXPECT_EQ("FAKTURY ZA MAJ", client->ConversationName());
    EXPECT_EQ("Terminy.", client->ChatDescription());
    auto head =
        QueryRows(DB(), "SELECT NAZWA, OPIS FROM AICHATHEAD WHERE ID = " + std::to_string(client->IdAIChatHead()));
    ASSERT_EQ(1u, head.size());
    EXPECT_EQ("FAKTURY ZA MAJ", head[0]["NAZWA"]);
    EXPECT_EQ("Terminy.", head[0]["OPIS"]);
}

TEST_F(AIClientToolLoopTest, AbortAndUnansweredCallsEndTheLoop) {
    for (int format : kFormats) {
        SCOPED_TRACE(format);
        // The abort flag seen at the start of a pass ends the question with code 11.
        provider_->Reset();
        Script({CallsAnswer(format, {{"a1", "ai_load_tools", R"({"domains":["link"]})"}})});
        auto client = Client(format);
        client->OnToolTurn = [&](const AnsiString&, int32_t, int32_t, int32_t, int, int) { client->Abort(); };
        EXPECT_FALSE(client->Ask("x"));
        EXPECT_EQ(AI_ERROR_ABORTED, client->ErrorCode());
        EXPECT_EQ(AnsiString("Przerwano przez użytkownika."_w), client->Error());
        EXPECT_EQ(1u, provider_->Requests().size());
        EXPECT_EQ(0, client->ToolIterationsUsed());

        // An abort while the calls of a pass run: the rest of the pass is skipped, nothing more is
        // sent, and the unanswered call leaves no result row.
        provider_->Reset();
        Script({CallsAnswer(format, {{"b1", "ai_load_tools", R"({"domains":["link"]})"},
                                     {"b2", "ai_load_tools", R"({"domains":["ai"]})"}})});
        auto midway = Client(format);
        midway->OnToolCallEnd = [&](const AnsiString&, const AnsiString&, const AnsiString&, bool, const AnsiString&,
                                    int32_t, int) { midway->Abort(); };
        EXPECT_FALSE(midway->Ask("x"));
        EXPECT_EQ(AI_ERROR_ABORTED, midway->ErrorCode());
        EXPECT_EQ(1u, provider_->Requests().size());
        int results = 0;
        for (auto& r : ToolRows(*midway)) results += r["DATATYPE"] == "5";
        EXPECT_EQ(1, results);
    }

    // Two calls with one id: only the first can be answered, so the loop gives up with code 10.
    provider_->Reset();
    Script({CallsAnswer(AI_FORMAT_OPENAI, {{"d1", "ai_load_tools", R"({"domains":["link"]})"},
                                           {"d1", "ai_load_tools", R"({"domains":["ai"]})"}})});
    auto twice = Client(AI_FORMAT_OPENAI);
    EXPECT_FALSE(twice->Ask("x"));
    EXPECT_EQ(AI_ERROR_TOOL_INCOMPLETE, twice->ErrorCode());
    EXPECT_NE(std::string::npos, twice->Error().find("host nie odpowiedzia")) << twice->Error();
    auto log = QueryRows(DB(), "SELECT ERRORCODE FROM AILOG ORDER BY ID DESC ROWS 1");
    EXPECT_EQ("10", log[0]["ERRORCODE"]);
}

TEST_F(AIClientToolLoopTest, HostAnswersThroughOnToolCallUnlessItDeclines) {
    provider_->Reset();
    Script({CallsAnswer(AI_FORMAT_OPENAI, {{"h1", "host_tool", R"({"q":"a"})"},
                                           {"h2", "ai_update_chat", R"({"name":"N","description":"D"})"},
                                           {"h3", "script_tool", "{}"}}),
            TextAnswer(AI_FORMAT_OPENAI, "OK")});
    auto client = Client(AI_FORMAT_OPENAI);
    client->HasUI = true;
    client->RegisterTool("host_tool", "Narzedzie hosta.",
                         R"({"type":"object","properties":{"q":{"type":"string"}},"additionalProperties":false})", "",
                         false);
    client->RegisterTool("script_tool", "Z ustawieniami skryptu.", "");
    std::vector<std::string> seen;
    client->OnToolCall = [&](TAIToolContext& context) {
        seen.push_back(context.CallContext.ToolName + " " + context.CallContext.ArgumentsJSON);
        EXPECT_EQ(AI_TOOLMODE_CALL, context.Mode);
        if (context.CallContext.ToolName == "host_tool")
            context.CallContext.Result = "wynik hosta";
        else
            context.CallContext.Handled = false;  // the executor runs the built-in tool
    };
    ASSERT_TRUE(client->Ask("x")) << client->Error();
    EXPECT_EQ(
        (std::vector<std::string>{"host_tool {\"q\":\"a\"}", "ai_update_chat {\"name\":\"N\",\"description\":\"D\"}"}),
        seen);
    auto rows = ToolRows(*client);
    std::vector<std::string> results;
    for (auto& r : rows)
        if (r["DATATYPE"] == "5") results.push_back(r["CONTENT"]);
    EXPECT_EQ(
        (std::vector<std::string>{"wynik hosta", R"({"result":{"name":"N","description":"D"}})",
                                  "Narzedzie \"script_tool\" wymaga kontekstu operatora, ktory nie jest dostepny."}),
        results);
    // A host tool definition with the script defaults.
    const TAIToolDef& host = client->ToolDefs()[3];
    EXPECT_EQ("script_tool", host.code);
    EXPECT_EQ("", host.display_name);
    EXPECT_TRUE(host.requires_operator_context);
    EXPECT_FALSE(host.requires_work_dir);
    EXPECT_TRUE(host.requires_ui);
    EXPECT_EQ(3, host.risk_level);
    EXPECT_EQ(-1, host.registration_value);
    EXPECT_THROW(client->RegisterTool("host_tool", "", ""), Exception);
    EXPECT_THROW(client->RegisterTool("  ", "", ""), Exception);
}

// A printout host answers the tools it registered (registration value above 0) when no
// OnToolCall is assigned; its false answer gives the call its error text.
TEST_F(AIClientToolLoopTest, APrintoutHostAnswersOnlyItsOwnToolsWithoutOnToolCall) {
    provider_->Reset();
    Script({CallsAnswer(AI_FORMAT_OPENAI,
                        {{"w1", "wydruk_ok", R"({"n":1})"}, {"w2", "wydruk_blad", "{}"}, {"w3", "obcy_tool", "{}"}}),
            TextAnswer(AI_FORMAT_OPENAI, "OK")});
    auto client = Client(AI_FORMAT_OPENAI);
    client->HasUI = true;
    client->RegisterTool("wydruk_ok", "Z wydruku.", "", "", false, false, false, 1, 7);
    client->RegisterTool("wydruk_blad", "Z wydruku, odmawia.", "", "", false, false, false, 1, 7);
    client->RegisterTool("obcy_tool", "Bez wydruku.", "", "", false, false, false, 1, 0);
    std::vector<std::string> seen;
    client->OnWydrukToolCall = [&](int32_t registration_value, TAIToolContext& context, AnsiString& error) {
        seen.push_back(std::to_string(registration_value) + " " + context.CallContext.ToolName);
        EXPECT_EQ(AI_TOOLMODE_CALL, context.Mode);
        if (context.CallContext.ToolName == "wydruk_blad") {
            error = "wydruk odmawia";
            return false;
        }
        context.CallContext.Result = "z wydruku " + context.CallContext.ArgumentsJSON;
        return true;
    };
    ASSERT_TRUE(client->Ask("x")) << client->Error();
    EXPECT_EQ((std::vector<std::string>{"7 wydruk_ok", "7 wydruk_blad"}), seen);
    std::vector<std::string> results, errors;
    for (auto& r : ToolRows(*client))
        if (r["DATATYPE"] == "5") {
            results.push_back(r["CONTENT"]);
            errors.push_back(r["ISERROR"]);
        }
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ("z wydruku {\"n\":1}", results[0]);
    EXPECT_EQ("wydruk odmawia", results[1]);
    EXPECT_EQ("1", errors[1]);
    // A tool of registration value 0 is not the printout's: nobody answers it.
    EXPECT_EQ(0u, results[2].rfind("Nieznane narzędzie: \"obcy_tool\""_w, 0)) << results[2];
}

TEST_F(AIClientToolLoopTest, AddToolResultAnswersOnlyPendingCalls) {
    provider_->Reset();
    Script({CallsAnswer(AI_FORMAT_OPENAI, {{"p1", "ai_load_tools", R"({"domains":["link"]})"}})});
    auto client = Client(AI_FORMAT_OPENAI);
    client->SetMaxToolIterations(0);
    ASSERT_TRUE(client->Ask("x"));
    EXPECT_FALSE(client->AddToolResult("nope", "x"));
    EXPECT_TRUE(client->AddToolResult("p1", "gotowe"));
    EXPECT_FALSE(client->AddToolResult("p1", "znowu"));  // stores nothing
    const auto& history = client->History();
    ASSERT_EQ(3u, history.size());
    EXPECT_EQ(AI_DATA_TOOL_RESULT, history[2].kind);
    EXPECT_EQ("p1", history[2].tool_call_id);
    EXPECT_EQ("ai_load_tools", history[2].tool_name);
    EXPECT_EQ("gotowe", history[2].content);
}

// The memory tools reach the database through the client's connection, as the client's operator:
// the entry the model saves is that operator's and shows in the memory text of the next question.
TEST_F(AIClientToolLoopTest, MemoryEntrySavedByTheModelBelongsToTheClientsOperator) {
    provider_->Reset();
    Script({CallsAnswer(AI_FORMAT_OPENAI, {{"m1", "ai_load_tools", R"({"domains":["mem"]})"}}),
            CallsAnswer(AI_FORMAT_OPENAI,
                        {{"m2", "mem_create_content", R"({"temat":"jezyk","content":" Pisz po polsku. "})"}}),
            TextAnswer(AI_FORMAT_OPENAI, "Zapisane")});
    auto client = MakeClient(AI_FORMAT_OPENAI, "sk-test-key-0001", 9402);
    client->HardMaxLevel = 3;
    client->AutoApproveMaxLevel = 3;
    client->RegisterDefSystemTools();
    ASSERT_TRUE(client->Ask("Zapamiętaj: piszę po polsku")) << client->Error();
    EXPECT_EQ("Zapisane", client->Answer());

    auto rows = QueryRows(DB(), "SELECT ID, TEMAT, CONTENT, USUNIETY FROM AIMEM WHERE IDOPERATORA = 9402");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("JEZYK", rows[0]["TEMAT"]);
    EXPECT_EQ("Pisz po polsku.", rows[0]["CONTENT"]);
    EXPECT_EQ("0", rows[0]["USUNIETY"]);
    auto results = QueryRows(DB(),
                             "SELECT CONTENT FROM AICHATDETAIL WHERE FILENAME LIKE 'mem_create_content|%' AND "
                             "ROLA = 'tool' AND IDAICHATHEAD = " +
                                 std::to_string(client->IdAIChatHead()));
    ASSERT_EQ(1u, results.size());
    EXPECT_NE(std::string::npos, results[0]["CONTENT"].find("\"id\":" + rows[0]["ID"])) << results[0]["CONTENT"];
    EXPECT_NE(std::string::npos, client->DB_LoadMemoryText().find("[ID=" + rows[0]["ID"] + "]"));
}

}  // namespace
}  // namespace orvix::testing
