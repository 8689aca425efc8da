#include "platform/rtl/ThreadStop.h"

namespace orvix {

namespace {

thread_local const std::atomic<bool>* g_thread_stop = nullptr;

}  // namespace

const std::atomic<bool>* ThreadStopFlag() { return g_thread_stop; }

void SetThreadStopFlag(const std::atomic<bool>* flag) { g_thread_stop = flag; }

}  // namespace orvix
