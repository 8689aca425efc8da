// The AI client and its tool contexts. The members that scripting/AIToolEvents.cpp serves take
// their handlers from there; the others are declared and raise NotAvailable until they land.
#include "scripting/AIToolEvents.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterAIFamily(script::Engine& e) {
    // The classes first, in their order: the members name one another.
    for (const char* name : {"TAIToolRegisterContext", "TAIToolCallContext", "TAIToolContext", "TAIClient"})
        e.AddClass(name, "TObject");
    {
        auto cls = e.AddClass("TAIToolRegisterContext", "TObject");
        RegisterPending(cls,
                        {"procedure AddTool(const aCode : String; const aName : String; const aDescription : String; "
                         "const aParamsSchemaJSON : String; aRequiresOperatorContext : Boolean = True; "
                         "aRequiresWorkDir : Boolean = False; aRequiresUI : Boolean = True; aRiskLevel : Integer = 3)"},
                        {});
    }
    {
        auto cls = e.AddClass("TAIToolCallContext", "TObject");
        RegisterPending(cls, {},
                        {{"ToolCallId", "String", false},
                         {"ToolName", "String", false},
                         {"ArgumentsJSON", "String", false},
                         {"SchemaJSON", "String", false},
                         {"Result", "String", true},
                         {"MimeType", "String", true},
                         {"IsError", "Boolean", true},
                         {"Handled", "Boolean", true}});
    }
    {
        auto cls = e.AddClass("TAIToolContext", "TObject");
        RegisterPending(
            cls,
            {"function RegisterContext() : TAIToolRegisterContext", "function CallContext() : TAIToolCallContext",
             "procedure CreateErrorResponse(const aMsg : String)"},
            {{"Mode", "Integer", true},
             {"IdOperatora", "Integer", true},
             {"IdAIKonf", "Integer", true},
             {"WorkDir", "String", true}});
    }
    {
        auto cls = e.AddClass("TAIClient", "TObject");
        cls.Constructor("constructor Create", Unavailable("TAIClient"));
        RegisterPending(cls,
                        {"procedure ConfigOpenAI(const aAPIKey : String; const aModel : String; const aBaseURL : "
                         "String = 'https://api.openai.com/v1/chat/completions'; aTimeoutSec : Integer = 60; "
                         "aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 0)",
                         "procedure ConfigAnthropic(const aAPIKey : String; const aModel : String; const aBaseURL : "
                         "String = 'https://api.anthropic.com/v1/messages'; aTimeoutSec : Integer = 60; "
                         "aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 1)",
                         "procedure ConfigGemini(const aAPIKey : String; const aModel : String; const aBaseURL : "
                         "String = 'https://generativelanguage.googleapis.com/v1beta'; aTimeoutSec : Integer = 60; "
                         "aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 2)",
                         "procedure ConfigGroq(const aAPIKey : String; const aModel : String; const aBaseURL : String "
                         "= 'https://api.groq.com/openai/v1/chat/completions'; aTimeoutSec : Integer = 30; "
                         "aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 0)",
                         "procedure ConfigOllama(const aModel : String; const aBaseURL : String = "
                         "'http://localhost:11434/v1/chat/completions'; aTimeoutSec : Integer = 120; aMaxInputTokens : "
                         "Integer = 0; aAPIFormat : Integer = 0)",
                         "procedure ConfigLMStudio(const aModel : String; const aBaseURL : String = "
                         "'http://localhost:1234/v1/chat/completions'; aTimeoutSec : Integer = 120; aMaxInputTokens : "
                         "Integer = 0; aAPIFormat : Integer = 0)",
                         "procedure ConfigCustom(const aAPIKey : String; const aModel : String; const aBaseURL : "
                         "String; aTimeoutSec : Integer = 60; aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 0)",
                         "function ConfigFromDB(aIdAIKonf : Integer) : Boolean",
                         "procedure RegisterDefSystemTools()",
                         "procedure SetRecordContext(aTableId : Integer; aRecordId : Integer)",
                         "procedure SetVariable(const aName : String; const aValue : String)",
                         "procedure SetContextDescription(const aText : String)",
                         "function ToolContext() : TAIToolContext",
                         "procedure AddText(const aText : String)",
                         "procedure AddImage(const aFilePath : String)",
                         "procedure AddImageBase64(const aBase64 : String; const aMimeType : String)",
                         "procedure AddHtml(const aHtml : String)",
                         "procedure AddFile(const aFilePath : String)",
                         "procedure AddUrl(const aUrl : String)",
                         "procedure ClearData",
                         "function Ask(const aQuestion : String = ''; const aSystemPrompt : String = '') : Boolean",
                         "procedure NewChat",
                         "function Answers(aIndex : Integer) : String",
                         "procedure RegisterTool(const aCode : String; const aDescription : String; const "
                         "aParamsSchemaJSON : String)",
                         "procedure UnregisterTool(const aCode : String)",
                         "procedure ClearTools",
                         "function ToolCount : Integer",
                         "function ToolCallId(aIndex : Integer) : String",
                         "function ToolCallName(aIndex : Integer) : String",
                         "function ToolCallArguments(aIndex : Integer) : String",
                         "function AddToolResult(const aToolCallId : String; const aResultJSON : String; aIsError : "
                         "Boolean = False) : Boolean",
                         "function AddToolResultImage(const aToolCallId : String; const aBase64 : String; const "
                         "aMimeType : String) : Boolean",
                         "function GetModelList : String",
                         "function GetModelInfo(const aModelId : String; var aDisplayName : String; var aOwner : "
                         "String; var aInputLimit : Integer; var aOutputLimit : Integer) : Boolean",
                         "procedure AddCustomHTTPHeader(const aHeader : String; const aValue : String)",
                         "procedure ClearCustomHTTPHeaders",
                         "procedure AddCustomJSONValue(const aKey : String; const aValue : String)",
                         "procedure ClearCustomJSONValues",
                         "function HistoryLoad(aIdAIChatHead : Integer) : Boolean"},
                        {{"Answer", "String", false},
                         {"AnswerCount", "Integer", false},
                         {"SelectedAnswer", "String", false},
                         {"Reasoning", "String", false},
                         {"FinishReason", "String", false},
                         {"FinishReasonCode", "Integer", false},
                         {"Error", "String", false},
                         {"ErrorCode", "Integer", false},
                         {"ResponseTimeMs", "Integer", false},
                         {"LastPromptTokens", "Integer", false},
                         {"LastCompletionTokens", "Integer", false},
                         {"TotalPromptTokens", "Integer", false},
                         {"TotalCompletionTokens", "Integer", false},
                         {"ToolCallCount", "Integer", false},
                         {"ToolIterationsUsed", "Integer", false},
                         {"ToolLimitReached", "Boolean", false},
                         {"LogFileName", "String", false},
                         {"APIKey", "String", true},
                         {"Model", "String", true},
                         {"BaseURL", "String", true},
                         {"APIFormat", "Integer", true},
                         {"TimeoutSec", "Integer", true},
                         {"MaxInputTokens", "Integer", true},
                         {"SystemPrompt", "String", true},
                         {"ConversationMode", "Boolean", true},
                         {"ConversationName", "String", true},
                         {"HistoryLimit", "Integer", true},
                         {"Question", "String", true},
                         {"IdAIKonf", "Integer", true},
                         {"IdAIChatHead", "Integer", true},
                         {"Arc", "Boolean", true},
                         {"IdOperatora", "Integer", true},
                         {"LogAILOG", "Boolean", true},
                         {"LogAICHAT", "Boolean", true},
                         {"UseMem", "Boolean", true},
                         {"SelectedAnswerIndex", "Integer", true},
                         {"MaxToolIterations", "Integer", true},
                         {"LogDirectory", "String", true},
                         {"LogLevel", "Integer", true},
                         {"WorkDir", "String", true},
                         {"HasUI", "Boolean", true},
                         {"AutoApproveMaxLevel", "Integer", true},
                         {"HardMaxLevel", "Integer", true},
                         {"ParamTemperature", "Integer", true},
                         {"ParamTopP", "Integer", true},
                         {"ParamFrequencyPenalty", "Integer", true},
                         {"ParamPresencePenalty", "Integer", true},
                         {"ParamMaxOutputTokens", "Integer", true},
                         {"ParamSeed", "Integer", true},
                         {"ParamN", "Integer", true},
                         {"ParamJSONMode", "Boolean", true},
                         {"ParamJSONSchema", "String", true},
                         {"ParamReasoningEffort", "Integer", true},
                         {"ParamMaxRequestsPerMinute", "Integer", true},
                         {"ParamMaxTokensPerMinute", "Integer", true},
                         {"ParamMaxRetries", "Integer", true}});
        cls.Event("OnToolCall", "procedure(aContext : TAIToolContext)");
        cls.Event("OnConfirmTool", "procedure(const aCode, aName, aArgs : String; var aConfirm : Boolean)");
    }
    // The members the client binding serves replace their declarations above, in place.
    RegisterAIClientScriptClasses(e);
}

}  // namespace orvix::scripting
