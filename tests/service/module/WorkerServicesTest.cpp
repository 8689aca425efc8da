#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/config/StoredPassword.h"
#include "service/helpers/PathMap.h"
#include "service/module/WorkerServices.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using testing::ExecSql;
using testing::TempDatabase;

// Enciphered with the key below by the independent encipherer of tests/service/config/credentials.
constexpr const char* kKey = "Qx7kLmPwZ";
constexpr const char* kTajne1 = "8AD104758EE4";              // "tajne1"
constexpr const char* kSmtpHaslo = "678EFCB87A991E3FBD48";   // "smtpHaslo!"
constexpr const char* kPopOnly = "F0 8A E9 A6 9D 2D 7D 08";  // "pop-only", with blanks

using test::ReadFile;

class WorkerServicesDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        file_ = new TempDatabase("services");
        db_ = file_->Connect().release();
        const char* seed[] = {
            "INSERT INTO GRUPYUPRAWNIEN (ID, PRAWADOSTEPU) VALUES (3, 'k1,q1,')",
            "INSERT INTO GRUPYUPRAWNIEN (ID, PRAWADOSTEPU) VALUES (4, NULL)",
            "INSERT INTO OPERATOR (ID, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) VALUES (7, 4, 'a1,')",
            "INSERT INTO OPERATOR (ID, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) VALUES (8, NULL, 'q10,Q1,')",
            "INSERT INTO OPERATOR (ID, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) VALUES (9, 3, NULL)",
            "INSERT INTO OPERATOR (ID, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) VALUES (10, NULL, 'x1,*')",
            "INSERT INTO OPERATOR (ID, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) VALUES (11, NULL, 'q1')",
            "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (40, 'Serwis')",
            "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (41, 'Zarzad')",
            "INSERT INTO GRUPYUZYTKOWNIKOW (IDNAZWY, IDUZYTKOWNIKA) VALUES (40, 7)",
            "INSERT INTO GRUPYUZYTKOWNIKOW (IDNAZWY, IDUZYTKOWNIKA, USUNIETY) VALUES (41, 7, 1)",
            // Documents: 1 private of 7; 2 private of 8 shared with 7; 3 private of 8 shared with
            // group 40; 4 of 8 not private; 5 private of 8; 6 private of 8 shared with group 41,
            // which 7 has left; 7 private of 8 (group 40 shares document 3, not this one).
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (1, 'umowa.pdf', 'PDF-1', 7, "
            "1)",
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (2, 'b.txt', 'doc-2', 8, 1)",
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (3, 'c.txt', 'doc-3', 8, 1)",
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (4, 'd.txt', 'doc-4', 8, 0)",
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (5, 'e.txt', 'doc-5', 8, 1)",
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (6, 'f.txt', 'doc-6', 8, 1)",
            "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (7, '../../g.txt', 'doc-7', 8, "
            "1)",
            "INSERT INTO DOKUMENTOP (ID, IDDOKUMENTU, IDOPERATORA) VALUES (1, 2, 7)",
            "INSERT INTO DOKUMENTOP (ID, IDDOKUMENTU, IDGRUPY) VALUES (2, 3, 40)",
            "INSERT INTO DOKUMENTOP (ID, IDDOKUMENTU, IDGRUPY) VALUES (3, 6, 41)",
            // Attachments.
            "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (1, 'raport.pdf', 'zal-1', 0)",
            "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (2, '..\\..\\x', 'zal-2', 0)",
            "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (3, '../x', 'zal-3', NULL)",
            "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (4, '..', 'zal-4', 0)",
            "INSERT INTO ZALACZNIKI (ID, NAZWA, IDDOKUMENTUZAL, TYPZALACZNIKA) VALUES (6, NULL, 1, 2)",
            "INSERT INTO ZALACZNIKI (ID, NAZWA, IDDOKUMENTUZAL, TYPZALACZNIKA) VALUES (7, NULL, 5, 2)",
            "INSERT INTO ZALACZNIKI (ID, NAZWA, IDDOKUMENTUZAL, TYPZALACZNIKA) VALUES (8, NULL, 7, 2)",
        };
        for (const char* sql : seed) ExecSql(*db_, sql);
    }
    static void TearDownTestSuite() {
        delete db_;
        delete file_;
    }
    void SetUp() override {
        folder_ = testing::UniquePath("attachments", "");
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static TempDatabase* file_;
    static db::Database* db_;
    std::string folder_;
};

TempDatabase* WorkerServicesDb::file_ = nullptr;
db::Database* WorkerServicesDb::db_ = nullptr;

TEST_F(WorkerServicesDb, LocksAreTakenRefusedAndReleased) {
    int first = 0, second = 0, other = 0;
    EXPECT_TRUE(ZalozBlokade(*db_, 26, 500, first));
    EXPECT_GT(first, 0);
    EXPECT_FALSE(ZalozBlokade(*db_, 26, 500, second));  // the record is locked already
    EXPECT_EQ(second, -1);
    EXPECT_TRUE(ZalozBlokade(*db_, 46, 500, other));  // another object type
    auto calls = testing::ReadTestCalls(*db_, "SP_ZALOZBLOKADE");
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, "26|500|-1");

    UsunBlokade(*db_, first);
    UsunBlokade(*db_, 999999);  // an unknown lock is no error
    EXPECT_TRUE(ZalozBlokade(*db_, 26, 500, second));
    EXPECT_NE(second, first);
    UsunBlokade(*db_, second);
    UsunBlokade(*db_, other);
    auto tr = IBGetTransaction(db_, true, true);
    EXPECT_EQ(db::ScalarInt64(*db_, *tr, "SELECT COUNT(*) FROM BLOKADY"), 0);
}

TEST_F(WorkerServicesDb, RightsOfOperatorAndGroup) {
    struct Case {
        int operator_id;
        const char* right;
        bool held;
    };
    const Case cases[] = {
        {9, "q1", true},                                         // from the group
        {9, "q1,", true},                                        // with its comma
        {9, "k1", true},     {9, "a1", false}, {7, "a1", true},  // the operator's own text; the group's is null
        {7, "q1", false},    {8, "q1", false},  // only q10 and Q1: neither at the start nor after a comma
        {10, "zz9", true},                      // "*"
        {11, "q1", false},                      // "q1" without its comma
        {7, "", true},                          // a blank right is always held
        {4711, "q1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.operator_id) + " " + c.right);
        EXPECT_EQ(HasRight(*db_, c.operator_id, c.right), c.held);
    }
}

TEST_F(WorkerServicesDb, DocumentsWithTheRightsTest) {
    struct Case {
        const char* name;
        int document;
        int operator_id;
        bool saved;
    };
    const Case cases[] = {
        {"own private document", 1, 7, true},
        {"private document shared with the operator", 2, 7, true},
        {"private document shared with a user group", 3, 7, true},
        {"private document of a group the operator left", 6, 7, false},
        {"private document, group shares another one", 7, 7, false},
        {"public document with right q1", 4, 9, true},
        {"public document without right q1", 4, 7, false},
        {"private document with right q1", 5, 9, false},
        {"no such document", 99, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = fs::path(folder_) / ("doc" + std::to_string(c.document) + "-" + std::to_string(c.operator_id));
        EXPECT_EQ(PobierzDokument(*db_, c.document, c.operator_id, file.string()), c.saved);
        EXPECT_EQ(fs::exists(file), c.saved);
        if (c.saved) {
            EXPECT_EQ(ReadFile(file), c.document == 1 ? std::string("PDF-1") : "doc-" + std::to_string(c.document));
        }
    }
    EXPECT_EQ(NazwaPlikuDokumentu(*db_, 1), "umowa.pdf");
    EXPECT_EQ(NazwaPlikuDokumentu(*db_, 99), "");
}

TEST_F(WorkerServicesDb, AttachmentsStayInsideTheirFolder) {
    struct Case {
        int attachment;
        const char* file;  // expected name inside the folder; nullptr: no file written
        const char* content;
    };
    const Case cases[] = {
        {1, "raport.pdf", "zal-1"},  {2, "x", "zal-2"},  // ..\..\x
        {3, "x", "zal-3"},                               // ../x, kind NULL taken as 0
        {4, "zalacznik_4", "zal-4"},                     // nothing usable left of the name
        {6, "umowa.pdf", "PDF-1"},                       // a document the operator may see
        {7, "e.txt", nullptr},                           // a private document of another operator
        {8, "g.txt", "doc-7"},                           // a document whose name climbs out of the folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachment);
        int operator_id = c.attachment == 8 ? 8 : 7;
        std::string path = PobierzZalacznik(*db_, c.attachment, operator_id, folder_, "/nonexistent");
        EXPECT_EQ(path, folder_ + "/" + c.file);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder_));
        if (c.content) {
            EXPECT_EQ(ReadFile(path), c.content);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // Nothing was written outside the folder.
    EXPECT_FALSE(fs::exists(fs::path(folder_).parent_path() / "x"));
    EXPECT_EQ(PobierzZalacznik(*db_, 555, 7, folder_, ""), "");
    // No folder given: the configured working folder, with its delimiter added.
    EXPECT_EQ(PobierzZalacznik(*db_, 1, 7, "", folder_), folder_ + "/raport.pdf");
}

TEST_F(WorkerServicesDb, LinkedFilesAreCopiedUnlessLockedOrPresent) {
    fs::path source_dir = fs::path(folder_) / "zrodlo";
    fs::create_directories(source_dir);
    fs::path target_dir = fs::path(folder_) / "cel";
    fs::create_directories(target_dir);
    std::ofstream(source_dir / "plan.txt") << "linked";
    std::ofstream(source_dir / "zajety.txt") << "busy";
    std::ofstream(source_dir / "stary.txt") << "new";
    std::ofstream(target_dir / "stary.txt") << "kept";
    int id = 20;
    for (const char* name : {"plan.txt", "zajety.txt", "stary.txt", "brak.txt"})
        ExecSql(*db_, "INSERT INTO ZALACZNIKI (ID, NAZWA, TYPZALACZNIKA) VALUES (" + std::to_string(id++) + ", '" +
                          (source_dir / name).string() + "', 1)");

    int holder = ::open((source_dir / "zajety.txt").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // another program holds it
    std::string dir = target_dir.string();
    EXPECT_EQ(PobierzZalacznik(*db_, 20, 7, dir, ""), dir + "/plan.txt");
    EXPECT_EQ(ReadFile(target_dir / "plan.txt"), "linked");
    EXPECT_EQ(PobierzZalacznik(*db_, 21, 7, dir, ""), dir + "/zajety.txt");
    EXPECT_FALSE(fs::exists(target_dir / "zajety.txt"));
    EXPECT_EQ(PobierzZalacznik(*db_, 22, 7, dir, ""), dir + "/stary.txt");
    EXPECT_EQ(ReadFile(target_dir / "stary.txt"), "kept");
    EXPECT_EQ(PobierzZalacznik(*db_, 23, 7, dir, ""), dir + "/brak.txt");
    EXPECT_FALSE(fs::exists(target_dir / "brak.txt"));
    ::close(holder);
}

TEST_F(WorkerServicesDb, LinkedFilesStoredWithWindowsPathsAreFoundThroughThePathMap) {
    fs::path share = fs::path(folder_) / "udzial";
    fs::path drive = fs::path(folder_) / "dysk_c";
    fs::create_directories(share / "oferty");
    fs::create_directories(drive / "Dane");
    std::ofstream(share / "oferty" / "oferta.pdf") << "z udzialu";
    std::ofstream(drive / "Dane" / "plan.txt") << "z dysku";
    ASSERT_TRUE(PathMap::Default().Assign({{"\\\\serwer\\udzial", share.string()}, {"C:\\", drive.string()}}).empty());
    fs::path target_dir = fs::path(folder_) / "mapowane";
    fs::create_directories(target_dir);
    const std::string dir = target_dir.string();
    struct Case {
        const char* name;
        const char* stored;   // NAZWA as the CRM's clients wrote it
        const char* file;     // the name in the target folder
        const char* content;  // nullptr: nothing copied
    };
    const Case kCases[] = {
        {"UNC path", "\\\\serwer\\udzial\\oferty\\oferta.pdf", "oferta.pdf", "z udzialu"},
        {"drive path, other letter case", "c:\\DANE\\..\\Dane\\plan.txt", "plan.txt", "z dysku"},
        {"drive no prefix maps", "D:\\Dane\\inny.txt", "inny.txt", nullptr},
        {"share no prefix maps", "\\\\inny\\udzial\\oferty\\oferta2.pdf", "oferta2.pdf", nullptr},
    };
    int id = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ExecSql(*db_, "INSERT INTO ZALACZNIKI (ID, NAZWA, TYPZALACZNIKA) VALUES (" + std::to_string(id) + ", '" +
                          c.stored + "', 1)");
        EXPECT_EQ(PobierzZalacznik(*db_, id, 7, dir, ""), dir + "/" + c.file);
        if (c.content)
            EXPECT_EQ(ReadFile(target_dir / c.file), c.content);
        else
            EXPECT_FALSE(fs::exists(target_dir / c.file));
        ++id;
    }
    // A copy that cannot be made is an error, not a missing attachment.
    EXPECT_THROW(PobierzZalacznik(*db_, 30, 7, (fs::path(folder_) / "brak" / "cel").string(), ""), Exception);
    PathMap::Default().Clear();
}

class MailboxesDb : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::make_unique<TempDatabase>("mailboxes");
        db_ = file_->Connect();
    }
    void Box(int id, int owner, const std::string& columns, const std::string& values) {
        ExecSql(*db_, "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, " + columns + ") VALUES (" + std::to_string(id) + ", " +
                          std::to_string(owner) + ", " + values + ")");
    }
    std::unique_ptr<TempDatabase> file_;
    std::unique_ptr<db::Database> db_;
};

TEST_F(MailboxesDb, ReadDecodedAndNormalised) {
    const std::string cols = "EMAIL, POP3, SMTP, LOGIN, PASWD, LOGINSMTP, PASWDSMTP, DOMYSLNEEMAIL, OPCJE, USUNIETY";
    Box(1, 7, cols, "'a@firma.pl', 'pop.firma.pl', '', 'a', '" + std::string(kPopOnly) + "', '', '', 0, 8, 0");
    Box(2, 7, cols, "'b@firma.pl', '', 'smtp.firma.pl', '', '', 'b', '" + std::string(kSmtpHaslo) + "', 1, 32, 0");
    Box(3, 7, cols, "'c@firma.pl', 'pop', 'smtp', 'c', '" + std::string(kTajne1) + "', 'c', '', 0, 0, 1");  // deleted
    Box(4, 7, cols, "'  ', 'pop', 'smtp', 'd', 'x', 'd', 'x', 0, 0, 0");          // no address
    Box(5, 8, cols, "'e@firma.pl', 'pop', 'smtp', 'e', 'x', 'e', 'x', 1, 0, 0");  // another operator
    Box(6, 7, cols, "'f@firma.pl', 'pop', 'smtp', 'f', 'ZZ', 'f', '', 0, 0, 0");  // undecodable password
    ExecSql(*db_, "UPDATE POCZTAKONF SET STOPKA = 'Pozdrawiam', SSLSMTP = 2, EMAILNADAWCA = 'Biuro' WHERE ID = 2");

    TPocztaKonf boxes;
    WczytajSkrzynki(*db_, 7, kKey, boxes);
    ASSERT_EQ(boxes.size(), 3u);
    // The default e-mail box first, the receiving box second.
    EXPECT_EQ(boxes[0].ID, 2);
    EXPECT_EQ(boxes[1].ID, 1);
    EXPECT_EQ(boxes[2].ID, 6);
    EXPECT_EQ(boxes[0].PASWDSMTP, "smtpHaslo!");
    EXPECT_EQ(boxes[0].STOPKA, "Pozdrawiam");
    EXPECT_EQ(boxes[0].SSLSMTP, 2);
    EXPECT_EQ(boxes[0].EMAILNADAWCA, "Biuro");
    EXPECT_EQ(boxes[0].DOMYSLNEFAX, 1);  // no fax box: the first one
    EXPECT_EQ(boxes[1].PASWD, "pop-only");
    EXPECT_EQ(boxes[2].PASWD, "");  // an undecodable password is empty
    EXPECT_EQ(testing::ReadTestCalls(*db_, "SP_GETPOCZTAKONF").back().args, "7|0");

    EXPECT_EQ(WybierzSkrzynkeDomyslna(boxes).ID, 2);
    EXPECT_EQ(WybierzSkrzynkeSMS(boxes).ID, 2);
    EXPECT_EQ(WybierzSkrzynkeFaks(boxes).ID, 2);
    EXPECT_EQ(WybierzSkrzynkePoAdresie(boxes, "b@firma.pl").ID, 2);
    EXPECT_THROW(WybierzSkrzynkePoAdresie(boxes, "B@firma.pl"), Exception);
    EXPECT_THROW(WybierzSkrzynkePoAdresie(boxes, "a@firma.pl"), Exception);  // no SMTP login

    WczytajSkrzynki(*db_, 4711, kKey, boxes);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MailboxesDb, WithoutAKeyTheBoxesAreReadWithEmptyPasswords) {
    Box(1, 7, "EMAIL, POP3, LOGIN, PASWD", "'a@firma.pl', 'pop', 'a', '" + std::string(kTajne1) + "'");
    TPocztaKonf boxes;
    WczytajSkrzynki(*db_, 7, "", boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].EMAIL, "a@firma.pl");
    EXPECT_EQ(boxes[0].PASWD, "");
}

}  // namespace
}  // namespace orvix
