#include "printouts/RequestObject.h"

#include <utility>
#include <vector>

#include "printouts/ReportHelper.h"

namespace orvix::printouts {

namespace {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::ScriptError;
using script::Value;

const char* const kResponseClasses[] = {"TErrorResponse", "TUIResponse",     "TMessageResponse", "TValidateResponse",
                                        "TSaveResponse",  "TBinaryResponse", "TDialogResponse"};

struct Field {
    const char* name;
    const char* type;
};
// The response classes' fields, each a read-write property starting at 0 or empty.
const std::vector<Field> kFields[] = {
    {{"ErrorCode", "Integer"}, {"ErrorMessage", "String"}},
    {},
    {{"Message", "String"}},
    {},
    {{"Id", "Integer"}, {"TableId", "Integer"}},
    {{"FileName", "String"},
     {"FileActions", "Integer"},
     {"Title", "String"},
     {"SubTitle", "String"},
     {"Ico", "Integer"}},
    {{"Typ", "Integer"}, {"Message", "String"}, {"Detail", "String"}, {"Ico", "Integer"}},
};

std::string Upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

TRequestObject& Request(Call& c) {
    auto* request = static_cast<TRequestObject*>(c.engine.Native(c.instance, c.engine.FindClass("TRequestObject")));
    if (!request) throw ScriptError("Invalid request object");
    return *request;
}

TResponseObject& Response(Engine& e, const Value& instance) {
    auto* response = static_cast<TResponseObject*>(e.Native(instance, e.FindClass("TResponseObject")));
    if (!response) throw ScriptError("Invalid response object");
    return *response;
}

void RegisterResponses(Engine& e) {
    e.AddClass("TResponseObject", "TObject");
    auto getter = [](Engine& e, const Value& instance, const ClassInfo&, const std::string& name) {
        return Response(e, instance).fields[Upper(name)];
    };
    auto setter = [](Engine& e, const Value& instance, const ClassInfo&, const std::string& name,
                     const orvix::Variant& value) { Response(e, instance).fields[Upper(name)] = value; };
    for (size_t i = 0; i < std::size(kResponseClasses); ++i) {
        auto cls = e.AddClass(kResponseClasses[i], "TResponseObject");
        for (const Field& f : kFields[i]) cls.Property(f.name, f.type, getter, setter);
    }
    auto nothing = [](Call&) {};
    e.AddClass("TMessageResponse", "TResponseObject").Method("procedure AddTableId(aTableId : Integer)", nothing);
    e.AddClass("TUIResponse", "TResponseObject").Method("procedure AddLock(aLockId : Integer)", nothing);
    e.AddClass("TValidateResponse", "TResponseObject")
        .Method("procedure AddMessage(aTableId, aRecordId : Integer; const aKey, aMessage, aDetails : String)",
                nothing);
    e.AddClass("TSaveResponse", "TResponseObject")
        .Method(
            "procedure AddAction(aAction : TActionKind; aRecordId, aTableId : Integer; aPrintId : Integer = -1; "
            "const aCaption : String = ''; aIco : Integer = -1; const aParams : String = ''; "
            "aStart : Boolean = False)",
            nothing)
        .Method(
            "procedure AddUserAction(aUserActionId : Integer; aAction : TActionKind; aRecordId, aTableId : Integer; "
            "aPrintId : Integer = -1; const aCaption : String = ''; aIco : Integer = -1; "
            "const aParams : String = ''; aStart : Boolean = False)",
            nothing);
    e.AddClass("TBinaryResponse", "TResponseObject")
        .Method("procedure LoadFromFile(const aFileName : String)", nothing)
        .Method("procedure LoadFromString(const aData : String; aBase64 : Boolean)", nothing)
        .Method("procedure LoadFromStream(aStream : TStream)", nothing);
}

void RegisterRequest(Engine& e) {
    auto request = e.AddClass("TRequestObject", "TObject");
    auto get = [](auto field) {
        return [field](Engine& e, const Value& instance, const ClassInfo&, const std::string&) {
            auto* r = static_cast<TRequestObject*>(e.Native(instance, e.FindClass("TRequestObject")));
            if (!r) throw ScriptError("Invalid request object");
            return orvix::Variant(int32_t{field(*r)});
        };
    };
    request.Property(
        "MethodKind", "TMethodKind", get([](TRequestObject& r) { return r.MethodKind; }),
        [](Engine& e, const Value& instance, const ClassInfo&, const std::string&, const orvix::Variant& value) {
            auto* r = static_cast<TRequestObject*>(e.Native(instance, e.FindClass("TRequestObject")));
            if (!r) throw ScriptError("Invalid request object");
            r->MethodKind = value.AsInteger();
        });
    request.Property("TableId", "Integer", get([](TRequestObject& r) { return r.TableId; }));
    request.Property("ActionId", "Integer", get([](TRequestObject& r) { return r.ActionId; }));
    request.Property("RecordId", "Integer", get([](TRequestObject&) { return -1; }));

    auto value = [](orvix::Variant v) { return [v](Call& c) { c.result = v; }; };
    const orvix::Variant yes{true}, no{false}, zero{int32_t{0}}, minus_one{int32_t{-1}}, empty_text{std::string()};
    request.Method("function GetUIKeys : String", value(empty_text));
    request.Method("function SetValue(const aKey : String; aValue : Variant) : Boolean", value(yes));
    for (const char* name : {"SetCaption", "SetCategory", "SetDictionary", "SetHint", "SetExtra"})
        request.Method(std::string("function ") + name + "(const aKey : String; const aValue : String) : Boolean",
                       value(yes));
    for (const char* name : {"SetRequire", "SetVisible", "SetReadOnly", "SetModified"})
        request.Method(std::string("function ") + name + "(const aKey : String; aValue : Boolean) : Boolean",
                       value(yes));
    request.Method("function SetBlob(const aKey : String; aStream : TMemoryStream) : Boolean", value(yes));
    request.Method("function SetMemoStr(const aKey : String; const aValue : String; aUTF8 : Boolean = False) : Boolean",
                   value(yes));

    auto create = [](TResponseType type) {
        return [type](Call& c) { c.result = Request(c).CreateResponse(c.engine, type); };
    };
    request.Method("function CreateResponse(aType : TResponseType) : TResponseObject",
                   [](Call& c) { c.result = Request(c).CreateResponse(c.engine, c.args[0].AsInteger()); });
    request.Method("function CreateErrorResponse(aErrorCode : Integer; const aErrorMessage : String) : TErrorResponse",
                   [](Call& c) {
                       c.result = Request(c).CreateResponse(c.engine, rtError);
                       TResponseObject& r = Response(c.engine, Engine::ObjectFrom(c.result));
                       r.fields["ERRORCODE"] = int32_t{c.args[0].AsInteger()};
                       r.fields["ERRORMESSAGE"] = c.args[1].AsString();
                   });
    request.Method("function CreateMessageResponse(const aMessage : String) : TMessageResponse", [](Call& c) {
        c.result = Request(c).CreateResponse(c.engine, rtMessage);
        Response(c.engine, Engine::ObjectFrom(c.result)).fields["MESSAGE"] = c.args[0].AsString();
    });
    request.Method("function CreateUIResponse : TUIResponse", create(rtUI));
    request.Method("function CreateSaveResponse : TSaveResponse", create(rtSave));
    request.Method("function CreateValidateResponse : TValidateResponse", create(rtValidate));
    request.Method("function CreateBinaryResponse : TBinaryResponse", create(rtBinary));
    // Declared with an error response, but nothing is made here: nil, never an object that is not there.
    request.Method("function CreateFatalResponse(const aMessage : String) : TErrorResponse", value(zero));
    request.Method("function CreateStandardResponse(const aMessage : String) : TErrorResponse", value(zero));
    request.Method(
        "procedure CreateDialogResponse(aTyp : Integer; const aMessage : String; const aDetail : String = ''; "
        "aIco : Integer = 0)",
        [](Call&) {});
    request.Method("function ContainsKey(aIndex : Integer; const aKey : String) : Boolean", value(no));
    request.Method("function GetDataKeys(aIndex : Integer) : String", value(empty_text));
    request.Method("function GetValue(aIndex : Integer; const aKey : String) : Variant", value(orvix::Variant::Null()));
    request.Method("function GetValueDef(aIndex : Integer; const aKey : String; aDefault : Variant) : Variant",
                   [](Call& c) { c.result = c.args[2]; });
    request.Method(
        "function GetMemo(aIndex : Integer; const aKey : String; aUTF8 : Boolean; "
        "const aDefault : String = '') : String",
        [](Call& c) { c.result = c.args[3]; });
    request.Method("function GetDate(aIndex : Integer; const aKey : String; aDefault : TDateTime = 0) : TDateTime",
                   [](Call& c) { c.result = c.args[2]; });
    request.Method("function GetBlob(aIndex : Integer; const aKey : String; var aData : Variant) : Integer",
                   value(zero));
    request.Method("function SaveBlobToFile(aIndex : Integer; const aKey : String; const aFileName : String) : Integer",
                   value(zero));
    request.Method("function GetRequestTableId : Integer", [](Call& c) { c.result = int32_t{Request(c).TableId}; });
    request.Method("function GetRequestRecordCount : Integer", value(zero));
    request.Method("function GetRequestRecordId(aIndex : Integer = 0) : Integer", value(minus_one));
    request.Method("function GetDataTableId(aIndex : Integer) : Integer", value(minus_one));
    request.Method("function GetDataRecordId(aIndex : Integer) : Integer", value(minus_one));
    request.Method("function GetDataLockCount(aIndex : Integer) : Integer", value(zero));
    request.Method("function GetDataLockId(aIndex : Integer; aLockIndex : Integer) : Integer", value(minus_one));
}

}  // namespace

orvix::Variant TRequestObject::ScriptObject(Engine& host, const std::shared_ptr<TRequestObject>& self) {
    const ClassInfo* cls = host.FindClass("TRequestObject");
    if (!cls) throw ScriptError("TRequestObject is not registered");
    if (engine_ != &host || host.Native(object_, cls) != this) {
        object_ = host.NewObject(*cls, self);
        engine_ = &host;
    }
    return script::VariantOf(object_);
}

orvix::Variant TRequestObject::CreateResponse(Engine& host, int type) {
    if (response_) {
        // The script's reference to the old response dies with it.
        if (response_engine_ == &host && host.Native(response_object_) == response_.get())
            host.FreeObject(response_object_);
        response_.reset();
        response_engine_ = nullptr;
    }
    if (type < rtError || type > rtDialog)
        throw ScriptError("Response type: " + std::to_string(type) + " not supported");
    auto response = std::make_shared<TResponseObject>();
    response->type = static_cast<TResponseType>(type);
    for (const Field& f : kFields[type])
        response->fields[Upper(f.name)] =
            std::string_view(f.type) == "String" ? orvix::Variant(std::string()) : orvix::Variant(int32_t{0});
    const ClassInfo* cls = host.FindClass(kResponseClasses[type]);
    if (!cls) throw ScriptError("TResponseObject is not registered");
    response_object_ = host.NewObject(*cls, response);
    response_engine_ = &host;
    response_ = std::move(response);
    return script::VariantOf(response_object_);
}

void RegisterRequestClasses(Engine& e) {
    e.AddEnum("TMethodKind", "mkNone, mkRun, mkValidate, mkSave, mkDelete");
    e.AddEnum("TResponseType", "rtError, rtUI, rtMessage, rtValidate, rtSave, rtBinary, rtDialog");
    e.AddEnum("TActionKind", "akAdd, akEdit, akOpen, akList, akUserAction, akPrintPreview, akMail, akShare");
    RegisterResponses(e);
    RegisterRequest(e);
}

}  // namespace orvix::printouts
