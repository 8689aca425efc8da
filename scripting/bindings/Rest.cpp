// TRESTClient: GET, POST, PUT and DELETE requests of scripts (scriptlib/http/RestClient.h).

#include <memory>
#include <utility>

#include "scripting/Dispatch.h"
#include "scripting/Families.h"
#include "scriptlib/http/RestClient.h"

namespace orvix::scripting {

using printouts::TRESTClient;
using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

TRESTClient& Client(Engine& e, const Value& self, const ClassInfo& cls, std::string_view property) {
    return SelfOf<TRESTClient>(e, self, cls, property);
}

// A read-write text property kept in a field of the client.
void TextField(script::ClassBuilder& cls, const char* name, AnsiString TRESTClient::*field) {
    cls.Property(
        name, "String",
        [name, field](Engine& e, const Value& self, const ClassInfo& c, const std::string&) {
            return TextResult(Client(e, self, c, name).*field);
        },
        [name, field](Engine& e, const Value& self, const ClassInfo& c, const std::string&, const Variant& v) {
            AnsiString value = StrictText(v);
            Client(e, self, c, name).*field = std::move(value);
        });
}

template <class Get>
void ReadOnly(script::ClassBuilder& cls, const char* name, const char* type, Get get) {
    cls.Property(name, type, [name, get](Engine& e, const Value& self, const ClassInfo& c, const std::string&) {
        return Variant(get(Client(e, self, c, name)));
    });
}

script::CallHandler Request(bool (TRESTClient::*method)(const AnsiString&)) {
    return [method](Call& c) {
        TRESTClient& client = Self<TRESTClient>(c);
        const AnsiString argument = StrictText(c.args[0]);
        c.result = (client.*method)(argument);
    };
}

}  // namespace

void RegisterRestFamily(Engine& e) {
    auto cls = e.AddClass("TRESTClient", "TObject");
    cls.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<TRESTClient>()); });
    cls.Method("function GET(const AUrl : String) : Boolean", Request(&TRESTClient::GET));
    cls.Method("function POST(const AUrl : String) : Boolean", Request(&TRESTClient::POST));
    cls.Method("function PUT(const AUrl : String) : Boolean", Request(&TRESTClient::PUT));
    cls.Method("function DELETE(const AUrl : String) : Boolean", Request(&TRESTClient::DELETE));
    cls.Method("function SaveResponseToFile(const aFileName : String) : Boolean",
               Request(&TRESTClient::SaveResponseToFile));
    cls.Method("function LoadRequestFromFile(const aFileName : String) : Boolean",
               Request(&TRESTClient::LoadRequestFromFile));
    TextField(cls, "Host", &TRESTClient::Host);
    TextField(cls, "User", &TRESTClient::User);
    TextField(cls, "Pass", &TRESTClient::Pass);
    TextField(cls, "Agent", &TRESTClient::Agent);
    TextField(cls, "CustomHeaders", &TRESTClient::CustomHeaders);
    TextField(cls, "ContentType", &TRESTClient::ContentType);
    TextField(cls, "CharSet", &TRESTClient::CharSet);
    cls.Property(
        "SSLVersion", "Integer",
        [](Engine& en, const Value& self, const ClassInfo& c, const std::string&) {
            return IntegerResult(Client(en, self, c, "SSLVersion").SSLVersion());
        },
        [](Engine& en, const Value& self, const ClassInfo& c, const std::string&, const Variant& v) {
            const int32_t value = IntegerArg(v);
            Client(en, self, c, "SSLVersion").SetSSLVersion(value);
        });
    ReadOnly(cls, "Error", "String", [](TRESTClient& r) { return r.Error(); });
    TextField(cls, "Accept", &TRESTClient::Accept);
    TextField(cls, "AcceptCharSet", &TRESTClient::AcceptCharSet);
    ReadOnly(cls, "ResponseCode", "Integer", [](TRESTClient& r) { return int32_t{r.ResponseCode()}; });
    ReadOnly(cls, "ResponseText", "String", [](TRESTClient& r) { return r.ResponseText(); });
    ReadOnly(cls, "ResponseHeaders", "String", [](TRESTClient& r) { return r.ResponseHeaders(); });
    ReadOnly(cls, "Response", "String", [](TRESTClient& r) { return AnsiString(r.Response()); });
    cls.Property(
        "Request", "String",
        [](Engine& en, const Value& self, const ClassInfo& c, const std::string&) {
            return TextResult(Client(en, self, c, "Request").Request());
        },
        [](Engine& en, const Value& self, const ClassInfo& c, const std::string&, const Variant& v) {
            AnsiString value = StrictText(v);
            Client(en, self, c, "Request").SetRequest(std::move(value));
        });
}

}  // namespace orvix::scripting
