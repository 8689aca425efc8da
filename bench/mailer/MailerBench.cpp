// Runs the bulk mailer task once over one mailing of COUNT separate addressees (pauses 0) on a
// fresh CRM database and prints messages per second, the database work of every row included.
// Usage: mailer_bench DATABASE_FILE HOST:PORT USER STORED_PASSWORD KEY COUNT WORK_DIR
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Win1250.h"
#include "service/module/WorkerThread.h"
#include "workers/DataModuleMailer.h"

using namespace orvix;

namespace {

void Seed(db::Database& database, const char* smtp, const char* user, const char* stored_password, int count) {
    db::Transaction tr(database);
    tr.StartTransaction();
    db::Statement box(database, tr,
                      "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, EMAILNADAWCA, SMTP, LOGINSMTP, PASWDSMTP, "
                      "SSLSMTP, USUNIETY) VALUES (1, 7, 0, 'bench@orvix.example.com', 'Bench', :SMTP, :LOGIN, :PASWD, "
                      "0, 0)");
    box.ParamByName("SMTP").SetString(smtp);
    box.ParamByName("LOGIN").SetString(user);
    box.ParamByName("PASWD").SetString(stored_password);
    box.ExecQuery();
    db::Statement mailing(database, tr,
                          "INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, STATUS, WYSYLKATERMIN, IDTYPAKCJI, "
                          "USUNIETY, ARC) VALUES (1, 7, :TEMAT, 1, CURRENT_TIMESTAMP - 1.0 / 1440, 2, 0, 0)");
    mailing.ParamByName("TEMAT").SetString("Wiadomość testowa");
    mailing.ExecQuery();
    std::string body;
    for (int i = 0; i < 60; ++i)
        body += "Zażółć gęślą jaźń, linia treści wiadomości numer " + std::to_string(i % 10) + "\n";
    db::Statement row(database, tr,
                      "INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, USUNIETY, ARC, PRZETWORZONY, "
                      "JAKWYSLANO, IDTYPU, ADRESOBCY, ADRESORVIX, UWAGI) VALUES (:ID, 1, 0, 0, 1, -1, 0, :ADRES, "
                      "'bench@orvix.example.com', :UWAGI)");
    for (int i = 1; i <= count; ++i) {
        row.ParamByName("ID").SetInteger(i);
        row.ParamByName("ADRES").SetString("odbiorca" + std::to_string(i) + "@bench.example.com");
        row.ParamByName("UWAGI").SetString(body);
        row.ExecQuery();
    }
    tr.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s DATABASE_FILE HOST:PORT USER STORED_PASSWORD KEY COUNT WORK_DIR\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[6]);
    db::DatabaseParams params;
    params.user_name = "SYSDBA";
    params.password = "masterkey";
    {
        db::Database database(argv[1], params);
        database.Connect();
        Seed(database, argv[2], argv[3], argv[4], count);
    }
    TConfig config;
    config.DBHOST = "";
    config.DBPATH = "";
    config.DBFILE = argv[1];
    config.DIR = argv[7];
    config.secrets.stored_password_key = argv[5];
    thWokerBase::Params worker_params;
    worker_params.config = config;
    worker_params.TYP = kTypMailer;
    worker_params.PARAMETRY = "INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440";
    worker_params.clock = DefaultClock();
    worker_params.log = [](const std::string&, EventType) {};
    std::shared_ptr<thWokerBase> worker = thWokerBase::Create(worker_params);
    TModuleArgs args;
    args.config = config;
    args.parameters = worker_params.PARAMETRY;
    args.worker = worker.get();
    args.clock = worker_params.clock;
    TdmMailer module(args);
    if (!module.Connect()) {
        std::fprintf(stderr, "cannot connect to %s\n", argv[1]);
        return 1;
    }
    module.BindParameters();
    const auto start = std::chrono::steady_clock::now();
    const int result = module.DoWork();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != kResultSuccess || module.SentCount() != count) {
        std::fprintf(stderr, "result %d, sent %d: %s\n", result, module.SentCount(), worker->Errors().c_str());
        return 1;
    }
    std::printf("%.1f\n", count / seconds);
    return 0;
}
