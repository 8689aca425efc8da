// A small tmpfs mounted on an existing folder for the guard's lifetime (needs root): a real
// volume that fills up. Unmounted even when the test fails; lazily when something still holds it.
#pragma once

#include <sys/mount.h>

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

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace orvix::test
