// A serial port over termios for the AT commands of scripts: raw mode, the line settings, and
// one command's exchange. The device is opened without becoming the process's controlling
// terminal and closed with the object.
#pragma once

#include <termios.h>

#include <atomic>
#include <string>
#include <string_view>

#include "platform/rtl/Exception.h"

namespace orvix {

class ESerialError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ESerialError"; }
};

struct SerialSettings {
    int baud = 9600;         // a rate termios knows (50 ... 4000000), else an error
    int data_bits = 8;       // 5 to 8
    char parity = 'N';       // N, O, E, M, S (either case); any other letter: none
    int stop_bits = 0;       // 0 one; 1 (one and a half) and 2: two
    bool soft_flow = false;  // XON/XOFF
    bool hard_flow = false;  // RTS/CTS
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Raises ESerialError with the system's text.
    void Open(const std::string& device);
    void Configure(const SerialSettings& settings);
    // Sends the command and a CR, then collects every byte up to a final result line (OK, ERROR,
    // +CME ERROR, +CMS ERROR, NO CARRIER, BUSY, CONNECT, NO DIALTONE, NO ANSWER) and returns them
    // unchanged. Silence for timeout_ms (or a raised stop flag) ends it: timed_out is set and the
    // bytes so far are returned.
    std::string AtCommand(std::string_view command, int timeout_ms, const std::atomic<bool>* stop, bool& timed_out);
    int Handle() const { return fd_; }

private:
    int fd_ = -1;
};

// The line settings in raw mode over `t` (what Configure sets). Raises ESerialError for a rate or a
// data size termios does not know.
void ApplySettings(const SerialSettings& settings, termios& t);

// Whether the text ends with a final result line of a modem.
bool EndsWithFinalResult(std::string_view reply);

}  // namespace orvix
