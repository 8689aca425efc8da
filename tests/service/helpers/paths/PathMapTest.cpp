#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "service/config/Config.h"
#include "service/helpers/PathMap.h"
#include "tests/support/TempDir.h"

using namespace orvix;

TEST(PathMap, MapsWindowsPathsByTheLongestPrefix) {
    PathMap map;
    ASSERT_TRUE(map.Add("C:\\Orvix", "/srv/orvix"));
    ASSERT_TRUE(map.Add("c:/orvix/Archiwum/", "/mnt/archiwum/"));
    ASSERT_TRUE(map.Add("\\\\serwer\\udzial", "/mnt/udzial"));
    ASSERT_TRUE(map.Add("D:", "/data"));
    ASSERT_TRUE(map.Add("E:\\Gęś"_w, "/e"));
    struct Case {
        const char* name;
        std::string path;
        const char* local;  // nullptr: no local path
    };
    const Case cases[] = {
        {"drive prefix", "C:\\Orvix\\Zal\\a.pdf", "/srv/orvix/Zal/a.pdf"},
        {"letter case of the prefix ignored, of the rest kept", "c:/ORVIX/zal/A.pdf", "/srv/orvix/zal/A.pdf"},
        {"longest prefix wins", "C:\\Orvix\\ARCHIWUM\\2024\\x.zip", "/mnt/archiwum/2024/x.zip"},
        {"prefix matches whole folders only", "C:\\OrvixB\\x", nullptr},
        {"unmapped folder of a mapped drive", "C:\\Windows\\x", nullptr},
        {"UNC share", "\\\\SERWER\\Udzial\\dok\\x.doc", "/mnt/udzial/dok/x.doc"},
        {"other share of the server", "\\\\serwer\\inny\\x", nullptr},
        {"mixed delimiters", "D:\\a/b\\c.txt", "/data/a/b/c.txt"},
        {"drive root", "D:\\", "/data"},
        {"dot folders resolved", "D:\\a\\..\\b\\.\\c.txt", "/data/b/c.txt"},
        {"climbing above the drive", "D:\\..\\etc\\passwd", nullptr},
        {"climbing out of a mapped folder", "C:\\Orvix\\..\\..\\x", nullptr},
        {"climbing into an unmapped folder", "C:\\Orvix\\..\\Windows\\x", nullptr},
        {"Polish letters in prefix and name", std::string("e:\\GĘŚ\\Źródło.txt"_w), "/e/Źródło.txt"},
        {"folder keeps its trailing delimiter", "C:\\Orvix\\Zal\\", "/srv/orvix/Zal/"},
        {"relative path", "sub\\plik.txt", "sub/plik.txt"},
        {"path of this machine", "/var/lib/orvix/x", "/var/lib/orvix/x"},
        {"UNC without share", "\\\\serwer", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = map.ToLocal(c.path);
        if (!c.local) {
            EXPECT_FALSE(local.has_value()) << *local;
        } else {
            ASSERT_TRUE(local.has_value());
            EXPECT_EQ(std::string(c.local), local->string());
        }
    }
    EXPECT_EQ("/data", map.LocalRoot("D:\\x\\y")->string());
    EXPECT_FALSE(map.LocalRoot("/var/x").has_value());
}

// Windows names ignore case: below the prefix each name is the file or folder that exists there in
// any case; a name none (or several) match in another case stays as written.
TEST(PathMap, FindsAnExistingNameWhateverItsCase) {
    test::TempDir dir("orvix-pathmap-case");
    namespace fs = std::filesystem;
    fs::create_directories(dir.path / "Raporty" / "marzec");
    std::ofstream(dir.path / "Raporty" / "marzec" / "Zestawienie.csv") << "x";
    std::ofstream(dir.path / "Raporty" / "Źródło.txt") << "x";
    std::ofstream(dir.path / "Raporty" / "dwa.txt") << "x";
    std::ofstream(dir.path / "Raporty" / "DWA.txt") << "x";
    PathMap map;
    ASSERT_TRUE(map.Add("X:", dir.path.string()));
    const std::string root = dir.path.string();
    struct Case {
        const char* name;
        std::string path;
        std::string local;
    };
    const Case cases[] = {
        {"every name in another case", "x:\\RAPORTY\\Marzec\\zestawienie.CSV", "/Raporty/marzec/Zestawienie.csv"},
        {"as it is", "X:\\Raporty\\marzec\\Zestawienie.csv", "/Raporty/marzec/Zestawienie.csv"},
        {"Polish letters in another case", std::string("X:\\raporty\\ŹRÓDŁO.TXT"_w), "/Raporty/Źródło.txt"},
        {"a new file in an existing folder", "X:\\RAPORTY\\MARZEC\\Nowy.txt", "/Raporty/marzec/Nowy.txt"},
        {"a new folder", "X:\\raporty\\Kwiecien\\a.txt", "/Raporty/Kwiecien/a.txt"},
        {"two names differ only in case: the one written", "X:\\Raporty\\dwa.txt", "/Raporty/dwa.txt"},
        {"neither of two in a third case", "X:\\Raporty\\Dwa.txt", "/Raporty/Dwa.txt"},
        {"a folder keeps its trailing delimiter", "X:\\RAPORTY\\MARZEC\\", "/Raporty/marzec/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = map.ToLocal(c.path);
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(root + c.local, local->string());
    }
}

TEST(PathMap, RefusesEntriesOfTheWrongForm) {
    PathMap map;
    auto refused = map.Assign({{"C:\\Dane", "/srv/dane"},
                               {"Dane", "/srv/dane"},
                               {"C:\\X", "relative/folder"},
                               {"\\\\serwer", "/mnt/x"},
                               {"C:\\Y", ""}});
    ASSERT_EQ(4u, refused.size());
    EXPECT_EQ("Dane", refused[0].first);
    EXPECT_EQ("/srv/dane/a", map.ToLocal("C:\\Dane\\a")->string());
    // Assign replaces what was there.
    map.Assign({{"F:", "/f"}});
    EXPECT_FALSE(map.ToLocal("C:\\Dane\\a").has_value());
    EXPECT_EQ("/f/a", map.ToLocal("F:\\a")->string());
}

TEST(PathMap, UnmappedPathGivesNoLocalFile) {
    PathMap::Default().Clear();
    EXPECT_TRUE(LocalPath("Q:\\a.txt").empty());
    EXPECT_EQ("a/b", LocalPath("a\\b").string());
}

TEST(ReadWorkerIni, ReadsThePathMapInOrder) {
    test::TempDir dir("orvix-pathmap");
    TConfig config;
    config.ini_file = dir.Write("Worker.ini",
                                "[DB]\r\nDBFILE=a.fdb\r\n[PATHMAP]\r\nC:\\Orvix=/srv/orvix\r\n"
                                "\\\\serwer\\udzial = /mnt/udzial\r\n");
    ASSERT_TRUE(ReadWorkerIni(config));
    ASSERT_EQ(2u, config.PATHMAP.size());
    EXPECT_EQ("C:\\Orvix", config.PATHMAP[0].first);
    EXPECT_EQ("/srv/orvix", config.PATHMAP[0].second);
    EXPECT_EQ("\\\\serwer\\udzial", config.PATHMAP[1].first);
    EXPECT_EQ("/mnt/udzial", config.PATHMAP[1].second);
}
