// A named list of variant values that the AI tools and the scripts pass as query or form
// parameters, with the flags a receiver reads and the error text it may leave behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"

namespace orvix {

class TParamsClass {
public:
    TParamsClass() = default;

    // Null when no name matches; names compare fully upper-cased (Polish letters too).
    Variant ParamValue(std::string_view name) const;
    void SetParamValue(std::string_view name, const Variant& value);

    void Clear();
    // Nothing when there is no source; otherwise this becomes a copy of it.
    void Clone(const TParamsClass* source);
    // ErrorMsg unless it is blank, else the default.
    AnsiString MessageOrDefault(std::string_view default_text) const;

    int Count() const { return static_cast<int>(names_.size()); }
    // Raises EStringListError "List index out of bounds (n)" for an index outside the list.
    const AnsiString& Name(int index) const;

    // Receivers check the operator's rights unless told to skip them: the list keeps the skip
    // flag, which scripts see negated as CheckPriviliges (True in a new list).
    bool GetFlag() const { return !skip_privileges_; }
    void SetFlag(bool check_privileges) { skip_privileges_ = !check_privileges; }

    bool SilentMode = false;
    AnsiString ErrorMsg;

private:
    bool skip_privileges_ = false;
    int IndexOf(std::string_view name) const;

    std::vector<AnsiString> names_;
    std::vector<Variant> values_;
};

// A list for a caller that shows no dialogs (SilentMode set).
std::unique_ptr<TParamsClass> NewParamsClass();

// Also answers for a missing list.
AnsiString MessageOrDefault(const TParamsClass* params, std::string_view default_text);

}  // namespace orvix
