#include "ai/mailbox/AIMbxDb.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/service/EventLog.h"

namespace orvix {

namespace {

void Bind(db::Statement& st, const std::vector<std::string>& names, const std::vector<Variant>& values) {
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        db::Param& p = st.ParamByName(names[i]);
        const Variant& v = values[i];
        switch (v.VarType()) {
            case varEmpty:
            case varNull:
                p.SetNull();
                break;
            case varInteger:
            case varInt64:
            case varBoolean:
                p.SetInt64(v.AsInt64());
                break;
            case varDouble:
                p.SetDouble(v.AsDouble());
                break;
            case varDate:
                p.SetDateTime(v.AsDateTime());
                break;
            default:
                p.SetString(v.AsString());
                break;
        }
    }
}

Variant FieldValue(const db::Field& f) {
    if (f.IsNull()) return Variant::Null();
    switch (f.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
        case db::sqltype::kInt64:
            if (f.SqlScale() == 0) return Variant(f.AsInt64());
            return Variant(f.AsDouble());
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return Variant(f.AsDouble());
        case db::sqltype::kTimestamp:
        case db::sqltype::kDate:
        case db::sqltype::kTime:
            return Variant::FromDateTime(f.AsDateTime());
        default:
            return Variant(f.AsString());
    }
}

// One connection's services to the jobs; statements run in the job's transaction, or in one of
// their own, committed at once, when the job started none.
class FbAccess : public TAIMbxDbAccess {
public:
    explicit FbAccess(db::Database& database) : database_(database), transaction_(database) {}
    void StartTransaction() override { transaction_.StartTransaction(); }
    void Commit() override { transaction_.Commit(); }
    void Rollback() override { transaction_.Rollback(); }
    bool InTransaction() override { return transaction_.InTransaction(); }
    void Query(const std::string& sql, const std::vector<std::string>& names, const std::vector<Variant>& values,
               TAIMbxRows& rows) override {
        Run(sql, names, values, &rows);
    }
    void Execute(const std::string& sql, const std::vector<std::string>& names,
                 const std::vector<Variant>& values) override {
        Run(sql, names, values, nullptr);
    }

private:
    void Run(const std::string& sql, const std::vector<std::string>& names, const std::vector<Variant>& values,
             TAIMbxRows* rows) {
        const bool own = !transaction_.InTransaction();
        if (own) transaction_.StartTransaction();
        try {
            db::Statement st(database_, transaction_, sql);
            Bind(st, names, values);
            st.ExecQuery();
            if (rows) {
                rows->Clear();
                for (int i = 0; i < st.FieldCount(); ++i) rows->Fields.push_back(st.Fields(i).Name());
                for (; !st.Eof(); st.Next()) {
                    std::vector<Variant> row;
                    for (int i = 0; i < st.FieldCount(); ++i) row.push_back(FieldValue(st.Fields(i)));
                    rows->Rows.push_back(std::move(row));
                }
            }
            st.Close();
        } catch (...) {
            if (own && transaction_.InTransaction()) transaction_.Rollback();
            throw;
        }
        if (own) transaction_.Commit();
    }

    db::Database& database_;
    db::Transaction transaction_;
};

}  // namespace

TAIMbxFbExecutor::TAIMbxFbExecutor(std::string database_name, std::vector<std::string> params)
    : database_name_(std::move(database_name)), params_(std::move(params)), thread_([this] { Run(); }) {}

TAIMbxFbExecutor::~TAIMbxFbExecutor() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    thread_.join();
}

void TAIMbxFbExecutor::Queue(std::shared_ptr<TAIMbxJob> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    work_.notify_all();
}

void TAIMbxFbExecutor::Run() {
    std::unique_ptr<db::Database> database;
    std::unique_ptr<FbAccess> access;
    for (;;) {
        std::shared_ptr<TAIMbxJob> job;
        {
            std::unique_lock lock(lock_);
            work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            if (!database) {
                database = std::make_unique<db::Database>(database_name_, db::DatabaseParams::FromLines(params_));
                database->Connect();
                access = std::make_unique<FbAccess>(*database);
            }
            job->Callback(*access);
        } catch (const EAIMailbox& e) {
            job->Failed = true;
            job->Code = e.Code;
            job->Message = e.Message();
        } catch (const std::exception& e) {
            job->Failed = true;
            job->Code = "db";
            job->Message = ExceptionText(e);
        }
        // A job that failed half way leaves no transaction open for the next one.
        try {
            if (access && access->InTransaction()) access->Rollback();
        } catch (const std::exception&) {
            // The connection is broken: the next job opens a new one.
            LogSwallowed("TAIMailbox database job rollback");
            access.reset();
            database.reset();
        }
        job->Finish();
    }
}

}  // namespace orvix
