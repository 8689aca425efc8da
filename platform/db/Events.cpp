#include "platform/db/Events.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

#include "platform/db/Database.h"
#include "platform/db/FbApi.h"
#include "platform/rtl/Threads.h"
#include "platform/service/EventLog.h"

// Events go through the object API, where every registration has exactly one owner that disposes of
// it once. Two traps of the Firebird 3 client shape this:
// - The C API's isc_que_events cancels each registration by itself right after its alert, on the
//   engine's thread; a cancel of ours at the same moment corrupts the client's heap (reproduced
//   with the embedded engine under load).
// - The remote client frees a registration's slot when its alert arrives and reuses the slot for the
//   next registration of the connection; disposing of the fired registration later cancels whatever
//   now holds the slot. So over the network a fired registration is disposed of inside its alert,
//   as the C API does; embedded, the event thread disposes of it before queuing anew.

namespace orvix::db {

// What the engine's callback and the event thread share.
struct Events::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Block*> fired;
    bool stopping = false;
    size_t armed = 0;  // blocks whose baseline answer came
    std::atomic<bool> lost{false};
};

namespace {
void DeliverAlert(uint64_t token, unsigned length, const unsigned char* updated);
}  // namespace

// Named, not anonymous: Events::Block, declared in the header, holds one.
namespace detail {

// The callback of one block. It carries a token, and an alert for a block that is gone finds
// nothing to do. The embedded engine's delivery thread can still call a callback whose
// registration was just cancelled (reproduced under load), so callbacks are never freed: each stays
// in KeptCallbacks() for the life of the process (a few dozen bytes per registered block).
class EventCallback final : public Firebird::IEventCallbackImpl<EventCallback, Firebird::CheckStatusWrapper> {
public:
    explicit EventCallback(uint64_t token) : token_(token) {}
    void addRef() override { ++refs_; }
    int release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const unsigned char* events) override {
        DeliverAlert(token_, length, events);
    }

private:
    std::atomic<int> refs_{1};
    uint64_t token_;
};

}  // namespace detail

using detail::EventCallback;

struct Events::Block {
    uint64_t token = 0;
    std::vector<std::string> names;
    std::vector<unsigned char> event_buffer;   // counts as last seen
    std::vector<unsigned char> result_buffer;  // counts as the engine reported them
    EventCallback* callback = nullptr;
    // The current registration, fired or pending; guarded by the global block lock. Whoever takes
    // it out disposes of it.
    Firebird::IEvents* registration = nullptr;
    bool remote = false;       // dispose of a fired registration inside its alert
    bool fired_early = false;  // the alert came before queEvents returned the registration
    bool baseline = true;      // the next alert only tells the current counts
    Shared* shared = nullptr;
};

namespace {

std::mutex g_blocks_mutex;
std::unordered_map<uint64_t, Events::Block*>& LiveBlocks() {
    static std::unordered_map<uint64_t, Events::Block*> blocks;
    return blocks;
}
uint64_t g_next_token = 1;

std::vector<EventCallback*>& KeptCallbacks() {  // guarded by g_blocks_mutex
    // Never destroyed, so that the callbacks stay reachable to the very end of the process.
    static auto* kept = new std::vector<EventCallback*>;
    return *kept;
}

// Set while this thread cancels a registration: the remote client answers the cancel of a fired
// registration with an empty alert, on the cancelling thread, before the cancel returns.
thread_local bool t_disposing = false;

// Cancels a registration (a successful cancel also releases it) or releases it.
void Dispose(Firebird::IEvents* registration, bool cancel) {
    if (!registration) return;
    struct DisposingFlag {
        DisposingFlag() { t_disposing = true; }
        ~DisposingFlag() { t_disposing = false; }
    } flag;
    if (cancel) {
        detail::ObjectStatus os;
        registration->cancel(os.get());
        if (!os.Failed()) return;  // a fired registration answers with an error
    }
    registration->release();
}

void DeliverAlert(uint64_t token, unsigned length, const unsigned char* updated) {
    Firebird::IEvents* fired = nullptr;
    {
        std::lock_guard lock(g_blocks_mutex);
        auto it = LiveBlocks().find(token);
        if (it == LiveBlocks().end()) return;
        Events::Block* block = it->second;
        if (updated == nullptr || length == 0) {
            // A cancelled registration may call back once without data; that is no loss. Over the
            // network any other empty alert means the server or the link died: the client drops
            // every pending registration that way.
            if (block->remote && !t_disposing) {
                block->shared->lost = true;
                std::lock_guard state_lock(block->shared->mutex);
                block->shared->wake.notify_all();
            }
            return;
        }
        size_t n = length < block->result_buffer.size() ? length : block->result_buffer.size();
        std::memcpy(block->result_buffer.data(), updated, n);
        if (block->remote) {
            fired = std::exchange(block->registration, nullptr);
            if (!fired) block->fired_early = true;
        }
        std::lock_guard state_lock(block->shared->mutex);
        block->shared->fired.push_back(block);
        block->shared->wake.notify_all();
    }
    Dispose(fired, true);
}

std::vector<unsigned char> BuildEventBuffer(const std::vector<std::string>& names) {
    std::vector<unsigned char> buf;
    buf.push_back(1);  // EPB_version1
    for (const auto& n : names) {
        size_t len = n.size() > 255 ? 255 : n.size();
        buf.push_back(static_cast<unsigned char>(len));
        buf.insert(buf.end(), n.begin(), n.begin() + static_cast<std::ptrdiff_t>(len));
        for (int i = 0; i < 4; ++i) buf.push_back(0);
    }
    return buf;
}

}  // namespace

Events::Events(Database& database) : database_(&database) { database_->Register(this); }

Events::~Events() {
    UnregisterEvents();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();  // destroyed from its own callback: the thread ends when the callback returns
        else
            thread_.join();
    }
    if (database_) database_->Unregister(this);
}

void Events::SetNames(std::vector<std::string> names) { names_ = std::move(names); }
void Events::AddName(std::string name) { names_.push_back(std::move(name)); }
void Events::SetCallback(Callback callback) { callback_ = std::move(callback); }

// Called with queue_mutex_ held.
void Events::Queue(Block& block) {
    Firebird::IEvents* fired = nullptr;
    {
        std::lock_guard lock(g_blocks_mutex);
        fired = std::exchange(block.registration, nullptr);
        block.fired_early = false;
    }
    Dispose(fired, true);  // embedded: the fired registration of the last alert
    detail::ObjectStatus os;
    Firebird::IEvents* registration = database_->attachment_->queEvents(
        os.get(), block.callback, static_cast<unsigned>(block.event_buffer.size()), block.event_buffer.data());
    os.Check();
    bool dispose_now = false;
    {
        std::lock_guard lock(g_blocks_mutex);
        if (block.remote && block.fired_early)
            dispose_now = true;  // its alert is in already
        else
            block.registration = registration;
    }
    if (dispose_now) Dispose(registration, true);
}

void Events::RegisterEvents() {
    if (registered_) return;
    if (!database_) throw EDatabaseError("The events' database no longer exists");
    if (!database_->Connected()) throw EDatabaseError("Database not connected");
    if (names_.empty()) throw EDatabaseError("No event names to register");
    if (thread_.joinable()) thread_.join();  // left over from an unregistration made by a callback

    shared_ = std::make_shared<Shared>();
    blocks_.clear();
    for (size_t first = 0; first < names_.size(); first += kNamesPerBlock) {
        auto block = std::make_unique<Block>();
        size_t last = std::min(names_.size(), first + kNamesPerBlock);
        block->names.assign(names_.begin() + static_cast<std::ptrdiff_t>(first),
                            names_.begin() + static_cast<std::ptrdiff_t>(last));
        block->event_buffer = BuildEventBuffer(block->names);
        block->result_buffer = block->event_buffer;
        block->shared = shared_.get();
        block->remote = Database::IsRemoteName(database_->DatabaseName());
        {
            std::lock_guard lock(g_blocks_mutex);
            block->token = g_next_token++;
            LiveBlocks()[block->token] = block.get();
            block->callback = new EventCallback(block->token);
            KeptCallbacks().push_back(block->callback);
        }
        blocks_.push_back(std::move(block));
    }
    registered_ = true;
    try {
        thread_ = StartThread(&Events::Run, this, shared_);
    } catch (...) {
        UnregisterEvents(true);
        throw;
    }
    try {
        std::lock_guard lock(queue_mutex_);
        for (auto& b : blocks_) Queue(*b);
    } catch (...) {
        UnregisterEvents();
        throw;
    }
    // The engine computes the first alert's counts when it delivers it, not when the block is
    // queued: a post made before that delivery would be absorbed into the baseline and lost.
    // Once every baseline is in, each later post is reported.
    WaitArmed(kBaselineWait);
}

bool Events::WaitArmed(std::chrono::milliseconds timeout) {
    if (!registered_) return false;
    std::shared_ptr<Shared> shared = shared_;
    const size_t blocks = blocks_.size();
    std::unique_lock lock(shared->mutex);
    return shared->wake.wait_for(lock, timeout,
                                 [&] { return shared->stopping || shared->lost || shared->armed >= blocks; }) &&
           !shared->stopping && !shared->lost;
}

bool Events::Lost() const { return registered_ && shared_ && shared_->lost; }

void Events::UnregisterEvents(bool forced) noexcept {
    if (!registered_) return;
    registered_ = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    {
        // The shared and the block locks are not held during the calls: the engine may wait for an
        // alert in progress, and alerts take those.
        std::lock_guard queue_lock(queue_mutex_);
        std::vector<Firebird::IEvents*> registrations;
        {
            std::lock_guard lock(g_blocks_mutex);
            for (auto& b : blocks_) {
                LiveBlocks().erase(b->token);
                registrations.push_back(std::exchange(b->registration, nullptr));
            }
        }
        const bool can_cancel = !forced && database_ && database_->Connected();
        for (Firebird::IEvents* r : registrations) Dispose(r, can_cancel);
    }
    shared_->wake.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (!thread_.joinable()) blocks_.clear();
    // From a callback the blocks stay until the thread has left Run (the next Register or the
    // destructor).
}

void Events::Run(std::shared_ptr<Shared> shared) {
    auto stopping = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->stopping;
    };
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->fired.empty(); });
            if (shared->stopping) return;
            block = shared->fired.front();
            shared->fired.pop_front();
        }
        ISC_ULONG counts[ISC_STATUS_LENGTH] = {};
        {
            std::lock_guard lock(g_blocks_mutex);
            isc_event_counts(counts, static_cast<short>(block->event_buffer.size()), block->event_buffer.data(),
                             block->result_buffer.data());
        }
        bool report = !block->baseline;
        if (block->baseline) {
            block->baseline = false;
            std::lock_guard lock(shared->mutex);
            ++shared->armed;
            shared->wake.notify_all();
        }
        if (report && callback_) {
            // Copies: a callback may unregister or even destroy this object.
            std::vector<std::pair<std::string, unsigned>> alerts;
            for (size_t i = 0; i < block->names.size(); ++i)
                if (counts[i] != 0) alerts.emplace_back(block->names[i], static_cast<unsigned>(counts[i]));
            Callback callback = callback_;
            for (const auto& [name, count] : alerts) {
                if (stopping()) return;
                try {
                    callback(name, count);
                } catch (const std::exception&) {
                    // Delivery must go on for the other names; the handler owns its errors.
                    LogSwallowed("Database event handler for " + name);
                }
            }
        }
        if (stopping()) return;
        std::lock_guard queue_lock(queue_mutex_);
        if (stopping()) return;
        try {
            Queue(*block);
        } catch (const EDatabaseError&) {
            // The connection is gone; Disconnect or ForceClose unregisters.
            LogSwallowed("Database events: waiting again");
        }
    }
}

}  // namespace orvix::db
