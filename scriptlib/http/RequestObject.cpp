/*
 * Gives a script its request object and builds the single response that request holds at a time,
 * each as a reference to an object on the calling engine. A response type number picks the script
 * class and the field list from two tables, and ResponseFields hands out the same list that
 * CreateResponse fills. The request remembers the engine each reference was made on, because a
 * reference is reused or freed on that engine alone.
 */
#include "scriptlib/http/RequestObject.h"

#include <utility>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "scriptlib/ReportHelper.h"

namespace orvix::printouts {

namespace {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::ScriptError;
using script::Value;

// Indexed by TResponseType, as kFields is: a new type needs its row at the same place in both.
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

}  // namespace

orvix::Variant TRequestObject::ScriptObject(Engine& host, const std::shared_ptr<TRequestObject>& self) {
    const ClassInfo* cls = host.FindClass("TRequestObject");
    if (!cls) throw ScriptError("TRequestObject is not registered");
    // The engine is compared first, so the kept reference is never looked up on an engine that did
    // not make it.
    if (engine_ != &host || host.Native(object_, cls) != this) {
        object_ = host.NewObject(*cls, self);
        engine_ = &host;
    }
    return script::VariantOf(object_);
}

orvix::Variant TRequestObject::CreateResponse(Engine& host, int type) {
    // The old response goes before the type is checked, so an unsupported number leaves none
    // behind.
    if (response_) {
        // The script's reference to the old response dies with it.
        if (response_engine_ == &host && host.Native(response_object_) == response_.get())
            host.FreeObject(response_object_);
        response_.reset();
        response_engine_ = nullptr;
    }
    if (type < rtError || type > rtDialog)
        throw ScriptError("Response type: " + std::to_string(type) + " not supported");
    auto response = type == rtUI ? std::make_shared<TUIResponse>() : std::make_shared<TResponseObject>();
    response->type = static_cast<TResponseType>(type);
    // Keys are in upper case because Field looks them up that way: rtSave, number 4, starts with
    // ID and TABLEID at 0.
    for (const Field& f : kFields[type])
        response->fields[AsciiUpperCase(f.name)] =
            std::string_view(f.type) == "String" ? orvix::Variant(std::string()) : orvix::Variant(int32_t{0});
    const ClassInfo* cls = host.FindClass(kResponseClasses[type]);
    if (!cls) throw ScriptError("TResponseObject is not registered");
    response_object_ = host.NewObject(*cls, response);
    response_engine_ = &host;
    // Stored last: if NewObject throws, the request still holds no response.
    response_ = std::move(response);
    return script::VariantOf(response_object_);
}

const char* ResponseClassName(int type) { return type >= rtError && type <= rtDialog ? kResponseClasses[type] : ""; }

std::vector<ResponseField> ResponseFields(int type) {
    std::vector<ResponseField> fields;
    if (type >= rtError && type <= rtDialog)
        for (const Field& f : kFields[type]) fields.push_back({f.name, f.type});
    return fields;
}

orvix::Variant& TResponseObject::Field(std::string_view name) { return fields[AsciiUpperCase(name)]; }

}  // namespace orvix::printouts
