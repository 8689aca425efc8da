// Scripts drive AI clients: a procedure bound to OnToolCall answers a tool call and one bound to
// OnConfirmTool refuses a risky built-in tool, against the local fake provider; tools a script
// registers carry the script defaults; the contexts a script holds end with their owner.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "AIClientTestSupport.h"
#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"

namespace orvix::testing {
namespace {

// Adds nothing to AIClientSuite beyond a test suite name of its own. The tests here take the fake
// provider, the clock and the log folder from the base as provider_, clock_ and log_dir_.
class AIClientScriptTest : public AIClientSuite {};

// The engine with the whole script API, as every script of the service gets it.
void RegisterScriptApi(script::Engine& engine) {
    // The comma expression runs AddScriptApiModule while the static is initialised, so the module
    // is added once per process however many engines the tests create. Initialisation of a local
    // static is also thread-safe, which matters because WithoutADatabase gets here from a worker
    // thread.
    static const bool added = (scripting::AddScriptApiModule(), true);
    (void)added;
    // Runs for each engine, unlike the line above, and has to come after it so that the script API
    // is among the modules registered.
    engine.RegisterModules();
}

// Runs two clients in one script against one queue of provider turns. C asks first and uses up
// turns one and two, D then gets three and four, so moving a question in the script means moving
// its turns as well.
TEST_F(AIClientScriptTest, ScriptProceduresAnswerAndRefuseToolCalls) {
    provider_->Reset();
    // The first client's model asks for a tool the script answers, then answers; the second
    // client's model asks for ai_update_chat, which the script refuses to confirm, then answers.
    provider_->Script(
        "[" +
        OkTurn(R"({"choices":[{"message":{"content":null,"tool_calls":[)"
               R"({"id":"s1","type":"function","function":{"name":"pogoda","arguments":"{\"miasto\":\"Gdańsk\"}"}}]},)"
               R"("finish_reason":"tool_calls"}],"usage":{"prompt_tokens":5,"completion_tokens":2}})") +
        "," + OkTurn(OpenAIAnswer("Słonecznie", 9, 3)) + "," +
        OkTurn(
            R"({"choices":[{"message":{"content":null,"tool_calls":[)"
            R"({"id":"s2","type":"function","function":{"name":"ai_update_chat","arguments":"{\"name\":\"N\",\"description\":\"D\"}"}}]},)"
            R"("finish_reason":"tool_calls"}],"usage":{"prompt_tokens":5,"completion_tokens":2}})") +
        "," + OkTurn(OpenAIAnswer("Nie nazwano", 9, 3)) + "]");

    // Set up by hand rather than through RunScript, so that a failed compile or run ends the test
    // at once instead of going on to the request checks.
    script::Engine engine;
    RegisterScriptApi(engine);
    std::string out;
    // Output arrives in pieces as the script writes, so the callback appends; the whole text is
    // compared once at the end.
    engine.SetOutput([&](std::string_view s) { out += s; });
    // Must be added before Compile, since the script uses URL as an identifier it does not
    // declare. PathOf picks the path of the OpenAI format, the format in which the turns above are
    // written.
    engine.AddVariable("URL", "String", Variant(provider_->Url(PathOf(AI_FORMAT_OPENAI))));
    // C never registers "pogoda"; the bound procedure alone is enough to answer it. D needs all of
    // its settings to reach the confirmation: HasUI because without it nobody is asked,
    // HardMaxLevel 3 so the tool is not over the hard limit, and AutoApproveMaxLevel 0 so it is
    // not approved silently. Pytan counts how often the procedure was asked.
    const char* text = R"(
var
  C, D: TAIClient;
  Pytan: Integer;

procedure NaWywolanie(aCtx: TAIToolContext);
begin
  WriteLn('call ', aCtx.CallContext.ToolName, ' ', aCtx.CallContext.ToolCallId, ' mode ', aCtx.Mode);
  aCtx.CallContext.Result := 'slonecznie, ' + aCtx.CallContext.ArgumentsJSON;
end;

procedure NaPotwierdzenie(const aCode, aName, aArgs: String; var aConfirm: Boolean);
begin
  Pytan := Pytan + 1;
  WriteLn('confirm ', aCode, ' ', aName, ' ', aArgs, ' ', aConfirm);
  aConfirm := False;
end;

begin
  C := TAIClient.Create;
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  C.OnToolCall := NaWywolanie;
  if C.Ask('Jaka pogoda?') then WriteLn('answer ', C.Answer, ' ', C.ToolIterationsUsed)
  else WriteLn('error ', C.Error);

  D := TAIClient.Create;
  D.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  D.HasUI := True;
  D.HardMaxLevel := 3;
  D.AutoApproveMaxLevel := 0;
  D.RegisterDefSystemTools;
  D.OnConfirmTool := NaPotwierdzenie;
  if D.Ask('Nazwij rozmowe') then WriteLn('answer ', D.Answer, ' ', Pytan)
  else WriteLn('error ', D.Error);
end.
)";
    // A script that did not compile must not be executed, so this stops the test and reports the
    // script's own message and line.
    ASSERT_TRUE(engine.Compile(text)) << engine.error().message << " line " << engine.error().line;
    ASSERT_TRUE(engine.Execute()) << engine.error().message;
    // The expected text holds Polish letters and therefore goes through AnsiString before it is
    // compared; tests whose output is plain ASCII compare directly. "mode 2" is the mode inside a
    // call, while a context taken from the client starts with mode 1. The trailing 1 after
    // "Słonecznie" is one round of tools, and FALSE is the value aConfirm has when the procedure
    // is entered.
    EXPECT_EQ(AnsiString("call pogoda s1 mode 2\nanswer Słonecznie 1\n"
                         "confirm ai_update_chat Ustaw nazwę konwersacji {\"name\":\"N\",\"description\":\"D\"} FALSE\n"
                         "answer Nie nazwano 1\n"_w),
              out);

    auto requests = provider_->Requests();
    // Two requests per client, a question and its continuation, so the continuations sit at 1 and
    // 3. The assertion also guards the indexing below.
    ASSERT_EQ(4u, requests.size());
    // The procedure's Result and the refusal reach the model in the continuation.
    EXPECT_NE(std::string::npos, requests[1].body.find(R"(slonecznie, {\"miasto\":\"Gdańsk\"})")) << requests[1].body;
    EXPECT_NE(std::string::npos,
              requests[3].body.find("Wykonanie narzędzia \\\"ai_update_chat\\\" wymaga potwierdzenia, którego nie "
                                    "uzyskano."))
        << requests[3].body;
}

// A call of the form that asks for the given (id, name, arguments) calls.
std::string OpenAICalls(const std::vector<std::array<std::string, 3>>& calls) {
    // Builds the comma-separated list of call objects. Ids and names go in as they are, so they
    // must need no JSON escaping; only the arguments are escaped.
    std::string body;
    for (const auto& [id, name, args] : calls) {
        std::string escaped;
        // The form carries the arguments as a JSON text inside a JSON string, so quotes and
        // backslashes get a backslash: {"x":1} becomes {\"x\":1}. Control characters are not
        // handled, so arguments must stay on one line.
        for (char ch : args) {
            if (ch == '"' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        // The comma depends on body already holding a call, which gives no leading comma for the
        // first and one between each later pair.
        body += std::string(body.empty() ? "" : ",") + R"({"id":")" + id +
                R"(","type":"function","function":{"name":")" + name + R"(","arguments":")" + escaped + "\"}}";
    }
    // All calls share one choice and therefore one round of tools. The usage is fixed at 5 prompt
    // and 2 completion tokens, which tests that check totals have to count in:
    // MembersAgainstTheFakeProvider gets 15 from 4 + 5 + 6.
    return R"({"choices":[{"message":{"content":null,"tool_calls":[)" + body +
           R"(]},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":5,"completion_tokens":2}})";
}

// Runs a script with the AI classes and the fake provider's address in URL; answers its output.
std::string RunScript(const std::string& url, const char* text, script::Engine& engine) {
    // The engine comes from the caller so that a test can add variables of its own, such as SCHEMA
    // or LOGDIR, before the script is compiled here.
    RegisterScriptApi(engine);
    std::string out;
    engine.SetOutput([&](std::string_view s) { out += s; });
    engine.AddVariable("URL", "String", Variant(url));
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string. After a failure the function therefore carries on, and the
    // caller's comparison of the output fails too.
    EXPECT_TRUE(engine.Compile(text)) << engine.error().message << " line " << engine.error().line;
    EXPECT_TRUE(engine.Execute()) << engine.error().message << " line " << engine.error().line;
    return out;
}

// Stored scripts bind their handlers by the procedure's name, a constant or a computed text; '0'
// clears the binding, and the call then goes to the executor, which knows no such tool.
TEST_F(AIClientScriptTest, ProceduresBoundByTheirNameAnswerAndRefuse) {
    // The test counts requests exactly and picks them by index, so it starts from a reset
    // provider.
    provider_->Reset();
    // Each question takes two turns, the tool call and the answer after it. The answer repeats the
    // call id ("po n1"), so the output shows which question it belongs to.
    std::string turns;
    for (const char* id : {"n1", "n2", "n3"})
        turns += OkTurn(OpenAICalls({{id, "pogoda", R"({"miasto":"Gdańsk"})"}})) + "," +
                 OkTurn(OpenAIAnswer(std::string("po ") + id, 4, 2)) + ",";
    // The comma left at the end of turns is what separates the third question from the fourth
    // one's turns added here, so the array stays valid JSON.
    provider_->Script("[" + turns +
                      OkTurn(OpenAICalls({{"n4", "ai_update_chat", R"({"name":"N","description":"D"})"}})) + "," +
                      OkTurn(OpenAIAnswer("Nie nazwano", 4, 2)) + "]");
    script::Engine engine;
    // The computed name is 'nawywolanie', all lower case, while the procedure is declared as
    // NaWywolanie: binding by text ignores case. NaPotwierdzenie leaves aConfirm alone, and
    // because it starts as False, a handler that decides nothing refuses the tool.
    const char* text = R"(
var
  C: TAIClient;
  N: String;

procedure NaWywolanie(aCtx: TAIToolContext);
begin
  WriteLn('call ', aCtx.CallContext.ToolCallId);
  aCtx.CallContext.Result := 'slonecznie';
end;

procedure NaPotwierdzenie(const aCode, aName, aArgs: String; var aConfirm: Boolean);
begin
  WriteLn('confirm ', aCode);
end;

begin
  C := TAIClient.Create;
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  C.OnToolCall := 'NaWywolanie';
  if C.Ask('1') then WriteLn(C.Answer);
  N := 'na' + 'wywolanie';
  C.OnToolCall := N;
  if C.Ask('2') then WriteLn(C.Answer);
  C.OnToolCall := '0';
  if C.Ask('3') then WriteLn(C.Answer);
  C.HasUI := True;
  C.HardMaxLevel := 3;
  C.AutoApproveMaxLevel := 0;
  C.RegisterDefSystemTools;
  C.OnConfirmTool := 'NaPotwierdzenie';
  if C.Ask('4') then WriteLn(C.Answer);
  C.Free;
end.
)";
    // "po n3" has no "call n3" before it: with the binding cleared the procedure is not run, yet
    // the question still ends with an answer.
    EXPECT_EQ("call n1\npo n1\ncall n2\npo n2\npo n3\nconfirm ai_update_chat\nNie nazwano\n",
              RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine));
    auto requests = provider_->Requests();
    // Four questions of two requests each. The continuation of question k is at index 2k - 1, so
    // n1 is at 1 and n3 at 5.
    ASSERT_EQ(8u, requests.size());
    // Call id and content are searched for as one piece, which proves that the result was attached
    // to this call and not merely present somewhere in the body.
    EXPECT_NE(std::string::npos, requests[1].body.find(R"("tool_call_id":"n1","content":"slonecznie")"))
        << requests[1].body;
    // Unbound, the call is the executor's, which answers with an error of its own.
    EXPECT_EQ(std::string::npos, requests[5].body.find(R"("tool_call_id":"n3","content":"slonecznie")"))
        << requests[5].body;
    // Needed beside the check above, which would also pass if the continuation held no answer to
    // n3 at all.
    EXPECT_NE(std::string::npos, requests[5].body.find(R"("tool_call_id":"n3")")) << requests[5].body;
}

// The confirmation event takes only a procedure with its own parameters: one whose last parameter
// is an Integer var, which the client would read as its Boolean (12345 confirming the tool), does
// not compile, named by its identifier or by a text.
TEST_F(AIClientScriptTest, ConfirmationHandlerWithOtherParametersDoesNotCompile) {
    // The first handler has the right number of parameters with a wrong type in the last; the
    // second has the right types but one String too few. Together they cover both type and count.
    const char* kHandlers[] = {
        "procedure NaPotwierdzenie(const aCode, aName, aArgs: String; var d: Integer);",
        "procedure NaPotwierdzenie(const aCode, aName: String; var aConfirm: Boolean);",
    };
    // Every handler is tried with both ways of binding, four combinations in all, and each must
    // give the same message and line.
    for (const char* handler : kHandlers)
        for (const char* assignment :
             {"C.OnConfirmTool := NaPotwierdzenie;", "C.OnConfirmTool := 'NaPotwierdzenie';"}) {
            // The message is the same for all four combinations, so the trace is what tells which
            // one failed.
            SCOPED_TRACE(std::string(handler) + " " + assignment);
            // A new engine for each combination keeps a failed compile from influencing the next
            // one.
            script::Engine engine;
            RegisterScriptApi(engine);
            const std::string text = std::string("var C: TAIClient;\n") + handler +
                                     "\n"
                                     "begin end;\n"
                                     "begin\n"
                                     "  C := TAIClient.Create;\n"
                                     "  " +
                                     assignment + "\nend.";
            // The mismatch has to be caught by the compiler, so the script is never executed and
            // the fake provider is not needed.
            EXPECT_FALSE(engine.Compile(text));
            EXPECT_EQ(
                "Incompatible types: the parameters of \"NaPotwierdzenie\" differ from those of event "
                "\"OnConfirmTool\": procedure(const aCode, aName, aArgs : String; var aConfirm : Boolean)",
                engine.error().message);
            EXPECT_EQ(6, engine.error().line);
        }
}

// Tools a script adds through RegisterTool and through its client's ToolContext carry the
// defaults of script tools (operator and user interface required, no work folder, risk 3,
// registration value -1): each default shows in the gate that refuses the call.
TEST_F(AIClientScriptTest, ScriptToolsCarryTheirDefaultsThroughTheGates) {
    // Seven calls go out in a single turn, each meant to stop at a different gate or to pass them
    // all. The tools are declared so that each one switches off the requirement that stopped the
    // one before it, which lets the next default show.
    provider_->Reset();
    // Requires "waluta" and forbids other fields, so the arguments of t5 fail on "x" while those
    // of t6 pass with the same tool.
    const std::string schema =
        R"({"type":"object","properties":{"waluta":{"type":"string"}},"required":["waluta"],"additionalProperties":false})";
    provider_->Script("[" +
                      OkTurn(OpenAICalls({{"t1", "skrypt", "{}"},
                                          {"t2", "domyslne", "{}"},
                                          {"t3", "bez_operatora", "{}"},
                                          {"t4", "ryzyko", "{}"},
                                          {"t5", "kurs", R"({"waluta":"EUR","x":1})"},
                                          {"t6", "kurs", R"({"waluta":"EUR"})"},
                                          {"t7", "blad", "{}"}})) +
                      "," + OkTurn(OpenAIAnswer("Kurs podany", 9, 3)) + "]");
    script::Engine engine;
    // Given to the script as a variable so that the handler can compare the schema it receives
    // with the very text that was registered.
    engine.AddVariable("SCHEMA", "String", Variant(schema));
    // After the schema, AddTool takes the operator, work folder and user interface flags and then
    // the risk. "ryzyko" turns off all three flags and keeps the default risk 3, which is above
    // AutoApproveMaxLevel 2 and needs a confirmation. "blad" has risk 2, equal to the limit, and
    // runs without one, so the limit is inclusive. The handler prints whether the schema matches:
    // TRUE for "kurs", FALSE for "blad", which was added with ''.
    const char* text = R"(
var
  C: TAIClient;
  Ctx: TAIToolContext;

procedure NaWywolanie(aCtx: TAIToolContext);
begin
  WriteLn('call ', aCtx.CallContext.ToolName, ' ', aCtx.CallContext.SchemaJSON = SCHEMA);
  // The context of a call is bound to no client: what is added here stays in its lists.
  aCtx.RegisterContext.AddTool('w_trakcie', 'W trakcie', 'Dodane w wywolaniu.', '');
  if aCtx.CallContext.ToolName = 'kurs' then
    aCtx.CallContext.Result := '{"kurs":4.31}'
  else
    aCtx.CreateErrorResponse('brak danych');
end;

begin
  C := TAIClient.Create;
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  C.HardMaxLevel := 3;
  C.AutoApproveMaxLevel := 2;
  C.RegisterTool('skrypt', 'Narzedzie skryptu.', '');
  Ctx := C.ToolContext;
  WriteLn('mode ', Ctx.Mode, ' operator ', Ctx.IdOperatora, ' konf ', Ctx.IdAIKonf, ' dir "', Ctx.WorkDir, '"');
  Ctx.RegisterContext.AddTool('domyslne', 'Domyślne', 'Z ustawieniami domyslnymi.', '');
  Ctx.RegisterContext.AddTool('bez_operatora', 'Bez operatora', 'Wymaga interfejsu.', '', False);
  Ctx.RegisterContext.AddTool('ryzyko', 'Ryzyko', 'Ryzyko domyslne.', '', False, False, False);
  Ctx.RegisterContext.AddTool('kurs', 'Kurs waluty', 'Podaje kurs waluty.', SCHEMA, False, False, False, 1);
  Ctx.RegisterContext.AddTool('blad', 'Blad', 'Odpowiada bledem.', '', False, False, False, 2);
  // A code the client already has stays only in the context.
  Ctx.RegisterContext.AddTool('skrypt', 'Inne', 'Drugi raz.', '', False, False, False, 0);
  WriteLn('tools ', C.ToolCount);
  C.OnToolCall := NaWywolanie;
  if C.Ask('Jaki kurs?') then WriteLn('answer ', C.Answer) else WriteLn('error ', C.Error);
  WriteLn('tools ', C.ToolCount);
  C.UnregisterTool('ryzyko');
  WriteLn('tools ', C.ToolCount);
  C.ClearTools;
  WriteLn('tools ', C.ToolCount);
end.
)";
    // The first "tools 6" is "skrypt" plus the five codes added through the context; the second
    // "skrypt" does not count. It is still 6 after the question although the handler added
    // "w_trakcie" on each call. Removing "ryzyko" gives 5 and ClearTools 0.
    std::string out = RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine);
    // Only the tools that pass every gate and their schema reach the procedure.
    EXPECT_EQ(
        "mode 1 operator -1 konf -1 dir \"\"\ntools 6\ncall kurs TRUE\ncall blad FALSE\nanswer Kurs podany\n"
        "tools 6\ntools 5\ntools 0\n",
        out);

    auto requests = provider_->Requests();
    // All seven calls are answered in one continuation, hence two requests and not one for each
    // call.
    ASSERT_EQ(2u, requests.size());
    // The model is offered every tool of the client, with the description the context gave.
    EXPECT_NE(std::string::npos, requests[0].body.find("Podaje kurs waluty.")) << requests[0].body;
    // The repeated code "skrypt" must not replace the description of the tool registered first.
    EXPECT_EQ(std::string::npos, requests[0].body.find("Drugi raz.")) << requests[0].body;
    EXPECT_EQ(std::string::npos, requests[0].body.find("w_trakcie")) << requests[0].body;

    // Reads the rows of the newest chat, the one with the highest ID, which the question above has
    // just written. Ordering by LP makes the rows follow the order of the calls, on which the
    // comparison by index depends.
    auto rows = QueryRows(DB(),
                          "SELECT FILENAME, CONTENT, ISERROR, IDWYDRUKU, RESPONSETIMEMS FROM AICHATDETAIL WHERE "
                          "DATATYPE = 5 AND IDAICHATHEAD = (SELECT MAX(ID) FROM AICHATHEAD) ORDER BY LP");
    // Each entry is the tool code and call id joined by "|", the answer text and the error flag.
    // These refusals are written without Polish letters, while the refusal of the built-in
    // ai_update_chat in the other tests has them, so the texts cannot be swapped. The schema
    // message ends with a line break of its own.
    const std::vector<std::array<std::string, 3>> want = {
        {"skrypt|t1", "Narzedzie \"skrypt\" wymaga kontekstu operatora, ktory nie jest dostepny.", "1"},
        {"domyslne|t2", "Narzedzie \"domyslne\" wymaga kontekstu operatora, ktory nie jest dostepny.", "1"},
        {"bez_operatora|t3",
         "Narzedzie \"bez_operatora\" wymaga interfejsu uzytkownika, ktory nie jest dostepny w tym kontekscie.", "1"},
        {"ryzyko|t4", "Wykonanie narzedzia \"ryzyko\" wymaga potwierdzenia, ktorego nie uzyskano.", "1"},
        {"kurs|t5", "Pole \"x\": niedozwolone dodatkowe pole (additionalProperties=false).\r\n", "1"},
        {"kurs|t6", R"({"kurs":4.31})", "0"},
        {"blad|t7", "brak danych", "1"},
    };
    // The loop reads rows by the indexes of want, so the sizes have to agree first.
    ASSERT_EQ(want.size(), rows.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i][0], rows[i]["FILENAME"]);
        EXPECT_EQ(want[i][1], rows[i]["CONTENT"]);
        EXPECT_EQ(want[i][2], rows[i]["ISERROR"]);
        // None of the tools passes a registration value, so the default -1 must appear in every
        // row, refused or answered.
        EXPECT_EQ("-1", rows[i]["IDWYDRUKU"]);
    }
    // Every answer, refusals and the procedure's alike, reaches the model in the continuation.
    EXPECT_NE(std::string::npos, requests[1].body.find(R"({\"kurs\":4.31})")) << requests[1].body;
    // CreateErrorResponse marks the row as an error, but its text still has to be sent to the
    // model like any other answer.
    EXPECT_NE(std::string::npos, requests[1].body.find("brak danych")) << requests[1].body;
    EXPECT_NE(std::string::npos, requests[1].body.find("wymaga potwierdzenia")) << requests[1].body;
}

// A context the script keeps raises once its owner let it go (the next ToolContext, the end of
// the call, the client freed) instead of reaching freed memory, and a client cannot be freed from
// inside its own question; Mode keeps its low byte; a
// function bound to OnConfirmTool confirms with its fourth argument (a handler declared with other
// parameters does not compile: ConfirmationHandlerWithOtherParametersDoesNotCompile).
TEST_F(AIClientScriptTest, ScriptContextsEndWithTheirOwnerAndConfirmationsAreChecked) {
    // C's question uses the first two turns. D's uses three, because the refused ai_update_chat is
    // followed by a second request for the same tool with other arguments.
    provider_->Reset();
    provider_->Script(
        "[" + OkTurn(OpenAICalls({{"k1", "moje", "{}"}})) + "," + OkTurn(OpenAIAnswer("Po wywolaniu", 9, 3)) + "," +
        OkTurn(OpenAICalls({{"k2", "ai_update_chat", R"({"name":"Odmowa","description":"Nie."})"}})) + "," +
        OkTurn(OpenAICalls({{"k2b", "ai_update_chat", R"({"name":"Kursy","description":"Waluty."})"}})) + "," +
        OkTurn(OpenAIAnswer("Nazwano", 9, 3)) + "]");
    script::Engine engine;
    // Mode 258 is 256 + 2, so its low byte leaves 2. Taking ToolContext again ends Ctx together
    // with Reg, which came from it, and Alt starts from the defaults rather than from Ctx's
    // values. "moje" keeps the default risk 3 and runs unasked because Klient(3, False) sets
    // AutoApproveMaxLevel to 3. Potwierdz returns the opposite of aConfirm, so a client that used
    // the function's result instead of the argument would swap the refusal and the approval.
    const char* text = R"(
var
  C, D: TAIClient;
  Ctx, Alt, Saved: TAIToolContext;
  Reg: TAIToolRegisterContext;
  Pytan: Integer;

procedure Zapamietaj(aCtx: TAIToolContext);
begin
  Saved := aCtx;
  try C.Free except WriteLn('free: ', ExceptionMessage) end;
  aCtx.CallContext.Result := 'ok';
end;

function Potwierdz(const aCode, aName, aArgs: String; var aConfirm: Boolean): Boolean;
begin
  Pytan := Pytan + 1;
  WriteLn('confirm ', aCode, ' ', aName, ' ', aConfirm);
  aConfirm := Pos('Odmowa', aArgs) = 0;
  Result := not aConfirm;
end;

function Klient(aAutoApprove: Integer; aSystemTools: Boolean): TAIClient;
begin
  Result := TAIClient.Create;
  Result.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  Result.HasUI := True;
  Result.HardMaxLevel := 3;
  Result.AutoApproveMaxLevel := aAutoApprove;
  if aSystemTools then Result.RegisterDefSystemTools;
end;

begin
  C := Klient(3, False);
  Ctx := C.ToolContext;
  Ctx.Mode := 258;
  Ctx.IdOperatora := 7;
  Ctx.WorkDir := '/tmp/x';
  WriteLn('mode ', Ctx.Mode, ' operator ', Ctx.IdOperatora, ' dir ', Ctx.WorkDir);
  Reg := Ctx.RegisterContext;
  Alt := C.ToolContext;
  WriteLn('new mode ', Alt.Mode, ' operator ', Alt.IdOperatora);
  try WriteLn(Ctx.Mode) except WriteLn('old: ', ExceptionMessage) end;
  try Reg.AddTool('a', 'b', 'c', '') except WriteLn('old part: ', ExceptionMessage) end;

  Alt.RegisterContext.AddTool('moje', 'Moje', 'Opis.', '', False);
  C.OnToolCall := Zapamietaj;
  if C.Ask('Wywolaj') then WriteLn('answer ', C.Answer) else WriteLn('error ', C.Error);
  try WriteLn(Saved.CallContext.Result) except WriteLn('after call: ', ExceptionMessage) end;
  C.Free;
  try WriteLn(Alt.Mode) except WriteLn('client freed: ', ExceptionMessage) end;

  D := Klient(0, True);
  D.OnConfirmTool := Potwierdz;
  if D.Ask('Nazwij') then WriteLn('answer ', D.Answer, ' asked ', Pytan) else WriteLn('error ', D.Error);
end.
)";
    std::string out = RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine);
    // Two different texts are expected for a dead context: "object was freed" after a new
    // ToolContext or the end of a call, and "obiekt nie istnieje" after the client itself was
    // freed. The "free:" line shows that C.Free inside the handler raised, and C then went on to
    // finish its answer. "asked 2" counts one refusal and one approval.
    EXPECT_EQ(AnsiString("mode 2 operator 7 dir /tmp/x\nnew mode 1 operator -1\n"
                         "old: Access violation: object was freed\nold part: Access violation: object was freed\n"
                         "free: TAIClient.Destroy: nie mozna zwolnic obiektu w trakcie AskAsync (Busy = True).\n"
                         "answer Po wywolaniu\nafter call: Access violation: object was freed\n"
                         "client freed: TAIToolContext: obiekt nie istnieje.\n"
                         "confirm ai_update_chat Ustaw nazwę konwersacji FALSE\nconfirm ai_update_chat Ustaw nazwę "
                         "konwersacji FALSE\n"
                         "answer Nazwano asked 2\n"_w),
              out);

    auto requests = provider_->Requests();
    // C made requests 0 and 1, D made 2 to 4. Index 3 therefore carries the refusal and index 4
    // the result of the confirmed call.
    ASSERT_EQ(5u, requests.size());
    // The function's fourth argument decides, whatever it answers itself: the refusal reaches the
    // model, then the confirmed call runs and its result does.
    EXPECT_NE(std::string::npos, requests[3].body.find("Wykonanie narzędzia \\\"ai_update_chat\\\" wymaga "
                                                       "potwierdzenia, którego nie uzyskano."))
        << requests[3].body;
    // Only the second set of arguments may come back as a result, since the first one, named
    // "Odmowa", was refused.
    EXPECT_NE(std::string::npos,
              requests[4].body.find(R"({\"result\":{\"name\":\"Kursy\",\"description\":\"Waluty.\"}})"))
        << requests[4].body;
}

// A new client reads the defaults of a script's client; the setters clamp, the stored properties
// take any value, and bad values raise the client's texts with the property left as it was.
TEST_F(AIClientScriptTest, NewClientDefaultsAndSetterLimits) {
    script::Engine engine;
    // The folder serves to build paths of files that do not exist, brak.png and brak.txt, so that
    // the expected error texts can name the full path.
    engine.AddVariable("LOGDIR", "String", Variant(log_dir_));
    // The first five lines of output are the untouched defaults. Copy keeps only the first 14
    // characters of the default conversation name, "Konwersacja z " with its space, so the
    // remainder is not checked. SetContextDescription and SetVariable are called with Null outside
    // any try: they must accept it, as an exception there would fail the run.
    const char* text = R"(
var
  C: TAIClient;

procedure Bad(const aWhat: String);
begin
  WriteLn(aWhat, ': ', ExceptionMessage);
end;

begin
  C := TAIClient.Create;
  WriteLn(C.APIFormat, ' ', C.TimeoutSec, ' ', C.MaxInputTokens, ' ', C.ConversationMode, ' ', C.HistoryLimit, ' ',
    C.MaxToolIterations, ' ', C.IdAIKonf, ' ', C.IdAIChatHead, ' ', C.UseMem, ' ', C.HasUI, ' ', C.LogLevel);
  WriteLn(C.ParamTemperature, ' ', C.ParamTopP, ' ', C.ParamFrequencyPenalty, ' ', C.ParamPresencePenalty, ' ',
    C.ParamSeed, ' ', C.ParamMaxOutputTokens, ' ', C.ParamJSONMode, ' ', C.ParamReasoningEffort, ' ', C.ParamN, ' ',
    C.ParamMaxRequestsPerMinute, ' ', C.ParamMaxTokensPerMinute, ' ', C.ParamMaxRetries);
  WriteLn('[', C.APIKey, C.Model, C.BaseURL, C.SystemPrompt, C.Question, C.ParamJSONSchema, C.Answer,
    C.SelectedAnswer, C.Reasoning, C.FinishReason, C.Error, C.LogFileName, ']');
  WriteLn(C.AnswerCount, ' ', C.FinishReasonCode, ' ', C.ErrorCode, ' ', C.ResponseTimeMs, ' ', C.LastPromptTokens,
    ' ', C.LastCompletionTokens, ' ', C.TotalPromptTokens, ' ', C.TotalCompletionTokens, ' ', C.ToolCallCount, ' ',
    C.ToolIterationsUsed, ' ', C.ToolLimitReached, ' ', C.SelectedAnswerIndex, ' ', C.Arc, ' ', C.ToolCount);
  WriteLn(C.IdOperatora, ' ', C.AutoApproveMaxLevel, ' ', C.HardMaxLevel, ' [', C.WorkDir, '] [', C.LogDirectory,
    '] ', C.LogAILOG, ' ', C.LogAICHAT, ' ', Copy(C.ConversationName, 1, 14));

  C.ParamTemperature := -5; C.ParamTopP := 150; C.ParamFrequencyPenalty := 100; C.ParamPresencePenalty := 0;
  WriteLn(C.ParamTemperature, ' ', C.ParamTopP, ' ', C.ParamFrequencyPenalty, ' ', C.ParamPresencePenalty);
  C.LogLevel := 7; Write(C.LogLevel, ' '); C.LogLevel := -2; WriteLn(C.LogLevel);
  C.ParamMaxRequestsPerMinute := -5; C.ParamMaxTokensPerMinute := -1; C.ParamMaxRetries := -3;
  WriteLn(C.ParamMaxRequestsPerMinute, ' ', C.ParamMaxTokensPerMinute, ' ', C.ParamMaxRetries);
  C.HardMaxLevel := 99; C.AutoApproveMaxLevel := -4; C.Question := 'Q';
  WriteLn(C.HardMaxLevel, ' ', C.AutoApproveMaxLevel, ' ', C.Question);
  C.ConversationName := '  rozmowa o kursach  ';
  WriteLn('[', C.ConversationName, ']');
  C.SelectedAnswerIndex := 3;
  WriteLn(C.SelectedAnswerIndex);

  try C.APIFormat := 3 except Bad('APIFormat 3') end;
  try C.ConfigCustom('k', 'm', 'http://127.0.0.1:9/x', 5, 0, -1) except Bad('ConfigCustom -1') end;
  try C.ParamJSONSchema := '{x' except Bad('schema') end;
  try C.ParamJSONSchema := '[1]' except Bad('schema list') end;
  try C.ParamJSONSchema := '{"type":"zzz"}' except Bad('schema type') end;
  C.ParamJSONSchema := '{"type":"object","properties":{}}';
  WriteLn(C.APIFormat, ' ', C.ParamJSONSchema);
  try C.AddText(Null) except Bad('AddText Null') end;
  C.SetContextDescription(Null);
  C.SetVariable(Null, Null);
  try C.AddImage(LOGDIR + '/brak.png') except Bad('AddImage') end;
  try C.AddFile(LOGDIR + '/brak.txt') except Bad('AddFile') end;
  try C.AddImageBase64('', 'image/png') except Bad('AddImageBase64') end;
  WriteLn(C.Answers(-1) = '', ' ', C.Answers(0) = '', ' ', C.ToolCallId(0) = '', ' ', C.ToolCallName(-1) = '', ' ',
    C.ToolCallArguments(5) = '', ' ', C.AddToolResult('brak', '{}'), ' ', C.AddToolResultImage('brak', 'QQ==', 'image/png'));
  C.Free;
end.
)";
    // A client made directly in C++ supplies the limits and folders that a new client starts with,
    // so the test does not fix their values itself.
    TAIClient reference(-1, clock_);
    std::string out = RunScript("", text, engine);
    // Matches the fifth line the script writes. The two TRUE values are the database logs, which
    // are on here; in WithoutADatabase they read FALSE even after being set to True.
    const std::string operator_line = "-1 " + std::to_string(reference.AutoApproveMaxLevel) + " " +
                                      std::to_string(reference.HardMaxLevel) + " [" + reference.WorkDir() + "] [" +
                                      reference.LogDirectory + "] TRUE TRUE Konwersacja z \n";
    // Examples of the clamping: temperature -5 becomes -1, top P 150 becomes 100, log level 7
    // becomes 3 and -2 becomes 0, and negative request, token and retry limits become 0.
    // HardMaxLevel 99 and AutoApproveMaxLevel -4 are stored as given. The conversation name is
    // trimmed and put in upper case, and answer index 3 reads back as 0 while there are no
    // answers.
    EXPECT_EQ(
        "0 60 0 TRUE 50 10 -1 0 TRUE FALSE 0\n"
        "-1 -1 -1 -1 -1 0 FALSE 0 1 0 0 3\n"
        "[]\n"
        "0 0 0 0 0 0 0 0 0 0 FALSE 0 FALSE 0\n" +
            operator_line +
            "-1 100 100 0\n"
            "3 0\n"
            "0 0 0\n"
            "99 -4 Q\n"
            "[ROZMOWA O KURSACH]\n"
            "0\n"
            "APIFormat 3: Nieznany format API: 3\n"
            "ConfigCustom -1: Nieznany format API: -1\n"
            "schema: ParamJSONSchema: nieprawidlowy JSON.\n"
            "schema list: ParamJSONSchema musi byc obiektem JSON.\n"
            "schema type: ParamJSONSchema: niedozwolona wartosc \"type\": \"zzz\".\n"
            "0 {\"type\":\"object\",\"properties\":{}}\n"
            "AddText Null: Invalid variant type conversion\n"
            "AddImage: Nie mozna otworzyc pliku obrazu: " +
            log_dir_ +
            "/brak.png\n"
            "AddFile: Nie mozna otworzyc pliku: " +
            log_dir_ +
            "/brak.txt\n"
            "AddImageBase64: AddImageBase64: pusty base64.\n"
            "TRUE TRUE TRUE TRUE TRUE FALSE FALSE\n",
        out);
}

// The tool contexts convert their arguments and written values as every binding does: Null (or a
// text that is no number or Boolean) fails with the platform's conversion error before anything
// changes; values that convert are taken.
TEST_F(AIClientScriptTest, ToolContextArgumentsConvertAsEveryBindingDoes) {
    // One refused statement: "what" labels its line in the output, "statement" is script code
    // placed inside a try.
    struct Case {
        const char* what;
        const char* statement;
    };
    // Values that are not Null are first put in the Variant V, so the conversion is attempted
    // while the script runs and its error can be caught. A statement may therefore consist of two,
    // separated by a semicolon, but must not end with one.
    const Case kRefused[] = {
        {"AddTool code", "Ctx.RegisterContext.AddTool(Null, 'n', 'd', '')"},
        {"AddTool name", "Ctx.RegisterContext.AddTool('c', Null, 'd', '')"},
        {"AddTool description", "Ctx.RegisterContext.AddTool('c', 'n', Null, '')"},
        {"AddTool schema", "Ctx.RegisterContext.AddTool('c', 'n', 'd', Null)"},
        {"AddTool operator flag", "Ctx.RegisterContext.AddTool('c', 'n', 'd', '', Null)"},
        {"AddTool work folder flag", "V := 'nie'; Ctx.RegisterContext.AddTool('c', 'n', 'd', '', True, V)"},
        {"AddTool risk", "V := 'x'; Ctx.RegisterContext.AddTool('c', 'n', 'd', '', True, False, True, V)"},
        {"CreateErrorResponse", "Ctx.CreateErrorResponse(Null)"},
        {"WorkDir", "Ctx.WorkDir := Null"},
        {"Mode", "Ctx.Mode := Null"},
        {"IdOperatora", "V := 'abc'; Ctx.IdOperatora := V"},
        {"IdAIKonf", "Ctx.IdAIKonf := Null"},
        {"Result", "Ctx.CallContext.Result := Null"},
        {"MimeType", "Ctx.CallContext.MimeType := Null"},
        {"IsError", "Ctx.CallContext.IsError := Null"},
        {"Handled", "V := 'nie'; Ctx.CallContext.Handled := V"},
    };
    // Show prints the whole state the cases try to change. WorkDir is set to '/tmp/x' beforehand
    // so that a refused write which cleared it would be noticed.
    std::string text =
        "var C: TAIClient; Ctx: TAIToolContext; V, W, X, Y: Variant;\n"
        "procedure Bad(const aWhat: String); begin WriteLn(aWhat, ': ', ExceptionMessage); end;\n"
        "procedure Show; begin WriteLn(C.ToolCount, ' ', Ctx.Mode, ' ', Ctx.IdOperatora, ' ', Ctx.IdAIKonf, ' [',\n"
        "  Ctx.WorkDir, '] [', Ctx.CallContext.Result, '] [', Ctx.CallContext.MimeType, '] ',\n"
        "  Ctx.CallContext.IsError, ' ', Ctx.CallContext.Handled); end;\n"
        "begin C := TAIClient.Create; Ctx := C.ToolContext; Ctx.WorkDir := '/tmp/x'; Show;\n";
    // The state before the cases: no tools, mode 1, both ids -1, an empty result and MIME type,
    // IsError False and Handled True. The same line is expected again after them.
    std::string want = "0 1 -1 -1 [/tmp/x] [] [] FALSE TRUE\n";
    // Script and expected output grow together, so a new case needs only its entry in the table. A
    // statement that does not raise leaves its line out and the comparison fails.
    for (const Case& c : kRefused) {
        text += std::string("try ") + c.statement + " except Bad('" + c.what + "') end;\n";
        want += std::string(c.what) + ": Invalid variant type conversion\n";
    }
    // Nothing of the refused calls took effect; numbers and texts that convert are taken.
    text +=
        "Show;\n"
        "V := 7; W := 'True'; X := 0; Y := '2'; Ctx.RegisterContext.AddTool(V, 'n', 'd', '', W, X, False, Y);\n"
        "V := 12; Ctx.WorkDir := V; V := '2'; Ctx.Mode := V; V := 1.5; Ctx.CallContext.Result := V;\n"
        "V := 'True'; Ctx.CallContext.IsError := V; Show; C.Free; end.";
    // The last line shows what was converted: one tool more, text '2' as mode 2, number 12 as the
    // folder text, 1.5 as "1,5" with a decimal comma, and the text 'True' as an error flag that is
    // set.
    want +=
        "0 1 -1 -1 [/tmp/x] [] [] FALSE TRUE\n"
        "1 2 -1 -1 [12] [1,5] [] TRUE TRUE\n";
    script::Engine engine;
    // All cases run in one script on one client, which is what lets the second Show prove that
    // none of them left a change behind.
    EXPECT_EQ(want, RunScript("", text.c_str(), engine));
}

// The presets' default addresses, time-outs and formats are the client's own presets; the local
// ones carry their placeholder key.
TEST_F(AIClientScriptTest, PresetsUseTheClientsDefaults) {
    script::Engine engine;
    engine.AddVariable("LOGDIR", "String", Variant(log_dir_));
    // One client goes through all the presets in turn, and Show prints the same six values after
    // each.
    const char* text = R"(
var
  C: TAIClient;

procedure Show;
begin
  WriteLn(C.BaseURL, ' ', C.TimeoutSec, ' ', C.MaxInputTokens, ' ', C.APIFormat, ' ', C.APIKey, ' ', C.Model);
end;

begin
  C := TAIClient.Create;
  C.LogDirectory := LOGDIR;
  C.ConfigOpenAI('k1', 'm1'); Show;
  C.ConfigAnthropic('k2', 'm2'); Show;
  C.ConfigGemini('k3', 'm3'); Show;
  C.ConfigGroq('k4', 'm4'); Show;
  C.ConfigOllama('m5'); Show;
  C.ConfigLMStudio('m6'); Show;
  C.ConfigOllama('m7', 'http://127.0.0.1:9/v1/chat/completions', 7, 100, 1); Show;
  C.Free;
end.
)";
    std::string out = RunScript("", text, engine);

    // The same presets are applied here directly, on one client and in the same order as in the
    // script, so a value that one preset might leave for the next would be carried over on both
    // sides.
    TAIClient c(-1, clock_);
    c.LogDirectory = log_dir_;
    std::string want;
    // The fields, their order and the spaces have to mirror the script's Show exactly, because the
    // two texts are compared as a whole.
    auto show = [&] {
        want += c.BaseURL() + " " + std::to_string(c.TimeoutSec()) + " " + std::to_string(c.MaxInputTokens()) + " " +
                std::to_string(c.APIFormat()) + " " + c.APIKey() + " " + c.Model() + "\n";
    };
    c.ConfigOpenAI("k1", "m1");
    show();
    c.ConfigAnthropic("k2", "m2");
    show();
    c.ConfigGemini("k3", "m3");
    show();
    c.ConfigGroq("k4", "m4");
    show();
    c.ConfigOllama("m5");
    show();
    c.ConfigLMStudio("m6");
    show();
    // The only call here that gives everything explicitly, which shows that the script binding
    // passes the optional arguments on instead of falling back to the defaults.
    c.ConfigOllama("m7", "http://127.0.0.1:9/v1/chat/completions", 7, 100, 1);
    show();
    // This comparison alone would still pass if a preset changed for both sides at once, so the
    // check after it fixes one preset as literal text.
    EXPECT_EQ(want, out);
    // ConfigOllama with only a model: the local service on port 11434, 120 s, format 0.
    EXPECT_NE(std::string::npos, out.find("\nhttp://localhost:11434/v1/chat/completions 120 0 0 ollama m5\n")) << out;
}

// With the fake provider: Ask without arguments asks Question; a handler that does nothing answers
// an empty, non-error result; CreateErrorResponse keeps Handled; Handled False hands the call to
// the executor; a state-changing call inside a handler raises the busy text; the tool list, the
// readers of the last answer and GetModelInfo's variables written back on True and on False.
TEST_F(AIClientScriptTest, MembersAgainstTheFakeProvider) {
    provider_->Reset();
    // The turns in order: a plain answer, three calls in one turn, the answer after them, a call
    // nobody handles, a model list, a model's data and a failure with status 500. The script has
    // to send its requests in this order.
    provider_->Script("[" + OkTurn(OpenAIAnswer("Pierwsza", 4, 2)) + "," +
                      OkTurn(OpenAICalls({{"k1", "nic", "{}"},
                                          {"k2", "blad", "{}"},
                                          {"k3", "ai_update_chat", R"({"name":"N","description":"D"})"}})) +
                      "," + OkTurn(OpenAIAnswer("Druga", 6, 3)) + "," +
                      OkTurn(OpenAICalls({{"z1", "zewnetrzne", R"({"a":1})"}})) + "," +
                      R"({"status":200,"body":"{\"data\":[{\"id\":\"a\"},{\"id\":\"b\"}]}"},)"
                      R"({"status":200,"body":"{\"id\":\"gpt-x\",\"owned_by\":\"lab\"}"},)"
                      R"({"status":500,"body":"x"}])");
    script::Engine engine;
    // T is the number of tools after RegisterDefSystemTools, so "tools 2" counts only the script's
    // own, whatever number of built-in ones there is. Removing the unknown 'nie_ma' must raise
    // nothing. AutoApproveMaxLevel 3 lets ai_update_chat run without a confirmation handler once
    // Obsluga sets Handled to False. The variables are filled again before each GetModelInfo, so
    // the values printed can only come from that call.
    const char* text = R"(
var
  C: TAIClient;
  Ctx: TAIToolContext;
  N, O: String;
  I, J, T: Integer;

procedure Obsluga(aCtx: TAIToolContext);
begin
  if aCtx.CallContext.ToolName = 'nic' then begin
    try C.NewChat except WriteLn('busy NewChat: ', ExceptionMessage) end;
    try C.AddText('x') except WriteLn('busy AddText: ', ExceptionMessage) end;
    try C.Ask('jeszcze') except WriteLn('busy Ask: ', ExceptionMessage) end;
  end else if aCtx.CallContext.ToolName = 'blad' then begin
    aCtx.CreateErrorResponse('zle dane');
    WriteLn('blad handled ', aCtx.CallContext.Handled, ' ', aCtx.CallContext.IsError);
  end else
    aCtx.CallContext.Handled := False;
end;

begin
  C := TAIClient.Create;
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  C.HasUI := True;
  C.HardMaxLevel := 3;
  C.AutoApproveMaxLevel := 3;
  C.AddCustomHTTPHeader('X-Proba', 'tak');
  C.Question := 'Pytanie z wlasciwosci';
  if C.Ask then WriteLn('1 ', C.Answer, ' ', C.AnswerCount, ' ', C.Answers(0), ' [', C.Answers(-1), '] [', C.Answers(1), '] ',
    C.LastPromptTokens, ' ', C.TotalCompletionTokens, ' ', C.FinishReasonCode)
  else WriteLn('1 error ', C.Error);

  C.RegisterDefSystemTools;
  T := C.ToolCount;
  C.RegisterTool('wlasne', 'Wlasne.', '');
  try C.RegisterTool('wlasne', 'Znowu.', '') except WriteLn('twice: ', ExceptionMessage) end;
  try C.RegisterTool('  ', 'Puste.', '') except WriteLn('blank: ', ExceptionMessage) end;
  C.UnregisterTool('nie_ma');
  C.UnregisterTool('wlasne');
  Ctx := C.ToolContext;
  Ctx.RegisterContext.AddTool('nic', 'Nic', 'Nic nie robi.', '', False, False, False, 0);
  Ctx.RegisterContext.AddTool('blad', 'Blad', 'Odpowiada bledem.', '', False, False, False, 0);
  WriteLn('tools ', C.ToolCount - T);
  C.OnToolCall := Obsluga;
  if C.Ask('Drugie', 'Jestes testem.') then WriteLn('2 ', C.Answer, ' ', C.ToolIterationsUsed, ' ', C.TotalPromptTokens)
  else WriteLn('2 error ', C.Error);

  // Without a handler a call of a tool nobody provides comes back for the script to answer.
  C.OnToolCall := 0;
  C.MaxToolIterations := 0;
  C.Ask('Trzecie');
  WriteLn('3 ', C.ToolCallCount, ' ', C.ToolCallId(0), ' ', C.ToolCallName(0), ' ', C.ToolCallArguments(0), ' [',
    C.ToolCallId(1), '] ', C.ToolLimitReached);

  WriteLn('models ', C.GetModelList);
  N := 'x'; O := 'y'; I := 5; J := 6;
  WriteLn(C.GetModelInfo('gpt-x', N, O, I, J), ' [', N, '] [', O, '] ', I, ' ', J);
  N := 'x'; O := 'y'; I := 5; J := 6;
  WriteLn(C.GetModelInfo('gpt-y', N, O, I, J), ' [', N, '] [', O, '] ', I, ' ', J);
  C.NewChat;
  WriteLn('new chat ', C.Answer = '', ' ', C.ToolCallCount, ' ', C.IdAIChatHead);
  C.Free;
end.
)";
    std::string out = RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine);
    // The handler tries three calls on the client that is waiting for it, and each must raise this
    // same text. Freeing a busy client raises a different one, checked in
    // ScriptContextsEndWithTheirOwnerAndConfirmationsAreChecked.
    const std::string busy = "TAIClient: operacja w toku (Ask/AskAsync) - odczekaj na zakonczenie (Busy = False).";
    // "2 Druga 1 15" means one round of tools, although it held three calls, and 4 + 5 + 6 prompt
    // tokens over both questions. With MaxToolIterations 0 the third question stops at the limit
    // and leaves its call readable. The answer about gpt-x has no limits in it, so both numbers
    // become 0; after the failure the texts are emptied too, and nothing keeps its old value.
    EXPECT_EQ(
        "1 Pierwsza 1 Pierwsza [] [] 4 2 1\n"
        "twice: RegisterTool: narzedzie \"wlasne\" jest juz zarejestrowane.\n"
        "blank: RegisterTool: nazwa narzedzia nie moze byc pusta.\n"
        "tools 2\n"
        "busy NewChat: " +
            busy + "\nbusy AddText: " + busy + "\nbusy Ask: " + busy +
            "\n"
            "blad handled TRUE TRUE\n"
            "2 Druga 1 15\n"
            "3 1 z1 zewnetrzne {\"a\":1} [] TRUE\n"
            "models a,b\n"
            "TRUE [gpt-x] [lab] 0 0\n"
            "FALSE [] [] 0 0\n"
            "new chat TRUE 0 0\n",
        out);

    auto requests = provider_->Requests();
    // One request for the first question, two for the second, one for the third, which gets no
    // continuation, then one for the list and one for each GetModelInfo.
    ASSERT_EQ(7u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].body.find("Pytanie z wlasciwosci")) << requests[0].body;
    // The script added the header as X-Proba and it is looked up in lower case.
    EXPECT_EQ("tak", requests[0].Header("x-proba"));
    EXPECT_NE(std::string::npos, requests[1].body.find("Jestes testem.")) << requests[1].body;
    // The continuation: the idle handler's empty result, the error text, the executor's answer.
    const std::string& next = requests[2].body;
    // The handler only made calls that failed, and those exceptions were caught in the script, so
    // k1 must be answered with empty content and not with the busy text.
    EXPECT_NE(std::string::npos, next.find(R"("tool_call_id":"k1","content":"")")) << next;
    EXPECT_NE(std::string::npos, next.find("zle dane")) << next;
    EXPECT_NE(std::string::npos, next.find(R"({\"result\":{\"name\":\"N\",\"description\":\"D\"}})")) << next;
    // The model's id becomes the last part of the path; index 6 is the request that was answered
    // with status 500.
    EXPECT_EQ("/v1/models/gpt-y", requests[6].path);
}

// With HasUI False a built-in tool above AutoApproveMaxLevel is refused without asking the
// script's confirmation procedure.
TEST_F(AIClientScriptTest, ConfirmationIsNeverAskedWithoutUI) {
    // Two turns are enough: the refusal is sent back to the model as the tool's answer, and the
    // model then closes the conversation.
    provider_->Reset();
    provider_->Script("[" + OkTurn(OpenAICalls({{"c1", "ai_update_chat", R"({"name":"N","description":"D"})"}})) + "," +
                      OkTurn(OpenAIAnswer("Koniec", 4, 2)) + "]");
    script::Engine engine;
    // HasUI is left unset and is False in a new client. The procedure would approve the tool and
    // count itself, so being asked even once would change both the output and the tool's answer.
    const char* text = R"(
var
  C: TAIClient;
  Pytan: Integer;

procedure Potwierdz(const aCode, aName, aArgs: String; var aConfirm: Boolean);
begin
  Pytan := Pytan + 1;
  aConfirm := True;
end;

begin
  C := TAIClient.Create;
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 60, 0, 0);
  C.HardMaxLevel := 3;
  C.AutoApproveMaxLevel := 0;
  C.RegisterDefSystemTools;
  C.OnConfirmTool := Potwierdz;
  if C.Ask('Nazwij') then WriteLn(C.Answer, ' ', Pytan) else WriteLn('error ', C.Error);
  C.Free;
end.
)";
    // The 0 is Pytan: the procedure was bound but never entered.
    EXPECT_EQ("Koniec 0\n", RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine));
    auto requests = provider_->Requests();
    ASSERT_EQ(2u, requests.size());
    // The model gets the same text as when a handler refuses, so from the continuation alone the
    // two cases look alike.
    EXPECT_NE(std::string::npos, requests[1].body.find("Wykonanie narzędzia \\\"ai_update_chat\\\" wymaga "
                                                       "potwierdzenia, którego nie uzyskano."))
        << requests[1].body;
}

// A script on a thread without a database: ConfigFromDB answers False, RegisterDefSystemTools
// raises its configuration error, nothing is logged to the database and no chat loads.
TEST_F(AIClientScriptTest, WithoutADatabase) {
    std::string out;
    // The engine and the client are created inside the thread, so nothing they use is set up on
    // the test's own thread, where the other tests reach the database.
    std::thread worker([&] {
        script::Engine engine;
        // ConfigFromDB is tried with 1 and with 0, and IdAIKonf must still be -1 afterwards.
        // Setting the two log switches to True raises nothing, but they read back as False.
        const char* text = R"(
var
  C: TAIClient;
begin
  C := TAIClient.Create;
  WriteLn(C.ConfigFromDB(1), ' ', C.ConfigFromDB(0), ' ', C.HistoryLoad(1), ' ', C.IdAIKonf);
  try C.RegisterDefSystemTools except WriteLn(ExceptionMessage) end;
  C.LogAILOG := True;
  C.LogAICHAT := True;
  WriteLn(C.LogAILOG, ' ', C.LogAICHAT);
  C.Free;
end.
)";
        out = RunScript("", text, engine);
    });
    // The thread writes to out, which belongs to this function, so it has to be joined before out
    // is read or goes out of scope.
    worker.join();
    EXPECT_EQ(
        "FALSE FALSE FALSE -1\n"
        "RegisterDefSystemTools: brak wczytanej konfiguracji (wywolaj ConfigFromDb najpierw).\n"
        "FALSE FALSE\n",
        out);
}

}  // namespace
}  // namespace orvix::testing
