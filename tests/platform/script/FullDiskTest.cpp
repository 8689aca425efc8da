// Script file writes on a volume that is full: each raises what Free Pascal raises (EWriteError, or
// EFCreateError for a file that cannot be made), with the system's reason, and an INI file that
// could not be written keeps its old content whole. The volume is a small tmpfs in a mount
// namespace of a child process of its own, so nothing of the machine's is touched.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AsAccount.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOldIni = "[Stara]\r\nKlucz=wartosc\r\n\r\n[Druga]\r\nInna=1\r\n\r\n";

// Valid in both languages: what each write raised, by class; our messages on lines of their own.
std::string FullDiskProgram(const fs::path& volume) {
    return "program fulldisk;\n"
           "uses SysUtils, Classes, IniFiles;\n"
           "const Dir = '" +
           volume.string() +
           "/';\n"
           "var l, s: TStringList; m: TMemoryStream; ini: TIniFile;\n"
           "begin\n"
           "  l := TStringList.Create;\n"
           "  l.Text := StringOfChar('x', 200000);\n"
           "  try l.SaveToFile(Dir + 'lista.txt'); WriteLn('lista: zapisano');\n"
           "  except on E: Exception do begin WriteLn('lista: ', E.ClassName); WriteLn('# ', E.Message); end; end;\n"
           "  s := TStringList.Create;\n"
           "  s.Text := 'krotka';\n"
           "  try s.SaveToFile(Dir + 'krotka.txt'); WriteLn('krotka: zapisano');\n"
           "  except on E: Exception do begin WriteLn('krotka: ', E.ClassName); WriteLn('# ', E.Message); end; end;\n"
           "  m := TMemoryStream.Create;\n"
           "  s.SaveToStream(m);\n"
           "  try m.SaveToFile(Dir + 'strumien.bin'); WriteLn('strumien: zapisano');\n"
           "  except on E: Exception do begin WriteLn('strumien: ', E.ClassName); WriteLn('# ', E.Message); end; end;\n"
           "  try l.SaveToFile(Dir + 'brak/lista.txt'); WriteLn('brak: zapisano');\n"
           "  except on E: Exception do begin WriteLn('brak: ', E.ClassName); WriteLn('# ', E.Message); end; end;\n"
           "  ini := TIniFile.Create(Dir + 'stara.ini');\n"
           "  try ini.WriteString('Nowa', 'Duza', StringOfChar('y', 100000)); WriteLn('ini: zapisano');\n"
           "  except on E: Exception do begin WriteLn('ini: ', E.ClassName); WriteLn('# ', E.Message); end; end;\n"
           "  ini.Free; m.Free; s.Free; l.Free;\n"
           "end.\n";
}

// The old INI file, then a filler that takes every byte left.
bool FillVolume(const fs::path& volume) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(volume, ec)) fs::remove_all(entry.path(), ec);
    std::ofstream(volume / "stara.ini", std::ios::binary) << kOldIni;
    std::FILE* filler = std::fopen((volume / "zapas").c_str(), "wb");
    if (filler == nullptr) return false;
    const std::string block(4096, 'z');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    std::FILE* probe = std::fopen((volume / "proba").c_str(), "wb");
    const bool full = probe != nullptr && (std::fputc('p', probe), std::fflush(probe) != 0);
    if (probe != nullptr) std::fclose(probe);
    fs::remove(volume / "proba", ec);
    return full;
}

std::string WithoutMessages(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("# ", 0) != 0) kept += line + "\n";
    return kept;
}

}  // namespace

TEST(ScriptFileWrites, AFullVolumeRaisesWhatFreePascalRaisesAndLeavesTheOldIniWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs in a mount namespace of its own needs root";
    orvix::test::TempDir dir("orvix-fulldisk");
    const fs::path volume = dir.path / "wolumen";
    fs::create_directories(volume);
    const std::string source = dir.Write("fulldisk.pas", FullDiskProgram(volume));
    std::string compiled;
    ASSERT_EQ(0, orvix::test::RunProgram({ORVIX_FPC, "-Mdelphi", "-v0", "-FE" + dir.path.string(), source}, &compiled))
        << compiled;

    std::string answer;
    const int code = orvix::test::RunInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", volume.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
        },
        [&] {
            std::string ours, fpc;
            if (!FillVolume(volume)) return std::string("not filled");
            orvix::test::RunProgram({ORVIX_SCRIPT_TOOL, source}, &ours);
            const std::string ini_after = orvix::test::ReadFile(volume / "stara.ini");
            if (!FillVolume(volume)) return std::string("not filled");
            orvix::test::RunProgram({(dir.path / "fulldisk").string()}, &fpc, 120000, false);
            return ours + '\x01' + ini_after + '\x01' + fpc;
        },
        &answer, 120000);
    ASSERT_EQ(0, code) << answer;
    std::vector<std::string> parts;
    std::istringstream split(answer);
    for (std::string part; std::getline(split, part, '\x01');) parts.push_back(part);
    ASSERT_EQ(3u, parts.size()) << answer;
    const std::string& ours = parts[0];
    const std::string& fpc = parts[2];

    EXPECT_EQ("lista: EWriteError\nkrotka: EWriteError\nstrumien: EWriteError\nbrak: EFCreateError\nini: EWriteError\n",
              WithoutMessages(fpc));
    EXPECT_EQ(WithoutMessages(fpc), WithoutMessages(ours)) << ours;
    // The system's reason, for each file.
    EXPECT_NE(std::string::npos,
              ours.find("# Stream write error (\"" + (volume / "lista.txt").string() + "\": No space left on device)"))
        << ours;
    EXPECT_NE(std::string::npos,
              ours.find("# Stream write error (\"" + (volume / "krotka.txt").string() + "\": No space left on device)"))
        << ours;
    EXPECT_NE(std::string::npos, ours.find("# Cannot create file \"" + (volume / "brak/lista.txt").string() +
                                           "\". No such file or directory"))
        << ours;
    EXPECT_NE(std::string::npos,
              ours.find("# Stream write error (\"" + (volume / "stara.ini").string() + "\": No space left on device)"))
        << ours;
    // The INI file as it was: no section cut away, nothing of the failed write in it.
    EXPECT_EQ(kOldIni, parts[1]);
}
