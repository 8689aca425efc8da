/*
 * Gives the service a temporary folder of its own and writes files without following a link at the
 * last name. PrivateTempPath checks a bare name, then goes through PrivateTempDir to
 * EnsurePrivateDir, so owner and mode are looked at again on every call. SaveStringToFileNoFollow
 * stands apart: it takes whatever path it is given and makes no folder.
 */
#include "service/helpers/PrivateTemp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

std::string SystemError(int err) { return std::strerror(err); }

}  // namespace

std::string EnsurePrivateDir(std::string_view base, std::string_view name) {
    std::string dir(base);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += name;
    // EEXIST is accepted for whatever has the name, even a file or a link; the open and fstat
    // below decide whether it will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("Nie można utworzyć folderu tymczasowego \""_wa + dir + "\": " + SystemError(errno));
    // Opened without following a link, the checks below see the folder itself, and nobody else can
    // swap it afterwards: only its owner may rename it in a sticky temporary folder.
    const FileDescriptor folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!folder.Valid()) {
        // Tested first and reported later, so it is copied before another call can change errno.
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            throw Exception("Folder tymczasowy \""_wa + dir +
                            "\" jest dowiązaniem albo nie jest folderem – nie zapisuję w nim plików."_wa);
        throw Exception("Nie można otworzyć folderu tymczasowego \""_wa + dir + "\": " + SystemError(err));
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        throw Exception("Nie można odczytać folderu tymczasowego \""_wa + dir + "\": " + SystemError(errno));
    if (st.st_uid != ::geteuid())
        throw Exception("Folder tymczasowy \""_wa + dir +
                        "\" należy do innego użytkownika – nie zapisuję w nim plików."_wa);
    // 077 covers the group's and others' bits: 0755 leaves 055 and is narrowed, 0700 leaves 0 and
    // is not touched.
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
        throw Exception("Nie można zawęzić praw folderu tymczasowego \""_wa + dir + "\": " + SystemError(errno));
    return dir + "/";
}

std::string SystemTempDir() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string PrivateTempDir() { return EnsurePrivateDir(SystemTempDir(), "orvix-" + std::to_string(::geteuid())); }

std::string PrivateTempPath(std::string_view name) {
    // Checked before the folder is made, so a refused name creates nothing. Dots inside a name, as
    // in "a..b", are allowed.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        throw Exception("Nazwa pliku tymczasowego \""_wa + std::string(name) + "\" nie może wskazywać folderu."_wa);
    return PrivateTempDir() + std::string(name);
}

// The mode counts only for a file made here; an existing one keeps its own. Opening truncates, so
// the old text is gone even when a later step raises.
void SaveStringToFileNoFollow(const std::string& path, std::string_view text, unsigned mode) {
    // O_NONBLOCK until the file is seen: a fifo under the name is refused at once, never waited on.
    FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode)};
    if (!file.Valid()) {
        const int err = errno;
        if (err == ELOOP) throw Exception("Plik \""_wa + path + "\" jest dowiązaniem – nie zapisuję przez nie."_wa);
        throw Exception("Nie można utworzyć pliku \""_wa + path + "\": " + SystemError(err));
    }
    struct stat st {};
    // Character devices such as /dev/null are accepted besides regular files.
    if (::fstat(file.get(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)))
        throw Exception("Nie można utworzyć pliku \""_wa + path + "\": Not a regular file but " +
                        FileKindOf(st.st_mode));
    // Only O_NONBLOCK is removed, and before the first write, so that writing to a slow device
    // waits instead of failing with EAGAIN.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw Exception("Nie można utworzyć pliku \""_wa + path + "\": " + SystemError(errno));
    if (!WriteAll(file.get(), text))
        throw Exception("Nie można zapisać pliku \""_wa + path + "\": " + SystemError(errno));
    // Some file systems report a failed write only at close, so its result counts too.
    if (!file.Close()) throw Exception("Nie można zapisać pliku \""_wa + path + "\": " + SystemError(errno));
}

}  // namespace orvix
