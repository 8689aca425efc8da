// The business-registry lookup against a fake registry of ours speaking its SOAP 1.2 replies (the
// public service cannot be reached from the tests): the envelopes and headers sent, every error
// text, the search and report columns, the report names and the pauses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Win1250.h"
#include "scriptlib/http/ScriptHttp.h"
#include "scriptlib/lookups/BirLookup.h"
#include "tests/scriptlib/FakeHttpServer.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::printouts::test::FakeHttpServer;
using orvix::printouts::test::FakeReply;
using orvix::printouts::test::FakeRequest;
using orvix::testing::FakeClock;
using orvix::operator""_w;

namespace {

// Plays the registry with a local HTTP server and checks both ends of a lookup: the requests that
// arrived, and the list, error text and pauses the caller got. The exchange runs login, search,
// full report; the server tells them apart by the request body and answers with the documents
// given to Registry(). BirLookupTest calls the lookup directly and records its pauses instead of
// waiting. BirFunctionTest runs it from a script on a second thread, against a clock the test
// moves by hand. The registry settings are shared by the process, so both fixtures save and
// restore them.
constexpr const char* kKey = "abcde12345ABCDE12345";
// Twenty characters, the length the lookup demands of a session id and of the key alike.
constexpr const char* kSid = "SESJA67890SESJA67890";

// An inner document as the registry sends it: escaped inside the result element.
std::string Escaped(const std::string& xml) {
    // "<" and ">" get one layer of escaping, "&" gets two, because two parsers read the text.
    // "12&3" goes out as "12&amp;amp;3", reading the envelope leaves "12&amp;3", and reading the
    // inner document gives "12&3" again.
    std::string out;
    for (char ch : xml) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '&')
            out += "&amp;amp;";
        else
            out += ch;
    }
    return out;
}

// Puts the result in as it is, so an inner document must go through Escaped() first. For Zaloguj
// the elements are ZalogujResponse and, inside it, ZalogujResult.
std::string Reply(const std::string& operation, const std::string& result) {
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><" + operation +
           "Response xmlns=\"http://CIS/BIR/PUBL/2014/07\"><" + operation + "Result>" + result + "</" + operation +
           "Result></" + operation + "Response></s:Body></s:Envelope>";
}

// The operation a request asks for, by its body.
std::string Operation(const FakeRequest& r) {
    // The search is for the opening tag with its ns prefix, so the operation's name in the Action
    // header doesn't count. A body with neither tag is taken for the report request.
    if (r.body.find("<ns:Zaloguj>") != std::string::npos) return "Zaloguj";
    if (r.body.find("<ns:DaneSzukajPodmioty>") != std::string::npos) return "DaneSzukajPodmioty";
    return "DanePobierzPelnyRaport";
}

// An HTTP answer's body in a content coding: gzip (window bits 31) or deflate's zlib form (15).
std::string Compressed(const std::string& text, int window_bits) {
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY));
    // deflateBound gives the largest size the compressed text can take for this stream, so it is
    // asked after deflateInit2. With that much room a single deflate call with Z_FINISH reaches
    // the end of the stream.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    // zlib declares its input pointer without const but only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    // Cuts the buffer from its upper bound to the bytes really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A SOAP reply as the registry sends it with MTOM: the envelope as the root part of a multipart
// answer.
FakeReply Mtom(const std::string& soap) {
    // In the body the boundary stands behind two dashes, and the last one has two more after it;
    // the header below gives it without them.
    FakeReply reply(
        "\r\n--uuid:0b7c1a2e+id=1\r\nContent-ID: <http://tempuri.org/0>\r\nContent-Transfer-Encoding: 8bit\r\n"
        "Content-Type: application/xop+xml;charset=utf-8;type=\"application/soap+xml\"\r\n\r\n" +
        soap + "\r\n--uuid:0b7c1a2e+id=1--\r\n");
    // start names the Content-ID of the part that holds the envelope. The boundary is quoted
    // because it contains ":" and "=", which a bare parameter value may not.
    reply.content_type =
        "multipart/related; type=\"application/xop+xml\"; start=\"<http://tempuri.org/0>\"; "
        "boundary=\"uuid:0b7c1a2e+id=1\"; start-info=\"application/soap+xml\"";
    return reply;
}

// A legal person's search hit and full report, and the list the lookup makes of them.
const std::string kSearch =
    R"(<root><dane><Regon>123456789</Regon><Nip>5260250274</Nip><Typ>P</Typ><SilosID>6</SilosID>)"
    "<Nazwa>ACME\t SP.  Z O.O.</Nazwa><Wojewodztwo>MAZOWIECKIE</Wojewodztwo><Powiat>m. st. Warszawa</Powiat>"
    "<Gmina>Mokotów</Gmina><Miejscowosc>Warszawa</Miejscowosc><KodPocztowy></KodPocztowy>"
    "<Ulica>ul. Długa</Ulica><NrNieruchomosci>5</NrNieruchomosci><NrLokalu></NrLokalu></dane></root>";
// Differs from the search hit on purpose: another name, a postal code the hit leaves empty, a
// REGON of 14 digits and an e-mail address in capitals, so that the result shows which source a
// value came from.
const std::string kReport =
    "<root><dane><praw_regon9>123456789</praw_regon9><praw_regon14>12345678900000</praw_regon14>"
    "<praw_nazwa>ACME SPÓŁKA</praw_nazwa><praw_adSiedzKodPocztowy>02001</praw_adSiedzKodPocztowy>"
    "<praw_numerWrejestrzeEwidencji>0000012345</praw_numerWrejestrzeEwidencji>"
    "<praw_adresEmail>BIURO@ACME.PL</praw_adresEmail><praw_numerTelefonu>221234567</praw_numerTelefonu>"
    "<praw_adSiedzKraj_Nazwa>POLSKA</praw_adSiedzKraj_Nazwa>"
    "<praw_dataRozpoczeciaDzialalnosci>2001-02-03</praw_dataRozpoczeciaDzialalnosci>"
    "<praw_podstawowaFormaPrawna_Nazwa>OSOBA PRAWNA</praw_podstawowaFormaPrawna_Nazwa></dane></root>";
// The name is the search's, with its tab and double blanks reduced to single ones; the report's
// name doesn't replace it. The REGON 123456789 is filled up to 14 digits, 02001 becomes 02-001 and
// the e-mail address is in lower case. Empty elements such as NrLokalu give no line.
const std::string kResult =
    "PELNANAZWA=ACME SP. Z O.O.\r\nNIP=5260250274\r\nREGON=12345678900000\r\nWOJEWÓDZTWO=MAZOWIECKIE\r\n"
    "POWIAT=m. st. Warszawa\r\nGMINA=Mokotów\r\nMIASTO=Warszawa\r\nADRES=ul. Długa\r\nADRESDOM=5\r\n"
    "TYP=P\r\nSILOSID=6\r\nKODPOCZTOWY=02-001\r\nKRS=0000012345\r\nREGON14=12345678900000\r\n"
    "REGON9=123456789\r\nEMAIL=biuro@acme.pl\r\nTELEFON=221234567\r\nKRAJ=POLSKA\r\n"
    "ROZPOCZECIE=2001-02-03\r\nPODSTFORMAPRAWNA=OSOBA PRAWNA\r\n";

class BirLookupTest : public ::testing::Test {
protected:
    // The old settings are read before the fake's address replaces them. A test that needs other
    // answers calls Registry() again, which takes the place of this default.
    void SetUp() override {
        saved_ = GetBirSettings();
        SetBirSettings({registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc")});
        Registry(kSearch, kReport);
    }
    void TearDown() override { SetBirSettings(saved_); }
    // How a SOAP reply of an operation goes out: a plain 200 answer unless a test says otherwise.
    using Wrap = std::function<FakeReply(const std::string& operation, const std::string& soap)>;
    // The registry's answers: the session, the search result, the full report.
    void Registry(const std::string& search, const std::string& report, const std::string& sid = kSid, Wrap wrap = {}) {
        // The answer is kept by the server and run when a request arrives, after this call has
        // returned, so it holds copies of the arguments. The session id goes in unescaped, while
        // the two documents are escaped.
        registry_.Answer([=](const FakeRequest& r) {
            const std::string operation = Operation(r);
            const std::string soap = operation == "Zaloguj"              ? Reply(operation, sid)
                                     : operation == "DaneSzukajPodmioty" ? Reply(operation, Escaped(search))
                                                                         : Reply(operation, Escaped(report));
            return wrap ? wrap(operation, soap) : FakeReply(soap);
        });
    }
    // The smallest hit that leads on to a report: a REGON and a type, which together with the silo
    // decides the report's name.
    static std::string SearchOf(const std::string& regon, const std::string& type = "P") {
        return "<root><dane><Regon>" + regon + "</Regon><Typ>" + type + "</Typ></dane></root>";
    }
    // The list and the pauses start empty, so what a test reads afterwards belongs to this lookup
    // alone. The server's request log does go on growing, which is why some tests note its size
    // beforehand.
    bool Lookup(const std::string& number, int kind = 0, const std::string& key = kKey) {
        list_.Clear();
        pauses_.clear();
        // The lookup works in Windows-1250 while the test's literals are UTF-8, hence the
        // conversion here and back in Error() and Text(). 700 is the pause in milliseconds; the
        // callback notes it and returns at once.
        return PobierzDaneZBIR(Utf8ToWin1250(number), key, list_, error_, kind, 700,
                               [this](int ms) { pauses_.push_back(ms); });
    }
    std::string Error() const { return Win1250ToUtf8(error_); }
    std::string Text() const { return Win1250ToUtf8(list_.Text()); }
    FakeHttpServer registry_;
    BirSettings saved_;
    TStringList list_;
    AnsiString error_;
    std::vector<int> pauses_;
};

TEST_F(BirLookupTest, EnvelopesHeadersAndTheFullResult) {
    // The login's answer sets a cookie, which the session's later requests send back.
    Registry(kSearch, kReport, kSid, [](const std::string& operation, const std::string& soap) {
        FakeReply reply(soap);
        // The path attribute is for the client alone: the Cookie line checked below carries just
        // the name and value.
        if (operation == "Zaloguj") reply.headers = "Set-Cookie: ASP.NET_SessionId=ciastko1; path=/\r\n";
        return reply;
    });
    ASSERT_TRUE(Lookup("5260250274")) << Error();
    EXPECT_EQ("", Error());
    // One pause follows the search and one the report; the login has none.
    EXPECT_EQ((std::vector<int>{700, 700}), pauses_);
    const auto requests = registry_.Requests();
    ASSERT_EQ(3u, requests.size());
    const std::string to = "<wsa:To>" + registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc") + "</wsa:To>";
    // Left without its closing ">" because the search request adds one more namespace, dat, to the
    // same tag. The string after it, header, begins with the ">".
    const std::string head =
        R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope" xmlns:ns="http://CIS/BIR/PUBL/2014/07")";
    const std::string header = R"(><soap:Header xmlns:wsa="http://www.w3.org/2005/08/addressing">)";
    const std::string action = "<wsa:Action>http://CIS/BIR/PUBL/2014/07/IUslugaBIRzewnPubl/";
    EXPECT_EQ(head + header + to + action + "Zaloguj</wsa:Action></soap:Header><soap:Body><ns:Zaloguj>" +
                  "<ns:pKluczUzytkownika>" + kKey + "</ns:pKluczUzytkownika></ns:Zaloguj></soap:Body></soap:Envelope>",
              requests[0].body);
    EXPECT_EQ(head + R"( xmlns:dat="http://CIS/BIR/PUBL/2014/07/DataContract")" + header + to + action +
                  "DaneSzukajPodmioty</wsa:Action></soap:Header><soap:Body><ns:DaneSzukajPodmioty>"
                  "<ns:pParametryWyszukiwania><dat:Nip>5260250274</dat:Nip></ns:pParametryWyszukiwania>"
                  "</ns:DaneSzukajPodmioty></soap:Body></soap:Envelope>",
              requests[1].body);
    // Here the Action stands before the To, the reverse of the first two requests. The bodies are
    // compared as whole strings, so the order counts. The REGON is the search's nine digits with
    // five zeros.
    EXPECT_EQ(head + header + action + "DanePobierzPelnyRaport</wsa:Action>" + to +
                  "</soap:Header><soap:Body><ns:DanePobierzPelnyRaport><ns:pRegon>12345678900000</ns:pRegon>"
                  "<ns:pNazwaRaportu>PublDaneRaportPrawna</ns:pNazwaRaportu></ns:DanePobierzPelnyRaport>"
                  "</soap:Body></soap:Envelope>",
              requests[2].body);
    // Every header line, in order: the session id and the cookie go with every request after the
    // login.
    const std::string host = "Host: " + registry_.Url("").substr(std::string("http://").size()) + "\r\n";
    // The block is compared as one string, so an extra, missing or moved line fails. The cookie
    // has its place before Accept, and sid comes after Connection.
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("/wsBIR/UslugaBIRzewnPubl.svc", requests[i].target);
        const std::string cookie = i == 0 ? "" : "Cookie: ASP.NET_SessionId=ciastko1\r\n";
        const std::string sid = i == 0 ? "" : std::string("sid: ") + kSid + "\r\n";
        EXPECT_EQ(host + "User-Agent: Apache-HttpClient/4.1.1 (java 1.5)\r\nAccept-Encoding: gzip,deflate\r\n" +
                      cookie +
                      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                      "Content-Type: application/soap+xml; charset=UTF-8\r\nConnection: Keep-Alive\r\n" +
                      sid + "Content-Length: " + std::to_string(requests[i].body.size()) + "\r\n",
                  requests[i].headers);
    }
    EXPECT_EQ(kResult, Text());
}

TEST_F(BirLookupTest, ErrorsBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::string number;
        int kind;
        std::string key;
        std::string error;
    };
    // Dropping the first character gives a key of 19 and adding "x" one of 21, the two lengths
    // next to the accepted 20. The three blanks count as no key at all, not as one of the wrong
    // length. The number's kind picks the message for a missing number, here that of REGON.
    const Case kCases[] = {
        {"a key of 19", "5260250274", 0, std::string(kKey).substr(1), "Nieprawidłowy klucz do usługi BIR1!"},
        {"a key of 21", "5260250274", 0, std::string(kKey) + "x", "Nieprawidłowy klucz do usługi BIR1!"},
        {"a blank key", "5260250274", 0, "   ", "Brak klucza do usługi BIR1!"},
        {"no number", "  ", 1, kKey, "Brak numeru REGON!"},
        {"an unknown kind", "1", 3, kKey, "Nieprawidłowy (3) typ numeru (0 - NIP, 1 - REGON, 2 - KRS)!"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Lookup(c.number, c.kind, c.key));
        EXPECT_EQ(c.error, Error());
    }
    // Checked once after the loop: none of the cases may have reached the server, not even with a
    // login.
    EXPECT_TRUE(registry_.Requests().empty());
}

TEST_F(BirLookupTest, RegistryAnswers) {
    // Two hits: the first is reported; a nine-digit REGON goes to the report with five zeros.
    Registry(
        "<root><dane><Regon>111111111</Regon><Typ>F</Typ><SilosID>1</SilosID></dane>"
        "<dane><Regon>222222222</Regon></dane></root>",
        "<root><dane><fiz_regon9>111111111</fiz_regon9><fizC_nazwa>PIERWSZY</fizC_nazwa></dane></root>");
    EXPECT_TRUE(Lookup("111111111", 1)) << Error();
    // The last request received is the report's.
    EXPECT_NE(std::string::npos, registry_.Requests().back().body.find("<ns:pRegon>11111111100000</ns:pRegon>"));
    // Both prefixes, fiz_ and fizC_, are gone from the report's names. With no name in the search
    // hit, the report's is used, and it comes after the search columns. The report has no 14-digit
    // REGON, so there is no REGON14 line.
    EXPECT_EQ("REGON=11111111100000\r\nTYP=F\r\nSILOSID=1\r\nPELNANAZWA=PIERWSZY\r\nREGON9=111111111\r\n", Text());

    // No REGON: the search columns, false and no error, no report asked for.
    Registry("<root><dane><Nazwa>BEZ REGONU</Nazwa></dane></root>", "");
    // The log still holds the three requests of the first lookup, so the new ones are counted from
    // here: a login and a search.
    const size_t before = registry_.Requests().size();
    EXPECT_FALSE(Lookup("0000012345", 2));
    EXPECT_EQ("", Error());
    EXPECT_EQ("PELNANAZWA=BEZ REGONU\r\n", Text());
    EXPECT_EQ(before + 2, registry_.Requests().size());
    // The pause after the search comes even though no report follows.
    EXPECT_EQ((std::vector<int>{700}), pauses_);

    struct Case {
        const char* name;
        std::string search, report, sid;
        std::string error;
    };
    // An error of the registry's own is shown as its code in brackets and its message. No hit and
    // an empty report have different texts, so the user can tell which step came back empty. In
    // the last case the login fails, and the empty documents aren't asked for.
    const Case kCases[] = {
        {"a registry error",
         "<root><dane><ErrorCode>4</ErrorCode><ErrorMessagePl>Nie znaleziono podmiotu.</ErrorMessagePl>"
         "</dane></root>",
         "", kSid, "[4] Nie znaleziono podmiotu."},
        {"nothing found", "<root></root>", "", kSid, "W czasie pobierania raportu wystąpił błąd (brak danych) !"},
        {"an empty report", "<root><dane><Regon>123456789</Regon></dane></root>", "", kSid,
         "W czasie pobierania raportu szczegółowego wystąpił błąd!"},
        {"a session id not of 20 characters", "", "", "KROTKI", "W czasie logowania wystąpił błąd!"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Registry(c.search, c.report, c.sid);
        EXPECT_FALSE(Lookup("5260250274"));
        EXPECT_EQ(c.error, Error());
    }
}

// The session id goes out as a header line of its own: one holding a line break or another control
// character (it would add lines of the server's choosing to the later requests) ends the lookup at
// the login.
TEST_F(BirLookupTest, ASessionIdWithAControlCharacterEndsTheLookupAtTheLogin) {
    // The last id is written as two literals because a hex escape takes in as many hex digits as
    // follow it; in one piece, "\x0b67890" would be a single escape.
    for (const std::string sid : {"SESJA67890\nX-Inny: 1", "SESJA67890\rX-Inny: 1",
                                  "SESJA\x0b"
                                  "67890SESJA6789"}) {
        SCOPED_TRACE(sid);
        // With the accepted length, for example 10 characters, a line feed and 9 more, the length
        // check can't be what refuses the id; the control character must be.
        ASSERT_EQ(20u, sid.size());
        Registry(kSearch, kReport, sid);
        const size_t before = registry_.Requests().size();
        EXPECT_FALSE(Lookup("5260250274"));
        EXPECT_EQ("W czasie logowania wystąpił błąd!", Error());
        // Just the login went out, so the id was not sent back in a header.
        EXPECT_EQ(before + 1, registry_.Requests().size());
    }
}

TEST_F(BirLookupTest, ReportNamesByTypeAndSilo) {
    struct Case {
        const char* type;
        const char* silo;
        const char* report;
    };
    // For type F the silo number picks the report. A type that isn't F, LF, P or LP, here X, leads
    // to the report on the unit's type.
    const Case kCases[] = {
        {"F", "1", "PublDaneRaportDzialalnoscFizycznejCeidg"},
        {"F", "2", "PublDaneRaportDzialalnoscFizycznejRolnicza"},
        {"F", "3", "PublDaneRaportDzialalnoscFizycznejPozostala"},
        {"F", "4", "PublDaneRaportDzialalnoscFizycznejWKrupgn"},
        {"F", "6", "PublDaneRaportFizycznaOsoba"},
        {"LF", "1", "PublDaneRaportLokalneFizycznej"},
        {"P", "1", "PublDaneRaportPrawna"},
        {"LP", "", "PublDaneRaportDzialalnosciLokalnejPrawnej"},
        {"X", "1", "PublDaneRaportTypJednostki"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.silo);
        // A report with one element is enough for the lookup to succeed, since an empty one would
        // end in an error.
        Registry(std::string("<root><dane><Regon>123456789</Regon><Typ>") + c.type + "</Typ><SilosID>" + c.silo +
                     "</SilosID></dane></root>",
                 "<root><dane><regon14>12345678900000</regon14></dane></root>");
        EXPECT_TRUE(Lookup("123456789", 1)) << Error();
        // The "<" after the name makes the match end there, so a longer name with the same
        // beginning doesn't pass.
        EXPECT_NE(std::string::npos,
                  registry_.Requests().back().body.find(std::string("<ns:pNazwaRaportu>") + c.report + "<"));
    }
}

TEST_F(BirLookupTest, ValuesAreEscapedInTheEnvelopeAndFailuresNameNoKey) {
    // With nothing found the lookup stops after the search, which makes the search the last
    // request in the log.
    Registry("<root></root>", "");
    EXPECT_FALSE(Lookup("1<2&3"));
    EXPECT_NE(std::string::npos, registry_.Requests().back().body.find("<dat:Nip>1&lt;2&amp;3</dat:Nip>"));
    SetBirSettings({orvix::printouts::test::ClosedUrl() + "/wsBIR/UslugaBIRzewnPubl.svc"});
    EXPECT_FALSE(Lookup("5260250274"));
    // rfind from position 0 tests for a beginning. What follows the blank line comes from the
    // transport and may vary, so the next check asks only that there is something.
    EXPECT_EQ(0u, Error().rfind("W czasie logowania wystąpił błąd!\r\n\r\n", 0)) << Error();
    EXPECT_GT(Error().size(), std::string("W czasie logowania wystąpił błąd!\r\n\r\n").size());
    EXPECT_EQ(std::string::npos, Error().find(kKey));
}

TEST_F(BirLookupTest, EveryInsertedValueIsEscaped) {
    // A key, an endpoint and a REGON of the registry's with the characters XML gives meaning to.
    const std::string key = "ab<&>\"'cde12345ABCDE";
    // The length is that of the raw key. Escaping makes it longer, so the lookup has to measure it
    // first.
    ASSERT_EQ(20u, key.size());
    SetBirSettings({registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc?a=1&b=2")});
    Registry(SearchOf("12&3\"4'"), "<root><dane><regon14>1</regon14></dane></root>");
    EXPECT_TRUE(Lookup("1<2&3", 0, key)) << Error();
    const auto requests = registry_.Requests();
    ASSERT_EQ(3u, requests.size());
    const std::string to = "<wsa:To>" + registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc?a=1&amp;b=2") + "</wsa:To>";
    // In the order of the requests: login, search, report. The assertion above that there are
    // three keeps the index within this array. The REGON 12&3"4' has 7 characters, so 7 zeros fill
    // it to 14; counting after escaping would give fewer.
    const std::string kInserted[] = {
        "<ns:pKluczUzytkownika>ab&lt;&amp;&gt;&quot;&apos;cde12345ABCDE</ns:pKluczUzytkownika>",
        "<dat:Nip>1&lt;2&amp;3</dat:Nip>",
        // The REGON padded to 14 characters, then escaped; the report's name is one of the fixed
        // names, letters only.
        "<ns:pRegon>12&amp;3&quot;4&apos;0000000</ns:pRegon><ns:pNazwaRaportu>PublDaneRaportPrawna<",
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(std::string::npos, requests[i].body.find(to)) << requests[i].body;
        EXPECT_NE(std::string::npos, requests[i].body.find(kInserted[i])) << requests[i].body;
    }
}

TEST_F(BirLookupTest, RepliesInAContentCodingOrAsMtomReadTheSame) {
    struct Case {
        const char* name;
        Wrap wrap;
    };
    // The coding covers the whole body, so an MTOM answer is first built with its part lines and
    // then compressed. Its multipart content type stays on the reply, because just the body and
    // the extra headers are replaced.
    const auto coded = [](const char* coding, int window_bits, bool mtom) {
        return [=](const std::string&, const std::string& soap) {
            FakeReply reply = mtom ? Mtom(soap) : FakeReply(soap);
            reply.body = Compressed(reply.body, window_bits);
            reply.headers = std::string("Content-Encoding: ") + coding + "\r\n";
            return reply;
        };
    };
    const Case kCases[] = {
        {"gzip", coded("gzip", 31, false)},
        {"deflate", coded("deflate", 15, false)},
        {"MTOM", [](const std::string&, const std::string& soap) { return Mtom(soap); }},
        {"MTOM in gzip", coded("gzip", 31, true)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Registry(kSearch, kReport, kSid, c.wrap);
        EXPECT_TRUE(Lookup("5260250274")) << Error();
        EXPECT_EQ(kResult, Text());
    }
}

TEST_F(BirLookupTest, ATransportErrorOfEachStep) {
    // The error texts expected below hold the status line and nothing of this page, so the body of
    // a refused request must not show up.
    FakeReply refused;
    refused.status = 500;
    refused.body = "<html>awaria</html>";
    FakeReply dropped;
    dropped.drop = true;
    const std::string nothing = "Server returned nothing (no headers, no data): Empty reply from server";
    const std::string login = "W czasie logowania wystąpił błąd!\r\n\r\n";
    const std::string search = "W czasie pobierania raportu wystąpił błąd!\r\n\r\n";
    const std::string report = "W czasie pobierania raportu szczegółowego wystąpił błąd!\r\n\r\n";
    struct Case {
        const char* name;
        std::string failing;  // the operation whose request fails
        FakeReply failure;
        std::string error;
        std::vector<int> pauses;  // the pause follows the search and the report, failed or not
    };
    // The expected pauses show how far the lookup got: none when the login fails, one when the
    // search does, two when the report does.
    const Case kCases[] = {
        {"the login refused", "Zaloguj", refused, login + "HTTP/1.1 500 Internal Server Error", {}},
        {"the login unanswered", "Zaloguj", dropped, login + nothing, {}},
        {"the search refused", "DaneSzukajPodmioty", refused, search + "HTTP/1.1 500 Internal Server Error", {700}},
        {"the search unanswered", "DaneSzukajPodmioty", dropped, search + nothing, {700}},
        {"the report refused",
         "DanePobierzPelnyRaport",
         refused,
         report + "HTTP/1.1 500 Internal Server Error",
         {700, 700}},
        {"the report unanswered", "DanePobierzPelnyRaport", dropped, report + nothing, {700, 700}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The answer refers to c instead of copying it. That works because kCases outlives the
        // loop and the next turn installs a new answer before its lookup.
        Registry(kSearch, kReport, kSid, [&c](const std::string& operation, const std::string& soap) {
            return operation == c.failing ? c.failure : FakeReply(soap);
        });
        EXPECT_FALSE(Lookup("5260250274"));
        EXPECT_EQ(c.error, Error());
        EXPECT_EQ(c.pauses, pauses_);
        EXPECT_EQ(std::string::npos, Error().find(kKey));
    }
}

TEST_F(BirLookupTest, ReportPrefixesAreDroppedFromEveryTag) {
    struct Case {
        const char* prefix;
        std::string text;
    };
    // What the search hit alone gives; these lines come first whatever the report holds.
    const std::string search = "REGON=12345678900000\r\nTYP=P\r\n";
    const std::string report =
        "PELNANAZWA=NAZWA Z RAPORTU\r\nKODPOCZTOWY=02-001\r\nREGON14=12345678900000\r\n"
        "REGON9=123456789\r\n";
    // The report is the same but for the prefix of its three elements, so the four known prefixes
    // and none at all must give equal text. With lokP_ the report isn't empty, so the lookup still
    // succeeds, with the search lines alone.
    const Case kCases[] = {
        {"praw_", search + report},
        {"fiz_", search + report},
        {"fizC_", search + report},
        {"fizP_", search + report},
        {"", search + report},
        // Any other prefix stays: no element of the report is found.
        {"lokP_", search},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.prefix);
        const std::string p = c.prefix;
        Registry(SearchOf("123456789"), "<root><dane><" + p + "nazwa>NAZWA Z RAPORTU</" + p + "nazwa><" + p +
                                            "adSiedzKodPocztowy>02001</" + p + "adSiedzKodPocztowy><" + p +
                                            "regon14>12345678900000</" + p + "regon14></dane></root>");
        EXPECT_TRUE(Lookup("123456789", 1)) << Error();
        EXPECT_EQ(c.text, Text());
    }
}

// The registry behind TLS: a certificate of a CA the system does not know is refused, unless the
// CA-file setting names that CA.
TEST_F(BirLookupTest, TlsIsVerifiedAgainstTheStoreOrTheCaFileSetting) {
    // TearDown restores the registry settings but not these, so the test puts them back itself,
    // before it compares anything.
    const ScriptHttpSettings saved = GetScriptHttpSettings();
    SetBirSettings({"https://localhost:" + orvix::test::PeerEnv("ORVIX_TEST_HTTPS_ROGUE_PORT") + "/echo/wsBIR"});
    SetScriptHttpSettings({});
    EXPECT_FALSE(Lookup("5260250274"));
    const std::string refused = Error();
    // The same server and certificate as before; naming its CA is the one thing that changes.
    SetScriptHttpSettings({orvix::test::PeerEnv("ORVIX_PEERS_DIR") + "/http/rogue-ca/ca.pem"});
    // Both lookups fail, so the error texts must tell them apart: a refused connection adds a
    // detail after the login message, while an answer without a session id gives the message
    // alone.
    EXPECT_FALSE(Lookup("5260250274"));
    const std::string accepted = Error();
    SetScriptHttpSettings(saved);
    EXPECT_EQ(0u, refused.rfind("W czasie logowania wystąpił błąd!\r\n\r\n", 0)) << refused;
    EXPECT_NE(std::string::npos, refused.find("certificate")) << refused;
    // The peer's echo holds no session id: the login got its answer and read it.
    EXPECT_EQ("W czasie logowania wystąpił błąd!", accepted);
}

// The script function: its key from the configuration, its pauses on the engine's clock.
class BirFunctionTest : public orvix::printouts::test::LibraryFixture {
protected:
    // A fake clock that counts its readings, so that a test can wait until the pause has looked at
    // the time again.
    class CountingClock : public FakeClock {
    public:
        using FakeClock::FakeClock;
        uint64_t TickCount() const override {
            // TickCount is const, hence the mutable counter. It is atomic because the script's
            // thread raises it while the test's thread reads it.
            ++reads_;
            return FakeClock::TickCount();
        }
        int Reads() const { return reads_.load(); }

    private:
        mutable std::atomic<int> reads_{0};
    };

    // The base class goes first, as the database, the directory and the first data module are its
    // own. The key's row is then replaced, and new parameters and a new data module are built on
    // top of it.
    void SetUp() override {
        LibraryFixture::SetUp();
        saved_ = GetBirSettings();
        SetBirSettings({registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc")});
        registry_.Answer([](const FakeRequest& r) {
            const std::string operation = Operation(r);
            return Reply(operation, operation == "Zaloguj"              ? std::string(kSid)
                                    : operation == "DaneSzukajPodmioty" ? Escaped(kSearch)
                                                                        : Escaped(kReport));
        });
        // A row left behind by an earlier run would otherwise stand beside the new one.
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_BIR_KEY'");
        orvix::testing::ExecSql(DB(),
                                "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) VALUES "
                                "('C_KNF_BIR_KEY', -1, -1, '" +
                                    std::string(kKey) + "')");
        // The data module is built on the parameters object, so it has to go before params_ is
        // given a new one.
        dm_.reset();
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
        dm_->SetClock(&clock_);
        library_ = ScriptHost(engine_);
    }
    void TearDown() override {
        // Still joinable when an assertion left the test early. The stop ends a pause that waits
        // on the standing clock, so that join can return; destroying a joinable std::thread would
        // end the whole program.
        if (runner_.joinable()) {
            engine_.Stop();
            runner_.join();
        }
        // Released while the base class's data module is still there.
        library_.reset();
        SetBirSettings(saved_);
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_BIR_KEY'");
        LibraryFixture::TearDown();
    }
    // Starts the lookup on a thread of its own; the script writes what it got.
    void Start() {
        // out_ is a plain string written on this thread, so a test reads it after join() and uses
        // the atomic ended_ merely to learn that the script is through.
        runner_ = std::thread([this] {
            // The script prints the function's result and whether the text it got holds the KRS
            // line, so success reads "TRUE TRUE".
            out_ = orvix::printouts::test::RunScript(
                engine_, "var s : String; ok : Boolean;",
                "ok := PobierzRaportZBIR('5260250274', 0, s);\nWriteLn(ok, ' ', Pos('KRS=0000012345', s) > 0);");
            ended_ = true;
        });
    }
    // The pause has read the engine's clock a few more times since the call.
    bool PauseLooked() {
        // A reading already under way may still see the old time, so one more isn't proof. After
        // three, the pause has looked at the present time and gone on waiting.
        const int from = clock_.Reads();
        return orvix::testing::WaitUntil([&] { return clock_.Reads() >= from + 3; });
    }
    size_t Requests() { return registry_.Requests().size(); }

    FakeHttpServer registry_;
    BirSettings saved_;
    CountingClock clock_{EncodeDate(2026, 1, 5)};
    script::Engine engine_;
    std::unique_ptr<TReportHelper> library_;
    std::thread runner_;
    std::atomic<bool> ended_{false};
    std::string out_;
};

TEST_F(BirFunctionTest, PausesRunOnTheEnginesClock) {
    Start();
    // The search is in; its pause waits for the engine's clock, which stands still.
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return Requests() == 2; }));
    // The pause must have taken its starting time before the clock moves; otherwise it would count
    // the 700 ms from a later point.
    ASSERT_TRUE(PauseLooked());
    EXPECT_EQ(2u, Requests());
    // 600 ms is short of the 700, so there must still be no third request.
    clock_.AdvanceSeconds(0.6);
    ASSERT_TRUE(PauseLooked());
    EXPECT_EQ(2u, Requests());
    // 700 ms have passed on the clock: the report is asked for, and its own pause begins.
    clock_.AdvanceSeconds(0.2);
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return Requests() == 3; }));
    // As with the first pause, this one has to have begun, at 800 ms on the clock, before the next
    // step. It then runs out at 1500, and the step leads to 1600.
    ASSERT_TRUE(PauseLooked());
    EXPECT_FALSE(ended_.load());
    clock_.AdvanceSeconds(0.8);
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return ended_.load(); }));
    runner_.join();
    EXPECT_EQ("TRUE TRUE\n", out_);
}

TEST_F(BirFunctionTest, AStopEndsAPause) {
    // A line hook, as a task has, so that the stop also ends the script at its next line.
    engine_.SetLineHook([](script::Engine&, int, int) {});
    Start();
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return Requests() == 2; }));
    ASSERT_TRUE(PauseLooked());
    EXPECT_FALSE(ended_.load());
    // The clock never moves: only the stop can end the pauses; the script stops at its next line.
    engine_.Stop();
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return ended_.load(); }));
    runner_.join();
    // The script's second line, WriteLn, isn't reached, so the stop message is the entire output.
    EXPECT_EQ("RUN: Script stopped", out_);
}

}  // namespace
