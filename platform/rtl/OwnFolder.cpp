/*
 * Holds one folder open as a descriptor and does all file work relative to it. Open examines what
 * it opened and stores the descriptor only when every check has passed; without it the other
 * methods return false or an empty list. Where a call needs a path instead of a descriptor,
 * Replace and MoveToSubfolder go through /proc/self/fd and put the folder's own path back into the
 * error text. After opening, path_ serves only for messages and for the path reported in *moved.
 */
#include "platform/rtl/OwnFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/AtomicFile.h"

namespace orvix {

namespace {

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

bool OwnRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

}  // namespace

bool OwnFolder::Open(const std::filesystem::path& path, bool create, std::string* error) {
    // Dropped first, so a failed Open leaves the object closed even if it held a folder before.
    fd_ = FileDescriptor();
    path_ = path;
    if (path.empty()) return Fail(error, "no folder");
    // O_NOFOLLOW concerns only the last part of the path. MoveToSubfolder relies on that, as
    // /proc/self/fd/N in front of the subfolder is itself a link.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means someone else made it since the first open; the second open and the checks
        // below decide whether it will do. Only the last level is made, so a missing parent is an
        // error.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(error, "cannot create " + path.string() + ": " + std::strerror(errno));
        fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        // Kept because lstat may overwrite errno before the message is built.
        const int failure = errno;
        // O_NOFOLLOW on a link fails with ELOOP, O_DIRECTORY on anything else with ENOTDIR.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return Fail(error, path.string() + " is a symbolic link, not a folder of the service's own");
        return Fail(error, "cannot open " + path.string() + ": " + std::strerror(failure));
    }
    // Owns the descriptor from here, so each return below closes it.
    FileDescriptor folder(fd);
    struct stat st {};
    // Asks the descriptor and not the path, so the checks concern the very folder that was opened.
    if (::fstat(fd, &st) != 0) return Fail(error, "cannot read " + path.string() + ": " + std::strerror(errno));
    if (st.st_uid != ::geteuid())
        return Fail(error, path.string() + " belongs to another account (uid " + std::to_string(st.st_uid) + ")");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Fail(error, path.string() + " may be written by other accounts");
    fd_ = std::move(folder);
    return true;
}

std::vector<std::string> OwnFolder::Files(std::vector<std::string>* others) const {
    std::vector<std::string> names;
    if (!IsOpen()) return names;
    // A new open and not a duplicate: duplicates share one read position, and a second listing
    // would start where the first ended.
    const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds, so here it must be closed by
    // hand.
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        // An entry that vanished since readdir gave its name fails fstatat and goes to neither
        // list.
        if (name == "." || name == ".." || ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (OwnRegularFile(st))
            names.push_back(name);
        else if (others != nullptr)
            others->push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool OwnFolder::Read(const std::string& name, std::string& text, std::size_t limit) const {
    text.clear();
    if (!IsOpen()) return false;
    // O_NONBLOCK because opening a FIFO for reading would otherwise wait for a writer; it then
    // fails the test for a regular file.
    FileDescriptor file(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || ::fstat(file.get(), &st) != 0 || !OwnRegularFile(st) ||
        static_cast<std::size_t>(st.st_size) > limit)
        return false;
    // Measured again, since the file may have grown after fstat. When this gives false, text may
    // still hold what was read.
    return ReadAll(file.get(), text) && text.size() <= limit;
}

bool OwnFolder::Replace(const std::string& name, std::string_view bytes, std::string* error, mode_t mode) const {
    if (!IsOpen()) return Fail(error, "the folder " + path_.string() + " is not open");
    // The folder as it was opened: a link put at its path since is not followed.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd_.get());
    // A link at the name is nobody's record: it goes, and is never written through.
    struct stat st {};
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        ::unlinkat(fd_.get(), name.c_str(), 0);
    std::string why;
    if (ReplaceFile(std::filesystem::path(opened) / name, bytes, &why, mode)) return true;
    for (std::size_t at = why.find(opened); at != std::string::npos; at = why.find(opened, at))
        why.replace(at, opened.size(), path_.string());
    return Fail(error, why);
}

// Without AT_REMOVEDIR a folder is not removed and gives false, as does a missing name.
bool OwnFolder::Remove(const std::string& name) const {
    return IsOpen() && ::unlinkat(fd_.get(), name.c_str(), 0) == 0;
}

bool OwnFolder::MoveToSubfolder(const std::string& name, const std::string& subfolder, std::string* moved,
                                std::string* error) const {
    if (!IsOpen()) return Fail(error, "the folder " + path_.string() + " is not open");
    // An existing entry is accepted here whatever it is; the Open below puts it through the same
    // checks as this folder.
    if (::mkdirat(fd_.get(), subfolder.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(error, "cannot create " + (path_ / subfolder).string() + ": " + std::strerror(errno));
    OwnFolder target;
    // Opened as this one was, by its path inside the folder as it was opened.
    if (!target.Open(std::filesystem::path("/proc/self/fd/" + std::to_string(fd_.get())) / subfolder, false, error)) {
        if (error != nullptr) {
            const std::string opened = "/proc/self/fd/" + std::to_string(fd_.get());
            for (std::size_t at = error->find(opened); at != std::string::npos; at = error->find(opened, at))
                error->replace(at, opened.size(), path_.string());
        }
        return false;
    }
    // The first try uses the plain name, the later ones "name.1" to "name.999".
    for (int n = 0; n < 1000; ++n) {
        const std::string to = n == 0 ? name : name + "." + std::to_string(n);
        // RENAME_NOREPLACE makes the test and the move one step, where a plain rename would
        // overwrite a file already there. EEXIST leads to the next number, and any other error
        // ends the search.
        if (::renameat2(fd_.get(), name.c_str(), target.fd_.get(), to.c_str(), RENAME_NOREPLACE) == 0) {
            if (moved != nullptr) *moved = (path_ / subfolder / to).string();
            return true;
        }
        if (errno != EEXIST)
            return Fail(error, "cannot move " + (path_ / name).string() + " to " + (path_ / subfolder).string() + ": " +
                                   std::strerror(errno));
    }
    return Fail(error, "too many files named " + name + " in " + (path_ / subfolder).string());
}

}  // namespace orvix
