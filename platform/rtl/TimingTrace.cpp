#include "platform/rtl/TimingTrace.h"

#include <array>
#include <mutex>

namespace orvix {

namespace {

// The trace is shared by the printout engine and the dashboard renderer; a lock keeps it
// sound should two threads ever touch it at once.
struct Trace {
    std::mutex lock;
    std::array<std::string, kTraceCapacity> text;
    std::array<TDateTime, kTraceCapacity> time{};
    int count = 0;
};

Trace& GlobalTrace() {
    static Trace trace;
    return trace;
}

}  // namespace

void TraceReset(std::string_view message) {
    {
        Trace& t = GlobalTrace();
        std::lock_guard guard(t.lock);
        t.count = 0;
    }
    TraceAdd(message);
}

void TraceAdd(std::string_view message) {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    if (t.count >= kTraceCapacity) return;
    t.text[t.count] = std::string(message);
    t.time[t.count] = Now();
    ++t.count;
}

int TraceCount() {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    return t.count;
}

std::string TraceText(int index) {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    return index >= 0 && index < t.count ? t.text[index] : std::string();
}

TDateTime TraceTime(int index) {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    return index >= 0 && index < t.count ? t.time[index] : 0;
}

}  // namespace orvix
