// A terminal device (/dev/pts/N) in raw mode that gives its readers one byte at a time, the next only
// once the last was taken, for as long as it lives: a read of it never ends by itself, so only a stop
// request can end one. Taken() counts the bytes readers took, for a test to see a read under way.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace orvix::test {

class TricklingTerminal {
public:
    TricklingTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128] = {};
        if (::ptsname_r(master_, name, sizeof name) != 0) return;
        path_ = name;
        // Held open to count what waits to be read, and so that the terminal never hangs up between
        // readers. Raw: every byte is readable at once, and nothing is echoed back.
        own_end_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (own_end_ < 0 || ::tcgetattr(own_end_, &raw) != 0) return;
        ::cfmakeraw(&raw);
        if (::tcsetattr(own_end_, TCSANOW, &raw) != 0) return;
        ready_ = true;
        feeder_ = std::thread([this] { Feed(); });
    }
    ~TricklingTerminal() { Close(); }
    TricklingTerminal(const TricklingTerminal&) = delete;
    TricklingTerminal& operator=(const TricklingTerminal&) = delete;

    bool Ready() const { return ready_; }
    const std::filesystem::path& Path() const { return path_; }
    long Taken() const { return taken_.load(); }
    // Stops feeding and hangs the terminal up: a reader still waiting on it gets its end.
    void Close() {
        done_ = true;
        if (feeder_.joinable()) feeder_.join();
        if (own_end_ >= 0) ::close(own_end_);
        if (master_ >= 0) ::close(master_);
        own_end_ = master_ = -1;
    }

private:
    void Feed() {
        long written = 0;
        while (!done_) {
            int waiting = 0;
            if (::ioctl(own_end_, FIONREAD, &waiting) == 0 && waiting == 0) {
                taken_ = written;
                if (::write(master_, "x", 1) == 1) ++written;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int master_ = -1, own_end_ = -1;
    bool ready_ = false;
    std::filesystem::path path_;
    std::atomic<bool> done_{false};
    std::atomic<long> taken_{0};
    std::thread feeder_;
};

}  // namespace orvix::test
