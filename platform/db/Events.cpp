#include "platform/db/Events.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/db/Database.h"
#include "platform/db/FbApi.h"

namespace orvix::db {

// What the engine's callback and the event thread share.
struct Events::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Block*> fired;
    bool stopping = false;
    std::condition_variable settled;
    size_t baselines_pending = 0;  // blocks whose first alert has not been seen yet
};

struct Events::Block {
    uint64_t token = 0;
    std::vector<std::string> names;
    std::vector<unsigned char> event_buffer;   // counts as last seen
    std::vector<unsigned char> result_buffer;  // counts as the engine reported them
    ISC_LONG id = 0;
    bool queued = false;
    bool baseline = true;  // the next alert only tells the current counts
    Shared* shared = nullptr;
};

namespace {

// The engine's callback gets a token, not a pointer: a callback that arrives after its block was
// cancelled and freed finds nothing and does nothing.
std::mutex g_blocks_mutex;
std::unordered_map<uint64_t, Events::Block*>& LiveBlocks() {
    static std::unordered_map<uint64_t, Events::Block*> blocks;
    return blocks;
}
uint64_t g_next_token = 1;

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

}  // namespace orvix::db

extern "C" {
static void OrvixEventAst(void* arg, ISC_USHORT length, const ISC_UCHAR* updated) {
    using orvix::db::Events;
    uint64_t token = reinterpret_cast<uintptr_t>(arg);
    std::lock_guard lock(orvix::db::g_blocks_mutex);
    auto& live = orvix::db::LiveBlocks();
    auto it = live.find(token);
    if (it == live.end()) return;
    Events::Block* block = it->second;
    // A cancelled registration may call back once without data.
    if (updated == nullptr || length == 0) return;
    size_t n = length < block->result_buffer.size() ? length : block->result_buffer.size();
    std::memcpy(block->result_buffer.data(), updated, n);
    std::lock_guard state_lock(block->shared->mutex);
    block->shared->fired.push_back(block);
    block->shared->wake.notify_one();
}
}

namespace orvix::db {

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
void Events::ClearNames() { names_.clear(); }
void Events::SetCallback(Callback callback) { callback_ = std::move(callback); }

void Events::Queue(Block& block) {
    detail::Status st;
    isc_que_events(st.get(), database_->HandlePtr(), &block.id, static_cast<short>(block.event_buffer.size()),
                   block.event_buffer.data(), reinterpret_cast<ISC_EVENT_CALLBACK>(&OrvixEventAst),
                   reinterpret_cast<void*>(static_cast<uintptr_t>(block.token)));
    detail::Check(st);
    block.queued = true;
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
        {
            std::lock_guard lock(g_blocks_mutex);
            block->token = g_next_token++;
            LiveBlocks()[block->token] = block.get();
        }
        blocks_.push_back(std::move(block));
    }
    shared_->baselines_pending = blocks_.size();
    registered_ = true;
    thread_ = std::thread(&Events::Run, this, shared_);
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
    std::unique_lock lock(shared_->mutex);
    shared_->settled.wait_for(lock, kBaselineWait,
                              [&] { return shared_->baselines_pending == 0 || shared_->stopping; });
}

void Events::UnregisterEvents(bool forced) noexcept {
    if (!registered_) return;
    registered_ = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    {
        // Not holding the shared or the global lock here: the engine may wait for a callback in
        // progress, and the callback takes those.
        std::lock_guard lock(queue_mutex_);
        for (auto& b : blocks_) {
            if (b->queued && !forced && database_ && database_->Connected()) {
                detail::Status st;
                isc_cancel_events(st.get(), database_->HandlePtr(), &b->id);
            }
            b->queued = false;
        }
    }
    {
        std::lock_guard lock(g_blocks_mutex);
        for (auto& b : blocks_) LiveBlocks().erase(b->token);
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
            if (shared->baselines_pending > 0) --shared->baselines_pending;
            shared->settled.notify_all();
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
                } catch (const std::exception& e) {
                    // Delivery must go on for the other names; the handler owns its errors.
                    std::fprintf(stderr, "Database event handler for %s raised: %s\n", name.c_str(), e.what());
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
            block->queued = false;
        }
    }
}

}  // namespace orvix::db
