// What the work-directory tools share: reading their arguments, whole-file reads and writes
// with the system's error texts, and filling result fields with Windows-1250 text.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "ai/AIShared.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix::workdir {

bool HasArg(const TlkJSONobject& args, std::string_view name);
AnsiString ArgText(const TlkJSONobject& args, std::string_view name, std::string_view default_value = {});
int64_t ArgInt(const TlkJSONobject& args, std::string_view name, int64_t default_value);
bool ArgBool(const TlkJSONobject& args, std::string_view name, bool default_value);

// Sets the error text and answers false, for the work's early returns.
inline bool Fail(AnsiString& error, std::string_view message) {
    error = AnsiString(message);
    return false;
}

using ai::AddText;
// A size as an integer, or as a number where it outgrows one.
void AddSize(TlkJSONobject& object, std::u16string_view name, int64_t size);

// Files are reached relative to their folder's descriptor and never through a symbolic link, on
// the way or as the file itself: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or where the
// kernel lacks it a walk component by component with O_NOFOLLOW. So a link that another process
// swaps into a name after the name rule has passed it makes the open fail instead of leading out
// of the folder. -1 with errno; a link or a way out gives ELOOP or EXDEV (LeadsOut).
int OpenBeneath(int folder_fd, std::string_view relative, int flags, mode_t mode = 0);
// The same for a service path: the file named by its last component, in the folder the rest names.
int OpenWorkPath(const AnsiString& path, int flags, mode_t mode = 0);
bool LeadsOut(int error_number);
// The error text of an open that failed: the name rule's message when a link was in the way.
AnsiString OpenErrorText(int error_number);
// Whether OpenBeneath walks instead of calling openat2 (UseBeneathWalk).
std::atomic<bool>& UseWalk();
// A folder of a service path opened for the calls relative to it (O_PATH), closed with the object.
class FolderFd {
public:
    explicit FolderFd(const AnsiString& folder);
    ~FolderFd();
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    int get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
// The folder and the last component of a service path (work directory + "/" + name); false when
// the path has no last component.
bool SplitWorkPath(const AnsiString& path, AnsiString& folder, std::string& name);

// The regular file at a service path, never a link to one; folders, FIFOs and devices are not files.
bool WorkFileExists(const AnsiString& path);
// A folder at a service path, never a link to one.
bool WorkDirectoryExists(const AnsiString& path);
// Any entry at all, a dangling link included.
bool WorkEntryExists(const AnsiString& path);
// What lstat says of a service path; false when nothing is there.
bool StatWorkEntry(const AnsiString& path, struct stat& st);

// The whole file; false with the system's error text.
bool ReadWholeFile(const AnsiString& path, std::string& bytes, AnsiString& error);
bool WriteAll(int fd, std::string_view bytes, AnsiString& error);
// Opens a work file for writing (made when missing; emptied unless `append`). What is no regular file
// or character device under the name (a fifo, also one with a reader, a socket, a folder) is refused
// at once, never written or waited on. -1 with the error text.
int OpenWorkFileForWriting(const AnsiString& path, bool append, AnsiString& error);
// Creates or truncates the file and writes the bytes; false with the system's error text.
bool WriteWholeFile(const AnsiString& path, std::string_view bytes, AnsiString& error);

// Copies a file to a path where nothing is yet (mode 0644); false on any failure.
bool CopyWithoutOverwrite(const AnsiString& source, const AnsiString& target);

// The system's text of an errno value, as the service's text.
AnsiString ErrorText(int error_number);

}  // namespace orvix::workdir
