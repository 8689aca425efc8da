// Database events (POST_EVENT), the counterpart of IBX's TIBEvents: any number of names, split into
// blocks of at most 15 per registration with the engine. Alerts are delivered on a thread of this
// object, never on the caller's; each block is re-armed after every delivery. The engine's first
// answer after a registration only tells the current counts; it is absorbed, not reported.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvix::db {

class Database;

class Events {
public:
    // The name of the event and how often it was posted (committed) since the last delivery. Runs on
    // the event thread; it should not throw (an exception is written to stderr and dropped).
    using Callback = std::function<void(const std::string& name, unsigned count)>;
    static constexpr size_t kNamesPerBlock = 15;
    static constexpr std::chrono::milliseconds kBaselineWait{10000};
    // Internal: one registration with the engine, and the state its thread shares with the engine.
    struct Block;
    struct Shared;

    explicit Events(Database& database);
    ~Events();  // unregisters; safe from inside a callback
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    // The names take effect at the next RegisterEvents.
    void SetNames(std::vector<std::string> names);
    void AddName(std::string name);
    const std::vector<std::string>& Names() const { return names_; }
    void SetCallback(Callback callback);

    // Needs a connected database and at least one name; raises EDatabaseError. Returns once the
    // engine has answered every block (at most kBaselineWait): events posted after that are
    // reported.
    void RegisterEvents();
    // Cancels the registrations and stops the event thread (waits for a running callback unless
    // called from it). With forced set (a broken connection) the engine is not asked.
    void UnregisterEvents(bool forced = false) noexcept;
    bool Registered() const { return registered_.load(); }
    // The engine dropped the registrations because the connection to the server was lost (it
    // answers a pending registration with an empty alert). Nothing more is delivered until the
    // owner unregisters and registers again on a new connection.
    bool Lost() const;
    // Waits until the engine has answered every registration with its current counts; only posts
    // committed after that are sure to be alerted (a post racing the registration can be taken for
    // the baseline). False at the timeout or when not registered.
    bool WaitArmed(std::chrono::milliseconds timeout);

private:
    friend class Database;
    void Run(std::shared_ptr<Shared> shared);
    void Queue(Block& block);

    Database* database_;
    std::vector<std::string> names_;
    Callback callback_;
    std::atomic<bool> registered_{false};  // a callback may unregister while the owner asks
    std::vector<std::unique_ptr<Block>> blocks_;
    std::shared_ptr<Shared> shared_;
    std::mutex queue_mutex_;  // around every que/cancel call of this object's blocks
    std::thread thread_;
};

}  // namespace orvix::db
