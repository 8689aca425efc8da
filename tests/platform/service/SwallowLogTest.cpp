#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"

namespace orvix {
namespace {

class ThrowingSink : public EventLogSink {
public:
    void Write(const EventLogEntry&) override { throw std::runtime_error("sink broken"); }
};

class SwallowLog : public ::testing::Test {
protected:
    void SetUp() override {
        SetEventLogSource("OrvixSwallow");
        EventLog::Instance().AddSink(sink_);
    }
    void TearDown() override {
        EventLog::Instance().RemoveSink(sink_);
        SetEventLogSource("Orvix");
    }
    std::shared_ptr<MemorySink> sink_ = std::make_shared<MemorySink>();
};

TEST_F(SwallowLog, OneWarningWithTheContextTheClassAndTheText) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* line;
    };
    const Case kCases[] = {
        {"house error keeps its class", [] { throw EConvertError("'x' is not a valid integer value"); },
         "Odczyt: EConvertError: 'x' is not a valid integer value"},
        {"standard error", [] { throw std::runtime_error("boom"); }, "Odczyt: Exception: boom"},
        {"out of memory", [] { throw std::bad_alloc(); }, "Odczyt: EOutOfMemory: Out of memory"},
        {"not an exception class", [] { throw 42; }, "Odczyt: Exception: unknown error"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t before = sink_->Entries().size();
        try {
            c.raise();
        } catch (...) {
            LogSwallowed("Odczyt");
        }
        auto entries = sink_->Entries();
        ASSERT_EQ(before + 1, entries.size());
        EXPECT_EQ(c.line, entries.back().text);
        EXPECT_EQ(EventType::Warning, entries.back().type);
        EXPECT_EQ("OrvixSwallow", entries.back().source);
    }
}

TEST_F(SwallowLog, ABrokenLogDoesNotTurnTheHandledErrorIntoANewOne) {
    auto broken = std::make_shared<ThrowingSink>();
    EventLog::Instance().AddSink(broken);
    EXPECT_NO_THROW({
        try {
            throw std::runtime_error("first");
        } catch (const std::exception&) {
            LogSwallowed("Zapis");
        }
    });
    EventLog::Instance().RemoveSink(broken);
}

}  // namespace
}  // namespace orvix
