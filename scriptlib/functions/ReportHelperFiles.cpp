// File, folder and registry functions of the library. Paths go through the path map; "\" and "/"
// both separate. Read-only is a file or folder without its owner's write bit. The registry is
// the service's key store: the application branch under the current user, or a root by number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "scriptlib/devices/ScriptDevices.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/SystemUtils.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;
namespace fs = std::filesystem;

// The colon counts as a delimiter, so a name relative to a drive splits right after it: "C:x.txt"
// gives the path "C:" and the name "x.txt".
constexpr std::string_view kDelimiters = "\\/:";

// Narrower than kDelimiters: the colon ends a drive but does not separate folders.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position of the last path or drive delimiter, npos without one.
size_t LastDelimiter(std::string_view name) { return name.find_last_of(kDelimiters); }

// The delimiter stays at the end, so path and name joined give the input again: "C:\a\b.txt" gives
// "C:\a\". A bare name gives an empty text.
AnsiString ExtractFilePath(std::string_view name) {
    const size_t at = LastDelimiter(name);
    return at == std::string_view::npos ? AnsiString() : AnsiString(name.substr(0, at + 1));
}

AnsiString ExtractFileDir(std::string_view name) {
    size_t at = LastDelimiter(name);
    if (at == std::string_view::npos) return {};
    // The separator goes, unless it follows the drive or another separator ("C:\", "/").
    if (at > 0 && IsSeparator(name[at]) && kDelimiters.find(name[at - 1]) == std::string_view::npos)
        return AnsiString(name.substr(0, at));
    // Reached when the delimiter has to stay. For "C:\b.txt" the last one is at 2 and follows the
    // colon, so the result is "C:\"; for "C:b.txt" it is the colon itself, giving "C:". In
    // contrast, "C:\a\b.txt" has left above as "C:\a".
    return AnsiString(name.substr(0, at + 1));
}

AnsiString ExtractFileDrive(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') return AnsiString(name.substr(0, 2));
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
        // "\\server\share": up to the separator after the share.
        const size_t server_end = name.find_first_of("\\/", 2);
        // A server without a share, such as "\\server", is no drive, and neither is a name whose
        // third character is again a separator.
        if (server_end == std::string_view::npos || server_end == 2) return {};
        const size_t share_end = name.find_first_of("\\/", server_end + 1);
        // Without a separator after the share, share_end is npos and substr takes the rest, so
        // "\\server\share" comes back whole.
        return AnsiString(name.substr(0, share_end));
    }
    return {};
}

// A name that ends with a delimiter gives an empty text, as "C:\a\" does.
AnsiString ExtractFileName(std::string_view name) {
    const size_t at = LastDelimiter(name);
    return AnsiString(at == std::string_view::npos ? name : name.substr(at + 1));
}

AnsiString ExtractFileExt(std::string_view name) {
    // Searching for the dot together with the delimiters keeps a dot in a folder name from
    // counting: in "a.b\c" the last hit is the backslash, so there is no extension. The result
    // includes the dot, and ".profile" is all extension.
    const size_t at = name.find_last_of("\\/:.");
    return at != std::string_view::npos && name[at] == '.' ? AnsiString(name.substr(at)) : AnsiString();
}

// A drive or UNC path folded as Windows folds a full path: "/" becomes "\", "." and ".." go (".."
// stops at the drive or share), repeated separators become one, a trailing one stays. A path
// relative to a drive's current folder ("C:x.txt") is left as it is: that folder is not known here.
AnsiString ExpandWindowsFileName(std::string_view name) {
    // Works on the text alone and never asks the disk. Traced on "C:/a/./b/../c.txt": the root is
    // "C:", the list grows to a and b, ".." drops b, c.txt is added, and the result is
    // "C:\a\c.txt".
    std::string root = ExtractFileDrive(name);
    const std::string_view rest = name.substr(std::min(root.size(), name.size()));
    // Left unchanged are a name without drive or share, a bare root with nothing after it, and a
    // drive not followed by a separator. The last test reads rest[0], so the empty check has to
    // come before it.
    if (root.empty() || rest.empty() || (root.size() == 2 && !IsSeparator(rest[0]))) return AnsiString(name);
    std::replace(root.begin(), root.end(), '/', '\\');
    // The parts are views into the caller's name, which outlives them; nothing is copied until the
    // text is joined.
    std::vector<std::string_view> names;
    for (size_t at = 0; at < rest.size();) {
        size_t end = rest.find_first_of("\\/", at);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(at, end - at);
        if (part == "..") {
            // With nothing left to drop, ".." is ignored, so "C:\..\x" gives "C:\x".
            if (!names.empty()) names.pop_back();
        } else if (!part.empty() && part != ".") {
            names.push_back(part);
        }
        // Steps over the separator. For the last part end equals the length, so this goes past it
        // and ends the loop.
        at = end + 1;
    }
    AnsiString text = root + "\\";
    for (size_t i = 0; i < names.size(); ++i) text += std::string(names[i]) + (i + 1 < names.size() ? "\\" : "");
    // Added only when names remain, because the root was already given its separator: "C:\a\"
    // keeps its end and "C:\" does not get a second one.
    if (!names.empty() && IsSeparator(rest.back())) text += '\\';
    return text;
}

AnsiString ExpandFileName(const AnsiString& name) {
    if (name.empty()) return {};
    if (IsWindowsAbsolutePath(name)) return ExpandWindowsFileName(name);
    std::error_code ec;
    // A name starting with a separator is taken as absolute, any other is put under the process's
    // current folder. If that folder cannot be read, current_path gives an empty path and the
    // result stays relative.
    fs::path full = IsSeparator(name[0]) ? fs::path(name) : fs::current_path(ec) / fs::path(name);
    // Normalizes the text only: the file need not exist, and links are not resolved, so ".."
    // removes the name before it even when that name is a link.
    AnsiString text = full.lexically_normal().string();
    return text;
}

AnsiString ExcludeTrailingBackslash(const AnsiString& text) {
    // Removes at most one separator and makes no exception for a root: "C:\" becomes "C:" and "/"
    // becomes an empty text.
    return !text.empty() && IsSeparator(text.back()) ? text.substr(0, text.size() - 1) : text;
}

// "*", "?", "[a-c]" and "[!x]" over names folded to upper case as Windows-1250 letters.
bool MatchesMaskUpper(std::string_view name, std::string_view mask) {
    // star_m is the mask position just after the latest "*" and star_n the place in the name where
    // the part taken by it ends. One remembered star is enough, since an earlier one never needs
    // to take more once a later one has been reached.
    size_t n = 0, m = 0, star_m = std::string_view::npos, star_n = 0;
    auto set_matches = [&](char c, size_t& at) {
        // at points at '['; on return past the closing ']'.
        size_t i = at + 1;
        // "!" negates only as the first character of the set; further on it is an ordinary member.
        bool negate = i < mask.size() && mask[i] == '!';
        if (negate) ++i;
        bool found = false;
        while (i < mask.size() && mask[i] != ']') {
            const char low = mask[i];
            // A "-" makes a range only with a character on both sides, so in "[a-]" it stands for
            // itself.
            if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
                // Compared as unsigned bytes, since char may be signed and letters above 127 would
                // then sort below the ASCII ones.
                const auto u = static_cast<unsigned char>(c);
                if (u >= static_cast<unsigned char>(low) && u <= static_cast<unsigned char>(mask[i + 2])) found = true;
                i += 3;
            } else {
                if (c == low) found = true;
                ++i;
            }
        }
        // A set with no closing bracket runs to the end of the mask, and at then stops at the
        // mask's length and not past it.
        at = i < mask.size() ? i + 1 : i;
        return found != negate;
    };
    // Traced with the name ABAC and the mask *AC: the star starts out empty, A matches, B fails
    // against C, so the star takes A. B then fails against A and the star takes B as well. After
    // that A and C match and the name is used up.
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            // The star first takes no characters; it grows only when what follows it fails to
            // match.
            star_m = ++m;
            star_n = n;
            continue;
        }
        if (m < mask.size()) {
            size_t next = m + 1;
            bool ok = false;
            if (mask[m] == '?') {
                ok = true;
            } else if (mask[m] == '[') {
                // A set is longer than one mask character, so set_matches moves next past the
                // bracket itself.
                next = m;
                ok = set_matches(name[n], next);
            } else {
                ok = mask[m] == name[n];
            }
            if (ok) {
                m = next;
                ++n;
                continue;
            }
        }
        // With no star behind, nothing can take up the mismatch. This also covers a mask that ends
        // before the name does.
        if (star_m == std::string_view::npos) return false;
        m = star_m;
        // The star takes one more character, and matching starts again right after it in the mask.
        n = ++star_n;
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up and closing stars have been skipped, so anything left in the mask would
    // need another character. An empty name therefore matches "" and "*" but not "?".
    return m == mask.size();
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // The mask is folded too, so the bounds of a range change with it and "[a-c]" is compared as
    // "[A-C]". The folded texts are temporaries that live until the call returns, which is as long
    // as the views need them.
    return MatchesMaskUpper(AnsiUpperCase(name), AnsiUpperCase(mask));
}

bool WczytajZPliku(const AnsiString& file_name, const AnsiString& old_pattern, const AnsiString& new_pattern,
                   AnsiString& text, AnsiString& error) {
    // Both outputs are cleared first, so after a failure text is empty and after a success error
    // is.
    text.clear();
    error.clear();
    std::string bytes;
    const FileReadResult read = ReadFileChecked(LocalPath(file_name), bytes);
    // Failure to open has a message of its own, which suggests another program is using the file;
    // later read errors fall to the general test below.
    if (read.failure == FileReadResult::Failure::kOpen) {
        error = std::string("Podczas otwierania pliku "_w) + "\"" + file_name + "\"" +
                std::string(" wystąpił błąd. Sprawdź czy plik nie jest używany przez inną aplikację."_w) + "\r\n" +
                read.reason;
        return false;
    }
    if (!read) {
        error = std::string("Podczas wczytywania pliku "_w) + "\"" + file_name + "\"" +
                std::string(" wystąpił błąd."_w) + "\r\n" + read.reason;
        return false;
    }
    // CR LF, LF and CR each end a line.
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", start);
        std::string_view line(bytes.data() + start, (end == std::string::npos ? bytes.size() : end) - start);
        // Empty lines are dropped and the separator goes in only between kept lines, so "a", an
        // empty line and "b" give "a", CR LF, "b" with nothing at the end. The test looks at the
        // line before the replacement.
        if (!line.empty()) {
            if (!text.empty()) text += "\r\n";
            // The replacement works on one line at a time and ignores case, so a pattern
            // containing a line break never matches. An empty pattern means no replacement.
            text += old_pattern.empty() ? AnsiString(line)
                                        : StringReplace(line, old_pattern, new_pattern, rfReplaceAll | rfIgnoreCase);
        }
        if (end == std::string::npos) break;
        // CR directly followed by LF is skipped as one line end of two bytes; a single CR or LF is
        // one byte. The length check keeps a CR at the very end from reading past the data.
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return true;
}

int32_t RozmiarPliku(const AnsiString& file_name) {
    if (!FileExistsEx(file_name)) return 0;
    const fs::path local = LocalPath(file_name);
    uint32_t low = 0;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a fifo, and O_NOCTTY
    // keeps a terminal from becoming the process's controlling one.
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) low = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
        ::close(fd);
    }
    // Only a positive value is accepted here. Zero, a failed open or a value with the top bit set
    // go on to the second way of asking.
    if (static_cast<int32_t>(low) > 0) return static_cast<int32_t>(low);
    // The directory's own record of the size.
    const int64_t size = GetFileSize64(file_name);
    // The result has 32 bits, so a size of 4294967296 that gets here is answered with -1.
    if (size > int64_t{0xFFFFFFFF}) return -1;
    // Sizes from 2147483648 up to the limit above wrap to negative numbers: 3221225472 comes back
    // as -1073741824.
    return static_cast<int32_t>(static_cast<uint32_t>(size));
}

// Finds out by trying: it creates a small file in the folder, writes one byte and deletes it
// again. Permission bits alone would not reveal a full disk or a file system mounted read-only.
bool CzyMogeUtworzycPlik(const AnsiString& folder) {
    const fs::path local = LocalPath(folder);
    if (local.empty()) return false;
    std::random_device random;
    const fs::path probe = local / ("~" + std::to_string(random()) + ".tmp");
    // O_EXCL makes the open fail if the random name is already taken, so an existing file is never
    // overwritten, nor a link followed.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The three steps are separate statements and not one chain of "&&", so the file is closed and
    // deleted even when the write fails.
    const bool written = ::write(fd, "~", 1) == 1;
    const bool closed = ::close(fd) == 0;
    const bool removed = ::unlink(probe.c_str()) == 0;
    return written && closed && removed;
}

// Gives a folder or file its owner's write bit back (never through a link).
void ClearReadOnly(const fs::path& path) {
    struct stat st {};
    // The mask 07777 drops the file type and keeps the other permission bits as they were. The
    // result of chmod is ignored; if it fails, the removal that follows shows whether that
    // mattered.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// A link is an entry of its own: it goes, whatever it points to stays.
bool DropLocalFolder(const fs::path& folder) {
    // Removing entries needs write permission on the folder that holds them, so this has to come
    // before the loop.
    ClearReadOnly(folder);
    std::error_code ec;
    std::vector<fs::path> entries;
    // The entries are gathered before anything is deleted, because the outcome of reading a folder
    // while it changes is not defined. A read error ends the list early.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // Directory order is arbitrary; sorting makes the order of removal the same each time.
    std::sort(entries.begin(), entries.end());
    bool running = true;
    for (const fs::path& entry : entries) {
        struct stat st {};
        if (::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            running = DropLocalFolder(entry);
            continue;
        }
        ClearReadOnly(entry);
        if (running) running = ::unlink(entry.c_str()) == 0;
    }
    if (!running) return false;
    // rmdir refuses a folder that is not empty, so an entry that was missed or could not be
    // removed makes the whole call return false.
    return ::rmdir(folder.c_str()) == 0;
}

bool DropFolder(const AnsiString& folder) {
    // The trailing separator has to go before lstat: with it, a link to a folder would be resolved
    // and the folder's contents deleted instead of the link.
    const fs::path local = LocalPath(ExcludeTrailingBackslash(folder));
    if (local.empty()) return true;
    struct stat st {};
    // A folder that is not there counts as dropped, so calling this twice does no harm.
    if (::lstat(local.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) return ::unlink(local.c_str()) == 0;
    // An ordinary file is left alone, and the answer is still true, because there is no folder by
    // that name.
    if (!S_ISDIR(st.st_mode)) return true;
    return DropLocalFolder(local);
}

bool CopyFile(const AnsiString& from, const AnsiString& to, bool fail_if_exists) {
    const fs::path source = LocalPath(from), target = LocalPath(to);
    if (source.empty() || target.empty() || !FileExistsEx(from)) return false;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a missing file counts as an existing
    // target. A status that cannot be read is refused too, since only not_found passes.
    if (fail_if_exists && fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
    // A link stays (the file it names is replaced), a device takes the copy, a fifo, a socket or a
    // folder is refused.
    return ReplaceFileWithCopy(target, source, nullptr);
}

bool RenameFile(const AnsiString& from, const AnsiString& to) {
    const fs::path source = LocalPath(from), target = LocalPath(to);
    if (source.empty() || target.empty()) return false;
    std::error_code ec;
    // The platform's rename never replaces an existing target, nor one that appears meanwhile.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
    // RENAME_NOREPLACE has the kernel check and rename in one step, which covers a target created
    // after the test above. A rename between file systems fails, and there is no fallback to
    // copying.
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
}

// The registry's roots by the numbers scripts use; any other number is the current user.
uint32_t Root(int32_t number) {
    switch (number) {
        case 1:
            return HKEY_LOCAL_MACHINE;
        case 2:
            return HKEY_CLASSES_ROOT;
        case 3:
            return HKEY_USERS;
        default:
            return HKEY_CURRENT_USER;
    }
}

AnsiString AppKey(const AnsiString& key) {
    // The prefix ends with a backslash, so an empty key would leave one at the end; stripping it
    // yields the branch itself. A key given with its own trailing backslash names the same place
    // as without it.
    return ExcludeTrailingBackslash("\\Software\\Duvant\\Orvix\\UserSettings\\" + key);
}

// Each entry reads its arguments by position, calls a function above or a library helper, and puts
// the answer in r; the entries that write to the registry leave r unassigned. RozmiarPlikuEx
// returns a double, which holds whole sizes exactly up to 2 to the power 53 and so is not bound by
// the 32 bits of RozmiarPliku.
const NamedFunc kFiles[] = {
    {"DeleteFile",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // unlink removes a link itself and not its target, and on Linux it refuses folders; those
         // go through RemoveDir or DropFolder.
         const fs::path local = LocalPath(ArgText(a[0]));
         r = !local.empty() && ::unlink(local.c_str()) == 0;
     }},
    {"FileExists", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = FileExistsEx(ArgText(a[0])); }},
    {"DirectoryExists",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         const fs::path local = LocalPath(ArgText(a[0]));
         std::error_code ec;
         // Follows links, so a link to a folder counts as one. The error code keeps a failed query
         // from throwing and makes it False.
         r = !local.empty() && fs::is_directory(local, ec);
     }},
    {"RenameFile",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = RenameFile(ArgText(a[0]), ArgText(a[1])); }},
    {"ExtractFilePath",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExtractFilePath(ArgText(a[0])); }},
    {"ExtractFileDir", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExtractFileDir(ArgText(a[0])); }},
    {"ExtractFileDrive",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExtractFileDrive(ArgText(a[0])); }},
    {"ExtractFileName",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExtractFileName(ArgText(a[0])); }},
    {"ExtractFileExt", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExtractFileExt(ArgText(a[0])); }},
    {"ExpandFileName", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExpandFileName(ArgText(a[0])); }},
    {"CreateDir",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         const fs::path local = LocalPath(ArgText(a[0]));
         // Creates one level only: the parent must exist, and a folder that is already there gives
         // False. The process's umask narrows the 0777.
         r = !local.empty() && ::mkdir(local.c_str(), 0777) == 0;
     }},
    {"RemoveDir",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         const fs::path local = LocalPath(ExcludeTrailingBackslash(ArgText(a[0])));
         // Succeeds only for an empty folder; DropFolder is the one that removes the contents as
         // well.
         r = !local.empty() && ::rmdir(local.c_str()) == 0;
     }},
    {"IncludeTrailingBackslash",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = IncludeTrailingDelimiter(ArgText(a[0])); }},
    {"ExcludeTrailingBackslash",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ExcludeTrailingBackslash(ArgText(a[0])); }},
    {"ForceCreateDir",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         const fs::path local = LocalPath(ExcludeTrailingBackslash(ArgText(a[0])));
         std::error_code ec;
         if (!local.empty()) fs::create_directories(local, ec);
         // Asks whether the folder exists now, because create_directories returns false when there
         // was nothing to create. An existing folder is therefore a success, unlike in CreateDir.
         r = !local.empty() && fs::is_directory(local, ec);
     }},
    {"DropFolder", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = DropFolder(ArgText(a[0])); }},
    {"CopyFile", [](TReportHelper&, script::Engine&, Args& a,
                    Variant& r) { r = CopyFile(ArgText(a[0]), ArgText(a[1]), a[2].AsBoolean()); }},
    {"MatchesMask",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = MatchesMask(ArgText(a[0]), ArgText(a[1])); }},
    {"NormalizeFileName", [](TReportHelper&, script::Engine&, Args& a,
                             Variant& r) { r = SanitizeFileName(ArgText(a[0]), a[1].AsBoolean()); }},
    {"SaveStringToFile", [](TReportHelper&, script::Engine&, Args& a,
                            Variant& r) { r = SaveTextToFile(ArgText(a[0]), ArgText(a[1]), a[2].AsBoolean()); }},
    {"LoadStringFromFile",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = LoadTextFromFile(ArgText(a[0])); }},
    {"WczytajZPliku",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The outputs are collected in locals and copied to the fourth and fifth arguments after
         // the call, on failure as well, so the script always finds both set.
         AnsiString text, error;
         r = WczytajZPliku(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), text, error);
         a[3] = text;
         a[4] = error;
     }},
    {"RozmiarPliku", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = RozmiarPliku(ArgText(a[0])); }},
    {"RozmiarPlikuEx", [](TReportHelper&, script::Engine&, Args& a,
                          Variant& r) { r = static_cast<double>(GetFileSize64(ArgText(a[0]))); }},
    {"CzyMogeOtworzycPlik",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = IsFileUnlocked(ArgText(a[0])); }},
    {"CzyMogeUtworzycPlik",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = CzyMogeUtworzycPlik(ArgText(a[0])); }},
    {"ATCommand",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         AnsiString error;
         // The third argument is output only: the error text is gathered in a local and stored
         // once the call is over. The flag comes from the fourth argument.
         r = ATCommand(ArgText(a[0]), ArgText(a[1]), error, a[3].AsBoolean());
         a[2] = error;
     }},
    {"DiskFree", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = GetDiskFreeBytes(ArgText(a[0])); }},
    // The application branch under the current user.
    {"ReadRegBool", [](TReportHelper&, script::Engine&, Args& a,
                       Variant& r) { r = RegReadBool(AppKey(ArgText(a[0])), ArgText(a[1]), false); }},
    {"ReadRegInt", [](TReportHelper&, script::Engine&, Args& a,
                      Variant& r) { r = RegReadInt(AppKey(ArgText(a[0])), ArgText(a[1]), 0); }},
    {"ReadRegStr", [](TReportHelper&, script::Engine&, Args& a,
                      Variant& r) { r = RegReadStr(AppKey(ArgText(a[0])), ArgText(a[1]), ""); }},
    {"ReadRegFloat", [](TReportHelper&, script::Engine&, Args& a,
                        Variant& r) { r = RegReadFloat(AppKey(ArgText(a[0])), ArgText(a[1]), 0.0); }},
    {"WriteRegBool", [](TReportHelper&, script::Engine&, Args& a,
                        Variant&) { RegWriteBool(AppKey(ArgText(a[0])), ArgText(a[1]), a[2].AsBoolean()); }},
    {"WriteRegInt", [](TReportHelper&, script::Engine&, Args& a,
                       Variant&) { RegWriteInt(AppKey(ArgText(a[0])), ArgText(a[1]), a[2].AsInteger()); }},
    {"WriteRegStr", [](TReportHelper&, script::Engine&, Args& a,
                       Variant&) { RegWriteStr(AppKey(ArgText(a[0])), ArgText(a[1]), ArgText(a[2])); }},
    {"WriteRegFloat", [](TReportHelper&, script::Engine&, Args& a,
                         Variant&) { RegWriteFloat(AppKey(ArgText(a[0])), ArgText(a[1]), a[2].AsDouble()); }},
    // A full key under a root chosen by number.
    {"RegReadBool",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant& r) { r = RegReadBool(ArgText(a[0]), ArgText(a[1]), a[2].AsBoolean(), Root(a[3].AsInteger())); }},
    {"RegReadInt",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant& r) { r = RegReadInt(ArgText(a[0]), ArgText(a[1]), a[2].AsInteger(), Root(a[3].AsInteger())); }},
    {"RegReadStr",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant& r) { r = RegReadStr(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), Root(a[3].AsInteger())); }},
    {"RegReadFloat",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant& r) { r = RegReadFloat(ArgText(a[0]), ArgText(a[1]), a[2].AsDouble(), Root(a[3].AsInteger())); }},
    {"RegWriteBool",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant&) { RegWriteBool(ArgText(a[0]), ArgText(a[1]), a[2].AsBoolean(), Root(a[3].AsInteger())); }},
    {"RegWriteInt",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant&) { RegWriteInt(ArgText(a[0]), ArgText(a[1]), a[2].AsInteger(), Root(a[3].AsInteger())); }},
    {"RegWriteStr", [](TReportHelper&, script::Engine&, Args& a,
                       Variant&) { RegWriteStr(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), Root(a[3].AsInteger())); }},
    {"RegWriteFloat",
     [](TReportHelper&, script::Engine&, Args& a,
        Variant&) { RegWriteFloat(ArgText(a[0]), ArgText(a[1]), a[2].AsDouble(), Root(a[3].AsInteger())); }},
};

}  // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const NamedFunc> FileFunctions() { return kFiles; }

}  // namespace orvix::printouts
