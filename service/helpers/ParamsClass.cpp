#include "service/helpers/ParamsClass.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

int TParamsClass::IndexOf(std::string_view name) const {
    AnsiString wanted = AnsiUpperCase(name);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (AnsiUpperCase(names_[i]) == wanted) return static_cast<int>(i);
    return -1;
}

const AnsiString& TParamsClass::Name(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return names_[static_cast<std::size_t>(index)];
}

Variant TParamsClass::ParamValue(std::string_view name) const {
    int at = IndexOf(name);
    return at < 0 ? Variant::Null() : values_[at];
}

void TParamsClass::SetParamValue(std::string_view name, const Variant& value) {
    int at = IndexOf(name);
    if (at >= 0) {
        values_[at] = value;
        return;
    }
    names_.emplace_back(name);
    values_.push_back(value);
}

void TParamsClass::Clear() {
    names_.clear();
    values_.clear();
    SilentMode = false;
    skip_privileges_ = false;
}

void TParamsClass::Clone(const TParamsClass* source) {
    if (!source || source == this) return;
    Clear();
    names_ = source->names_;
    values_ = source->values_;
    SilentMode = source->SilentMode;
    skip_privileges_ = source->skip_privileges_;
}

AnsiString TParamsClass::MessageOrDefault(std::string_view default_text) const {
    return Trim(ErrorMsg).empty() ? AnsiString(default_text) : ErrorMsg;
}

std::unique_ptr<TParamsClass> NewParamsClass() {
    auto params = std::make_unique<TParamsClass>();
    params->SilentMode = true;
    return params;
}

AnsiString MessageOrDefault(const TParamsClass* params, std::string_view default_text) {
    return params ? params->MessageOrDefault(default_text) : AnsiString(default_text);
}

}  // namespace orvix
