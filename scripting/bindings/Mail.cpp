// TPOP3Checker and TMessageParser: scripts read POP3 mailboxes and saved message files
// (mail/POP3Checker.h, mail/MessageParser.h). Texts the mail layer keeps in UTF-8 reach scripts
// in Windows-1250; the HTML body stays in its own charset.

#include <memory>

#include "mail/MessageParser.h"
#include "mail/POP3Checker.h"
#include "platform/rtl/Win1250.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

// The Message_ getters both readers share, over the reader's record.
template <class Reader>
void RecordGetters(script::ClassBuilder& cls, bool before_retrieve) {
    auto getter = [&cls](const char* declaration, auto get) {
        cls.Method(declaration, [get](Call& c) { c.result = get(Self<Reader>(c)); });
    };
    getter("function Message_FromName : String", [](Reader& r) { return TextResult(r.Message_FromName()); });
    getter("function Message_FromAddress : String", [](Reader& r) { return TextResult(r.Message_FromAddress()); });
    getter("function Message_Subject : String",
           [](Reader& r) { return TextResult(Utf8ToWin1250(r.Message_Subject())); });
    getter("function Message_Date : TDateTime", [](Reader& r) { return DateResult(r.Message_Date()); });
    getter("function Message_MsgId : String", [](Reader& r) { return TextResult(r.Message_MsgId()); });
    if (before_retrieve) return;
    getter("function Message_TextBody : String",
           [](Reader& r) { return TextResult(Utf8ToWin1250(r.Message_TextBody())); });
    getter("function Message_HTMLBody : String", [](Reader& r) { return TextResult(r.Message_HTMLBody()); });
    getter("function Message_AttachmentCount : Integer",
           [](Reader& r) { return IntegerResult(r.Message_AttachmentCount()); });
}

template <class Reader>
void RecipientGetters(script::ClassBuilder& cls) {
    cls.Method("function Message_RecipientsCount(aType : Integer) : Integer", [](Call& c) {
        const int32_t type = IntegerArg(c.args[0]);
        c.result = IntegerResult(Self<Reader>(c).Message_RecipientsCount(type));
    });
    cls.Method("function Message_RecipientName(aType : Integer; aIndex : Integer) : String", [](Call& c) {
        const int32_t type = IntegerArg(c.args[0]), index = IntegerArg(c.args[1]);
        c.result = TextResult(Self<Reader>(c).Message_RecipientName(type, index));
    });
    cls.Method("function Message_RecipientAddress(aType : Integer; aIndex : Integer) : String", [](Call& c) {
        const int32_t type = IntegerArg(c.args[0]), index = IntegerArg(c.args[1]);
        c.result = TextResult(Self<Reader>(c).Message_RecipientAddress(type, index));
    });
}

template <class Reader>
void ErrorMsgProperty(script::ClassBuilder& cls) {
    cls.Property(
        "ErrorMsg", "String",
        [](Engine& e, const Value& self, const ClassInfo& k, const std::string&) {
            return TextResult(SelfOf<Reader>(e, self, k, "ErrorMsg").ErrorMsg);
        },
        [](Engine& e, const Value& self, const ClassInfo& k, const std::string&, const Variant& v) {
            AnsiString text = StrictText(v);
            SelfOf<Reader>(e, self, k, "ErrorMsg").ErrorMsg = std::move(text);
        });
}

// A member of one integer argument (a message number) and its result.
template <class Result>
script::CallHandler ByNumber(Result (TPOP3Checker::*member)(int)) {
    return [member](Call& c) {
        const int32_t number = IntegerArg(c.args[0]);
        c.result = Variant((Self<TPOP3Checker>(c).*member)(number));
    };
}

void RegisterPop3Checker(Engine& e) {
    auto cls = e.AddClass("TPOP3Checker", "TObject");
    cls.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<TPOP3Checker>()); });
    ErrorMsgProperty<TPOP3Checker>(cls);
    cls.Method("procedure SetAuthData(const aHost, aUser, aPass, aEmail : String; aSSL : Integer = 0)", [](Call& c) {
        const AnsiString host = StrictText(c.args[0]), user = StrictText(c.args[1]), pass = StrictText(c.args[2]),
                         email = StrictText(c.args[3]);
        const int32_t ssl = IntegerArg(c.args[4]);
        Self<TPOP3Checker>(c).SetAuthData(host, user, pass, email, ssl);
    });
    cls.Method("function Connect() : Boolean", [](Call& c) { c.result = Self<TPOP3Checker>(c).Connect(); });
    cls.Method("procedure Disconnect()", [](Call& c) { Self<TPOP3Checker>(c).Disconnect(); });
    cls.Method("function UIDL(aMsgNum : Integer) : String", [](Call& c) {
        const int32_t number = IntegerArg(c.args[0]);
        c.result = TextResult(Self<TPOP3Checker>(c).UIDL(number));
    });
    cls.Method("function Count() : Integer", [](Call& c) { c.result = IntegerResult(Self<TPOP3Checker>(c).Count()); });
    cls.Method("function MsgSize(aMsgNum : Integer) : Integer", ByNumber(&TPOP3Checker::MsgSize));
    cls.Method("function MailBoxSize() : Integer",
               [](Call& c) { c.result = IntegerResult(Self<TPOP3Checker>(c).MailBoxSize()); });
    cls.Method("function UIDLSSize() : Integer",
               [](Call& c) { c.result = IntegerResult(Self<TPOP3Checker>(c).UIDLSSize()); });
    cls.Method("function RetrieveHeader(aMsgNum : Integer) : Boolean", ByNumber(&TPOP3Checker::RetrieveHeader));
    RecordGetters<TPOP3Checker>(cls, true);
    cls.Method("function RetrieveMessage(aMsgNum : Integer; const aTempDir : String) : Boolean", [](Call& c) {
        const int32_t number = IntegerArg(c.args[0]);
        const AnsiString folder = StrictText(c.args[1]);
        c.result = Self<TPOP3Checker>(c).RetrieveMessage(number, folder);
    });
    cls.Method("function Message_TextBody : String",
               [](Call& c) { c.result = TextResult(Utf8ToWin1250(Self<TPOP3Checker>(c).Message_TextBody())); });
    cls.Method("function Message_HTMLBody : String",
               [](Call& c) { c.result = TextResult(Self<TPOP3Checker>(c).Message_HTMLBody()); });
    cls.Method("function Message_AttachmentCount : Integer",
               [](Call& c) { c.result = IntegerResult(Self<TPOP3Checker>(c).Message_AttachmentCount()); });
    cls.Method("function Message_Attachment(aIndex : Integer) : String", [](Call& c) {
        const int32_t index = IntegerArg(c.args[0]);
        c.result = TextResult(Self<TPOP3Checker>(c).Message_Attachment(index));
    });
    cls.Method("function UIDLS() : String", [](Call& c) { c.result = TextResult(Self<TPOP3Checker>(c).UIDLS()); });
    cls.Method("function CorrectMsgNum(const aUIDL : String; var aMsgNum : Integer) : Boolean", [](Call& c) {
        const AnsiString uidl = StrictText(c.args[0]);
        int number = IntegerArg(c.args[1]);
        c.result = Self<TPOP3Checker>(c).CorrectMsgNum(uidl, number);
        c.args[1] = IntegerResult(number);
    });
    cls.Method("function DeleteMessage(aMsgNum : Integer) : Boolean", ByNumber(&TPOP3Checker::DeleteMessage));
    RecipientGetters<TPOP3Checker>(cls);
}

void RegisterMessageParser(Engine& e) {
    auto cls = e.AddClass("TMessageParser", "TObject");
    cls.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<TMessageParser>()); });
    ErrorMsgProperty<TMessageParser>(cls);
    cls.Method(
        "function LoadMessage(const aFileName : String; const aTempDir : String; aWstawDopiski : Boolean = False; "
        "aZamienCID : Boolean = False) : Boolean",
        [](Call& c) {
            const AnsiString file_name = StrictText(c.args[0]), folder = StrictText(c.args[1]);
            const bool notes = BooleanArg(c.args[2]), replace_cid = BooleanArg(c.args[3]);
            c.result = Self<TMessageParser>(c).LoadMessage(file_name, folder, notes, replace_cid);
        });
    RecordGetters<TMessageParser>(cls, false);
    cls.Method("function Message_AttachmentFile(aIndex : Integer) : String", [](Call& c) {
        const int32_t index = IntegerArg(c.args[0]);
        c.result = TextResult(Self<TMessageParser>(c).Message_AttachmentFile(index));
    });
    cls.Method("function Message_AttachmentCID(aIndex : Integer) : String", [](Call& c) {
        const int32_t index = IntegerArg(c.args[0]);
        c.result = TextResult(Self<TMessageParser>(c).Message_AttachmentCID(index));
    });
    cls.Method("function Message_Priority : Integer",
               [](Call& c) { c.result = IntegerResult(Self<TMessageParser>(c).Message_Priority()); });
    cls.Method("function Message_Receipt : Boolean",
               [](Call& c) { c.result = Self<TMessageParser>(c).Message_Receipt(); });
    RecipientGetters<TMessageParser>(cls);
}

}  // namespace

void RegisterMailFamily(Engine& e) {
    RegisterPop3Checker(e);
    RegisterMessageParser(e);
}

}  // namespace orvix::scripting
