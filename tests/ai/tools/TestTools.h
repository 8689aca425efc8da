// Small tools for the tool-framework tests: each does one observable thing.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "ai/AITool.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::test {

// A UTF-8 literal as the service's Windows-1250 text.
inline AnsiString Msg(std::string_view utf8) { return Utf8ToWin1250(utf8); }

// A configurable tool: its arguments, result, requirements and Execute are given by the test.
class FakeTool : public TAITool {
public:
    struct Options {
        AnsiString code = "io_read_file";
        int32_t risk = 0;
        bool requires_ui = false;
        bool requires_operator = false;
        bool requires_work_dir = false;
        std::function<void(TJSONSchema&)> define_args;
        std::function<void(TJSONSchema&)> define_result;
        std::function<bool(TAIToolArgs&, TAIToolResult&, AnsiString&)> execute;
        std::function<void()> before;
        std::function<void()> after;
    };

    explicit FakeTool(Options options) : options_(std::move(options)) {
        Init(options_.code, "Fake", "Opis.", options_.risk, nullptr, nullptr, options_.requires_ui,
             options_.requires_operator, options_.requires_work_dir);
    }

    void DefineArgs(TJSONSchema& schema) override {
        if (options_.define_args) options_.define_args(schema);
    }
    void DefineResult(TJSONSchema& schema) override {
        if (options_.define_result) options_.define_result(schema);
    }
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override {
        ++executed;
        if (options_.execute) return options_.execute(args, result, error);
        result.SetParam("ok", true);
        return true;
    }
    void BeforeExecute() override {
        if (options_.before) options_.before();
    }
    void AfterExecute() override {
        ++after;
        if (options_.after) options_.after();
    }

    std::atomic<int> executed{0};
    std::atomic<int> after{0};

private:
    Options options_;
};

struct Outcome {
    AnsiString text;
    bool is_error = false;
};

// A suite database registered as the connection of each test's thread, as the tools that work on
// the CRM database expect; derived suites add their rows in SetUpTestSuite.
class ThreadDbSuite : public testing::EmbeddedDatabaseSuite {
protected:
    void SetUp() override {
        EmbeddedDatabaseSuite::SetUp();
        IBThreadDB_Register(&DB());
    }
    void TearDown() override {
        IBThreadDB_Unregister();
        EmbeddedDatabaseSuite::TearDown();
    }
};

// Runs one call of a tool the way the executor does, in a given context.
inline Outcome Call(TAITool& tool, const AnsiString& args, int32_t operator_id = 1, bool has_ui = false) {
    Outcome o;
    AnsiString image;
    EXPECT_TRUE(tool.TryBeginCall());
    tool.SetCallContext(operator_id, -1, false, has_ui, "");
    tool.RunTool(args, o.text, image, o.is_error);
    tool.EndCall();
    return o;
}

}  // namespace orvix::test
