// The mail, HTTP and network functions of the library and the script REST client, called from
// scripts through the dispatcher over a real printout engine and an embedded database, against
// the run's HTTP(S) and SMTP peers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/net/Http.h"
#include "platform/process/ChildProcess.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Win1250.h"
#include "scriptlib/http/ScriptHttp.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "service/helpers/WebCodecs.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::printouts;
namespace fs = std::filesystem;
using orvix::test::PeerEnv;

namespace {

using NetCase = orvix::printouts::test::LibraryCase;

// Every test hands script text to Run, or a table of such scripts to Check, and compares what
// WriteLn printed with the expected text. The scripts reach the peers through addresses and
// credentials from the environment, and the HTTP settings are shared state outside the fixture:
// SetUp sets them, some tests replace them in their body, and TearDown puts the defaults back.
class NetFunctionsTest : public orvix::printouts::test::ScriptedLibrary {
protected:
    // These declarations serve the scripts of every test here, so bodies use s, e, r, h and the
    // rest without declaring them. By habit e receives the error text, s the answer, r a
    // TRESTClient and h a THTTPS.
    NetFunctionsTest()
        : ScriptedLibrary("var s, t, e: String; b: Boolean; i, n: Integer; r: TRESTClient; h: THTTPS;") {}
    // The base goes first, then the settings. Only the CA file is given; the members left out of
    // the braces keep their own defaults, among them the silence limit of 300000 ms.
    void SetUp() override {
        ScriptedLibrary::SetUp();
        SetScriptHttpSettings({PeerEnv("ORVIX_TEST_HTTP_CA")});
    }
    // Restores default settings whatever a test put in their place, so a small body limit or a
    // one-second silence limit cannot reach the next test.
    void TearDown() override {
        SetScriptHttpSettings({});
        ScriptedLibrary::TearDown();
    }
    // Makes a script string literal. An apostrophe inside is not doubled, so the text passed must
    // hold none: it would end the literal early and change the script.
    static std::string Q(const std::string& text) { return "'" + text + "'"; }

    // A key of its own for the peer's request log (/log/KEY/...).
    static std::string LogKey(const std::string& tag) {
        // The process id keeps parallel or repeated runs against one peer apart, and the counter
        // keeps the calls within a process apart. In process 4711 the first call with "wolno"
        // gives "wolno-4711-1".
        static int counter = 0;
        return tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
    // The request lines the peer recorded under the key, as its JSON list.
    std::string Logged(const std::string& key) {
        // The question goes to /logged/KEY while the recorded requests go to /log/KEY/..., so
        // asking does not add to the list it reads. A key without requests answers "[]".
        net::HttpRequest request;
        request.url = http_ + "/logged/" + key;
        net::HttpResponse response;
        // ASSERT cannot stand in a function that returns a value. After a failure the body
        // returned may be empty, which differs from "[]", so a caller waiting for the first logged
        // request stops waiting with the test already marked as failed.
        EXPECT_TRUE(net::HttpPerform(request, response)) << response.error_text;
        return response.body;
    }
    // THTTPS set up with the run's client certificate.
    std::string HttpsSetup() {
        // A script fragment, not a call: it ends with a semicolon and a blank so that the caller
        // can append its own statements. It leaves the created object in h, and the caller's
        // script frees it.
        return "h := THTTPS.Create; h.Setup(" + Q(PeerEnv("ORVIX_TEST_HTTP_CA")) + ", " +
               Q(PeerEnv("ORVIX_TEST_HTTPS_CLIENT_CERT")) + ", " + Q(PeerEnv("ORVIX_TEST_HTTPS_CLIENT_KEY")) + ", " +
               Q(PeerEnv("ORVIX_TEST_HTTPS_CLIENT_KEY_PASSWORD")) + "); ";
    }

    // The numeric address matters: the redirect test uses "localhost" on the same port as another
    // host, which holds only while this one says 127.0.0.1.
    std::string http_ = "http://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTP_PORT");
    std::string https_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_PORT");
    // The certificate of this server comes from a CA outside the run's CA file, so a call here
    // fails until the settings name that other CA.
    std::string rogue_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_ROGUE_PORT");
    // The THTTPS cases call this port, since HttpsSetup gives the object a client certificate with
    // its key and password.
    std::string client_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_CLIENT_PORT");
};

// Each case checks both outputs of a call, the returned body and the error text in e. Success
// leaves e empty; a refused or failed call returns an empty body and puts the reason in e.
TEST_F(NetFunctionsTest, HttpGetAndPostAgainstThePeer) {
    const std::string user = PeerEnv("ORVIX_TEST_HTTP_USER"), password = PeerEnv("ORVIX_TEST_HTTP_PASSWORD");
    const NetCase kCases[] = {
        {"a body byte for byte", "s := HTTPGet(" + Q(http_ + "/bytes/1024") + ", e); WriteLn(Length(s), ' [', e, ']');",
         "1024 []\n"},
        {"bytes of UTF-8 kept as they came",
         "s := HTTPGet(" + Q(http_ + "/utf8") + ", e); WriteLn(Length(s), ' ', Ord(s[1]), ' ', Ord(s[2]));",
         "2 197 130\n"},
        {"user agent, accept and custom lines; a line without a colon dropped",
         "s := HTTPGet(" + Q(http_ + "/echo") +
             ", e, '', '', 'X-Jeden: 1'#13#10'Zle'#13#10'X-Dwa:  dwa  '); "
             "WriteLn(Pos('[\"User-Agent\", \"Orvix CRM Support System\"]', s) > 0, ' ', "
             "Pos('[\"Accept\", \"text/html, */*\"]', s) > 0, ' ', Pos('[\"X-Jeden\", \"1\"]', s) > 0, ' ', "
             "Pos('[\"X-Dwa\", \"dwa\"]', s) > 0, ' ', Pos('Zle', s) > 0);",
         "TRUE TRUE TRUE TRUE FALSE\n"},
        {"basic on challenge",
         "s := HTTPGet(" + Q(http_ + "/auth") + ", e, " + Q(user) + ", " + Q(password) +
             "); WriteLn(Pos('\"path\": \"/auth\"', s) > 0, ' [', e, ']');",
         "TRUE []\n"},
        {"digest on challenge",
         "s := HTTPGet(" + Q(http_ + "/digest") + ", e, " + Q(user) + ", " + Q(password) +
             "); WriteLn(Pos('\"path\": \"/digest\"', s) > 0, ' [', e, ']');",
         "TRUE []\n"},
        {"wrong password",
         "s := HTTPGet(" + Q(http_ + "/digest") + ", e, " + Q(user) + ", 'nie'); WriteLn('[', s, '] ', e);",
         "[] HTTP/1.1 401 Unauthorized\n"},
        {"redirects followed",
         "s := HTTPGet(" + Q(http_ + "/redirect/302?to=/echo/po") +
             ", e); WriteLn(Pos('\"path\": \"/echo/po\"', s) > 0);",
         "TRUE\n"},
        {"404 gives no body and the status line",
         "s := HTTPGet(" + Q(http_ + "/status/404") + ", e); WriteLn('[', s, '] ', e);", "[] HTTP/1.1 404 Not Found\n"},
        {"HTTPS in capitals goes over TLS",
         "s := HTTPGet(" + Q("HTTPS://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_PORT") + "/utf8") +
             ", e, '', '', '', 5); WriteLn(Length(s), ' [', e, ']');",
         "2 []\n"},
        {"a certificate of an unknown CA is refused",
         "s := HTTPGet(" + Q(rogue_ + "/utf8") + ", e); WriteLn('[', s, '] ', Pos('certificate', e) > 0);",
         "[] TRUE\n"},
        {"no other scheme", "s := HTTPGet('file:///etc/passwd', e); WriteLn('[', s, '] ', e <> '');", "[] TRUE\n"},
        {"a form post",
         "s := HTTPPost(" + Q(http_ + "/form") + ", 'a=1&b=' + HTTPEncode('zażółć x'), e); WriteLn(s, ' [', e, ']');",
         "{\"contentType\": \"application/x-www-form-urlencoded\", \"fields\": [[\"a\", \"1\"], [\"b\", "
         "\"za\\u00bf\\u00f3\\u00b3\\u00e6 x\"]]} []\n"},
        {"a post redirected by 303 becomes a GET",
         "s := HTTPPost(" + Q(http_ + "/redirect/303?to=/echo") +
             ", 'x=1', e); WriteLn(Pos('\"method\": \"GET\"', s) > 0);",
         "TRUE\n"},
    };
    Check(kCases);

    // The peer answers HTTP/1.1 status lines: the server's own words, whatever they are.
    EXPECT_EQ("[] TRUE\n",
              Run("s := HTTPGet('http://127.0.0.1:1/', e); WriteLn('[', s, '] ', Pos('connect', LowerCase(e)) > 0);"));
    // The CA file that names the rogue CA lets its server through.
    SetScriptHttpSettings({std::string(std::getenv("ORVIX_PEERS_DIR")) + "/http/rogue-ca/ca.pem"});
    // The same address was refused in the table above. Only the settings have changed since, which
    // shows that a call made after SetScriptHttpSettings uses the new CA file.
    EXPECT_EQ("2 []\n", Run("s := HTTPGet(" + Q(rogue_ + "/utf8") + ", e); WriteLn(Length(s), ' [', e, ']');"));
}

// The script runs in a second thread because the call blocks: the peer holds /stall without an
// answer, and this thread has to be free to raise the stop flag. The script itself is not broken
// off; it goes on after HTTPGet and prints the error it received.
TEST_F(NetFunctionsTest, AStopRequestEndsAStalledCall) {
    // Both flags are written by one thread and read by the other, hence the atomics. They live on
    // this stack frame, so the runner must be joined before the frame ends.
    std::atomic<bool> stop{false}, started{false};
    std::string out;
    std::thread runner([&] {
        // Registered from inside the runner, the thread whose call is to be stopped, and before
        // started is set, so the flag is already in place when the main thread raises it. It is
        // taken back before the thread ends, so no pointer to this local stays registered.
        SetThreadStopFlag(&stop);
        started = true;
        out = Run("s := HTTPGet(" + Q(http_ + "/stall") + ", e); WriteLn('[', s, '] ', e);");
        SetThreadStopFlag(nullptr);
    });
    // This only shows that the runner is about to call Run. The stop may come before the
    // connection or during the wait for an answer, and the expected text is the same for both.
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return started.load(); }));
    stop = true;
    // The join also orders the memory: out is a plain string written by the runner, and it may be
    // read only after this point.
    runner.join();
    EXPECT_EQ("[] Operation was aborted by an application callback\n", out);
}

// A stop request (the task's stop or its time limit) ends a transfer that trickles on, whichever
// function or class runs it; the request has reached the peer before the stop comes.
TEST_F(NetFunctionsTest, AStopRequestEndsATransferThatTrickles) {
    // Both download cases write here, and after each case the file must be missing or empty.
    const std::string file = (dir_.path / "wolno.txt").string();
    // The address cannot be written into the table because it contains a log key made anew for
    // each case; the loop puts it in place of the marker.
    struct Case {
        const char* name;
        std::string body;  // %URL% the trickling address
        std::string expected;
    };
    // libcurl's own text for a transfer ended by its progress callback. UrlDownloadToFile gives
    // the script no error text, so its case can check only the FALSE.
    const std::string aborted = "Operation was aborted by an application callback";
    const Case kCases[] = {
        {"HTTPGet", "s := HTTPGet('%URL%', e); WriteLn('[', s, '] ', e);", "[] " + aborted + "\n"},
        {"TRESTClient.GET",
         "r := TRESTClient.Create; WriteLn(r.GET('%URL%'), ' [', r.Response, '] ', r.Error); r.Free;",
         "FALSE [] " + aborted + "\n"},
        {"UrlDownloadToFile", "WriteLn(UrlDownloadToFile('%URL%', " + Q(file) + "));", "FALSE\n"},
        {"THTTPS.GetToFile", HttpsSetup() + "WriteLn(h.GetToFile('%URL%', " + Q(file) + "), ' ', h.ErrorMsg); h.Free;",
         "FALSE " + aborted + "\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The peer records a request under the key in its path and then serves the rest of the
        // path, here /trickle/600. With a new key per case, an entry in the log can only come from
        // this case's request.
        const std::string key = LogKey("wolno");
        // Ten minutes of body: only the stop can end it within the test's time.
        const std::string base = std::string(c.name) == "THTTPS.GetToFile" ? client_ : http_;
        std::string body = c.body;
        // Replaces the one marker of the script; 5 is the length of "%URL%". A script without the
        // marker would make find return npos, and replace would then throw std::out_of_range.
        body.replace(body.find("%URL%"), 5, base + "/log/" + key + "/trickle/600");
        // A new flag for every case: one left raised by the case before would stop this transfer
        // before it reached the peer.
        std::atomic<bool> stop{false};
        std::string out;
        std::thread runner([&] {
            SetThreadStopFlag(&stop);
            out = Run(body);
            SetThreadStopFlag(nullptr);
        });
        // Waits until the peer has logged the request, so the stop meets a transfer in progress.
        // This is an EXPECT because the lines below must run even after a failure: leaving the
        // scope with the thread still joinable would end the whole process through std::terminate.
        EXPECT_TRUE(orvix::testing::WaitUntil([&] { return Logged(key) != "[]"; }));
        stop = true;
        runner.join();
        EXPECT_EQ(c.expected, out);
        // Nothing of the cut body is kept as a document.
        EXPECT_TRUE(!fs::exists(file) || fs::file_size(file) == 0);
    }
}

// No header text of a script can end its line: a CR or LF in any of them refuses the request
// before anything is sent (the peer logs none of it, nor a second request smuggled behind), and
// the script gets False with the reason. Custom header lines are lines by definition: each is
// one header, never a second request.
TEST_F(NetFunctionsTest, HeaderTextsWithALineBreakAreRefusedBeforeAnythingIsSent) {
    // A real account name is needed for the password cases, so that the password is the only bad
    // value in them.
    const std::string user = PeerEnv("ORVIX_TEST_HTTP_USER");
    // The common end of the refusals. The header cases put the quoted header name in front of it,
    // the user and password cases the Polish words for those two.
    const std::string tail = " zawiera znak końca wiersza (CR lub LF); żądania nie wysłano.";
    // For "Accept" this gives: Nagłówek żądania "Accept" zawiera znak końca wiersza, followed by
    // the rest of the common text.
    auto header = [&](const char* name) { return std::string("Nagłówek żądania \"") + name + "\"" + tail; };
    // The markers are filled in by the loop below, since they contain the log key of the case. One
    // script may hold several kinds of them.
    struct Case {
        const char* name;
        // %URL% the logged echo address, %DIGEST% the logged address that asks for digest
        // authentication (whose answer carries the user name), %SMUGGLE% a value that carries a second
        // request, %LINES% custom header lines that do
        std::string body;
        std::string expected;  // what the script writes
        bool sent;             // the attempt's one request reached the peer
    };
    // The header named in the error is the one sent, not the property set: CharSet is joined to
    // the content type, so a bad one is reported as Content-Type. A line break in an address gives
    // libcurl's text for a malformed URL instead of the Polish one. The two kinds of custom header
    // cases are the ones that must succeed, with X-A and X-B next to each other in the echo.
    const Case kCases[] = {
        {"TRESTClient.Agent", "r := TRESTClient.Create; r.Agent := %SMUGGLE%; WriteLn(r.GET('%URL%'), ' ', r.Error);",
         "FALSE " + header("User-Agent") + "\n", false},
        {"TRESTClient.ContentType",
         "r := TRESTClient.Create; r.ContentType := %SMUGGLE%; WriteLn(r.POST('%URL%'), ' ', r.Error);",
         "FALSE " + header("Content-Type") + "\n", false},
        {"TRESTClient.CharSet",
         "r := TRESTClient.Create; r.ContentType := 'text/plain'; r.CharSet := %SMUGGLE%; "
         "WriteLn(r.PUT('%URL%'), ' ', r.Error);",
         "FALSE " + header("Content-Type") + "\n", false},
        {"TRESTClient.Accept", "r := TRESTClient.Create; r.Accept := %SMUGGLE%; WriteLn(r.GET('%URL%'), ' ', r.Error);",
         "FALSE " + header("Accept") + "\n", false},
        {"TRESTClient.AcceptCharSet",
         "r := TRESTClient.Create; r.AcceptCharSet := %SMUGGLE%; WriteLn(r.DELETE('%URL%'), ' ', r.Error);",
         "FALSE " + header("Accept-Charset") + "\n", false},
        {"TRESTClient.User", "r := TRESTClient.Create; r.User := %SMUGGLE%; WriteLn(r.GET('%DIGEST%'), ' ', r.Error);",
         "FALSE Nazwa użytkownika" + tail + "\n", false},
        {"TRESTClient.Pass",
         "r := TRESTClient.Create; r.User := " + Q(user) +
             "; r.Pass := %SMUGGLE%; WriteLn(r.GET('%URL%'), ' ', r.Error);",
         "FALSE Hasło" + tail + "\n", false},
        {"TRESTClient path", "r := TRESTClient.Create; WriteLn(r.GET('%URL%'#13#10'X-A: 1'), ' ', r.Error);",
         "FALSE URL using bad/illegal format or missing URL\n", false},
        {"TRESTClient.CustomHeaders: one header a line",
         "r := TRESTClient.Create; r.CustomHeaders := %LINES%; WriteLn(r.GET('%URL%'), ' [', r.Error, '] ', "
         "Pos('[\"X-A\", \"1\"], [\"X-B\", \"2\"]', r.Response) > 0);",
         "TRUE [] TRUE\n", true},
        {"HTTPGet aUser", "s := HTTPGet('%DIGEST%', e, %SMUGGLE%); WriteLn('[', s, '] ', e);",
         "[] Nazwa użytkownika" + tail + "\n", false},
        {"HTTPGet aPass", "s := HTTPGet('%URL%', e, " + Q(user) + ", %SMUGGLE%); WriteLn('[', s, '] ', e);",
         "[] Hasło" + tail + "\n", false},
        {"HTTPGet aURL", "s := HTTPGet('%URL%'#13#10'X-A: 1', e); WriteLn('[', s, '] ', e);",
         "[] URL using bad/illegal format or missing URL\n", false},
        {"HTTPGet aCustomHeaders: one header a line",
         "s := HTTPGet('%URL%', e, '', '', %LINES%); WriteLn(Pos('[\"X-A\", \"1\"], [\"X-B\", \"2\"]', s) > 0, "
         "' [', e, ']');",
         "TRUE []\n", true},
        {"HTTPPost aUser", "s := HTTPPost('%DIGEST%', 'a=1', e, %SMUGGLE%); WriteLn('[', s, '] ', e);",
         "[] Nazwa użytkownika" + tail + "\n", false},
        {"HTTPPost aPass", "s := HTTPPost('%URL%', 'a=1', e, " + Q(user) + ", %SMUGGLE%); WriteLn('[', s, '] ', e);",
         "[] Hasło" + tail + "\n", false},
        {"HTTPPost aCustomHeaders: one header a line",
         "s := HTTPPost('%URL%', 'a=1', e, '', '', %LINES%); WriteLn(Pos('[\"X-A\", \"1\"], [\"X-B\", \"2\"]', "
         "s) > 0, ' ', Pos('\"body\": \"a=1\"', s) > 0, ' [', e, ']');",
         "TRUE TRUE []\n", true},
        {"UrlDownloadToFile aSource",
         "WriteLn(UrlDownloadToFile('%URL%'#13#10'X-A: 1', " + Q((dir_.path / "x.txt").string()) + "));", "FALSE\n",
         false},
        {"THTTPS.Get aURL", HttpsSetup() + "WriteLn(h.Get('%URL%'#13#10'X-A: 1', s), ' ', h.ErrorMsg); h.Free;",
         "FALSE URL using bad/illegal format or missing URL\n", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case reads a log of its own, so the comparison at the end can be exact and does
        // not depend on the order of the cases.
        const std::string key = LogKey("naglowek");
        const std::string url = http_ + "/log/" + key + "/echo";
        // A script expression, not the raw bytes: the #13#10 parts become line ends when the
        // script runs. If the value were sent as it is, "A" would end its header, the blank line
        // would end the request, and the peer would read and log a GET of /smuggled. The open
        // X-Reszta header at the end would take up whatever the client writes after the value.
        const std::string smuggle =
            "'A'#13#10'Content-Length: 0'#13#10#13#10'GET /log/" + key + "/smuggled HTTP/1.1'#13#10'X-Reszta: '";
        // Lines a second request would need, between two custom headers.
        const std::string lines = "'X-A: 1'#13#10'GET /log/" + key + "/smuggled HTTP/1.1'#13#10#13#10'X-B: 2'";
        std::string body = c.body;
        // Replaces until no marker is left. The loop ends because the new text never contains the
        // marker, and the number given to replace is the marker's length, so the two must be
        // changed together.
        for (size_t at; (at = body.find("%URL%")) != std::string::npos;) body.replace(at, 5, url);
        for (size_t at; (at = body.find("%DIGEST%")) != std::string::npos;)
            body.replace(at, 8, http_ + "/log/" + key + "/digest");
        for (size_t at; (at = body.find("%SMUGGLE%")) != std::string::npos;) body.replace(at, 9, smuggle);
        // The text put in has four lines: X-A, a request line, a blank one and X-B. Neither of the
        // middle two has a colon, so both are dropped, and the echo shows only X-A and X-B as
        // headers of a single request.
        for (size_t at; (at = body.find("%LINES%")) != std::string::npos;) body.replace(at, 7, lines);
        EXPECT_EQ(c.expected, Run(body));
        // A request of our own afterwards shows the log working: what came before it is the attempt's.
        net::HttpRequest probe;
        // Sent through net::HttpPerform directly, so it does not depend on the script functions
        // under test. The path ends in /echo/po, which tells it apart from the attempt's /echo.
        probe.url = http_ + "/log/" + key + "/echo/po";
        net::HttpResponse answer;
        ASSERT_TRUE(net::HttpPerform(probe, answer)) << answer.error_text;
        // The log is a JSON list of strings, so the quotes belong to the expected text.
        const std::string after = "\"GET /log/" + key + "/echo/po HTTP/1.1\"";
        std::string expected_log = "[" + after + "]";
        // The method is read from the case name: a name that starts with HTTPPost expects POST,
        // any other GET. A new case with sent set to true has to follow that naming, or the
        // expected log will be wrong.
        if (c.sent) {
            const std::string method = std::string(c.name).rfind("HTTPPost", 0) == 0 ? "POST" : "GET";
            expected_log = "[\"" + method + " /log/" + key + "/echo HTTP/1.1\", " + after + "]";
        }
        // The whole list is compared, not searched, so one extra line fails the case: a smuggled
        // request, a repeated one, or a first try sent before the refusal.
        EXPECT_EQ(expected_log, Logged(key));
    }
}

// NUL, VT, FF and the other control characters in any text of a request, a header name that is no
// HTTP token, and a header that frames the message (which would let a body pass as a second
// request), refuse the request before anything is sent: the peer logs nothing of it.
TEST_F(NetFunctionsTest, ControlCharactersAndFramingHeadersAreRefusedBeforeAnythingIsSent) {
    const std::string user = PeerEnv("ORVIX_TEST_HTTP_USER");
    // A different text from the one for line ends, so the cases also check which of the two rules
    // refused the request.
    const std::string control = " zawiera znak sterujący (NUL, VT, FF lub inny); żądania nie wysłano.";
    // Names the header whose value holds the character. In 'X-A: 1'#11'X-B: 2' the VT does not end
    // a line, so all of it is the value of X-A and the error names X-A alone.
    auto header = [&](const char* name) { return std::string("Nagłówek żądania \"") + name + "\"" + control; };
    // For Host, Content-Length and Transfer-Encoding the value does not matter. They are refused
    // by name, because the HTTP client works them out itself.
    auto framing = [](const char* name) {
        return std::string("Nagłówka żądania \"") + name +
               "\" nie można podać: wyznacza go sam klient HTTP; żądania nie wysłano.";
    };
    // NUL gets its own ending here, unlike CR and LF in an address. In a C string the text would
    // stop at the NUL, and '%URL%/NUL'#0'/../../etc' would be requested as a shorter address than
    // the script gave.
    const std::string nul_url = "URL using bad/illegal format or missing URL: NUL in the address";
    // This refusal is about the name of a header, not its value. 'X Forwarded' fails on the blank,
    // 'X(B)' on the brackets and 'Żółw' on letters outside ASCII.
    auto name = [](const char* name) {
        return std::string("Nazwa nagłówka żądania \"") + name +
               "\" zawiera znak niedozwolony w nazwie nagłówka HTTP (dozwolone: litery, cyfry i "
               "!#$%&'*+-.^_`|~); żądania nie wysłano.";
    };
    // %URL% the logged echo address; %BODY% a body that reads as a second request of its own
    const NetCase kCases[] = {
        {"HTTPGet aURL with NUL", "s := HTTPGet('%URL%/NUL'#0'/../../etc', e); WriteLn('[', s, '] ', e);",
         "[] " + nul_url + "\n"},
        {"HTTPGet aCustomHeaders with VT",
         "s := HTTPGet('%URL%', e, '', '', 'X-A: 1'#11'X-B: 2'); WriteLn('[', s, '] ', e);",
         "[] " + header("X-A") + "\n"},
        {"HTTPGet aCustomHeaders with NUL",
         "s := HTTPGet('%URL%', e, '', '', 'Authorization: Bearer a'#0'b'); WriteLn('[', s, '] ', e);",
         "[] " + header("Authorization") + "\n"},
        {"HTTPGet aPass with NUL", "s := HTTPGet('%URL%', e, " + Q(user) + ", 'a'#0'b'); WriteLn('[', s, '] ', e);",
         "[] Hasło" + control + "\n"},
        {"HTTPGet aCustomHeaders with Host",
         "s := HTTPGet('%URL%', e, '', '', 'Host: example.org'); WriteLn('[', s, '] ', e);",
         "[] " + framing("Host") + "\n"},
        {"HTTPPost aCustomHeaders with FF",
         "s := HTTPPost('%URL%', 'a=1', e, '', '', 'X-A: 1'#12'X-B: 2'); WriteLn('[', s, '] ', e);",
         "[] " + header("X-A") + "\n"},
        {"HTTPPost aCustomHeaders with Content-Length",
         "s := HTTPPost('%URL%', %BODY%, e, '', '', 'Content-Length: 0'); WriteLn('[', s, '] ', e);",
         "[] " + framing("Content-Length") + "\n"},
        {"TRESTClient.CustomHeaders with Transfer-Encoding",
         "r := TRESTClient.Create; r.Request := %BODY%; r.CustomHeaders := 'Transfer-Encoding: chunked'; "
         "WriteLn(r.POST('%URL%'), ' ', r.Error); r.Free;",
         "FALSE " + framing("Transfer-Encoding") + "\n"},
        {"TRESTClient.Agent with NUL",
         "r := TRESTClient.Create; r.Agent := 'A'#0'B'; WriteLn(r.GET('%URL%'), ' ', r.Error); r.Free;",
         "FALSE " + header("User-Agent") + "\n"},
        {"TRESTClient path with NUL",
         "r := TRESTClient.Create; WriteLn(r.GET('%URL%'#0'/../x'), ' ', r.Error); r.Free;", "FALSE " + nul_url + "\n"},
        // A header's name must be an HTTP token: a blank or a bracket in it would make another line.
        {"HTTPGet aCustomHeaders with a blank in a name",
         "s := HTTPGet('%URL%', e, '', '', 'X Forwarded: 1'); WriteLn('[', s, '] ', e);",
         "[] " + name("X Forwarded") + "\n"},
        {"HTTPPost aCustomHeaders with a bracket in a name",
         "s := HTTPPost('%URL%', 'a=1', e, '', '', 'X-A: 1'#13#10'X(B): 2'); WriteLn('[', s, '] ', e);",
         "[] " + name("X(B)") + "\n"},
        {"TRESTClient.CustomHeaders with a letter outside ASCII in a name",
         "r := TRESTClient.Create; r.CustomHeaders := 'Żółw: 1'; WriteLn(r.GET('%URL%'), ' ', r.Error); r.Free;",
         "FALSE " + name("Żółw") + "\n"},
        {"UrlDownloadToFile aSource with NUL",
         "WriteLn(UrlDownloadToFile('%URL%'#0'/../x', " + Q((dir_.path / "x.txt").string()) + "));", "FALSE\n"},
    };
    for (const NetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // As in the test above, a key per case makes the log hold this case's requests and nothing
        // else.
        const std::string key = LogKey("sterujacy");
        std::string body = c.body;
        for (size_t at; (at = body.find("%URL%")) != std::string::npos;)
            body.replace(at, 5, http_ + "/log/" + key + "/echo");
        // The body is a complete GET of its own, ending with a blank line. If the script's
        // Content-Length: 0 were sent, the peer would take the request as ended after the headers
        // and read these bytes as the next request, which would appear in the log as /smuggled.
        for (size_t at; (at = body.find("%BODY%")) != std::string::npos;)
            body.replace(at, 6, "'GET /log/" + key + "/smuggled HTTP/1.1'#13#10'Host: x'#13#10#13#10");
        EXPECT_EQ(c.expected, Run(body));
        // No attempt in this table may reach the peer, so the probe's line has to be the only one.
        // It also proves that the log was working, which an empty list could not.
        net::HttpRequest probe;
        probe.url = http_ + "/log/" + key + "/echo/po";
        net::HttpResponse answer;
        ASSERT_TRUE(net::HttpPerform(probe, answer)) << answer.error_text;
        EXPECT_EQ("[\"GET /log/" + key + "/echo/po HTTP/1.1\"]", Logged(key));
    }
    // The download refused for the NUL must not create its target either. This is stricter than
    // the trickling test, where an empty file may remain.
    EXPECT_FALSE(fs::exists(dir_.path / "x.txt"));
}

// A script's own Authorization and Cookie header lines go with redirects on the origin they were
// given for, never to another host, scheme or port a redirect names; the other lines go along.
TEST_F(NetFunctionsTest, CredentialHeaderLinesStayWithTheirOrigin) {
    // Two lines that carry credentials and one that does not. The plain one must arrive in every
    // case, which shows that the client drops chosen lines and not the whole set.
    const std::string lines = "'Authorization: Bearer tajny'#13#10'Cookie: sesja=1'#13#10'X-Zwykly: 1'";
    // Prints four answers about the echoed request: Authorization arrived, Cookie arrived, the
    // plain line arrived, and the path is the redirect's target. The last one gives the others
    // their meaning, since a redirect that was not followed would also show no credentials.
    const std::string shown =
        "WriteLn(Pos('[\"Authorization\", \"Bearer tajny\"]', %S%) > 0, ' ', Pos('[\"Cookie\", \"sesja=1\"]', %S%) > "
        "0, "
        "' ', Pos('[\"X-Zwykly\", \"1\"]', %S%) > 0, ' ', Pos('\"path\": \"/echo/po\"', %S%) > 0);";
    // Puts in the expression that holds the echo, s for the functions and r.Response for the
    // class.
    auto show = [&](const std::string& text) {
        std::string out = shown;
        for (size_t at; (at = out.find("%S%")) != std::string::npos;) out.replace(at, 3, text);
        return out;
    };
    // The same peer and port as http_, reached by name instead of by number. Only the host text
    // differs, and that alone must count as another origin.
    const std::string other_host = "http://localhost:" + PeerEnv("ORVIX_TEST_HTTP_PORT") + "/echo/po";
    const std::string other_scheme = "https://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTPS_PORT") + "/echo/po";
    // The same origin keeps all three lines and gives four times TRUE; another origin gives FALSE
    // FALSE TRUE TRUE. The codes 307 and 308 are there because they repeat the method and body at
    // the new address, so the rule is also checked for POST and PUT.
    const NetCase kCases[] = {
        {"HTTPGet, the same origin",
         "s := HTTPGet(" + Q(http_ + "/redirect/302?to=/echo/po") + ", e, '', '', " + lines + "); " + show("s"),
         "TRUE TRUE TRUE TRUE\n"},
        {"HTTPGet, another host",
         "s := HTTPGet(" + Q(http_ + "/redirect/302?to=" + other_host) + ", e, '', '', " + lines + "); " + show("s"),
         "FALSE FALSE TRUE TRUE\n"},
        {"HTTPGet, another scheme and port",
         "s := HTTPGet(" + Q(http_ + "/redirect/301?to=" + other_scheme) + ", e, '', '', " + lines + "); " + show("s"),
         "FALSE FALSE TRUE TRUE\n"},
        {"HTTPPost, another host by 307",
         "s := HTTPPost(" + Q(http_ + "/redirect/307?to=" + other_host) + ", 'a=1', e, '', '', " + lines + "); " +
             show("s"),
         "FALSE FALSE TRUE TRUE\n"},
        {"TRESTClient.CustomHeaders, the same origin",
         "r := TRESTClient.Create; r.Host := " + Q(http_) + "; r.CustomHeaders := " + lines +
             "; r.GET('/redirect/302?to=/echo/po'); " + show("r.Response") + " r.Free;",
         "TRUE TRUE TRUE TRUE\n"},
        {"TRESTClient.CustomHeaders, another host",
         "r := TRESTClient.Create; r.Host := " + Q(http_) + "; r.CustomHeaders := " + lines +
             "; r.GET('/redirect/302?to=" + other_host + "'); " + show("r.Response") + " r.Free;",
         "FALSE FALSE TRUE TRUE\n"},
        {"TRESTClient.CustomHeaders, another scheme and port by 308",
         "r := TRESTClient.Create; r.Host := " + Q(http_) + "; r.CustomHeaders := " + lines +
             "; r.Request := 'x'; r.PUT('/redirect/308?to=" + other_scheme + "'); " + show("r.Response") + " r.Free;",
         "FALSE FALSE TRUE TRUE\n"},
    };
    Check(kCases);
}

// The [SCRIPT] limit on a body kept in memory ends a larger answer, announced or not, with its
// error and keeps none of it; a body written to a file as it comes is not bounded by it.
TEST_F(NetFunctionsTest, ABodyOverTheLimitEndsItsRequest) {
    // The settings are replaced as a whole, so the CA file has to be given again for the HTTPS
    // cases. The limit of 65536 bytes is small enough to test both of its sides cheaply.
    SetScriptHttpSettings({PeerEnv("ORVIX_TEST_HTTP_CA"), 65536});
    // The number in the text is the limit in force, so it has to match the one set above.
    const std::string over =
        "Odpowiedź serwera HTTP przekracza limit 65536 bajtów ([SCRIPT] HTTP_BODY_LIMIT); pobieranie przerwano.";
    // Both download cases write to this file. Their sizes differ by one byte, 1000000 and 1000001,
    // so what the first left behind cannot pass for the result of the second.
    const std::string file = (dir_.path / "duzy.bin").string();
    // The limit is inclusive: 65536 bytes pass and 65537 fail. With ?chunked=1 no length is
    // announced, so the excess shows only while the bytes are counted. /announce/N sends headers
    // and then nothing, so those cases end quickly only if the announced length is checked.
    // ResponseCode stays 200 in the refused cases, because the headers had already come.
    const NetCase kCases[] = {
        {"at the limit", "s := HTTPGet(" + Q(http_ + "/bytes/65536") + ", e); WriteLn(Length(s), ' [', e, ']');",
         "65536 []\n"},
        {"at the limit, no length announced",
         "s := HTTPGet(" + Q(http_ + "/bytes/65536?chunked=1") + ", e); WriteLn(Length(s), ' [', e, ']');",
         "65536 []\n"},
        {"one byte over, announced", "s := HTTPGet(" + Q(http_ + "/bytes/65537") + ", e); WriteLn(Length(s), ' ', e);",
         "0 " + over + "\n"},
        // Refused when the headers come, not after a wait for the body that never comes.
        {"over, announced, nothing sent",
         "s := HTTPGet(" + Q(http_ + "/announce/65537") + ", e); WriteLn(Length(s), ' ', e);", "0 " + over + "\n"},
        {"TRESTClient, over, announced, nothing sent",
         "r := TRESTClient.Create; WriteLn(r.GET(" + Q(http_ + "/announce/300000000") +
             "), ' ', r.ResponseCode, ' [', r.Response, '] ', r.Error); r.Free;",
         "FALSE 200 [] " + over + "\n"},
        {"over, found while it comes",
         "s := HTTPGet(" + Q(http_ + "/bytes/1000000?chunked=1") + ", e); WriteLn(Length(s), ' ', e);",
         "0 " + over + "\n"},
        {"HTTPPost", "s := HTTPPost(" + Q(http_ + "/bytes/65537") + ", 'a=1', e); WriteLn(Length(s), ' ', e);",
         "0 " + over + "\n"},
        {"TRESTClient",
         "r := TRESTClient.Create; WriteLn(r.GET(" + Q(http_ + "/bytes/65537?chunked=1") +
             "), ' ', r.ResponseCode, ' [', r.Response, '] ', r.Error); r.Free;",
         "FALSE 200 [] " + over + "\n"},
        {"THTTPS.Get",
         HttpsSetup() + "WriteLn(h.Get(" + Q(client_ + "/bytes/65537") + ", s), ' [', s, '] ', h.ErrorMsg); h.Free;",
         "FALSE [] " + over + "\n"},
        {"UrlDownloadToFile writes all of it",
         "WriteLn(UrlDownloadToFile(" + Q(http_ + "/bytes/1000000") + ", " + Q(file) + "), ' ', RozmiarPliku(" +
             Q(file) + "));",
         "TRUE 1000000\n"},
        {"THTTPS.GetToFile writes all of it",
         HttpsSetup() + "WriteLn(h.GetToFile(" + Q(client_ + "/bytes/1000001?chunked=1") + ", " + Q(file) +
             "), ' ', RozmiarPliku(" + Q(file) + ")); h.Free;",
         "TRUE 1000001\n"},
    };
    Check(kCases);
}

// A server that falls silent ends the call at [SCRIPT] HTTP_SILENCE_LIMIT with libcurl's time-out
// text, before the headers or in the middle of the body; a time-out the script set itself wins.
TEST_F(NetFunctionsTest, AServerThatFallsSilentEndsTheCallAtTheSilenceLimit) {
    // One second instead of the default five minutes keeps the test short. The members are given
    // by position, so the default body limit has to be written out to reach the third one.
    SetScriptHttpSettings({PeerEnv("ORVIX_TEST_HTTP_CA"), kDefaultScriptHttpBodyLimit, 1000});
    // /stall never answers, while /announce/10 sends its headers and none of the ten bytes, so
    // both kinds of silence are covered. UrlDownloadToFile has no error text to give, only FALSE.
    const NetCase kCases[] = {
        {"no answer", "s := HTTPGet(" + Q(http_ + "/stall") + ", e); WriteLn('[', s, '] ', e);",
         "[] Timeout was reached\n"},
        {"headers, then no body", "s := HTTPGet(" + Q(http_ + "/announce/10") + ", e); WriteLn('[', s, '] ', e);",
         "[] Timeout was reached\n"},
        {"HTTPPost", "s := HTTPPost(" + Q(http_ + "/stall") + ", 'a=1', e); WriteLn('[', s, '] ', e);",
         "[] Timeout was reached\n"},
        {"TRESTClient", "r := TRESTClient.Create; WriteLn(r.GET(" + Q(http_ + "/stall") + "), ' ', r.Error); r.Free;",
         "FALSE Timeout was reached\n"},
        {"UrlDownloadToFile",
         "WriteLn(UrlDownloadToFile(" + Q(http_ + "/stall") + ", " + Q((dir_.path / "cisza.txt").string()) + "));",
         "FALSE\n"},
    };
    Check(kCases);
    // The default is minutes, not none.
    EXPECT_EQ(300000, ScriptHttpSettings{}.silence_ms);
}

// A large answer costs the process its own size once when it is kept (received straight into its
// buffer when its length is announced, else in pieces joined once, and handed to the script without
// a copy), and next to nothing when it goes to a file.
TEST_F(NetFunctionsTest, ALargeBodyIsHeldOnceOrNotAtAll) {
    // A buffer grown by doubling as the body comes would have held its first 31 MiB twice over on
    // the way to 33.
    constexpr size_t kBody = 33u << 20;
    // 33 MiB is 34603008 bytes. The number goes into the address and is also the length the
    // scripts must print, which proves that the whole body came. The default body limit in force
    // here has to lie above it.
    const std::string size = std::to_string(kBody);
    const std::string file = (dir_.path / "duzy.bin").string();
    // Unlike the plain cases, each one also carries a memory bound.
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
        size_t most;  // bytes the process may take above its start
    };
    // The kept answers may take a quarter more than their size, 43253760 bytes or 41.25 MiB. A
    // second copy of the body would need 66 MiB and fail. The downloads get 8 MiB whatever the
    // size of the body, so they fail if the body is collected in memory before it is written.
    const Case kCases[] = {
        {"HTTPGet", "s := HTTPGet(" + Q(http_ + "/bytes/" + size) + ", e); WriteLn(Length(s), ' [', e, ']');",
         size + " []\n", kBody + kBody / 4},
        {"TRESTClient.GET",
         "r := TRESTClient.Create; WriteLn(r.GET(" + Q(http_ + "/bytes/" + size) + "), ' ', r.ResponseCode); r.Free;",
         "TRUE 200\n", kBody + kBody / 4},
        {"HTTPGet, no length announced",
         "s := HTTPGet(" + Q(http_ + "/bytes/" + size + "?chunked=1") + ", e); WriteLn(Length(s), ' [', e, ']');",
         size + " []\n", kBody + kBody / 4},
        {"UrlDownloadToFile", "WriteLn(UrlDownloadToFile(" + Q(http_ + "/bytes/" + size) + ", " + Q(file) + "));",
         "TRUE\n", 8u << 20},
        {"THTTPS.GetToFile",
         HttpsSetup() + "WriteLn(h.GetToFile(" + Q(client_ + "/bytes/" + size) + ", " + Q(file) + ")); h.Free;",
         "TRUE\n", 8u << 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before Run, so that the growth is measured from the state
        // just before this script.
        orvix::testing::PeakMemory peak;
        // The output is checked before the memory, because a transfer that failed early would keep
        // well within the bound.
        EXPECT_EQ(c.expected, Run(c.body));
        EXPECT_LT(peak.Bytes(), c.most);
    }
}

TEST_F(NetFunctionsTest, Encoders) {
    // The functions use different rules. URLEncode escapes the reserved characters and leaves the
    // blank and ą alone; HTTPEncode writes a blank as + and ż as its Windows-1250 byte BF;
    // URLEncodeParams writes ż in UTF-8 as C5 BC. HTTPDecode turns + into a blank, %% into %, %41
    // into A, and %c5%BF into the two bytes that Windows-1250 shows as Ĺż. An expected text
    // starting with "RUN: " means that the script raised an exception.
    const NetCase kCases[] = {
        {"reserved characters", "WriteLn(URLEncode('a b%!*''();:@&=+$,/?#[]ą'));",
         "a b%25%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5Dą\n"},
        {"blank text", "WriteLn('[', URLEncode(''), '][', HTTPEncode(''), '][', URLEncodeParams(''), ']');",
         "[][][]\n"},
        {"HTTPEncode keeps its set", "WriteLn(HTTPEncode('Az09!$''()*-.@_ ~/ż'));", "Az09!$'()*-.@_+%7E%2F%BF\n"},
        {"URLEncodeParams in UTF-8", "WriteLn(URLEncodeParams('żółw a+b'));", "%C5%BC%C3%B3%C5%82w+a%2Bb\n"},
        {"HTTPDecode", "WriteLn(HTTPDecode('a+b%%%41%c5%BF'));", "a b%AĹż\n"},
        {"bad digits raise", "WriteLn(HTTPDecode('%4G'));", "RUN: '$4G' is not a valid integer value"},
        {"a cut escape raises", "WriteLn(HTTPDecode('ab%4'));",
         "RUN: Error decoding URL style (%XX) encoded string at position 3"},
        {"addresses", "WriteLn(EmailIsValid('jan@example.com'), ' ', EmailIsValid(''), ' ', EmailIsValid('jan@'));",
         "TRUE FALSE FALSE\n"},
    };
    Check(kCases);
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 50; ++round) {
        // Lengths from 0 to 63, so the empty text can come up as well.
        std::string bytes(static_cast<size_t>(random() % 64), '\0');
        // Any byte may occur, including NUL, % and +, the last two being characters with a meaning
        // of their own to HTTPDecode.
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        // The C++ functions are called directly, without a script, because random bytes could not
        // be written as a script literal. Decoding must give back exactly the bytes that were
        // encoded.
        EXPECT_EQ(bytes, HTTPDecode(HTTPEncode(bytes)));
    }
}

TEST_F(NetFunctionsTest, DownloadsAndPing) {
    const fs::path target = dir_.path / "pobrane.txt";
    // A directory with something in it stands where the download wants its file. It cannot be
    // removed like a file, so the function has to report FALSE and leave it in place.
    const fs::path busy = dir_.path / "zajety";
    fs::create_directories(busy / "w srodku");
    // In the first ping case n starts as 7, so the 0 printed afterwards must have been written by
    // the call. The 404 case has a target name of its own, which lets the check below tell "not
    // written" from "written by another case".
    const NetCase kCases[] = {
        {"200 writes the body",
         "WriteLn(UrlDownloadToFile(" + Q(http_ + "/bytes/5") + ", " + Q(target.string()) + "));", "TRUE\n"},
        {"404 writes nothing",
         "WriteLn(UrlDownloadToFile(" + Q(http_ + "/status/404") + ", " + Q(target.string() + "2") + "));", "FALSE\n"},
        {"a target that cannot be deleted",
         "WriteLn(UrlDownloadToFile(" + Q(http_ + "/bytes/5") + ", " + Q(busy.string()) + "));", "FALSE\n"},
        {"ping with time-out 0", "n := 7; WriteLn(Ping('127.0.0.1', n, 0), ' ', n);", "4 0\n"},
        {"ping of a blank host", "WriteLn(Ping(' ', n));", "4\n"},
        {"PingOn of this machine", "WriteLn(PingOn('127.0.0.1'));", "TRUE\n"},
    };
    Check(kCases);
    // /bytes/N answers with N times the letter x, so five bytes read "xxxxx".
    EXPECT_EQ("xxxxx", orvix::test::ReadFile(target));
    EXPECT_FALSE(fs::exists(target.string() + "2"));
    // Nothing is left beside the targets.
    int entries = 0;
    // Counts only the top level: the downloaded file and the directory, not the one inside it. A
    // temporary file left by a download, finished or failed, would make it three.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path)) ++entries;
    EXPECT_EQ(2, entries);
}

TEST_F(NetFunctionsTest, RestClient) {
    const fs::path body_file = dir_.path / "body.bin";
    orvix::test::WriteFile(body_file, std::string("z pliku\0!", 9));
    // The first case tries to save here before any request was made and must get FALSE; a later
    // case saves a real answer to the same path.
    const std::string saved = (dir_.path / "odp.txt").string();
    // Host and path are joined without any repair, so a host ending in a slash gives the target
    // //echo/a. The TLS index accepts 5 and ignores 7 and -1, keeping the value it had. On a 404
    // the method returns False but Response keeps the error page, unlike HTTPGet, which then
    // returns an empty text. A failed connection clears what the last request left: Response is
    // empty and ResponseCode 0.
    const NetCase kCases[] = {
        {"start values and ignored TLS indexes",
         "r := TRESTClient.Create; WriteLn(r.SSLVersion, '[', r.Error, '][', r.Response, '][', r.Request, ']'); "
         "r.SSLVersion := 7; r.SSLVersion := -1; WriteLn(r.SSLVersion); r.SSLVersion := 5; WriteLn(r.SSLVersion); "
         "WriteLn(r.SaveResponseToFile(" +
             Q(saved) + ")); r.Free;",
         "1[][][]\n1\n5\nFALSE\n"},
        {"host and path joined as they stand",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; WriteLn(r.GET('/echo/a'), ' ', Pos('\"path\": \"/echo/a\"', r.Response) > 0); "
             "r.Host := " +
             Q(http_ + "/") +
             "; WriteLn(r.GET('/echo/a'), ' ', r.ResponseCode, ' ', Pos('\"target\": \"//echo/a\"', r.Response) > 0); "
             "r.Free;",
         "TRUE TRUE\nTRUE 200 TRUE\n"},
        {"404 with its page",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; WriteLn(r.GET('/status/404'), ' ', r.ResponseCode, ' ', r.Error, ' ', r.Response); r.Free;",
         "FALSE 404 HTTP/1.1 404 Not Found <html>error page</html>\n"},
        {"POST without a body sends none",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; WriteLn(r.POST('/echo'), ' ', Pos('\"body\": \"\"', r.Response) > 0); r.Free;",
         "TRUE TRUE\n"},
        {"POST with type, charset, accept and agent",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; r.Request := 'abc'; r.ContentType := 'text/plain'; r.CharSet := 'utf-8'; "
             "r.Accept := 'application/json'; r.AcceptCharSet := 'utf-8'; r.Agent := 'Skrypt'; r.CustomHeaders := "
             "'X-A: 1'#13#10'Zle'; "
             "WriteLn(r.POST('/echo'), ' ', Pos('\"body\": \"abc\"', r.Response) > 0, ' ', Pos('[\"Content-Type\", "
             "\"text/plain; charset=utf-8\"]', r.Response) > 0, ' ', "
             "Pos('[\"Accept\", \"application/json\"]', r.Response) > 0, ' ', Pos('[\"Accept-Charset\", \"utf-8\"]', "
             "r.Response) > 0, ' ', "
             "Pos('[\"User-Agent\", \"Skrypt\"]', r.Response) > 0, ' ', Pos('[\"X-A\", \"1\"]', r.Response) > 0, ' ', "
             "Pos('Zle', r.Response) > 0, ' ', r.Request); r.Free;",
         "TRUE TRUE TRUE TRUE TRUE TRUE TRUE FALSE abc\n"},
        {"an empty Accept is sent empty",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; WriteLn(r.GET('/echo'), ' ', Pos('[\"Accept\", \"\"]', r.Response) > 0, ' ', "
             "Pos('*/*', r.Response) > 0); r.Free;",
         "TRUE TRUE FALSE\n"},
        {"PUT from a file, DELETE with its body",
         "r := TRESTClient.Create; r.Host := " + Q(http_) + "; WriteLn(r.LoadRequestFromFile(" + Q(body_file.string()) +
             "), ' ', Length(r.Request)); "
             "WriteLn(r.PUT('/echo'), ' ', Pos('\"method\": \"PUT\"', r.Response) > 0, ' ', Pos('\"body\": \"z "
             "pliku\\u0000!\"', r.Response) > 0); "
             "WriteLn(r.DELETE('/echo'), ' ', r.ResponseCode, ' ', Pos('\"method\": \"DELETE\"', r.Response) > 0); "
             "WriteLn(r.DELETE('/status/404'), ' ', r.Response); r.Free;",
         "TRUE 9\nTRUE TRUE TRUE\nTRUE 200 TRUE\nFALSE <html>error page</html>\n"},
        {"the second request never shows the first one's body",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; r.GET('/bytes/3'); WriteLn(r.Response); "
             "r.Host := 'http://127.0.0.1:1'; WriteLn(r.GET('/bytes/3'), ' [', r.Response, '] ', r.ResponseCode); "
             "r.Free;",
         "xxx\nFALSE [] 0\n"},
        {"a missing file keeps the request",
         "r := TRESTClient.Create; r.Request := 'stare'; WriteLn(r.LoadRequestFromFile(" +
             Q((dir_.path / "brak").string()) + "), ' ', r.Request, ' [', r.Error, ']'); r.Free;",
         "FALSE stare []\n"},
        {"raw response headers and the status line",
         "r := TRESTClient.Create; r.Host := " + Q(http_) +
             "; r.GET('/bytes/3'); WriteLn(r.ResponseText); "
             "WriteLn(Pos('Content-Type: text/plain'#13#10, r.ResponseHeaders) > 0, ' ', Pos('Content-Length: "
             "3'#13#10, r.ResponseHeaders) > 0); "
             "WriteLn(r.SaveResponseToFile(" +
             Q(saved) + ")); r.Free;",
         "HTTP/1.1 200 OK\nTRUE TRUE\nTRUE\n"},
        {"digest on challenge",
         "r := TRESTClient.Create; r.Host := " + Q(http_) + "; r.User := " + Q(PeerEnv("ORVIX_TEST_HTTP_USER")) +
             "; r.Pass := " + Q(PeerEnv("ORVIX_TEST_HTTP_PASSWORD")) +
             "; "
             "WriteLn(r.GET('/digest'), ' ', r.ResponseCode); r.Free;",
         "TRUE 200\n"},
        {"a refused port",
         "r := TRESTClient.Create; WriteLn(r.GET('http://127.0.0.1:1/'), ' ', r.Error <> ''); r.Free;", "FALSE TRUE\n"},
    };
    Check(kCases);
    // Only the case that fetched /bytes/3 could have saved this, so the file holds the body alone,
    // without headers or the status line.
    EXPECT_EQ("xxx", orvix::test::ReadFile(saved));
}

TEST_F(NetFunctionsTest, RestClientKeepsCookiesPerObjectAndRefusesReadOnlyWrites) {
    // Three steps in one script. The first object receives a cookie and must send it back with its
    // next request. A second object, created after the first is freed, must not know it, and
    // neither must a plain HTTPGet, which would show a cookie store shared by the whole process.
    const std::string body = "r := TRESTClient.Create; r.Host := " + Q(http_) +
                             "; r.GET('/cookie/set?smak=czekolada'); r.GET('/echo'); "
                             "WriteLn(Pos('[\"Cookie\", \"smak=czekolada\"]', r.Response) > 0); r.Free; "
                             "r := TRESTClient.Create; r.Host := " +
                             Q(http_) +
                             "; r.GET('/echo'); WriteLn(Pos('Cookie', r.Response) > 0); r.Free;"
                             "s := HTTPGet(" +
                             Q(http_ + "/echo") + ", e); WriteLn(Pos('Cookie', s) > 0);";
    EXPECT_EQ("TRUE\nFALSE\nFALSE\n", Run(body));
    // These properties report the result of a request. Assigning one has to fail when the script
    // is compiled, so the script does not run at all and needs no Free.
    for (const char* property : {"Error", "ResponseCode", "ResponseText", "ResponseHeaders", "Response"}) {
        SCOPED_TRACE(property);
        const std::string out = Run(std::string("r := TRESTClient.Create; r.") + property + " := 1;");
        // Position 0 means that the output begins with the compiler's mark. An error raised while
        // running would begin with "RUN: " and fail here.
        EXPECT_EQ(0u, out.find("COMPILE: ")) << out;
    }
}

}  // namespace

namespace {

namespace mail_fs = std::filesystem;

// A recipient of its own per case, so each finds its own messages in the SMTP peer's spool.
std::string Recipient(const std::string& tag) {
    static int counter = 0;
    return tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "@odbiorca.example.com";
}

// The spool has one folder per recipient, with the message as .eml and its envelope as .json. A
// folder that does not exist sets ec and gives an empty list instead of an exception, which is
// what the checks for "nothing sent" rely on. The order of the files is unspecified, so callers
// first check that there is exactly one.
std::vector<mail_fs::path> Stored(const std::string& recipient, const char* extension = ".eml") {
    std::vector<mail_fs::path> found;
    std::error_code ec;
    for (const auto& entry :
         mail_fs::directory_iterator(mail_fs::path(PeerEnv("ORVIX_TEST_SMTP_SPOOL")) / recipient, ec))
        if (entry.path().extension() == extension) found.push_back(entry.path());
    return found;
}

// Python's email package's view of a stored message.
std::string Parsed(const mail_fs::path& message) {
    // A parser independent of the library reads the message, so an encoding mistake in the sender
    // cannot be cancelled out by the same mistake in the reader. The checks look for its "H name:
    // value" lines, where the values are already decoded.
    auto child = ChildProcess::Spawn(
        {"/usr/bin/python3", orvix::test::SourceDir() + "/tests/mail/mime_oracle.py", message.string()});
    // The wait has a limit, so a hanging interpreter fails the test instead of blocking it. The
    // output is taken only after the wait.
    EXPECT_TRUE(child->Wait(orvix::testing::kWaitMs));
    return child->TakeOutput();
}

// The mailboxes of a task module, as the script task hands them to its engine: each kind gives
// the peer's account under an address that names the kind; operator 9 has none.
class PeerMailboxes : public IEngineOwner {
public:
    void SkrzynkaDomyslna(int op, TPocztaKonfRecord& box) override { Fill(op, "domyslna", box); }
    void SkrzynkaSMS(int op, TPocztaKonfRecord& box) override { Fill(op, "sms", box); }
    void SkrzynkaFaks(int op, TPocztaKonfRecord& box) override { Fill(op, "faks", box); }
    // The requested address replaces the one Fill made, while the display name stays "Skrzynka
    // adres". The From line therefore shows both that this method was called and which address it
    // was given.
    void SkrzynkaPoAdresie(int op, const AnsiString& address, TPocztaKonfRecord& box) override {
        Fill(op, "adres", box);
        box.EMAIL = address;
    }

private:
    // All kinds use the same server and account and differ only in the sender. The From line of
    // the delivered message thus tells which method the library called.
    static void Fill(int op, const std::string& kind, TPocztaKonfRecord& box) {
        // The exception has to come back to the script as FALSE with this text in e, and must not
        // end the script.
        if (op == 9) throw Exception("Operator nie ma skrzynki");
        box.SMTP = PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_PORT");
        box.LOGINSMTP = PeerEnv("ORVIX_TEST_SMTP_USER");
        box.PASWDSMTP = PeerEnv("ORVIX_TEST_SMTP_PASSWORD");
        box.EMAIL = kind + "@nadawca.example.com";
        box.EMAILNADAWCA = "Skrzynka " + kind;
    }
};

TEST_F(NetFunctionsTest, MailThroughTheOperatorsMailboxAGivenServerAndTheSystemAccount) {
    PeerMailboxes mailboxes;
    // The module gets a plain pointer to a local object, so it is taken back at the end of the
    // test, before that object is destroyed.
    dm_->SetOwner(&mailboxes);
    const std::string smtp = PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_PORT");
    const std::string user = PeerEnv("ORVIX_TEST_SMTP_USER"), password = PeerEnv("ORVIX_TEST_SMTP_PASSWORD");
    // A letter outside ASCII in the file name checks how the name is encoded in the attachment's
    // header.
    const fs::path attachment = dir_.path / "zał.txt";
    orvix::test::WriteFile(attachment, "treść");

    // kind and from are the last two arguments of WyslijEmail3, and sender is the From line they
    // should lead to.
    struct Mailbox {
        const char* name;
        int kind;
        const char* from;
        std::string sender;
    };
    // Kind 2 with an empty address takes the default mailbox, and the same kind with an address
    // looks the mailbox up by it. Kind 3 takes the fax mailbox even when an address is given, so
    // that address must not appear in the result.
    const Mailbox kMailboxes[] = {
        {"default", 2, "", "Skrzynka domyslna <domyslna@nadawca.example.com>"},
        {"SMS", 5, "", "Skrzynka sms <sms@nadawca.example.com>"},
        {"fax: the kind wins over the address", 3, "inny@nadawca.example.com",
         "Skrzynka faks <faks@nadawca.example.com>"},
        {"by address", 2, "inny@nadawca.example.com", "Skrzynka adres <inny@nadawca.example.com>"},
    };
    for (const Mailbox& m : kMailboxes) {
        SCOPED_TRACE(m.name);
        const std::string to = Recipient("op");
        EXPECT_EQ("TRUE []\n", Run("b := WyslijEmail3(1, 'Jan Nowak', " + Q(to) + ", 'Zażółć', 'Treść', '', e, " +
                                   std::to_string(m.kind) + ", " + Q(m.from) + "); WriteLn(b, ' [', e, ']');"));
        auto stored = Stored(to);
        // An ASSERT, because the next line reads the first element. It also catches a message that
        // was delivered twice.
        ASSERT_EQ(1u, stored.size());
        const std::string parsed = Parsed(stored[0]);
        EXPECT_NE(std::string::npos, parsed.find("H from: " + m.sender)) << parsed;
        EXPECT_NE(std::string::npos, parsed.find("H subject: Zażółć")) << parsed;
    }
    // Operator 9 is the one for whom PeerMailboxes throws. The call leaves out the kind and the
    // address, so this also goes through their default values.
    EXPECT_EQ("FALSE Operator nie ma skrzynki\n",
              Run("b := WyslijEmail3(9, 'Jan', " + Q(Recipient("brak")) + ", 'a', 'b', '', e); WriteLn(b, ' ', e);"));

    // A given server, with an attachment; a refused login names neither the password nor hides the step.
    const std::string to4 = Recipient("serwer");
    // Here the server, the login and the sender all come from the script, so the mailboxes of the
    // owner play no part in the result.
    EXPECT_EQ("TRUE []\n", Run("b := WyslijEmail4(" + Q(smtp) + ", " + Q(user) + ", " + Q(password) +
                               ", 'Biuro', 'biuro@nadawca.example.com', 0, 'Jan', " + Q(to4) + ", 'Temat', 'Treść', " +
                               Q(attachment.string()) + ", e); WriteLn(b, ' [', e, ']');"));
    ASSERT_EQ(1u, Stored(to4).size());
    const std::string parsed4 = Parsed(Stored(to4)[0]);
    EXPECT_NE(std::string::npos, parsed4.find("H from: Biuro <biuro@nadawca.example.com>")) << parsed4;
    EXPECT_NE(std::string::npos, parsed4.find("filename=zał.txt")) << parsed4;
    const std::string refused = Run("b := WyslijEmail4(" + Q(smtp) + ", " + Q(user) +
                                    ", 'zle-haslo-123', 'Biuro', 'biuro@nadawca.example.com', 0, 'Jan', " +
                                    Q(Recipient("odmowa")) + ", 'T', 'T', '', e); WriteLn(b, ' ', e);");
    // The text must begin with the result and a code in brackets, so only the start is compared;
    // what follows depends on the server's words.
    EXPECT_EQ(0u, refused.find("FALSE (23) ")) << refused;
    // The error has more than one line, and the line end has to reach the script unchanged.
    EXPECT_NE(std::string::npos, refused.find("\r\n")) << refused;
    EXPECT_EQ(std::string::npos, refused.find("zle-haslo-123")) << refused;

    // A missing file: its text, nothing sent.
    const std::string missing_to = Recipient("brakpliku");
    // The text names the path as the script gave it. The login is empty here, yet the error is
    // about the file and not about the server.
    EXPECT_EQ("FALSE Błąd wysyłki: plik załącznika (\"/nie/ma/pliku.txt\") nie istnieje.\n",
              Run("b := WyslijEmail4(" + Q(smtp) + ", '', '', 'B', 'b@nadawca.example.com', 0, 'Jan', " +
                  Q(missing_to) + ", 'T', 'T', '/nie/ma/pliku.txt', e); WriteLn(b, ' ', e);"));
    // Pictures are given as name=path, here "logo" and its file. The error names only the path,
    // and it has its own wording, different from the one for attachments.
    EXPECT_EQ(
        "FALSE Błąd wysyłki: plik graficzny (\"/nie/ma/obraz.png\") nie istnieje.\n",
        Run("b := WyslijEmail4(" + Q(smtp) + ", '', '', 'B', 'b@nadawca.example.com', 0, 'Jan', " + Q(missing_to) +
            ", 'T', 'T', '', e, False, 0, '<p>x</p>', 'utf-8', 'logo=/nie/ma/obraz.png'); WriteLn(b, ' ', e);"));
    // One recipient serves both failed calls, so this single check covers them. It would also find
    // a message that was sent without its attachment or picture.
    EXPECT_TRUE(Stored(missing_to).empty());

    // The desktop's two send nothing and leave the error text alone.
    EXPECT_EQ("FALSE FALSE bez zmian\n", Run("e := 'bez zmian'; WriteLn(WyslijEmail('Jan', " + Q(Recipient("gui")) +
                                             ", 'T', 'T', False, 0), ' ', "
                                             "WyslijEmail2('Jan', " +
                                             Q(Recipient("gui")) + ", 'T', 'T', '', e), ' ', e);"));
    // The mailboxes object ends with this function while the module lives on in the fixture, so
    // its pointer must not remain there.
    dm_->SetOwner(nullptr);
}

TEST_F(NetFunctionsTest, MailToSeveralThroughTheSystemAccount) {
    // Writes one parameter row with -1 for both the operator and the third column. The value is
    // placed in the SQL text as it is, so it must not contain an apostrophe.
    auto param = [&](const char* name, const std::string& value) {
        orvix::testing::ExecSql(DB(), std::string("INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) "
                                                  "VALUES ('") +
                                          name + "', -1, -1, '" + value + "')");
    };
    param("C_KNF_SMTP_HOST", PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_PORT"));
    param("C_KNF_SMTP_USER", PeerEnv("ORVIX_TEST_SMTP_USER"));
    param("C_KNF_SMTP_PASS", PeerEnv("ORVIX_TEST_SMTP_PASSWORD"));
    param("C_KNF_SMTP_SENDER", "System CRM");
    param("C_KNF_SMTP_MAIL", "crm@nadawca.example.com");
    // The objects are released in the order of their dependence. A TWydrukiDM is built over
    // *params_, so the old one has to be gone before params_ is replaced, and the library goes
    // before both.
    library_.reset();
    dm_.reset();
    // The existing parameters object was made before the rows above were inserted. The new one is
    // bound to the database only now, when the system account is already in it.
    params_ = std::make_unique<TParametry>(ParametryDefinitions());
    params_->BindService(DB(), 0);
    dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
    // The engine itself is kept, so what it holds from the earlier library is cleared before the
    // library is set up on it again.
    engine_.Clear();
    library_ = ScriptHost(engine_);

    // Two direct recipients, one for copy and one for blind copy, each with an address of its own,
    // so each can be searched for separately in the message and the envelope.
    const std::string a = Recipient("do"), b = Recipient("do"), cc = Recipient("dw"), bcc = Recipient("udw");
    // Names and addresses are two lists paired by position. The comma inside the quotes does not
    // separate: "Nowak, Jan" is one name and belongs to the first address, Anna to the second.
    // Splitting at every comma would give three names for two addresses.
    EXPECT_EQ("TRUE []\n", Run("b := WyslijEmail5('\"Nowak, Jan\",Anna', " + Q(a + "," + b) +
                               ", 'T', 'Treść', '', e, "
                               "'Piotr', " +
                               Q(cc) + ", " + Q(bcc) + "); WriteLn(b, ' [', e, ']');"));
    ASSERT_EQ(1u, Stored(a).size());
    const std::string parsed = Parsed(Stored(a)[0]);
    EXPECT_NE(std::string::npos, parsed.find("H from: System CRM <crm@nadawca.example.com>")) << parsed;
    // The name with the comma must keep its quotes in the header too, otherwise a reader would see
    // an extra recipient.
    EXPECT_NE(std::string::npos, parsed.find("H to: \"Nowak, Jan\" <" + a + ">, Anna <" + b + ">")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("H cc: Piotr <" + cc + ">")) << parsed;
    // The blind copy must not show in the message, where every recipient could read it. The
    // envelope check below is the other half: without it, a blind copy that was simply forgotten
    // would pass.
    EXPECT_EQ(std::string::npos, parsed.find(bcc)) << parsed;
    // The .json file beside the message holds the envelope, the recipients named to the server
    // during delivery, and the blind copy must be among them.
    const std::string envelope = orvix::test::ReadFile(Stored(a, ".json")[0]);
    EXPECT_NE(std::string::npos, envelope.find(bcc)) << envelope;
}

}  // namespace
