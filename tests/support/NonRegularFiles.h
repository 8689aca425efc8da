// What can stand under a file's name besides a regular file, for the tests of writers: a character
// device made with mknod (a copy of /dev/null), a fifo, a listening socket, and a pseudo-terminal in
// raw mode whose other end collects every byte a writer sends to it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace orvix::test {

// A node of /dev/null's numbers at `path`: writes there are taken and dropped.
inline bool MakeNullDevice(const std::filesystem::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

inline bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

// A Unix socket bound at `path`, open while the object lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 1) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// A terminal device (/dev/pts/N) that passes bytes unchanged; what is written to it is collected.
class PtyDevice {
public:
    PtyDevice() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128] = {};
        if (::ptsname_r(master_, name, sizeof name) != 0) return;
        path_ = name;
        // Held open so that the terminal keeps its settings between writers and never hangs up.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return;
        ::cfmakeraw(&raw);
        if (::tcsetattr(slave_, TCSANOW, &raw) != 0) return;
        ready_ = true;
        reader_ = std::thread([this] { Collect(); });
    }
    ~PtyDevice() {
        done_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool Ready() const { return ready_; }
    const std::filesystem::path& Path() const { return path_; }
    std::string Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void Collect() {
        char buffer[65536];
        while (!done_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) continue;
            std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<size_t>(got));
        }
    }

    int master_ = -1, slave_ = -1;
    bool ready_ = false;
    std::filesystem::path path_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread reader_;
};

}  // namespace orvix::test
