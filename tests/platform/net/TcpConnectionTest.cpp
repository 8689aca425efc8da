// The client connection's TLS and its bounded waits, against a TLS server of the test (Python's
// ssl module with the test run's certificate): certificate and host checks, a server that goes
// away in the middle of a write, the time-out and the stop flag.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/TcpConnection.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

using test::PeerEnv;

class TlsServer {
public:
    explicit TlsServer(const std::string& mode) {
        SpawnOptions options;
        options.std_out = StdStream::Null;
        child_ = ChildProcess::Spawn(
            {"/usr/bin/python3", test::SourcePath("tests/platform/net/tls_server.py"), PeerEnv("ORVIX_TEST_TLS_CERT"),
             PeerEnv("ORVIX_TEST_TLS_KEY"), (dir_.path / "port").string(), mode},
            options);
        EXPECT_TRUE(orvix::testing::WaitUntil([&] { return fs::exists(dir_.path / "port") || child_->HasExited(); }));
        std::ifstream(dir_.path / "port") >> port_;
        EXPECT_GT(port_, 0) << child_->TakeError();
    }
    ~TlsServer() { child_->KillGroup(100); }
    int Port() const { return port_; }
    bool HandshakeDone() const { return fs::exists(dir_.path / "handshake"); }

private:
    test::TempDir dir_{"orvix-tls-server"};
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

TlsSettings TestCa() { return TlsSettings{true, PeerEnv("ORVIX_TEST_SMTP_CA")}; }

TEST(TcpConnection, CertificateMustMatchTheCaAndTheHost) {
    struct Case {
        const char* name;
        const char* host;  // the name checked against the certificate
        bool use_test_ca;
        bool verify;
        bool accepted;
        const char* refusal;  // part of the error text when refused
    };
    const Case kCases[] = {
        {"the run's CA, address in the certificate", "127.0.0.1", true, true, true, ""},
        {"the run's CA, name in the certificate", "localhost", true, true, true, ""},
        {"the run's CA, another name", "poczta.example.com", true, true, false, "hostname mismatch"},
        {"the system's store", "127.0.0.1", false, true, false, "certificate"},
        {"check switched off", "poczta.example.com", false, false, true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TlsServer server("silent");
        TcpConnection connection;
        connection.SetTimeouts(orvix::testing::kWaitMs, orvix::testing::kWaitMs);
        ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port())) << connection.LastErrorText();
        TlsSettings settings = c.use_test_ca ? TestCa() : TlsSettings{};
        settings.verify = c.verify;
        EXPECT_EQ(connection.StartTls(c.host, settings), c.accepted) << connection.LastErrorText();
        if (!c.accepted) {
            EXPECT_EQ(connection.LastError(), kNetErrorTls);
            EXPECT_NE(connection.LastErrorText().find(c.refusal), std::string::npos) << connection.LastErrorText();
        }
    }
}

// The server closes after the handshake: the write fails with an error and no SIGPIPE ends the
// process (the test runs with the signal's default action).
TEST(TcpConnection, ServerGoneDuringATlsWriteIsAnError) {
    TlsServer server("close");
    TcpConnection connection;
    connection.SetTimeouts(orvix::testing::kWaitMs, orvix::testing::kWaitMs);
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(connection.StartTls("127.0.0.1", TestCa())) << connection.LastErrorText();
    const std::string block(1 << 20, 'x');
    bool failed = false;
    for (int i = 0; i < 64 && !failed; ++i) failed = !connection.SendAll(block);
    EXPECT_TRUE(failed);
    EXPECT_NE(connection.LastError(), 0);
}

TEST(TcpConnection, ReadsEndAtTheTimeOutOrTheStopFlag) {
    {
        TlsServer server("silent");
        TcpConnection connection;
        // The handshake, the server's part of it too, has what time a busy machine needs; only the
        // read that follows is given the short limit.
        connection.SetTimeouts(orvix::testing::kWaitMs, orvix::testing::kWaitMs);
        ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port()));
        ASSERT_TRUE(connection.StartTls("127.0.0.1", TestCa()));
        connection.SetTimeouts(orvix::testing::kWaitMs, 200);
        std::string line;
        EXPECT_FALSE(connection.ReadLine(line));
        EXPECT_EQ(connection.LastError(), kNetErrorTimeout);
    }
    {
        TlsServer server("silent");
        TcpConnection connection;
        std::atomic<bool> stop{false};
        connection.SetTimeouts(orvix::testing::kWaitMs, 600000);
        connection.SetStopFlag(&stop);
        ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port()));
        ASSERT_TRUE(connection.StartTls("127.0.0.1", TestCa()));
        std::atomic<bool> done{false};
        bool read = true;
        std::thread reader([&] {
            std::string line;
            read = connection.ReadLine(line);
            done = true;
        });
        ASSERT_TRUE(orvix::testing::WaitUntil([&] { return server.HandshakeDone(); }));
        stop = true;
        // Long before the read's own limit.
        EXPECT_TRUE(orvix::testing::WaitUntil([&] { return done.load(); }));
        reader.join();
        EXPECT_FALSE(read);
        EXPECT_EQ(connection.LastError(), kNetErrorStopped);
    }
}

TEST(TcpConnection, RefusedConnectionReportsItsErrno) {
    TcpConnection connection;
    connection.SetTimeouts(orvix::testing::kWaitMs, orvix::testing::kWaitMs);
    // A port bound but not listening: a connect is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    EXPECT_FALSE(connection.Connect("127.0.0.1", ntohs(addr.sin_port)));
    ::close(fd);
    EXPECT_EQ(connection.LastError(), ECONNREFUSED);
    EXPECT_FALSE(connection.Connect("nie-ma-takiego-hosta.invalid", 25));
    EXPECT_EQ(connection.LastError(), kNetErrorResolve);
}

}  // namespace
