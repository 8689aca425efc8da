// Mail, HTTP and network functions of the library: messages sent through an operator's mailbox,
// an SMTP server the script names or the system's SMTP account (the mail subsystem's sender);
// GET, POST and downloads over the script HTTP layer; URL encodings, the address check and ping.
#include <string>

#include "mail/PolishCharsets.h"
#include "mail/WyslijWiadomosc.h"
#include "platform/net/Ping.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "scriptlib/http/ScriptHttp.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/WebCodecs.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;

// The entries of a "|" list up to the first empty one.
TTextList BarList(const AnsiString& text) {
    TTextList out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t bar = text.find('|', start);
        AnsiString entry = text.substr(start, bar == AnsiString::npos ? AnsiString::npos : bar - start);
        if (entry.empty()) break;
        out.push_back(std::move(entry));
        if (bar == AnsiString::npos) break;
        start = bar + 1;
    }
    return out;
}

TTextList CommaList(const AnsiString& text) {
    TStringList list;
    list.SetCommaText(text);
    TTextList out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

// What the three sending functions fill before the common steps.
struct MailCall {
    TSmtpSkrzynka box;
    TTextList to_names, to_addresses, cc_names, cc_addresses, bcc_addresses;
    AnsiString subject, body, attachments, images, html, html_charset;
    bool confirm = false;
    int priority = 0;
};

// Checks the files, composes the message and sends it; the sender's or the check's text goes to
// `error`. The caller has cleared `error`.
bool SendMail(TReportHelper& lib, const MailCall& call, AnsiString& error) {
    TTextList images = BarList(call.images);
    for (const AnsiString& entry : images) {
        const size_t eq = entry.find('=');
        const AnsiString path = eq == AnsiString::npos ? entry : entry.substr(eq + 1);
        if (!FileExistsEx(path)) {
            error = std::string("Błąd wysyłki: plik graficzny ("_w) + "\"" + path + "\"" + ") nie istnieje.";
            return false;
        }
    }
    TTextList attachments = BarList(call.attachments);
    for (const AnsiString& path : attachments)
        if (!FileExistsEx(path)) {
            error = std::string("Błąd wysyłki: plik załącznika ("_w) + "\"" + path + "\"" + ") nie istnieje.";
            return false;
        }
    const AnsiString owner = VarToStr(lib.Engine().Parametry().GetValue("C_KNF_WLASCICIEL_NAZWA"));
    TWyslijWiadomoscRec message(call.box, call.to_names, call.to_addresses, call.cc_names, call.cc_addresses, {},
                                call.bcc_addresses, attachments, Win1250ToWide(call.subject), Win1250ToWide(call.body),
                                call.confirm, call.priority, owner, lib.Engine().TempDir(), call.html,
                                call.html_charset, images.empty() ? nullptr : &images);
    message.SetStopFlag(ThreadStopFlag());
    int lines = 0;
    AnsiString send_error;
    bool sent = false;
    message.Send(reinterpret_cast<intptr_t>(&lib), lines, send_error, sent);
    // The sender gives its step and the server's answer in one text; no detail follows it.
    if (!sent) error = send_error + "\r\n";
    return sent;
}

// The common frame of the three: `fill` reads the account and the arguments, then the message is
// sent; any error on the way (a missing mailbox, a failed connection) becomes the text in the
// var argument at `error_at` and the result False.
template <class Fill>
void Send(TReportHelper& lib, Args& a, size_t error_at, Variant& r, Fill fill) {
    AnsiString error;
    try {
        MailCall call;
        fill(call);
        r = SendMail(lib, call, error);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        r = false;
    }
    a[error_at] = error;
}

void FillBody(MailCall& call, const Args& a, size_t subject_at, size_t confirm_at, size_t html_at) {
    call.subject = ArgText(a[subject_at]);
    call.body = ArgText(a[subject_at + 1]);
    call.attachments = ArgText(a[subject_at + 2]);
    call.confirm = a[confirm_at].AsBoolean();
    call.priority = a[confirm_at + 1].AsInteger();
    call.html = ArgText(a[html_at]);
    call.html_charset = ArgText(a[html_at + 1]);
    call.images = ArgText(a[html_at + 2]);
}

void WyslijEmail3(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    Send(lib, a, 6, r, [&](MailCall& call) {
        TPocztaKonfRecord box;
        lib.Engine().OwnerMailbox(a[0].AsInteger(), a[7].AsInteger(), ArgText(a[8]), box);
        call.box = TSmtpSkrzynka::Of(box);
        call.to_names = {ArgText(a[1])};
        call.to_addresses = {ArgText(a[2])};
        FillBody(call, a, 3, 9, 11);
    });
}

void WyslijEmail4(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    Send(lib, a, 11, r, [&](MailCall& call) {
        call.box.SMTP = ArgText(a[0]);
        call.box.LOGINSMTP = ArgText(a[1]);
        call.box.PASWDSMTP = ArgText(a[2]);
        call.box.EMAILNADAWCA = ArgText(a[3]);
        call.box.EMAIL = ArgText(a[4]);
        call.box.SSLSMTP = a[5].AsInteger();
        call.to_names = {ArgText(a[6])};
        call.to_addresses = {ArgText(a[7])};
        FillBody(call, a, 8, 12, 14);
    });
}

void WyslijEmail5(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    Send(lib, a, 5, r, [&](MailCall& call) {
        call.to_names = CommaList(ArgText(a[0]));
        call.to_addresses = CommaList(ArgText(a[1]));
        FillBody(call, a, 2, 9, 11);
        call.cc_names = CommaList(ArgText(a[6]));
        call.cc_addresses = CommaList(ArgText(a[7]));
        call.bcc_addresses = CommaList(ArgText(a[8]));
        IParametry& p = lib.Engine().Parametry();
        call.box.SMTP = VarToStr(p.GetValue("C_KNF_SMTP_HOST"));
        call.box.LOGINSMTP = VarToStr(p.GetValue("C_KNF_SMTP_USER"));
        call.box.PASWDSMTP = VarToStr(p.GetValue("C_KNF_SMTP_PASS"));
        call.box.SSLSMTP = StrToIntDef(VarToStr(p.GetValue("C_KNF_SMTP_SSL")), 0);
        call.box.EMAILNADAWCA = VarToStr(p.GetValue("C_KNF_SMTP_SENDER"));
        call.box.EMAIL = VarToStr(p.GetValue("C_KNF_SMTP_MAIL"));
    });
}

// HTTPGet and HTTPPost: the body of an answer below 400, else empty with the error's text.
void HttpCall(Args& a, bool post, Variant& r) {
    const size_t shift = post ? 1 : 0;
    ScriptHttpCall call;
    call.url = ArgText(a[0]);
    if (post) {
        call.method = "POST";
        call.body = ArgText(a[1]);
        call.content_type = "application/x-www-form-urlencoded";
    }
    call.user = ArgText(a[2 + shift]);
    call.password = ArgText(a[3 + shift]);
    call.custom_headers = ArgText(a[4 + shift]);
    call.ssl_version = a[5 + shift].AsInteger();
    call.accept = "text/html, */*";
    call.user_agent = kScriptUserAgent;
    net::HttpResponse response;
    AnsiString error;
    r = ScriptHttp(std::move(call), response, error) ? AnsiString(std::move(response.body)) : AnsiString();
    a[1 + shift] = error;
}

int PingArgs(const Args& a, int& reply_ms) { return Ping(ArgText(a[0]), reply_ms, a[2].AsInteger(), a[3].AsInteger()); }

const NamedFunc kNet[] = {
    // The two that need the desktop's mail dialogs send nothing in the service.
    {"WyslijEmail", [](TReportHelper&, script::Engine&, Args&, Variant& r) { r = false; }},
    {"WyslijEmail2", [](TReportHelper&, script::Engine&, Args&, Variant& r) { r = false; }},
    {"WyslijEmail3", WyslijEmail3},
    {"WyslijEmail4", WyslijEmail4},
    {"WyslijEmail5", WyslijEmail5},
    {"HTTPGet", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { HttpCall(a, false, r); }},
    {"HTTPPost", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { HttpCall(a, true, r); }},
    {"UrlDownloadToFile",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = UrlDownloadToFile(ArgText(a[0]), ArgText(a[1])); }},
    {"URLEncode",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = PercentEncodeReserved(ArgText(a[0])); }},
    {"URLEncodeParams", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = URLEncodeUTF8(ArgText(a[0])); }},
    {"HTTPEncode", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = HTTPEncode(ArgText(a[0])); }},
    {"HTTPDecode", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = HTTPDecode(ArgText(a[0])); }},
    {"EmailIsValid",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         const AnsiString address = ArgText(a[0]);
         r = !address.empty() && IsValidEmail(address);
     }},
    {"Ping",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         int reply_ms = 0;
         r = static_cast<int32_t>(PingArgs(a, reply_ms));
         a[1] = static_cast<int32_t>(reply_ms);
     }},
    {"PingOn",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = PingOn(ArgText(a[0]), a[1].AsInteger()); }},
    {"PingOff",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = PingOff(ArgText(a[0]), a[1].AsInteger()); }},
};

}  // namespace

std::span<const NamedFunc> NetFunctions() { return kNet; }

}  // namespace orvix::printouts
