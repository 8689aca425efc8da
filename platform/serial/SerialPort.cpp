#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace orvix {

namespace {

[[noreturn]] void RaiseErrno(const std::string& what, int error) {
    throw ESerialError(what + ": " + std::generic_category().message(error));
}

speed_t SpeedOf(int baud) {
    switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 576000:
            return B576000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        case 1152000:
            return B1152000;
        case 1500000:
            return B1500000;
        case 2000000:
            return B2000000;
        case 2500000:
            return B2500000;
        case 3000000:
            return B3000000;
        case 3500000:
            return B3500000;
        case 4000000:
            return B4000000;
        default:
            return B0;
    }
}

}  // namespace

SerialPort::~SerialPort() {
    if (fd_ >= 0) ::close(fd_);
}

void SerialPort::Open(const std::string& device) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) RaiseErrno(device, errno);
    if (!::isatty(fd_)) {
        ::close(fd_);
        fd_ = -1;
        throw ESerialError(device + ": not a serial port");
    }
}

void ApplySettings(const SerialSettings& s, termios& t) {
    const speed_t speed = SpeedOf(s.baud);
    if (speed == B0) throw ESerialError("unsupported baud rate " + std::to_string(s.baud));
    tcflag_t size = 0;
    switch (s.data_bits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            throw ESerialError("unsupported data bits " + std::to_string(s.data_bits));
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= size | CLOCAL | CREAD;
    switch (s.parity) {
        case 'O':
        case 'o':
            t.c_cflag |= PARENB | PARODD;
            break;
        case 'E':
        case 'e':
            t.c_cflag |= PARENB;
            break;
        case 'M':
        case 'm':
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 'S':
        case 's':
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // termios has no one and a half stop bits: both 1 and 2 give two.
    if (s.stop_bits == 1 || s.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (s.hard_flow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.soft_flow) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) RaiseErrno("cfsetspeed", errno);
}

void SerialPort::Configure(const SerialSettings& s) {
    if (fd_ < 0) throw ESerialError("the port is not open");
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) RaiseErrno("tcgetattr", errno);
    ApplySettings(s, t);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) RaiseErrno("tcsetattr", errno);
}

bool EndsWithFinalResult(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.remove_suffix(1);
    const size_t start = reply.find_last_of("\r\n");
    const std::string_view line = start == std::string_view::npos ? reply : reply.substr(start + 1);
    for (std::string_view final_line : {"OK", "ERROR", "NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER"})
        if (line == final_line) return true;
    return line.rfind("CONNECT", 0) == 0 || line.rfind("+CME ERROR", 0) == 0 || line.rfind("+CMS ERROR", 0) == 0;
}

std::string SerialPort::AtCommand(std::string_view command, int timeout_ms, const std::atomic<bool>* stop,
                                  bool& timed_out) {
    timed_out = false;
    if (fd_ < 0) throw ESerialError("the port is not open");
    std::string out(command);
    out += '\r';
    std::string_view pending = out;
    while (!pending.empty()) {
        const ssize_t n = ::write(fd_, pending.data(), pending.size());
        if (n > 0) {
            pending.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            RaiseErrno("write", errno);
        } else {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    std::string reply;
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    for (;;) {
        if (EndsWithFinalResult(reply) && !reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
            return reply;
        if (stop != nullptr && stop->load()) break;
        const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
        if (silent >= timeout_ms) break;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(50, timeout_ms - silent)));
        if (ready < 0 && errno != EINTR) RaiseErrno("poll", errno);
        if (ready <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            reply.append(buffer, static_cast<size_t>(n));
            last = Clock::now();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
            RaiseErrno("read", errno);
        } else if (n < 0 && errno == EIO) {
            break;
        } else if (n == 0 || (p.revents & POLLHUP) != 0) {
            // The other end is gone (a pty whose modem closed): nothing more will come.
            break;
        }
    }
    timed_out = true;
    return reply;
}

}  // namespace orvix
