#include "service/helpers/DebugLog.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

std::string DefaultDateTimeText(TDateTime dt) { return DateTimeToStr(dt); }

void AppendDebugLine(const std::string& file, const std::string& text) {
    static std::mutex mutex;  // lines of several threads must not interleave
    std::lock_guard lock(mutex);
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return;
    std::string line = DateTimeToStr(Now()) + " " + text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

std::string InDir(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

bool FileExistsIn(const std::string& dir, const std::string& file) {
    std::error_code ec;
    return std::filesystem::exists(InDir(dir, file), ec);
}

}  // namespace orvix
