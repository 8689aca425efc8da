// The script API module as scripts see it: its variables, constants and enumerations, the classes
// it registers (compared whole with the declarations file), one module per engine, and the
// parameter list and the request and response objects.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"
#include "scriptlib/http/RequestObject.h"
#include "service/config/StaleSQLU.h"
#include "service/helpers/ParamsClass.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/Golden.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::RunScript;

struct Case {
    const char* name;
    const char* script;  // the body of the main block
    const char* expected;
};

void RunTable(Engine& e, const std::vector<Case>& cases, const char* declarations = "") {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, RunScript(e, std::string(declarations) + " begin " + c.script + " end."));
    }
}

TEST(ScriptApi, AFreshScriptSeesTheStartingValuesAndConstants) {
    Engine e;
    e.RegisterModules();
    RunTable(
        e,
        {
            {"WORKER_RESULT", "WriteLn(WORKER_RESULT);", "0\n"},
            {"WORKER_INFO", "WriteLn(Length(WORKER_INFO));", "0\n"},
            {"WYDRUK_WORKER before a host sets it", "WriteLn(WYDRUK_WORKER);", "0\n"},
            {"sending ids", "WriteLn(WYSLIJ_IDKONTRAHENTA, WYSLIJ_IDZADANIEROOT, WYSLIJ_IDTYPAKCJI);", "-1-1-1\n"},
            {"the five lists",
             "WriteLn(VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU), VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU_DO),"
             " VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU_DW), VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU_UDW),"
             " VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU_ND));",
             "TRUETRUETRUETRUETRUE\n"},
            {"texts", "WriteLn(WYSLIJ_TEMAT = '', Length(WYSLIJ_KATALOG));", "TRUE0\n"},
            {"object types", "WriteLn(T_KONTRAHENT, ' ', T_SEJF, ' ', T_AICHATHEAD, ' ', T_DOKUMENTOP);",
             "25 137 130 0\n"},
            {"enumerations", "WriteLn(Ord(rtDialog), Ord(akShare), Ord(mkDelete), Ord(mkNone));", "6740\n"},
            {"tab and line ends", "WriteLn(Length(C_TAB), Ord(C_TAB[1]), Length(C_2CRLF), Length(C_CRLF));", "1942\n"},
            {"dialogs", "WriteLn(DIALOG_TOAST, ' ', DIALOG_INFO, ' ', DIALOG_OKNO_MAKS);", "-1 0 2\n"},
            {"rights", "WriteLn(UPR_UZYTKOWNIKA_0, ' ', UPR_UZYTKOWNIKA_53);", "0 53\n"},
            {"file attributes", "WriteLn(faAnyFile, ' ', faDirectory);", "63 16\n"},
            {"AI", "WriteLn(AI_ERROR_ABORTED, ' ', AI_FORMAT_GEMINI, ' ', AI_TOOLMODE_CALL);", "11 2 2\n"},
            {"schema items and JSON kinds", "WriteLn(jspObject, ' ', jsDateTime);", "5 7\n"},
            {"the rest", "WriteLn(C_TAG_POLAWYMAGANE, ' ', HKEY_USERS, ' ', C_DOKUMENT_MW, ' ', C_TZFRAGMENT);",
             "35001 3 2 3\n"},
            {"modification log", "WriteLn(C_MODYFIKACJE_TYPAKCJI_SEJF_PROBA, ' ', C_R_ERROR);", "22 2\n"},
        });
}

TEST(ScriptApi, EveryObjectTypeHasItsConstantAndNoOther) {
    Engine e;
    e.RegisterModules();
    std::string script = "begin";
    std::string expected;
    std::set<int> ids;
    for (const TDBInfo& type : DBInfoTable()) {
        script += " WriteLn(T_" + type.NAME + ");";
        expected += std::to_string(type.ID) + "\n";
        ids.insert(type.ID);
    }
    EXPECT_EQ(122u, DBInfoTable().size());
    EXPECT_EQ(expected, RunScript(e, script + " end."));
    for (int missing : {101, 102, 103, 104, 105, 106, 107, 108, 109, 122, 129, 131, 132, 134, 135, 136})
        EXPECT_EQ(0u, ids.count(missing)) << missing;
}

// The registered classes and their members, whole; their numbers as the module promises them.
// The engine's standard classes register before the module's, and have a declarations file of
// their own.
TEST(ScriptApi, RegistryEqualsTheDeclarationsFile) {
    Engine e;
    e.RegisterModules();
    std::string standard, text;
    bool module = false;
    int classes = 0, methods = 0, constructors = 0, properties = 0, writable = 0, indexed = 0, defaults = 0, events = 0;
    for (const std::string& line : e.DescribeClasses()) {
        module = module || line == "class TSearchClass(TObject)";
        if (!module) {
            standard += line + "\n";
            continue;
        }
        text += line + "\n";
        classes += line.rfind("class ", 0) == 0;
        methods += line.rfind("  function ", 0) == 0 || line.rfind("  procedure ", 0) == 0;
        constructors += line.rfind("  constructor ", 0) == 0;
        const bool read_only = line.find(" read-only") != std::string::npos;
        properties += line.rfind("  property ", 0) == 0;
        writable += line.rfind("  property ", 0) == 0 && !read_only;
        const bool is_indexed = line.rfind("  indexed ", 0) == 0;
        defaults += is_indexed && line.find(" default") != std::string::npos;
        indexed += is_indexed && line.find(" default") == std::string::npos;
        events += line.rfind("  event ", 0) == 0;
    }
    EXPECT_TRUE(orvix::test::MatchesGolden("scripting/api_declarations.txt", text));
    EXPECT_TRUE(orvix::test::MatchesGolden("scripting/standard_classes.txt", standard));
    EXPECT_EQ(36, classes);
    EXPECT_EQ(347, methods);
    EXPECT_EQ(4, constructors);
    EXPECT_EQ(172, properties);
    EXPECT_EQ(141, writable);
    EXPECT_EQ(9, indexed);
    EXPECT_EQ(2, defaults);
    EXPECT_EQ(2, events);
}

TEST(ScriptApi, OneModulePerEngineUntilClear) {
    EXPECT_NE(std::vector<std::string>{}, script::RegistrationModules());
    Engine e;
    EXPECT_EQ(nullptr, e.Module(kScriptApiModule));
    e.RegisterModules();
    script::RegistrationModule* first = e.Module(kScriptApiModule);
    ASSERT_NE(nullptr, first);
    e.RegisterModules();  // a second pass adds nothing
    EXPECT_EQ(first, e.Module(kScriptApiModule));
    EXPECT_EQ("7\n", RunScript(e, "begin WORKER_RESULT := 7; WriteLn(WORKER_RESULT); end."));
    e.Clear();
    EXPECT_EQ(nullptr, e.Module(kScriptApiModule));
    EXPECT_FALSE(e.HasVariable("WORKER_RESULT"));
    e.RegisterModules();
    EXPECT_NE(nullptr, e.Module(kScriptApiModule));
    EXPECT_EQ("0\n", RunScript(e, "begin WriteLn(WORKER_RESULT); end."));
    // The list is frozen once an engine has registered.
    EXPECT_THROW(script::AddRegistrationModule("Late", [](Engine&) { return nullptr; }), script::ScriptError);
    EXPECT_THROW(AddScriptApiModule(), script::ScriptError);
}

// Each engine has its own module and variables: two scripts on two threads at once.
TEST(ScriptApi, TwoEnginesOnTwoThreadsKeepTheirOwnWorkerResult) {
    std::string out[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([i, &out] {
            Engine e;
            e.RegisterModules();
            const std::string mine = std::to_string(i + 1);
            out[i] = RunScript(e, "var n: Integer; begin for n := 1 to 20000 do WORKER_RESULT := WORKER_RESULT + " +
                                      mine + "; WriteLn(WORKER_RESULT); end.");
            out[i] += std::to_string(e.GetVariable("WORKER_RESULT").AsInteger());
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ("20000\n20000", out[0]);
    EXPECT_EQ("40000\n40000", out[1]);
}

TEST(ScriptApi, ParameterList) {
    Engine e;
    e.RegisterModules();
    const char* declarations = "var P, Q: TParamsClass; v: Variant;";
    RunTable(
        e,
        {
            {"Id then ID keeps one pair named Id",
             "P := TParamsClass.Create; P['Id'] := 1; P['ID'] := 2; WriteLn(P['id'], ' ', P.ParamValue['iD']);"
             " P.Free;",
             "2 2\n"},
            {"an absent name is Null", "P := TParamsClass.Create; WriteLn(VarIsNull(P['x'])); P.Free;", "TRUE\n"},
            {"a new list", "P := TParamsClass.Create; WriteLn(P.CheckPriviliges, P.SilentMode, P.ErrorMsg = '');",
             "TRUEFALSETRUE\n"},
            {"flags written",
             "P := TParamsClass.Create; P.CheckPriviliges := False; P.SilentMode := True; P.ErrorMsg := 'zły';"
             " WriteLn(P.CheckPriviliges, P.SilentMode, P.ErrorMsg); P.Free;",
             "FALSETRUEzły\n"},
            {"values of every kind stay as given",
             "P := TParamsClass.Create; P['a'] := 1.5; P['b'] := 'tekst'; P['c'] := Null; P['d'] := True;"
             " WriteLn(VarType(P['a']), ' ', P['b'], ' ', VarIsNull(P['c']), ' ', P['d']); P.Free;",
             "5 tekst TRUE True\n"},
            {"a Null name fails before the list is touched",
             "P := TParamsClass.Create; v := Null; try P[v] := 1; except WriteLn(ExceptionMessage); end;"
             " WriteLn(VarIsNull(P['']));",
             "Invalid variant type conversion\nTRUE\n"},
            {"Clear empties the list and gives it a new list's flags, the error text stays",
             "P := TParamsClass.Create; P['a'] := 1; P.SilentMode := True; P.CheckPriviliges := False;"
             " P.ErrorMsg := 'e'; P.Clear; WriteLn(VarIsNull(P['a']), P.SilentMode, P.CheckPriviliges, P.ErrorMsg);",
             "TRUEFALSETRUEe\n"},
            {"Clone replaces names, values and both flags, not the error text",
             "P := TParamsClass.Create; P['old'] := 1; P.ErrorMsg := 'mine'; Q := TParamsClass.Create;"
             " Q['a'] := 'x'; Q.SilentMode := True; Q.CheckPriviliges := False; Q.ErrorMsg := 'theirs';"
             " P.Clone(Q); WriteLn(VarIsNull(P['old']), P['a'], P.SilentMode, P.CheckPriviliges, P.ErrorMsg);",
             "TRUExTRUEFALSEmine\n"},
            {"Clone of nil or of itself changes nothing",
             "P := TParamsClass.Create; P['a'] := 1; P.SilentMode := True; P.Clone(nil); P.Clone(P);"
             " WriteLn(P['a'], P.SilentMode);",
             "1TRUE\n"},
            {"Clone of a freed list is the script's error",
             "P := TParamsClass.Create; Q := TParamsClass.Create; Q.Free; try P.Clone(Q); except"
             " WriteLn(ExceptionMessage); end;",
             "Obiekt nie jest klasy TParamsClass lub już nie istnieje (wywołanie \"Clone\").\n"},
        },
        declarations);
}

// The names keep the order of their first assignment (seen by the receiving operation).
TEST(ScriptApi, ParameterListKeepsTheOrderOfFirstAssignment) {
    Engine e;
    e.RegisterModules();
    std::vector<std::string> names;
    e.AddFunction("procedure Receive(aParams : TParamsClass)", [&](script::Call& c) {
        auto* list = static_cast<TParamsClass*>(c.engine.Native(Engine::ObjectFrom(c.args[0])));
        ASSERT_NE(nullptr, list);
        for (int i = 0; i < list->Count(); ++i)
            names.push_back(list->Name(i) + "=" + VarToStr(list->ParamValue(list->Name(i))));
    });
    EXPECT_EQ("", RunScript(e,
                            "var P, Q: TParamsClass; begin P := TParamsClass.Create; P['b'] := 1; P['a'] := 2;"
                            " P['B'] := 3; P.ParamValue['c'] := 4; Receive(P); Q := TParamsClass.Create;"
                            " Q['z'] := 0; Q.Clone(P); Receive(Q); P.Free; Q.Free; end."));
    // A clone keeps the order of its source.
    EXPECT_EQ((std::vector<std::string>{"b=3", "a=2", "c=4", "b=3", "a=2", "c=4"}), names);
}

// The request of a record-action script: empty answers, settings accepted, one response at a time.
TEST(ScriptApi, RequestAndResponses) {
    Engine e;
    e.RegisterModules();
    auto request = std::make_shared<printouts::TRequestObject>();
    e.AddFunction("function GetRequestObject() : Integer",
                  [&](script::Call& c) { c.result = request->ScriptObject(c.engine, request); });
    const char* declarations =
        "var R: TRequestObject; E: TErrorResponse; M: TMessageResponse; D: TDialogResponse;"
        " S: TSaveResponse; B: TBinaryResponse; v: Variant;";
    RunTable(
        e,
        {
            {"record ids", "R := TRequestObject(GetRequestObject); WriteLn(R.RecordId, ' ', R.GetRequestRecordId);",
             "-1 -1\n"},
            {"counts",
             "R := TRequestObject(GetRequestObject); WriteLn(R.GetRequestRecordCount, R.GetDataLockCount(0));", "00\n"},
            {"ids of data",
             "R := TRequestObject(GetRequestObject);"
             " WriteLn(R.GetDataTableId(0), R.GetDataRecordId(1), R.GetDataLockId(0, 0), R.GetRequestTableId,"
             " R.TableId, R.ActionId);",
             "-1-1-1000\n"},
            {"values",
             "R := TRequestObject(GetRequestObject);"
             " WriteLn(R.GetValueDef(0, 'X', 'abc'), ' ', VarIsNull(R.GetValue(0, 'X')), ' ', FloatToStr(R.GetDate(0, "
             "'X')), ' ',"
             " R.GetMemo(0, 'X', False, 'm'), ' ', R.ContainsKey(0, 'X'), ' [', R.GetDataKeys(0), R.GetUIKeys, ']');",
             "abc TRUE 0 m FALSE []\n"},
            {"settings are accepted and kept nowhere",
             "R := TRequestObject(GetRequestObject);"
             " WriteLn(R.SetVisible('X', False), R.SetValue('X', 5), R.SetCaption('X', 'c'), R.SetMemoStr('X', 'm'),"
             " ' ', VarIsNull(R.GetValue(0, 'X')));",
             "TRUETRUETRUETRUE TRUE\n"},
            {"GetBlob leaves the variable",
             "R := TRequestObject(GetRequestObject); v := 'dane';"
             " WriteLn(R.GetBlob(0, 'X', v), ' ', v, ' ', R.SaveBlobToFile(0, 'X', '/nonexistent/x'));",
             "0 dane 0\n"},
            {"writing MethodKind has no effect",
             "R := TRequestObject(GetRequestObject); R.MethodKind := mkSave;"
             " WriteLn(Ord(R.MethodKind));",
             "0\n"},
            {"an error response, then a message response frees it",
             "R := TRequestObject(GetRequestObject);"
             " E := R.CreateErrorResponse(5, 'e'); WriteLn(E.ErrorCode, ' ', E.ErrorMessage);"
             " M := R.CreateMessageResponse('m'); WriteLn(M.Message); WriteLn(E.ErrorCode);",
             "5 e\nm\nRUN: Access violation: object was freed"},
            {"CreateDialogResponse makes nothing and the response held stays",
             "R := TRequestObject(GetRequestObject); M := R.CreateMessageResponse('m');"
             " D := R.CreateDialogResponse(2, 'pytanie'); WriteLn(D = nil, ' ', M.Message);"
             " WriteLn(R.CreateDialogResponse(1, 'x', 'y', 3) = nil); M.Message := 'n'; WriteLn(M.Message);"
             " v := Null; try R.CreateDialogResponse(v, 'x'); except on E: Exception do WriteLn(E.Message); end;",
             "TRUE m\nTRUE\nn\nInvalid variant type conversion\n"},
            {"a dialog response by type",
             "R := TRequestObject(GetRequestObject);"
             " D := TDialogResponse(R.CreateResponse(rtDialog)); WriteLn(D.Typ, ' [', D.Message, D.Detail, '] ', "
             "D.Ico);"
             " D.Ico := 4; D.Message := 'pytanie'; WriteLn(D.Ico, ' ', D.Message);",
             "0 [] 0\n4 pytanie\n"},
            {"a save response keeps Id and TableId",
             "R := TRequestObject(GetRequestObject);"
             " S := R.CreateSaveResponse; S.Id := 7; S.TableId := 25; S.AddAction(akEdit, 1, 2);"
             " WriteLn(S.Id, ' ', S.TableId);",
             "7 25\n"},
            {"a binary response",
             "R := TRequestObject(GetRequestObject); B := R.CreateBinaryResponse;"
             " B.LoadFromFile('/nonexistent/plik'); B.Title := 'T'; WriteLn(B.Title, '|', B.FileName, '|', B.Ico);",
             "T||0\n"},
            {"fatal and standard responses are nil",
             "R := TRequestObject(GetRequestObject);"
             " WriteLn(R.CreateFatalResponse('x') = nil, R.CreateStandardResponse('y') = nil);",
             "TRUETRUE\n"},
            {"every type by number",
             "R := TRequestObject(GetRequestObject);"
             " WriteLn(R.CreateResponse(rtError).ClassName, R.CreateResponse(rtUI).ClassName,"
             " R.CreateResponse(rtValidate).ClassName, R.CreateResponse(rtBinary).ClassName,"
             " R.CreateResponse(rtDialog).ClassName);",
             "TErrorResponseTUIResponseTValidateResponseTBinaryResponseTDialogResponse\n"},
            {"a response a script made itself has nothing behind it", "S := TSaveResponse.Create; S.Id := 1;",
             "RUN: Obiekt nie jest klasy TSaveResponse lub już nie istnieje (wywołanie \"Id\")."},
            {"a Null text is a conversion error",
             "R := TRequestObject(GetRequestObject); v := Null;"
             " R.CreateErrorResponse(1, v);",
             "RUN: Invalid variant type conversion"},
            {"a type outside the enumeration",
             "R := TRequestObject(GetRequestObject);"
             " M := R.CreateMessageResponse('m'); R.CreateResponse(TResponseType(9));",
             "RUN: Response type: 9 not supported"},
        },
        declarations);
    EXPECT_EQ(nullptr, request->Response());  // the type outside the enumeration left none
}

}  // namespace
}  // namespace orvix::scripting
