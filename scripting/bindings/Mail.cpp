// TPOP3Checker and TMessageParser: scripts read POP3 mailboxes and saved message files.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterMailFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("TPOP3Checker", "TObject");
        RegisterPending(cls,
                        {"procedure SetAuthData(const aHost, aUser, aPass, aEmail : String; aSSL : Integer = 0)",
                         "function Connect() : Boolean",
                         "procedure Disconnect()",
                         "function UIDL(aMsgNum : Integer) : String",
                         "function Count() : Integer",
                         "function MsgSize(aMsgNum : Integer) : Integer",
                         "function MailBoxSize() : Integer",
                         "function UIDLSSize() : Integer",
                         "function RetrieveHeader(aMsgNum : Integer) : Boolean",
                         "function Message_FromName : String",
                         "function Message_FromAddress : String",
                         "function Message_Subject : String",
                         "function Message_Date : TDateTime",
                         "function Message_MsgId : String",
                         "function RetrieveMessage(aMsgNum : Integer; const aTempDir : String) : Boolean",
                         "function Message_TextBody : String",
                         "function Message_HTMLBody : String",
                         "function Message_AttachmentCount : Integer",
                         "function Message_Attachment(aIndex : Integer) : String",
                         "function UIDLS() : String",
                         "function CorrectMsgNum(const aUIDL : String; var aMsgNum : Integer) : Boolean",
                         "function DeleteMessage(aMsgNum : Integer) : Boolean",
                         "function Message_RecipientsCount(aType : Integer) : Integer",
                         "function Message_RecipientName(aType : Integer; aIndex : Integer) : String",
                         "function Message_RecipientAddress(aType : Integer; aIndex : Integer) : String"},
                        {{"ErrorMsg", "String", true}});
    }
    {
        auto cls = e.AddClass("TMessageParser", "TObject");
        RegisterPending(
            cls,
            {"function LoadMessage(const aFileName : String; const aTempDir : String; aWstawDopiski : Boolean = False; "
             "aZamienCID : Boolean = False) : Boolean",
             "function Message_FromName : String", "function Message_FromAddress : String",
             "function Message_Subject : String", "function Message_Date : TDateTime",
             "function Message_MsgId : String", "function Message_TextBody : String",
             "function Message_HTMLBody : String", "function Message_AttachmentCount : Integer",
             "function Message_AttachmentFile(aIndex : Integer) : String",
             "function Message_AttachmentCID(aIndex : Integer) : String", "function Message_Priority : Integer",
             "function Message_Receipt : Boolean", "function Message_RecipientsCount(aType : Integer) : Integer",
             "function Message_RecipientName(aType : Integer; aIndex : Integer) : String",
             "function Message_RecipientAddress(aType : Integer; aIndex : Integer) : String"},
            {{"ErrorMsg", "String", true}});
    }
}

}  // namespace orvix::scripting
