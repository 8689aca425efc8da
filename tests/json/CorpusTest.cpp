// The corpus under tests/json/corpus: valid texts must read and write back to a value that
// Python's json finds equal; invalid ones must give an error text (and never crash).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/json/JsonTestUtil.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles(const char* kind) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(test::SourceDir()) / "tests/json/corpus" / kind))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(JsonCorpus, ValidTextsRoundTripToEqualValues) {
    test::TempDir temp("orvix-corpus");
    const fs::path& dir = temp.path;
    auto files = CorpusFiles("valid");
    ASSERT_GT(files.size(), 20u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::string text = test::ReadFile(f.string());
        AnsiString error;
        auto value = TlkJSON::ParseJson(text, 65001, error);
        ASSERT_TRUE(value) << error;
        std::string compact = TlkJSON::AsString(value.get());
        // Writing is stable: what was written reads and writes back the same.
        EXPECT_EQ(compact, test::RoundTrip(compact));
        EXPECT_EQ(compact, test::RoundTrip(TlkJSON::AsFormattedString(value.get())));
        std::string stem = f.stem().string();
        test::WriteFile((dir / (stem + ".orig")).string(), text);
        test::WriteFile((dir / (stem + ".out")).string(), compact);
    }
    int rc = 0;
    std::string report = test::RunJsonOracle("roundtrip", dir.string(), rc);
    EXPECT_EQ(0, rc) << report;
    EXPECT_NE(std::string::npos, report.find("0 differ")) << report;
}

TEST(JsonCorpus, InvalidTextsGiveErrors) {
    auto files = CorpusFiles("invalid");
    ASSERT_GT(files.size(), 20u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        AnsiString error;
        auto value = TlkJSON::ParseJson(test::ReadFile(f.string()), 65001, error);
        EXPECT_EQ(nullptr, value);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace orvix
