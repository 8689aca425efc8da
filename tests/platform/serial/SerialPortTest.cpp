// The line settings a serial port is given, as termios flags. The whole exchange with a modem is
// tested through the script function that uses it (tests/scriptlib/functions/FileFunctionsTest.cpp).
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "platform/serial/SerialPort.h"

namespace orvix {
namespace {

TEST(SerialPort, ParityAndDataBitsBecomeTheLineFlags) {
    struct Flags {
        char parity;
        int bits;
        tcflag_t size, parity_flags;
    };
    const Flags kFlags[] = {
        {'N', 8, CS8, 0},
        {'n', 5, CS5, 0},
        {'O', 7, CS7, PARENB | PARODD},
        {'e', 6, CS6, PARENB},
        {'M', 8, CS8, PARENB | PARODD | CMSPAR},
        {'s', 7, CS7, PARENB | CMSPAR},
        {'X', 8, CS8, 0},
    };
    for (const Flags& f : kFlags) {
        SCOPED_TRACE(std::string(1, f.parity) + std::to_string(f.bits));
        termios t{};
        SerialSettings settings;
        settings.parity = f.parity;
        settings.data_bits = f.bits;
        ApplySettings(settings, t);
        EXPECT_EQ(f.size, t.c_cflag & CSIZE);
        EXPECT_EQ(f.parity_flags, t.c_cflag & (PARENB | PARODD | CMSPAR));
    }
    termios t{};
    SerialSettings settings;
    settings.data_bits = 9;
    EXPECT_THROW(ApplySettings(settings, t), ESerialError);
}

}  // namespace
}  // namespace orvix
