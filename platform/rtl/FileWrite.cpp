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
    return {FileWriteResult::Failure::kCreate, std::string("Not a regular file but ") + FileKindOf(mode)};
}

FileWriteResult WriteInPlace(const std::filesystem::path& path, std::string_view bytes, bool append) {
    // O_NONBLOCK until the file is seen: a fifo is refused at once, with or without a reader.
    FileDescriptor fd(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC), 0666));
    struct stat st {};
    if (!fd.Valid()) {
        const int error_number = errno;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode))
            return NotRegular(st.st_mode);
        return Failed(FileWriteResult::Failure::kCreate, error_number);
    }
    if (::fstat(fd.get(), &st) != 0) return Failed(FileWriteResult::Failure::kCreate, errno);
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) return NotRegular(st.st_mode);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Failed(FileWriteResult::Failure::kCreate, errno);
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
            if (target.mode == 0) return Failed(FileWriteResult::Failure::kCreate, target.error_number);
            if (mode == FileWriteMode::kReplace && S_ISDIR(target.mode))
                return Failed(FileWriteResult::Failure::kCreate, EISDIR);
            return NotRegular(target.mode);
        case WriteTarget::Kind::kDescriptor:
            return WriteThrough(target.descriptor, bytes);
        case WriteTarget::Kind::kDevice:
            return WriteInPlace(target.path, bytes, mode == FileWriteMode::kAppend);
        case WriteTarget::Kind::kNew:
        case WriteTarget::Kind::kRegular:
            if (mode != FileWriteMode::kReplace) return WriteInPlace(target.path, bytes, mode == FileWriteMode::kAppend);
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
