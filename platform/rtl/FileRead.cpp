#include "platform/rtl/FileRead.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/ThreadStop.h"

namespace orvix {

namespace {

// Pieces of a read: the stop is heard between them.
constexpr std::size_t kPiece = std::size_t{64} << 10;
// How long one wait for a device's next bytes lasts before the stop is asked again.
constexpr int kWaitSliceMs = 50;
constexpr std::uint64_t kReserveAtMost = std::uint64_t{1} << 30;

FileReadResult Failed(FileReadResult::Failure failure, int error_number) {
    return {failure, error_number, std::strerror(error_number)};
}

FileReadResult NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return Failed(FileReadResult::Failure::kOpen, EISDIR);
    return {FileReadResult::Failure::kOpen, EINVAL, std::string("Not a regular file but ") + FileKindOf(mode)};
}

FileReadResult StoppedResult() { return {FileReadResult::Failure::kStopped, ECANCELED, "Operation aborted"}; }

static_assert(kDeviceReadLimit == std::uint64_t{16} << 20, "the error's text names the bound");
FileReadResult DeviceTooLong(mode_t mode) {
    return {FileReadResult::Failure::kRead, EFBIG,
            std::string("More than 16 MiB from ") + (S_ISFIFO(mode) ? "a pipe" : "a character device")};
}

FileReadResult NothingFromThePipe() {
    return {FileReadResult::Failure::kRead, ENODATA, "Nothing was written to the pipe"};
}

}  // namespace

ReadStop ThreadReadStop() {
    const std::atomic<bool>* flag = ThreadStopFlag();
    if (flag == nullptr) return {};
    return [flag] { return flag->load(std::memory_order_relaxed); };
}

FileReadResult FileReader::Open(const std::filesystem::path& path, FileKinds kinds) {
    if (path.empty()) return Failed(FileReadResult::Failure::kOpen, ENOENT);
    // O_NONBLOCK: a fifo opens at once, writer or none, and is refused below. O_NOCTTY: a terminal
    // read by the service never becomes its controlling terminal.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        const int error_number = errno;
        // A socket cannot be opened at all (ENXIO): it is named as what it is.
        struct stat st {};
        if (error_number == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) &&
            !S_ISFIFO(st.st_mode))
            return NotAFile(st.st_mode);
        return Failed(FileReadResult::Failure::kOpen, error_number);
    }
    return Adopt(std::move(fd), kinds);
}

FileReadResult FileReader::Adopt(FileDescriptor fd, FileKinds kinds) {
    fd_ = std::move(fd);
    taken_ = 0;
    at_end_ = false;
    status_ = {};
    if (!fd_.Valid()) return Failed(FileReadResult::Failure::kOpen, EBADF);
    FileReadResult checked;
    if (::fstat(fd_.get(), &status_) != 0) {
        checked = Failed(FileReadResult::Failure::kOpen, errno);
    } else if (!S_ISREG(status_.st_mode)) {
        // A block device is a disk: read whole it would be no file's content.
        const bool taken = (S_ISCHR(status_.st_mode) && kinds != FileKinds::kFilesOnly) ||
                           (S_ISFIFO(status_.st_mode) && kinds == FileKinds::kFilesDevicesAndPipes);
        if (!taken) checked = NotAFile(status_.st_mode);
    }
    if (!checked) fd_ = FileDescriptor();  // nothing is read from what was refused
    return checked;
}

bool FileReader::WaitReadable() {
    for (;;) {
        if (Stopped()) return false;
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, kWaitSliceMs);
        if (ready > 0) return true;  // bytes, an end or an error: the next read tells which
        if (ready < 0 && errno != EINTR) return true;
    }
}

FileReadResult FileReader::ReadUpTo(std::string& out, std::uint64_t limit) {
    if (!fd_.Valid()) return Failed(FileReadResult::Failure::kRead, EBADF);
    // A regular file's size is known: its bytes go in without the text growing on the way (a sparse
    // file's size is no promise of memory, so not beyond kReserveAtMost).
    if (S_ISREG(status_.st_mode) && static_cast<std::uint64_t>(status_.st_size) > taken_) {
        const std::uint64_t rest = static_cast<std::uint64_t>(status_.st_size) - taken_;
        out.reserve(static_cast<std::size_t>(std::min({out.size() + rest, limit, kReserveAtMost})));
    }
    char buffer[kPiece];
    while (!at_end_ && out.size() < limit) {
        if (Stopped()) return StoppedResult();
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - out.size()));
        // One byte past the bound shows a device that goes on.
        if (Endless()) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, kDeviceReadLimit + 1 - taken_));
        const ssize_t got = ::read(fd_.get(), buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReadable()) return StoppedResult();
            continue;
        }
        if (got < 0) return Failed(FileReadResult::Failure::kRead, errno);
        if (got == 0) {
            // A pipe's end before any byte: nobody writes to it (or its writer wrote nothing),
            // which is never the file the reader was given.
            if (S_ISFIFO(status_.st_mode) && taken_ == 0) return NothingFromThePipe();
            at_end_ = true;
            break;
        }
        taken_ += static_cast<std::uint64_t>(got);
        if (Endless() && taken_ > kDeviceReadLimit) return DeviceTooLong(status_.st_mode);
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
}

FileReadResult FileReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::size_t& got) {
    return ReadAtChecked(fd_.get(), offset, buffer, count, got, stop_);
}

FileReadResult ReadAtChecked(int fd, std::uint64_t offset, char* buffer, std::size_t count, std::size_t& got,
                             const ReadStop& stop) {
    got = 0;
    if (fd < 0) return Failed(FileReadResult::Failure::kRead, EBADF);
    while (got < count) {
        if (stop && stop()) return StoppedResult();
        const std::size_t want = std::min(count - got, std::size_t{1} << 20);
        const ssize_t n = ::pread(fd, buffer + got, want, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(FileReadResult::Failure::kRead, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

FileReadResult ReadFileChecked(const std::filesystem::path& path, std::string& out, const ReadStop& stop,
                               FileKinds kinds) {
    out.clear();
    FileReader reader(stop);
    FileReadResult read = reader.Open(path, kinds);
    if (read) read = reader.ReadUpTo(out, UINT64_MAX);
    if (!read) out.clear();
    return read;
}

std::string ReadErrorText(const std::string& name, const std::string& reason) {
    return "Stream read error (\"" + name + "\": " + reason + ")";
}

void CheckFileRead(const std::string& name, const FileReadResult& read) {
    switch (read.failure) {
        case FileReadResult::Failure::kNone:
            return;
        case FileReadResult::Failure::kOpen:
            throw EFOpenError("Cannot open file \"" + name + "\". " + read.reason);
        case FileReadResult::Failure::kRead:
            throw EReadError(ReadErrorText(name, read.reason));
        case FileReadResult::Failure::kStopped:
            throw EReadStopped();
    }
}

}  // namespace orvix
