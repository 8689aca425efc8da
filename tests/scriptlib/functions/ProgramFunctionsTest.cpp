// The program functions of the library from task scripts: the task's error report, waiting with
// a stop, the tick counter, the clipboard, QR bitmaps read back by a real decoder, the number
// checks and the correspondence text.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ai/AIClient.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/image/Bitmap.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TimingTrace.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "platform/service/EventLog.h"
#include "scriptlib/devices/HtmlClipboard.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::printouts::test::LibraryCase;
using orvix::printouts::test::RunScript;
using orvix::testing::FakeClock;
using orvix::operator""_w;

namespace {

// The tests here run short scripts against the library and compare what the script wrote, or what
// it left behind in host variables, database rows, files or the clipboard. This fixture and
// ShellExecuteTest, which derives from it, run bare script bodies on the fixture's engine, so one
// test's engine keeps its state between runs. WorkerPostepTest and NestedPrintTest instead send
// whole report templates through PrintExecute under a fake clock, and read the outcome from the
// TEST_CALLS table.
class ProgramFunctionsTest : public orvix::printouts::test::ScriptedLibrary {
protected:
    // The script bodies below use these variables without declaring them. Tests that need other
    // types pass their own declarations to CheckScripts or RunScript instead.
    ProgramFunctionsTest() : ScriptedLibrary("var s, err : String; b, ok : Boolean; i : Integer; o : TObject;") {}
};

// The progress a task's print run writes: the TEST_CALLS rows of SP_ZWZADANIA_POSTEP.
class WorkerPostepTest : public orvix::printouts::test::LibraryFixture {
protected:
    // TEST_CALLS is emptied first because Calls() reads every progress row, whoever wrote it. The
    // clock is replaced before any script runs, so the throttle measures fake time from the first
    // call.
    void SetUp() override {
        LibraryFixture::SetUp();
        orvix::testing::ExecSql(DB(), "DELETE FROM TEST_CALLS");
        dm_->SetClock(&clock_);
        library_ = TReportHelper::Create(*dm_, true);
        // The template's script moves the fake clock.
        auto library_hook = dm_->ScriptRegistration();
        // The current hook is copied out beforehand and called first, so an engine made for a
        // template gets the library as well as Czekaj. Replacing the hook without calling the old
        // one would leave the templates without the functions under test.
        dm_->SetScriptRegistration([this, library_hook](script::Engine& e) {
            library_hook(e);
            // A script "waits" by moving the clock, so Czekaj(5) takes no real time.
            e.AddFunction("procedure Czekaj(aSekundy : Integer)",
                          [this](script::Call& c) { clock_.AdvanceSeconds(c.args[0].AsInteger()); });
        });
    }
    // The library was created on dm_, so it has to go before the base fixture takes its own
    // members down.
    void TearDown() override {
        library_.reset();
        LibraryFixture::TearDown();
    }
    // Wraps the script in a minimal one-page template and runs it as task_id, where -1 means no
    // task. The script is pasted unescaped into an XML attribute in double quotes, so a double
    // quote inside it must be written as &quot;. Single-quoted script strings need nothing.
    bool RunTool(const std::string& script, int task_id) {
        const std::string text = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text=")" + script +
                                 R"("><TfrxReportPage Name="P"/></TfrxReport>)";
        PrintRequest rq;
        rq.mode = 3;
        // The request takes the address of the text, so the local string has to live until
        // PrintExecute returns.
        rq.template_text = &text;
        rq.task_id = task_id;
        return dm_->PrintExecute(rq);
    }
    // Gives the progress rows in the order they were written, by ID. A row reads
    // task|percent|third argument|fourth argument: WORKER_POSTEP(150, False, True, False) in task
    // 77 becomes "77|100|1|0", and a call without the last two becomes "…|0|1".
    std::vector<std::string> Calls() {
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement q(DB(), tr, "SELECT ARGS FROM TEST_CALLS WHERE NAME = 'SP_ZWZADANIA_POSTEP' ORDER BY ID");
        q.ExecQuery();
        std::vector<std::string> rows;
        for (; !q.Eof(); q.Next()) rows.push_back(q.Fields(0).AsString());
        tr.Commit();
        return rows;
    }
    FakeClock clock_{EncodeDate(2026, 1, 5)};
    std::unique_ptr<TReportHelper> library_;
};

// The second argument forces a write. After Czekaj(1) the call with 40 is dropped, yet 150 in the
// same instant is written as 100, so a dropped call does not restart the one-second interval. The
// forced 10 then passes although it is lower than 100 and comes within the same second.
TEST_F(WorkerPostepTest, ThrottlesAndClampsInATaskRun) {
    ASSERT_TRUE(
        RunTool("begin Czekaj(2); WORKER_POSTEP(0); WORKER_POSTEP(50); WORKER_POSTEP(50); "
                "WORKER_POSTEP(60); Czekaj(1); WORKER_POSTEP(40); WORKER_POSTEP(150, False, True, False); "
                "WORKER_POSTEP(10, True); Czekaj(5); WORKER_POSTEP(5); WORKER_POSTEP(0, True); end.",
                77));
    // 0 unforced, the second 50 and 60 within the second, 40 and 5 lower than the last: nothing.
    EXPECT_EQ((std::vector<std::string>{"77|50|0|1", "77|100|1|0", "77|10|0|1", "77|0|0|1"}), Calls());
}

// Forcing lifts the throttle but not the need for a task. Both ways of having none are tried: a
// tool run with task -1, and a library attached to a bare engine with no print run around it.
TEST_F(WorkerPostepTest, WritesNothingWithoutATask) {
    ASSERT_TRUE(RunTool("begin Czekaj(2); WORKER_POSTEP(50, True); end.", -1));
    script::Engine e;
    // The returned library is kept in a variable so that it lives while the script runs. Being
    // declared after the engine, it is also destroyed before it.
    auto task_library = ScriptHost(e);
    EXPECT_EQ("", orvix::printouts::test::RunScript(e, "", "WORKER_POSTEP(70, True);"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WorkerPostepTest, AFailingProcedureIsSwallowedAndLogged) {
    // The procedure's own insert fails: the write raises inside the engine.
    orvix::testing::ExecSql(DB(),
                            "CREATE TRIGGER TEST_CALLS_FAIL FOR TEST_CALLS BEFORE INSERT AS BEGIN "
                            "IF (NEW.NAME = 'SP_ZWZADANIA_POSTEP') THEN NEW.ID = 1 / 0; END");
    // The sink collects the log entries in memory, and is registered only around the run so that
    // it sees little else.
    auto sink = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(sink);
    // WORKER_INFO is set after the failing call, so finding 'dalej' in it later shows that the
    // script went on to its next statement.
    const bool ran = RunTool("begin Czekaj(2); WORKER_POSTEP(30); WORKER_INFO := 'dalej'; end.", 77);
    EventLog::Instance().RemoveSink(sink);
    // The trigger lives in the database, not in the fixture, so it is dropped before the checks.
    // Left in place it would fail the progress rows of later tests too.
    orvix::testing::ExecSql(DB(), "DROP TRIGGER TEST_CALLS_FAIL");
    EXPECT_TRUE(ran);
    EXPECT_EQ("dalej", dm_->ScriptVariable("WORKER_INFO").AsString());
    bool logged = false;
    // rfind with position 0 is a prefix test. Only the fixed start with the percent is compared,
    // since the rest is the database's own error text.
    for (const auto& entry : sink->Entries())
        logged = logged || entry.text.rfind("TWydrukiDM.WorkerPostep(30): ", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(Calls().empty());
}

// PrintExecute from a tool's script: a fresh engine and library run the printout or tool.
class NestedPrintTest : public WorkerPostepTest {
protected:
    // Stores a template under the given id for a nested PrintExecute to find. With a memo the page
    // carries a title band with that text, which gives a printout something to show; without one
    // the page is empty. As in RunTool, script and memo go into XML attributes unescaped.
    void InsertTool(int id, const std::string& script, const std::string& memo = "") {
        std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text=")" + script +
                          R"("><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">)";
        if (!memo.empty())
            xml += R"(<TfrxReportTitle Name="T" Height="20" Top="10"><TfrxMemoView Name="M" Width="600" )"
                   R"(Height="20" Text=")" +
                   memo + R"("/></TfrxReportTitle>)";
        xml += "</TfrxReportPage></TfrxReport>";
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement st(DB(), tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (:ID, 'Narzędzie', :W)");
        st.ParamByName("ID").SetInteger(id);
        st.ParamByName("W").SetBlob(xml);
        st.ExecQuery();
        // The row must be committed, since a run that loads the template in another transaction
        // would not see it otherwise.
        tr.Commit();
    }
    std::vector<std::string> Rows(const char* name) {
        std::vector<std::string> rows;
        for (const auto& call : orvix::testing::ReadTestCalls(DB(), name)) rows.push_back(call.args);
        return rows;
    }
};

// One outer tool starts four others: 601 directly, 602 which raises, 603 which itself starts 601
// one level deeper, and 604 which prints to a PDF. Tool 601 therefore leaves two rows, each
// holding the parameters of its own caller.
TEST_F(NestedPrintTest, AToolRunsPrintoutsOnAFreshEngine) {
    // The inner tool writes what it was handed: the id list, the named values and the mode.
    InsertTool(601,
               "begin ExecSql('INSERT INTO TEST_CALLS (NAME, ARGS) VALUES (''wewn'', ' + "
               "QuotedStr(VarToStr(Get('WYDRUK_PARAMETRY')) + '|' + VarToStr(Get('A')) + '|' + VarToStr(Get('B')) + "
               "'|' + VarToStr(Get('WYDRUK_TRYB'))) + ')', True); end.");
    // The exception has to cross from the nested engine to the outer one, where the script's own
    // try/except catches it and appends the message to WORKER_INFO.
    InsertTool(602, "begin raise Exception.Create('bum'); end.");
    // Names and values travel as two arrays matched by position: here A gets 'drugi' and B gets 2.
    // These differ from the outer call's 'x' and 5, so values leaking between runs would show.
    InsertTool(603, "begin PrintExecute(601, 3, -1, '9', VarArrayOf(['A', 'B']), VarArrayOf(['drugi', 2])); end.");
    InsertTool(604, "begin end.", "Dane wydruku zagniezdzonego");
    const std::string pdf = (dir_.path / "zagniezdzony.pdf").string();
    ASSERT_TRUE(
        RunTool("begin "
                "if PrintExecute(601, 3, -1, '5 &quot;a b&quot;,,&quot;c&quot;&quot;d&quot;', VarArrayOf(['A', 'B']), "
                "VarArrayOf(['x', 5])) then WORKER_INFO := 'ok'; "
                "try PrintExecute(602, 3, -1, '', 0, 0); except on E: Exception do WORKER_INFO := WORKER_INFO + '|' + "
                "E.Message; end; "
                "PrintExecute(603, 3, -1, '', 0, 0); "
                "PrintExecute(604, 2, -1, '', 0, 0, '" +
                    pdf +
                    "'); "
                    "end.",
                -1));
    const std::string info = dm_->ScriptVariable("WORKER_INFO").AsString();
    // The "ok|" start proves two things in order: the first call returned True, and the handler
    // later appended to that text. The message is only searched for "bum", as it may carry more
    // than the raised text.
    EXPECT_EQ(0u, info.rfind("ok|", 0)) << info;
    EXPECT_NE(std::string::npos, info.find("bum")) << info;
    const std::vector<std::string> rows = Rows("wewn");
    ASSERT_EQ(2u, rows.size());
    // The id list is normalised on its way. Blanks and commas both separate, so 5 "a b",,"c""d"
    // becomes the four items 5, a b, an empty one and c"d, written back with commas, quotes where
    // needed and "" for the empty item. The single quotes around the list are part of
    // WYDRUK_PARAMETRY itself.
    EXPECT_EQ("'5,\"a b\",\"\",\"c\"\"d\"'|x|5|3", rows[0]);
    EXPECT_EQ("'9'|drugi|2|3", rows[1]);
    // The last nested run's trace starts with the tool's start.
    std::string all;
    for (int i = 0; i < TraceCount(); ++i) all += TraceText(i) + "\n";
    ASSERT_LE(2, TraceCount()) << all;
    EXPECT_EQ("start narzędzia"_w, TraceText(0)) << all;
    EXPECT_EQ("Utworzenie modułu wydruków (FastReport) dla narzędzia"_w, TraceText(1));
    std::string text;
    // The "-" makes pdftotext write to standard output, which is captured in text. Finding the
    // memo there shows that a nested print run produced a real page.
    EXPECT_EQ(0, orvix::test::RunProgram({"/usr/bin/pdftotext", pdf, "-"}, &text));
    EXPECT_NE(std::string::npos, text.find("Dane wydruku zagniezdzonego")) << text;
}

// A blank number counts as valid, and that is decided before the kind is looked at: kind 4 fails
// for '123' but passes for two blanks. A valid answer also clears err, which is why the cases fill
// it with 'x' first.
TEST_F(ProgramFunctionsTest, NumberChecksAndNames) {
    // The good numbers satisfy their check digits. For NIP 5260250274 the weights
    // 6,5,7,2,3,4,5,6,7 give 169, and 169 mod 11 is 4, the last digit; for PESEL 44051401359 the
    // weighted sum is 101, so the last digit is 10 - 1 = 9. The bad ones change only that digit.
    // For names, 0 is a woman, 1 a man and 255 undecided; the text is not trimmed, so ' Anna' has
    // an empty first word.
    const LibraryCase kCases[] = {
        {"IsValid of an unknown kind", "b := IsValid('123', 4, err); WriteLn(b, '|', err);",
         "FALSE|Nieprawidłowy (4) typ numeru (0 - NIP, 1 - REGON, 2 - KRS, 3 - PESEL)\n"},
        {"IsValid of a blank text of an unknown kind",
         "err := 'x'; b := IsValid('  ', 4, err); WriteLn(b, '|', err, '|');", "TRUE||\n"},
        {"IsValid of a good NIP clears the error", "err := 'x'; WriteLn(IsValid('5260250274', 0, err), '|', err, '|');",
         "TRUE||\n"},
        {"IsValid of a bad PESEL", "WriteLn(IsValid('44051401358', 3, err), '|', err <> '');", "FALSE|TRUE\n"},
        {"NIPIsValid, the country from the number",
         "WriteLn(NIPIsValid('526-025-02-74'), NIPIsValid('PL5260250274'), NIPIsValid('5260250275'), "
         "NIPIsValid('PL526'));",
         "TRUETRUEFALSEFALSE\n"},
        {"NIPIsValid of an empty text follows the check's rules", "WriteLn(NIPIsValid(''));", "TRUE\n"},
        {"PESELIsValid", "WriteLn(PESELIsValid('44051401359'), PESELIsValid('44051401358'), PESELIsValid('4405'));",
         "TRUEFALSEFALSE\n"},
        {"PESELIsValid of eleven characters with a non-digit raises", "WriteLn(PESELIsValid('4405140135x'));",
         "RUN: 'x' is not a valid integer value"},
        {"a woman's name", "WriteLn(PlecNaPodstawieImienia('Anna Nowak'));", "0\n"},
        {"a man's name", "WriteLn(PlecNaPodstawieImienia('Jan Kowalski'));", "1\n"},
        {"a male name on the exception list", "WriteLn(PlecNaPodstawieImienia('Kuba'));", "1\n"},
        {"a leading blank", "WriteLn(PlecNaPodstawieImienia(' Anna'));", "255\n"},
        {"an empty name", "WriteLn(PlecNaPodstawieImienia(''));", "255\n"},
    };
    Check(kCases);
}

// The stored list replaces the built-in one rather than adding to it: 'Zosia' becomes a man's name
// because ZOSIA is listed, while 'Kuba', no longer listed, falls back to 0. Letter case does not
// matter.
TEST_F(ProgramFunctionsTest, NameExceptionsComeFromTheParameter) {
    orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_KONTAKTY_IMIONA_MESKIE'");
    orvix::testing::ExecSql(DB(),
                            "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTBLOBSTRING) VALUES "
                            "('C_KNF_KONTAKTY_IMIONA_MESKIE', -1, -1, 'ZOSIA' || ASCII_CHAR(13) || ASCII_CHAR(10))");
    // Everything built on the old parameters is taken down from the top, library, engine contents,
    // then dm_, before params_ is replaced. It is then built again in the opposite order, so that
    // the new objects read the row just inserted.
    library_.reset();
    engine_.Clear();
    dm_.reset();
    params_ = std::make_unique<TParametry>(ParametryDefinitions());
    params_->BindService(DB(), 0);
    dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
    library_ = ScriptHost(engine_);
    const std::string out = Run("WriteLn(PlecNaPodstawieImienia('Zosia'), ' ', PlecNaPodstawieImienia('Kuba'));");
    // The row is removed before the check so that later tests get the default list again.
    orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_KONTAKTY_IMIONA_MESKIE'");
    EXPECT_EQ("1 0\n", out);
}

// The placeholders are replaced one after another over the whole text, so the order shows. In the
// second case the number is '$TEMAT$' and the sender '$TRESC$'; the subject and the body are
// filled in later and replace those too, giving "nr: S" and "OD/DO: B".
TEST_F(ProgramFunctionsTest, CorrespondenceText) {
    const std::string line = std::string(60, '_');
    const LibraryCase kCases[] = {
        {"every placeholder",
         "WriteLn(FormatujTrescZadaniaZKorespondencji('Treść', 'K/1', 'Jan', 'Temat ą', "
         "EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0), True));",
         "Korespondencja nr: K/1 z 14:07 05.03.2024\r\nOD/DO: Jan, wiadomość zawiera załączniki: tak\r\n"
         "Temat: Temat ą\r\n" +
             line + "\r\n\r\nTreść\n"},
        {"a placeholder inside an earlier value is replaced later",
         "WriteLn(FormatujTrescZadaniaZKorespondencji('B', '$TEMAT$', '$TRESC$', 'S', EncodeDate(2024, 1, 2), False));",
         "Korespondencja nr: S z 00:00 02.01.2024\r\nOD/DO: B, wiadomość zawiera załączniki: nie\r\n"
         "Temat: S\r\n" +
             line + "\r\n\r\nB\n"},
    };
    Check(kCases);
    // The subject and body arrive in UTF-8; a text that is not UTF-8 is used as given.
    const std::string out =
        Run("s := FormatujTrescZadaniaZKorespondencji(#$C4#$85 + 'x' + #$FF, '', '', #$C4#$85, 0, "
            "False); WriteLn(Copy(s, Length(s) - 3, 4), '|', Pos('Temat: ' + #$B9, s) > 0);");
    // The subject bytes C4 85 are valid UTF-8 for ą and become the single Windows-1250 byte B9.
    // The body holds the same two bytes, but its final FF makes it invalid UTF-8, so its four
    // bytes stay as they are. The expected text goes through Win1250ToUtf8 because the script's
    // output is converted the same way.
    EXPECT_EQ(Win1250ToUtf8(std::string("\xC4\x85x\xFF")) + "|TRUE\n", out);
}

// Only the integer 1 in WYDRUK_WORKER makes the call record the error: WORKER_RESULT becomes 2 and
// the message goes in front of the earlier WORKER_INFO, with a blank line between them. For the
// other values tried both variables stay as they were.
TEST_F(ProgramFunctionsTest, ZglosBladReportsWhereTheScriptRuns) {
    // The script API declares WYDRUK_WORKER an Integer; a host whose variable is a Variant (as a
    // report's variables are) lets it hold a text, which is no number: 0, the desktop's value.
    script::Engine variant_host;
    variant_host.AddVariable("WYDRUK_WORKER", "Variant", Variant(int32_t{0}));
    const auto variant_library = ScriptHost(variant_host);
    struct Case {
        const char* name;
        const char* where;  // what the script puts into WYDRUK_WORKER
        const char* call;
        int32_t result;
        std::string info;
    };
    const Case kCases[] = {
        {"the desktop shows its own dialog", "0", "ZglosBlad('zły', 'Nagłówek')", 0, "wcześniej"},
        {"the service with a header", "1", "ZglosBlad('zły', 'Nagłówek')", 2, "Nagłówek: zły\r\n\r\nwcześniej"},
        {"the service without a header", "1", "ZglosBlad('zły')", 2, "zły\r\n\r\nwcześniej"},
        {"the mobile program", "2", "ZglosBlad('zły', 'Nagłówek')", 0, "wcześniej"},
        {"a text", "'serwis'", "ZglosBlad('zły', 'Nagłówek')", 0, "wcześniej"},
        {"a text of digits is still a text", "'1'", "ZglosBlad('zły', 'Nagłówek')", 0, "wcześniej"},
    };
    for (const auto& c : kCases) {
        // A leading quote marks a script string literal, which only the Variant host can hold, so
        // these cases skip the host with the Integer variable.
        const bool text = c.where[0] == '\'';
        // Both result variables are set again before each call, because the hosts are shared by
        // all the cases and would otherwise carry over the last outcome.
        const std::string body = std::string("WYDRUK_WORKER := ") + c.where +
                                 "; WORKER_RESULT := 0; WORKER_INFO := 'wcześniej'; " + c.call + "; WriteLn('dalej');";
        for (script::Engine* host : {&engine_, &variant_host}) {
            if (text && host == &engine_) continue;
            SCOPED_TRACE(std::string(c.name) + (host == &engine_ ? "" : ", a Variant host"));
            EXPECT_EQ("dalej\n", RunScript(*host, vars_, body));
            EXPECT_EQ(c.result, host->GetVariable("WORKER_RESULT").AsInteger());
            // Script strings are held in Windows-1250 and the expected texts here are UTF-8, so
            // the value is converted before comparing.
            EXPECT_EQ(c.info, Win1250ToUtf8(host->GetVariable("WORKER_INFO").AsString()));
        }
    }
    // Without an earlier text the message stands alone.
    EXPECT_EQ("", Run("WYDRUK_WORKER := 1; WORKER_INFO := ''; ZglosBlad('zły');"));
    EXPECT_EQ("zły", Win1250ToUtf8(engine_.GetVariable("WORKER_INFO").AsString()));
}

TEST_F(ProgramFunctionsTest, SleepEndsOnAStopRequest) {
    // Far longer than the wait below: only the stop can end the call in time.
    std::atomic<bool> sleeping{false};
    std::atomic<bool> ended{false};
    // The script's WriteLn reaches this callback on the running thread just before Sleep, which
    // tells the test thread that the script has got that far. The flags are atomic because two
    // threads use them.
    engine_.SetOutput([&](std::string_view) { sleeping = true; });
    ASSERT_TRUE(engine_.Compile("begin WriteLn('zasypiam'); Sleep(600000); end."));
    std::thread run([&] {
        engine_.Execute();
        ended = true;
    });
    // The checks between starting the thread and join are EXPECT, not ASSERT. An early return
    // would destroy a joinable std::thread, and that terminates the whole program.
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return sleeping.load(); }));
    EXPECT_FALSE(ended.load());
    engine_.Stop();
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return ended.load(); }));
    run.join();
}

TEST_F(ProgramFunctionsTest, TickCountIsMillisecondsSinceBoot) {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const uint64_t before = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    const int64_t tick = std::stoll(Run("WriteLn(GetTickCount);"));
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const uint64_t after = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The tick count is the low 32 bits of the milliseconds, so it starts again from 0 about every
    // 49.7 days. The clock readings are cut the same way before comparing: 5,000,000,000 ms
    // becomes 705,032,704.
    EXPECT_GE(tick, static_cast<int64_t>(static_cast<uint32_t>(before)));
    EXPECT_LE(tick, static_cast<int64_t>(static_cast<uint32_t>(after)));
}

// The picture case sets ok to True first, so the printed FALSE shows that the function itself
// writes the flag.
TEST_F(ProgramFunctionsTest, ClipboardRoundTrips) {
    const LibraryCase kCases[] = {
        {"text", "KopiujDoSchowka('zażółć'); WriteLn(SchowekJakoText);", "zażółć\n"},
        {"an empty text empties it", "KopiujDoSchowka('a'); KopiujDoSchowka(''); WriteLn('[', SchowekJakoText, ']');",
         "[]\n"},
        {"HTML with its plain text", "KopiujDoSchowkaHTML('<b>gruby</b>', 'gruby'); WriteLn(SchowekJakoText);",
         "gruby\n"},
        {"HTML alone gives the fragment as text", "KopiujDoSchowkaHTML('<i>x</i>'); WriteLn(SchowekJakoText);",
         "<i>x</i>\n"},
        {"never a picture", "ok := True; i := SchowekJakoGrafika(ok); WriteLn(ok, i);", "FALSE0\n"},
    };
    Check(kCases);
    // Copied again because the cases above left other HTML on the clipboard. This time the stored
    // "HTML Format" entry itself is compared, not just the text a script reads back.
    Run("KopiujDoSchowkaHTML('<b>gruby</b>', 'gruby');");
    const auto html = Clipboard::Instance().Get("HTML Format");
    ASSERT_TRUE(html.has_value());
    EXPECT_EQ(CfHtmlText("<b>gruby</b>"), *html);
    // The clipboard is one object for the whole process, so it is emptied for the tests that
    // follow.
    Clipboard::Instance().Clear();
}

TEST_F(ProgramFunctionsTest, QRGetBitmapGivesABitmapTheScriptSavesAndFrees) {
    const std::string png = (dir_.path / "qr.png").string();
    script::Value seen;
    // This host procedure looks at the bitmap while the script still owns it, and keeps its
    // reference in seen. After o.Free the same reference must lead to no native object.
    engine_.AddFunction("procedure Obejrzyj(aObj : TObject)", [&](script::Call& c) {
        seen = script::Engine::ObjectFrom(c.args[0]);
        const TBitmap* bitmap = orvix::scriptclasses::BitmapOf(c.engine, seen);
        ASSERT_NE(nullptr, bitmap);
        EXPECT_EQ(200, bitmap->Width());
    });
    // The count of live objects is taken before the run and must be the same afterwards, which
    // shows that o.Free released all the call had made.
    const size_t live = engine_.LiveObjects();
    EXPECT_EQ("200 200\n", Run("o := QRGetBitmap('Orvix QR 123', 200); Obejrzyj(o); TBitmap(o).SaveToFile('" + png +
                               "'); WriteLn(TBitmap(o).Width, ' ', TBitmap(o).Height); o.Free;"));
    EXPECT_EQ(nullptr, engine_.Native(seen));
    EXPECT_EQ(live, engine_.LiveObjects());
    // A blank text gives no bitmap.
    EXPECT_EQ("TRUE\n", Run("o := QRGetBitmap('  '); WriteLn(o = nil);"));
    // A bitmap larger than the scripts' own may be is refused before it is made: a side of 16384
    // would be a gibibyte.
    struct Refused {
        const char* arguments;
        const char* side;
    };
    const size_t before = engine_.LiveObjects();
    // At four bytes a pixel a side of 5792 needs 134,189,056 bytes, just below 128 MiB, while 5793
    // needs 134,235,396. In the last two rows the side is worked out instead of given: 29 times
    // the 200 in the second argument is 5800.
    for (const Refused& c : {Refused{"16384", "16384"}, Refused{"5793", "5793"}, Refused{"0, 200", "5800"},
                             Refused{"100, 200, False", "5800"}}) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(std::string("RUN: Nieprawidłowy rozmiar bitmapy kodu QR (") + c.side + " > 5792)",
                  Run(std::string("o := QRGetBitmap('Orvix QR 123', ") + c.arguments + "); WriteLn('made');"));
    }
    // The refusals must leave no half-made object in the engine either.
    EXPECT_EQ(before, engine_.LiveObjects());
    std::string decoded;
    // Raw, binary output gives just the decoded bytes, without a type prefix or a final newline,
    // so the text can be compared exactly.
    EXPECT_EQ(0,
              orvix::test::RunProgram({"/usr/bin/zbarimg", "--raw", "-q", "-Sbinary", png}, &decoded, 120000, false));
    EXPECT_EQ("Orvix QR 123", decoded);
}

TEST_F(ProgramFunctionsTest, GetAIToolContextIsTheLibrarysOwnContext) {
    // The context is made on first use: there is none until a script calls GetAIToolContext.
    EXPECT_EQ(nullptr, library_->ToolContext());
    const LibraryCase kCases[] = {
        {"the defaults",
         "WriteLn(GetAIToolContext.Mode, ' ', GetAIToolContext.IdOperatora, ' ', GetAIToolContext.IdAIKonf, ' [', "
         "GetAIToolContext.WorkDir, ']', AI_TOOLMODE_NONE);",
         "0 -1 -1 []0\n"},
        {"the same object on each call", "o := GetAIToolContext; WriteLn(o = GetAIToolContext);", "TRUE\n"},
        {"writes stick",
         "GetAIToolContext.IdOperatora := 7; GetAIToolContext.WorkDir := 'katalog'; GetAIToolContext.Mode := "
         "AI_TOOLMODE_CALL; GetAIToolContext.RegisterContext.AddTool('kod', 'Nazwa', 'Opis', '{}');",
         ""},
        {"and outlive the run",
         "WriteLn(GetAIToolContext.IdOperatora, ' ', GetAIToolContext.WorkDir, ' ', GetAIToolContext.Mode);",
         "7 katalog 2\n"},
    };
    // The cases depend on their order. The defaults are read before the writes, and the last case
    // reads in a new run what the third one wrote, since the context belongs to the library and
    // not to a run.
    Check(kCases);
    auto* context = static_cast<TAIToolContext*>(library_->ToolContext());
    ASSERT_NE(nullptr, context);
    ASSERT_EQ(1, context->RegisterContext.Count());
    EXPECT_EQ("kod", context->RegisterContext.codes[0]);
    EXPECT_EQ("Nazwa", context->RegisterContext.names[0]);
}

// A script reference can outlive the object it names. Using it must then end in a script error
// that names the class, both for a plain property and on the way to RegisterContext, rather than
// touch freed memory.
TEST_F(ProgramFunctionsTest, AToolContextKeptAfterItsLibraryIsFreedRaises) {
    Variant kept;
    engine_.AddFunction("procedure Zachowaj(aObj : TObject)", [&](script::Call& c) { kept = c.args[0]; });
    EXPECT_EQ("", Run("GetAIToolContext.IdOperatora := 3; Zachowaj(GetAIToolContext);"));
    library_.reset();
    // The script that kept the reference reads it after the library (and its context) went.
    engine_.AddObjectVariable("KEPT", "TAIToolContext", script::Engine::ObjectFrom(kept));
    EXPECT_EQ("RUN: TAIToolContext: obiekt nie istnieje.", RunScript(engine_, "", "WriteLn(KEPT.IdOperatora);"));
    EXPECT_EQ("RUN: TAIToolContext: obiekt nie istnieje.",
              RunScript(engine_, "", "KEPT.RegisterContext.AddTool('a', 'b', 'c', '{}');"));
}

// Programs the script starts: each test writes its own small program into the test's folder.
class ShellExecuteTest : public ProgramFunctionsTest {
protected:
    // Writes a shell script and gives it the execute permission, without which the system would
    // not start it. The name may include a folder, but that folder has to exist already.
    std::string Program(const std::string& name, const std::string& body) {
        const std::filesystem::path path = dir_.path / name;
        orvix::test::WriteFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::string Folder(const std::string& name) {
        std::filesystem::create_directories(dir_.path / name);
        return (dir_.path / name).string();
    }
};

// The parameter text is split at blanks, with double quotes grouping "b c" into one argument;
// single quotes stay ordinary characters. No shell sees it, so $(touch zly) arrives as two plain
// arguments. The program's relative argv.txt and pwd show the working folder, and its exit code 3
// is what ShellExecuteWait returns.
TEST_F(ShellExecuteTest, ArgumentsArriveLiterallyInTheWorkingFolder) {
    const std::string program =
        Program("argv.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > argv.txt; pwd >> argv.txt; exit 3\n");
    const std::string work = Folder("praca");
    EXPECT_EQ("3\n", Run("WriteLn(ShellExecuteWait('" + program +
                         "', '', 'a \"b c\" ; $(touch zly) `touch zly2` ''q''', '" + work + "'));"));
    EXPECT_EQ("[a]\n[b c]\n[;]\n[$(touch]\n[zly)]\n[`touch]\n[zly2`]\n['q']\n" + work + "\n",
              orvix::test::ReadFile(std::filesystem::path(work) / "argv.txt"));
    // Had a shell expanded the command substitutions, touch would have left these files in the
    // working folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work) / "zly"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work) / "zly2"));
    // A bare name is found in the working folder; ShellExecute does not wait.
    const std::string second = Folder("drugi");
    std::filesystem::copy_file(program, std::filesystem::path(second) / "argv.sh");
    EXPECT_EQ("42\n", Run("WriteLn(ShellExecute('argv.sh', 'open', 'x', '" + second + "'));"));
    // ShellExecute returns before the program ends, so the file can exist while still half
    // written. Waiting for the complete content, not just for the file, avoids reading it too
    // early.
    EXPECT_TRUE(orvix::testing::WaitUntil([&] {
        return std::filesystem::exists(std::filesystem::path(second) / "argv.txt") &&
               orvix::test::ReadFile(std::filesystem::path(second) / "argv.txt") == "[x]\n" + second + "\n";
    }));
}

// ShellExecute reports a failed start as a small code: 2 for no such file, 3 for no such folder, 5
// for a refused start and 31 for an operation other than open. ShellExecuteWait gives the
// program's exit code, and 0 when the program could not be started.
TEST_F(ShellExecuteTest, ResultCodes) {
    const std::string program = Program("nic.sh", "exit 0\n");
    const std::string missing = (dir_.path / "brak.sh").string();
    // A program the system refuses to start: its interpreter is no executable (even for root).
    const std::string interpreter = (dir_.path / "interpreter").string();
    orvix::test::WriteFile(interpreter, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(interpreter, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string refused = Program("odmowa.sh", "");
    // Program() always puts /bin/sh on the first line, so the file is written again to name the
    // other interpreter. It relies on the execute permission set by Program() staying on the file,
    // so that only the interpreter is at fault.
    orvix::test::WriteFile(refused, "#!" + interpreter + "\nexit 0\n");
    const LibraryCase kCases[] = {
        {"a missing file", "WriteLn(ShellExecute('" + missing + "'), ' ', ShellExecuteWait('" + missing + "'));",
         "2 0\n"},
        {"a name on no path", "WriteLn(ShellExecute('orvix-nie-ma-takiego-programu'));", "2\n"},
        {"an empty name", "WriteLn(ShellExecute(''));", "2\n"},
        {"a missing folder", "WriteLn(ShellExecute('" + program + "', '', '', '" + missing + "'));", "3\n"},
        {"an operation other than open", "WriteLn(ShellExecute('" + program + "', 'print'));", "31\n"},
        {"open in any case", "WriteLn(ShellExecuteWait('" + program + "', 'OPEN'));", "0\n"},
        {"a program on PATH", "WriteLn(ShellExecuteWait('true'), ' ', ShellExecuteWait('false'));", "0 1\n"},
        {"no window to raise", "SetForegroundWindow(12345); WriteLn('ok');", "ok\n"},
        {"a program whose interpreter may not run",
         "WriteLn(ShellExecute('" + refused + "'), ' ', ShellExecuteWait('" + refused + "'));", "5 0\n"},
    };
    Check(kCases);
}

// A file without execute permission is opened through xdg-open. A small script of that name, put
// first on PATH, records its arguments; the blank, the semicolon and the $(x) in the document's
// name must reach it unchanged.
TEST_F(ShellExecuteTest, ADocumentGoesToXdgOpen) {
    const std::string bin = Folder("bin");
    const std::string opened = (dir_.path / "otwarte.txt").string();
    Program("bin/xdg-open", "printf '%s' \"$*\" > '" + opened + "'\nexit 0\n");
    const std::string document = (dir_.path / "dokument; $(x).txt").string();
    orvix::test::WriteFile(document, "tresc");
    const char* old = getenv("PATH");
    // The value is copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string old_path = old ? old : "";
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    const std::string out = Run("WriteLn(ShellExecuteWait('" + document + "'));");
    // PATH belongs to the whole process, so it is put back before any check.
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ("0\n", out);
    EXPECT_EQ(document, orvix::test::ReadFile(opened));
}

TEST_F(ShellExecuteTest, AStopEndsAWaitingRunAndItsGroup) {
    const std::string pid_file = (dir_.path / "wnuk.pid").string();
    // The script leaves a sleep in the background and waits for it, so stopping the script alone
    // would leave the sleep running. The pid is written to a temporary name and then renamed, so
    // the pid file is complete as soon as it exists.
    const std::string program = Program("czeka.sh", "sleep 600 &\necho $! > '" + pid_file + ".tmp'\nmv '" + pid_file +
                                                        ".tmp' '" + pid_file + "'\nwait\n");
    ASSERT_TRUE(engine_.Compile("begin WriteLn(ShellExecuteWait('" + program + "')); end."));
    std::atomic<bool> ended{false};
    std::thread run([&] {
        engine_.Execute();
        ended = true;
    });
    // Kept in a variable instead of asserted, so that a program that never started still gets the
    // stop and the join.
    const bool started = orvix::testing::WaitUntil([&] { return std::filesystem::exists(pid_file); });
    EXPECT_TRUE(started);
    EXPECT_FALSE(ended.load());
    engine_.Stop();
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return ended.load(); }));
    run.join();
    // Without the pid file there is no number to parse, and stoi would throw on an empty text.
    if (!started) return;
    const pid_t grandchild = std::stoi(orvix::test::ReadFile(pid_file));
    // The program's own child went with its group (gone, or a zombie waiting for its reaper).
    EXPECT_TRUE(orvix::testing::WaitUntil([&] {
        // The line in /proc starts with the pid, the name in brackets and the state letter.
        // Reading them as words works here because the name, (sleep), has no blank in it. A file
        // that cannot be read means the process is gone.
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    }));
}

}  // namespace

namespace {

// Neither function raises in these cases: GetProp answers Null and SetProp False for an unknown or
// blank name, a refused value, a freed object or a number that names no object. Object references
// are plain integers to a script, which is why 0, 12345 and -7 are tried in their place.
TEST_F(ProgramFunctionsTest, PropertiesByName) {
    const std::string vars = "var r : TRESTClient; q : TRequestObject; v : Variant;";
    const LibraryCase kCases[] = {
        {"a writable property, any case",
         "r := TRESTClient.Create; WriteLn(SetProp(r, 'request', 'abc'), ' ', GetProp(r, 'REQUEST'), ' ', r.Request);",
         "TRUE abc abc\n"},
        {"an integer property",
         "r := TRESTClient.Create; WriteLn(SetProp(r, 'SSLVersion', 5), ' ', GetProp(r, 'SSLVersion'));", "TRUE 5\n"},
        {"a read-only property is not written",
         "r := TRESTClient.Create; WriteLn(SetProp(r, 'Error', 'x'), ' [', GetProp(r, 'Error'), ']');", "FALSE []\n"},
        {"a value the property refuses", "r := TRESTClient.Create; WriteLn(SetProp(r, 'SSLVersion', 'abc'));",
         "FALSE\n"},
        {"no such property, a blank name",
         "r := TRESTClient.Create; WriteLn(VarIsNull(GetProp(r, 'NieMa')), SetProp(r, 'NieMa', 1), "
         "VarIsNull(GetProp(r, ' ')), SetProp(r, '', 1));",
         "TRUEFALSETRUEFALSE\n"},
        {"no object", "WriteLn(VarIsNull(GetProp(nil, 'Request')), SetProp(nil, 'Request', 'x'));", "TRUEFALSE\n"},
        {"the object reference 0",
         "WriteLn(VarIsNull(GetProp(0, 'Request')), SetProp(0, 'Request', 'x'), VarIsNull(FindComponent(0, 'x')));",
         "TRUEFALSETRUE\n"},
        {"a freed object",
         "r := TRESTClient.Create; r.Free; WriteLn(VarIsNull(GetProp(r, 'Request')), SetProp(r, 'Request', 'x'));",
         "TRUEFALSE\n"},
        {"an integer that names no object",
         "WriteLn(VarIsNull(GetProp(12345, 'Request')), SetProp(-7, 'Request', 'x'), "
         "VarIsNull(FindComponent(12345, 'x')));",
         "TRUEFALSETRUE\n"},
        {"an enumeration by its name",
         "q := TRequestObject(GetRequestObject); WriteLn(GetProp(q, 'MethodKind'), ' ', GetProp(q, 'TableId'));",
         "mkNone 0\n"},
        {"an enumeration set by name",
         "q := TRequestObject(GetRequestObject); WriteLn(SetProp(q, 'MethodKind', 'mkSave'), "
         "SetProp(q, 'MethodKind', 'mkNieMa'));",
         "TRUEFALSE\n"},
        {"the print owner: one object",
         "v := GetPrintOwner; WriteLn(v <> 0, v = GetPrintOwner, VarIsNull(GetProp(v, 'Name')));", "TRUETRUETRUE\n"},
    };
    orvix::printouts::test::CheckScripts(engine_, vars, kCases);
}

// FindComponent answers a component's owned component of the name, nil (0) when it has none of it
// (only the print owner owns any), and Null for anything else; a Null compares unequal to nil, as a
// Variant does. It never fails the script.
TEST_F(ProgramFunctionsTest, FindComponentGivesNilForAComponentAndNullOtherwise) {
    const std::string vars = "var c : TComponent; x : TJvSimpleXml; r : TRESTClient; v : Variant;";
    // Two flags tell the outcomes apart: "FALSE TRUE" is nil, "TRUE FALSE" is Null, and "FALSE
    // FALSE" would be a component that was found.
    const std::string shown = "WriteLn(VarIsNull(v), ' ', v = nil);";
    // A blank name gives Null even for a live component, while an unknown name gives nil. Names
    // match in any letter case but only as a whole: 'ibdbt2' and 'IBDBT2' give the same object,
    // 'IBDBT' does not. The REST client goes through v first, so that FindComponent gets it as a
    // Variant.
    const LibraryCase kCases[] = {
        {"a component", "c := TComponent.Create(nil); v := FindComponent(c, 'Przycisk1'); c.Free; " + shown,
         "FALSE TRUE\n"},
        {"a component of the library", "x := TJvSimpleXml.Create(nil); v := FindComponent(x, 'x'); x.Free; " + shown,
         "FALSE TRUE\n"},
        {"straight into an object variable",
         "c := TComponent.Create(nil); WriteLn(FindComponent(c, 'x') = nil); c.Free;", "TRUE\n"},
        {"an object that is no component",
         "r := TRESTClient.Create; v := r; v := FindComponent(v, 'x'); r.Free; " + shown, "TRUE FALSE\n"},
        {"a request object", "v := GetRequestObject; v := FindComponent(v, 'x'); " + shown, "TRUE FALSE\n"},
        {"no object", "v := FindComponent(nil, 'x'); " + shown, "TRUE FALSE\n"},
        {"a freed component", "c := TComponent.Create(nil); c.Free; v := FindComponent(c, 'x'); " + shown,
         "TRUE FALSE\n"},
        {"a blank name", "c := TComponent.Create(nil); v := FindComponent(c, '  '); c.Free; " + shown, "TRUE FALSE\n"},
        {"an empty name", "c := TComponent.Create(nil); v := FindComponent(c, ''); c.Free; " + shown, "TRUE FALSE\n"},
        {"a component of the print owner, any letter case",
         "c := FindComponent(GetPrintOwner, 'ibdbt2'); v := c; "
         "WriteLn(VarIsNull(v), ' ', c = nil, ' ', c = FindComponent(GetPrintOwner, 'IBDBT2'), ' ', "
         "c = FindComponent(GetPrintOwner, 'IBDBT'), ' ', c.ClassName);",
         "FALSE FALSE TRUE FALSE TIBTransaction\n"},
        {"a name the print owner has not", "v := FindComponent(GetPrintOwner, 'Przycisk1'); " + shown, "FALSE TRUE\n"},
        {"an integer object that is no component", "v := FindComponent(GetRequestObject, 'x'); " + shown,
         "TRUE FALSE\n"},
    };
    orvix::printouts::test::CheckScripts(engine_, vars, kCases);
}

}  // namespace
