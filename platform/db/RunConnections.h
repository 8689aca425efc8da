// The connections a task run's scripts open for themselves (their own TIBDatabase), so that the
// run's stop reaches what they are running as it reaches the task module's own connection. The
// worker thread sets its list for its life; the script classes add each connection they open and
// remove it before it goes. Any thread may cancel.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace orvix::db {

class Database;

class RunConnections {
public:
    void Add(Database* database);
    // Returns only once no cancel touches the connection any more: the caller may then free it.
    void Remove(Database* database) noexcept;
    // Cancels the statement running on each connection (Database::CancelOperation).
    void CancelAll() noexcept;

private:
    std::mutex mutex_;
    std::vector<Database*> databases_;
};

// The list of the task run on the calling thread; null on threads that run no task.
std::shared_ptr<RunConnections> ThreadRunConnections();
void SetThreadRunConnections(std::shared_ptr<RunConnections> connections);

}  // namespace orvix::db
