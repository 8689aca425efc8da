#include "workers/DataModuleResponder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <set>

#include "mail/MessageForward.h"
#include "mail/MimeParser.h"
#include "mail/PolishCharsets.h"
#include "mail/Pop3Client.h"
#include "mail/WyslijWiadomosc.h"
#include "platform/db/Statement.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/text/Escape.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryUnit.h"
#include "service/helpers/ContactCleanup.h"
#include "service/helpers/ConversionUtils.h"
#include "service/module/ListaCache.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "workers/PocztaKonfRow.h"

namespace orvix {

namespace {

constexpr const char* kAutoresponderPocztaKonfSQL =
    "SELECT ID, IDOBIEKTU, EMAIL, POP3, SMTP, LOGIN, PASWD, SSL, LOGINSMTP, PASWDSMTP, SSLSMTP, OPCJE, "
    "EMAILNADAWCA, AUTORESPONDER_TEMAT, AUTORESPONDER_TRESC, AUTORESPONDER_OD, AUTORESPONDER_FW "
    "FROM POCZTAKONF WHERE AUTORESPONDER = 1 AND USUNIETY = 0 AND TYP = 0 ORDER BY ID";
constexpr const char* kInsertPocztaHeadSQL =
    "EXECUTE PROCEDURE SP_INSERT_POCZTAHEAD(:UIDL, :MSGID, :STATUS, :IDOPERATORA, :IDKORESPONDENCJI, "
    ":IDPOCZTAKONF, :TEMAT, :EMAIL)";
constexpr const char* kReplyCountsSQL =
    "SELECT DATA, INFOFUL FROM ZWLOG WHERE TYPLOG = 7 AND LOWER(INFO) = :EMAIL "
    "AND DATA BETWEEN :DATAOD AND :DATADO";

constexpr int kLogAutoReply = 7;
constexpr int kLogTaskId = 1;
// UIDLs go to the server as bound parameters; a chunk stays well inside Firebird's message size.
constexpr int kUidlChunk = 200;

// Text copied from a received message into a reply, a log row or an error: one line, no
// control characters.
std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= ' ' && c != '\x7f') out += c;
    return out;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string AddressListText(const std::vector<TMimeAddress>& list) {
    std::string out;
    for (const TMimeAddress& item : list) out += (out.empty() ? "" : ", ") + item.name + " <" + item.address + ">";
    return out;
}

std::string ReplyCountKey(const AnsiString& mailbox_address, TDateTime date) {
    return FormatDateTime("yyyymmdd", date) + "_" + AnsiLowerCase(mailbox_address);
}

// A number unique to one forwarding in this process; it goes into the new Message-ID.
int64_t NextSenderToken() {
    static std::atomic<int64_t> next{
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count()};
    return next.fetch_add(1);
}

}  // namespace

TMailInfo GatherMailInfo(const TMimeMessage& header, TDateTime now) {
    TMailInfo facts;
    const TMimeHeaders& h = header.headers;
    facts.charset_kind = DetectCharsetKind(header.charset, header.transfer_encoding, facts.code_page);
    const std::string raw_from = h.Get("From");
    if (!header.from.empty()) {
        facts.from_name = Utf8ToWin1250(DecodeHeaderText(header.from[0].name, raw_from));
        facts.from_address = Trim(header.from[0].address);
    }
    if (facts.from_address.find('@') == std::string::npos) {
        const AnsiString extracted = CleanEmailAddress(AddressListText(header.from));
        const AnsiString decoded = DecodeMailHeader(raw_from);
        if (!extracted.empty()) {
            const std::size_t at = decoded.find("<" + extracted);
            if (at != std::string::npos) facts.from_name = Trim(decoded.substr(0, at));
        }
        facts.from_address = extracted;
    }
    if (facts.from_address.find_first_of("<>") != std::string::npos)
        facts.from_address = CleanEmailAddress(facts.from_address);
    facts.from_name = OneLine(facts.from_name);
    facts.from_address = OneLine(facts.from_address);
    const std::vector<TMimeAddress> sender = ParseAddressList(h.Get("Sender"));
    if (!sender.empty()) {
        facts.sender_name = OneLine(DecodeMailHeader(sender[0].name));
        facts.sender_address = OneLine(Trim(sender[0].address));
    }
    facts.subject = OneLine(DecodeHeaderText(h.Get("Subject"), h.Get("Subject")));
    std::string id = Trim(header.message_id);
    if (!id.empty() && id.front() == '<') id.erase(0, 1);
    if (!id.empty() && id.back() == '>') id.pop_back();
    facts.message_id = OneLine(id);
    facts.date = header.date;
    if (!(facts.date > 0) && h.Has("Delivery-date")) facts.date = ParseMailDate(h.Get("Delivery-date") + " GMT");
    if (!(facts.date > 0)) facts.date = now;
    return facts;
}

WideString FillReplyTemplate(const WideString& template_text, const TMailInfo& facts) {
    std::string text = WideToUtf8(template_text);
    ReplaceAll(text, "$FROMNAME", Win1250ToUtf8(facts.from_name));
    ReplaceAll(text, "$FROMADDRESS", Win1250ToUtf8(facts.from_address));
    ReplaceAll(text, "$SUBJECT", facts.subject);
    ReplaceAll(text, "$DATE", FormatDateTime("yyyy-mm-dd", facts.date));
    return Utf8ToWide(text);
}

TdmResponder::TdmResponder(const TModuleArgs& args) : TdmBase(args), pop3_(std::make_unique<TPOP3Client>()) {
    if (Worker() != nullptr) pop3_->SetStopFlag(Worker()->StopFlag());
}

TdmResponder::~TdmResponder() { DisconnectPOP3(); }

bool TdmResponder::Stopping() const { return Worker() != nullptr && Worker()->IsTerminating(); }

void TdmResponder::Error(const AnsiString& text) {
    if (Worker() != nullptr) Worker()->AddError(text);
}

int TdmResponder::DoWork() {
    thWokerBase& worker = *Worker();
    worker.Start();
    int result = kResultSuccess;
    TPocztaKonf boxes;
    if (!LoadAccounts(boxes)) {
        result = Stopping() ? worker.StopResult() : kResultError;
    } else {
        for (std::size_t i = 0; i < boxes.size() && !Stopping(); ++i) {
            TCounters counters;
            if (ProcessMailbox(boxes[i], counters)) {
                std::string line = boxes[i].EMAIL + ": ";
                auto add = [&line](const char* label, int count) {
                    if (count > 0) line += label + std::to_string(count) + " ";
                };
                add("ODP: ", counters.odp);
                add("WYJ: ", counters.wyj);
                add("ILO: ", counters.ilo);
                add("ALD: ", counters.ald);
                worker.AddInfo(Trim(line));
            } else {
                result = kResultError;
            }
            UstawPostep(static_cast<int>(std::lround((i + 1) * 100.0 / static_cast<double>(boxes.size()))), false);
        }
        if (Stopping()) result = worker.StopResult();
    }
    worker.Stop();
    return result;
}

bool TdmResponder::LoadAccounts(TPocztaKonf& boxes) {
    boxes.clear();
    try {
        return IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
            db::Statement q(BazaDanych(), tr, kAutoresponderPocztaKonfSQL);
            const std::string& key = Config().secrets.stored_password_key;
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                if (Stopping()) return false;
                TPocztaKonfRecord box;
                ReadPocztaKonfRow(q, key, box);
                box.OPCJE = q.FieldByName("OPCJE").AsInteger();
                box.AUTORESPONDER = 1;
                box.AUTORESPONDER_TEMAT = q.FieldByName("AUTORESPONDER_TEMAT").AsString();
                box.AUTORESPONDER_TRESC = q.FieldByName("AUTORESPONDER_TRESC").AsString();
                box.AUTORESPONDER_TEMATW = Win1250ToWide(box.AUTORESPONDER_TEMAT);
                box.AUTORESPONDER_TRESCW = Win1250ToWide(box.AUTORESPONDER_TRESC);
                box.AUTORESPONDER_OD = q.FieldByName("AUTORESPONDER_OD").AsDateTime();
                box.AUTORESPONDER_FW = q.FieldByName("AUTORESPONDER_FW").AsString();
                boxes.push_back(std::move(box));
            }
            return !Stopping();
        });
    } catch (const std::exception& e) {
        Error(ExceptionText(e));
        return false;
    }
}

void TdmResponder::DisconnectPOP3() {
    try {
        if (pop3_->Connected()) pop3_->Disconnect();
    } catch (const std::exception&) {
        // The session is over either way.
        LogSwallowed("TdmResponder.DisconnectPOP3");
    }
}

int TdmResponder::ConnectPOP3(const TPocztaKonfRecord& box) {
    ConfigureIdPOP3(*pop3_, box.POP3, 110, box.SSL, box.PASWD, box.LOGIN);
    const TMailTlsDefaults defaults = MailTlsDefaults();
    pop3_->Tls.ca_file = Config().MAIL_TLS_CA_FILE.empty() ? defaults.ca_file : Config().MAIL_TLS_CA_FILE;
    pop3_->Tls.verify = !(Config().MAIL_TLS_NO_VERIFY || defaults.no_verify);
    if (!pop3_->Connect()) throw Exception(pop3_->ErrorText());
    const int count = pop3_->CheckMessages();
    if (count < 0) throw Exception(pop3_->ErrorText());
    return count;
}

bool TdmResponder::ProcessMailbox(const TPocztaKonfRecord& box, TCounters& counters) {
    const AnsiString where = box.POP3 + " konto: " + box.LOGIN + "\r\n";
    int count = 0;
    try {
        count = ConnectPOP3(box);
    } catch (const std::exception& e) {
        Error(std::string("Błąd przy logowaniu do serwera POP3: "_w) + where + DoubleQuoted(Trim(ExceptionText(e))));
        DisconnectPOP3();
        return false;
    }
    if (count <= 0) {
        DisconnectPOP3();
        return true;
    }
    const bool server_order = IsBitSetInInt(kOpcjeServerOrderBit, box.OPCJE);
    // The server's listing (list B) is held once, compactly; list A is an order over it: the
    // server's own, or the ids sorted without regard to case. A mailbox of millions of messages
    // costs about its listing's size, not several copies of it.
    TUidlListing server;
    std::vector<uint32_t> sorted;
    auto uidl_at = [&](uint32_t index) {
        const std::string_view line = server.Line(index);
        const std::size_t blank = line.find(' ');
        return blank == std::string_view::npos ? std::string_view() : TrimView(line.substr(blank + 1));
    };
    try {
        if (!pop3_->UidlListing(server)) throw Exception(pop3_->ErrorText());
        sorted.resize(server.Count());
        std::iota(sorted.begin(), sorted.end(), 0U);
        if (!server_order)
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](uint32_t a, uint32_t b) { return AnsiCompareText(uidl_at(a), uidl_at(b)) < 0; });
    } catch (const std::exception& e) {
        Error(std::string("Błąd przy pobieraniu listy UIDL: "_w) + where + DoubleQuoted(ExceptionText(e)));
        DisconnectPOP3();
        return false;
    }
    bool loaded = false;
    try {
        loaded = Worker()->LoadedUIDL(box.ID);
    } catch (const std::exception& e) {
        Error("LoadedUIDL(" + std::to_string(box.ID) + DoubleQuoted(ExceptionText(e)));
        DisconnectPOP3();
        return false;
    }
    try {
        if (!loaded) {
            TStringList known;
            FilterKnownUIDLs(
                static_cast<int>(sorted.size()), [&](int i) { return AnsiString(uidl_at(sorted[i])); }, known,
                box.EMAIL);
            known.Sort();
            Worker()->PutUIDLList(box.ID, known);
        }
    } catch (const std::exception& e) {
        Error(std::string("Błąd przy sprawdzaniu listy UIDL ("_w) + std::to_string(sorted.size()) + "): " + where +
              DoubleQuoted(ExceptionText(e)));
        DisconnectPOP3();
        return false;
    }

    TMimeMessage header;
    for (int k = std::min(count, static_cast<int>(sorted.size())); k >= 1 && !Stopping(); --k) {
        const AnsiString uidl(uidl_at(sorted[k - 1]));
        int step = 0;
        try {
            step = 1;
            const int32_t flags = Worker()->GetUIDL(box.ID, uidl);
            step = 2;
            if (flags != 0) continue;
        } catch (const std::exception& e) {
            Error("GetUIDL(" + std::to_string(step) + " " + std::to_string(box.ID) + " " + uidl + " " +
                  DoubleQuoted(ExceptionText(e)));
            break;
        }
        int32_t status = 0;
        try {
            status = JestUIDL(box.EMAIL, uidl);
        } catch (const std::exception& e) {
            Error("JestUIDL(" + uidl + " " + box.EMAIL + " " + DoubleQuoted(ExceptionText(e)));
            break;
        }
        if (status != 0) {
            try {
                Worker()->PutUIDL(box.ID, uidl, status);
            } catch (const std::exception& e) {
                Error("PutUIDL(" + std::to_string(box.ID) + " " + uidl + " " + std::to_string(status) + " " +
                      DoubleQuoted(ExceptionText(e)));
                break;
            }
            continue;
        }
        header.Clear();
        // The message's number is its place in the server's listing.
        const int number = static_cast<int>(sorted[k - 1]) + 1;
        try {
            std::string text;
            if (!pop3_->Top(number, 0, text)) throw Exception(pop3_->ErrorText());
            std::string parse_error;
            ParseMimeMessage(text, true, header, parse_error);  // a broken header still gives what it can
        } catch (const std::exception& e) {
            Error(std::string("Błąd przy pobieraniu nagłówka ("_w) + std::to_string(k) + "), POP3: " + where +
                  DoubleQuoted(ExceptionText(e)));
            break;
        }
        int outcome = kNotAnswered;
        try {
            outcome = HandleFetchedMessage(box, header, uidl, number);
        } catch (const std::exception& e) {
            const TMailInfo facts = GatherMailInfo(header, Clock().Now());
            Error(std::string("Błąd przy odpowiedzi, POP3: "_w) + where + "temat: " + Utf8ToWin1250(facts.subject) +
                  "\r\nadres: " + facts.sender_address + "\r\n" + DoubleQuoted(ExceptionText(e)));
            break;
        }
        if (outcome == kAnswered) ++counters.odp;
        if (outcome == kNoReply) ++counters.wyj;
        if (outcome == kOverLimit) ++counters.ilo;
        if (outcome == kOwnAddress) ++counters.ald;
        // Older messages follow only in the server's own (arrival) order; in UIDL order each
        // message is judged by its own date.
        if (outcome == kTooOld && server_order) break;
    }
    DisconnectPOP3();
    return true;
}

void TdmResponder::FilterKnownUIDLs(const TStringList& uidls, TStringList& known, const AnsiString& mailbox_address) {
    FilterKnownUIDLs(
        uidls.Count(), [&](int i) { return uidls[i]; }, known, mailbox_address);
}

void TdmResponder::FilterKnownUIDLs(int count, const std::function<AnsiString(int)>& uidls, TStringList& known,
                                    const AnsiString& mailbox_address) {
    known.Clear();
    std::set<std::string> seen;  // a UIDL recorded twice is known once
    const bool with_email = UidlAndEmail();
    // A stop request is heard between the chunks: a mailbox of millions takes its time here.
    for (int from = 0; from < count && !Stopping(); from += kUidlChunk) {
        const int to = std::min(count, from + kUidlChunk);
        std::string sql = "SELECT DISTINCT UIDL, STATUS FROM POCZTAHEAD WHERE UIDL IN (";
        for (int i = from; i < to; ++i) sql += (i > from ? ", :U" : ":U") + std::to_string(i - from);
        sql += ")";
        if (with_email) sql += " AND EMAIL = :EMAIL";
        IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
            db::Statement q(BazaDanych(), tr, sql);
            for (int i = from; i < to; ++i) q.ParamByName("U" + std::to_string(i - from)).SetString(uidls(i));
            if (with_email) q.ParamByName("EMAIL").SetString(mailbox_address);
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                const AnsiString uidl = q.FieldByName("UIDL").AsString();
                const int32_t status = q.FieldByName("STATUS").AsInteger();
                if (status != 0 && seen.insert(uidl).second) known.AddObject(uidl, status);
            }
        });
    }
}

int32_t TdmResponder::JestUIDL(const AnsiString& mailbox_address, const AnsiString& uidl) {
    const bool with_email = UidlAndEmail();
    return IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr,
                        std::string("SELECT STATUS FROM POCZTAHEAD WHERE UIDL = :UIDL") +
                            (with_email ? " AND EMAIL = :EMAIL" : ""));
        q.ParamByName("UIDL").SetString(uidl);
        if (with_email) q.ParamByName("EMAIL").SetString(mailbox_address);
        q.ExecQuery();
        return q.Eof() ? 0 : q.FieldByName("STATUS").AsInteger();
    });
}

bool TdmResponder::UidlAndEmail() {
    if (Parametry() == nullptr) return false;
    return Parametry()->GetValueDef("C_KNF_POCZTA_UIDL_AND_EMAIL", Variant(false)).AsBoolean();
}

int TdmResponder::HandleFetchedMessage(const TPocztaKonfRecord& box, const TMimeMessage& header, const AnsiString& uidl,
                                       int number) {
    TMailInfo facts = GatherMailInfo(header, Clock().Now());
    facts.uidl = uidl;
    if (facts.date < box.AUTORESPONDER_OD) return kTooOld;
    if (facts.from_address == box.EMAIL) return kOwnAddress;

    int32_t flags = 0;
    int result = kNotAnswered;
    const int limit = Worker()->Opcje();
    // Without a sender address there is nobody to count replies for; such a message gets none.
    if (limit != 0 && !facts.from_address.empty() && ReplyCount(box.EMAIL, facts.from_address, facts.date) >= limit) {
        result = kOverLimit;
    } else if (!IsValidEmail(facts.from_address) || IsFilteredSender(facts.from_address) ||
               AnsiLowerCase(Utf8ToWin1250(facts.subject)).find("failure notice") != std::string::npos) {
        result = kNoReply;
    } else if (SendAutoReply(box, facts)) {
        AddReplyCount(box.EMAIL, facts.from_address, facts.date);
        flags |= kResponderReplied;
        ZapiszLog(kLogTaskId, box.EMAIL, facts.from_address, 0, kLogAutoReply, -1);
        result = kAnswered;
    }

    AnsiString forward_list = box.AUTORESPONDER_FW;
    ValidateRecipientList(forward_list);
    if (!Trim(forward_list).empty()) {
        if (IsFilteredSender(facts.from_address)) {
            flags |= kResponderForwardSkipped;
            ZapiszLog(kLogTaskId, box.EMAIL + std::string(" - pominięto przesyłanie"_w),
                      std::string("Pominięto przesyłanie dla nadawcy: "_w) + facts.from_address, 0, kLogAutoReply, -1);
        } else {
            TForwardSkrzynka forward = TForwardSkrzynka::Of(box);
            forward.Smtp.TlsCaFile = Config().MAIL_TLS_CA_FILE;
            forward.Smtp.TlsNoVerify = Config().MAIL_TLS_NO_VERIFY;
            AnsiString note, error;
            if (ForwardMessage(forward, NextSenderToken(), forward_list, number, note, error)) {
                flags |= kResponderForwarded;
                ZapiszLog(kLogTaskId, box.EMAIL + std::string(" - przesłanie dalej"_w), note, 0, kLogAutoReply, -1);
            } else {
                Error(std::string("Wystąpił błąd podczas przesyłania korespondencji:\r\nUIDL: ("_w) + uidl +
                      ") konto: " + box.EMAIL + std::string("\r\nkomunikat błędu:"_w) + error);
            }
        }
    }
    if (flags > 0) {
        InsertPocztaHead(box, facts, flags);
        Worker()->PutUIDL(box.ID, uidl, flags);
    }
    return result;
}

void TdmResponder::InsertPocztaHead(const TPocztaKonfRecord& box, const TMailInfo& facts, int32_t flags) {
    IBInTransaction(&BazaDanych(), false, [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr, kInsertPocztaHeadSQL);
        q.ParamByName("UIDL").SetString(facts.uidl);
        q.ParamByName("MSGID").SetString(facts.message_id.substr(0, 250));
        q.ParamByName("STATUS").SetInteger(flags);
        q.ParamByName("IDOPERATORA").SetInteger(-1);
        q.ParamByName("IDKORESPONDENCJI").SetInteger(-1);
        q.ParamByName("IDPOCZTAKONF").SetInteger(box.ID);
        q.ParamByName("TEMAT").SetString(Utf8ToWin1250(facts.subject).substr(0, 250));
        q.ParamByName("EMAIL").SetString(box.EMAIL);
        q.ExecQuery();
    });
}

bool TdmResponder::SendAutoReply(const TPocztaKonfRecord& box, const TMailInfo& facts) {
    const WideString subject = FillReplyTemplate(box.AUTORESPONDER_TEMATW, facts);
    const WideString body = FillReplyTemplate(box.AUTORESPONDER_TRESCW, facts);
    TSmtpSkrzynka smtp = TSmtpSkrzynka::Of(box);
    smtp.EMAILUDW.clear();  // a reply goes to its sender alone
    smtp.TlsCaFile = Config().MAIL_TLS_CA_FILE;
    smtp.TlsNoVerify = Config().MAIL_TLS_NO_VERIFY;
    TWyslijWiadomoscRec message(smtp, {facts.from_name}, {facts.from_address}, {}, {}, {}, {}, {}, subject, body, false,
                                0, "", Config().DIR, "", "");
    if (Worker() != nullptr) message.SetStopFlag(Worker()->StopFlag());
    int lines = 0;
    AnsiString error;
    bool sent = false;
    message.Send(reinterpret_cast<intptr_t>(this), lines, error, sent);
    if (!sent)
        Error(std::string("Wystąpił błąd podczas wysyłki odpowiedzi:\r\nkonto: "_w) + box.EMAIL +
              std::string("\r\nkomunikat błędu:"_w) + Trim(error) + "\r\ntemat: " + OneLine(WideToWin1250(subject)));
    return sent;
}

bool TdmResponder::IsFilteredSender(const AnsiString& address) {
    AnsiString filter = "daemon@, noreply@";
    if (Parametry() != nullptr)
        filter = Parametry()->GetValueDef("C_KNF_POCZTA_RESPONDER_FILTR_ADRESATOW", Variant(filter)).AsString();
    if (Trim(filter).empty()) return false;
    TStringList items;
    items.SetCommaText(filter);
    const AnsiString lower = AnsiLowerCase(address);
    for (int i = 0; i < items.Count(); ++i) {
        const AnsiString item = AnsiLowerCase(items[i]);
        if (!item.empty() && lower.find(item) != std::string::npos) return true;
    }
    return false;
}

int TdmResponder::ReplyCount(const AnsiString& mailbox_address, const AnsiString& sender, TDateTime date) {
    const std::string key = ReplyCountKey(mailbox_address, date);
    if (reply_counts_.find(key) == reply_counts_.end()) {
        LoadReplyCounts(mailbox_address, date);
        reply_counts_[key];  // a day without replies is not read again
    }
    const auto entry = reply_counts_.find(key);
    if (entry == reply_counts_.end()) return 0;
    const auto count = entry->second.find(sender);
    return count == entry->second.end() ? 0 : count->second;
}

void TdmResponder::LoadReplyCounts(const AnsiString& mailbox_address, TDateTime date) {
    const TDateTime day = DateOf(date);
    IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr, kReplyCountsSQL);
        q.ParamByName("EMAIL").SetString(AnsiLowerCase(mailbox_address));
        q.ParamByName("DATAOD").SetDateTime(day);
        q.ParamByName("DATADO").SetDateTime(day + (86399.099 / 86400.0));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            AddReplyCount(mailbox_address, q.FieldByName("INFOFUL").AsString(), date);
    });
}

void TdmResponder::AddReplyCount(const AnsiString& mailbox_address, const AnsiString& sender, TDateTime date) {
    ++reply_counts_[ReplyCountKey(mailbox_address, date)][sender];
}

void RegisterDataModuleResponder() {
    RegisterTaskModule(kTypAutoresponder, [](const TModuleArgs& args) { return std::make_unique<TdmResponder>(args); });
}

}  // namespace orvix
