// The scripts' reader of a stored message file (".eml"): parses it, converts it into a message
// record (optionally saving its parts into a folder) and offers the record's fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mail/MessageRecord.h"
#include "mail/MimeParser.h"

namespace orvix {

class TMessageParser : public TMessageRecordReader {
public:
    bool LoadMessage(std::string_view aFileName, std::string_view aTempDir, bool aWstawDopiski = false,
                     bool aZamienCID = false);

    AnsiString Message_AttachmentFile(int aIndex) const { return AttachmentFileName(Message, aIndex); }
    std::string Message_AttachmentCID(int aIndex) const;
    int Message_Priority() const { return Message.Priority == "Wysoki" ? 1 : 0; }
    bool Message_Receipt() const { return Message.ReadReceipt; }

    AnsiString ErrorMsg;

private:
    std::unique_ptr<TMimeMessage> parsed_;
};

}  // namespace orvix
