// orvix-script FILE [--var NAME=VALUE ...]: runs a script with the standard library, prints its
// output and then the final values of the variables named with --var (NAME=VALUE sets one
// before the run; NAME alone only prints it). Exit code 1 on compile errors, 2 on run errors.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/script/Engine.h"

int main(int argc, char** argv) {
    using orvix::script::Engine;
    if (argc < 2) {
        std::cerr << "usage: orvix-script FILE [--var NAME[=VALUE] ...]\n";
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 66;
    }
    std::stringstream text;
    text << in.rdbuf();
    Engine engine;
    engine.SetOutput([](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); });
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
            std::cerr << "unknown option " << a << "\n";
            return 64;
        }
    }
    if (!engine.Compile(text.str())) {
        std::fflush(stdout);
        std::cerr << argv[1] << "(" << engine.error().line << "," << engine.error().column
                  << ") Error: " << engine.error().message << "\n";
        return 1;
    }
    bool ok = engine.Execute();
    std::fflush(stdout);
    for (auto& [name, value] : vars) {
        std::string text;
        try {
            text = orvix::VarToStr(engine.GetVariable(name));
        } catch (const orvix::Exception& e) {
            text = std::string("(") + e.ClassName() + ")";  // an array has no text form
        }
        std::cout << name << "=" << text << "\n";
    }
    if (!ok) {
        const auto& e = engine.error();
        std::cerr << argv[1] << "(" << e.line << "," << e.column << ") " << (e.stopped ? "Stopped" : e.class_name)
                  << ": " << e.message << "\n";
        return 2;
    }
    return 0;
}
