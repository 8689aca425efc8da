// A setting of the test run's peers (scripts/test-peers.sh exports them through peers.env).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orvix::test {

// A missing setting fails the test: the peers must run.
inline std::string PeerEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        ADD_FAILURE() << name << " is not set: start the peers (scripts/test-peers.sh) and load peers.env";
        return {};
    }
    return value;
}

}  // namespace orvix::test
