// A Unix datagram socket a test binds to stand for a system's socket (systemd's notify socket, the
// journal's, syslog's /dev/log): it receives what the program under test sends, with the sender's
// pid, and parses the journal's native entries.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvix::test {

struct Datagram {
    std::string bytes;
    pid_t pid = 0;  // from SCM_CREDENTIALS
    uid_t uid = 0;
};

class DatagramSocket {
public:
    // Binds the path, writable by every user (the program may run under another uid).
    explicit DatagramSocket(const std::filesystem::path& path);
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    bool Bound() const { return fd_ >= 0; }
    // The next datagram, or nothing within the time.
    std::optional<Datagram> Receive(int timeout_ms);

private:
    int fd_ = -1;
};

// The fields of one entry of the journal's native protocol: "KEY=value\n", or "KEY\n", a 64-bit
// little-endian length, the value and "\n" for a value of several lines. Empty when malformed.
std::multimap<std::string, std::string> JournalFields(const std::string& datagram);

}  // namespace orvix::test
