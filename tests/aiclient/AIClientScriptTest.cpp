// Scripts drive AI clients: a procedure bound to OnToolCall answers a tool call and one bound to
// OnConfirmTool refuses a risky built-in tool, against the local fake provider.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvix::testing
