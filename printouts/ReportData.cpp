#include "printouts/ReportData.h"

#include "platform/db/Statement.h"
#include "platform/service/EventLog.h"

namespace orvix::printouts {

namespace {

class Cursor : public report::DataCursor {
public:
    Cursor(db::Database& database, db::Transaction& transaction, const std::string& sql,
           const report::DataCursor* master)
        : st_(database, transaction, sql) {
        if (!transaction.Active()) transaction.StartTransaction();
        st_.Prepare();
        for (int i = 0; i < st_.ParamCount(); ++i) {
            db::Param& p = st_.Params(i);
            orvix::Variant v;
            if (!master || !master->Field(p.Name(), v) || v.IsEmptyOrNull())
                p.SetNull();
            else if (v.IsString())
                p.SetString(v.AsString());
            else if (v.VarType() == orvix::varDate)
                p.SetDateTime(v.AsDateTime());
            else if (v.VarType() == orvix::varDouble)
                p.SetDouble(v.AsDouble());
            else
                p.SetInt64(v.AsInt64());
        }
    }
    bool Next() override {
        if (!started_) {
            started_ = true;
            st_.ExecQuery();
        } else if (!st_.Eof())
            st_.Next();
        return !st_.Eof();
    }
    bool Field(std::string_view name, orvix::Variant& value) const override {
        const db::Field* f = st_.FindField(name);
        if (!f) return false;
        value = st_.Eof() ? orvix::Variant::Null() : FieldValue(*f);
        return true;
    }
    bool Row(std::vector<std::pair<std::string, orvix::Variant>>& fields) const override {
        fields.clear();
        if (!started_ || st_.Eof()) return false;
        for (int i = 0; i < st_.FieldCount(); ++i) {
            const db::Field& f = st_.Fields(i);
            fields.emplace_back(f.Name(), FieldValue(f));
        }
        return true;
    }

private:
    db::Statement st_;
    bool started_ = false;
};

}  // namespace

orvix::Variant FieldValue(const db::Field& f) {
    if (f.IsNull()) return orvix::Variant::Null();
    switch (f.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
        case db::sqltype::kInt64:
            if (f.SqlScale() < 0) return orvix::Variant(f.AsDouble());
            if (f.SqlType() == db::sqltype::kInt64) return orvix::Variant(f.AsInt64());
            return orvix::Variant(f.AsInteger());
        case db::sqltype::kDouble:
        case db::sqltype::kFloat:
        case db::sqltype::kDFloat:
            return orvix::Variant(f.AsDouble());
        case db::sqltype::kTimestamp:
        case db::sqltype::kDate:
        case db::sqltype::kTime:
            return orvix::Variant::FromDateTime(f.AsDateTime());
        case db::sqltype::kBoolean:
            return orvix::Variant(f.AsBoolean());
        default:
            return orvix::Variant(f.AsString());
    }
}

FirebirdReportData::~FirebirdReportData() {
    for (auto& [key, own] : own_) {
        try {
            if (own.transaction->Active()) own.transaction->Commit();
        } catch (const orvix::Exception&) {
            // The connection closes either way, and what the template wrote there with it.
            LogSwallowed("FirebirdReportData: the own connection's transaction");
        }
    }
}

FirebirdReportData::OwnConnection& FirebirdReportData::Own(const report::Connection& connection) {
    std::string key = connection.database_name;
    for (const auto& line : connection.params) key += "\n" + line;
    auto it = own_.find(key);
    if (it != own_.end() && it->second.database->Connected()) return it->second;
    OwnConnection own;
    // The component's parameters as written (its login included); the text of a failure names
    // the database, never the parameters.
    own.database =
        std::make_unique<db::Database>(connection.database_name, db::DatabaseParams::FromLines(connection.params));
    own.database->Connect();
    own.transaction = std::make_unique<db::Transaction>(
        *own.database, std::vector<std::string>{"read_committed", "rec_version", "nowait"});
    return own_[key] = std::move(own);
}

std::unique_ptr<report::DataCursor> FirebirdReportData::Open(const report::DataSet& data_set,
                                                             const report::DataCursor* master) {
    if (data_set.connection) {
        OwnConnection& own = Own(*data_set.connection);
        return std::make_unique<Cursor>(*own.database, *own.transaction, data_set.sql, master);
    }
    return std::make_unique<Cursor>(database_, transaction_, data_set.sql, master);
}

}  // namespace orvix::printouts
