// The serial port of scripts (ATCommand): the device a port name stands for and one AT exchange.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

// Worker.ini [SERIAL]: COMn = a serial device of this machine (/dev/ttyUSB0). A PORT that is a
// path is used as it is.
void SetSerialPortNames(std::vector<std::pair<std::string, std::string>> names);

// The modem's reply to the command; on failure empty with `error` = the stage and the error's
// text ("(łączenie) ..."). Opening and the settings always fail so; a modem that stays silent
// for TIMEOUT ms fails so only with raise_errors, else the reply is empty and `error` too.
AnsiString ATCommand(const AnsiString& command, const AnsiString& config, AnsiString& error, bool raise_errors);

}  // namespace orvix::printouts
