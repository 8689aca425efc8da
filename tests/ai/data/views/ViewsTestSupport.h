// The harness of the view units' tests: a fresh registry of the real catalogue per test (so the
// first preparation reads that test's settings), and queries as the model sends them, run on the
// suite's copy of the seeded template for a chosen operator. Later view units add their test files
// beside these and use the same two calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/data/AIDataView.h"
#include "tests/ai/data/TestViews.h"

namespace orvix::testing {

// The units in catalogue order, the key aliases and the name-presentation step, as the program
// registers them.
std::unique_ptr<TAIDataViewRegistry> FreshCatalogue();

class ViewsSuite : public SeededSuite {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // The query JSON (UTF-8; "columns", "filters", "aggregates", "having", "sort", "limit") on the
    // view as the operator: one text per row, "KEY=value" items joined with "; " in result order
    // (NULL and empty values left out), or one "error: " text.
    std::vector<std::string> Query(const std::string& view, const IKontekstOperatora& context, const std::string& json);
    // The rows of Query joined with " " (one line for a table of cases).
    std::string QueryLine(const std::string& view, const IKontekstOperatora& context, const std::string& json);
    // One row of a row-rule table: the IDs the seeded operator (101 A, 102 B, 103 C, 104
    // administrator) sees in the view.
    struct RowRuleCase {
        const char* view;
        int op;
        const char* ids;
    };
    void ExpectRowRules(const std::vector<RowRuleCase>& cases);
    // The IDs of the rows the operator sees, in ID order, joined with ","; "no access" when the
    // operator may not use the view.
    std::string Visible(const std::string& view, const IKontekstOperatora& context, const std::string& id_key = "ID");
    // One statement (UTF-8) on the suite's database, committed.
    void Exec(const std::string& sql);
    // The database's CURRENT_DATE as 'yyyy-mm-dd', for rows relative to the database clock.
    std::string DatabaseToday();

    std::unique_ptr<TAIDataViewRegistry> catalogue;
};

}  // namespace orvix::testing
