// The one checked way the script engine, the script classes and the script function library write
// a file whole: every write and the close are checked, so that a full disk or a failed device is
// an error, never a short file reported as written, and the error names the step and the system's
// reason.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/rtl/Exception.h"

namespace orvix {

enum class FileWriteMode {
    kTruncate,  // made anew in place, as Delphi's fmCreate does
    kAppend,    // added at its end (made when missing)
    // The new content under a temporary name, renamed over the file (AtomicFile): a failed write
    // leaves the old file whole. A link is followed to its file, which is replaced beside itself.
    kReplace,
};

struct FileWriteResult {
    enum class Failure { kNone, kCreate, kWrite };
    Failure failure = Failure::kNone;
    std::string reason;  // the system's text ("No space left on device")
    // kCreate because what stands under the name takes no content (a fifo, a socket, a folder, a
    // block device): "Not a regular file but a fifo".
    bool not_regular = false;
    explicit operator bool() const { return failure == Failure::kNone; }
};

// In every mode a character device (/dev/null) is written in place; a fifo, a socket, a folder or a
// block device standing under the name is refused (kCreate), never replaced or waited on. A link is
// followed to what it names and stays a link; a name of this process's own descriptor (/dev/stdout)
// is written through the descriptor, where it stands.
FileWriteResult WriteFileChecked(const std::filesystem::path& path, std::string_view bytes,
                                 FileWriteMode mode = FileWriteMode::kTruncate);

// How OpenFileChecked opens a file.
struct FileOpening {
    bool create = true;    // made when missing
    bool truncate = true;  // a regular file emptied (not with `append`)
    bool append = false;   // O_APPEND
    bool read = false;     // read and write
    // Without it a link under the name is refused as no regular file (for names a peer chose, in a
    // folder where a link may lead anywhere).
    bool follow_links = true;
    unsigned mode = 0666;  // of a new file, less the umask
};
// For a writer that writes in place as it goes (a download into a file made before it starts, a file
// stream): the file at `path` opened under the same rule, or a copy of this process's descriptor the
// name stands for (neither emptied nor moved). -1 with the failure in *result when given.
int OpenFileChecked(const std::filesystem::path& path, const FileOpening& how, FileWriteResult* result);
// For a writer that deletes the old file before it writes the new one, as the system's own writers
// did: the regular file the name stands for goes (a link stays, the file it names goes); a device or
// a descriptor's file stays, to be written where it stands. kCreate with the reason ("Not a regular
// file but a fifo", or why the file stays) when something stands there that takes no content or the
// file cannot be removed.
FileWriteResult RemoveOldFileChecked(const std::filesystem::path& path);
// Whether `path` (links followed) stands for a regular file of its own, whose size tells what was
// written: not a device, nor a descriptor's file written where it stood.
bool NamesRegularFile(const std::filesystem::path& path);

// The errors scripts know for a file that cannot be made and for a write that failed on the way.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFCreateError"; }
};
class EWriteError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EWriteError"; }
};

// "Stream write error", and which file and why.
std::string WriteErrorText(const std::string& name, const std::string& reason);
// Raises EFCreateError or EWriteError for a failed write of the file `name` (as the caller named it).
void CheckFileWritten(const std::string& name, const FileWriteResult& written);

}  // namespace orvix
