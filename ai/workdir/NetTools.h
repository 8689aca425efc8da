// The work of the network tools: net_fetch_url answers an HTTP(S) address to the model,
// net_save_url writes the answer into a file of the work directory. Each call makes its own
// libcurl handle; redirects are followed here, hop by hop, so that 303 turns into GET and
// credentials stay with the host they were given for. Only http and https; certificates are
// verified (against the system's store or a CA file).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>

#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// The settings of Worker.ini's section AI that the network tools follow, set for the process at its
// start: NET_DEADLINE (seconds a call may take in all, redirects included) and NET_ALLOW_PRIVATE
// (1: the addresses IsPrivateAddress names may be reached).
struct NetToolSettings {
    int deadline_ms = 60000;
    bool allow_private = false;
};
void SetNetToolSettings(const NetToolSettings& settings);
NetToolSettings GetNetToolSettings();
// Takes them from the service's configuration whenever it is read (called at the program's start).
void RegisterNetToolSettings();

struct NetToolOptions {
    // PEM file (a path here, UTF-8) of the CAs a server's certificate is checked against, as the AI
    // client's TlsCaFile; empty: the system's store.
    std::string ca_file;
    int connect_timeout_ms = 30000;
    // A server that sends nothing for this long ends the call.
    int read_timeout_ms = 30000;
    // The whole call ends after this long, however the server trickles.
    int deadline_ms = GetNetToolSettings().deadline_ms;
    // A raised flag ends the call at once: the calling task's stop request when none is given.
    const std::atomic<bool>* stop = nullptr;
    // The address actually connected to (for the first request and each redirect) may be one that
    // IsPrivateAddress names; otherwise such a connection is refused.
    bool allow_private = GetNetToolSettings().allow_private;
    // When set, the private addresses (text form) and ports that are reached all the same.
    std::function<bool(const std::string& address, int port)> private_allowed;
};

// Whether the address is one the network tools refuse without NET_ALLOW_PRIVATE: every range of the
// IANA IPv4 and IPv6 special-purpose address registries that is not globally reachable (loopback,
// private, shared, link-local, unique-local, documentation, benchmarking, reserved, discard-only,
// ...), multicast and broadcast, the NAT64 prefix 64:ff9b::/96 and the ORCHID identifiers. IPv4
// carried in IPv6 (mapped, compatible, translated, 6to4, Teredo) is judged as the IPv4 address it
// reaches. The README lists the ranges.
bool IsPrivateAddress(const struct sockaddr* address);

bool NetFetchUrl(const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
                 const NetToolOptions& options = {});
bool NetSaveUrl(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
                const NetToolOptions& options = {});

}  // namespace orvix
