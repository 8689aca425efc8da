// Data sources and the SQL source runner: /*IF*/ blocks, parameter binding and the JSON table
// that every reader of source data takes.
#include <chrono>

#include "ai/data/SQLPrivileges.h"
#include "dashboards/model/DashboardDefU.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/config/KontekstOperatoraU.h"
#include "service/helpers/IsoDateTime.h"
#include "service/helpers/TextBuilder.h"

namespace orvix::dashboards {

TDashboardSource::TDashboardSource(TDashboard* owner, std::string_view source_key, std::string sql_text,
                                   bool fixed_rows, std::string script_text)
    : TDashboardObj(owner),
      key(Trim(source_key)),
      fixed(fixed_rows),
      sql(std::move(sql_text)),
      script(std::move(script_text)) {}

void TDashboardSource::AddRow(const Variant& id, std::string_view name) {
    if (!fixed) throw Exception("Źródło „"_wa + key + "”: AddRow tylko dla AddSourceFixed."_wa);
    // The four lists run in parallel: index i in each belongs to the same row, so a row has to be
    // added to all of them together.
    fixed_rows.push_back("[" + JsonVariant(id) + "," + JsonStr(name) + "]");
    fixed_numeric.push_back(IsNumericVariant(id));
    fixed_ids.push_back(VariantText(id));
    fixed_names.emplace_back(name);
}

std::string FixedSourceJson(const TDashboardSource& source) {
    // The ID column is declared a number only if there is at least one row and every ID is
    // numeric; a single text ID, or no rows at all, makes it text.
    bool numeric = !source.fixed_rows.empty();
    for (bool n : source.fixed_numeric) numeric = numeric && n;
    std::string out = std::string("{\"columns\":[{\"name\":\"ID\",\"type\":\"") + (numeric ? "number" : "text") +
                      "\"},{\"name\":\"NAZWA\",\"type\":\"text\"}],\"rows\":[";
    for (size_t i = 0; i < source.fixed_rows.size(); ++i) {
        if (i) out += ",";
        out += source.fixed_rows[i];
    }
    return out + "]}";
}

// Names match without regard to case, and the first match wins. A missing name and an empty value
// both give "", so callers cannot tell them apart.
std::string ParamValue(const SqlParams& params, std::string_view name) {
    for (const auto& [n, v] : params)
        if (SameText(n, name)) return v;
    return {};
}

// As a name=value string list: an empty value removes the name.
void SetParamValue(SqlParams& params, std::string_view name, std::string_view value) {
    for (auto it = params.begin(); it != params.end(); ++it)
        if (SameText(it->first, name)) {
            if (value.empty())
                params.erase(it);
            else
                it->second = value;
            // Leaving at once matters after the erase, which invalidates the iterator the loop
            // would advance.
            return;
        }
    if (!value.empty()) params.emplace_back(name, value);
}

namespace {
bool IsParamChar(char c) { return IsAsciiAlphanumeric(c) || c == '_' || c == '$'; }
void AddOnce(std::vector<std::string>& list, std::string name) {
    if (name.empty()) return;
    for (const auto& n : list)
        if (n == name) return;
    list.push_back(std::move(name));
}
}  // namespace

std::vector<std::string> CollectSqlParams(std::string_view sql) {
    std::vector<std::string> list;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        // A doubled quote inside a literal needs no special case: 'a''b' is read as two literals
        // side by side. An unclosed quote ends the scan and keeps the names found so far.
        if (c == '\'' || c == '"') {
            size_t close = sql.find(c, i + 1);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t eol = sql.find_first_of("\r\n", i + 2);
            i = eol == std::string_view::npos ? n : eol;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t close = sql.find("*/", i + 2);
            size_t body_end = close == std::string_view::npos ? n : close;
            std::string_view body = sql.substr(i + 2, body_end - (i + 2));
            if (body.size() >= 3 && UpperCase(body.substr(0, 3)) == "IF ")
                AddOnce(list, AnsiUpperCase(Trim(body.substr(3))));
            i = close == std::string_view::npos ? n : close + 2;
        } else if (c == ':') {
            size_t j = i + 1;
            while (j < n && IsParamChar(sql[j])) ++j;
            // A colon with no name after it gives an empty string, which AddOnce drops.
            AddOnce(list, AnsiUpperCase(sql.substr(i + 1, j - i - 1)));
            i = j;
        } else {
            ++i;
        }
    }
    return list;
}

std::string ApplySqlIfBlocks(std::string_view sql, const SqlParams& params) {
    // Markers are searched in the upper-cased copy but the text is cut from the original, so both
    // must have the same length, position for position.
    const std::string upper = UpperCase(sql);
    std::string out;
    out.reserve(sql.size());
    size_t pos = 0;
    for (;;) {
        size_t open = upper.find("/*IF ", pos);
        if (open == std::string::npos) {
            out.append(sql.substr(pos));
            return out;
        }
        size_t close = upper.find("*/", open + 5);
        if (close == std::string::npos) throw Exception("Niedomknięty znacznik /*IF ... */ w SQL."_wa);
        std::string block_key = Trim(sql.substr(open + 5, close - open - 5));
        size_t end = upper.find("/*END*/", close + 2);
        if (end == std::string::npos) throw Exception("Brak /*END*/ dla /*IF " + block_key + "*/ w SQL.");
        out.append(sql.substr(pos, open - pos));
        // A value made only of blanks counts as no value, the same rule BindSourceParams follows
        // when it binds NULL.
        if (!Trim(ParamValue(params, block_key)).empty()) out.append(sql.substr(close + 2, end - close - 2));
        pos = end + 7;
    }
}

namespace {
bool IsEndOfDayParam(std::string_view name) {
    const std::string upper = UpperCase(name);
    auto ends = [&](std::string_view tail) {
        return upper.size() >= tail.size() && upper.compare(upper.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends("_DO") || ends("_DO1");
}
}  // namespace

// Gives every parameter of the prepared statement a value. Preparing comes first, since the loop
// reads the parameters and their SQL types from the statement.
void BindSourceParams(db::Statement& query, const SqlParams& params) {
    query.Prepare();
    for (int i = 0; i < query.ParamCount(); ++i) {
        db::Param& p = query.Params(i);
        const std::string value = Trim(ParamValue(params, p.Name()));
        if (value.empty()) {
            p.SetNull();
            continue;
        }
        const int type = query.ParamSqlType(i);
        if (type == db::sqltype::kTimestamp || type == db::sqltype::kDate) {
            TDateTime when = 0;
            if (!TryParseIsoDateTime(value, when))
                throw Exception("Parametr :" + p.Name() + " – niepoprawna data „"_wa + value +
                                "” (oczekiwano RRRR-MM-DD)."_wa);
            // Ten characters mean a date without a time. As the upper end of a timestamp range it
            // would stop at midnight and lose that day's rows, so :DATA_DO given as 2024-05-31
            // becomes 2024-05-31 23:59:59. TDateTime counts in days, hence the division by 86400.
            // A DATE parameter has no time part and is left alone.
            if (value.size() == 10 && type == db::sqltype::kTimestamp && IsEndOfDayParam(p.Name()))
                when += (23 * 3600 + 59 * 60 + 59) / 86400.0;
            p.SetDateTime(when);
        } else {
            p.SetString(value);
        }
    }
}

SourceQuery::SourceQuery() = default;
SourceQuery::SourceQuery(SourceQuery&&) noexcept = default;
SourceQuery& SourceQuery::operator=(SourceQuery&&) noexcept = default;
SourceQuery::~SourceQuery() = default;

// Returns a query that is already executed, ready for reading; the caller finishes it with
// CloseSourceQuery. Any failure, including a missing database for this thread, is thrown.
SourceQuery OpenSourceQuery(std::string_view sql, const SqlParams& params, db::Transaction* transaction) {
    db::Database* database = IBThreadDB_Get();
    if (!database) throw Exception("Brak połączenia z bazą dla wątku obsługi pulpitu."_wa);
    SourceQuery q;
    // Dropped in reverse on a throw: the statement before its transaction.
    if (!transaction) {
        // A transaction passed in stays the caller's and is never stored in q; only one started
        // here is owned, and so committed, by the query.
        q.own_transaction = IBGetTransaction(database, true, true);
        transaction = q.own_transaction.get();
    }
    // Blocks are resolved before the statement is prepared, so parameters inside dropped blocks do
    // not exist in it and need no value.
    q.query = IBGetSQL(database, transaction, ApplySqlIfBlocks(sql, params));
    BindSourceParams(*q.query, params);
    q.query->ExecQuery();
    return q;
}

void CloseSourceQuery(SourceQuery& q) {
    // The destructor runs even if Close or Commit below throws, so both objects are released in
    // any case, the statement before the transaction it runs in.
    struct Release {
        SourceQuery& q;
        ~Release() {
            q.query.reset();
            q.own_transaction.reset();
        }
    } release{q};
    if (q.query) q.query->Close();
    // Only the query's own transaction is committed; the caller's stays open.
    if (q.own_transaction && q.own_transaction->Active()) q.own_transaction->Commit();
}

// Runs a source and returns either the JSON table with its timing or an error text, so callers
// check error and need no handler for Exception. Exceptions of other types still pass through.
SourceRun RunSourceSql(std::string_view sql, const SqlParams& params, db::Transaction* transaction) {
    SourceRun run;
    TAITextBuilder builder(65536);
    try {
        const int64_t t0 = HookTickMs();
        SourceQuery q = OpenSourceQuery(sql, params, transaction);
        const int64_t t1 = HookTickMs();
        // Sums the time of the Next calls alone. The first row is already available after
        // OpenSourceQuery, so its cost falls in the sql part.
        std::chrono::steady_clock::duration fetching{};
        try {
            db::Statement& st = *q.query;
            const int columns = st.FieldCount();
            std::vector<int> kinds(static_cast<size_t>(columns));
            builder.Append("{\"columns\":[");
            for (int c = 0; c < columns; ++c) {
                const db::Field& f = st.Fields(c);
                // The kind is worked out once per column and reused for every row. It also indexes
                // kTypes below, so a new kind needs a type word at its position.
                kinds[static_cast<size_t>(c)] = IBFieldJSONKind(f);
                if (c) builder.AppendChar(',');
                builder.Append("{\"name\":");
                builder.AppendJsonString(f.Name());
                static const char* const kTypes[] = {"number", "date", "text", "text", "binary"};
                builder.Append(",\"type\":\"");
                builder.Append(kTypes[kinds[static_cast<size_t>(c)]]);
                builder.Append("\"}");
            }
            builder.Append("],\"rows\":[");
            bool first = true;
            while (!st.Eof()) {
                builder.Append(first ? "[" : ",[");
                first = false;
                for (int c = 0; c < columns; ++c) {
                    if (c) builder.AppendChar(',');
                    IBFieldToJSON(builder, st.Fields(c), kinds[static_cast<size_t>(c)]);
                }
                builder.AppendChar(']');
                const auto fetch_start = std::chrono::steady_clock::now();
                st.Next();
                fetching += std::chrono::steady_clock::now() - fetch_start;
            }
            builder.Append("]}");
        } catch (...) {
            // The query is closed before the exception moves on to the outer handler, which turns
            // an Exception into run.error.
            CloseSourceQuery(q);
            throw;
        }
        // Closing comes before the result is stored, so a failing commit is reported as an error
        // too. Its time is counted in the json part.
        CloseSourceQuery(q);
        run.json = builder.GetText();
        const int64_t since_t1 = HookTickMs() - t1;
        // The two durations come from separate readings, and HookTickMs may be a hook with another
        // clock. The cap keeps the json part from going negative: 12 ms of fetching within a
        // measured 10 ms is reported as fetch 10, json 0.
        const int64_t fetch_ms =
            std::min<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(fetching).count(), since_t1);
        run.timing = "sql;dur=" + IntToStr(t1 - t0) + ", fetch;dur=" + IntToStr(fetch_ms) +
                     ", json;dur=" + IntToStr(since_t1 - fetch_ms);
    } catch (const Exception& e) {
        // Nothing of a partial result is kept beside the error.
        run.json.clear();
        run.timing.clear();
        run.error = e.Message();
    }
    return run;
}

std::string PermissionWhereFor(int operator_id, int table, std::string_view alias, int mode) {
    // The privileges are those of the operator passed in, not of the current one.
    IKontekstOperatoraPtr context = UtworzKontekstOperatora(operator_id);
    std::string condition = Trim(SQLPrivileges::Where(table, *context, alias, mode));
    // No restriction becomes (1=1), so the result can always follow an AND. The outer brackets
    // keep an OR inside the condition from mixing with the caller's SQL.
    if (condition.empty()) condition = "1=1";
    return "(" + condition + ")";
}

std::string PermissionJoinsFor(int operator_id, int table, std::string_view alias, std::string_view existing,
                               int mode) {
    IKontekstOperatoraPtr context = UtworzKontekstOperatora(operator_id);
    return SQLPrivileges::WhereJoins(table, *context, alias, mode, existing);
}

}  // namespace orvix::dashboards
