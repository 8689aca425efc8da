// TSearchClass: a script walks the entries of a folder, one match at a time.
//
// On this system: the folder goes through the path map; entries come in the order the file
// system gives them; the pattern matches with DOS "*" and "?" (letter case ignored, "*.*" is
// every name). A name starting with "." is hidden ("." and ".." excepted, as they are on
// Windows); no entry is a system file or a volume label; read-only means the owner may not
// write; archive entries are always eligible. The creation time is the birth time where the file
// system keeps one, else the last modification.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"
#include "service/helpers/PathMap.h"

namespace orvix::scripting {

using script::Call;

namespace {

constexpr int kReadOnly = 1, kHidden = 2, kSysFile = 4, kVolumeId = 8, kDirectory = 16;
constexpr int kNoFile = 2, kNoPath = 3, kAccessDenied = 5, kInvalidHandle = 6, kNoMoreFiles = 18;

// The day number, local time, of a moment in seconds since 1970 UTC.
double LocalDay(time_t seconds, uint32_t nanoseconds) {
    tm local{};
    localtime_r(&seconds, &local);
    return 25569.0 + (static_cast<double>(seconds) + local.tm_gmtoff + nanoseconds / 1e9) / 86400.0;
}

class SearchRecord {
public:
    ~SearchRecord() { Close(); }

    int FindFirst(const AnsiString& path, int attr) {
        Close();
        ended_ = false;
        std::filesystem::path local = LocalPath(path);
        std::string text = local.string();
        size_t slash = text.rfind('/');
        std::string folder = slash == std::string::npos ? "." : text.substr(0, slash + 1);
        pattern_ = AnsiPath(std::filesystem::path(slash == std::string::npos ? text : text.substr(slash + 1)));
        exclude_ = ~attr & (kHidden | kSysFile | kVolumeId | kDirectory);
        if (text.empty()) return kNoPath;
        dir_ = opendir(folder.c_str());
        if (!dir_) return errno == EACCES ? kAccessDenied : kNoPath;
        bool any = false;
        int rc = Next(any);
        if (rc != 0) {
            Close();
            if (!any) rc = kNoFile;
        }
        return rc;
    }

    int FindNext() {
        if (!dir_) return ended_ ? kNoMoreFiles : kInvalidHandle;
        bool any = false;
        return Next(any);
    }

    const AnsiString& FileName() const { return name_; }
    double FileCreateTime() const { return create_time_; }

private:
    // Reads on to the next eligible match; `any` tells whether some entry matched the pattern.
    int Next(bool& any) {
        while (dirent* entry = readdir(dir_)) {
            std::string_view name = entry->d_name;
            // Both sides in the script's code page, so that Polish letters match regardless of case.
            AnsiString ansi_name = AnsiPath(std::filesystem::path(std::string(name)));
            if (pattern_ != "*.*" && !MatchesMask(pattern_, ansi_name)) continue;
            any = true;
            struct statx st {};
            int flags = AT_SYMLINK_NOFOLLOW;
            bool known =
                statx(dirfd(dir_), entry->d_name, flags, STATX_TYPE | STATX_MODE | STATX_BTIME | STATX_MTIME, &st) == 0;
            if (known) {
                create_time_ = st.stx_mask & STATX_BTIME ? LocalDay(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                                                         : LocalDay(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
            }
            bool directory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target {};
                directory = fstatat(dirfd(dir_), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            int attributes = 0;
            if (directory) attributes |= kDirectory;
            if (name.size() > 0 && name[0] == '.' && name != "." && name != "..") attributes |= kHidden;
            if (known && !(st.stx_mode & S_IWUSR)) attributes |= kReadOnly;
            if (attributes & exclude_) continue;
            name_ = std::move(ansi_name);
            return 0;
        }
        ended_ = true;
        return kNoMoreFiles;
    }

    void Close() {
        if (dir_) closedir(dir_);
        dir_ = nullptr;
    }

    DIR* dir_ = nullptr;
    bool ended_ = false;
    AnsiString pattern_;  // "*.*" is every name, as on Windows
    int exclude_ = 0;
    AnsiString name_;
    double create_time_ = 0;
};

}  // namespace

void RegisterSearchFamily(script::Engine& e) {
    auto cls = e.AddClass("TSearchClass", "TObject");
    cls.AfterConstruction(
        [](script::Engine& en, const script::Value& v) { en.SetNative(v, std::make_shared<SearchRecord>()); });
    cls.Method("function FindFirst(const Path: String; Attr: Integer): Integer", [](Call& c) {
        SearchRecord& s = Self<SearchRecord>(c);
        AnsiString path = LenientText(c.args[0]);
        c.result = IntegerResult(s.FindFirst(path, IntegerArg(c.args[1])));
    });
    cls.Method("function FindNext: Integer",
               [](Call& c) { c.result = IntegerResult(Self<SearchRecord>(c).FindNext()); });
    cls.Method("function FileName: String", [](Call& c) { c.result = TextResult(Self<SearchRecord>(c).FileName()); });
    cls.Method("function FileCreateTime: TDateTime",
               [](Call& c) { c.result = DateResult(Self<SearchRecord>(c).FileCreateTime()); });
}

}  // namespace orvix::scripting
