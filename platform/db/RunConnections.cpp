/*
 * Keeps a mutex-guarded list of connections, and a thread-local pointer to such a list through
 * which code on a worker thread finds the one to register with.
 */
#include "platform/db/RunConnections.h"

#include <algorithm>
#include <utility>

#include "platform/db/Database.h"

namespace orvix::db {

namespace {

thread_local std::shared_ptr<RunConnections> g_thread_connections;

}  // namespace

void RunConnections::Add(Database* database) {
    std::lock_guard lock(mutex_);
    if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) databases_.push_back(database);
}

void RunConnections::Remove(Database* database) noexcept {
    std::lock_guard lock(mutex_);
    std::erase(databases_, database);
}

// The mutex stays held during the CancelOperation calls, which is what makes Remove wait for them.
void RunConnections::CancelAll() noexcept {
    std::lock_guard lock(mutex_);
    for (Database* database : databases_) database->CancelOperation();
}

std::shared_ptr<RunConnections> ThreadRunConnections() { return g_thread_connections; }

void SetThreadRunConnections(std::shared_ptr<RunConnections> connections) {
    g_thread_connections = std::move(connections);
}

}  // namespace orvix::db
