// The names a script task (type 7) sees: what every binding adds (the standard classes, the script
// API, the dashboards, the function library) beside the engine's own library, and a script that uses
// a name both have, each in its own meaning, run as a task.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "service/config/Config.h"
#include "service/module/ModuleFactory.h"
#include "service/module/TaskTypes.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/DataModulePascalScript.h"
#include "workers/TaskModules.h"

using namespace orvix;
using namespace orvix::testing;
using Declared = script::Engine::Declared;

namespace {

const char* KindName(Declared kind) {
    switch (kind) {
        case Declared::kVariable:
            return "variable";
        case Declared::kConstant:
            return "constant";
        case Declared::kRoutine:
            return "routine";
        case Declared::kType:
            return "type";
        default:
            return "name";
    }
}

// What the program writes, or its compile or run error.
std::string Output(script::Engine& engine, const std::string& program) {
    std::string out;
    engine.SetOutput([&](std::string_view text) { out += text; });
    if (!engine.Compile(program)) return "compile error: " + engine.error().message;
    if (!engine.Execute()) return "run error: " + engine.error().message;
    return out;
}

class ServiceScriptNames : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterTaskModules();
    }
    // A script task's module, connected, its engine prepared as for a run.
    std::unique_ptr<TdmBase> PreparedTask() {
        TModuleArgs args;
        args.config.ini_file = ini_;
        EXPECT_TRUE(ReadWorkerIni(args.config));
        args.parameters = "begin end.";
        std::unique_ptr<TdmBase> module = CreateTaskModule(kTypSkryptPascal, args);
        auto* task = dynamic_cast<TdmPascalScript*>(module.get());
        EXPECT_NE(nullptr, task);
        if (!task) return nullptr;
        EXPECT_TRUE(task->Connect());
        task->BindParameters();
        task->PrepareScript();
        return module;
    }
};

// Every name the bindings add, checked against the engine's own: none may take a standard name away
// from scripts. A constant that takes the name of a standard constant of another type leaves the
// standard one where only its type fits; that one must still be what a variable of its type gets.
TEST_F(ServiceScriptNames, NoBindingHidesAStandardName) {
    std::unique_ptr<TdmBase> module = PreparedTask();
    ASSERT_NE(nullptr, module);
    script::Engine& service = static_cast<TdmPascalScript&>(*module).Script();
    script::Engine bare;
    const std::vector<script::Engine::HostName> names = service.HostNames();
    // The bindings were all there: each of them adds names of its own.
    std::set<std::string> added;
    for (const auto& name : names) added.insert(UpperCase(name.name));
    for (const char* probe : {"TIBQUERY", "WORKER_RESULT", "TDASHBOARDFORM", "KWOTASLOWNIE", "TLKJSONOBJECT"})
        EXPECT_TRUE(added.count(probe)) << probe;

    std::set<std::string> seen;
    std::string hidden;
    std::vector<std::string> kept;
    for (const auto& name : names) {
        const Declared standard = bare.HostNameUse(name.name);
        if (standard != Declared::kVariable && standard != Declared::kConstant && standard != Declared::kRoutine &&
            standard != Declared::kType)
            continue;
        if (!seen.insert(UpperCase(name.name)).second) continue;
        // The function library's own version of a standard routine (Sleep that delivers database
        // events, StrToIntDef that skips blanks) takes the same calls with the same types.
        if (name.kind == Declared::kRoutine && standard == Declared::kRoutine) {
            const std::string want = bare.RoutineSignature(name.name), got = service.RoutineSignature(name.name);
            if (!want.empty() && got == want) continue;
            hidden += "\n  routine " + name.name + got + " where the engine's is " + name.name + want;
            continue;
        }
        if (name.kind == Declared::kConstant && standard == Declared::kConstant) {
            const std::string type = bare.ConstantType(name.name);
            if (!type.empty() && type != name.type) {
                const std::string program = "var v: " + type + "; begin v := " + name.name + "; WriteLn(v); end.";
                const std::string want = Output(bare, program), got = Output(service, program);
                if (got == want) {
                    kept.push_back(name.name);
                    continue;
                }
                hidden += "\n  " + name.name + ": as " + type + " gives \"" + got + "\", the engine's \"" + want + "\"";
                continue;
            }
        }
        hidden += "\n  " + std::string(KindName(name.kind)) + " " + name.name + " " + name.type + " hides the " +
                  KindName(standard) + " " + name.name;
    }
    EXPECT_EQ("", hidden) << "names of the bindings that hide the engine's own";
    // ffNumber is one: the dashboards' form field kind and FloatToStrF's format.
    EXPECT_EQ(std::vector<std::string>{"ffNumber"}, kept);
}

// A task's script formats a sum with the standard ffNumber and puts a form whose field takes the
// dashboards' ffNumber on a dashboard: both compile, each with its meaning.
TEST_F(ServiceScriptNames, TaskUsesTheStandardAndTheDashboardsFfNumber) {
    const std::string script =
        "var D: TDashboard; F: TDashboardForm; x: Double; c: Currency; Page: String; i: Integer;\n"
        "begin\n"
        "  x := 1234567.891; c := -9876.5;\n"
        "  D := Dashboard('Wpłaty'); F := D.AddForm('Wpłata'); F.SetSaveScript('begin end.');\n"
        "  F.AddField('kwota', 'Kwota', ffNumber).SetMin(0);\n"
        "  Page := D.OfflineHtml; i := Pos('\"label\":\"Kwota\",', Page) + 16;\n"
        "  WORKER_INFO := StringReplace(FloatToStrF(x, ffNumber, 15, 2) + ' ' + CurrToStrF(c, ffNumber, 2), #160, '_',"
        " [rfReplaceAll]) + ' ' + Copy(Page, i, 15);\n"
        "end.";
    InsertTask({.id = 1, .typ = kTypSkryptPascal, .name = "ffNumber", .parameters = script});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    PostEvent("RUN_ZWZADANIE_1");
    const std::string success = "Zakończono powodzeniem ["_w.data();
    ASSERT_TRUE(WaitLogRow(1, success)) << Win1250ToUtf8(FindLogRow(1, "").infoful);
    EXPECT_TRUE(WaitEnded(1));
    EXPECT_EQ("1_234_567,89 -9_876,50 \"type\":\"number\"", FindLogRow(1, success).infoful);
}

}  // namespace
