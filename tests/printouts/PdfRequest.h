// The PDF export request (mode 2) the report tests make of a WYDRUKI row.
#pragma once

#include <string>

#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"

namespace orvix::testing {

inline printouts::PrintRequest PdfRequest(int id, const std::string& file) {
    using orvix::operator""_w;
    printouts::PrintRequest rq;
    rq.id_wydruku = id;
    rq.mode = 2;
    rq.file_name = file;
    rq.subject = std::string("Temat żółć"_w);
    return rq;
}

}  // namespace orvix::testing
