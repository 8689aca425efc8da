#include "ai/workdir/WorkDir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ai/workdir/WorkDirInternal.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Hex.h"
#include "service/helpers/FileNames.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/TextConversions.h"

namespace fs = std::filesystem;

namespace orvix {

namespace {

AnsiString JoinWorkPath(const AnsiString& work_dir, std::string_view name) {
    AnsiString joined = work_dir;
    if (joined.empty() || (joined.back() != '/' && joined.back() != '\\')) joined += '/';
    joined += name;
    return joined;
}

bool StartsWithFolder(const fs::path& path, const fs::path& folder) {
    const std::string& text = path.native();
    std::string prefix = folder.native();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The rule's last check, on the file system as it is: the folder must exist, and a symbolic link
// of that name must lead to something inside it, so that no later open follows it out.
bool StaysInside(const AnsiString& work_dir, const AnsiString& joined) {
    fs::path folder = LocalPath(work_dir);
    fs::path local = LocalPath(joined);
    if (folder.empty() || local.empty()) return false;
    std::error_code ec;
    fs::path real_folder = fs::canonical(folder, ec);
    if (ec) return false;
    fs::path real_parent = fs::canonical(local.parent_path(), ec);
    if (ec || real_parent != real_folder) return false;
    struct stat st {};
    if (::lstat(local.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        fs::path target = fs::canonical(local, ec);
        return !ec && StartsWithFolder(target, real_folder);
    }
    return true;
}

// Local time as "yyyy-mm-dd hh:nn:ss", or with "T" between date and time for trash-info files.
AnsiString TimeStampText(time_t when, char between = ' ') {
    struct tm local {};
    if (::localtime_r(&when, &local) == nullptr) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, between, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// A freedesktop trash-info path: every byte outside the unreserved set percent-encoded.
std::string TrashInfoPath(const std::string& utf8_path) { return PercentEncoded(utf8_path, kTrashPathPercentRules); }

}  // namespace

bool ResolveWorkFileName(const AnsiString& work_dir, const AnsiString& name, AnsiString& path, AnsiString& error) {
    path.clear();
    if (Trim(name).empty()) return workdir::Fail(error, "Nazwa pliku nie może być pusta."_w);
    if (name.size() >= 256) return workdir::Fail(error, "Nazwa pliku jest za długa (limit 255 znaków)."_w);
    if (name.find_first_of("\\/") != AnsiString::npos)
        return workdir::Fail(
            error,
            "Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez podkatalogów, "
            "użyj samej nazwy pliku."_w);
    if (name.find("..") != AnsiString::npos) return workdir::Fail(error, "Nazwa pliku nie może zawierać \"..\"."_w);
    if (name.back() == '.' || name.back() == ' ')
        return workdir::Fail(error, "Nazwa pliku nie może kończyć się kropką ani spacją."_w);
    for (char c : name)
        if (static_cast<unsigned char>(c) <= 31)
            return workdir::Fail(error, "Nazwa pliku zawiera niedozwolony znak sterujący."_w);
    if (IsReservedDeviceName(name))
        return workdir::Fail(error, AnsiString("Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows ("_w) +
                                        UpperCase(name) + ").");
    AnsiString joined = JoinWorkPath(work_dir, name);
    if (!StaysInside(work_dir, joined)) return workdir::Fail(error, "Nazwa pliku wychodzi poza katalog roboczy."_w);
    path = joined;
    error.clear();
    return true;
}

bool WorkDirEntryPath(const AnsiString& work_dir, const AnsiString& name, AnsiString& path) {
    path = JoinWorkPath(work_dir, name);
    if (StaysInside(work_dir, path)) return true;
    path.clear();
    return false;
}

Utf8String AnsiToUtf8Text(std::string_view text) { return AnsiToUtf8Str(text); }

bool Utf8DecodeChar(std::string_view text, int64_t position, char32_t& code_point, int& length) {
    if (position < 1 || static_cast<uint64_t>(position) > text.size()) return false;
    // A character takes at most four bytes: the window keeps positions of any file size in range.
    return DecodeUtf8Char(text.substr(static_cast<size_t>(position - 1), 4), 1, code_point, length);
}

AnsiString Utf8ToAnsiText(std::string_view text) { return Utf8ToAnsiStr(text); }

AnsiString Utf8ToAnsiWithOffsets(std::string_view text, std::vector<int64_t>& offsets) {
    AnsiString out;
    out.reserve(text.size());
    offsets.clear();
    offsets.reserve(text.size() + 1);
    int64_t position = 1;
    char32_t code_point = 0;
    int length = 0;
    const auto size = static_cast<int64_t>(text.size());
    while (position <= size) {
        // ASCII, the bulk of most files, without the decoder and the table.
        if (static_cast<unsigned char>(text[position - 1]) < 0x80) {
            offsets.push_back(position);
            out.push_back(text[position - 1]);
            ++position;
            continue;
        }
        Utf8DecodeChar(text, position, code_point, length);
        offsets.push_back(position);
        int b = Win1250ByteOf(code_point);
        out.push_back(b >= 0 ? static_cast<char>(b) : '?');
        position += length;
    }
    offsets.push_back(static_cast<int64_t>(text.size()) + 1);
    return out;
}

AnsiString WorkFileModified(const AnsiString& path) {
    struct stat st {};
    if (!workdir::StatWorkEntry(path, st)) return {};
    return TimeStampText(st.st_mtime);
}

bool MoveToWorkTrash(const AnsiString& work_dir, const AnsiString& path) {
    AnsiString folder;
    std::string name;
    if (!workdir::SplitWorkPath(path, folder, name)) return false;
    const workdir::FolderFd work(work_dir), source_folder(folder);
    if (!work.Valid() || !source_folder.Valid()) return false;
    const std::string trash_name = ".Trash-" + std::to_string(::getuid());
    // Each folder is made and then opened below the one before without following a link: a link in
    // its place could carry deleted files elsewhere.
    auto sub_folder = [](int parent, const std::string& name_in_parent) {
        if (::mkdirat(parent, name_in_parent.c_str(), 0700) != 0 && errno != EEXIST) return -1;
        return workdir::OpenBeneath(parent, name_in_parent, O_PATH | O_DIRECTORY);
    };
    const FileDescriptor trash(sub_folder(work.get(), trash_name));
    if (!trash.Valid()) return false;
    const FileDescriptor files(sub_folder(trash.get(), "files"));
    const FileDescriptor info(sub_folder(trash.get(), "info"));
    if (!files.Valid() || !info.Valid()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(LocalPath(path), ec);
    if (ec) return false;
    const fs::path source(name);
    std::string stem = source.stem().native(), extension = source.extension().native();
    if (stem.empty()) std::swap(stem, extension);  // ".hidden" has no extension
    // The info file is made first and exclusively: it reserves the name in files/ as well.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension;
        const std::string info_name = candidate + ".trashinfo";
        int fd = workdir::OpenBeneath(info.get(), info_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        std::string text = "[Trash Info]\nPath=" + TrashInfoPath(absolute.native()) +
                           "\nDeletionDate=" + TimeStampText(::time(nullptr), 'T') + "\n";
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (written &&
            ::renameat2(source_folder.get(), name.c_str(), files.get(), candidate.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        const int saved = errno;
        ::unlinkat(info.get(), info_name.c_str(), 0);
        if (written && saved == EEXIST) continue;
        return false;
    }
    return false;
}

void UseBeneathWalk(bool walk) { workdir::UseWalk() = walk; }

namespace workdir {

bool HasArg(const TlkJSONobject& args, std::string_view name) {
    const TlkJSONbase* value = args.FieldByName(Win1250ToWide(name));
    return value != nullptr && value->SelfType() != jsNull;
}

AnsiString ArgText(const TlkJSONobject& args, std::string_view name, std::string_view default_value) {
    if (!HasArg(args, name)) return AnsiString(default_value);
    return args.GetString(name);
}

int64_t ArgInt(const TlkJSONobject& args, std::string_view name, int64_t default_value) {
    const TlkJSONbase* value = args.FieldByName(Win1250ToWide(name));
    if (value == nullptr || value->SelfType() != jsNumber) return default_value;
    double number = static_cast<const TlkJSONnumber*>(value)->Value();
    if (!(number > -9.0e18)) return INT64_MIN / 2;
    if (!(number < 9.0e18)) return INT64_MAX / 2;
    return static_cast<int64_t>(number);
}

bool ArgBool(const TlkJSONobject& args, std::string_view name, bool default_value) {
    const TlkJSONbase* value = args.FieldByName(Win1250ToWide(name));
    if (value == nullptr || value->SelfType() != jsBoolean) return default_value;
    return static_cast<const TlkJSONboolean*>(value)->Value();
}

std::atomic<bool>& UseWalk() {
    static std::atomic<bool> walk{false};
    return walk;
}

bool LeadsOut(int error_number) { return error_number == ELOOP || error_number == EXDEV; }

namespace {

// A component that would climb out or stand for the folder itself.
bool BadComponent(std::string_view part) { return part.empty() || part == "." || part == ".."; }

int OpenByWalk(int folder_fd, std::string_view relative, int flags, mode_t mode) {
    int current = folder_fd;
    auto close_current = [&] {
        if (current != folder_fd) ::close(current);
    };
    for (;;) {
        const std::size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        if (BadComponent(part)) {
            close_current();
            errno = EXDEV;
            return -1;
        }
        if (slash == std::string_view::npos) {
            const int fd = ::openat(current, part.c_str(), flags | O_NOFOLLOW, mode);
            const int saved = errno;
            close_current();
            errno = saved;
            return fd;
        }
        const int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        // A link in a folder's place is refused as openat2 refuses it.
        struct stat st {};
        if (next < 0 && saved == ENOTDIR && ::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            saved = ELOOP;
        close_current();
        if (next < 0) {
            errno = saved;
            return -1;
        }
        current = next;
        relative.remove_prefix(slash + 1);
    }
}

}  // namespace

int OpenBeneath(int folder_fd, std::string_view relative, int flags, mode_t mode) {
    if (relative.empty() || relative.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    flags |= O_CLOEXEC;
    if (!UseWalk().load()) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string name(relative);
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = ::syscall(SYS_openat2, folder_fd, name.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            // EAGAIN: a rename raced the lookup; ENOSYS: a kernel before 5.6 walks instead.
            if (errno != EAGAIN) break;
        }
        if (errno != ENOSYS) return -1;
    }
    return OpenByWalk(folder_fd, relative, flags, mode);
}

bool SplitWorkPath(const AnsiString& path, AnsiString& folder, std::string& name) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == AnsiString::npos || slash + 1 == path.size()) return false;
    folder = path.substr(0, slash + 1);
    name = Win1250ToUtf8(path.substr(slash + 1));
    return !name.empty() && name.find('/') == std::string::npos;
}

FolderFd::FolderFd(const AnsiString& folder) {
    const fs::path local = LocalPath(folder);
    // The folder itself is the caller's (the work directory may be given through a link).
    if (!local.empty()) fd_ = ::open(local.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FolderFd::~FolderFd() {
    if (fd_ >= 0) ::close(fd_);
}

int OpenWorkPath(const AnsiString& path, int flags, mode_t mode) {
    AnsiString folder;
    std::string name;
    if (!SplitWorkPath(path, folder, name)) {
        errno = EXDEV;
        return -1;
    }
    const FolderFd parent(folder);
    if (!parent.Valid()) return -1;
    return OpenBeneath(parent.get(), name, flags, mode);
}

bool StatWorkEntry(const AnsiString& path, struct stat& st) {
    AnsiString folder;
    std::string name;
    if (!SplitWorkPath(path, folder, name)) return false;
    const FolderFd parent(folder);
    return parent.Valid() && ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool WorkFileExists(const AnsiString& path) {
    struct stat st {};
    // Only regular files: opening a FIFO or a device would hang or read without end.
    return StatWorkEntry(path, st) && S_ISREG(st.st_mode);
}

bool WorkDirectoryExists(const AnsiString& path) {
    struct stat st {};
    return StatWorkEntry(path, st) && S_ISDIR(st.st_mode);
}

bool WorkEntryExists(const AnsiString& path) {
    struct stat st {};
    return StatWorkEntry(path, st);
}

AnsiString ErrorText(int error_number) { return Utf8OrAnsiToWin1250(std::strerror(error_number)); }

// The error text of an open that failed: the name rule's for a link in the way.
AnsiString OpenErrorText(int error_number) {
    return LeadsOut(error_number) ? AnsiString("Nazwa pliku wychodzi poza katalog roboczy."_w)
                                  : ErrorText(error_number);
}

bool ReadWholeFile(const AnsiString& path, std::string& bytes, AnsiString& error) {
    // O_NONBLOCK: a FIFO swapped into the file's place fails below instead of waiting for a writer.
    int fd = OpenWorkPath(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        error = OpenErrorText(errno);
        return false;
    }
    bytes.clear();
    FileReader reader;
    FileReadResult read = reader.Adopt(FileDescriptor(fd), FileKinds::kFilesOnly);
    if (!read) {
        error = ErrorText(EINVAL);
        return false;
    }
    read = reader.ReadUpTo(bytes, UINT64_MAX);
    if (!read) {
        error = ErrorText(read.error_number);
        return false;
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes, AnsiString& error) {
    if (orvix::WriteAll(fd, bytes)) return true;
    error = ErrorText(errno);
    return false;
}

int OpenWorkFileForWriting(const AnsiString& path, bool append, AnsiString& error) {
    // O_NONBLOCK: a FIFO in the file's place fails at once instead of waiting for a reader; one
    // that has a reader is refused below. Emptied only once it is seen to be a regular file.
    FileDescriptor fd(OpenWorkPath(path, O_WRONLY | O_CREAT | (append ? O_APPEND : 0) | O_NOCTTY | O_NONBLOCK, 0644));
    if (!fd.Valid()) {
        error = OpenErrorText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode))) {
        error = "To nie jest zwykły plik."_w;
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (!append && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0)) {
        error = ErrorText(errno);
        return -1;
    }
    return fd.Release();
}

bool WriteWholeFile(const AnsiString& path, std::string_view bytes, AnsiString& error) {
    int fd = OpenWorkFileForWriting(path, false, error);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, error);
    if (::close(fd) != 0 && ok) {
        error = ErrorText(errno);
        ok = false;
    }
    return ok;
}

}  // namespace workdir

}  // namespace orvix
