#include "tests/support/FreezableRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace orvix::testing {

namespace {

int ConnectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Copies what one side has to the other; false when the pair is done.
bool Forward(int from, int to) {
    char buffer[65536];
    ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
        ssize_t k = send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        sent += k;
    }
    return true;
}

}  // namespace

FreezableRelay::FreezableRelay(int target_port) : target_port_(target_port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

FreezableRelay::~FreezableRelay() {
    stopping_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

void FreezableRelay::Freeze() {
    frozen_ = true;
    Wake();
    // Returns once the relay forwards nothing more: a pass begun before would still forward what it
    // found, a peer's end among it.
    while (!applied_frozen_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FreezableRelay::Thaw() {
    frozen_ = false;
    Wake();
}

void FreezableRelay::Wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
}

void FreezableRelay::Run() {
    struct Pair {
        int client;
        int server;
    };
    std::vector<Pair> pairs;
    while (!stopping_) {
        const bool frozen = frozen_;
        applied_frozen_ = frozen;
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        const size_t polled = frozen ? 0 : pairs.size();
        // Frozen, the sockets are not read: what was sent stays in the kernel's buffers.
        if (!frozen)
            for (const auto& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            [[maybe_unused]] ssize_t n = read(wake_[0], drain, sizeof drain);
        }
        if (fds[1].revents & POLLIN) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                int server = ConnectTo(target_port_);
                if (server >= 0)
                    pairs.push_back({client, server});
                else
                    close(client);
            }
        }
        if (frozen) continue;
        std::vector<Pair> alive(pairs.begin() + static_cast<std::ptrdiff_t>(polled), pairs.end());
        for (size_t i = 0; i < polled; ++i) {
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            bool ok = true;
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) ok = Forward(pairs[i].client, pairs[i].server);
            if (ok && (s.revents & (POLLIN | POLLHUP | POLLERR))) ok = Forward(pairs[i].server, pairs[i].client);
            if (ok) {
                alive.push_back(pairs[i]);
            } else {
                close(pairs[i].client);
                close(pairs[i].server);
            }
        }
        pairs.swap(alive);
    }
    for (const auto& p : pairs) {
        close(p.client);
        close(p.server);
    }
}

}  // namespace orvix::testing
