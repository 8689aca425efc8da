// The network tools against the run's HTTP(S) echo peer (scripts/peers/http.sh).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WorkDirTestSupport.h"
#include "ai/workdir/NetTools.h"
#include "platform/rtl/ThreadStop.h"
#include "tests/support/AsAccount.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/WaitUntil.h"

namespace orvix {
namespace {

using test::Js;
using test::ReadFile;
using test::TempDir;

using test::PeerEnv;

// Runs `body` in a child process that first enters namespaces of its own (`flags` of unshare) and
// runs `setup` there: what the test changes there (a hosts file, addresses) ends with the child.
// What `body` returns comes back; nullopt when the namespaces or the setup could not be made (no
// permission).
std::optional<std::string> InNamespaces(int flags, const std::function<bool()>& setup,
                                        const std::function<std::string()>& body) {
    std::string answer;
    const int code = test::RunInChild([&] { return ::unshare(flags) == 0 && setup(); }, body, &answer);
    if (code == 127) return std::nullopt;
    EXPECT_EQ(0, code) << "the child ended without an answer";
    return answer;
}

// Runs a program (found on PATH) in the child's namespaces; true when it ends with 0.
bool RunQuietly(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets environment variables for a test and gives the old values back at its end.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class NetTools : public ::testing::Test {
protected:
    TempDir dir{"orvix-wd-net"};
    std::string http = "http://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTP_PORT");
    std::string https = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_PORT");
    std::string rogue = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_ROGUE_PORT");
    // The peer is on this machine: the tests allow what the service refuses by default.
    NetToolOptions options = [] {
        NetToolOptions o;
        o.ca_file = PeerEnv("ORVIX_TEST_HTTP_CA");
        o.allow_private = true;
        return o;
    }();

    test::ToolAnswer Fetch(const std::string& args, const NetToolOptions* with = nullptr) {
        const NetToolOptions& o = with ? *with : options;
        auto parsed = TlkJSON::ParseJsonUtf8(args);
        EXPECT_TRUE(parsed && parsed->SelfType() == jsObject) << args;
        if (!parsed) return {};
        TlkJSONobject result;
        AnsiString error;
        bool ok = NetFetchUrl(static_cast<TlkJSONobject&>(*parsed), result, error, o);
        return {ok, ok ? TlkJSON::AsString(&result) : Win1250ToUtf8(error)};
    }
    test::ToolAnswer Save(const std::string& args, const NetToolOptions* with = nullptr) {
        auto parsed = TlkJSON::ParseJsonUtf8(args);
        EXPECT_TRUE(parsed && parsed->SelfType() == jsObject) << args;
        if (!parsed) return {};
        TlkJSONobject result;
        AnsiString error;
        bool ok =
            NetSaveUrl(dir.path.string(), static_cast<TlkJSONobject&>(*parsed), result, error, with ? *with : options);
        return {ok, ok ? TlkJSON::AsString(&result) : Win1250ToUtf8(error)};
    }
    // The echo peer's report of the request: method, path, headers and body.
    std::unique_ptr<TlkJSONbase> Echo(const std::string& args) {
        auto answer = Fetch(args);
        EXPECT_TRUE(answer.ok) << answer.text;
        auto result = TlkJSON::ParseJsonUtf8(answer.text);
        if (!result) return nullptr;
        auto& object = static_cast<TlkJSONobject&>(*result);
        EXPECT_EQ(200, object.GetInt("status")) << answer.text;
        return TlkJSON::ParseJsonUtf8(object.GetString("content"));
    }
    static std::string Header(TlkJSONbase* echo, const std::string& name, int* count = nullptr) {
        auto* headers = static_cast<TlkJSONobject*>(echo)->GetList("headers");
        std::string value;
        int found = 0;
        for (int i = 0; headers != nullptr && i < headers->Count(); ++i) {
            auto* pair = static_cast<TlkJSONlist*>(headers->Child(i));
            if (AnsiLowerCase(pair->GetString(0)) == AnsiLowerCase(name)) {
                value = pair->GetString(1);
                ++found;
            }
        }
        if (count != nullptr) *count = found;
        return found ? value : "<none>";
    }
    static std::string Field(TlkJSONbase* echo, const char* name) {
        return static_cast<TlkJSONobject*>(echo)->GetString(name);
    }
    // A key of its own for the peer's request log (/log/KEY/...).
    static std::string LogKey(const std::string& tag) {
        static int counter = 0;
        return tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
    // The request lines the peer recorded under the key, as its JSON list.
    std::string Logged(const std::string& key) {
        auto answer = Fetch("{\"url\":" + Js(http + "/logged/" + key) + "}");
        auto result = TlkJSON::ParseJsonUtf8(answer.text);
        EXPECT_TRUE(answer.ok && result) << answer.text;
        return result ? static_cast<TlkJSONobject&>(*result).GetString("content") : std::string();
    }
};

TEST_F(NetTools, MethodsAndBodies) {
    struct Case {
        std::string method;  // as given
        std::string sent;    // as the server saw it
        std::string body;    // what reached the server
    };
    const Case kCases[] = {
        {"", "GET", ""},          {"GET", "GET", ""}, {" post ", "POST", "{\"a\":1}"}, {"PUT", "PUT", "{\"a\":1}"},
        {"DELETE", "DELETE", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.method);
        auto echo = Echo("{\"url\":" + Js(http + "/echo/x?y=1") + ",\"method\":" + Js(c.method) +
                         R"(,"body":"{\"a\":1}","content_type":"application/json"})");
        ASSERT_TRUE(echo);
        EXPECT_EQ(c.sent, Field(echo.get(), "method"));
        EXPECT_EQ("/echo/x?y=1", Field(echo.get(), "path"));
        EXPECT_EQ(c.body, Field(echo.get(), "body"));
    }
    // The body goes out as the Windows-1250 bytes of the text.
    auto echo = Echo("{\"url\":" + Js(http + "/echo") + R"(,"method":"POST","body":"łódź"})");
    ASSERT_TRUE(echo);
    // (the peer reads the body as Latin-1, so each byte is one character of the same number)
    EXPECT_EQ(
        "\xC2\xB3\xC3\xB3"
        "d\xC2\x9F",
        static_cast<TlkJSONobject*>(echo.get())->GetUtf8String("body"));
    auto head = Fetch("{\"url\":" + Js(http + "/echo") + R"(,"method":"HEAD"})");
    EXPECT_EQ(R"({"status":200,"contentType":"application\/json","content":"","bytesRead":0})", head.text);
    EXPECT_EQ("Nieobslugiwana metoda \"PATCH\" (dozwolone: GET, POST, PUT, DELETE, HEAD).",
              Fetch("{\"url\":" + Js(http + "/echo") + R"(,"method":"PATCH"})").text);
}

TEST_F(NetTools, HeadersContentTypeAndUserAgent) {
    auto echo =
        Echo("{\"url\":" + Js(http + "/echo") +
             R"(,"method":"POST","body":"x","content_type":"text/plain","headers":)"
             R"(["X-Test:  a b  ","NoColon","X-Dup: 1","x-dup: 2","X-Bad: a\r\nX-Injected: 1","X-Time: 12:30"]})");
    ASSERT_TRUE(echo);
    int count = 0;
    EXPECT_EQ("a b", Header(echo.get(), "X-Test"));
    EXPECT_EQ("<none>", Header(echo.get(), "NoColon"));
    EXPECT_EQ("2", Header(echo.get(), "X-Dup", &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ("<none>", Header(echo.get(), "X-Injected"));
    EXPECT_EQ("<none>", Header(echo.get(), "X-Bad"));
    EXPECT_EQ("12:30", Header(echo.get(), "X-Time"));
    EXPECT_EQ("text/plain; charset=ISO-8859-1", Header(echo.get(), "Content-Type"));
    EXPECT_EQ("Mozilla/5.0 (Windows NT 10.0; Win64; x64)", Header(echo.get(), "User-Agent"));
    auto json = Echo("{\"url\":" + Js(http + "/echo") +
                     R"(,"method":"PUT","body":"{}","content_type":"application/json; charset=utf-8"})");
    ASSERT_TRUE(json);
    EXPECT_EQ("application/json; charset=utf-8", Header(json.get(), "Content-Type"));
}

TEST_F(NetTools, BasicAuthentication) {
    std::string user = PeerEnv("ORVIX_TEST_HTTP_USER"), password = PeerEnv("ORVIX_TEST_HTTP_PASSWORD");
    auto echo =
        Echo("{\"url\":" + Js(http + "/auth") + ",\"username\":" + Js(user) + ",\"password\":" + Js(password) + "}");
    ASSERT_TRUE(echo);
    EXPECT_EQ("/auth", Field(echo.get(), "path"));
    struct Case {
        const char* label;
        std::string credentials;
    };
    const Case kCases[] = {
        {"none", ""},
        {"blank user name", ",\"username\":\"   \",\"password\":" + Js(password)},
        {"wrong password", ",\"username\":" + Js(user) + ",\"password\":\"nie\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        // A refusal is the server's answer, not a failed call.
        EXPECT_EQ(R"({"status":401,"contentType":"text\/plain","content":"","bytesRead":0})",
                  Fetch("{\"url\":" + Js(http + "/auth") + c.credentials + "}").text);
    }
    // Credentials stay with the server they were given for: a redirect to another host gets none.
    std::string other = "http://localhost:" + PeerEnv("ORVIX_TEST_HTTP_PORT") + "/echo";
    auto moved = Echo("{\"url\":" + Js(http + "/redirect/302?to=" + other) + ",\"username\":" + Js(user) +
                      ",\"password\":" + Js(password) + "}");
    ASSERT_TRUE(moved);
    EXPECT_EQ("<none>", Header(moved.get(), "Authorization"));
    auto same = Echo("{\"url\":" + Js(http + "/redirect/302?to=/auth") + ",\"username\":" + Js(user) +
                     ",\"password\":" + Js(password) + "}");
    ASSERT_TRUE(same);
    EXPECT_EQ("/auth", Field(same.get(), "path"));
}

TEST_F(NetTools, RedirectsKeepOrDropTheMethod) {
    struct Case {
        int code;
        std::string method;
        std::string sent;
        std::string body;
    };
    const Case kCases[] = {
        {301, "POST", "POST", "abc"}, {302, "POST", "POST", "abc"}, {307, "PUT", "PUT", "abc"},
        {308, "POST", "POST", "abc"}, {303, "POST", "GET", ""},     {303, "PUT", "GET", ""},
        {301, "GET", "GET", ""},      {303, "DELETE", "GET", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.method);
        auto echo = Echo("{\"url\":" + Js(http + "/redirect/" + std::to_string(c.code) + "?to=/echo/after") +
                         ",\"method\":" + Js(c.method) + R"(,"body":"abc"})");
        ASSERT_TRUE(echo);
        EXPECT_EQ(c.sent, Field(echo.get(), "method"));
        EXPECT_EQ("/echo/after", Field(echo.get(), "path"));
        EXPECT_EQ(c.body, Field(echo.get(), "body"));
    }
    auto fifteen = Echo("{\"url\":" + Js(http + "/chain/15") + "}");
    ASSERT_TRUE(fifteen);
    EXPECT_EQ("/echo", Field(fifteen.get(), "path"));
    auto sixteen = Fetch("{\"url\":" + Js(http + "/chain/16") + "}");
    EXPECT_FALSE(sixteen.ok);
    EXPECT_EQ("Nie udalo sie wykonac zadania HTTP: Too many redirects", sixteen.text);
    // A redirect cannot lead to another scheme either.
    auto to_file = Fetch("{\"url\":" + Js(http + "/redirect/302?to=file:///etc/passwd") + "}");
    EXPECT_FALSE(to_file.ok);
    EXPECT_EQ(0u, to_file.text.find("Nie udalo sie wykonac zadania HTTP: ")) << to_file.text;
}

TEST_F(NetTools, ErrorStatusIsAnAnswerWithoutBody) {
    EXPECT_EQ(R"({"status":404,"contentType":"text\/html","content":"","bytesRead":0})",
              Fetch("{\"url\":" + Js(http + "/status/404") + "}").text);
    EXPECT_EQ(R"({"status":500,"contentType":"text\/html","content":"","bytesRead":0})",
              Fetch("{\"url\":" + Js(http + "/status/500") + "}").text);
    test::WriteFile(dir.path / "page.html", "old");
    EXPECT_EQ(R"({"status":404,"contentType":"text\/html","bytesWritten":0,"filename":"page.html"})",
              Save("{\"url\":" + Js(http + "/status/404") + R"(,"filename":"page.html"})").text);
    EXPECT_EQ("", ReadFile(dir.path / "page.html"));
}

TEST_F(NetTools, SizeLimitOfTheAnswer) {
    auto exact = Fetch("{\"url\":" + Js(http + "/bytes/10485760") + "}");
    ASSERT_TRUE(exact.ok) << exact.text.substr(0, 200);
    EXPECT_NE(std::string::npos, exact.text.find(R"("bytesRead":10485760})"));
    EXPECT_EQ("Odpowiedz przekracza limit rozmiaru (10MB).",
              Save("{\"url\":" + Js(http + "/bytes/10485761") + R"(,"filename":"big.bin"})").text);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "big.bin"));
}

TEST_F(NetTools, StalledServerTimesOut) {
    NetToolOptions quick = options;
    quick.read_timeout_ms = 1000;
    auto stalled = Fetch("{\"url\":" + Js(http + "/stall") + "}", &quick);
    EXPECT_FALSE(stalled.ok);
    EXPECT_EQ(0u, stalled.text.find("Nie udalo sie wykonac zadania HTTP: Timeout was reached")) << stalled.text;
}

TEST_F(NetTools, TlsIsVerifiedAndOnlyHttpSchemesGo) {
    // The bytes of "ł" in UTF-8 come back as two Windows-1250 characters; the file keeps the bytes.
    EXPECT_EQ(R"({"status":200,"contentType":"text\/plain","content":"Ĺ‚","bytesRead":2})",
              Fetch("{\"url\":" + Js(https + "/utf8") + "}").text);
    EXPECT_EQ(R"({"status":200,"contentType":"text\/plain","bytesWritten":2,"filename":"l.txt"})",
              Save("{\"url\":" + Js(https + "/utf8") + R"(,"filename":"l.txt"})").text);
    EXPECT_EQ("\xC5\x82", ReadFile(dir.path / "l.txt"));
    NetToolOptions system_store;
    system_store.allow_private = true;
    struct Case {
        const char* label;
        std::string url;
        const NetToolOptions* with;
    };
    const Case kCases[] = {
        {"CA the client is not told of", https + "/utf8", &system_store},
        {"certificate of an unknown CA", rogue + "/utf8", &options},
        {"file scheme", "file:///etc/passwd", &options},
        {"ftp scheme", "ftp://127.0.0.1/x", &options},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        auto answer = Fetch("{\"url\":" + Js(c.url) + "}", c.with);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(0u, answer.text.find("Nie udalo sie wykonac zadania HTTP: ")) << answer.text;
    }
}

TEST_F(NetTools, DeleteDecodesByTheDeclaredCharset) {
    EXPECT_EQ(R"({"status":200,"contentType":"text\/plain","content":"zażółć","bytesRead":6})",
              Fetch("{\"url\":" + Js(http + "/latin2") + R"(,"method":"DELETE"})").text);
    EXPECT_EQ(R"({"status":200,"contentType":"text\/plain","bytesWritten":10,"filename":"d.txt"})",
              Save("{\"url\":" + Js(http + "/latin2") + R"(,"method":"DELETE","filename":"d.txt"})").text);
    EXPECT_EQ("zażółć", ReadFile(dir.path / "d.txt"));
    // Other methods take the bytes as they are.
    EXPECT_EQ(R"({"status":200,"contentType":"text\/plain","bytesWritten":6,"filename":"g.txt"})",
              Save("{\"url\":" + Js(http + "/latin2") + R"(,"filename":"g.txt"})").text);
}

TEST_F(NetTools, ArgumentRefusals) {
    std::filesystem::create_directory(dir.path / "folder");
    struct Case {
        bool save;
        std::string args;
        std::string error;
    };
    const Case kCases[] = {
        {false, R"({"url":"  "})", "Podaj adres URL."},
        {true, R"({"url":"","filename":"a.txt"})", "Podaj adres URL."},
        {true, "{\"url\":" + Js(http + "/echo") + R"(,"filename":" "})",
         "Podaj nazwe pliku docelowego w katalogu roboczym."},
        {true, "{\"url\":" + Js(http + "/echo") + R"(,"filename":"../a.txt"})",
         "Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez podkatalogów, użyj "
         "samej nazwy pliku."},
        {true, "{\"url\":" + Js(http + "/echo") + R"(,"filename":"folder"})",
         "Nazwa \"folder\" wskazuje na istniejacy katalog, nie plik."},
        {true, "{\"url\":" + Js(http + "/echo") + R"(,"filename":"x.txt","method":"post2"})",
         "Nieobslugiwana metoda \"post2\" (dozwolone: GET, POST, PUT, DELETE, HEAD)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto answer = c.save ? Save(c.args) : Fetch(c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(c.error, answer.text);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.txt"));
}

TEST(NetToolAddresses, LocalAndPrivateAddressesAreKnownAsSuch) {
    struct Case {
        const char* address;
        bool local;
    };
    const Case kCases[] = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"8.8.8.8", false},
        {"100.64.0.1", true},
        {"100.63.255.255", false},
        {"100.128.0.0", false},
        {"224.0.0.1", true},
        {"239.255.255.255", true},
        {"223.255.255.255", false},
        {"255.255.255.255", true},
        {"ff02::1", true},
        {"64:ff9b::808:808", true},
        {"64:ff9b:1::808:808", true},  // translation inside one's own network
        {"64:ff9b:1:ffff::1", true},
        {"64:ff9b:2::1", false},
        {"192.0.0.9", true},  // protocol assignments
        {"192.0.1.1", false},
        {"192.0.2.1", true},  // documentation
        {"192.0.3.1", false},
        {"198.17.255.255", false},
        {"198.18.0.1", true},  // benchmarking
        {"198.19.255.254", true},
        {"198.20.0.1", false},
        {"198.51.100.7", true},   // documentation
        {"203.0.113.200", true},  // documentation
        {"203.0.114.1", false},
        {"::ffff:192.0.2.1", true},
        {"::ffff:198.18.0.1", true},
        {"2001:db8::1", true},  // documentation
        {"2001:db8:ffff::1", true},
        {"2001:db9::1", false},
        {"::ffff:100.64.0.1", true},
        {"::100.64.0.1", true},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fd00::5", true},
        {"fc00::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"2001:4860::8888", false},
        // Reserved 240/4 with the address below the broadcast, and the deprecated 6to4 relay anycast.
        {"240.0.0.1", true},
        {"255.255.255.254", true},
        {"239.255.255.254", true},
        {"192.88.99.1", true},
        {"192.88.100.1", false},
        // Discard-only, the dummy prefix and what lies beside them.
        {"100::1", true},
        {"100::ffff:ffff:ffff:ffff", true},
        {"100:0:0:1::5", true},
        {"100:0:0:2::1", false},
        // 2001::/23 and the parts of it that are globally reachable.
        {"2001:2::1", true},       // benchmarking
        {"2001:2:ffff::1", true},  // outside it, still in 2001::/23
        {"2001:1::1", false},      // anycast
        {"2001:1::3", false},
        {"2001:1::4", true},
        {"2001:3::1", false},  // AMT
        {"2001:4:112::1", false},
        {"2001:4:113::1", true},
        {"2001:10::1", true},  // ORCHID
        {"2001:20::1", true},  // ORCHIDv2
        {"2001:2f:ffff::1", true},
        {"2001:30::1", true},
        {"2001:1ff::1", true},
        {"2001:200::1", false},
        {"3fff::1", true},  // documentation
        {"4000::1", false},
        {"5f00::1", true},  // segment routing
        // IPv4 inside IPv6: 6to4, Teredo (server, then the client's address inverted) and translated.
        {"2002:7f00:1::1", true},
        {"2002:a01:203::1", true},
        {"2002:c000:201::1", true},
        {"2002:808:808::1", false},
        {"2001:0:4136:e378:8000:63bf:80ff:fffe", true},  // client 127.0.0.1
        {"2001:0:4136:e378:8000:63bf:f5fe:fdfc", true},  // client 10.1.2.3
        {"2001:0:a00:1:8000:63bf:f7f7:f7f7", true},      // server 10.0.0.1
        {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", false},
        {"::ffff:0:127.0.0.1", true},
        {"::ffff:0:240.0.0.1", true},
        {"::ffff:0:8.8.8.8", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        sockaddr_storage storage{};
        if (std::string(c.address).find(':') == std::string::npos) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            ASSERT_EQ(1, inet_pton(AF_INET, c.address, &v4->sin_addr));
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(1, inet_pton(AF_INET6, c.address, &v6->sin6_addr));
        }
        EXPECT_EQ(c.local, IsPrivateAddress(reinterpret_cast<const sockaddr*>(&storage)));
    }
}

TEST_F(NetTools, LocalTargetsAreRefusedUnlessAllowedAlsoAfterARedirect) {
    NetToolOptions strict = options;
    strict.allow_private = false;
    const std::string refused = "Nie udalo sie wykonac zadania HTTP: adres ";
    const std::string why =
        " nalezy do sieci lokalnej lub prywatnej - polaczenia z nia sa wylaczone (ustawienie [AI] "
        "NET_ALLOW_PRIVATE)";
    const std::string port = PeerEnv("ORVIX_TEST_HTTP_PORT");
    struct Case {
        const char* label;
        std::string url;
        std::string address;
    };
    const Case kCases[] = {
        {"loopback by number", "http://127.0.0.1:" + port + "/echo", "127.0.0.1"},
        // The name is resolved first: what counts is the address connected to.
        {"loopback by name", "http://localhost:" + port + "/echo", ""},
        {"unspecified", "http://0.0.0.0:" + port + "/echo", "0.0.0.0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        auto answer = Fetch("{\"url\":" + Js(c.url) + "}", &strict);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(0u, answer.text.find(refused + c.address)) << answer.text;
        EXPECT_NE(std::string::npos, answer.text.find(why)) << answer.text;
    }
    // The peer allowed alone: its redirect to the database server's port on this machine is refused
    // at the address that redirect resolves to.
    NetToolOptions peer_only = strict;
    peer_only.private_allowed = [&](const std::string&, int to) { return std::to_string(to) == port; };
    EXPECT_TRUE(Fetch("{\"url\":" + Js(http + "/echo") + "}", &peer_only).ok);
    const std::string database = "http://127.0.0.1:" + PeerEnv("ORVIX_TEST_FB_PORT") + "/";
    auto redirected = Fetch("{\"url\":" + Js(http + "/redirect/302?to=" + database) + "}", &peer_only);
    EXPECT_FALSE(redirected.ok);
    EXPECT_EQ(refused + "127.0.0.1" + why, redirected.text);
    // With the setting the same address is reached (the server there is no web server).
    auto allowed = Fetch("{\"url\":" + Js(database) + "}");
    EXPECT_EQ(std::string::npos, allowed.text.find(why)) << allowed.text;
}

// The networks around the service in every form an address of them takes: refused by both tools
// before a connection is made.
TEST_F(NetTools, SharedMulticastBroadcastAndTranslatedAddressesAreRefused) {
    NetToolOptions strict = options;
    strict.allow_private = false;
    // Should one slip through, its connection fails soon rather than after the default half minute.
    strict.connect_timeout_ms = 2000;
    const std::string refused = "Nie udalo sie wykonac zadania HTTP: adres ";
    const std::string port = PeerEnv("ORVIX_TEST_HTTP_PORT");
    struct Case {
        const char* host;     // as the address names it
        const char* address;  // as the refusal names it
    };
    const Case kCases[] = {
        {"100.64.0.1", "100.64.0.1"},  // shared (carrier-grade NAT)
        {"100.127.255.254", "100.127.255.254"},
        {"224.0.0.1", "224.0.0.1"},  // multicast
        {"239.255.255.250", "239.255.255.250"},
        {"255.255.255.255", "255.255.255.255"},  // broadcast
        {"[ff02::1]", "ff02::1"},
        {"[ff0e::fb]", "ff0e::fb"},
        {"[64:ff9b::808:808]", "64:ff9b::808:808"},  // NAT64, to any IPv4 address
        {"[64:ff9b::a00:1]", "64:ff9b::a00:1"},
        // IPv4-mapped and IPv4-compatible forms of each IPv4 range.
        {"[::ffff:100.64.0.1]", "::ffff:100.64.0.1"},
        {"[::ffff:224.0.0.251]", "::ffff:224.0.0.251"},
        {"[::ffff:255.255.255.255]", "::ffff:255.255.255.255"},
        {"[::ffff:10.1.2.3]", "::ffff:10.1.2.3"},
        {"[::ffff:172.16.0.1]", "::ffff:172.16.0.1"},
        {"[::ffff:192.168.0.1]", "::ffff:192.168.0.1"},
        {"[::ffff:169.254.169.254]", "::ffff:169.254.169.254"},
        {"[::ffff:0.0.0.0]", "::ffff:0.0.0.0"},
        {"[::100.64.0.1]", "::100.64.0.1"},
        {"[::224.0.0.251]", "::224.0.0.251"},
        {"[::10.1.2.3]", "::10.1.2.3"},
        {"[::127.0.0.2]", "::127.0.0.2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.host);
        const std::string url = std::string("http://") + c.host + ":" + port + "/echo";
        auto fetched = Fetch("{\"url\":" + Js(url) + "}", &strict);
        EXPECT_FALSE(fetched.ok);
        EXPECT_EQ(0u, fetched.text.find(refused + c.address + " nalezy do sieci")) << fetched.text;
        auto saved = Save("{\"url\":" + Js(url) + R"(,"filename":"x.txt"})", &strict);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(0u, saved.text.find(refused + c.address + " nalezy do sieci")) << saved.text;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.txt"));
}

TEST_F(NetTools, TricklingServerEndsAtTheDeadline) {
    NetToolOptions short_deadline = options;
    short_deadline.deadline_ms = 1000;
    // Two bytes a second keep the read time-out from ever firing. The trickle would end with the
    // whole body after 30 s; the deadline's own text says that the deadline ended it.
    auto answer = Fetch("{\"url\":" + Js(http + "/trickle/30") + "}", &short_deadline);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ("Nie udalo sie wykonac zadania HTTP: przekroczono laczny limit czasu (1 s)", answer.text);
}

// The transfer would go on for 300 s, the deadline set beyond it; the call must end long before
// that, at the stop. The wait for its end has no bound below the test's own: a busy machine only
// makes it longer.
TEST_F(NetTools, StopRequestEndsATransfer) {
    struct Case {
        const char* label;
        bool thread_flag;  // the calling thread's task flag rather than one given to the call
    };
    for (const Case c : {Case{"flag given", false}, Case{"the thread's task flag", true}}) {
        SCOPED_TRACE(c.label);
        std::atomic<bool> stop{false}, connected{false};
        NetToolOptions watched = options;
        watched.deadline_ms = 600000;
        if (!c.thread_flag) watched.stop = &stop;
        // The check of the address connected to tells when the transfer is under way.
        watched.allow_private = false;
        watched.private_allowed = [&](const std::string&, int) {
            connected = true;
            return true;
        };
        test::ToolAnswer answer;
        std::atomic<bool> done{false};
        std::thread call([&] {
            if (c.thread_flag) SetThreadStopFlag(&stop);
            answer = Fetch("{\"url\":" + Js(http + "/trickle/300") + "}", &watched);
            SetThreadStopFlag(nullptr);
            done = true;
        });
        const bool underway = orvix::testing::WaitUntil([&] { return connected.load(); });
        stop = true;
        const bool ended_at_the_stop = orvix::testing::WaitUntil([&] { return done.load(); });
        call.join();
        ASSERT_TRUE(underway);
        ASSERT_TRUE(ended_at_the_stop) << "the transfer went on to its end";
        EXPECT_EQ("Nie udalo sie wykonac zadania HTTP: przerwano na zadanie zatrzymania zadania", answer.text);
    }
}

// Authorization and Cookie among the model's headers go with a redirect on their origin only; a
// header that frames the message is refused, an element with NUL or another control character is
// dropped as one with a line break is.
TEST_F(NetTools, HeadersOfTheModelCarryNoCredentialsElsewhereAndCannotFrameTheMessage) {
    const std::string headers = R"(,"headers":["Authorization: Bearer tajny","Cookie: sesja=1","X-Zwykly: 1"]})";
    const std::string other_host = "http://localhost:" + PeerEnv("ORVIX_TEST_HTTP_PORT") + "/echo";
    const std::string other_scheme = "https://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTPS_PORT") + "/echo";
    struct Case {
        const char* label;
        std::string url;
        bool kept;
    };
    const Case kCases[] = {
        {"the same origin", http + "/redirect/302?to=/echo", true},
        {"another host", http + "/redirect/302?to=" + other_host, false},
        {"another scheme and port", http + "/redirect/307?to=" + other_scheme, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        auto echo = Echo("{\"url\":" + Js(c.url) + headers);
        ASSERT_TRUE(echo);
        EXPECT_EQ(c.kept ? "Bearer tajny" : "<none>", Header(echo.get(), "Authorization"));
        EXPECT_EQ(c.kept ? "sesja=1" : "<none>", Header(echo.get(), "Cookie"));
        EXPECT_EQ("1", Header(echo.get(), "X-Zwykly"));
    }
    auto dropped =
        Echo("{\"url\":" + Js(http + "/echo") +
             R"(,"headers":["X-Nul: a\u0000b","X-Vt: a\u000bb","X-Ff: a\fb","X-Del: a\u007fb","X-Tab: a\tb"]})");
    ASSERT_TRUE(dropped);
    for (const char* name : {"X-Nul", "X-Vt", "X-Ff", "X-Del"})
        EXPECT_EQ("<none>", Header(dropped.get(), name)) << name;
    EXPECT_EQ("a\tb", Header(dropped.get(), "X-Tab"));
    for (const char* name : {"Content-Length", "transfer-encoding", "Host"}) {
        SCOPED_TRACE(name);
        const std::string key = LogKey("ramka");
        auto answer = Fetch("{\"url\":" + Js(http + "/log/" + key + "/echo") +
                            R"(,"method":"POST","body":"GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n","headers":[)" +
                            Js(std::string(name) + ": 0") + "]}");
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(std::string("Naglowka \"") + name + "\" nie mozna podac - wyznacza go sam klient HTTP.", answer.text);
        EXPECT_EQ("[]", Logged(key));
    }
}

// A proxy that the service's environment names never carries a request the tools would refuse: the
// address checked is the target's, reached directly. The peer stands for a proxy on an address the
// tools may reach; a request it carried would show in its log with the whole address.
TEST_F(NetTools, AProxyOfTheEnvironmentCarriesNoRequestToAPrivateAddress) {
    const std::string port = PeerEnv("ORVIX_TEST_HTTP_PORT");
    NetToolOptions strict = options;
    strict.allow_private = false;
    strict.connect_timeout_ms = 2000;
    strict.private_allowed = [&](const std::string& address, int to) {
        return address == "127.0.0.1" && std::to_string(to) == port;
    };
    ScopedEnvironment environment;
    const std::string proxy = "http://127.0.0.1:" + port;
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY"})
        environment.Set(name, proxy.c_str());
    for (const char* name : {"no_proxy", "NO_PROXY"}) environment.Set(name, nullptr);
    struct Case {
        const char* label;
        std::string url;      // %KEY% the log key
        std::string address;  // as the refusal names it
    };
    const Case kCases[] = {
        {"the link-local metadata address", "http://169.254.169.254/log/%KEY%/echo", "169.254.169.254"},
        {"another loopback address", "http://127.0.0.2:" + port + "/log/%KEY%/echo", "127.0.0.2"},
        {"a private network", "http://10.1.2.3/log/%KEY%/echo", "10.1.2.3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        const std::string key = LogKey("proxy");
        std::string url = c.url;
        url.replace(url.find("%KEY%"), 5, key);
        auto answer = Fetch("{\"url\":" + Js(url) + "}", &strict);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(0u, answer.text.find("Nie udalo sie wykonac zadania HTTP: adres " + c.address + " nalezy do sieci"))
            << answer.text;
        EXPECT_EQ("[]", Logged(key));
    }
    // An address the tools may reach is reached directly: the request line names no whole address.
    const std::string key = LogKey("proxy");
    EXPECT_TRUE(Fetch("{\"url\":" + Js(http + "/log/" + key + "/echo") + "}", &strict).ok);
    EXPECT_EQ("[\"GET /log/" + key + "/echo HTTP/1.1\"]", Logged(key));
}

// A name with an address the tools refuse and one they may reach: the refused one is skipped, the
// request runs once, at the other, and its answer is the call's. Here a hosts file of a mount
// namespace of the test's own gives the names; 127.0.0.1 on the peer's port stands for the public
// address.
TEST_F(NetTools, ANameWithARefusedAndAnAllowedAddressIsAnsweredByTheAllowedOne) {
    const std::string port = PeerEnv("ORVIX_TEST_HTTP_PORT");
    test::WriteFile(dir.path / "hosts", "::1 dual.test\n127.0.0.1 dual.test\n::1 inner.test\n127.0.0.2 inner.test\n");
    NetToolOptions strict = options;
    strict.allow_private = false;
    strict.connect_timeout_ms = 2000;
    strict.private_allowed = [&](const std::string& address, int to) {
        return address == "127.0.0.1" && std::to_string(to) == port;
    };
    struct Case {
        const char* label;
        std::string host;
        bool answered;  // else refused, nothing sent
    };
    const Case kCases[] = {
        {"one address allowed", "dual.test", true},
        {"both refused", "inner.test", false},
    };
    const std::string hosts = (dir.path / "hosts").string();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        const std::string key = LogKey("dwa");
        const std::string args = "{\"url\":" + Js("http://" + c.host + ":" + port + "/log/" + key + "/echo") +
                                 R"(,"method":"POST","body":"a=1"})";
        auto outcome = InNamespaces(
            CLONE_NEWNS,
            [&] {
                return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
            },
            [&] {
                // The refused address must come first, or the case shows nothing.
                addrinfo hints{};
                hints.ai_socktype = SOCK_STREAM;
                addrinfo* found = nullptr;
                if (::getaddrinfo(c.host.c_str(), port.c_str(), &hints, &found) != 0) return std::string("unresolved");
                const bool v6_first = found->ai_family == AF_INET6;
                ::freeaddrinfo(found);
                if (!v6_first) return std::string("::1 is not the first address");
                auto answer = Fetch(args, &strict);
                return std::string(answer.ok ? "ok " : "failed ") + answer.text;
            });
        if (!outcome) GTEST_SKIP() << "no permission for a private mount namespace";
        if (c.answered) {
            EXPECT_EQ(0u, outcome->find("ok {\"status\":200,")) << *outcome;
            EXPECT_EQ("[\"POST /log/" + key + "/echo HTTP/1.1\"]", Logged(key));
        } else {
            EXPECT_EQ(0u, outcome->find("failed Nie udalo sie wykonac zadania HTTP: adres ")) << *outcome;
            EXPECT_NE(std::string::npos, outcome->find(" nalezy do sieci lokalnej")) << *outcome;
            EXPECT_EQ("[]", Logged(key));
        }
    }
}

// The special-purpose ranges no public host has, and IPv4 of this machine in its IPv6 forms, are
// refused even where they answer: in a network namespace of the test's own one address of each is
// this machine's and a listener waits on all of them (a connection made would end in silence). An
// address just outside a range, or a 6to4 one of a public IPv4 address, is reached.
TEST_F(NetTools, SpecialPurposeAddressesAreRefusedWhereTheyAnswer) {
    struct Case {
        const char* address;
        bool refused;
    };
    const Case kCases[] = {
        {"192.0.0.9", true},
        {"192.0.2.1", true},
        {"198.18.0.1", true},
        {"198.19.255.254", true},
        {"198.51.100.7", true},
        {"203.0.113.200", true},
        {"2001:db8::1", true},
        {"64:ff9b:1::c000:201", true},
        {"198.20.0.1", false},
        {"240.0.0.1", true},
        {"255.255.255.254", true},
        {"100::1", true},
        {"2001:2::1", true},
        {"2001:20::1", true},
        {"2001:0:4136:e378:8000:63bf:80ff:fffe", true},  // Teredo to 127.0.0.1
        {"2002:7f00:1::1", true},                        // 6to4 of 127.0.0.1
        {"::ffff:0:7f00:1", true},                       // 127.0.0.1 translated
        {"2002:808:808::1", false},                      // 6to4 of a public address
        {"2001:4:112::1", false},
    };
    NetToolOptions strict = options;
    strict.allow_private = false;
    strict.connect_timeout_ms = 2000;
    strict.read_timeout_ms = 500;
    int listener = -1;
    int port = 0;
    auto outcome = InNamespaces(
        CLONE_NEWNET,
        [&] {
            if (!RunQuietly({"ip", "link", "set", "lo", "up"})) return false;
            for (const auto& c : kCases) {
                const std::string address = c.address;
                const bool v6 = address.find(':') != std::string::npos;
                if (!RunQuietly({"ip", v6 ? "-6" : "-4", "addr", "add", address + (v6 ? "/128" : "/32"), "dev", "lo"}))
                    return false;
            }
            listener = ::socket(AF_INET6, SOCK_STREAM, 0);
            int v6_only = 0;
            ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only);
            sockaddr_in6 any{};
            any.sin6_family = AF_INET6;
            any.sin6_addr = in6addr_any;
            socklen_t length = sizeof any;
            if (::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(listener, 16) != 0 ||
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length) != 0)
                return false;
            port = ntohs(any.sin6_port);
            return true;
        },
        [&] {
            std::string lines;
            for (const auto& c : kCases) {
                const std::string address = c.address;
                const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
                auto answer =
                    Fetch("{\"url\":" + Js("http://" + host + ":" + std::to_string(port) + "/x") + "}", &strict);
                lines += address + " " + answer.text + "\n";
            }
            return lines;
        });
    if (!outcome) GTEST_SKIP() << "no permission for a private network namespace";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        const std::string line = std::string(c.address) + " Nie udalo sie wykonac zadania HTTP: ";
        const size_t at = outcome->find(line);
        ASSERT_NE(std::string::npos, at) << *outcome;
        const std::string said = outcome->substr(at + line.size(), outcome->find('\n', at) - at - line.size());
        if (c.refused)
            EXPECT_EQ("adres " + std::string(c.address) +
                          " nalezy do sieci lokalnej lub prywatnej - polaczenia z nia sa wylaczone (ustawienie [AI] "
                          "NET_ALLOW_PRIVATE)",
                      said);
        else
            EXPECT_EQ(0u, said.find("Timeout was reached")) << said;
    }
}

}  // namespace
}  // namespace orvix
