// File and image tiles on a Firebird CRM database (tests/dashboards/files_seed.sql): documents and
// attachments under the operator's rights, sniffing, data URIs, and one reading per tile.
#include <gtest/gtest.h>

#include "platform/db/Database.h"
#include "service/config/IBUtils.h"
#include "tests/dashboards/ContentTileScript.h"
#include "tests/dashboards/DashDatabaseTest.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"

namespace orvix::dashboards {
namespace {

using testing::ExecSql;

// Checks file and image tiles against one seeded database that all tests of the suite share.
// Scripts create the tiles for a chosen operator, and the database is read when the tiles are
// written out, so several tests change the dashboard, the rows or the thread's connection between
// those two moments. Because the database is shared, rows added by a test are deleted in it again.
// Image tests replace the resize hook to record the size that was asked for.
class ContentTileSql : public test::DashboardDatabaseTest {
protected:
    static void SetUpTestSuite() {
        OpenDatabase("dashfiles");
        // The seed runs on db_, so the database has to be opened first. GoogleTest calls this
        // once, before the first test of the suite.
        testing::ExecSqlScript(*db_, orvix::test::ReadFile(orvix::test::SourcePath("tests/dashboards/files_seed.sql")));
    }

    // One tile a line, for the script's tiles as the operator sees them.
    static std::string Tiles(int operator_id, const std::string& body) {
        return test::ContentTilesOf("D.SetOperator(" + std::to_string(operator_id) + "); " + body);
    }
};

// The 24 base64 characters, two of them padding, stand for 16 bytes, which is the size expected
// for each image case below.
const std::string kPng = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==";

TEST_F(ContentTileSql, FilesUnderTheOperatorsRights) {
    struct Case {
        const char* name;
        int op;
        const char* src;
        std::string expected;  // the keys after "width"
    };
    // The refusals end with the name of the missing right in brackets. Operator 7 is refused for
    // want of either one, while operator 8 gets through in the matching cases.
    const std::string q1 = "(Dostęp do wszystkich dokumentów)";
    const std::string a5 = "(Dostęp do wszystkich załączników - Rejestr załączników)";
    // The source is a kind and an id: case and spaces around either part are ignored, so "
    // Dokument : 3 " is document 3, and an id that is no number becomes 0 and is reported as not
    // found. Images carry their data in src, other files only a link, and errors neither. Links
    // start with 1 for documents and 48 for attachments. Attachment 18 takes its content from a
    // document but keeps its own link, 48/18. Attachment 14 has no extension, so its type comes
    // from its content.
    const Case cases[] = {
        {"own private PDF", 7, "dokument:1",
         "\"kind\":\"file\",\"name\":\"umowa.pdf\",\"ext\":\"PDF\",\"mime\":\"application/pdf\",\"size\":13,"
         "\"date\":\"10.03.2025 14:30\",\"link\":\"1/1?action=open\"}"},
        {"private of another operator", 7, "dokument:2",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie masz dostępu do tego dokumentu (dokument prywatny).\"}"},
        {"shared directly", 7, " Dokument : 3 ",
         "\"kind\":\"image\",\"name\":\"zdjecie.png\",\"ext\":\"PNG\",\"mime\":\"image/png\",\"size\":16,\"src\":\"" +
             kPng + "\",\"link\":\"1/3?action=open\"}"},
        {"shared through a group", 9, "dokument:4",
         "\"kind\":\"file\",\"name\":\"plan.pdf\",\"ext\":\"PDF\",\"mime\":\"application/pdf\",\"size\":13,"
         "\"link\":\"1/4?action=open\"}"},
        {"not shared, without q1", 7, "dokument:4",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie masz uprawnień do tego dokumentu " + q1 + ".\"}"},
        {"not shared, with q1", 8, "dokument:2",
         "\"kind\":\"image\",\"name\":\"tajne.png\",\"ext\":\"PNG\",\"mime\":\"image/png\",\"size\":16,\"src\":\"" +
             kPng + "\",\"link\":\"1/2?action=open\"}"},
        {"deleted document", 7, "dokument:5",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie ma takiego dokumentu (5).\"}"},
        {"id that is no number", 7, "dokument:abc",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie ma takiego dokumentu (0).\"}"},
        {"PNG attachment", 7, "zalacznik:12",
         "\"kind\":\"image\",\"name\":\"foto.png\",\"ext\":\"PNG\",\"mime\":\"image/png\",\"size\":16,"
         "\"date\":\"11.03.2025 08:05\",\"src\":\"" +
             kPng + "\",\"link\":\"48/12?action=open\"}"},
        {"PDF attachment: no content read", 7, "zalacznik:13",
         "\"kind\":\"file\",\"name\":\"faktura.pdf\",\"ext\":\"PDF\",\"mime\":\"application/pdf\",\"size\":13,"
         "\"link\":\"48/13?action=open\"}"},
        {"scan without extension is sniffed", 7, "zalacznik:14",
         "\"kind\":\"image\",\"name\":\"scan\",\"mime\":\"image/png\",\"size\":16,\"src\":\"" + kPng +
             "\",\"link\":\"48/14?action=open\"}"},
        {"link-only attachment", 7, "zalacznik:15",
         "\"kind\":\"file\",\"name\":\"foto.png\",\"ext\":\"PNG\",\"mime\":\"image/png\",\"size\":0,"
         "\"link\":\"48/15?action=open\"}"},
        {"type 2 to a private document", 7, "zalacznik:16",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie masz dostępu do tego załącznika (dokument prywatny).\"}"},
        {"type 2 to a document not shared", 7, "zalacznik:17",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie masz uprawnień do dokumentu tego załącznika " + q1 + ".\"}"},
        {"type 2 to a shared document has its content", 7, "zalacznik:18",
         "\"kind\":\"image\",\"name\":\"zdjecie.png\",\"ext\":\"PNG\",\"mime\":\"image/png\",\"size\":16,\"src\":\"" +
             kPng + "\",\"link\":\"48/18?action=open\"}"},
        {"attachment of a private task", 7, "zalacznik:19",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie masz dostępu do tego załącznika (zadanie prywatne).\"}"},
        {"attachment of another operator, without a5", 7, "zalacznik:20",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie masz uprawnień do tego załącznika " + a5 + ".\"}"},
        {"attachment of another operator, with a5", 8, "zalacznik:20",
         "\"kind\":\"file\",\"name\":\"cudze.txt\",\"ext\":\"TXT\",\"mime\":\"text/plain\",\"size\":2,"
         "\"link\":\"48/20?action=open\"}"},
        {"no such attachment", 8, "zalacznik:99",
         "\"kind\":\"error\",\"size\":0,\"error\":\"Nie ma takiego załącznika (99).\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = Tiles(c.op, std::string("D.AddFile('") + c.src + "');");
        // The whole line is compared, including the newline. Width 6 is what AddFile uses when
        // only the source is given.
        EXPECT_EQ("{\"type\":\"file\",\"width\":6," + c.expected + "\n", json);
    }
}

TEST_F(ContentTileSql, FileNameOverrideAndMockup) {
    // The engine is held here, not inside Tiles, because the same dashboard is written twice with
    // a change in between.
    script::Engine e;
    ASSERT_EQ("", test::RunContentScript(e,
                                         "D.SetOperator(7); D.AddFile('zalacznik:12', 4, 'Zdjęcie')"
                                         ".SetFileName('Dach.JPG').SetImageSize(300);"));
    TDashboard& d = *test::ModuleOf(e).Dashboards().front();
    int side = 0;
    // Returning no value means the picture was not resized, and the tile then keeps its original
    // bytes. The variable outside shows which limit reached the hook.
    Hooks().image_resize = [&](const std::string&, int largest) -> std::optional<std::string> {
        side = largest;
        return std::nullopt;
    };
    const std::string json = test::ContentTileLines(e);
    EXPECT_EQ(300, side);
    // The new name also decides the extension, while the type still follows the content: the
    // mock-up output below has JPG next to image/png.
    EXPECT_NE(std::string::npos, json.find("\"kind\":\"image\",\"name\":\"Dach.JPG\",\"ext\":\"JPG\"")) << json;
    // In a mock-up the name becomes Dokument with the extension kept, and the picture data and
    // link are gone. Type, size and date stay.
    d.mockup = true;
    EXPECT_EQ(
        "{\"type\":\"file\",\"title\":\"Zdjęcie\",\"width\":4,\"kind\":\"file\",\"name\":\"Dokument.jpg\",\"ext\":"
        "\"JPG\",\"mime\":\"image/png\",\"size\":16,\"date\":\"11.03.2025 08:05\"}\n",
        test::ContentTileLines(e));
}

TEST_F(ContentTileSql, ImageTilesFromAttachments) {
    std::vector<int> sides;
    Hooks().image_resize = [&](const std::string&, int largest) -> std::optional<std::string> {
        sides.push_back(largest);
        return std::nullopt;
    };
    const std::string json = Tiles(7,
                                   "D.AddImage('zalacznik:12:800', 6); D.AddImage(' ZALACZNIK: 12 : abc ', 6);"
                                   " D.AddImage('zalacznik:12'); D.AddImage('zalacznik:15', 6, '', 'Serwerownia');"
                                   " D.AddImage('zalacznik:13'); D.AddImage('zalacznik:19', 6, 'T', 'Notatka');");
    // Three entries for six tiles: 800 is given in the source, while "abc" and a missing limit
    // both fall back to 1600. The attachment without stored content, the PDF and the refused one
    // do not reach the resize hook.
    EXPECT_EQ((std::vector<int>{800, 1600, 1600}), sides);
    // When there is no picture, the reason goes into the caption, after the tile's own caption and
    // a dash if it has one. The default width here is 12, not 6 as for files.
    EXPECT_EQ("{\"type\":\"image\",\"width\":6,\"src\":\"" + kPng + "\"}\n" +  //
                  "{\"type\":\"image\",\"width\":6,\"src\":\"" + kPng + "\"}\n" +
                  "{\"type\":\"image\",\"width\":12,\"src\":\"" + kPng + "\"}\n" +
                  "{\"type\":\"image\",\"width\":6,\"caption\":\"Serwerownia – Załącznik nie jest zapisany w bazie "
                  "(link albo dokument) – otwórz go w Orvixie.\"}\n"
                  "{\"type\":\"image\",\"width\":12,\"caption\":\"Plik nie jest obrazkiem (faktura.pdf).\"}\n"
                  "{\"type\":\"image\",\"title\":\"T\",\"width\":6,\"caption\":\"Notatka – Nie masz dostępu do tego "
                  "załącznika (zadanie prywatne).\"}\n",
              json);

    // A mock-up leaves the database alone.
    script::Engine e;
    // The caption 'Dach' does not appear in the mock-up, where a fixed text takes its place.
    ASSERT_EQ("", test::RunContentScript(e, "D.AddImage('zalacznik:12', 6, '', 'Dach');"));
    test::ModuleOf(e).Dashboards().front()->mockup = true;
    EXPECT_EQ("{\"type\":\"image\",\"width\":6,\"caption\":\"Zdjęcie z bazy – w makiecie pominięte\"}\n",
              test::ContentTileLines(e));
}

// The first output reads; later outputs reuse the result, also a failure.
TEST_F(ContentTileSql, EachTileReadsTheDatabaseOnce) {
    ExecSql(*db_,
            "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA, IDOPERATORA, USUNIETY) "
            "VALUES (40, 'raz.png', x'89504E470D0A1A0A', 0, 7, 0)");
    script::Engine e;
    ASSERT_EQ("", test::RunContentScript(e,
                                         "D.SetOperator(7); D.AddFile('zalacznik:40'); D.AddImage('zalacznik:40');"
                                         " D.AddFile('zalacznik:41');"));
    const std::string first = test::ContentTileLines(e);
    EXPECT_NE(std::string::npos, first.find("\"name\":\"raz.png\"")) << first;
    // Both answers would now change on a second reading: 40 is gone and 41 exists. Equal output
    // therefore shows that the found file and the failure were both kept.
    ExecSql(*db_, "DELETE FROM ZALACZNIKI WHERE ID = 40");
    ExecSql(*db_,
            "INSERT INTO ZALACZNIKI (ID, NAZWA, TYPZALACZNIKA, IDOPERATORA, USUNIETY) "
            "VALUES (41, 'pozniej.txt', 0, 7, 0)");
    EXPECT_EQ(first, test::ContentTileLines(e));
    EXPECT_NE(std::string::npos, first.find("Nie ma takiego załącznika (41).")) << first;
    // EXPECT does not leave the test, so this cleanup runs even when a comparison above failed.
    ExecSql(*db_, "DELETE FROM ZALACZNIKI WHERE ID = 41");
}

TEST_F(ContentTileSql, DefinitionOfTheStoredScript) {
    script::Engine e;
    // RunScript needs an engine with its modules already registered.
    e.RegisterModules();
    ASSERT_EQ("", test::RunScript(
                      e, orvix::test::ReadFile(orvix::test::SourcePath("tests/dashboards/scripts/tiles/file.pas"))));
    EXPECT_TRUE(orvix::test::MatchesGolden("dashboards/tiles/file.json", test::ContentTileLines(e)));
}

// Form fields take option lists from SQL sources like filters; a failing source names the field.
TEST_F(ContentTileSql, FormFieldOptionsFromSql) {
    const std::string form = "F := D.AddForm('Z'); F.SetSaveScript('x'); ";
    // The first column becomes the stored value, as text, and the second the label. ORDER BY makes
    // the order of the pairs certain.
    EXPECT_NE(std::string::npos,
              test::ContentTilesOf("D.AddSourceSQL('ops', 'SELECT ID, NAZWISKO FROM OPERATOR ORDER BY ID'); " + form +
                                   "F.AddField('kto', 'Kto', ffSelect).SetOptionsFrom('ops');")
                  .find("\"options\":[[\"7\",\"Nowak\"],[\"8\",\"Kowal\"],[\"9\",\"Zych\"]]"));
    // The error must stand at the very start and name both the field and the source. What follows
    // is the database's own message, so it is not compared.
    EXPECT_EQ(0u, test::ContentTilesOf("D.AddSourceSQL('zle', 'SELECT NOPE FROM OPERATOR'); " + form +
                                       "F.AddField('kto', 'Kto', ffSelect).SetOptionsFrom('zle');")
                      .find("BUILD: Pole „kto”, źródło „zle”: "));
}

TEST_F(ContentTileSql, ThreadWithoutDatabaseFailsTheOutput) {
    script::Engine e;
    ASSERT_EQ("", test::RunContentScript(e, "D.AddFile('dokument:1');"));
    // The script has already succeeded, since AddFile only notes the source. Taking the connection
    // away now puts the failure into the output step, where it comes back as BUILD text.
    IBThreadDB_Unregister();
    EXPECT_EQ("BUILD: Brak połączenia z bazą dla wątku obsługi pulpitu.", test::ContentTileLines(e));
}

}  // namespace
}  // namespace orvix::dashboards
