// System helpers of the service: ending other programs by name, single registry values (the
// scripts' RegRead*/RegWrite* wrap these) and the computer's name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"

namespace orvix {

// Ends the process that owns an outside program's window. Windows do not exist here: the
// caller knows the program's process (it started it, or read the peer of its message socket).
// The close request is SIGTERM; a process still there after 100 ms gets SIGKILL. Processes of
// other users and the service itself are left alone.
void KillProcess(pid_t pid);

// Ends (SIGKILL) every process of this user whose executable has the name, letter case
// ignored, except the service itself; answers how many were ended.
int KillProcessByName(std::string_view exe_name);

// Reads answer the default for a missing key or value, a value of another type, or any error;
// they never create keys. Writes create the key; a failed one raises nothing and is logged as an error.
bool RegReadBool(std::string_view key, std::string_view name, bool def, uint32_t root = HKEY_CURRENT_USER);
int32_t RegReadInt(std::string_view key, std::string_view name, int32_t def, uint32_t root = HKEY_CURRENT_USER);
AnsiString RegReadStr(std::string_view key, std::string_view name, std::string_view def,
                      uint32_t root = HKEY_CURRENT_USER);
double RegReadFloat(std::string_view key, std::string_view name, double def, uint32_t root = HKEY_CURRENT_USER);
void RegWriteBool(std::string_view key, std::string_view name, bool value, uint32_t root = HKEY_CURRENT_USER);
void RegWriteInt(std::string_view key, std::string_view name, int32_t value, uint32_t root = HKEY_CURRENT_USER);
void RegWriteStr(std::string_view key, std::string_view name, std::string_view value,
                 uint32_t root = HKEY_CURRENT_USER);
void RegWriteFloat(std::string_view key, std::string_view name, double value, uint32_t root = HKEY_CURRENT_USER);

// The computer's name as the system gives it (read into 128 characters, cut at the first NUL):
// the short host name in upper case, as a NetBIOS name is written.
AnsiString GetComputerNameStr();
// The same name: the computer name when no setting names another.
AnsiString HostComputerName();

// No one can answer a message box in the service: the text (with its caption) goes to the
// event log as an error.
void ShowErrorBox(std::string_view text, std::string_view caption);
// A line of the helpers in the event log, under the service's name.
void ReportToEventLog(std::string_view text, EventType type);
// The service's name (Worker.ini NAME) for those lines; "Orvix" until set.
void SetServiceNameSetting(std::string_view name);

}  // namespace orvix
