// orvix-script FILE [--var NAME=VALUE ...]: runs a script with the standard library, prints its
// output and then the final values of the variables named with --var (NAME=VALUE sets one
// before the run; NAME alone only prints it). Exit code 1 on compile errors, 2 on run errors.
// With --database DB the run is orvix-script-db's, beside this program (the script as a Pascal-script
// task runs it, with Worker.ini's settings and the database): this one stays the bare engine, whose
// start-up is short, and takes the script's bytes as they are.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/orvix-script/ScriptTool.h"

namespace {

int RunDatabaseForm(char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    path = path.substr(0, path.rfind('/') + 1) + "orvix-script-db";
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return 69;
}

}  // namespace

int main(int argc, char** argv) {
    using orvix::script::Engine;
    namespace tool = orvix::script_tool;
    if (argc < 2) {
        std::fputs(
            "usage: orvix-script FILE [--var NAME[=VALUE] ...] [--database DB [--config FILE] [--user NAME] "
            "[--password-file FILE]]\n",
            stderr);
        return 64;
    }
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--database") == 0) return RunDatabaseForm(argv);
    std::string text;
    if (!tool::ReadFile(argv[1], text)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 66;
    }
    Engine engine;
    tool::Vars vars;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--var") == 0 && i + 1 < argc) {
            tool::AddVar(engine, vars, argv[++i]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 64;
        }
    }
    return tool::Run(engine, argv[1], text, vars);
}
