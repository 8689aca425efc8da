#include "ai/mailbox/AIMbxCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Hex.h"

namespace orvix {

namespace {

// The folder part of a prefix ("dir/sub/" or "dir/sub/prefix").
std::string FolderOf(const std::string& prefix) {
    const auto slash = prefix.find_last_of('/');
    return slash == std::string::npos ? std::string() : prefix.substr(0, slash);
}

// Creates the folder path with owner-only rights: the cache holds other people's mail headers.
bool ForceFolders(const std::string& folder) {
    if (folder.empty()) return true;
    std::string path;
    std::size_t start = 0;
    while (start <= folder.size()) {
        const auto slash = folder.find('/', start);
        const auto end = slash == std::string::npos ? folder.size() : slash;
        path = folder.substr(0, end);
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadCacheFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    const bool read = ReadAll(fd, out);
    ::close(fd);
    return read;
}

// Replaces the file's content; the file is private to the service's user.
bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    // Only a regular file: a fifo would hold the write up, and a device's mode is not ours to change.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    ::fchmod(fd, 0600);
    if (!WriteAll(fd, bytes)) {
        ::close(fd);
        return false;
    }
    return ::close(fd) == 0;
}

// "KEY=value" lines; a value that is not a number counts as `fallback`.
void LoadKeyList(const std::string& path, int64_t fallback, std::map<std::string, int64_t>& list) {
    std::string text;
    if (!ReadCacheFile(path, text)) return;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        int64_t value = 0;
        if (!TryStrToInt64(Trim(line.substr(eq + 1)), value)) value = fallback;
        list[AnsiUpperCase(line.substr(0, eq))] = value;
    }
}

std::string KeyListText(const std::map<std::string, int64_t>& list, bool read_only) {
    std::string text;
    for (const auto& [key, value] : list) {
        if (read_only && (value & kMbxStatusRead) == 0) continue;
        text += key + "=" + std::to_string(value) + "\r\n";
    }
    return text;
}

}  // namespace

std::string AIMbxMailboxKey(std::string_view mailbox) { return AnsiLowerCase(Trim(mailbox)); }

std::string AIMbxSafeMailboxName(std::string_view mailbox) {
    std::string name = AIMbxMailboxKey(mailbox);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr) c = '_';
    return name.empty() ? "_" : name;
}

std::string AIMbxUidlKey(std::string_view uidl) { return BinToHex(uidl); }

TAIMbxCache::TAIMbxCache(std::string directory, int operator_id, bool case_sensitive_addresses)
    : directory_(std::move(directory)),
      operator_id_(operator_id),
      case_sensitive_addresses_(case_sensitive_addresses) {}

std::string TAIMbxCache::StatusFileName(std::string_view mailbox) const {
    return directory_ + std::to_string(operator_id_) + "_ai_" + AIMbxSafeMailboxName(mailbox) + ".uidl";
}

std::string TAIMbxCache::SizeFileName(std::string_view mailbox) const {
    return directory_ + std::to_string(operator_id_) + "_ai_" + AIMbxSafeMailboxName(mailbox) + ".size";
}

std::string TAIMbxCache::HeaderFileName(std::string_view mailbox, std::string_view uidl) const {
    return directory_ + "ai_" + AIMbxSafeMailboxName(mailbox) + "_" + AIMbxUidlKey(uidl) + ".header";
}

TAIMbxCache::KeyList& TAIMbxCache::StatusList(const std::string& key, std::string_view mailbox) {
    auto it = status_lists_.find(key);
    if (it != status_lists_.end()) return it->second;
    KeyList& list = status_lists_[key];
    file_names_.emplace(key, std::string(mailbox));
    if (!directory_.empty()) LoadKeyList(StatusFileName(mailbox), kMbxStatusRead, list);
    return list;
}

TAIMbxCache::KeyList& TAIMbxCache::SizeList(const std::string& key, std::string_view mailbox) {
    auto it = size_lists_.find(key);
    if (it != size_lists_.end()) return it->second;
    KeyList& list = size_lists_[key];
    file_names_.emplace(key, std::string(mailbox));
    if (!directory_.empty()) LoadKeyList(SizeFileName(mailbox), 0, list);
    return list;
}

bool TAIMbxCache::GetStatus(std::string_view mailbox, std::string_view uidl, int& bits) {
    std::lock_guard guard(lock_);
    const KeyList& list = StatusList(AIMbxMailboxKey(mailbox), mailbox);
    const auto it = list.find(AIMbxUidlKey(uidl));
    bits = it == list.end() ? 0 : static_cast<int>(it->second);
    return it != list.end();
}

void TAIMbxCache::SetStatus(std::string_view mailbox, std::string_view uidl, int bits) {
    std::lock_guard guard(lock_);
    const std::string key = AIMbxMailboxKey(mailbox);
    KeyList& list = StatusList(key, mailbox);
    auto [it, added] = list.emplace(AIMbxUidlKey(uidl), bits);
    const bool was_read = !added && (it->second & kMbxStatusRead) != 0;
    if (!added) it->second |= bits;
    // Only read entries are written, so only a newly read one changes the file.
    if (!was_read && (it->second & kMbxStatusRead) != 0) dirty_status_.insert(key);
}

int64_t TAIMbxCache::GetSize(std::string_view mailbox, std::string_view uidl) {
    std::lock_guard guard(lock_);
    const KeyList& list = SizeList(AIMbxMailboxKey(mailbox), mailbox);
    const auto it = list.find(AIMbxUidlKey(uidl));
    return it == list.end() ? 0 : it->second;
}

void TAIMbxCache::PutSize(std::string_view mailbox, std::string_view uidl, int64_t size) {
    if (size <= 0) return;
    std::lock_guard guard(lock_);
    const std::string key = AIMbxMailboxKey(mailbox);
    if (SizeList(key, mailbox).emplace(AIMbxUidlKey(uidl), size).second) dirty_size_.insert(key);
}

bool TAIMbxCache::GetHeader(std::string_view mailbox, std::string_view uidl, std::string& header) const {
    header.clear();
    if (directory_.empty()) return false;
    if (!ReadCacheFile(HeaderFileName(mailbox, uidl), header)) {
        header.clear();
        return false;
    }
    return !header.empty();
}

void TAIMbxCache::PutHeader(std::string_view mailbox, std::string_view uidl, std::string_view header) const {
    // A header that cannot be stored is fetched again next time: not worth failing a listing.
    if (directory_.empty() || header.empty()) return;
    if (!ForceFolders(FolderOf(directory_))) return;
    const std::string path = HeaderFileName(mailbox, uidl);
    if (!WriteWholeFile(path, header)) ::unlink(path.c_str());
}

void TAIMbxCache::Prune(std::string_view mailbox, const std::vector<std::string>& server_uidls) {
    std::lock_guard guard(lock_);
    const std::string key = AIMbxMailboxKey(mailbox);
    if (!pruned_.insert(key).second) return;
    std::set<std::string> on_server;
    for (const auto& uidl : server_uidls) on_server.insert(AIMbxUidlKey(uidl));
    const auto prune = [&](KeyList& list, std::set<std::string>& dirty) {
        for (auto it = list.begin(); it != list.end();) {
            if (on_server.count(it->first) != 0) {
                ++it;
                continue;
            }
            it = list.erase(it);
            dirty.insert(key);
        }
    };
    prune(StatusList(key, mailbox), dirty_status_);
    prune(SizeList(key, mailbox), dirty_size_);
    if (directory_.empty()) return;
    const std::string folder = FolderOf(directory_);
    const std::string file_prefix = directory_.substr(folder.empty() ? 0 : folder.size() + 1);
    const std::string begin = file_prefix + "ai_" + AIMbxSafeMailboxName(mailbox) + "_";
    static constexpr std::string_view kEnd = ".header";
    std::error_code ec;
    std::vector<std::string> doomed;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file_name = it->path().filename().string();
        const std::string_view name(file_name);
        if (name.size() < begin.size() + kEnd.size() || name.substr(0, begin.size()) != begin ||
            name.substr(name.size() - kEnd.size()) != kEnd)
            continue;
        const std::string uidl_key = AnsiUpperCase(name.substr(begin.size(), name.size() - begin.size() - kEnd.size()));
        if (on_server.count(uidl_key) == 0) doomed.emplace_back(name);
    }
    for (const auto& name : doomed) ::unlink(((folder.empty() ? std::string() : folder + "/") + name).c_str());
}

std::string TAIMbxCache::SenderKey(std::string_view address) const {
    return case_sensitive_addresses_ ? Trim(address) : AnsiLowerCase(Trim(address));
}

bool TAIMbxCache::GetSender(std::string_view address, TAIMbxSenderInfo& info) {
    std::lock_guard guard(lock_);
    const auto it = senders_.find(SenderKey(address));
    if (it == senders_.end()) return false;
    info = it->second;
    return true;
}

void TAIMbxCache::PutSender(std::string_view address, const TAIMbxSenderInfo& info) {
    const std::string key = SenderKey(address);
    if (key.empty()) return;
    std::lock_guard guard(lock_);
    senders_[key] = info;
}

void TAIMbxCache::Flush() {
    std::lock_guard guard(lock_);
    if (directory_.empty()) return;
    const auto write = [&](const std::set<std::string>& dirty, const std::map<std::string, KeyList>& lists,
                           bool status) {
        for (const auto& key : dirty) {
            const auto list = lists.find(key);
            if (list == lists.end()) continue;
            const std::string& mailbox = file_names_.at(key);
            const std::string path = status ? StatusFileName(mailbox) : SizeFileName(mailbox);
            if (!ForceFolders(FolderOf(directory_)) || !WriteWholeFile(path, KeyListText(list->second, status)))
                throw Exception(std::string("Nie udało się zapisać pliku \""_w) + path + "\": " + std::strerror(errno));
        }
    };
    write(dirty_status_, status_lists_, true);
    write(dirty_size_, size_lists_, false);
    dirty_status_.clear();
    dirty_size_.clear();
}

}  // namespace orvix
