// orvix-script FILE --database DB [--config Worker.ini], run as a process on a Firebird test
// database: the script gets what a Pascal-script task gives it (the function library with HTTPGet
// and FileExists against the local HTTP peer and files, the request objects, the AI system tools,
// WYDRUK_WORKER = 1) and Worker.ini's [PATHMAP], [SCRIPT] and the registry store in DIR are in
// effect. The file is read as
// UTF-8 or as Windows-1250, whichever it is, and what the run prints is UTF-8 either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/helpers/SystemUtils.h"
#include "tests/support/AsAccount.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"

namespace orvix::testing {
namespace {

// The script as a person writes it on Linux (UTF-8); the cases save it in other encodings too.
const std::string kScript =
    "var e, b: String; q: TRequestObject; C: TAIClient;\n"
    "begin\n"
    "  WriteLn('Zażółć gęślą jaźń ', Length('żółć'), ' ', AnsiUpperCase('żółć'));\n"
    "  WriteLn(GetStrResult('SELECT ''Łódź '' || COUNT(*) FROM RDB$DATABASE'));\n"
    "  WriteLn(FileExists('X:\\dane\\plik.txt'), ' ', FileExists('X:\\dane\\brak.txt'));\n"
    "  b := HTTPGet(HTTP + '/bytes/5', e); WriteLn(b, ' [', e, ']');\n"
    "  b := HTTPGet(HTTPS + '/bytes/5', e); WriteLn('[', b, '] ', e <> '');\n"
    "  q := TRequestObject(GetRequestObject); WriteLn(WYDRUK_WORKER, ' ', GetProp(q, 'MethodKind'));\n"
    "  C := TAIClient.Create; C.ConfigCustom('k', 'm', HTTP + '/echo', 5, 0, 0); C.RegisterDefSystemTools;\n"
    "  WriteLn(C.ToolCount > 0); C.Free;\n"
    "  WriteRegStr('Proba', 'Klucz', 'zapisano'); WriteLn(ReadRegStr('Proba', 'Klucz'));\n"
    "end.\n";

TEST(ScriptToolAsATask, TheScriptGetsTheTasksLibraryAndTheConfiguration) {
    TempDatabase database("scripttool");
    test::TempDir dir("orvix-script-task");
    std::filesystem::create_directories(dir.path / "x" / "dane");
    std::filesystem::create_directories(dir.path / "work");
    std::filesystem::create_directories(dir.path / "plain");
    dir.Write("x/dane/plik.txt", "jest");
    const std::string http = "http://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTP_PORT");
    const std::string https = "https://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTPS_PORT");
    // The run's CA is known only through [SCRIPT]; X: is a folder here only through [PATHMAP].
    const std::string configured =
        dir.Write("Worker.ini", "[DB]\r\nDIR=" + (dir.path / "work").string() +
                                    "\r\n[PATHMAP]\r\nX:\\=" + (dir.path / "x").string() +
                                    "\r\n[SCRIPT]\r\nHTTP_TLS_CA_FILE=" + PeerEnv("ORVIX_TEST_HTTP_CA") + "\r\n");
    const std::string plain = dir.Write("plain.ini", "[DB]\r\nDIR=" + (dir.path / "plain").string() + "\r\n");
    const std::string utf8 = dir.Write("utf8.pas", kScript);
    const std::string bom = dir.Write("bom.pas", "\xEF\xBB\xBF" + kScript);
    const std::string win1250 = dir.Write("win1250.pas", Utf8ToWin1250(kScript));
    const std::string head = "Zażółć gęślą jaźń 4 ŻÓŁĆ\nŁódź 1\n";
    // The variables given with --var follow the script's own output.
    const std::string tail = "1 mkNone\nTRUE\nzapisano\nHTTP=" + http + "\nHTTPS=" + https + "\n";
    const std::string with_settings = head + "TRUE FALSE\nxxxxx []\n[xxxxx] FALSE\n" + tail;
    struct Case {
        const char* name;
        std::string script, config;
        std::string output;           // standard output, then standard error
        std::filesystem::path store;  // the registry store, in the configuration's DIR
    };
    const std::filesystem::path store = dir.path / "work" / "orvix-registry.txt";
    const Case kCases[] = {
        {"a UTF-8 file with the settings", utf8, configured, with_settings, store},
        {"a UTF-8 file with a byte-order mark", bom, configured, with_settings, store},
        {"a Windows-1250 file", win1250, configured, with_settings, store},
        {"a Worker.ini without the settings", utf8, plain, head + "FALSE FALSE\nxxxxx []\n[] TRUE\n" + tail,
         dir.path / "plain" / "orvix-registry.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(0, RunProgram({ORVIX_SCRIPT_TOOL, c.script, "--database", database.Path(), "--config", c.config,
                                 "--var", "HTTP=" + http, "--var", "HTTPS=" + https},
                                &out));
        EXPECT_EQ(c.output, out);
        EXPECT_NE(std::string::npos, test::ReadFile(c.store).find("\\UserSettings\\Proba\t")) << c.store;
    }

    std::string out;
    EXPECT_EQ(66, RunProgram({ORVIX_SCRIPT_TOOL, utf8, "--database", database.Path(), "--config",
                              (dir.path / "brak.ini").string()},
                             &out));
    EXPECT_EQ("orvix-script: cannot read the configuration " + (dir.path / "brak.ini").string() +
                  ": No such file or directory\n",
              out);
    // The bare tool stays the engine alone.
    out.clear();
    EXPECT_EQ(1, RunProgram({ORVIX_SCRIPT_TOOL, utf8}, &out));
    EXPECT_EQ(utf8 + "(1,36) Error: Unknown type: \"TRequestObject\"\n", out);
}

// An administrator tries a script as root on the service's configuration, before the service ever
// wrote there or after, under root's usual umask or a strict one: the service's own account goes on
// writing its registry values. A store the tool makes belongs to the working folder's owner and group
// and its owner may read and write it; a store that was the service's stays its own, with its mode.
TEST(ScriptToolAsATask, TheServicesAccountStillWritesAfterARootRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "the tool's run as root needs root";
    namespace fs = std::filesystem;
    TempDatabase database("scripttool");
    const char* key = "\\Software\\Duvant\\Orvix\\UserSettings\\Proba";
    struct Case {
        bool service_first;
        mode_t umask;      // the administrator's
        mode_t made_mode;  // of a store the tool makes
    };
    for (const Case& c : {Case{false, 022, 0644}, Case{false, 027, 0640}, Case{false, 077, 0600}, Case{true, 077, 0}}) {
        const bool service_first = c.service_first;
        SCOPED_TRACE(std::string(service_first ? "the service wrote first" : "the tool wrote first") + ", umask 0" +
                     std::to_string(c.umask / 8) + std::to_string(c.umask % 8));
        test::TempDir dir("orvix-script-root");
        const fs::path work = dir.path / "work", store = work / "orvix-registry.txt";
        fs::create_directories(work);
        ASSERT_EQ(0, ::chown(work.c_str(), test::kNobody, test::kNobody));  // the service's working folder
        const std::string ini = dir.Write("Worker.ini", "[DB]\r\nDIR=" + work.string() + "\r\n");
        // A value written by the service's account, with its unit's umask; what its log got.
        auto service_writes = [&](const char* name) {
            std::string logged;
            EXPECT_EQ(0, test::RunAsAccount(
                             [&] {
                                 ::umask(027);
                                 RegistryStore::SetDefaultPath(store);
                                 auto sink = std::make_shared<MemorySink>();
                                 EventLog::Instance().AddSink(sink);
                                 RegWriteStr(key, name, "usługa", HKEY_CURRENT_USER);
                                 EventLog::Instance().RemoveSink(sink);
                                 std::string lines;
                                 for (const auto& entry : sink->Entries()) lines += entry.text + "\n";
                                 return lines;
                             },
                             &logged));
            return logged;
        };
        if (service_first) {
            EXPECT_EQ("", service_writes("Pierwsza"));
        }
        std::string out;
        const std::string script =
            dir.Write("root.pas", "begin WriteRegStr('Proba', 'Administratora', 'root'); end.\n");
        const mode_t administrators = ::umask(c.umask);
        EXPECT_EQ(0, RunProgram({ORVIX_SCRIPT_TOOL, script, "--database", database.Path(), "--config", ini}, &out));
        ::umask(administrators);
        EXPECT_EQ("", out);
        struct stat st {};
        ASSERT_EQ(0, ::stat(store.c_str(), &st));
        EXPECT_EQ(test::kNobody, st.st_uid);
        EXPECT_EQ(test::kNobody, st.st_gid);
        EXPECT_EQ(service_first ? 0640u : c.made_mode, st.st_mode & 07777);
        EXPECT_EQ("", service_writes("Druga"));
        RegistryStore written(store);
        for (const char* name : {"Pierwsza", "Administratora", "Druga"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(service_first || std::string(name) != "Pierwsza",
                      written.Read(HKEY_CURRENT_USER, key, name).has_value());
        }
    }
}

// A registry value the tool cannot store is not lost without a word: the console shows what the
// service's log would.
TEST(ScriptToolAsATask, ARegistryWriteThatFailsIsShownOnStderr) {
    namespace fs = std::filesystem;
    TempDatabase database("scripttool");
    test::TempDir dir("orvix-script-reg");
    const fs::path store = dir.path / "work" / "orvix-registry.txt";
    fs::create_directories(store);  // a folder where the store should be
    const std::string ini = dir.Write("Worker.ini", "[DB]\r\nDIR=" + (dir.path / "work").string() + "\r\n");
    std::string out;
    EXPECT_EQ(0,
              RunProgram({ORVIX_SCRIPT_TOOL,
                          dir.Write("zapis.pas", "begin WriteRegStr('Proba', 'Klucz', 'x'); WriteLn('dalej'); end.\n"),
                          "--database", database.Path(), "--config", ini},
                         &out));
    // The line, and the script's own output, whichever stream came first.
    const std::string line =
        "Orvix [error] RegWrite \\Software\\Duvant\\Orvix\\UserSettings\\Proba Klucz: the value is "
        "not stored in the registry store " +
        store.string() + " (cannot use " + store.string() + ": it is a folder, not a regular file)\n";
    EXPECT_NE(std::string::npos, out.find(line)) << out;
    EXPECT_NE(std::string::npos, out.find("dalej\n")) << out;
    EXPECT_EQ(line.size() + 6, out.size()) << out;
}

}  // namespace
}  // namespace orvix::testing
