// orvix-script FILE [--var NAME=VALUE ...]: runs a script with the standard library, prints its
// output and then the final values of the variables named with --var (NAME=VALUE sets one
// before the run; NAME alone only prints it). Exit code 1 on compile errors, 2 on run errors,
// 3 when the --database form is stopped by a signal, 64 (EX_USAGE) on a bad command line, 66
// (EX_NOINPUT) when the file cannot be read.
// With --database DB the run is orvix-script-db's, beside this program (the script as a Pascal-script
// task runs it, with Worker.ini's settings and the database): this one stays the bare engine, whose
// start-up is short, and takes the script's bytes as they are.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/orvix-script/ScriptTool.h"

namespace {

constexpr char kUsage[] =
    "usage: orvix-script FILE [--var NAME[=VALUE] ...]\n"
    "       orvix-script FILE --database DB [--config FILE] [--user NAME] [--password-file FILE]\n"
    "                    [--var NAME[=VALUE] ...]\n";

constexpr char kHelp[] = R"(
Runs a Pascal script and prints what it writes, then the variables named with --var.
The first form runs the bare script engine with its standard library on the file's bytes as they
are. The second runs the script the way the service runs a Pascal-script task (with the script API,
the function library and the AI tools), on the database DB (a file, or host:path on a Firebird
server), with the settings of the configuration file; the file is read as UTF-8 when it is valid
UTF-8, else as Windows-1250, and what it prints is UTF-8.

options:
  --var NAME=VALUE     set a variable (a Variant holding the text) before the run and print it
                       after; --var NAME only prints it; repeatable. A variable the script
                       declares itself takes the value converted to its type, and its value is
                       the one printed; a value its type cannot hold, or a NAME that is no
                       variable (a constant, routine, type or reserved word), is refused (64).
                       A TDateTime takes an ISO date or date and time (2024-05-01,
                       2024-05-01T10:30:15) or a time (10:30), nothing else
  --database DB        the database of the second form
  --config FILE        its configuration (default: Worker.ini beside the program, when there is one)
  --user NAME          its login (default: ISC_USER, else SYSDBA)
  --password-file FILE its password, the file's first line; without it ISC_PASSWORD is used. A
                       password is never taken from the command line.
  --help               this text
  --version            the program's version

In the second form the verdict the script set as a task's script sets it (WORKER_RESULT other
than 0, or WORKER_INFO) follows on standard error and gives the exit code.

exit codes:
  0   the script ran to its end (in the second form: with WORKER_RESULT 0, success)
  1   the script does not compile (file, line and column on standard error)
  2   the script stopped with an error; in the second form also a WORKER_RESULT of 2 (or any
      value not named here), and any other failure (the database cannot be opened, the password
      file cannot be read, ...), the reason on standard error
  3   the second form was stopped by SIGINT or SIGTERM: the script ends at its next line, as a
      task's stop ends it, and the program at once (the database rolls back what the script left
      uncommitted); a statement the script waits in is cancelled; a second signal ends the
      program before the script's next line; also a WORKER_RESULT of 4 (stopped)
  4   the second form's script set WORKER_RESULT 1 (warning)
  5   the second form's script set WORKER_RESULT 3 (time limit)
  64  bad usage
  66  the script file (or the file --config names) cannot be read
  69  orvix-script-db, which runs the second form, cannot be started
)";

int Usage(const std::string& why) {
    std::fprintf(stderr, "orvix-script: %s\n%s(orvix-script --help explains the options)\n", why.c_str(), kUsage);
    return 64;
}

// The options of either form that take a value: their value is never read as an option.
bool ValueFollows(const char* option) {
    for (const char* name : {"--var", "--database", "--config", "--user", "--password-file"})
        if (std::strcmp(option, name) == 0) return true;
    return false;
}

// SIGINT and SIGTERM are held from the program's first moment: the database form takes them as a
// stop once it runs (the mask and a pending signal pass on through exec), and a signal while it loads
// must not end it otherwise. The bare form lets them act as they do at once.
void HoldStopSignals(int how) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(how, &stop, nullptr);
}
__attribute__((constructor(101))) void HoldStopSignalsFromTheStart() { HoldStopSignals(SIG_BLOCK); }

bool DatabaseForm(int argc, char** argv) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--database") == 0) return true;
    return false;
}

int RunDatabaseForm(char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    path = path.substr(0, path.rfind('/') + 1) + "orvix-script-db";
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "orvix-script: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return 69;
}

}  // namespace

int main(int argc, char** argv) {
    using orvix::script::Engine;
    namespace tool = orvix::script_tool;
    if (!DatabaseForm(argc, argv)) HoldStopSignals(SIG_UNBLOCK);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orvix-script %s\n", ORVIX_PROGRAM_VERSION);
            return 0;
        }
        if (i > 1 && ValueFollows(argv[i])) ++i;
    }
    if (argc < 2) return Usage("no script file");
    // The script file comes first; an option in its place is a mistake, not a file to open.
    if (argv[1][0] == '-') return Usage(std::string("the script file comes first, not ") + argv[1]);
    if (DatabaseForm(argc, argv)) return RunDatabaseForm(argv);
    std::string text, why;
    if (!tool::ReadFile(argv[1], text, why)) {
        std::fprintf(stderr, "orvix-script: cannot open %s: %s\n", argv[1], why.c_str());
        return 66;
    }
    Engine engine;
    tool::Vars vars;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--var") == 0) {
            if (i + 1 >= argc) return Usage("--var needs a value: NAME=VALUE, or NAME");
            if (!tool::AddVar(engine, vars, argv[++i])) return tool::kUsage;
        } else {
            return Usage(std::string("unknown option ") + argv[i]);
        }
    }
    return tool::Run(engine, argv[1], text, vars);
}
