#include "platform/db/StoredProc.h"

#include "platform/db/AsciiText.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"

namespace orvix::db {

StoredProc::StoredProc(Database& database, Transaction& transaction, std::string name)
    : database_(database),
      transaction_(transaction),
      name_(AsciiUpperCase(std::move(name))),
      statement_(database, transaction) {}

const std::vector<std::string>& StoredProc::InputNames() {
    if (names_read_) return inputs_;
    if (name_.empty()) throw EDatabaseError("Stored procedure name is missing");
    Statement q(database_, transaction_,
                "SELECT RDB$PARAMETER_NAME FROM RDB$PROCEDURE_PARAMETERS "
                "WHERE RDB$PROCEDURE_NAME = :NAME AND RDB$PARAMETER_TYPE = 0 ORDER BY RDB$PARAMETER_NUMBER");
    q.ParamByName("NAME").SetString(name_);
    inputs_.clear();
    for (q.ExecQuery(); !q.Eof(); q.Next()) inputs_.push_back(detail::TrimRight(q.Fields(0).AsString()));
    q.Close();
    Statement exists(database_, transaction_, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :NAME");
    exists.ParamByName("NAME").SetString(name_);
    exists.ExecQuery();
    bool found = exists.Fields(0).AsInteger() > 0;
    exists.Close();
    if (!found) throw EDatabaseError("Stored procedure " + name_ + " not found");
    names_read_ = true;
    return inputs_;
}

void StoredProc::Build(bool select) {
    int want = select ? 1 : 0;
    if (built_ == want) return;
    const auto& inputs = InputNames();
    std::string sql = select ? "SELECT * FROM " + name_ : "EXECUTE PROCEDURE " + name_;
    if (!inputs.empty()) {
        sql += "(";
        for (size_t i = 0; i < inputs.size(); ++i) sql += (i ? ", :" : ":") + inputs[i];
        sql += ")";
    }
    // Values set under the other form carry over.
    std::vector<std::pair<std::string, Param>> values;
    for (int i = 0; i < statement_.ParamCount(); ++i)
        values.emplace_back(statement_.Params(i).Name(), statement_.Params(i));
    statement_.SetSQL(sql);
    for (auto& [name, value] : values)
        if (Param* p = statement_.FindParam(name)) {
            auto positions = p->positions_;
            *p = value;
            p->positions_ = positions;
        }
    built_ = want;
}

Param& StoredProc::ParamByName(std::string_view name) {
    if (built_ < 0) Build(false);
    return statement_.ParamByName(name);
}

void StoredProc::ExecProc() {
    Build(false);
    statement_.ExecQuery();
}

void StoredProc::Open() {
    Build(true);
    statement_.ExecQuery();
}

}  // namespace orvix::db
