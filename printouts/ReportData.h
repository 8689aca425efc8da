// The report engine's datasets on the CRM database: a template's query runs in the transaction
// the printout engine gives it; a detail query takes its parameters from its master's row. A query
// that names a database component of its template runs on that component's own connection, in
// that connection's own transaction.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/report/Report.h"
#include "platform/rtl/Variant.h"

namespace orvix::db {
class Field;
}

namespace orvix::printouts {

class FirebirdReportData : public report::DataProvider {
public:
    // The transaction is started when a query needs it and left to its owner to end.
    FirebirdReportData(db::Database& database, db::Transaction& transaction)
        : database_(database), transaction_(transaction) {}
    // Commits the transactions of the templates' own connections and closes them.
    ~FirebirdReportData() override;
    std::unique_ptr<report::DataCursor> Open(const report::DataSet& data_set,
                                             const report::DataCursor* master) override;

private:
    struct OwnConnection {
        std::unique_ptr<db::Database> database;
        std::unique_ptr<db::Transaction> transaction;
    };
    OwnConnection& Own(const report::Connection& connection);

    db::Database& database_;
    db::Transaction& transaction_;
    // By database name and parameters: templates naming the same component share it.
    std::map<std::string, OwnConnection> own_;
};

// A field's value as the report sees it: NULL is Null, numerics with a scale are numbers,
// timestamps are dates, text and text blobs are text.
orvix::Variant FieldValue(const db::Field& field);

}  // namespace orvix::printouts
