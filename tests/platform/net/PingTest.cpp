// Ping over loopback only. The unanswered echo is made inside a private network namespace
// whose kernel ignores echo requests (net.ipv4.icmp_echo_ignore_all = 1), so no packet leaves
// the machine.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/net/Ping.h"

using namespace orvix;

TEST(Ping, LoopbackAnswers) {
    int reply_ms = -1;
    ASSERT_EQ(Ping("127.0.0.1", reply_ms, 1000, 32), kPingReplied);
    EXPECT_GE(reply_ms, 0);
    EXPECT_LT(reply_ms, 1000);
    EXPECT_EQ(Ping("localhost", reply_ms, 1000, 2000), kPingReplied);
    EXPECT_TRUE(PingOn("127.0.0.1", 0));
}

// The shortest time-out allowed still looks for the reply. A loaded machine may be slower than
// 1 ms now and then, so one answer in twenty tries is asked for.
TEST(Ping, OneMillisecondTimeOutSeesAPromptReply) {
    int answered = 0;
    for (int attempt = 0; attempt < 20 && answered == 0; ++attempt) {
        int reply_ms = -1;
        const int code = Ping("127.0.0.1", reply_ms, 1, 32);
        ASSERT_TRUE(code == kPingReplied || code == kPingNoReply) << code;
        if (code == kPingReplied) {
            ++answered;
            EXPECT_GE(reply_ms, 0);
        }
    }
    EXPECT_EQ(answered, 1);
}

TEST(Ping, BadArgumentsAndUnresolvedNames) {
    struct Case {
        const char* host;
        int timeout;
        int size;
        int code;
    };
    const Case kCases[] = {
        {"127.0.0.1", 0, 32, kPingBadArguments},     {"127.0.0.1", 60001, 32, kPingBadArguments},
        {"127.0.0.1", 100, 2001, kPingBadArguments}, {"127.0.0.1", 100, 0, kPingBadArguments},
        {"  ", 100, 32, kPingBadArguments},          {"no-such-host.invalid", 100, 32, kPingUnresolved},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.host);
        int reply_ms = -1;
        EXPECT_EQ(Ping(c.host, reply_ms, c.timeout, c.size), c.code);
        EXPECT_EQ(reply_ms, 0);
    }
}

namespace {

bool BringLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

TEST(Ping, UnansweredEchoTimesOutInTheTimeAsked) {
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fd[0]);
        int result[3] = {-1, -1, -1};  // setup ok, code, elapsed ms
        if (::unshare(CLONE_NEWNET) == 0 && BringLoopbackUp()) {
            std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1\n";
            result[0] = 1;
            int reply_ms = 0;
            auto start = std::chrono::steady_clock::now();
            result[1] = Ping("127.0.0.1", reply_ms, 300, 32);
            result[2] = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
            result[0] = PingOff("127.0.0.1", 0) ? 1 : 2;
        } else {
            result[0] = 0;
        }
        (void)!::write(pipe_fd[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipe_fd[1]);
    int result[3] = {};
    ssize_t n = ::read(pipe_fd[0], result, sizeof result);
    ::close(pipe_fd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof result));
    if (result[0] == 0) GTEST_SKIP() << "no permission for a private network namespace";
    EXPECT_EQ(result[1], kPingNoReply);
    EXPECT_GE(result[2], 290);
    EXPECT_LT(result[2], 2000);  // the 300 ms asked, with room for a loaded machine to wake the caller
    EXPECT_EQ(result[0], 1);     // PingOff sees the host silent at once
}
