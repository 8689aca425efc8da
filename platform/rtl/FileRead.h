// The one checked way every reader of a file that a script, a template, a task row or a peer names
// takes the file in (as FileWrite.h is the one way to write one). The open never waits: a fifo
// nobody writes to, a socket, a folder or a block device is refused at once. A regular file is read
// whole; a character device (/dev/null, a terminal) is read to its end, but at most
// kDeviceReadLimit bytes, so /dev/zero is an error, not a read without end. A stop request is heard
// between the pieces of a read and while a device has nothing to give.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileDescriptor.h"

namespace orvix {

// What a character device may give a reader before the read is refused as endless.
inline constexpr std::uint64_t kDeviceReadLimit = std::uint64_t{16} << 20;

// True when the reader is to give up; an empty one never stops.
using ReadStop = std::function<bool()>;
// The stop request of the calling thread's task (ThreadStop.h), read when the check runs.
ReadStop ThreadReadStop();

struct FileReadResult {
    enum class Failure {
        kNone,
        kOpen,     // missing, no permission, or no file to read (a fifo, a socket, a folder)
        kRead,     // the system failed a read, or a device gave more than its bound
        kStopped,  // the stop request came first
    };
    Failure failure = Failure::kNone;
    int error_number = 0;  // the system's, for callers that report it their own way
    std::string reason;    // "No such file or directory", "Not a regular file but a fifo"
    explicit operator bool() const { return failure == Failure::kNone; }
};

// What an open takes besides a regular file.
enum class FileKinds {
    kFilesAndDevices,  // a character device too, read within kDeviceReadLimit
    kFilesOnly,
    // A pipe or fifo as well, read as a device is (to its end, within the bound): for the files the
    // person at a console gives a program (`--password-file <(...)`). One that ends before its first
    // byte (a fifo nobody writes to) is a kRead failure at once.
    kFilesDevicesAndPipes,
};

// One file open for reading. Readers that take the file in pieces (a stream, a picture read only as
// far as its header promises) use it directly; the others call ReadFileChecked.
class FileReader {
public:
    explicit FileReader(ReadStop stop = ThreadReadStop()) : stop_(std::move(stop)) {}

    // Opens without waiting and refuses what `kinds` does not take (a socket, a folder and a block
    // device always).
    FileReadResult Open(const std::filesystem::path& path, FileKinds kinds = FileKinds::kFilesAndDevices);
    // The same checks for a descriptor the caller opened itself (O_NONBLOCK, relative to a folder).
    FileReadResult Adopt(FileDescriptor fd, FileKinds kinds = FileKinds::kFilesAndDevices);

    // Appends to `out` until the end of the file or until `out` holds `limit` bytes. A character
    // device (or a pipe) that gives more than kDeviceReadLimit in all is a kRead failure (EFBIG).
    FileReadResult ReadUpTo(std::string& out, std::uint64_t limit);
    // Up to `count` bytes at `offset` of a regular file into `buffer`, fewer only at its end.
    FileReadResult ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::size_t& got);

    // The descriptor, no longer closed by this reader (a stream that goes on reading it).
    FileDescriptor Release() { return std::move(fd_); }

    bool IsDevice() const { return S_ISCHR(status_.st_mode); }
    const struct stat& Status() const { return status_; }
    int Fd() const { return fd_.get(); }

private:
    bool Stopped() const { return stop_ && stop_(); }
    // What has no end of its own but the one its writer gives: read within kDeviceReadLimit.
    bool Endless() const { return S_ISCHR(status_.st_mode) || S_ISFIFO(status_.st_mode); }
    // Waits while a device (or a file of /proc) has nothing yet; false once the stop came.
    bool WaitReadable();

    ReadStop stop_;
    FileDescriptor fd_;
    struct stat status_ {};
    std::uint64_t taken_ = 0;
    bool at_end_ = false;
};

// Up to `count` bytes at `offset` of the file open as `fd` into `buffer`, in pieces with the stop
// heard between them; fewer only at its end.
FileReadResult ReadAtChecked(int fd, std::uint64_t offset, char* buffer, std::size_t count, std::size_t& got,
                             const ReadStop& stop = ThreadReadStop());

// The whole file into `out` (replaced; empty after a failure).
FileReadResult ReadFileChecked(const std::filesystem::path& path, std::string& out,
                               const ReadStop& stop = ThreadReadStop(), FileKinds kinds = FileKinds::kFilesAndDevices);

// The errors scripts know for a file that cannot be opened, a read that failed and a stop.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFOpenError"; }
};
class EReadError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EReadError"; }
};
class EReadStopped : public Exception {
public:
    EReadStopped() : Exception("Operation aborted") {}
    const char* ClassName() const noexcept override { return "EAbort"; }
};

// "Stream read error", and which file and why.
std::string ReadErrorText(const std::string& name, const std::string& reason);
// Raises EFOpenError ("Cannot open file "NAME". reason"), EReadError or EReadStopped for a failed
// read of the file `name` (as the caller named it).
void CheckFileRead(const std::string& name, const FileReadResult& read);

}  // namespace orvix
