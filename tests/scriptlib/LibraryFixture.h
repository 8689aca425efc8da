// A printout engine over a real database with the function library bound to script engines as
// the script task binds it: the fixture of the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "printouts/ReportHelper.h"
#include "printouts/WydrukiDM.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvix::printouts::test {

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

}  // namespace orvix::printouts::test
