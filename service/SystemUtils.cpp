/*
 * Ends processes by name, reads and writes typed registry values and supplies the computer's name.
 * The registry readers share ReadTyped and the writers WriteTyped, which absorb the store's
 * exceptions, so callers see a default or nothing at all. The name setting is shared between
 * threads under g_name_mutex.
 */
#include "service/SystemUtils.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/process/ProcessList.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

int KillProcessByName(std::string_view exe_name) {
    int ended = 0;
    // The kill is tried only after the name matches, and only a successful one is counted.
    for (const auto& process : ListOwnProcesses())
        if (ExecutableNameMatches(process.exe_name, exe_name) && TerminateProcess(process.pid)) ++ended;
    return ended;
}

namespace {

// DWORDs and doubles are stored little-endian, as the Windows registry holds them.
std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

// A size of 0 accepts data of any length, as strings need. For numbers the length must match
// exactly, so a DWORD holding 3 bytes counts as missing and the caller's default applies.
std::optional<RegValue> ReadTyped(std::string_view key, std::string_view name, uint32_t root, RegType type,
                                  std::size_t size) {
    try {
        auto v = RegistryStore::Default().Read(root, key, name);
        if (!v || v->type != type || (size != 0 && v->data.size() != size)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void WriteTyped(std::string_view key, std::string_view name, uint32_t root, RegValue value) {
    try {
        RegistryStore::Default().Write(root, key, name, value);
    } catch (const std::exception&) {
        // A registry write failing is ignored, as the callers expect.
    }
}

}  // namespace

int32_t RegReadInt(std::string_view key, std::string_view name, int32_t def, uint32_t root) {
    auto v = ReadTyped(key, name, root, RegType::DWord, 4);
    if (!v) return def;
    int32_t out = 0;
    // ReadTyped has already made sure that there are 4 bytes to copy.
    std::memcpy(&out, v->data.data(), 4);
    return out;
}

// Any DWORD other than 0 reads as true.
bool RegReadBool(std::string_view key, std::string_view name, bool def, uint32_t root) {
    auto v = ReadTyped(key, name, root, RegType::DWord, 4);
    if (!v) return def;
    return RegReadInt(key, name, 0, root) != 0;
}

// A stored empty string is returned as it is; the default is only for a value that could not be
// read.
AnsiString RegReadStr(std::string_view key, std::string_view name, std::string_view def, uint32_t root) {
    auto v = ReadTyped(key, name, root, RegType::String, 0);
    return v ? v->data : AnsiString(def);
}

double RegReadFloat(std::string_view key, std::string_view name, double def, uint32_t root) {
    auto v = ReadTyped(key, name, root, RegType::Binary, 8);
    if (!v) return def;
    double out = 0;
    std::memcpy(&out, v->data.data(), 8);
    return out;
}

void RegWriteInt(std::string_view key, std::string_view name, int32_t value, uint32_t root) {
    WriteTyped(key, name, root, {RegType::DWord, Bytes(&value, 4)});
}

void RegWriteBool(std::string_view key, std::string_view name, bool value, uint32_t root) {
    RegWriteInt(key, name, value ? 1 : 0, root);
}

void RegWriteStr(std::string_view key, std::string_view name, std::string_view value, uint32_t root) {
    WriteTyped(key, name, root, {RegType::String, std::string(value)});
}

void RegWriteFloat(std::string_view key, std::string_view name, double value, uint32_t root) {
    WriteTyped(key, name, root, {RegType::Binary, Bytes(&value, 8)});
}

namespace {
std::mutex g_name_mutex;
AnsiString g_computer_name;
}  // namespace

AnsiString GetComputerNameStr() {
    {
        // The lock covers only the setting and is released before the system is asked for the host
        // name.
        std::lock_guard lock(g_name_mutex);
        if (!g_computer_name.empty()) return g_computer_name;
    }
    // Zero-filled and offered one byte short, so the name ends in a zero even when it is cut.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string host = buf;
    // "srv01.firma.local" becomes "SRV01"; without a dot, find gives npos and the whole name is
    // kept.
    host = host.substr(0, host.find('.'));
    return UpperCase(host);
}

// An empty name removes the setting, and GetComputerNameStr goes back to the host name.
void SetComputerNameSetting(std::string_view name) {
    std::lock_guard lock(g_name_mutex);
    g_computer_name = AnsiString(name);
}

}  // namespace orvix
