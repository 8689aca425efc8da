#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/text/Hex.h"

namespace orvix {

namespace {

// One line per value: key path, TAB, value name, TAB, type number, TAB, hexadecimal bytes.
// A key without values has a line with type 0. Key paths start with the root in hexadecimal.
struct Entry {
    std::string key;  // as written first
    std::string name;
    int type = 0;
    std::string data;
};

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// "Software\\Orvix\\" and "/Software/Orvix" name the same key.
std::string KeyPath(uint32_t root, std::string_view key) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", root);
    std::string out = buf;
    std::string part;
    auto flush = [&] {
        if (!part.empty()) out += "\\" + part;
        part.clear();
    };
    for (char c : key) {
        if (c == '\\' || c == '/')
            flush();
        else if (c != '\t' && c != '\n' && c != '\r')
            part.push_back(c);
    }
    flush();
    return out;
}

std::vector<Entry> Load(const std::filesystem::path& file) {
    std::vector<Entry> entries;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (int k = 0; k < 3; ++k) {
            std::size_t tab = line.find('\t', start);
            if (tab == std::string::npos) break;
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        if (f.size() != 3) continue;  // a damaged line is skipped, the rest stays readable
        Entry e;
        e.key = f[0];
        std::string name;
        if (!HexToBin(f[1], kHexUpperCaseRules, name) || !HexToBin(line.substr(start), kHexUpperCaseRules, e.data))
            continue;
        e.name = name;
        e.type = std::atoi(f[2].c_str());
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string SystemError(const std::string& what, const std::filesystem::path& path, int error_number) {
    return what + " " + path.string() + ": " + std::strerror(error_number);
}

// The whole new text reaches the disk under a temporary name in the same folder before it takes the
// store's name: a crash or a full disk leaves the old store or the new one, never half of one.
bool Save(const std::filesystem::path& file, const std::vector<Entry>& entries, std::string& error) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::string text;
    for (const auto& e : entries)
        text += e.key + '\t' + BinToHex(e.name) + '\t' + std::to_string(e.type) + '\t' + BinToHex(e.data) + '\n';
    std::filesystem::path tmp = file;
    tmp += ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = SystemError("cannot create", tmp, errno);
        return false;
    }
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    bool ok = left == 0;
    if (!ok) error = SystemError("cannot write", tmp, errno);
    if (ok && ::fsync(fd) != 0) {
        error = SystemError("cannot flush", tmp, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = SystemError("cannot close", tmp, errno);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        error = SystemError("cannot replace", file, errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The new name itself reaches the disk with its folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return true;
}

// Serialises read-modify-write cycles between processes sharing the file.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        std::filesystem::path lock = file;
        lock += ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            error_ = SystemError("cannot open", lock, errno);
        else
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

bool SameKey(const std::string& a, const std::string& b) { return Fold(a) == Fold(b); }

bool UnderKey(const std::string& key, const std::string& parent) {
    std::string k = Fold(key), p = Fold(parent);
    return k == p || (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '\\');
}

}  // namespace

std::optional<RegValue> RegistryStore::Read(uint32_t root, std::string_view key, std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::string path = KeyPath(root, key);
    for (const auto& e : Load(file_)) {
        if (e.type != 0 && SameKey(e.key, path) && Fold(e.name) == Fold(name))
            return RegValue{static_cast<RegType>(e.type), e.data};
    }
    return std::nullopt;
}

bool RegistryStore::KeyExists(uint32_t root, std::string_view key) const {
    std::lock_guard lock(mutex_);
    std::string path = KeyPath(root, key);
    auto entries = Load(file_);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return UnderKey(e.key, path); });
}

bool RegistryStore::Write(uint32_t root, std::string_view key, std::string_view name, const RegValue& value,
                          std::string* error) {
    std::lock_guard lock(mutex_);
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    FileLock file_lock(file_);
    if (!file_lock.Held()) {
        why = file_lock.Error();
        return false;
    }
    std::string path = KeyPath(root, key);
    auto entries = Load(file_);
    // The key's placeholder line goes once it holds a value.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) {
                                     return SameKey(e.key, path) && (e.type == 0 || Fold(e.name) == Fold(name));
                                 }),
                  entries.end());
    entries.push_back(Entry{path, std::string(name), static_cast<int>(value.type), value.data});
    return Save(file_, entries, why);
}

bool RegistryStore::CreateKey(uint32_t root, std::string_view key) {
    std::lock_guard lock(mutex_);
    FileLock file_lock(file_);
    if (!file_lock.Held()) return false;
    std::string path = KeyPath(root, key);
    auto entries = Load(file_);
    if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return SameKey(e.key, path); })) return true;
    entries.push_back(Entry{path, "", 0, ""});
    std::string ignored;
    return Save(file_, entries, ignored);
}

bool RegistryStore::DeleteValue(uint32_t root, std::string_view key, std::string_view name) {
    std::lock_guard lock(mutex_);
    FileLock file_lock(file_);
    if (!file_lock.Held()) return false;
    std::string path = KeyPath(root, key);
    auto entries = Load(file_);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.type != 0 && SameKey(e.key, path) && Fold(e.name) == Fold(name);
    });
    if (it == entries.end()) return false;
    entries.erase(it);
    // The key stays, now possibly empty.
    if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return SameKey(e.key, path); }))
        entries.push_back(Entry{path, "", 0, ""});
    std::string ignored;
    return Save(file_, entries, ignored);
}

bool RegistryStore::DeleteKey(uint32_t root, std::string_view key) {
    std::lock_guard lock(mutex_);
    FileLock file_lock(file_);
    if (!file_lock.Held()) return false;
    std::string path = KeyPath(root, key);
    auto entries = Load(file_);
    auto before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return UnderKey(e.key, path); }),
                  entries.end());
    if (entries.size() == before) return false;
    std::string ignored;
    return Save(file_, entries, ignored);
}

namespace {
std::mutex g_default_mutex;
std::filesystem::path g_default_path = "orvix-registry.txt";
}  // namespace

RegistryStore& RegistryStore::Default() {
    static RegistryStore* store = nullptr;
    std::lock_guard lock(g_default_mutex);
    if (!store || store->File() != g_default_path) {
        // Stores are kept for the life of the process: callers may hold a reference.
        static std::map<std::filesystem::path, std::unique_ptr<RegistryStore>> stores;
        auto& slot = stores[g_default_path];
        if (!slot) slot = std::make_unique<RegistryStore>(g_default_path);
        store = slot.get();
    }
    return *store;
}

void RegistryStore::SetDefaultPath(const std::filesystem::path& file) {
    std::lock_guard lock(g_default_mutex);
    g_default_path = file;
}

}  // namespace orvix
