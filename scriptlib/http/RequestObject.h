// The request a mobile printout's script reads and the response it builds. No request reaches
// this service and nothing sends a response: the request answers fixed empty values, and a
// response lives only until the next one replaces it or the library ends. The script classes
// over them are the script API's (scripting/bindings/RequestResponse.cpp).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/script/Engine.h"

namespace orvix::printouts {

enum TMethodKind { mkNone, mkRun, mkValidate, mkSave, mkDelete };
enum TResponseType { rtError, rtUI, rtMessage, rtValidate, rtSave, rtBinary, rtDialog };

struct TResponseObject {
    TResponseType type = rtError;
    std::map<std::string, orvix::Variant> fields;  // by property name, upper case
    // The field of that property name (any letter case); made empty when the type has none.
    orvix::Variant& Field(std::string_view name);
};

// The response to a request of the user interface. UnlockAll would release the locks the request
// holds; no request reaches this service, so there is nothing to release, and scripts do not see it.
struct TUIResponse : TResponseObject {
    void UnlockAll() {}
};

// The script class of a response type ("TErrorResponse" ...); empty outside TResponseType.
const char* ResponseClassName(int type);
// Its fields, each a read-write property that starts at 0 or empty.
struct ResponseField {
    const char* name;
    const char* type;  // "Integer" or "String"
};
std::vector<ResponseField> ResponseFields(int type);

class TRequestObject {
public:
    // The script's reference to this request on `host`, made there once.
    orvix::Variant ScriptObject(script::Engine& host, const std::shared_ptr<TRequestObject>& self);
    // Frees the current response and makes one of `type`; raises "Response type: <type> not
    // supported" for a number outside TResponseType, leaving no response.
    orvix::Variant CreateResponse(script::Engine& host, int type);
    const TResponseObject* Response() const { return response_.get(); }

    int MethodKind = mkNone;
    int TableId = 0;
    int ActionId = 0;

private:
    script::Engine* engine_ = nullptr;
    script::Value object_;
    std::shared_ptr<TResponseObject> response_;
    script::Engine* response_engine_ = nullptr;
    script::Value response_object_;
};

}  // namespace orvix::printouts
