#include "tests/support/Datagrams.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace orvix::test {

DatagramSocket::DatagramSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (path.string().size() >= sizeof address.sun_path) return;
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0666) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

DatagramSocket::~DatagramSocket() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<Datagram> DatagramSocket::Receive(int timeout_ms) {
    if (fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    std::vector<char> buffer(1 << 20);
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    if (n < 0) return std::nullopt;
    Datagram datagram;
    datagram.bytes.assign(buffer.data(), static_cast<size_t>(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            datagram.pid = credentials.pid;
            datagram.uid = credentials.uid;
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // Not expected from the programs tested; closed so that nothing leaks.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                ::close(fd);
            }
        }
    }
    return datagram;
}

std::multimap<std::string, std::string> JournalFields(const std::string& datagram) {
    std::multimap<std::string, std::string> fields;
    size_t at = 0;
    while (at < datagram.size()) {
        size_t end = datagram.find('\n', at);
        if (end == std::string::npos) return {};
        std::string line = datagram.substr(at, end - at);
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields.emplace(line.substr(0, equals), line.substr(equals + 1));
            at = end + 1;
            continue;
        }
        if (end + 1 + 8 > datagram.size()) return {};
        uint64_t size = 0;
        for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(datagram[end + 1 + i]);
        size_t value_at = end + 1 + 8;
        if (size > datagram.size() - value_at || value_at + size >= datagram.size() ||
            datagram[value_at + size] != '\n')
            return {};
        fields.emplace(line, datagram.substr(value_at, size));
        at = value_at + size + 1;
    }
    return fields;
}

}  // namespace orvix::test
