// System helpers of the service: ending other programs by name, single registry values (the
// scripts' RegRead*/RegWrite* wrap these) and the computer's name.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// Ends (SIGKILL) every process of this user whose executable has the name, letter case
// ignored, except the service itself; answers how many were ended.
int KillProcessByName(std::string_view exe_name);

// Reads answer the default for a missing key or value, a value of another type, or any error;
// they never create keys. Writes create the key and ignore errors.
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

// The computer name setting when one is set, else the upper-cased short host name.
AnsiString GetComputerNameStr();
void SetComputerNameSetting(std::string_view name);

}  // namespace orvix
