// The HTTP layer that the AI client, the AI network tools and the scripts share, against the run's
// HTTP peer: no text that becomes part of a header line may carry a line break.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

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

}  // namespace
