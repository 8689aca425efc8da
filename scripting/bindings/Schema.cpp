// TJSONSchema: a script builds and checks the argument schema of a tool.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterSchemaFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TJSONSchema", "TObject");
        cls.Constructor("constructor Create", Unavailable("TJSONSchema"));
        RegisterPending(
            cls,
            {"procedure Clear",
             "function Count : Integer",
             "function ParamName(aIndex : Integer) : String",
             "procedure RemoveParam(const aName : String)",
             "function IsValidParamName(const aName : String) : Boolean",
             "procedure AddString(const aName : String; const aDescription : String; aRequired : Boolean = False; "
             "const aDefault : String = '')",
             "procedure AddInteger(const aName : String; const aDescription : String; aRequired : Boolean = False; "
             "aDefault : Integer = 0)",
             "procedure AddDouble(const aName : String; const aDescription : String; aRequired : Boolean = False; "
             "aDefault : Real = 0.0)",
             "procedure AddBoolean(const aName : String; const aDescription : String; aRequired : Boolean = False; "
             "aDefault : Boolean = False)",
             "procedure AddArray(const aName : String; const aDescription : String; aItemType : Integer; aRequired : "
             "Boolean = False)",
             "procedure AddObject(const aName : String; const aDescription : String; const aPropsSchemaJSON : String; "
             "aRequired : Boolean = False)",
             "procedure AddArrayOfObject(const aName : String; const aDescription : String; const aItemSchemaJSON : "
             "String; aRequired : Boolean = False)",
             "procedure SetEnum(const aName : String; const aValuesCSV : String; aSeparator : String = ';')",
             "procedure SetStringConstraints(const aName : String; aMinLength : Integer = -1; aMaxLength : Integer = "
             "-1; const aPattern : String = '')",
             "procedure SetContentMediaType(const aName : String; const aMediaType : String)",
             "procedure SetNumberConstraints(const aName : String; aHasMin : Boolean; aMin : Real; aHasMax : Boolean; "
             "aMax : Real)",
             "procedure SetArrayConstraints(const aName : String; aMinItems : Integer = -1; aMaxItems : Integer = -1)",
             "procedure SetAdditionalProperties(aAllowed : Boolean)",
             "function Build : String",
             "function ValidateSchema(const aSchemaJSON : String; var aErrors : String) : Boolean",
             "function ValidateJSON(const aArgumentsJSON : String; var aErrors : String) : Boolean",
             "function ValidateJSONWithSchema(const aArgumentsJSON : String; const aSchemaJSON : String; var aErrors : "
             "String) : Boolean"},
            {});
    }
}

}  // namespace orvix::scripting
