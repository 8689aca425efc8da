// A fresh folder under the system's temp folder for one test, removed with everything in it
// when the test ends. The name carries the process id and the object's address, so parallel
// test processes and several folders in one test never meet.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvix::test {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "orvix-test") {
        path = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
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
