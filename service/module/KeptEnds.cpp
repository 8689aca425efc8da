/*
 * Keeps the ends of task runs as small text files in a folder under DIR, so that they outlive the
 * process that holds them. SaveKeptEnd gives an end its identity and file name and writes the
 * whole record again at each call; ForgetKeptEnd deletes it. KeptEndsOfDeadProcesses reads the
 * folder back, returns the ends whose keeper no longer runs and moves aside what it cannot accept.
 * EndRecordText and the two parsers must agree on keys, field order and escaping, since a record
 * may be read by a different process from the one that wrote it.
 */
#include "service/module/KeptEnds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/process/ProcessList.h"
#include "platform/rtl/OwnFolder.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEndsFolder = ".orvix-ends";
// Inside it: what was found there and not taken.
constexpr const char* kSetAsideFolder = "set-aside";
// An end's record holds a few short texts; anything far larger is no record of ours.
constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

// Incremented before use, so the first end of a process gets 1. Together with the pid it forms the
// file name, as in "4120-1".
std::atomic<uint64_t> g_end_serial{0};

unsigned long long ThisProcessStart() {
    static const unsigned long long start = [] {
        ProcessStat stat;
        return ReadProcessStat(::getpid(), stat) ? stat.start_ticks : 0ULL;
    }();
    return start;
}

// An empty DIR gives an empty path rather than a folder relative to the current directory; both
// callers test for that before touching the disk.
fs::path EndsFolder(const TConfig& config) {
    const fs::path dir = LocalPath(config.DIR);
    return dir.empty() ? fs::path() : dir / kEndsFolder;
}

// Texts go on one line each: line ends, control bytes and the separators as %XX.
std::string EscapeField(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // '%' is escaped too, or a literal "%2C" in a text would come back as a comma: "a,b%" is
        // written as "a%2Cb%25". Bytes from 0x80 up pass unchanged; the loop variable is unsigned
        // so that they do not compare as below 0x20.
        if (c < 0x20 || c == 0x7F || c == '%' || c == ',') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool UnescapeField(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Two characters must follow the '%': "%2" at the end of a text is refused, while "%2C"
        // passes with i + 2 = 2 and size 3.
        if (i + 2 >= text.size()) return false;
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // Both digits must be consumed; in "%2G" the conversion stops after the 2 and the text is
        // refused.
        if (ec != std::errc() || end != text.data() + i + 3) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// The whole field must be a number of the target type: an empty field, "12x" and a value out of
// range all fail.
template <class Number>
bool ParseField(std::string_view text, Number& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The shortest form that reads back as the same double, whatever the locale, so a stamp survives
// being saved and loaded without losing precision.
std::string StampText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

// Empty fields are kept, so positions hold: "1,,3" gives three fields, and an empty line gives one
// empty field. Commas inside texts were escaped, which makes the field count reliable.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

std::string EndRecordText(const TConfig& config, const TKeptEnd& end) {
    std::ostringstream text;
    text << "pid=" << end.pid << "\nstart=" << end.process_start << "\nserial=" << end.serial
         << "\ndatabase=" << EscapeField(DatabaseName(config)) << "\nwhat=" << EscapeField(end.what)
         << "\nfailure=" << static_cast<int>(end.failure) << "\ntask=" << end.task_id
         << "\nname=" << EscapeField(end.name) << "\ntext=" << EscapeField(end.text)
         << "\nbegun=" << (end.begun ? 1 : 0) << "\n";
    // Field order here is what ParseEndStep reads by position. Kind and guard go out as their
    // enumerator numbers, so renumbering those enumerators would change the meaning of records
    // already on disk.
    for (const TKeptEnd::Step& step : end.steps) {
        const TEndWrite& w = step.write;
        text << "step=" << step.number << "," << static_cast<int>(w.kind) << "," << w.task_id << "," << w.number << ","
             << w.run_id << "," << StampText(w.at) << "," << EscapeField(w.text) << "," << EscapeField(w.full_text)
             << "," << static_cast<int>(w.run.guard) << "," << StampText(w.run.started) << "\n";
    }
    text << "end=1\n";  // a record that lacks it is not whole
    return text.str();
}

// Accepts ten fields, or eight without the trailing guard and start; with eight, the step's run
// stays as it was initialised. On false the step may be partly filled and must be dropped.
bool ParseEndStep(std::string_view line, TKeptEnd::Step& step) {
    const std::vector<std::string_view> f = SplitFields(line);
    int kind = 0;
    // Records of an earlier version hold no run: their writes ask nothing of it.
    if (f.size() == 10) {
        int guard = 0;
        if (!ParseField(f[8], guard) || guard < static_cast<int>(RunGuard::kNone) ||
            guard > static_cast<int>(RunGuard::kSameRun) || !ParseField(f[9], step.write.run.started))
            return false;
        step.write.run.guard = static_cast<RunGuard>(guard);
    } else if (f.size() != 8) {
        return false;
    }
    if (!ParseField(f[0], step.number) || !ParseField(f[1], kind) || !ParseField(f[2], step.write.task_id) ||
        !ParseField(f[3], step.write.number) || !ParseField(f[4], step.write.run_id) ||
        !ParseField(f[5], step.write.at) || !UnescapeField(f[6], step.write.text) ||
        !UnescapeField(f[7], step.write.full_text))
        return false;
    // Checked before the cast, so a number outside the known kinds refuses the step, and with it
    // the whole record.
    if (kind < static_cast<int>(TEndWrite::Kind::kLog) || kind > static_cast<int>(TEndWrite::Kind::kReleaseLock))
        return false;
    step.write.kind = static_cast<TEndWrite::Kind>(kind);
    return true;
}

// Steps are appended to end in file order, so the caller must pass a fresh one. Other keys go
// through a map: their order is free, a repeated key keeps its last value, and an unknown key is
// ignored.
bool ParseEndRecord(const std::string& text, const fs::path& path, std::string& record_database, TKeptEnd& end) {
    std::map<std::string, std::string, std::less<>> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first '=', so a value may contain more of them: "text=a=b" gives "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq);
        if (key == "step") {
            TKeptEnd::Step step;
            if (!ParseEndStep(std::string_view(line).substr(eq + 1), step)) return false;
            end.steps.push_back(std::move(step));
        } else {
            values[key] = line.substr(eq + 1);
        }
    }
    auto get = [&](const char* key) -> const std::string* {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    int failure = 0, begun = 0;
    const std::string *pid = get("pid"), *start = get("start"), *serial = get("serial"), *db = get("database"),
                      *what = get("what"), *fail = get("failure"), *task = get("task"), *name = get("name"),
                      *error = get("text"), *begun_text = get("begun");
    // Every key must be present, and "end", written last, shows that the record was not cut short.
    // A pid of 0 or less is refused, as it names no single process.
    if (!get("end") || !pid || !start || !serial || !db || !what || !fail || !task || !name || !error || !begun_text ||
        !ParseField(*pid, end.pid) || !ParseField(*start, end.process_start) || !ParseField(*serial, end.serial) ||
        !UnescapeField(*db, record_database) || !UnescapeField(*what, end.what) || !ParseField(*fail, failure) ||
        !ParseField(*task, end.task_id) || !UnescapeField(*name, end.name) || !UnescapeField(*error, end.text) ||
        !ParseField(*begun_text, begun) || end.pid <= 0)
        return false;
    if (failure < 0 || failure > static_cast<int>(TKeptEnd::Failure::kKillImport)) return false;
    end.failure = static_cast<TKeptEnd::Failure>(failure);
    end.begun = begun != 0;
    end.record = path.string();
    return true;
}

// The pid alone is not enough, because the system reuses pids; the start ticks tell a newcomer
// from the keeper. A zombie counts as gone, since it can finish nothing.
bool EndKeeperRuns(pid_t pid, unsigned long long start) {
    ProcessStat stat;
    return ReadProcessStat(pid, stat) && stat.state != 'Z' && stat.start_ticks == start;
}

}  // namespace

// Taken from the first step that carries a guard; 0 when no step does.
TDateTime RunStartOf(const TKeptEnd& end) {
    for (const TKeptEnd::Step& step : end.steps)
        if (step.write.run.guard != RunGuard::kNone) return step.write.run.started;
    return 0;
}

// The first save chooses the path; later ones overwrite the same file with the end's current
// state. An end loaded from a dead process already has its pid and record, so saving it keeps the
// old identity and file.
bool SaveKeptEnd(const TConfig& config, TKeptEnd& end, std::string* error) {
    const fs::path folder = EndsFolder(config);
    OwnFolder own;
    if (folder.empty()) {
        if (error) *error = "no working folder (DIR)";
        return false;
    }
    if (!own.Open(folder, true, error)) return false;
    const bool first = end.record.empty();
    if (first) {
        // The identity is given once. If the first save fails, record is cleared but pid and
        // serial stay, so the next attempt uses the same file name.
        if (end.pid == 0) {
            end.pid = ::getpid();
            end.process_start = ThisProcessStart();
            end.serial = ++g_end_serial;
        }
        end.record = (folder / (std::to_string(end.pid) + "-" + std::to_string(end.serial))).string();
    }
    if (own.Replace(fs::path(end.record).filename().string(), EndRecordText(config, end), error, 0600)) return true;
    if (first) end.record.clear();  // nothing was written down
    return false;
}

void ForgetKeptEnd(TKeptEnd& end) {
    // An end that was never written down, or was already forgotten, has no path, which makes a
    // repeated call harmless.
    if (end.record.empty()) return;
    ::unlink(end.record.c_str());
    end.record.clear();
}

// The folder is scanned in two passes: regular records first, then the entries Files() puts into
// others. Passing null for passed_over drops the reports, but unacceptable entries are still moved
// aside.
std::vector<TKeptEnd> KeptEndsOfDeadProcesses(const TConfig& config, std::vector<TPassedOverEnd>* passed_over) {
    std::vector<TKeptEnd> ends;
    const fs::path folder = EndsFolder(config);
    std::string error;
    // A folder that does not exist is normal and gives no report. symlink_status does not follow
    // links, so a dangling link counts as present and goes on to Open instead of looking like a
    // missing folder.
    if (folder.empty() || !fs::exists(fs::symlink_status(folder))) return ends;
    OwnFolder own;
    if (!own.Open(folder, false, &error)) {
        if (passed_over) passed_over->push_back({folder.string(), error, {}, {}});
        return ends;
    }
    const std::string database = DatabaseName(config);
    // Never taken, and warned of once: what stays would be warned of at every start.
    auto pass_over = [&](const std::string& name, std::string reason) {
        // The entry is reported even when the move fails; its error and set_aside fields are there
        // for the move to fill in.
        TPassedOverEnd entry{(folder / name).string(), std::move(reason), {}, {}};
        own.MoveToSubfolder(name, kSetAsideFolder, &entry.set_aside, &entry.error);
        if (passed_over) passed_over->push_back(std::move(entry));
    };
    std::vector<std::string> others;
    for (const std::string& name : own.Files(&others)) {
        if (name.find(".~") != std::string::npos) continue;  // a writer's temporary file
        TKeptEnd end;
        std::string text, record_database;
        if (!own.Read(name, text, kMaxRecordBytes)) {
            pass_over(name, "larger than " + std::to_string(kMaxRecordBytes) + " bytes");
            continue;
        }
        if (!ParseEndRecord(text, folder / name, record_database, end)) {
            pass_over(name, "not a whole record");
            continue;
        }
        // A whole record of another database, or of a keeper that still runs, is left where it is
        // without a report: it belongs to someone else.
        if (record_database == database && !EndKeeperRuns(end.pid, end.process_start)) {
            end.left_by_dead = true;
            ends.push_back(std::move(end));
        }
    }
    for (const std::string& name : others) {
        // The set-aside folder is itself an entry here and must not be moved into itself.
        if (name == kSetAsideFolder) continue;
        struct stat st {};
        std::string reason = "not a regular file";
        // Looks at the entry itself and not at a link's target, so that a link is reported as one.
        // If the call fails, the general reason stands.
        if (::fstatat(AT_FDCWD, (folder / name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                reason = "a symbolic link";
            else if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid())
                reason = "a file of another account (uid " + std::to_string(st.st_uid) + ")";
        }
        pass_over(name, reason);
    }
    // Groups the ends by process and puts each group in the order its serials were given. Serials
    // compare as numbers, so 9 comes before 10, which sorting by file name would reverse.
    std::sort(ends.begin(), ends.end(), [](const TKeptEnd& a, const TKeptEnd& b) {
        if (a.process_start != b.process_start) return a.process_start < b.process_start;
        if (a.pid != b.pid) return a.pid < b.pid;
        return a.serial < b.serial;
    });
    return ends;
}

}  // namespace orvix
