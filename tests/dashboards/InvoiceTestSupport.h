// Two years of invoices on a Firebird test database and the dashboard that shows them in a
// calendar following its period filter, as the static-data tests and the invoice pages share them.
#pragma once

#include <map>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::dashboards::invoice_test {

// The day the pages are built on, the last day with invoices.
inline TDateTime ReferenceDay() { return EncodeDate(2025, 3, 15); }

// 420 invoices on distinct days spread evenly over the two years up to the reference day.
inline void SeedInvoices(db::Database& db) {
    testing::ExecSql(db, "CREATE TABLE OFF_FV (ID INTEGER, NUMER VARCHAR(20), DATA DATE, KWOTA NUMERIC(15,2))");
    db::Transaction transaction(db);
    transaction.StartTransaction();
    db::Statement fill(db, transaction);
    // PSQL names its variables with a colon; dialect 1 adds integers as doubles, hence the casts.
    fill.SetParamCheck(false);
    fill.SetSQL(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 420) DO BEGIN "
        "INSERT INTO OFF_FV VALUES (:I + 1, 'FV/' || CAST(:I + 1 AS INTEGER), "
        "CAST('2023-03-16' AS TIMESTAMP) + CAST(:I * 730 / 419 AS INTEGER), 100 + MOD(:I * 37, 900)); I = I + 1; END "
        "END");
    fill.ExecQuery();
    fill.Close();
    transaction.Commit();
}

// The invoices between two days (both included), counted by SQL.
inline int InvoicesBetween(db::Database& db, const std::string& from, const std::string& to) {
    auto transaction = IBGetTransaction(&db, true, true);
    auto query = IBGetSQL(&db, transaction.get(),
                          "SELECT COUNT(*) FROM OFF_FV WHERE DATA BETWEEN '" + from + "' AND '" + to + "'");
    query->ExecQuery();
    const int count = static_cast<int>(query->Fields(0).AsInt64());
    transaction->Commit();
    return count;
}

// The invoices of every month that has any, by "yyyy-mm", counted by SQL.
inline std::map<std::string, int> InvoicesByMonth(db::Database& db) {
    auto transaction = IBGetTransaction(&db, true, true);
    auto query = IBGetSQL(&db, transaction.get(),
                          "SELECT EXTRACT(YEAR FROM DATA), EXTRACT(MONTH FROM DATA), COUNT(*) FROM OFF_FV "
                          "GROUP BY 1, 2");
    std::map<std::string, int> months;
    for (query->ExecQuery(); !query->Eof(); query->Next()) {
        const int64_t month = query->Fields(1).AsInt64();
        months[std::to_string(query->Fields(0).AsInt64()) + (month < 10 ? "-0" : "-") + std::to_string(month)] =
            static_cast<int>(query->Fields(2).AsInt64());
    }
    transaction->Commit();
    return months;
}

// The tester's dashboard: a period filter with the page's four periods and a calendar of the
// invoices that follows it, its source reading only the calendar's window.
inline const char* const kInvoiceDashboard = R"(
var D: TDashboard; CA: TDashboardCalendar;
begin
  D := Dashboard('Faktury');
  D.AddSourceSQL('fv', 'SELECT ID, NUMER, DATA, KWOTA FROM OFF_FV WHERE DATA BETWEEN :KAL_OD AND :KAL_DO ORDER BY DATA');
  D.AddFilter(fkPeriod, 'okres', 'Okres').AddOfflineValues('*');
  CA := D.AddCalendar('Faktury w kalendarzu', 'fv', 12);
  CA.SetStart('DATA').SetText('NUMER').SetFollow('okres');
end.
)";

}  // namespace orvix::dashboards::invoice_test
