// SQL scripts as isql and IBX's TIBScript run them: statements end at the terminator (";" until
// "SET TERM" changes it), "--" and "/* */" comments and strings may hold the terminator, "COMMIT" and
// "ROLLBACK" end the caller's transaction (and start it again), "SET AUTODDL", "SET SQL DIALECT",
// "SET NAMES" and isql's display settings are understood. Statements run one at a time, with a
// callback after each.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::db {

class Database;
class Transaction;

struct ScriptStatement {
    enum class Kind {
        Sql,            // executed by the server
        SetTerm,        // already applied while splitting
        Commit,         // argument "RETAIN" for COMMIT RETAIN
        Rollback,       // argument "RETAIN" for ROLLBACK RETAIN
        SetAutoDDL,     // argument "ON" or "OFF"
        SetSqlDialect,  // argument the number
        SetNames,       // argument the character set
        Ignored,        // isql display settings (SET STATS, SET ECHO, SET LIST, ...)
    };
    Kind kind = Kind::Sql;
    std::string text;  // without the terminator and the comments before it
    std::string argument;
    int line = 0;  // line of its first character, from 1
};

struct ScriptParseResult {
    std::vector<ScriptStatement> statements;  // those before the error, if any
    std::string error;                        // empty when the whole text parsed
    int error_line = 0;
};

ScriptParseResult ParseScript(std::string_view script);

struct ScriptError {
    bool parse_error = false;
    std::string message;  // Firebird's text for execution errors
    std::string sql;      // the failing statement's text (empty for a parse error)
    int line = 0;
    int statement_index = -1;
    int sql_code = 0;
    int gds_code = 0;
};

class ScriptRunner {
public:
    // Data statements run in transaction (started when it is not active; left active at the end for
    // the caller to commit). With AutoDDL on (the default) each definition statement runs in a
    // transaction of the runner's own and is committed at once.
    ScriptRunner(Database& database, Transaction& transaction);

    void SetAutoDDL(bool on) { auto_ddl_ = on; }
    bool AutoDDL() const { return auto_ddl_; }

    // With AutoDDL: when set, a definition statement runs in the script's transaction and this is
    // called after it, to commit that transaction and start the next one (IBX's TIBScript, so that
    // the statements after it, in a snapshot, see what it made); when not set, a definition runs
    // in a transaction of the runner's own.
    std::function<void()> commit_definition;
    // After each statement (also the script commands); an exception thrown here stops the run and
    // passes to the caller.
    std::function<void(const ScriptStatement& statement, int index)> on_statement;
    // A parse or execution error: true goes on with the next statement, false ends the run
    // (Execute returns). Without a handler the error is raised as EDatabaseError, Firebird's text
    // followed by the failing statement's line and its beginning.
    std::function<bool(const ScriptError& error)> on_error;

    // Runs the script; returns the number of statements executed successfully.
    int Execute(std::string_view script);

private:
    void Run(const ScriptStatement& s, int index);

    Database& database_;
    Transaction& transaction_;
    bool auto_ddl_ = true;
    int dialect_ = 1;
};

}  // namespace orvix::db
