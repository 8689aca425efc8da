// Linear bar codes of the report's bar code objects: Code 128 (automatic, A, B, C), Code 39,
// EAN-13, EAN-8, UPC-A and Interleaved 2 of 5, each as the widths of its bars and spaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Template.h"

namespace orvix::report {

struct EncodedBarcode {
    // Widths in modules, a bar first, then a space, a bar and so on.
    std::vector<float> elements;
    std::string text;  // the human-readable line under the bars (check digits included)
};

// Encodes `data` (Windows-1250). `checksum` adds the optional check character of Code 39 and
// Interleaved 2 of 5; the EAN and UPC codes always carry theirs (computed when the data leaves it
// out, checked when it is given). wide_ratio is the width of a wide element of Code 39 and
// Interleaved 2 of 5 in narrow ones. False with *error set for data the code cannot carry.
bool EncodeBarcode(BarcodeType type, std::string_view data, bool checksum, double wide_ratio, EncodedBarcode& out,
                   std::string& error);

}  // namespace orvix::report
