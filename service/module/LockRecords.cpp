#include "service/module/LockRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process/ProcessList.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolder = ".orvix-locks";

fs::path Folder(const TConfig& config) {
    const fs::path dir = LocalPath(config.DIR);
    return dir.empty() ? fs::path() : dir / kFolder;
}

unsigned long long OwnStart() {
    static const unsigned long long start = [] {
        ProcessStat stat;
        return ReadProcessStat(::getpid(), stat) ? stat.start_ticks : 0ULL;
    }();
    return start;
}

std::string FileName(pid_t pid, int lock_id) { return std::to_string(pid) + "-" + std::to_string(lock_id); }

bool ParseRecord(const fs::path& path, TLockRecord& record) {
    std::ifstream in(path, std::ios::binary);
    bool has_lock = false, has_pid = false, has_start = false, has_database = false;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        int32_t number = 0;
        int64_t wide = 0;
        if (key == "database") {
            record.database = value;
            has_database = true;
        } else if (key == "start") {
            // Not a record of ours unless every number reads.
            if (!TryStrToInt64(value, wide) || wide < 0) return false;
            record.process_start = static_cast<unsigned long long>(wide);
            has_start = true;
        } else if (key == "lock" || key == "task" || key == "object_type" || key == "object_id" || key == "pid") {
            if (!TryStrToInt(value, number)) return false;
            if (key == "lock") {
                record.lock_id = number;
                has_lock = true;
            } else if (key == "task") {
                record.task_id = number;
            } else if (key == "object_type") {
                record.object_type = number;
            } else if (key == "object_id") {
                record.object_id = number;
            } else {
                record.pid = static_cast<pid_t>(number);
                has_pid = true;
            }
        }
    }
    record.file = path.string();
    return has_lock && has_pid && has_start && has_database && record.lock_id > 0 && record.pid > 0;
}

bool StillRuns(const TLockRecord& record) {
    ProcessStat stat;
    return ReadProcessStat(record.pid, stat) && stat.state != 'Z' && stat.start_ticks == record.process_start;
}

}  // namespace

bool RecordLock(const TConfig& config, int lock_id, int task_id, int object_type, int object_id) {
    const fs::path folder = Folder(config);
    if (folder.empty()) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    std::ostringstream text;
    text << "lock=" << lock_id << "\ntask=" << task_id << "\nobject_type=" << object_type << "\nobject_id=" << object_id
         << "\ndatabase=" << DatabaseName(config) << "\npid=" << ::getpid() << "\nstart=" << OwnStart() << "\n";
    // The whole record reaches the disk before the name appears, so a record is never half there.
    return ReplaceFile(folder / FileName(::getpid(), lock_id), text.str(), nullptr, 0600);
}

void ForgetLock(const TConfig& config, int lock_id) {
    const fs::path folder = Folder(config);
    if (folder.empty()) return;
    std::error_code ec;
    fs::remove(folder / FileName(::getpid(), lock_id), ec);
}

std::vector<TLockRecord> LocksOfDeadRuns(const TConfig& config) {
    std::vector<TLockRecord> dead;
    const fs::path folder = Folder(config);
    if (folder.empty()) return dead;
    const std::string database = DatabaseName(config);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() == ".part") continue;
        TLockRecord record;
        if (ParseRecord(entry.path(), record) && record.database == database && !StillRuns(record))
            dead.push_back(std::move(record));
    }
    return dead;
}

void ForgetLockRecord(const TLockRecord& record) {
    std::error_code ec;
    fs::remove(record.file, ec);
}

}  // namespace orvix
