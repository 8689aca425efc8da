// The mailbox core's POP3 client over the service's own POP3 client: the mailbox's security code,
// server and login, verified TLS, and a stop flag that Abort raises from another thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ai/mailbox/AIMailbox.h"

namespace orvix {

struct TAIMbxPop3Options {
    int DefaultPort = 110;  // unless the mailbox's server text names one
    std::string CaFile;     // empty: the system's trusted authorities
};

// A class reference for TAIMailboxSettings::Pop3ClientClass.
TAIMbxPop3ClientClass AIMbxOrvixPop3ClientClass(TAIMbxPop3Options options);

}  // namespace orvix
