/*
 * Sends one AT command over a serial port for a script and turns failures into an empty reply,
 * with a message where one is due. ATCommand splits the comma-separated settings, checks them,
 * finds the device through the names stored by SetSerialPortNames, then opens, configures and uses
 * the port. The names must be set before a call that gives a port by name and not by path.
 */
#include "scriptlib/devices/ScriptDevices.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/serial/SerialPort.h"

namespace orvix::printouts {

namespace {

ProcessSetting<std::vector<std::pair<std::string, std::string>>> g_serial_names;

// Names match without regard to case and the first matching pair wins. An unknown name raises
// ESerialError, so ATCommand reports it to the script just when raise_errors is set.
std::string DeviceOf(const AnsiString& port) {
    if (port.find('/') != AnsiString::npos) return port;
    for (const auto& [name, device] : g_serial_names.Get())
        if (SameText(name, port)) return device;
    throw ESerialError(port + ": " + std::string("brak ustawienia w sekcji [SERIAL]"_w));
}

}  // namespace

void SetSerialPortNames(std::vector<std::pair<std::string, std::string>> names) { g_serial_names.Set(names); }

AnsiString ATCommand(const AnsiString& command, const AnsiString& config, AnsiString& error, bool raise_errors) {
    error.clear();
    // Declared outside the try so that the handlers can tell which step failed; it moves on before
    // each step starts.
    AnsiString stage = "(parametry)";
    try {
        TStringList settings;
        settings.SetCommaText(config);
        const AnsiString port = settings.Values("PORT");
        const AnsiString parity = settings.Values("PARITY");
        const AnsiString baud_text = settings.Values("BAUD");
        int32_t baud = 0;
        // Only the plain decimal form: no blanks, no sign, no leading zeros.
        const bool baud_ok = TryStrToInt(baud_text, baud) && IntToStr(baud) == baud_text;
        // "COM" is too short and "COM4" passes. A BAUD of "09600" parses to 9600 but is refused,
        // because 9600 prints without the zero.
        if (port.size() <= 3 || parity.size() != 1 || !baud_ok)
            throw Exception(std::string(
                "Nieprawidłowa konfiguracja (przykład: PORT=COM4,BAUD=9600,BITS=4,PARITY=N,STOP=0,SOFTFLOW=0,"
                "HARDFLOW=0,TIMEOUT=1000"_w));
        if (Trim(command).empty()) throw Exception(std::string("Nieprawidłowa komenda AT"_w));
        const int timeout_ms = StrToIntDef(settings.Values("TIMEOUT"), 1000);
        SerialPort serial;
        stage = "(łączenie)"_w;
        serial.Open(DeviceOf(port));
        stage = "(konfiguracja)";
        SerialSettings line;
        line.baud = baud;
        line.data_bits = StrToIntDef(settings.Values("BITS"), 8);
        line.parity = parity[0];
        line.stop_bits = StrToIntDef(settings.Values("STOP"), 0);
        line.soft_flow = settings.Values("SOFTFLOW") == "1";
        line.hard_flow = settings.Values("HARDFLOW") == "1";
        serial.Configure(line);
        stage = "(polecenie)";
        bool timed_out = false;
        AnsiString reply = serial.AtCommand(command, timeout_ms, ThreadStopFlag(), timed_out);
        if (!timed_out) return reply;
        // Caught by this function's own ESerialError handler below, which puts "(polecenie)"
        // before the text.
        if (raise_errors) throw ESerialError("Timeout");
        return {};
    } catch (const ESerialError& e) {
        // The port's own errors (opening, settings, the exchange) reach the script only when it
        // asked for them; otherwise the reply is empty and so is the message.
        if (raise_errors) error = stage + " " + ExceptionText(e);
        return {};
    } catch (const std::exception& e) {
        error = stage + " " + ExceptionText(e);
        return {};
    }
}

}  // namespace orvix::printouts
