#include "platform/net/Ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvix {

namespace {

using Clock = std::chrono::steady_clock;

uint16_t Checksum(const unsigned char* data, std::size_t len) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < len; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (len % 2) sum += static_cast<uint32_t>(data[len - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

bool Resolve(std::string_view host, in_addr& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(std::string(host).c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    out = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

class Socket {
public:
    Socket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) {
            fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw_ = fd_ >= 0;
        }
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    bool raw() const { return raw_; }

private:
    int fd_ = -1;
    bool raw_ = false;
};

std::atomic<uint16_t> g_sequence{0};

}  // namespace

int Ping(std::string_view host, int& reply_ms, int timeout_ms, int size) {
    reply_ms = 0;
    bool blank = host.find_first_not_of(" \t") == std::string_view::npos;
    if (blank || timeout_ms < 1 || timeout_ms > 60000 || size < 1 || size > 2000) return kPingBadArguments;
    in_addr address{};
    if (!Resolve(host, address)) return kPingUnresolved;
    Socket sock;
    if (sock.fd() < 0) return kPingSocketError;

    std::vector<unsigned char> packet(sizeof(icmphdr) + static_cast<std::size_t>(size), 'A');
    auto* header = reinterpret_cast<icmphdr*>(packet.data());
    std::memset(header, 0, sizeof(icmphdr));
    const uint16_t id = static_cast<uint16_t>(::getpid());
    const uint16_t seq = ++g_sequence;
    header->type = ICMP_ECHO;
    header->un.echo.id = htons(id);
    header->un.echo.sequence = htons(seq);
    header->checksum = htons(Checksum(packet.data(), packet.size()));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    if (::sendto(sock.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return kPingSocketError;

    std::vector<unsigned char> buffer(2048 + 60);
    // Past the deadline what is already queued is still read, without waiting, so that a time-out
    // of 1 ms sees a reply that came at once; a bounded number of reads, whatever else arrives.
    int late_reads = 0;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 && ++late_reads > 64) return kPingNoReply;
        pollfd pfd{sock.fd(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return kPingSocketError;
        }
        if (ready == 0) return kPingNoReply;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n =
            ::recvfrom(sock.fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return kPingNoReply;  // an ICMP error for our request (unreachable and the like)
        }
        std::size_t offset = 0;
        if (sock.raw()) {
            if (n < static_cast<ssize_t>(sizeof(iphdr))) continue;
            offset = static_cast<std::size_t>(reinterpret_cast<iphdr*>(buffer.data())->ihl) * 4;
        }
        if (static_cast<std::size_t>(n) < offset + sizeof(icmphdr)) continue;
        if (from.sin_addr.s_addr != address.s_addr) continue;
        const auto* reply = reinterpret_cast<const icmphdr*>(buffer.data() + offset);
        if (reply->type == ICMP_ECHO) continue;  // our own request seen on a raw socket
        if (reply->type != ICMP_ECHOREPLY) {
            // An error message quoting our request means the echo failed.
            return kPingNoReply;
        }
        // The kernel chooses the identifier of an unprivileged socket; match the sequence.
        if (ntohs(reply->un.echo.sequence) != seq || (sock.raw() && ntohs(reply->un.echo.id) != id)) continue;
        reply_ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        return kPingReplied;
    }
}

namespace {

bool WaitFor(std::string_view host, int wait_ms, bool want_reply) {
    const auto start = Clock::now();
    for (;;) {
        int reply_ms = 0;
        bool replied = Ping(host, reply_ms, 100, 32) == kPingReplied;
        if (replied == want_reply) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Clock::now() - start > std::chrono::milliseconds(wait_ms)) return false;
    }
}

}  // namespace

bool PingOn(std::string_view host, int wait_ms) { return WaitFor(host, wait_ms, true); }
bool PingOff(std::string_view host, int wait_ms) { return WaitFor(host, wait_ms, false); }

}  // namespace orvix
