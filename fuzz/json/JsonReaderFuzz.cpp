// Feeds arbitrary bytes to the JSON reader in every code page path; whatever reads must write
// back to text that reads again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/uLkJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int code_page : {65001, 1250, 28592}) {
        AnsiString error;
        auto value = TlkJSON::ParseJson(text, code_page, error);
        if (!value) {
            if (error.empty()) std::abort();  // a failure always says why
            continue;
        }
        Utf8String compact = TlkJSON::AsString(value.get());
        auto again = TlkJSON::ParseJsonUtf8(compact);
        if (!again || TlkJSON::AsString(again.get()) != compact) std::abort();
        TlkJSON::AsFormattedString(value.get());
    }
    return 0;
}
