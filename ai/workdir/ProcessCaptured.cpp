/*
 * Runs a program through RunProcess and turns its outcome into a CapturedRun. Text goes in
 * converted from Windows-1250 to UTF-8 and comes back the other way. The overload taking an
 * argument text only builds argv and hands over to the other one. There the outcomes are tested in
 * a fixed order, and the first failure found sets the error text and returns false.
 */
#include <cstdio>

#include "ai/workdir/ProgRun.h"
#include "ai/workdir/WorkDir.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProcessRunner.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace {

AnsiString StartFailureText(const ProcessResult& result, const std::string& program) {
    AnsiString system_text = Utf8ToAnsiText(result.start_error);
    switch (result.start_step) {
        case SpawnStep::StdoutPipe:
            return "Nie udalo sie utworzyc potoku stdout: " + system_text;
        case SpawnStep::StderrPipe:
            return "Nie udalo sie utworzyc potoku stderr: " + system_text;
        case SpawnStep::StdinPipe:
            return "Nie udalo sie utworzyc potoku stdin: " + system_text;
        case SpawnStep::Start:
        case SpawnStep::Wait:
            break;
    }
    return "Nie udalo sie uruchomic procesu \"" + Utf8ToAnsiText(program) + "\": " + system_text;
}

}  // namespace

bool RunProcessCaptured(const std::vector<std::string>& argv, const AnsiString& working_dir, const AnsiString& input,
                        int timeout_ms, const std::atomic<bool>* abort, CapturedRun& run) {
    // Callers may reuse one CapturedRun, as EnsurePodmanMachine does; input and working_dir must
    // therefore not refer to its fields.
    run = {};
    RunOptions options;
    if (!working_dir.empty()) options.working_dir = LocalPath(working_dir).string();
    options.input = AnsiToUtf8Text(input);
    options.timeout_ms = timeout_ms;
    // Only the pointer is captured, so the flag must outlive the RunProcess call.
    if (abort != nullptr) options.stop_requested = [abort] { return abort->load(); };
    ProcessResult result = RunProcess(argv, options);
    if (!result.started) {
        run.error = StartFailureText(result, argv.empty() ? std::string() : argv[0]);
        return false;
    }
    run.started = true;
    // Also the output of a program that was ended reaches the caller.
    run.std_out = Utf8ToAnsiText(result.output);
    run.std_err = Utf8ToAnsiText(result.error);
    if (result.stopped) {
        run.exit_code = 1;
        run.error = "Przerwano na zadanie.";
        return false;
    }
    if (result.timed_out) {
        run.exit_code = 1;
        // ProgRunPy searches this text for "limit czasu" to add its hint, so keep those words. The
        // division drops fractions: 1500 ms reads "1s".
        run.error = "Przekroczono limit czasu (" + IntToStr(timeout_ms / 1000) + "s).";
        return false;
    }
    if (!result.wait_error.empty()) {
        // exit_code stays 0 here, so only the return value and error show the failure.
        run.error = "Oczekiwanie na proces zakonczylo sie bledem: " + Utf8ToAnsiText(result.wait_error);
        return false;
    }
    // Signal 9 gives 137.
    run.exit_code = result.term_signal != 0 ? 128 + result.term_signal : result.exit_code;
    return true;
}

bool RunProcessCaptured(const AnsiString& program, const AnsiString& arguments, const AnsiString& working_dir,
                        const AnsiString& input, int timeout_ms, const std::atomic<bool>* abort, CapturedRun& run) {
    // The program is not split, so a path with blanks stays one argument.
    std::vector<std::string> argv{AnsiToUtf8Text(program)};
    for (const std::string& argument : SplitCommandLine(AnsiToUtf8Text(Trim(arguments)))) argv.push_back(argument);
    return RunProcessCaptured(argv, working_dir, input, timeout_ms, abort, run);
}

}  // namespace orvix
