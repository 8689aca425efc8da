// TMemDataSet's loading from a Firebird database: a connection of its own for each call, so it
// works on any script thread, with or without a registered database.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "scripting/MemDataSet.h"
#include "service/config/Config.h"
#include "service/config/DBSession.h"

namespace orvix::scripting {

namespace {

AnsiString NoDatabaseOrQuery() { return "Nieprawidłowa nazwa bazy danych lub puste zapytanie!"_wa; }

// The configuration the service announced at start; programs that announce none read Worker.ini.
std::mutex& ConfigMutex() {
    static std::mutex m;
    return m;
}
std::optional<TConfig>& AnnouncedConfig() {
    static std::optional<TConfig> config;
    return config;
}

TConfig ServiceConfig() {
    {
        std::lock_guard<std::mutex> lock(ConfigMutex());
        if (AnnouncedConfig()) return *AnnouncedConfig();
    }
    TConfig config;
    ReadWorkerIni(config);
    return config;
}

// The type code and size a column gets in the table, as the query component defines its fields.
void ColumnType(const db::Field& column, int& type, int& size) {
    size = 0;
    switch (column.SqlType()) {
        case db::sqltype::kText:
        case db::sqltype::kVarying:
            type = ftString;
            size = column.SqlLength() > 0 ? column.SqlLength() : MemTable::kDefaultStringSize;
            return;
        case db::sqltype::kShort:
            type = column.SqlScale() < 0 ? ftBCD : ftSmallint;
            return;
        case db::sqltype::kLong:
            type = column.SqlScale() < 0 ? ftBCD : ftInteger;
            return;
        case db::sqltype::kInt64:
            type = column.SqlScale() < 0 ? ftBCD : ftLargeint;
            return;
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            type = ftFloat;
            return;
        case db::sqltype::kTimestamp:
            type = ftDateTime;
            return;
        case db::sqltype::kDate:
            type = ftDate;
            return;
        case db::sqltype::kTime:
            type = ftTime;
            return;
        case db::sqltype::kBoolean:
            type = ftBoolean;
            return;
        case db::sqltype::kBlob:
            type = column.SqlSubType() == 1 ? ftMemo : ftBlob;
            return;
        default:
            type = ftString;
            size = MemTable::kDefaultStringSize;
    }
}

// The column's text value as the query component gives it: numbers and dates in the system's
// settings, which the table's field reads back.
AnsiString ColumnText(const db::Field& column) {
    switch (column.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
        case db::sqltype::kInt64:
            return column.SqlScale() < 0 ? FloatToStr(column.AsDouble()) : IntToStr(column.AsInt64());
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return FloatToStr(column.AsDouble());
        case db::sqltype::kTimestamp:
            return DateTimeToStr(column.AsDateTime());
        case db::sqltype::kDate:
            return DateToStr(column.AsDateTime());
        case db::sqltype::kTime:
            return TimeToStr(column.AsDateTime());
        case db::sqltype::kBoolean:
            return BoolToStr(column.AsBoolean(), true);
        default:
            return column.AsString();
    }
}

// The caller's parameter lines; a dialect line sets the dialect, the others the connection.
void ApplyParams(db::Database& database, std::string_view lines) {
    database.SetSqlDialect(3);  // the connection component's own default when the script sets it
    size_t start = 0;
    while (start <= lines.size()) {
        size_t end = lines.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = lines.size();
        const std::string line(TrimView(lines.substr(start, end - start)));
        start = end + 1;
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        std::string key = LowerCase(Trim(line.substr(0, eq)));
        if (key.rfind("isc_dpb_", 0) == 0) key = key.substr(8);
        if (key == "sql_dialect") {
            const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
            int32_t dialect = 0;
            if (!TryStrToInt(value, dialect) || dialect < 1 || dialect > 3)
                throw db::EDatabaseError("Invalid SQL dialect \"" + value + "\"");
            database.SetSqlDialect(dialect);
        } else {
            database.Params().SetLine(line);
        }
    }
}

}  // namespace

void AnnounceMemDataSetConfig(const TConfig& config) {
    std::lock_guard<std::mutex> lock(ConfigMutex());
    AnnouncedConfig() = config;
}

bool MemDataSet::LoadFromDataBase(std::string_view database_name, std::string_view sql, std::string_view params,
                                  bool add_id_field) {
    std::optional<TConfig> config;
    std::string name(database_name);
    if (TrimView(name).empty()) {
        config = ServiceConfig();
        name = db::Database::BuildName(config->DBHOST, config->DBPATH, config->DBFILE);
    }
    if (TrimView(name).empty() || TrimView(sql).empty()) throw EMemTableError(NoDatabaseOrQuery());
    if (!config) config = ServiceConfig();

    // Declared in this order, so whatever happens the query goes first and the connection last.
    db::Database database(name);
    if (params.empty()) {
        database.SetSqlDialect(1);
        database.Params().user_name = config->secrets.reader_user;
        database.Params().password = config->secrets.reader_password;
        database.Params().lc_ctype = "WIN1250";
    } else {
        ApplyParams(database, params);
    }
    db::Transaction transaction(database, {"read_committed", "rec_version", "nowait", "read"});
    db::Statement query(database, transaction, std::string(sql));

    database.Connect();
    InitConnection(database, "ORVIX SRV - MEMDATASET", *config);
    if (!transaction.Active()) transaction.StartTransaction();
    query.ExecQuery();

    table.ClearFields();
    if (add_id_field) table.AddField("ID", ftInteger);
    for (int c = 0; c < query.FieldCount(); ++c) {
        const db::Field& column = query.Fields(c);
        int type = ftString;
        int size = 0;
        ColumnType(column, type, size);
        // Values go by position, so a repeated name gets a name of its own instead of being skipped.
        AnsiString field_name = column.Name();
        for (int n = 2; table.FieldExists(field_name); ++n) field_name = column.Name() + "_" + std::to_string(n);
        table.AddField(field_name, type, size);
    }
    table.Open();
    const int offset = add_id_field ? 1 : 0;
    for (int32_t row = 1; !query.Eof(); ++row) {
        table.Append();
        if (add_id_field) table.SetValue(0, Variant(row));
        for (int c = 0; c < query.FieldCount(); ++c) {
            const db::Field& column = query.Fields(c);
            if (column.IsNull())
                table.Clear(c + offset);
            else
                table.SetAsString(c + offset, ColumnText(column));
        }
        table.Post();
        query.Next();
    }
    query.Close();
    if (transaction.Active()) transaction.Commit();
    database.Disconnect();
    return true;
}

}  // namespace orvix::scripting
