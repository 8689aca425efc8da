// The schema builder with which AI tools declare their arguments and results, the validator
// of schema texts and of arguments against a schema, the schema-typed readers of one argument
// and the signature text of a schema. All texts are Windows-1250.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/uLkJSON.h"
#include "platform/rtl/Exception.h"

namespace orvix {

enum SchemaParamType : uint8_t { jspString = 0, jspInteger, jspNumber, jspBoolean, jspArray, jspObject };

class EJSONSchemaError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EJSONSchemaError"; }
};

struct TJSONSchemaParam {
    AnsiString name;
    SchemaParamType type = jspString;
    SchemaParamType item_type = jspString;
    AnsiString description;
    bool required = false;
    bool has_default = false;
    AnsiString default_text;  // JSON-ready
    AnsiString properties_schema;
    AnsiString item_schema;
    bool has_enum = false;
    AnsiString enum_text;
    bool has_item_enum = false;
    AnsiString item_enum_text;
    bool has_min_length = false;
    int32_t min_length = 0;
    bool has_max_length = false;
    int32_t max_length = 0;
    bool has_pattern = false;
    AnsiString pattern;
    AnsiString content_media_type;
    bool has_minimum = false;
    double minimum = 0;
    bool has_maximum = false;
    double maximum = 0;
    bool has_min_items = false;
    int32_t min_items = 0;
    bool has_max_items = false;
    int32_t max_items = 0;
};

class TJSONSchema {
public:
    TJSONSchema() = default;

    void Clear();
    int Count() const { return static_cast<int>(params_.size()); }
    AnsiString ParamName(int index) const;
    void RemoveParam(std::string_view name);
    static bool IsValidParamName(std::string_view name);

    void AddString(const AnsiString& name, const AnsiString& description, bool required = false,
                   const AnsiString& default_value = {});
    void AddInteger(const AnsiString& name, const AnsiString& description, bool required = false,
                    int32_t default_value = 0);
    void AddDouble(const AnsiString& name, const AnsiString& description, bool required = false,
                   double default_value = 0.0);
    void AddBoolean(const AnsiString& name, const AnsiString& description, bool required = false,
                    bool default_value = false);
    void AddArray(const AnsiString& name, const AnsiString& description, SchemaParamType item_type,
                  bool required = false);
    void AddObject(const AnsiString& name, const AnsiString& description, const AnsiString& properties_schema_json,
                   bool required = false);
    void AddArrayOfObject(const AnsiString& name, const AnsiString& description, const AnsiString& item_schema_json,
                          bool required = false);

    void SetEnum(const AnsiString& name, const AnsiString& values, char separator = ';');
    void SetStringConstraints(const AnsiString& name, int32_t min_length = -1, int32_t max_length = -1,
                              const AnsiString& pattern = {});
    void SetContentMediaType(const AnsiString& name, const AnsiString& media_type);
    void SetNumberConstraints(const AnsiString& name, bool has_minimum, double minimum, bool has_maximum,
                              double maximum);
    void SetArrayConstraints(const AnsiString& name, int32_t min_items = -1, int32_t max_items = -1);
    void SetAdditionalProperties(bool allowed) { additional_properties_ = allowed; }
    bool AdditionalProperties() const { return additional_properties_; }

    // The JSON Schema object text sent to the model.
    AnsiString Build() const;

    // Both validators empty the errors first and append each finding with CR LF.
    static bool ValidateSchema(const AnsiString& schema_json, AnsiString& errors);
    static bool ValidateJSONWithSchema(const AnsiString& arguments_json, const AnsiString& schema_json,
                                       AnsiString& errors);
    bool ValidateJSON(const AnsiString& arguments_json, AnsiString& errors) const;

private:
    TJSONSchemaParam& AddParam(const AnsiString& name, SchemaParamType type);
    int Find(std::string_view name) const;
    TJSONSchemaParam& ForSetter(const char* setter, const AnsiString& name,
                                std::initializer_list<SchemaParamType> types);

    std::vector<TJSONSchemaParam> params_;
    bool additional_properties_ = true;
};

const char* SchemaTypeName(SchemaParamType type);

// Schema-typed readers of one field of an arguments JSON text.
AnsiString JSONGetValue(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json = {},
                        const AnsiString& default_value = {});
bool JSONHasField(const AnsiString& name, const AnsiString& arguments_json);
int32_t JSONGetValueInt(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json = {},
                        int32_t default_value = 0);
bool JSONGetValueBool(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json = {},
                      bool default_value = false);
double JSONGetValueDouble(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json = {},
                          double default_value = 0.0);

// One element of an array argument: the variant the script API and the tools see.
struct JsonArrayItem {
    enum Kind { Null, Text, Boolean, Number } kind = Null;
    std::string text;  // Text: Windows-1250 for strings, UTF-8 JSON for lists, objects, date-times
    bool boolean = false;
    double number = 0;
};
JsonArrayItem JSONGetValueArray(const AnsiString& name, const AnsiString& arguments_json,
                                const AnsiString& schema_json = {}, int index = 0);
int JSONGetValueArrayCount(const AnsiString& name, const AnsiString& arguments_json,
                           const AnsiString& schema_json = {});
AnsiString JSONGetValueObject(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                              AnsiString& object_schema);
AnsiString JSONGetValueArrayObject(const AnsiString& name, const AnsiString& arguments_json,
                                   const AnsiString& schema_json, int index, AnsiString& item_schema);

// The TypeScript-like signature of an object schema ("{string path, int limit?}"), or empty.
AnsiString SchemaSignature(const AnsiString& schema_json);

// Reads a Windows-1250 JSON text (converted to UTF-8 first); nullptr when it does not read.
std::unique_ptr<TlkJSONbase> ParseAnsiJson(const AnsiString& text);
// A value's compact JSON in Windows-1250.
AnsiString JsonTextAnsi(const TlkJSONbase* value);
// The value as an object, or nullptr for nothing and for other kinds.
const TlkJSONobject* JsonObjectOf(const TlkJSONbase* value);
// The named member of an object, or nullptr (for a null object too).
const TlkJSONbase* JsonMemberOf(const TlkJSONobject* object, std::u16string_view name);

}  // namespace orvix
