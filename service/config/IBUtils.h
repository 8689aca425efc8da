// Small helpers for code that talks to Firebird without a data module of its own (short
// transactions, statements, generator values, result columns as JSON), and the process-wide
// registry that tells such code which connection its thread should use. In the service only
// the user-tools task registers its connection, for the length of its run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/helpers/TextBuilder.h"

namespace orvix {

// read_committed, rec_version, nowait (+ read); started when asked. The caller owns it.
std::unique_ptr<db::Transaction> IBGetTransaction(db::Database* database, bool read_only, bool start);
// Runs work(transaction) in a short transaction of its own: committed after it, rolled back when
// it raises. Gives back what work gives back.
template <typename Work>
auto IBInTransaction(db::Database* database, bool read_only, Work&& work) {
    auto transaction = IBGetTransaction(database, read_only, true);
    try {
        if constexpr (std::is_void_v<decltype(work(*transaction))>) {
            work(*transaction);
            transaction->Commit();
        } else {
            auto result = work(*transaction);
            transaction->Commit();
            return result;
        }
    } catch (...) {
        if (transaction->Active()) transaction->Rollback();
        throw;
    }
}
std::unique_ptr<db::Statement> IBGetSQL(db::Database* database, db::Transaction* transaction, std::string sql);
// The generator's next value after step (0 reads it); in the given transaction, or in a short
// read-only one of its own. The name must be a plain SQL identifier.
int64_t IBGenId(db::Database* database, std::string_view generator, db::Transaction* transaction, int64_t step);

// A plain (unquoted) SQL identifier: a letter, then letters, digits, "_" or "$", at most 63.
bool IsSqlIdentifier(std::string_view name);

int IBFieldScale(const db::Field& field);
int IBFieldSubType(const db::Field& field);
// 0 number, 1 date-time, 2 time, 3 text, 4 binary.
int IBFieldJSONKind(const db::Field& field);
void IBFieldToJSON(TAITextBuilder& builder, const db::Field& field, int kind);

// The per-thread registry. The connections are not owned.
void IBThreadDB_Register(db::Database* database);
void IBThreadDB_Unregister();
db::Database* IBThreadDB_Get();

}  // namespace orvix
