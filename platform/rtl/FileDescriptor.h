// A POSIX file descriptor with one owner; reading or writing a whole file through one, and locking
// its file. For the callers that work with descriptors for what the C++ streams cannot do (opens
// that refuse links, locks, calls relative to a folder): none needs a close on every way out, a
// read or write loop or a lock call of its own.
#pragma once

#include <string>
#include <string_view>

namespace orvix {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // The descriptor, no longer closed by this object.
    int Release() noexcept;
    // Closes now: a write the system kept back may fail only here (NFS, a full disk). False with
    // errno set.
    bool Close();

private:
    int fd_ = -1;
};

// Every byte to `fd`, a write cut short or interrupted by a signal taken up again. False with errno
// set (ENOSPC when a write took nothing).
bool WriteAll(int fd, std::string_view bytes);

// Everything from `fd` to its end, appended to `out`; a read interrupted by a signal is taken up
// again. False with errno set, `out` then holding what came before the error.
bool ReadAll(int fd, std::string& out);

// flock's lock of the whole file, the one every opener of the file sees (fcntl's record locks are
// another kind). Without `wait` false at once, errno EWOULDBLOCK, while another holds it; a signal
// that interrupts the call does not end it. False with errno set.
bool LockFile(int fd, bool wait);
void UnlockFile(int fd);

}  // namespace orvix
