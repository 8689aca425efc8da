#include "service/helpers/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/ServiceHost.h"
#include "service/helpers/DebugLog.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/SystemUtils.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

bool DirectoryExistsAt(std::string_view path) {
    fs::path local = LocalPath(path);
    std::error_code ec;
    return !local.empty() && fs::is_directory(local, ec);
}

// The extension with its dot, as ExtractFileExt takes it.
std::string_view ExtensionOf(std::string_view name) {
    auto dot = name.find_last_of(".\\/:");
    if (dot == std::string_view::npos || name[dot] != '.') return {};
    return name.substr(dot);
}

bool WriteAll(const fs::path& file, std::string_view bytes, bool append) {
    return static_cast<bool>(WriteFileChecked(file, bytes, append ? FileWriteMode::kAppend : FileWriteMode::kTruncate));
}

// A Windows executable's VS_FIXEDFILEINFO: the signature, the structure version, then the
// file version as two double words, most significant first.
FileVersion ReadPeVersion(const fs::path& file) {
    constexpr uint32_t kSignature = 0xFEEF04BD;
    constexpr std::uint64_t kMaxScan = 256u * 1024 * 1024;
    FileReader reader;
    std::string bytes;
    if (!reader.Open(file) || !reader.ReadUpTo(bytes, 2) || bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z')
        return {};
    if (!reader.ReadUpTo(bytes, kMaxScan + 1) || bytes.size() > kMaxScan) return {};
    auto dword = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    for (size_t at = 0; at + 16 <= bytes.size(); at += 4) {
        if (dword(at) != kSignature || dword(at + 4) > 0x0001FFFF) continue;
        const uint32_t ms = dword(at + 8), ls = dword(at + 12);
        return FileVersion{true, static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
                           static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
    }
    return {};
}

}  // namespace

AnsiString LongPathOf(std::string_view path) {
    if (path.empty() || path.size() >= 260) return {};
    fs::path local = LocalPath(path);
    std::error_code ec;
    if (local.empty() || !fs::exists(local, ec)) return {};
    return AnsiString(path);
}

AnsiString GetTempDirectory() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    AnsiString text = AnsiPath(temp);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text == "/" ? text : text + "/";
}

bool FileExistsEx(std::string_view path) {
    fs::path local = LocalPath(path);
    if (local.empty()) return false;
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP || errno == EINVAL)
            return false;
        return FileFoundNotDirectory(path);
    }
    return !S_ISDIR(st.st_mode);
}

bool FileFoundNotDirectory(std::string_view path) {
    fs::path local = LocalPath(path);
    if (local.empty() || !local.has_filename()) return false;
    fs::path folder = local.parent_path().empty() ? fs::path(".") : local.parent_path();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    const std::string name = local.filename().string();
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (name != entry->d_name) continue;
        found = entry->d_type != DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            found = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode);
        }
        break;
    }
    ::closedir(dir);
    return found;
}

bool IsFileUnlocked(std::string_view path) {
    if (!FileExistsEx(path)) return false;
    // O_NONBLOCK: a FIFO must not hang the caller until a writer comes.
    const FileDescriptor fd(::open(LocalPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return false;
    if (!LockFile(fd.get(), false)) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return false;
    return true;
}

bool IsFileAvailable(std::string_view path, AnsiString* message) {
    if (IsFileUnlocked(path)) return true;
    if (!FileExistsEx(path)) return false;
    AnsiString text =
        AnsiString("Plik "_w) + AnsiString(path) + "\r\n" + AnsiString(" jest używany przez inną aplikację"_w);
    if (message) {
        *message = std::move(text);
    } else {
        ReportToEventLog(text, EventType::Warning);
    }
    return false;
}

bool CanUseFile(std::string_view path, AnsiString* message) { return IsFileAvailable(path, message); }

uint32_t GetFileSize32(std::string_view path) {
    fs::path local = LocalPath(path);
    struct stat st {};
    if (local.empty() || ::stat(local.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    // A 32-bit size cannot hold 4 GiB or more: such files answer the largest value, never
    // their size modulo 4 GiB.
    if (static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(st.st_size);
}

int64_t GetFileSize64(std::string_view path) {
    if (!FileExistsEx(path)) return 0;
    struct stat st {};
    if (::stat(LocalPath(path).c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

FileVersion GetFileVersionParts(std::string_view path) {
    fs::path local = LocalPath(path);
    std::error_code ec;
    if (local.empty() || !fs::is_regular_file(local, ec)) return {};
    if (fs::equivalent(local, fs::path(ExecutablePath()), ec)) return kProgramVersion;
    return ReadPeVersion(local);
}

AnsiString GetVersionString(std::string_view path) {
    FileVersion v = path.empty() ? kProgramVersion : GetFileVersionParts(path);
    if (!v.found) return {};
    return IntToStr(v.major) + "." + IntToStr(v.minor) + "." + IntToStr(v.release) + "." + IntToStr(v.build);
}

AnsiString IncludeTrailingDelimiter(std::string_view folder) {
    AnsiString text(folder);
    if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return text;
    return text + (IsWindowsAbsolutePath(folder) ? '\\' : '/');
}

AnsiString JoinFolderAndName(std::string_view folder, std::string_view name) {
    return IncludeTrailingDelimiter(folder) + AnsiString(name);
}

AnsiString FileNamePart(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return AnsiString(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool LooksLikeFilePath(std::string_view text) {
    if (text.size() < 4 || text.size() > 250 || text.find('\\') == std::string_view::npos) return false;
    if (text.find_first_of("/*?\"<>|\t") != std::string_view::npos) return false;
    if (text.back() == '\\') return false;
    if (text.substr(0, 2) == "\\\\") {
        std::string_view rest = text.substr(2);
        if (rest.find('\\') != std::string_view::npos) return !DirectoryExistsAt(text);
        // A bare server name is a path only when no host of that name exists.
        addrinfo* found = nullptr;
        const std::string host = Win1250ToUtf8(rest);
        const int rc = ::getaddrinfo(host.c_str(), nullptr, nullptr, &found);
        if (found) ::freeaddrinfo(found);
        return rc != 0;
    }
    if (Pos(":\\", text) != 2) return true;
    return !DirectoryExistsAt(text);
}

bool IsFtpUrl(std::string_view text) { return Pos("FTP://", UpperCase(text)) > 0; }

bool IsDebugMode() { return FileExistsIn(ExecutableDir(), "debug.txt"); }

AnsiString ShortenFileName(std::string_view name, int max_length) {
    if (max_length >= static_cast<int>(name.size())) return AnsiString(name);
    std::string_view ext = ExtensionOf(name);
    const int head = max_length - static_cast<int>(ext.size());
    return Trim(head > 0 ? name.substr(0, static_cast<size_t>(head)) : std::string_view{}) + AnsiString(ext);
}

AnsiString SanitizeFileName(std::string_view name, bool keep_path) {
    AnsiString out(name);
    const std::string_view forbidden = keep_path ? std::string_view("*?\"<>|\t") : std::string_view("/\\:*?\"<>|\t");
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || forbidden.find(c) != std::string_view::npos) c = '_';
    return out;
}

bool SaveTextToFile(std::string_view path, std::string_view text, bool append) {
    fs::path local = LocalPath(path);
    if (local.empty()) return false;
    return WriteAll(local, text, append && FileExistsEx(path));
}

AnsiString LoadTextFromFile(std::string_view path) {
    if (!FileExistsEx(path)) return {};
    std::string bytes;
    if (!ReadFileChecked(LocalPath(path), bytes)) return {};
    return bytes;
}

bool WriteLinesToFile(std::string_view path, const TStringList& lines, bool rewrite) {
    fs::path local = LocalPath(path);
    if (local.empty()) return false;
    std::string bytes;
    for (int i = 0; i < lines.Count(); ++i) bytes += lines[i] + "\r\n";
    return WriteAll(local, bytes, !rewrite && FileExistsEx(path));
}

bool WriteLineToFile(std::string_view path, std::string_view line, bool rewrite) {
    TStringList lines;
    lines.Add(line);
    return WriteLinesToFile(path, lines, rewrite);
}

bool IsDirectoryWritable(std::string_view folder) {
    fs::path local = LocalPath(folder);
    if (local.empty()) return false;
    std::string name = (local / "~XXXXXX.tmp").string();
    const FileDescriptor fd(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (fd.get() < 0) return false;
    const std::string own_name = fs::path(name).filename().string();
    bool ok = ::write(fd.get(), own_name.data(), own_name.size()) == static_cast<ssize_t>(own_name.size());
    ::unlink(name.c_str());
    return ok;
}

double GetDiskFreeBytes(std::string_view path) {
    fs::path local = LocalPath(path);
    if (local.empty()) return -1;
    // The nearest existing folder stands for the drive, but never one above the folder the
    // path's drive or share is mapped to.
    std::optional<fs::path> root = PathMap::Default().LocalRoot(path);
    fs::path probe = local;
    std::error_code ec;
    while (!fs::exists(probe, ec)) {
        if (root && probe == *root) return -1;
        if (!probe.has_relative_path() || probe.parent_path() == probe) break;
        probe = probe.parent_path();
        if (probe.empty()) probe = ".";
    }
    struct statvfs fs_info {};
    if (::statvfs(probe.c_str(), &fs_info) != 0) return -1;
    return static_cast<double>(fs_info.f_bavail) * static_cast<double>(fs_info.f_frsize);
}

}  // namespace orvix
