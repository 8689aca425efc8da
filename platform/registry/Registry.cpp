#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileDescriptor.h"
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

std::string Fold(std::string_view s) { return AsciiUpperCase(s); }

// A key name's TAB or line break would end the field of its line: two names would come to mean one key.
bool KeyNameFits(std::string_view key) { return key.find_first_of("\t\n\r") == std::string_view::npos; }

constexpr char kBadKeyName[] = "a key name cannot hold a tab or a line break";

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
        else
            part.push_back(c);
    }
    flush();
    return out;
}

std::vector<Entry> Parse(const std::string& text) {
    std::vector<Entry> entries;
    std::istringstream in(text);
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

bool ReadAll(int fd, const std::filesystem::path& file, std::string& text, std::string& error) {
    if (orvix::ReadAll(fd, text)) return true;
    error = SystemError("cannot read", file, errno);
    return false;
}

std::string NotRegular(const std::filesystem::path& file, mode_t mode) {
    return "cannot use " + file.string() + ": it is " + FileKindOf(mode) + ", not a regular file";
}

// Opens the store for reading: -1 with errno ENOENT when there is none, -1 with the reason in `error`
// when something else stands there. Never blocks: a fifo or a device under the name is named, not
// opened for good. A symbolic link is refused as for writing, where following it would let whoever
// may write the folder have a root run replace the file it points to.
int OpenStore(const std::filesystem::path& file, std::string& error) {
    struct stat named {};
    if (::lstat(file.c_str(), &named) != 0) {
        if (errno != ENOENT) error = SystemError("cannot open", file, errno);
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        error = NotRegular(file, named.st_mode);
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) error = SystemError("cannot open", file, errno);
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // Replaced by something else between the two looks.
        error = NotRegular(file, opened.st_mode);
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A missing store holds nothing; one that exists and cannot be read is an error, never taken as empty.
bool Load(const std::filesystem::path& file, std::vector<Entry>& entries, std::string& error) {
    entries.clear();
    const int fd = OpenStore(file, error);
    if (fd < 0) return error.empty();
    std::string text;
    const bool read = ReadAll(fd, file, text, error);
    ::close(fd);
    if (read) entries = Parse(text);
    return read;
}

// A store made here belongs to the owner and group of its folder (the service's account), whoever
// makes it: an administrator's run as root under umask 077 must not leave a store the service can no
// longer write. The owner can always read and write it; one who cannot give it to the folder's owner
// lets that owner in through the folder's group.
int CreateStore(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    struct stat made {
    }, folder{};
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (fd < 0 || ::fstat(fd, &made) != 0) return fd;
    // The umask as the creation applied it (asking for it would change it for every thread).
    mode_t mode = (made.st_mode & 0777) | 0600;
    if (::stat(parent.c_str(), &folder) == 0 && (made.st_uid != folder.st_uid || made.st_gid != folder.st_gid) &&
        ::fchown(fd, folder.st_uid, folder.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) == 0 &&
        made.st_uid != folder.st_uid)
        mode |= 0060;
    if (::fchmod(fd, mode) != 0) {
        // The store is made all the same; it keeps the mode the umask gave, as any file would.
    }
    return fd;
}

// The whole new text replaces the store at once (AtomicFile): a crash or a full disk leaves the old
// store or the new one, never half of one.
bool Save(const std::filesystem::path& file, const std::vector<Entry>& entries, std::string& error) {
    std::string text;
    for (const auto& e : entries)
        text += e.key + '\t' + BinToHex(e.name) + '\t' + std::to_string(e.type) + '\t' + BinToHex(e.data) + '\n';
    return ReplaceFile(file, text, &error);
}

// Serialises read-modify-write cycles between processes sharing the store. The store itself is
// locked: whoever may read it may lock it, so no lock file of another account (an administrator's
// run as root) can keep the store's owner from writing. The store is replaced on each write, so
// the lock is taken again when the name has come to hold a newer file in the meantime; what it
// holds is read through the locked descriptor.
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& file) : file_(file) {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        for (;;) {
            fd_ = OpenStore(file, error_);
            if (!error_.empty()) return;
            // A first write makes the store, empty, to have something to lock.
            if (fd_ < 0 && errno == ENOENT) fd_ = CreateStore(file);
            if (fd_ < 0 && (errno == EEXIST || errno == ENOENT)) continue;  // another writer came between
            if (fd_ < 0) {
                error_ = SystemError("cannot create", file, errno);
                return;
            }
            LockFile(fd_, true);
            struct stat locked {
            }, named{};
            if (::fstat(fd_, &locked) == 0 && ::stat(file.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
                locked.st_ino == named.st_ino)
                return;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    const std::string& Error() const { return error_; }

    // The store's values; false, with the reason, when there is no lock or the store cannot be read.
    bool Load(std::vector<Entry>& entries, std::string& error) const {
        if (fd_ < 0) {
            error = error_;
            return false;
        }
        std::string text;
        if (!ReadAll(fd_, file_, text, error)) return false;
        entries = Parse(text);
        return true;
    }

private:
    std::filesystem::path file_;
    int fd_ = -1;
    std::string error_;
};

bool SameKey(const std::string& a, const std::string& b) { return Fold(a) == Fold(b); }

bool UnderKey(const std::string& key, const std::string& parent) {
    std::string k = Fold(key), p = Fold(parent);
    return k == p || (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '\\');
}

// One read-modify-write cycle of the store: `change` edits the values and answers whether anything
// changed.
bool Change(std::mutex& mutex, const std::filesystem::path& file, std::string_view key, std::string* error,
            const std::function<bool(std::vector<Entry>&)>& change) {
    std::lock_guard lock(mutex);
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    if (!KeyNameFits(key)) {
        why = kBadKeyName;
        return false;
    }
    StoreLock store_lock(file);
    std::vector<Entry> entries;
    if (!store_lock.Load(entries, why)) return false;
    return change(entries) && Save(file, entries, why);
}

}  // namespace

std::optional<RegValue> RegistryStore::Read(uint32_t root, std::string_view key, std::string_view name) const {
    std::lock_guard lock(mutex_);
    if (!KeyNameFits(key)) return std::nullopt;
    std::string path = KeyPath(root, key);
    std::vector<Entry> entries;
    std::string error;
    Load(file_, entries, error);  // an unreadable store answers as an empty one: reads give the default
    for (const auto& e : entries) {
        if (e.type != 0 && SameKey(e.key, path) && Fold(e.name) == Fold(name))
            return RegValue{static_cast<RegType>(e.type), e.data};
    }
    return std::nullopt;
}

bool RegistryStore::KeyExists(uint32_t root, std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!KeyNameFits(key)) return false;
    std::string path = KeyPath(root, key);
    std::vector<Entry> entries;
    std::string error;
    Load(file_, entries, error);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return UnderKey(e.key, path); });
}

bool RegistryStore::Write(uint32_t root, std::string_view key, std::string_view name, const RegValue& value,
                          std::string* error) {
    const std::string path = KeyPath(root, key);
    return Change(mutex_, file_, key, error, [&](std::vector<Entry>& entries) {
        // The key's placeholder line goes once it holds a value.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) {
                                         return SameKey(e.key, path) && (e.type == 0 || Fold(e.name) == Fold(name));
                                     }),
                      entries.end());
        entries.push_back(Entry{path, std::string(name), static_cast<int>(value.type), value.data});
        return true;
    });
}

bool RegistryStore::DeleteValue(uint32_t root, std::string_view key, std::string_view name) {
    const std::string path = KeyPath(root, key);
    return Change(mutex_, file_, key, nullptr, [&](std::vector<Entry>& entries) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.type != 0 && SameKey(e.key, path) && Fold(e.name) == Fold(name);
        });
        if (it == entries.end()) return false;
        entries.erase(it);
        // The key stays, now possibly empty.
        if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return SameKey(e.key, path); }))
            entries.push_back(Entry{path, "", 0, ""});
        return true;
    });
}

bool RegistryStore::DeleteKey(uint32_t root, std::string_view key) {
    const std::string path = KeyPath(root, key);
    return Change(mutex_, file_, key, nullptr, [&](std::vector<Entry>& entries) {
        auto before = entries.size();
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return UnderKey(e.key, path); }),
            entries.end());
        return entries.size() != before;
    });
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
