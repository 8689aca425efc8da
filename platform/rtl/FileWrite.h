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
    explicit operator bool() const { return failure == Failure::kNone; }
};

// In every mode a character device (/dev/null) is written in place; a fifo, a socket, a folder or a
// block device standing under the name is refused (kCreate), never replaced or waited on. A link is
// followed to what it names and stays a link; a name of this process's own descriptor (/dev/stdout)
// is written through the descriptor, where it stands.
FileWriteResult WriteFileChecked(const std::filesystem::path& path, std::string_view bytes,
                                 FileWriteMode mode = FileWriteMode::kTruncate);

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
