// A console program for the tests of the program tasks. Modes:
//   args                 prints each argument in brackets, then the working folder
//   print N CODE         prints N bytes of CP852 text (with "ł" = 0x88), "błąd" to stderr, exits CODE
//   hang PIDFILE         starts a grandchild, writes both pids to PIDFILE, ignores SIGTERM, never ends
//   stay PIDFILE         writes its pid to PIDFILE and never ends
//   flood BYTES          writes BYTES bytes of numbered lines to stdout as fast as it can, exits 0
//   orphan PIDFILE       starts a grandchild in a session of its own whose parent then ends (so it
//                        is nobody's child of this program's any more), writes its own pid and the
//                        grandchild's to PIDFILE, never ends; each of the two that SIGTERM reaches
//                        adds its pid to PIDFILE.term before it dies of it, the grandchild
//                        300 ms after the signal
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WritePids(const char* file, const std::string& text) {
    std::string tmp = std::string(file) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) std::exit(9);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), file);  // whole or not at all for the reader
}

// A SIGTERM is taken by a synchronous wait, not by a handler: blocked from the start, it waits
// pending however late the process gets to it, and no sanitizer's deferred handling of
// asynchronous signals stands between the signal and the record. The record's file is opened
// before the signal can come.
int OpenTermRecord(const char* file) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    return open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// Waits for the SIGTERM, adds this process's pid to the record after delay_ms (as a program that
// cleans up first), then dies of the signal.
[[noreturn]] void RecordTermAndDie(int record_fd, long delay_ms) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    while (sigwaitinfo(&term, nullptr) != SIGTERM) {
    }
    if (delay_ms > 0) {
        timespec delay{delay_ms / 1000, (delay_ms % 1000) * 1000000};
        while (nanosleep(&delay, &delay) != 0) {
        }
    }
    const std::string line = std::to_string(getpid()) + "\n";
    (void)!write(record_fd, line.data(), line.size());
    signal(SIGTERM, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    raise(SIGTERM);
    _exit(128 + SIGTERM);
}

[[noreturn]] void Forever() {
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]", argv[i]);
        char cwd[4096];
        std::printf("\ncwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
        return 0;
    }
    if (mode == "print" && argc == 4) {
        const long n = std::atol(argv[2]);
        std::string text;
        for (long i = 0; i < n; ++i) text.push_back(i % 50 == 49 ? '\n' : i % 10 == 0 ? '\x88' : 'a');
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        std::fputs(
            "b\x88\xa5"
            "d",
            stderr);  // "błąd" in CP852
        return std::atoi(argv[3]);
    }
    if (mode == "flood" && argc == 3) {
        long long left = std::atoll(argv[2]);
        std::string block;
        for (int line = 0; block.size() < 65536 - 64; ++line)
            block += "wiersz " + std::to_string(line) + " 0123456789\n";
        for (long long n = 0; left > 0; ++n) {
            std::string chunk = "[" + std::to_string(n) + "]" + block;
            if (static_cast<long long>(chunk.size()) > left) chunk.resize(static_cast<size_t>(left));
            if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) return 3;
            left -= static_cast<long long>(chunk.size());
        }
        std::fflush(stdout);
        return 0;
    }
    if (mode == "orphan" && argc == 3) {
        // One descriptor for the process and its grandchild, appending whole lines.
        const int record_fd = OpenTermRecord((std::string(argv[2]) + ".term").c_str());
        if (record_fd < 0) return 9;
        int channel[2];
        if (pipe(channel) != 0) return 9;
        const pid_t middle = fork();
        if (middle == 0) {
            if (fork() == 0) {
                // Its pid is told only once it is in its session.
                setsid();
                dprintf(channel[1], "%d", static_cast<int>(getpid()));
                close(channel[1]);
                RecordTermAndDie(record_fd, 300);
            }
            _exit(0);
        }
        close(channel[1]);
        char text[32] = {};
        if (read(channel[0], text, sizeof text - 1) <= 0) return 9;
        waitpid(middle, nullptr, 0);
        std::printf("started\n");
        std::fflush(stdout);
        WritePids(argv[2], std::to_string(getpid()) + " " + text + "\n");
        RecordTermAndDie(record_fd, 0);
    }
    if ((mode == "hang" || mode == "stay") && argc == 3) {
        if (mode == "stay") {
            WritePids(argv[2], std::to_string(getpid()) + "\n");
            Forever();
        }
        signal(SIGTERM, SIG_IGN);
        pid_t grandchild = fork();
        if (grandchild == 0) Forever();
        std::printf("started\n");
        std::fflush(stdout);
        WritePids(argv[2], std::to_string(getpid()) + " " + std::to_string(grandchild) + "\n");
        Forever();
    }
    return 64;
}
