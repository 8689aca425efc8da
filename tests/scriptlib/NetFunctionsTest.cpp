// The mail, HTTP and network functions of the library and the script REST client, called from
// scripts through the dispatcher over a real printout engine and an embedded database, against
// the run's HTTP(S) and SMTP peers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Win1250.h"
#include "printouts/ScriptHttp.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "service/helpers/DBWorkerUnit.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::printouts;
namespace fs = std::filesystem;
using orvix::test::PeerEnv;

namespace {

using NetCase = orvix::printouts::test::LibraryCase;

// Fixture for scripts that talk to the peers of the test run, whose ports, accounts and CA file
// come from the environment. Each test builds script text in C++, runs it through Run or Check,
// and compares what the script wrote.
class NetFunctionsTest : public orvix::printouts::test::ScriptedLibrary {
protected:
    // These variables stand before every script body in the tests, so the bodies use s, e, b, n or
    // r without declaring them.
    NetFunctionsTest() : ScriptedLibrary("var s, t, e: String; b: Boolean; i, n: Integer; r: TRESTClient;") {}
    void SetUp() override {
        ScriptedLibrary::SetUp();
        // Makes the run's own CA file the one that HTTPS certificates are checked against; without
        // it the TLS case below could not succeed.
        SetScriptHttpSettings({PeerEnv("ORVIX_TEST_HTTP_CA")});
    }
    void TearDown() override {
        // The settings are set through a free function and not held by the fixture, so they are
        // put back to empty here for the tests that follow.
        SetScriptHttpSettings({});
        ScriptedLibrary::TearDown();
    }
    // Makes a script string literal without doubling quotes inside, so the text must not contain
    // an apostrophe.
    static std::string Q(const std::string& text) { return "'" + text + "'"; }

    std::string http_ = "http://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTP_PORT");
    std::string https_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_PORT");
    // A server whose certificate comes from a CA outside the file set in SetUp, so calls to it
    // fail until a test installs that CA.
    std::string rogue_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_ROGUE_PORT");
};

// The peer's echo page returns the request it received as JSON, so the scripts look for the
// method, path and headers in the answer with Pos. An empty e means success; on failure s is empty
// and e holds the status line or the error text.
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
    // Runs while the CA file from SetUp is still in force, which the refusal of the unknown CA
    // depends on.
    Check(kCases);

    // The peer answers HTTP/1.1 status lines: the server's own words, whatever they are.
    EXPECT_EQ("[] TRUE\n",
              Run("s := HTTPGet('http://127.0.0.1:1/', e); WriteLn('[', s, '] ', Pos('connect', LowerCase(e)) > 0);"));
    // The CA file that names the rogue CA lets its server through.
    SetScriptHttpSettings({std::string(std::getenv("ORVIX_PEERS_DIR")) + "/http/rogue-ca/ca.pem"});
    // The same address that the table saw refused now gives its two bytes, so the new CA file
    // counts for an engine that is already set up.
    EXPECT_EQ("2 []\n", Run("s := HTTPGet(" + Q(rogue_ + "/utf8") + ", e); WriteLn(Length(s), ' [', e, ']');"));
}

// The stalled page does not answer by itself within the test, so the call has to end through the
// stop flag. The script still runs to its end: HTTPGet returns an empty text and puts the reason
// in e.
TEST_F(NetFunctionsTest, AStopRequestEndsAStalledCall) {
    std::atomic<bool> stop{false}, started{false};
    std::string out;
    std::thread runner([&] {
        // Set from inside the runner because the flag belongs to the thread that makes the call,
        // not to the one that asks for the stop.
        SetThreadStopFlag(&stop);
        // Raised after the flag is in place. It does not say that the request is under way, so the
        // stop may come just before the call or in the middle of it, and the expected text is the
        // same.
        started = true;
        out = Run("s := HTTPGet(" + Q(http_ + "/stall") + ", e); WriteLn('[', s, '] ', e);");
        // The flag is a local variable of the test, so the thread lets go of it before it ends.
        SetThreadStopFlag(nullptr);
    });
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return started.load(); }));
    stop = true;
    // The join also makes out readable here without a lock, as the runner has finished writing it.
    runner.join();
    EXPECT_EQ("[] Operation was aborted by an application callback\n", out);
}

// The functions differ in what they escape and in which encoding. URLEncode leaves spaces and "ą"
// alone and escapes the reserved characters; HTTPEncode turns a space into "+" and "ż" into its
// Windows-1250 byte %BF; URLEncodeParams writes the same letter in UTF-8, %C5%BC.
TEST_F(NetFunctionsTest, Encoders) {
    // HTTPDecode of 'a+b%%%41%c5%BF' goes step by step: "+" gives a space, "%%" one percent sign,
    // %41 "A", and C5 and BF are the Windows-1250 letters "Ĺ" and "ż". A failing script has
    // written nothing yet, so its result is only "RUN: " and the error; position 3 in 'ab%4' is
    // the percent sign, counted from 1.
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
    // The fixed seed gives the same byte strings in every run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 50; ++round) {
        // Lengths run from 0 to 63 and the bytes take any value, so empty texts, zero bytes, "%"
        // and "+" can all come up.
        std::string bytes(static_cast<size_t>(random() % 64), '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        // Calls the C++ functions directly, since arbitrary bytes could not be written into a
        // script literal as they stand.
        EXPECT_EQ(bytes, HTTPDecode(HTTPEncode(bytes)));
    }
}

TEST_F(NetFunctionsTest, DownloadsAndPing) {
    const fs::path target = dir_.path / "pobrane.txt";
    const fs::path busy = dir_.path / "zajety";
    // The subdirectory makes the target a directory that is not empty, which a plain delete cannot
    // remove, so the download has to report failure.
    fs::create_directories(busy / "w srodku");
    // Before the first ping n is set to 7, so the printed 0 shows that the call overwrote it and
    // did not leave it alone. Its result there is 4, the same as for a blank host.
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
    EXPECT_EQ("xxxxx", orvix::test::ReadFile(target));
    // A refused download must not even leave an empty file behind.
    EXPECT_FALSE(fs::exists(target.string() + "2"));
    // Nothing is left beside the targets.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path)) ++entries;
    // The two entries are pobrane.txt and the directory zajety; the iterator does not go down into
    // subdirectories, so "w srodku" is not counted. A leftover temporary file would raise the
    // number.
    EXPECT_EQ(2, entries);
}

// Each case creates and frees its own TRESTClient, so no property value carries over from one case
// to the next.
TEST_F(NetFunctionsTest, RestClient) {
    const fs::path body_file = dir_.path / "body.bin";
    // The length 9 is given because the text has a zero byte in it; without it the string would
    // stop after "z pliku". The PUT case checks that the zero and the "!" after it reach the
    // server.
    orvix::test::WriteFile(body_file, std::string("z pliku\0!", 9));
    // Two cases share this path. The first tries to save before any request was made and gets
    // FALSE; a later one saves the body of /bytes/3.
    const std::string saved = (dir_.path / "odp.txt").string();
    // Several rows pin down less obvious rules. SSLVersion starts at 1, ignores 7 and -1, and
    // takes 5. Host and path are joined without tidying, so a host ending in "/" asks for
    // "//echo/a". A DELETE that succeeds leaves Response empty, while one that fails keeps the
    // error page. After a refused connection Response is empty and ResponseCode is 0, although the
    // request before it had filled them.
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
        {"PUT from a file, DELETE with its body",
         "r := TRESTClient.Create; r.Host := " + Q(http_) + "; WriteLn(r.LoadRequestFromFile(" + Q(body_file.string()) +
             "), ' ', Length(r.Request)); "
             "WriteLn(r.PUT('/echo'), ' ', Pos('\"method\": \"PUT\"', r.Response) > 0, ' ', Pos('\"body\": \"z "
             "pliku\\u0000!\"', r.Response) > 0); "
             "WriteLn(r.DELETE('/echo'), ' ', r.ResponseCode, ' [', r.Response, ']'); "
             "WriteLn(r.DELETE('/status/404'), ' ', r.Response); r.Free;",
         "TRUE 9\nTRUE TRUE TRUE\nTRUE 200 []\nFALSE <html>error page</html>\n"},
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
    // The content proves that the file came from the later case, as the first one had no response
    // to write.
    EXPECT_EQ("xxx", orvix::test::ReadFile(saved));
}

// Cookies belong to one TRESTClient object: a second object and a plain HTTPGet start without
// them.
TEST_F(NetFunctionsTest, RestClientKeepsCookiesPerObjectAndRefusesReadOnlyWrites) {
    // The echo page lists the headers it received, so "Cookie" appears in an answer only if the
    // request carried one. The three checks run in one script, so the same engine makes all of the
    // requests.
    const std::string body = "r := TRESTClient.Create; r.Host := " + Q(http_) +
                             "; r.GET('/cookie/set?smak=czekolada'); r.GET('/echo'); "
                             "WriteLn(Pos('[\"Cookie\", \"smak=czekolada\"]', r.Response) > 0); r.Free; "
                             "r := TRESTClient.Create; r.Host := " +
                             Q(http_) +
                             "; r.GET('/echo'); WriteLn(Pos('Cookie', r.Response) > 0); r.Free;"
                             "s := HTTPGet(" +
                             Q(http_ + "/echo") + ", e); WriteLn(Pos('Cookie', s) > 0);";
    EXPECT_EQ("TRUE\nFALSE\nFALSE\n", Run(body));
    // An assignment to one of these properties must already stop the compiler, so the script never
    // starts and has no object to free.
    for (const char* property : {"Error", "ResponseCode", "ResponseText", "ResponseHeaders", "Response"}) {
        SCOPED_TRACE(property);
        const std::string out = Run(std::string("r := TRESTClient.Create; r.") + property + " := 1;");
        // RunScript puts "COMPILE: " at the very start for a compile error; a failure at run time
        // would carry "RUN: " and not pass here.
        EXPECT_EQ(0u, out.find("COMPILE: ")) << out;
    }
}

}  // namespace

namespace {

namespace mail_fs = std::filesystem;

// A recipient of its own per case, so each finds its own messages in the SMTP peer's spool.
std::string Recipient(const std::string& tag) {
    // The counter separates recipients within one process and the process id separates processes,
    // so with the tag "op" the first address in process 4711 begins "op-4711-1".
    static int counter = 0;
    return tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "@odbiorca.example.com";
}

// The peer keeps a directory for each recipient, with the message as .eml and its envelope as
// .json. The order of the result is not defined, so callers take the first element only where they
// expect a single message.
std::vector<mail_fs::path> Stored(const std::string& recipient, const char* extension = ".eml") {
    std::vector<mail_fs::path> found;
    // With an error code, a directory that does not exist gives an empty loop and not an
    // exception; for the caller that means no mail arrived.
    std::error_code ec;
    for (const auto& entry :
         mail_fs::directory_iterator(mail_fs::path(PeerEnv("ORVIX_TEST_SMTP_SPOOL")) / recipient, ec))
        if (entry.path().extension() == extension) found.push_back(entry.path());
    return found;
}

// Python's email package's view of a stored message.
std::string Parsed(const mail_fs::path& message) {
    // Reading the message with a separate parser keeps the library's own mail code out of the
    // check. The output has lines such as "H subject: ..." with the header text decoded, which the
    // tests search for.
    auto child = ChildProcess::Spawn(
        {"/usr/bin/python3", orvix::test::SourceDir() + "/tests/mail/mime_oracle.py", message.string()});
    // An EXPECT and not an ASSERT, because an ASSERT may only stand in a function that returns
    // void.
    EXPECT_TRUE(child->Wait(60000));
    return child->TakeOutput();
}

// The mailboxes of a task module, as the script task hands them to its engine: each kind gives
// the peer's account under an address that names the kind; operator 9 has none.
class PeerMailboxes : public IEngineOwner {
public:
    void SkrzynkaDomyslna(int op, TPocztaKonfRecord& box) override { Fill(op, "domyslna", box); }
    void SkrzynkaSMS(int op, TPocztaKonfRecord& box) override { Fill(op, "sms", box); }
    void SkrzynkaFaks(int op, TPocztaKonfRecord& box) override { Fill(op, "faks", box); }
    void SkrzynkaPoAdresie(int op, const AnsiString& address, TPocztaKonfRecord& box) override {
        Fill(op, "adres", box);
        // Must follow Fill, which has just written the address made from the kind; the sender then
        // shows the name "Skrzynka adres" with the address that was asked for.
        box.EMAIL = address;
    }

private:
    static void Fill(int op, const std::string& kind, TPocztaKonfRecord& box) {
        // Thrown before a field is set; the text reaches the script as the error e of
        // WyslijEmail3.
        if (op == 9) throw Exception("Operator nie ma skrzynki");
        box.SMTP = PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_PORT");
        box.LOGINSMTP = PeerEnv("ORVIX_TEST_SMTP_USER");
        box.PASWDSMTP = PeerEnv("ORVIX_TEST_SMTP_PASSWORD");
        box.EMAIL = kind + "@nadawca.example.com";
        box.EMAILNADAWCA = "Skrzynka " + kind;
    }
};

// Goes through the sending functions in turn: WyslijEmail3 with each kind of mailbox, WyslijEmail4
// with a server named in the call, then the missing files and the two functions that send nothing.
TEST_F(NetFunctionsTest, MailThroughTheOperatorsMailboxAGivenServerAndTheSystemAccount) {
    PeerMailboxes mailboxes;
    // WyslijEmail3 gets its mailbox through this owner, so the calls below depend on it being set
    // first.
    dm_->SetOwner(&mailboxes);
    const std::string smtp = PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_PORT");
    const std::string user = PeerEnv("ORVIX_TEST_SMTP_USER"), password = PeerEnv("ORVIX_TEST_SMTP_PASSWORD");
    // The letter "ł" in the name has to survive the way from the UTF-8 file system through the
    // Windows-1250 script text into the attachment's header.
    const fs::path attachment = dir_.path / "zał.txt";
    orvix::test::WriteFile(attachment, "treść");

    struct Mailbox {
        const char* name;
        int kind;
        const char* from;
        std::string sender;
    };
    // The kind and the address together choose the mailbox. Kind 2 means the default one when the
    // address is blank and a search by address when it is not; kinds 5 and 3 lead to the SMS and
    // fax mailboxes, and 3 does so even with an address given.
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
        // Has to stop the test on failure, because stored[0] is read next.
        ASSERT_EQ(1u, stored.size());
        const std::string parsed = Parsed(stored[0]);
        EXPECT_NE(std::string::npos, parsed.find("H from: " + m.sender)) << parsed;
        EXPECT_NE(std::string::npos, parsed.find("H subject: Zażółć")) << parsed;
    }
    EXPECT_EQ("FALSE Operator nie ma skrzynki\n",
              Run("b := WyslijEmail3(9, 'Jan', " + Q(Recipient("brak")) + ", 'a', 'b', '', e); WriteLn(b, ' ', e);"));

    // A given server, with an attachment; a refused login names neither the password nor hides the step.
    const std::string to4 = Recipient("serwer");
    EXPECT_EQ("TRUE []\n", Run("b := WyslijEmail4(" + Q(smtp) + ", " + Q(user) + ", " + Q(password) +
                               ", 'Biuro', 'biuro@nadawca.example.com', 0, 'Jan', " + Q(to4) + ", 'Temat', 'Treść', " +
                               Q(attachment.string()) + ", e); WriteLn(b, ' [', e, ']');"));
    ASSERT_EQ(1u, Stored(to4).size());
    const std::string parsed4 = Parsed(Stored(to4)[0]);
    EXPECT_NE(std::string::npos, parsed4.find("H from: Biuro <biuro@nadawca.example.com>")) << parsed4;
    EXPECT_NE(std::string::npos, parsed4.find("filename=zał.txt")) << parsed4;
    // The same server and user as the successful call above, with only the password changed, so
    // the login is the one thing that can fail.
    const std::string refused = Run("b := WyslijEmail4(" + Q(smtp) + ", " + Q(user) +
                                    ", 'zle-haslo-123', 'Biuro', 'biuro@nadawca.example.com', 0, 'Jan', " +
                                    Q(Recipient("odmowa")) + ", 'T', 'T', '', e); WriteLn(b, ' ', e);");
    EXPECT_EQ(0u, refused.find("FALSE (23) ")) << refused;
    // The error text covers more than one line, and the CR LF between them must reach the script.
    EXPECT_NE(std::string::npos, refused.find("\r\n")) << refused;
    EXPECT_EQ(std::string::npos, refused.find("zle-haslo-123")) << refused;

    // A missing file: its text, nothing sent.
    const std::string missing_to = Recipient("brakpliku");
    EXPECT_EQ("FALSE Błąd wysyłki: plik załącznika (\"/nie/ma/pliku.txt\") nie istnieje.\n",
              Run("b := WyslijEmail4(" + Q(smtp) + ", '', '', 'B', 'b@nadawca.example.com', 0, 'Jan', " +
                  Q(missing_to) + ", 'T', 'T', '/nie/ma/pliku.txt', e); WriteLn(b, ' ', e);"));
    EXPECT_EQ(
        "FALSE Błąd wysyłki: plik graficzny (\"/nie/ma/obraz.png\") nie istnieje.\n",
        Run("b := WyslijEmail4(" + Q(smtp) + ", '', '', 'B', 'b@nadawca.example.com', 0, 'Jan', " + Q(missing_to) +
            ", 'T', 'T', '', e, False, 0, '<p>x</p>', 'utf-8', 'logo=/nie/ma/obraz.png'); WriteLn(b, ' ', e);"));
    EXPECT_TRUE(Stored(missing_to).empty());

    // The desktop's two send nothing and leave the error text alone.
    EXPECT_EQ("FALSE FALSE bez zmian\n", Run("e := 'bez zmian'; WriteLn(WyslijEmail('Jan', " + Q(Recipient("gui")) +
                                             ", 'T', 'T', False, 0), ' ', "
                                             "WyslijEmail2('Jan', " +
                                             Q(Recipient("gui")) + ", 'T', 'T', '', e), ' ', e);"));
    // The mailboxes object ends with this function while dm_ lives on until TearDown, so the
    // pointer is taken back first.
    dm_->SetOwner(nullptr);
}

TEST_F(NetFunctionsTest, MailToSeveralThroughTheSystemAccount) {
    // Puts the value into the SQL text as it is, so it must not contain an apostrophe.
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
    // SetUp bound the parameters before these rows existed, so the whole chain is built again. The
    // order matters: the library works on dm_ and dm_ holds a reference to params_, so each goes
    // before the thing it uses.
    library_.reset();
    dm_.reset();
    // The assignment destroys the old parameters, which is why dm_ had to be gone by now.
    params_ = std::make_unique<TParametry>(ParametryDefinitions());
    params_->BindService(DB(), 0);
    dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
    // The engine itself is kept, so what it still holds from the released library is cleared
    // before ScriptHost binds the new one.
    engine_.Clear();
    library_ = ScriptHost(engine_);

    const std::string a = Recipient("do"), b = Recipient("do"), cc = Recipient("dw"), bcc = Recipient("udw");
    // Names and addresses are two comma-separated lists matched by position. The quotes keep the
    // comma in "Nowak, Jan" from splitting the name, so two names meet the two addresses a and b.
    // Piotr goes with the copy address, and the blind copy has no name.
    EXPECT_EQ("TRUE []\n", Run("b := WyslijEmail5('\"Nowak, Jan\",Anna', " + Q(a + "," + b) +
                               ", 'T', 'Treść', '', e, "
                               "'Piotr', " +
                               Q(cc) + ", " + Q(bcc) + "); WriteLn(b, ' [', e, ']');"));
    ASSERT_EQ(1u, Stored(a).size());
    const std::string parsed = Parsed(Stored(a)[0]);
    EXPECT_NE(std::string::npos, parsed.find("H from: System CRM <crm@nadawca.example.com>")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("H to: \"Nowak, Jan\" <" + a + ">, Anna <" + b + ">")) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("H cc: Piotr <" + cc + ">")) << parsed;
    // A blind-copy recipient must not show anywhere in the message that the others receive.
    EXPECT_EQ(std::string::npos, parsed.find(bcc)) << parsed;
    // The envelope lists whom the message was really sent to, so this is where the blind copy can
    // be seen.
    const std::string envelope = orvix::test::ReadFile(Stored(a, ".json")[0]);
    EXPECT_NE(std::string::npos, envelope.find(bcc)) << envelope;
}

}  // namespace
