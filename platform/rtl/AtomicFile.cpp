#include "platform/rtl/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/rtl/FileDescriptor.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
unsigned long g_last_serial = 0;
// The serials of this process's temporary files still being made: a process that runs again under
// the pid of one that died must not take those for the dead one's.
std::set<unsigned long> g_unfinished;

// Names tried for the temporary file when the first ones are taken.
constexpr int kNameAttempts = 100;
// Links followed before a chain counts as endless (the system's own bound).
constexpr int kMaxLinks = 40;

std::string Failure(const char* what, const fs::path& path, int error_number) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error_number);
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// ".part" and the target's own extension, for a writer that tells the format by the name.
std::string PartialSuffix(const fs::path& target) { return ".part" + target.extension().string(); }

// "PID-N" of a temporary name, digits only.
bool ParseWriter(std::string_view text, pid_t& pid, unsigned long& serial) {
    const std::size_t dash = text.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != dash && (text[i] < '0' || text[i] > '9')) return false;
    const std::string pid_text(text.substr(0, dash)), serial_text(text.substr(dash + 1));
    if (pid_text.size() > 9 || serial_text.size() > 19) return false;
    pid = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
    serial = std::strtoul(serial_text.c_str(), nullptr, 10);
    return pid > 0;
}

bool WriterGone(pid_t pid, unsigned long serial) {
    if (pid == ::getpid()) {
        std::lock_guard lock(g_mutex);
        return g_unfinished.count(serial) == 0;
    }
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    // A writer that ended but was not reaped yet (a zombie) keeps its pid: it writes no more.
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after_name = read ? std::strrchr(line, ')') : nullptr;
    return after_name != nullptr && after_name[1] == ' ' && after_name[2] == 'Z';
}

unsigned long NewSerial() {
    std::lock_guard lock(g_mutex);
    const unsigned long serial = ++g_last_serial;
    g_unfinished.insert(serial);
    return serial;
}

fs::path PartialName(const fs::path& target, unsigned long serial) {
    fs::path partial = target;
    partial += ".~" + std::to_string(::getpid()) + "-" + std::to_string(serial) + PartialSuffix(target);
    return partial;
}

// What writers of `target` that were killed, or lost their power, left beside it.
void RemoveLeftovers(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".~";
    const std::string suffix = PartialSuffix(target);
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (folder == nullptr) return;  // no folder, no leftovers; creating the file says why
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        pid_t pid = 0;
        unsigned long serial = 0;
        // A leftover's own leftover (a writer that replaced its temporary file whole, as the PDF writer
        // of orvix-print does) is named by the first writer: "PID-N.part.pdf.~PID-M".
        const std::string_view writer = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!ParseWriter(writer.substr(0, writer.find('.')), pid, serial)) continue;
        // A folder under such a name is nobody's leftover: unlinkat leaves it.
        if (WriterGone(pid, serial)) ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

std::string NotRegularFile(const fs::path& path, mode_t mode) {
    return "cannot write " + path.string() + ": it is " + FileKindOf(mode) + ", not a regular file";
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The descriptor that a name under /proc/PID/fd (or /proc/PID/task/TID/fd) of this very process
// stands for, or -1. Opening such a name would open its file anew, elsewhere than where the
// descriptor stands (a shell's redirection, a pipe); the descriptor itself is what the name means.
int OwnDescriptor(const fs::path& name) {
    const std::string number = name.filename().string();
    if (!AllDigits(number) || number.size() > 9) return -1;
    std::error_code ec;
    const std::string folder = fs::canonical(FolderOf(name), ec).string();
    if (ec) return -1;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string task = own + "/task/";
    bool ours = folder == own + "/fd";
    if (!ours && folder.size() > task.size() + 3 && folder.compare(0, task.size(), task) == 0 &&
        folder.compare(folder.size() - 3, 3, "/fd") == 0)
        ours = AllDigits(std::string_view(folder).substr(task.size(), folder.size() - 3 - task.size()));
    return ours ? std::atoi(number.c_str()) : -1;
}

// Whether `name` is a temporary name of this process's own (NAME.~PID-N.part...), handed to a
// writer that makes the content by itself: whatever stands there was planted, and is passed over
// (replaced by the new content), never followed.
bool OwnTemporaryName(const fs::path& name) {
    const std::string file = name.filename().string();
    const std::string mark = ".~" + std::to_string(::getpid()) + "-";
    for (size_t at = file.find(mark); at != std::string::npos; at = file.find(mark, at + 1)) {
        size_t end = at + mark.size();
        while (end < file.size() && file[end] >= '0' && file[end] <= '9') ++end;
        if (end > at + mark.size() && file.compare(end, 5, ".part") == 0) return true;
    }
    return false;
}

WriteTarget Refused(WriteTarget target, const fs::path& name, mode_t mode) {
    target.kind = WriteTarget::Kind::kRefused;
    target.mode = mode;
    target.error_number = S_ISDIR(mode) ? EISDIR : EINVAL;
    target.error = NotRegularFile(name, mode);
    return target;
}

// The temporary file's content written onto the character device the target is, or through the
// descriptor it names.
bool CopyToDevice(const fs::path& partial, const fs::path& name, const WriteTarget& target, int& error_number,
                  std::string* error) {
    const FileDescriptor in(::open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in.Valid()) {
        error_number = errno;
        SetError(error, Failure("cannot open", partial, error_number));
        return false;
    }
    const bool through_descriptor = target.kind == WriteTarget::Kind::kDescriptor;
    // O_NONBLOCK until it is seen to be a device: a fifo put there meanwhile never holds the write
    // up. A descriptor's own flags are left as they are: other processes share them.
    FileDescriptor out(through_descriptor
                           ? ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0)
                           : ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!out.Valid() || ::fstat(out.get(), &st) != 0) {
        error_number = errno;
        SetError(error, Failure("cannot write", name, error_number));
        return false;
    }
    if (!S_ISCHR(st.st_mode) && !(through_descriptor && S_ISREG(st.st_mode))) {
        error_number = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        SetError(error, NotRegularFile(name, st.st_mode));
        return false;
    }
    if (!through_descriptor) {
        const int flags = ::fcntl(out.get(), F_GETFL);
        if (flags >= 0) ::fcntl(out.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || !WriteAll(out.get(), std::string_view(buffer, static_cast<size_t>(got)))) {
            error_number = errno;
            SetError(error, Failure(got < 0 ? "cannot read" : "cannot write", got < 0 ? partial : name, error_number));
            return false;
        }
    }
    if (!out.Close()) {
        error_number = errno;
        SetError(error, Failure("cannot write", name, error_number));
        return false;
    }
    return true;
}

}  // namespace

const char* FileKindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a fifo";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "no regular file";
}

WriteTarget ResolveWriteTarget(const fs::path& name) {
    WriteTarget target;
    fs::path at = name;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // Nothing there (or a folder on the way that is missing): made here, or the making says why.
            target.path = at;
            return target;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.path = at;
            target.mode = st.st_mode;
            if (S_ISREG(st.st_mode)) {
                target.kind = WriteTarget::Kind::kRegular;
                return target;
            }
            if (S_ISCHR(st.st_mode)) {
                target.kind = WriteTarget::Kind::kDevice;
                return target;
            }
            return Refused(std::move(target), name, st.st_mode);
        }
        if (const int descriptor = OwnDescriptor(at); descriptor >= 0) {
            struct stat held {};
            target.path = at;
            if (::fstat(descriptor, &held) != 0) {
                target.kind = WriteTarget::Kind::kRefused;
                target.error_number = errno;
                target.error = Failure("cannot write", name, target.error_number);
                return target;
            }
            if (!S_ISREG(held.st_mode) && !S_ISCHR(held.st_mode)) return Refused(std::move(target), name, held.st_mode);
            target.kind = WriteTarget::Kind::kDescriptor;
            target.descriptor = descriptor;
            target.mode = held.st_mode;
            return target;
        }
        std::error_code ec;
        const fs::path next = links < kMaxLinks ? fs::read_symlink(at, ec) : fs::path();
        if (links == kMaxLinks || ec) {
            target.kind = WriteTarget::Kind::kRefused;
            target.path = at;
            target.error_number = links == kMaxLinks ? ELOOP : ec.value();
            target.error = Failure("cannot write", name, target.error_number);
            return target;
        }
        at = next.is_absolute() ? next : FolderOf(at) / next;
    }
}

bool WritableTarget(const fs::path& path, std::string* error, int* error_number) {
    const WriteTarget target = ResolveWriteTarget(path);
    if (target.kind != WriteTarget::Kind::kRefused) return true;
    if (error_number != nullptr) *error_number = target.error_number;
    SetError(error, target.error);
    return false;
}

AtomicFile::AtomicFile(fs::path target, mode_t mode)
    : target_(std::move(target)), base_(target_), mode_(mode), own_temporary_(OwnTemporaryName(target_)) {
    // Beside the file a link names, never beside the link. A device's folder (/dev) is no place for
    // content, nor is a descriptor's: it is made in the temporary folder.
    if (own_temporary_) {
        serial_ = NewSerial();
        partial_ = PartialName(base_, serial_);
        RemoveLeftovers(base_);
        return;
    }
    const WriteTarget resolved = ResolveWriteTarget(target_);
    if (!resolved.path.empty()) base_ = resolved.path;
    if (resolved.kind == WriteTarget::Kind::kDevice || resolved.kind == WriteTarget::Kind::kDescriptor) {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        base_ = (ec ? fs::path("/tmp") : temp) / target_.filename();
    }
    serial_ = NewSerial();
    partial_ = PartialName(base_, serial_);
    RemoveLeftovers(base_);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(partial_.c_str());
    std::lock_guard lock(g_mutex);
    g_unfinished.erase(serial_);
}

bool AtomicFile::CheckTarget(std::string* error) { return WritableTarget(target_, error, &error_number_); }

bool AtomicFile::Open(std::string* error) {
    if (!CheckTarget(error)) return false;
    // O_EXCL and O_NOFOLLOW: a name planted beside the target is never written through. It is passed
    // over for the next serial; a later replacement removes it as a dead writer's leftover.
    for (int attempt = 1;; ++attempt) {
        fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_);
        if (fd_ >= 0) return true;
        if (errno != EEXIST || attempt == kNameAttempts) {
            error_number_ = errno;
            SetError(error, Failure("cannot create", partial_, error_number_));
            return false;
        }
        const unsigned long taken = serial_;
        serial_ = NewSerial();
        partial_ = PartialName(base_, serial_);
        std::lock_guard lock(g_mutex);
        g_unfinished.erase(taken);
    }
}

bool AtomicFile::Write(std::string_view bytes, std::string* error) {
    if (fd_ >= 0 && !write_failed_ && WriteAll(fd_, bytes)) return true;
    if (!write_failed_) {
        error_number_ = fd_ >= 0 ? errno : EBADF;
        SetError(error, Failure("cannot write", partial_, error_number_));
    }
    write_failed_ = true;
    return false;
}

bool AtomicFile::Commit(std::string* error) {
    if (write_failed_) {
        // What a full disk or a failed device left is never taken for the new content.
        SetError(error, "not committed: writing " + partial_.string() + " failed");
        return false;
    }
    if (fd_ < 0) {
        // Made by a writer of its own: only a regular file it made is taken (a fifo planted under
        // the name would block this open without O_NONBLOCK).
        fd_ = ::open(partial_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd_ < 0) {
            SetError(error, Failure("cannot open", partial_, errno));
            return false;
        }
        struct stat made {};
        if (::fstat(fd_, &made) != 0 || !S_ISREG(made.st_mode) || made.st_uid != ::geteuid()) {
            SetError(error, "not committed: " + partial_.string() + " is no regular file of this writer's");
            return false;
        }
    }
    const auto close_partial = [&] {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed == 0) return true;
        error_number_ = errno;
        SetError(error, Failure("cannot close", partial_, error_number_));
        return false;
    };
    WriteTarget target = ResolveWriteTarget(target_);
    if (target.kind == WriteTarget::Kind::kRefused) {
        error_number_ = target.error_number;
        SetError(error, target.error);
        return false;
    }
    if (own_temporary_) {
        // The name itself is replaced, whatever was planted there.
        target.kind = WriteTarget::Kind::kRegular;
        target.path = target_;
    }
    if (target.kind == WriteTarget::Kind::kDevice || target.kind == WriteTarget::Kind::kDescriptor) {
        // The device takes the content; the temporary file goes with the destructor.
        return close_partial() && CopyToDevice(partial_, target_, target, error_number_, error);
    }
    if (::fsync(fd_) != 0) {
        error_number_ = errno;
        SetError(error, Failure("cannot flush", partial_, error_number_));
        return false;
    }
    // An administrator's run of a tool as root leaves the file to the account that owned it, with the
    // access it had. Only the permission bits: no set-id bit comes to new content.
    struct stat old {};
    if (::lstat(target.path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        struct stat made {};
        if (::fstat(fd_, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // error-policy: only root gives a file away; the content is the caller's either way.
        }
        if (::fchmod(fd_, old.st_mode & 0777) != 0) {
            error_number_ = errno;
            SetError(error, Failure("cannot set the mode of", partial_, error_number_));
            return false;
        }
    }
    if (!close_partial()) return false;
    if (::rename(partial_.c_str(), target.path.c_str()) != 0) {
        error_number_ = errno;
        SetError(error, Failure("cannot replace", target_, error_number_));
        return false;
    }
    committed_ = true;
    // The new name reaches the disk with its folder.
    const int folder = ::open(FolderOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool ReplaceFile(const fs::path& target, std::string_view bytes, std::string* error, mode_t mode) {
    AtomicFile file(target, mode);
    return file.Open(error) && file.Write(bytes, error) && file.Commit(error);
}

bool ReplaceFileWithCopy(const fs::path& target, const fs::path& source, std::string* error, mode_t mode) {
    // Without O_NONBLOCK a fifo under the source's name would hold the copy up for good.
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in.Valid() || ::fstat(in.get(), &st) != 0) {
        SetError(error, Failure("cannot open", source, errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, "cannot copy " + source.string() + ": not a regular file");
        return false;
    }
    AtomicFile file(target, mode);
    if (!file.Open(error)) return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetError(error, Failure("cannot read", source, errno));
            return false;
        }
        if (!file.Write(std::string_view(buffer, static_cast<size_t>(got)), error)) return false;
    }
    return file.Commit(error);
}

}  // namespace orvix
