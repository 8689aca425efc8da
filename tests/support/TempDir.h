// A fresh folder under the system's temp folder for one test, removed with everything in it
// when the test ends. The name carries the process id and a number counted up in the process, so
// parallel test processes and several folders in one test never meet, and neither do two tests of
// one process: what a failed test left running (a process, a thread of the product) still writes to
// its own folder's name, never to the next test's.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvix::test {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "orvix-test") {
        static std::atomic<unsigned> made{0};
        path = std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes text to a file in the folder and gives back its full path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

}  // namespace orvix::test
