#include "tests/platform/rtl/FpcOracle.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/SysUtils.h"

namespace orvix::test {

std::string PascalString(const std::string& bytes) {
    std::string out;
    bool open = false;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127) {
            if (!open) out += '\'';
            open = true;
            out += c == '\'' ? std::string("''") : std::string(1, c);
        } else {
            if (open) out += '\'';
            open = false;
            out += "#" + std::to_string(b);
        }
    }
    if (open) out += '\'';
    return out.empty() ? "''" : out;
}

namespace {

std::string ReadAll(FILE* f) {
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
    return out;
}

std::string SettingsCode() {
    const TFormatSettings fs = TFormatSettings::Polish();
    std::ostringstream p;
    p << "  fs := DefaultFormatSettings;\n"
      << "  fs.DecimalSeparator := #" << static_cast<int>(static_cast<unsigned char>(fs.DecimalSeparator)) << ";\n"
      << "  fs.ThousandSeparator := #" << static_cast<int>(static_cast<unsigned char>(fs.ThousandSeparator)) << ";\n"
      << "  fs.DateSeparator := '" << fs.DateSeparator << "';\n"
      << "  fs.TimeSeparator := '" << fs.TimeSeparator << "';\n"
      << "  fs.ShortDateFormat := " << PascalString(fs.ShortDateFormat) << ";\n"
      << "  fs.LongDateFormat := " << PascalString(fs.LongDateFormat) << ";\n"
      << "  fs.ShortTimeFormat := " << PascalString(fs.ShortTimeFormat) << ";\n"
      << "  fs.LongTimeFormat := " << PascalString(fs.LongTimeFormat) << ";\n"
      << "  fs.TimeAMString := 'AM';\n  fs.TimePMString := 'PM';\n"
      << "  fs.TwoDigitYearCenturyWindow := " << fs.TwoDigitYearCenturyWindow << ";\n";
    for (int i = 0; i < 12; ++i) {
        p << "  fs.ShortMonthNames[" << i + 1 << "] := " << PascalString(fs.ShortMonthNames[i]) << ";\n";
        p << "  fs.LongMonthNames[" << i + 1 << "] := " << PascalString(fs.LongMonthNames[i]) << ";\n";
    }
    for (int i = 0; i < 7; ++i) {
        p << "  fs.ShortDayNames[" << i + 1 << "] := " << PascalString(fs.ShortDayNames[i]) << ";\n";
        p << "  fs.LongDayNames[" << i + 1 << "] := " << PascalString(fs.LongDayNames[i]) << ";\n";
    }
    p << "  DefaultFormatSettings := fs;\n";
    return p.str();
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

bool RunFpcOracle(const std::vector<std::string>& expressions, std::vector<std::string>& results, std::string& error,
                  const std::string& setup) {
    if (!OnPath("fpc")) {
        error = "fpc (Free Pascal) is not installed: scripts/install-deps.sh installs it";
        return false;
    }
    const char* bin = std::getenv("ORVIX_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : "/tmp") / "fpc-oracle" / std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::ostringstream src;
    src << "program oracle;\n{$mode delphi}{$H+}\nuses SysUtils, Variants, Classes;\n"
        << "var fs: TFormatSettings; v, w: Variant; sl: TStringList; s: string; i: Integer;\n"
        << "function D(bits: QWord): Double; begin Move(bits, Result, 8); end;\n"
        << "procedure P(const s: RawByteString); var i: Integer; begin\n"
        << "  for i := 1 to Length(s) do Write(IntToHex(Ord(s[i]), 2)); WriteLn; end;\n"
        << "begin\n"
        << SettingsCode() << setup << "\n";
    for (const auto& e : expressions) {
        // "statements\x01expression": the statements run first, inside the same guard.
        std::size_t split = e.find('\x01');
        std::string statements = split == std::string::npos ? "" : e.substr(0, split);
        std::string expression = split == std::string::npos ? e : e.substr(split + 1);
        src << "  try " << statements << " P(" << expression
            << "); except on E: Exception do P('ERR ' + E.ClassName); end;\n";
    }
    src << "end.\n";
    std::ofstream(dir / "oracle.pas") << src.str();

    std::string cmd = "cd '" + dir.string() + "' && fpc -Mdelphi -O1 -v0 -ooracle oracle.pas 2>&1";
    FILE* compile = popen(cmd.c_str(), "r");
    if (!compile) {
        error = "cannot start fpc";
        return false;
    }
    std::string compiler_output = ReadAll(compile);
    if (pclose(compile) != 0) {
        error = "fpc failed:\n" + compiler_output + "\n" + src.str();
        return false;
    }
    FILE* run = popen(("'" + (dir / "oracle").string() + "'").c_str(), "r");
    std::string out = ReadAll(run);
    pclose(run);
    std::filesystem::remove_all(dir);
    results.clear();
    std::istringstream lines(out);
    std::string hex;
    while (std::getline(lines, hex)) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        results.push_back(bytes);
    }
    if (results.size() != expressions.size()) {
        error = "oracle printed " + std::to_string(results.size()) + " lines for " +
                std::to_string(expressions.size()) + " expressions";
        return false;
    }
    return true;
}

}  // namespace orvix::test
