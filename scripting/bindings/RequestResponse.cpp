// TRequestObject and the response classes: the request a record-action script reads and the one
// response it builds. The service has no request to hand over, so the request answers empty
// values and accepts every setting without keeping it; the responses can be filled and read back.
#include <string>

#include "scripting/Dispatch.h"
#include "scripting/Families.h"
#include "scriptlib/http/RequestObject.h"

namespace orvix::scripting {

using printouts::TRequestObject;
using printouts::TResponseObject;
using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

// A member that converts its arguments and answers a fixed value.
script::CallHandler Answer(std::string kinds, Variant answer) {
    return [kinds = std::move(kinds), answer = std::move(answer)](Call& c) {
        Self<TRequestObject>(c);
        ConvertArgs(c, kinds);
        c.result = answer;
    };
}

// A procedure of a response that converts its arguments and changes nothing.
script::CallHandler Accept(std::string kinds) {
    return [kinds = std::move(kinds)](Call& c) {
        Self<TResponseObject>(c);
        ConvertArgs(c, kinds);
    };
}

TResponseObject& ResponseOf(Engine& e, const Variant& reference) {
    return *static_cast<TResponseObject*>(e.Native(Engine::ObjectFrom(reference)));
}

// Makes the response of `type` and sets its fields from the arguments, in the order given.
script::CallHandler Create(printouts::TResponseType type, std::string kinds,
                           std::initializer_list<const char*> fields = {}) {
    return [type, kinds = std::move(kinds), fields = std::vector<const char*>(fields)](Call& c) {
        TRequestObject& request = Self<TRequestObject>(c);
        ConvertArgs(c, kinds);
        Variant response = request.CreateResponse(c.engine, type);
        TResponseObject& made = ResponseOf(c.engine, response);
        for (size_t i = 0; i < fields.size(); ++i)
            made.Field(fields[i]) = kinds[i] == 'I' ? Variant(IntegerArg(c.args[i])) : Variant(StrictText(c.args[i]));
        c.result = std::move(response);
    };
}

void RegisterRequest(Engine& e) {
    auto request = e.AddClass("TRequestObject", "TObject");
    auto field = [](int TRequestObject::*member, const char* property) {
        return [member, property](Engine& en, const Value& self, const ClassInfo& cls, const std::string&) {
            return Variant(int32_t{SelfOf<TRequestObject>(en, self, cls, property).*member});
        };
    };
    // Registered writable, but nothing in the service sets the method kind: a write is dropped.
    request.Property("MethodKind", "TMethodKind", field(&TRequestObject::MethodKind, "MethodKind"),
                     [](Engine& en, const Value& self, const ClassInfo& cls, const std::string&, const Variant& v) {
                         SelfOf<TRequestObject>(en, self, cls, "MethodKind");
                         IntegerArg(v);
                     });
    request.Property("TableId", "Integer", field(&TRequestObject::TableId, "TableId"));
    request.Property("ActionId", "Integer", field(&TRequestObject::ActionId, "ActionId"));
    request.Property("RecordId", "Integer",
                     [](Engine& en, const Value& self, const ClassInfo& cls, const std::string&) {
                         SelfOf<TRequestObject>(en, self, cls, "RecordId");
                         return Variant(int32_t{-1});
                     });

    const Variant yes{true}, no{false}, zero{int32_t{0}}, minus_one{int32_t{-1}}, empty_text{std::string()};
    request.Method("function GetUIKeys(): String", Answer("", empty_text));
    request.Method("function SetValue(AKey: String; AValue: Variant): Boolean", Answer("SV", yes));
    for (const char* name : {"SetCaption", "SetCategory", "SetDictionary", "SetHint", "SetExtra"})
        request.Method(std::string("function ") + name + "(AKey: String; A" + (name + 3) + ": string): Boolean",
                       Answer("SS", yes));
    for (const char* name : {"SetRequire", "SetVisible", "SetReadOnly", "SetModified"})
        request.Method(std::string("function ") + name + "(AKey: String; A" + (name + 3) + ": Boolean): Boolean",
                       Answer("SB", yes));
    request.Method("function SetBlob(AKey: string; AMemoryStream: TMemoryStream): Boolean", Answer("SI", yes));
    request.Method("function SetMemoStr(AKey: string; AValue: string; AUTF8: Boolean = False): Boolean",
                   Answer("SSB", yes));
    request.Method("function CreateResponse(AType: TResponseType): TResponseObject", [](Call& c) {
        TRequestObject& r = Self<TRequestObject>(c);
        c.result = r.CreateResponse(c.engine, IntegerArg(c.args[0]));
    });
    request.Method("function CreateErrorResponse(AErrorCode: Integer; AErrorMessage: String): TErrorResponse",
                   Create(printouts::rtError, "IS", {"ErrorCode", "ErrorMessage"}));
    // Declared with an error response, but they make none: nil, never an object that is not there.
    request.Method("function CreateFatalResponse(AErrorMessage: String): TErrorResponse", Answer("S", zero));
    request.Method("function CreateStandardResponse(AErrorMessage: String): TErrorResponse", Answer("S", zero));
    request.Method("function CreateMessageResponse(AMessage: String): TMessageResponse",
                   Create(printouts::rtMessage, "S", {"Message"}));
    request.Method("function CreateUIResponse(): TUIResponse", Create(printouts::rtUI, ""));
    request.Method("function CreateSaveResponse(): TSaveResponse", Create(printouts::rtSave, ""));
    request.Method("function CreateValidateResponse(): TValidateResponse", Create(printouts::rtValidate, ""));
    request.Method("function CreateBinaryResponse(): TBinaryResponse", Create(printouts::rtBinary, ""));
    // Declared with a dialog response, but it makes none and frees none: nil, and the response the
    // request holds (which the script may hold too) stays.
    request.Method(
        "function CreateDialogResponse(aTyp : Integer; aMessage : String; aDetail : String = ''; aIco : Integer = 0): "
        "TDialogResponse",
        Answer("ISSI", zero));
    request.Method("function ContainsKey(AIndex: Integer; AKey: string): Boolean", Answer("IS", no));
    request.Method("function GetDataKeys(AIndex: Integer): string", Answer("I", empty_text));
    request.Method("function GetValue(AIndex: Integer; AKey: string): Variant", Answer("IS", Variant::Null()));
    auto default_arg = [](std::string kinds, size_t at) {
        return [kinds = std::move(kinds), at](Call& c) {
            Self<TRequestObject>(c);
            ConvertArgs(c, kinds);
            if (kinds[at] == 'S')
                c.result = TextResult(StrictText(c.args[at]));
            else if (kinds[at] == 'F')
                c.result = DateResult(FloatArg(c.args[at]));
            else
                c.result = c.args[at];
        };
    };
    request.Method("function GetValueDef(AIndex: Integer; AKey: string; aDefault : Variant): Variant",
                   default_arg("ISV", 2));
    request.Method("function GetMemo(AIndex: Integer; AKey: string; AUTF8: Boolean; aDefault : String = ''): String",
                   default_arg("ISBS", 3));
    request.Method("function GetDate(AIndex: Integer; AKey: string; aDefault : TDateTime = 0): TDateTime",
                   default_arg("ISF", 2));
    // Declares a var parameter, but reads and writes none: the script's variable stays as it was.
    request.Method("function GetBlob(AIndex: Integer; AKey: string; var AData: Variant): Integer", Answer("IS", zero));
    request.Method("function SaveBlobToFile(AIndex: Integer; AKey: string; const AFileName: String): Integer;",
                   Answer("ISS", zero));
    request.Method("function GetRequestTableId(): Integer",
                   [](Call& c) { c.result = Variant(int32_t{Self<TRequestObject>(c).TableId}); });
    request.Method("function GetRequestRecordCount(): Integer", Answer("", zero));
    request.Method("function GetRequestRecordId(AIndex: Integer = 0): Integer", Answer("I", minus_one));
    request.Method("function GetDataTableId(ADataIndex: Integer): Integer", Answer("I", minus_one));
    request.Method("function GetDataRecordId(ADataIndex: Integer): Integer", Answer("I", minus_one));
    request.Method("function GetDataLockCount(ADataIndex: Integer): Integer", Answer("I", zero));
    request.Method("function GetDataLockId(ADataIndex: Integer; ALockIndex: Integer): Integer",
                   Answer("II", minus_one));
}

// The fields of a response class as read-write properties.
void RegisterFields(script::ClassBuilder cls, int type) {
    for (const printouts::ResponseField& f : printouts::ResponseFields(type)) {
        const bool text = std::string_view(f.type) == "String";
        cls.Property(
            f.name, f.type,
            [name = f.name](Engine& en, const Value& self, const ClassInfo& c, const std::string&) {
                return SelfOf<TResponseObject>(en, self, c, name).Field(name);
            },
            [text, name = f.name](Engine& en, const Value& self, const ClassInfo& c, const std::string&,
                                  const Variant& v) {
                Variant value = text ? Variant(StrictText(v)) : Variant(IntegerArg(v));
                SelfOf<TResponseObject>(en, self, c, name).Field(name) = std::move(value);
            });
    }
}

void RegisterResponses(Engine& e) {
    e.AddClass("TResponseObject", "TObject");
    auto error = e.AddClass("TErrorResponse", "TResponseObject");
    RegisterFields(error, printouts::rtError);
    auto dialog = e.AddClass("TDialogResponse", "TResponseObject");
    RegisterFields(dialog, printouts::rtDialog);
    auto message = e.AddClass("TMessageResponse", "TResponseObject");
    RegisterFields(message, printouts::rtMessage);
    message.Method("procedure AddTableId(ATableId: Integer)", Accept("I"));
    e.AddClass("TUIResponse", "TResponseObject").Method("procedure AddLock(ALockId: Integer)", Accept("I"));
    e.AddClass("TValidateResponse", "TResponseObject")
        .Method(
            "procedure AddMessage(ATableId: Integer; ARecordId: Integer; AKey: string; AMessage: string; "
            "ADetails: string)",
            Accept("IISSS"));
    auto binary = e.AddClass("TBinaryResponse", "TResponseObject");
    RegisterFields(binary, printouts::rtBinary);
    // The service sends no file: these keep nothing and read no file.
    binary.Method("procedure LoadFromFile(AFileName: String)", Accept("S"));
    binary.Method("procedure LoadFromString(AData: String; AIsBase64: Boolean)", Accept("SB"));
    binary.Method("procedure LoadFromStream(AStream: TStream)", Accept("I"));
    auto save = e.AddClass("TSaveResponse", "TResponseObject");
    RegisterFields(save, printouts::rtSave);
    save.Method(
        "procedure AddAction(AAction: TActionKind; ARecordId: Integer; ATableId: Integer; APrintId: Integer = -1; "
        "ACaption: String = ''; AIco: Integer = -1; AParams: string = ''; AStart: Boolean = False)",
        Accept("IIIISISB"));
    save.Method(
        "procedure AddUserAction(AActionId: Integer; ARecordId: Integer; ATableId: Integer; APrintId: Integer = -1; "
        "ACaption: String = ''; AIco: Integer = -1; AParams: string = ''; AStart: Boolean = False)",
        Accept("IIIISISB"));
}

}  // namespace

void RegisterRequestFamily(Engine& e) {
    // The request's methods name the response classes as their results: the classes come first,
    // in their order, and the members follow.
    e.AddClass("TRequestObject", "TObject");
    e.AddClass("TResponseObject", "TObject");
    for (int type : {printouts::rtError, printouts::rtDialog, printouts::rtMessage, printouts::rtUI,
                     printouts::rtValidate, printouts::rtBinary, printouts::rtSave})
        e.AddClass(printouts::ResponseClassName(type), "TResponseObject");
    RegisterRequest(e);
    RegisterResponses(e);
}

}  // namespace orvix::scripting
