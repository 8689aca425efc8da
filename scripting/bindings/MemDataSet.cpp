// TMemDataSet: the in-memory table of scripts, its CSV and HTML forms and its loading from a database.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterMemDataSetFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TMemDataSet", "TObject");
        RegisterPending(cls,
                        {"procedure Init()",
                         "procedure DeInit()",
                         "procedure First()",
                         "procedure Next",
                         "procedure Prior",
                         "procedure Last",
                         "function RecordCount : Integer",
                         "function IsEmpty : Boolean",
                         "function Eof : Boolean",
                         "procedure Append",
                         "procedure Edit",
                         "procedure Post",
                         "procedure Delete",
                         "procedure SetBookmark",
                         "function GotoBookmark : Boolean",
                         "procedure ClearData",
                         "procedure ClearFields",
                         "function Locate(const KeyFields: string; const KeyValues: Variant; aCaseInsensitive : "
                         "Boolean = False; aPartialKey : Boolean = False): Boolean",
                         "function FieldCount : Integer",
                         "function FieldNames(aIndex : Integer) : String",
                         "function FieldExists(const aFieldName : String) : Boolean",
                         "function FieldTypes(const aFieldName : String) : Integer",
                         "function FieldTypeToInteger(const aFieldType : String) : Integer",
                         "procedure AddField(const aFieldName: string; const aFieldType: Integer; aSize : Integer = 0)",
                         "function FieldSaveToFile(const aFieldName : String; const aFileName : String) : Boolean",
                         "function FieldLoadFromFile(const aFieldName : String; const aFileName : String) : Boolean",
                         "function ToCSV(const aFields : String = ''; aUTF8 : Boolean = False) : String",
                         "function FromCSV(const aCSV : String; aSkipRows : Integer = 0; aAddIdField : Boolean = "
                         "False; aUTF8 : Boolean = False) : Integer",
                         "function ToHTML(const aFields : String = '') : String",
                         "function LoadFromFile(const aFileName : String; aFormat : Integer = 0) : Boolean",
                         "function SaveToFile(const aFileName : String; aFormat : Integer = 0) : Boolean",
                         "function LoadFromFileCSV(aFileName : String; aLineSep : String = #13#10; aFieldSep : String "
                         "= ';'; aTextQuote : String = #34; aAddIdField : Boolean = False; aCodePage : Integer = 1250; "
                         "aSkipRows : Integer = 0) : Integer",
                         "function LoadFromDataBase(aDataBaseName : String; const aSQL : String; const aDBParams : "
                         "String = ''; aAddIdField : Boolean = False) : Boolean",
                         "function LoadFromSQL(const aSQL : String; aAddIdField : Boolean = False) : Boolean"},
                        {{"Active", "Boolean", true},
                         {"CSVQuoteStrings", "Boolean", true},
                         {"CSVQuote", "String", true},
                         {"CSVSeparator", "String", true},
                         {"CSVDateFormat", "String", true},
                         {"CSVDateSeparator", "String", true},
                         {"CSVTimeFormat", "String", true},
                         {"CSVFloatFormat", "String", true},
                         {"CSVCRLFReplacement", "String", true},
                         {"CSVExportHeaders", "Boolean", true},
                         {"CSVLineSeparator", "String", true},
                         {"HTMLDateFormat", "String", true},
                         {"HTMLTimeFormat", "String", true},
                         {"HTMLFloatFormat", "String", true},
                         {"HTMLCRLFReplacement", "String", true},
                         {"HTMLExportHeaders", "Boolean", true},
                         {"HTMLInternalCSS", "String", true},
                         {"HTMLExternalCSS", "String", true},
                         {"HTMLInternalJS", "String", true},
                         {"HTMLExternalJS", "String", true},
                         {"HTMLPrefix", "String", true},
                         {"HTMLSufix", "String", true},
                         {"HTMLUTF8", "Boolean", true},
                         {"HTMLEmpty", "String", true}});
        for (const char* name : {"FieldAsString", "FieldAsInteger", "FieldAsFloat", "FieldValue", "Headers"}) {
            const std::string_view n(name);
            const char* type = n == "FieldAsInteger" ? "Integer"
                               : n == "FieldAsFloat" ? "Double"
                               : n == "FieldValue"   ? "Variant"
                                                     : "String";
            cls.IndexedProperty(name, "String", type, Unavailable("TMemDataSet"));
        }
    }
}

}  // namespace orvix::scripting
