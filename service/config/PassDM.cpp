/*
 * Fetches the SYSDBA password from a configuration row through a short-lived connection under the
 * reader account and keeps it for the whole process. A success is remembered until Reset; a
 * failure records its error text, and the next call tries again.
 */
#include "service/config/PassDM.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "service/config/DBSession.h"

namespace orvix {

TPassDM& PassDM() {
    static TPassDM* instance = new TPassDM;  // lives until the process ends
    return *instance;
}

void TPassDM::Reset() {
    std::lock_guard lock(mutex_);
    password_.clear();
    known_ = false;
    last_error_.clear();
}

bool TPassDM::ReadSysdbaPassword(const AnsiString& host, const AnsiString& path, const TSecrets& secrets,
                                 const TConfig& config) {
    // Held during the whole connection attempt, so simultaneous callers wait and then use the
    // first one's result instead of connecting too.
    std::lock_guard lock(mutex_);
    // Once the password is known the arguments are ignored, so a change of host or path needs
    // Reset first.
    if (known_) return true;
    // An empty host is a local file, which the embedded engine opens by its path alone.
    AnsiString name = host.empty() || host.find(':') != std::string::npos ? host + path : host + ":" + path;
    try {
        db::DatabaseParams params;
        params.user_name = secrets.reader_user;
        params.password = secrets.reader_password;
        params.lc_ctype = "WIN1250";
        params.connect_timeout = config.DBTIMEOUT;
        db::Database database(name, params);
        database.SetSqlDialect(1);
        database.Connect();
        InitConnection(database, "ORVIX SRV - CONFIG", config);
        AnsiString password;
        {
            // The inner block ends the statement and the transaction before Disconnect.
            db::Transaction tr(database, db::Transaction::ReadCommitted(false));
            tr.StartTransaction();
            // GEN_ID with a step of 0 reads the generator without moving it.
            db::Statement q(database, tr,
                            "SELECT \n  P.WARTSTRING\nFROM PARAMETRY P\nWHERE P.NAME = 'C_KNF_SYSDBA_PASSWORD'\n"
                            "  AND P.IDREPKOPIE = GEN_ID(BAZA_NR, 0)");
            q.ExecQuery();
            if (!q.Eof()) password = q.Fields(0).AsString();
            q.Close();
            tr.Commit();
        }
        // A missing row and a blank value both fall back to the default, and the call still
        // succeeds.
        if (Trim(password).empty()) password = secrets.sysdba_default_password;
        database.Disconnect();
        password_ = password;
        known_ = true;
        last_error_.clear();
        return true;
    } catch (const std::exception& e) {
        // The configured password stays in use.
        LogSwallowed("TPassDM.ReadSysdbaPassword");
        password_.clear();
        last_error_ = ExceptionText(e);
        return false;
    }
}

}  // namespace orvix
