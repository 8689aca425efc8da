#include "MailerFixture.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/StoredPasswords.h"
#include "tests/support/WaitUntil.h"

namespace orvix::mailertest {

std::unique_ptr<testing::TempDatabase> MailerTest::file_;
std::unique_ptr<db::Database> MailerTest::conn_;
int MailerTest::next_id_ = 1000;

namespace {

constexpr const char* kKey = "Mx9-klucz-testowy";

}  // namespace

void MailerTest::SetUpTestSuite() {
    file_ = std::make_unique<testing::TempDatabase>("mailer");
    conn_ = file_->Connect();
    const std::string smtp =
        mailtest::PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + mailtest::PeerEnv("ORVIX_TEST_SMTP_PORT");
    SetMailbox(1, 7, "nadawca@firma.example", smtp, mailtest::PeerEnv("ORVIX_TEST_SMTP_USER"),
               mailtest::PeerEnv("ORVIX_TEST_SMTP_PASSWORD"));
    // The same address of another operator and a deleted box: neither may be taken.
    Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, SMTP, USUNIETY) "
        "VALUES (2, 8, 0, 'nadawca@firma.example', '127.0.0.1:1', 0)");
    Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, SMTP, USUNIETY) "
        "VALUES (3, 7, 0, 'stara@firma.example', '127.0.0.1:1', 1)");
    Sql("INSERT INTO SLOWNIK (ID, TYP, NAZWA) VALUES (1, 0, 'OFERTA HANDLOWA')");
}

void MailerTest::SetMailbox(int id, int operator_id, const std::string& email, const std::string& smtp,
                            const std::string& login, const std::string& password) {
    Sql("DELETE FROM POCZTAKONF WHERE ID = " + std::to_string(id));
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement box(*conn_, tr,
                      "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, EMAILNADAWCA, SMTP, LOGINSMTP, PASWDSMTP, "
                      "SSLSMTP, EMAILUDW, USUNIETY) VALUES (:ID, :OP, 0, :EMAIL, :NADAWCA, :SMTP, :LOGIN, :PASWD, 0, "
                      ":UDW, 0)");
    box.ParamByName("ID").SetInteger(id);
    box.ParamByName("OP").SetInteger(operator_id);
    box.ParamByName("EMAIL").SetString(email);
    box.ParamByName("NADAWCA").SetString(Utf8ToWin1250("Dział Sprzedaży"));
    box.ParamByName("SMTP").SetString(smtp);
    box.ParamByName("LOGIN").SetString(login);
    box.ParamByName("PASWD").SetString(test::StoredPassword(kKey, password));
    box.ParamByName("UDW").SetString("archiwum@firma.example");
    box.ExecQuery();
    tr.Commit();
}

void MailerTest::TearDownTestSuite() {
    conn_.reset();
    file_.reset();
}

void MailerTest::SetUp() {
    // Earlier tests' mailings are out of sight, their locks gone.
    Sql("UPDATE KORESPONDENCJA SET ARC = 1");
    Sql("DELETE FROM BLOKADY");
    Sql("DELETE FROM PARAMETRY WHERE NAME STARTING WITH 'C_KNF_'");
    clock_ = std::make_shared<testing::FakeClock>(SystemClock().Now());
}

void MailerTest::TearDown() {}

std::string MailerTest::Text(const std::string& sql) {
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr, sql);
    q.ExecQuery();
    const std::string value = q.Eof() ? "<none>" : Win1250ToUtf8(q.Fields(0).AsString());
    q.Close();
    tr.Commit();
    return value;
}

void MailerTest::SetParam(const std::string& name, int value) {
    for (int copy : {-1, 0})
        Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) VALUES (" +
            std::to_string(++next_id_) + ", '" + name + "', " + std::to_string(value) + ", -1, " +
            std::to_string(copy) + ")");
}

void MailerTest::SetParam(const std::string& name, const std::string& utf8_value, bool blob) {
    for (int copy : {-1, 0}) {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        std::string("INSERT INTO PARAMETRY (ID, NAME, ") + (blob ? "WARTBLOBSTRING" : "WARTSTRING") +
                            ", IDOPERATORA, IDREPKOPIE) VALUES (:ID, :NAME, :V, -1, :COPY)");
        q.ParamByName("ID").SetInteger(++next_id_);
        q.ParamByName("NAME").SetString(name);
        q.ParamByName("V").SetString(Utf8ToWin1250(utf8_value));
        q.ParamByName("COPY").SetInteger(copy);
        q.ExecQuery();
        tr.Commit();
    }
}

int MailerTest::AddMailing(Mailing m) {
    if (m.id == 0) m.id = ++next_id_;
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(
        *conn_, tr,
        "INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, STATUS, WYSYLKATERMIN, IDTYPAKCJI, USUNIETY, "
        "ARC, PRIORYTET, POTWIERDZ, ARCHIWIZUJ, IDSLOWNIKA) VALUES (:ID, :OP, :TEMAT, :STATUS, "
        "CURRENT_TIMESTAMP - CAST(:MIN AS DOUBLE PRECISION) / 1440, :KIND, 0, 0, :PRIO, :POTW, :ARCH, :SLOWNIK)");
    q.ParamByName("ID").SetInteger(m.id);
    q.ParamByName("OP").SetInteger(m.operator_id);
    q.ParamByName("TEMAT").SetString(m.temat);  // UTF-8 bytes, as the clients store it
    q.ParamByName("STATUS").SetInteger(m.status);
    q.ParamByName("MIN").SetDouble(m.minutes_ago);
    q.ParamByName("KIND").SetInteger(m.kind);
    q.ParamByName("PRIO").SetInteger(m.priorytet);
    q.ParamByName("POTW").SetInteger(m.potwierdz);
    q.ParamByName("ARCH").SetInteger(m.archiwizuj);
    if (m.slownik > 0)
        q.ParamByName("SLOWNIK").SetInteger(m.slownik);
    else
        q.ParamByName("SLOWNIK").SetNull();
    q.ExecQuery();
    tr.Commit();
    return m.id;
}

std::vector<int> MailerTest::AddAddressees(const std::vector<Addressee>& rows) {
    std::vector<int> ids;
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement customer(*conn_, tr, "INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (:ID, :N)");
    db::Statement contact(*conn_, tr,
                          "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT, FAX, KIERUNEK) VALUES (:ID, :ID, :K, :F, "
                          ":KI)");
    db::Statement q(*conn_, tr,
                    "INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, IDKONTRAHENTA, IDKONTAKTU, USUNIETY, "
                    "ARC, PRZETWORZONY, JAKWYSLANO, IDTYPU, ADRESOBCY, ADRESORVIX, UWAGI, UWAGIHTML, "
                    "IDKORESPONDENCJADZIENNIKROOT, EMAILTRYB) VALUES (:ID, :M, :ID, :ID, 0, 0, 1, :JAK, :TYP, :ADRES, "
                    ":ORVIX, :UWAGI, :HTML, :ROOT, :TRYB)");
    for (const Addressee& a : rows) {
        const int id = ++next_id_;
        customer.ParamByName("ID").SetInteger(id);
        customer.ParamByName("N").SetString(Utf8ToWin1250(a.customer));
        customer.ExecQuery();
        contact.ParamByName("ID").SetInteger(id);
        contact.ParamByName("K").SetString(Utf8ToWin1250(a.kontakt));
        contact.ParamByName("F").SetString(a.fax);
        contact.ParamByName("KI").SetString(a.kierunek);
        contact.ExecQuery();
        q.ParamByName("ID").SetInteger(id);
        q.ParamByName("M").SetInteger(a.mailing);
        q.ParamByName("JAK").SetInteger(a.jak);
        q.ParamByName("TYP").SetInteger(a.idtypu);
        q.ParamByName("ADRES").SetString(a.adres);
        q.ParamByName("ORVIX").SetString(a.adres_orvix);
        q.ParamByName("UWAGI").SetString(a.uwagi);  // UTF-8 bytes
        if (a.html.empty())
            q.ParamByName("HTML").SetNull();
        else
            q.ParamByName("HTML").SetString(a.html);
        q.ParamByName("ROOT").SetInteger(a.root);
        q.ParamByName("TRYB").SetInteger(a.tryb);
        q.ExecQuery();
        ids.push_back(id);
    }
    tr.Commit();
    return ids;
}

int MailerTest::AddAttachment(const Attachment& z) {
    const int id = ++next_id_;
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr,
                    "INSERT INTO ZALACZNIKI (ID, CID, NAZWA, ZALACZNIK, IDDOKUMENTUZAL, TYPZALACZNIKA, "
                    "IDKORESPONDENCJI, LP, USUNIETY) VALUES (:ID, :CID, :N, :B, :DOC, :T, :M, :LP, 0)");
    q.ParamByName("ID").SetInteger(id);
    if (z.cid.empty())
        q.ParamByName("CID").SetNull();
    else
        q.ParamByName("CID").SetString(z.cid);
    q.ParamByName("N").SetString(z.nazwa);
    q.ParamByName("B").SetBlob(z.blob);
    q.ParamByName("DOC").SetInteger(z.document);
    q.ParamByName("T").SetInteger(z.kind);
    q.ParamByName("M").SetInteger(z.mailing);
    q.ParamByName("LP").SetInteger(z.lp);
    q.ExecQuery();
    tr.Commit();
    return id;
}

int MailerTest::AddDocument(const std::string& name, const std::string& content, int owner, int prywatne) {
    const int id = ++next_id_;
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr,
                    "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK, IDOPERATORA, PRYWATNE) VALUES (:ID, :N, :P, :OP, "
                    ":PR)");
    q.ParamByName("ID").SetInteger(id);
    q.ParamByName("N").SetString(name);
    q.ParamByName("P").SetBlob(content);
    q.ParamByName("OP").SetInteger(owner);
    q.ParamByName("PR").SetInteger(prywatne);
    q.ExecQuery();
    tr.Commit();
    return id;
}

RunResult MailerTest::Run(const std::string& parameters, const std::function<bool()>& stop_when, bool real_pause) {
    TConfig config = settings_;
    config.DBHOST = "";
    config.DBPATH = "";
    config.DBFILE = file_->Path();
    config.DIR = dir_.path.string();
    config.secrets.stored_password_key = kKey;
    config.MAIL_LINKED_FOLDERS = {linked_.path.string()};
    thWokerBase::Params params;
    params.config = config;
    params.TYP = kTypMailer;
    params.PARAMETRY = parameters;
    params.clock = clock_;
    params.log = [](const std::string&, EventType) {};
    std::shared_ptr<thWokerBase> worker = thWokerBase::Create(params);
    TModuleArgs args;
    args.config = config;
    args.parameters = parameters;
    args.worker = worker.get();
    args.clock = clock_;
    RunResult result;
    {
        TdmMailer module(args);
        EXPECT_TRUE(module.Connect());
        module.BindParameters();
        if (!real_pause) {
            module.SetPause([&](int ms) {
                result.pauses.push_back(ms);
                clock_->AdvanceSeconds(ms / 1000.0);
            });
        }
        std::atomic<bool> done{false};
        std::thread watcher;
        if (stop_when) {
            watcher = std::thread([&] {
                if (testing::WaitUntil([&] { return done.load() || stop_when(); }, 60000) && !done.load())
                    worker->Terminate();
            });
        }
        result.code = module.DoWork();
        done = true;
        if (watcher.joinable()) watcher.join();
    }
    result.info = Win1250ToUtf8(worker->Info());
    result.errors = Win1250ToUtf8(worker->Errors());
    return result;
}

std::string MailerTest::Meta(const std::filesystem::path& message) {
    std::filesystem::path meta = message;
    meta.replace_extension(".json");
    return mailtest::ReadFile(meta);
}

}  // namespace orvix::mailertest
