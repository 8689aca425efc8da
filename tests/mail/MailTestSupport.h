// What the mail tests share: the local SMTP peer's settings from peers.env, the message files
// it stores, the Python oracle over them and the scripted one-connection SMTP server.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace orvix::mailtest {

namespace fs = std::filesystem;

using test::PeerEnv;
using test::ReadFile;
using test::SourceDir;

// A unique recipient, so each test finds its own messages in the peer's spool.
inline std::string UniqueRecipient(const std::string& tag) {
    static int counter = 0;
    return tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "@odbiorca.example.com";
}

// The stored messages of a recipient (the peer files them under the first recipient).
inline std::vector<fs::path> StoredMessages(const std::string& recipient) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(PeerEnv("ORVIX_TEST_SMTP_SPOOL")) / recipient, ec))
        if (entry.path().extension() == ".eml") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Runs a program and gives back its standard output; a failed run fails the test.
inline std::string RunForOutput(const std::vector<std::string>& argv) {
    auto child = ChildProcess::Spawn(argv);
    std::string out;
    EXPECT_TRUE(child->Wait(orvix::testing::kWaitMs));
    out = child->TakeOutput();
    EXPECT_EQ(child->ExitCode(), 0) << child->TakeError();
    return out;
}

// Python's email package's view of a message file.
inline std::string ParsedByPython(const fs::path& message) {
    return RunForOutput({"/usr/bin/python3", SourceDir() + "/tests/mail/mime_oracle.py", message.string()});
}

// A port on 127.0.0.1 where nothing listens (bound, never listening: a connect is refused).
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The scripted SMTP server (tests/mail/scripted_smtp.py) for one connection. `script_json`
// holds the reply members; the port and log files are added here.
// A one-connection server of the tests' own (a Python script of this folder) that acts from a
// JSON script: the scripted SMTP server, the flooding POP3 server.
class ScriptedServer {
public:
    ScriptedServer(const std::string& program, const std::string& script_json) {
        const std::string script =
            dir_.Write("script.json", "{\"port_file\": \"" + (dir_.path / "port").string() + "\", \"log\": \"" +
                                          (dir_.path / "log").string() + "\"" + (script_json.empty() ? "" : ", ") +
                                          script_json + "}");
        SpawnOptions options;
        options.std_out = StdStream::Null;
        child_ = ChildProcess::Spawn({"/usr/bin/python3", SourceDir() + "/tests/mail/" + program, script}, options);
        EXPECT_TRUE(orvix::testing::WaitUntil([&] { return fs::exists(dir_.path / "port") || child_->HasExited(); }));
        port_ = std::atoi(ReadFile(dir_.path / "port").c_str());
        EXPECT_GT(port_, 0) << child_->TakeError();
    }
    ~ScriptedServer() { child_->KillGroup(100); }

    int Port() const { return port_; }
    // Every line the server received, after the connection has ended.
    std::string Log() {
        EXPECT_TRUE(child_->Wait(orvix::testing::kWaitMs)) << "the scripted server did not see the connection end";
        return ReadFile(dir_.path / "log");
    }
    // The log so far, while the connection may still be open.
    std::string LogSoFar() const { return ReadFile(dir_.path / "log"); }

private:
    test::TempDir dir_{"orvix-scripted-server"};
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

// SMTP dialogues a real server will not produce on demand (scripted_smtp.py).
class ScriptedSmtp : public ScriptedServer {
public:
    explicit ScriptedSmtp(const std::string& script_json) : ScriptedServer("scripted_smtp.py", script_json) {}
};

// A POP3 server that floods: huge listings, endless lines, sizes of its own (flooding_pop3.py).
class FloodingPop3 : public ScriptedServer {
public:
    explicit FloodingPop3(const std::string& script_json) : ScriptedServer("flooding_pop3.py", script_json) {}
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace orvix::mailtest
