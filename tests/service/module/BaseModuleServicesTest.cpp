#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using testing::ExecSql;
using testing::TempDatabase;

class TdmServicesProbe : public TdmBase {
public:
    using TdmBase::TdmBase;
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return {}; }
    int DoWork() override { return kResultSuccess; }
    void Log(const AnsiString& text, EventType kind) override { logged.push_back({text, kind}); }

    std::vector<std::pair<AnsiString, EventType>> logged;
};

// A task module on a fresh database, its working folder a fresh folder.
class BaseModuleServices : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::make_unique<TempDatabase>("module-services");
        dir_ = testing::UniquePath("module-dir", "");
        fs::create_directories(dir_);
        auto seed = file_->Connect();
        ExecSql(*seed,
                "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (1, 'C:\\tmp\\..\\oferta.pdf', "
                "'zal', 0)");
        ExecSql(*seed,
                "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, EMAIL, POP3, SMTP, LOGIN, PASWD, LOGINSMTP, PASWDSMTP, "
                "DOMYSLNEFAX, OPCJE) VALUES (1, 7, 'a@firma.pl', 'pop', 'smtp', 'a', '8AD104758EE4', 'a', "
                "'678EFCB87A991E3FBD48', 0, 32)");
        ExecSql(*seed,
                "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, EMAIL, POP3, SMTP, LOGIN, PASWD, DOMYSLNEFAX) "
                "VALUES (2, 7, 'fax@firma.pl', '', 'smtp', 'f', '8AD104758EE4', 1)");
        seed.reset();

        TModuleArgs args;
        args.config.DBHOST = "";
        args.config.DBPATH = "";
        args.config.DBFILE = file_->Path();
        args.config.DIR = dir_;
        args.config.secrets.stored_password_key = "Qx7kLmPwZ";
        module_ = std::make_unique<TdmServicesProbe>(args);
        ASSERT_TRUE(module_->Connect());
    }
    void TearDown() override {
        module_.reset();
        fs::remove_all(dir_);
    }

    std::unique_ptr<TempDatabase> file_;
    std::string dir_;
    std::unique_ptr<TdmServicesProbe> module_;
};

// Without its record a crash of the service would leave the lock for good: the log says why the
// record is missing and what that means; the lock itself stands.
TEST_F(BaseModuleServices, ALockRecordThatCannotBeWrittenSaysWhyAndWhatACrashWouldLeave) {
    std::ofstream(dir_ + "/.orvix-locks") << "a file where the folder of the records goes";
    int lock = 0;
    ASSERT_TRUE(module_->ZalozBlokade(26, 9, lock));
    ASSERT_EQ(1u, module_->logged.size());
    EXPECT_EQ(EventType::Warning, module_->logged[0].second);
    const std::string text = Win1250ToUtf8(module_->logged[0].first);
    EXPECT_EQ(0u, text.find("Nie zapisano rekordu blokady nr " + std::to_string(lock) + " w " + dir_ +
                            "/.orvix-locks (cannot open " + dir_ + "/.orvix-locks: Not a directory): jeśli"))
        << text;
    EXPECT_NE(std::string::npos, text.find(": Not a directory): jeśli usługa przestanie działać w czasie pracy zadania "
                                           "(koniec procesu, awaria), blokada pozostanie w bazie danych i następne "
                                           "uruchomienie jej nie zwolni"))
        << text;
}

// A working folder others may write: the records go only into a folder of the service's own that
// no one else may write, never through a link put where that folder goes.
TEST_F(BaseModuleServices, LockRecordsGoNowhereButIntoAFolderOfTheServicesOwn) {
    const fs::path folder = fs::path(dir_) / ".orvix-locks";
    const fs::path elsewhere = fs::path(dir_) / "gdzie-indziej";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"link",
         [&] {
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         },
         folder.string() + " is a symbolic link, not a folder of the service's own"},
        {"written by all",
         [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
         },
         folder.string() + " may be written by other accounts"},
        {"written by its group",
         [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
         },
         folder.string() + " may be written by other accounts"},
    };
    if (::geteuid() == 0)
        cases.push_back({"another account's",
                         [&] {
                             fs::create_directory(folder);
                             fs::permissions(folder, fs::perms::owner_all);
                             ASSERT_EQ(0, ::chown(folder.c_str(), 65534, 65534));
                         },
                         folder.string() + " belongs to another account (uid 65534)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        c.make();
        module_->logged.clear();
        int lock = 0;
        ASSERT_TRUE(module_->ZalozBlokade(26, 9, lock));
        ASSERT_EQ(1u, module_->logged.size());
        EXPECT_EQ("Nie zapisano rekordu blokady nr " + std::to_string(lock) + " w " + folder.string() + " (" +
                      c.reason +
                      "): jeśli usługa przestanie działać w czasie pracy zadania (koniec procesu, awaria), blokada "
                      "pozostanie w bazie danych i następne uruchomienie jej nie zwolni",
                  Win1250ToUtf8(module_->logged[0].first));
        std::error_code ec;
        EXPECT_EQ(fs::directory_iterator(fs::is_symlink(fs::symlink_status(folder)) ? elsewhere : folder, ec),
                  fs::directory_iterator())
            << "nothing written";
        module_->UsunBlokade(lock);
    }
    // A folder of its own the service makes, and writes the record into.
    fs::remove_all(folder);
    module_->logged.clear();
    int lock = 0;
    ASSERT_TRUE(module_->ZalozBlokade(26, 9, lock));
    EXPECT_TRUE(module_->logged.empty());
    EXPECT_EQ(fs::perms::owner_all, fs::status(folder).permissions());
    EXPECT_NE(fs::directory_iterator(folder), fs::directory_iterator());
    module_->UsunBlokade(lock);
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST_F(BaseModuleServices, LocksAttachmentsAndMailboxesOnTheModulesConnection) {
    int lock = 0, refused = 0;
    EXPECT_TRUE(module_->ZalozBlokade(26, 9, lock));
    EXPECT_FALSE(module_->ZalozBlokade(26, 9, refused));
    module_->UsunBlokade(lock);
    EXPECT_TRUE(module_->ZalozBlokade(26, 9, lock));

    // No folder: the configured working folder.
    std::string path = module_->PobierzZalacznik(1, 7, "");
    EXPECT_EQ(path, dir_ + "/oferta.pdf");
    EXPECT_EQ(test::ReadFile(path), "zal");

    TPocztaKonfRecord box;
    module_->SkrzynkaDomyslna(7, box);
    EXPECT_EQ(box.ID, 1);
    EXPECT_EQ(box.PASWD, "tajne1");
    EXPECT_EQ(box.PASWDSMTP, "smtpHaslo!");
    module_->SkrzynkaSMS(7, box);
    EXPECT_EQ(box.ID, 1);
    module_->SkrzynkaFaks(7, box);
    EXPECT_EQ(box.ID, 2);
    module_->SkrzynkaPoAdresie(7, "a@firma.pl", box);
    EXPECT_EQ(box.ID, 1);
    EXPECT_EQ(module_->Skrzynki().size(), 2u);
    EXPECT_THROW(module_->SkrzynkaPoAdresie(7, "fax@firma.pl", box), Exception);  // no SMTP login

    try {
        module_->SkrzynkaDomyslna(8, box);
        ADD_FAILURE() << "an operator without mailboxes must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind(std::string("Aby wysyłać/odbierać wiadomości e-mail"_w), 0), 0u);
    }
    EXPECT_TRUE(module_->HasRight(7, ""));
    EXPECT_FALSE(module_->HasRight(7, "q1"));
}

TEST_F(BaseModuleServices, GetValuesGivesTheFirstRowAsVariants) {
    Variant values;
    ASSERT_TRUE(
        module_->GetValues("SELECT 7, CAST(2.5 AS NUMERIC(15, 2)), 'abc', CAST('2024-01-02 03:04:05' AS "
                           "TIMESTAMP), NULL FROM RDB$DATABASE",
                           values));
    ASSERT_EQ(5, values.ArrayCount());
    EXPECT_EQ(varInteger, values[0].VarType());
    EXPECT_EQ(7, values[0].AsInteger());
    EXPECT_DOUBLE_EQ(2.5, values[1].AsDouble());
    EXPECT_EQ("abc", values[2].AsString());
    EXPECT_EQ(varDate, values[3].VarType());
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0), values[3].AsDateTime());
    EXPECT_TRUE(values[4].IsNull());

    // No row: false, and what the caller held stays.
    Variant kept("przed");
    EXPECT_FALSE(module_->GetValues("SELECT 1 FROM RDB$DATABASE WHERE 1 = 0", kept));
    EXPECT_EQ("przed", kept.AsString());

    // In the caller's transaction, which stays open and sees its own work.
    db::Transaction tr(module_->BazaDanych());
    tr.StartTransaction();
    db::Statement insert(module_->BazaDanych(), tr, "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (901, 'w transakcji')");
    insert.ExecQuery();
    ASSERT_TRUE(module_->GetValues("SELECT NAZWA FROM SLOWNIK WHERE ID = 901", values, &tr));
    EXPECT_EQ("w transakcji", values[0].AsString());
    EXPECT_TRUE(tr.Active());
    tr.Rollback();
    EXPECT_FALSE(module_->GetValues("SELECT NAZWA FROM SLOWNIK WHERE ID = 901", values));

    for (const char* blank : {"", "  \r\n"}) {
        try {
            module_->GetValues(blank, values);
            ADD_FAILURE() << "a blank statement must raise";
        } catch (const Exception& e) {
            EXPECT_EQ("TDM.GetValues: pusty SQL", e.Message());
        }
    }
    EXPECT_THROW(module_->GetValues("SELECT NIEMA FROM RDB$DATABASE", values), db::EDatabaseError);
}

TEST_F(BaseModuleServices, GeneratorOfAnObjectType) {
    // Type 76 is the task log, numbered by ZWLOG_ID.
    const int64_t now = module_->GEN_ID("ZWLOG_ID", 0);
    EXPECT_EQ(now, module_->GEN_ID(76, 0));
    EXPECT_EQ(now + 1, module_->GEN_ID(76));
    EXPECT_EQ(now + 1, module_->GEN_ID("ZWLOG_ID", 0));
    // A number the table does not know has no generator.
    try {
        module_->GEN_ID(105);
        ADD_FAILURE() << "a type without a generator must raise";
    } catch (const Exception& e) {
        EXPECT_EQ("TdmBase.GEN_ID: pusta nazwa generatora", e.Message());
    }
}

}  // namespace
}  // namespace orvix
