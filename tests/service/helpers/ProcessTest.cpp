#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessList.h"
#include "platform/service/EventLog.h"
#include "service/helpers/SystemUtils.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

using namespace orvix;
using orvix::testing::WaitUntil;

// A copy of sleep under a unique name is started twice and ended by name, letter case ignored.
TEST(KillProcessByName, EndsOwnProcessesOfThatNameOnly) {
    test::TempDir dir("orvix-kill");
    std::string name = "orvixsleep" + std::to_string(::getpid());
    auto exe = dir.path / name;
    std::filesystem::copy_file("/bin/sleep", exe, std::filesystem::copy_options::overwrite_existing);
    pid_t pids[2];
    for (pid_t& pid : pids) {
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    // Until exec has finished /proc shows the parent's executable.
    ASSERT_TRUE(WaitUntil([&] {
        size_t started = 0;
        for (const auto& process : ListOwnProcesses())
            started += (process.pid == pids[0] || process.pid == pids[1]) && process.exe_name == name ? 1 : 0;
        return started == 2;
    }));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(KillProcessByName(upper + ".EXE"), 2);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(KillProcessByName(name), 0);
    // The service is never among the candidates (killing by its own name would also hit tests
    // running beside this one, so only the list is checked).
    for (const auto& process : ListOwnProcesses()) EXPECT_NE(process.pid, ::getpid());
}

namespace {

// Starts the close-request child with the given SIGTERM handling and waits until it is set.
std::unique_ptr<ChildProcess> StartReady(const char* on_term) {
    auto child = ChildProcess::Spawn({ORVIX_CLOSE_REQUEST_CHILD, on_term});
    std::string out;
    EXPECT_TRUE(WaitUntil([&] {
        child->Wait(10);
        out += child->TakeOutput();
        return out.find("ready") != std::string::npos;
    }));
    return child;
}

}  // namespace

TEST(KillProcess, CloseRequestFirstThenTermination) {
    struct Case {
        const char* name;
        const char* on_term;
        int exit_code;  // -1: ended by a signal
        int signal;
    };
    const Case cases[] = {
        {"closes within 100 ms: not terminated", "exit", 0, 0},
        {"default close request ends it", "default", -1, SIGTERM},
        {"ignores the close request: terminated", "ignore", -1, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = StartReady(c.on_term);
        KillProcess(child->Pid());
        ASSERT_TRUE(child->Wait(orvix::testing::kWaitMs));
        EXPECT_EQ(c.exit_code, child->ExitCode());
        EXPECT_EQ(c.signal, child->TermSignal());
    }
    // Never the service itself, nor nothing at all.
    KillProcess(::getpid());
    KillProcess(0);
    KillProcess(-1);
    SUCCEED();
}

TEST(ShowErrorBox, GoesToTheEventLogAsAnError) {
    auto sink = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(sink);
    SetServiceNameSetting("OrvixTest");
    ShowErrorBox("Brak pliku"_w, "Błąd"_w);
    ShowErrorBox("Bez tytułu"_w, "");
    EventLog::Instance().RemoveSink(sink);
    auto entries = sink->Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("OrvixTest", entries[0].source);
    EXPECT_EQ(EventType::Error, entries[0].type);
    EXPECT_EQ(std::string("Błąd: Brak pliku"_w), entries[0].text);
    EXPECT_EQ(std::string("Bez tytułu"_w), entries[1].text);
}

// The name is read inside a private UTS namespace, so the machine's own host name stays as it was.
TEST(GetComputerNameStr, TheShortHostNameInUpperCase) {
    struct Case {
        const char* host;
        const char* name;
    };
    const Case kCases[] = {
        {"serwer01", "SERWER01"},
        {"biuro-2.firma.example.com", "BIURO-2"},
        {"x", "X"},
        {"a123456789b123456789c123456789d123456789e123456789f123456789abc",
         "A123456789B123456789C123456789D123456789E123456789F123456789ABC"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.host);
        int pipe_fd[2];
        ASSERT_EQ(::pipe(pipe_fd), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fd[0]);
            std::string answer = "-";  // no namespace of our own: nothing to test
            if (::unshare(CLONE_NEWUTS) == 0 && ::sethostname(c.host, std::strlen(c.host)) == 0)
                answer = GetComputerNameStr() + "|" + HostComputerName();
            (void)!::write(pipe_fd[1], answer.data(), answer.size());
            ::_exit(0);
        }
        ::close(pipe_fd[1]);
        std::string answer;
        char buf[256];
        for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
        ::close(pipe_fd[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (answer == "-") GTEST_SKIP() << "no permission for a private UTS namespace";
        EXPECT_EQ(answer, std::string(c.name) + "|" + c.name);
    }
}
