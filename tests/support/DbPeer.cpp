// orvix-test-dbpeer: the "second process" of database tests.
//   orvix-test-dbpeer post DATABASE USER PASSWORD EVENT...   raises each event (EVENT procedure), commits
//   orvix-test-dbpeer sql DATABASE USER PASSWORD STATEMENT    runs one statement, commits, prints rows
#include <cstdio>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

int main(int argc, char** argv) {
    using namespace orvix::db;
    if (argc < 6) {
        std::fprintf(stderr, "usage: orvix-test-dbpeer post|sql DATABASE USER PASSWORD ARG...\n");
        return 2;
    }
    std::string mode = argv[1];
    try {
        DatabaseParams p;
        p.user_name = argv[3];
        p.password = argv[4];
        Database db(argv[2], p);
        db.Connect();
        Transaction t(db);
        t.StartTransaction();
        if (mode == "post") {
            Statement q(db, t, "EXECUTE PROCEDURE EVENT(:NAZWA)");
            for (int i = 5; i < argc; ++i) {
                q.ParamByName("NAZWA").SetString(argv[i]);
                q.ExecQuery();
            }
        } else if (mode == "sql") {
            Statement q(db, t, argv[5]);
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                for (int i = 0; i < q.FieldCount(); ++i)
                    std::printf("%s%s", i ? "|" : "", q.Fields(i).AsString().c_str());
                std::printf("\n");
            }
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
        t.Commit();
        db.Disconnect();
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
