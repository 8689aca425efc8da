// The messages between the service and the outside programs it drives, as they cross a Unix
// socket in place of window messages: fixed-size little-endian records, one per datagram of a
// SOCK_SEQPACKET socket.
//
// Export programs: the 264-byte record of WM_COPYDATA (kind, value, text of up to 255 bytes),
// over a socketpair the program inherits. The service answers each record with a record of
// kind kWmCopyData whose value is the message result, and asks for a stop with a record of
// kind WM_USER + 108.
//
// Import programs: a frame with the window message's number, wParam and lParam and the text
// its atom carried; the program's "window" and the worker's are named sockets in a private
// folder. A message the Windows side sends (and waits for) is answered by a frame of kind
// kWmReply whose lParam is the result.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix {

inline constexpr uint32_t kWmCopyData = 0x004A;

struct AppRecord {
    int32_t kind = 0;
    int32_t value = 0;
    std::string text;  // Windows-1250, at most 255 bytes
};
inline constexpr size_t kAppRecordSize = 264;
using AppRecordBytes = std::array<char, kAppRecordSize>;
// Text beyond 255 bytes is cut.
AppRecordBytes EncodeAppRecord(const AppRecord& record);
// Only a whole record is one: anything of another size is refused.
std::optional<AppRecord> DecodeAppRecord(std::string_view bytes);

struct ProgramFrame {
    uint32_t message = 0;
    int64_t wparam = 0;
    int64_t lparam = 0;
    std::string text;  // the atom's text, at most 255 bytes
};
inline constexpr size_t kProgramFrameSize = 4 + 8 + 8 + 1 + 255;
inline constexpr uint32_t kWmReply = 0;
using ProgramFrameBytes = std::array<char, kProgramFrameSize>;
ProgramFrameBytes EncodeProgramFrame(const ProgramFrame& frame);
std::optional<ProgramFrame> DecodeProgramFrame(std::string_view bytes);

// Sends one record or frame without blocking and without SIGPIPE; false when it did not go.
bool SendPacket(int fd, const char* data, size_t size);
// Waits up to timeout_ms for a packet; the bytes read (empty on time-out); closed set when the
// peer has gone. A packet longer than max_size is read cut, so it is refused by its size.
std::string ReceivePacket(int fd, size_t max_size, int timeout_ms, bool& closed);

// Named sockets. A path longer than a socket address holds is reached through its folder's
// descriptor. The folder is created 0700 and must belong to the calling user with no access
// for others; false (errno set) otherwise.
bool EnsurePrivateFolder(const std::string& folder);
// A listening, non-blocking SOCK_SEQPACKET socket at the path (an old socket file there is
// replaced); -1 on failure.
int ListenNamedSocket(const std::string& path);
// A connection to the named socket; -1 when nobody listens there.
int ConnectNamedSocket(const std::string& path);

// Where the windows of import programs and of the workers that drive them live: a private
// folder in the working folder. A program's window is named after its caption (the program's
// file name, "#" and the configuration id); a worker's after its window handle.
std::string ProgramWindowFolder(const std::string& working_dir);
std::string ProgramWindowPath(const std::string& working_dir, const std::string& program, int config_id);
std::string WorkerWindowPath(const std::string& working_dir, uint64_t window);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};
std::optional<PeerCredentials> PeerOf(int fd);

}  // namespace orvix
