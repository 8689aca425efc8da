// The AI client and its tool contexts. The contexts and the two event adapters are served by
// scripting/AIToolEvents.cpp; TAIClient's members are bound here, each calling the client
// operation of its name.
#include "ai/AIClient.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "scripting/AIToolEvents.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

// Named, so that the unity build keeps these helpers apart from the other families'.
namespace ai_script {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

// The native object of a script's TAIClient: the client and the script side of the context that
// ToolContext gave last.
class ScriptAIClient : public TAIClient {
public:
    ScriptAIClient() : TAIClient(-1) {}
    ~ScriptAIClient() {
        if (tool_context) tool_context->context = nullptr;
    }
    std::shared_ptr<ScriptToolContext> tool_context;
};

ScriptAIClient& Client(Call& c) { return Self<ScriptAIClient>(c); }

// Token totals and model limits are 64-bit in the client; a script integer holds 32.
int32_t Int32Of(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

template <typename Read>
script::PropGetter Get(Read read) {
    return [read](Engine& e, const Value& v, const ClassInfo& cls, const std::string& name) {
        const TAIClient& ai = SelfOf<ScriptAIClient>(e, v, cls, name);
        return Variant(read(ai));
    };
}

template <typename Write>
script::PropSetter Set(Write write) {
    return [write](Engine& e, const Value& v, const ClassInfo& cls, const std::string& name, const Variant& value) {
        write(static_cast<TAIClient&>(SelfOf<ScriptAIClient>(e, v, cls, name)), value);
    };
}

// An integer property read and written through the client's getter and setter.
template <typename Getter, typename Setter>
void IntProperty(script::ClassBuilder& cls, const char* name, Getter getter, Setter setter) {
    cls.Property(name, "Integer", Get([getter](const TAIClient& a) { return int32_t{(a.*getter)()}; }),
                 Set([setter](TAIClient& a, const Variant& v) { (a.*setter)(IntegerArg(v)); }));
}

template <typename Getter, typename Setter>
void TextProperty(script::ClassBuilder& cls, const char* name, Getter getter, Setter setter) {
    cls.Property(name, "String", Get([getter](const TAIClient& a) { return AnsiString((a.*getter)()); }),
                 Set([setter](TAIClient& a, const Variant& v) { (a.*setter)(StrictText(v)); }));
}

template <typename Getter, typename Setter>
void BoolProperty(script::ClassBuilder& cls, const char* name, Getter getter, Setter setter) {
    cls.Property(name, "Boolean", Get([getter](const TAIClient& a) { return bool{(a.*getter)()}; }),
                 Set([setter](TAIClient& a, const Variant& v) { (a.*setter)(BooleanArg(v)); }));
}

// The declaration of a preset: its default address is the client's own.
std::string PresetDeclaration(const char* name, bool with_key, std::string_view url, int timeout, int format) {
    std::string d = std::string("procedure ") + name + "(";
    if (with_key) d += "const aAPIKey : String; ";
    d += "const aModel : String; const aBaseURL : String = '" + std::string(url) +
         "'; aTimeoutSec : Integer = " + std::to_string(timeout) +
         "; aMaxInputTokens : Integer = 0; aAPIFormat : Integer = " + std::to_string(format) + ")";
    return d;
}

using KeyedPreset = void (TAIClient::*)(const AnsiString&, const AnsiString&, const AnsiString&, int, int, int);
using LocalPreset = void (TAIClient::*)(const AnsiString&, const AnsiString&, int, int, int);

void RegisterMethods(script::ClassBuilder& cls) {
    auto keyed = [&cls](const char* name, KeyedPreset preset, std::string_view url, int timeout, int format) {
        cls.Method(PresetDeclaration(name, true, url, timeout, format), [preset](Call& c) {
            AnsiString key = StrictText(c.args[0]), model = StrictText(c.args[1]), url = StrictText(c.args[2]);
            (Client(c).*preset)(key, model, url, IntegerArg(c.args[3]), IntegerArg(c.args[4]), IntegerArg(c.args[5]));
        });
    };
    auto local = [&cls](const char* name, LocalPreset preset, std::string_view url, int timeout) {
        cls.Method(PresetDeclaration(name, false, url, timeout, AI_FORMAT_OPENAI), [preset](Call& c) {
            AnsiString model = StrictText(c.args[0]), url = StrictText(c.args[1]);
            (Client(c).*preset)(model, url, IntegerArg(c.args[2]), IntegerArg(c.args[3]), IntegerArg(c.args[4]));
        });
    };
    keyed("ConfigOpenAI", &TAIClient::ConfigOpenAI, kAIPresetUrlOpenAI, 60, AI_FORMAT_OPENAI);
    keyed("ConfigAnthropic", &TAIClient::ConfigAnthropic, kAIPresetUrlAnthropic, 60, AI_FORMAT_ANTHROPIC);
    keyed("ConfigGemini", &TAIClient::ConfigGemini, kAIPresetUrlGemini, 60, AI_FORMAT_GEMINI);
    keyed("ConfigGroq", &TAIClient::ConfigGroq, kAIPresetUrlGroq, 30, AI_FORMAT_OPENAI);
    local("ConfigOllama", &TAIClient::ConfigOllama, kAIPresetUrlOllama, 120);
    local("ConfigLMStudio", &TAIClient::ConfigLMStudio, kAIPresetUrlLMStudio, 120);
    cls.Method(
        "procedure ConfigCustom(const aAPIKey : String; const aModel : String; const aBaseURL : String; aTimeoutSec : "
        "Integer = 60; aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 0)",
        [](Call& c) {
            AnsiString key = StrictText(c.args[0]), model = StrictText(c.args[1]), url = StrictText(c.args[2]);
            Client(c).ConfigCustom(key, model, url, IntegerArg(c.args[3]), IntegerArg(c.args[4]),
                                   IntegerArg(c.args[5]));
        });
    cls.Method("function ConfigFromDB(aIdAIKonf : Integer) : Boolean",
               [](Call& c) { c.result = Client(c).ConfigFromDB(IntegerArg(c.args[0])); });
    cls.Method("procedure RegisterDefSystemTools()", [](Call& c) { Client(c).RegisterDefSystemTools(); });
    cls.Method("procedure SetRecordContext(aTableId : Integer; aRecordId : Integer)", [](Call& c) {
        int32_t table = IntegerArg(c.args[0]), record = IntegerArg(c.args[1]);
        Client(c).SetRecordContext(table, record);
    });
    cls.Method("procedure SetVariable(const aName : String; const aValue : String)", [](Call& c) {
        AnsiString name = LenientText(c.args[0]), value = LenientText(c.args[1]);
        Client(c).SetVariable(name, value);
    });
    cls.Method("procedure SetContextDescription(const aText : String)",
               [](Call& c) { Client(c).SetContextDescription(LenientText(c.args[0])); });
    cls.Method("function ToolContext() : TAIToolContext", [](Call& c) {
        ScriptAIClient& ai = Client(c);
        TAIToolContext* context = ai.ToolContext(-1);
        if (ai.tool_context) ReleaseContextObject(c.engine, *ai.tool_context);
        ai.tool_context = ContextObject(c.engine, *context);
        c.result = script::VariantOf(ai.tool_context->object);
    });

    using TextOp = void (TAIClient::*)(const AnsiString&);
    auto text_op = [&cls](const char* declaration, TextOp op) {
        cls.Method(declaration, [op](Call& c) { (Client(c).*op)(StrictText(c.args[0])); });
    };
    text_op("procedure AddText(const aText : String)", &TAIClient::AddText);
    text_op("procedure AddImage(const aFilePath : String)", &TAIClient::AddImage);
    cls.Method("procedure AddImageBase64(const aBase64 : String; const aMimeType : String)", [](Call& c) {
        AnsiString data = StrictText(c.args[0]), mime = StrictText(c.args[1]);
        Client(c).AddImageBase64(data, mime);
    });
    text_op("procedure AddHtml(const aHtml : String)", &TAIClient::AddHtml);
    text_op("procedure AddFile(const aFilePath : String)", &TAIClient::AddFile);
    text_op("procedure AddUrl(const aUrl : String)", &TAIClient::AddUrl);
    cls.Method("procedure ClearData", [](Call& c) { Client(c).ClearData(); });

    cls.Method("function Ask(const aQuestion : String = ''; const aSystemPrompt : String = '') : Boolean", [](Call& c) {
        AnsiString question = StrictText(c.args[0]), system_prompt = StrictText(c.args[1]);
        // The client's tool events go to the script procedures bound to this object; an
        // event without one stays unassigned, as in a client no script drives.
        TAIClient& ai = Client(c);
        if (!ai.Busy()) {
            ai.OnToolCall = nullptr;
            ai.OnConfirmTool = nullptr;
            if (c.engine.EventBound(c.instance, "OnToolCall")) ai.OnToolCall = TfsAIToolCallEvent(c.engine, c.instance);
            if (c.engine.EventBound(c.instance, "OnConfirmTool"))
                ai.OnConfirmTool = TfsAIToolConfirmEvent(c.engine, c.instance);
        }
        c.result = ai.Ask(question, system_prompt);
    });
    cls.Method("procedure NewChat", [](Call& c) { Client(c).NewChat(); });
    cls.Method("function Answers(aIndex : Integer) : String",
               [](Call& c) { c.result = Client(c).Answers(IntegerArg(c.args[0])); });

    cls.Method(
        "procedure RegisterTool(const aCode : String; const aDescription : String; const aParamsSchemaJSON : String)",
        [](Call& c) {
            AnsiString code = StrictText(c.args[0]), description = StrictText(c.args[1]),
                       schema = StrictText(c.args[2]);
            Client(c).RegisterTool(code, description, schema);
        });
    text_op("procedure UnregisterTool(const aCode : String)", &TAIClient::UnregisterTool);
    cls.Method("procedure ClearTools", [](Call& c) { Client(c).ClearTools(); });
    cls.Method("function ToolCount : Integer", [](Call& c) { c.result = int32_t{Client(c).ToolCount()}; });
    using CallReader = AnsiString (TAIClient::*)(int) const;
    auto call_reader = [&cls](const char* declaration, CallReader read) {
        cls.Method(declaration, [read](Call& c) { c.result = (Client(c).*read)(IntegerArg(c.args[0])); });
    };
    call_reader("function ToolCallId(aIndex : Integer) : String", &TAIClient::ToolCallId);
    call_reader("function ToolCallName(aIndex : Integer) : String", &TAIClient::ToolCallName);
    call_reader("function ToolCallArguments(aIndex : Integer) : String", &TAIClient::ToolCallArguments);
    cls.Method(
        "function AddToolResult(const aToolCallId : String; const aResultJSON : String; aIsError : Boolean = False) : "
        "Boolean",
        [](Call& c) {
            AnsiString id = StrictText(c.args[0]), result = StrictText(c.args[1]);
            c.result = Client(c).AddToolResult(id, result, BooleanArg(c.args[2]), 0);
        });
    cls.Method(
        "function AddToolResultImage(const aToolCallId : String; const aBase64 : String; const aMimeType : String) : "
        "Boolean",
        [](Call& c) {
            AnsiString id = StrictText(c.args[0]), data = StrictText(c.args[1]), mime = StrictText(c.args[2]);
            c.result = Client(c).AddToolResultImage(id, data, mime, 0);
        });

    cls.Method("function GetModelList : String", [](Call& c) { c.result = Client(c).GetModelList(); });
    cls.Method(
        "function GetModelInfo(const aModelId : String; var aDisplayName : String; var aOwner : String; var "
        "aInputLimit : Integer; var aOutputLimit : Integer) : Boolean",
        [](Call& c) {
            AnsiString id = StrictText(c.args[0]), display_name = StrictText(c.args[1]), owner = StrictText(c.args[2]);
            int64_t input_limit = IntegerArg(c.args[3]), output_limit = IntegerArg(c.args[4]);
            c.result = Client(c).GetModelInfo(id, display_name, owner, input_limit, output_limit);
            c.args[1] = Variant(display_name);
            c.args[2] = Variant(owner);
            c.args[3] = Variant(Int32Of(input_limit));
            c.args[4] = Variant(Int32Of(output_limit));
        });
    cls.Method("procedure AddCustomHTTPHeader(const aHeader : String; const aValue : String)", [](Call& c) {
        AnsiString name = StrictText(c.args[0]), value = StrictText(c.args[1]);
        Client(c).AddCustomHTTPHeader(name, value);
    });
    cls.Method("procedure ClearCustomHTTPHeaders", [](Call& c) { Client(c).ClearCustomHTTPHeaders(); });
    cls.Method("procedure AddCustomJSONValue(const aKey : String; const aValue : String)", [](Call& c) {
        AnsiString name = StrictText(c.args[0]), value = StrictText(c.args[1]);
        Client(c).AddCustomJSONValue(name, value);
    });
    cls.Method("procedure ClearCustomJSONValues", [](Call& c) { Client(c).ClearCustomJSONValues(); });
    cls.Method("function HistoryLoad(aIdAIChatHead : Integer) : Boolean",
               [](Call& c) { c.result = Client(c).HistoryLoad(IntegerArg(c.args[0])); });
}

void RegisterProperties(script::ClassBuilder& cls) {
    using A = TAIClient;
    auto text = [&cls](const char* name, AnsiString (*read)(const A&)) { cls.Property(name, "String", Get(read)); };
    auto integer = [&cls](const char* name, int32_t (*read)(const A&)) { cls.Property(name, "Integer", Get(read)); };
    text("Answer", [](const A& a) { return a.Answer(); });
    integer("AnswerCount", [](const A& a) { return int32_t{a.AnswerCount()}; });
    text("SelectedAnswer", [](const A& a) { return a.SelectedAnswer(); });
    text("Reasoning", [](const A& a) { return a.Reasoning(); });
    text("FinishReason", [](const A& a) { return a.FinishReason(); });
    integer("FinishReasonCode", [](const A& a) { return int32_t{a.FinishReasonCode()}; });
    text("Error", [](const A& a) { return a.Error(); });
    integer("ErrorCode", [](const A& a) { return int32_t{a.ErrorCode()}; });
    integer("ResponseTimeMs", [](const A& a) { return a.ResponseTimeMs(); });
    integer("LastPromptTokens", [](const A& a) { return a.LastPromptTokens(); });
    integer("LastCompletionTokens", [](const A& a) { return a.LastCompletionTokens(); });
    integer("TotalPromptTokens", [](const A& a) { return Int32Of(a.TotalPromptTokens()); });
    integer("TotalCompletionTokens", [](const A& a) { return Int32Of(a.TotalCompletionTokens()); });
    integer("ToolCallCount", [](const A& a) { return int32_t{a.ToolCallCount()}; });
    integer("ToolIterationsUsed", [](const A& a) { return int32_t{a.ToolIterationsUsed()}; });
    cls.Property("ToolLimitReached", "Boolean", Get([](const A& a) { return a.ToolLimitReached(); }));
    text("LogFileName", [](const A& a) { return a.LogFileName(); });

    TextProperty(cls, "APIKey", &A::APIKey, &A::SetAPIKey);
    TextProperty(cls, "Model", &A::Model, &A::SetModel);
    TextProperty(cls, "BaseURL", &A::BaseURL, &A::SetBaseURL);
    IntProperty(cls, "APIFormat", &A::APIFormat, &A::SetAPIFormat);
    IntProperty(cls, "TimeoutSec", &A::TimeoutSec, &A::SetTimeoutSec);
    IntProperty(cls, "MaxInputTokens", &A::MaxInputTokens, &A::SetMaxInputTokens);
    TextProperty(cls, "SystemPrompt", &A::SystemPrompt, &A::SetSystemPrompt);
    BoolProperty(cls, "ConversationMode", &A::ConversationMode, &A::SetConversationMode);
    TextProperty(cls, "ConversationName", &A::ConversationName, &A::SetConversationName);
    IntProperty(cls, "HistoryLimit", &A::HistoryLimit, &A::SetHistoryLimit);
    // The stored properties take any value and change nothing else.
    cls.Property("Question", "String", Get([](const A& a) { return a.Question; }),
                 Set([](A& a, const Variant& v) { a.Question = StrictText(v); }));
    IntProperty(cls, "IdAIKonf", &A::IdAIKonf, &A::SetIdAIKonf);
    IntProperty(cls, "IdAIChatHead", &A::IdAIChatHead, &A::SetIdAIChatHead);
    BoolProperty(cls, "Arc", &A::Arc, &A::SetArc);
    IntProperty(cls, "IdOperatora", &A::IdOperatora, &A::SetIdOperatora);
    BoolProperty(cls, "LogAILOG", &A::LogAILOG, &A::SetLogAILOG);
    BoolProperty(cls, "LogAICHAT", &A::LogAICHAT, &A::SetLogAICHAT);
    cls.Property("UseMem", "Boolean", Get([](const A& a) { return a.UseMem; }),
                 Set([](A& a, const Variant& v) { a.UseMem = BooleanArg(v); }));
    IntProperty(cls, "SelectedAnswerIndex", &A::SelectedAnswerIndex, &A::SetSelectedAnswerIndex);
    IntProperty(cls, "MaxToolIterations", &A::MaxToolIterations, &A::SetMaxToolIterations);
    cls.Property("LogDirectory", "String", Get([](const A& a) { return a.LogDirectory; }),
                 Set([](A& a, const Variant& v) { a.LogDirectory = StrictText(v); }));
    IntProperty(cls, "LogLevel", &A::LogLevel, &A::SetLogLevel);
    TextProperty(cls, "WorkDir", &A::WorkDir, &A::SetWorkDir);
    cls.Property("HasUI", "Boolean", Get([](const A& a) { return a.HasUI; }),
                 Set([](A& a, const Variant& v) { a.HasUI = BooleanArg(v); }));
    cls.Property("AutoApproveMaxLevel", "Integer", Get([](const A& a) { return a.AutoApproveMaxLevel; }),
                 Set([](A& a, const Variant& v) { a.AutoApproveMaxLevel = IntegerArg(v); }));
    cls.Property("HardMaxLevel", "Integer", Get([](const A& a) { return a.HardMaxLevel; }),
                 Set([](A& a, const Variant& v) { a.HardMaxLevel = IntegerArg(v); }));
    IntProperty(cls, "ParamTemperature", &A::ParamTemperature, &A::SetParamTemperature);
    IntProperty(cls, "ParamTopP", &A::ParamTopP, &A::SetParamTopP);
    IntProperty(cls, "ParamFrequencyPenalty", &A::ParamFrequencyPenalty, &A::SetParamFrequencyPenalty);
    IntProperty(cls, "ParamPresencePenalty", &A::ParamPresencePenalty, &A::SetParamPresencePenalty);
    IntProperty(cls, "ParamMaxOutputTokens", &A::ParamMaxOutputTokens, &A::SetParamMaxOutputTokens);
    IntProperty(cls, "ParamSeed", &A::ParamSeed, &A::SetParamSeed);
    IntProperty(cls, "ParamN", &A::ParamN, &A::SetParamN);
    BoolProperty(cls, "ParamJSONMode", &A::ParamJSONMode, &A::SetParamJSONMode);
    TextProperty(cls, "ParamJSONSchema", &A::ParamJSONSchema, &A::SetParamJSONSchema);
    IntProperty(cls, "ParamReasoningEffort", &A::ParamReasoningEffort, &A::SetParamReasoningEffort);
    IntProperty(cls, "ParamMaxRequestsPerMinute", &A::ParamMaxRequestsPerMinute, &A::SetParamMaxRequestsPerMinute);
    IntProperty(cls, "ParamMaxTokensPerMinute", &A::ParamMaxTokensPerMinute, &A::SetParamMaxTokensPerMinute);
    IntProperty(cls, "ParamMaxRetries", &A::ParamMaxRetries, &A::SetParamMaxRetries);
}

}  // namespace ai_script

void RegisterAIFamily(script::Engine& e) {
    using namespace ai_script;
    // The classes first, in their order: the members name one another.
    for (const char* name : {"TAIToolRegisterContext", "TAIToolCallContext", "TAIToolContext", "TAIClient"})
        e.AddClass(name, "TObject");
    // The tool contexts' members.
    RegisterAIToolContextScriptClasses(e);

    auto cls = e.AddClass("TAIClient", "TObject");
    cls.Constructor("constructor Create",
                    [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<ScriptAIClient>()); });
    RegisterMethods(cls);
    RegisterProperties(cls);
    cls.Event("OnToolCall", "procedure(aContext : TAIToolContext)");
    cls.Event("OnConfirmTool", "procedure(const aCode, aName, aArgs : String; var aConfirm : Boolean)");
    // A client freed from inside its own question would be used after the script's handler returns.
    cls.BeforeFree([](Engine& engine, const Value& instance) {
        if (auto* ai = static_cast<ScriptAIClient*>(engine.Native(instance, engine.FindClass("TAIClient"))))
            ai->Close();
    });
}

}  // namespace orvix::scripting
