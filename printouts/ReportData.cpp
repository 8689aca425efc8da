#include "printouts/ReportData.h"

#include "platform/db/Statement.h"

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
            else if (v.VarType() == orvix::varString)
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

std::unique_ptr<report::DataCursor> FirebirdReportData::Open(const report::DataSet& data_set,
                                                             const report::DataCursor* master) {
    return std::make_unique<Cursor>(database_, transaction_, data_set.sql, master);
}

}  // namespace orvix::printouts
