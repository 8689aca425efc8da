// The stop request of the task the calling thread runs, for code far below a task module that may
// block (a network call of an AI tool in a script) and is handed no flag of its own. A worker
// thread sets it for its life; on any other thread it is null.
#pragma once

#include <atomic>

namespace orvix {

const std::atomic<bool>* ThreadStopFlag();
void SetThreadStopFlag(const std::atomic<bool>* flag);

}  // namespace orvix
