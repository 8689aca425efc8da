// TdmResponder: the task module of type 1 ("Autoresponder"). Each run visits every mailbox set
// up for auto-reply, reads the headers of the messages on its POP3 server that the service has
// not handled yet, answers each new sender with the mailbox's reply template (within a daily
// limit per sender), passes new messages on to the mailbox's forward list, and records every
// handled message (POCZTAHEAD and the scheduler's message-id cache) so that it is handled once.
// Messages are never deleted from the server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PocztaKonf.h"
#include "service/module/BaseUnit.h"

namespace orvix {

struct TMimeMessage;
class TPOP3Client;

// Handled-message flags (POCZTAHEAD.STATUS and the message-id cache).
inline constexpr int32_t kResponderReplied = 2;
inline constexpr int32_t kResponderForwarded = 16;
inline constexpr int32_t kResponderForwardSkipped = 128;
// Mailbox OPCJE bit 6: the server's order of messages is kept.
inline constexpr int kOpcjeServerOrderBit = 6;

// What one message's header tells the auto-responder.
struct TMailInfo {
    int charset_kind = 0;
    int code_page = -1;
    AnsiString from_name;  // one line, no control characters
    AnsiString from_address;
    AnsiString sender_name;  // the Sender header
    AnsiString sender_address;
    Utf8String subject;  // one line, no control characters
    AnsiString uidl;
    AnsiString message_id;  // without the angle brackets
    TDateTime date = 0;
};

// The facts of a parsed header; `now` stands in for a message without any date.
TMailInfo GatherMailInfo(const TMimeMessage& header, TDateTime now);

// The template with $FROMNAME, $FROMADDRESS, $SUBJECT and $DATE (yyyy-mm-dd) filled in.
WideString FillReplyTemplate(const WideString& template_text, const TMailInfo& facts);

class TdmResponder : public TdmBase {
public:
    explicit TdmResponder(const TModuleArgs& args);
    ~TdmResponder() override;

    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return {}; }
    int DoWork() override;

    // Result codes of one message.
    enum : int {
        kNotAnswered = 0,  // the reply failed
        kAnswered = 1,
        kNoReply = 2,  // not an address, a filtered sender or a failure notice
        kOverLimit = 3,
        kOwnAddress = 4,
        kTooOld = 5,
    };

    struct TCounters {
        int odp = 0, wyj = 0, ilo = 0, ald = 0;
    };

    bool LoadAccounts(TPocztaKonf& boxes);
    bool ProcessMailbox(const TPocztaKonfRecord& box, TCounters& counters);
    int HandleFetchedMessage(const TPocztaKonfRecord& box, const TMimeMessage& header, const AnsiString& uidl,
                             int number);
    // The known UIDLs of `uidls` with their statuses (as the items' objects).
    void FilterKnownUIDLs(const TStringList& uidls, TStringList& known, const AnsiString& mailbox_address);
    // The same over `count` ids that `uidls` gives by index.
    void FilterKnownUIDLs(int count, const std::function<AnsiString(int)>& uidls, TStringList& known,
                          const AnsiString& mailbox_address);
    bool IsFilteredSender(const AnsiString& address);
    int ReplyCount(const AnsiString& mailbox_address, const AnsiString& sender, TDateTime date);

private:
    int ConnectPOP3(const TPocztaKonfRecord& box);
    void DisconnectPOP3();
    int32_t JestUIDL(const AnsiString& mailbox_address, const AnsiString& uidl);
    void InsertPocztaHead(const TPocztaKonfRecord& box, const TMailInfo& facts, int32_t flags);
    bool SendAutoReply(const TPocztaKonfRecord& box, const TMailInfo& facts);
    void LoadReplyCounts(const AnsiString& mailbox_address, TDateTime date);
    void AddReplyCount(const AnsiString& mailbox_address, const AnsiString& sender, TDateTime date);
    bool UidlAndEmail();
    bool Stopping() const;
    void Error(const AnsiString& text);

    std::unique_ptr<TPOP3Client> pop3_;
    // Replies per day and mailbox ("yyyymmdd_address"), then per exact sender address.
    std::map<std::string, std::map<std::string, int>> reply_counts_;
};

// Registers TdmResponder with the task-module factory.
void RegisterDataModuleResponder();

}  // namespace orvix
