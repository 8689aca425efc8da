// The read-only face of a configuration parameter set, for code that is handed no set and finds
// the calling thread's one through CurrentParametry.
#pragma once

#include <string_view>

#include "platform/rtl/Variant.h"

namespace orvix {

class IParametry {
public:
    // The parameter's value converted to its type (Boolean, Integer, Double or text); raises
    // "Nie odnaleziono parametru ..." for a name outside the definitions.
    virtual Variant GetValue(std::string_view name) = 0;
    // GetValue, with def in place of a Null or Empty value.
    virtual Variant GetValueDef(std::string_view name, const Variant& def) = 0;

protected:
    // The set lives as long as its owning data module; nobody deletes it through this face.
    ~IParametry() = default;
};

}  // namespace orvix
