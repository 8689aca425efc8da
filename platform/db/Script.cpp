/*
 * Splits a script into classified statements and runs them in order on one connection. ParseScript
 * walks the text once, tracking the line and the current terminator, and passes the statement
 * bodies to Classify, which fills in kind and argument. Execute parses the whole script before it
 * runs anything, yet reports a parse error last, after the statements before it have run. Run
 * changes a setting, ends the transaction or sends SQL; auto_ddl_ and dialect_ carry from one
 * statement to the next.
 */
#include "platform/db/Script.h"

#include <memory>

#include "platform/db/AsciiText.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"

namespace orvix::db {

namespace {

// A character of an identifier: a "q" after one is no text's beginning.
bool IsIdentifierChar(char c) { return IsAsciiAlphanumeric(c) || c == '_' || c == '$'; }

// Cuts at blanks alone and knows nothing of quotes or comments, so punctuation stays attached:
// "INSERT INTO t(a)" gives three words, the last being "t(a)".
std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && detail::IsBlank(s[i])) ++i;
        size_t b = i;
        while (i < s.size() && !detail::IsBlank(s[i])) ++i;
        if (i > b) words.emplace_back(s.substr(b, i - b));
    }
    return words;
}

// isql's own settings that change only its display: accepted and ignored.
bool IsDisplaySetting(const std::string& word) {
    static const char* const kWords[] = {"STATS",       "STATISTICS", "ECHO",          "LIST",  "HEADING",  "COUNT",
                                         "PLAN",        "PLANONLY",   "TIME",          "BAIL",  "WARNINGS", "WARNING",
                                         "BLOBDISPLAY", "BLOB",       "SQLDA_DISPLAY", "WIDTH", "ROWCOUNT", "EXPLAIN"};
    // The comparison is exact, so the word must come in already upper-cased, as Classify passes
    // it.
    for (const char* w : kWords)
        if (word == w) return true;
    return false;
}

// Compares upper-cased words but keeps the text as written. A statement that does not fit a whole
// pattern stays Kind::Sql and goes to the server. Arguments are stored upper-cased and are checked
// later, in Run.
ScriptStatement Classify(std::string text, int line) {
    ScriptStatement s;
    s.text = std::move(text);
    s.line = line;
    std::vector<std::string> w = Words(s.text);
    std::vector<std::string> u;
    for (const auto& x : w) u.push_back(AsciiUpperCase(x));
    auto is = [&](size_t i, const char* word) { return i < u.size() && u[i] == word; };
    if (is(0, "COMMIT") || is(0, "ROLLBACK")) {
        size_t i = 1;
        if (is(i, "WORK")) ++i;
        // For COMMIT WORK RETAIN, i is 2 and u.size() is 3, so the last word is tested for RETAIN.
        // For a plain COMMIT, i equals u.size() at 1 and the argument stays empty. Other trailing
        // words fail both tests.
        if (i == u.size() || (i + 1 == u.size() && is(i, "RETAIN"))) {
            s.kind = is(0, "COMMIT") ? ScriptStatement::Kind::Commit : ScriptStatement::Kind::Rollback;
            s.argument = i < u.size() ? "RETAIN" : "";
        }
        return s;  // ROLLBACK TO SAVEPOINT x and the like are SQL
    }
    if (!is(0, "SET")) return s;
    if (is(1, "AUTODDL") && u.size() <= 3) {
        s.kind = ScriptStatement::Kind::SetAutoDDL;
        s.argument = u.size() == 3 ? u[2] : "ON";
    } else if (is(1, "SQL") && is(2, "DIALECT") && u.size() == 4) {
        s.kind = ScriptStatement::Kind::SetSqlDialect;
        s.argument = u[3];
    } else if (is(1, "NAMES") && u.size() == 3) {
        s.kind = ScriptStatement::Kind::SetNames;
        s.argument = u[2];
    } else if (u.size() >= 2 && IsDisplaySetting(u[1]) && !(is(1, "STATISTICS") && is(2, "INDEX"))) {
        s.kind = ScriptStatement::Kind::Ignored;  // SET STATISTICS INDEX x is SQL
    }
    return s;
}

// Data statements that return nothing can run in one engine call, without a prepared handle
// (most of a long script). Anything that may return rows or define metadata is prepared, so that
// its type decides how it runs.
bool RunsImmediately(const std::vector<std::string>& upper_words, const std::string& text) {
    if (upper_words.empty()) return false;
    const std::string& first = upper_words[0];
    if (first != "INSERT" && first != "UPDATE" && first != "DELETE" && first != "MERGE") return false;
    // This searches the whole text, so RETURNING inside a string or a column name also sends the
    // statement down the prepared path, which can run it as well.
    return AsciiUpperCase(text).find("RETURNING") == std::string::npos;
}

}  // namespace

// Cuts the script at terminators that stand outside strings and comments. On an error it returns
// at once, with the statements collected so far still in the result.
ScriptParseResult ParseScript(std::string_view script) {
    ScriptParseResult result;
    std::string terminator = ";";
    size_t i = 0, n = script.size();
    int line = 1;
    // The one place where i moves, so that newlines inside strings and comments are counted too.
    // It stops at n, which lets callers pass a position beyond the end.
    auto advance = [&](size_t to) {
        for (; i < to && i < n; ++i)
            if (script[i] == '\n') ++line;
    };
    while (true) {
        // Skip blanks and comments before a statement.
        while (i < n) {
            if (detail::IsBlank(script[i])) {
                advance(i + 1);
            } else if (script.compare(i, 2, "--") == 0) {
                size_t e = script.find('\n', i);
                advance(e == std::string_view::npos ? n : e);
            } else if (script.compare(i, 2, "/*") == 0) {
                size_t e = script.find("*/", i + 2);
                if (e == std::string_view::npos) {
                    result.error = "Unterminated comment";
                    result.error_line = line;
                    return result;
                }
                advance(e + 2);
            } else {
                break;
            }
        }
        if (i >= n) break;
        size_t start = i;
        int start_line = line;
        size_t end = std::string_view::npos;  // position of the terminator
        while (i < n) {
            // At i == start the preceding character lies outside this statement, so it is not
            // examined.
            char c = script[i];
            // Firebird 3's q'<x>...<x>' text: its own closing pair ends it, whatever it holds.
            if ((c == 'q' || c == 'Q') && i + 2 < n && script[i + 1] == '\'' &&
                (i == start || !IsIdentifierChar(script[i - 1]))) {
                const char open = script[i + 2];
                const char close = open == '(' ? ')' : open == '{' ? '}' : open == '[' ? ']' : open == '<' ? '>' : open;
                // For q'[a'b;]' the pair to find is ]' and the search starts at i + 3, just past
                // the opening bracket, so the inner quote and semicolon are passed over. A
                // character that is not an opening bracket closes itself, as in q'!a!'.
                const char closing[] = {close, '\'', 0};
                const size_t e = script.find(closing, i + 3);
                if (e == std::string_view::npos) {
                    result.error = "Unterminated string";
                    result.error_line = line;
                    return result;
                }
                advance(e + 2);
            } else if (c == '\'' || c == '"') {
                int quote_line = line;
                size_t j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (script[j] == c) {
                        // A doubled quote is a quote within the text: in 'it''s' both are stepped
                        // over and the scan goes on to the last one. Only j moves here, so line
                        // still names the opening quote's line if no end is found.
                        if (j + 1 < n && script[j + 1] == c) {
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    ++j;
                }
                if (!closed) {
                    result.error = "Unterminated string";
                    result.error_line = quote_line;
                    return result;
                }
                advance(j + 1);
            } else if (script.compare(i, 2, "--") == 0) {
                // A comment inside a statement stays in its body. It is stepped over here so that
                // a quote or terminator in it has no effect.
                size_t e = script.find('\n', i);
                advance(e == std::string_view::npos ? n : e);
            } else if (script.compare(i, 2, "/*") == 0) {
                int comment_line = line;
                size_t e = script.find("*/", i + 2);
                if (e == std::string_view::npos) {
                    result.error = "Unterminated comment";
                    result.error_line = comment_line;
                    return result;
                }
                // Tested after strings and comments, so a terminator within them is not seen. The
                // match is exact, including letter case; while the terminator is "^", a semicolon
                // is ordinary text, which keeps a procedure body in one piece.
                advance(e + 2);
            } else if (script.compare(i, terminator.size(), terminator) == 0) {
                end = i;
                break;
            } else {
                advance(i + 1);
            }
        }
        // Without a closing terminator, the rest of the script is the last statement.
        std::string_view body = script.substr(start, (end == std::string_view::npos ? n : end) - start);
        while (!body.empty() && detail::IsBlank(body.back())) body.remove_suffix(1);
        if (end != std::string_view::npos) advance(end + terminator.size());
        // Nothing stands between two terminators in a row, so ";;" adds no statement.
        if (body.empty()) continue;

        std::vector<std::string> w = Words(body);
        // Applied here because it decides how the following text is cut. "SET TERM ^ ;" is still
        // ended by the old ";", so its body has three words and "^" takes over; "SET TERM ; ^"
        // changes it back the same way.
        if (w.size() >= 2 && AsciiUpperCase(w[0]) == "SET" && AsciiUpperCase(w[1]) == "TERM") {
            if (w.size() != 3) {
                result.error = "SET TERM needs one terminator";
                result.error_line = start_line;
                return result;
            }
            terminator = w[2];
            ScriptStatement s;
            s.kind = ScriptStatement::Kind::SetTerm;
            s.text = std::string(body);
            s.argument = terminator;
            s.line = start_line;
            result.statements.push_back(std::move(s));
            continue;
        }
        result.statements.push_back(Classify(std::string(body), start_line));
    }
    return result;
}

ScriptRunner::ScriptRunner(Database& database, Transaction& transaction)
    : database_(database), transaction_(transaction) {}

// Runs one statement and throws EDatabaseError when it fails; Execute decides whether the script
// goes on.
void ScriptRunner::Run(const ScriptStatement& s, int index) {
    (void)index;
    using Kind = ScriptStatement::Kind;
    switch (s.kind) {
        case Kind::SetTerm:
        case Kind::Ignored:
            return;
        case Kind::SetAutoDDL:
            if (s.argument != "ON" && s.argument != "OFF") throw EDatabaseError("SET AUTODDL takes ON or OFF");
            auto_ddl_ = s.argument == "ON";
            return;
        case Kind::SetSqlDialect:
            if (s.argument != "1" && s.argument != "3") throw EDatabaseError("Unsupported SQL dialect " + s.argument);
            // Only "1" or "3" gets this far, so subtracting '0' from the single digit gives the
            // number. It takes effect when the next SQL statement is run.
            dialect_ = s.argument[0] - '0';
            return;
        case Kind::SetNames:
            // The connection's character set is not changed here: the statement passes only if it
            // names the set already in use, in either letter case.
            if (AsciiUpperCase(s.argument) != AsciiUpperCase(database_.Params().lc_ctype))
                throw EDatabaseError("SET NAMES " + s.argument + " differs from the connection's character set " +
                                     database_.Params().lc_ctype);
            return;
        case Kind::Commit:
            if (s.argument == "RETAIN") {
                transaction_.CommitRetaining();
            } else {
                transaction_.Commit();
                // Started again at once, so that the next statement finds a transaction. The
                // RETAIN form needs no restart because the engine keeps the transaction's context
                // open.
                transaction_.StartTransaction();
            }
            return;
        case Kind::Rollback:
            if (s.argument == "RETAIN") {
                transaction_.RollbackRetaining();
            } else {
                transaction_.Rollback();
                transaction_.StartTransaction();
            }
            return;
        case Kind::Sql:
            break;
    }
    // The beginning is enough for the leading keywords tested below. RunsImmediately also reads
    // just the first of these words and gets the full text separately.
    std::string upper = AsciiUpperCase(s.text.substr(0, 40));
    std::vector<std::string> w = Words(upper);
    // These would create or switch the connection, replace the transaction, or read another file,
    // while the runner works on the two objects its caller gave it.
    if (!w.empty() &&
        ((w[0] == "CREATE" && w.size() > 1 && (w[1] == "DATABASE" || w[1] == "SCHEMA")) || w[0] == "CONNECT" ||
         w[0] == "INPUT" || (w[0] == "SET" && w.size() > 1 && w[1] == "TRANSACTION")))
        throw EDatabaseError("Statement not supported in a script: " + s.text.substr(0, 60));

    const int saved_dialect = database_.SqlDialect();
    database_.SetSqlDialect(dialect_);
    // The dialect belongs to the shared Database, so it is put back on every way out, exceptions
    // included. Being declared before q, this object is destroyed after it.
    struct Restore {
        Database& db;
        int dialect;
        ~Restore() { db.SetSqlDialect(dialect); }
    } restore{database_, saved_dialect};

    if (RunsImmediately(w, s.text)) {
        // Execute starts a transaction, but a callback may have ended it since.
        if (!transaction_.Active()) transaction_.StartTransaction();
        detail::Status st;
        // Length 0 tells the client that the text is null-terminated, so a long statement need not
        // fit the call's 16-bit length.
        isc_dsql_execute_immediate(st.get(), detail::RawHandles::Of(database_), detail::RawHandles::Of(transaction_), 0,
                                   s.text.c_str(), static_cast<unsigned short>(dialect_), nullptr);
        detail::Check(st);
        return;
    }

    Statement q(database_, transaction_);
    // Scripts have no values to bind, and a colon in a procedure body marks a PSQL variable.
    q.SetParamCheck(false);
    q.SetSQL(s.text);
    q.Prepare();
    if (auto_ddl_ && q.Type() == StatementType::DDL && commit_definition) {
        q.ExecQuery();
        // Closed before the callback, which ends the transaction q has just run in.
        q.Close();
        commit_definition();
        return;
    }
    if (auto_ddl_ && q.Type() == StatementType::DDL) {
        // The caller's transaction may still be open on this same thread. With "nowait" a lock
        // conflict with it fails at once, where waiting for it could never end.
        Transaction ddl(database_, {"read_committed", "rec_version", "nowait", "write"});
        ddl.StartTransaction();
        q.SetTransaction(ddl);
        try {
            q.ExecQuery();
            q.Close();
            ddl.Commit();
        } catch (...) {
            // ddl is destroyed before q, so q must be pointed back at transaction_ first, on this
            // path as on the normal one.
            q.SetTransaction(transaction_);
            throw;
        }
        q.SetTransaction(transaction_);
        return;
    }
    q.ExecQuery();
    q.Close();
}

int ScriptRunner::Execute(std::string_view script) {
    // The dialect is taken afresh from the connection on each call, while auto_ddl_ keeps what an
    // earlier script or SetAutoDDL left.
    dialect_ = database_.SqlDialect();
    if (!transaction_.Active()) transaction_.StartTransaction();
    ScriptParseResult parsed = ParseScript(script);
    int executed = 0;
    for (size_t i = 0; i < parsed.statements.size(); ++i) {
        const ScriptStatement& s = parsed.statements[i];
        const int index = static_cast<int>(i);
        try {
            Run(s, index);
            // Script commands count too: SET TERM, COMMIT and ignored settings each add one.
            ++executed;
        } catch (const EDatabaseError& e) {
            ScriptError err;
            err.message = e.Message();
            err.sql = s.text;
            err.line = s.line;
            err.statement_index = index;
            err.sql_code = e.SQLCode();
            err.gds_code = e.IBErrorCode();
            // Without a handler the error is raised again with its line. A handler returning false
            // ends the run with the count so far; one returning true skips the failed statement,
            // which gets no on_statement call.
            if (!on_error || !on_error(err)) {
                if (on_error) return executed;
                throw EDatabaseError(e.Message() + "\r\nLine " + std::to_string(s.line) + ": " + s.text.substr(0, 200),
                                     e.SQLCode(), e.GdsCodes());
            }
            continue;
        }
        // Outside the try block, so an exception from this callback does not reach on_error. One
        // of type EDatabaseError from commit_definition does, since Run calls that.
        if (on_statement) on_statement(s, index);
    }
    if (!parsed.error.empty()) {
        ScriptError err;
        err.parse_error = true;
        err.message = parsed.error;
        err.line = parsed.error_line;
        // The index the broken statement would have had: after three good ones, 0 to 2, it is 3.
        err.statement_index = static_cast<int>(parsed.statements.size());
        if (on_error) {
            // The handler's answer is not used, as no statements are left to run.
            on_error(err);
        } else {
            throw EDatabaseError(parsed.error + " at line " + std::to_string(parsed.error_line));
        }
    }
    return executed;
}

}  // namespace orvix::db
