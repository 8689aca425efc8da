#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/check/AIToolsDataCheck.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Golden.h"

namespace orvix {
namespace {

using testing::kAdmin;
using testing::kOperatorA;
using testing::kOperatorC;
using testing::ToolOutcome;

struct Problem {
    std::string level, view, message;
    bool operator<(const Problem& other) const {
        return std::tie(level, view, message) < std::tie(other.level, other.view, other.message);
    }
};

std::vector<Problem> Problems(const ToolOutcome& outcome) {
    std::vector<Problem> problems;
    const TlkJSONobject* result = outcome.Result();
    if (result == nullptr) return problems;
    auto* list = static_cast<const TlkJSONlist*>(result->FieldByName(u"problems"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
        auto* item = static_cast<const TlkJSONobject*>(list->Child(i));
        auto text = [item](std::u16string_view name) {
            return WideToUtf8(static_cast<const TlkJSONstring*>(item->FieldByName(name))->Value());
        };
        problems.push_back({text(u"level"), text(u"view"), text(u"message")});
    }
    return problems;
}

int Number(const ToolOutcome& outcome, const std::string& member) { return std::stoi(outcome.Json(member)); }

// The catalogue as the program registers it.
class DataCheckCatalogue : public testing::DataToolsSuite {};

TEST_F(DataCheckCatalogue, AdminFindsNoErrorAndTheGoldenNotes) {
    TAIToolDataCheckViews tool;
    ToolOutcome outcome = Run(tool, kAdmin, "{}");
    ASSERT_FALSE(outcome.is_error) << outcome.text;
    EXPECT_EQ("true", outcome.Json("ok"));
    EXPECT_EQ(0, Number(outcome, "errors"));
    std::string listed;
    for (const Problem& p : Problems(outcome)) listed += p.level + " " + p.view + " " + p.message + "\n";
    listed += "views " + outcome.Json("views") + ", queries " + outcome.Json("queries") + "\n";
    EXPECT_TRUE(test::MatchesGolden("ai_data_check.txt", listed));
    EXPECT_EQ(AIDataViews().Count(), Number(outcome, "views"));
}

}  // namespace
}  // namespace orvix
