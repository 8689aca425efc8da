// The mailbox core and its operations through a test factory, against the POP3 peer (dovecot,
// STLS with the run's CA; mailboxes box3 and box4 belong to this suite) and a CRM test database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "ai/mailbox/AIMailbox.h"
#include "ai/mailbox/AIMbxDb.h"
#include "ai/mailbox/AIMbxPop3.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/messages/Messages.h"
#include "tests/mail_smtp/IncomingSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using mailtest::PeerEnv;

// Runs the mailbox core against a temporary database and a live POP3 peer, and judges it by what
// it returns, throws and writes to its log. The suite shares one database with two mailboxes of
// operator 12, while settings, counters and the cache directory are new for each test. The core
// gets its POP3 clients from a factory in the settings, which wraps each one so that a test can
// count calls and hold back a connection. The test that takes the process-wide core through
// GetMailboxCore releases its uses and frees the core at the end.
constexpr int kOperator = 12;
constexpr const char* kKey = "Qx7kLmPwZ";

// Counts what the core asks of the server, so that tests can see what was fetched from where.
struct Counters {
    // Atomic because a test reads them on its own thread while the core connects on another.
    std::atomic<int> connects{0}, retrs{0}, tops{0}, deles{0};
    std::atomic<bool> hold{false};  // Connect waits while it is set
};

// Forwards every call to the client it owns. The counted calls are counted before they are
// forwarded, so one that then fails is counted too.
class CountingClient : public TAIMbxPop3Client {
public:
    CountingClient(std::unique_ptr<TAIMbxPop3Client> inner, Counters& counters)
        : inner_(std::move(inner)), counters_(counters) {}
    void Connect(const TAIMbxAccount& a, int x, int y) override {
        // The count goes up before the wait, so a test that sees connects reach 1 knows this call
        // is held here. Counted after the wait, the call would stay invisible until hold was
        // cleared.
        ++counters_.connects;
        testing::WaitUntil([&] { return !counters_.hold.load(); });
        inner_->Connect(a, x, y);
    }
    void Quit() override { inner_->Quit(); }
    void Abort() override { inner_->Abort(); }
    void Stat(int& c, int64_t& s) override { inner_->Stat(c, s); }
    void Uidl(std::vector<std::pair<std::string, int>>& l) override { inner_->Uidl(l); }
    int FindNumber(const std::string& u, int h) override { return inner_->FindNumber(u, h); }
    int64_t List(int n) override { return inner_->List(n); }
    std::string Top(int n) override {
        ++counters_.tops;
        return inner_->Top(n);
    }
    std::string Retr(int n) override {
        ++counters_.retrs;
        return inner_->Retr(n);
    }
    void Dele(int n) override {
        ++counters_.deles;
        inner_->Dele(n);
    }

private:
    std::unique_ptr<TAIMbxPop3Client> inner_;
    // Belongs to the fixture and is shared by the wrappers it makes, so the fixture must outlive
    // them.
    Counters& counters_;
};

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give indexes 0 to 15: 0xC5 is 197, which gives 12 and
    // 5, hence "C5". A signed char would make the shifted index negative.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The stored form of the peer's password, made by the independent encipherer.
std::string StoredPeerPassword() {
    // The password travels as hex, so any byte in it survives as a plain ASCII argument. The
    // script gets the same kKey that SetUp gives the core; with different keys the core could not
    // get the password back.
    const std::string out = mailtest::RunForOutput(
        {"/usr/bin/python3", mailtest::SourceDir() + "/tests/credentials/stored_password_vectors.py", kKey,
         Hex(PeerEnv("ORVIX_TEST_POP3_PASSWORD"))});
    return mailtest::Lines(out).at(0);
}

// Replaces the content of a box: whatever was in new and cur is removed first, so the message
// count afterwards is exactly the number passed in. An empty list leaves the box empty.
void Deliver(const std::string& box, const std::vector<std::pair<std::string, std::string>>& messages) {
    const fs::path maildir = mailtest::BoxMaildir(box);
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir / sub)) fs::remove(entry.path());
    int n = 0;
    for (const auto& [name, text] : messages) {
        // The process id and a running number keep names apart within one call even when two
        // messages share a name: the second message "a" of process 70 becomes "70.2.a".
        const std::string file = std::to_string(::getpid()) + "." + std::to_string(++n) + "." + name;
        { std::ofstream(maildir / "tmp" / file, std::ios::binary) << text; }
        // The stream above is already closed, so the text is complete on disk. Read permission
        // comes before the rename because the server may open the file as soon as it appears in
        // new, and the rename shows it there whole or not at all.
        fs::permissions(maildir / "tmp" / file, fs::perms::others_read, fs::perm_options::add);
        fs::rename(maildir / "tmp" / file, maildir / "new" / file);
    }
}

// The subject also forms the Message-ID, "one" giving <one@test>, so messages that need different
// ids need different subjects. The header lines end in CRLF, and the empty line before the body
// ends the headers.
std::string Message(const std::string& from, const std::string& subject, const std::string& date,
                    const std::string& body = "Tresc\r\n") {
    return "From: " + from + "\r\nTo: box3@orvix.test\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + subject + "@test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

class AIMailboxCore : public ::testing::Test {
protected:
    // The rows made here are shared by every test of the suite, so a test that adds mailboxes has
    // to delete them again.
    static void SetUpTestSuite() {
        database_ = new testing::TempDatabase("aimbx");
        auto db = database_->Connect();
        const std::string stored = StoredPeerPassword();
        Exec(*db, "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (12, 'Jan', 'Kowalski')");
        Exec(*db, "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (13, 'Ewa', 'Nowak')");
        // box3: the checked mailbox; box4 needs assignment (option 256) and is where messages are deleted.
        InsertBox(*db, 101, "box3@orvix.test", "box3", stored, 1, 0);
        InsertBox(*db, 102, "box4@orvix.test", "box4", stored, 0, 256);
        Exec(*db, "INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA) VALUES (1, 'ACME', 'ACME Sp. z o.o.')");
        Exec(*db, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (1, 1, 'Anna Nowak')");
        Exec(*db, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (2, 1, 'Piotr Zieliński')");
        Exec(*db, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (3, 1, 'Piotr Drugi')");
        Exec(*db, "INSERT INTO ADRESYEMAIL (ID, EMAIL, IDADRESATA) VALUES (1, 'Anna@Klient.pl', 1)");
        // Contacts 2 and 3 of the same customer share this address, so looking it up gives two
        // contacts, while Anna's address gives one.
        Exec(*db, "INSERT INTO ADRESYEMAIL (ID, EMAIL, IDADRESATA) VALUES (2, 'wspolny@klient.pl', 2)");
        Exec(*db, "INSERT INTO ADRESYEMAIL (ID, EMAIL, IDADRESATA) VALUES (3, 'wspolny@klient.pl', 3)");
    }
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }

    // Runs one statement in a transaction of its own and commits it, because the core reads
    // through another connection and sees only committed rows.
    static void Exec(db::Database& db, const std::string& sql) {
        db::Transaction t(db);
        t.StartTransaction();
        db::Statement st(db, t, sql);
        st.ExecQuery();
        st.Close();
        t.Commit();
    }
    static std::string Scalar(const std::string& sql) {
        auto db = database_->Connect();
        db::Transaction t(*db);
        t.StartTransaction();
        db::Statement st(*db, t, sql);
        st.ExecQuery();
        std::string value = st.Eof() ? "<none>" : st.Fields(0).AsString();
        st.Close();
        t.Commit();
        return value;
    }
    // Adds a mailbox of operator 12. The texts are pasted into the SQL between apostrophes, so
    // they must not contain one.
    static void InsertBox(db::Database& db, int id, const std::string& email, const std::string& login,
                          const std::string& stored, int checked, int options) {
        Exec(db,
             "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, POP3, LOGIN, PASWD, SSL, POBIERAJ, OPCJE, USUNIETY) "
             "VALUES (" +
                 std::to_string(id) + ", 12, 0, '" + email + "', '127.0.0.1', '" + login + "', '" + stored + "', 2, " +
                 std::to_string(checked) + ", " + std::to_string(options) + ", 0)");
    }

    void SetUp() override {
        SyncQueue::Instance().SetMainThread();
        settings_.OperatorId = kOperator;
        settings_.MaxConnections = 2;
        settings_.ConnectErrorPause = 60000;
        settings_.CacheDirectory = (cache_dir_.path / "cache").string() + "/";
        settings_.LogFile = (cache_dir_.path / "core.log").string();
        settings_.PasswordKey = kKey;
        settings_.MayActOnUnassigned = true;
        settings_.MayChangeAssignment = true;
        settings_.MayDeleteFromServer = true;
        TAIMbxPop3Options options;
        // The mailbox rows name a server but no port, so the peer's port has to come from here.
        options.DefaultPort = std::stoi(PeerEnv("ORVIX_TEST_POP3_PORT"));
        options.CaFile = PeerEnv("ORVIX_TEST_POP3_CA");
        auto inner = AIMbxOrvixPop3ClientClass(options);
        // Each client the core asks for gets its own wrapper, and all of them add to the same
        // counters_. The lambda keeps this, so a core built from these settings must be gone
        // before the fixture is.
        settings_.Pop3ClientClass = [inner, this](int param) -> std::unique_ptr<TAIMbxPop3Client> {
            return std::make_unique<CountingClient>(inner(param), counters_);
        };
        settings_.DbExecutor = std::make_shared<TAIMbxFbExecutor>(
            database_->Path(), std::vector<std::string>{"user_name=SYSDBA", "password=masterkey"});
    }

    std::unique_ptr<TAIMailbox> NewCore() { return std::make_unique<TAIMailbox>(settings_); }

    static testing::TempDatabase* database_;
    test::TempDir cache_dir_{"aimbx-core"};
    Counters counters_;
    TAIMailboxSettings settings_;
};

testing::TempDatabase* AIMailboxCore::database_ = nullptr;

// Turns an EAIMailbox into its text, so that a test can compare it directly. The code is written
// only on failure and otherwise keeps its old value; other exceptions pass through.
template <typename F>
std::string FailureOf(F&& call, std::string* code = nullptr) {
    try {
        call();
    } catch (const EAIMailbox& e) {
        if (code) *code = e.Code;
        return e.Message();
    }
    return "<no failure>";
}

TEST_F(AIMailboxCore, GetMailboxCoreOnlyOnTheMainThreadAndWithAFactory) {
    // Core and factory are process-wide, so the test starts by clearing both.
    FreeMailboxCore();
    SetMailboxCoreFactory(nullptr);
    std::string code;
    EXPECT_EQ(FailureOf([] { GetMailboxCore(kOperator); }, &code),
              "Poczta AI nie jest skonfigurowana w tym programie."_w);
    EXPECT_EQ(code, "internal");
    std::string worker_text;
    // No factory is set yet, and still the worker gets the text about the thread: that check comes
    // before the one for the factory. Reading worker_text is free of races only after the join.
    std::thread worker([&] { worker_text = FailureOf([] { GetMailboxCore(kOperator); }); });
    worker.join();
    EXPECT_EQ(worker_text, "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);

    int made = 0;
    SetMailboxCoreFactory([&](int op) {
        ++made;
        TAIMailboxSettings s = settings_;
        s.OperatorId = op;
        return std::make_unique<TAIMailbox>(s);
    });
    TAIMailbox& first = GetMailboxCore(kOperator);
    EXPECT_EQ(first.OperatorId(), kOperator);
    EXPECT_EQ(&GetMailboxCore(kOperator), &first);  // kept, counted twice
    EXPECT_EQ(made, 1);
    // Two gets for operator 12 less this release leave one use, so operator 13 is refused. The
    // next release brings the uses to zero and lets 13 in, which is the second call of the
    // factory.
    ReleaseMailboxCore();
    EXPECT_EQ(FailureOf([] { GetMailboxCore(13); }),
              "Poczta AI kończy jeszcze polecenie innego operatora - spróbuj ponownie za chwilę."_w);
    ReleaseMailboxCore();
    EXPECT_EQ(GetMailboxCore(13).OperatorId(), 13);  // the unused core of the other operator is replaced
    EXPECT_EQ(made, 2);
    ReleaseMailboxCore();
    worker = std::thread([&] { worker_text = FailureOf([] { GetMailboxCore(13); }); });
    worker.join();
    EXPECT_EQ(worker_text, "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);
    // The factory refers to made and settings_, which end with this test, so it must not stay
    // registered.
    SetMailboxCoreFactory(nullptr);
    FreeMailboxCore();
}

TEST_F(AIMailboxCore, AccountsDecodedFoundAndDuplicatesBlocked) {
    auto core = NewCore();
    TAIMbxAccountList accounts;
    core->ListAccounts(accounts, false);
    ASSERT_EQ(accounts.Count(), 2);
    EXPECT_EQ(accounts[0].Email, "box3@orvix.test");
    // The row was enciphered by the Python script, so equality shows that the core deciphers a
    // form it did not produce itself.
    EXPECT_EQ(accounts[0].Password, PeerEnv("ORVIX_TEST_POP3_PASSWORD"));
    EXPECT_TRUE(accounts[0].Checked);
    EXPECT_EQ(accounts[1].Options, 256);
    // Comparing addresses shows that the result refers into the caller's list and is no copy.
    // Outer blanks and letter case do not matter.
    EXPECT_EQ(&core->FindAccount(accounts, "  BOX3@Orvix.TEST "), &accounts[0]);
    std::string code;
    EXPECT_EQ(FailureOf([&] { core->FindAccount(accounts, "obca@orvix.test"); }, &code),
              "Skrzynka \"obca@orvix.test\" nie należy do operatora albo nie ma ustawionego odbioru poczty (POP3). "
              "Dostępne skrzynki: box3@orvix.test, box4@orvix.test."_w);
    EXPECT_EQ(code, "mailbox_unknown");

    // A mailbox configured after the accounts were loaded is found by the automatic reload; a second
    // configuration of an address blocks both of its accounts.
    auto db = database_->Connect();
    const std::string stored = StoredPeerPassword();
    InsertBox(*db, 103, "nowa@orvix.test", "box3", stored, 0, 0);
    InsertBox(*db, 104, "Nowa@orvix.test", "box4", stored, 0, 0);
    // The list still holds two accounts, so the address is missing at first. The reload brings in
    // 103 and 104, which match because case is ignored, and the call throws; the caller's list
    // keeps the four accounts it now has.
    EXPECT_EQ(FailureOf([&] { core->FindAccount(accounts, "nowa@orvix.test"); }, &code),
              "Skrzynka \"nowa@orvix.test\" jest skonfigurowana 2 razy (serwery: 127.0.0.1, 127.0.0.1). Operacje na "
              "niej są zablokowane - usuń zbędną skrzynkę w konfiguracji poczty operatora."_w);
    EXPECT_EQ(code, "mailbox_duplicate");
    EXPECT_EQ(accounts.Count(), 4);
    // Left in the shared database, these rows would break tests that expect two accounts.
    Exec(*db, "DELETE FROM POCZTAKONF WHERE ID IN (103, 104)");
}

TEST_F(AIMailboxCore, SecondOperationIsRefusedWhileOneRuns) {
    auto core = NewCore();
    Deliver("box3", {{"a", Message("anna@klient.pl", "one", "Mon, 14 Dec 2026 10:00:00 +0100")}});
    // Set before the thread starts, or the first operation could connect and finish before the
    // second is tried.
    counters_.hold = true;
    TAIMbxAccountList accounts;
    std::thread first([&] { core->ListAccounts(accounts, true); });
    // Only box3 is checked, so one connection is expected. Once it is counted, the first operation
    // is surely under way, and the call below is the one to be refused.
    ASSERT_TRUE(testing::WaitUntil([&] { return counters_.connects.load() == 1; }));
    TAIMbxAccountList other;
    std::string code;
    EXPECT_EQ(FailureOf([&] { core->ListAccounts(other, false); }, &code),
              "Rdzeń poczty wykonuje już inne polecenie - spróbuj ponownie po jego zakończeniu."_w);
    EXPECT_EQ(code, "internal");
    // Must come before the join, which waits for a thread that is itself waiting in Connect for
    // hold to clear.
    counters_.hold = false;
    first.join();
    EXPECT_TRUE(accounts[0].StatsOk);  // the first operation went on untouched
    EXPECT_EQ(accounts[0].MessageCount, 1);
    EXPECT_GT(accounts[0].TotalSize, 0);
    EXPECT_FALSE(accounts[1].StatsOk);  // not checked: no statistics
    const std::string log = mailtest::ReadFile(settings_.LogFile);
    EXPECT_NE(log.find("ListAccounts: ODMOWA - trwa inne wywołanie"), std::string::npos) << log;
    EXPECT_NE(log.find("KONIEC ListAccounts (statystyki)"), std::string::npos) << log;
}

}  // namespace
}  // namespace orvix
