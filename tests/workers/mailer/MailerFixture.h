// The bulk mailer on a real database, sending to the local SMTP peer: one database for the
// suite, mailings of each test hidden from the next, the module run directly on the test
// thread with a fake clock and a recorded pause.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/rtl/Clock.h"
#include "service/module/WorkerThread.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"
#include "workers/DataModuleMailer.h"

namespace orvix::mailertest {

struct Mailing {
    int id = 0;
    int kind = 2;  // IDTYPAKCJI
    int status = 1;
    const char* temat = "Oferta";  // UTF-8
    int slownik = 0;               // SLOWNIK id, 0 none
    double minutes_ago = 1;        // WYSYLKATERMIN
    int priorytet = 0;
    int potwierdz = 0;
    int archiwizuj = 0;
    int operator_id = 7;
};

struct Addressee {
    int mailing = 0;
    std::string adres;
    int jak = -1;
    std::string kontakt = "Jan Kowalski";  // UTF-8
    std::string uwagi = "Dzień dobry";     // UTF-8
    std::string html;                      // Windows-1250 as stored
    int root = 0;
    int tryb = 0;
    int idtypu = 0;
    std::string fax;
    std::string kierunek;
    std::string customer = "Firma";
    std::string adres_orvix = "nadawca@firma.example";
};

struct Attachment {
    int mailing = 0;
    int lp = 0;
    int kind = 0;
    std::string nazwa;  // Windows-1250
    std::string blob;
    std::string cid;
    int document = 0;
};

struct RunResult {
    int code = -1;
    std::string info;    // UTF-8
    std::string errors;  // UTF-8
    std::vector<int> pauses;
};

class MailerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static void Sql(const std::string& sql) { testing::ExecSql(*conn_, sql); }
    static int64_t Scalar(const std::string& sql) { return testing::Scalar(*conn_, sql, -1); }
    static std::string Text(const std::string& sql);  // UTF-8
    static void SetParam(const std::string& name, int value);
    // blob: the parameter's value lives in WARTBLOBSTRING (long texts).
    static void SetParam(const std::string& name, const std::string& utf8_value, bool blob = false);

    int AddMailing(Mailing mailing);
    int AddAddressee(const Addressee& row) { return AddAddressees({row}).front(); }
    // Many rows in one transaction; their ids in order.
    std::vector<int> AddAddressees(const std::vector<Addressee>& rows);
    int AddAttachment(const Attachment& attachment);
    int AddDocument(const std::string& name, const std::string& content, int owner, int prywatne);
    // A sending mailbox of an operator on the given server ("host:port"), its password stored
    // encoded as the service reads it; a box of that id is replaced.
    static void SetMailbox(int id, int operator_id, const std::string& email, const std::string& smtp,
                           const std::string& login, const std::string& password);

    // One run of the task with these settings; stop_when is polled from another thread while
    // the run goes on and stops the task once it holds. The pause is recorded and moves the fake
    // clock, unless real_pause asks for the module's own wait.
    RunResult Run(const std::string& parameters =
                      "INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,"
                      "LIMIT_CZAS_MIN=1440",
                  const std::function<bool()>& stop_when = {}, bool real_pause = false);

    // The peer's messages to a recipient (the first one of a message) and their meta data.
    static std::vector<std::filesystem::path> Messages(const std::string& recipient) {
        return mailtest::StoredMessages(recipient);
    }
    static std::string Parsed(const std::filesystem::path& message) { return mailtest::ParsedByPython(message); }
    static std::string Meta(const std::filesystem::path& message);

    int Row(int id, const char* column) {
        return static_cast<int>(Scalar("SELECT COALESCE(" + std::string(column) +
                                       ", -99) FROM KORESPONDENCJADZIENNIK WHERE ID = " + std::to_string(id)));
    }
    std::string RowInfo(int id) {
        return Text("SELECT WYSYLKAINFO FROM KORESPONDENCJADZIENNIK WHERE ID = " + std::to_string(id));
    }
    int Status(int mailing) {
        return static_cast<int>(Scalar("SELECT STATUS FROM KORESPONDENCJA WHERE ID = " + std::to_string(mailing)));
    }
    std::string StatusInfo(int mailing) {
        return Text("SELECT WYSYLKAINFO FROM KORESPONDENCJA WHERE ID = " + std::to_string(mailing));
    }

    static std::unique_ptr<testing::TempDatabase> file_;
    static std::unique_ptr<db::Database> conn_;
    static int next_id_;
    std::shared_ptr<testing::FakeClock> clock_;
    test::TempDir dir_{"orvix-mailer"};
    test::TempDir linked_{"orvix-mailer-linked"};
    // The settings a run starts from (Worker.ini's defaults unless a test changes them).
    TConfig settings_;
};

}  // namespace orvix::mailertest
