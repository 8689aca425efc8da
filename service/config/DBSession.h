// Sessions of the service's connections in the CRM (SP_INITCONNECTION) and the plain
// transaction helpers the parameter store and the printouts use.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"

namespace orvix {

// The program's version as major.minor.release.build.
AnsiString ExecutableVersion();

// A random text that names this process on the database: every connection InitConnection registers
// carries it (context variable ORVIX_WORKER_PROCESS of its attachment), so that a later service can
// tell which attachments a service process that died left behind.
const std::string& ServiceProcessToken();

// Registers an open connection as a CRM session and labels it with ServiceProcessToken; never fails
// the connection.
void InitConnection(db::Database& database, const AnsiString& application_name, const TConfig& config);

// Whether a connection of the service made anew may be used. A service process holds a claim on its
// computer name (service/scheduler/ServiceClaim.h); once that is lost, another service may have taken
// the name and closed this process's runs, so nothing may be written through a new connection until
// the claim is back. The check raises when the connection may not be used.
using NewConnectionCheck = std::function<void(db::Database& connection)>;
// The check of connections to that database; RemoveNewConnectionCheck takes away only that check.
void SetNewConnectionCheck(const std::string& database_name, std::shared_ptr<const NewConnectionCheck> check);
void RemoveNewConnectionCheck(const std::string& database_name, const NewConnectionCheck* check);
// Runs the check of the connection's database, if there is one: a connection refused is closed and the
// check's error raised.
void CheckNewConnection(db::Database& connection);

// 1 when the transaction was started; with an active one, mode 0 leaves it, 1 commits and
// restarts, 2 rolls back and restarts, and the result is 0.
int StartTrans(db::Transaction& transaction, const AnsiString& description, int mode);
bool CommitTrans(db::Transaction& transaction, const AnsiString& description);
bool RollbackTrans(db::Transaction& transaction, const AnsiString& description);

}  // namespace orvix
