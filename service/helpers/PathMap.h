// Windows paths stored in the CRM ("C:\Orvix\Zalaczniki\a.pdf", "\\serwer\udzial\x.txt") and
// the folders of this machine they stand for. Worker.ini section PATHMAP lists the prefixes:
//   [PATHMAP]
//   C:\Orvix=/srv/orvix
//   \\serwer\udzial=/mnt/udzial
// Every helper that touches a file passes its path through here; "\" and "/" both separate.
#pragma once

#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Win1250.h"

namespace orvix {

class PathMap {
public:
    // A Windows prefix (drive or UNC share, with or without folders) and an absolute folder
    // here, both Windows-1250 as Worker.ini gives them; false (and nothing added) when either is
    // not of that form.
    bool Add(std::string_view windows_prefix, std::string_view local_folder_ansi);
    // Replaces all entries; answers the entries that were refused.
    std::vector<std::pair<std::string, std::string>> Assign(
        const std::vector<std::pair<std::string, std::string>>& entries);
    void Clear();

    // The path on this machine (UTF-8) of a Windows-1250 path. A drive or UNC path is mapped
    // by its longest matching prefix (letter case ignored); each name below the prefix is the
    // file or folder of that name there whatever its letter case, as on Windows (the name as
    // given where none or several differ from it only in case). One that no prefix covers, or
    // whose ".." climbs above its drive or share, has none. Other paths keep their text with
    // "\" read as "/".
    std::optional<std::filesystem::path> ToLocal(std::string_view path) const;
    // For a mapped drive or UNC path: the folder its matching prefix stands for (what the
    // drive or share is to the path).
    std::optional<std::filesystem::path> LocalRoot(std::string_view path) const;

    static PathMap& Default();

private:
    struct Entry {
        std::vector<std::string> key;  // root and folders, upper-cased
        std::filesystem::path folder;
    };
    struct Resolved {
        std::filesystem::path path;
        std::filesystem::path root;
    };
    std::optional<Resolved> Resolve(std::string_view path) const;

    mutable std::shared_mutex mutex_;
    std::vector<Entry> entries_;
};

// True for "X:..." and "\\server\share..." (either delimiter).
bool IsWindowsAbsolutePath(std::string_view path);

// The process-wide map's answer; an empty path when there is none, so that file operations on
// it fail instead of touching a file relative to the current folder.
std::filesystem::path LocalPath(std::string_view path);
// A name from this machine (UTF-8) as the service's text.
AnsiString AnsiPath(const std::filesystem::path& path);

}  // namespace orvix
