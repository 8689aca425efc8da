// TdmSQL: the task module of type 5 ("Zapytanie SQL"). It runs the SQL script stored in the task
// against the CRM database, statement by statement with a stop check after each, and reports how
// long it took and what it changed.
#pragma once

#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"

namespace orvix {

class TdmSQL : public TdmBase {
public:
    explicit TdmSQL(const TModuleArgs& args);
    ~TdmSQL() override;

    int ExecuteScript(const AnsiString& script) override;
    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;

private:
    AnsiString script_;
    // The module's default transaction: the script's data statements run in it.
    db::Transaction transaction_;
};

// Registers TdmSQL with the task-module factory.
void RegisterDataModuleSQL();

}  // namespace orvix
