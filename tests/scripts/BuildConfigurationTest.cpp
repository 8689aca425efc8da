// scripts/lib/configure.sh, the build configuration ./run.sh and ./test.sh share: a build folder
// keeps the ccache choice it was first configured with, whatever fills or empties the cache later,
// so that the second of the two commands compiles nothing the first one did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace {

using orvix::testing::RunProgram;

TEST(BuildConfiguration, AFolderKeepsTheCcacheChoiceItWasMadeWith) {
    orvix::test::TempDir temp("orvix-configure");
    const std::filesystem::path bin = temp.path / "bin";
    std::filesystem::create_directories(bin);
    struct Case {
        const char* name;
        const char* kept;  // the folder's cache entry; nullptr: a folder not configured yet
        int files_in_cache;
        std::string choice;
    };
    const Case kCases[] = {
        {"a new folder, the cache empty", nullptr, 0, "OFF"},
        {"a new folder, the cache filled", nullptr, 120, "ON"},
        {"made without ccache, the cache filled since", "OFF", 120, "OFF"},
        {"made with ccache, the cache emptied since", "ON", 0, "ON"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path build = temp.path / "build";
        std::filesystem::remove_all(build);
        std::filesystem::create_directories(build);
        if (c.kept != nullptr)
            orvix::test::WriteFile(build / "CMakeCache.txt", std::string("CMAKE_GENERATOR:INTERNAL=Ninja\n"
                                                                         "ORVIX_CCACHE:BOOL=") +
                                                                 c.kept + "\nORVIX_UNITY:BOOL=ON\n");
        // A ccache of the test's own, first on PATH: what the machine's cache holds does not count.
        orvix::test::WriteFile(bin / "ccache", "#!/bin/sh\nprintf 'cache_size_kibibyte\\t0\\nfiles_in_cache\\t" +
                                                   std::to_string(c.files_in_cache) + "\\n'\n");
        std::filesystem::permissions(bin / "ccache", std::filesystem::perms::owner_all);
        std::string output;
        ASSERT_EQ(RunProgram({"/usr/bin/env", "PATH=" + bin.string() + ":/usr/bin:/bin", "/bin/bash", "-c",
                              ". \"$1\" && orvix_ccache_choice \"$2\"", "configure",
                              orvix::test::SourcePath("scripts/lib/configure.sh"), build.string()},
                             &output),
                  0)
            << output;
        EXPECT_EQ(output, c.choice + "\n");
    }
}

}  // namespace
