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

// Where a SIGTERM is recorded, and the line this process records: made and opened before the
// handler is set, since the handler may only call async-signal-safe functions, and since what it
// does runs within the stop's grace before the SIGKILL: opening a file on a busy disk is left out.
char g_term_file[4096];
char g_term_line[32];
int g_term_fd = -1;

// How long the process takes to end on a SIGTERM, as a program that cleans up first does.
long g_term_delay_ms = 0;

void RecordTermAndDie(int) {
    if (g_term_delay_ms > 0) {
        timespec delay{g_term_delay_ms / 1000, (g_term_delay_ms % 1000) * 1000000};
        while (nanosleep(&delay, &delay) != 0) {
        }
    }
    if (g_term_fd >= 0) (void)!write(g_term_fd, g_term_line, std::strlen(g_term_line));
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
}

// In each process of its own: the handler is inherited by a fork, the pid it writes is not.
void RecordTerm() {
    std::snprintf(g_term_line, sizeof g_term_line, "%d\n", static_cast<int>(getpid()));
    // One descriptor for the process and the one it forks, appending whole lines.
    if (g_term_fd < 0) g_term_fd = open(g_term_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    signal(SIGTERM, RecordTermAndDie);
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
        std::snprintf(g_term_file, sizeof g_term_file, "%s.term", argv[2]);
        RecordTerm();
        int channel[2];
        if (pipe(channel) != 0) return 9;
        const pid_t middle = fork();
        if (middle == 0) {
            if (fork() == 0) {
                // Its pid is told only once it is in its session.
                setsid();
                RecordTerm();
                g_term_delay_ms = 300;
                dprintf(channel[1], "%d", static_cast<int>(getpid()));
                close(channel[1]);
                Forever();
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
        Forever();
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
