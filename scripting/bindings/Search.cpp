// TSearchClass: a script walks the entries of a folder, one match at a time.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterSearchFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TSearchClass", "TObject");
        RegisterPending(cls,
                        {"function FindFirst(const Path: String; Attr: Integer): Integer", "function FindNext: Integer",
                         "function FileName: String", "function FileCreateTime: TDateTime"},
                        {});
    }
}

}  // namespace orvix::scripting
