// Golden files: outputs kept under tests/golden/ and compared whole, byte for byte. A mismatch
// prints a unified diff (- golden, + output); ORVIX_UPDATE_GOLDEN=1 rewrites the files instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orvix::test {

// EXPECT_TRUE(test::MatchesGolden("ai/openai_full.json", body)) with the name under tests/golden/.
::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& output);

// The lines that differ between two texts, with three lines of context, as `diff -u` shows them.
std::string UnifiedDiff(const std::string& expected, const std::string& actual,
                        const std::string& expected_name = "expected", const std::string& actual_name = "actual");

}  // namespace orvix::test
