// The report engine's datasets on the CRM database: a template's query runs in the transaction
// the printout engine gives it; a detail query takes its parameters from its master's row.
#pragma once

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
    std::unique_ptr<report::DataCursor> Open(const report::DataSet& data_set,
                                             const report::DataCursor* master) override;

private:
    db::Database& database_;
    db::Transaction& transaction_;
};

// A field's value as the report sees it: NULL is Null, numerics with a scale are numbers,
// timestamps are dates, text and text blobs are text.
orvix::Variant FieldValue(const db::Field& field);

}  // namespace orvix::printouts
