// The seven basic file tools of the work directory: read, write, list, information, delete (to
// the work directory's trash), rename and copy. Nothing here overwrites on rename or copy.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "ai/AIShared.h"
#include "ai/workdir/WorkDir.h"
#include "ai/workdir/WorkDirInternal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "service/config/StoredPassword.h"
#include "service/helpers/PathMap.h"

namespace orvix {

using namespace workdir;

// Works in two stages: the name is resolved and checked by path, then the opened descriptor is
// checked again and supplies the size and the bytes. Only the requested fragment is held to the
// limit, so a larger file can be read in pieces through byte_offset and length, both counted in
// file bytes before any decoding.
bool IoReadFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString name = ArgText(args, "name"), path;
    if (!ResolveWorkFileName(work_dir, name, path, error)) return false;
    const AnsiString missing = "Plik " + DoubleQuoted(name) + " nie istnieje.";
    if (!WorkFileExists(path)) return Fail(error, missing);
    AnsiString encoding = AnsiLowerCase(ArgText(args, "encoding", "utf8"));
    AnsiString read_failed("Nie udało się odczytać pliku: "_w);
    // What was checked above may have been swapped since: what is opened is checked again.
    int fd = OpenWorkPath(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return Fail(error, LeadsOut(errno) ? OpenErrorText(errno) : read_failed + ErrorText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(error, missing);
    }
    int64_t size = st.st_size;
    int64_t offset = std::max<int64_t>(0, ArgInt(args, "byte_offset", 0));
    int64_t length = ArgInt(args, "length", 0);
    int64_t count = 0;
    // An offset past the end is no error: count stays 0 and the answer is empty content with
    // bytesRead 0. A length of 0 or less means up to the end. With size 100, offset 90 and length
    // 20, rest is 10 and count is 10.
    if (size >= offset) {
        int64_t rest = size - offset;
        count = length > 0 ? std::min(length, rest) : rest;
    }
    // Must come before the buffer is allocated, since count comes from the file size and the
    // model's arguments. It also keeps the later cast of got to int32_t in range.
    if (count > kWorkFileLimit) {
        ::close(fd);
        return Fail(error, "Żądany fragment przekracza limit odczytu (10MB)."_w);
    }
    std::string bytes(static_cast<size_t>(count), '\0');
    size_t got = 0;
    // pread may return fewer bytes than asked for, so the loop continues from offset + got until
    // the buffer is full. An interrupted call is simply repeated.
    while (got < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The error number is kept because close may change errno before the text is made.
            int saved = errno;
            ::close(fd);
            return Fail(error, read_failed + ErrorText(saved));
        }
        if (n == 0) break;  // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cuts off the zero bytes left at the end of the buffer when the file turned out shorter than
    // its fstat size.
    bytes.resize(got);
    AnsiString text;
    // Any encoding other than base64 and ansi is handled as UTF-8, yet the result repeats the
    // requested value in lower case.
    if (encoding == "base64")
        text = Base64Encode(bytes);
    else if (encoding == "ansi")
        text = std::move(bytes);
    else
        text = Utf8ToAnsiText(bytes);
    AddText(result, u"content", text);
    result.AddInt(u"bytesRead", static_cast<int32_t>(got));
    AddText(result, u"encoding", encoding);
    return true;
}

// The content is converted and measured completely before the file is opened, because opening
// without append empties an existing file. A refused call therefore leaves the old content as it
// was.
bool IoWriteFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString name = ArgText(args, "name"), path;
    if (!ResolveWorkFileName(work_dir, name, path, error)) return false;
    if (WorkDirectoryExists(path))
        return Fail(error, "Nazwa " + DoubleQuoted(name) + AnsiString(" wskazuje na istniejący katalog, nie plik."_w));
    AnsiString encoding = AnsiLowerCase(ArgText(args, "encoding", "utf8"));
    AnsiString content = ArgText(args, "content");
    std::string bytes;
    if (encoding == "base64")
        bytes = Base64Decode(content);
    else if (encoding == "ansi")
        bytes = std::move(content);
    else
        bytes = AnsiToUtf8Text(content);
    // The limit applies to the bytes that would reach the disk, not to the argument's length:
    // base64 text shrinks when decoded, while letters outside ASCII grow in UTF-8.
    if (static_cast<int64_t>(bytes.size()) > kWorkFileLimit)
        return Fail(error, "Treść przekracza limit zapisu (10MB)."_w);
    // Append holds only for a file that already exists; otherwise the call becomes an ordinary
    // write that creates it. Any mode other than append means overwrite.
    bool append = AnsiLowerCase(ArgText(args, "mode", "overwrite")) == "append" && WorkFileExists(path);
    AnsiString write_failed("Nie udało się zapisać pliku: "_w);
    AnsiString open_error;
    int fd = OpenWorkFileForWriting(path, append, open_error);
    if (fd < 0) return Fail(error, LeadsOut(errno) ? open_error : write_failed + open_error);
    AnsiString write_error;
    bool ok = WriteAll(fd, bytes, write_error);
    // The close stands first in the condition so that it runs even after a failed write. Its own
    // error counts as a failed write too, but never replaces an earlier error text.
    if (::close(fd) != 0 && ok) {
        write_error = ErrorText(errno);
        ok = false;
    }
    if (!ok) return Fail(error, write_failed + write_error);
    result.AddInt(u"bytesWritten", static_cast<int32_t>(bytes.size()));
    return true;
}

// Never fails: a mask that reaches for another folder, or a work directory that cannot be opened,
// gives an empty list.
bool IoListFiles(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString&) {
    AnsiString mask = ArgText(args, "mask", "*");
    if (Trim(mask).empty()) mask = "*";
    if (mask == "*.*") mask = "*";  // as on Windows, also the names without a dot
    auto files = TlkJSONlist::NewList();
    // A mask is only a pattern for names in the folder itself, never a way into another folder.
    bool confined = mask.find_first_of("\\/") == AnsiString::npos && mask.find("..") == AnsiString::npos;
    DIR* dir = confined ? ::opendir(LocalPath(work_dir).c_str()) : nullptr;
    if (dir != nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            std::string local_name = entry->d_name;
            if (local_name == "." || local_name == "..") continue;
            AnsiString name = AnsiPath(local_name);
            if (!MatchesMask(mask, name)) continue;
            AnsiString path;
            // Every file is listed, also one whose name the other tools refuse; a link is not one of
            // the folder's files, wherever it leads.
            if (!WorkDirEntryPath(work_dir, name, path)) continue;
            struct stat st {};
            // The stat uses the raw directory name relative to the open folder, not the converted
            // name, which serves the mask and the answer. Not following links is what drops a link
            // that stays inside the directory, as S_ISREG is false for the link itself.
            if (::fstatat(::dirfd(dir), local_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            auto item = TlkJSONobject::NewObject();
            AddText(*item, u"name", name);
            AddSize(*item, u"size", st.st_size);
            AddText(*item, u"modified", WorkFileModified(path));
            files->AddObject(std::move(item));
        }
        ::closedir(dir);
    }
    result.AddObject(u"files", std::move(files));
    return true;
}

// Only a name that breaks the rule is an error. A missing file, a folder or a link is a successful
// answer with exists false.
bool IoGetFileinfo(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString name = ArgText(args, "name"), path;
    if (!ResolveWorkFileName(work_dir, name, path, error)) return false;
    struct stat st {};
    if (StatWorkEntry(path, st) && S_ISREG(st.st_mode)) {
        result.AddBool(u"exists", true);
        AddSize(result, u"size", st.st_size);
        AddText(result, u"modified", WorkFileModified(path));
    } else {
        result.AddBool(u"exists", false);
    }
    return true;
}

// Each name gets its own deleted flag, so one bad name does not stop the rest; the call fails only
// without a non-empty list. A name given twice is reported as deleted the first time and not the
// second, as the file is gone by then.
bool IoDeleteFiles(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    const TlkJSONbase* names = args.FieldByName(u"names");
    if (names == nullptr || names->SelfType() != jsList || names->Count() == 0)
        return Fail(error, "Nie podano żadnej nazwy pliku."_w);
    const auto& list = static_cast<const TlkJSONlist&>(*names);
    auto files = TlkJSONlist::NewList();
    for (int i = 0; i < list.Count(); ++i) {
        AnsiString name = list.GetString(i), path, ignored;
        // The order matters: path is filled only when the name passes the rule, and only an
        // existing regular file goes on to the trash.
        bool deleted = ResolveWorkFileName(work_dir, name, path, ignored) && WorkFileExists(path) &&
                       MoveToWorkTrash(work_dir, path);
        auto item = TlkJSONobject::NewObject();
        AddText(*item, u"name", name);
        item->AddBool(u"deleted", deleted);
        files->AddObject(std::move(item));
    }
    result.AddObject(u"files", std::move(files));
    return true;
}

namespace {

// The checks rename and copy share: both names pass the rule, the source is a file, the target
// is nothing yet.
bool ResolveSourceAndTarget(const AnsiString& work_dir, const TlkJSONobject& args, AnsiString& source,
                            AnsiString& target, AnsiString& error) {
    AnsiString name = ArgText(args, "name"), new_name = ArgText(args, "newname");
    if (!ResolveWorkFileName(work_dir, name, source, error)) return false;
    if (!ResolveWorkFileName(work_dir, new_name, target, error)) return false;
    if (!WorkFileExists(source)) return Fail(error, "Plik " + DoubleQuoted(name) + " nie istnieje.");
    // Also refuses a rename or copy onto the same name, since the source itself then occupies the
    // target. This check supplies the clear message; the guarantee against overwriting comes from
    // RENAME_NOREPLACE and O_EXCL in the later calls.
    if (WorkEntryExists(target)) return Fail(error, "Plik " + DoubleQuoted(new_name) + AnsiString(" już istnieje."_w));
    return true;
}

}  // namespace

bool IoRenameFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString source, target;
    if (!ResolveSourceAndTarget(work_dir, args, source, target, error)) return false;
    // Both names within the folder's descriptor, which rename never leaves; NOREPLACE: a file that
    // appears under the new name meanwhile is not overwritten either.
    AnsiString folder, ignored;
    std::string from, to;
    const FolderFd work(work_dir);
    // The conditions run left to right, so renameat2 is reached only with both last components and
    // a valid descriptor.
    if (!SplitWorkPath(source, folder, from) || !SplitWorkPath(target, ignored, to) || !work.Valid() ||
        ::renameat2(work.get(), from.c_str(), work.get(), to.c_str(), RENAME_NOREPLACE) != 0)
        return Fail(error, "Nie udało się zmienić nazwy pliku."_w);
    result.AddBool(u"renamed", true);
    return true;
}

bool IoCopyFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString source, target;
    if (!ResolveSourceAndTarget(work_dir, args, source, target, error)) return false;
    if (!CopyWithoutOverwrite(source, target)) return Fail(error, "Nie udało się skopiować pliku."_w);
    result.AddBool(u"copied", true);
    return true;
}

namespace workdir {

// 2147483647 is still added as an integer, 2147483648 as a double, which holds whole numbers
// exactly up to 2^53.
void AddSize(TlkJSONobject& object, std::u16string_view name, int64_t size) {
    if (size <= INT32_MAX)
        object.AddInt(name, static_cast<int32_t>(size));
    else
        object.AddDouble(name, static_cast<double>(size));
}

// Copies in blocks, so kWorkFileLimit does not apply here. The source is checked through its
// descriptor before the target is created, so a refused source leaves nothing behind.
bool CopyWithoutOverwrite(const AnsiString& source, const AnsiString& target) {
    int in = OpenWorkPath(source, O_RDONLY | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL fails if anything has the target name, even a dangling link. Returning here without
    // the cleanup below is essential: that entry belongs to someone else and must not be unlinked.
    int out = OpenWorkPath(target, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    AnsiString ignored;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a success; a negative count is a read error and leads to
        // the cleanup.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(got)), ignored)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // A failed close may be the first report of a failed write, so the copy is then discarded as
    // well.
    if (::close(out) != 0) ok = false;
    if (!ok) {
        // Ours: made by O_EXCL above, in the folder the target names.
        AnsiString folder;
        std::string name;
        if (SplitWorkPath(target, folder, name)) {
            const FolderFd parent(folder);
            if (parent.Valid()) ::unlinkat(parent.get(), name.c_str(), 0);
        }
    }
    return ok;
}

}  // namespace workdir

}  // namespace orvix
