// The mailbox core and its operations through a test factory, against the POP3 peer (dovecot,
// STLS with the run's CA; mailboxes box5 and box6 belong to this suite) and a CRM test database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "ai/mailbox/AIMailbox.h"
#include "ai/mailbox/AIMailboxTools.h"
#include "ai/mailbox/AIMbxDb.h"
#include "ai/mailbox/AIMbxPop3.h"
#include "ai/tools/AIToolsMailbox.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/messages/Messages.h"
#include "tests/mail/IncomingSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/StoredPasswords.h"
#include "tests/support/WaitUntil.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using mailtest::PeerEnv;

// The operator whose mailboxes the suite works with. The SQL texts spell the same 12 out (the
// OPERATOR row, IDOBIEKTU in InsertBox), so a change here alone would leave the core with an
// operator who owns no mailbox.
constexpr int kOperator = 12;
// Used on both sides: StoredPeerPassword enciphers with it and SetUp hands it to the core as
// PasswordKey. If the two differed, the decoded password would not match the peer's and every
// login would fail.
constexpr const char* kKey = "Qx7kLmPwZ";

// Counts what the core asks of the server, so that tests can see what was fetched from where.
struct Counters {
    // Atomic because operations may run on another thread while the test polls the values. They
    // are counted across all cores one test makes, so a test that cares about one step compares a
    // difference.
    std::atomic<int> connects{0}, retrs{0}, tops{0}, deles{0};
    std::atomic<bool> hold{false};  // Connect waits while it is set
};

// A decorator over the real POP3 client: each call is passed on unchanged, and connects, TOP, RETR
// and DELE are counted on the way. It holds the counters by reference, so a core using it must be
// gone before the fixture that owns them.
class CountingClient : public TAIMbxPop3Client {
public:
    CountingClient(std::unique_ptr<TAIMbxPop3Client> inner, Counters& counters)
        : inner_(std::move(inner)), counters_(counters) {}
    void Connect(const TAIMbxAccount& a, int x, int y) override {
        // Counted before the wait and before the real connection. Tests take connects == 1 as the
        // sign that an operation is now parked inside Connect, and refused connections are counted
        // as well.
        ++counters_.connects;
        // Parks the operation for as long as a test keeps hold set. The result of the wait is not
        // looked at, so the connection goes ahead even if the wait gives up.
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
    Counters& counters_;
};

// Returns the nine permission bits, or -1 when the file cannot be examined, so that a missing file
// can never pass for one with mode 0600.
int Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
}

// The stored form of the peer's password, made by the independent encipherer.
std::string StoredPeerPassword() {
    // Enciphered once per process and kept, since the key and the peer's password stay the same
    // throughout the run.
    static const std::string stored = test::StoredPassword(kKey, PeerEnv("ORVIX_TEST_POP3_PASSWORD"));
    return stored;
}

// Replaces the whole content of a mailbox with the given messages, written straight into its
// maildir without SMTP. Each pair is a file name suffix and the complete message text.
void Deliver(const std::string& box, const std::vector<std::pair<std::string, std::string>>& messages) {
    const fs::path maildir = mailtest::BoxMaildir(box);
    // A message the server has already seen moves from new to cur, so both are emptied; otherwise
    // messages of an earlier run would show up in the listings.
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir / sub)) fs::remove(entry.path());
    int n = 0;
    for (const auto& [name, text] : messages) {
        // The counter keeps names apart within one call and the process id keeps them apart
        // between runs: the second message of process 4711 called druga becomes 4711.2.druga.
        const std::string file = std::to_string(::getpid()) + "." + std::to_string(++n) + "." + name;
        { std::ofstream(maildir / "tmp" / file, std::ios::binary) << text; }
        // The server may run under another account and must be able to read the file. The
        // permission is added while the file is still in tmp, so it is in place once the message
        // becomes visible.
        fs::permissions(maildir / "tmp" / file, fs::perms::others_read, fs::perm_options::add);
        // The stream above is closed by its own block first, so the data is written out by now.
        // The rename then makes the message appear in new in one step, and the server cannot pick
        // up a half-written file.
        fs::rename(maildir / "tmp" / file, maildir / "new" / file);
    }
}

// Builds a minimal plain-text message with CRLF line ends. The Message-ID is derived from the
// subject, so subject jeden gives jeden@test, which the backup callback and the history checks
// rely on. The To header names box5 even when the message is delivered to box6.
std::string Message(const std::string& from, const std::string& subject, const std::string& date,
                    const std::string& body = "Tresc\r\n") {
    return "From: " + from + "\r\nTo: box5@orvix.test\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + subject + "@test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

// One database serves the whole suite, while settings, counters and the cache directory are new
// for each test. A test that adds mailboxes or history rows therefore has to delete them again, as
// other tests expect exactly two accounts.
class AIMailboxCore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A raw pointer because the suite's set-up and tear-down are static functions: the
        // database lives from here until TearDownTestSuite, longer than any single fixture object.
        database_ = new testing::TempDatabase("aimbx");
        auto db = database_->Connect();
        const std::string stored = StoredPeerPassword();
        Exec(*db, "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (12, 'Jan', 'Kowalski')");
        Exec(*db, "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (13, 'Ewa', 'Nowak')");
        // box5: the checked mailbox, in plain POP3 (its test makes a dozen sessions); box6 needs
        // assignment (option 256), speaks STLS with the run's CA and is where messages are deleted.
        InsertBox(*db, 101, "box5@orvix.test", "box5", stored, 1, 0, 0);
        InsertBox(*db, 102, "box6@orvix.test", "box6", stored, 0, 256, 2);
        // The customer and its three contacts are what senders get matched with. ADRESYEMAIL links
        // an address to a contact through IDADRESATA, and the contact leads to the customer's
        // name.
        Exec(*db, "INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA) VALUES (1, 'ACME', 'ACME Sp. z o.o.')");
        Exec(*db, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (1, 1, 'Anna Nowak')");
        Exec(*db, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (2, 1, 'Piotr Zieliński')");
        Exec(*db, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (3, 1, 'Piotr Drugi')");
        // Stored in mixed case while the test message comes from the lower-case form, so a match
        // shows that letter case is ignored.
        Exec(*db, "INSERT INTO ADRESYEMAIL (ID, EMAIL, IDADRESATA) VALUES (1, 'Anna@Klient.pl', 1)");
        // The same address is given to contacts 2 and 3 on purpose: a message from it cannot be
        // tied to one person and must come out as SenderMatch 2 with two candidates.
        Exec(*db, "INSERT INTO ADRESYEMAIL (ID, EMAIL, IDADRESATA) VALUES (2, 'wspolny@klient.pl', 2)");
        Exec(*db, "INSERT INTO ADRESYEMAIL (ID, EMAIL, IDADRESATA) VALUES (3, 'wspolny@klient.pl', 3)");
    }
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }

    // Runs one statement in a transaction of its own and commits it at once. The core reads
    // through separate connections, which would not see rows that are not committed yet.
    static void Exec(db::Database& db, const std::string& sql) {
        db::Transaction t(db);
        t.StartTransaction();
        db::Statement st(db, t, sql);
        st.ExecQuery();
        st.Close();
        t.Commit();
    }
    // Opens a new connection for each query and so sees what the core has committed up to now. The
    // columns of the row come back joined with a vertical bar, as in 12|5|note.
    static std::string Scalar(const std::string& sql) { return testing::RowText(*database_->Connect(), sql); }
    // Adds a POP3 mailbox owned by operator 12 on the local host. The host is given without a
    // port, which leaves the port to DefaultPort from SetUp. The values are pasted into the SQL
    // text, so they must not contain an apostrophe.
    static void InsertBox(db::Database& db, int id, const std::string& email, const std::string& login,
                          const std::string& stored, int checked, int options, int ssl = 0) {
        Exec(db,
             "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, POP3, LOGIN, PASWD, SSL, POBIERAJ, OPCJE, "
             "USUNIETY) "
             "VALUES (" +
                 std::to_string(id) + ", 12, 0, '" + email + "', '127.0.0.1', '" + login + "', '" + stored + "', " +
                 std::to_string(ssl) + ", " + std::to_string(checked) + ", " + std::to_string(options) + ", 0)");
    }

    void SetUp() override {
        // Makes the test's own thread the main one. GetMailboxCore refuses any other thread, and
        // the delete tool's confirmation text depends on that.
        SyncQueue::Instance().SetMainThread();
        settings_.OperatorId = kOperator;
        // The settings below are defaults with every right granted. A test that needs something
        // else changes the fields first and calls NewCore afterwards.
        settings_.MaxConnections = 2;
        // Long enough that the second listing in the connect failure test still falls within the
        // pause that the first one started.
        settings_.ConnectErrorPause = 60000;
        settings_.CacheDirectory = (cache_dir_.path / "cache").string() + "/";
        settings_.LogFile = (cache_dir_.path / "core.log").string();
        // Lets the log survive the test, whose temporary directory is removed. Tests that read the
        // log go through settings_.LogFile and so follow it to the other place.
        if (const char* keep = std::getenv("AIMBX_KEEP_LOG")) settings_.LogFile = keep;
        settings_.PasswordKey = kKey;
        settings_.MayActOnUnassigned = true;
        settings_.MayChangeAssignment = true;
        settings_.MayDeleteFromServer = true;
        TAIMbxPop3Options options;
        options.DefaultPort = std::stoi(PeerEnv("ORVIX_TEST_POP3_PORT"));
        options.CaFile = PeerEnv("ORVIX_TEST_POP3_CA");
        // The real client factory, with the peer's port and CA already bound. The lambda below
        // keeps a copy of it and wraps each client it makes in a CountingClient, so no connection
        // of the core escapes the counters.
        auto inner = AIMbxOrvixPop3ClientClass(options);
        settings_.Pop3ClientClass = [inner, this](int param) -> std::unique_ptr<TAIMbxPop3Client> {
            return std::make_unique<CountingClient>(inner(param), counters_);
        };
        // The executor gets the path of the database and not the test's connection, so the core
        // works in sessions of its own, as it would in the program.
        settings_.DbExecutor = std::make_shared<TAIMbxFbExecutor>(
            database_->Path(), std::vector<std::string>{"user_name=SYSDBA", "password=masterkey"});
    }

    // Each core starts with empty memory but shares the cache directory, the database and the
    // counters with the others of the same test. What a second core knows must therefore come from
    // files, the database or the server.
    std::unique_ptr<TAIMailbox> NewCore() { return std::make_unique<TAIMailbox>(settings_); }

    static testing::TempDatabase* database_;
    // A directory for each test, so cached headers and read states cannot leak from one test into
    // another.
    test::TempDir cache_dir_{"aimbx-core"};
    Counters counters_;
    TAIMailboxSettings settings_;
};

testing::TempDatabase* AIMailboxCore::database_ = nullptr;

// Runs the call and returns the text of its EAIMailbox failure, or a marker text when nothing was
// thrown. The code is written only on a failure, so after a successful call it still holds the
// earlier value. Other exceptions pass through.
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

// Walks the shared core through its life: no factory, the wrong thread, first use, counted reuse,
// a change of operator and the final release. It needs neither a database nor a server, as no
// operation is started.
TEST(AIMailboxCoreFactory, OnlyOnTheMainThreadAndWithAFactory) {
    SyncQueue::Instance().SetMainThread();
    TAIMailboxSettings settings_;
    // The shared core and its factory are global to the process. Both are cleared first, so that
    // nothing left by another test answers in place of the missing factory.
    FreeMailboxCore();
    SetMailboxCoreFactory(nullptr);
    std::string code;
    EXPECT_EQ(FailureOf([] { GetMailboxCore(kOperator); }, &code),
              "Poczta AI nie jest skonfigurowana w tym programie."_w);
    EXPECT_EQ(code, "internal");
    std::string worker_text;
    // There is still no factory at this point, yet the answer is about the thread: that check
    // comes before the one for the factory.
    std::thread worker([&] { worker_text = FailureOf([] { GetMailboxCore(kOperator); }); });
    worker.join();
    EXPECT_EQ(worker_text, "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);

    int made = 0;
    // The factory holds made and settings_ by reference, so it must be taken out again before the
    // test ends. It receives the operator's number from the GetMailboxCore call.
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
    // Two calls of GetMailboxCore were counted, so after this release one use remains and the core
    // still belongs to operator 12. A request for operator 13 is refused until the second release
    // below brings the count to zero.
    ReleaseMailboxCore();
    EXPECT_EQ(FailureOf([] { GetMailboxCore(13); }),
              "Poczta AI kończy jeszcze polecenie innego operatora - spróbuj ponownie za chwilę."_w);
    ReleaseMailboxCore();
    EXPECT_EQ(GetMailboxCore(13).OperatorId(), 13);  // the unused core of the other operator is replaced
    EXPECT_EQ(made, 2);
    ReleaseMailboxCore();
    // By now a core for operator 13 exists and is not in use, yet the worker is refused all the
    // same: the thread matters even when nothing would have to be created.
    worker = std::thread([&] { worker_text = FailureOf([] { GetMailboxCore(13); }); });
    worker.join();
    EXPECT_EQ(worker_text, "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);
    SetMailboxCoreFactory(nullptr);
    FreeMailboxCore();
}

// Covers how accounts are loaded and looked up. The false passed to ListAccounts leaves the
// statistics out, so the accounts come from the database alone.
TEST_F(AIMailboxCore, AccountsDecodedFoundAndDuplicatesBlocked) {
    auto core = NewCore();
    TAIMbxAccountList accounts;
    core->ListAccounts(accounts, false);
    ASSERT_EQ(accounts.Count(), 2);
    EXPECT_EQ(accounts[0].Email, "box5@orvix.test");
    EXPECT_EQ(accounts[0].Password, PeerEnv("ORVIX_TEST_POP3_PASSWORD"));
    EXPECT_TRUE(accounts[0].Checked);
    EXPECT_EQ(accounts[1].Options, 256);
    // Spaces around the address and its letter case do not matter. Comparing pointers shows that
    // the result is the element of the caller's own list and not a copy.
    EXPECT_EQ(&core->FindAccount(accounts, "  BOX5@Orvix.TEST "), &accounts[0]);
    std::string code;
    EXPECT_EQ(FailureOf([&] { core->FindAccount(accounts, "obca@orvix.test"); }, &code),
              "Skrzynka \"obca@orvix.test\" nie należy do operatora albo nie ma ustawionego odbioru poczty (POP3). "
              "Dostępne skrzynki: box5@orvix.test, box6@orvix.test."_w);
    EXPECT_EQ(code, "mailbox_unknown");

    // A mailbox configured after the accounts were loaded is found by the automatic reload; a second
    // configuration of an address blocks both of its accounts.
    auto db = database_->Connect();
    const std::string stored = StoredPeerPassword();
    // The two rows differ in login and in the case of one letter. They still count as the same
    // mailbox, because addresses are compared without regard to case.
    InsertBox(*db, 103, "nowa@orvix.test", "box5", stored, 0, 0);
    InsertBox(*db, 104, "Nowa@orvix.test", "box6", stored, 0, 0);
    EXPECT_EQ(FailureOf([&] { core->FindAccount(accounts, "nowa@orvix.test"); }, &code),
              "Skrzynka \"nowa@orvix.test\" jest skonfigurowana 2 razy (serwery: 127.0.0.1, 127.0.0.1). Operacje na "
              "niej są zablokowane - usuń zbędną skrzynkę w konfiguracji poczty operatora."_w);
    EXPECT_EQ(code, "mailbox_duplicate");
    // The failed search reloaded the caller's list in place: the two accounts from before plus the
    // two new rows.
    EXPECT_EQ(accounts.Count(), 4);
    // The database is shared by the suite, and other tests count on finding two accounts.
    Exec(*db, "DELETE FROM POCZTAKONF WHERE ID IN (103, 104)");
}

TEST_F(AIMailboxCore, SecondOperationIsRefusedWhileOneRuns) {
    auto core = NewCore();
    // Set before the thread starts, so that its operation is certain to stop at the first
    // connection.
    counters_.hold = true;
    TAIMbxAccountList accounts;
    std::thread first([&] { core->ListAccounts(accounts, true); });
    // From here on the first operation is known to be under way, parked in Connect. Without this
    // wait the second call could come first and succeed.
    ASSERT_TRUE(testing::WaitUntil([&] { return counters_.connects.load() == 1; }));
    TAIMbxAccountList other;
    std::string code;
    // The second call does not queue up, it fails at once. It asks for no statistics and would not
    // even connect, so the refusal comes from the core being busy and not from the server.
    EXPECT_EQ(FailureOf([&] { core->ListAccounts(other, false); }, &code),
              "Rdzeń poczty wykonuje już inne polecenie - spróbuj ponownie po jego zakończeniu."_w);
    EXPECT_EQ(code, "internal");
    // Released before the join, as the thread cannot finish while its Connect is waiting. The
    // account list is read only after the join, because the thread writes to it.
    counters_.hold = false;
    first.join();
    EXPECT_TRUE(accounts[0].StatsOk);   // the first operation went on untouched
    EXPECT_FALSE(accounts[1].StatsOk);  // not checked: no statistics
    const std::string log = mailtest::ReadFile(settings_.LogFile);
    EXPECT_NE(log.find("ListAccounts: ODMOWA - trwa inne wywołanie"), std::string::npos) << log;
    EXPECT_NE(log.find("KONIEC ListAccounts (statystyki)"), std::string::npos) << log;
}

// The pointer leads into the list given and is valid only while that list stays unchanged. Returns
// null when no message has the subject.
const TAIMbxMessage* BySubject(const TAIMbxMessageList& list, const std::string& subject) {
    for (const auto& m : list.Items)
        if (m.Subject == subject) return &m;
    return nullptr;
}

// Keeps the order of the list, so one comparison checks both which messages were found and how
// they are sorted.
std::vector<std::string> Subjects(const TAIMbxMessageList& list) {
    std::vector<std::string> out;
    for (const auto& m : list.Items) out.push_back(m.Subject);
    return out;
}

// box5 belongs to this test alone: listings, the read state, reading and saving attachments.
TEST_F(AIMailboxCore, ListReadAndSaveAgainstThePeer) {
    test::TempDir fixtures("aimbx-eml");
    mailtest::MakeIncomingFixtures(fixtures.path);
    // The order of delivery differs from the order of the dates: druga has the latest date, but
    // the mixed message is delivered last. The later checks use this to tell sorting by date from
    // the order on the server.
    Deliver("box5", {{"stara", Message("Obcy <obcy@inna.pl>", "stara", "Fri, 11 Dec 2026 09:00:00 +0100")},
                     {"pierwsza", Message("Anna <anna@klient.pl>", "pierwsza", "Mon, 14 Dec 2026 10:00:00 +0100")},
                     {"druga", Message("wspolny@klient.pl", "druga", "Tue, 15 Dec 2026 12:00:00 +0100")},
                     {"mixed", mailtest::ReadFile(fixtures.path / "mixed.eml")}});
    auto core = NewCore();
    TAIMbxMessageList all;
    // In this call 2 means read and unread alike, while 0 further down means unread only. The last
    // three arguments are the switch for messages assigned to the operator, the oldest date and
    // the greatest number of messages; zero sets no limit.
    core->ListMessages({}, 2, u"", all, false, 0, 0);
    EXPECT_TRUE(all.Errors.empty());
    EXPECT_EQ(Subjects(all), (std::vector<std::string>{"druga", "Faktury za grudzień", "pierwsza", "stara"}));
    const TAIMbxMessage* first = BySubject(all, "pierwsza");
    const TAIMbxMessage* second = BySubject(all, "druga");
    const TAIMbxMessage* old = BySubject(all, "stara");
    const TAIMbxMessage* mixed = BySubject(all, "Faktury za grudzień");
    // The pointers lead into all, so the later listings go into a different list, some, and leave
    // these usable to the end of the test.
    ASSERT_TRUE(first && second && old && mixed);
    EXPECT_EQ(first->Mailbox, "box5@orvix.test");
    EXPECT_EQ(first->AccountId, 101);
    EXPECT_EQ(first->SenderMatch, 1);
    EXPECT_EQ(first->ContactName, "Anna Nowak");
    EXPECT_EQ(first->CustomerName, "ACME Sp. z o.o.");
    EXPECT_EQ(first->AddressId, 1);
    EXPECT_EQ(second->SenderMatch, 2);  // two contacts share the address
    EXPECT_EQ(second->Candidates.size(), 2u);
    EXPECT_EQ(old->SenderMatch, 0);
    EXPECT_EQ(old->FromName, "Obcy");
    EXPECT_EQ(old->To, "box5@orvix.test");
    EXPECT_TRUE(mixed->HasAttachments);
    EXPECT_FALSE(first->HasAttachments);
    EXPECT_GT(first->Size, 0);
    EXPECT_FALSE(first->Read);
    for (const auto& m : all.Items) {
        SCOPED_TRACE(m.Subject);
        // Cached headers reveal senders and subjects, so only the owner of the files may read
        // them.
        EXPECT_EQ(Mode(core->Cache().HeaderFileName(m.Mailbox, m.Uidl)), 0600);
    }
    EXPECT_EQ(Mode(core->Cache().SizeFileName("box5@orvix.test")), 0600);

    std::vector<std::string> lines;
    // Answers from the cached headers, one line for each UIDL asked for and in the same order. An
    // unknown UIDL gets a placeholder line and is neither skipped nor treated as a failure.
    core->DescribeCached("box5@orvix.test", {first->Uidl, "unknown"}, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], AIMbxFormatDate(first->Date) + " | Anna <anna@klient.pl> | pierwsza");
    EXPECT_EQ(lines[1], "(nagłówek nieznany - wiadomości nie było na ostatniej liście)"_w);

    // The delete tool's confirmation lists the same descriptions, from a core of its own.
    SetMailboxCoreFactory([this](int) { return NewCore(); });
    // The tool takes its core from GetMailboxCore, and so from the factory set above. That core
    // has listed nothing itself; it finds the descriptions in the cache directory it shares with
    // the first one.
    TAIToolMailboxDeleteMessage tool;
    tool.SetCallContext(kOperator, 1, false, true, cache_dir_.path.string());
    // The tool answers in Windows-1250, so the Polish literals are converted. The date, sender and
    // subject joined to them are plain ASCII, the same in both encodings.
    const std::string expected = Utf8ToWin1250(
                                     "**Usunięcie z serwera - nie da się cofnąć, bez kosza.**\r\n\r\n"
                                     "**Bez kopii** - wiadomości nie da się odzyskać.\r\n\r\n"
                                     "Skrzynka: box5@orvix.test, wiadomości: **2**\r\n\r\n- ") +
                                 AIMbxFormatDate(first->Date) + " | Anna <anna@klient.pl> | pierwsza\r\n" +
                                 Utf8ToWin1250("- (nagłówek nieznany - wiadomości nie było na ostatniej liście)\r\n");
    // The spaces around the mailbox are trimmed and the blank UIDL is dropped, so three entries
    // give a count of two. The unknown one is still counted and listed.
    EXPECT_EQ(tool.GetConfirmationText(R"({"mailbox":" box5@orvix.test ","uidls":[")" + first->Uidl +
                                       R"(","  ","unknown"],"backup":false})"),
              expected);
    // Without a backup field in the arguments the text promises a copy, so keeping a backup is the
    // default and giving it up has to be asked for.
    EXPECT_NE(tool.GetConfirmationText(R"({"mailbox":"box5@orvix.test","uidls":["x"]})")
                  .find("Kopia każdej wiadomości (.eml) zostanie w katalogu tymczasowym Orvixa przez 7 dni."_w),
              std::string::npos);
    // At most 60 lines, then how many more.
    std::string many = R"({"mailbox":"box5@orvix.test","uidls":[)";
    // Builds the UIDLs u0 to u60, which is 61 messages and just one more than the text lists.
    for (int i = 0; i < 61; ++i) many += (i ? ",\"u" : "\"u") + std::to_string(i) + "\"";
    const std::string confirmation = tool.GetConfirmationText(many + "]}");
    EXPECT_NE(confirmation.find(Utf8ToWin1250("wiadomości: **61**")), std::string::npos) << confirmation;
    size_t line_count = 0;
    // Counts the list items by their CRLF and dash. The first item counts too, because the blank
    // line before it ends in CRLF.
    for (size_t at = confirmation.find("\r\n- "); at != std::string::npos; at = confirmation.find("\r\n- ", at + 1))
        ++line_count;
    EXPECT_EQ(line_count, 61u);  // 60 descriptions and the remainder
    EXPECT_TRUE(confirmation.ends_with(Utf8ToWin1250("liście)\r\n- *... i jeszcze 1*\r\n"))) << confirmation;
    // Off the main thread there is no core and so no text.
    std::string worker_text = "<not run>";
    std::thread worker(
        [&] { worker_text = tool.GetConfirmationText(R"({"mailbox":"box5@orvix.test","uidls":["x"]})"); });
    worker.join();
    EXPECT_EQ(worker_text, "");
    // The factory captures the fixture, and the core it made counts through the fixture's
    // counters. Both have to go before the fixture does.
    SetMailboxCoreFactory(nullptr);
    FreeMailboxCore();

    TAIMbxMessageList some;
    // The limit of one is applied in the order of the server and not by date: the mixed message
    // was delivered last and wins over druga, whose Date header is later.
    core->ListMessages({"BOX5@orvix.test"}, 0, u"", some, false, 0, 1);
    EXPECT_EQ(Subjects(some), (std::vector<std::string>{"Faktury za grudzień"}));  // the newest on the server
    // The text is found in the senders' addresses of two messages. The other two come from
    // different domains and drop out.
    core->ListMessages({}, 0, u"KLIENT", some, false, 0, 0);  // folded: letter case and Polish letters
    EXPECT_EQ(Subjects(some), (std::vector<std::string>{"druga", "pierwsza"}));
    // The limit is the start of 14 December. The message pierwsza, sent at 10:00 that day, stays,
    // and stara from 11 December is left out.
    core->ListMessages({}, 2, u"", some, false, EncodeDate(2026, 12, 14), 0);  // stops at the older one
    EXPECT_EQ(Subjects(some), (std::vector<std::string>{"druga", "Faktury za grudzień", "pierwsza"}));
    core->ListMessages({}, 2, u"", some, true, 0, 0);  // nothing is assigned to the operator
    EXPECT_TRUE(some.Items.empty());
    std::string code;
    // Only the beginning of the text is compared, through rfind at position 0; what follows is the
    // list of mailboxes, which the accounts test checks in full.
    EXPECT_EQ(FailureOf([&] { core->ListMessages({"obca@orvix.test"}, 0, u"", some, false, 0, 0); }, &code)
                  .rfind("Skrzynka \"obca@orvix.test\" nie należy do operatora"_w, 0),
              0u);
    EXPECT_EQ(code, "mailbox_unknown");

    // The history knows the old message as read: a new core asks the database once, and the status
    // file answers afterwards even without the history row.
    auto db = database_->Connect();
    Exec(*db, "INSERT INTO POCZTAHEAD (ID, UIDL, STATUS, IDKORESPONDENCJI, EMAIL) VALUES (GEN_ID(POCZTAHEAD_ID, 1), '" +
                  old->Uidl + "', 1, 77, 'box5@orvix.test')");
    const std::string old_uidl = old->Uidl;
    auto second_core = NewCore();
    second_core->ListMessages({}, 2, u"", some, false, 0, 0);
    const TAIMbxMessage* read_one = BySubject(some, "stara");
    ASSERT_NE(read_one, nullptr);
    EXPECT_TRUE(read_one->Read);
    EXPECT_EQ(read_one->CorrespondenceId, 77);
    // With the history gone, the third core can learn that stara was read only from the status
    // file the second core left in the shared cache directory. Its absence from the unread listing
    // below is the proof.
    Exec(*db, "DELETE FROM POCZTAHEAD");
    auto third_core = NewCore();
    third_core->ListMessages({}, 0, u"", some, false, 0, 0);
    EXPECT_EQ(Subjects(some), (std::vector<std::string>{"druga", "Faktury za grudzień", "pierwsza"}));
    EXPECT_NE(mailtest::ReadFile(third_core->Cache().StatusFileName("box5@orvix.test"))
                  .find(AIMbxUidlKey(old_uidl) + "=1\r\n"),
              std::string::npos);

    // Through the tools' entry points: the status in capitals, the listing's JSON, a read of the
    // header listing alone.
    auto args = TlkJSON::ParseJsonUtf8(R"({"status":"Read","mailbox":["box5@orvix.test"]})");
    // Runs the listing the way a tool call does, from JSON to JSON. Only the message stara is
    // read, so it alone is expected, and its sender none corresponds to SenderMatch 0.
    TAIMbxToolAnswer answer = MailboxListMessages(*third_core, static_cast<TlkJSONobject&>(*args));
    ASSERT_FALSE(answer.Error) << answer.Text;
    auto listed = TlkJSON::ParseJsonUtf8(answer.Text);
    auto& listed_messages = static_cast<TlkJSONlist&>(*static_cast<TlkJSONobject&>(*listed).GetList("messages"));
    ASSERT_EQ(listed_messages.Count(), 1);
    auto& only = static_cast<TlkJSONobject&>(*listed_messages.GetObject(0));
    EXPECT_EQ(only.GetString("subject"), "stara");
    EXPECT_EQ(only.GetString("sender"), "none");
    EXPECT_TRUE(only.GetBoolean("read"));
    // Only the day is compared, which keeps the check apart from how the tool writes the time.
    EXPECT_EQ(only.GetString("date").substr(0, 10), "2026-12-11");
    // Asks for the headers part only. The text and attachments fields must then be missing from
    // the answer altogether, not merely empty.
    args = TlkJSON::ParseJsonUtf8(R"({"mailbox":"box5@orvix.test","uidl":")" + old_uidl + R"(","parts":["headers"]})");
    answer = MailboxReadMessage(*third_core, static_cast<TlkJSONobject&>(*args));
    ASSERT_FALSE(answer.Error) << answer.Text;
    EXPECT_NE(answer.Text.find("\"headers\":\"Od: Obcy <obcy@inna.pl>"), std::string::npos) << answer.Text;
    EXPECT_NE(answer.Text.find("message-id: <stara@test>"), std::string::npos) << answer.Text;
    EXPECT_EQ(answer.Text.find("\"text\""), std::string::npos);
    EXPECT_EQ(answer.Text.find("\"attachments\""), std::string::npos);

    // Reading: the whole message once from the server, then from memory.
    const int retrs_before = counters_.retrs;
    TAIMbxBody body;
    // The last argument is a set of bits choosing the parts; 2 is the text. The 0 before it sets
    // no limit on the length of the text.
    third_core->ReadMessage("box5@orvix.test", mixed->Uidl, body, 0, 1 | 2 | 8);
    third_core->ReadMessage("box5@orvix.test", mixed->Uidl, body, 0, 1 | 2 | 8);
    EXPECT_EQ(counters_.retrs - retrs_before, 1);
    EXPECT_EQ(body.Text, "Treść w UTF-8: żółw\r\n");
    EXPECT_NE(body.Headers.find("Temat: Faktury za grudzień\r\n"), std::string::npos) << body.Headers;
    EXPECT_NE(body.Headers.find("\r\nmessage-id: <mixed@nadawca.example.com>\r\n"), std::string::npos);
    EXPECT_FALSE(body.Truncated);
    std::string pdf_part;
    std::vector<std::string> names;
    for (const auto& a : body.Attachments) {
        names.push_back(a.FileName);
        if (a.FileName == "faktura.pdf") pdf_part = a.PartId;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "faktura (2).pdf"), names.end());
    ASSERT_FALSE(pdf_part.empty());
    // The limit of 5 counts characters: the expected word has five letters but takes seven bytes
    // in UTF-8. The same body object is used again, and the empty attachment list shows that the
    // earlier content is cleared.
    third_core->ReadMessage("box5@orvix.test", mixed->Uidl, body, 5, 2);
    EXPECT_TRUE(body.Truncated);
    EXPECT_EQ(body.Text, "Treść");
    EXPECT_TRUE(body.Attachments.empty());

    // Saving the same attachment twice, into a folder named without a trailing separator.
    test::TempDir work("aimbx-work");
    // An existing file is never overwritten: the second save of the same part finds faktura.pdf
    // taken and writes faktura (2).pdf. The returned path is thus the only reliable way to learn
    // the name.
    const std::string path1 = third_core->SaveAttachment("box5@orvix.test", mixed->Uidl, work.path.string(), pdf_part);
    const std::string path2 = third_core->SaveAttachment("box5@orvix.test", mixed->Uidl, work.path.string(), pdf_part);
    EXPECT_EQ(path1, (work.path / "faktura.pdf").string());
    EXPECT_EQ(path2, (work.path / "faktura (2).pdf").string());
    EXPECT_EQ(mailtest::ReadFile(path2), "%PDF-1.4 first invoice\n");
    EXPECT_EQ(
        FailureOf([&] { third_core->SaveAttachment("box5@orvix.test", mixed->Uidl, work.path.string(), "1"); }, &code),
        "Wiadomość nie ma części \"1\" - podaj partId z listy załączników."_w);  // "1" is the multipart root
    EXPECT_EQ(code, "message_not_found");
    EXPECT_EQ(FailureOf([&] { third_core->ReadMessage("box5@orvix.test", "no-such-uidl", body, 0, 2); }, &code),
              "Wiadomości nie ma już na serwerze (skrzynka box5@orvix.test) - mogła zostać usunięta albo pobrana przez "
              "inny program."_w);
    EXPECT_EQ(code, "message_not_found");
}

// box6 belongs to this test alone: a mailbox whose messages must be assigned before anybody acts.
TEST_F(AIMailboxCore, UpdateAndDeleteInAMailboxThatNeedsAssignment) {
    Deliver("box6", {{"jeden", Message("Anna Nowak <anna@klient.pl>", "jeden", "Mon, 14 Dec 2026 10:00:00 +0100")},
                     {"dwa", Message("obcy@inna.pl", "dwa", "Mon, 14 Dec 2026 11:00:00 +0100")}});
    // Takes away the right to act on unassigned messages. Together with option 256 of box6 this
    // makes assignment a condition for marking and deleting.
    settings_.MayActOnUnassigned = false;
    int notices = 0;
    // Called when a message is assigned to somebody other than the operator. It gets the sender
    // split into name and address, fills in the subject and body of the notice and returns true to
    // have it sent. It refers to locals of the test, so the cores must not outlive them.
    settings_.AssignNotifyCallback = [&](int assignee, const std::string& mailbox, const std::string& subject,
                                         TDateTime, const std::string& sender_name, const std::string& sender_address,
                                         std::string& notice_subject, std::string& notice_body) {
        ++notices;
        EXPECT_EQ(assignee, 13);
        EXPECT_EQ(mailbox, "box6@orvix.test");
        EXPECT_EQ(subject, "jeden");
        EXPECT_EQ(sender_name, "Anna Nowak");
        EXPECT_EQ(sender_address, "anna@klient.pl");
        notice_subject = "Przypisano wiadomość";
        notice_body = "jeden";
        return true;
    };
    std::vector<std::string> backups;
    const std::string backup_dir = (cache_dir_.path / "backup").string();
    fs::create_directories(backup_dir);
    settings_.BackupNameCallback = [&](const std::string& message_id, const std::string& uidl, TDateTime,
                                       const std::string& login, std::string& path) {
        EXPECT_EQ(login, "box6");
        // The callback decides where a copy goes. For the message dwa it gives an empty path on
        // purpose, which the core must treat as a failed backup. The login it receives is the POP3
        // login and not the mailbox address.
        path = message_id == "dwa@test" ? "" : backup_dir + "/" + uidl + ".eml";
        backups.push_back(path);
    };
    auto core = NewCore();
    TAIMbxMessageList list;
    core->ListMessages({"box6@orvix.test"}, 2, u"", list, false, 0, 0);
    ASSERT_EQ(list.Items.size(), 2u);
    const std::string one = BySubject(list, "jeden")->Uidl;
    const std::string two = BySubject(list, "dwa")->Uidl;

    TAIMbxUpdateResult result;
    TAIMbxChange read;
    read.MarkRead = true;
    std::string code;
    // The message is assigned to nobody yet, so even marking it as read is refused.
    EXPECT_EQ(FailureOf([&] { core->UpdateMessage("box6@orvix.test", one, result, read); }, &code),
              "Brak uprawnienia: „Akcje na wiadomościach e-mail nie przypisanych” - skrzynka box6@orvix.test wymaga "
              "przypisania wiadomości do operatora."_w);
    EXPECT_EQ(code, "not_allowed");
    // The refusal arrives twice: as the exception's text and in the result object, so a caller
    // that keeps only the result still has the reason.
    EXPECT_EQ(result.Message,
              "Brak uprawnienia: „Akcje na wiadomościach e-mail nie przypisanych” - skrzynka "
              "box6@orvix.test wymaga przypisania wiadomości do operatora."_w);
    // A change with nothing selected is refused as a bad argument and is not taken as a success
    // with no effect.
    EXPECT_EQ(FailureOf([&] { core->UpdateMessage("box6@orvix.test", one, result, TAIMbxChange()); }, &code),
              "Nie podano żadnej zmiany do zapisania."_w);
    EXPECT_EQ(code, "argument");

    // Assigning is allowed although the message is unassigned: it depends on MayChangeAssignment,
    // which SetUp granted, and not on the right taken away above.
    TAIMbxChange assign;
    assign.ChangeAssignment = true;
    assign.NewAssignee = 13;
    core->UpdateMessage("box6@orvix.test", one, result, assign);
    EXPECT_TRUE(result.Done);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Scalar("SELECT IDPRZYPISANEGO, NADAWCA, TEMAT FROM POCZTAPRZYP WHERE UIDL = '" + one + "'"),
              "13|Anna Nowak <anna@klient.pl>|jeden");
    // The test database records calls of the stored procedure in TEST_CALLS. One row shows that
    // the notice was really sent, beyond the callback being asked for its text.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'SP_DODAJWIADOMOSC'"), "1");
    // The operator has just given the message to operator 13 and so may no longer mark it.
    EXPECT_EQ(FailureOf([&] { core->UpdateMessage("box6@orvix.test", one, result, read); }),
              "Wiadomość ma przypisanego innego operatora (Ewa Nowak) - tylko on może ją oznaczać."_w);

    // Taking over another operator's message needs the operator's confirmation: nothing is written.
    assign.NewAssignee = kOperator;
    // This is no failure: the call returns normally with Done false and NeedsConfirmation set, so
    // the caller can ask the operator and repeat the same change with Confirmed set.
    core->UpdateMessage("box6@orvix.test", one, result, assign);
    EXPECT_FALSE(result.Done);
    EXPECT_TRUE(result.NeedsConfirmation);
    EXPECT_EQ(
        result.Message,
        "Wiadomość jest już przypisana do operatora Ewa Nowak. Zmiana przypisania wymaga potwierdzenia operatora."_w);
    EXPECT_EQ(Scalar("SELECT IDPRZYPISANEGO FROM POCZTAPRZYP WHERE UIDL = '" + one + "'"), "13");
    assign.Confirmed = true;
    core->UpdateMessage("box6@orvix.test", one, result, assign);
    EXPECT_TRUE(result.Done);
    EXPECT_EQ(notices, 1);  // the operator took it: no notice

    TAIMbxChange more;
    more.MarkRead = true;
    more.ChangeColor = true;
    more.ColorId = 5;
    more.ChangeNote = true;
    more.Note = "Pilne: żółw";
    // Three changes in one call end up in two tables: the colour and the note in the assignment
    // row, the read state in the history. The count of one below shows that the existing
    // assignment row was updated and no second one added.
    core->UpdateMessage("box6@orvix.test", one, result, more);
    EXPECT_TRUE(result.Done);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAPRZYP WHERE UIDL = '" + one + "'"), "1");
    EXPECT_EQ(Scalar("SELECT IDPRZYPISANEGO, IDKOLORU, INFO FROM POCZTAPRZYP WHERE UIDL = '" + one + "'"),
              "12|5|Pilne: żółw"_w);
    EXPECT_EQ(Scalar("SELECT STATUS, IDOPERATORA, IDPOCZTAKONF, TEMAT, EMAIL "
                     "FROM POCZTAHEAD WHERE UIDL = '" +
                     one + "'"),
              "1|12|102|jeden|box6@orvix.test");
    int bits = 0;
    EXPECT_TRUE(core->Cache().GetStatus("box6@orvix.test", one, bits));
    // Only the read bit is compared, as the status may carry other bits too.
    EXPECT_EQ(bits & kMbxStatusRead, kMbxStatusRead);

    // Deleting: the unassigned message is refused, the operator's own one backed up and deleted;
    // its history row carries status 8.
    std::vector<std::string> reasons, paths;
    // The reasons follow the order of the request, one for each UIDL, with the blank one dropped.
    // The paths hold only messages whose copy was written, as UIDL=path, so two requests give one
    // path here.
    core->DeleteMessages("box6@orvix.test", {one, two, "  "}, &paths, true, reasons);
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           one + "=ok", two + std::string("=skrzynka wymaga przypisania, a operator nie ma uprawnienia "
                                                          "do akcji na nieprzypisanych"_w)}));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], one + "=" + backup_dir + "/" + one + ".eml");
    EXPECT_NE(mailtest::ReadFile(backup_dir + "/" + one + ".eml").find("Subject: jeden"), std::string::npos);
    EXPECT_EQ(Mode(backup_dir + "/" + one + ".eml"), 0600);
    EXPECT_EQ(Scalar("SELECT STATUS, MSGID, TEMAT FROM POCZTAHEAD WHERE STATUS = 8"), "8|jeden@test|jeden");

    // With the right to act on unassigned messages: a backup without a file name keeps the message,
    // a UIDL the server no longer has is reported.
    settings_.MayActOnUnassigned = true;
    auto second_core = NewCore();
    // The request names the messages in the other order, and the reasons follow it. The vector
    // still held the earlier answers; the exact comparison shows that it is replaced and not
    // extended. A null pointer for the paths is allowed.
    second_core->DeleteMessages("box6@orvix.test", {two, one}, nullptr, true, reasons);
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           two + std::string("=nie usunięta - nie udało się zapisać kopii (pusta nazwa pliku)"_w),
                           one + std::string("=nie ma jej już na serwerze"_w)}));
    // Asks the server again, since a reason saying that nothing was deleted does not prove that
    // the message is still there.
    second_core->ListMessages({"box6@orvix.test"}, 2, u"", list, false, 0, 0);
    EXPECT_EQ(Subjects(list), (std::vector<std::string>{"dwa"}));

    settings_.MayDeleteFromServer = false;
    auto third_core = NewCore();
    // Without the right the whole call fails before any message is looked at, unlike the refusals
    // above, which are reported message by message. No backup is asked for, so a failed copy
    // cannot be the cause.
    EXPECT_EQ(FailureOf([&] { third_core->DeleteMessages("box6@orvix.test", {two}, nullptr, false, reasons); }, &code),
              "Brak uprawnienia: „Usuwanie wiadomości z serwera” - nic nie zostało usunięte."_w);
    EXPECT_EQ(code, "not_allowed");
}

// Two mailboxes whose server refuses connections: after a failure they are left out of listings of
// several mailboxes for the pause, but a mailbox asked for alone is tried again.
TEST_F(AIMailboxCore, ConnectFailuresPauseAMailboxInListingsOfSeveral) {
    auto db = database_->Connect();
    const std::string stored = StoredPeerPassword();
    // Written out here because InsertBox fixes the host without a port. Port 1 on the local host
    // is expected to have no listener, so connections fail at once and without waiting for a
    // timeout.
    for (const char* row : {"105, 12, 0, 'zla1@orvix.test'", "106, 12, 0, 'zla2@orvix.test'"})
        Exec(*db, std::string("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, POP3, LOGIN, PASWD, SSL, POBIERAJ, "
                              "OPCJE, USUNIETY) VALUES (") +
                      row + ", '127.0.0.1:1', 'x', '" + stored + "', 0, 0, 0, 0)");
    auto core = NewCore();
    TAIMbxMessageList list;
    std::string code;
    // Naming both mailboxes makes this a listing of several, the only kind the pause applies to.
    const auto both = [&] { core->ListMessages({"zla1@orvix.test", "zla2@orvix.test"}, 2, u"", list, false, 0, 0); };
    const std::string first = FailureOf(both, &code);
    EXPECT_EQ(code, "pop3");
    EXPECT_EQ(first.rfind("Nie udało się odczytać żadnej skrzynki: zla1@orvix.test="_w, 0), 0u) << first;
    EXPECT_EQ(counters_.connects, 2);

    // The same listing again, well within the pause. It still fails, as no mailbox could be read,
    // but now the reason given is the earlier attempt.
    const std::string second = FailureOf(both, &code);
    EXPECT_EQ(code, "pop3");
    EXPECT_NE(second.find("zla1@orvix.test=pominięta - nieudana próba o "_w), std::string::npos) << second;
    EXPECT_NE(second.find(". Ponowna próba tylko, gdy ta skrzynka zostanie podana sama."_w), std::string::npos);
    EXPECT_EQ(counters_.connects, 2);  // neither was tried

    FailureOf([&] { core->ListMessages({"zla1@orvix.test"}, 2, u"", list, false, 0, 0); }, &code);
    EXPECT_EQ(code, "pop3");
    // The attempt was made although the pause had not run out; the earlier two connections and
    // this one make three.
    EXPECT_EQ(counters_.connects, 3);  // alone, it is tried
    Exec(*db, "DELETE FROM POCZTAKONF WHERE ID IN (105, 106)");
}

// A stop request from another thread ends the running operation with its own failure.
TEST_F(AIMailboxCore, AbortFromAnotherThreadStopsTheOperation) {
    auto core = NewCore();
    counters_.hold = true;
    std::string failure, code;
    TAIMbxAccountList accounts;
    // The texts are written by the worker and looked at only after the join, so they need no lock
    // of their own.
    std::thread first([&] { failure = FailureOf([&] { core->ListAccounts(accounts, true); }, &code); });
    ASSERT_TRUE(testing::WaitUntil([&] { return counters_.connects.load() == 1; }));
    // The stop is requested while the operation is still held in Connect. Released first, the
    // operation could finish before the request reached it, and there would be nothing to stop.
    core->Abort();
    counters_.hold = false;
    first.join();
    EXPECT_EQ(failure, "Operacja na poczcie została przerwana."_w);
    EXPECT_EQ(code, "aborted");
    // The next operation starts afresh.
    core->ListAccounts(accounts, false);
    EXPECT_EQ(accounts.Count(), 2);
}

// The log's time stamps and the time a failed connection is noted with are those of the core's
// clock.
TEST(AIMailboxCoreClock, LogStampsAndConnectFailureNotesTellTheClocksTime) {
    test::TempDir dir("aimbx-clock");
    auto clock = std::make_shared<testing::FakeClock>(EncodeDateTime(2026, 12, 14, 9, 26, 53, 589));
    TAIMailboxSettings settings;
    settings.Clock = clock;
    settings.LogFile = (dir.path / "core.log").string();
    TAIMailbox core(settings);
    core.Log("pierwszy");
    // Moves the clock by about an hour between two log lines, which real time could not do here.
    // The 89 milliseconds also check the padding, as the log must show .089.
    clock->Set(EncodeDateTime(2026, 12, 14, 10, 27, 55, 89));
    core.Log("drugi");
    // A failed connection made up by hand, as a mailbox task would leave it, so that no server is
    // needed.
    TAIMbxTaskCtx refused;
    refused.Account.Email = "box5@orvix.test";
    refused.Failed = true;
    refused.Code = "pop3_connect";
    refused.Message = "odmowa";
    core.RememberConnectResult(refused);
    // The note holds hours and minutes only, so 10:27:55 becomes 10:27. The address is given in
    // another case than above and is still found.
    EXPECT_EQ(core.RecentConnectError("BOX5@orvix.test"), "10:27 - odmowa");

    const std::string log = mailtest::ReadFile(settings.LogFile);
    // The start of the second line, just behind the first CRLF. The 25 characters compared are the
    // 23 of the stamp plus the space and bracket after it.
    const std::size_t second = log.find("\r\n") + 2;
    EXPECT_EQ(log.substr(0, 25), "2026-12-14 09:26:53.589 [") << log;
    EXPECT_EQ(log.substr(second, 25), "2026-12-14 10:27:55.089 [") << log;
    EXPECT_NE(log.find("pierwszy\r\n"), std::string::npos) << log;
    // The log ends with the seven characters of drugi and its CRLF, so noting the failed
    // connection wrote no line of its own.
    EXPECT_EQ(log.substr(log.size() - 7), "drugi\r\n") << log;
}

// Checks the small in-memory stores directly, with default settings and without a server or
// database.
TEST(AIMailboxCoreMemory, AtMostThreeRawMessagesAndTheirNumbers) {
    TAIMailbox core(TAIMailboxSettings{});
    // Four messages go in where three fit: a, the oldest, is pushed out, and b, c and d remain.
    for (const char* key : {"a", "b", "c", "d"}) core.PutRaw(key, std::string("raw ") + key);
    std::string raw;
    EXPECT_FALSE(core.GetRaw("a", raw));
    ASSERT_TRUE(core.GetRaw("d", raw));
    EXPECT_EQ(raw, "raw d");
    // The key b is already there, so its text is replaced in place. If it counted as a new entry,
    // one of the others would have been pushed out.
    core.PutRaw("b", "new b");  // replacing keeps three
    EXPECT_TRUE(core.GetRaw("c", raw));
    ASSERT_TRUE(core.GetRaw("b", raw));
    EXPECT_EQ(raw, "new b");
    // A message whose number is not known gives -1, and POP3 numbers messages from 1, so the two
    // cannot be confused. Setting a number again replaces the old one.
    EXPECT_EQ(core.GetMessageNumber("x"), -1);
    core.SetMessageNumber("x", 7);
    core.SetMessageNumber("x", 9);
    EXPECT_EQ(core.GetMessageNumber("x"), 9);
    // The key is the trimmed, lower-case address, a bar and the UIDL as hexadecimal bytes: a is 61
    // and b is 62, which gives 6162. Differently written forms of one address thus share an entry,
    // while the case of a UIDL still matters.
    EXPECT_EQ(TAIMailbox::MessageKey(" Box@A.pl ", "ab"), "box@a.pl|6162");
}

}  // namespace
}  // namespace orvix
