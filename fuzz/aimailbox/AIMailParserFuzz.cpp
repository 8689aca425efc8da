// Feeds arbitrary bytes to the AI mailbox's message parser, whole and header-only, and reads
// everything the mailbox operations read of a message: nothing may crash, and a file name made
// safe never names a folder.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "ai/mailbox/AICommonMail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    for (bool headers_only : {false, true}) {
        TAIMailMessage message;
        message.Parse(raw, headers_only);
        (void)message.Text();
        (void)message.HasAttachments();
        (void)AIMailAddressesText(message.From);
        std::set<std::string> used;
        for (const TAIMailPart* part : message.Attachments()) {
            const std::u16string name = AIMailSafeFileName(part->DisplayFileName(), &used);
            if (name.empty() || name.find(u'/') != std::u16string::npos || name.find(u'\\') != std::u16string::npos)
                std::abort();
            if (message.FindPart(part->PartId) == nullptr) std::abort();
        }
    }
    return 0;
}
