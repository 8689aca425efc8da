#include "service/helpers/PathMap.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "platform/rtl/Ascii.h"

namespace orvix {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return IsAsciiLetter(c); }

std::vector<std::string> SplitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (IsSeparator(c)) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Root ("C:" or "//SERVER/SHARE") and the folders below it with "." and ".." resolved; none
// when the text is not a Windows absolute path or ".." climbs above the root.
std::optional<std::vector<std::string>> SplitWindowsPath(std::string_view path) {
    std::string root;
    std::vector<std::string> names;
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        root = std::string(path.substr(0, 2));
        names = SplitComponents(path.substr(2));
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        names = SplitComponents(path.substr(2));
        if (names.size() < 2) return std::nullopt;
        for (int i = 0; i < 2; ++i)
            if (names[i] == "." || names[i] == "..") return std::nullopt;
        root = "//" + names[0] + "/" + names[1];
        names.erase(names.begin(), names.begin() + 2);
    } else {
        return std::nullopt;
    }
    std::vector<std::string> parts{root};
    for (auto& name : names) {
        if (name == ".") continue;
        if (name == "..") {
            if (parts.size() == 1) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(std::move(name));
    }
    return parts;
}

// A name in a folder here as it exists whatever its letter case, since Windows names ignore case:
// the name itself when it exists, else the one entry whose name differs from it only in case, else
// the name itself (a file about to be made, or several entries that differ only in case).
std::filesystem::path ExistingName(const std::filesystem::path& folder, const std::string& name_ansi) {
    namespace fs = std::filesystem;
    const fs::path exact(Win1250ToUtf8(name_ansi));
    std::error_code ec;
    if (fs::symlink_status(folder / exact, ec).type() != fs::file_type::not_found) return exact;
    const std::string wanted = AnsiUpperCase(name_ansi);
    std::optional<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path candidate = it->path().filename();
        if (AnsiUpperCase(Utf8ToWin1250(candidate.string())) != wanted) continue;
        if (found) return exact;
        found = candidate;
    }
    return found.value_or(exact);
}

std::vector<std::string> Upper(std::vector<std::string> parts) {
    for (auto& p : parts) p = AnsiUpperCase(p);
    return parts;
}

}  // namespace

bool IsWindowsAbsolutePath(std::string_view path) {
    return (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') ||
           (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

bool PathMap::Add(std::string_view windows_prefix, std::string_view local_folder_ansi) {
    auto key = SplitWindowsPath(windows_prefix);
    if (!key || local_folder_ansi.empty() || local_folder_ansi[0] != '/') return false;
    Entry entry{Upper(std::move(*key)), std::filesystem::path(Win1250ToUtf8(local_folder_ansi)).lexically_normal()};
    std::unique_lock lock(mutex_);
    entries_.push_back(std::move(entry));
    return true;
}

std::vector<std::pair<std::string, std::string>> PathMap::Assign(
    const std::vector<std::pair<std::string, std::string>>& entries) {
    PathMap fresh;
    std::vector<std::pair<std::string, std::string>> refused;
    for (const auto& [prefix, folder] : entries)
        if (!fresh.Add(prefix, folder)) refused.emplace_back(prefix, folder);
    std::unique_lock lock(mutex_);
    entries_ = std::move(fresh.entries_);
    return refused;
}

void PathMap::Clear() {
    std::unique_lock lock(mutex_);
    entries_.clear();
}

std::optional<std::filesystem::path> PathMap::ToLocal(std::string_view path) const {
    if (!IsWindowsAbsolutePath(path)) {
        std::string text(path);
        std::replace(text.begin(), text.end(), '\\', '/');
        return std::filesystem::path(Win1250ToUtf8(text));
    }
    auto resolved = Resolve(path);
    if (!resolved) return std::nullopt;
    return resolved->path;
}

std::optional<std::filesystem::path> PathMap::LocalRoot(std::string_view path) const {
    if (!IsWindowsAbsolutePath(path)) return std::nullopt;
    auto resolved = Resolve(path);
    if (!resolved) return std::nullopt;
    return resolved->root;
}

std::optional<PathMap::Resolved> PathMap::Resolve(std::string_view path) const {
    auto parts = SplitWindowsPath(path);
    if (!parts) return std::nullopt;
    const auto upper = Upper(*parts);
    std::shared_lock lock(mutex_);
    const Entry* best = nullptr;
    for (const auto& entry : entries_) {
        if (entry.key.size() > upper.size() || (best && best->key.size() >= entry.key.size())) continue;
        if (std::equal(entry.key.begin(), entry.key.end(), upper.begin())) best = &entry;
    }
    if (!best) return std::nullopt;
    std::filesystem::path local = best->folder;
    for (size_t i = best->key.size(); i < parts->size(); ++i) local /= ExistingName(local, (*parts)[i]);
    // A path naming a folder keeps its trailing delimiter.
    if (IsSeparator(path.back()) && parts->size() > best->key.size()) local /= "";
    return Resolved{local, best->folder};
}

PathMap& PathMap::Default() {
    static PathMap map;
    return map;
}

std::filesystem::path LocalPath(std::string_view path) {
    return PathMap::Default().ToLocal(path).value_or(std::filesystem::path());
}

AnsiString AnsiPath(const std::filesystem::path& path) { return Utf8ToWin1250(path.string()); }

}  // namespace orvix
