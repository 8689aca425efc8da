// A received message as the scripts read it: decoded header texts, one plain-text and one HTML
// body, the addressees and the attachments, whose files ConvertMessage can write into a folder
// (and only there). The POP3 checker and the message-file parser of the scripts fill it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/MimeParser.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

struct TAdresat {
    AnsiString Name;
    AnsiString Address;
};

struct TZalacznik {
    AnsiString FileName;    // the name in the target folder, unique within the message
    AnsiString Name;        // the name before it was made unique
    std::string ContentId;  // at most 250 characters
    int PartIndex = 0;      // position of the part in the message, from 0
};

struct TMessageRecord {
    Utf8String TextBody;
    std::string HtmlBody;  // in the charset of the HTML
    std::vector<TZalacznik> Attachments;
    AnsiString FromName;
    AnsiString FromAddress;
    AnsiString ToText;
    AnsiString CcText;
    AnsiString BccText;
    AnsiString ReplyTo;
    AnsiString Organization;
    Utf8String Subject;
    TDateTime Date = 0;
    bool ReadReceipt = false;
    AnsiString Priority;  // "Wysoki", "Normalny", "Niski" or "Nieznany"
    std::string MsgId;
    std::vector<TAdresat> ToList;
    std::vector<TAdresat> CcList;
    std::vector<TAdresat> BccList;
};

void ClearMessageRecord(TMessageRecord& record);

// Fills the record from a parsed message. `folder` prefixes the file names as it stands (it
// ends with a path delimiter); files are written and deleted only inside it, and nothing is
// written when it is empty or not an existing folder. Raises orvix::Exception when a file
// cannot be written; the record then holds what was converted so far.
void ConvertMessage(const TMimeMessage& message, bool save_parts, bool insert_notes, bool replace_cid_links,
                    std::string_view folder, TMessageRecord& record);

// The usual extension (with its dot) of a content type, empty when unknown.
std::string DefaultExtForType(std::string_view content_type);
std::string MergeHtmlBodies(std::string_view html, std::string_view other);
void InsertAfterBodyTag(std::string& html, std::string_view snippet);
bool HasSeveralAddresses(std::string_view text);

// What the script readers offer of a record. Addressee types: 0 To, 1 Cc, 2 Bcc; other types and
// indexes outside a list give 0 or an empty text.
int RecipientsCount(const TMessageRecord& record, int type);
AnsiString RecipientName(const TMessageRecord& record, int type, int index);
AnsiString RecipientAddress(const TMessageRecord& record, int type, int index);
AnsiString AttachmentFileName(const TMessageRecord& record, int index);

// The record and the getters both script readers offer under the same names.
class TMessageRecordReader {
public:
    TMessageRecordReader() { ClearMessageRecord(Message); }

    AnsiString Message_FromName() const { return Message.FromName; }
    AnsiString Message_FromAddress() const { return Message.FromAddress; }
    Utf8String Message_Subject() const { return Message.Subject; }
    std::string Message_MsgId() const { return Message.MsgId; }
    Utf8String Message_TextBody() const { return Message.TextBody; }
    std::string Message_HTMLBody() const { return Message.HtmlBody; }
    TDateTime Message_Date() const { return Message.Date; }
    int Message_AttachmentCount() const { return static_cast<int>(Message.Attachments.size()); }
    int Message_RecipientsCount(int aType) const { return RecipientsCount(Message, aType); }
    AnsiString Message_RecipientName(int aType, int aIndex) const { return RecipientName(Message, aType, aIndex); }
    AnsiString Message_RecipientAddress(int aType, int aIndex) const {
        return RecipientAddress(Message, aType, aIndex);
    }

    TMessageRecord Message;
};

}  // namespace orvix
