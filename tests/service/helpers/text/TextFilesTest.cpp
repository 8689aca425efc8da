#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/Exception.h"
#include "service/helpers/TextFiles.h"
#include "tests/support/TempDir.h"

using namespace orvix;
namespace fs = std::filesystem;

TEST(TextFiles, SaveAndLoadBytesExactly) {
    test::TempDir dir("orvix-text");
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    std::string file = dir.path.string() + "/a.bin";
    SaveStringToFile(file, bytes);
    EXPECT_EQ(LoadStringFromFile(file), bytes);
    SaveStringToFile(file, "");
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_THROW(LoadStringFromFile(dir.path.string() + "/missing"), Exception);
    EXPECT_THROW(LoadStringFromFile(dir.path.string()), Exception);
    EXPECT_THROW(SaveStringToFile(dir.path.string() + "/no/such/folder.txt", "x"), Exception);
}
