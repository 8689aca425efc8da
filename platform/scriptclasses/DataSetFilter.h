// The filter expressions of Delphi's TDataSet.Filter, for the scripts' datasets (Filter, Filtered,
// FindFirst ... FindLast): fields (by name or [name]) compared with constants or other fields (=,
// <>, <, >, <=, >=), LIKE with % and _, IN (...), IS [NOT] NULL, AND, OR, NOT, parentheses,
// + - * /, TRUE and FALSE, and the functions UPPER, LOWER, TRIM, TRIMLEFT, TRIMRIGHT, SUBSTRING,
// YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, DATE, TIME and GETDATE. A text constant compared with =
// or <> that ends in * matches the beginning of a text, unless partial comparison is off.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"

namespace orvix::scriptclasses {

class FilterExpression {
public:
    struct Options {
        bool case_insensitive = false;    // foCaseInsensitive
        bool no_partial_compare = false;  // foNoPartialCompare
    };
    // The field's index in a row, -1 for a name that is no field.
    using FieldIndex = std::function<int(std::string_view name)>;

    // Parses the text; a text that is no expression raises EDatabaseError with the DB unit's
    // message, a name that is no field "Field 'X' not found".
    FilterExpression(std::string_view text, const FieldIndex& field_index);
    ~FilterExpression();
    FilterExpression(const FilterExpression&) = delete;
    FilterExpression& operator=(const FilterExpression&) = delete;

    // Whether the row passes; a comparison with NULL passes only as IS NULL does.
    bool Accepts(const std::vector<Variant>& row, Options options) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

}  // namespace orvix::scriptclasses
