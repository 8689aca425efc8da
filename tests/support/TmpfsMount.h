// A small tmpfs mounted on an existing folder for the guard's lifetime (needs root): a real
// volume that fills up, to a free space the test chooses. Unmounted even when the test fails; lazily when something
// still holds it.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace orvix::test {

class TmpfsMount {
public:
    // size: tmpfs's "size=" value ("1m"); options: more of its options after a comma.
    TmpfsMount(const std::filesystem::path& folder, const std::string& size, const std::string& options = "")
        : folder_(folder) {
        const std::string all = "size=" + size + ",mode=0755" + (options.empty() ? "" : "," + options);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, all.c_str()) == 0;
        const int error = errno;
        if (!mounted_)
            error_ = "mount -t tmpfs -o " + all + " on " + folder_.string() + ": " + std::strerror(error) +
                     " (the test needs root)";
    }
    ~TmpfsMount() {
        if (mounted_ && ::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

    // Fills the volume with the file `filler` until exactly `free_bytes` (whole pages) are left for
    // its owner; false with the reason in *error.
    bool FillTo(const std::string& filler, std::size_t free_bytes, std::string* error) const {
        struct statvfs volume {};
        if (::statvfs(folder_.c_str(), &volume) != 0) return Fail("statvfs", error);
        const std::size_t available = static_cast<std::size_t>(volume.f_bavail) * volume.f_frsize;
        if (available < free_bytes) return Fail("less free than asked already", error);
        const int fd = ::open((folder_ / filler).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return Fail("open", error);
        const std::string block(4096, 'f');
        for (std::size_t left = available - free_bytes; left > 0;) {
            const ssize_t n = ::write(fd, block.data(), std::min(left, block.size()));
            if (n <= 0) {
                ::close(fd);
                return Fail("write", error);
            }
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (::statvfs(folder_.c_str(), &volume) != 0) return Fail("statvfs", error);
        if (static_cast<std::size_t>(volume.f_bavail) * volume.f_frsize != free_bytes)
            return Fail("the volume did not come to the free space asked", error);
        return true;
    }

private:
    static bool Fail(const char* what, std::string* error) {
        if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace orvix::test
