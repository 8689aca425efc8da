// A task asked to stop while a large message is on its way: the send ends at once and the
// server never gets the end of the message. Its own program, as it crosses threads (the stop flag
// is raised on another thread than the one sending), so the ThreadSanitizer build runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mail/WyslijWiadomosc.h"
#include "tests/mail/MailTestSupport.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

constexpr int64_t kOwner = 8003;
// ThreadSanitizer checks how the threads meet, which a smaller message shows as well; its
// instrumented byte loops would make 20 MB a test of patience.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kMessageBytes = 6 * 1024 * 1024;
#else
constexpr std::size_t kMessageBytes = 20 * 1024 * 1024;
#endif

// A task asked to stop during a large data phase ends the send at once; the server never gets
// the terminator, so it stores nothing.
TEST(StopRequest, AbortsTheDataPhase) {
    std::string block(4096, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string big;
    big.reserve(kMessageBytes);
    while (big.size() < kMessageBytes) big += block;
    test::TempDir files{"orvix-mail-stop"};
    const std::string attachment = files.Write("duzy.bin", big);
    ScriptedSmtp server(R"("ehlo": ["250-scripted", "250 AUTH PLAIN"], "slow_data": true)");
    TSmtpSkrzynka box;
    box.SMTP = "127.0.0.1:" + std::to_string(server.Port());
    box.LOGINSMTP = "jan";
    box.PASWDSMTP = "tajne";
    box.EMAIL = "biuro@orvix.example.com";
    TWyslijWiadomoscRec message(box, TTextList{}, TTextList{"a@x.example.com"}, TTextList{}, TTextList{}, TTextList{},
                                TTextList{}, TTextList{attachment}, u"Duży", u"Treść", false, 0, "",
                                files.path.string(), "", "");
    std::atomic<bool> stop{false};
    message.SetStopFlag(&stop);
    std::atomic<bool> done{false};
    AnsiString error;
    bool sent = true;
    std::thread sender([&] {
        int lines = 0;
        message.Send(kOwner, lines, error, sent);
        done = true;
    });
    // The sender is stopped and joined on every way out, a failed assertion included.
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joiner{stop, sender};
    // Encoding 20 MB before the data phase is slow in a sanitizer build on a busy machine.
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return server.LogSoFar().find("DATA-STARTED") != std::string::npos; },
                                          4 * orvix::testing::kWaitMs));
    EXPECT_FALSE(done.load()) << "the data phase ended before the stop request";
    const auto asked = std::chrono::steady_clock::now();
    stop = true;
    // The slow server would take minutes to read the whole message: ending within the wait is the stop.
    const bool ended = orvix::testing::WaitUntil([&] { return done.load(); });
    const auto took = std::chrono::steady_clock::now() - asked;
    sender.join();
    EXPECT_TRUE(ended) << "the send took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                       << " ms to stop";
    EXPECT_FALSE(sent);
    EXPECT_EQ(error.rfind("(31) ", 0), 0u) << error;
    const std::string log = server.Log();
    EXPECT_EQ(log.find("TERMINATOR"), std::string::npos);
    EXPECT_EQ(log.find("QUIT"), std::string::npos);
    EXPECT_FALSE(fs::exists(files.path / std::to_string(kOwner)));
}

}  // namespace
