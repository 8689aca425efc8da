// The question cycle against the local fake provider: stored rows, error codes, retries and the
// request windows on a fake clock, stopping, redirects and TLS, refusals before anything is sent.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "AIClientTestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/WaitUntil.h"

namespace orvix::testing {
namespace {

// Puts scripted questions through the client and compares what the caller gets back with what the
// fake provider recorded and, where it matters, with the database rows and the daily log. A test
// scripts the provider's turns first, makes a client, asks, and only then reads the traces. The
// provider, fake clock, slept_ms_ counter and log directory come from the base suite and outlive a
// single client. A loop over cases must therefore reset whatever it counts, or compare against the
// newest row. Client strings are in Windows-1250 while request bodies and log files are in UTF-8,
// so the expected texts are converted to match.
class AIClientAskTest : public AIClientSuite {
protected:
    // Joins the files in the order the directory yields them, which is unspecified, so callers may
    // only search for text inside one line. Lines of earlier cases stay in the result until the
    // directory is emptied.
    std::string LogText() {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(log_dir_)) all += ReadFile(entry.path());
        return all;
    }
    // The table name is pasted into the SQL, so pass a plain name only. The alias N is the key
    // under which the count is read back as text.
    int CountRows(const std::string& table) {
        return std::stoi(QueryRows(DB(), "SELECT COUNT(*) AS N FROM " + table)[0]["N"]);
    }
};

// A port on which nothing listens.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the zero initialisation, which makes bind pick a free one.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // The kernel chose the port, so it has to be read back from the socket. The socket never
    // listens, so a connection to this port is refused at once instead of timing out.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Runs the same exchange in each wire format, so the address, the headers and the answer's shape
// may differ while the result and the stored rows must not. A second question to the same client
// then shows that the conversation continues under the same chat head.
TEST_F(AIClientAskTest, AskSucceedsInEveryFormatAndStoresRequestAndChat) {
    struct Case {
        int format;
        std::string answer;
        std::string expected_path;
    };
    const Case cases[] = {
        {AI_FORMAT_OPENAI, OpenAIAnswer("Dzień dobry", 12, 5), "/v1/chat/completions"},
        {AI_FORMAT_ANTHROPIC, AnthropicAnswer("Dzień dobry", 12, 5), "/v1/messages"},
        {AI_FORMAT_GEMINI, GeminiAnswer("Dzień dobry", 12, 5),
         "/v1beta/models/test-model:generateContent?key=sk-test-key-0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        provider_->Reset();
        // The script is a JSON array with one turn for each request the client is expected to
        // send.
        provider_->Script("[" + OkTurn(c.answer) + "]");
        auto client = MakeClient(c.format);
        ASSERT_TRUE(client->Ask(AnsiString("Jak się masz?"_w))) << client->Error();
        // The answer comes back in the ANSI code page although it crossed the wire as UTF-8.
        // Accented letters in the question and the answer would show a conversion left out on
        // either side.
        EXPECT_EQ(AnsiString("Dzień dobry"_w), client->Answer());
        EXPECT_EQ(1, client->AnswerCount());
        EXPECT_EQ(AI_FINISH_REASON_STOP, client->FinishReasonCode());
        EXPECT_EQ(12, client->LastPromptTokens());
        EXPECT_EQ(5, client->LastCompletionTokens());

        auto requests = provider_->Requests();
        ASSERT_EQ(1u, requests.size());
        const auto& r = requests[0];
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ(c.expected_path, r.path);
        EXPECT_EQ("application/json; charset=utf-8", r.Header("content-type"));
        // The key travels in a different place per format: a bearer header, x-api-key, or for
        // Gemini the URL, which expected_path covers. An empty expectation means that the header
        // must not carry anything in the other formats.
        EXPECT_EQ(c.format == AI_FORMAT_OPENAI ? "Bearer sk-test-key-0001" : "", r.Header("authorization"));
        EXPECT_EQ(c.format == AI_FORMAT_ANTHROPIC ? "sk-test-key-0001" : "", r.Header("x-api-key"));
        EXPECT_EQ(c.format == AI_FORMAT_ANTHROPIC ? "2023-06-01" : "", r.Header("anthropic-version"));
        EXPECT_NE(std::string::npos, r.body.find("Jak się masz?")) << r.body;

        // Earlier formats have already left rows in this table, so the highest ID picks the one
        // just written.
        auto log = QueryRows(DB(), "SELECT * FROM AILOG ORDER BY ID DESC ROWS 1");
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(r.body, log[0]["REQUEST"]);
        EXPECT_EQ(std::to_string(client->IdAIChatHead()), log[0]["IDAICHATHEAD"]);
        EXPECT_EQ("test-model", log[0]["MODEL"]);
        EXPECT_EQ("12", log[0]["PROMPTTOKENS"]);
        EXPECT_EQ("5", log[0]["COMPLETIONTOKENS"]);
        EXPECT_EQ("1", log[0]["FINISHREASON"]);
        // QueryRows shows SQL NULL as this text. A successful request leaves the error code NULL,
        // not 0.
        EXPECT_EQ("<null>", log[0]["ERRORCODE"]);
        // Request and response are stored as they crossed the wire, in UTF-8.
        EXPECT_EQ(c.answer, log[0]["RESPONSE"]);
        // The key that travels in the URL is not stored.
        EXPECT_EQ(std::string::npos, log[0]["URL"].find("sk-test-key")) << log[0]["URL"];
        if (c.format == AI_FORMAT_GEMINI) {
            EXPECT_NE(std::string::npos, log[0]["URL"].find("key=***"));
        }

        // The ID is pasted into the queries below, so the test stops here if no chat was stored.
        ASSERT_GT(client->IdAIChatHead(), 0);
        std::string chat = std::to_string(client->IdAIChatHead());
        auto head = QueryRows(DB(), "SELECT * FROM AICHATHEAD WHERE ID = " + chat);
        ASSERT_EQ(1u, head.size());
        // The client was made without an operator, which is stored as -1.
        EXPECT_EQ("-1", head[0]["IDOPERATORA"]);
        EXPECT_EQ("1", head[0]["CONVERSATION"]);
        auto rows = QueryRows(DB(), "SELECT * FROM AICHATDETAIL WHERE IDAICHATHEAD = " + chat + " ORDER BY LP, ID");
        // One exchange makes two rows, the question with LP 1 and the answer with LP 2. The token
        // counts and the finish reason are checked on the answer's row.
        ASSERT_EQ(2u, rows.size());
        EXPECT_EQ("1", rows[0]["LP"]);
        EXPECT_EQ("user", rows[0]["ROLA"]);
        EXPECT_EQ(AnsiString("Jak się masz?"_w), rows[0]["CONTENT"]);
        EXPECT_EQ("0", rows[0]["DATATYPE"]);
        EXPECT_EQ("2", rows[1]["LP"]);
        EXPECT_EQ("assistant", rows[1]["ROLA"]);
        EXPECT_EQ(AnsiString("Dzień dobry"_w), rows[1]["CONTENT"]);
        EXPECT_EQ("12", rows[1]["PROMPTTOKENS"]);
        EXPECT_EQ("5", rows[1]["COMPLETIONTOKENS"]);
        EXPECT_EQ("1", rows[1]["FINISHREASON"]);
        // Both rows point to the same AILOG row, so a chat entry can be traced back to the request
        // that produced it.
        EXPECT_EQ(log[0]["ID"], rows[0]["IDAILOG"]);
        EXPECT_EQ(log[0]["ID"], rows[1]["IDAILOG"]);

        // The history carries over: the second question sends the first exchange.
        provider_->Script("[" + OkTurn(c.answer) + "]");
        // The provider is not reset before this question, so its list grows to two requests and
        // the new one is at index 1.
        ASSERT_TRUE(client->Ask("A jutro?")) << client->Error();
        auto second = provider_->Requests();
        ASSERT_EQ(2u, second.size());
        EXPECT_NE(std::string::npos, second[1].body.find("Jak się masz?"));
        EXPECT_NE(std::string::npos, second[1].body.find("A jutro?"));
        // Two exchanges of two rows each, all under the first chat head: 2 * 2 = 4.
        EXPECT_EQ(4u, QueryRows(DB(), "SELECT ID FROM AICHATDETAIL WHERE IDAICHATHEAD = " + chat).size());
    }
}

// Each case gives the client one bad turn and follows the failure into the error code, the error
// text, the AILOG row and the log file, which must agree with each other.
TEST_F(AIClientAskTest, FailuresMapToTheirCodesAndAreLogged) {
    struct Case {
        const char* name;
        std::string turn;
        int timeout_sec;  // generous where the answer must come in time, as a busy machine delays it
        int code;
        std::string error_start;
    };
    // A 400 is classified by its body: a text about the maximum context length gives the token
    // limit code, any other text here the plain HTTP code. A 200 can fail too: valid JSON without
    // choices is a parse error, while a body that is not JSON gives the exception code. In the
    // last case the answer is held back 4000 ms against a time-out of 1 s.
    const Case cases[] = {
        {"401", R"({"status":401,"body":"{\"error\":\"invalid api key\"}"})", 30, AI_ERROR_AUTH,
         "HTTP 401: {\"error\":\"invalid api key\"}"},
        {"403", R"({"status":403,"body":"forbidden"})", 30, AI_ERROR_AUTH, "HTTP 403: forbidden"},
        {"400 context", R"({"status":400,"body":"This model's maximum context length is 8192 tokens"})", 30,
         AI_ERROR_TOKEN_LIMIT, "HTTP 400: This model"},
        {"400 other", R"({"status":400,"body":"bad request"})", 30, AI_ERROR_HTTP, "HTTP 400: bad request"},
        {"500", R"({"status":500,"body":"boom"})", 30, AI_ERROR_HTTP, "HTTP 500: boom"},
        {"no choices", R"({"status":200,"body":"{\"foo\":1}"})", 30, AI_ERROR_PARSE, "Brak \"choices\" w odpowiedzi."},
        {"not json", R"({"status":200,"body":"<html>"})", 30, AI_ERROR_EXCEPTION,
         "ParseResp_OpenAI: nie mozna sparsowac JSON - "},
        {"length cut",
         R"({"status":200,"body":"{\"choices\":[{\"message\":{\"content\":\"\"},\"finish_reason\":\"length\"}]}"})", 30,
         AI_ERROR_TOKEN_LIMIT, "Model został ucięty przez limit tokenów. Zwiększ ParamMaxOutputTokens."},
        {"stall", R"({"status":200,"delay_ms":4000,"body":"{}"})", 1, AI_ERROR_TIMEOUT,
         "Timeout po 1 s. Zwiększ TimeoutSec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider_->Reset();
        provider_->Script("[" + c.turn + "]");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        client->SetTimeoutSec(c.timeout_sec);
        // Queued only so that the check of QueuedData below means something: a failed question
        // must use up the attachments as well, or they would go out with the next one.
        client->AddText("załącznik");
        EXPECT_FALSE(client->Ask("Pytanie"));
        EXPECT_EQ(c.code, client->ErrorCode());
        // A search backwards from position 0 can match only there, so a result of 0 means that the
        // error starts with the expected text.
        EXPECT_EQ(0u, client->Error().rfind(Utf8ToWin1250(c.error_start), 0)) << client->Error();
        EXPECT_TRUE(client->QueuedData().empty());
        // Not retried: one request only.
        EXPECT_EQ(1u, provider_->Requests().size());
        auto log = QueryRows(DB(), "SELECT * FROM AILOG ORDER BY ID DESC ROWS 1");
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(std::to_string(c.code), log[0]["ERRORCODE"]);
        EXPECT_EQ(client->Error(), log[0]["ERROR"]);
        EXPECT_NE(std::string::npos, LogText().find("ERR  code=" + std::to_string(c.code) + "  "));
    }
}

// The key has a distinctive value so that a plain text search can prove its absence from the
// error, the log files and the stored rows.
TEST_F(AIClientAskTest, RefusedConnectionGivesCode7WithoutTheKey) {
    for (int format : {AI_FORMAT_OPENAI, AI_FORMAT_GEMINI}) {
        SCOPED_TRACE(format);
        auto client = MakeClient(format, "SEKRET-KLUCZ-77");
        std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v1";
        client->SetBaseURL(url);
        EXPECT_FALSE(client->Ask("Pytanie"));
        EXPECT_EQ(AI_ERROR_NO_CONNECT, client->ErrorCode());
        std::string expected = "Brak polaczenia z: " + url;
        // OpenAI uses the base URL as it stands, while Gemini appends the model path and the key.
        // With the base .../v1 the message must end in
        // /v1/models/test-model:generateContent?key=***, masked because this URL is shown to the
        // user.
        if (format == AI_FORMAT_GEMINI) expected += "/models/test-model:generateContent?key=***";
        EXPECT_EQ(expected, client->Error());
    }
    // Searched after the loop, so one pass covers what both formats wrote.
    EXPECT_EQ(std::string::npos, LogText().find("SEKRET-KLUCZ-77"));
    for (const auto& row : QueryRows(DB(), "SELECT URL, ERROR, REQUEST FROM AILOG"))
        for (const auto& [column, value] : row) EXPECT_EQ(std::string::npos, value.find("SEKRET-KLUCZ-77")) << column;
}

// Checks each wait from three sides that must agree: the retry lines in the log, the time passed
// to the fake sleep, and the number of requests that reached the provider.
TEST_F(AIClientAskTest, OverloadedServicesAreRetriedWithBackoffOrRetryAfter) {
    const std::string ok = OkTurn(OpenAIAnswer("ok", 1, 1));
    // Builds one provider turn. An empty retry_after leaves the header out altogether, which is
    // not the same case as sending "0".
    auto status = [](int code, const std::string& retry_after = {}) {
        std::string headers = retry_after.empty() ? "{}" : R"({"Retry-After":")" + retry_after + "\"}";
        return R"({"status":)" + std::to_string(code) + R"(,"headers":)" + headers + R"(,"body":"busy"})";
    };
    struct Case {
        const char* name;
        std::string turns;
        int max_retries;
        std::vector<int> waits;
        int code;
    };
    // Local waits start at 1000 ms and double: 1000, 2000, 4000. A positive Retry-After replaces
    // that, so 7 becomes 7000 ms, while "0" and "soon" fall back to the local wait. Three retries
    // allow four requests, which is why the exhausted case scripts four 429 turns. When retrying
    // ends, 429 gives the rate limit code but 503 the plain HTTP code, and 500 is not retried at
    // all.
    const Case cases[] = {
        {"local backoff",
         "[" + status(429) + "," + status(503) + "," + status(529) + "," + ok + "]",
         3,
         {1000, 2000, 4000},
         0},
        {"retry-after seconds", "[" + status(429, "7") + "," + ok + "]", 3, {7000}, 0},
        {"retry-after zero is absent", "[" + status(503, "0") + "," + ok + "]", 3, {1000}, 0},
        {"retry-after not a number", "[" + status(503, "soon") + "," + ok + "]", 3, {1000}, 0},
        {"retries used up",
         "[" + status(429) + "," + status(429) + "," + status(429) + "," + status(429) + "]",
         3,
         {1000, 2000, 4000},
         AI_ERROR_RATE_LIMIT},
        {"no retries", "[" + status(503) + "]", 0, {}, AI_ERROR_HTTP},
        {"500 not retried", "[" + status(500) + "]", 3, {}, AI_ERROR_HTTP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider_->Reset();
        provider_->Script(c.turns);
        // The waits are parsed from the whole log, so retry lines of the previous case would be
        // counted again. The directory is made anew because listing a missing one throws.
        std::filesystem::remove_all(log_dir_);
        std::filesystem::create_directories(log_dir_);
        auto client = MakeClient(AI_FORMAT_OPENAI);
        client->SetParamMaxRetries(c.max_retries);
        slept_ms_ = 0;
        EXPECT_EQ(c.code == 0, client->Ask("Pytanie"));
        EXPECT_EQ(c.code, client->ErrorCode()) << client->Error();
        if (c.code == AI_ERROR_RATE_LIMIT) {
            EXPECT_EQ("HTTP 429: busy", client->Error());
        }
        std::string log = LogText();
        // The groups are the status, the source of the wait, the attempt, the allowed retries and
        // the wait. For the second local retry they end in 2, 3 and 2000.
        std::regex line("RTY  HTTP (\\d+)  \\((.*?)\\)  proba (\\d+)/(\\d+)  czekam (\\d+)ms");
        std::vector<int> waits;
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
            waits.push_back(std::stoi((*it)[5]));
            // The wait was added just before, so the size of the list is the attempt's number
            // counted from 1.
            EXPECT_EQ(std::to_string(waits.size()), (*it)[3].str());
            EXPECT_EQ(std::to_string(c.max_retries), (*it)[4].str());
        }
        EXPECT_EQ(c.waits, waits);
        int64_t total = 0;
        for (int w : c.waits) total += w;
        // Equality also rules out any further sleep: 1000 + 2000 + 4000 must give exactly 7000.
        EXPECT_EQ(total, slept_ms_);
        // The first request is not a retry, hence the one on top of the waits.
        EXPECT_EQ(c.waits.size() + 1, provider_->Requests().size());
    }
}

// Asks several questions with one client per case and records how long each was held back, so the
// waits depend on what the earlier questions left in the window.
TEST_F(AIClientAskTest, RequestAndTokenWindowsSpaceTheRequests) {
    // usage 300 + 100 settles each window entry at 400 tokens.
    const std::string ok = OkTurn(OpenAIAnswer("ok", 300, 100));
    struct Case {
        const char* name;
        int rpm;
        int tpm;
        double seconds_between;      // the fake clock moves this far between the questions
        std::vector<int64_t> waits;  // what each question waited
    };
    // The gap between requests is the smaller of 500 ms and 60000 / rpm: 300 ms at 200, but 500 at
    // 60, where the division gives 1000. At rpm 2 the second question goes at 500 ms, and the
    // third waits until the first is a minute old: 60000 - 500 = 59500. This works only if a fake
    // sleep also moves the clock. With tpm 1000 the first entry is 10 s old at the second
    // question, which leaves 60000 - 10000 = 50000.
    const Case cases[] = {
        {"no limits: 500 ms gap", 0, 0, 0, {0, 500, 500}},
        {"rpm 200: 300 ms gap", 200, 0, 0, {0, 300, 300}},
        {"rpm 60: 500 ms gap", 60, 0, 0, {0, 500, 500}},
        {"rpm 2: third waits for the first to age out", 2, 0, 0, {0, 500, 59500}},
        {"tpm 1000: a big reservation on an empty window goes at once, then waits for the entry",
         0,
         1000,
         10,
         {0, 50000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = MakeClient(AI_FORMAT_OPENAI);
        client->SetParamMaxRequestsPerMinute(c.rpm);
        client->SetParamMaxTokensPerMinute(c.tpm);
        // The reservation alone exceeds the limit of 1000, so it could never fit beside another
        // entry. It is let through only when the window is empty, as otherwise the question would
        // wait forever.
        client->SetParamMaxOutputTokens(1500);  // reservation = estimate + 1500 > 1000
        client->SetConversationMode(false);
        std::vector<int64_t> waits;
        for (size_t i = 0; i < c.waits.size(); ++i) {
            provider_->Script("[" + ok + "]");
            // Moves only between questions, so the first one meets an empty window at the starting
            // time.
            if (i > 0) clock_->AdvanceSeconds(c.seconds_between);
            // Set to zero for each question, because the expected values are single waits and not
            // running totals.
            slept_ms_ = 0;
            ASSERT_TRUE(client->Ask("Pytanie")) << client->Error();
            waits.push_back(slept_ms_);
        }
        // The fake clock keeps days as a double: a millisecond may round away.
        ASSERT_EQ(c.waits.size(), waits.size());
        for (size_t i = 0; i < waits.size(); ++i) EXPECT_NEAR(c.waits[i], waits[i], 1) << i;
    }
}

// The stalled answer and the retry wait would last 300 s; the question must end long before that,
// at the stop. The wait for its end has no bound below the test's own: a busy machine only makes it
// longer.
TEST_F(AIClientAskTest, StopAbortsARequestOrAWait) {
    struct Case {
        const char* name;
        std::string turn;
        bool use_stop_flag;
        const char* wait_for_log;  // a log text that shows the client is waiting
    };
    const Case cases[] = {
        {"stalled answer, Abort", R"({"status":200,"delay_ms":300000,"body":"{}"})", false, nullptr},
        {"retry wait, task's stop flag", R"({"status":429,"headers":{"Retry-After":"300"},"body":"busy"})", true,
         "RTY  HTTP 429"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider_->Reset();
        provider_->Script("[" + c.turn + "]");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        // With the hook of the fake waits in place the retry wait would pass at once, and there
        // would be nothing to stop.
        client->SleepHook = nullptr;  // real waits
        // Longer than the 300 s stall, so the time-out cannot be what ends the question.
        client->SetTimeoutSec(600);
        std::atomic<bool> stop{false};
        client->SetStopFlag(&stop);
        std::atomic<bool> done{false};
        // Needs no atomic: the stopper thread writes it, and it is read only after join.
        bool ended_at_the_stop = false;
        // Ask blocks this thread, so the stop has to come from another one. Each wait also ends on
        // done, which lets the thread finish and be joined if Ask returns early for some other
        // reason.
        std::thread stopper([&] {
            WaitUntil([&] { return done.load() || provider_->Requests().size() == 1; });
            // The request alone does not prove that the client has reached its retry wait. The RTY
            // line does, and without it the stop could fall into the request instead.
            if (c.wait_for_log != nullptr)
                WaitUntil([&] { return done.load() || LogText().find(c.wait_for_log) != std::string::npos; });
            if (c.use_stop_flag)
                stop.store(true);
            else
                client->Abort();
            // True only if Ask returned while this wait was still running.
            ended_at_the_stop = WaitUntil([&] { return done.load(); });
        });
        bool ok = client->Ask("Pytanie");
        // Must come before join, because the stopper waits for this flag.
        done.store(true);
        stopper.join();
        EXPECT_TRUE(ended_at_the_stop) << "the question went on to the end of the stall or the wait";
        EXPECT_FALSE(ok);
        EXPECT_EQ(AI_ERROR_ABORTED, client->ErrorCode());
        EXPECT_EQ(AnsiString("Przerwano przez użytkownika."_w), client->Error());
    }
}

// A model service whose answer never ends (chunked, no length announced) is cut at [AI]
// HTTP_BODY_LIMIT with an error that names the limit; the process holds little more than the limit
// meanwhile.
TEST_F(AIClientAskTest, AnEndlessAnswerEndsAtTheLimit) {
    struct Case {
        const char* name;
        int64_t setting;  // 0: none read, the default
        int64_t limit;
    };
    const Case cases[] = {
        {"the default", 0, kDefaultAIHttpBodyLimit},
        {"a limit set", int64_t{4} << 20, int64_t{4} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is set outside the client and holds beyond this case, so it is put back to 0,
        // the default, as soon as the question has ended.
        SetAIHttpBodyLimit(c.setting);
        provider_->Reset();
        provider_->Script(R"([{"endless":true}])");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        // Started after the client is made, so that only what the question itself takes is
        // measured.
        PeakMemory peak;
        const bool ok = client->Ask("Pytanie");
        const size_t peak_bytes = peak.Bytes();
        SetAIHttpBodyLimit(0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(AnsiString("Odpowiedź serwera przekracza limit "_w) + std::to_string(c.limit) +
                      AnsiString(" bajtów ([AI] HTTP_BODY_LIMIT); pobieranie przerwano."_w),
                  client->Error());
        EXPECT_EQ(1u, provider_->Requests().size());
        RecordProperty(std::string("peak_bytes_") + std::to_string(c.limit), std::to_string(peak_bytes));
        std::printf("peak memory above the start, limit %lld bytes: %zu bytes\n", static_cast<long long>(c.limit),
                    peak_bytes);
        // The bound is twice the limit plus a fixed 32 MiB. For the 4 MiB case that is 2 * 4 + 32
        // = 40 MiB.
        EXPECT_LT(peak_bytes, static_cast<size_t>(2 * c.limit + (int64_t{32} << 20)));
    }
}

// A service that announces a length above [AI] HTTP_BODY_LIMIT and then sends nothing is refused when
// its headers arrive, with the limit's error, not after the client's silence time-out.
TEST_F(AIClientAskTest, AnAnnouncedLengthOverTheLimitIsRefusedWhenTheHeadersArrive) {
    SetAIHttpBodyLimit(int64_t{1} << 20);
    // One byte over the limit: 1 << 20 is 1048576. This is the smallest announced length that must
    // be refused.
    provider_->Script(R"([{"announce":1048577}])");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    const bool ok = client->Ask("Pytanie");
    SetAIHttpBodyLimit(0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(AnsiString("Odpowiedź serwera przekracza limit 1048576 bajtów ([AI] HTTP_BODY_LIMIT); pobieranie "
                         "przerwano."_w),
              client->Error());
    EXPECT_EQ(1u, provider_->Requests().size());
}

// What reading a model's answer takes is bounded by a few times [AI] HTTP_BODY_LIMIT whatever values
// the answer holds: 60 MB of numbers or of members (which would take twenty times their size) end at
// the reading's memory limit with its error; 60 MB of text is read.
TEST_F(AIClientAskTest, ReadingALargeAnswerTakesABoundedMultipleOfTheLimit) {
    // Builds a script with one turn whose body is head, count copies of piece, then tail. The
    // provider does the repeating, so the script stays short although the body has 60 MB.
    auto repeat = [](const std::string& head, const std::string& piece, long count, const std::string& tail) {
        // Escapes only quotes and backslashes. The texts passed in must hold no control
        // characters, or the script would not be valid JSON.
        auto quoted = [](const std::string& text) {
            std::string out = "\"";
            for (char c : text) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        };
        return "[{\"repeat\":{\"head\":" + quoted(head) + ",\"piece\":" + quoted(piece) +
               ",\"count\":" + std::to_string(count) + ",\"tail\":" + quoted(tail) + "}}]";
    };
    // The percent sign marks the place of the content. Cutting a real answer there gives the text
    // before and after it, so the "text" case is a well-formed answer with 60 million letters in
    // between.
    const std::string answer = OpenAIAnswer("%", 1, 1);
    const std::string head = answer.substr(0, answer.find('%')), tail = answer.substr(answer.find('%') + 1);
    struct Case {
        const char* name;
        std::string turns;
        bool read;
    };
    // Each body comes to 60 MB: 30 million times 2 bytes, 10 million times 6, and 60 million times
    // 1. In "members" a normal answer loses its opening brace and follows the extra object, so the
    // body as a whole is still a valid answer and only the memory it needs can get it refused.
    const Case kCases[] = {
        {"numbers", repeat("[", "0,", 30'000'000, "0]"), false},
        {"members", repeat("{\"extra\":{", "\"a\":0,", 10'000'000, "\"b\":0}," + OpenAIAnswer("ok", 1, 1).substr(1)),
         false},
        {"text", repeat(head, "x", 60'000'000, tail), true},
    };
    // No limit is set here, so the default applies, and the reading's own bound is a multiple of
    // it. The bodies must fit the download limit to get as far as being read.
    const int64_t limit = kDefaultAIHttpBodyLimit;
    const std::string refused =
        "odczytane wartości zajęłyby więcej pamięci niż " + std::to_string(kAIAnswerMemoryFactor * limit) + " bajtów";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        provider_->Reset();
        provider_->Script(c.turns);
        auto client = MakeClient(AI_FORMAT_OPENAI);
        // Keeps the writing of a 60 MB response to the daily log out of the measured memory.
        client->SetLogLevel(AI_LOG_OFF);
        PeakMemory peak;
        const bool ok = client->Ask("Pytanie");
        const size_t peak_bytes = peak.Bytes();
        EXPECT_EQ(c.read, ok) << Win1250ToUtf8(client->Error());
        if (c.read)
            EXPECT_EQ(60'000'000u, client->Answers(0).size());
        else
            EXPECT_NE(std::string::npos, Win1250ToUtf8(client->Error()).find(refused))
                << Win1250ToUtf8(client->Error()).substr(0, 400);
        RecordProperty(std::string("peak_bytes_") + c.name, std::to_string(peak_bytes));
        std::printf("peak memory above the start, a 60 MB answer of %s: %zu bytes (%.1f times the limit)\n", c.name,
                    peak_bytes, static_cast<double>(peak_bytes) / static_cast<double>(limit));
        EXPECT_LT(peak_bytes, static_cast<size_t>(5 * limit));
    }
}

// The client follows redirects itself as far as the secrets are concerned: what it sends to the
// second address depends on whether that is still the same service.
TEST_F(AIClientAskTest, RedirectsKeepTheKeyOnTheServiceAndRefuseOtherSchemes) {
    const std::string ok = OkTurn(OpenAIAnswer("ok", 1, 1));
    std::string same_host = provider_->Url("/v2/chat");
    // The same provider and port under another host name. The request still arrives where it can
    // be inspected, but to the client it is a different host.
    std::string other_host = "http://localhost:" + std::to_string(provider_->Port()) + "/v2/chat";
    struct Case {
        const char* name;
        std::string target;
        bool succeeds;
        bool key_on_second;
    };
    const Case cases[] = {
        {"same service", same_host, true, true},
        {"other host", other_host, true, false},
        {"file scheme", "file:///etc/passwd", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider_->Reset();
        // The first turn redirects and the second answers. For the refused scheme the second turn
        // is never used, so one request is recorded.
        provider_->Script(R"([{"redirect":")" + c.target + "\"}," + ok + "]");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        // A header set by the caller may hold a secret too, so it must be dropped together with
        // the key on another host.
        client->AddCustomHTTPHeader("X-Secret", "s3");
        EXPECT_EQ(c.succeeds, client->Ask("Pytanie")) << client->Error();
        auto requests = provider_->Requests();
        // The checks below index the second request, so a wrong count has to end the test here.
        ASSERT_EQ(c.succeeds ? 2u : 1u, requests.size());
        EXPECT_EQ("Bearer sk-test-key-0001", requests[0].Header("authorization"));
        if (c.succeeds) {
            EXPECT_EQ("/v2/chat", requests[1].path);
            // The question must arrive again in full: the method stays POST and the body is sent
            // unchanged.
            EXPECT_EQ("POST", requests[1].method);
            EXPECT_EQ(requests[0].body, requests[1].body);
            EXPECT_EQ(c.key_on_second ? "Bearer sk-test-key-0001" : "", requests[1].Header("authorization"));
            EXPECT_EQ(c.key_on_second ? "s3" : "", requests[1].Header("x-secret"));
        }
    }
}

// A custom header with the name of a built-in one takes its place, and an empty value removes a
// header added earlier.
TEST_F(AIClientAskTest, CustomHeadersReplaceAndRemove) {
    provider_->Script("[" + OkTurn(OpenAIAnswer("ok", 1, 1)) + "]");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    client->AddCustomHTTPHeader("Authorization", "Token abc");
    client->AddCustomHTTPHeader("X-Extra", "1");
    client->AddCustomHTTPHeader("X-Extra", "");
    ASSERT_TRUE(client->Ask("Pytanie")) << client->Error();
    auto requests = provider_->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("Token abc", requests[0].Header("authorization"));
    EXPECT_EQ("", requests[0].Header("x-extra"));
}

// Asks the same TLS provider with and without its CA file, so that file is the only thing that can
// decide between success and failure.
TEST_F(AIClientAskTest, TlsIsVerifiedAgainstTheGivenCA) {
    FakeProvider tls_provider(true);
    for (bool with_ca : {true, false}) {
        SCOPED_TRACE(with_ca);
        tls_provider.Reset();
        tls_provider.Script("[" + OkTurn(OpenAIAnswer("bezpiecznie", 1, 1)) + "]");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        client->SetBaseURL(tls_provider.Url("/v1/chat/completions"));
        if (with_ca) client->TlsCaFile = tls_provider.CaFile();
        EXPECT_EQ(with_ca, client->Ask("Pytanie")) << client->Error();
        if (with_ca) {
            EXPECT_EQ("bezpiecznie", client->Answer());
        } else {
            // A failed verification has no code of its own and arrives as the general exception
            // code, so the text is checked as well, in lower case because its wording comes from
            // below the client.
            EXPECT_EQ(AI_ERROR_EXCEPTION, client->ErrorCode());
            EXPECT_NE(std::string::npos, LowerCase(client->Error()).find("certificate")) << client->Error();
            // The handshake fails before any HTTP is sent, so neither the question nor the key
            // reached the server.
            EXPECT_TRUE(tls_provider.Requests().empty());
        }
    }
}

// Each setup spoils one setting of an otherwise working client, so the expected code can come only
// from that setting.
TEST_F(AIClientAskTest, ConfigurationIsCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::function<void(TAIClient&)> setup;
        std::string question;
        int code;
        std::string error_start;
    };
    const Case cases[] = {
        {"no base url", [](TAIClient& c) { c.SetBaseURL(""); }, "P", AI_ERROR_CONFIG,
         "Brak aktywnej konfiguracji połączenia z serwerem dostawcy usług AI.\r\n"},
        {"no model", [](TAIClient& c) { c.SetModel(""); }, "P", AI_ERROR_CONFIG,
         "Nieprawidłowa konfiguracja - brak nazwy modelu! Skontaktuj się z administratorem systemu."},
        {"no key", [](TAIClient& c) { c.SetAPIKey(""); }, "P", AI_ERROR_CONFIG,
         "Nieprawidłowa konfiguracja - brak APIKey! Skontaktuj się z administratorem systemu."},
        {"empty question", [](TAIClient&) {}, "", AI_ERROR_CONFIG, "Pytanie nie moze byc puste."},
        {"input estimate over the limit", [](TAIClient& c) { c.SetMaxInputTokens(10); }, "P", AI_ERROR_TOKEN_LIMIT,
         "Szacowana liczba tokenow ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because a refusal before sending must add no row, unlike the
        // failures that come after a request.
        int ailog_before = CountRows("AILOG");
        auto client = MakeClient(AI_FORMAT_OPENAI);
        c.setup(*client);
        EXPECT_FALSE(client->Ask(c.question));
        EXPECT_EQ(c.code, client->ErrorCode());
        EXPECT_EQ(0u, client->Error().rfind(Utf8ToWin1250(c.error_start), 0)) << client->Error();
        EXPECT_EQ(ailog_before, CountRows("AILOG"));
        // No error line goes to the log file either. The refusal is visible to the caller only.
        EXPECT_EQ(std::string::npos, LogText().find("ERR  code="));
    }
    // The provider is never reset in this test, so one check after the loop covers all the cases.
    EXPECT_TRUE(provider_->Requests().empty());
}

TEST_F(AIClientAskTest, ConfigurationPermissionIsCheckedThroughTheProcedure) {
    // The row asks for right 77 in IDUPRAWNIENIA. The cases then differ only in who asks and
    // whether that operator holds the right.
    ExecSql(DB(),
            "INSERT INTO AIKONF (ID, APIKEY, BASEURL, MODEL, APIFORMAT, TIMEOUTSEC, IDUPRAWNIENIA, LOGAILOG) "
            "VALUES (9101, 'sk-perm', '" +
                provider_->Url("/v1/chat/completions") + "', 'm', 0, 5, 77, 1)");
    struct Case {
        const char* name;
        int operator_id;
        bool grant;
        int code;
        std::string error;
    };
    const Case cases[] = {
        {"no operator", -1, false, 12,
         "Wybrana konfiguracja AI wymaga uprawnienia operatora, a wywolanie nie ma ustawionego kontekstu operatora. "
         "Uruchom w kontekscie operatora, ktory posiada wymagane uprawnienie."},
        {"operator without the right", 9102, false, 12,
         "Nie posiadasz uprawnienia do korzystania z wybranej konfiguracji AI.\r\nSkontaktuj się z administratorem "
         "systemu."},
        {"operator with the right", 9103, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.grant)
            ExecSql(DB(), "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDOPERATORA, IDUPRAWNIENIA) VALUES (" +
                              std::to_string(c.operator_id) + ", 77)");
        provider_->Reset();
        provider_->Script("[" + OkTurn(OpenAIAnswer("ok", 1, 1)) + "]");
        // Built directly because the operator is given to the constructor. The fake waits must
        // then be installed by hand.
        TAIClient client(c.operator_id, clock_);
        UseFakeWaits(client);
        // Loading succeeds even without the right. The refusal comes only when the question is
        // asked.
        ASSERT_TRUE(client.ConfigFromDB(9101));
        EXPECT_EQ(c.code == 0, client.Ask("Pytanie"));
        EXPECT_EQ(c.code, client.ErrorCode());
        EXPECT_EQ(Utf8ToWin1250(c.error), client.Error());
        EXPECT_EQ(c.code == 0 ? 1u : 0u, provider_->Requests().size());
        if (c.operator_id > 0) {
            // The recorded arguments are the operator and the right, such as "9102|77". The newest
            // call belongs to this case.
            auto calls = ReadTestCalls(DB(), "SP_OPERATORMAUPRAWUZYTKOWNIKA");
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(std::to_string(c.operator_id) + "|77", calls.back().args);
        }
    }
}

// Produces one log with each kind of line in it: the opening block, setting changes, requests,
// responses and a retry. It then searches that log and the stored rows for both keys.
TEST_F(AIClientAskTest, DailyLogHasItsLineKindsAndNoKey) {
    // Three turns for two questions: the first is answered at once, the second meets a 503 and is
    // answered on its retry.
    provider_->Script("[" + OkTurn(GeminiAnswer("ok", 3, 4)) + R"(,{"status":503,"body":"busy"},)" +
                      OkTurn(GeminiAnswer("ok2", 3, 4)) + "]");
    auto client = MakeClient(AI_FORMAT_GEMINI, "GEMINI-SEKRET-123");
    // Clamped to 100, so the log shows the change from -1 to 100 and not the 150 passed in.
    client->SetParamTemperature(150);
    client->SetParamTemperature(150);  // the same clamped value logs nothing more
    client->SetAPIKey("GEMINI-SEKRET-456");
    ASSERT_TRUE(client->Ask("Pierwsze")) << client->Error();
    ASSERT_TRUE(client->Ask("Drugie")) << client->Error();
    // The date in the name is that of the fake clock, so the name is the same on any day the test
    // runs.
    std::string file = log_dir_ + "/2025-03-01 AIClient.log";
    ASSERT_EQ(Win1250ToUtf8(client->LogFileName()), file);
    std::string log = ReadFile(file);
    // The file starts with the UTF-8 byte order mark, directly followed by the first line's
    // marker.
    EXPECT_EQ(0u, log.rfind("\xEF\xBB\xBF== ", 0));
    // The preset's format change is logged after the opening block, which still shows the old one.
    EXPECT_NE(std::string::npos, log.find("  BEG\r\n{\r\n\t\"APIFormat\":0,\r\n\t\"BaseURL\":"));
    EXPECT_NE(std::string::npos, log.find("  CFG  APIFormat: \"0\" -> \"2\"\r\n"));
    EXPECT_NE(std::string::npos, log.find("\"APIKey\":\"***\""));
    EXPECT_NE(std::string::npos, log.find("  CFG  ParamTemperature: \"-1\" -> \"100\"\r\n"));
    // The first and the last occurrence are the same, so the line was written once although the
    // setter was called twice.
    EXPECT_EQ(log.find("CFG  ParamTemperature"), log.rfind("CFG  ParamTemperature"));
    // The change of key is recorded with both sides masked, so a reader sees that it changed but
    // neither value.
    EXPECT_NE(std::string::npos, log.find("  CFG  APIKey: \"***\" -> \"***\"\r\n"));
    EXPECT_NE(std::string::npos, log.find(":generateContent?key=***\r\n{"));
    EXPECT_NE(std::string::npos, log.find("  RSP  "));
    EXPECT_NE(std::string::npos, log.find("ms  in=3t  out=4t\r\n"));
    EXPECT_NE(std::string::npos, log.find("  RTY  HTTP 503  (backoff lokalny)  proba 1/3  czekam 1000ms\r\n"));
    for (const char* secret : {"GEMINI-SEKRET-123", "GEMINI-SEKRET-456"}) {
        EXPECT_EQ(std::string::npos, log.find(secret));
        for (const auto& row : QueryRows(DB(), "SELECT URL, REQUEST, RESPONSE, ERROR FROM AILOG"))
            for (const auto& [column, value] : row) EXPECT_EQ(std::string::npos, value.find(secret)) << column;
    }
    // The service itself got the key.
    auto requests = provider_->Requests();
    // Two answers and the 503 between them.
    ASSERT_EQ(3u, requests.size());
    // The key set last is the one sent, so the masking applies to the records and not to the
    // request.
    EXPECT_NE(std::string::npos, requests[0].path.find("key=GEMINI-SEKRET-456"));
}

// At this level a failing question must leave its error line and nothing about the request or the
// response, so neither REQ nor RSP may appear anywhere in the file.
TEST_F(AIClientAskTest, LevelOneWritesOnlyTheErrorLine) {
    provider_->Script(R"([{"status":500,"body":"x"}])");
    auto client = MakeClient(AI_FORMAT_OPENAI);
    client->SetLogLevel(AI_LOG_ERRORS);
    EXPECT_FALSE(client->Ask("Pytanie"));
    std::string log = ReadFile(Win1250ToUtf8(client->LogFileName()));
    EXPECT_NE(std::string::npos, log.find("  ERR  code=3  HTTP 500: x\r\n"));
    EXPECT_EQ(std::string::npos, log.find("REQ"));
    EXPECT_EQ(std::string::npos, log.find("RSP"));
}

}  // namespace
}  // namespace orvix::testing
