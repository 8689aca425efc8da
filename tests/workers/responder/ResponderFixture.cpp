#include "ResponderFixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "mail/Pop3Client.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/module/WorkerThread.h"
#include "tests/support/StoredPasswords.h"
#include "tests/support/WaitUntil.h"
#include "workers/DataModuleResponder.h"

namespace orvix::respondertest {

namespace fs = std::filesystem;
using mailtest::PeerEnv;

std::unique_ptr<testing::TempDatabase> ResponderTest::file_;
std::unique_ptr<db::Database> ResponderTest::conn_;
int ResponderTest::next_id_ = 1000;

namespace {

constexpr const char* kKey = "Rs7-klucz-testowy";

void ConfigurePeerClient(TPOP3Client& client, const std::string& login) {
    ConfigureIdPOP3(client, PeerEnv("ORVIX_TEST_POP3_HOST") + ":" + PeerEnv("ORVIX_TEST_POP3_PORT"), 110, 0,
                    PeerEnv("ORVIX_TEST_POP3_PASSWORD"), login);
}

}  // namespace

std::string Message(const std::string& from, const std::string& subject, const std::string& date,
                    const std::string& extra) {
    static int counter = 0;
    return "From: " + from + "\r\nTo: skrzynka@orvix.example.com\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <m" + std::to_string(++counter) + "." + std::to_string(::getpid()) +
           "@nadawca.example.com>\r\n" + extra +
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           "Treść wiadomości\r\n";
}

void ResponderTest::SetUpTestSuite() {
    ::setenv("TZ", "Europe/Warsaw", 1);  // message days are local days
    ::tzset();
    file_ = std::make_unique<testing::TempDatabase>("responder");
    conn_ = file_->Connect();
}

void ResponderTest::TearDownTestSuite() {
    conn_.reset();
    file_.reset();
}

void ResponderTest::SetUp() {
    Sql("DELETE FROM POCZTAKONF");
    Sql("DELETE FROM POCZTAHEAD");
    Sql("DELETE FROM ZWLOG");
    Sql("DELETE FROM PARAMETRY WHERE NAME STARTING WITH 'C_KNF_'");
    clock_ = std::make_shared<testing::FakeClock>(EncodeDateTime(2025, 3, 1, 12, 0, 0, 0));
    cache_ = std::make_shared<TListaCache>();
}

std::string ResponderTest::Rows(const std::string& sql) {
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr, sql);
    std::string out;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i)
            out += (i > 0 ? "|" : "") +
                   (q.Fields(i).IsNull() ? std::string("<null>") : Win1250ToUtf8(q.Fields(i).AsString()));
        out += "\n";
    }
    q.Close();
    tr.Commit();
    return out;
}

void ResponderTest::SetParam(const std::string& name, int value) {
    for (int copy : {-1, 0})
        Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) VALUES (" +
            std::to_string(++next_id_) + ", '" + name + "', " + std::to_string(value) + ", -1, " +
            std::to_string(copy) + ")");
}

void ResponderTest::SetParam(const std::string& name, const std::string& utf8_value) {
    for (int copy : {-1, 0}) {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) VALUES (:ID, :NAME, "
                        ":V, -1, :COPY)");
        q.ParamByName("ID").SetInteger(++next_id_);
        q.ParamByName("NAME").SetString(name);
        q.ParamByName("V").SetString(Utf8ToWin1250(utf8_value));
        q.ParamByName("COPY").SetInteger(copy);
        q.ExecQuery();
        tr.Commit();
    }
}

void ResponderTest::AddBox(const Box& box) {
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr,
                    "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, EMAILNADAWCA, POP3, LOGIN, PASWD, SSL, SMTP, "
                    "LOGINSMTP, PASWDSMTP, SSLSMTP, OPCJE, AUTORESPONDER, AUTORESPONDER_TEMAT, AUTORESPONDER_TRESC, "
                    "AUTORESPONDER_FW, AUTORESPONDER_OD, USUNIETY) VALUES (:ID, 7, 0, :EMAIL, :NADAWCA, :POP3, "
                    ":LOGIN, :PASWD, :SSL, :SMTP, :LOGINSMTP, :PASWDSMTP, 0, :OPCJE, 1, :TEMAT, :TRESC, :FW, :OD, 0)");
    q.ParamByName("ID").SetInteger(box.id);
    q.ParamByName("EMAIL").SetString(box.email);
    q.ParamByName("NADAWCA").SetString(Utf8ToWin1250("Biuro Obsługi"));
    q.ParamByName("POP3").SetString(!box.pop3_server.empty()
                                        ? box.pop3_server
                                        : PeerEnv("ORVIX_TEST_POP3_HOST") + ":" +
                                              PeerEnv(box.implicit ? "ORVIX_TEST_POP3S_PORT" : "ORVIX_TEST_POP3_PORT"));
    q.ParamByName("LOGIN").SetString(box.login);
    const std::vector<std::string> stored = test::StoredPasswords(
        kKey, {box.pop3_password.empty() ? PeerEnv("ORVIX_TEST_POP3_PASSWORD") : box.pop3_password,
               box.smtp_password.empty() ? PeerEnv("ORVIX_TEST_SMTP_PASSWORD") : box.smtp_password});
    q.ParamByName("PASWD").SetString(stored[0]);
    q.ParamByName("SSL").SetInteger(box.ssl);
    q.ParamByName("SMTP").SetString(
        box.smtp.empty() ? PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_PORT") : box.smtp);
    q.ParamByName("LOGINSMTP").SetString(PeerEnv("ORVIX_TEST_SMTP_USER"));
    q.ParamByName("PASWDSMTP").SetString(stored[1]);
    q.ParamByName("OPCJE").SetInteger(box.opcje);
    q.ParamByName("TEMAT").SetString(Utf8ToWin1250(box.temat));
    q.ParamByName("TRESC").SetString(Utf8ToWin1250(box.tresc));
    q.ParamByName("FW").SetString(box.fw);
    q.ParamByName("OD").SetDateTime(box.od);
    q.ExecQuery();
    tr.Commit();
}

std::vector<std::string> ResponderTest::Uidls(const std::string& login) {
    TPOP3Client client;
    ConfigurePeerClient(client, login);
    std::vector<std::string> uidls;
    if (!client.Connect()) {
        ADD_FAILURE() << "POP3 login to " << login << ": " << client.ErrorText();
        return uidls;
    }
    TUidlListing lines;
    EXPECT_TRUE(client.UidlListing(lines)) << client.ErrorText();
    for (std::size_t i = 0; i < lines.Count(); ++i) uidls.emplace_back(lines.AfterNumber(i));
    client.Disconnect();
    return uidls;
}

void ResponderTest::Deliver(const std::string& login, const std::vector<std::string>& messages) {
    const fs::path maildir = fs::path(PeerEnv("ORVIX_TEST_POP3_HOMES")) / login / "Maildir";
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir / sub)) fs::remove(entry.path());
    static int serial = 0;
    std::size_t delivered = 0;
    for (const std::string& text : messages) {
        const std::string name = std::to_string(::getpid()) + "." + std::to_string(++serial) + ".responder";
        {
            std::ofstream out(maildir / "tmp" / name, std::ios::binary);
            out << text;
        }
        fs::permissions(maildir / "tmp" / name, fs::perms::others_read, fs::perm_options::add);
        fs::rename(maildir / "tmp" / name, maildir / "new" / name);
        ++delivered;
        // The server numbers the messages as it first sees them: one at a time keeps their order.
        ASSERT_TRUE(orvix::testing::WaitUntil([&] { return Uidls(login).size() == delivered; }));
    }
}

TConfig ResponderTest::RunConfig() const {
    TConfig config;
    config.DBHOST = "";
    config.DBPATH = "";
    config.DBFILE = file_->Path();
    config.DIR = dir_.path.string();
    config.secrets.stored_password_key = kKey;
    config.MAIL_TLS_CA_FILE = PeerEnv("ORVIX_TEST_POP3_CA");
    return config;
}

void ResponderTest::WithModule(const std::function<void(TdmResponder&)>& use) {
    WithWorker(0, [&](TdmResponder& module, thWokerBase&) { use(module); });
}

void ResponderTest::WithWorker(int limit, const std::function<void(TdmResponder&, thWokerBase&)>& use) {
    const TConfig config = RunConfig();
    thWokerBase::Params params;
    params.config = config;
    params.TYP = kTypAutoresponder;
    params.IdZadania = 1;
    params.Opcje = limit;
    params.clock = clock_;
    params.log = [](const std::string&, EventType) {};
    std::shared_ptr<thWokerBase> worker = thWokerBase::Create(params);
    worker->SetUidlList(cache_);
    TModuleArgs args;
    args.config = config;
    args.options = limit;
    args.worker = worker.get();
    args.clock = clock_;
    TdmResponder module(args);
    ASSERT_TRUE(module.Connect());
    module.BindParameters();
    use(module, *worker);
}

RunResult ResponderTest::Run(int limit, bool stopped) {
    RunResult result;
    WithWorker(limit, [&](TdmResponder& module, thWokerBase& worker) {
        if (stopped) worker.Terminate();
        result.code = module.DoWork();
        result.info = Win1250ToUtf8(worker.Info());
        result.errors = Win1250ToUtf8(worker.Errors());
    });
    return result;
}

}  // namespace orvix::respondertest
