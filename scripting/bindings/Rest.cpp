// TRESTClient: GET, POST, PUT and DELETE requests of scripts.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterRestFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TRESTClient", "TObject");
        RegisterPending(
            cls,
            {"function GET(const AUrl : String) : Boolean", "function POST(const AUrl : String) : Boolean",
             "function PUT(const AUrl : String) : Boolean", "function DELETE(const AUrl : String) : Boolean",
             "function SaveResponseToFile(const aFileName : String) : Boolean",
             "function LoadRequestFromFile(const aFileName : String) : Boolean"},
            {{"Host", "String", true},
             {"User", "String", true},
             {"Pass", "String", true},
             {"Agent", "String", true},
             {"CustomHeaders", "String", true},
             {"ContentType", "String", true},
             {"CharSet", "String", true},
             {"SSLVersion", "Integer", true},
             {"Error", "String", false},
             {"Accept", "String", true},
             {"AcceptCharSet", "String", true},
             {"ResponseCode", "Integer", false},
             {"ResponseText", "String", false},
             {"ResponseHeaders", "String", false},
             {"Response", "String", false},
             {"Request", "String", true}});
    }
}

}  // namespace orvix::scripting
