// A process that swaps one name of a folder between a symbolic link to a file elsewhere and a
// regular file, as fast as it can, for the tests of the work-directory tools.
//   orvix-test-linkswapper FOLDER NAME TARGET STOPFILE
// It writes STOPFILE.ready after the first swap and ends when STOPFILE exists (or after a minute).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 64;
    const int folder = ::open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 2;
    const std::string name = argv[2], target = argv[3], stop = argv[4];
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (unsigned long n = 0;; ++n) {
        ::unlinkat(folder, ".swap-link", 0);
        if (::symlinkat(target.c_str(), folder, ".swap-link") != 0) return 3;
        if (::renameat(folder, ".swap-link", folder, name.c_str()) != 0) return 4;
        const int fd = ::openat(folder, ".swap-file", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "wewnatrz", 8) != 8 || ::close(fd) != 0) return 5;
        if (::renameat(folder, ".swap-file", folder, name.c_str()) != 0) return 6;
        if (n == 0) std::fclose(std::fopen((stop + ".ready").c_str(), "w"));
        if ((n & 255) == 0 && (::access(stop.c_str(), F_OK) == 0 || std::chrono::steady_clock::now() > end)) break;
    }
    return 0;
}
