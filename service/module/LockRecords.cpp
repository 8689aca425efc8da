/*
 * Writes small text files for what a running service process holds, its record locks and the
 * programs it started, so that a later process can tell what a dead one left. Each file carries
 * the pid and start time of its writer; the readers drop the records whose writer still runs and
 * return the rest. Programs can also be found without a file, by a mark in their environment. A
 * found program has to pass CheckRecordedProgram before EndRecordedProgram kills it, since the
 * latter looks only at the group number. Removing the record is a separate last step.
 */
#include "service/module/LockRecords.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/process/ProcessList.h"
#include "platform/rtl/OwnFolder.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolder = ".orvix-locks";
constexpr const char* kProcessFolder = ".orvix-processes";
constexpr const char* kRunMark = "ORVIX_WORKER_RUN";

// Without a working folder the path stays empty instead of becoming the bare folder name, which
// would lie relative to the current directory. WriteRecord reports an empty path as an error, and
// the readers take it as no records.
fs::path Folder(const TConfig& config, const char* name = kFolder) {
    const fs::path dir = LocalPath(config.DIR);
    return dir.empty() ? fs::path() : dir / name;
}

// The start time goes with the pid into each record, because the system gives pids out again. It
// cannot change while the process lives, so it is read once, at the first call.
unsigned long long OwnStart() {
    static const unsigned long long start = [] {
        ProcessStat stat;
        return ReadProcessStat(::getpid(), stat) ? stat.start_ticks : 0ULL;
    }();
    return start;
}

// The writer's pid comes first, so processes that share the folder do not replace each other's
// records: pid 812 with lock 45 gives "812-45".
std::string FileName(pid_t pid, int id) { return std::to_string(pid) + "-" + std::to_string(id); }

// The "key=value" lines of a record; a record that does not read whole is no record of ours.
class RecordText {
public:
    // Splits at the first '=', so a value may itself hold one: "database=a=b" gives "a=b". A line
    // without '=' is skipped, and a repeated key keeps its last value.
    explicit RecordText(const std::string& text) {
        std::istringstream in(text);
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
    // Leaves out untouched on failure, so a field that is missing or malformed keeps the record's
    // default. Negative numbers fail unless signed_value is set, before the cast could turn them
    // into huge unsigned ones.
    template <class Number>
    bool Read(const char* key, Number& out, bool signed_value = false) const {
        std::string text;
        int64_t value = 0;
        if (!Text(key, text) || !TryStrToInt64(text, value) || (value < 0 && !signed_value)) return false;
        out = static_cast<Number>(value);
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

// Task, object type and object id may be missing and then stay 0. Lock, pid, start and database
// must all be there, with lock and pid above 0, or the record is dropped.
bool ParseRecord(const std::string& content, TLockRecord& record) {
    const RecordText text(content);
    text.Read("task", record.task_id);
    text.Read("object_type", record.object_type);
    text.Read("object_id", record.object_id);
    std::string session;
    int value = 0;
    // An empty session line is what RecordLock writes for a row without a session, and it leaves
    // the field unset. A number may be negative here, since -1 is a valid session.
    if (!text.Text("session", session)) {
        // Written before the row's session was: the service's own locks carry session -1.
        if (record.object_type <= 0) return false;
        record.session = -1;
    } else if (!session.empty()) {
        if (!text.Read("session", value, true)) return false;
        record.session = value;
    }
    return text.Read("lock", record.lock_id) && text.Read("pid", record.pid) &&
           text.Read("start", record.process_start) && text.Text("database", record.database) && record.lock_id > 0 &&
           record.pid > 0;
}

// The pid alone proves nothing, as a newer process may have it by now, with another start time. A
// zombie counts as ended: it still has its entry in the process table but runs no more code.
bool Runs(pid_t pid, unsigned long long start) {
    ProcessStat stat;
    return pid > 0 && ReadProcessStat(pid, stat) && stat.state != 'Z' && stat.start_ticks == start;
}

bool StillRuns(const TLockRecord& record) { return Runs(record.pid, record.process_start); }

// Writes a record whole in the folder of the service's own, made when missing.
bool WriteRecord(const fs::path& path, const std::string& name, const std::string& text, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no working folder (DIR)";
        return false;
    }
    OwnFolder folder;
    // Mode 0600 lets only the owning account read or write the record. The first of the two steps
    // to fail ends the work and gives the reason.
    return folder.Open(path, true, error) && folder.Replace(name, text, error, 0600);
}

// Opens the folder without making it, since a missing folder has nothing to remove. A failure is
// not reported.
void RemoveRecord(const fs::path& path, const std::string& name) {
    OwnFolder folder;
    if (!path.empty() && folder.Open(path, false)) folder.Remove(name);
}

// The records in a folder of the service's own, parsed; the leftovers of a writer that died are no
// records. A folder that is there and cannot be trusted gives none, with the reason in *untrusted.
template <class Record, class Parse>
std::vector<Record> ReadRecords(const fs::path& path, Parse parse, std::string* untrusted) {
    std::vector<Record> records;
    if (path.empty()) return records;
    std::error_code ec;
    // Looks at the entry itself, not at what a link points to: a link with a missing target still
    // counts as there and goes on to Open. A path with nothing at it gives no records and no
    // reason.
    if (!fs::exists(fs::symlink_status(path, ec))) return records;
    OwnFolder folder;
    std::string why;
    if (!folder.Open(path, false, &why)) {
        if (untrusted != nullptr) *untrusted = why;
        return records;
    }
    for (const std::string& name : folder.Files()) {
        std::string content;
        if (name.find(".~") != std::string::npos || !folder.Read(name, content)) continue;
        Record record;
        // ForgetLockRecord and ForgetProcessRecord later split this path into folder and name to
        // remove the file.
        record.file = (path / name).string();
        if (parse(content, record)) records.push_back(std::move(record));
    }
    return records;
}

// The line holds the real, effective, saved and file system ids in this order, of which the first
// three are read. False when the process has gone or the line does not read.
bool ReadUids(pid_t pid, uid_t& real, uid_t& effective, uid_t& saved) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            return static_cast<bool>(fields >> real >> effective >> saved);
        }
    return false;
}

// The PID namespace the pids of a mark belong to.
std::string PidNamespace() {
    std::error_code ec;
    // The link reads like "pid:[4026531836]", of which the digits between the brackets are kept. A
    // link that cannot be read gives "0" instead of an exception.
    const std::string link = fs::read_symlink("/proc/self/ns/pid", ec).string();
    const auto open = link.find('['), close = link.find(']');
    return open == std::string::npos || close == std::string::npos ? std::string("0")
                                                                   : link.substr(open + 1, close - open - 1);
}

// The computer name and database a mark stands for (FNV-1a), so that the mark holds no path.
std::string ServiceKey(const TConfig& config) {
    uint64_t hash = 14695981039346656037ULL;
    // The newline keeps the two parts apart: without it "ab" with "c" would hash like "a" with
    // "bc". Taking the bytes as unsigned keeps those above 127 from being sign-extended over the
    // upper bits of the hash.
    for (const unsigned char c : config.COMPUTERNAME + "\n" + DatabaseName(config))
        hash = (hash ^ c) * 1099511628211ULL;
    // Sixteen hexadecimal digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

RecordedProgram Refuse(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
    return RecordedProgram::kRefused;
}

}  // namespace

std::string LockRecordFolder(const TConfig& config) { return Folder(config).string(); }

// The keys written here are those ParseRecord looks up, so a renamed key has to change in both.
// Recording the same lock again replaces its file.
bool RecordLock(const TConfig& config, int lock_id, int task_id, int object_type, int object_id,
                std::optional<int> session, std::string* error) {
    std::ostringstream text;
    text << "lock=" << lock_id << "\ntask=" << task_id << "\nobject_type=" << object_type << "\nobject_id=" << object_id
         << "\nsession=" << (session ? std::to_string(*session) : std::string())
         << "\ndatabase=" << DatabaseName(config) << "\npid=" << ::getpid() << "\nstart=" << OwnStart() << "\n";
    return WriteRecord(Folder(config), FileName(::getpid(), lock_id), text.str(), error);
}

// Works only in the process that recorded the lock, because the file name is rebuilt from the
// current pid. The record of a dead process goes through ForgetLockRecord.
void ForgetLock(const TConfig& config, int lock_id) { RemoveRecord(Folder(config), FileName(::getpid(), lock_id)); }

std::vector<TLockRecord> LocksOfDeadRuns(const TConfig& config, std::string* untrusted) {
    const std::string database = DatabaseName(config);
    std::vector<TLockRecord> dead = ReadRecords<TLockRecord>(Folder(config), ParseRecord, untrusted);
    // Records of another database stay in the folder even when their process is dead, so that a
    // service working on that database can still find them.
    std::erase_if(dead, [&](const TLockRecord& record) { return record.database != database || StillRuns(record); });
    return dead;
}

void ForgetLockRecord(const TLockRecord& record) {
    const fs::path file(record.file);
    RemoveRecord(file.parent_path(), file.filename().string());
}

std::string ProcessRecordFolder(const TConfig& config) { return Folder(config, kProcessFolder).string(); }

// The program's start time has to be read while it runs, as it later tells this program from
// another that got its pid. One that has already ended gets no record.
bool RecordProcess(const TConfig& config, pid_t group, int task_id, bool ends_with_run, std::string* error) {
    ProcessStat stat;
    if (group <= 0 || !ReadProcessStat(group, stat)) {
        if (error) *error = "process " + std::to_string(group) + " has ended";
        return false;
    }
    std::ostringstream text;
    text << "group=" << group << "\ngroup_start=" << stat.start_ticks << "\ntask=" << task_id
         << "\nends_with_run=" << (ends_with_run ? 1 : 0) << "\nprogram=" << ExecutableName(group)
         << "\npid=" << ::getpid() << "\nstart=" << OwnStart() << "\n";
    return WriteRecord(Folder(config, kProcessFolder), FileName(::getpid(), group), text.str(), error);
}

std::string ProcessRecordWarning(const TConfig& config, pid_t group, int task_id, bool ends_with_run,
                                 const std::string& why) {
    // Names and reasons from outside are converted one by one before they are joined, so that the
    // whole text has a single encoding.
    return std::string("Nie zapisano rekordu programu "_w) + Utf8OrAnsiToWin1250(ExecutableName(group)) + " (PID " +
           std::to_string(group) + ", zadanie nr " + std::to_string(task_id) + ") w " +
           Utf8OrAnsiToWin1250(ProcessRecordFolder(config)) + " (" + Utf8OrAnsiToWin1250(why) +
           (ends_with_run ? std::string("): jeśli usługa przestanie działać w czasie pracy zadania (koniec procesu, "
                                        "awaria), program będzie działał dalej i następne uruchomienie usługi go nie "
                                        "zakończy"_w)
                          : std::string("): jeśli usługa przestanie działać, następne uruchomienie usługi nie wskaże "
                                        "tego programu"_w));
}

void ForgetProcess(const TConfig& config, pid_t group) {
    if (group > 0) RemoveRecord(Folder(config, kProcessFolder), FileName(::getpid(), group));
}

std::vector<TProcessRecord> ProcessesOfDeadServices(const TConfig& config, std::string* untrusted) {
    std::vector<TProcessRecord> dead = ReadRecords<TProcessRecord>(
        Folder(config, kProcessFolder),
        [](const std::string& content, TProcessRecord& record) {
            const RecordText text(content);
            // A record without this line counts as a program that ends with its run.
            int ends = 1;
            text.Read("task", record.task_id);
            text.Read("ends_with_run", ends);
            text.Text("program", record.program);
            record.ends_with_run = ends != 0;
            return text.Read("group", record.group) && text.Read("group_start", record.group_start) &&
                   text.Read("pid", record.pid) && text.Read("start", record.process_start) && record.pid > 0;
        },
        untrusted);
    // No database is compared, unlike in LocksOfDeadRuns: these records carry none, so the
    // programs of all dead services on this folder are returned.
    std::erase_if(dead, [](const TProcessRecord& record) { return Runs(record.pid, record.process_start); });
    return dead;
}

// Service 812 with start 5000, namespace 4026531836 and task 7 gives "812.5000.4026531836.7."
// followed by the key. The key comes last so that a reader can match it as a suffix before
// splitting the rest.
std::string RunProgramMark(const TConfig& config, int task_id) {
    return std::string(kRunMark) + "=" + std::to_string(::getpid()) + "." + std::to_string(OwnStart()) + "." +
           PidNamespace() + "." + std::to_string(task_id) + "." + ServiceKey(config);
}

std::vector<TProcessRecord> MarkedProgramsOfDeadServices(const TConfig& config) {
    std::vector<TProcessRecord> found;
    const std::string prefix = std::string(kRunMark) + "=";
    const std::string suffix = "." + ServiceKey(config);
    const std::string pid_namespace = PidNamespace();
    for (const ProcessInfo& process : ListOwnProcesses()) {
        const pid_t pid = process.pid;
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::string mark;
        // The entries in environ are separated by zero bytes. If the file cannot be read, the mark
        // stays empty and the process is passed over below.
        for (std::string item; std::getline(in, item, '\0');)
            if (item.rfind(prefix, 0) == 0) mark = item.substr(prefix.size());
        // The length is checked first, because the subtraction would wrap around for a mark
        // shorter than the suffix.
        if (mark.size() <= suffix.size() || mark.compare(mark.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // service pid . its start . PID namespace . task
        std::istringstream fields(mark.substr(0, mark.size() - suffix.size()));
        std::string service, start, space, task;
        std::getline(fields, service, '.');
        std::getline(fields, start, '.');
        std::getline(fields, space, '.');
        std::getline(fields, task, '.');
        TProcessRecord record;
        int64_t number = 0;
        // A pid has meaning only inside its own namespace. Looked up from another one, a service
        // that still runs could seem dead and its program be taken for a leftover.
        if (space != pid_namespace || !TryStrToInt64(service, number) || number <= 0) continue;
        record.pid = static_cast<pid_t>(number);
        if (!TryStrToInt64(start, number) || number < 0) continue;
        record.process_start = static_cast<unsigned long long>(number);
        // A task number that does not read leaves 0 and does not rule the program out.
        if (TryStrToInt64(task, number)) record.task_id = static_cast<int>(number);
        // Children inherit the environment and the mark with it, so one program can turn up here
        // as several processes.
        ProcessStat stat;
        // The group's leader stands for the group; the rest of it ends with it.
        if (Runs(record.pid, record.process_start) || !ReadProcessStat(pid, stat) || stat.group != pid ||
            stat.state == 'Z')
            continue;
        record.group = pid;
        record.group_start = stat.start_ticks;
        record.program = process.exe_name;
        found.push_back(std::move(record));
    }
    return found;
}

// The order matters: numbers that must not be signalled are turned away before the process is
// looked at, then a missing process, a zombie or another start time means gone. Only what is left
// is held against session, group, account and executable, where a mismatch is a refusal with its
// reason.
RecordedProgram CheckRecordedProgram(const TProcessRecord& record, std::string* why) {
    // A group of 1 or below would signal every process the service may signal, or its own group.
    if (record.group <= 1)
        return Refuse(why, std::string("rekord wskazuje grupę procesów nr "_w) + std::to_string(record.group));
    if (record.group == ::getpgrp() || record.group == ::getsid(0))
        return Refuse(why, std::string("rekord wskazuje grupę lub sesję procesów tej usługi"_w));
    ProcessStat stat;
    if (!ReadProcessStat(record.group, stat) || stat.state == 'Z' || stat.start_ticks != record.group_start)
        return RecordedProgram::kGone;
    // The service starts each program as the leader of a group of its own, which can never make
    // itself a session leader.
    if (stat.session == record.group)
        return Refuse(why, std::string("proces jest przywódcą sesji, a nie programem uruchomionym przez usługę"_w));
    if (stat.group != record.group) return Refuse(why, std::string("proces nie prowadzi już swojej grupy procesów"_w));
    uid_t real = 0, effective = 0, saved = 0;
    const uid_t own = ::geteuid();
    // The process may end between the two reads, so a status that no longer reads means gone, not
    // refused.
    if (!ReadUids(record.group, real, effective, saved)) return RecordedProgram::kGone;
    // All three ids have to match, since a set-user-ID program can keep the caller's real id while
    // running with another effective one.
    if (real != own || effective != own || saved != own)
        return Refuse(why, std::string("proces należy do innego konta (uid "_w) + std::to_string(real) + ")");
    const std::string executable = ExecutableName(record.group);
    // A record without a program name is refused, as there is nothing to compare the executable
    // with.
    if (record.program.empty() || executable != record.program)
        return Refuse(
            why, "proces wykonuje " + Utf8OrAnsiToWin1250(executable) + ", nie " + Utf8OrAnsiToWin1250(record.program));
    return RecordedProgram::kRuns;
}

bool EndRecordedProgram(const TProcessRecord& record, std::string* why) {
    if (record.group <= 1) return false;
    // The minus sign addresses the whole group, so for group 900 the children that stayed in it
    // are killed along with process 900.
    if (::kill(-record.group, SIGKILL) == 0) return true;
    // Saved at once, because later calls may change errno before the text is built.
    const int error = errno;
    if (error == ESRCH) return true;
    if (why != nullptr) *why = "[" + std::to_string(error) + "] " + Utf8OrAnsiToWin1250(std::strerror(error));
    return false;
}

// A record made from a mark has an empty file, which gives an empty folder path, and RemoveRecord
// then does nothing.
void ForgetProcessRecord(const TProcessRecord& record) {
    const fs::path file(record.file);
    RemoveRecord(file.parent_path(), file.filename().string());
}

}  // namespace orvix
