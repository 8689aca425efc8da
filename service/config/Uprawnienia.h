// Access rights of the CRM. Fixed rights are short codes listed in the rights texts
// (PRAWADOSTEPU) of an operator and of the permission group; the operator context tests them.
// User-defined rights are database rows, decided by SP_OPERATORMAUPRAWUZYTKOWNIKA.
#pragma once

#include <span>
#include <string_view>

namespace orvix {

// One fixed right: its code and (where the catalogue gives one) its Polish description.
struct TUpr {
    std::string_view code;
    std::string_view description;  // Windows-1250
};

// The fixed-rights test on a rights text: the code (given a trailing "," when it has none, unless
// it is empty or "*") at the start or after a ","; any "*" in the text grants every code.
bool RightsTextGrants(std::string_view rights_text, std::string_view code);

// The catalogue of fixed rights in table order (22 groups, each code = group prefix + number).
std::span<const TUpr> C_UPRAWNIENIA();

// Whether the operator holds the user-defined right; a right id below 0 requires nothing.
// Uses the calling thread's registered connection; any failure answers false.
bool OperatorMaUprawnienie(int operator_id, int right_id);

}  // namespace orvix
