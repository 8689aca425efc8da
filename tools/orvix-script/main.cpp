// orvix-script FILE [--var NAME=VALUE ...]: runs a script with the standard library, prints its
// output and then the final values of the variables named with --var (NAME=VALUE sets one
// before the run; NAME alone only prints it). Exit code 1 on compile errors, 2 on run errors.
// It writes through stdio: the stream library's set-up would be most of an empty script's start.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/script/Engine.h"

namespace {

bool ReadFile(const char* name, std::string& text) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Texts may hold any byte, NUL included.
void Write(FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

}  // namespace

int main(int argc, char** argv) {
    using orvix::script::Engine;
    if (argc < 2) {
        std::fputs("usage: orvix-script FILE [--var NAME[=VALUE] ...]\n", stderr);
        return 64;
    }
    std::string text;
    if (!ReadFile(argv[1], text)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 66;
    }
    Engine engine;
    engine.SetOutput([](std::string_view s) { Write(stdout, s); });
    std::vector<std::pair<std::string, std::string>> vars;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--var" && i + 1 < argc) {
            std::string nv = argv[++i];
            size_t eq = nv.find('=');
            vars.push_back({nv.substr(0, eq), eq == std::string::npos ? std::string() : nv.substr(eq + 1)});
            // Command-line variables are Variants holding the text given.
            engine.AddVariable(vars.back().first, "Variant",
                               eq == std::string::npos ? orvix::Variant() : orvix::Variant(vars.back().second));
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 64;
        }
    }
    if (!engine.Compile(text)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s(%d,%d) Error: ", argv[1], engine.error().line, engine.error().column);
        Write(stderr, engine.error().message);
        Write(stderr, "\n");
        return 1;
    }
    bool ok = engine.Execute();
    std::fflush(stdout);
    for (auto& [name, value] : vars) {
        std::string shown;
        try {
            shown = orvix::VarToStr(engine.GetVariable(name));
        } catch (const orvix::Exception& e) {
            shown = std::string("(") + e.ClassName() + ")";  // an array has no text form
        }
        Write(stdout, name);
        Write(stdout, "=");
        Write(stdout, shown);
        Write(stdout, "\n");
    }
    if (!ok) {
        const auto& e = engine.error();
        std::fflush(stdout);
        std::fprintf(stderr, "%s(%d,%d) ", argv[1], e.line, e.column);
        Write(stderr, e.stopped ? "Stopped" : e.class_name);
        Write(stderr, ": ");
        Write(stderr, e.message);
        Write(stderr, "\n");
        return 2;
    }
    return 0;
}
