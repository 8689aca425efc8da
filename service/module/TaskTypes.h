// The numbers the scheduler thread, the worker threads and the task modules share: the task
// types of ZWZADANIA.TYP, each served by one task module, and the scheduler thread's messages.
#pragma once

#include <cstdint>

#include "platform/messages/Messages.h"

namespace orvix {

// ZWZADANIA.TYP. A row may hold a number outside the list (a type no module serves); it is
// carried as it is and refused where a module is created.
enum TaskType : int {
    kTypAutoresponder = 1,
    kTypBackup = 2,
    kTypImport = 3,
    kTypUruchomienieProgramu = 4,
    kTypZapytanieSQL = 5,
    kTypEksport = 6,
    kTypSkryptPascal = 7,
    kTypMailer = 8,
    kTypNarzedziaUzytkownika = 9,
    kTypAplikacjaKonsoli = 10,
    kTypZalaczniki = 11,
};

// The scheduler thread's messages, with their wParam and lParam. Clients reach them through
// database events, the worker threads post them directly.
enum SchedulerMessage : uint32_t {
    kWmReload = WM_USER + 1,       // 1: write the loaded list to ZWLOG; -
    kWmStartTask = WM_USER + 2,    // task id; 1 when the start came from a database event
    kWmWorkerEnded = WM_USER + 3,  // task id and worker (PackTaskWorker); result code
    kWmWorkerError = WM_USER + 4,  // atom of the error text; task id and worker
    kWmPing = WM_USER + 5,         // a number for the debug lines; -
    kWmStopTask = WM_USER + 6,     // task id; 0 for a stop request, the grace in seconds at the time limit
};

// The range the scheduler thread takes from its queue: its own messages, and those the outside
// programs post to the windows of import and export workers. Others are dropped.
inline constexpr uint32_t kSchedulerMessageFirst = WM_USER + 1;
inline constexpr uint32_t kSchedulerMessageLast = WM_USER + 110;

}  // namespace orvix
