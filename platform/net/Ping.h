// ICMP echo over an unprivileged ICMP socket (or a raw socket where the process may open one).
// Failures are result codes, never exceptions.
#pragma once

#include <string_view>

namespace orvix {

enum PingResult : int {
    kPingReplied = 0,       // a successful echo reply
    kPingNoReply = 1,       // nothing within the time-out, or a reply that is not a success
    kPingUnresolved = 2,    // the host name did not resolve to an IPv4 address
    kPingSocketError = 3,   // no ICMP socket, or another error on the way
    kPingBadArguments = 4,  // blank host, time-out outside 1..60000 ms, size outside 1..2000
};

// One echo request of `size` bytes of "A"; reply_ms gets the round trip of the reply (0 when
// there is none).
int Ping(std::string_view host, int& reply_ms, int timeout_ms = 100, int size = 32);

// Waits (pinging every 100 ms with a 100 ms time-out) until the host answers, or stops
// answering; false when that does not happen within wait_ms.
bool PingOn(std::string_view host, int wait_ms = 10000);
bool PingOff(std::string_view host, int wait_ms = 10000);

}  // namespace orvix
