// IBX's TIBScript for scripts: an SQL script (statements ended by the Terminator, SET TERM,
// COMMIT, ROLLBACK, SET AUTODDL) run on the script's TIBDatabase with the layer's script runner.
// Data statements run in the script's TIBTransaction (started when it is not active; the script
// commits); with AutoDDL each definition statement is committed at once, with what ran before it in
// that transaction, and the transaction starts again. An error goes to
// OnExecuteError (OnParseError for text that does not split into statements), whose Ignore goes on
// with the next statement; without a handler it is raised.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/Script.h"
#include "platform/rtl/SysUtils.h"
#include "platform/scriptclasses/ClassSupport.h"
#include "platform/scriptclasses/DatabaseCore.h"

namespace orvix::scriptclasses {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

struct ScriptData {
    Value database, transaction;
    OwnedStrings script;
    std::string terminator = ";";
    bool auto_ddl = true;
    bool statistics = true;
    std::string component_name;
};

// The text as the runner reads it: a terminator other than ";" set as SET TERM would set it, on
// the first line, so that the lines keep their numbers.
std::string RunnerText(const ScriptData& s) {
    const std::string text = s.script.Text();
    if (s.terminator.empty() || s.terminator == ";") return text;
    return "SET TERM " + s.terminator + " ;" + text;
}

// The statement's text for a handler; the line as IBX counts it (from 0).
struct ReportedError {
    std::string message, sql;
    int line = 0;
    bool parse = false;
    int sql_code = 0, gds_code = 0;
};

void ExecuteScript(Call& c, ScriptData& s) {
    if (!c.engine.Native(s.database, c.engine.FindClass("TIBDatabase"))) RaiseIBClient("Database not assigned");
    db::Database* connection = ConnectionOf(c.engine, s.database);
    if (!connection) RaiseIBClient("Cannot perform operation -- DB is not open");
    db::Transaction& transaction = TransactionOn(c.engine, s.transaction, s.database);
    db::ScriptRunner runner(*connection, transaction);
    runner.SetAutoDDL(s.auto_ddl);
    // A definition is committed in the script's own transaction, which starts again: the statements
    // after it see what it made also in a snapshot, IBX's default. The commit closes the
    // transaction's datasets, as the script's own Commit does.
    // A commit that fails is the statement's error, for OnExecuteError as well.
    runner.commit_definition = [&c, &s, &transaction] {
        CloseDataSetsOn(c.engine, nullptr, TransactionOf(c.engine, s.transaction));
        transaction.Commit();
        transaction.StartTransaction();
    };
    runner.on_statement = [&c](const db::ScriptStatement&, int) {
        if (c.engine.StopRequested()) throw script::ScriptError("Script stopped", "EAbort");
    };
    ReportedError unhandled;
    bool failed = false;
    runner.on_error = [&](const db::ScriptError& error) {
        const int line = error.line > 0 ? error.line - 1 : 0;
        const char* event = error.parse_error ? "OnParseError" : "OnExecuteError";
        if (c.engine.EventBound(c.instance, event)) {
            std::vector<Variant> args{ObjectVariant(c.instance), Variant(error.message), Variant(error.sql),
                                      Variant(static_cast<int32_t>(line))};
            if (!error.parse_error) args.emplace_back(false);
            c.engine.FireEvent(c.instance, event, args);
            return !error.parse_error && args[4].AsBoolean();
        }
        unhandled = {error.message, error.sql, line, error.parse_error, error.sql_code, error.gds_code};
        failed = true;
        return false;
    };
    Guard([&] { return runner.Execute(RunnerText(s)); });
    if (failed) {
        if (unhandled.parse) RaiseIBClient(unhandled.message);
        RaiseInterBase(unhandled.message, unhandled.sql_code, unhandled.gds_code);
    }
}

}  // namespace

void RegisterScriptClass(Engine& e) {
    auto cls = e.AddClass("TIBScript", "TComponent");
    cls.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<ScriptData>()); });
    cls.BeforeFree([](Engine& engine, const Value& instance) {
        if (auto* s = static_cast<ScriptData*>(engine.Native(instance))) s->script.Release(engine);
    });
    auto of = [](Engine& e2, const Value& v, const ClassInfo& c) -> ScriptData& {
        return Instance<ScriptData>(e2, v, c);
    };
    for (auto [name, type, member] : {std::tuple{"Database", "TIBDatabase", &ScriptData::database},
                                      std::tuple{"Transaction", "TIBTransaction", &ScriptData::transaction}})
        cls.Property(
            name, type, G([of, member = member, type = type](Engine& e2, const Value& v, const ClassInfo& c) {
                const Value& object = of(e2, v, c).*member;
                return ObjectVariant(e2.Native(object, e2.FindClass(type)) ? object : Value());
            }),
            S([of, member = member, type = type](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                const Value object = ObjectArg(x);
                if (object.obj() != 0 && !e2.Native(object, e2.FindClass(type)))
                    RaiseIBClient(std::string(type) == "TIBDatabase" ? "Database not assigned"
                                                                     : "Transaction not assigned");
                of(e2, v, c).*member = object;
            }));
    cls.Property("Script", "TStrings", G([of](Engine& e2, const Value& v, const ClassInfo& c) {
                     return ObjectVariant(of(e2, v, c).script.Object(e2));
                 }));
    cls.Property("Terminator", "String",
                 G([of](Engine& e2, const Value& v, const ClassInfo& c) { return of(e2, v, c).terminator; }),
                 S([of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     of(e2, v, c).terminator = Trim(VarToStr(x));
                 }));
    cls.Property("AutoDDL", "Boolean",
                 G([of](Engine& e2, const Value& v, const ClassInfo& c) { return of(e2, v, c).auto_ddl; }),
                 S([of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     of(e2, v, c).auto_ddl = x.AsBoolean();
                 }));
    // IBX gathers the database's counters with it; kept so that scripts setting it run.
    cls.Property("Statistics", "Boolean",
                 G([of](Engine& e2, const Value& v, const ClassInfo& c) { return of(e2, v, c).statistics; }),
                 S([of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     of(e2, v, c).statistics = x.AsBoolean();
                 }));
    cls.Method("procedure ExecuteScript", H([of](Call& c) { ExecuteScript(c, of(c.engine, c.instance, *c.cls)); }));
    // Whether the text splits into statements; nothing runs.
    cls.Method("function ValidateScript: Boolean", H([of](Call& c) {
                   ScriptData& s = of(c.engine, c.instance, *c.cls);
                   const db::ScriptParseResult parsed = db::ParseScript(RunnerText(s));
                   if (!parsed.error.empty() && c.engine.EventBound(c.instance, "OnParseError")) {
                       std::vector<Variant> args{
                           ObjectVariant(c.instance), Variant(parsed.error), Variant(std::string()),
                           Variant(static_cast<int32_t>(parsed.error_line > 0 ? parsed.error_line - 1 : 0))};
                       c.engine.FireEvent(c.instance, "OnParseError", args);
                   }
                   c.result = Variant(parsed.error.empty());
               }));
    cls.Event("OnParseError", "procedure(Sender: TObject; Error: String; SQLText: String; LineIndex: Integer)");
    cls.Event("OnExecuteError",
              "procedure(Sender: TObject; Error: String; SQLText: String; LineIndex: Integer; var Ignore: Boolean)");
    RegisterComponentName<ScriptData>(cls);
}

}  // namespace orvix::scriptclasses
