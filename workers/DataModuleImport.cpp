#include "workers/DataModuleImport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessList.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/NumberWords.h"
#include "service/module/LockRecords.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"

namespace orvix {

namespace {

constexpr int kProgramPollMs = 10;

// The product family's import programs, one per source system.
constexpr TIWInfo kImportPrograms[] = {
    {2, "XVImport02", "XVImport02!"},  {3, "XVImport03", "XVImport03!"},  {4, "XVImport04", "XVImport04!"},
    {5, "XVImport05", "XVImport05!"},  {6, "XVImport06", "XVImport06!"},  {7, "XVImport07", "XVImport07!"},
    {8, "XVImport08", "XVImport08!"},  {9, "XVImport09", "XVImport09!"},  {10, "XVImport10", "XVImport10!"},
    {11, "XVImport11", "XVImport11!"}, {12, "XVImport12", "XVImport12!"}, {13, "XVImport13", "XVImport13!"},
};

std::mutex& TimingMutex() {
    static std::mutex mutex;
    return mutex;
}

TdmImport::Timing& CurrentTiming() {
    static TdmImport::Timing timing;
    return timing;
}

TdmImport::Timing ActiveTiming() {
    std::lock_guard lock(TimingMutex());
    return CurrentTiming();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

AnsiString WithDelimiter(const Utf8String& dir) {
    AnsiString text = Utf8ToWin1250(dir);
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '/';
    return text;
}

// The executable of a process of this user, as its /proc entry names it.
std::string ExecutableOf(pid_t pid) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : exe.string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

}  // namespace

const TIWInfo* ImportProgram(int program_type) {
    for (const auto& program : kImportPrograms)
        if (program.code == program_type) return &program;
    return nullptr;
}

void TdmImport::SetTiming(const Timing& timing) {
    std::lock_guard lock(TimingMutex());
    CurrentTiming() = timing;
}

TdmImport::TdmImport(const TModuleArgs& args) : TdmBase(args) {
    konf_.IDKONFIMPORT = args.options;
    if (Worker()) Worker()->AddInfo("Przebieg importu:");
}

TdmImport::~TdmImport() { CloseChannels(); }

AnsiString TdmImport::DebugFileName() const {
    return "debug_IMPORT_" + std::to_string(Worker() ? Worker()->ThreadIdNumber() : CurrentThreadId()) + ".log";
}

bool TdmImport::SprawdzKonfiguracje() { return konf_.IDKONFIMPORT > 0; }

AnsiString TdmImport::KonfiguracjaKomunikat() {
    return std::string("Nie wybrano importu lub import nie jest włączony"_w);
}

void TdmImport::AfterWork() {
    if (lock_id_ > 0) {
        UsunBlokade2();
        lock_id_ = 0;
    }
    TdmBase::AfterWork();
}

bool TdmImport::WydajKonfImport() {
    try {
        db::Transaction tr(BazaDanych(), db::Transaction::ReadCommitted(true));
        tr.StartTransaction();
        db::Statement q(BazaDanych(), tr, "SELECT * FROM KonfImport\r\nWHERE IDKONFIMPORT = :IDKONFIMPORT");
        q.ParamByName("IDKONFIMPORT").SetInteger(konf_.IDKONFIMPORT);
        q.ExecQuery();
        const bool found = !q.Eof();
        if (found) {
            konf_.IDKONFIMPORT = q.FieldByName("IDKONFIMPORT").AsInteger();
            konf_.TYPPROGRAMU = q.FieldByName("TYPPROGRAMU").AsInteger();
            konf_.IDODDZIALU = q.FieldByName("IDODDZIALU").AsInteger();
            konf_.AKTYWNY = q.FieldByName("AKTYWNY").AsInteger() != 0;
            konf_.SERWER = q.FieldByName("SERWER").AsString();
        }
        q.Close();
        tr.Commit();
        return found;
    } catch (const std::exception& e) {
        Log("WydajKonfImport\r\n" + ExceptionText(e), EventType::Error);
        return false;
    }
}

void TdmImport::UsunBlokade2() {
    try {
        db::Transaction tr(BazaDanych());
        tr.StartTransaction();
        db::Statement q(BazaDanych(), tr, "DELETE FROM BLOKADY \r\nWHERE IDBLOKADY = :IDBLOKADY");
        q.ParamByName("IDBLOKADY").SetInteger(lock_id_.load());
        q.ExecQuery();
        q.Close();
        tr.Commit();
        ForgetLock(Config(), lock_id_.load());
    } catch (const std::exception& e) {
        Log("UsunBlokade2\r\n" + ExceptionText(e), EventType::Error);
    }
}

int TdmImport::DoWork() {
    thWokerBase& worker = *Worker();
    Debug("DoWork 1");
    if (!WydajKonfImport()) return kResultError;
    Debug("DoWork 2");
    worker.Start();
    worker.AddInfo(worker.PARAMETRY());
    int result = Import();
    Debug("DoWork 6");
    if (!Trim(warnings_).empty()) worker.AddWarning("ODRZUTY\r\n" + warnings_);
    worker.Stop();
    Debug("DoWork 7");
    return result;
}

int TdmImport::FindWindow(pid_t& pid) {
    pid = 0;
    std::string program_file, program_path;
    {
        std::lock_guard lock(state_mutex_);
        program_file = program_file_;
        program_path = program_path_;
    }
    if (program_file.empty()) return -1;
    const std::string path = ProgramWindowPath(Config().DIR, program_file, konf_.IDKONFIMPORT);
    Debug("SearchCaption: " + Utf8ToWin1250(path));
    int fd = ConnectNamedSocket(path);
    if (fd < 0) return -1;
    auto peer = PeerOf(fd);
    // Only a program of this user, running the configured executable, is the import program.
    if (!peer || peer->uid != ::geteuid() || !SameFile(ExecutableOf(peer->pid), program_path)) {
        Log("Okno programu importu " + Utf8ToWin1250(path) + std::string(" należy do innego procesu ("_w) +
                std::to_string(peer ? peer->pid : 0) + ")",
            EventType::Warning);
        ::close(fd);
        return -1;
    }
    pid = peer->pid;
    return fd;
}

bool TdmImport::Attach(const TIWInfo& program, int& result) {
    thWokerBase& worker = *Worker();
    const AnsiString file_name = program.file_name;
    pid_t pid = 0;
    int fd = FindWindow(pid);
    Debug("Step 1: " + std::to_string(fd >= 0));
    if (fd < 0) {
        const TConfig& config = Config();
        std::vector<std::string> argv{ProgramPath(),
                                      config.secrets.import_handshake,
                                      "-DBHOST=" + config.DBHOST,
                                      "-DBPATH=" + config.DBPATH,
                                      "-DBFILE=" + config.DBFILE,
                                      "-ID=" + std::to_string(konf_.IDKONFIMPORT),
                                      "-AUTOIMPORT=1",
                                      "-SHOW=0"};
        try {
            SpawnOptions options;
            options.working_dir = config.DIR;
            options.std_out = StdStream::Null;
            options.std_err = StdStream::Null;
            auto child = ChildProcess::Spawn(argv, options);
            started_pid_ = child->Pid();
            // The program outlives the run: a later run finds it by its window. Written down, so
            // that the start after a crash of the service names it.
            child->Detach();
            if (std::string why; !RecordProcess(config, started_pid_, worker.IdZadania(), false, &why))
                Log(ProcessRecordWarning(config, started_pid_, worker.IdZadania(), false, why), EventType::Warning);
        } catch (const EProcessError& e) {
            worker.AddError(std::string("Błąd podczas uruchomienia "_w) + file_name + std::string(": (kod błędu: "_w) +
                            std::to_string(e.ErrorCode()) + ")");
            result = kResultError;
            return false;
        }
        Debug("Step 2: " + std::to_string(started_pid_));
        const Timing timing = ActiveTiming();
        fd = FindWindow(pid);
        for (int i = 0; fd < 0 && i < timing.find_tries; ++i) {
            SleepMs(timing.find_pause_ms);
            fd = FindWindow(pid);
        }
    }
    if (fd < 0) {
        worker.AddError("Problem #0 z " + file_name + std::string(" ścieżka: "_w) + WithDelimiter(Config().DIR) +
                        file_name);
        result = kResultError;
        return false;
    }
    Debug("Step 3: " + std::to_string(pid));
    {
        std::lock_guard lock(state_mutex_);
        program_fd_ = fd;
        program_pid_ = pid;
    }
    worker.RegisterSocket(fd);
    return true;
}

int64_t TdmImport::Send(uint32_t message, int64_t wparam, int64_t lparam) {
    const ProgramFrameBytes bytes = EncodeProgramFrame({message, wparam, lparam, ""});
    if (!SendPacket(program_fd_, bytes.data(), bytes.size())) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ActiveTiming().send_timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        bool closed = false;
        const std::string packet = ReceivePacket(program_fd_, kProgramFrameSize, kProgramPollMs, closed);
        if (closed) return -1;
        if (auto frame = DecodeProgramFrame(packet); frame && frame->message == kWmReply) return frame->lparam;
    }
    return -1;
}

void TdmImport::Post(uint32_t message) {
    const ProgramFrameBytes bytes = EncodeProgramFrame({message, 0, 0, ""});
    SendPacket(program_fd_, bytes.data(), bytes.size());
}

void TdmImport::AcceptPeers() {
    for (;;) {
        const int fd = ::accept4(worker_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto peer = PeerOf(fd);
        pid_t program;
        {
            std::lock_guard lock(state_mutex_);
            program = program_pid_;
        }
        if (!peer || peer->uid != ::geteuid() || peer->pid != program) {
            Log("Komunikat do okna importu od obcego procesu (" + std::to_string(peer ? peer->pid : 0) +
                    ") zignorowany",
                EventType::Warning);
            ::close(fd);
            continue;
        }
        peers_.push_back(fd);
        Worker()->RegisterSocket(fd);
    }
}

void TdmImport::ReadPeers() {
    for (size_t i = 0; i < peers_.size();) {
        bool closed = false;
        const std::string packet = ReceivePacket(peers_[i], kProgramFrameSize, 0, closed);
        if (closed) {
            Worker()->UnregisterSocket(peers_[i]);
            ::close(peers_[i]);
            peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (packet.empty()) {
            ++i;
            continue;
        }
        if (auto frame = DecodeProgramFrame(packet)) ProcessMessage(*frame);
        if (finished_) return;
    }
}

void TdmImport::ProcessMessage(const ProgramFrame& frame) {
    thWokerBase& worker = *Worker();
    Debug("ProcessMessage:" + std::to_string(frame.message));
    auto end_taken = [&] {
        if (lock_id_ > 0) {
            UsunBlokade2();
            lock_id_ = 0;
        }
        Send(kWmEndTaken, 0, 0);
        Post(kWmCloseImport);
        finished_ = true;
    };
    switch (frame.message) {
        case kWmMemo:
            Debug("DOPISZMEMO: " + frame.text);
            worker.AddInfo(frame.text);
            break;
        case kWmOdrzut:
            if (!warnings_.empty()) warnings_ += "\r\n";
            warnings_ += frame.text;
            break;
        case kWmPowrot:
            end_taken();
            import_error_ = frame.wparam == 1;
            break;
        case kWmTrwaInny:
            another_import_ = true;
            break;
        case kWmBladP:
            worker.AddError(frame.text);
            end_taken();
            import_error_ = true;
            break;
        case kWmPb:
        case kWmNastEtap:
        case kWmUstawCaption:
            break;
        default:
            return;  // not one of the program's messages: no sign of life
    }
    watchdog_ = Clock().TickCount();
}

int TdmImport::Import() {
    thWokerBase& worker = *Worker();
    const TIWInfo* program = ImportProgram(konf_.TYPPROGRAMU);
    if (program == nullptr) {
        worker.AddError("Nieznany program importu (TYPPROGRAMU=" + std::to_string(konf_.TYPPROGRAMU) + ")");
        return kResultError;
    }
    {
        std::lock_guard lock(state_mutex_);
        program_file_ = program->file_name;
        program_path_ = (std::filesystem::path(Config().DIR) / program_file_).string();
    }
    if (!EnsurePrivateFolder(ProgramWindowFolder(Config().DIR))) {
        worker.AddError(std::string("Błąd podczas uruchomienia "_w) + program->file_name +
                        std::string(": (kod błędu: "_w) + std::to_string(errno) + ")");
        return kResultError;
    }
    // The worker's window listens before the program learns of it.
    worker_fd_ = ListenNamedSocket(WorkerWindowPath(Config().DIR, worker.WorkerHandle()));
    if (worker_fd_ < 0) {
        worker.AddError(std::string("Błąd podczas uruchomienia "_w) + program->file_name +
                        std::string(": (kod błędu: "_w) + std::to_string(errno) + ")");
        return kResultError;
    }
    int result = kResultSuccess;
    if (!Attach(*program, result)) return result;
    Debug("Step 4");
    Send(kWmIni, 0, konf_.IDKONFIMPORT);
    lock_id_ = static_cast<int>(Send(kWmStart, kGWszystko, static_cast<int64_t>(worker.WorkerHandle())));
    Debug("Step 5: " + std::to_string(lock_id_.load()));
    // The program took the lock; recorded, it is released at the next start should this process die.
    if (lock_id_ > 0) RememberLock(lock_id_.load());

    finished_ = false;
    import_error_ = false;
    another_import_ = false;
    watchdog_ = Clock().TickCount();
    bool stop_seen = false;
    uint64_t stop_tick = 0;
    MessageQueue& queue = CurrentThreadQueue();
    Debug("before while");
    while (!finished_ && Clock().TickCount() - watchdog_ < kWatchdogMs) {
        for (ThreadMessage msg; queue.TryGet(msg);) Debug("ProcessMessage:" + std::to_string(msg.message));
        AcceptPeers();
        ReadPeers();
        if (finished_) break;
        if (worker.IsTerminating()) {
            if (!stop_seen) {
                stop_seen = true;
                stop_tick = Clock().TickCount();
                Post(kWmStopImport);
            } else if (Clock().TickCount() - stop_tick > kStopWaitMs) {
                break;
            }
        }
        std::vector<pollfd> fds{{worker_fd_, POLLIN, 0}};
        for (int fd : peers_) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), kProgramPollMs);
    }
    Debug("after while: Koniec: " + std::to_string(finished_));

    auto warn = [this](const AnsiString& text) {
        if (!warnings_.empty()) warnings_ += "\r\n";
        warnings_ += text;
    };
    const bool timeout = !finished_ && !worker.IsTerminating();
    if (timeout) {
        worker.AddError(std::string("Przekroczono limit czasu na odpowiedź od programu importującego\r\n"_w) +
                        std::to_string(Clock().TickCount()) + " " + std::to_string(watchdog_) + " " +
                        std::to_string(kWatchdogMs));
        KillImportProcesses(std::string("wątek wewnętrzny - brak odpowiedzi od programu importującego"_w), warn);
    }
    result = (import_error_ || timeout) ? kResultError : kResultSuccess;
    if (finished_ && !Trim(warnings_).empty() && !import_error_ && !timeout) result = kResultWarning;
    if (another_import_) {
        worker.AddError(
            std::string("Trwa inny import (jeśli nie - użyj funkcji \"Porządkowanie bazy danych\", sprawdź "
                        "czy proces importu (XV*) się nie zawiesił oraz czy plik XV* nie jest "
                        "zablokowany)."_w));
        result = kResultError;
    }
    if (worker.IsTerminating()) {
        result = worker.StopResult();
        if (result == kResultTimeLimit && !finished_) KillImportProcesses(std::string("wątek wewnętrzny"_w), warn);
    }
    CloseChannels();
    return result;
}

void TdmImport::CloseChannels() {
    thWokerBase* worker = Worker();
    auto drop = [&](int& fd) {
        if (fd < 0) return;
        if (worker) worker->UnregisterSocket(fd);
        ::close(fd);
        fd = -1;
    };
    for (int& fd : peers_) drop(fd);
    peers_.clear();
    if (worker_fd_ >= 0 && worker) ::unlink(WorkerWindowPath(Config().DIR, worker->WorkerHandle()).c_str());
    drop(worker_fd_);
    std::lock_guard lock(state_mutex_);
    drop(program_fd_);
}

void TdmImport::ZamknijProgramZewnetrzny(const AnsiString& caller) {
    thWokerBase* worker = Worker();
    KillImportProcesses(caller, [worker](const AnsiString& text) {
        if (worker) worker->AddWarning(text);
    });
}

std::string TdmImport::ProgramPath() {
    std::lock_guard lock(state_mutex_);
    return program_path_;
}

void TdmImport::KillImportProcesses(const AnsiString& reason, const std::function<void(const AnsiString&)>& warn) {
    const std::string program_path = ProgramPath();
    if (program_path.empty()) return;
    pid_t pid;
    {
        std::lock_guard lock(state_mutex_);
        pid = program_pid_;
    }
    if (pid == 0) {
        int fd = FindWindow(pid);
        if (fd >= 0) ::close(fd);
    }
    if (pid == 0) return;
    const Timing timing = ActiveTiming();
    warn(std::string("Wywołanie procedury: KillProcess("_w) + std::to_string(pid) + ") " + reason);
    // A close request the program answers at once; a hung one loses its process.
    bool closed = false;
    pid_t window_pid = 0;
    if (int fd = FindWindow(window_pid); fd >= 0) {
        const ProgramFrameBytes bytes = EncodeProgramFrame({kWmClose, 0, 0, ""});
        if (window_pid == pid && SendPacket(fd, bytes.data(), bytes.size())) {
            bool gone = false;
            auto frame = DecodeProgramFrame(ReceivePacket(fd, kProgramFrameSize, timing.close_timeout_ms, gone));
            closed = frame && frame->message == kWmReply;
        }
        ::close(fd);
    }
    if (!closed && SameFile(ExecutableOf(pid), program_path)) TerminateProcess(pid);
    SleepMs(timing.kill_recheck_ms);
    pid_t still = 0;
    int fd = FindWindow(still);
    if (fd >= 0) {
        ::close(fd);
        warn(std::string("Próba zakończenia procesu importu: KillProcess("_w) + std::to_string(pid) +
             std::string(") zakończona niepowodzeniem ! \r\nProces o uchwycie: "_w) + std::to_string(still) +
             std::string(" nadal pozostaje na liście procesów i należy go usunać"_w));
        return;
    }
    int killed = 0;
    for (const auto& process : ListOwnProcesses())
        if (SameFile(ExecutableOf(process.pid), program_path) && TerminateProcess(process.pid)) ++killed;
    if (killed > 0)
        warn(std::string("Usunięto dodatkowo "_w) +
             PluralForm(killed, "proces importu", "procesy importu", std::string("procesów importu"_w), true));
}

void RegisterDataModuleImport() {
    RegisterTaskModule(kTypImport, [](const TModuleArgs& args) { return std::make_unique<TdmImport>(args); });
}

}  // namespace orvix
