// The simple XML classes: a document, its elements and their child lists.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterXmlFamily(script::Engine& e) {
    // The classes first, in their order: their properties name one another.
    e.AddClass("TJvSimpleXmlElems", "TObject");
    e.AddClass("TJvSimpleXmlElem", "TObject");
    e.AddClass("TJvSimpleXml", "TComponent");
    {
        auto cls = e.AddClass("TJvSimpleXmlElems", "TObject");
        RegisterPending(cls, {"function Value(const Name: string; Default: string = ''): string"},
                        {{"Count", "Integer", true}});
        cls.DefaultProperty("Item", "Integer", "TJvSimpleXmlElem", Unavailable("TJvSimpleXmlElems"));
        cls.IndexedProperty("ItemNamed", "String", "TJvSimpleXmlElem", Unavailable("TJvSimpleXmlElems"));
    }
    {
        auto cls = e.AddClass("TJvSimpleXmlElem", "TObject");
        RegisterPending(cls, {},
                        {{"Items", "TJvSimpleXmlElems", true},
                         {"Schema", "String", true},
                         {"Name", "String", true},
                         {"Value", "String", true},
                         {"ChildsCount", "Integer", true},
                         {"PropCount", "Integer", true}});
        cls.IndexedProperty("PropName", "Integer", "String", Unavailable("TJvSimpleXmlElem"));
        cls.IndexedProperty("PropValue", "String", "String", Unavailable("TJvSimpleXmlElem"));
        cls.IndexedProperty("PropSchema", "Integer", "String", Unavailable("TJvSimpleXmlElem"));
    }
    {
        auto cls = e.AddClass("TJvSimpleXml", "TComponent");
        RegisterPending(
            cls, {"procedure LoadFromFile(const FileName: String)", "procedure LoadFromString(const Data: String)"},
            {{"Root", "TJvSimpleXmlElem", true}});
    }
}

}  // namespace orvix::scripting
