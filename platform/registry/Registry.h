// The registry of the Windows service as a file-backed key store: keys under numeric roots,
// typed values, case-insensitive names. The file's path is a setting. Reads never create keys;
// writes create the key and replace the file whole (AtomicFile), keeping its owner and mode. A store
// that exists and cannot be read is never replaced: the write fails. Only a regular file is a store:
// a fifo, socket, device, folder or symbolic link at its path fails writes at once, naming it, and
// reads give nothing. A store a write makes belongs to its folder's owner and group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvix {

inline constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr uint32_t HKEY_USERS = 0x80000003u;

enum class RegType : uint8_t { String = 1, Binary = 3, DWord = 4 };

struct RegValue {
    RegType type = RegType::String;
    std::string data;  // the text, the bytes, or 4 little-endian bytes of a DWORD
};

class RegistryStore {
public:
    explicit RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& File() const { return file_; }
    // Missing store, key or value: nullopt. Never writes.
    std::optional<RegValue> Read(uint32_t root, std::string_view key, std::string_view name) const;
    bool KeyExists(uint32_t root, std::string_view key) const;
    // Creates the key when missing. False when the store cannot be read or written, or the key's
    // name holds a tab or a line break, with the reason in *error when given.
    bool Write(uint32_t root, std::string_view key, std::string_view name, const RegValue& value,
               std::string* error = nullptr);
    bool DeleteValue(uint32_t root, std::string_view key, std::string_view name);
    // The key, its values and its subkeys.
    bool DeleteKey(uint32_t root, std::string_view key);

    // The process-wide store the registry helpers use; its path is set from the configuration.
    static RegistryStore& Default();
    static void SetDefaultPath(const std::filesystem::path& file);

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

}  // namespace orvix
