// What both forms of orvix-script share: reading the script file, the --var options, compiling,
// running, printing the output and the variables, and the exit codes (1 compile error, 2 run error,
// 3 stopped).
// It writes through stdio: the stream library's set-up would be most of an empty script's start.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/FileRead.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"

namespace orvix::script_tool {

constexpr int kCompileError = 1;
constexpr int kStopped = 3;
constexpr int kUsage = 64;  // EX_USAGE

// A file named on the command line, read as the library reads one (the open never waits, a socket
// or a folder is refused, a device is read within its bound, the stop ends the read), and a pipe
// taken too (`--password-file <(...)`). False with the reason in `why`; `stopped` when the stop came.
inline bool ReadFile(const char* name, std::string& text, std::string& why, bool* stopped = nullptr) {
    const FileReadResult read = ReadFileChecked(name, text, ThreadReadStop(), FileKinds::kFilesDevicesAndPipes);
    if (stopped != nullptr) *stopped = read.failure == FileReadResult::Failure::kStopped;
    why = read.reason;
    return static_cast<bool>(read);
}

// Texts may hold any byte, NUL included.
inline void Write(FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// The texts a run exchanges with the console: the bare engine's bytes as they are, or the service's
// Windows-1250 text, which a Linux console writes and shows as UTF-8.
enum class Console { kBytes, kUtf8 };

inline void Write(FILE* to, const AnsiString& text, Console console) {
    if (console == Console::kUtf8)
        Write(to, Win1250ToUtf8(text));
    else
        Write(to, text);
}

// NAME=VALUE sets a variable before the run, NAME alone only prints it after; both print it.
struct Var {
    std::string name;
    std::optional<std::string> value;  // none for NAME alone
};
using Vars = std::vector<Var>;

// Why a name cannot be a variable ("" when it can be one).
inline std::string NotAVariable(script::Engine::Declared declared) {
    using Declared = script::Engine::Declared;
    switch (declared) {
        case Declared::kNoIdentifier:
            return "is no identifier";
        case Declared::kReservedWord:
            return "is a reserved word";
        case Declared::kConstant:
            return "is a constant, not a variable";
        case Declared::kRoutine:
            return "is a routine, not a variable";
        case Declared::kType:
            return "is a type, not a variable";
        default:
            return {};
    }
}

inline void Refuse(const std::string& name, const std::string& why) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvix-script: --var %s: \"%s\" %s\n", name.c_str(), name.c_str(), why.c_str());
}

inline void RefuseValue(const Var& var, const char* whose, Console console) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvix-script: --var %s: %s %s cannot hold \"", var.name.c_str(), whose, var.name.c_str());
    Write(stderr, *var.value, console);
    Write(stderr, "\"\n");
}

// False, with the reason on stderr, for a name that cannot be a variable or a value the host's
// variable of that name cannot hold.
inline bool AddVar(script::Engine& engine, Vars& vars, const std::string& nv, Console console = Console::kBytes) {
    size_t eq = nv.find('=');
    Var var{nv.substr(0, eq), std::nullopt};
    if (eq != std::string::npos)
        var.value = console == Console::kUtf8 ? Utf8OrAnsiToWin1250(nv.substr(eq + 1)) : nv.substr(eq + 1);
    if (const std::string why = NotAVariable(engine.HostNameUse(var.name)); !why.empty()) {
        Refuse(var.name, why);
        return false;
    }
    if (!engine.HasVariable(var.name)) {
        // Command-line variables are Variants holding the text given.
        engine.AddVariable(var.name, "Variant", var.value ? orvix::Variant(*var.value) : orvix::Variant());
    } else if (var.value && !engine.SetVariable(var.name, orvix::Variant(*var.value))) {
        RefuseValue(var, "the variable", console);
        return false;
    }
    vars.push_back(std::move(var));
    return true;
}

// A variable the script declares itself hides the command line's from the script: it takes the
// value given instead, converted to its type as a Variant converts (false: its type cannot hold it).
// A constant, routine or type of the script of that name is no variable to give a value to.
inline bool GiveDeclaredVars(script::Engine& engine, const Vars& vars, Console console) {
    for (const Var& var : vars) {
        if (const std::string why = NotAVariable(engine.ScriptDeclaration(var.name)); !why.empty()) {
            Refuse(var.name, why);
            return false;
        }
        if (!var.value || !engine.HasScriptVariable(var.name)) continue;
        if (engine.SetScriptVariable(var.name, orvix::Variant(*var.value))) continue;
        RefuseValue(var, "the script's variable", console);
        return false;
    }
    return true;
}

// The value the script ended with: that of its own variable when it declares one.
inline orvix::Variant FinalValue(const script::Engine& engine, const std::string& name) {
    return engine.HasScriptVariable(name) ? engine.GetScriptVariable(name) : engine.GetVariable(name);
}

// Compiles and runs `text` (the file `file`); the engine has its modules and variables already.
inline int Run(script::Engine& engine, const char* file, const std::string& text, const Vars& vars,
               Console console = Console::kBytes) {
    if (console == Console::kUtf8)
        engine.SetOutput([](std::string_view s) { Write(stdout, Win1250ToUtf8(s)); });
    else
        engine.SetOutput([](std::string_view s) { Write(stdout, s); });
    if (!engine.Compile(text)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s(%d,%d) Error: ", file, engine.error().line, engine.error().column);
        Write(stderr, engine.error().message, console);
        Write(stderr, "\n");
        return kCompileError;
    }
    if (!GiveDeclaredVars(engine, vars, console)) return kUsage;
    bool ok = engine.Execute();
    std::fflush(stdout);
    for (const Var& var : vars) {
        std::string shown;
        try {
            shown = orvix::VarToStr(FinalValue(engine, var.name));
        } catch (const orvix::Exception& e) {
            shown = std::string("(") + e.ClassName() + ")";  // an array has no text form
        }
        Write(stdout, var.name);
        Write(stdout, "=");
        Write(stdout, shown, console);
        Write(stdout, "\n");
    }
    if (!ok) {
        const auto& e = engine.error();
        std::fflush(stdout);
        std::fprintf(stderr, "%s(%d,%d) ", file, e.line, e.column);
        Write(stderr, e.stopped ? "Stopped" : e.class_name);
        Write(stderr, ": ");
        Write(stderr, e.message, console);
        Write(stderr, "\n");
        return e.stopped ? kStopped : 2;
    }
    return 0;
}

}  // namespace orvix::script_tool
