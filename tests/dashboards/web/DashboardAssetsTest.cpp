// DashboardJs() and DashboardCss() are the asset files joined in file-name order, byte for byte,
// stored as chunks of at most 4 KiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dashboards/page/DashboardAssets.h"

namespace fs = std::filesystem;
using namespace orvix;
using namespace orvix::dashboards;

namespace {

std::vector<fs::path> AssetFiles(const std::string& folder, const std::string& ext) {
    const char* root = std::getenv("ORVIX_SOURCE_DIR");
    std::vector<fs::path> files;
    if (root == nullptr) return files;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "dashboards/assets" / folder))
        if (entry.path().extension() == ext) files.push_back(entry.path());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ExpectEmbedded(std::span<const EmbeddedAsset> embedded, const std::string& joined,
                    const std::vector<fs::path>& files) {
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(files.size(), embedded.size());
    std::string expected;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        const std::string text = ReadFile(files[i]);
        EXPECT_EQ(files[i].filename().string(), embedded[i].name);
        EXPECT_EQ(text.size(), embedded[i].Size());
        for (std::string_view chunk : embedded[i].Chunks()) EXPECT_LE(chunk.size(), 4096u);
        std::string got;
        embedded[i].AppendTo(got);
        EXPECT_TRUE(got == text);
        expected += text;
    }
    EXPECT_EQ(expected.size(), joined.size());
    EXPECT_TRUE(expected == joined);
}

}  // namespace

TEST(DashboardAssets, ScriptIsTheJsFilesInNameOrder) {
    ExpectEmbedded(DashboardJsFiles(), DashboardJs(), AssetFiles("js", ".js"));
    EXPECT_NE(DashboardJs().find("WQ.boot = function"), std::string::npos);
}

TEST(DashboardAssets, StyleSheetIsTheCssFilesInNameOrder) {
    ExpectEmbedded(DashboardCssFiles(), DashboardCss(), AssetFiles("css", ".css"));
}

TEST(DashboardAssets, ChunksKeepEveryByte) {
    // The files are larger than one chunk, so the joins between chunks are exercised.
    bool multi = false;
    for (const EmbeddedAsset& asset : DashboardJsFiles()) multi = multi || asset.count > 1;
    EXPECT_TRUE(multi);
    EXPECT_EQ(JoinAssets(DashboardJsFiles()), DashboardJs());
}
