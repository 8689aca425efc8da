// Real programs (sh, cat, printf, sleep, env, ls) started through the process layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using orvix::testing::kWaitMs;
using orvix::testing::WaitUntil;
namespace fs = std::filesystem;

namespace {

// The programs that must be ended early would run this long by themselves; a bound below it
// shows the ending without depending on how busy the machine is.
constexpr long kEndedEarlyMs = 20000;

// The process state letter from /proc, or 0 when the process no longer exists.
char ProcState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

bool Gone(pid_t pid) {
    return WaitUntil([&] {
        char state = ProcState(pid);
        return state == 0 || state == 'Z' || state == 'X';
    });
}

// True once the thread sits in poll (where ChildProcess::Wait blocks), as /proc shows it.
bool BlockedInPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(in >> number) && (number == SYS_poll || number == SYS_ppoll);
}

long ElapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

TEST(RunProcess, OutputsExitCodesAndArguments) {
    test::TempDir dir("orvix-proc");
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string input;
        int exit_code;
        std::string output;
        std::string error;
    };
    const Case cases[] = {
        {"printf by PATH lookup", {"printf", "%s|", "a b", "ł"}, "", 0, "a b|ł|", ""},
        {"exit code handed on", {"/bin/sh", "-c", "exit 3"}, "", 3, "", ""},
        {"error output apart", {"/bin/sh", "-c", "echo out; echo err >&2; exit 1"}, "", 1, "out\n", "err\n"},
        {"input reaches the program", {"cat"}, "line 1\r\nline 2", 0, "line 1\r\nline 2", ""},
        {"empty input is an end of input", {"cat"}, "", 0, "", ""},
        // Arguments are never seen by a shell: metacharacters arrive as written.
        {"no shell expansion",
         {"printf", "%s\n", "$(touch " + (dir.path / "x").string() + ")", "*", "a;b", "'\""},
         "",
         0,
         "$(touch " + (dir.path / "x").string() + ")\n*\na;b\n'\"\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.input = c.input;
        auto result = RunProcess(c.argv, options);
        ASSERT_TRUE(result.started) << result.start_error;
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(c.exit_code, result.exit_code);
        EXPECT_EQ(c.output, result.output);
        EXPECT_EQ(c.error, result.error);
        EXPECT_FALSE(result.timed_out);
        EXPECT_FALSE(result.stopped);
    }
    EXPECT_FALSE(fs::exists(dir.path / "x"));
}

TEST(RunProcess, StartFailuresAreReportedWithTheSystemText) {
    test::TempDir dir("orvix-proc");
    const auto not_executable = dir.path / "data.txt";
    std::ofstream(not_executable) << "x";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string working_dir;
        int expected_errno;
    };
    const Case cases[] = {
        {"missing program on PATH", {"orvix-no-such-program"}, "", ENOENT},
        {"missing program by path", {(dir.path / "missing").string()}, "", ENOENT},
        {"file without execute right", {not_executable.string()}, "", EACCES},
        {"missing working folder", {"true"}, (dir.path / "missing").string(), ENOENT},
        {"empty argument vector", {}, "", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.working_dir = c.working_dir;
        auto result = RunProcess(c.argv, options);
        EXPECT_FALSE(result.started);
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(c.expected_errno, result.start_errno);
        EXPECT_EQ(std::string(std::strerror(c.expected_errno)), result.start_error);
    }
}

TEST(RunProcess, WorkingFolderAndEnvironment) {
    test::TempDir dir("orvix-proc");
    RunOptions options;
    options.working_dir = dir.path.string();
    options.environment = std::vector<std::string>{"ORVIX_A=1", "ORVIX_B=zażółć"};
    auto result = RunProcess({"/bin/sh", "-c", "pwd; env | grep ORVIX_ | sort"}, options);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(fs::canonical(dir.path).string() + "\nORVIX_A=1\nORVIX_B=zażółć\n", result.output);

    // Without an environment of its own the child inherits the caller's.
    ::setenv("ORVIX_INHERITED", "yes", 1);
    result = RunProcess({"/bin/sh", "-c", "echo $ORVIX_INHERITED"});
    ::unsetenv("ORVIX_INHERITED");
    EXPECT_EQ("yes\n", result.output);
}

// Input and output far beyond a pipe's buffer in both directions at once: a runner that wrote
// all input before reading would deadlock here.
TEST(RunProcess, LargeInputAndOutputDoNotDeadlock) {
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) input += "row " + std::to_string(i) + "\n";
    RunOptions options;
    options.input = input;
    options.timeout_ms = kWaitMs;
    auto result = RunProcess({"cat"}, options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(input.size(), result.output.size());
    EXPECT_TRUE(input == result.output);
}

// A program that never reads its input must not take the service down with SIGPIPE.
TEST(RunProcess, ProgramIgnoringItsInputLeavesTheCallerAlive) {
    RunOptions options;
    options.input = std::string(1024 * 1024, 'x');
    auto result = RunProcess({"/bin/sh", "-c", "exec 0<&-; echo done"}, options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ("done\n", result.output);
}

TEST(RunProcess, TimeLimitAndStopRequestEndTheProgram) {
    {
        RunOptions options;
        options.timeout_ms = 200;
        const auto start = std::chrono::steady_clock::now();
        auto result = RunProcess({"sleep", "30"}, options);
        EXPECT_TRUE(result.timed_out);
        EXPECT_FALSE(result.exited);
        EXPECT_FALSE(result.stopped);
        EXPECT_GE(ElapsedMs(start), 200);
        EXPECT_LT(ElapsedMs(start), kEndedEarlyMs);
    }
    {
        // The stop comes once the program has written its line, so that line must be kept.
        test::TempDir dir("orvix-proc");
        const auto marker = dir.path / "started";
        RunOptions options;
        options.stop_requested = [&] { return fs::exists(marker); };
        const auto start = std::chrono::steady_clock::now();
        auto result = RunProcess({"/bin/sh", "-c", "echo started; : > '" + marker.string() + "'; sleep 30"}, options);
        EXPECT_TRUE(result.stopped);
        EXPECT_FALSE(result.timed_out);
        EXPECT_FALSE(result.exited);
        EXPECT_EQ("started\n", result.output);  // what came before the kill is kept
        EXPECT_LT(ElapsedMs(start), kEndedEarlyMs);
    }
}

// The child starts grandchildren; killing the group ends all of them.
TEST(ChildProcess, KillGroupEndsGrandchildren) {
    SpawnOptions options;
    auto child = ChildProcess::Spawn({"/bin/sh", "-c", "sleep 30 & echo $!; sleep 30 & echo $!; wait"}, options);
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    while (std::count(out.begin(), out.end(), '\n') < 2 && ElapsedMs(start) < kWaitMs) {
        child->Wait(20);
        out += child->TakeOutput();
    }
    std::istringstream lines(out);
    pid_t grandchildren[2] = {0, 0};
    lines >> grandchildren[0] >> grandchildren[1];
    ASSERT_GT(grandchildren[0], 0);
    ASSERT_GT(grandchildren[1], 0);

    // Own group: the child leads it, and the grandchildren are in it.
    EXPECT_EQ(child->Pid(), ::getpgid(child->Pid()));
    EXPECT_NE(::getpgrp(), ::getpgid(child->Pid()));
    for (pid_t g : grandchildren) EXPECT_EQ(child->Pid(), ::getpgid(g));

    child->KillGroup(1000);
    EXPECT_TRUE(child->HasExited());
    EXPECT_EQ(-1, child->ExitCode());
    EXPECT_EQ(SIGTERM, child->TermSignal());
    for (pid_t g : grandchildren) EXPECT_TRUE(Gone(g)) << g;
}

// A grandchild in a session of its own whose parent has ended is out of the group and nobody's
// child of the program any more: the kill still finds it, by the mark it inherited.
TEST(ChildProcess, KillGroupEndsDescendantsThatLeftTheGroup) {
    auto child = ChildProcess::Spawn({"/bin/sh", "-c", "(setsid sleep 100 & echo $!); echo ready; sleep 100"});
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    while (out.find("ready") == std::string::npos && ElapsedMs(start) < kWaitMs) {
        child->Wait(20);
        out += child->TakeOutput();
    }
    const pid_t escaped = static_cast<pid_t>(std::atoi(out.c_str()));
    ASSERT_GT(escaped, 0) << out;
    struct Cleanup {
        pid_t pid;
        ~Cleanup() { ::kill(pid, SIGKILL); }
    } cleanup{escaped};
    ASSERT_TRUE(WaitUntil([&] { return ::getsid(escaped) == escaped; }));
    EXPECT_NE(child->Pid(), ::getpgid(escaped));
    // While it execs, a process's environment reads empty for a moment: wait for the mark to show.
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<pid_t> found = child->Descendants();
        return std::find(found.begin(), found.end(), escaped) != found.end();
    }));
    child->KillGroup(1000);
    EXPECT_TRUE(Gone(escaped)) << escaped;
    EXPECT_TRUE(child->Descendants().empty());
}

TEST(ChildProcess, ChildIgnoringSigtermGetsSigkillAfterTheGrace) {
    auto child = ChildProcess::Spawn({"/bin/sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"});
    const auto start = std::chrono::steady_clock::now();
    while (child->TakeOutput().empty() && ElapsedMs(start) < kWaitMs) child->Wait(20);
    const auto kill_start = std::chrono::steady_clock::now();
    child->KillGroup(300);
    EXPECT_GE(ElapsedMs(kill_start), 300);
    EXPECT_TRUE(child->HasExited());
    EXPECT_EQ(SIGKILL, child->TermSignal());
}

// Another thread kills the group while the owner blocks in an unlimited wait.
TEST(ChildProcess, KillFromAnotherThreadEndsABlockingWait) {
    auto child = ChildProcess::Spawn({"sleep", "30"});
    const pid_t owner = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread killer([&] {
        EXPECT_TRUE(WaitUntil([&] { return BlockedInPoll(owner); }));
        child->KillGroup(1000);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(child->Wait(-1));
    killer.join();
    EXPECT_LT(ElapsedMs(start), kEndedEarlyMs);
    EXPECT_EQ(SIGTERM, child->TermSignal());
}

// A grandchild holding the output pipe open does not keep the wait from ending.
TEST(ChildProcess, WaitEndsWithTheChildNotWithItsPipe) {
    auto child = ChildProcess::Spawn({"/bin/sh", "-c", "sleep 30 & echo $!; echo done"});
    EXPECT_TRUE(child->Wait(kWaitMs));
    EXPECT_EQ(0, child->ExitCode());
    std::istringstream lines(child->TakeOutput());
    pid_t grandchild = 0;
    std::string done;
    lines >> grandchild >> done;
    EXPECT_EQ("done", done);
    ASSERT_GT(grandchild, 0);
    // The wait ended while the pipe's other holder still runs.
    EXPECT_NE(0, ProcState(grandchild));
    child->KillGroup(100);  // the leftover sleep
    EXPECT_TRUE(Gone(grandchild));
}

TEST(ChildProcess, WaitTimesOutWhileTheChildRuns) {
    auto child = ChildProcess::Spawn({"sleep", "30"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(child->Wait(100));
    EXPECT_GE(ElapsedMs(start), 100);
    EXPECT_FALSE(child->HasExited());
    // The destructor ends what is still running.
    const pid_t pid = child->Pid();
    child.reset();
    EXPECT_EQ(0, ProcState(pid));
}

// The service blocks and ignores signals for its own reasons; a child starts clean, and
// descriptors the service opened without close-on-exec do not leak into it.
TEST(ChildProcess, ChildStartsWithDefaultSignalsAndNoInheritedDescriptors) {
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
    int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(57, ::dup2(leaked, 57));

    auto status = RunProcess({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});
    auto fds = RunProcess({"ls", "/proc/self/fd"});

    ::close(57);
    ::close(leaked);
    ::signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    EXPECT_NE(std::string::npos, status.output.find("SigBlk:\t0000000000000000")) << status.output;
    // SIGPIPE ignored here comes back to its default there (other bits may come from whoever
    // started the tests, so only this one is checked).
    auto ign = status.output.find("SigIgn:\t");
    ASSERT_NE(std::string::npos, ign);
    const unsigned long long ignored = std::stoull(status.output.substr(ign + 8, 16), nullptr, 16);
    EXPECT_EQ(0u, ignored & (1ull << (SIGPIPE - 1))) << status.output;
    // ls sees its standard streams and the descriptor of the folder it reads.
    EXPECT_EQ("0\n1\n2\n3\n", fds.output);
}

TEST(ChildProcess, StreamsCanBeInheritedOrNull) {
    SpawnOptions options;
    options.std_out = StdStream::Null;
    options.std_err = StdStream::Null;
    auto child = ChildProcess::Spawn({"/bin/sh", "-c", "echo lost; echo lost >&2; exit 4"}, options);
    EXPECT_TRUE(child->Wait(kWaitMs));
    EXPECT_EQ(4, child->ExitCode());
    EXPECT_EQ("", child->TakeOutput());
    EXPECT_EQ("", child->TakeError());
}

// A detached child is reaped when it ends and is not killed with the object.
TEST(ChildProcess, DetachedChildOutlivesTheObjectAndIsReaped) {
    test::TempDir dir("orvix-proc");
    const auto marker = dir.path / "marker";
    auto child = ChildProcess::Spawn({"/bin/sh", "-c", "sleep 0.2; echo x > '" + marker.string() + "'"});
    const pid_t pid = child->Pid();
    child->Detach();
    child.reset();
    EXPECT_TRUE(WaitUntil([&] { return ProcState(pid) == 0; }));  // not left a zombie
    EXPECT_TRUE(fs::exists(marker));
}

TEST(ExecutableFile, RegularFilesWithTheRunBitOnly) {
    orvix::test::TempDir dir;
    const fs::path script = dir.path / "run.sh", text = dir.path / "notes.txt", link = dir.path / "link";
    std::ofstream(script) << "#!/bin/sh\n";
    std::ofstream(text) << "text\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(script, link);
    const struct Case {
        const char* name;
        fs::path path;
        bool executable;
    } kCases[] = {
        {"executable file", script, true},        {"file without the run bit", text, false},
        {"link to an executable", link, true},    {"folder", dir.path, false},
        {"missing", dir.path / "missing", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.executable, orvix::IsExecutableFile(c.path.string()));
    }
}
