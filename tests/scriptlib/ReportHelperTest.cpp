// The script function library over a real printout engine and database: the catalogue in both
// hosts, the dispatcher, the JSON pair writer, the request objects and the desktop answers, each
// reached from scripts as task and report scripts reach them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/ReportHelper.h"
#include "scriptlib/http/RequestObject.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::operator""_w;

namespace {

// Upper-cases byte by byte, which suits the one-byte Windows-1250 texts compared here. The cast
// through unsigned char is needed because toupper is undefined for a negative char, and letters
// such as "ł" are negative where char is signed.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return u;
}

// Adds three steps to the shared fixture: running a script on an engine and getting its text back,
// storing a printout template in the database, and running such a template through dm_. The tests
// combine them to reach the library from both kinds of host.
class ReportHelperTest : public orvix::printouts::test::LibraryFixture {
protected:
    // Folds success and failure into one string, so a test can expect an error the way it expects
    // output. A script that does not compile gives "COMPILE: " and the message; one that raises
    // gives what it printed so far, then "RUN: ", the exception class and the message. Printing
    // 'a' without a line end and then raising Exception 'b' gives "aRUN: Exception: b".
    static std::string Run(script::Engine& e, const std::string& text) {
        std::string out;
        // Set anew on each call, before anything executes, because the handler writes into this
        // call's own string. Tests that run several scripts on one engine therefore get each
        // script's output separately.
        e.SetOutput([&](std::string_view s) { out += s; });
        if (!e.Compile(text)) return "COMPILE: " + e.error().message;
        if (!e.Execute()) return out + "RUN: " + e.error().class_name + ": " + e.error().message;
        return out;
    }
    void InsertTemplate(int id, const std::string& script) {
        // The script goes into a double-quoted XML attribute exactly as given, so it must not
        // contain a double quote, an ampersand or a less-than sign. Pascal strings use single
        // quotes, which are harmless there.
        const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text=")" + script +
                                R"("><TfrxReportPage Name="P"/></TfrxReport>)";
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement st(DB(), tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (:ID, 'Narzędzie', :W)");
        st.ParamByName("ID").SetInteger(id);
        st.ParamByName("W").SetBlob(xml);
        st.ExecQuery();
        // Other transactions see the row only after the commit, so it has to happen before RunTool
        // asks the printout engine for the template.
        tr.Commit();
    }
    // Runs the stored template with the given ID and returns the engine's own answer. Exceptions
    // pass through uncaught, and the library lifetime test relies on that to see a template fail.
    bool RunTool(int id) {
        PrintRequest rq;
        rq.id_wydruku = id;
        rq.mode = 3;
        return dm_->PrintExecute(rq);
    }
};

// The expected output with Booleans as WriteLn prints them.
std::string Printed(std::string text) {
    // Replaces each occurrence wherever it stands, even against other characters: "True5False"
    // becomes "TRUE5FALSE". The search resumes behind the replaced word. An expected text must
    // therefore not contain "True" or "False" as ordinary words that the script prints unchanged.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"True", "TRUE"}, {"False", "FALSE"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// The list is stored as UTF-8 while the catalogue holds Windows-1250, so each line is converted
// before it can be compared. Blank lines are skipped. If the file cannot be opened the result is
// empty, and the comparison with the catalogue fails rather than passing unnoticed.
std::vector<std::string> DeclarationFile() {
    std::ifstream in(orvix::test::SourcePath("tests/platform/script/catalogue_declarations.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(Utf8ToWin1250(line));
    return lines;
}

// Walks the catalogue once to collect declarations, names, categories and flags, compares the
// totals, then looks up each entry in three engines: a script host with the GUI functions, one
// without them, and the engine of a printout template.
TEST_F(ReportHelperTest, CatalogueInBothHostsWithDeclarationCategoryAndGuiFlag) {
    const auto catalogue = FunctionCatalogue();
    // Asserted, not just expected, because front() and back() are called on the catalogue further
    // down and need it not to be empty.
    ASSERT_EQ(374u, catalogue.size());
    // The declarations are those the engine's own test parses, one per function.
    std::vector<std::string> declarations;
    std::set<std::string> names;
    std::map<std::string, int> per_category;
    int gui_only = 0;
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const TFunctionInfo& f = catalogue[i];
        SCOPED_TRACE(std::string(f.Name));
        declarations.emplace_back(f.Declaration);
        // Collected in upper case so that two names differing only in case would merge into one.
        // The set still holding 374 entries afterwards proves that the names stay distinct for a
        // lookup that ignores case.
        names.insert(Upper(f.Name));
        // The map's expected keys are UTF-8 literals, so the Windows-1250 category has to be
        // converted before it is used as a key.
        ++per_category[Win1250ToUtf8(f.Category)];
        // Adding up the flag counts the GUI entries only because the flag is 0 or 1, which the
        // next check enforces.
        gui_only += f.GuiOnly;
        EXPECT_TRUE(f.GuiOnly == 0 || f.GuiOnly == 1);
        EXPECT_FALSE(f.Description.empty());
        // The declaration names the function; the position is the one the dispatcher finds.
        EXPECT_NE(std::string::npos, Upper(f.Declaration).find(" " + Upper(f.Name)));
        // Ties the catalogue's order to the dispatcher: entry 0, FormatAdres, must be found at 0,
        // and the last, WORKER_POSTEP, at 373. Two entries equal but for case would fail here too,
        // as one of them would get the other's position.
        EXPECT_EQ(static_cast<int>(i), TBaseReportClass::IndexOfFunction(f.Name));
    }
    std::vector<std::string> expected = DeclarationFile();
    // Both lists are sorted, so the order of the declarations does not matter, but a missing,
    // extra or repeated one still makes the vectors differ.
    std::sort(declarations.begin(), declarations.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, declarations);
    EXPECT_EQ(374u, names.size());
    // The flag is independent of the category's name: the four categories with GUI in their names
    // hold 2 + 7 + 29 + 1 = 39 entries, fewer than the 65 flagged ones. A function's host cannot
    // be read off its category.
    EXPECT_EQ(65, gui_only);
    // The counts add up to the 374 entries of the catalogue. A new function changes its category's
    // count here, both 374 checks, the declaration list and, if it is flagged, the GUI count.
    const std::map<std::string, int> kCategories = {{"Operacje tekstowe", 39},
                                                    {"Rejestr", 16},
                                                    {"Operacje związane z datą i czasem", 14},
                                                    {"Operacje bitowe", 2},
                                                    {"Narzędzia plikowe", 29},
                                                    {"Orvix", 137},
                                                    {"Funkcje internetowe", 24},
                                                    {"Funkcje internetowe GUI", 2},
                                                    {"Baza danych", 39},
                                                    {"Weryfikacja uprawnień GUI", 7},
                                                    {"Orvix GUI", 29},
                                                    {"Baza danych GUI", 1},
                                                    {"Funkcje do budowania JSON'a", 25},
                                                    {"Klient replikacji", 9},
                                                    {"Usługa Orvix", 1}};
    EXPECT_EQ(kCategories, per_category);
    EXPECT_EQ(0, catalogue.front().Name.compare("FormatAdres"));
    EXPECT_EQ(0, catalogue.back().Name.compare("WORKER_POSTEP"));

    // Script host: all entries with the flag, only the non-GUI ones without it.
    script::Engine all_host, plain_host;
    // The returned library must be kept for as long as scripts call its functions: the
    // registrations outlive it in the engine, but calls through them then raise.
    auto all_library = ScriptHost(all_host, true);
    auto plain_library = ScriptHost(plain_host, false);
    // Report host: registered on the template's own script when the tool runs.
    InsertTemplate(501, "begin WORKER_INFO := IntToStr(WYDRUK_WORKER); end.");
    // Has to exist before the template runs, because the functions reach the template's script
    // during the run. It also stays alive until the end of the test, while the report's engine is
    // inspected.
    auto report_library = TReportHelper::Create(*dm_, true);
    ASSERT_TRUE(RunTool(501));
    // The template copies WYDRUK_WORKER into its own variable, which can be read after the run. A
    // "1" shows that the library had set the value before the template's code executed.
    EXPECT_EQ("1", dm_->ScriptVariable("WORKER_INFO").AsString());
    // The engine remains with the report after the run, so the registrations made for the template
    // can still be looked up.
    script::Engine& report_host = dm_->Report().Engine();
    for (const TFunctionInfo& f : catalogue) {
        SCOPED_TRACE(std::string(f.Name));
        for (script::Engine* host : {&all_host, &report_host}) {
            // Looked up in upper case on purpose: the engine must find the name in any case and
            // still return the declaration in its original spelling.
            const script::FunctionDoc* doc = host->FindFunction(Upper(f.Name));
            ASSERT_NE(nullptr, doc);
            EXPECT_EQ(f.Declaration, doc->declaration);
            EXPECT_EQ(f.Category, doc->category);
            EXPECT_EQ(f.Description, doc->description);
        }
        // Checks both directions at once: an unflagged function must be present in the plain host
        // and a flagged one must be absent from it.
        EXPECT_EQ(f.GuiOnly == 0, plain_host.FindFunction(f.Name) != nullptr);
    }
    // The library tells the script its host; a second registration adds everything again and runs.
    EXPECT_EQ(1, all_host.GetVariable("WYDRUK_WORKER").AsInteger());
    all_library->RegisterFunctions(true);
    // The first 1 is WYDRUK_WORKER, the second is MessageDlg's fixed answer, so both the variable
    // and the handlers are shown to work after the repeated registration.
    EXPECT_EQ("1 1\n", Run(all_host, "begin WriteLn(WYDRUK_WORKER, ' ', MessageDlg('x', mtWarning, [mbOK], 0)); end."));

    // The families live in this build: the desktop answers, the library's own operations, the
    // text, number, date, dictionary, SQL literal and JSON functions, the database functions, the
    // file, folder and registry functions, the mail, HTTP and network functions.
    const auto live = TReportHelper::LiveFunctions();
    EXPECT_EQ(kFunctionCount, live.size());
    // A sample that touches the families, not the full list; the size check above covers the
    // number. The names are compared exactly, so they must be spelled as in the catalogue.
    for (const char* name : {"AddPair",
                             "GetRequestObject",
                             "StrToArrayOfByte",
                             "WybierzKontrahenta",
                             "GUSNIP",
                             "Year",
                             "FormatAdres",
                             "NazwaTabeliRepzmiany",
                             "JSONGetValueArrayObject",
                             "LkJsonNewNull",
                             "GetIntResult",
                             "ZamowienieStringReplace",
                             "ZapiszBlob",
                             "GetTrans",
                             "HTTPGet",
                             "WyslijEmail",
                             "PingOn",
                             "FileExists",
                             "RegReadStr",
                             "ATCommand",
                             "QRGetBitmap",
                             "ZglosBlad",
                             "PESELIsValid",
                             "GetAIToolContext",
                             "PobierzRaportZBIR"})
        EXPECT_NE(live.end(), std::find(live.begin(), live.end(), name)) << name;
}

// A library class that does not implement the function interface.
class TBezInterfejsu : public TBaseReportClass {
public:
    TBezInterfejsu(script::Engine& e, TWydrukiDM& dm) : TBaseReportClass(e, nullptr, dm) {}
    // The dispatcher puts this name at the end of its refusal text, and that is how the test knows
    // which object was refused.
    const char* ClassName() const override { return "TBezInterfejsu"; }
    Variant DoGetRequestObject(script::Engine&) override { return {}; }
    Variant DoGetAIToolContext(script::Engine&) override { return {}; }
    std::string DoAddPair(const std::string&, const std::string&, const Variant&) override { return {}; }
};

// Covers the path from a call in a script to the library: names are matched without regard to
// case, and the two ways a call can be refused each have their own text. Both texts arrive in the
// script as an ordinary Exception that it can catch.
TEST_F(ReportHelperTest, DispatcherFindsAnyCaseAndRaisesItsTexts) {
    script::Engine e;
    auto library = ScriptHost(e);
    EXPECT_EQ(TBaseReportClass::IndexOfFunction("Year"), TBaseReportClass::IndexOfFunction("year"));
    EXPECT_EQ(TBaseReportClass::IndexOfFunction("Year"), TBaseReportClass::IndexOfFunction("YEAR"));
    // The whole name has to match: a prefix of "Year" gives -1, the value for a name that is not
    // in the catalogue.
    EXPECT_EQ(-1, TBaseReportClass::IndexOfFunction("Yea"));
    // A name registered on the host but outside the catalogue, routed to the dispatcher.
    e.AddFunction("function NieMaTakiej(a : Integer = 0) : Integer",
                  [&](script::Call& c) { library->CallFunction(c.engine, c.spelled, c.args, c.result); });
    // An engine without a registered library. One function is added by hand, so that a call
    // reaches the dispatcher of an object that does not implement the interface.
    script::Engine bare;
    bare.RegisterModules();
    TBezInterfejsu without(bare, *dm_);
    // Buttons is declared as an Integer here, so the test script passes a plain 0 instead of a
    // set. The handler hands on the name as the call spelled it, which is why refusals quote the
    // caller's spelling.
    bare.AddFunction("function MessageDlg(Msg: string; DlgType: Integer; Buttons: Integer; HelpCtx: Longint): Integer",
                     [&](script::Call& c) { without.CallFunction(c.engine, c.spelled, c.args, c.result); });
    struct Case {
        const char* name;
        script::Engine* host;
        const char* script;
        std::string out;
    };
    // MessageDlg answers 1 whichever buttons it is given, even none, hence "11". Year(0) is 1899
    // because day zero of a TDateTime is 30 December 1899. The unknown function is declared as
    // NieMaTakiej but called as niemaTAKIEJ, and the message must show the latter. In the last
    // case the "!" is printed by the script's own except branch, and "dalej" proves that the
    // script went on after it.
    const Case kCases[] = {
        {"lower and upper case reach one function", &e,
         "begin WriteLn(messagedlg('a', mtError, [], 0), MESSAGEDLG('b', mtError, [mbYes], 0)); end.", "11\n"},
        {"a live family in any case", &e, "begin WriteLn(yEaR(0)); end.", "1899\n"},
        {"a name outside the catalogue, in the call's spelling", &e, "begin niemaTAKIEJ; end.",
         "RUN: Exception: " + std::string("Nie odnaleziono metody \"niemaTAKIEJ\""_w)},
        {"a library without the interface", &bare, "begin MessageDlg('a', 0, 0, 0); end.",
         "RUN: Exception: Brak implementacji interfejsu dla obiektu TBezInterfejsu"},
        {"a caught raise goes on", &e,
         "begin try GetHTTPRequest; except on E: Exception do WriteLn('!', E.Message); end; WriteLn('dalej'); end.",
         "!" + std::string("Endpointy HTTP działają wyłącznie w Orvix.exe."_w) + "\ndalej\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.out, Run(*c.host, c.script));
    }
}

// The engine can outlive the library whose handlers it holds. Freeing the library must turn later
// calls into an ordinary exception instead of reaching a destroyed object, and must not disturb
// another library bound to the same printout module.
TEST_F(ReportHelperTest, LibraryFreedUnderALiveHostLeavesNoHandler) {
    InsertTemplate(502, "begin WORKER_RESULT := MessageDlg('x', mtWarning, [mbOK], 0); end.");
    auto library = TReportHelper::Create(*dm_, true);
    // This run is needed first: it puts the handlers into the report's engine and shows that they
    // work, so the change after the reset can only come from freeing the library.
    ASSERT_TRUE(RunTool(502));
    EXPECT_EQ(1, dm_->ScriptVariable("WORKER_RESULT").AsInteger());
    library.reset();
    // The report's engine still holds the compiled template with the old registrations.
    script::Engine& report_host = dm_->Report().Engine();
    // A "RUN:" text and not a "COMPILE:" one: the engine still knows the declaration and accepts
    // the script, and only the call itself finds nobody to answer. The text is the same as for a
    // name outside the catalogue.
    EXPECT_EQ("RUN: Exception: " + std::string("Nie odnaleziono metody \"MessageDlg\""_w),
              Run(report_host, "begin MessageDlg('x', mtWarning, [mbOK], 0); end."));
    // The next run registers nothing: the template no longer compiles, and nothing crashes.
    EXPECT_THROW(RunTool(502), orvix::Exception);
    // A library bound after another keeps the engine when the earlier one goes.
    auto earlier = TReportHelper::Create(*dm_, true);
    auto later = TReportHelper::Create(*dm_, true);
    // Both libraries are bound to the same module, and the later one has taken over. Destroying
    // the earlier one may undo only its own binding; if it cleared whatever is bound, the next run
    // would find no functions and the template would not compile.
    earlier.reset();
    ASSERT_TRUE(RunTool(502));
    EXPECT_EQ(1, dm_->ScriptVariable("WORKER_RESULT").AsInteger());
    later.reset();
    // The same for a script host.
    script::Engine e;
    auto script_library = ScriptHost(e);
    script_library.reset();
    EXPECT_EQ("RUN: Exception: " + std::string("Nie odnaleziono metody \"Pytanie\""_w),
              Run(e, "begin Pytanie('?'); end."));
}

// The pair writer works on plain text and does not parse JSON. The table fixes when the given text
// is extended, when it is thrown away and which value types are written.
TEST_F(ReportHelperTest, AddPairWritesRawPairs) {
    script::Engine e;
    auto library = ScriptHost(e);
    struct Case {
        const char* name;
        std::string json;
        const char* key;
        Variant value;
        std::string out;
    };
    // Texts of up to six characters are replaced and longer ones extended; {"a":1}, with seven, is
    // just long enough. To extend, the last closing brace makes way for a comma, the pair and a
    // new brace: {"a": 1} plus b gives {"a": 1, "b": "x"}. Text without a closing brace is
    // dropped, so the earlier pair "a" is lost in that case. Seven blanks exceed the limit but
    // still count as empty. Key and text are written unescaped, so a caller who needs valid JSON
    // must escape them first.
    const Case kCases[] = {
        {"empty text makes an object", "", "a", Variant(int32_t{1}), R"({"a": 1})"},
        {"blank text makes an object", "       ", "a", Variant(int32_t{1}), R"({"a": 1})"},
        {"one pair gets a second", R"({"a": 1})", "b", Variant("x"), R"({"a": 1, "b": "x"})"},
        {"the empty object is replaced", "{}", "a", Variant(true), R"({"a": true})"},
        {"six characters are replaced", "{ \"\":}", "a", Variant(false), R"({"a": false})"},
        {"seven characters are extended", "{  \"\":}", "a", Variant(false), R"({  "":, "a": false})"},
        {"without a closing brace it is replaced", R"({"a": 1, "b")", "c", Variant(int32_t{2}), R"({"c": 2})"},
        {"the last brace takes the pair", R"({"a": {"b": 1}})", "c", Variant(int32_t{3}), R"({"a": {"b": 1}, "c": 3})"},
        {"a real number with a point", "", "r", Variant(1.5), R"({"r": 1.5})"},
        {"a currency value as its number", "", "c", Variant::FromCurrency(2.25), R"({"c": 2.25})"},
        {"a date as its serial number", "", "d", Variant::FromDateTime(45000.25), R"({"d": 45000.25})"},
        {"key and text unescaped", "", "k\"ey", Variant("a\"b\\c"), "{\"k\"ey\": \"a\"b\\c\"}"},
        {"an 8-byte integer is null", "", "n", Variant(int64_t{5}), R"({"n": null})"},
        {"Null is null", "", "n", Variant::Null(), R"({"n": null})"},
        {"Empty is null", "", "n", Variant(), R"({"n": null})"},
        {"an array is null", "", "n", Variant::ArrayOf({Variant(int32_t{1})}), R"({"n": null})"},
    };
    // A precondition that gives the number cases their meaning. With a comma as the program's
    // separator, the point in 1.5 and 2.25 can only come from the pair writer itself.
    ASSERT_EQ(',', FormatSettings().DecimalSeparator);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Called directly and not from a script, so that the exact variant type is under the
        // test's control, for instance an 8-byte integer against a 4-byte one.
        EXPECT_EQ(c.out, library->DoAddPair(c.json, c.key, c.value));
    }
    // From a script, through the dispatcher.
    EXPECT_EQ("{\"a\": 1, \"b\": 2.5}\n", Run(e, "begin WriteLn(AddPair(AddPair('', 'a', 1), 'b', 2.5)); end."));
}

// Each case is a short script against the request object. Together they fix the neutral answers
// given where there is no real request, and the rule for how long a response object lives.
TEST_F(ReportHelperTest, RequestAndResponsesAnswerTheirFixedValues) {
    script::Engine e;
    auto library = ScriptHost(e);
    struct Case {
        const char* name;
        // A case may use R, S, T and V without declaring them, and must end its statements itself,
        // since the closing "end." follows directly.
        const char* code;  // statements with R the request, S/T spare responses
        const char* out;
    };
    // WriteLn puts no separator between values, so "-1-10-1" reads as -1, -1, 0, -1, and "070" as
    // 0, the untouched V = 7, and 0. The request owns one response at a time: creating the next
    // frees the previous, and using the old reference raises. CreateFatalResponse,
    // CreateStandardResponse and CreateDialogResponse create nothing, so S stays usable after
    // them, although CreateResponse(rtDialog) does return an object.
    const Case kCases[] = {
        {"the same request each time", "WriteLn(GetRequestObject = GetRequestObject);", "True"},
        {"start values", "WriteLn(R.MethodKind = mkNone, R.TableId, R.ActionId, R.RecordId);", "True00-1"},
        {"request table", "WriteLn(R.GetRequestTableId, R.GetRequestRecordCount, R.GetRequestRecordId);", "00-1"},
        {"data answers",
         "WriteLn(R.GetDataTableId(0), R.GetDataRecordId(1), R.GetDataLockCount(0), R.GetDataLockId(0, 0));",
         "-1-10-1"},
        {"values", "WriteLn(VarIsNull(R.GetValue(3, 'k')), R.GetValueDef(3, 'k', 5), R.ContainsKey(0, 'k'));",
         "True5False"},
        {"defaults",
         "WriteLn(R.GetMemo(0, 'k', True, 'd'), Trunc(R.GetDate(0, 'k', 2)), '|', R.GetDataKeys(0), R.GetUIKeys);",
         "d2|"},
        {"blobs", "V := 7; WriteLn(R.GetBlob(0, 'k', V), V, R.SaveBlobToFile(0, 'k', 'x.bin'));", "070"},
        {"every setter is True, also for an empty key",
         "WriteLn(R.SetValue('', 1), R.SetCaption('', 'a'), R.SetCategory('k', 'a'), R.SetDictionary('k', 'a'), "
         "R.SetHint('k', 'a'), R.SetExtra('k', 'a'), R.SetRequire('', True), R.SetVisible('k', False), "
         "R.SetReadOnly('k', True), R.SetModified('k', True), R.SetMemoStr('k', 'a'), R.SetMemoStr('k', 'a', True));",
         "TrueTrueTrueTrueTrueTrueTrueTrueTrueTrueTrueTrue"},
        {"an error response",
         "S := R.CreateErrorResponse(7, 'zły'); WriteLn(TErrorResponse(S).ErrorCode, TErrorResponse(S).ErrorMessage);",
         "7zły"},
        {"a message response", "S := R.CreateMessageResponse('m'); WriteLn(TMessageResponse(S).Message);", "m"},
        {"fields start empty and are written",
         "S := R.CreateBinaryResponse; TBinaryResponse(S).Title := 't'; TBinaryResponse(S).Ico := 3;"
         " WriteLn(TBinaryResponse(S).FileName, '|', TBinaryResponse(S).Title, TBinaryResponse(S).Ico);",
         "|t3"},
        {"the second response frees the first",
         "S := R.CreateUIResponse; T := R.CreateUIResponse; WriteLn(S <> T);"
         " try TUIResponse(S).AddLock(1); WriteLn('stary żyje'); except WriteLn('stary zwolniony'); end;"
         " TUIResponse(T).AddLock(1);",
         "True\nstary zwolniony"},
        {"every typed response",
         "WriteLn(R.CreateSaveResponse is TSaveResponse, R.CreateValidateResponse is TValidateResponse,"
         " R.CreateResponse(rtDialog) is TDialogResponse, R.CreateResponse(rtUI) is TUIResponse);",
         "TrueTrueTrueTrue"},
        {"fatal, standard and dialog responses are nil and free nothing",
         "S := R.CreateMessageResponse('m'); WriteLn(R.CreateFatalResponse('x') = nil, R.CreateStandardResponse('x') = "
         "nil, R.CreateDialogResponse(1, 'm') = nil, TMessageResponse(S).Message);",
         "TrueTrueTruem"},
        {"response actions do nothing",
         "S := R.CreateSaveResponse; TSaveResponse(S).AddAction(akEdit, 1, 2); TSaveResponse(S).AddUserAction(5, 1, "
         "2);"
         " S := R.CreateValidateResponse; TValidateResponse(S).AddMessage(1, 2, 'k', 'm', 'd'); WriteLn('ok');",
         "ok"},
        {"a type outside the enumeration",
         "try R.CreateResponse(TResponseType(9)); except on E: Exception do WriteLn(E.Message); end;",
         "Response type: 9 not supported"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The frame declares the variables for all the cases and casts the answer to
        // TRequestObject, so that its members can be used through R.
        const std::string script = std::string(
                                       "var R: TRequestObject; S, T: TResponseObject; V: Variant; begin R := "
                                       "TRequestObject(GetRequestObject); ") +
                                   c.code + " end.";
        // The table is UTF-8, while the engine takes and prints Windows-1250, so script and
        // expectation are both converted. The added line end is the one WriteLn writes.
        EXPECT_EQ(Printed(Utf8ToWin1250(c.out) + "\n"), Run(e, Utf8ToWin1250(script)));
    }
}

// A UI response can release every lock of its request in the program; here it holds none, and
// scripts reach only AddLock.
TEST_F(ReportHelperTest, UnlockAllOfAUIResponseDoesNothingAndScriptsDoNotSeeIt) {
    // Built directly, without a request, so the type that would otherwise come with its creation
    // is set by hand. The checks after UnlockAll show that it left the type and the fields alone.
    TUIResponse ui;
    ui.type = rtUI;
    ui.UnlockAll();
    EXPECT_EQ(rtUI, ui.type);
    EXPECT_TRUE(ui.fields.empty());

    script::Engine e;
    auto library = ScriptHost(e);
    // Both scripts share this beginning and differ only in the method they call. As the first one
    // compiles and runs, the second can only be refused because of UnlockAll.
    const std::string head =
        "var R: TRequestObject; S: TResponseObject; begin R := TRequestObject(GetRequestObject);"
        " S := R.CreateUIResponse; ";
    EXPECT_EQ("ok\n", Run(e, head + "TUIResponse(S).AddLock(1); WriteLn('ok'); end."));
    const std::string refused = Run(e, head + "TUIResponse(S).UnlockAll; WriteLn('ok'); end.");
    // rfind with position 0 tests whether the text starts with the prefix. The refusal must come
    // at compile time, before a single statement has run.
    EXPECT_EQ(0u, refused.rfind("COMPILE: ", 0)) << refused;
    // Compared in upper case because the message may spell the identifier differently from the
    // script. Finding it there makes sure the compiler stumbled over UnlockAll and not over
    // something else.
    EXPECT_NE(std::string::npos, Upper(refused).find("UNLOCKALL")) << refused;
}

// Functions that would need the desktop program must return straight away with a fixed answer
// instead of waiting for a user. The table fixes that answer and also what happens to the var
// parameters.
TEST_F(ReportHelperTest, EveryDesktopFunctionAnswersAtOnce) {
    script::Engine e;
    auto library = ScriptHost(e);
    struct Case {
        // Serves as label and as function name: it is later looked up in the list of live
        // functions, so it must match the catalogue's spelling exactly.
        const char* name;
        const char* code;  // prints one line
        const char* out;
    };
    const char* const kEndpoints = "Endpointy HTTP działają wyłącznie w Orvix.exe.";
    const char* const kReports = "Edycja wydruków jest dostępna tylko w Orvix.";
    // A named variable because the table keeps only pointers into its text, so it must live as
    // long as the table. The "!" is what the script's except branch prints before the message.
    const std::string raise = std::string("!") + kEndpoints;
    // Variables are set before a call to show what it does to them: WybierzRekord leaves 5 alone,
    // so "False5", while WybierzKontrahenta overwrites it, so "False-1". Brackets make an empty
    // string visible, so "False[]" means that the file name 'skan.pdf' was cleared. A procedure
    // has nothing to print, so the "-" after it shows that the call returned without raising.
    const Case kCases[] = {
        {"WybierzDate", "D := 5; WriteLn(WybierzDate(D), Trunc(D));", "False5"},
        {"WybierzOkres", "WriteLn(WybierzOkres(D, D2));", "False"},
        {"WybierzOkresSQL", "WriteLn(WybierzOkresSQL(D, D2, S, S2, 'q', 'a', 'b'));", "False"},
        {"WybierzSQL", "I := 4; WriteLn(WybierzSQL('q', 'c', 'd', I), I);", "False4"},
        {"WybierzSQLMulti", "WriteLn(WybierzSQLMulti('q', 'c', 'd', S));", "False"},
        {"WybierzZListy", "WriteLn(WybierzZListy('a', Null, 'c', 'd', I));", "False"},
        {"WybierzZListyMulti", "WriteLn(WybierzZListyMulti('a', Null, 'c', 'd', S));", "False"},
        {"WybierzPlik", "S := 'p'; WriteLn(WybierzPlik('t', S), S);", "Falsep"},
        {"WybierzPliki", "WriteLn(WybierzPliki('t', S));", "False"},
        {"WybierzKatalog", "WriteLn(WybierzKatalog('t', S));", "False"},
        {"PobierzZeSkanera", "S := 'skan.pdf'; WriteLn(PobierzZeSkanera(S), '[', S, ']');", "False[]"},
        {"WybierzUprawnionych", "WriteLn(WybierzUprawnionych(S, S2));", "False"},
        {"WybierzKontrahenta", "I := 5; WriteLn(WybierzKontrahenta(I), I);", "False-1"},
        {"WybierzProjekt", "I := 5; WriteLn(WybierzProjekt(I, 'w'), I);", "False-1"},
        {"WybierzEtap", "I := 5; WriteLn(WybierzEtap(I), I);", "False-1"},
        {"WybierzRekord", "I := 5; WriteLn(WybierzRekord(1, I), I);", "False5"},
        {"NazwaRekordu", "WriteLn('[', NazwaRekordu(1, 2), ']');", "[]"},
        {"Dodaj", "WriteLn(Dodaj(1));", "False"},
        {"Edytuj", "WriteLn(Edytuj(1, 2));", "False"},
        {"Podglad", "WriteLn(Podglad(1, 2, nil));", "False"},
        {"Rejestr", "WriteLn(Rejestr(1));", "False"},
        {"Formularz", "WriteLn(Formularz(1) = nil);", "True"},
        {"FormDataProvider", "WriteLn(FormDataProvider(nil) = nil);", "True"},
        {"GetDataProvider", "WriteLn(GetDataProvider = nil);", "True"},
        {"NowySlownik", "WriteLn(NowySlownik(1));", "-1"},
        // -1 in a Boolean function: the script reads True.
        {"PoprawSlownik", "WriteLn(PoprawSlownik(1, 2));", "True"},
        {"SprawdzDuplikatyNazwKontrahentow", "WriteLn(SprawdzDuplikatyNazwKontrahentow(1, 'a'));", "False"},
        {"OfertaJestWariantowa", "WriteLn(OfertaJestWariantowa(1));", "False"},
        {"WybierzWariantOferty", "S := 'b'; WriteLn(WybierzWariantOferty(1, S), S);", "Falseb"},
        {"ZmianaStatusuRezerwacji", "WriteLn(ZmianaStatusuRezerwacji(1, 2, 3));", "False"},
        {"EdytujInstalacje", "EdytujInstalacje(1); WriteLn('-');", "-"},
        {"EdytujProjekt", "EdytujProjekt(1); WriteLn('-');", "-"},
        {"EdytujRezerwacje", "EdytujRezerwacje(1); WriteLn('-');", "-"},
        {"PodgladZadania", "PodgladZadania(1); WriteLn('-');", "-"},
        {"PodgladEtapu", "PodgladEtapu(1); WriteLn('-');", "-"},
        {"KartotekaKontrahenta", "WriteLn(KartotekaKontrahenta(1) = nil);", "True"},
        {"KartotekaProjektu", "WriteLn(KartotekaProjektu(1) = nil);", "True"},
        {"KartotekaKontrahenta2", "WriteLn(KartotekaKontrahenta2(1, nil) = nil);", "True"},
        {"KartotekaProjektu2", "WriteLn(KartotekaProjektu2(1, nil) = nil);", "True"},
        {"DodajWiadomosc", "DodajWiadomosc(1, 't', 'b', 0, 0, 0, 0, 0); WriteLn('-');", "-"},
        {"DodajZamowienie", "DodajZamowienie; WriteLn('-');", "-"},
        {"OtworzDokument", "OtworzDokument('a'); WriteLn('-');", "-"},
        {"ClosePreview", "ClosePreview; WriteLn('-');", "-"},
        {"UstawOknoModalne", "WriteLn(UstawOknoModalne('f'));", "False"},
        {"Informacja", "Informacja('a'); WriteLn('-');", "-"},
        {"Ostrzezenie", "Ostrzezenie('a'); WriteLn('-');", "-"},
        {"Blad", "Blad('a'); WriteLn('-');", "-"},
        {"Komunikat", "Komunikat(1, 'a'); WriteLn('-');", "-"},
        {"Dialog", "WriteLn(Dialog(1, 'a'));", "False"},
        {"Pytanie", "WriteLn(Pytanie('a'));", "False"},
        {"JesliBlad", "WriteLn(JesliBlad(True, 'a'), JesliBlad(False, 'a'));", "FalseFalse"},
        {"MessageDlg", "WriteLn(MessageDlg('a', mtConfirmation, [mbYes, mbNo], 0));", "1"},
        {"DialogInput", "S := 'x'; WriteLn(DialogInput('a', S), S);", "Falsex"},
        {"DialogJSON", "WriteLn(DialogJSON(1, 'a', '{}'));", "False"},
        {"DialogMarkdown", "WriteLn(DialogMarkdown(1, 'a'));", "False"},
        {"DialogHTML", "WriteLn(DialogHTML(1, 'a'));", "False"},
        {"ProgressShow", "ProgressShow('a', 5); WriteLn('-');", "-"},
        {"ProgressUpdate", "ProgressUpdate; WriteLn('-');", "-"},
        {"ProgressHide", "ProgressHide; WriteLn('-');", "-"},
        {"ProcessMessages", "ProcessMessages; WriteLn('-');", "-"},
        {"OperatorMaUpraw", "WriteLn(OperatorMaUpraw('a'));", "False"},
        {"OperatorMaUprawMsg", "WriteLn(OperatorMaUprawMsg('a'));", "False"},
        {"OperatorMaUprawUzytkownika", "WriteLn(OperatorMaUprawUzytkownika(1));", "False"},
        {"OperatorMaUprawUzytkownikaMsg", "WriteLn(OperatorMaUprawUzytkownikaMsg(1));", "False"},
        {"OperatorMaUprawnieniaDoKartoteki", "WriteLn(OperatorMaUprawnieniaDoKartoteki(1));", "False"},
        {"OperatorMaUprawSlownik", "WriteLn(OperatorMaUprawSlownik(1));", "False"},
        {"OperatorMaUprawSlownikMsg", "WriteLn(OperatorMaUprawSlownikMsg(1));", "False"},
        {"SprawdzUprawnienia", "WriteLn(SprawdzUprawnienia(1, 2, 3, S), S);",
         "FalseTa funkcja jest dostępna tylko w Orvix dla Windows."},
        {"OrvixIdOperatora", "WriteLn(OrvixIdOperatora);", "-1"},
        {"OrvixNazwaOperatora", "WriteLn('[', OrvixNazwaOperatora, ']');", "[]"},
        {"OrvixIdSesji", "WriteLn(OrvixIdSesji);", "-1"},
        {"OrvixIdGrupyOperatora", "WriteLn(OrvixIdGrupyOperatora);", "-1"},
        {"OrvixIdGrupyUprawnien", "WriteLn(OrvixIdGrupyUprawnien);", "-1"},
        {"OrvixGrupyOperatora", "WriteLn('[', OrvixGrupyOperatora, ']');", "[]"},
        {"OrvixPodwladniOperatora", "WriteLn('[', OrvixPodwladniOperatora, ']');", "[]"},
        {"OrvixKatalogTymczasowy", "WriteLn('[', OrvixKatalogTymczasowy, ']');", "[]"},
        {"WersjaProgramuStr", "WriteLn('[', WersjaProgramuStr, ']');", "[]"},
        {"WersjaOrvix", "WriteLn(WersjaOrvix);", "0"},
        {"WybierzIkoneAndroid", "WriteLn(WybierzIkoneAndroid(3));", "-1"},
        {"OdkodujHasloPoczta", "WriteLn('[', OdkodujHasloPoczta('a'), ']');", "[]"},
        {"ZakodujHasloPoczta", "WriteLn('[', ZakodujHasloPoczta('a'), ']');", "[]"},
        {"OdkodujHasloKontakt", "WriteLn('[', OdkodujHasloKontakt('a'), ']');", "[]"},
        {"ZakodujHasloKontakt", "WriteLn('[', ZakodujHasloKontakt('a'), ']');", "[]"},
        {"MainForm", "WriteLn(MainForm = nil);", "True"},
        {"MDIChildCount", "WriteLn(MDIChildCount);", "0"},
        {"MDIChildren", "WriteLn(MDIChildren(0) = nil);", "True"},
        {"MDIFind", "WriteLn(MDIFind('a') = nil);", "True"},
        {"SetFormIcon", "WriteLn(SetFormIcon(nil, 1));", "False"},
        {"WBShow", "WriteLn(WBShow('u'));", "False"},
        {"WBExecuteJS", "WriteLn(WBExecuteJS('u', 'j'));", "False"},
        {"WBFind", "WriteLn(WBFind('u'));", "False"},
        {"WBVersion", "WriteLn('[', WBVersion, ']');", "[]"},
        {"WBFindForm", "WriteLn(WBFindForm('u'));", "0"},
        {"WBShowForm", "WriteLn(WBShowForm('u'));", "0"},
        {"WBNavigate", "WriteLn(WBNavigate(1, 'u'));", "False"},
        {"WBWait", "WriteLn(WBWait(1));", "False"},
        {"WBWaitFor", "WriteLn(WBWaitFor(1, 'c'));", "False"},
        {"WBExec", "WriteLn(WBExec(1, 'j'));", "False"},
        {"WBEval", "WriteLn('[', WBEval(1, 'j'), ']');", "[]"},
        {"WBJS", "WriteLn('[', WBJS('t'), ']');", "[]"},
        {"WBURL", "WriteLn('[', WBURL(1), ']');", "[]"},
        {"OrvixURL", "WriteLn(OrvixURL('orvix://1/2'));", "False"},
        {"OrvixURLAsync", "WriteLn(OrvixURLAsync('orvix://1/2'));", "False"},
        {"GetActiveOleObject", "WriteLn(VarIsNull(GetActiveOleObject('Excel.Application')));", "True"},
        {"ReplikacjaStart", "ReplikacjaStart; WriteLn('-');", "-"},
        {"ReplikacjaSync", "ReplikacjaSync; WriteLn('-');", "-"},
        {"ReplikacjaShow", "ReplikacjaShow; WriteLn('-');", "-"},
        {"ReplikacjaPing", "ReplikacjaPing; WriteLn('-');", "-"},
        {"ReplikacjaStatus", "WriteLn(ReplikacjaStatus);", "-1"},
        {"RepDialog", "I := 3; WriteLn(RepDialog(1, 2, 3, 'a', 0, I, S), I);", "False3"},
        {"RepDialogAdd", "WriteLn(RepDialogAdd(1));", "-1"},
        {"RepDialogQuery", "WriteLn(RepDialogQuery(1, I, S));", "0"},
        {"RepDialogCancel", "RepDialogCancel(1); WriteLn('-');", "-"},
        {"HTTPServerStart", "WriteLn(HTTPServerStart);", "0"},
        {"HTTPServerServeFile", "S := 'u'; WriteLn(HTTPServerServeFile('f', S), '[', S, ']');", "0[]"},
        {"GetHTTPRequest", "WriteLn(GetHTTPRequest);", raise.c_str()},
        {"HTTPRegisterEndpoint", "S := 'u'; WriteLn(HTTPRegisterEndpoint('/p', 's', S, S2), '[', S, ']', S2);",
         "False[]Endpointy HTTP działają wyłącznie w Orvix.exe."},
        {"HTTPRegisterFromLibrary", "S := 'u'; WriteLn(HTTPRegisterFromLibrary(1, S, S2), '[', S, ']', S2);",
         "False[]Endpointy HTTP działają wyłącznie w Orvix.exe."},
        {"HTTPUnregisterEndpoint", "WriteLn(HTTPUnregisterEndpoint('/p'));", "False"},
        {"HTTPUnregisterAllEndpoints", "WriteLn(HTTPUnregisterAllEndpoints);", "0"},
        {"HTTPEndpointURL", "WriteLn('[', HTTPEndpointURL('/p'), ']');", "[]"},
        {"HTTPEndpointList", "WriteLn('[', HTTPEndpointList, ']');", "[]"},
        {"HTTPTestScript", "WriteLn(HTTPTestScript('s'));", raise.c_str()},
        {"HTTPTestEndpoint", "WriteLn(HTTPTestEndpoint('/p'));", raise.c_str()},
        {"FSCompile", "WriteLn(FSCompile('begin end.', S), S);", "FalseEndpointy HTTP działają wyłącznie w Orvix.exe."},
        {"FSRun", "WriteLn(FSRun('begin end.', S), S);", "FalseEndpointy HTTP działają wyłącznie w Orvix.exe."},
        {"ReportGet", "S := 'x'; WriteLn(ReportGet(1, S, S2, S3), S, S3);",
         "FalsexEdycja wydruków jest dostępna tylko w Orvix."},
        {"ReportCompile", "WriteLn(ReportCompile('x', S3), S3);", "FalseEdycja wydruków jest dostępna tylko w Orvix."},
        {"ReportSet", "WriteLn(ReportSet(1, 'x', 'v', S, S3), S3);",
         "FalseEdycja wydruków jest dostępna tylko w Orvix."},
        {"ReportCreate", "I := 5; WriteLn(ReportCreate('n', 1, 0, 'x', I, S3), I, S3);",
         "False-1Edycja wydruków jest dostępna tylko w Orvix."},
        {"ReportAIEdit", "WriteLn(ReportAIEdit(1, True, 'c', S3), S3);",
         "FalseZgoda na edycję wydruków przez AI jest dostępna tylko w Orvix."},
        {"StrukturaBazyJSON", "WriteLn(StrukturaBazyJSON);", "!StrukturaBazyJSON: funkcja dostępna tylko w Orvix."},
        {"GUSNIP", "WriteLn(GUSNIP('123', S, S3), S3);", "FalseFunkcja dostępna tylko w aplikacji Orvix"},
    };
    (void)kReports;
    // One script runs every case; a raising one is caught, so the next line still runs.
    std::string script = "var D, D2: TDateTime; I: Integer; S, S2, S3: String; begin\n";
    // Grows in step with the script, one line per case. The variables are shared by the cases and
    // keep their values from one to the next, so a case that prints one must set it itself or have
    // the called function set it.
    std::string expected;
    std::set<std::string> tested;
    for (const auto& c : kCases) {
        // Arguments are evaluated before WriteLn prints, so a function that raises inside it
        // leaves no partial output, only the "!" line. That keeps one line per case and the rest
        // of the expected text aligned.
        script += std::string("try ") + c.code + " except on E: Exception do WriteLn('!', E.Message); end;\n";
        expected += std::string(c.out) + "\n";
        tested.insert(c.name);
    }
    script += "end.";
    EXPECT_EQ(Printed(Utf8ToWin1250(expected)), Run(e, Utf8ToWin1250(script)));
    // The table covers every desktop answer of the library.
    EXPECT_EQ(133u, tested.size());
    // Checked against the live functions so that a label with a typing error is caught: the
    // scripts do not use the labels, and a wrong one would otherwise still add to the count.
    const auto live = TReportHelper::LiveFunctions();
    for (const auto& name : tested) EXPECT_NE(live.end(), std::find(live.begin(), live.end(), name)) << name;
}

}  // namespace
