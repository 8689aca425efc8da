#include "service/module/LockRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/process/ProcessList.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolder = ".orvix-locks";
constexpr const char* kProcessFolder = ".orvix-processes";

fs::path Folder(const TConfig& config, const char* name = kFolder) {
    const fs::path dir = LocalPath(config.DIR);
    return dir.empty() ? fs::path() : dir / name;
}

unsigned long long OwnStart() {
    static const unsigned long long start = [] {
        ProcessStat stat;
        return ReadProcessStat(::getpid(), stat) ? stat.start_ticks : 0ULL;
    }();
    return start;
}

std::string FileName(pid_t pid, int id) { return std::to_string(pid) + "-" + std::to_string(id); }

// The "key=value" lines of a record; a record that does not read whole is no record of ours.
class RecordText {
public:
    explicit RecordText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    bool Text(const char* key, std::string& out) const {
        auto it = values_.find(key);
        if (it == values_.end()) return false;
        out = it->second;
        return true;
    }
    template <class Number>
    bool Read(const char* key, Number& out) const {
        std::string text;
        int64_t value = 0;
        if (!Text(key, text) || !TryStrToInt64(text, value) || value < 0) return false;
        out = static_cast<Number>(value);
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

bool ParseRecord(const fs::path& path, TLockRecord& record) {
    const RecordText text(path);
    record.file = path.string();
    text.Read("task", record.task_id);
    text.Read("object_type", record.object_type);
    text.Read("object_id", record.object_id);
    return text.Read("lock", record.lock_id) && text.Read("pid", record.pid) &&
           text.Read("start", record.process_start) && text.Text("database", record.database) && record.lock_id > 0 &&
           record.pid > 0;
}

bool Runs(pid_t pid, unsigned long long start) {
    ProcessStat stat;
    return pid > 0 && ReadProcessStat(pid, stat) && stat.state != 'Z' && stat.start_ticks == start;
}

bool StillRuns(const TLockRecord& record) { return Runs(record.pid, record.process_start); }

// Writes a record whole (flushed before its name appears), its folder made when missing.
bool WriteRecord(const fs::path& folder, const std::string& name, const std::string& text, std::string* error) {
    if (folder.empty()) {
        if (error) *error = "no working folder (DIR)";
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    return ReplaceFile(folder / name, text, error, 0600);
}

// The records in a folder, parsed; the leftovers of a writer that died are no records.
template <class Record, class Parse>
std::vector<Record> ReadRecords(const fs::path& folder, Parse parse) {
    std::vector<Record> records;
    if (folder.empty()) return records;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().string().find(".~") != std::string::npos) continue;
        Record record;
        if (parse(entry.path(), record)) records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

std::string LockRecordFolder(const TConfig& config) { return Folder(config).string(); }

bool RecordLock(const TConfig& config, int lock_id, int task_id, int object_type, int object_id, std::string* error) {
    std::ostringstream text;
    text << "lock=" << lock_id << "\ntask=" << task_id << "\nobject_type=" << object_type << "\nobject_id=" << object_id
         << "\ndatabase=" << DatabaseName(config) << "\npid=" << ::getpid() << "\nstart=" << OwnStart() << "\n";
    return WriteRecord(Folder(config), FileName(::getpid(), lock_id), text.str(), error);
}

void ForgetLock(const TConfig& config, int lock_id) {
    const fs::path folder = Folder(config);
    if (folder.empty()) return;
    std::error_code ec;
    fs::remove(folder / FileName(::getpid(), lock_id), ec);
}

std::vector<TLockRecord> LocksOfDeadRuns(const TConfig& config) {
    const std::string database = DatabaseName(config);
    std::vector<TLockRecord> dead = ReadRecords<TLockRecord>(Folder(config), ParseRecord);
    std::erase_if(dead, [&](const TLockRecord& record) { return record.database != database || StillRuns(record); });
    return dead;
}

void ForgetLockRecord(const TLockRecord& record) {
    std::error_code ec;
    fs::remove(record.file, ec);
}

bool RecordProcess(const TConfig& config, pid_t group, int task_id, bool ends_with_run) {
    ProcessStat stat;
    if (group <= 0 || !ReadProcessStat(group, stat)) return false;
    std::ostringstream text;
    text << "group=" << group << "\ngroup_start=" << stat.start_ticks << "\ntask=" << task_id
         << "\nends_with_run=" << (ends_with_run ? 1 : 0) << "\nprogram=" << ExecutableName(group)
         << "\npid=" << ::getpid() << "\nstart=" << OwnStart() << "\n";
    return WriteRecord(Folder(config, kProcessFolder), FileName(::getpid(), group), text.str(), nullptr);
}

void ForgetProcess(const TConfig& config, pid_t group) {
    const fs::path folder = Folder(config, kProcessFolder);
    if (folder.empty() || group <= 0) return;
    std::error_code ec;
    fs::remove(folder / FileName(::getpid(), group), ec);
}

std::vector<TProcessRecord> ProcessesOfDeadServices(const TConfig& config) {
    std::vector<TProcessRecord> dead =
        ReadRecords<TProcessRecord>(Folder(config, kProcessFolder), [](const fs::path& path, TProcessRecord& record) {
            const RecordText text(path);
            record.file = path.string();
            int ends = 1;
            text.Read("task", record.task_id);
            text.Read("ends_with_run", ends);
            text.Text("program", record.program);
            record.ends_with_run = ends != 0;
            return text.Read("group", record.group) && text.Read("group_start", record.group_start) &&
                   text.Read("pid", record.pid) && text.Read("start", record.process_start) && record.group > 0 &&
                   record.pid > 0;
        });
    std::erase_if(dead, [](const TProcessRecord& record) { return Runs(record.pid, record.process_start); });
    return dead;
}

bool ProgramRuns(const TProcessRecord& record) { return Runs(record.group, record.group_start); }

void ForgetProcessRecord(const TProcessRecord& record) {
    std::error_code ec;
    fs::remove(record.file, ec);
}

}  // namespace orvix
