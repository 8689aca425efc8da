// Replacing a file whole, for every writer of files that readers or a later run take as complete: the
// new content goes under a temporary name beside the target, reaches the disk and is renamed over the
// target, whose folder entry is then flushed too. A reader, a crash or a full disk finds the old file
// or the new one, never half of one. The temporary name (TARGET.~PID-N.part + the target's extension)
// names the process that made it, so the next replacement of the same target removes what a writer
// that died left. The temporary file is created here, never through a name someone else put there:
// a link, a fifo or a file planted under the name is passed over for another name, and a write that
// failed keeps the replacement from being committed. A target that stands already and is no
// regular file is never replaced: a character device (/dev/null, a terminal) is written as a plain
// write does, anything else (a fifo, a socket, a folder, a block device) is refused. Nor is a link:
// what it names is the target (a regular file behind it is replaced beside that file), and a name
// of this process's own descriptor (/dev/stdout, /proc/self/fd/N) is written through the descriptor.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvix {

// What content written under a name reaches, links followed as the system follows them.
struct WriteTarget {
    enum class Kind {
        kNew,         // nothing there yet: made at `path`
        kRegular,     // a regular file at `path`
        kDevice,      // a character device at `path`, written in place
        kDescriptor,  // a name of this process's descriptor `descriptor` (of a regular file or a
                      // character device), written through it where it stands
        kRefused,     // a fifo, a socket, a folder, a block device or an endless chain of links
    };
    Kind kind = Kind::kNew;
    // The name the content goes under: the end of the links, never a link itself.
    std::filesystem::path path;
    int descriptor = -1;
    mode_t mode = 0;       // what stands there, when something does
    int error_number = 0;  // kRefused: EISDIR (a folder), ELOOP, or EINVAL
    std::string error;     // kRefused: "cannot write NAME: it is a fifo, not a regular file"
};
WriteTarget ResolveWriteTarget(const std::filesystem::path& name);

class AtomicFile {
public:
    // Removes the leftovers of writers of `target` that have died. A new file gets `mode` less the
    // umask; a file that is replaced keeps its owner (where the process may give it) and mode. A link
    // at `target` stays: the file it names is replaced, beside itself. A temporary name of this
    // process's own (another AtomicFile's Partial, handed to a writer of its own) is the exception:
    // what was planted there is replaced, never followed.
    explicit AtomicFile(std::filesystem::path target, mode_t mode = 0666);
    // Without a Commit the temporary file goes.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& Target() const { return target_; }
    // Where the new content is made (in the temporary folder for a character device or a descriptor): a writer that
    // creates the file by itself (a database engine that refuses an existing name) writes here and leaves Open and
    // Write out. Open may change it.
    const std::filesystem::path& Partial() const { return partial_; }

    // False with the reason in *error when the target is something no writer may put content in (a
    // fifo, a socket, a folder): for a writer that makes its content before it calls Open or Commit.
    bool CheckTarget(std::string* error);
    // Creates the temporary file (O_CREAT | O_EXCL | O_NOFOLLOW); a name that is taken already is
    // left as it is and another one is used. False with the reason in *error, also when CheckTarget
    // refuses.
    bool Open(std::string* error);
    int Fd() const { return fd_; }
    // False with the reason in *error; Commit then refuses.
    bool Write(std::string_view bytes, std::string* error);
    // Flushes the new content, gives it the target's owner and mode, renames it over the target and
    // flushes the folder (onto a character device or through a descriptor: writes it there and removes the temporary
    // file). False with the reason in *error (also after a failed Write, or when what stands under the temporary name
    // is no regular file of this writer's); the target is then as it was.
    bool Commit(std::string* error);
    // The system's error number of the step that failed (0 while none did).
    int ErrorNumber() const { return error_number_; }

private:
    std::filesystem::path target_;  // as the caller named it
    std::filesystem::path base_;    // what the temporary names are made from: the target, or beside it
    std::filesystem::path partial_;
    mode_t mode_;
    unsigned long serial_ = 0;
    int fd_ = -1;
    bool write_failed_ = false;
    bool committed_ = false;
    int error_number_ = 0;
    // The target is a temporary name of this process's own (another AtomicFile's Partial): replaced
    // itself, never followed.
    bool own_temporary_ = false;
};

// What a file of that mode is, for errors that name it: "a fifo", "a folder", ...
const char* FileKindOf(mode_t mode);
// Whether a writer may put content at `path` without replacing what stands there: nothing, a regular
// file or a character device (links followed). False with "... is a fifo, not a regular file" in
// *error otherwise, and EISDIR (a folder) or EINVAL in *error_number when given.
bool WritableTarget(const std::filesystem::path& path, std::string* error, int* error_number = nullptr);

// `bytes` as the whole new content of `target`, through an AtomicFile.
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes, std::string* error, mode_t mode = 0666);
// A copy of the regular file `source` as the whole new content of `target`, through an AtomicFile.
bool ReplaceFileWithCopy(const std::filesystem::path& target, const std::filesystem::path& source, std::string* error,
                         mode_t mode = 0666);

}  // namespace orvix
