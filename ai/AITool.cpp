#include "ai/AITool.h"

#include "ai/AIShared.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

// ---- arguments ----

AnsiString TAIToolArgs::GetValue(const AnsiString& name, const AnsiString& default_value) const {
    return JSONGetValue(name, arguments_json_, schema_json_, default_value);
}

int32_t TAIToolArgs::GetValueInt(const AnsiString& name, int32_t default_value) const {
    return JSONGetValueInt(name, arguments_json_, schema_json_, default_value);
}

bool TAIToolArgs::GetValueBool(const AnsiString& name, bool default_value) const {
    return JSONGetValueBool(name, arguments_json_, schema_json_, default_value);
}

bool TAIToolArgs::HasField(const AnsiString& name) const { return JSONHasField(name, arguments_json_); }

int TAIToolArgs::GetArrayCount(const AnsiString& name) const {
    return JSONGetValueArrayCount(name, arguments_json_, schema_json_);
}

void TAIToolArgs::CheckIndex(const char* who, const AnsiString& name, int index) const {
    int count = GetArrayCount(name);
    if (index < 0 || index >= count)
        throw Exception(AnsiString(who) + ": indeks " + std::to_string(index) + " poza zakresem dla \"" + name +
                        "\" (liczba elementow: " + std::to_string(count) + ").");
}

AnsiString TAIToolArgs::GetArrayStringItem(const AnsiString& name, int index) const {
    CheckIndex("TAIToolArgs.GetArrayStringItem", name, index);
    JsonArrayItem item = JSONGetValueArray(name, arguments_json_, schema_json_, index);
    switch (item.kind) {
        case JsonArrayItem::Text:
            return item.text;
        case JsonArrayItem::Boolean:
            return item.boolean ? "True" : "False";
        case JsonArrayItem::Number: {
            AnsiString text;
            AppendFloatGeneral(text, item.number, FormatSettings().DecimalSeparator);
            return text;
        }
        case JsonArrayItem::Null:
            break;
    }
    return {};
}

TAIToolArgs* TAIToolArgs::GetArrayItem(const AnsiString& name, int index) {
    CheckIndex("TAIToolArgs.GetArrayItem", name, index);
    AnsiString item_schema;
    AnsiString item = JSONGetValueArrayObject(name, arguments_json_, schema_json_, index, item_schema);
    children_.push_back(std::make_unique<TAIToolArgs>(item, item_schema));
    return children_.back().get();
}

// ---- result ----

void TAIToolResult::SetParam(std::string_view name, std::string_view text) {
    result_->AddString(Win1250ToWide(name), Win1250ToWide(text));
}

void TAIToolResult::SetParam(std::string_view name, int32_t value) { result_->AddInt(Win1250ToWide(name), value); }

void TAIToolResult::SetParam(std::string_view name, bool value) { result_->AddBool(Win1250ToWide(name), value); }

TlkJSONobject* TAIToolResult::AddObjectField(std::string_view name) {
    auto object = TlkJSONobject::NewObject(true);
    TlkJSONobject* borrowed = object.get();
    result_->AddObject(Win1250ToWide(name), std::move(object));
    return borrowed;
}

TlkJSONlist* TAIToolResult::AddArrayField(std::string_view name) {
    auto list = TlkJSONlist::NewList();
    TlkJSONlist* borrowed = list.get();
    result_->AddObject(Win1250ToWide(name), std::move(list));
    return borrowed;
}

void TAIToolResult::ReplaceResult(std::unique_ptr<TlkJSONobject> result) {
    if (!result) throw Exception("TAIToolResult.ReplaceResult: brak obiektu wyniku.");
    result_ = std::move(result);
}

AnsiString TAIToolResult::ResultText() const {
    if (!image_data_.empty()) return image_result_text_;
    return "{\"result\":" + Utf8ToWin1250(TlkJSON::AsString(result_.get())) + "}";
}

// ---- tool ----

void TAITool::Init(const AnsiString& code, const AnsiString& name, const AnsiString& description, int32_t risk_level,
                   TAIToolArgsClass args_class, TAIToolResultClass result_class, bool requires_ui,
                   bool requires_operator_context, bool requires_work_dir) {
    code_ = code;
    name_ = name;
    description_ = description;
    if (Trim(code).empty()) throw Exception("TAITool.Init: pusty kod narzedzia.");
    risk_level_ = risk_level;
    args_class_ = args_class != nullptr ? args_class : ArgsClassOf<TAIToolArgs>();
    result_class_ = result_class != nullptr ? result_class : ResultClassOf<TAIToolResult>();
    requires_ui_ = requires_ui;
    requires_operator_context_ = requires_operator_context;
    requires_work_dir_ = requires_work_dir;

    TJSONSchema args_schema;
    DefineArgs(args_schema);
    args_schema_ = args_schema.Build();

    TJSONSchema result_schema;
    result_schema.SetAdditionalProperties(false);
    DefineResult(result_schema);
    result_schema_ = result_schema.Count() > 0 ? result_schema.Build() : AnsiString();
    if (!result_schema_.empty()) description_ += "\r\nWynik: " + SchemaSignature(result_schema_);
}

void TAITool::SetCallContext(int32_t id_operatora, int32_t id_ai_konf, bool expose_paths, bool has_ui,
                             const AnsiString& work_dir) {
    id_operatora_ = id_operatora;
    id_ai_konf_ = id_ai_konf;
    expose_paths_ = expose_paths;
    has_ui_ = has_ui;
    work_dir_ = work_dir;
}

bool TAITool::TryBeginCall() {
    if (busy_.exchange(1) != 0) return false;
    busy_since_ms_.store(ai::TickMs());
    return true;
}

int TAITool::BusySeconds() const {
    if (busy_.load() == 0) return 0;
    return static_cast<int>((ai::TickMs() - busy_since_ms_.load()) / 1000);
}

void TAITool::EndCall() {
    struct Release {
        std::atomic<int32_t>& busy;
        ~Release() { busy.exchange(0); }
    } release{busy_};
    AfterExecute();
}

void TAITool::RunTool(const AnsiString& arguments_json, AnsiString& result_text, AnsiString& image, bool& is_error) {
    result_text.clear();
    image.clear();
    is_error = false;
    try {
        BeforeArguments();
        if (!Trim(args_schema_).empty()) {
            AnsiString errors;
            if (!TJSONSchema::ValidateJSONWithSchema(arguments_json, args_schema_, errors)) {
                result_text = errors;
                is_error = true;
                return;
            }
        }
        std::unique_ptr<TAIToolArgs> args = args_class_(arguments_json, args_schema_);
        std::unique_ptr<TAIToolResult> result = result_class_();
        AnsiString error;
        if (Execute(*args, *result, error)) {
            result_text = result->ResultText();
            image = result->ImageData();
        } else {
            result_text = error;
            is_error = true;
        }
    } catch (const Exception& e) {
        result_text = e.Message();
        is_error = true;
        image.clear();
    } catch (const std::exception& e) {
        result_text = e.what();
        is_error = true;
        image.clear();
    }
}

}  // namespace orvix
