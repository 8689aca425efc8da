// A TCP relay of the tests' own between 127.0.0.1:Port() and a target port on 127.0.0.1, standing
// for a network link that can freeze: while frozen it keeps every socket open and accepts new
// connections, but forwards nothing, as a link whose packets are silently dropped. Thaw forwards
// again whatever waited.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvix::testing {

class FreezableRelay {
public:
    // Raises std::runtime_error when it cannot listen.
    explicit FreezableRelay(int target_port);
    ~FreezableRelay();
    FreezableRelay(const FreezableRelay&) = delete;
    FreezableRelay& operator=(const FreezableRelay&) = delete;

    int Port() const { return port_; }
    // Returns once nothing more is forwarded.
    void Freeze();
    void Thaw();

private:
    void Run();
    void Wake();

    int target_port_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> frozen_{false};
    std::atomic<bool> applied_frozen_{false};  // the relay's loop has seen frozen_ set
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace orvix::testing
