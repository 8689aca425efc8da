// The HTTP layer that the AI client, the AI network tools and the scripts share, against the run's
// HTTP peer: no text that becomes part of a header line may carry a line break or another control
// character, no header of the caller's may frame the message, and credentials stay with their
// origin across redirects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/net/Http.h"
#include "tests/support/PeerEnv.h"

using namespace orvix::net;

namespace {

std::string Get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    HttpResponse response;
    EXPECT_TRUE(HttpPerform(request, response)) << response.error_text;
    return response.body;
}

TEST(HttpPerform, ALineBreakInAnyHeaderTextRefusesTheRequestBeforeAnythingIsSent) {
    const std::string http = "http://127.0.0.1:" + orvix::test::PeerEnv("ORVIX_TEST_HTTP_PORT");
    struct Case {
        const char* name;
        std::function<void(HttpRequest&)> set;
        HttpLineBreak where;
        const char* detail;
    };
    const Case kCases[] = {
        {"a header's value, CR LF",
         [](HttpRequest& r) {
             r.headers.push_back({"X-A", "1\r\nX-B: 2"});
         },
         HttpLineBreak::kHeader, "X-A"},
        {"a header's value, LF alone",
         [](HttpRequest& r) {
             r.headers.push_back({"X-A", "1\nX-B: 2"});
         },
         HttpLineBreak::kHeader, "X-A"},
        {"a header's value, CR alone",
         [](HttpRequest& r) {
             r.headers.push_back({"X-A", "1\rX-B: 2"});
         },
         HttpLineBreak::kHeader, "X-A"},
        {"a header's name",
         [](HttpRequest& r) {
             r.headers.push_back({"X-B: 2\r\nX-A", "1"});
         },
         HttpLineBreak::kHeader, "X-B: 2"},
        {"a key kept from other origins",
         [](HttpRequest& r) {
             r.headers.push_back({"x-api-key", "k\r\n", true});
         },
         HttpLineBreak::kHeader, "x-api-key"},
        {"the user agent", [](HttpRequest& r) { r.user_agent = "A\r\nX-B: 2"; }, HttpLineBreak::kHeader, "User-Agent"},
        {"the codings offered", [](HttpRequest& r) { r.accept_encoding = "gzip\r\nX-B: 2"; }, HttpLineBreak::kHeader,
         "Accept-Encoding"},
        {"the user name",
         [](HttpRequest& r) {
             r.auth = HttpAuth::kOnChallenge;
             r.username = "jan\r\nX-B: 2";
         },
         HttpLineBreak::kUserName, "user name"},
        {"the password",
         [](HttpRequest& r) {
             r.auth = HttpAuth::kBasic;
             r.username = "jan";
             r.password = "tajne\n";
         },
         HttpLineBreak::kPassword, "password"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string key = "http-" + std::to_string(::getpid()) + "-" + std::to_string(&c - kCases);
        HttpRequest request;
        request.url = http + "/log/" + key + "/echo";
        request.method = "POST";
        request.body = "a=1";
        c.set(request);
        HttpResponse response;
        EXPECT_FALSE(HttpPerform(request, response));
        EXPECT_EQ(HttpFailure::kLineBreak, response.failure);
        EXPECT_EQ(c.where, response.line_break);
        EXPECT_EQ(c.detail, response.error_detail);
        EXPECT_EQ("Line break (CR or LF) in a request header", response.error_text);
        EXPECT_EQ(0, response.status);
        // A request of our own afterwards shows the log working: nothing of the refused one is in it.
        Get(http + "/log/" + key + "/echo/po");
        EXPECT_EQ("[\"GET /log/" + key + "/echo/po HTTP/1.1\"]", Get(http + "/logged/" + key));
    }
}

// NUL would cut a text where it stands (the rest never checked), VT, FF and the other control
// characters may not stand in a header line; a header that frames the message is libcurl's own.
// Each refuses the request before anything is sent.
TEST(HttpPerform, ControlCharactersAndFramingHeadersRefuseTheRequestBeforeAnythingIsSent) {
    const std::string http = "http://127.0.0.1:" + orvix::test::PeerEnv("ORVIX_TEST_HTTP_PORT");
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::function<void(HttpRequest&)> set;
        HttpFailure failure;
        HttpLineBreak where;
        const char* detail;
    };
    const auto header = [](std::string name, std::string value) {
        return [=](HttpRequest& r) { r.headers.push_back({name, value}); };
    };
    const Case kCases[] = {
        {"NUL in a value", header("Authorization", "Bearer a\0b"s), HttpFailure::kControlCharacter,
         HttpLineBreak::kHeader, "Authorization"},
        {"VT in a value", header("X-A", "1\vX-B: 2"), HttpFailure::kControlCharacter, HttpLineBreak::kHeader, "X-A"},
        {"FF in a value", header("X-A", "1\fX-B: 2"), HttpFailure::kControlCharacter, HttpLineBreak::kHeader, "X-A"},
        {"ESC in a value", header("X-A", "1\x1b"), HttpFailure::kControlCharacter, HttpLineBreak::kHeader, "X-A"},
        {"DEL in a value", header("X-A", "1\x7f"), HttpFailure::kControlCharacter, HttpLineBreak::kHeader, "X-A"},
        {"NUL in a name", header("X-A\0X-B"s, "1"), HttpFailure::kControlCharacter, HttpLineBreak::kHeader, "X-A"},
        {"NUL in the user agent", [](HttpRequest& r) { r.user_agent = "A\0B"s; }, HttpFailure::kControlCharacter,
         HttpLineBreak::kHeader, "User-Agent"},
        {"NUL in the user name",
         [](HttpRequest& r) {
             r.auth = HttpAuth::kBasic;
             r.username = "jan\0x"s;
         },
         HttpFailure::kControlCharacter, HttpLineBreak::kUserName, "user name"},
        {"NUL in the password",
         [](HttpRequest& r) {
             r.auth = HttpAuth::kBasic;
             r.username = "jan";
             r.password = "a\0b"s;
         },
         HttpFailure::kControlCharacter, HttpLineBreak::kPassword, "password"},
        {"a length of the caller's", header("Content-Length", "3"), HttpFailure::kFramingHeader, HttpLineBreak::kNone,
         "Content-Length"},
        {"a length in lower case", header(" content-length", "0"), HttpFailure::kFramingHeader, HttpLineBreak::kNone,
         "content-length"},
        {"a transfer coding", header("Transfer-Encoding", "chunked"), HttpFailure::kFramingHeader, HttpLineBreak::kNone,
         "Transfer-Encoding"},
        {"a host", header("HOST", "example.org"), HttpFailure::kFramingHeader, HttpLineBreak::kNone, "HOST"},
        {"a host emptied", header("Host", ""), HttpFailure::kFramingHeader, HttpLineBreak::kNone, "Host"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string key = "http-ctl-" + std::to_string(::getpid()) + "-" + std::to_string(&c - kCases);
        HttpRequest request;
        request.url = http + "/log/" + key + "/echo";
        request.method = "POST";
        // A body that reads as a request of its own, should a length of the caller's cut it off.
        request.body = "GET /log/" + key + "/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
        c.set(request);
        HttpResponse response;
        EXPECT_FALSE(HttpPerform(request, response));
        EXPECT_EQ(c.failure, response.failure);
        EXPECT_EQ(c.where, response.line_break);
        EXPECT_EQ(c.detail, response.error_detail);
        EXPECT_EQ(0, response.status);
        Get(http + "/log/" + key + "/echo/po");
        EXPECT_EQ("[\"GET /log/" + key + "/echo/po HTTP/1.1\"]", Get(http + "/logged/" + key));
    }
    // An address with a NUL: libcurl would take what stands before it for the whole address.
    const std::string key = "http-nul-" + std::to_string(::getpid());
    HttpRequest request;
    request.url = http + "/log/" + key + "/echo\0/../../etc"s;
    HttpResponse response;
    EXPECT_FALSE(HttpPerform(request, response));
    EXPECT_EQ(HttpFailure::kTransport, response.failure);
    EXPECT_EQ("URL using bad/illegal format or missing URL", response.error_text);
    Get(http + "/log/" + key + "/echo/po");
    EXPECT_EQ("[\"GET /log/" + key + "/echo/po HTTP/1.1\"]", Get(http + "/logged/" + key));
}

// Authorization, Proxy-Authorization and Cookie set by the caller go with each redirect on the first
// request's origin and with none that leaves it (another host, another scheme or port); a header
// flagged as a credential the same; other headers go everywhere.
TEST(HttpPerform, CredentialHeadersStayWithTheirOrigin) {
    const std::string port = orvix::test::PeerEnv("ORVIX_TEST_HTTP_PORT");
    const std::string http = "http://127.0.0.1:" + port;
    struct Case {
        const char* name;
        std::string to;
        bool kept;
    };
    const Case kCases[] = {
        {"the same origin", "/echo", true},
        {"the same origin written whole", http + "/echo", true},
        {"another host", "http://localhost:" + port + "/echo", false},
        {"another scheme and port", "https://127.0.0.1:" + orvix::test::PeerEnv("ORVIX_TEST_HTTPS_PORT") + "/echo",
         false},
    };
    // As the peer shows them: each name as it was written.
    const char* const kCredentials[] = {R"(["Authorization", "Bearer tajny"])",
                                        R"(["proxy-authorization", "Basic eDp5"])", R"(["Cookie", "sesja=1"])",
                                        R"(["X-Api-Key", "klucz"])"};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = http + "/redirect/302?to=" + c.to;
        request.max_redirects = 3;
        request.ca_file = orvix::test::PeerEnv("ORVIX_TEST_HTTP_CA");
        request.headers = {{"Authorization", "Bearer tajny"},
                           {"proxy-authorization", "Basic eDp5"},
                           {"Cookie", "sesja=1"},
                           {"X-Api-Key", "klucz", true},
                           {"X-Zwykly", "1"}};
        HttpResponse response;
        ASSERT_TRUE(HttpPerform(request, response)) << response.error_text << " " << response.error_detail;
        ASSERT_EQ(200, response.status) << response.body;
        for (const std::string credential : kCredentials)
            EXPECT_EQ(c.kept, response.body.find(credential) != std::string::npos)
                << credential << " in " << response.body;
        EXPECT_NE(std::string::npos, response.body.find(R"(["X-Zwykly", "1"])")) << response.body;
    }
}

}  // namespace
