/*
 * Opens short read-committed transactions and statements, reads generator values, writes result
 * columns as JSON and remembers one connection per thread. Null database pointers are refused with
 * an exception before use. For JSON, IBFieldJSONKind gives the kind of a column and IBFieldToJSON
 * picks the accessor and the format by the kind it is handed, so the two must agree on the
 * numbers. The thread registry is process-wide, guarded by a mutex and holds bare pointers, so a
 * thread must unregister before its connection is destroyed.
 */
#include "service/config/IBUtils.h"

#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix {

std::unique_ptr<db::Transaction> IBGetTransaction(db::Database* database, bool read_only, bool start) {
    if (!database) throw Exception("IBGetTransaction: aDatabase = nil.");
    auto transaction = std::make_unique<db::Transaction>(*database, db::Transaction::ReadCommitted(read_only));
    // Without start the caller gets an idle transaction and has to start it before running a
    // statement in it.
    if (start) transaction->StartTransaction();
    return transaction;
}

std::unique_ptr<db::Statement> IBGetSQL(db::Database* database, db::Transaction* transaction, std::string sql) {
    if (!database) throw Exception("IBGetSQL: aDatabase = nil.");
    if (!transaction) throw Exception("IBGetSQL: aTransaction = nil.");
    return std::make_unique<db::Statement>(*database, *transaction, std::move(sql));
}

// Accepts "GEN_A$1" and refuses "1GEN", "GEN A" and a quoted name. Only ASCII letters count, so
// national characters are refused too.
bool IsSqlIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    auto letter = [](char c) { return IsAsciiLetter(c); };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$') return false;
    return true;
}

int64_t IBGenId(db::Database* database, std::string_view generator, db::Transaction* transaction, int64_t step) {
    // Trim serves only this emptiness test. A name with blanks around it gets past here and is
    // refused by the identifier test below.
    if (Trim(generator).empty()) throw Exception("IBGenId: pusta nazwa generatora");
    // The name is spliced into the statement, so nothing but an identifier may pass.
    if (!IsSqlIdentifier(generator))
        throw Exception("IBGenId: niepoprawna nazwa generatora \"" + std::string(generator) + "\"");
    if (!database) throw Exception("IBGetTransaction: aDatabase = nil.");
    // A generator name cannot be a bound parameter. For GEN_X and step 1 the text is SELECT
    // GEN_ID(GEN_X, 1) FROM RDB$DATABASE.
    const std::string sql = "SELECT GEN_ID(" + std::string(generator) + ", " + IntToStr(step) + ") FROM RDB$DATABASE";
    auto read = [&](db::Transaction& tr) {
        db::Statement q(*database, tr, sql);
        q.ExecQuery();
        int64_t value = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        return value;
    };
    if (transaction) return read(*transaction);
    // Read-only is enough even for a nonzero step, because Firebird generators stand outside
    // transaction control; for the same reason a rollback does not take a step back.
    return IBInTransaction(database, true, read);
}

int IBFieldScale(const db::Field& field) { return field.SqlScale(); }

int IBFieldSubType(const db::Field& field) { return field.SqlSubType(); }

int IBFieldJSONKind(const db::Field& field) {
    // The lowest bit of a Firebird type code only says that the column may be null. Clearing it
    // turns 497 into 496, so both forms of a type reach the same case.
    switch (field.SqlType() & ~1) {
        case db::sqltype::kDouble:
        case db::sqltype::kFloat:
        case db::sqltype::kLong:
        case db::sqltype::kShort:
        case db::sqltype::kDFloat:
        case db::sqltype::kInt64:
            return 0;
        case db::sqltype::kTimestamp:
        case db::sqltype::kDate:
            return 1;
        case db::sqltype::kTime:
            return 2;
        case db::sqltype::kBlob:
            // Blob subtype 1 is text in Firebird; the other subtypes count as binary.
            return field.SqlSubType() == 1 ? 3 : 4;
        default:
            return 3;
    }
}

namespace {

void AppendTwo(TAITextBuilder& builder, int value) { builder.AppendInt(value, 2); }

void AppendTime(TAITextBuilder& builder, int hour, int minute, int second) {
    AppendTwo(builder, hour);
    builder.AppendChar(':');
    AppendTwo(builder, minute);
    builder.AppendChar(':');
    AppendTwo(builder, second);
}

}  // namespace

void IBFieldToJSON(TAITextBuilder& builder, const db::Field& field, int kind) {
    // Tested before the kind, so a null column gives a bare null and never an empty string or a
    // zero.
    if (field.IsNull()) {
        builder.Append("null");
        return;
    }
    switch (kind) {
        case 0: {
            int type = field.SqlType() & ~1;
            bool integer = type == db::sqltype::kLong || type == db::sqltype::kShort || type == db::sqltype::kInt64;
            // A scaled integer column holds a decimal: 1234 with scale -2 means 12.34, so it goes
            // through AsDouble. JSON needs a dot whatever the locale, hence FloatToStrDot.
            if (integer && field.SqlScale() == 0)
                builder.AppendInt(field.AsInt64());
            else
                builder.Append(FloatToStrDot(field.AsDouble()));
            return;
        }
        case 1: {
            TDateTime value = field.AsDateTime();
            int year, month, day, hour, minute, second, msec;
            DecodeDate(value, year, month, day);
            DecodeTime(value, hour, minute, second, msec);
            builder.AppendChar('"');
            builder.AppendInt(year, 4);
            builder.AppendChar('-');
            AppendTwo(builder, month);
            builder.AppendChar('-');
            AppendTwo(builder, day);
            // A value at exact midnight is written as the date alone. Milliseconds count in this
            // test but are not printed, so 00:00:00.250 gives the time 00:00:00.
            if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
                builder.AppendChar(' ');
                AppendTime(builder, hour, minute, second);
            }
            builder.AppendChar('"');
            return;
        }
        case 2: {
            int hour, minute, second, msec;
            DecodeTime(field.AsDateTime(), hour, minute, second, msec);
            builder.AppendChar('"');
            AppendTime(builder, hour, minute, second);
            builder.AppendChar('"');
            return;
        }
        // The content of a binary column is not written; the reader sees null, just as for an
        // empty column.
        case 4:
            builder.Append("null");
            return;
        default:
            builder.AppendJsonString(field.AsString());
            return;
    }
}

namespace {

// Pairs of (thread, connection); a thread finds its own by a walk, as there are few.
class ThreadDatabaseRegistry {
public:
    void Register(db::Database* database) {
        std::lock_guard lock(mutex_);
        auto self = std::this_thread::get_id();
        // Keeps at most one pair per thread. A second registration replaces the first, which
        // Unregister does not bring back.
        for (auto& pair : pairs_) {
            if (pair.thread == self) {
                pair.database = database;
                return;
            }
        }
        pairs_.push_back({self, database});
    }

    // Does nothing for a thread that is not registered. A thread should call it before it ends, as
    // thread ids can be reused and a later thread would then find this connection.
    void Unregister() {
        std::lock_guard lock(mutex_);
        auto self = std::this_thread::get_id();
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            if (pairs_[i].thread != self) continue;
            // The last pair fills the gap, which is enough because the order of the pairs has no
            // meaning.
            pairs_[i] = pairs_.back();
            pairs_.pop_back();
            return;
        }
    }

    db::Database* Get() {
        std::lock_guard lock(mutex_);
        auto self = std::this_thread::get_id();
        for (const auto& pair : pairs_)
            if (pair.thread == self) return pair.database;
        return nullptr;
    }

private:
    struct Pair {
        std::thread::id thread;
        db::Database* database;
    };
    std::mutex mutex_;
    std::vector<Pair> pairs_;
};

ThreadDatabaseRegistry& Registry() {
    static ThreadDatabaseRegistry registry;
    return registry;
}

}  // namespace

void IBThreadDB_Register(db::Database* database) {
    // With null kept out, a null from IBThreadDB_Get can only mean that the thread has no
    // registration.
    if (!database) throw Exception("IBThreadDB_Register: aDatabase = nil.");
    Registry().Register(database);
}

void IBThreadDB_Unregister() { Registry().Unregister(); }

db::Database* IBThreadDB_Get() { return Registry().Get(); }

}  // namespace orvix
