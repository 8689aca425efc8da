// A program for the close-request tests: how it takes SIGTERM is its only argument.
//   exit     ends itself with exit code 0, inside the signal's delivery (no interpreter loop
//            between the signal and the exit, so only a wake-up separates them)
//   default  keeps the default action
//   ignore   ignores it
// It writes "ready" once the handling is in place, then waits.
#include <signal.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    struct sigaction action {};
    if (std::strcmp(argv[1], "exit") == 0)
        action.sa_handler = [](int) { _exit(0); };
    else if (std::strcmp(argv[1], "ignore") == 0)
        action.sa_handler = SIG_IGN;
    else if (std::strcmp(argv[1], "default") == 0)
        action.sa_handler = SIG_DFL;
    else
        return 2;
    sigaction(SIGTERM, &action, nullptr);
    if (write(STDOUT_FILENO, "ready\n", 6) != 6) return 3;
    for (;;) pause();
}
