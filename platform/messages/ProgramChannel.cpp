/*
 * Packs records and frames into fixed-size little-endian buffers and carries them over Unix
 * sequenced-packet sockets. The two encoders and decoders share the PutLe/GetLe and
 * PutText/GetText helpers, so both sides of a layout change together. Listening and connecting
 * both build their address through MakeAddress and name the socket with the window path functions.
 * ReceivePacket hands back raw bytes, and it is the decoders' exact size check that rejects an
 * empty, short or cut packet.
 */
#include "platform/messages/ProgramChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvix {

namespace {

void PutLe(char* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLe(const char* at, int bytes) {
    uint64_t value = 0;
    // The step through unsigned char keeps a byte such as 0x80 from being sign-extended and
    // setting every higher bit of the value.
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

void PutText(char* at, std::string_view text) {
    const size_t length = text.size() > 255 ? 255 : text.size();
    at[0] = static_cast<char>(length);
    std::memcpy(at + 1, text.data(), length);
}

// Reads the length as unsigned, so 200 stays 200 rather than -56. At most 255 bytes follow, which
// the text field at the end of either layout holds, so the decoders must check the size first.
std::string GetText(const char* at) { return std::string(at + 1, static_cast<unsigned char>(at[0])); }

// The socket address of a path; a long one goes through a descriptor of its folder, which
// the caller closes after the bind or connect.
bool MakeAddress(const std::string& path, sockaddr_un& address, int& folder_fd) {
    folder_fd = -1;
    address = {};
    address.sun_family = AF_UNIX;
    std::string name = path;
    // Equality counts as too long because the terminating NUL needs a byte too.
    if (name.size() >= sizeof address.sun_path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            errno = ENAMETOOLONG;
            return false;
        }
        folder_fd = ::open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd < 0) return false;
        // The slash stays in the suffix: with descriptor 7, a path ending in "/sock" becomes
        // "/proc/self/fd/7/sock". The name resolves only while that descriptor is open.
        name = "/proc/self/fd/" + std::to_string(folder_fd) + path.substr(slash);
        if (name.size() >= sizeof address.sun_path) {
            ::close(folder_fd);
            folder_fd = -1;
            errno = ENAMETOOLONG;
            return false;
        }
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

}  // namespace

AppRecordBytes EncodeAppRecord(const AppRecord& record) {
    AppRecordBytes bytes{};
    PutLe(bytes.data(), static_cast<uint32_t>(record.kind), 4);
    // Negative values travel as two's complement: -2 is stored as FE FF FF FF, and the decoder's
    // casts turn it back.
    PutLe(bytes.data() + 4, static_cast<uint32_t>(record.value), 4);
    PutText(bytes.data() + 8, record.text);
    return bytes;
}

std::optional<AppRecord> DecodeAppRecord(std::string_view bytes) {
    if (bytes.size() != kAppRecordSize) return std::nullopt;
    AppRecord record;
    record.kind = static_cast<int32_t>(static_cast<uint32_t>(GetLe(bytes.data(), 4)));
    record.value = static_cast<int32_t>(static_cast<uint32_t>(GetLe(bytes.data() + 4, 4)));
    record.text = GetText(bytes.data() + 8);
    return record;
}

ProgramFrameBytes EncodeProgramFrame(const ProgramFrame& frame) {
    ProgramFrameBytes bytes{};
    PutLe(bytes.data(), frame.message, 4);
    PutLe(bytes.data() + 4, static_cast<uint64_t>(frame.wparam), 8);
    PutLe(bytes.data() + 12, static_cast<uint64_t>(frame.lparam), 8);
    PutText(bytes.data() + 20, frame.text);
    return bytes;
}

std::optional<ProgramFrame> DecodeProgramFrame(std::string_view bytes) {
    if (bytes.size() != kProgramFrameSize) return std::nullopt;
    ProgramFrame frame;
    frame.message = static_cast<uint32_t>(GetLe(bytes.data(), 4));
    frame.wparam = static_cast<int64_t>(GetLe(bytes.data() + 4, 8));
    frame.lparam = static_cast<int64_t>(GetLe(bytes.data() + 12, 8));
    frame.text = GetText(bytes.data() + 20);
    return frame;
}

bool SendPacket(int fd, const char* data, size_t size) {
    if (fd < 0) return false;
    ssize_t sent;
    do {
        // A full send buffer makes this fail at once instead of waiting, and the caller sees
        // false.
        sent = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

std::string ReceivePacket(int fd, size_t max_size, int timeout_ms, bool& closed) {
    closed = false;
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return {};
    // One byte more than allowed makes an oversized packet visible: with max_size 264, a packet of
    // 300 bytes comes back as 265 and DecodeAppRecord refuses it. A buffer of exactly 264 would
    // make the cut packet look whole.
    std::string buffer(max_size + 1, '\0');
    ssize_t n;
    do {
        n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // EAGAIN means the packet announced by poll is not there after all; it yields an empty result
    // with the connection still counted as open.
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
        closed = true;
        return {};
    }
    buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buffer;
}

bool EnsurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a directory fails the check below. A
    // folder that already existed passes the same test: mode 0750 leaves 050 under the mask and is
    // refused.
    if (::lstat(folder.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

int ListenNamedSocket(const std::string& path) {
    sockaddr_un address;
    int folder_fd;
    if (!MakeAddress(path, address, folder_fd)) return -1;
    // Non-blocking: accept answers at once when nobody waits.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        ::unlink(address.sun_path);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
            // close may overwrite errno, so the cause of the failed bind or listen is kept across
            // it.
            const int saved = errno;
            ::close(fd);
            fd = -1;
            errno = saved;
        }
    }
    if (folder_fd >= 0) ::close(folder_fd);
    return fd;
}

int ConnectNamedSocket(const std::string& path) {
    sockaddr_un address;
    int folder_fd;
    if (!MakeAddress(path, address, folder_fd)) return -1;
    // Unlike the listening socket this one is blocking; SendPacket and ReceivePacket ask for
    // non-blocking transfer on each call.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd);
        fd = -1;
        errno = saved;
    }
    if (folder_fd >= 0) ::close(folder_fd);
    return fd;
}

std::string ProgramWindowFolder(const std::string& working_dir) {
    std::string folder = working_dir;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + ".orvix-windows";
}

std::string ProgramWindowPath(const std::string& working_dir, const std::string& program, int config_id) {
    return ProgramWindowFolder(working_dir) + "/" + program + "#" + std::to_string(config_id);
}

std::string WorkerWindowPath(const std::string& working_dir, uint64_t window) {
    return ProgramWindowFolder(working_dir) + "/worker-" + std::to_string(window);
}

std::optional<PeerCredentials> PeerOf(int fd) {
    // The kernel records these credentials when the connection or socketpair is made, so they do
    // not follow a descriptor later inherited by another process.
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid};
}

}  // namespace orvix
