#include "workers/ProgramTasks.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLine.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "service/helpers/PathMap.h"
#include "service/module/LockRecords.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"

namespace orvix {

namespace {

// Between the stop's SIGTERM and the SIGKILL that follows it.
constexpr int kStopGraceMs = 1000;
// How often the console program's end, its output and the stop flag are looked at.
constexpr int kChildWaitMs = 10;
// Output read ahead of the task's taking it: a program writing faster waits on its pipe.
constexpr size_t kOutputBacklog = 1 << 20;
// Output still read once the program has ended (from its pipes, or a child that holds them).
constexpr size_t kAfterEndBytes = 64 << 20;

AnsiString Piece(const AnsiString& text, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = text.find('$', start);
        if (start == AnsiString::npos) return "";
        ++start;
    }
    const size_t end = text.find('$', start);
    return text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
}

std::string LocalName(const AnsiString& path) {
    const std::filesystem::path local = LocalPath(path);
    return local.empty() ? Win1250ToUtf8(path) : local.string();
}

// Length of an unfinished UTF-8 sequence at the end of the bytes (0 when the last one is whole).
size_t UnfinishedUtf8Tail(std::string_view bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

TExeKonf::TExeKonf(const AnsiString& text) : path(Piece(text, 0)), parameters(Piece(text, 1)), folder(Piece(text, 2)) {}

AnsiString ExpandConsoleParameters(const AnsiString& parameters, const TConfig& config, int task_id) {
    AnsiString host = Utf8ToWin1250(config.DBHOST);
    if (auto colon = host.find(':'); colon != AnsiString::npos) host.erase(colon, 1);
    AnsiString path = Utf8ToWin1250(config.DBPATH);
    if (path.find(' ') != AnsiString::npos) path = DoubleQuoted(path);
    AnsiString text = StringReplace(parameters, "%dbhost%", host, rfReplaceAll | rfIgnoreCase);
    text = StringReplace(text, "%dbpath%", path, rfReplaceAll | rfIgnoreCase);
    text = StringReplace(text, "%dbfile%", Utf8ToWin1250(config.DBFILE), rfReplaceAll | rfIgnoreCase);
    return StringReplace(text, "%zwzadania.id%", std::to_string(task_id), rfReplaceAll | rfIgnoreCase);
}

std::vector<std::string> ProgramArguments(const AnsiString& path, const AnsiString& parameters) {
    std::vector<std::string> argv{LocalName(path)};
    for (const auto& arg : SplitCommandLine(parameters)) argv.push_back(Win1250ToUtf8(arg));
    return argv;
}

std::string LocalFileName(const AnsiString& path) { return Trim(path).empty() ? "" : LocalName(path); }

AnsiString ConsoleRunErrorText(const EProcessError& error) {
    const AnsiString reason = DoubleQuoted(TdmBase::SystemErrorText(error.ErrorCode()));
    switch (error.Step()) {
        case SpawnStep::StdoutPipe:
        case SpawnStep::StderrPipe:
        case SpawnStep::StdinPipe:
            return AnsiString("Błąd w czasie otwierania strumienia odczytu / zapisu: "_w) + reason;
        case SpawnStep::Wait:
            return AnsiString("Oczekiwanie na aplikację konsoli zakończyło się błędem: "_w) + reason;
        case SpawnStep::Start:
            break;
    }
    return AnsiString("Błąd w czasie tworzenia procesu: "_w) + reason;
}

AnsiString ConsoleTextDecoder::Feed(std::string_view bytes) {
    pending_.append(bytes);
    size_t keep = code_page_ == kCodePageUtf8 ? UnfinishedUtf8Tail(pending_) : 0;
    std::string_view whole(pending_.data(), pending_.size() - keep);
    AnsiString out;
    if (code_page_ == kCodePageWin1250) {
        out.assign(whole);
    } else {
        WideString wide;
        // An unknown code page leaves the bytes as they are rather than losing them.
        out = DecodeCodePage(whole, code_page_, wide) ? WideToWin1250(wide) : AnsiString(whole);
    }
    pending_.erase(0, whole.size());
    return out;
}

AnsiString ConsoleTextDecoder::Finish() {
    if (pending_.empty()) return "";
    WideString wide;  // the broken rest becomes '?', one per byte
    DecodeCodePage(pending_, code_page_, wide);
    pending_.clear();
    return WideToWin1250(wide);
}

AnsiString ConsoleTextKeeper::Feed(std::string_view bytes) {
    const size_t now = std::min(head_left_, bytes.size());
    head_left_ -= now;
    AnsiString text = head_.Feed(bytes.substr(0, now));
    bytes.remove_prefix(now);
    if (bytes.empty()) return text;
    if (!head_closed_) {
        head_closed_ = true;
        text += head_.Finish();
    }
    tail_.append(bytes);
    // Trimmed in steps rather than at every piece, so the tail costs at most twice its limit.
    if (tail_.size() > 2 * tail_limit_ + 65536) {
        const size_t drop = tail_.size() - tail_limit_;
        omitted_ += drop;
        tail_.erase(0, drop);
    }
    return text;
}

AnsiString ConsoleTextKeeper::Finish() {
    AnsiString text = head_closed_ ? AnsiString() : head_.Finish();
    head_closed_ = true;
    if (tail_.size() > tail_limit_) {
        omitted_ += tail_.size() - tail_limit_;
        tail_.erase(0, tail_.size() - tail_limit_);
    }
    if (omitted_ > 0)
        text += "\r\n[...] " + std::string("pominięto "_w) + std::to_string(omitted_) +
                std::string(" bajtów wyjścia programu [...]\r\n"_w);
    ConsoleTextDecoder tail(code_page_);
    text += tail.Feed(tail_);
    text += tail.Finish();
    tail_.clear();
    return text;
}

// --- type 4 ---

TdmExe::TdmExe(const TModuleArgs& args) : TdmBase(args), konf_(args.parameters) {}

bool TdmExe::SprawdzKonfiguracje() { return !konf_.path.empty(); }

AnsiString TdmExe::KonfiguracjaKomunikat() { return std::string("Nie podano ścieżki do pliku wykonywalnego"_w); }

int TdmExe::DoWork() {
    thWokerBase& worker = *Worker();
    worker.Start();
    worker.AddInfo(std::string("Uruchamianie aplikacji: "_w) + konf_.path + " " + konf_.parameters);
    int result = kResultSuccess;
    try {
        std::vector<std::string> argv = ProgramArguments(konf_.path, konf_.parameters);
        // A document (or any file that is not a program) opens in the desktop's application for it.
        std::error_code missing;
        if (std::filesystem::exists(argv[0], missing) && !IsExecutableFile(argv[0])) argv = {"xdg-open", argv[0]};
        SpawnOptions options;
        options.working_dir = LocalFileName(konf_.folder);
        options.std_out = StdStream::Null;
        options.std_err = StdStream::Null;
        ChildProcess::Spawn(argv, options)->Detach();
    } catch (const EProcessError& e) {
        worker.AddError(std::string("Błąd podczas uruchomienia programu: "_w) +
                        DoubleQuoted(SystemErrorText(e.ErrorCode())));
        result = kResultError;
    } catch (const std::exception& e) {
        worker.AddError(std::string("Wyjątek podczas uruchomienia programu: "_w) + DoubleQuoted(Trim(e.what())));
        result = kResultError;
    }
    worker.Stop();
    return result;
}

// --- type 10 ---

TdmConsoleApp::TdmConsoleApp(const TModuleArgs& args) : TdmBase(args), konf_(args.parameters) {}

bool TdmConsoleApp::SprawdzKonfiguracje() { return !konf_.path.empty(); }

AnsiString TdmConsoleApp::KonfiguracjaKomunikat() { return std::string("Nie podano ścieżki do pliku wykonywalnego"_w); }

int TdmConsoleApp::DoWork() {
    thWokerBase& worker = *Worker();
    worker.Start();
    const AnsiString parameters = ExpandConsoleParameters(konf_.parameters, Config(), worker.IdZadania());
    worker.AddInfo(konf_.path + " " + parameters + "\r\n", "");
    const int result = Run(parameters);
    worker.Stop();
    return result;
}

int TdmConsoleApp::Run(const AnsiString& parameters) {
    thWokerBase& worker = *Worker();
    try {
        SpawnOptions options;
        options.working_dir = LocalFileName(konf_.folder);
        options.output_backlog = kOutputBacklog;
        options.extra_environment.push_back(RunProgramMark(Config(), worker.IdZadania()));
        std::unique_ptr<ChildProcess> child = ChildProcess::Spawn(ProgramArguments(konf_.path, parameters), options);
        worker.SetChildProcessGroup(child->Pid());
        struct GroupGuard {
            thWokerBase& worker;
            ~GroupGuard() { worker.SetChildProcessGroup(0); }
        } guard{worker};
        const size_t limit = static_cast<size_t>(Config().CONSOLE_OUTPUT_LIMIT) * 1024;
        ConsoleTextKeeper out(Config().CONSOLE_CODEPAGE, limit), err(Config().CONSOLE_CODEPAGE, limit);
        auto drain = [&] {
            if (AnsiString text = out.Feed(child->TakeOutput()); !text.empty()) worker.AddInfo(text, "");
            if (AnsiString text = err.Feed(child->TakeError()); !text.empty()) worker.AddError(text, "");
        };
        int result = kResultError;
        for (;;) {
            const bool ended = child->Wait(kChildWaitMs);
            drain();
            if (ended) {
                // What the backlog left in the pipes; a grandchild that goes on writing into
                // them is not waited for.
                for (size_t after_end = 0; after_end < kAfterEndBytes && child->ReadPipes();
                     after_end += kOutputBacklog)
                    drain();
                // A program ended by a signal it did not get from us reads as the shells give it.
                result = child->TermSignal() != 0 ? 128 + child->TermSignal() : child->ExitCode();
                break;
            }
            if (worker.IsTerminating()) {
                result = worker.StopResult();
                child->KillGroup(kStopGraceMs);
                drain();
                break;
            }
        }
        if (AnsiString text = out.Finish(); !text.empty()) worker.AddInfo(text, "");
        if (AnsiString text = err.Finish(); !text.empty()) worker.AddError(text, "");
        return result;
    } catch (const EProcessError& e) {
        worker.AddError(ConsoleRunErrorText(e));
    } catch (const std::exception& e) {
        worker.AddError(std::string("Wyjątek podczas uruchomienia aplikacji konsoli: "_w) +
                        DoubleQuoted(Trim(e.what())));
    }
    return kResultError;
}

void RegisterProgramTasks() {
    RegisterTaskModule(kTypUruchomienieProgramu,
                       [](const TModuleArgs& args) { return std::make_unique<TdmExe>(args); });
    RegisterTaskModule(kTypAplikacjaKonsoli,
                       [](const TModuleArgs& args) { return std::make_unique<TdmConsoleApp>(args); });
}

}  // namespace orvix
