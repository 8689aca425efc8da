// TMemDataSet: the in-memory table of scripts (scripting/MemDataSet.h), its CSV and HTML forms
// and its loading from a database.
#include "scripting/MemDataSet.h"

#include <memory>
#include <string>

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

constexpr const char* kClass = "TMemDataSet";

MemDataSet& Set(Call& c) { return Self<MemDataSet>(c); }
MemTable& Table(Call& c) { return Self<MemDataSet>(c).table; }

bool IsSet(const Call& c) { return c.name.size() > 4 && c.name.compare(c.name.size() - 4, 4, ".SET") == 0; }

// The CSV and HTML settings, in their registration order.
struct TextProperty {
    const char* name;
    AnsiString MemTextSettings::*text;
    bool MemTextSettings::*flag;
};
const TextProperty kTextProperties[] = {
    {"CSVQuoteStrings", nullptr, &MemTextSettings::csv_quote_strings},
    {"CSVQuote", &MemTextSettings::csv_quote, nullptr},
    {"CSVSeparator", &MemTextSettings::csv_separator, nullptr},
    {"CSVDateFormat", &MemTextSettings::csv_date_format, nullptr},
    {"CSVDateSeparator", &MemTextSettings::csv_date_separator, nullptr},
    {"CSVTimeFormat", &MemTextSettings::csv_time_format, nullptr},
    {"CSVFloatFormat", &MemTextSettings::csv_float_format, nullptr},
    {"CSVCRLFReplacement", &MemTextSettings::csv_crlf_replacement, nullptr},
    {"CSVExportHeaders", nullptr, &MemTextSettings::csv_export_headers},
    {"CSVLineSeparator", &MemTextSettings::csv_line_separator, nullptr},
    {"HTMLDateFormat", &MemTextSettings::html_date_format, nullptr},
    {"HTMLTimeFormat", &MemTextSettings::html_time_format, nullptr},
    {"HTMLFloatFormat", &MemTextSettings::html_float_format, nullptr},
    {"HTMLCRLFReplacement", &MemTextSettings::html_crlf_replacement, nullptr},
    {"HTMLExportHeaders", nullptr, &MemTextSettings::html_export_headers},
    {"HTMLInternalCSS", &MemTextSettings::html_internal_css, nullptr},
    {"HTMLExternalCSS", &MemTextSettings::html_external_css, nullptr},
    {"HTMLInternalJS", &MemTextSettings::html_internal_js, nullptr},
    {"HTMLExternalJS", &MemTextSettings::html_external_js, nullptr},
    {"HTMLPrefix", &MemTextSettings::html_prefix, nullptr},
    {"HTMLSufix", &MemTextSettings::html_sufix, nullptr},
    {"HTMLUTF8", nullptr, &MemTextSettings::html_utf8},
    {"HTMLEmpty", &MemTextSettings::html_empty, nullptr},
};

}  // namespace

void RegisterMemDataSetFamily(Engine& e) {
    auto cls = e.AddClass(kClass, "TObject");
    cls.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<MemDataSet>()); });

    cls.Method("procedure Init()", [](Call& c) { Table(c); });
    cls.Method("procedure DeInit()", [](Call& c) { Table(c); });
    cls.Method("procedure First()", [](Call& c) { Table(c).First(); });
    cls.Method("procedure Next", [](Call& c) { Table(c).Next(); });
    cls.Method("procedure Prior", [](Call& c) { Table(c).Prior(); });
    cls.Method("procedure Last", [](Call& c) { Table(c).Last(); });
    cls.Method("function RecordCount : Integer", [](Call& c) { c.result = IntegerResult(Table(c).RecordCount()); });
    cls.Method("function IsEmpty : Boolean", [](Call& c) { c.result = Variant(Table(c).IsEmpty()); });
    cls.Method("function Eof : Boolean", [](Call& c) { c.result = Variant(Table(c).Eof()); });
    cls.Method("procedure Append", [](Call& c) { Table(c).Append(); });
    cls.Method("procedure Edit", [](Call& c) { Table(c).Edit(); });
    cls.Method("procedure Post", [](Call& c) { Table(c).Post(); });
    cls.Method("procedure Delete", [](Call& c) { Table(c).Delete(); });
    cls.Method("procedure SetBookmark", [](Call& c) { Table(c).SetBookmark(); });
    cls.Method("function GotoBookmark : Boolean", [](Call& c) { c.result = Variant(Table(c).GotoBookmark()); });
    cls.Method("procedure ClearData", [](Call& c) { Table(c).ClearData(); });
    cls.Method("procedure ClearFields", [](Call& c) { Table(c).ClearFields(); });
    cls.Method(
        "function Locate(const KeyFields: string; const KeyValues: Variant; aCaseInsensitive : Boolean = False; "
        "aPartialKey : Boolean = False): Boolean",
        [](Call& c) {
            MemTable& table = Table(c);
            const AnsiString fields = StrictText(c.args[0]);
            const bool case_insensitive = BooleanArg(c.args[2]);
            const bool partial = BooleanArg(c.args[3]);
            c.result = Variant(table.Locate(fields, c.args[1], case_insensitive, partial));
        });
    cls.Method("function FieldCount : Integer", [](Call& c) { c.result = IntegerResult(Table(c).FieldCount()); });
    cls.Method("function FieldNames(aIndex : Integer) : String", [](Call& c) {
        MemTable& table = Table(c);
        c.result = TextResult(table.FieldName(IntegerArg(c.args[0])));
    });
    cls.Method("function FieldExists(const aFieldName : String) : Boolean", [](Call& c) {
        MemTable& table = Table(c);
        c.result = Variant(table.FieldExists(StrictText(c.args[0])));
    });
    cls.Method("function FieldTypes(const aFieldName : String) : Integer", [](Call& c) {
        MemTable& table = Table(c);
        c.result = IntegerResult(table.FieldType(StrictText(c.args[0])));
    });
    cls.Method("function FieldTypeToInteger(const aFieldType : String) : Integer", [](Call& c) {
        Table(c);
        c.result = IntegerResult(MemTable::FieldTypeToInteger(StrictText(c.args[0])));
    });
    cls.Method("procedure AddField(const aFieldName: string; const aFieldType: Integer; aSize : Integer = 0)",
               [](Call& c) {
                   MemTable& table = Table(c);
                   const AnsiString name = StrictText(c.args[0]);
                   const int32_t type = IntegerArg(c.args[1]);
                   const int32_t size = IntegerArg(c.args[2]);
                   table.AddField(name, type, size);
               });
    cls.Method("function FieldSaveToFile(const aFieldName : String; const aFileName : String) : Boolean", [](Call& c) {
        MemTable& table = Table(c);
        const AnsiString field = StrictText(c.args[0]);
        const AnsiString file = StrictText(c.args[1]);
        c.result = Variant(table.FieldSaveToFile(field, file));
    });
    cls.Method("function FieldLoadFromFile(const aFieldName : String; const aFileName : String) : Boolean",
               [](Call& c) {
                   MemTable& table = Table(c);
                   const AnsiString field = StrictText(c.args[0]);
                   const AnsiString file = StrictText(c.args[1]);
                   c.result = Variant(table.FieldLoadFromFile(field, file));
               });
    cls.Method("function ToCSV(const aFields : String = ''; aUTF8 : Boolean = False) : String", [](Call& c) {
        MemDataSet& set = Set(c);
        const AnsiString fields = StrictText(c.args[0]);
        const bool utf8 = BooleanArg(c.args[1]);
        c.result = TextResult(set.ToCSV(fields, utf8));
    });
    cls.Method(
        "function FromCSV(const aCSV : String; aSkipRows : Integer = 0; aAddIdField : Boolean = False; aUTF8 : "
        "Boolean = False) : Integer",
        [](Call& c) {
            MemDataSet& set = Set(c);
            const AnsiString csv = StrictText(c.args[0]);
            const int32_t skip = IntegerArg(c.args[1]);
            const bool add_id = BooleanArg(c.args[2]);
            const bool utf8 = BooleanArg(c.args[3]);
            c.result = IntegerResult(set.FromCSV(csv, skip, add_id, utf8));
        });
    cls.Method("function ToHTML(const aFields : String = '') : String", [](Call& c) {
        MemDataSet& set = Set(c);
        c.result = TextResult(set.ToHTML(StrictText(c.args[0])));
    });
    cls.Method("function LoadFromFile(const aFileName : String; aFormat : Integer = 0) : Boolean", [](Call& c) {
        MemDataSet& set = Set(c);
        const AnsiString file = StrictText(c.args[0]);
        const int32_t format = IntegerArg(c.args[1]);
        c.result = Variant(set.LoadFromFile(file, format));
    });
    cls.Method("function SaveToFile(const aFileName : String; aFormat : Integer = 0) : Boolean", [](Call& c) {
        MemDataSet& set = Set(c);
        const AnsiString file = StrictText(c.args[0]);
        const int32_t format = IntegerArg(c.args[1]);
        c.result = Variant(set.SaveToFile(file, format));
    });
    cls.Method(
        "function LoadFromFileCSV(aFileName : String; aLineSep : String = #13#10; aFieldSep : String = ';'; "
        "aTextQuote : String = #34; aAddIdField : Boolean = False; aCodePage : Integer = 1250; aSkipRows : "
        "Integer = 0) : Integer",
        [](Call& c) {
            MemDataSet& set = Set(c);
            const AnsiString file = StrictText(c.args[0]);
            const AnsiString line_separator = StrictText(c.args[1]);
            const AnsiString field_separator = StrictText(c.args[2]);
            const AnsiString quote = StrictText(c.args[3]);
            const bool add_id = BooleanArg(c.args[4]);
            const int32_t code_page = IntegerArg(c.args[5]);
            const int32_t skip = IntegerArg(c.args[6]);
            c.result = IntegerResult(
                set.LoadFromFileCSV(file, line_separator, field_separator, quote, add_id, code_page, skip));
        });
    cls.Method(
        "function LoadFromDataBase(aDataBaseName : String; const aSQL : String; const aDBParams : String = ''; "
        "aAddIdField : Boolean = False) : Boolean",
        [](Call& c) {
            MemDataSet& set = Set(c);
            const AnsiString database = StrictText(c.args[0]);
            const AnsiString sql = StrictText(c.args[1]);
            const AnsiString params = StrictText(c.args[2]);
            const bool add_id = BooleanArg(c.args[3]);
            c.result = Variant(set.LoadFromDataBase(database, sql, params, add_id));
        });
    cls.Method("function LoadFromSQL(const aSQL : String; aAddIdField : Boolean = False) : Boolean", [](Call& c) {
        MemDataSet& set = Set(c);
        const AnsiString sql = StrictText(c.args[0]);
        const bool add_id = BooleanArg(c.args[1]);
        c.result = Variant(set.LoadFromDataBase("", sql, "", add_id));
    });

    cls.Property(
        "Active", "Boolean",
        [](Engine& en, const Value& self, const ClassInfo& info, const std::string&) {
            return Variant(SelfOf<MemDataSet>(en, self, info, "Active").table.Active());
        },
        [](Engine& en, const Value& self, const ClassInfo& info, const std::string&, const Variant& v) {
            MemTable& table = SelfOf<MemDataSet>(en, self, info, "Active").table;
            table.SetActive(BooleanArg(v));
        });
    for (const TextProperty& p : kTextProperties) {
        const std::string name = p.name;
        cls.Property(
            p.name, p.text ? "String" : "Boolean",
            [p, name](Engine& en, const Value& self, const ClassInfo& info, const std::string&) {
                const MemTextSettings& s = SelfOf<MemDataSet>(en, self, info, name).settings;
                return p.text ? TextResult(s.*p.text) : Variant(s.*p.flag);
            },
            [p, name](Engine& en, const Value& self, const ClassInfo& info, const std::string&, const Variant& v) {
                MemTextSettings& s = SelfOf<MemDataSet>(en, self, info, name).settings;
                if (p.text)
                    s.*p.text = StrictText(v);
                else
                    s.*p.flag = BooleanArg(v);
            });
    }

    // Indexed by field name: a missing field reads empty, 0, 0.0 or Null and ignores writes.
    cls.IndexedProperty("FieldAsString", "String", "String", [](Call& c) {
        MemTable& table = Table(c);
        const AnsiString name = StrictText(c.args[0]);
        if (IsSet(c))
            table.SetFieldAsString(name, StrictText(c.args[1]));
        else
            c.result = TextResult(table.FieldAsString(name));
    });
    cls.IndexedProperty("FieldAsInteger", "String", "Integer", [](Call& c) {
        MemTable& table = Table(c);
        const AnsiString name = StrictText(c.args[0]);
        if (IsSet(c))
            table.SetFieldAsInteger(name, IntegerArg(c.args[1]));
        else
            c.result = IntegerResult(table.FieldAsInteger(name));
    });
    cls.IndexedProperty("FieldAsFloat", "String", "Double", [](Call& c) {
        MemTable& table = Table(c);
        const AnsiString name = StrictText(c.args[0]);
        if (IsSet(c))
            table.SetFieldAsFloat(name, FloatArg(c.args[1]));
        else
            c.result = Variant(table.FieldAsFloat(name));
    });
    cls.IndexedProperty("FieldValue", "String", "Variant", [](Call& c) {
        MemTable& table = Table(c);
        const AnsiString name = StrictText(c.args[0]);
        if (IsSet(c))
            table.SetFieldValue(name, c.args[1]);
        else
            c.result = table.FieldValue(name);
    });
    cls.IndexedProperty("Headers", "String", "String", [](Call& c) {
        MemDataSet& set = Set(c);
        const AnsiString name = StrictText(c.args[0]);
        if (IsSet(c))
            set.SetHeader(name, StrictText(c.args[1]));
        else
            c.result = TextResult(set.Header(name));
    });
}

}  // namespace orvix::scripting
