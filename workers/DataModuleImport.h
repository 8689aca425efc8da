// TdmImport: the task module of type 3 ("Import"). It finds the import program of a KONFIMPORT
// row by its window (or starts it), hands it the configuration and the worker's window, and
// follows the import through the program's messages until the end, an error, the watchdog or a
// stop. The program's window and the worker's are named sockets in a private folder of DIR;
// only the program found or started is heard on the worker's window.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages/ProgramChannel.h"
#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"

namespace orvix {

// One import program: its type code and its executable's file name in DIR.
struct TIWInfo {
    int code;
    const char* file_name;
    const char* second_name;  // not used by the service
};
// The program of a TYPPROGRAMU; nullptr outside the table.
const TIWInfo* ImportProgram(int program_type);

struct TKonfImport {
    int IDKONFIMPORT = 0;
    int TYPPROGRAMU = -1;
    int IDODDZIALU = -1;
    bool AKTYWNY = false;
    AnsiString SERWER;
};

// The window messages of the dialogue.
enum ImportMessage : uint32_t {
    kWmIni = WM_USER + 2,
    kWmStart = WM_USER + 3,
    kWmStopImport = WM_USER + 4,
    kWmEndTaken = WM_USER + 5,
    kWmCloseImport = WM_USER + 6,
    kWmMemo = WM_USER + 10,
    kWmOdrzut = WM_USER + 11,
    kWmPowrot = WM_USER + 101,
    kWmPb = WM_USER + 102,
    kWmNastEtap = WM_USER + 103,
    kWmTrwaInny = WM_USER + 104,
    kWmUstawCaption = WM_USER + 105,
    kWmBladP = WM_USER + 106,
    kWmClose = 0x0010,
};
inline constexpr int64_t kGWszystko = 550;

class TdmImport : public TdmBase {
public:
    static constexpr uint64_t kWatchdogMs = 1800000;
    static constexpr uint64_t kStopWaitMs = 10000;
    // Waits in real time (the others follow the task's clock). Tests shorten them.
    struct Timing {
        int find_tries = 10;
        int find_pause_ms = 300;
        int kill_recheck_ms = 3000;
        int close_timeout_ms = 100;
        int send_timeout_ms = 30000;  // a sent message's answer
    };
    static void SetTiming(const Timing& timing);

    explicit TdmImport(const TModuleArgs& args);
    ~TdmImport() override;
    void AfterWork() override;
    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;
    int HeldLockId() const override { return lock_id_.load(); }
    void ZamknijProgramZewnetrzny(const AnsiString& caller) override;

    // Closes the program's window, ends its process when it does not close, and any other
    // process of this user running the same program; warnings go to warn.
    void KillImportProcesses(const AnsiString& reason, const std::function<void(const AnsiString&)>& warn);

protected:
    AnsiString DebugFileName() const override;

private:
    bool WydajKonfImport();
    int Import();
    bool Attach(const TIWInfo& program, int& result);
    // The program's window: a connection to it, the process behind it checked. -1: none.
    int FindWindow(pid_t& pid);
    // A sent message: its answer, or -1 when none came in time.
    int64_t Send(uint32_t message, int64_t wparam, int64_t lparam);
    void Post(uint32_t message);
    void AcceptPeers();
    void ReadPeers();
    void ProcessMessage(const ProgramFrame& frame);
    void UsunBlokade2();
    void CloseChannels();
    std::string ProgramPath();

    TKonfImport konf_;
    std::string program_file_;  // file name in DIR, UTF-8
    std::string program_path_;  // DIR + file name
    std::mutex state_mutex_;    // the program's pid: the scheduler's kill path reads it too
    pid_t program_pid_ = 0;
    pid_t started_pid_ = 0;
    int program_fd_ = -1;  // our connection to the program's window
    int worker_fd_ = -1;   // the worker's window, listening
    std::vector<int> peers_;
    std::atomic<int> lock_id_{-1};
    uint64_t watchdog_ = 0;
    bool finished_ = false;
    bool import_error_ = false;
    bool another_import_ = false;
    AnsiString warnings_;  // the run's warnings until the end of the import
};

void RegisterDataModuleImport();

}  // namespace orvix
