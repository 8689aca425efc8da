// The value types the AI mailbox exchanges between its core, its cache and the mailbox tools:
// the mailbox exception with its failure code, accounts, listed messages with their CRM state and
// sender match, a read message body, update results, requested changes and the rows of a
// database job. Texts taken from mail are UTF-8; texts from the database or the program are
// Windows-1250.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// Every failure of the mailbox: Code classifies it ("internal", "aborted", "pop3", "pop3_connect",
// "message_not_found", "mailbox_unknown", "mailbox_duplicate", "not_allowed", "argument", "db").
class EAIMailbox : public Exception {
public:
    EAIMailbox(std::string code, std::string_view message) : Exception(std::string(message)), Code(std::move(code)) {}
    const char* ClassName() const noexcept override { return "EAIMailbox"; }
    std::string Code;
};

// Option bits of a mailbox configuration.
inline constexpr int kMbxOptionReceiveDefault = 8;
inline constexpr int kMbxOptionNeedsAssignment = 256;

struct TAIMbxAccount {
    int Id = -1;
    AnsiString Email;
    Utf8String SenderName;
    bool IsDefault = false;
    int32_t Options = 0;
    bool Checked = false;
    AnsiString Pop3Host;
    AnsiString Login;
    std::string Password;  // a secret: never logged
    int Ssl = 0;
    AnsiString ConfigError;
    bool StatsOk = false;
    int MessageCount = 0;
    int64_t TotalSize = 0;
    AnsiString StatusText;
};

class TAIMbxAccountList {
public:
    void Add(TAIMbxAccount account) { items_.push_back(std::make_unique<TAIMbxAccount>(std::move(account))); }
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    TAIMbxAccount& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TAIMbxAccount& operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    // Trimmed addresses compared without regard to letter case; nullptr when missing.
    TAIMbxAccount* Find(std::string_view email);
    const TAIMbxAccount* Find(std::string_view email) const;

private:
    std::vector<std::unique_ptr<TAIMbxAccount>> items_;
};

struct TAIMbxSenderInfo {
    int AddressId = -1;
    int ContactId = -1;
    int CustomerId = -1;
    Utf8String CustomerShortName;
    Utf8String CustomerName;
    Utf8String ContactName;
};

// Values, so copying a list copies each element.
using TAIMbxSenderList = std::vector<TAIMbxSenderInfo>;

struct TAIMbxMessage {
    AnsiString Mailbox;
    int AccountId = -1;
    AnsiString Uidl;
    int Number = 0;
    AnsiString MessageId;
    Utf8String FromName;
    AnsiString FromAddress;
    Utf8String To;
    Utf8String Cc;
    Utf8String Subject;
    TDateTime Date = 0;
    int64_t Size = 0;
    bool HasAttachments = false;
    int Status = 0;
    bool Read = false;
    int CorrespondenceId = -1;
    int AssignedId = -1;
    Utf8String AssignedName;
    int ColorId = -1;
    Utf8String Info;
    uint8_t SenderMatch = 0;  // 0 no contact owns the sender address, 1 exactly one, 2 several
    int CustomerId = -1;
    int ContactId = -1;
    int AddressId = -1;
    Utf8String CustomerShortName, CustomerName, ContactName;
    TAIMbxSenderList Candidates;
};

struct TAIMbxMessageList {
    std::vector<TAIMbxMessage> Items;
    std::vector<AnsiString> Errors;  // "address=message"
    bool Incomplete = false;
    void Clear() {
        Items.clear();
        Errors.clear();
        Incomplete = false;
    }
};

struct TAIMbxAttachment {
    AnsiString PartId;
    Utf8String FileName;
    AnsiString MimeType;
    int64_t Size = 0;
    AnsiString ContentId;
};

struct TAIMbxBody {
    std::vector<TAIMbxAttachment> Attachments;
    AnsiString Mailbox;
    AnsiString Uidl;
    Utf8String Headers;
    Utf8String Text;
    Utf8String Html;
    bool Truncated = false;
    Utf8String FromName;
    AnsiString FromAddress;
    AnsiString ReplyTo;
    AnsiString To;
    AnsiString Cc;
    Utf8String Subject;
    TDateTime Date = 0;
    AnsiString MessageId;
    uint8_t SenderMatch = 0;
    int CustomerId = -1;
    int ContactId = -1;
    int AddressId = -1;
    TAIMbxSenderList Candidates;
    int AssignedId = -1;
    bool MayAct = true;
    AnsiString Reason;
    void Clear() { *this = TAIMbxBody(); }
};

struct TAIMbxUpdateResult {
    bool Done = false;
    bool NeedsConfirmation = false;
    AnsiString Message;
};

struct TAIMbxChange {
    bool MarkRead = false;
    bool ChangeAssignment = false;
    int NewAssignee = -1;
    bool ChangeColor = false;
    int ColorId = -1;
    bool ChangeNote = false;
    Utf8String Note;
    bool Confirmed = false;
};

// The rows of a database job: upper-case field names and the rows' values in field order.
class TAIMbxRows {
public:
    std::vector<AnsiString> Fields;
    std::vector<std::vector<Variant>> Rows;

    int Count() const { return static_cast<int>(Rows.size()); }
    void Clear() {
        Fields.clear();
        Rows.clear();
    }
    // Raises Exception "AIMbxDb: brak pola ..." for a field the query did not select.
    int FieldIndex(std::string_view name) const;
    // Raises Exception "AIMbxDb: wiersz ..." for a row outside the result.
    const Variant& Value(int row, std::string_view field) const;
    AnsiString Str(int row, std::string_view field, std::string_view def = {}) const;
    int Int(int row, std::string_view field, int def) const;
};

// "yyyy-mm-dd hh:nn", or empty for a date of 0 (unknown), as listings and descriptions show dates.
std::string AIMbxFormatDate(TDateTime date);

}  // namespace orvix
