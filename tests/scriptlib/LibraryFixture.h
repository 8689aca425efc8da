// A printout engine over a real database with the function library bound to script engines as
// the script task binds it: the fixture of the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvix::printouts::test {

// A script case: statements of the main block and what they write (both UTF-8).
struct LibraryCase {
    const char* name;
    std::string body;
    std::string expected;
};

// Runs the body as the main block after the var section `vars`; its output (UTF-8), or the compile
// or run error after what it wrote.
inline std::string RunScript(script::Engine& engine, const std::string& vars, const std::string& body_utf8) {
    const std::string text = vars + "\nbegin\n" + body_utf8 + "\nend.";
    std::string out;
    engine.SetOutput([&](std::string_view s) { out += s; });
    if (!engine.Compile(Utf8ToWin1250(text))) return "COMPILE: " + Win1250ToUtf8(engine.error().message);
    if (!engine.Execute()) return Win1250ToUtf8(out) + "RUN: " + Win1250ToUtf8(engine.error().message);
    return Win1250ToUtf8(out);
}

inline void CheckScripts(script::Engine& engine, const std::string& vars, std::span<const LibraryCase> cases) {
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, RunScript(engine, vars, c.body));
    }
}

class LibraryFixture : public orvix::testing::EmbeddedDatabaseSuite {
protected:
    void SetUp() override {
        EmbeddedDatabaseSuite::SetUp();
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
    }
    void TearDown() override {
        dm_.reset();
        params_.reset();
        EmbeddedDatabaseSuite::TearDown();
    }
    // A script engine as the script task prepares it, with its library.
    std::unique_ptr<TReportHelper> ScriptHost(script::Engine& e, bool all = true) {
        e.RegisterModules();
        // The task module's call-back: hands every call to its library.
        auto library_cell = std::make_shared<TReportHelper*>(nullptr);
        auto library = TReportHelper::CreateForScript(
            e,
            [library_cell](script::Engine& host, const std::string& name, std::vector<orvix::Variant>& args,
                           orvix::Variant& result) { (*library_cell)->CallFunction(host, name, args, result); },
            *dm_);
        *library_cell = library.get();
        library->RegisterFunctions(all);
        return library;
    }

    orvix::test::TempDir dir_{"orvix-scriptlib"};
    std::unique_ptr<TParametry> params_;
    std::unique_ptr<TWydrukiDM> dm_;
};

// The fixture with one script engine bound to its library, running scripts whose main block
// follows the var section `vars`.
class ScriptedLibrary : public LibraryFixture {
protected:
    explicit ScriptedLibrary(std::string vars) : vars_(std::move(vars)) {}
    void SetUp() override {
        LibraryFixture::SetUp();
        library_ = ScriptHost(engine_);
    }
    void TearDown() override {
        // The script's objects go before the library and the printout engine they may work on.
        engine_.Clear();
        library_.reset();
        LibraryFixture::TearDown();
    }
    std::string Run(const std::string& body) { return RunScript(engine_, vars_, body); }
    void Check(std::span<const LibraryCase> cases) { CheckScripts(engine_, vars_, cases); }

    std::string vars_;
    script::Engine engine_;
    std::unique_ptr<TReportHelper> library_;
};

}  // namespace orvix::printouts::test
