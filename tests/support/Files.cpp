#include "tests/support/Files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orvix::test {

std::string SourceDir() {
    const char* dir = std::getenv("ORVIX_SOURCE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : ORVIX_SOURCE_DIR_DEFAULT;
}

std::string SourcePath(const std::string& relative) { return SourceDir() + "/" + relative; }

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace orvix::test
