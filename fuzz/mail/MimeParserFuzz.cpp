// Feeds arbitrary bytes to the MIME reader, whole and header-only, and converts what it reads
// into a message record without a folder: a failure must say why, and nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/MessageRecord.h"
#include "mail/MimeParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    for (bool headers_only : {false, true}) {
        TMimeMessage message;
        std::string error;
        if (!ParseMimeMessage(raw, headers_only, message, error)) {
            if (error.empty()) std::abort();
            continue;
        }
        TMessageRecord record;
        ConvertMessage(message, true, true, true, "", record);
        for (const TZalacznik& attachment : record.Attachments)
            if (attachment.FileName.find('/') != std::string::npos || attachment.FileName == ".." ||
                attachment.ContentId.size() > 250)
                std::abort();
    }
    return 0;
}
