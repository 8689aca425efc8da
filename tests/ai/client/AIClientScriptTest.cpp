// Scripts drive AI clients: a procedure bound to OnToolCall answers a tool call and one bound to
// OnConfirmTool refuses a risky built-in tool, against the local fake provider; tools a script
// registers carry the script defaults; the contexts a script holds end with their owner.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "AIClientTestSupport.h"
#include "platform/script/Engine.h"
#include "scripting/AIToolEvents.h"

namespace orvix::testing {
namespace {

class AIClientScriptTest : public AIClientSuite {};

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

    script::Engine engine;
    RegisterAIClientScriptClasses(engine);
    std::string out;
    engine.SetOutput([&](std::string_view s) { out += s; });
    engine.AddVariable("URL", "String", Variant(provider_->Url(PathOf(AI_FORMAT_OPENAI))));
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
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 5, 0, 0);
  C.OnToolCall := NaWywolanie;
  if C.Ask('Jaka pogoda?') then WriteLn('answer ', C.Answer, ' ', C.ToolIterationsUsed)
  else WriteLn('error ', C.Error);

  D := TAIClient.Create;
  D.ConfigCustom('sk-test-key-0001', 'test-model', URL, 5, 0, 0);
  D.HasUI := True;
  D.HardMaxLevel := 3;
  D.AutoApproveMaxLevel := 0;
  D.RegisterDefSystemTools;
  D.OnConfirmTool := NaPotwierdzenie;
  if D.Ask('Nazwij rozmowe') then WriteLn('answer ', D.Answer, ' ', Pytan)
  else WriteLn('error ', D.Error);
end.
)";
    ASSERT_TRUE(engine.Compile(text)) << engine.error().message << " line " << engine.error().line;
    ASSERT_TRUE(engine.Execute()) << engine.error().message;
    EXPECT_EQ(AnsiString("call pogoda s1 mode 2\nanswer Słonecznie 1\n"
                         "confirm ai_update_chat Ustaw nazwę konwersacji {\"name\":\"N\",\"description\":\"D\"} FALSE\n"
                         "answer Nie nazwano 1\n"_w),
              out);

    auto requests = provider_->Requests();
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
    std::string body;
    for (const auto& [id, name, args] : calls) {
        std::string escaped;
        for (char ch : args) {
            if (ch == '"' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        body += std::string(body.empty() ? "" : ",") + R"({"id":")" + id +
                R"(","type":"function","function":{"name":")" + name + R"(","arguments":")" + escaped + "\"}}";
    }
    return R"({"choices":[{"message":{"content":null,"tool_calls":[)" + body +
           R"(]},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":5,"completion_tokens":2}})";
}

// Runs a script with the AI classes and the fake provider's address in URL; answers its output.
std::string RunScript(const std::string& url, const char* text, script::Engine& engine) {
    RegisterAIClientScriptClasses(engine);
    std::string out;
    engine.SetOutput([&](std::string_view s) { out += s; });
    engine.AddVariable("URL", "String", Variant(url));
    EXPECT_TRUE(engine.Compile(text)) << engine.error().message << " line " << engine.error().line;
    EXPECT_TRUE(engine.Execute()) << engine.error().message << " line " << engine.error().line;
    return out;
}

// Tools a script adds through RegisterTool and through its client's ToolContext carry the
// defaults of script tools (operator and user interface required, no work folder, risk 3,
// registration value -1): each default shows in the gate that refuses the call.
TEST_F(AIClientScriptTest, ScriptToolsCarryTheirDefaultsThroughTheGates) {
    provider_->Reset();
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
    engine.AddVariable("SCHEMA", "String", Variant(schema));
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
  C.ConfigCustom('sk-test-key-0001', 'test-model', URL, 5, 0, 0);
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
    std::string out = RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine);
    // Only the tools that pass every gate and their schema reach the procedure.
    EXPECT_EQ(
        "mode 1 operator -1 konf -1 dir \"\"\ntools 6\ncall kurs TRUE\ncall blad FALSE\nanswer Kurs podany\n"
        "tools 6\ntools 5\ntools 0\n",
        out);

    auto requests = provider_->Requests();
    ASSERT_EQ(2u, requests.size());
    // The model is offered every tool of the client, with the description the context gave.
    EXPECT_NE(std::string::npos, requests[0].body.find("Podaje kurs waluty.")) << requests[0].body;
    EXPECT_EQ(std::string::npos, requests[0].body.find("Drugi raz.")) << requests[0].body;
    EXPECT_EQ(std::string::npos, requests[0].body.find("w_trakcie")) << requests[0].body;

    auto rows = QueryRows(DB(),
                          "SELECT FILENAME, CONTENT, ISERROR, IDWYDRUKU, RESPONSETIMEMS FROM AICHATDETAIL WHERE "
                          "DATATYPE = 5 AND IDAICHATHEAD = (SELECT MAX(ID) FROM AICHATHEAD) ORDER BY LP");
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
    ASSERT_EQ(want.size(), rows.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i][0], rows[i]["FILENAME"]);
        EXPECT_EQ(want[i][1], rows[i]["CONTENT"]);
        EXPECT_EQ(want[i][2], rows[i]["ISERROR"]);
        EXPECT_EQ("-1", rows[i]["IDWYDRUKU"]);
    }
    // Every answer, refusals and the procedure's alike, reaches the model in the continuation.
    EXPECT_NE(std::string::npos, requests[1].body.find(R"({\"kurs\":4.31})")) << requests[1].body;
    EXPECT_NE(std::string::npos, requests[1].body.find("brak danych")) << requests[1].body;
    EXPECT_NE(std::string::npos, requests[1].body.find("wymaga potwierdzenia")) << requests[1].body;
}

// A context the script keeps raises once its owner let it go (the next ToolContext, the end of
// the call, the client freed) instead of reaching freed memory, and a client cannot be freed from
// inside its own question; Mode keeps its low byte; a
// function bound to OnConfirmTool confirms with its fourth argument, and a confirmation handler
// declared with the wrong parameters is an error the script sees.
TEST_F(AIClientScriptTest, ScriptContextsEndWithTheirOwnerAndConfirmationsAreChecked) {
    provider_->Reset();
    provider_->Script(
        "[" + OkTurn(OpenAICalls({{"k1", "moje", "{}"}})) + "," + OkTurn(OpenAIAnswer("Po wywolaniu", 9, 3)) + "," +
        OkTurn(OpenAICalls({{"k2", "ai_update_chat", R"({"name":"Odmowa","description":"Nie."})"}})) + "," +
        OkTurn(OpenAICalls({{"k2b", "ai_update_chat", R"({"name":"Kursy","description":"Waluty."})"}})) + "," +
        OkTurn(OpenAIAnswer("Nazwano", 9, 3)) + "," +
        OkTurn(OpenAICalls({{"k3", "ai_update_chat", R"({"name":"Inne","description":"Opis."})"}})) + "]");
    script::Engine engine;
    const char* text = R"(
var
  C, D, E: TAIClient;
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

procedure ZlePotwierdzenie(const aCode, aName: String; var aConfirm: Boolean);
begin
  aConfirm := True;
end;

function Klient(aAutoApprove: Integer; aSystemTools: Boolean): TAIClient;
begin
  Result := TAIClient.Create;
  Result.ConfigCustom('sk-test-key-0001', 'test-model', URL, 5, 0, 0);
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

  E := Klient(0, True);
  E.OnConfirmTool := ZlePotwierdzenie;
  try
    E.Ask('Nazwij inaczej');
    WriteLn('no error ', E.Error);
  except
    WriteLn('wrong handler: ', ExceptionMessage);
  end;
end.
)";
    std::string out = RunScript(provider_->Url(PathOf(AI_FORMAT_OPENAI)), text, engine);
    EXPECT_EQ(AnsiString("mode 2 operator 7 dir /tmp/x\nnew mode 1 operator -1\n"
                         "old: Access violation: object was freed\nold part: Access violation: object was freed\n"
                         "free: TAIClient.Destroy: nie mozna zwolnic obiektu w trakcie AskAsync (Busy = True).\n"
                         "answer Po wywolaniu\nafter call: Access violation: object was freed\n"
                         "client freed: TAIToolContext: obiekt nie istnieje.\n"
                         "confirm ai_update_chat Ustaw nazwę konwersacji FALSE\nconfirm ai_update_chat Ustaw nazwę "
                         "konwersacji FALSE\n"
                         "answer Nazwano asked 2\nwrong handler: Procedure "
                         "\"ZlePotwierdzenie\" expects 3 parameters, got 4\n"_w),
              out);

    auto requests = provider_->Requests();
    ASSERT_EQ(6u, requests.size());
    // The function's fourth argument decides, whatever it answers itself: the refusal reaches the
    // model, then the confirmed call runs and its result does.
    EXPECT_NE(std::string::npos, requests[3].body.find("Wykonanie narzędzia \\\"ai_update_chat\\\" wymaga "
                                                       "potwierdzenia, którego nie uzyskano."))
        << requests[3].body;
    EXPECT_NE(std::string::npos,
              requests[4].body.find(R"({\"result\":{\"name\":\"Kursy\",\"description\":\"Waluty.\"}})"))
        << requests[4].body;
}

}  // namespace
}  // namespace orvix::testing
