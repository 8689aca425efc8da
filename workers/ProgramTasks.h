// The tasks that start an outside program: type 4 ("Uruchomienie programu", TdmExe) starts it and
// returns at once; type 10 ("Aplikacja konsoli", TdmConsoleApp) runs a console program to its
// end, with its output in the run's texts and its exit code as the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "service/module/BaseUnit.h"

namespace orvix {

// The job of both types: PARAMETRY as "path$parameters$folder"; a missing piece is empty.
struct TExeKonf {
    explicit TExeKonf(const AnsiString& parameters);
    AnsiString separator = "$";
    AnsiString path;
    AnsiString parameters;
    AnsiString folder;
};

// "%dbhost%", "%dbpath%", "%dbfile%" and "%zwzadania.id%" (any letter case) in the parameters of
// a console program, replaced in this order.
AnsiString ExpandConsoleParameters(const AnsiString& parameters, const TConfig& config, int task_id);

// The argument vector of a stored program path and its parameters, in the system's encoding
// (UTF-8); the program's path goes through the path map.
std::vector<std::string> ProgramArguments(const AnsiString& path, const AnsiString& parameters);
// A stored file or folder name here (path map, UTF-8); empty stays empty.
std::string LocalFileName(const AnsiString& path);
// The error of a console program that could not be run, by the step that failed
// (platform/process): a pipe, the process, or the wait for its end.
class EProcessError;
AnsiString ConsoleRunErrorText(const EProcessError& error);

// Console output in a code page turned into Windows-1250 piece by piece: a UTF-8 sequence
// split between two reads is kept until its end arrives.
class ConsoleTextDecoder {
public:
    explicit ConsoleTextDecoder(int code_page) : code_page_(code_page) {}
    AnsiString Feed(std::string_view bytes);
    // What is left of an unfinished sequence, at the end of the output.
    AnsiString Finish();

private:
    int code_page_;
    std::string pending_;
};

// A console program's output (one stream) kept within a limit and turned into the service's text:
// the first half of the limit is decoded and handed on as it comes, the last half is held back
// until the end; the bytes between are counted and left out, with a line saying how many, and
// never decoded. A program writing gigabytes costs the limit, not the gigabytes, and the task's
// log row stays readable. (A UTF-8 character cut at either edge of the gap reads as "?".)
class ConsoleTextKeeper {
public:
    ConsoleTextKeeper(int code_page, size_t limit)
        : head_(code_page), code_page_(code_page), head_left_(limit - limit / 2), tail_limit_(limit / 2) {}
    // The text that goes to the run's text now (nothing once the head is full).
    AnsiString Feed(std::string_view bytes);
    // At the end: the rest of the head, the line about what was left out (when anything was) and
    // the held-back tail.
    AnsiString Finish();

private:
    ConsoleTextDecoder head_;
    int code_page_;
    size_t head_left_;
    size_t tail_limit_;
    bool head_closed_ = false;
    std::string tail_;
    uint64_t omitted_ = 0;
};

class TdmExe : public TdmBase {
public:
    explicit TdmExe(const TModuleArgs& args);
    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;

private:
    TExeKonf konf_;
};

class TdmConsoleApp : public TdmBase {
public:
    explicit TdmConsoleApp(const TModuleArgs& args);
    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;

private:
    int Run(const AnsiString& parameters);
    TExeKonf konf_;
};

// Registers TdmExe and TdmConsoleApp with the task-module factory.
void RegisterProgramTasks();

}  // namespace orvix
