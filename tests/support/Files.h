// The repository's files as tests reach them: its folder, and whole files read and written as bytes.
#pragma once

#include <filesystem>
#include <string>

namespace orvix::test {

// The repository's folder: $ORVIX_SOURCE_DIR as CTest sets it, else the folder the build was
// configured from, so a test executable also runs by itself.
std::string SourceDir();
// A path inside the repository ("tests/golden/object_types.txt").
std::string SourcePath(const std::string& relative);

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace orvix::test
