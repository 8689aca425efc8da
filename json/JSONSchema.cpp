#include "json/JSONSchema.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/regex/RegExpr.h"
#include "platform/rtl/Ascii.h"
#include "platform/text/Escape.h"

namespace orvix {

namespace {

// A number as JSON and schema texts write it: the general format, with a decimal point unless
// the text is for people.
std::string NumberText(double value, char decimal_separator = '.') {
    std::string out;
    AppendFloatGeneral(out, value, decimal_separator);
    return out;
}

// ---- small helpers ----

// printf into a string: the messages carry %s placeholders.
AnsiString Fmt(std::string_view format, ...) {
    std::string f(format);
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, f.c_str(), copy);
    va_end(copy);
    std::string out(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), f.c_str(), args);
    va_end(args);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

}  // namespace

namespace {

// A number in the system's format (decimal comma), as StrToFloat reads it.
bool TryStrToFloatSystem(std::string_view text, double& out) {
    std::string s(Trim(text));
    if (s.empty()) return false;
    for (char& c : s) {
        if (c == FormatSettings().DecimalSeparator)
            c = '.';
        else if (c == '.')
            return false;
    }
    const char* b = s.c_str();
    if (*b == '+') ++b;
    auto [end, ec] = std::from_chars(b, s.c_str() + s.size(), out);
    return ec == std::errc() && end == s.c_str() + s.size() && std::isfinite(out);
}

const TlkJSONlist* AsList(const TlkJSONbase* v) {
    return v != nullptr && v->SelfType() == jsList ? static_cast<const TlkJSONlist*>(v) : nullptr;
}
bool IsNumber(const TlkJSONbase* v) { return v != nullptr && v->SelfType() == jsNumber; }
double NumberOf(const TlkJSONbase* v) { return static_cast<const TlkJSONnumber*>(v)->Value(); }
bool IsString(const TlkJSONbase* v) { return v != nullptr && v->SelfType() == jsString; }
AnsiString StringOf(const TlkJSONbase* v) { return WideToWin1250(static_cast<const TlkJSONstring*>(v)->Value()); }

// A value as text: its own text for a string, its compact JSON otherwise; empty for nothing.
AnsiString JsonScalarText(const TlkJSONbase* v) {
    if (v == nullptr) return {};
    if (v->SelfType() == jsString) return StringOf(v);
    return JsonTextAnsi(v);
}

AnsiString ValueText(const TlkJSONbase* v) {
    if (v == nullptr) return {};
    switch (v->SelfType()) {
        case jsString:
            return StringOf(v);
        case jsBoolean:
            return static_cast<const TlkJSONboolean*>(v)->Value() ? "true" : "false";
        case jsNumber:
            return NumberText(NumberOf(v));
        default:
            return JsonTextAnsi(v);
    }
}

// ---- schema check ----

const char* const kSchemaTypeNames[] = {"string", "integer", "number", "boolean", "array", "object"};

bool IsKnownType(std::string_view t, bool basic_only) {
    for (int i = 0; i < (basic_only ? 4 : 6); ++i)
        if (t == kSchemaTypeNames[i]) return true;
    return false;
}

AnsiString Qualify(const AnsiString& path, const AnsiString& name) { return path.empty() ? name : path + "." + name; }

void Add(AnsiString& errors, const AnsiString& message) {
    errors += message;
    errors += "\r\n";
}

AnsiString Field(const AnsiString& path) { return "Pole \"" + path + "\": "; }

bool CheckSchemaObject(const TlkJSONobject* schema, const AnsiString& path, AnsiString& errors) {
    bool ok = true;
    const TlkJSONobject* props = JsonObjectOf(JsonMemberOf(schema, u"properties"));
    if (props == nullptr) {
        Add(errors, path.empty() ? AnsiString("Schemat nie zawiera obiektu \"properties\".")
                                 : Field(path) + "schemat obiektu nie zawiera \"properties\".");
        return false;
    }
    auto number_member = [&](const TlkJSONobject* def, const AnsiString& p, std::u16string_view member) {
        const TlkJSONbase* v = JsonMemberOf(def, member);
        if (v != nullptr && !IsNumber(v)) {
            Add(errors, Field(p) + "\"" + WideToWin1250(member) + "\" musi byc liczba.");
            ok = false;
        }
    };
    for (int i = 0; i < props->Count(); ++i) {
        const TlkJSONobjectmethod* m = props->Member(i);
        AnsiString p = Qualify(path, WideToWin1250(m->Name()));
        const TlkJSONobject* def = JsonObjectOf(m->ObjValue());
        if (def == nullptr) {
            Add(errors, Field(p) + "definicja musi byc obiektem.");
            ok = false;
            continue;
        }
        const TlkJSONbase* type_value = JsonMemberOf(def, u"type");
        if (type_value == nullptr) {
            Add(errors, Field(p) + "brak \"type\".");
            ok = false;
            continue;
        }
        AnsiString type = JsonScalarText(type_value);
        if (!IsKnownType(type, false)) {
            Add(errors, Field(p) + "nieobslugiwany typ \"" + type + "\".");
            ok = false;
            continue;
        }
        if (type == "object") {
            if (!CheckSchemaObject(def, p, errors)) ok = false;
        } else if (type == "array") {
            const TlkJSONobject* items = JsonObjectOf(JsonMemberOf(def, u"items"));
            const TlkJSONbase* items_type = JsonMemberOf(items, u"type");
            if (items_type == nullptr) {
                Add(errors, Field(p) + "tablica bez poprawnej definicji \"items.type\".");
                ok = false;
            } else {
                AnsiString it = JsonScalarText(items_type);
                if (it == "object") {
                    if (!CheckSchemaObject(items, p + "[]", errors)) ok = false;
                } else if (!IsKnownType(it, true)) {
                    Add(errors,
                        Field(p) + "\"items.type\" musi byc typem podstawowym lub \"object\", jest \"" + it + "\".");
                    ok = false;
                }
            }
            number_member(def, p, u"minItems");
            number_member(def, p, u"maxItems");
        } else if (type == "string") {
            number_member(def, p, u"minLength");
            number_member(def, p, u"maxLength");
            const TlkJSONbase* pattern = JsonMemberOf(def, u"pattern");
            if (pattern != nullptr) {
                if (!IsString(pattern)) {
                    Add(errors, Field(p) + "\"pattern\" musi byc stringiem.");
                    ok = false;
                } else {
                    TRegExpr re(StringOf(pattern));
                    if (!re.Valid()) {
                        Add(errors, Field(p) + "bledny \"pattern\": " + re.Error());
                        ok = false;
                    }
                }
            }
        } else if (type == "integer" || type == "number") {
            number_member(def, p, u"minimum");
            number_member(def, p, u"maximum");
        }
        if (type != "object") {
            const TlkJSONbase* e = JsonMemberOf(def, u"enum");
            if (e != nullptr && AsList(e) == nullptr) {
                Add(errors, Field(p) + "\"enum\" musi byc tablica.");
                ok = false;
            }
        }
    }
    const TlkJSONbase* required = JsonMemberOf(schema, u"required");
    if (required != nullptr) {
        const TlkJSONlist* list = AsList(required);
        if (list == nullptr) {
            Add(errors, "Pole \"required\" musi byc tablica nazw pol.");
            ok = false;
        } else {
            for (const TlkJSONbase* e : list->Items()) {
                AnsiString name = JsonScalarText(e);
                if (props->IndexOfName(Win1250ToWide(name)) < 0) {
                    Add(errors, "\"required\" wskazuje nieistniejace pole \"" + Qualify(path, name) + "\".");
                    ok = false;
                }
            }
        }
    }
    const TlkJSONbase* additional = JsonMemberOf(schema, u"additionalProperties");
    if (additional != nullptr && additional->SelfType() != jsBoolean) {
        Add(errors, Field(path) + "\"additionalProperties\" musi byc wartoscia boolean.");
        ok = false;
    }
    return ok;
}

// ---- value check ----

const char* KindName(const TlkJSONbase* v) {
    if (v == nullptr) return "null";
    switch (v->SelfType()) {
        case jsObject:
            return "object";
        case jsList:
            return "array";
        case jsString:
            return "string";
        case jsBoolean:
            return "boolean";
        case jsNumber:
            return "number";
        case jsNull:
            return "null";
        default:
            return "unknown";
    }
}

bool CheckValue(const TlkJSONbase* value, const TlkJSONobject* def, const AnsiString& path, AnsiString& errors);

bool CheckObjectValue(const TlkJSONobject* object, const TlkJSONobject* schema, const AnsiString& path,
                      AnsiString& errors) {
    bool ok = true;
    const TlkJSONobject* props = JsonObjectOf(JsonMemberOf(schema, u"properties"));
    if (const TlkJSONlist* required = AsList(JsonMemberOf(schema, u"required"))) {
        for (const TlkJSONbase* e : required->Items()) {
            AnsiString name = JsonScalarText(e);
            if (object->IndexOfName(Win1250ToWide(name)) < 0) {
                Add(errors, "Brak wymaganego pola \"" + Qualify(path, name) + "\".");
                ok = false;
            }
        }
    }
    if (props != nullptr) {
        for (int i = 0; i < props->Count(); ++i) {
            const TlkJSONobjectmethod* m = props->Member(i);
            const TlkJSONobject* def = JsonObjectOf(m->ObjValue());
            if (def == nullptr || JsonMemberOf(def, u"type") == nullptr) continue;
            const TlkJSONbase* v = object->FieldByName(m->Name());
            if (v == nullptr || v->SelfType() == jsNull) continue;
            if (!CheckValue(v, def, Qualify(path, WideToWin1250(m->Name())), errors)) ok = false;
        }
    }
    const TlkJSONbase* additional = JsonMemberOf(schema, u"additionalProperties");
    if (additional != nullptr && additional->SelfType() == jsBoolean &&
        !static_cast<const TlkJSONboolean*>(additional)->Value()) {
        for (int i = 0; i < object->Count(); ++i) {
            std::u16string_view name = object->NameOf(i);
            if (props != nullptr && props->IndexOfName(name) >= 0) continue;
            Add(errors, Field(Qualify(path, WideToWin1250(name))) +
                            "niedozwolone dodatkowe pole (additionalProperties=false).");
            ok = false;
        }
    }
    return ok;
}

bool EnumContains(const TlkJSONlist* list, const TlkJSONbase* v) {
    for (const TlkJSONbase* e : list->Items()) {
        if (e->SelfType() != v->SelfType()) continue;
        switch (v->SelfType()) {
            case jsString:
                if (static_cast<const TlkJSONstring*>(e)->Value() == static_cast<const TlkJSONstring*>(v)->Value())
                    return true;
                break;
            case jsNumber:
                if (NumberOf(e) == NumberOf(v)) return true;
                break;
            case jsBoolean:
                if (static_cast<const TlkJSONboolean*>(e)->Value() == static_cast<const TlkJSONboolean*>(v)->Value())
                    return true;
                break;
            default:
                break;
        }
    }
    return false;
}

bool CheckValue(const TlkJSONbase* value, const TlkJSONobject* def, const AnsiString& path, AnsiString& errors) {
    AnsiString type = JsonScalarText(JsonMemberOf(def, u"type"));
    auto type_error = [&]() {
        Add(errors, Field(path) + "oczekiwano typu " + type + ", otrzymano " + KindName(value) + ".");
        return false;
    };
    JsonValueKind kind = value == nullptr ? jsNull : value->SelfType();
    if (type == "string") {
        if (kind != jsString) return type_error();
    } else if (type == "integer") {
        if (kind != jsNumber) return type_error();
        double n = NumberOf(value);
        if (n != std::trunc(n)) {
            Add(errors, Field(path) + "oczekiwano liczby calkowitej (integer), otrzymano liczbe z czescia dziesietna.");
            return false;
        }
    } else if (type == "number") {
        if (kind != jsNumber) return type_error();
    } else if (type == "boolean") {
        if (kind != jsBoolean) return type_error();
    } else if (type == "object") {
        if (kind != jsObject) return type_error();
        return CheckObjectValue(static_cast<const TlkJSONobject*>(value), def, path, errors);
    } else if (type == "array") {
        if (kind != jsList) return type_error();
        bool ok = true;
        const auto* list = static_cast<const TlkJSONlist*>(value);
        const TlkJSONobject* items = JsonObjectOf(JsonMemberOf(def, u"items"));
        if (items != nullptr && JsonMemberOf(items, u"type") != nullptr) {
            for (int i = 0; i < list->Count(); ++i)
                if (!CheckValue(list->Child(i), items, path + "[" + std::to_string(i) + "]", errors)) ok = false;
        }
        const TlkJSONbase* min_items = JsonMemberOf(def, u"minItems");
        if (IsNumber(min_items) && std::trunc(NumberOf(min_items)) > list->Count()) {
            Add(errors, Field(path) +
                            "za mala liczba elementow (minItems = " + NumberText(std::trunc(NumberOf(min_items))) +
                            ", dostal " + std::to_string(list->Count()) + ").");
            ok = false;
        }
        const TlkJSONbase* max_items = JsonMemberOf(def, u"maxItems");
        if (IsNumber(max_items) && std::trunc(NumberOf(max_items)) < list->Count()) {
            Add(errors, Field(path) +
                            "za duza liczba elementow (maxItems = " + NumberText(std::trunc(NumberOf(max_items))) +
                            ", dostal " + std::to_string(list->Count()) + ").");
            ok = false;
        }
        return ok;
    } else {
        Add(errors, Field(path) + "nieznany typ w schemacie (\"" + type + "\").");
        return false;
    }

    bool ok = true;
    if (const TlkJSONlist* allowed = AsList(JsonMemberOf(def, u"enum"))) {
        if (!EnumContains(allowed, value)) {
            Add(errors,
                Field(path) + "wartosc spoza dozwolonego zbioru (enum). Dozwolone: " + JsonTextAnsi(allowed) + ".");
            ok = false;
        }
    }
    if (kind == jsNumber) {
        double n = NumberOf(value);
        const TlkJSONbase* minimum = JsonMemberOf(def, u"minimum");
        if (IsNumber(minimum) && NumberOf(minimum) > n) {
            Add(errors, Field(path) + "wartosc mniejsza niz dozwolone minimum (" +
                            NumberText(NumberOf(minimum), FormatSettings().DecimalSeparator) + ").");
            ok = false;
        }
        const TlkJSONbase* maximum = JsonMemberOf(def, u"maximum");
        if (IsNumber(maximum) && NumberOf(maximum) < n) {
            Add(errors, Field(path) + "wartosc wieksza niz dozwolone maximum (" +
                            NumberText(NumberOf(maximum), FormatSettings().DecimalSeparator) + ").");
            ok = false;
        }
    }
    if (kind == jsString) {
        std::u16string_view text = static_cast<const TlkJSONstring*>(value)->Value();
        auto length = static_cast<double>(text.size());
        const TlkJSONbase* min_length = JsonMemberOf(def, u"minLength");
        if (IsNumber(min_length) && std::trunc(NumberOf(min_length)) > length) {
            Add(errors, Field(path) + "tekst za krotki (minLength = " + NumberText(std::trunc(NumberOf(min_length))) +
                            ", dostal " + std::to_string(text.size()) + ").");
            ok = false;
        }
        const TlkJSONbase* max_length = JsonMemberOf(def, u"maxLength");
        if (IsNumber(max_length) && std::trunc(NumberOf(max_length)) < length) {
            Add(errors, Field(path) + "tekst za dlugi (maxLength = " + NumberText(std::trunc(NumberOf(max_length))) +
                            ", dostal " + std::to_string(text.size()) + ").");
            ok = false;
        }
        const TlkJSONbase* pattern = JsonMemberOf(def, u"pattern");
        if (IsString(pattern)) {
            AnsiString pattern_text = StringOf(pattern);
            TRegExpr re(pattern_text);
            AnsiString ansi = WideToWin1250(text);
            if (!re.Valid()) {
                Add(errors, Field(path) + "bledny wzorzec (pattern) w schemacie: " + re.Error());
                ok = false;
            } else if (!re.Search(ansi)) {
                Add(errors, Field(path) + "tekst nie pasuje do wzorca (pattern). Oczekiwany wzorzec: " + pattern_text +
                                " - dostal \"" + ansi + "\".");
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace

// A text that does not read counts as nothing: the reader answers no tree.
std::unique_ptr<TlkJSONbase> ParseAnsiJson(const AnsiString& text) {
    return TlkJSON::ParseJsonUtf8(Win1250ToUtf8(text));
}

AnsiString JsonTextAnsi(const TlkJSONbase* value) { return Utf8ToWin1250(TlkJSON::AsString(value)); }

const TlkJSONobject* JsonObjectOf(const TlkJSONbase* value) {
    return value != nullptr && value->SelfType() == jsObject ? static_cast<const TlkJSONobject*>(value) : nullptr;
}

const TlkJSONbase* JsonMemberOf(const TlkJSONobject* object, std::u16string_view name) {
    return object == nullptr ? nullptr : object->FieldByName(name);
}

const char* SchemaTypeName(SchemaParamType type) { return type <= jspObject ? kSchemaTypeNames[type] : "string"; }

// ---- builder ----

void TJSONSchema::Clear() {
    params_.clear();
    additional_properties_ = true;
}

AnsiString TJSONSchema::ParamName(int index) const {
    if (index < 0 || index >= Count()) return {};
    return params_[static_cast<size_t>(index)].name;
}

int TJSONSchema::Find(std::string_view name) const {
    for (size_t i = 0; i < params_.size(); ++i)
        if (AsciiSameText(params_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void TJSONSchema::RemoveParam(std::string_view name) {
    int i = Find(name);
    if (i >= 0) params_.erase(params_.begin() + i);
}

bool TJSONSchema::IsValidParamName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    for (char c : name) {
        bool ok = IsAsciiAlphanumeric(c) || c == '_';
        if (!ok) return false;
    }
    return true;
}

TJSONSchemaParam& TJSONSchema::AddParam(const AnsiString& name, SchemaParamType type) {
    if (!IsValidParamName(name))
        throw EJSONSchemaError(
            Fmt("Niepoprawna nazwa parametru \"%s\" - dozwolone sa litery, cyfry i \"_\", pierwszy "
                "znak nie moze byc cyfra, dlugosc 1..64.",
                name.c_str()));
    if (Find(name) >= 0) throw EJSONSchemaError(Fmt("Parametr \"%s\" zostal juz zdefiniowany.", name.c_str()));
    TJSONSchemaParam p;
    p.name = name;
    p.type = type;
    params_.push_back(std::move(p));
    return params_.back();
}

void TJSONSchema::AddString(const AnsiString& name, const AnsiString& description, bool required,
                            const AnsiString& default_value) {
    TJSONSchemaParam& p = AddParam(name, jspString);
    p.description = description;
    p.required = required;
    p.has_default = !default_value.empty();
    p.default_text = default_value;
}

void TJSONSchema::AddInteger(const AnsiString& name, const AnsiString& description, bool required,
                             int32_t default_value) {
    TJSONSchemaParam& p = AddParam(name, jspInteger);
    p.description = description;
    p.required = required;
    p.has_default = default_value != 0;
    p.default_text = std::to_string(default_value);
}

void TJSONSchema::AddDouble(const AnsiString& name, const AnsiString& description, bool required,
                            double default_value) {
    TJSONSchemaParam& p = AddParam(name, jspNumber);
    p.description = description;
    p.required = required;
    p.has_default = default_value != 0;
    p.default_text = NumberText(default_value);
}

void TJSONSchema::AddBoolean(const AnsiString& name, const AnsiString& description, bool required, bool default_value) {
    TJSONSchemaParam& p = AddParam(name, jspBoolean);
    p.description = description;
    p.required = required;
    p.has_default = default_value;
    p.default_text = "true";
}

void TJSONSchema::AddArray(const AnsiString& name, const AnsiString& description, SchemaParamType item_type,
                           bool required) {
    if (item_type == jspArray)
        throw EJSONSchemaError(
            Fmt("Parametr \"%s\": elementy tablicy musza byc typu podstawowego (nie array) - "
                "zagniezdzone tablice nie sa wspierane.",
                name.c_str()));
    TJSONSchemaParam& p = AddParam(name, jspArray);
    p.description = description;
    p.required = required;
    p.item_type = item_type;
}

void TJSONSchema::AddObject(const AnsiString& name, const AnsiString& description,
                            const AnsiString& properties_schema_json, bool required) {
    if (!IsValidParamName(name) || Find(name) >= 0) AddParam(name, jspObject);  // raises the name's message
    AnsiString errors;
    if (!ValidateSchema(properties_schema_json, errors))
        throw EJSONSchemaError(
            Fmt("AddObject \"%s\": niepoprawny pod-schemat (aPropsSchemaJSON).\r\n%s", name.c_str(), errors.c_str()));
    TJSONSchemaParam& p = AddParam(name, jspObject);
    p.description = description;
    p.required = required;
    p.properties_schema = properties_schema_json;
}

void TJSONSchema::AddArrayOfObject(const AnsiString& name, const AnsiString& description,
                                   const AnsiString& item_schema_json, bool required) {
    if (!IsValidParamName(name) || Find(name) >= 0) AddParam(name, jspArray);
    AnsiString errors;
    if (!ValidateSchema(item_schema_json, errors))
        throw EJSONSchemaError(Fmt("AddArrayOfObject \"%s\": niepoprawny schemat elementu (aItemSchemaJSON).\r\n%s",
                                   name.c_str(), errors.c_str()));
    TJSONSchemaParam& p = AddParam(name, jspArray);
    p.description = description;
    p.required = required;
    p.item_type = jspObject;
    p.item_schema = item_schema_json;
}

TJSONSchemaParam& TJSONSchema::ForSetter(const char* setter, const AnsiString& name,
                                         std::initializer_list<SchemaParamType> types) {
    int i = Find(name);
    if (i < 0)
        throw EJSONSchemaError(
            Fmt("%s: parametr \"%s\" nie zostal jeszcze dodany (wolaj Add... przed Set...).", setter, name.c_str()));
    TJSONSchemaParam& p = params_[static_cast<size_t>(i)];
    if (std::find(types.begin(), types.end(), p.type) == types.end())
        throw EJSONSchemaError(Fmt("%s: parametr \"%s\" ma typ \"%s\", ktory tu nie pasuje.", setter, name.c_str(),
                                   SchemaTypeName(p.type)));
    return p;
}

void TJSONSchema::SetEnum(const AnsiString& name, const AnsiString& values, char separator) {
    TJSONSchemaParam& p = ForSetter("SetEnum", name, {jspString, jspInteger, jspNumber, jspArray});
    SchemaParamType value_type = p.type;
    if (p.type == jspArray) {
        value_type = p.item_type;
        if (value_type != jspString && value_type != jspInteger && value_type != jspNumber)
            throw EJSONSchemaError(
                Fmt("SetEnum: parametr \"%s\" to tablica elementow typu \"%s\" - enum obslugiwany "
                    "tylko dla elementow string/integer/number.",
                    name.c_str(), SchemaTypeName(value_type)));
    }
    AnsiString list;
    size_t start = 0;
    while (start <= values.size()) {
        size_t end = values.find(separator, start);
        if (end == std::string::npos) end = values.size();
        AnsiString piece = Trim(std::string_view(values).substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        AnsiString item;
        if (value_type == jspString) {
            item.assign(1, '"');
            AppendJsonEscaped(item, piece, kJsonWriterEscapeRules);
            item.push_back('"');
        } else {
            double number = 0;
            if (!TryStrToFloatSystem(piece, number))
                throw EJSONSchemaError(Fmt("SetEnum: wartosc \"%s\" dla parametru \"%s\" nie jest liczba.",
                                           std::string(piece).c_str(), name.c_str()));
            item = NumberText(number);
        }
        if (!list.empty()) list += ",";
        list += item;
    }
    if (list.empty())
        throw EJSONSchemaError(
            Fmt("SetEnum: brak poprawnych wartosci dla parametru \"%s\" w \"%s\".", name.c_str(), values.c_str()));
    if (p.type == jspArray) {
        p.has_item_enum = true;
        p.item_enum_text = "[" + list + "]";
    } else {
        p.has_enum = true;
        p.enum_text = "[" + list + "]";
    }
}

void TJSONSchema::SetStringConstraints(const AnsiString& name, int32_t min_length, int32_t max_length,
                                       const AnsiString& pattern) {
    TJSONSchemaParam& p = ForSetter("SetStringConstraints", name, {jspString});
    if (min_length >= 0) p.has_min_length = true, p.min_length = min_length;
    if (max_length >= 0) p.has_max_length = true, p.max_length = max_length;
    if (!pattern.empty()) {
        p.has_pattern = true;
        p.pattern = pattern;
        TRegExpr re(pattern);
        if (!re.Valid())
            throw EJSONSchemaError(
                Fmt("SetStringConstraints \"%s\": bledny wzorzec (pattern): %s", name.c_str(), re.Error().c_str()));
    }
}

void TJSONSchema::SetContentMediaType(const AnsiString& name, const AnsiString& media_type) {
    TJSONSchemaParam& p = ForSetter("SetContentMediaType", name, {jspString});
    p.content_media_type = AnsiString(Trim(media_type));
}

void TJSONSchema::SetNumberConstraints(const AnsiString& name, bool has_minimum, double minimum, bool has_maximum,
                                       double maximum) {
    TJSONSchemaParam& p = ForSetter("SetNumberConstraints", name, {jspInteger, jspNumber});
    p.has_minimum = has_minimum, p.minimum = minimum;
    p.has_maximum = has_maximum, p.maximum = maximum;
}

void TJSONSchema::SetArrayConstraints(const AnsiString& name, int32_t min_items, int32_t max_items) {
    TJSONSchemaParam& p = ForSetter("SetArrayConstraints", name, {jspArray});
    if (min_items >= 0) p.has_min_items = true, p.min_items = min_items;
    if (max_items >= 0) p.has_max_items = true, p.max_items = max_items;
}

AnsiString TJSONSchema::Build() const {
    AnsiString out = "{\"type\":\"object\",\"properties\":{";
    bool any_required = false;
    for (size_t i = 0; i < params_.size(); ++i) {
        const TJSONSchemaParam& p = params_[i];
        any_required = any_required || p.required;
        if (i > 0) out += ",";
        out += "\"" + p.name + "\":";
        if (p.type == jspObject) {
            std::unique_ptr<TlkJSONbase> props = ParseAnsiJson(p.properties_schema);
            if (auto* o = props && props->SelfType() == jsObject ? static_cast<TlkJSONobject*>(props.get()) : nullptr) {
                if (!p.description.empty()) o->AddString(u"description", Win1250ToWide(p.description));
                out += JsonTextAnsi(o);
            } else {
                out += "{\"type\":\"object\",\"properties\":{}}";
            }
            continue;
        }
        out += "{\"type\":\"";
        out += SchemaTypeName(p.type);
        out += "\"";
        if (!p.description.empty())
            out += ",\"description\":\"" + JsonEscaped(p.description, kJsonWriterEscapeRules) + "\"";
        if (p.type == jspArray) {
            if (p.item_type == jspObject) {
                std::unique_ptr<TlkJSONbase> items = ParseAnsiJson(p.item_schema);
                // An array added by AddArray with object items has no element schema: an empty one.
                out += ",\"items\":" + (items ? JsonTextAnsi(items.get()) : "{\"type\":\"object\",\"properties\":{}}");
            } else {
                out += ",\"items\":{\"type\":\"";
                out += SchemaTypeName(p.item_type);
                out += "\"";
                if (p.has_item_enum) out += ",\"enum\":" + p.item_enum_text;
                out += "}";
            }
            if (p.has_min_items) out += ",\"minItems\":" + std::to_string(p.min_items);
            if (p.has_max_items) out += ",\"maxItems\":" + std::to_string(p.max_items);
        }
        if (p.has_default) {
            out += ",\"default\":";
            switch (p.type) {
                case jspString:
                    out += "\"" + JsonEscaped(p.default_text, kJsonWriterEscapeRules) + "\"";
                    break;
                case jspInteger:
                case jspNumber:
                    out += p.default_text;
                    break;
                case jspBoolean:
                    out += "true";
                    break;
                default:
                    out += "null";
                    break;
            }
        }
        if (p.has_enum) out += ",\"enum\":" + p.enum_text;
        if (p.has_minimum) out += ",\"minimum\":" + NumberText(p.minimum);
        if (p.has_maximum) out += ",\"maximum\":" + NumberText(p.maximum);
        if (p.has_min_length) out += ",\"minLength\":" + std::to_string(p.min_length);
        if (p.has_max_length) out += ",\"maxLength\":" + std::to_string(p.max_length);
        if (p.has_pattern) out += ",\"pattern\":\"" + JsonEscaped(p.pattern, kJsonWriterEscapeRules) + "\"";
        if (!p.content_media_type.empty())
            out += ",\"contentMediaType\":\"" + JsonEscaped(p.content_media_type, kJsonWriterEscapeRules) + "\"";
        out += "}";
    }
    out += "}";
    if (any_required) {
        out += ",\"required\":[";
        bool first = true;
        for (const TJSONSchemaParam& p : params_) {
            if (!p.required) continue;
            if (!first) out += ",";
            first = false;
            out += "\"" + JsonEscaped(p.name, kJsonWriterEscapeRules) + "\"";
        }
        out += "]";
    }
    if (!additional_properties_) out += ",\"additionalProperties\":false";
    out += "}";
    return out;
}

bool TJSONSchema::ValidateSchema(const AnsiString& schema_json, AnsiString& errors) {
    errors.clear();
    std::unique_ptr<TlkJSONbase> tree = ParseAnsiJson(schema_json);
    const TlkJSONobject* schema = JsonObjectOf(tree.get());
    if (schema == nullptr) {
        Add(errors, "Schemat musi byc obiektem JSON.");
        return false;
    }
    const TlkJSONbase* type = JsonMemberOf(schema, u"type");
    if (type == nullptr)
        Add(errors, "Schemat nie zawiera pola \"type\".");
    else if (JsonScalarText(type) != "object")
        Add(errors, "Pole \"type\" schematu glownego musi miec wartosc \"object\".");
    CheckSchemaObject(schema, "", errors);
    return errors.empty();
}

bool TJSONSchema::ValidateJSONWithSchema(const AnsiString& arguments_json, const AnsiString& schema_json,
                                         AnsiString& errors) {
    errors.clear();
    std::unique_ptr<TlkJSONbase> schema_tree = ParseAnsiJson(schema_json);
    const TlkJSONobject* schema = JsonObjectOf(schema_tree.get());
    if (schema == nullptr) {
        Add(errors, "Schemat nie jest obiektem JSON.");
        return false;
    }
    std::unique_ptr<TlkJSONbase> args_tree = ParseAnsiJson(arguments_json);
    const TlkJSONobject* args = JsonObjectOf(args_tree.get());
    if (args == nullptr) {
        Add(errors, "Argumenty nie sa obiektem JSON.");
        return false;
    }
    if (JsonObjectOf(JsonMemberOf(schema, u"properties")) == nullptr) {
        Add(errors, "Schemat nie zawiera obiektu \"properties\".");
        return false;
    }
    CheckObjectValue(args, schema, "", errors);
    return errors.empty();
}

bool TJSONSchema::ValidateJSON(const AnsiString& arguments_json, AnsiString& errors) const {
    return ValidateJSONWithSchema(arguments_json, Build(), errors);
}

// ---- schema-typed readers ----

namespace {

struct ParsedArgs {
    std::unique_ptr<TlkJSONbase> tree;
    const TlkJSONobject* object = nullptr;
    explicit ParsedArgs(const AnsiString& text) : tree(ParseAnsiJson(text)), object(JsonObjectOf(tree.get())) {}
    const TlkJSONbase* FieldOf(const AnsiString& name) const {
        return object == nullptr ? nullptr : object->FieldByName(Win1250ToWide(name));
    }
};

bool IsPresent(const TlkJSONbase* v) { return v != nullptr && v->SelfType() != jsNull; }

// The definition of a property in a schema, or nullptr.
const TlkJSONbase* PropertyDefinition(const ParsedArgs& schema, const AnsiString& name) {
    return JsonMemberOf(JsonObjectOf(JsonMemberOf(schema.object, u"properties")), Win1250ToWide(name));
}

void CheckSchemaField(const AnsiString& name, const AnsiString& schema_json, std::string_view expected) {
    if (schema_json.empty()) return;
    ParsedArgs schema(schema_json);
    const TlkJSONobject* props = JsonObjectOf(JsonMemberOf(schema.object, u"properties"));
    if (props == nullptr) return;
    const TlkJSONbase* def = props->FieldByName(Win1250ToWide(name));
    if (def == nullptr)
        throw EJSONSchemaError(Fmt("JSONGetValue: pole \"%s\" nie jest zdefiniowane w schemacie.", name.c_str()));
    const TlkJSONbase* type = JsonMemberOf(JsonObjectOf(def), u"type");
    if (type == nullptr) return;
    AnsiString declared = JsonScalarText(type);
    bool fits = expected == "number" ? (declared == "number" || declared == "integer") : declared == expected;
    if (!fits)
        throw EJSONSchemaError(Fmt("JSONGetValue: pole \"%s\" ma typ \"%s\" w schemacie, oczekiwano \"%s\".",
                                   name.c_str(), declared.c_str(), std::string(expected).c_str()));
}

}  // namespace

AnsiString JSONGetValue(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                        const AnsiString& default_value) {
    ParsedArgs args(arguments_json);
    const TlkJSONbase* v = args.FieldOf(name);
    if (IsPresent(v)) return ValueText(v);
    if (!schema_json.empty()) {
        ParsedArgs schema(schema_json);
        const TlkJSONbase* dflt = JsonMemberOf(JsonObjectOf(PropertyDefinition(schema, name)), u"default");
        if (IsPresent(dflt)) return ValueText(dflt);
    }
    return default_value;
}

bool JSONHasField(const AnsiString& name, const AnsiString& arguments_json) {
    return IsPresent(ParsedArgs(arguments_json).FieldOf(name));
}

int32_t JSONGetValueInt(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                        int32_t default_value) {
    CheckSchemaField(name, schema_json, "integer");
    ParsedArgs args(arguments_json);
    const TlkJSONbase* v = args.FieldOf(name);
    if (!IsNumber(v)) return default_value;
    double n = std::trunc(NumberOf(v));
    if (n >= 2147483647.0) return 2147483647;
    if (n <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(n);
}

bool JSONGetValueBool(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                      bool default_value) {
    CheckSchemaField(name, schema_json, "boolean");
    ParsedArgs args(arguments_json);
    const TlkJSONbase* v = args.FieldOf(name);
    if (v == nullptr || v->SelfType() != jsBoolean) return default_value;
    return static_cast<const TlkJSONboolean*>(v)->Value();
}

double JSONGetValueDouble(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                          double default_value) {
    CheckSchemaField(name, schema_json, "number");
    ParsedArgs args(arguments_json);
    const TlkJSONbase* v = args.FieldOf(name);
    return IsNumber(v) ? NumberOf(v) : default_value;
}

JsonArrayItem JSONGetValueArray(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                                int index) {
    CheckSchemaField(name, schema_json, "array");
    ParsedArgs args(arguments_json);
    JsonArrayItem item;
    const TlkJSONlist* list = AsList(args.FieldOf(name));
    if (list == nullptr || index < 0 || index >= list->Count()) return item;
    const TlkJSONbase* e = list->Child(index);
    switch (e->SelfType()) {
        case jsString:
            item.kind = JsonArrayItem::Text, item.text = StringOf(e);
            break;
        case jsBoolean:
            item.kind = JsonArrayItem::Boolean, item.boolean = static_cast<const TlkJSONboolean*>(e)->Value();
            break;
        case jsNumber:
            item.kind = JsonArrayItem::Number, item.number = NumberOf(e);
            break;
        case jsNull:
            break;
        default:
            item.kind = JsonArrayItem::Text, item.text = TlkJSON::AsString(e);
            break;
    }
    return item;
}

int JSONGetValueArrayCount(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json) {
    CheckSchemaField(name, schema_json, "array");
    ParsedArgs args(arguments_json);
    const TlkJSONlist* list = AsList(args.FieldOf(name));
    return list == nullptr ? 0 : list->Count();
}

AnsiString JSONGetValueObject(const AnsiString& name, const AnsiString& arguments_json, const AnsiString& schema_json,
                              AnsiString& object_schema) {
    CheckSchemaField(name, schema_json, "object");
    ParsedArgs schema(schema_json);
    const TlkJSONbase* def = PropertyDefinition(schema, name);
    object_schema = def == nullptr ? AnsiString() : ValueText(def);
    ParsedArgs args(arguments_json);
    const TlkJSONbase* v = args.FieldOf(name);
    return IsPresent(v) ? ValueText(v) : AnsiString();
}

AnsiString JSONGetValueArrayObject(const AnsiString& name, const AnsiString& arguments_json,
                                   const AnsiString& schema_json, int index, AnsiString& item_schema) {
    CheckSchemaField(name, schema_json, "array");
    ParsedArgs schema(schema_json);
    const TlkJSONbase* items = JsonMemberOf(JsonObjectOf(PropertyDefinition(schema, name)), u"items");
    item_schema = items == nullptr ? AnsiString() : ValueText(items);
    ParsedArgs args(arguments_json);
    const TlkJSONlist* list = AsList(args.FieldOf(name));
    if (list == nullptr || index < 0 || index >= list->Count()) return {};
    const TlkJSONbase* e = list->Child(index);
    return IsPresent(e) ? ValueText(e) : AnsiString();
}

// ---- signature ----

namespace {

AnsiString TypeAlias(const AnsiString& type) {
    if (type == "integer") return "int";
    if (type == "number") return "float";
    if (type == "boolean") return "bool";
    if (type.empty()) return "any";
    return type;
}

AnsiString TypeText(const TlkJSONbase* node) {
    const TlkJSONobject* o = JsonObjectOf(node);
    const TlkJSONbase* type = JsonMemberOf(o, u"type");
    if (const TlkJSONlist* union_types = AsList(type)) {
        AnsiString out;
        for (int i = 0; i < union_types->Count(); ++i) {
            if (i > 0) out += "|";
            out += TypeAlias(JsonScalarText(union_types->Child(i)));
        }
        return out;
    }
    AnsiString type_text = JsonScalarText(type);
    if (type_text == "object") {
        AnsiString out = "{";
        if (const TlkJSONobject* props = JsonObjectOf(JsonMemberOf(o, u"properties"))) {
            const TlkJSONlist* required = AsList(JsonMemberOf(o, u"required"));
            for (int i = 0; i < props->Count(); ++i) {
                const TlkJSONobjectmethod* m = props->Member(i);
                if (i > 0) out += ", ";
                AnsiString name = WideToWin1250(m->Name());
                out += TypeText(m->ObjValue()) + " " + name;
                bool is_required = false;
                if (required != nullptr)
                    for (const TlkJSONbase* r : required->Items())
                        if (IsString(r) && static_cast<const TlkJSONstring*>(r)->Value() == m->Name())
                            is_required = true;
                if (!is_required) out += "?";
            }
        }
        return out + "}";
    }
    if (type_text == "array") {
        const TlkJSONbase* items = JsonMemberOf(o, u"items");
        if (items == nullptr) return "any[]";
        if (JsonScalarText(JsonMemberOf(JsonObjectOf(items), u"type")) == "object") return "[" + TypeText(items) + "]";
        return TypeText(items) + "[]";
    }
    AnsiString out = TypeAlias(type_text);
    const TlkJSONlist* values = AsList(JsonMemberOf(o, u"enum"));
    if (values != nullptr && values->Count() > 0) {
        out += "<";
        for (int i = 0; i < values->Count(); ++i) {
            if (i > 0) out += "|";
            const TlkJSONbase* v = values->Child(i);
            out += IsString(v) ? "\"" + StringOf(v) + "\"" : JsonScalarText(v);
        }
        out += ">";
    }
    return out;
}

}  // namespace

AnsiString SchemaSignature(const AnsiString& schema_json) {
    if (Trim(schema_json).empty()) return {};
    std::unique_ptr<TlkJSONbase> tree = ParseAnsiJson(schema_json);
    if (!tree) return {};
    if (JsonScalarText(JsonMemberOf(JsonObjectOf(tree.get()), u"type")) != "object") return {};
    AnsiString out = TypeText(tree.get());
    return out == "{}" ? AnsiString() : out;
}

}  // namespace orvix
