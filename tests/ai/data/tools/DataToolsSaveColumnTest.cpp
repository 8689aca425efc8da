// data_save_column on the seeded attachments: the call's own checks, then one call over every kind
// of row (in the database, empty, missing, repeated, links of every kind) and the files it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "ai/data/tools/AIDataTools.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Files.h"

namespace orvix::testing {
namespace {

namespace fs = std::filesystem;

// The writer escapes "/" as "\/"; the expectations are easier to read without.
std::string Unslashed(std::string json) {
    for (size_t at = 0; (at = json.find("\\/", at)) != std::string::npos;) json.erase(at, 1);
    return json;
}

class DataToolSaveColumn : public DataToolsSuite {
protected:
    TAIToolDataSaveColumn save{ToolTestViews()};

    std::set<std::string> WorkFiles() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_dir.path)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(DataToolSaveColumn, TheCallsOwnChecks) {
    std::string ids51;
    for (int i = 1; i <= 51; ++i) ids51 += (i > 1 ? "," : "") + std::to_string(i);
    struct Case {
        const char* name;
        int operator_id;
        std::string args;
        bool through_schema;
        std::string error;
    };
    const Case kCases[] = {
        {"51 ids", kAdmin, R"({"view":"zalaczniki","column":"PLIK","ids":[)" + ids51 + "]}", false,
         "Za dużo elementów w \"ids\" (limit 50 na jedno wywołanie)."},
        {"no ids", kAdmin, R"({"view":"zalaczniki","column":"PLIK","ids":[]})", false, "\"ids\" nie może być puste."},
        {"fewer file names", kAdmin, R"({"view":"zalaczniki","column":"PLIK","ids":[200,201],"filenames":["a"]})", true,
         "\"filenames\" musi mieć taką samą długość jak \"ids\" (albo być pominięte)."},
        {"no export right", kOperatorA, R"({"view":"zalaczniki","column":"PLIK","ids":[200]})", true,
         "Brak uprawnienia do eksportu rejestru \"Załączniki\". Dane z tego widoku możesz przeglądać, ale nie wolno "
         "Ci zapisywać ich do plików."},
        {"a column that is no file", kAdmin, R"({"view":"zalaczniki","column":"NAZWA","ids":[200]})", true,
         "Nieznana lub niedostępna kolumna binarna \"NAZWA\" w widoku \"zalaczniki\"."},
        {"no such column", kAdmin, R"({"view":"zalaczniki","column":"PLIKI","ids":[200]})", true,
         "Nieznana lub niedostępna kolumna binarna \"PLIKI\" w widoku \"zalaczniki\"."},
        {"the file-name column is gone", kAdmin, R"({"view":"zlezal","column":"PLIK","ids":[200]})", true,
         "Błąd konfiguracji widoku \"zlezal\" - brak kolumny źródłowej nazwy pliku."},
        {"id 0 at the second position", kAdmin, R"({"view":"zalaczniki","column":"PLIK","ids":[200,0,201]})", true,
         "Wszystkie elementy \"ids\" muszą być dodatnimi liczbami całkowitymi (pozycja 1)."},
        {"a negative id", kAdmin, R"({"view":"zalaczniki","column":"PLIK","ids":[-3]})", true,
         "Wszystkie elementy \"ids\" muszą być dodatnimi liczbami całkowitymi (pozycja 0)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ToolOutcome o = c.through_schema ? Run(save, c.operator_id, c.args)
                                         : Direct<TAIToolDataSaveColumnArgs>(save, c.operator_id, c.args);
        EXPECT_TRUE(o.is_error);
        EXPECT_EQ(c.error, o.text);
    }
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(DataToolSaveColumn, EveryRowGetsAFileOrItsOwnError) {
    test::TempDir outside("orvix-datatools-outside");
    const std::string secret = outside.Write("secret.txt", "nie dla modelu");
    fs::create_directory(share.path / "katalog");
    share.Write("pusty.txt", "");
    share.Write("dane.txt", "dane z linku\r\n");
    fs::create_symlink(secret, share.path / "wyjscie.txt");
    work_dir.Write("raport.txt", "był tu wcześniej");

    ToolOutcome o = Run(save, kAdmin,
                        R"({"view":"zalaczniki","column":"plik","ids":[200,201,214,202,999,200,203,204,205,206,207,)"
                        R"(208,209,210,211,212,213,215]})",
                        true);
    ASSERT_FALSE(o.is_error) << o.text;
    const std::string dir = work_dir.path.string() + "/";
    auto saved = [&](int id, const std::string& name, int bytes) {
        return R"({"id":)" + std::to_string(id) + R"(,"filename":")" + name + R"(","bytesWritten":)" +
               std::to_string(bytes) + R"(,"path":")" + dir + name + "\"}";
    };
    auto failed = [](int id, const std::string& error) {
        std::string escaped;
        for (char c : error) escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        return R"({"id":)" + std::to_string(id) + R"(,"error":")" + escaped + "\"}";
    };
    const std::string web = "To jest adres internetowy (link do strony), a nie plik - nie da się go zapisać jako plik.";
    const std::string folder = "Link do katalogu - nie da się zapisać jako plik.";
    const std::string missing = "Plik pod linkiem nie istnieje albo brak do niego dostępu: ";
    const std::vector<std::string> expected = {
        // Polish letters kept; a path as the name leaves its last part; " (2)" against a file in
        // the directory, " (3)" against the batch.
        saved(200, "Umowa zażółć.pdf", 16),
        saved(201, "raport (2).txt", 15),
        saved(214, "raport (3).txt", 12),
        failed(202, "Ten wiersz nie ma pliku (pusta kolumna \"PLIK\") - nie ma czego zapisać."),
        failed(999, "Nie znaleziono wiersza o tym id (albo brak do niego dostępu)."),
        saved(200, "Umowa zażółć.pdf", 16),
        failed(203, web),
        failed(204, folder),
        failed(205, folder),
        failed(206, missing + "C:\\Zal\\brak.txt"),
        failed(207, missing + "D:\\Inne\\plik.txt"),
        failed(208, missing + "C:\\Zal\\wyjscie.txt"),
        saved(209, "pusty.txt", 0),
        saved(210, "dane.txt", 14),
        failed(211, missing + "/etc/hostname"),
        failed(212, missing + "C:\\Zal\\..\\poza.txt"),
        failed(213, web),
        failed(215, web),
    };
    std::string joined;
    for (const auto& item : expected) joined += (joined.empty() ? "[" : ",") + item;
    EXPECT_EQ(joined + "]", Unslashed(o.Json("results")));

    // The bytes are the database's and the linked files'; nothing else was left behind.
    EXPECT_EQ(std::string("%PDF-1\0\x01\xff koniec", 16), test::ReadFile(work_dir.path / "Umowa zażółć.pdf"));
    EXPECT_EQ("raport pierwszy", test::ReadFile(work_dir.path / "raport (2).txt"));
    EXPECT_EQ("raport drugi", test::ReadFile(work_dir.path / "raport (3).txt"));
    EXPECT_EQ("był tu wcześniej", test::ReadFile(work_dir.path / "raport.txt"));
    EXPECT_EQ("dane z linku\r\n", test::ReadFile(work_dir.path / "dane.txt"));
    EXPECT_TRUE(fs::is_regular_file(work_dir.path / "pusty.txt"));
    EXPECT_EQ((std::set<std::string>{"Umowa zażółć.pdf", "dane.txt", "pusty.txt", "raport (2).txt", "raport (3).txt",
                                     "raport.txt"}),
              WorkFiles());
    EXPECT_EQ("nie dla modelu", test::ReadFile(secret));
}

TEST_F(DataToolSaveColumn, GivenNamesByPosition) {
    share.Write("dane.txt", "dane z linku");
    work_dir.Write("dane.txt", "stare");
    ToolOutcome o = Run(save, kAdmin,
                        R"({"view":"zalaczniki","column":"PLIK","ids":[201,210,200,214],)"
                        R"("filenames":[" moj.txt ","","a/b.pdf","MOJ.TXT"]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(
        R"([{"id":201,"filename":"moj.txt","bytesWritten":15},{"id":210,"filename":"dane (2).txt","bytesWritten":12},)"
        R"({"id":200,"error":"Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez )"
        R"(podkatalogów, użyj samej nazwy pliku."},{"id":214,"filename":"MOJ (2).TXT","bytesWritten":12}])",
        Unslashed(o.Json("results")));
    EXPECT_EQ("raport pierwszy", test::ReadFile(work_dir.path / "moj.txt"));
    EXPECT_EQ("stare", test::ReadFile(work_dir.path / "dane.txt"));
}

TEST_F(DataToolSaveColumn, ARowTheOperatorMayNotSeeIsNotFound) {
    // Operator A sees the e-invoices 100 and 103 only; 101 is another operator's.
    ToolOutcome o = Run(save, kOperatorA, R"({"view":"ksef","column":"XML","ids":[100,101,103]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(R"([{"id":100,"filename":"k1.xml","bytesWritten":8},)"
              R"({"id":101,"error":"Nie znaleziono wiersza o tym id (albo brak do niego dostępu)."},)"
              R"({"id":103,"filename":"k4.xml","bytesWritten":8}])",
              o.Json("results"));
    EXPECT_EQ("<a>1</a>", test::ReadFile(work_dir.path / "k1.xml"));
    EXPECT_EQ("<d>4</d>", test::ReadFile(work_dir.path / "k4.xml"));
    EXPECT_EQ((std::set<std::string>{"k1.xml", "k4.xml"}), WorkFiles());
}

}  // namespace
}  // namespace orvix::testing
