// THTTPS: HTTPS requests with a client certificate.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterHttpsFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("THTTPS", "TObject");
        RegisterPending(
            cls,
            {"function Setup(const aRootCertFile : String; const aCertFile : String; const aKeyFile : String; "
             "aCertPass : String; aReadTimeout : Integer = 0; aConnectTimeout : Integer = 0) : Boolean",
             "function ErrorMsg : String", "function Get(const aURL : String; var aResponse : String) : Boolean",
             "function GetToFile(const aURL : String; const aFileName : String) : Boolean",
             "function Post(const aURL : String; const aData : String; var aResponse : String) : Boolean"},
            {});
    }
}

}  // namespace orvix::scripting
