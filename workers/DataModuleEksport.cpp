#include "workers/DataModuleEksport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLine.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "service/module/LockRecords.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "workers/ProgramTasks.h"

namespace orvix {

namespace {

constexpr int kPollMs = 10;

enum RecordKind : int32_t {
    kHello = 2,
    kInfo = 5,
    kWarning = 6,
    kError = 7,
    kEnd = 8,
};

}  // namespace

TdmEksport::TdmEksport(const TModuleArgs& args) : TdmBase(args) { konf_.id = args.options; }

bool TdmEksport::SprawdzKonfiguracje() { return konf_.id > 0; }

AnsiString TdmEksport::KonfiguracjaKomunikat() { return "Nie wybrano eksportu"; }

AnsiString TdmEksport::DebugFileName() const {
    return "debug_EKSPORT_" + std::to_string(Worker() ? Worker()->ThreadIdNumber() : CurrentThreadId()) + ".log";
}

bool TdmEksport::WydajKonfEksport() {
    try {
        db::Transaction tr(BazaDanych(), db::Transaction::ReadCommitted(true));
        tr.StartTransaction();
        db::Statement q(BazaDanych(), tr,
                        "SELECT E.*\r\nFROM EKSPKONF E\r\nWHERE E.ID = :ID\r\nAND USUNIETY = 0\r\nAND ARC = 0");
        q.ParamByName("ID").SetInteger(konf_.id);
        q.ExecQuery();
        const bool found = !q.Eof();
        if (found) {
            konf_.id = q.FieldByName("ID").AsInteger();
            konf_.APPNAME = q.FieldByName("APPNAME").AsString().substr(0, 255);
            konf_.APPPARAMS = q.FieldByName("APPPARAMS").AsString().substr(0, 255);
            konf_.EVENT2 = q.FieldByName("EVENT2").AsString().substr(0, 127);
        }
        q.Close();
        tr.Commit();
        return found;
    } catch (const std::exception& e) {
        Log("WydajKonfEksport\r\n" + ExceptionText(e), EventType::Error);
        return false;
    }
}

int TdmEksport::DoWork() {
    thWokerBase& worker = *Worker();
    const int opcje = konf_.id;
    if (!WydajKonfEksport()) {
        worker.AddError("Nie znaleziono konfiguracji eksportu (EKSPKONF.ID=" + std::to_string(opcje) + ")");
        return kResultError;
    }
    worker.Start();
    int result = Supervise();
    worker.Stop();
    return result;
}

void TdmEksport::AskToStop() {
    if (app_window_ == 0) return;
    const AppRecordBytes stop = EncodeAppRecord({kStopMessage, 0, ""});
    SendPacket(channel_, stop.data(), stop.size());
}

int TdmEksport::HandleRecord(const AppRecord& record) {
    thWokerBase& worker = *Worker();
    last_record_ = Clock().TickCount();
    switch (record.kind) {
        case kHello:
            app_window_ = record.value;
            worker.AddInfo("Wersja aplikacji: " + record.text);
            break;
        case kInfo:
            worker.AddInfo(record.text);
            break;
        case kWarning:
            worker.AddWarning(record.text);
            break;
        case kError:
            worker.AddError(record.text);
            break;
        case kEnd:
            final_code_ = record.value;
            finished_ = true;
            break;
        default:
            break;
    }
    return record.kind >= 2 && record.kind <= 8 ? 1 : 0;
}

int TdmEksport::Supervise() {
    thWokerBase& worker = *Worker();
    const std::string app = LocalFileName(konf_.APPNAME);
    struct stat info {};
    if (app.empty() || ::stat(app.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        worker.AddError(std::string("Błąd podczas uruchomienia aplikacji (nie znaleziono pliku \""_w) + konf_.APPNAME +
                        "\")");
        Debug(worker.Errors());
        return kResultError;
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        worker.AddError(std::string("Błąd podczas uruchomienia "_w) + konf_.APPNAME + std::string(": (kod błędu: "_w) +
                        std::to_string(errno) + ")");
        return kResultError;
    }
    channel_ = pair[0];
    struct ChannelGuard {
        TdmEksport& module;
        thWokerBase& worker;
        ~ChannelGuard() {
            worker.UnregisterSocket(module.channel_);
            ::close(module.channel_);
            module.channel_ = -1;
        }
    } channel_guard{*this, worker};
    worker.RegisterSocket(channel_);

    const TConfig& config = Config();
    const AnsiString command_line = "-DBHOST=" + Utf8ToWin1250(config.DBHOST) + " -DBPATH=\"" +
                                    Utf8ToWin1250(config.DBPATH) + "\" -DBFILE=" + Utf8ToWin1250(config.DBFILE) +
                                    " -ID=" + std::to_string(worker.Opcje()) +
                                    " -HANDLE=" + std::to_string(kChildPassedFd) + " " + konf_.APPPARAMS;
    std::unique_ptr<ChildProcess> child;
    try {
        SpawnOptions options;
        options.working_dir = std::filesystem::path(app).parent_path().string();
        options.std_out = StdStream::Null;
        options.std_err = StdStream::Null;
        options.pass_fd = pair[1];
        options.extra_environment.push_back(RunProgramMark(config, worker.IdZadania()));
        child = ChildProcess::Spawn(ProgramArguments(konf_.APPNAME, command_line), options);
        ::close(pair[1]);
    } catch (const EProcessError& e) {
        ::close(pair[1]);
        worker.AddError(std::string("Błąd podczas uruchomienia "_w) + konf_.APPNAME + std::string(": (kod błędu: "_w) +
                        std::to_string(e.ErrorCode()) + ")");
        return kResultError;
    }
    worker.SetChildProcessGroup(child->Pid());

    finished_ = false;
    final_code_ = -1;
    last_record_ = Clock().TickCount();
    Debug("before while");
    bool channel_open = true;
    bool silence = false;
    uint64_t silent_ms = 0;
    MessageQueue& queue = CurrentThreadQueue();
    for (;;) {
        if (worker.IsTerminating() || finished_) break;
        silent_ms = Clock().TickCount() - last_record_;
        if (silent_ms > (app_window_ == 0 ? kHelloSilenceMs : kRunSilenceMs)) {
            silence = true;
            break;
        }
        for (ThreadMessage msg; queue.TryGet(msg);) {
        }
        if (!channel_open) {
            // The program has gone without its end record: only the silence limit ends the wait.
            ::usleep(kPollMs * 1000);
            continue;
        }
        bool closed = false;
        const std::string packet = ReceivePacket(channel_, kAppRecordSize, kPollMs, closed);
        if (closed) {
            channel_open = false;
            Debug("channel closed");
            continue;
        }
        if (packet.empty()) continue;
        int answer = 0;
        if (auto record = DecodeAppRecord(packet)) {
            answer = HandleRecord(*record);
        } else {
            Debug("record refused, " + std::to_string(packet.size()) + " bytes");
        }
        const AppRecordBytes reply = EncodeAppRecord({static_cast<int32_t>(kWmCopyData), answer, ""});
        SendPacket(channel_, reply.data(), reply.size());
    }

    if (!finished_) AskToStop();
    int result = kResultSuccess;
    if (silence) {
        worker.AddError("Przekroczono limit czasu oczekiwania (" +
                        std::to_string(std::llround(static_cast<double>(silent_ms) / 1000.0)) +
                        std::string("s) na odpowiedź od aplikacji zewnętrznej"_w));
        result = kResultError;
    }
    if (finished_) {
        if (final_code_ == 0)
            result = kResultSuccess;
        else if (final_code_ == 1)
            result = kResultWarning;
        else if (final_code_ == 2)
            result = kResultError;
    }
    if (!worker.IsTerminating() && !Trim(konf_.EVENT2).empty()) {
        try {
            WyslijZdarzenia(konf_.EVENT2);
        } catch (const std::exception&) {
            LogSwallowed("TdmEksport events");
        }
    }
    Debug("after while");
    if (worker.IsTerminating()) {
        result = worker.StopResult();
        if (result == kResultTimeLimit) AskToStop();
    }
    // The program ends by itself once it has its answer or its stop; it is not waited for.
    worker.SetChildProcessGroup(0);
    child->Detach();
    return result;
}

void RegisterDataModuleEksport() {
    RegisterTaskModule(kTypEksport, [](const TModuleArgs& args) { return std::make_unique<TdmEksport>(args); });
}

}  // namespace orvix
