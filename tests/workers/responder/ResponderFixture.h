// The auto-responder on a real database, reading the POP3 peer's own mailboxes (box3, box4) and
// answering through the local SMTP peer: one database for the suite, each test's rows removed
// before the next, the module run on the test thread with a fake clock and the scheduler's
// message-id cache shared between the runs of one test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "service/module/ListaCache.h"
#include "service/module/WorkerThread.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"
#include "workers/DataModuleResponder.h"

namespace orvix::respondertest {

// One auto-reply mailbox row; texts in UTF-8.
struct Box {
    int id = 1;
    std::string login = "box3";
    std::string email = "box3@orvix.example.com";
    int ssl = 2;            // STLS on the plain port
    bool implicit = false;  // the implicit-TLS port instead
    int opcje = 0;
    std::string temat = "Re: $SUBJECT";
    std::string tresc = "Dziękujemy, $FROMNAME. Otrzymaliśmy: $SUBJECT ($DATE)\r\nAdres: $FROMADDRESS";
    TDateTime od = EncodeDateTime(2025, 1, 1, 0, 0, 0, 0);  // AUTORESPONDER_OD
    std::string fw;
    std::string pop3_password;  // empty: the peer's
    std::string pop3_server;    // "host:port"; empty: the peer's
    std::string smtp;           // "host:port"; empty: the SMTP peer
    std::string smtp_password;  // empty: the SMTP peer's
};

struct RunResult {
    int code = -1;
    std::string info;    // UTF-8
    std::string errors;  // UTF-8
};

// A message as a mail client writes it; `from` and `subject` go into the header as given.
std::string Message(const std::string& from, const std::string& subject,
                    const std::string& date = "Sat, 01 Mar 2025 10:00:00 +0100", const std::string& extra = "");

class ResponderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static void Sql(const std::string& sql) { testing::ExecSql(*conn_, sql); }
    static int64_t Scalar(const std::string& sql) { return testing::Scalar(*conn_, sql, -1); }
    // The rows of a query, columns joined with "|", rows with "\n" (UTF-8).
    static std::string Rows(const std::string& sql);
    static void SetParam(const std::string& name, const std::string& utf8_value);
    static void SetParam(const std::string& name, int value);
    static void AddBox(const Box& box);

    // Empties the peer's mailbox and delivers the messages in this order (message 1 first).
    static void Deliver(const std::string& login, const std::vector<std::string>& messages);
    // The UIDLs of the mailbox in the server's order.
    static std::vector<std::string> Uidls(const std::string& login);

    // One run of the task; `limit` is the task's OPCJE (the daily replies per sender). With
    // `stopped` the task is asked to stop before its work begins.
    RunResult Run(int limit = 0, bool stopped = false);
    TConfig RunConfig() const;

    // A connected module of a run that has not started its work, for its single operations.
    void WithModule(const std::function<void(TdmResponder&)>& use);
    void WithWorker(int limit, const std::function<void(TdmResponder&, thWokerBase&)>& use);

    static std::unique_ptr<testing::TempDatabase> file_;
    static std::unique_ptr<db::Database> conn_;
    static int next_id_;
    std::shared_ptr<testing::FakeClock> clock_;
    std::shared_ptr<TListaCache> cache_;
    test::TempDir dir_{"orvix-responder"};
};

}  // namespace orvix::respondertest
