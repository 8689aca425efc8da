// A folder the process keeps files of its own in, inside a working folder that others may share:
// trusted only when it is a real folder (no link followed), of the process's own account and
// writable by no one else, so that nobody else can plant, swap or link a file there. Every name is
// taken relative to the folder opened once, so a link put in its place afterwards changes nothing;
// only regular files of the process's own account are read; a file is written whole (a temporary
// file and a rename inside the folder).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FileDescriptor.h"

namespace orvix {

class OwnFolder {
public:
    // Opens `path`, making it (mode 0700) when it is missing and `create` is set. False with the
    // reason in *error when it is missing, a link, no folder, another account's or writable by
    // others (group or anyone).
    bool Open(const std::filesystem::path& path, bool create, std::string* error = nullptr);
    bool IsOpen() const { return fd_.Valid(); }
    const std::filesystem::path& Path() const { return path_; }

    // The names of the regular files of this account in the folder; the names of the other
    // entries (links, folders, other accounts' files) go to *others when it is given.
    std::vector<std::string> Files(std::vector<std::string>* others = nullptr) const;
    // The content of one of those, at most `limit` bytes; false when `name` is no regular file of
    // this account (a link is not followed) or is longer.
    bool Read(const std::string& name, std::string& text, std::size_t limit = 64 * 1024) const;
    // `bytes` as the whole new content of `name` (a link there is replaced, never written through).
    // False with the reason in *error.
    bool Replace(const std::string& name, std::string_view bytes, std::string* error = nullptr,
                 mode_t mode = 0600) const;
    // Removes `name` (a file of any kind, never what a link names).
    bool Remove(const std::string& name) const;
    // Moves `name`, whatever it is (a link itself, never what it names), into `subfolder` of this
    // folder, made 0700 when missing and used only under the same rules as this one. What lies there
    // under that name stays: the newcomer gets ".1", ".2" ... The path it went to in *moved; false
    // with the reason in *error.
    bool MoveToSubfolder(const std::string& name, const std::string& subfolder, std::string* moved,
                         std::string* error = nullptr) const;

private:
    FileDescriptor fd_;
    std::filesystem::path path_;
};

}  // namespace orvix
