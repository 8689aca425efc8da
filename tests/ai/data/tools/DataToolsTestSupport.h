// What the data tools' tests share: the test views plus the views these tools need (a contractor
// view whose search column holds the tax number, a view of literal values for typing, the
// attachments with a binary column and file links), attachment rows seeded into the suite's copy
// of the template, and calls of a tool the way the executor makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/AITool.h"
#include "ai/data/AIDataView.h"
#include "json/uLkJSON.h"
#include "tests/ai/data/TestViews.h"
#include "tests/support/TempDir.h"

namespace orvix::testing {

// The test registry: RegisterTestViews and the views below, made once per process.
//   firmy       contractors, SZUKAJ over PELNANAZWA and NIP, a column ZLY that fails when read
//   typy        literal values of every kind per contractor, and a 10000-character text DLUGI
//   zalaczniki  attachments: NAZWA, the link SCIEZKA, the binary PLIK; export right "zal1"
//   zlezal      a binary column whose file-name column is gone
TAIDataViewRegistry& ToolTestViews();

// Operators of the seed.
inline constexpr int kOperatorA = 101, kOperatorC = 103, kAdmin = 104;

// The answer of one call: the error text, or the result object (UTF-8 JSON) and its tree.
struct ToolOutcome {
    bool is_error = false;
    std::string text;  // UTF-8: the error, or the whole answer
    std::unique_ptr<TlkJSONbase> tree;

    // A member of the result as compact UTF-8 JSON; "<none>" when absent.
    std::string Json(const std::string& member) const;
    // A text member of the result (UTF-8); empty when absent or not a text.
    std::string Str(const std::string& member) const;
    const TlkJSONobject* Result() const;
};

class DataToolsSuite : public SeededSuite {
protected:
    void SetUp() override;
    void TearDown() override;

    // As the executor calls: the schema first, then the tool (UTF-8 arguments).
    ToolOutcome Run(TAITool& tool, int operator_id, const std::string& args, bool expose_paths = false);
    // The tool's Execute directly with arguments the schema never saw.
    template <class Args>
    ToolOutcome Direct(TAITool& tool, int operator_id, const std::string& args);

    // One statement on the suite's database, committed; "?" texts bound in order (Windows-1250).
    void Exec(const std::string& sql, const std::vector<std::string>& params = {});
    // Turns C_KNF_AI_DATA_SHOWSQL on or off for the operator.
    void SetShowSQL(int operator_id, bool on);

    test::TempDir work_dir{"orvix-datatools"};
    test::TempDir share{"orvix-datatools-share"};

private:
    static ToolOutcome Outcome(const AnsiString& text, bool is_error);
};

template <class Args>
ToolOutcome DataToolsSuite::Direct(TAITool& tool, int operator_id, const std::string& args) {
    tool.SetCallContext(operator_id, -1, false, false, work_dir.path.string());
    Args arguments(Utf8ToWin1250(args), tool.ArgsSchema());
    TAIToolResult result;
    AnsiString error;
    bool ok = tool.Execute(arguments, result, error);
    return Outcome(ok ? result.ResultText() : error, !ok);
}

}  // namespace orvix::testing
