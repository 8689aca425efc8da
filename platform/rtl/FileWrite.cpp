#include "platform/rtl/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileDescriptor.h"

namespace orvix {

namespace {

FileWriteResult Failed(FileWriteResult::Failure failure, int error_number) {
    return {failure, std::strerror(error_number)};
}

// A file that stands there and is neither a regular file nor a character device is never written:
// a fifo would hold the write up for good, a folder or a socket takes no content.
FileWriteResult NotRegular(mode_t mode) {
    return {FileWriteResult::Failure::kCreate, std::string("Not a regular file but ") + FileKindOf(mode), true};
}

// Why nothing is written at a refused target: what stands there, or the system's reason (an endless
// chain of links).
FileWriteResult Refusal(const WriteTarget& target) {
    return target.mode == 0 ? Failed(FileWriteResult::Failure::kCreate, target.error_number) : NotRegular(target.mode);
}

// Opens what stands at `path` (no link: resolved already), or makes it. -1 with the failure in *result.
int OpenInPlace(const std::filesystem::path& path, const FileOpening& how, FileWriteResult* result) {
    // O_NONBLOCK until the file is seen: a fifo is refused at once, with or without a reader.
    const int flags = (how.read ? O_RDWR : O_WRONLY) | (how.create ? O_CREAT : 0) | (how.append ? O_APPEND : 0) |
                      O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    FileDescriptor fd(::open(path.c_str(), flags, how.mode));
    struct stat st {};
    if (!fd.Valid()) {
        const int error_number = errno;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode))
            *result = NotRegular(st.st_mode);
        else
            *result = Failed(FileWriteResult::Failure::kCreate, error_number);
        return -1;
    }
    if (::fstat(fd.get(), &st) != 0) {
        *result = Failed(FileWriteResult::Failure::kCreate, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        *result = NotRegular(st.st_mode);
        return -1;
    }
    // Emptied only once it is seen to be a regular file.
    const int now = ::fcntl(fd.get(), F_GETFL);
    if (now < 0 || ::fcntl(fd.get(), F_SETFL, now & ~O_NONBLOCK) != 0 ||
        (how.truncate && !how.append && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0)) {
        *result = Failed(FileWriteResult::Failure::kCreate, errno);
        return -1;
    }
    return fd.Release();
}

FileWriteResult WriteInPlace(const std::filesystem::path& path, std::string_view bytes, bool append) {
    FileWriteResult result;
    FileOpening how;
    how.append = append;
    FileDescriptor fd(OpenInPlace(path, how, &result));
    if (!fd.Valid()) return result;
    // The close too: a write the system kept back fails only there (NFS, a quota).
    if (!WriteAll(fd.get(), bytes) || !fd.Close()) return Failed(FileWriteResult::Failure::kWrite, errno);
    return {};
}

// Where a descriptor of this process stands (a shell's redirection of standard output): at its
// offset, as a write to the descriptor itself goes.
FileWriteResult WriteThrough(int descriptor, std::string_view bytes) {
    FileDescriptor fd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!fd.Valid()) return Failed(FileWriteResult::Failure::kCreate, errno);
    if (!WriteAll(fd.get(), bytes) || !fd.Close()) return Failed(FileWriteResult::Failure::kWrite, errno);
    return {};
}

}  // namespace

FileWriteResult WriteFileChecked(const std::filesystem::path& path, std::string_view bytes, FileWriteMode mode) {
    if (path.empty()) return Failed(FileWriteResult::Failure::kCreate, ENOENT);
    // Links are followed to what they name; a link itself is never replaced.
    const WriteTarget target = ResolveWriteTarget(path);
    switch (target.kind) {
        case WriteTarget::Kind::kRefused:
            if (mode == FileWriteMode::kReplace && S_ISDIR(target.mode))
                return {FileWriteResult::Failure::kCreate, std::strerror(EISDIR), true};
            return Refusal(target);
        case WriteTarget::Kind::kDescriptor:
            return WriteThrough(target.descriptor, bytes);
        case WriteTarget::Kind::kDevice:
            return WriteInPlace(target.path, bytes, mode == FileWriteMode::kAppend);
        case WriteTarget::Kind::kNew:
        case WriteTarget::Kind::kRegular:
            if (mode != FileWriteMode::kReplace)
                return WriteInPlace(target.path, bytes, mode == FileWriteMode::kAppend);
            break;
    }
    AtomicFile file(path);
    if (!file.Open(nullptr)) {
        // A folder this account may not write to, holding a file it may: only that file can change.
        const bool folder_refused = file.ErrorNumber() == EACCES || file.ErrorNumber() == EPERM;
        if (folder_refused && ::access(target.path.c_str(), W_OK) == 0) return WriteInPlace(target.path, bytes, false);
        return Failed(FileWriteResult::Failure::kCreate, file.ErrorNumber());
    }
    if (!file.Write(bytes, nullptr) || !file.Commit(nullptr))
        return Failed(FileWriteResult::Failure::kWrite, file.ErrorNumber() != 0 ? file.ErrorNumber() : EIO);
    return {};
}

FileWriteResult RemoveOldFileChecked(const std::filesystem::path& path) {
    if (path.empty()) return Failed(FileWriteResult::Failure::kCreate, ENOENT);
    const WriteTarget target = ResolveWriteTarget(path);
    switch (target.kind) {
        case WriteTarget::Kind::kRefused:
            return Refusal(target);
        case WriteTarget::Kind::kRegular:
            if (::unlink(target.path.c_str()) != 0 && errno != ENOENT)
                return Failed(FileWriteResult::Failure::kCreate, errno);
            return {};
        default:
            return {};
    }
}

int OpenFileChecked(const std::filesystem::path& path, const FileOpening& how, FileWriteResult* result) {
    FileWriteResult ignored;
    if (result == nullptr) result = &ignored;
    *result = {};
    if (path.empty()) {
        *result = Failed(FileWriteResult::Failure::kCreate, ENOENT);
        return -1;
    }
    struct stat st {};
    if (!how.follow_links && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        *result = NotRegular(st.st_mode);
        return -1;
    }
    const WriteTarget target = ResolveWriteTarget(path);
    switch (target.kind) {
        case WriteTarget::Kind::kRefused:
            *result = Refusal(target);
            return -1;
        case WriteTarget::Kind::kDescriptor: {
            const int fd = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) *result = Failed(FileWriteResult::Failure::kCreate, errno);
            return fd;
        }
        default:
            return OpenInPlace(target.path, how, result);
    }
}

bool NamesRegularFile(const std::filesystem::path& path) {
    return ResolveWriteTarget(path).kind == WriteTarget::Kind::kRegular;
}

std::string WriteErrorText(const std::string& name, const std::string& reason) {
    return "Stream write error (\"" + name + "\": " + reason + ")";
}

void CheckFileWritten(const std::string& name, const FileWriteResult& written) {
    switch (written.failure) {
        case FileWriteResult::Failure::kNone:
            return;
        case FileWriteResult::Failure::kCreate:
            throw EFCreateError("Cannot create file \"" + name + "\". " + written.reason);
        case FileWriteResult::Failure::kWrite:
            throw EWriteError(WriteErrorText(name, written.reason));
    }
}

}  // namespace orvix
