// Replays the MIME corpus (fuzz/mail/corpus: the received-mail fixtures, hand-written codec corner
// cases and what the MIME fuzz targets found) through the service's MIME reader, the AI mailbox's
// reader, every header decoder, date reader, body decoder and encoder, and compares a hash of all
// they give per message with the recorded hashes of mime_corpus_hashes.txt, which a change in
// what any of them gives breaks. ORVIX_RECORD_CORPUS_HASHES=<file> writes the hashes there instead,
// and ORVIX_CORPUS_DUMPS=<folder> writes each message's readings there, to compare two builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ai/mailbox/AICommonMail.h"
#include "ai/mailbox/AIMbxCache.h"
#include "mail/MessageRecord.h"
#include "mail/MimeParser.h"
#include "mail/MimeWriter.h"
#include "mail/PolishCharsets.h"
#include "platform/rtl/Exception.h"
#include "platform/text/Base64.h"
#include "service/config/StoredPassword.h"
#include "tests/platform/text/CodecTestSupport.h"
#include "tests/support/Files.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::SourcePath;

// Everything read of one message, each value with its length so no two readings run together.
class Dump {
public:
    void Add(std::string_view name, std::string_view value) {
        text_ += name;
        text_ += ' ';
        text_ += std::to_string(value.size());
        text_ += ':';
        text_ += value;
        text_ += '\n';
    }
    void Add(std::string_view name, const std::u16string& value) { Add(name, WideToUtf8(value)); }
    void Add(std::string_view name, long long value) { Add(name, std::to_string(value)); }
    // Exact: the hexadecimal form of the double.
    void AddDate(std::string_view name, TDateTime value) {
        char text[64];
        std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
        Add(name, text);
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// FNV-1a, 64 bits.
std::string Hash(std::string_view text) {
    uint64_t h = 1469598103934665603ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

void AddAddresses(Dump& d, std::string_view name, const std::vector<TMimeAddress>& list) {
    for (const auto& a : list) {
        d.Add(name, a.name);
        d.Add(name, a.address);
    }
}

void AddHeaderValueReadings(Dump& d, std::string_view value) {
    d.Add("DecodeMailHeader", DecodeMailHeader(value));
    d.Add("DecodeHeaderText", DecodeHeaderText(value, value));
    d.Add("DecodeHeaderWide", DecodeHeaderWide(value));
    d.Add("DecodeEncodedWords", DecodeEncodedWords(value));
    int code_page = 0;
    d.Add("EncodedWordCharsetKind", EncodedWordCharsetKind(value, code_page, value));
    d.Add("code_page", code_page);
    d.AddDate("ParseMailDate", ParseMailDate(value));
    d.Add("MimeHeaderParam", MimeHeaderParam(value, "filename"));
    d.Add("MimeHeaderParam", MimeHeaderParam(value, "name"));
    AddAddresses(d, "ParseAddressList", ParseAddressList(value));
    d.Add("AIMailDecodeHeader", AIMailDecodeHeader(value, 0));
    d.Add("AIMailDecodeHeader", AIMailDecodeHeader(value, kCodePageIso88592));
    d.AddDate("AIMailParseDate", AIMailParseDate(value));
    d.Add("AIMailHeaderParam", AIMailHeaderParam(value, "filename", 0));
    d.Add("AIMailHeaderParam", AIMailHeaderParam(value, "name", kCodePageWin1250));
    TAIMailAddressList addresses;
    AIMailParseAddresses(value, 0, addresses);
    for (const auto& a : addresses) {
        d.Add("AIMailAddress", a.Name);
        d.Add("AIMailAddress", a.Address);
    }
    d.Add("AIMbxUidlKey", AIMbxUidlKey(value));
    d.Add("DecodeStoredPassword", DecodeStoredPassword(value, "klucz"));
    d.Add("EncodeHeaderValue", EncodeHeaderValue(value, "utf-8"));
    d.Add("EncodeDisplayName", EncodeDisplayName(value, "iso-8859-2"));
}

void AddMimeReading(Dump& d, std::string_view raw, bool headers_only) {
    TMimeMessage message;
    std::string error;
    const bool ok = ParseMimeMessage(raw, headers_only, message, error);
    d.Add("ok", ok);
    d.Add("error", error);
    for (const auto& [name, value] : message.headers.Fields()) {
        d.Add("header", name);
        d.Add("value", value);
        if (!headers_only) AddHeaderValueReadings(d, value);
    }
    d.Add("content_type", message.content_type);
    d.Add("charset", message.charset);
    d.Add("transfer_encoding", message.transfer_encoding);
    d.Add("body", message.body);
    for (const TMimePart& part : message.parts) {
        for (const auto& [name, value] : part.headers.Fields()) {
            d.Add("part header", name);
            d.Add("part value", value);
        }
        const std::pair<const char*, const std::string*> fields[] = {
            {"part content_type", &part.content_type},
            {"part charset", &part.charset},
            {"part transfer_encoding", &part.transfer_encoding},
            {"part disposition", &part.disposition},
            {"part content_name", &part.content_name},
            {"part file_name", &part.file_name},
            {"part content_id", &part.content_id},
            {"part body", &part.body}};
        for (const auto& [name, value] : fields) d.Add(name, *value);
        d.Add("part kind", static_cast<int>(part.kind));
        d.Add("part parent", part.parent);
    }
    AddAddresses(d, "from", message.from);
    AddAddresses(d, "to", message.to);
    AddAddresses(d, "cc", message.cc);
    AddAddresses(d, "bcc", message.bcc);
    AddAddresses(d, "reply_to", message.reply_to);
    d.Add("message_id", message.message_id);
    d.AddDate("date", message.date);
    d.Add("priority", static_cast<int>(message.priority));
    d.Add("receipt_to", message.receipt_to);
    if (!ok) return;
    TMessageRecord record;
    const TDateTime before = Now();
    try {
        ConvertMessage(message, true, true, true, "", record);
    } catch (const Exception& e) {
        d.Add("ConvertMessage raised", e.Message());
    }
    d.Add("TextBody", record.TextBody);
    d.Add("HtmlBody", record.HtmlBody);
    for (const TZalacznik& a : record.Attachments) {
        d.Add("attachment", a.FileName);
        d.Add("attachment name", a.Name);
        d.Add("attachment content_id", a.ContentId);
        d.Add("attachment part", a.PartIndex);
    }
    for (const std::string* field :
         {&record.FromName, &record.FromAddress, &record.ToText, &record.CcText, &record.BccText, &record.ReplyTo,
          &record.Organization, &record.Subject, &record.Priority, &record.MsgId})
        d.Add("record", *field);
    // Without a readable date the record takes the time of reading.
    if (record.Date >= before && record.Date <= Now())
        d.Add("record date", "now");
    else
        d.AddDate("record date", record.Date);
    d.Add("record receipt", record.ReadReceipt);
    for (const auto* list : {&record.ToList, &record.CcList, &record.BccList})
        for (const TAdresat& a : *list) {
            d.Add("record addressee", a.Name);
            d.Add("record addressee", a.Address);
        }
}

void AddAIPart(Dump& d, const TAIMailPart& part) {
    for (int i = 0; i < part.Headers.Count(); ++i) {
        d.Add("ai header", part.Headers.Name(i));
        d.Add("ai raw", part.Headers.Raw(i));
        d.Add("ai value", part.Headers.Value(part.Headers.Name(i)));
    }
    d.Add("ai part id", part.PartId);
    d.Add("ai content type", part.ContentType);
    d.Add("ai charset", part.Charset);
    d.Add("ai disposition", part.Disposition);
    d.Add("ai file name", part.FileName);
    d.Add("ai content id", part.ContentId);
    d.Add("ai body", part.Body);
    d.Add("ai text", part.Text(0));
    d.Add("ai display file name", part.DisplayFileName());
    for (const auto& child : part.Children) AddAIPart(d, *child);
}

void AddAIReading(Dump& d, std::string_view raw, bool headers_only) {
    TAIMailMessage message;
    message.Parse(raw, headers_only);
    AddAIPart(d, *message.Root);
    d.Add("ai subject", message.Subject);
    d.Add("ai message id", message.MessageId);
    d.AddDate("ai date", message.Date);
    d.Add("ai from", AIMailAddressesText(message.From));
    d.Add("ai to", AIMailAddressesText(message.To));
    d.Add("ai cc", AIMailAddressesText(message.Cc));
    d.Add("ai bare", AIMailBareAddresses(message.To));
    d.Add("ai plain", message.PlainText());
    d.Add("ai html", message.Html());
    d.Add("ai text", message.Text());
    d.Add("ai has attachments", message.HasAttachments());
    std::set<std::string> used;
    for (const TAIMailPart* part : message.Attachments()) {
        d.Add("ai attachment", part->PartId);
        d.Add("ai safe name", AIMailSafeFileName(part->DisplayFileName(), &used));
    }
}

// The whole message as the body of every decoder and encoder.
void AddBodyCodecs(Dump& d, std::string_view raw) {
    d.Add("DecodeQuotedPrintable", DecodeQuotedPrintable(raw));
    d.Add("DecodeQuotedPrintablePolish", DecodeQuotedPrintablePolish(raw));
    d.Add("AIMailQuotedPrintableDecode", AIMailQuotedPrintableDecode(raw, false));
    d.Add("AIMailQuotedPrintableDecode _", AIMailQuotedPrintableDecode(raw, true));
    d.Add("AIMailBase64Decode", AIMailBase64Decode(raw));
    d.Add("Base64Decode", Base64Decode(raw));
    d.Add("EncodeBase64", EncodeBase64(raw));
    d.Add("Base64Encode", Base64Encode(raw));
    TMimeOutMessage out;
    out.headers.emplace_back("Subject", EncodeHeaderValue(raw.substr(0, 200), "utf-8"));
    out.root.content_type = "multipart/mixed";
    TMimeOutPart text;
    text.content_type = "text/plain";
    text.charset = "utf-8";
    text.body = std::string(raw);
    out.root.Add(text);
    TMimeOutPart file;
    file.content_type = "application/octet-stream";
    file.disposition = "attachment";
    file.file_name = std::string(raw.substr(0, 80));
    file.body = std::string(raw);
    out.root.Add(file);
    for (const std::string& line : EncodeMimeMessage(out, "seed")) d.Add("mime line", line);
}

std::string ReadMessage(std::string_view raw) {
    Dump d;
    AddMimeReading(d, raw, false);
    AddMimeReading(d, raw, true);
    AddAIReading(d, raw, false);
    AddAIReading(d, raw, true);
    AddBodyCodecs(d, raw);
    return d.Text();
}

TEST(MimeCorpusReplay, EveryMessageReadsAsBefore) {
    const codec_table::CentralEuropeanTime zone;
    const fs::path corpus = SourcePath("fuzz/mail/corpus");
    const fs::path hashes_file = SourcePath("tests/mail/mime/mime_corpus_hashes.txt");
    const char* dumps = std::getenv("ORVIX_CORPUS_DUMPS");
    std::map<std::string, std::string> computed;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        const std::string readings = ReadMessage(ReadFile(entry.path()));
        computed[entry.path().filename().string()] = Hash(readings);
        if (dumps) std::ofstream(fs::path(dumps) / entry.path().filename(), std::ios::binary) << readings;
    }
    ASSERT_GE(computed.size(), 100u) << corpus;

    if (const char* record = std::getenv("ORVIX_RECORD_CORPUS_HASHES")) {
        std::ofstream out(record, std::ios::binary);
        for (const auto& [name, hash] : computed) out << name << ' ' << hash << '\n';
        GTEST_SKIP() << "hashes written to " << record;
    }

    std::map<std::string, std::string> recorded;
    std::istringstream lines(ReadFile(hashes_file));
    for (std::string name, hash; lines >> name >> hash;) recorded[name] = hash;
    for (const auto& [name, hash] : computed) {
        const auto it = recorded.find(name);
        if (it == recorded.end())
            ADD_FAILURE() << name << " has no recorded hash";
        else
            EXPECT_EQ(hash, it->second) << name << " reads differently";
    }
    for (const auto& [name, hash] : recorded)
        EXPECT_TRUE(computed.count(name)) << name << " is recorded but not in the corpus";
}

}  // namespace
}  // namespace orvix
