// THTTPS from scripts against the run's HTTP peer: the listener that requires a client
// certificate of the run's CA (key encrypted with a password, also as PKCS#12), the listener
// whose certificate no client trusts, a refused port, a stalled answer and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/script/Engine.h"
#include "scriptlib/http/ScriptHttp.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting {
namespace {

using orvix::test::PeerEnv;
using script::Engine;
using test::Quoted;
using test::RunScript;

class HttpsBinding : public ::testing::Test {
protected:
    void SetUp() override { engine_.RegisterModules(); }
    std::string Run(const std::string& body) {
        return RunScript(engine_, "var h: THTTPS; s, e: String; b: Boolean;\nbegin\nh := THTTPS.Create;\ntry\n" + body +
                                      "\nfinally\nh.Free;\nend;\nend.");
    }
    // Setup with the run's CA, the given certificate and key, and the key's password.
    std::string Setup(const std::string& cert, const std::string& key, const std::string& password,
                      const std::string& timeouts = "") {
        return "b := h.Setup(" + Quoted(ca_) + ", " + Quoted(cert) + ", " + Quoted(key) + ", " + Quoted(password) +
               timeouts + ");";
    }
    std::string GoodSetup() { return Setup(cert_, key_, password_); }

    Engine engine_;
    orvix::test::TempDir dir_{"orvix-https"};
    std::string ca_ = PeerEnv("ORVIX_TEST_HTTP_CA");
    std::string cert_ = PeerEnv("ORVIX_TEST_HTTPS_CLIENT_CERT");
    std::string key_ = PeerEnv("ORVIX_TEST_HTTPS_CLIENT_KEY");
    std::string password_ = PeerEnv("ORVIX_TEST_HTTPS_CLIENT_KEY_PASSWORD");
    std::string client_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_CLIENT_PORT");
    std::string rogue_ = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_ROGUE_PORT");
};

TEST_F(HttpsBinding, RequestsWithAClientCertificate) {
    const std::string file = (dir_.path / "body.txt").string();
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"a fresh object is not set up, and nothing is sent",
         "s := 'stare'; WriteLn(h.Get(" + Quoted(client_ + "/echo") +
             ", s), ' [', s, '] ', h.ErrorMsg); s := 'stare'; "
             "WriteLn(h.Post(" +
             Quoted(client_ + "/form") + ", 'a=1', s), ' [', s, '] ', h.GetToFile(" + Quoted(client_ + "/echo") + ", " +
             Quoted(file) + "));",
         "FALSE [] Przed użyciem obiektu THTTPS należy go skonfigurować metodą Setup!\n"
         "FALSE [] FALSE\n"},
        {"Get with the certificate and the encrypted key",
         GoodSetup() + "WriteLn(b, ' [', h.ErrorMsg, ']'); WriteLn(h.Get(" + Quoted(client_ + "/echo") +
             ", s), ' [', h.ErrorMsg, '] ', Pos('\"client\": \"orvix-client\"', s) > 0, ' ', "
             "Pos('[\"Accept\", \"text/html, */*\"]', s) > 0, ' ', "
             "Pos('[\"User-Agent\", \"Orvix CRM Support System\"]', s) > 0);",
         "TRUE []\nTRUE [] TRUE TRUE TRUE\n"},
        {"Post sends the data unchanged as a form",
         GoodSetup() + "WriteLn(h.Post(" + Quoted(client_ + "/form") + ", 'a=1&b=z+x', s), ' ', s);",
         "TRUE {\"contentType\": \"application/x-www-form-urlencoded\", \"fields\": [[\"a\", \"1\"], [\"b\", "
         "\"z x\"]]}\n"},
        {"GetToFile writes the body",
         GoodSetup() + "WriteLn(h.GetToFile(" + Quoted(client_ + "/bytes/1024") + ", " + Quoted(file) +
             "), ' [', h.ErrorMsg, ']');",
         "TRUE []\n"},
        {"a PKCS#12 file holds certificate and key",
         Setup(PeerEnv("ORVIX_TEST_HTTPS_CLIENT_P12"), "", password_) + "WriteLn(h.Get(" + Quoted(client_ + "/echo") +
             ", s), ' ', Pos('orvix-client', s) > 0);",
         "TRUE TRUE\n"},
        {"an error status: False, the status line, no body",
         GoodSetup() + "s := 'x'; WriteLn(h.Get(" + Quoted(client_ + "/status/404") +
             ", s), ' [', s, '] ', h.ErrorMsg);",
         "FALSE [] HTTP/1.1 404 Not Found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Run(c.body));
        // Nothing was made before Setup.
        if (&c == &cases[0]) {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
    EXPECT_EQ(1024u, std::filesystem::file_size(file));
}

TEST_F(HttpsBinding, FailuresGiveFalseAndATextNeverAnException) {
    // The result, whether ErrorMsg says why, whether the server saw the run's client certificate.
    const std::string get = "WriteLn(h.Get(" + Quoted(client_ + "/echo") +
                            ", s), ' ', h.ErrorMsg <> '', ' ', "
                            "Pos('orvix-client', s) > 0);";
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"a wrong key password", Setup(cert_, key_, "zle-haslo") + get, "FALSE TRUE FALSE\n"},
        {"no client certificate: the server refuses", Setup("", "", "") + get, "FALSE TRUE FALSE\n"},
        {"a server certificate of an unknown CA",
         GoodSetup() + "WriteLn(h.Get(" + Quoted(rogue_ + "/echo") + ", s), ' ', Pos('certificate', h.ErrorMsg) > 0);",
         "FALSE TRUE\n"},
        {"without a root file the system's store is used, which does not know the run's CA",
         "h.Setup('', " + Quoted(cert_) + ", " + Quoted(key_) + ", " + Quoted(password_) + "); WriteLn(h.Get(" +
             Quoted(client_ + "/echo") + ", s), ' ', Pos('certificate', h.ErrorMsg) > 0);",
         "FALSE TRUE\n"},
        {"a refused port",
         GoodSetup() + "WriteLn(h.Get('https://127.0.0.1:1/echo', s), ' ', Pos('connect', h.ErrorMsg) > 0);",
         "FALSE TRUE\n"},
        {"a success after a failure empties ErrorMsg",
         GoodSetup() + "h.Get(" + Quoted(rogue_ + "/echo") + ", s); WriteLn(h.ErrorMsg <> ''); WriteLn(h.Get(" +
             Quoted(client_ + "/echo") + ", s), ' [', h.ErrorMsg, ']');",
         "TRUE\nTRUE []\n"},
        {"a second Setup replaces certificate, key and password",
         Setup(PeerEnv("ORVIX_TEST_HTTPS_ROGUE_CLIENT_CERT"), PeerEnv("ORVIX_TEST_HTTPS_ROGUE_CLIENT_KEY"), password_) +
             get + GoodSetup() + "WriteLn(b, ' [', h.ErrorMsg, ']'); " + get + Setup(cert_, key_, "zle") + get,
         "FALSE TRUE FALSE\nTRUE []\nTRUE FALSE TRUE\nFALSE TRUE FALSE\n"},
        {"GetToFile into a folder",
         GoodSetup() + "WriteLn(h.GetToFile(" + Quoted(client_ + "/echo") + ", " + Quoted(dir_.path.string()) +
             "), ' ', h.ErrorMsg);",
         "FALSE Cannot create file \"" + dir_.path.string() + "\". Not a regular file but a folder\n"},
        {"GetToFile onto a full device names the system's reason",
         GoodSetup() + "WriteLn(h.GetToFile(" + Quoted(client_ + "/bytes/1024") + ", '/dev/full'), ' ', h.ErrorMsg);",
         "FALSE Stream write error (\"/dev/full\": No space left on device)\n"},
        {"a read time-out of 500 ms ends a stalled answer",
         Setup(cert_, key_, password_, ", 500, 0") + "WriteLn(h.Get(" + Quoted(client_ + "/stall") +
             ", s), ' ', Pos('Timeout', h.ErrorMsg) > 0, ' [', s, ']');",
         "FALSE TRUE []\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Run(c.body));
    }
}

// TRESTClient's TLS index: 5 is exactly TLS 1.2, every other value 1.2 or later (the peer then
// speaks 1.3); SSL 2 and 3 are never offered.
TEST_F(HttpsBinding, RestClientTlsIndexFiveIsExactlyTls12) {
    printouts::SetScriptHttpSettings({ca_});
    const std::string out =
        RunScript(engine_, "var r: TRESTClient; i: Integer; begin r := TRESTClient.Create; r.Host := " +
                               Quoted("https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_PORT")) +
                               "; for i := 0 to 5 do begin r.SSLVersion := i; r.GET('/echo'); "
                               "WriteLn(i, ' ', Pos('\"tls\": \"TLSv1.2\"', r.Response) > 0, ' ', "
                               "Pos('\"tls\": \"TLSv1.3\"', r.Response) > 0); end; r.Free; end.");
    printouts::SetScriptHttpSettings({});
    EXPECT_EQ("0 FALSE TRUE\n1 FALSE TRUE\n2 FALSE TRUE\n3 FALSE TRUE\n4 FALSE TRUE\n5 TRUE FALSE\n", out);
}

}  // namespace
}  // namespace orvix::scripting
