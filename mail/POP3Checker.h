// The scripts' POP3 reader: connects to a mailbox with its security code, lists messages by
// unique id, fetches a header or a whole message into a message record (saving its parts into
// a folder when asked) and deletes messages. Failures leave a text in ErrorMsg that starts with
// "TPOP3Checker." and the operation's name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MessageRecord.h"
#include "mail/MimeParser.h"
#include "mail/Pop3Client.h"

namespace orvix {

class TPOP3Checker : public TMessageRecordReader {
public:
    TPOP3Checker() = default;
    ~TPOP3Checker();
    TPOP3Checker(const TPOP3Checker&) = delete;
    TPOP3Checker& operator=(const TPOP3Checker&) = delete;

    void SetAuthData(std::string_view aHost, std::string_view aUser, std::string_view aPass, std::string_view aEmail,
                     int aSSL = 0);
    bool Connect();
    void Disconnect();
    int Count();
    std::string UIDL(int aMsgNum);
    std::string UIDLS();
    int UIDLSSize();
    int MailBoxSize();
    int MsgSize(int aMsgNum);
    bool CorrectMsgNum(std::string_view aUIDL, int& aMsgNum);
    bool RetrieveHeader(int aMsgNum);
    bool RetrieveMessage(int aMsgNum, std::string_view aTempDir);
    bool DeleteMessage(int aMsgNum);

    AnsiString Message_Attachment(int aIndex) const { return AttachmentFileName(Message, aIndex); }

    std::string Host;
    std::string User;
    std::string Password;  // a secret: never part of ErrorMsg
    std::string Email;
    int Security = 0;
    int Port = 0;
    AnsiString ErrorMsg;

private:
    bool Connected() const { return client_ && client_->Connected(); }
    // Loads the UIDL list when none is held.
    bool LoadUidls();
    // The shared checks and fetch of RetrieveHeader and RetrieveMessage.
    bool Fetch(const char* operation, int number, bool whole, std::string_view temp_dir);

    std::unique_ptr<TPOP3Client> client_;
    std::unique_ptr<TMimeMessage> parsed_;
    std::unique_ptr<TUidlListing> uidls_;
};

}  // namespace orvix
