// The business-registry lookup against a fake registry of ours speaking its SOAP 1.2 replies (the
// public service cannot be reached from the tests): the envelopes and headers sent, every error
// text, the search and report columns, the report names and the pauses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"
#include "printouts/BirLookup.h"
#include "tests/scriptlib/FakeHttpServer.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::printouts::test::FakeHttpServer;
using orvix::printouts::test::FakeRequest;

namespace {

constexpr const char* kKey = "abcde12345ABCDE12345";
constexpr const char* kSid = "SESJA67890SESJA67890";

// An inner document as the registry sends it: escaped inside the result element.
std::string Escaped(const std::string& xml) {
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

std::string Reply(const std::string& operation, const std::string& result) {
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><" + operation +
           "Response xmlns=\"http://CIS/BIR/PUBL/2014/07\"><" + operation + "Result>" + result + "</" + operation +
           "Result></" + operation + "Response></s:Body></s:Envelope>";
}

class BirLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetBirSettings();
        SetBirSettings({registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc")});
        Registry(
            R"(<root><dane><Regon>123456789</Regon><Nip>5260250274</Nip><Typ>P</Typ><SilosID>6</SilosID>)"
            "<Nazwa>ACME\t SP.  Z O.O.</Nazwa><Wojewodztwo>MAZOWIECKIE</Wojewodztwo><Powiat>m. st. Warszawa</Powiat>"
            "<Gmina>Mokotów</Gmina><Miejscowosc>Warszawa</Miejscowosc><KodPocztowy></KodPocztowy>"
            "<Ulica>ul. Długa</Ulica><NrNieruchomosci>5</NrNieruchomosci><NrLokalu></NrLokalu></dane></root>",
            "<root><dane><praw_regon9>123456789</praw_regon9><praw_regon14>12345678900000</praw_regon14>"
            "<praw_nazwa>ACME SPÓŁKA</praw_nazwa><praw_adSiedzKodPocztowy>02001</praw_adSiedzKodPocztowy>"
            "<praw_numerWrejestrzeEwidencji>0000012345</praw_numerWrejestrzeEwidencji>"
            "<praw_adresEmail>BIURO@ACME.PL</praw_adresEmail><praw_numerTelefonu>221234567</praw_numerTelefonu>"
            "<praw_adSiedzKraj_Nazwa>POLSKA</praw_adSiedzKraj_Nazwa>"
            "<praw_dataRozpoczeciaDzialalnosci>2001-02-03</praw_dataRozpoczeciaDzialalnosci>"
            "<praw_podstawowaFormaPrawna_Nazwa>OSOBA PRAWNA</praw_podstawowaFormaPrawna_Nazwa></dane></root>");
    }
    void TearDown() override { SetBirSettings(saved_); }
    // The registry's answers: the session, the search result, the full report.
    void Registry(const std::string& search, const std::string& report, const std::string& sid = kSid) {
        registry_.Answer([=](const FakeRequest& r) {
            if (r.body.find("<ns:Zaloguj>") != std::string::npos) return Reply("Zaloguj", sid);
            if (r.body.find("<ns:DaneSzukajPodmioty>") != std::string::npos)
                return Reply("DaneSzukajPodmioty", Escaped(search));
            return Reply("DanePobierzPelnyRaport", Escaped(report));
        });
    }
    bool Lookup(const std::string& number, int kind = 0, const std::string& key = kKey) {
        list_.Clear();
        pauses_.clear();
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
    ASSERT_TRUE(Lookup("5260250274")) << Error();
    EXPECT_EQ("", Error());
    EXPECT_EQ((std::vector<int>{700, 700}), pauses_);
    const auto requests = registry_.Requests();
    ASSERT_EQ(3u, requests.size());
    const std::string to = "<wsa:To>" + registry_.Url("/wsBIR/UslugaBIRzewnPubl.svc") + "</wsa:To>";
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
    EXPECT_EQ(head + header + action + "DanePobierzPelnyRaport</wsa:Action>" + to +
                  "</soap:Header><soap:Body><ns:DanePobierzPelnyRaport><ns:pRegon>12345678900000</ns:pRegon>"
                  "<ns:pNazwaRaportu>PublDaneRaportPrawna</ns:pNazwaRaportu></ns:DanePobierzPelnyRaport>"
                  "</soap:Body></soap:Envelope>",
              requests[2].body);
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("/wsBIR/UslugaBIRzewnPubl.svc", requests[i].target);
        EXPECT_NE(std::string::npos, requests[i].headers.find("Content-Type: application/soap+xml; charset=UTF-8\r\n"));
        EXPECT_NE(std::string::npos, requests[i].headers.find("User-Agent: Apache-HttpClient/4.1.1 (java 1.5)\r\n"));
        // The session id goes with every request after the login.
        EXPECT_EQ(i > 0, requests[i].headers.find(std::string("sid: ") + kSid + "\r\n") != std::string::npos);
    }
    EXPECT_EQ(
        "PELNANAZWA=ACME SP. Z O.O.\r\nNIP=5260250274\r\nREGON=12345678900000\r\nWOJEWÓDZTWO=MAZOWIECKIE\r\n"
        "POWIAT=m. st. Warszawa\r\nGMINA=Mokotów\r\nMIASTO=Warszawa\r\nADRES=ul. Długa\r\nADRESDOM=5\r\n"
        "TYP=P\r\nSILOSID=6\r\nKODPOCZTOWY=02-001\r\nKRS=0000012345\r\nREGON14=12345678900000\r\n"
        "REGON9=123456789\r\nEMAIL=biuro@acme.pl\r\nTELEFON=221234567\r\nKRAJ=POLSKA\r\n"
        "ROZPOCZECIE=2001-02-03\r\nPODSTFORMAPRAWNA=OSOBA PRAWNA\r\n",
        Text());
}

TEST_F(BirLookupTest, ErrorsBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::string number;
        int kind;
        std::string key;
        std::string error;
    };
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
    EXPECT_TRUE(registry_.Requests().empty());
}

TEST_F(BirLookupTest, RegistryAnswers) {
    // Two hits: the first is reported; a nine-digit REGON goes to the report with five zeros.
    Registry(
        "<root><dane><Regon>111111111</Regon><Typ>F</Typ><SilosID>1</SilosID></dane>"
        "<dane><Regon>222222222</Regon></dane></root>",
        "<root><dane><fiz_regon9>111111111</fiz_regon9><fizC_nazwa>PIERWSZY</fizC_nazwa></dane></root>");
    EXPECT_TRUE(Lookup("111111111", 1)) << Error();
    EXPECT_NE(std::string::npos, registry_.Requests().back().body.find("<ns:pRegon>11111111100000</ns:pRegon>"));
    EXPECT_EQ("REGON=11111111100000\r\nTYP=F\r\nSILOSID=1\r\nPELNANAZWA=PIERWSZY\r\nREGON9=111111111\r\n", Text());

    // No REGON: the search columns, false and no error, no report asked for.
    Registry("<root><dane><Nazwa>BEZ REGONU</Nazwa></dane></root>", "");
    const size_t before = registry_.Requests().size();
    EXPECT_FALSE(Lookup("0000012345", 2));
    EXPECT_EQ("", Error());
    EXPECT_EQ("PELNANAZWA=BEZ REGONU\r\n", Text());
    EXPECT_EQ(before + 2, registry_.Requests().size());
    EXPECT_EQ((std::vector<int>{700}), pauses_);

    struct Case {
        const char* name;
        std::string search, report, sid;
        std::string error;
    };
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

TEST_F(BirLookupTest, ReportNamesByTypeAndSilo) {
    struct Case {
        const char* type;
        const char* silo;
        const char* report;
    };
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
        Registry(std::string("<root><dane><Regon>123456789</Regon><Typ>") + c.type + "</Typ><SilosID>" + c.silo +
                     "</SilosID></dane></root>",
                 "<root><dane><regon14>12345678900000</regon14></dane></root>");
        EXPECT_TRUE(Lookup("123456789", 1)) << Error();
        EXPECT_NE(std::string::npos,
                  registry_.Requests().back().body.find(std::string("<ns:pNazwaRaportu>") + c.report + "<"));
    }
}

TEST_F(BirLookupTest, ValuesAreEscapedInTheEnvelopeAndFailuresNameNoKey) {
    Registry("<root></root>", "");
    EXPECT_FALSE(Lookup("1<2&3"));
    EXPECT_NE(std::string::npos, registry_.Requests().back().body.find("<dat:Nip>1&lt;2&amp;3</dat:Nip>"));
    SetBirSettings({orvix::printouts::test::ClosedUrl() + "/wsBIR/UslugaBIRzewnPubl.svc"});
    EXPECT_FALSE(Lookup("5260250274"));
    EXPECT_EQ(0u, Error().rfind("W czasie logowania wystąpił błąd!\r\n\r\n", 0)) << Error();
    EXPECT_GT(Error().size(), std::string("W czasie logowania wystąpił błąd!\r\n\r\n").size());
    EXPECT_EQ(std::string::npos, Error().find(kKey));
}

}  // namespace
