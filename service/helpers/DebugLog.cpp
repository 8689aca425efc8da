#include "service/helpers/DebugLog.h"

#include <filesystem>
#include <mutex>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

std::string DefaultDateTimeText(TDateTime dt) { return DateTimeToStr(dt); }

void AppendDebugLine(const std::string& file, const std::string& text) {
    static std::mutex mutex;  // lines of several threads must not interleave
    std::lock_guard lock(mutex);
    // A fifo or a folder under the name is refused, never waited on; a link is followed.
    WriteFileChecked(file, DateTimeToStr(Now()) + " " + text + "\r\n", FileWriteMode::kAppend);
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
