#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/ServiceHost.h"
#include "service/config/Config.h"
#include "service/helpers/SystemUtils.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// The settings a Worker.ini of this text gives.
TConfig ReadIni(const test::TempDir& dir, const std::string& text) {
    TConfig config;
    config.ini_file = dir.Write("Worker.ini", text);
    EXPECT_TRUE(ReadWorkerIni(config)) << text;
    return config;
}

}  // namespace

TEST(ReadWorkerIni, MissingOrUnreadableFileGivesDefaultsAndAnEmptyDir) {
    test::TempDir dir("orvix-config");
    for (std::string file : {(dir.path / "none.ini").string(), dir.path.string()}) {
        SCOPED_TRACE(file);
        TConfig config;
        config.ini_file = file;
        EXPECT_FALSE(ReadWorkerIni(config));
        EXPECT_EQ(config.DBHOST, "127.0.0.1");
        EXPECT_EQ(config.DBUSER, "sysdba");
        EXPECT_EQ(config.DBPASSWORD, "tulipgate");
        EXPECT_EQ(config.DBPORT, 3050);
        EXPECT_EQ(config.DBEVPORT, 53050);
        EXPECT_EQ(config.DIR, "");
        EXPECT_EQ(config.NAME, "Orvix");
        EXPECT_EQ(config.ini_file, file);
    }
}

TEST(ReadWorkerIni, ReadsTheKeysAndFallsBackPerKey) {
    struct Case {
        const char* name;
        const char* text;
        const char* host;
        const char* path;
        const char* dir;  // nullptr: the executable's folder
        const char* service_name;
        int port;
    };
    const Case kCases[] = {
        {"full file",
         "[DB]\r\nDBHOST=10.1.1.1:\r\nDBPATH=C:\\Dane\\\r\nDBFILE=crm.fdb\r\nDBPORT=3051\r\nDIR=/var/lib/orvix/\r\n"
         "[WORKER]\r\nNAME=OrvixB\r\n",
         "10.1.1.1:", "C:\\Dane\\", "/var/lib/orvix/", "OrvixB", 3051},
        {"empty DIR and no NAME", "[DB]\nDIR=\nDBFILE=x.fdb\n", "127.0.0.1", "", nullptr, "Orvix", 3050},
        {"no DIR key", "[db]\ndbpath = /srv/ \n", "127.0.0.1", "/srv/", nullptr, "Orvix", 3050},
        {"partial garbage", "junk line\n[DB\nDBPORT=abc\n[WORKER]\nNAME=\"Inst 2\"\n", "127.0.0.1", "", nullptr,
         "Inst 2", 3050},
        {"empty file", "", "127.0.0.1", "", nullptr, "Orvix", 3050},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(config.DBHOST, c.host);
        EXPECT_EQ(config.DBPATH, c.path);
        EXPECT_EQ(config.DIR, c.dir ? std::string(c.dir) : ExecutableDir());
        EXPECT_EQ(config.NAME, c.service_name);
        EXPECT_EQ(config.DBPORT, c.port);
    }
}

TEST(ReadWorkerIni, BuiltInLoginsAreSettingsWithTheSystemDefaults) {
    test::TempDir dir("orvix-config");
    TConfig config;
    config.ini_file = dir.Write("Worker.ini", "[DB]\nDBFILE=a.fdb\n");
    ASSERT_TRUE(ReadWorkerIni(config));
    EXPECT_EQ(config.secrets.sysdba_default_password, "tulipgate");
    EXPECT_EQ(config.secrets.reader_user, "planer");
    EXPECT_EQ(config.secrets.reader_password, "wendox7093");

    config.ini_file = dir.Write("Worker.ini",
                                "[SECRETS]\nSYSDBA_DEFAULT_PASSWORD=s3cret\nREADER_USER=czytelnik\n"
                                "READER_PASSWORD=inne\n");
    ASSERT_TRUE(ReadWorkerIni(config));
    EXPECT_EQ(config.DBPASSWORD, "s3cret");
    EXPECT_EQ(config.secrets.reader_user, "czytelnik");
    EXPECT_EQ(config.secrets.reader_password, "inne");
}

TEST(ReadWorkerIni, MailCertificatesAreCheckedUnlessTheFileSaysOtherwise) {
    test::TempDir dir("orvix-config");
    struct Case {
        const char* text;
        const char* ca_file;
        bool no_verify;
    };
    const Case kCases[] = {
        {"[DB]\nDBFILE=a.fdb\n", "", false},
        {"[MAIL]\nTLS_CA_FILE=/etc/orvix/ca.pem\nTLS_NO_VERIFY=0\n", "/etc/orvix/ca.pem", false},
        {"[MAIL]\nTLS_NO_VERIFY=1\n", "", true},
        {"[MAIL]\nTLS_NO_VERIFY=tak\n", "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(config.MAIL_TLS_CA_FILE, c.ca_file);
        EXPECT_EQ(config.MAIL_TLS_NO_VERIFY, c.no_verify);
    }
}

TEST(ReadWorkerIni, LinkedFileFoldersAreAListThatDefaultsToNone) {
    test::TempDir dir("orvix-config");
    struct Case {
        const char* text;
        std::vector<std::string> folders;
    };
    const Case kCases[] = {
        {"[DB]\nDBFILE=a.fdb\n", {}},
        {"[MAIL]\nLINKED_FILE_FOLDERS=/srv/zalaczniki\n", {"/srv/zalaczniki"}},
        {"[MAIL]\nLINKED_FILE_FOLDERS= C:\\Orvix\\Pliki ; ;/srv/b;\n", {"C:\\Orvix\\Pliki", "/srv/b"}},
        {"[MAIL]\nLINKED_FILE_FOLDERS=\n", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(config.MAIL_LINKED_FOLDERS, c.folders);
    }
}

TEST(ReadWorkerIni, EditorMarkerAndFaxGatewaysAreSettingsWithTheirDefaults) {
    test::TempDir dir("orvix-config");
    TConfig config;
    config.ini_file = dir.Write("Worker.ini", "[DB]\nDBFILE=a.fdb\n");
    ASSERT_TRUE(ReadWorkerIni(config));
    EXPECT_EQ(config.MAIL_HTML_EDITOR_MARKER, "<!--https://www.orvix.pl/edytor-->");
    EXPECT_EQ(config.MAIL_FAX_GATEWAY_3, "fax@faxbramka.pl");
    EXPECT_EQ(config.MAIL_FAX_GATEWAY_4, "wyslij@e-faks.pl");
    EXPECT_EQ(config.MAIL_FAX_GATEWAY_5, "fax@mailfax.pl");

    config = TConfig{};
    config.ini_file = dir.Write("Worker.ini",
                                "[MAIL]\nHTML_EDITOR_MARKER=<!--edytor-2-->\nFAX_GATEWAY_3=a@g3.example\n"
                                "FAX_GATEWAY_4=b@g4.example\nFAX_GATEWAY_5=c@g5.example\n");
    ASSERT_TRUE(ReadWorkerIni(config));
    EXPECT_EQ(config.MAIL_HTML_EDITOR_MARKER, "<!--edytor-2-->");
    EXPECT_EQ(config.MAIL_FAX_GATEWAY_3, "a@g3.example");
    EXPECT_EQ(config.MAIL_FAX_GATEWAY_4, "b@g4.example");
    EXPECT_EQ(config.MAIL_FAX_GATEWAY_5, "c@g5.example");
}

TEST(ReadWorkerIni, LimitsOfFloodingInputsAreSettingsWithTheirDefaults) {
    struct Case {
        const char* text;
        int console_output, pop3_line, pop3_response, pop3_message;
    };
    const Case kCases[] = {
        {"[DB]\nDBFILE=a.fdb\n", 1024, 64, 65536, 51200},
        {"[WORKER]\nCONSOLE_OUTPUT_LIMIT=256\n[MAIL]\nPOP3_LINE_LIMIT=8\nPOP3_RESPONSE_LIMIT=1024\n"
         "POP3_MESSAGE_LIMIT=2048\n",
         256, 8, 1024, 2048},
        // Nothing, or nothing sensible, keeps the default.
        {"[WORKER]\nCONSOLE_OUTPUT_LIMIT=0\n[MAIL]\nPOP3_LINE_LIMIT=-1\nPOP3_MESSAGE_LIMIT=duzo\n", 1024, 64, 65536,
         51200},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(c.console_output, config.CONSOLE_OUTPUT_LIMIT);
        EXPECT_EQ(c.pop3_line, config.MAIL_POP3_LINE_LIMIT);
        EXPECT_EQ(c.pop3_response, config.MAIL_POP3_RESPONSE_LIMIT);
        EXPECT_EQ(c.pop3_message, config.MAIL_POP3_MESSAGE_LIMIT);
    }
}

TEST(ReadWorkerIni, NetworkToolSettingsOfTheAiSection) {
    struct Case {
        const char* text;
        int deadline;
        bool allow_private;
        int body_limit;  // kilobytes
    };
    const Case kCases[] = {
        {"[DB]\nDBFILE=a.fdb\n", 60, false, 65536},
        {"[AI]\nNET_DEADLINE=5\nNET_ALLOW_PRIVATE=1\n", 5, true, 65536},
        {"[AI]\nNET_DEADLINE=0\nNET_ALLOW_PRIVATE=tak\n", 60, false, 65536},
        {"[ai]\nhttp_body_limit=2048\n", 60, false, 2048},
        {"[AI]\nHTTP_BODY_LIMIT=0\n", 60, false, 65536},
        {"[AI]\nHTTP_BODY_LIMIT=-5\n", 60, false, 65536},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(c.deadline, config.AI_NET_DEADLINE);
        EXPECT_EQ(c.allow_private, config.AI_NET_ALLOW_PRIVATE);
        EXPECT_EQ(c.body_limit, config.AI_HTTP_BODY_LIMIT);
    }
}

TEST(ReadWorkerIni, ScriptSectionNamesTheCaFileTheLookupEndpointsAndTheBodyLimit) {
    struct Case {
        const char* text;
        const char* ca_file;
        const char* mapquest;
        const char* geoapify;
        const char* bir;
        int body_limit;           // kilobytes
        int silence_limit = 300;  // seconds
    };
    // Empty: the public services over HTTPS (the script library's own defaults); a body limit
    // below 1 kilobyte, or a silence limit below a second, keeps the default.
    const Case kCases[] = {
        {"[DB]\nDBFILE=a.fdb\n", "", "", "", "", 262144},
        {"[SCRIPT]\nHTTP_TLS_CA_FILE=/etc/orvix/ca.pem\nGEOCODING_MAPQUEST_URL=http://mq.local/geocoding/v1/address\n"
         "GEOCODING_GEOAPIFY_URL=https://ga.local/v1/geocode/search\n"
         "BIR_URL=https://bir.local/wsBIR/UslugaBIRzewnPubl.svc\nHTTP_BODY_LIMIT=1024\nHTTP_SILENCE_LIMIT=20\n",
         "/etc/orvix/ca.pem", "http://mq.local/geocoding/v1/address", "https://ga.local/v1/geocode/search",
         "https://bir.local/wsBIR/UslugaBIRzewnPubl.svc", 1024, 20},
        {"[script]\nbir_url = https://bir.local/x \nGEOCODING_MAPQUEST_URL=\nhttp_body_limit=0\nhttp_silence_limit=0\n",
         "", "", "", "https://bir.local/x", 262144},
        {"[SCRIPT]\nHTTP_BODY_LIMIT=-5\nHTTP_SILENCE_LIMIT=-1\n", "", "", "", "", 262144},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(c.ca_file, config.SCRIPT_HTTP_TLS_CA_FILE);
        EXPECT_EQ(c.mapquest, config.SCRIPT_GEOCODING_MAPQUEST_URL);
        EXPECT_EQ(c.geoapify, config.SCRIPT_GEOCODING_GEOAPIFY_URL);
        EXPECT_EQ(c.bir, config.SCRIPT_BIR_URL);
        EXPECT_EQ(c.body_limit, config.SCRIPT_HTTP_BODY_LIMIT);
        EXPECT_EQ(c.silence_limit, config.SCRIPT_HTTP_SILENCE_LIMIT);
    }
}

TEST(ReadWorkerIni, DatabaseNameJoinsThePartsAsWritten) {
    TConfig config;
    config.DBHOST = "127.0.0.1:";
    config.DBPATH = "/srv/";
    config.DBFILE = "crm.fdb";
    EXPECT_EQ(DatabaseName(config), "127.0.0.1:/srv/crm.fdb");
    config.DBHOST = "";
    EXPECT_EQ(DatabaseName(config), "/srv/crm.fdb");  // no host: the file opens embedded
}

TEST(ReadWorkerIni, ReadsUtf8AndWindows1250FilesIntoWindows1250Text) {
    const std::string path = "/srv/zażółć gęślą jaźń/";  // UTF-8 here
    const std::string text = "[DB]\nDBHOST=\nDBPATH=" + path + "\nDBFILE=crm.fdb\n[WORKER]\nNAME=Usługa\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Windows Notepad's "Unicode" and its big-endian kin, each after its byte-order mark.
    auto utf16 = [&](bool big) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : Utf8ToWide(text)) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += big ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const Case kCases[] = {
        {"utf-8 (written on Linux)", text},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBF" + text},
        {"windows-1250 (copied from Windows)", Utf8ToWin1250(text)},
        {"utf-16 little-endian (Notepad's Unicode)", utf16(false)},
        {"utf-16 big-endian", utf16(true)},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TConfig config = ReadIni(dir, c.bytes);
        EXPECT_EQ(config.DBPATH, Utf8ToWin1250(path));
        EXPECT_EQ(config.NAME, Utf8ToWin1250("Usługa"));
        EXPECT_EQ(DatabaseName(config), Utf8ToWin1250(path + "crm.fdb"));
    }
}

// A file of an old Mac editor ends its lines in CR alone; read as one line, every key after the first
// section header would be lost.
TEST(ReadWorkerIni, LinesEndInLfCrLfOrCrAlone) {
    const std::string lines[] = {"[DB]",           "DBHOST=127.0.0.1:", "DBPATH=/srv/bazy/",
                                 "DBFILE=crm.fdb", "[WORKER]",          "NAME=Nocna"};
    struct Case {
        const char* name;
        const char* end;
    };
    const Case kCases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR alone", "\r"}, {"CR alone, none after the last", ""}};
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& line : lines) text += line + (*c.end != 0 ? c.end : "\r");
        if (*c.end == 0) text.pop_back();
        const TConfig config = ReadIni(dir, text);
        EXPECT_EQ("127.0.0.1:", config.DBHOST);
        EXPECT_EQ("/srv/bazy/", config.DBPATH);
        EXPECT_EQ("crm.fdb", config.DBFILE);
        EXPECT_EQ("Nocna", config.NAME);
    }
}

// A Worker.ini that is no sane text is refused with the reason, never read in part: one above a
// mebibyte (a 1 GiB file took 3 GB and 86 s), one holding a NUL (a value would be cut short where a C
// string ends), UTF-32 and UTF-16 cut short. One of a mebibyte is read.
TEST(ReadWorkerIni, AFileThatIsNoSaneTextIsRefusedWithTheReason) {
    const std::string ini = "[DB]\nDBFILE=/srv/crm.fdb\n";
    const std::string padded = ini + ";" + std::string(kConfigTextLimit - ini.size() - 2, 'x') + "\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // empty: read
    };
    const Case kCases[] = {
        {"a mebibyte", padded, ""},
        {"a byte more", padded + "\n", "File too large (more than 1048576 bytes)"},
        {"a NUL in a value", std::string("[DB]\nDBPATH=/srv/\nDBFILE=crm\0.fdb\n", 34), "NUL byte in line 3"},
        {"a NUL in a comment", std::string(";\0\n[DB]\nDBFILE=a.fdb\n", 21), "NUL byte in line 1"},
        {"utf-32", std::string("\xFF\xFE\0\0[\0\0\0", 8),
         "UTF-32 text is not read: save the file as UTF-8 (or UTF-16, Windows-1250)"},
        {"utf-16 of an odd length", std::string("\xFF\xFE[\0D\0B", 7),
         "UTF-16 little-endian text of an odd number of bytes is not read"},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TConfig config;
        config.ini_file = dir.Write("Worker.ini", c.bytes);
        std::string why;
        EXPECT_EQ(std::string(c.why).empty(), ReadWorkerIni(config, &why));
        EXPECT_EQ(c.why, why);
        if (why.empty()) {
            EXPECT_EQ("/srv/crm.fdb", config.DBFILE);
        }
    }
}

// The registry store belongs to the working folder, not to the folder a process happens to start
// in: a value written from one current folder is read back from another, and the store is where
// the service and the tools on the same Worker.ini find it.
TEST(RegistryLocation, TheStoreIsTheWorkingFoldersWhateverTheCurrentFolder) {
    test::TempDir dir("orvix-config");
    const fs::path saved_store = RegistryStore::Default().File();
    const fs::path saved_cwd = fs::current_path();
    const char* state = std::getenv("STATE_DIRECTORY");
    const std::string saved_state = state != nullptr ? state : "";
    for (const char* folder : {"start", "a", "b"}) fs::create_directories(dir.path / folder);
    struct Case {
        const char* name;
        std::string ini;
        std::string state_directory;  // empty: none
        fs::path folder;
    };
    const Case kCases[] = {
        {"DIR", "[DB]\nDIR=" + (dir.path / "praca").string() + "/\n", "", dir.path / "praca"},
        {"DIR, a Windows path through PATHMAP",
         "[DB]\nDIR=C:\\Orvix\\Praca\n[PATHMAP]\nC:\\Orvix=" + (dir.path / "mapa").string() + "\n", "",
         dir.path / "mapa" / "Praca"},
        {"DIR relative to the folder the process starts in", "[DB]\nDIR=wzgledny\n", "",
         dir.path / "start" / "wzgledny"},
        {"no DIR: the unit's state folder", "[WORKER]\nNAME=Orvix\n", (dir.path / "stan").string(), dir.path / "stan"},
        {"no DIR and no state folder: the executable's folder", "[WORKER]\nNAME=Orvix\n", "", ExecutableDir()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.state_directory.empty())
            ::unsetenv("STATE_DIRECTORY");
        else
            ::setenv("STATE_DIRECTORY", c.state_directory.c_str(), 1);
        fs::current_path(dir.path / "start");
        SetRegistryLocation(ReadIni(dir, c.ini));
        EXPECT_EQ(RegistryStore::Default().File(), c.folder / "orvix-registry.txt");
        if (c.folder == fs::path(ExecutableDir())) continue;  // the build's own folder stays as it is
        fs::create_directories(c.folder);
        fs::current_path(dir.path / "a");
        RegWriteStr("\\Software\\Orvix\\Test", "Nazwa", c.name);
        fs::current_path(dir.path / "b");
        EXPECT_EQ(RegReadStr("\\Software\\Orvix\\Test", "Nazwa", "brak"), c.name);
        EXPECT_TRUE(fs::exists(c.folder / "orvix-registry.txt"));
    }
    // Nothing was written where the process stood.
    for (const char* folder : {"a", "b"}) EXPECT_TRUE(fs::is_empty(dir.path / folder)) << folder;
    fs::current_path(saved_cwd);
    if (state != nullptr)
        ::setenv("STATE_DIRECTORY", saved_state.c_str(), 1);
    else
        ::unsetenv("STATE_DIRECTORY");
    RegistryStore::SetDefaultPath(saved_store);
}

// A mistyped key or section is passed over like any unknown one (the file may carry settings of
// another program), but named, with the known name it is closest to.
TEST(ReadWorkerIni, UnknownSectionsAndKeysAreNamedWithTheNearestKnownName) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> unknown;
    };
    const Case kCases[] = {
        {"known keys in any case, free keys of PATHMAP and SERIAL",
         "[db]\ndbfile=a.fdb\n[Worker]\nName=X\n[PATHMAP]\nC:\\Dane=/srv/dane\n[SERIAL]\nCOM4=/dev/ttyUSB0\n",
         {}},
        {"letters swapped",
         "[DB]\nDBFLIE=a.fdb\n[WORKER]\nNAEM=X\n",
         {"[DB] DBFLIE (czy chodzi o DBFILE?)", "[WORKER] NAEM (czy chodzi o NAME?)"}},
        {"a section mistyped", "[BD]\nDBFILE=a.fdb\n", {"[BD] (czy chodzi o [DB]?)"}},
        {"a letter dropped or added",
         "[DB]\nDBPAT=/srv/\nDBHOSTS=127.0.0.1:\n",
         {"[DB] DBPAT (czy chodzi o DBPATH?)", "[DB] DBHOSTS (czy chodzi o DBHOST?)"}},
        {"a key in another section", "[DB]\nNAME=X\n", {"[DB] NAME (czy chodzi o [WORKER] NAME?)"}},
        {"nothing close",
         "[DB]\nFIREBIRD_VERSION=3\n[INNY PROGRAM]\nX=1\n",
         {"[DB] FIREBIRD_VERSION", "[INNY PROGRAM]"}},
    };
    test::TempDir dir("orvix-config");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TConfig config = ReadIni(dir, c.text);
        EXPECT_EQ(config.unknown_entries, c.unknown);
    }
    // One warning names them all, and the file.
    const TConfig config = ReadIni(dir, "[DB]\nDBFLIE=a.fdb\n[BD]\n");
    EXPECT_EQ(Win1250ToUtf8(UnknownEntriesWarning(config)),
              "Plik konfiguracyjny " + config.ini_file +
                  " zawiera sekcje lub klucze, których usługa nie zna, i pomija je: [DB] DBFLIE (czy chodzi o "
                  "DBFILE?), [BD] (czy chodzi o [DB]?)");
    EXPECT_EQ(UnknownEntriesWarning(ReadIni(dir, "[DB]\nDBFILE=a.fdb\n")), "");
}

// docs/Worker.ini.example, the sample the install recipe copies: every key of the README's table is
// in it (set, or commented out with its default), it holds no other, and the service reads it as it
// is: a server connection, nothing unknown.
TEST(ReadWorkerIni, TheSampleHoldsTheKeysOfTheReadmeTable) {
    // The README's table: "| `SECTION` | `KEY`, `KEY` | meaning | default |"; the free sections show an
    // example "`COM4=/dev/ttyUSB0`".
    const std::string readme = test::ReadFile(test::SourcePath("README.md"));
    const std::size_t table = readme.find("### Worker.ini\n");
    ASSERT_NE(table, std::string::npos);
    std::set<std::string> documented;
    std::istringstream readme_lines(readme.substr(table));
    std::string line;
    const std::regex row(R"(^\| `([A-Z]+)` \| ([^|]+) \|)"), name("`([A-Z0-9_]+)[^`]*`");
    std::getline(readme_lines, line);
    while (std::getline(readme_lines, line) && line.rfind("#", 0) != 0) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        const std::string section = m[1], keys = m[2];
        for (std::sregex_iterator k(keys.begin(), keys.end(), name), end; k != end; ++k)
            documented.insert(section + " " + (*k)[1].str());
    }
    EXPECT_GE(documented.size(), 40u);

    // The sample: "[SECTION]", then "KEY=value" or ";KEY=value" lines; other comments are prose.
    const std::string sample_file = test::SourcePath("docs/Worker.ini.example");
    std::set<std::string> sampled;
    std::istringstream sample_lines(test::ReadFile(sample_file));
    std::string section;
    // The example entries of PATHMAP and SERIAL ("C:\Dane=/srv/dane") count by their first name, as in
    // the table.
    const std::regex setting(R"(^;?([A-Z0-9_]+)[^=\s]*=)");
    while (std::getline(sample_lines, line)) {
        std::smatch m;
        if (line.rfind("[", 0) == 0) {
            section = line.substr(1, line.find(']') - 1);
        } else if (std::regex_search(line, m, setting)) {
            EXPECT_TRUE(sampled.insert(section + " " + m[1].str()).second) << "twice: " << line;
        }
    }
    EXPECT_EQ(sampled, documented);

    TConfig config;
    config.ini_file = sample_file;
    ASSERT_TRUE(ReadWorkerIni(config));
    EXPECT_EQ(config.unknown_entries, std::vector<std::string>{});
    EXPECT_EQ(config.DBHOST, "127.0.0.1:");
    EXPECT_FALSE(config.DBPATH.empty());
    EXPECT_FALSE(config.DBFILE.empty());
    EXPECT_FALSE(NamesNoDatabase(config));
}
