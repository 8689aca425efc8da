/*
 * Owns a descriptor through one object, -1 meaning none, and wraps write, read and flock in loops
 * that retry after EINTR.
 */
#include "platform/rtl/FileDescriptor.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace orvix {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

int FileDescriptor::Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileDescriptor::Close() {
    // Given up before the close, so the destructor cannot close the number again, even when close
    // fails; an empty object yields true.
    const int fd = Release();
    return fd < 0 || ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write returning 0 sets no errno, and retrying it could loop forever.
            errno = ENOSPC;
            return false;
        }
        // If 4 of 10 bytes went, the next write offers 6 from offset 4.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool LockFile(int fd, bool wait) {
    int rc;
    while ((rc = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

void UnlockFile(int fd) { ::flock(fd, LOCK_UN); }

}  // namespace orvix
