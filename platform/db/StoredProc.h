// A stored procedure by name, the counterpart of IBX's TIBStoredProc: its input parameters are
// read from the database, ExecProc runs "EXECUTE PROCEDURE" and makes the outputs the current row,
// Open runs "SELECT * FROM" a selectable procedure and iterates its rows. Unset inputs are NULL.
//
//   StoredProc sp(db, tr, "SP_ZALOZBLOKADE");
//   sp.ParamByName("ATYPOBIEKTU").SetInteger(25);
//   sp.ExecProc();
//   int lock = sp.FieldByName("OIDBLOKADY").AsInteger();
#pragma once

#include <string>
#include <vector>

#include "platform/db/Statement.h"

namespace orvix::db {

class StoredProc {
public:
    StoredProc(Database& database, Transaction& transaction, std::string name = {});

    // The input parameter names in declaration order (read from RDB$PROCEDURE_PARAMETERS on first use).
    const std::vector<std::string>& InputNames();

    Param& ParamByName(std::string_view name);
    void ExecProc();
    void Open();
    bool Eof() const { return statement_.Eof(); }
    void Next() { statement_.Next(); }
    void Close() { statement_.Close(); }

    int FieldCount() const { return statement_.FieldCount(); }
    const Field& Fields(int index) const { return statement_.Fields(index); }
    const Field& FieldByName(std::string_view name) const { return statement_.FieldByName(name); }
    Statement& Query() { return statement_; }

private:
    void Build(bool select);
    Database& database_;
    Transaction& transaction_;
    std::string name_;
    bool names_read_ = false;
    std::vector<std::string> inputs_;
    int built_ = -1;  // 0 execute, 1 select, -1 none
    Statement statement_;
};

}  // namespace orvix::db
