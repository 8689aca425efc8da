// The mailbox cache against real files in a private folder: names, file contents and rights,
// reloading after a restart, pruning and the memory-only mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/mailbox/AIMbxCache.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;

int Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<int>(st.st_mode & 0777);
}

TEST(AIMbxCache, KeysAndFileNames) {
    EXPECT_EQ(AIMbxUidlKey("ab"), "6162");
    EXPECT_EQ(AIMbxUidlKey("\xff\x01"), "FF01");
    EXPECT_EQ(AIMbxMailboxKey("  Biuro@Firma.PL "), "biuro@firma.pl");
    struct Case {
        const char* address;
        const char* safe;
    };
    const Case kCases[] = {
        {" Biuro ", "biuro"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"x\ty", "x_y"},
        {"   ", "_"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AIMbxSafeMailboxName(c.address), c.safe);
    }
    TAIMbxCache cache("/cache/", 12);
    EXPECT_EQ(cache.StatusFileName("Biuro"), "/cache/12_ai_biuro.uidl");
    EXPECT_EQ(cache.SizeFileName("Biuro"), "/cache/12_ai_biuro.size");
    EXPECT_EQ(cache.HeaderFileName("Biuro", "ab"), "/cache/ai_biuro_6162.header");
}

TEST(AIMbxCache, ReadStatusSurvivesARestartAndOnlyReadEntriesAreWritten) {
    test::TempDir dir("aimbx-cache");
    const std::string prefix = (dir.path / "sub" / "cache").string() + "/";
    {
        TAIMbxCache cache(prefix, 12);
        cache.SetStatus("Biuro@firma.pl", "uid-b", kMbxStatusRead);
        cache.SetStatus("biuro@firma.pl", "uid-a", kMbxStatusDeleted);  // not read: never written
        cache.SetStatus("biuro@firma.pl", "uid-c", 2);
        cache.SetStatus("biuro@firma.pl", "uid-c", kMbxStatusRead);  // combined: 3
        int bits = 0;
        ASSERT_TRUE(cache.GetStatus("BIURO@firma.pl ", "uid-c", bits));
        EXPECT_EQ(bits, 3);
        ASSERT_TRUE(cache.GetStatus("biuro@firma.pl", "uid-a", bits));
        EXPECT_EQ(bits, kMbxStatusDeleted);
        EXPECT_FALSE(cache.GetStatus("biuro@firma.pl", "uid-z", bits));
        EXPECT_EQ(bits, 0);
        cache.Flush();
    }
    const fs::path file = dir.path / "sub" / "cache" / "12_ai_biuro@firma.pl.uidl";
    EXPECT_EQ(ReadFile(file), AIMbxUidlKey("uid-b") + "=1\r\n" + AIMbxUidlKey("uid-c") + "=3\r\n");
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(Mode(dir.path / "sub"), 0700);
    EXPECT_EQ(Mode(dir.path / "sub" / "cache"), 0700);

    TAIMbxCache restarted(prefix, 12);
    int bits = 0;
    ASSERT_TRUE(restarted.GetStatus("biuro@firma.pl", "uid-b", bits));
    EXPECT_EQ(bits, kMbxStatusRead);
    EXPECT_FALSE(restarted.GetStatus("biuro@firma.pl", "uid-a", bits));
    // Another operator has files of its own.
    TAIMbxCache other(prefix, 13);
    EXPECT_FALSE(other.GetStatus("biuro@firma.pl", "uid-b", bits));
}

TEST(AIMbxCache, StateFileLinesAreReadForgivingly) {
    test::TempDir dir("aimbx-cache");
    const std::string prefix = dir.path.string() + "/";
    dir.Write("5_ai_box.uidl", "6162=abc\r\n=7\r\n6364=9\nno equals sign\r\n6566=\r\n");
    dir.Write("5_ai_box.size", "6162=5000000000\r\n6364=x\r\n");
    TAIMbxCache cache(prefix, 5);
    int bits = 0;
    ASSERT_TRUE(cache.GetStatus("box", "ab", bits));
    EXPECT_EQ(bits, 1);  // not a number
    ASSERT_TRUE(cache.GetStatus("box", "cd", bits));
    EXPECT_EQ(bits, 9);
    ASSERT_TRUE(cache.GetStatus("box", "ef", bits));
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(cache.GetSize("box", "ab"), 5000000000LL);  // beyond 32 bits
    EXPECT_EQ(cache.GetSize("box", "cd"), 0);
    // A key written in lower case is read in upper case.
    dir.Write("5_ai_low.uidl", "6a6b=1\r\n");
    ASSERT_TRUE(cache.GetStatus("low", "jk", bits));
}

TEST(AIMbxCache, SizesAreKeptOnceAndWrittenWhole) {
    test::TempDir dir("aimbx-cache");
    const std::string prefix = dir.path.string() + "/";
    TAIMbxCache cache(prefix, 1);
    cache.PutSize("box", "b", 0);  // nothing recorded
    cache.PutSize("box", "a", 6000000000LL);
    cache.PutSize("box", "a", 10);  // a known size never changes
    EXPECT_EQ(cache.GetSize("box", "a"), 6000000000LL);
    EXPECT_EQ(cache.GetSize("box", "b"), 0);
    cache.Flush();
    EXPECT_EQ(ReadFile(dir.path / "1_ai_box.size"), "61=6000000000\r\n");
    EXPECT_EQ(Mode(dir.path / "1_ai_box.size"), 0600);
    EXPECT_FALSE(fs::exists(dir.path / "1_ai_box.uidl"));  // nothing became read
}

TEST(AIMbxCache, HeadersAreFilesOfTheirOwn) {
    test::TempDir dir("aimbx-cache");
    const std::string prefix = (dir.path / "h").string() + "/";
    TAIMbxCache cache(prefix, 1);
    std::string header;
    EXPECT_FALSE(cache.GetHeader("box", "u1", header));
    cache.PutHeader("box", "u1", "");  // nothing to keep
    EXPECT_FALSE(fs::exists(dir.path / "h"));
    const std::string block = "Subject: \xc5\x82\r\nFrom: a@b\r\n\r\n";
    cache.PutHeader("box", "u1", block);
    ASSERT_TRUE(cache.GetHeader("BOX", "u1", header));
    EXPECT_EQ(header, block);
    EXPECT_EQ(Mode(dir.path / "h" / "ai_box_7531.header"), 0600);
    EXPECT_EQ(Mode(dir.path / "h"), 0700);
    // An empty file does not count.
    dir.Write("h/ai_box_7532.header", "");
    EXPECT_FALSE(cache.GetHeader("box", "u2", header));
}

TEST(AIMbxCache, PruneDropsWhatTheServerLostOnce) {
    test::TempDir dir("aimbx-cache");
    const std::string prefix = dir.path.string() + "/";
    {
        TAIMbxCache cache(prefix, 3);
        for (const char* uidl : {"keep", "gone"}) {
            cache.SetStatus("box", uidl, kMbxStatusRead);
            cache.PutSize("box", uidl, 100);
            cache.PutHeader("box", uidl, "Subject: x\r\n\r\n");
        }
        cache.PutHeader("other", "gone", "Subject: y\r\n\r\n");  // another mailbox keeps its file
        cache.Flush();
    }
    TAIMbxCache cache(prefix, 3);
    cache.Prune("Box", {"keep", "new"});
    int bits = 0;
    EXPECT_TRUE(cache.GetStatus("box", "keep", bits));
    EXPECT_FALSE(cache.GetStatus("box", "gone", bits));
    EXPECT_EQ(cache.GetSize("box", "gone"), 0);
    EXPECT_EQ(cache.GetSize("box", "keep"), 100);
    EXPECT_TRUE(fs::exists(cache.HeaderFileName("box", "keep")));
    EXPECT_FALSE(fs::exists(cache.HeaderFileName("box", "gone")));
    EXPECT_TRUE(fs::exists(cache.HeaderFileName("other", "gone")));
    cache.Flush();
    EXPECT_EQ(ReadFile(dir.path / "3_ai_box.uidl"), AIMbxUidlKey("keep") + "=1\r\n");
    EXPECT_EQ(ReadFile(dir.path / "3_ai_box.size"), AIMbxUidlKey("keep") + "=100\r\n");

    // The second listing in the same life does not prune again.
    cache.SetStatus("box", "later", kMbxStatusRead);
    cache.PutHeader("box", "later", "Subject: z\r\n\r\n");
    cache.Prune("box", {"keep"});
    EXPECT_TRUE(cache.GetStatus("box", "later", bits));
    EXPECT_TRUE(fs::exists(cache.HeaderFileName("box", "later")));
}

TEST(AIMbxCache, SendersAreKeptInMemoryByNormalisedAddress) {
    TAIMbxCache cache("", 1);
    TAIMbxSenderInfo info;
    info.AddressId = 5;
    info.CustomerName = "Firma";
    cache.PutSender(" Jan@Firma.pl ", info);
    cache.PutSender("  ", info);
    TAIMbxSenderInfo found;
    ASSERT_TRUE(cache.GetSender("jan@firma.pl", found));
    EXPECT_EQ(found.AddressId, 5);
    EXPECT_EQ(found.CustomerName, "Firma");
    EXPECT_FALSE(cache.GetSender("", found));
    info.AddressId = 6;
    cache.PutSender("jan@firma.pl", info);  // overwritten
    ASSERT_TRUE(cache.GetSender("JAN@FIRMA.PL", found));
    EXPECT_EQ(found.AddressId, 6);

    TAIMbxCache exact("", 1, true);
    exact.PutSender("Jan@Firma.pl", info);
    EXPECT_TRUE(exact.GetSender(" Jan@Firma.pl", found));
    EXPECT_FALSE(exact.GetSender("jan@firma.pl", found));
}

TEST(AIMbxCache, WithoutADirectoryNothingTouchesTheDisk) {
    test::TempDir dir("aimbx-cache");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    {
        TAIMbxCache cache("", 4);
        cache.SetStatus("box", "u", kMbxStatusRead);
        cache.PutSize("box", "u", 10);
        cache.PutHeader("box", "u", "Subject: x\r\n\r\n");
        std::string header;
        EXPECT_FALSE(cache.GetHeader("box", "u", header));
        cache.Prune("box", {});
        cache.SetStatus("box", "v", kMbxStatusRead);
        cache.Flush();
        int bits = 0;
        EXPECT_TRUE(cache.GetStatus("box", "v", bits));
        EXPECT_FALSE(cache.GetStatus("box", "u", bits));  // pruned from memory
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
}  // namespace orvix
