#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include "ai/workdir/ProgRun.h"
#include "ai/workdir/WorkDir.h"
#include "ai/workdir/WorkDirInternal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "service/helpers/PathMap.h"

namespace fs = std::filesystem;

namespace orvix {

using namespace workdir;

namespace {

constexpr int kDefaultTimeoutSeconds = 30;
constexpr int kMaxTimeoutSeconds = 300;
constexpr int kMachineListMs = 15000;
constexpr int kMachineStartMs = 120000;
constexpr int kKillMs = 5000;
// How long the removal of a run's container may take in all: on a slow machine (podman's first
// start, a busy disk) one removal can take longer than a kill.
constexpr int kRemoveMs = 120000;
constexpr int kRemovePauseMs = 100;

bool MachineRuns(const AnsiString& machine_list) {
    std::unique_ptr<TlkJSONbase> parsed = TlkJSON::ParseJsonUtf8(AnsiToUtf8Text(machine_list));
    if (!parsed || parsed->SelfType() != jsList) return false;
    for (int i = 0; i < parsed->Count(); ++i) {
        const TlkJSONbase* machine = parsed->Child(i);
        if (machine == nullptr || machine->SelfType() != jsObject) continue;
        const TlkJSONbase* running = static_cast<const TlkJSONobject*>(machine)->FieldByName(u"Running");
        if (running != nullptr && running->SelfType() == jsBoolean &&
            static_cast<const TlkJSONboolean*>(running)->Value())
            return true;
    }
    return false;
}

// The run folder goes whatever the script left in it: read-only folders are opened up first.
void RemoveRunFolder(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(folder, ec);
}

// A volume is given as "host:container:mode", so a colon in the host path would change it.
bool UsableAsVolume(const std::string& path) {
    return !path.empty() && path[0] == '/' && path.find(':') == std::string::npos;
}

struct OutFile {
    AnsiString name;
    fs::path local;
    int64_t size = 0;
};

// What the script left in /out: the regular files whose names pass the name rule are to be
// copied; everything else (links, folders, pipes, names the rule refuses) is only named.
void SortOutFiles(const AnsiString& work_dir, const fs::path& out_dir, std::vector<OutFile>& files,
                  TlkJSONlist& skipped) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(out_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const std::string utf8_name = entry.filename().string();
        AnsiString name = Utf8ToAnsiText(utf8_name), target, reason;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            reason = "To nie jest zwykły plik."_w;
        } else if (AnsiToUtf8Text(name) != utf8_name) {
            reason = "Nazwy pliku nie da się zapisać w katalogu roboczym."_w;
        } else if (ResolveWorkFileName(work_dir, name, target, reason)) {
            files.push_back({name, entry, static_cast<int64_t>(st.st_size)});
            continue;
        }
        auto item = TlkJSONobject::NewObject();
        AddText(*item, u"filename", name);
        AddText(*item, u"reason", reason);
        skipped.AddObject(std::move(item));
    }
}

// A copy beside the target first, then a rename into the work directory's descriptor, so that a
// link in the work directory is never followed. Only a regular file there is replaced: a link, a
// fifo, a socket or a device under the name stays what it is, and the file is not copied.
bool CopyIntoWorkDir(const OutFile& file, const AnsiString& target, const fs::path& scratch, int work_fd) {
    AnsiString folder;
    std::string name;
    struct stat st {};
    bool ok = SplitWorkPath(target, folder, name) &&
              (::fstatat(work_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) &&
              CopyWithoutOverwrite(AnsiPath(file.local), AnsiPath(scratch)) &&
              ::renameat(AT_FDCWD, scratch.c_str(), work_fd, name.c_str()) == 0;
    if (!ok) ::unlink(scratch.c_str());
    return ok;
}

// A folder made below another and opened without following a link in its place; -1 on failure.
int MakeFolderBeneath(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return OpenBeneath(parent, name, O_PATH | O_DIRECTORY);
}

// A path of this process that names an open folder by its descriptor, so that what lies on the way
// to it by name (a link swapped into the work directory) no longer matters.
fs::path OwnPath(int fd) { return fs::path("/proc/self/fd") / std::to_string(fd); }

// The container of a run whose client was ended: removed until podman says that no container has
// the run's name. A client ended between creating and starting the container leaves it created,
// which neither kill nor --rm reaches, with its monitor process, for good; and a removal that runs
// out of its time leaves it too, so each attempt is checked and the next one given twice the time.
// True once podman said the container is gone; false when total_ms passed or abort was set first.
bool RemoveRunContainer(const std::string& podman, const std::string& run_id, int total_ms,
                        const std::atomic<bool>* abort) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(total_ms);
    auto left_ms = [&end] {
        return static_cast<int>(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
    };
    for (int attempt_ms = kKillMs;; attempt_ms = std::min(2 * attempt_ms, kRemoveMs)) {
        CapturedRun rm, exists;
        RunProcessCaptured({podman, "rm", "-f", "-t", "0", run_id}, {}, {},
                           std::max(1, std::min(attempt_ms, left_ms())), abort, rm);
        // The question only reads, so it may take what time is left.
        if (RunProcessCaptured({podman, "container", "exists", run_id}, {}, {}, std::max(1, left_ms()), abort,
                               exists) &&
            exists.exit_code == 1)
            return true;
        if (left_ms() <= kRemovePauseMs || (abort != nullptr && abort->load())) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRemovePauseMs));
    }
}

// The record of a pending removal: "<run id>.remove" in the "_prog_run" folder, which only this
// service writes (the work directory's own files are flat, the folder's entries never reach the
// model), and whose entries are still checked: a regular file of this account named after a run id.
constexpr std::string_view kRemovalRecord = ".remove";

bool IsRunId(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Removals that outlived their call, carried on by one thread of the process until podman says each
// container is gone, with longer pauses while it keeps failing. The process's end stops the thread;
// the records stay for the next run in their work directory.
class PendingRemovals {
public:
    static PendingRemovals& Instance() {
        static PendingRemovals instance;
        return instance;
    }

    // Takes a duplicate of the run folder's descriptor; a run id already pending is not added twice.
    // A thread the machine cannot give raises EThread to the call, and the record stays for the next
    // run there.
    void Add(const std::string& podman, const std::string& run_id, int prog_fd) {
        std::lock_guard lock(mutex_);
        for (const Removal& removal : removals_)
            if (removal.run_id == run_id) return;
        if (!thread_.joinable()) thread_ = StartThread([this] { Work(); });
        const int fd = ::fcntl(prog_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return;  // the record stays for the next run there
        removals_.push_back({podman, run_id, fd});
        wake_.notify_all();
    }

    size_t Count() {
        std::lock_guard lock(mutex_);
        return removals_.size();
    }

    ~PendingRemovals() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        for (const Removal& removal : removals_) ::close(removal.prog_fd);
    }

private:
    struct Removal {
        std::string podman, run_id;
        int prog_fd;
    };

    void Work() {
        int pause_ms = 1000;
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (removals_.empty()) {
                wake_.wait(lock, [this] { return stop_ || !removals_.empty(); });
                pause_ms = 1000;
                continue;
            }
            const Removal removal = removals_.front();
            lock.unlock();
            const bool gone = RemoveRunContainer(removal.podman, removal.run_id, kRemoveMs, &stop_);
            if (gone) ::unlinkat(removal.prog_fd, (removal.run_id + std::string(kRemovalRecord)).c_str(), 0);
            lock.lock();
            auto it = std::find_if(removals_.begin(), removals_.end(),
                                   [&](const Removal& r) { return r.run_id == removal.run_id; });
            if (gone) {
                if (it != removals_.end()) {
                    ::close(it->prog_fd);
                    removals_.erase(it);
                }
                continue;
            }
            // podman still cannot remove it: the others get their turn, and the pauses grow.
            if (it != removals_.end()) std::rotate(it, it + 1, removals_.end());
            wake_.wait_for(lock, std::chrono::milliseconds(pause_ms), [this] { return stop_.load(); });
            pause_ms = std::min(2 * pause_ms, 60000);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::vector<Removal> removals_;
    std::thread thread_;
};

// The removals a run in this folder recorded and did not finish, its own process's or an ended one's.
void TakeUpRecordedRemovals(const std::string& podman, int prog_fd) {
    const int fd = ::openat(prog_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != 36 + kRemovalRecord.size() || !name.ends_with(kRemovalRecord)) continue;
        const std::string run_id(name.substr(0, 36));
        struct stat st {};
        if (!IsRunId(run_id) || ::fstatat(prog_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        PendingRemovals::Instance().Add(podman, run_id, prog_fd);
    }
    ::closedir(dir);
}

// The run's container when the call's own wait could not see it removed: recorded, then left to
// the removals behind the calls.
void RemoveOrRecord(const std::string& podman, const std::string& run_id, int prog_fd, int removal_ms) {
    const std::string record = run_id + std::string(kRemovalRecord);
    const int record_fd = ::openat(prog_fd, record.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (record_fd >= 0) ::close(record_fd);
    if (RemoveRunContainer(podman, run_id, removal_ms, nullptr)) {
        ::unlinkat(prog_fd, record.c_str(), 0);
        return;
    }
    PendingRemovals::Instance().Add(podman, run_id, prog_fd);
}

}  // namespace

size_t ProgRunPendingRemovals() { return PendingRemovals::Instance().Count(); }

bool EnsurePodmanMachine(const std::string& podman, AnsiString& error) {
    // The model is told not to retry, but to report a technical problem.
    auto unavailable = [&error](std::string_view opening, const AnsiString& detail, std::string_view do_not_retry) {
        error = AnsiString(opening);
        error += detail;
        error += do_not_retry;
        error += "poinformuj użytkownika o problemie technicznym."_w;
        return false;
    };
    CapturedRun run;
    if (!RunProcessCaptured({podman, "machine", "list", "--format", "json"}, {}, {}, kMachineListMs, nullptr, run))
        return unavailable(
            "Środowisko wykonawcze jest obecnie niedostępne (nie udało się sprawdzić stanu maszyny Podman: "_w,
            run.error, "). Nie probuj ponawiać tego wywołania - "_w);
    if (run.exit_code == 0 && MachineRuns(run.std_out)) return true;
    if (!RunProcessCaptured({podman, "machine", "start"}, {}, {}, kMachineStartMs, nullptr, run))
        return unavailable("Środowisko wykonawcze jest obecnie niedostępne (nie udało sie uruchomić maszyny Podman: "_w,
                           run.error, "). Nie próbuj ponawiać tego wywołania - "_w);
    if (run.exit_code != 0)
        return unavailable("Środowisko wykonawcze jest obecnie niedostępne (maszyna Podman nie uruchomiła sie: "_w,
                           Trim(run.std_err), "). Nie próbuj ponawiać tego wywołania - "_w);
    return true;
}

std::vector<std::string> PodmanRunArguments(const std::string& run_id, const std::string& in_dir,
                                            const std::string& out_dir, const std::string& image) {
    return {"run",
            "-i",
            "--rm",
            "--network=none",
            "--memory=256m",
            "--cpus=1",
            "--name",
            run_id,
            "-v",
            in_dir + ":/in:ro",
            "-v",
            out_dir + ":/out:rw",
            "--workdir",
            "/in",
            "--pull=never",
            image,
            "python",
            "-"};
}

int ProgRunTimeLimitMs(int64_t seconds) {
    if (seconds <= 0) seconds = kDefaultTimeoutSeconds;
    if (seconds > kMaxTimeoutSeconds) seconds = kMaxTimeoutSeconds;
    return static_cast<int>(seconds * 1000);
}

std::string NewRunId() {
    unsigned char bytes[16] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool ProgRunPy(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
               const ProgRunOptions& options) {
    AnsiString code = ArgText(args, "code");
    if (Trim(code).empty()) return Fail(error, "Podaj kod w języku Python do wykonania."_w);
    const int timeout_ms = ProgRunTimeLimitMs(ArgInt(args, "timeout", kDefaultTimeoutSeconds));

    std::vector<std::pair<AnsiString, AnsiString>> inputs;  // name, work-directory path
    if (const TlkJSONbase* files = args.FieldByName(u"input_files"); files != nullptr && files->SelfType() == jsList) {
        const auto& list = static_cast<const TlkJSONlist&>(*files);
        for (int i = 0; i < list.Count(); ++i) {
            AnsiString name = list.GetString(i), path;
            if (!ResolveWorkFileName(work_dir, name, path, error)) return false;
            if (!WorkFileExists(path)) return Fail(error, "Plik \"" + name + "\" nie istnieje w katalogu roboczym.");
            inputs.emplace_back(name, path);
        }
    }
    const std::string image = AnsiToUtf8Text(options.image);
    if (Trim(options.image).empty() || image[0] == '-')
        return Fail(error, AnsiString("Nazwa obrazu kontenera jest nieprawidłowa: \""_w) + options.image + "\".");
    std::error_code ec;
    const fs::path local_work_dir = LocalPath(work_dir);
    const fs::path work_folder =
        local_work_dir.empty() ? fs::path() : fs::absolute(local_work_dir, ec).lexically_normal();
    if (ec || !UsableAsVolume(work_folder.string()))
        return Fail(error, "Ścieżka katalogu roboczego nie może zawierać znaku \":\" - kontener nie może jej użyć."_w);
    if (options.check_machine && !EnsurePodmanMachine(options.podman, error)) return false;

    const std::string run_id = NewRunId();
    const fs::path run_dir = work_folder / "_prog_run" / run_id;
    // The run's folders are made and held by descriptor; this process reaches them only through
    // those, whatever is swapped into the work directory meanwhile.
    struct Fds {
        int work = -1, prog = -1, run = -1, in = -1, out = -1;
        ~Fds() {
            for (int fd : {work, prog, run, in, out})
                if (fd >= 0) ::close(fd);
        }
    } fds;
    fds.work = ::open(work_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fds.work >= 0) fds.prog = MakeFolderBeneath(fds.work, "_prog_run");
    // Removals an earlier run here left pending (this process's, or one that ended since).
    if (fds.prog >= 0) TakeUpRecordedRemovals(options.podman, fds.prog);
    if (fds.prog >= 0) fds.run = MakeFolderBeneath(fds.prog, run_id);
    if (fds.run >= 0) fds.in = MakeFolderBeneath(fds.run, "in");
    if (fds.run >= 0) fds.out = MakeFolderBeneath(fds.run, "out");
    const fs::path own_run_dir = fds.prog >= 0 ? OwnPath(fds.prog) / run_id : fs::path();
    struct RunFolderGuard {
        const fs::path& folder;
        ~RunFolderGuard() {
            if (!folder.empty()) RemoveRunFolder(folder);
        }
    } guard{own_run_dir};
    if (fds.in < 0 || fds.out < 0)
        return Fail(error, "Nie udało sie utworzyć katalogów tymczasowych w katalogu roboczym."_w);
    const fs::path in_dir = OwnPath(fds.in), out_dir = OwnPath(fds.out);

    for (const auto& [name, path] : inputs) {
        if (!CopyWithoutOverwrite(path, AnsiPath(in_dir / AnsiToUtf8Text(name))))
            return Fail(error, AnsiString("Nie udało sie skopiować pliku \""_w) + name + "\" do kontenera.");
    }

    std::vector<std::string> argv{options.podman};
    // The container engine takes the folders by name (it runs apart from this process).
    for (std::string& argument :
         PodmanRunArguments(run_id, (run_dir / "in").string(), (run_dir / "out").string(), image))
        argv.push_back(std::move(argument));
    CapturedRun run;
    if (!RunProcessCaptured(argv, {}, code, timeout_ms, nullptr, run)) {
        error = run.error;
        CapturedRun ignored;
        RunProcessCaptured({options.podman, "kill", run_id}, {}, {}, kKillMs, nullptr, ignored);
        // Only a client that started can have made the container.
        if (run.started) RemoveOrRecord(options.podman, run_id, fds.prog, options.removal_ms);
        if (Pos("limit czasu", error) > 0)
            error += AnsiString(" Jśsli operacja z natury wymaga więcej czasu, rozważ "_w) +
                     AnsiString("podział na mniejsze kroki zamiast ponawiania identycznego kodu."_w);
        return false;
    }

    std::vector<OutFile> out_files;
    auto skipped = TlkJSONlist::NewList();
    SortOutFiles(work_dir, out_dir, out_files, *skipped);
    auto copied = TlkJSONlist::NewList();
    for (size_t i = 0; i < out_files.size(); ++i) {
        AnsiString target, ignored;
        if (!ResolveWorkFileName(work_dir, out_files[i].name, target, ignored)) continue;
        bool overwritten = WorkEntryExists(target);
        struct stat st {};
        if (overwritten && StatWorkEntry(target, st) && !S_ISREG(st.st_mode)) {
            auto item = TlkJSONobject::NewObject();
            AddText(*item, u"filename", out_files[i].name);
            AddText(*item, u"reason", "W katalogu roboczym pod tą nazwą nie ma zwykłego pliku."_w);
            skipped->AddObject(std::move(item));
            continue;
        }
        if (!CopyIntoWorkDir(out_files[i], target, OwnPath(fds.run) / ("copy-" + std::to_string(i)), fds.work))
            continue;
        auto item = TlkJSONobject::NewObject();
        AddText(*item, u"filename", out_files[i].name);
        AddSize(*item, u"size_bytes", out_files[i].size);
        item->AddBool(u"overwritten", overwritten);
        copied->AddObject(std::move(item));
    }
    result.AddObject(u"output_files", std::move(copied));
    AddText(result, u"stdout", run.std_out);
    AddText(result, u"stderr", run.std_err);
    result.AddInt(u"exit_code", run.exit_code);
    if (skipped->Count() > 0) result.AddObject(u"skipped_files", std::move(skipped));
    return true;
}

}  // namespace orvix
