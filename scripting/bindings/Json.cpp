// The JSON object model: values, lists and objects, and the dotted-path readers of every value.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterJsonFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TlkJSONbase", "TObject");
        RegisterPending(
            cls,
            {"function Field(aName : Variant) : TlkJSONbase", "function Child(aIndex : Integer) : TlkJSONbase",
             "function Count : Integer", "function Value : Variant", "function SelfType : Integer",
             "function AsString : String", "function AsFormattedString : String", "function AsStringAnsi : String",
             "function AsFormattedStringAnsi : String", "function Exists(const aPath : String) : Boolean",
             "function GetStringDef(const aPath : String; const aDefault : String = '') : String",
             "function GetIntDef(const aPath : String; aDefault : Integer = 0) : Integer",
             "function GetDoubleDef(const aPath : String; aDefault : Real = 0) : Real",
             "function GetBoolDef(const aPath : String; aDefault : Boolean = False) : Boolean"},
            {});
    }
    e.AddClass("TlkJSONnumber", "TlkJSONbase");
    e.AddClass("TlkJSONstring", "TlkJSONbase");
    e.AddClass("TlkJSONboolean", "TlkJSONbase");
    e.AddClass("TlkJSONnull", "TlkJSONbase");
    {
        auto cls = e.AddClass("TlkJsonDateTime", "TlkJSONbase");
        RegisterPending(cls, {"function AsDateTime : TDateTime", "function AsString : String"}, {});
    }
    {
        auto cls = e.AddClass("TlkJSONcustomlist", "TlkJSONbase");
        RegisterPending(
            cls,
            {"function GetInt(aName : String) : Integer", "function GetString(aName : String) : String",
             "function GetDouble(aName : String) : Real", "function GetBoolean(aName : String) : Boolean",
             "function GetObject(aName : String) : TlkJSONbase", "function GetList(aName : String) : TlkJSONbase",
             "function GetDateTime(aName : String) : TDateTime"},
            {});
    }
    {
        auto cls = e.AddClass("TlkJSONlist", "TlkJSONcustomlist");
        RegisterPending(
            cls,
            {"function  AddObject(aObj : TlkJSONbase) : Integer", "function  AddString(const aStr : String) : Integer",
             "function  AddInt(aInt : Integer) : Integer", "function  AddDouble(aNum : Real) : Integer",
             "function  AddBool(aBool : Boolean) : Integer", "function  AddDateTime(aVal : TDateTime) : Integer",
             "procedure Delete(aIndex : Integer)"},
            {});
    }
    {
        auto cls = e.AddClass("TlkJSONobject", "TlkJSONcustomlist");
        RegisterPending(
            cls,
            {"function IndexOfName(const aName : String) : Integer", "function NameOf(aIndex : Integer) : String",
             "function GetInt(const aName : String) : Integer", "function GetString(const aName : String) : String",
             "function GetUtf8String(const aName : String) : String", "function GetDouble(const aName : String) : Real",
             "function GetBoolean(const aName : String) : Boolean",
             "function GetObject(const aName : String) : TlkJSONbase",
             "function GetList(const aName : String) : TlkJSONbase",
             "function GetDateTime(const aName : String) : TDateTime",
             "function AddObject(const aName : String; aObj : TlkJSONbase) : Integer",
             "function AddString(const aName : String; const aVal : String) : Integer",
             "function AddInt(const aName : String; aVal : Integer) : Integer",
             "function AddDouble(const aName : String; aVal : Real) : Integer",
             "function AddBool(const aName : String; aVal : Boolean) : Integer",
             "function AddDateTime(const aName : String; aVal : TDateTime) : Integer",
             "procedure Delete(aIndex : Integer)"},
            {});
    }
}

}  // namespace orvix::scripting
