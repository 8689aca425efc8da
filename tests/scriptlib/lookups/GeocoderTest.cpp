// Geocoding against two recording fake providers of ours (the public services cannot be reached
// from the tests): the query strings byte for byte, every status and message of the replies, and
// the script function reading its provider and key from the configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "scriptlib/http/ScriptHttp.h"
#include "scriptlib/lookups/BirLookup.h"
#include "scriptlib/lookups/Geocoder.h"
#include "service/config/Config.h"
#include "tests/scriptlib/FakeHttpServer.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/PeerEnv.h"
#include "workers/TaskModules.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::operator""_w;

namespace {

using orvix::printouts::test::FakeHttpServer;
using orvix::printouts::test::FakeReply;
using orvix::printouts::test::FakeRequest;
using FakeProvider = FakeHttpServer;

// GoogleTest builds a new fixture object for each test, so both fakes start with an empty list of
// targets and a test may count requests from zero. The geocoder's settings outlive the fixture,
// which is why they are saved and put back.
class GeocoderTest : public ::testing::Test {
protected:
    // The current settings are read before they are replaced; in the other order TearDown would
    // put back the fakes' addresses. Provider 0 is the first address, provider 1 the second.
    void SetUp() override {
        saved_ = GetGeocoderSettings();
        SetGeocoderSettings({mapquest_.Url("/geocoding/v1/address"), geoapify_.Url("/v1/geocode/search")});
    }
    void TearDown() override { SetGeocoderSettings(saved_); }
    // status|message (UTF-8)|lat|lng
    static std::string Geocode(const GeocodeInput& input, int provider, const std::string& key = "KLUCZ-123") {
        AnsiString message;
        // Both start at -1, a value no case expects, so a "0|0" in a result proves that the
        // geocoder itself cleared the coordinates on failure.
        double lat = -1, lng = -1;
        const int status = GeocodeAddress(input, key, provider, message, lat, lng);
        // "%g" prints at most six significant digits and drops trailing zeros: 51.75 stays "51.75"
        // and zero becomes "0". Expected results have to be written in that form.
        char coords[64];
        snprintf(coords, sizeof coords, "%g|%g", lat, lng);
        return std::to_string(status) + "|" + Win1250ToUtf8(message) + "|" + coords;
    }
    // Takes UTF-8, as the test source is written, and converts to Windows-1250 for the geocoder.
    // The fifth field is fixed to "mazowieckie", and no expected query string contains it: the
    // region is not sent.
    static GeocodeInput Input(const std::string& postal, const std::string& city, const std::string& address,
                              const std::string& house = "", const std::string& country = "") {
        return {Utf8ToWin1250(postal), Utf8ToWin1250(city), Utf8ToWin1250(address),
                Utf8ToWin1250(house),  "mazowieckie",       Utf8ToWin1250(country)};
    }
    FakeProvider mapquest_, geoapify_;
    GeocoderSettings saved_;
};

// The results of Geocode are dropped here; the requests the fakes recorded are what is compared.
TEST_F(GeocoderTest, QueryStringsByteForByte) {
    // Both prefixes stop right after "country=", so each case supplies the country first. An empty
    // country is sent as POLSKA, a given one such as NIEMCY as it stands.
    const std::string mq = "/geocoding/v1/address?thumbMaps=false&maxResults=1&key=KLUCZ-123&country=";
    const std::string ga = "/v1/geocode/search?lang=pl&limit=1&format=json&apiKey=KLUCZ-123&country=";
    struct Case {
        const char* name;
        GeocodeInput input;
        int provider;
        std::string target;
    };
    // For "ul. Długa 5/7" with house "12", provider 0 gets the text joined,
    // "ul.+D%C5%82uga+5%2F7+12". Provider 1 loses the "ul." and the "/7", giving "D%C5%82uga+5",
    // with the house number in a parameter of its own. "Ł" leaves as %C5%81, its UTF-8 bytes,
    // although the input was Windows-1250. Spaces around the postal code and the city are trimmed.
    const Case kCases[] = {
        {"the address unchanged, the house number after it", Input(" 90-001 ", "Łódź", "ul. Długa 5/7", "12"), 0,
         mq + "POLSKA&postalCode=90-001&city=%C5%81%C3%B3d%C5%BA&street=ul.+D%C5%82uga+5%2F7+12"},
        {"the street is always sent", Input("", "Łódź", "", "", "NIEMCY"), 0,
         mq + "NIEMCY&city=%C5%81%C3%B3d%C5%BA&street="},
        {"the street normalised", Input("90-001", "Łódź", "ul. Długa 5/7", "12"), 1,
         ga + "POLSKA&postcode=90-001&housenumber=12&city=%C5%81%C3%B3d%C5%BA&street=D%C5%82uga+5"},
        {"a city alone goes as the street", Input("", " Łódź ", "  "), 1, ga + "POLSKA&street=%C5%81%C3%B3d%C5%BA"},
        {"an address without a city", Input("", "", "Al Jana Pawła\\3"), 1, ga + "POLSKA&street=Jana+Paw%C5%82a"},
    };
    // Each fake keeps its targets for the whole test, so the expected count runs on separately per
    // provider.
    size_t mq_count = 0, ga_count = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Geocode(c.input, c.provider);
        const auto targets = c.provider == 0 ? mapquest_.Targets() : geoapify_.Targets();
        size_t& count = c.provider == 0 ? mq_count : ga_count;
        // One call must add exactly one request. This is an ASSERT because back() on an empty list
        // would be undefined.
        ASSERT_EQ(++count, targets.size());
        EXPECT_EQ(c.target, targets.back());
    }
}

// A key of spaces counts as none, and a postal code alone is not a place. Provider 2 has both a
// key and a city and still fails, as no such provider exists. All three return -1 with cleared
// coordinates, and the empty target lists show that the refusal comes before anything is sent.
TEST_F(GeocoderTest, NoRequestWithoutAKeyOrAPlace) {
    EXPECT_EQ("-1|Brak klucza API w konfiguracji!|0|0", Geocode(Input("", "Łódź", ""), 0, "  "));
    EXPECT_EQ("-1|Brak miasta lub adresu|0|0", Geocode(Input("00-001", " ", " "), 1));
    EXPECT_EQ("-1|Nieokreślony błąd|0|0", Geocode(Input("", "Łódź", ""), 2));
    EXPECT_TRUE(mapquest_.Targets().empty());
    EXPECT_TRUE(geoapify_.Targets().empty());
}

TEST_F(GeocoderTest, EveryStatusAndMessage) {
    struct Case {
        const char* name;
        int provider;
        std::string reply;
        std::string result;
    };
    // Opens the first provider's reply up to its first location; a case appends the location and
    // the closing brackets. With "2]}]}" it becomes {"results":[{"locations":[2]}]}.
    const std::string results = R"({"results":[{"locations":[)";
    // A single zero coordinate is enough to reject a place, and the values received stay in the
    // output: lat 0 with lng 19.45 ends in "0|19.45". Provider 0 reports this as status 0,
    // provider 1 as -1. A confidence of 0.3 passes and 0.29 does not; 0.29 * 100 lies just under
    // 29 in a double, so "[29%]" needs rounding, not truncation. A missing rank is accepted and
    // leaves the percentage out of the message.
    const Case kCases[] = {
        {"found", 0, results + R"({"displayLatLng":{"lat":51.75,"lng":19.45}}]}]})", "1||51.75|19.45"},
        {"status code 400", 0, R"({"info":{"statuscode":400}})", "0|Błąd: \"statuscode\" : \"400\"|0|0"},
        {"another status code", 0, R"({"info":{"statuscode":403}})", "-1|Błąd: \"statuscode\" : \"403\"|0|0"},
        {"not parseable", 0, "<html>", "-1|Błąd parsowania odpowiedzi: \"<html>\"|0|0"},
        {"no results", 0, R"({"info":{"statuscode":0}})", "0|Brak lub pusty element \"results\"|0|0"},
        {"empty results", 0, R"({"results":[]})", "0|Brak lub pusty element \"results\"|0|0"},
        {"a result that is no object", 0, R"({"results":[1]})", "0|Nieprawidłowy element \"results[0]\"|0|0"},
        {"no locations", 0, R"({"results":[{}]})", "0|Brak lub pusty element \"locations\"|0|0"},
        {"a location that is no object", 0, results + "2]}]}", "0|Nieprawidłowy element \"locations[0]\"|0|0"},
        {"no coordinates", 0, results + "{}]}]}", "0|Brak elementu \"latLng\"|0|0"},
        {"zero coordinates", 0, results + R"({"displayLatLng":{"lat":0,"lng":19.45}}]}]})",
         "0|Błąd - usługa zwróciła współrzędne 0.000000,0.000000|0|19.45"},
        {"found with its confidence", 1,
         R"({"results":[{"lat":52.1,"lon":21.2,"formatted":"Długa 5, Łódź","rank":{"confidence":0.3}}]})",
         "1|Długa 5, Łódź [30%]|52.1|21.2"},
        {"too little confidence", 1,
         R"({"results":[{"lat":52.1,"lon":21.2,"formatted":"Długa 5","rank":{"confidence":0.29}}]})",
         "0|Błąd - zbyt niska pewność lokalizacji [29%]|0|0"},
        {"found without a rank", 1, R"({"results":[{"lat":52.1,"lon":21.2,"formatted":"Długa"}]})",
         "1|Długa|52.1|21.2"},
        {"no results", 1, R"({"results":[]})", "0|Brak wyników (pusty element \"results\")|0|0"},
        {"a result that is no object", 1, R"({"results":["x"]})", "0|Błąd - nieprawidłowy element \"results[0]\"|0|0"},
        {"zero coordinates", 1, R"({"results":[{"lat":52.1,"lon":0}]})",
         "-1|Błąd - usługa zwróciła współrzędne 0.000000,0.000000|52.1|0"},
        {"not parseable", 1, "{", "-1|Błąd parsowania odpowiedzi: \"{\"|0|0"},
    };
    // The provider number goes into the trace because names such as "no results" occur for both
    // providers.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.provider));
        (c.provider == 0 ? mapquest_ : geoapify_).Reply(c.reply);
        EXPECT_EQ(c.result, Geocode(Input("", "Łódź", "Długa"), c.provider));
    }
}

// The wording of the connection error is left open. A result longer than "-1||0|0" means that some
// message was given, and rfind(x, 0) == 0 tests that the string starts with x.
TEST_F(GeocoderTest, ATransportErrorNamesNoKey) {
    const std::string closed = orvix::printouts::test::ClosedUrl();
    SetGeocoderSettings({closed + "/a", closed + "/b"});
    for (int provider : {0, 1}) {
        const std::string result = Geocode(Input("", "Łódź", ""), provider, "TAJNY-KLUCZ");
        EXPECT_EQ(0u, result.rfind("-1|", 0)) << result;
        EXPECT_GT(result.size(), std::string("-1||0|0").size()) << result;
        EXPECT_EQ(std::string::npos, result.find("TAJNY")) << result;
    }
}

// A failed request gives the transport's text; a reply that cannot be read is quoted with the key
// masked where it repeats the request.
TEST_F(GeocoderTest, FailuresNameNoKey) {
    // A key that URL encoding changes, so that both of its forms are looked for.
    const std::string key = "TAJNY+KLUCZ/1";
    // The form in which the key travels in the URL: "+" becomes %2B and "/" becomes %2F.
    const std::string encoded = "TAJNY%2BKLUCZ%2F1";
    // The request's address with *** where the key stood. A server sees only the path and query,
    // so the cases below cut off the length of Url("") before comparing with the repeated target.
    const std::string mq =
        mapquest_.Url("/geocoding/v1/address") +
        "?thumbMaps=false&maxResults=1&key=***&country=POLSKA&city=%C5%81%C3%B3d%C5%BA&street=D%C5%82uga";
    const std::string ga =
        geoapify_.Url("/v1/geocode/search") +
        "?lang=pl&limit=1&format=json&apiKey=***&country=POLSKA&city=%C5%81%C3%B3d%C5%BA&street=D%C5%82uga";
    FakeReply forbidden;
    forbidden.status = 403;
    forbidden.body = R"({"error":"key"})";
    FakeReply dropped;
    dropped.drop = true;
    // libcurl's general text for an empty reply, then its detail for this transfer.
    const std::string nothing = "Server returned nothing (no headers, no data): Empty reply from server";
    // A provider's page that repeats the request's target, key and all.
    const auto repeated = [](const FakeRequest& r) { return FakeReply("<p>" + r.target + "</p>"); };
    struct Case {
        const char* name;
        int provider;
        std::function<FakeReply(const FakeRequest&)> answer;
        std::string result;
    };
    // The lambdas capture forbidden and dropped by reference, so both must stay alive until the
    // loop has finished.
    const Case kCases[] = {
        {"an error status", 0, [&](const FakeRequest&) { return forbidden; }, "-1|HTTP/1.1 403 Forbidden|0|0"},
        {"no answer", 0, [&](const FakeRequest&) { return dropped; }, "-1|" + nothing + "|0|0"},
        {"an error status", 1, [&](const FakeRequest&) { return forbidden; }, "-1|HTTP/1.1 403 Forbidden|0|0"},
        {"no answer", 1, [&](const FakeRequest&) { return dropped; }, "-1|" + nothing + "|0|0"},
        {"a page repeating the request", 0, repeated,
         "-1|Błąd parsowania odpowiedzi: \"<p>" + mq.substr(mapquest_.Url("").size()) + "</p>\"|0|0"},
        {"a page repeating the request", 1, repeated,
         "-1|Błąd parsowania odpowiedzi: \"<p>" + ga.substr(geoapify_.Url("").size()) + "</p>\"|0|0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.provider));
        FakeProvider& provider = c.provider == 0 ? mapquest_ : geoapify_;
        provider.Answer(c.answer);
        // The search below starts at "ey=" because that ending is common to the first provider's
        // "key=" and the second's "apiKey=".
        const std::string result = Geocode(Input("", "Łódź", "Długa"), c.provider, key);
        // The request itself carried the key.
        EXPECT_NE(std::string::npos, provider.Targets().back().find("ey=" + encoded + "&"));
        EXPECT_EQ(c.result, result);
        // "TAJNY" has no character that encoding changes, so this one search finds the plain key
        // and the encoded one.
        EXPECT_EQ(std::string::npos, result.find("TAJNY")) << result;
    }
}

// The providers behind TLS: a certificate of a CA the system does not know is refused, unless the
// CA-file setting names that CA.
TEST_F(GeocoderTest, TlsIsVerifiedAgainstTheStoreOrTheCaFileSetting) {
    // The fixture restores the geocoder's settings only; the HTTP settings have to be put back by
    // this test.
    const ScriptHttpSettings saved = GetScriptHttpSettings();
    const std::string rogue = "https://localhost:" + orvix::test::PeerEnv("ORVIX_TEST_HTTPS_ROGUE_PORT");
    SetGeocoderSettings({rogue + "/echo/geocoding/v1/address", rogue + "/echo/v1/geocode/search"});
    struct Case {
        int provider;
        std::string ca_file;
        std::string result;  // or its start
    };
    const std::string ca = orvix::test::PeerEnv("ORVIX_PEERS_DIR") + "/http/rogue-ca/ca.pem";
    const Case kCases[] = {
        {0, "", "-1|SSL peer certificate or SSH remote key was not OK: "},
        {1, "", "-1|SSL peer certificate or SSH remote key was not OK: "},
        // The peer's echo is JSON without results: the reply was received and read.
        {0, ca, "0|Brak lub pusty element \"results\"|0|0"},
        {1, ca, "0|Brak wyników (pusty element \"results\")|0|0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.provider) + " " + c.ca_file);
        SetScriptHttpSettings({c.ca_file});
        const std::string result = Geocode(Input("", "Łódź", "Długa"), c.provider);
        EXPECT_EQ(0u, result.rfind(c.result, 0)) << result;
        // Compares two truths: the word "certificate" must appear when no CA file is set and must
        // be absent when one is.
        EXPECT_EQ(c.ca_file.empty(), result.find("certificate") != std::string::npos) << result;
    }
    // Reached after a failed comparison too, since the loop uses EXPECT and not ASSERT.
    SetScriptHttpSettings(saved);
}

// Worker.ini's [SCRIPT] endpoints reach the geocoder and the registry lookup, left out the public
// services over HTTPS; its body limit (kilobytes) reaches the script HTTP layer in bytes.
TEST(ScriptEndpointSettings, WorkerIniOrTheHttpsDefaults) {
    // A plain TEST has no fixture to restore anything, so all three settings that the config
    // changes are saved here.
    const GeocoderSettings saved_geocoder = GetGeocoderSettings();
    const BirSettings saved_bir = GetBirSettings();
    const ScriptHttpSettings saved_http = GetScriptHttpSettings();
    // Has to come before the first NotifyConfigListeners, so that the modules are in place to
    // receive the config.
    RegisterTaskModules();
    struct Case {
        const char* name;
        std::string mapquest, geoapify, bir, ca_file;  // configured: empty for none
        std::string mapquest_used, geoapify_used, bir_used;
        int body_limit_kb;
        int64_t body_limit_used;
    };
    // The first row passes the config's own default limit and expects 256 << 20 = 268435456 bytes,
    // so that default must be 262144 kilobytes. In the second row 3 becomes 3 * 1024 = 3072. An
    // empty CA file has no substitute and stays empty.
    const Case kCases[] = {
        {"defaults", "", "", "", "", "https://www.mapquestapi.com/geocoding/v1/address",
         "https://api.geoapify.com/v1/geocode/search",
         "https://wyszukiwarkaregon.stat.gov.pl/wsBIR/UslugaBIRzewnPubl.svc", TConfig{}.SCRIPT_HTTP_BODY_LIMIT,
         int64_t{256} << 20},
        {"an http address is honoured", "http://mq.example/geocoding/v1/address", "https://ga.example/s",
         "https://bir.example/wsBIR/UslugaBIRzewnPubl.svc", "/etc/orvix/ca.pem",
         "http://mq.example/geocoding/v1/address", "https://ga.example/s",
         "https://bir.example/wsBIR/UslugaBIRzewnPubl.svc", 3, 3072},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new config for each row, so that nothing set by the previous one carries over.
        TConfig config;
        config.SCRIPT_GEOCODING_MAPQUEST_URL = c.mapquest;
        config.SCRIPT_GEOCODING_GEOAPIFY_URL = c.geoapify;
        config.SCRIPT_BIR_URL = c.bir;
        config.SCRIPT_HTTP_TLS_CA_FILE = c.ca_file;
        config.SCRIPT_HTTP_BODY_LIMIT = c.body_limit_kb;
        NotifyConfigListeners(config);
        EXPECT_EQ(c.mapquest_used, GetGeocoderSettings().mapquest_url);
        EXPECT_EQ(c.geoapify_used, GetGeocoderSettings().geoapify_url);
        EXPECT_EQ(c.bir_used, GetBirSettings().endpoint);
        EXPECT_EQ(c.ca_file, GetScriptHttpSettings().ca_file);
        EXPECT_EQ(c.body_limit_used, GetScriptHttpSettings().body_limit);
    }
    // The default config goes out first and the saved settings after it; the other way round, the
    // notification would overwrite what was just restored.
    NotifyConfigListeners(TConfig{});
    SetGeocoderSettings(saved_geocoder);
    SetBirSettings(saved_bir);
    SetScriptHttpSettings(saved_http);
}

// The script function: the provider and its key from the configuration.
class GeocodeFunctionTest : public orvix::printouts::test::LibraryFixture {
protected:
    // The base class comes first here and last in TearDown, because the DELETE there still needs
    // its database.
    void SetUp() override {
        LibraryFixture::SetUp();
        saved_ = GetGeocoderSettings();
        SetGeocoderSettings({mapquest_.Url("/m"), geoapify_.Url("/g")});
    }
    void TearDown() override {
        SetGeocoderSettings(saved_);
        // STARTING WITH compares a literal prefix, so the underscores are not wildcards as they
        // would be in LIKE.
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME STARTING WITH 'C_KNF_MAPS_'");
        LibraryFixture::TearDown();
    }
    // Old rows are deleted first because a test may call this more than once, and a second
    // provider row would otherwise join the first. Only the second provider gets a key.
    std::string Run(int provider) {
        orvix::testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE NAME STARTING WITH 'C_KNF_MAPS_'");
        orvix::testing::ExecSql(DB(),
                                "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER) VALUES "
                                "('C_KNF_MAPS_GEOCODING_PROVIDER', -1, -1, " +
                                    std::to_string(provider) + ")");
        orvix::testing::ExecSql(DB(),
                                "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) VALUES "
                                "('C_KNF_MAPS_GEOAPIFYAPI_KEY', -1, -1, 'KLUCZ-G')");
        // Parameters and data module are made anew after the inserts, so that a run does not work
        // with values read by the one before. The data module is built on *params_, which
        // therefore comes first.
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
        script::Engine e;
        // Held in a local so that it lives until the script has finished.
        auto library = ScriptHost(e);
        // m starts as 'x', so a message the function left untouched would show in the output.
        // FloatToStr writes a decimal comma here: 51.5 is expected as "51,5".
        return orvix::printouts::test::RunScript(e, "var m : String; la, ln : Real; s : Integer;",
                                                 "m := 'x'; s := Geocode('', 'Łódź', 'Długa', '', '', '', m, la, ln); "
                                                 "WriteLn(s, '|', m, '|', FloatToStr(la), '|', FloatToStr(ln));");
    }
    FakeProvider mapquest_, geoapify_;
    GeocoderSettings saved_;
};

TEST_F(GeocodeFunctionTest, TheConfiguredProviderAndItsKey) {
    geoapify_.Reply(R"({"results":[{"lat":51.5,"lon":19.5,"formatted":"Długa, Łódź"}]})");
    EXPECT_EQ("1|Długa, Łódź|51,5|19,5\n", Run(1));
    ASSERT_EQ(1u, geoapify_.Targets().size());
    EXPECT_NE(std::string::npos, geoapify_.Targets()[0].find("apiKey=KLUCZ-G&"));
    // The first provider's key is blank; provider 2 reads no key at all.
    EXPECT_EQ("-1|Brak klucza API w konfiguracji!|0|0\n", Run(0));
    // Called directly with a key, provider 2 gives "Nieokreślony błąd"; here the key is empty and
    // its message wins, so the key is checked before the provider number.
    EXPECT_EQ("-1|Brak klucza API w konfiguracji!|0|0\n", Run(2));
    EXPECT_TRUE(mapquest_.Targets().empty());
    // Still the one request from the first run: neither refused call reached a fake.
    EXPECT_EQ(1u, geoapify_.Targets().size());
}

}  // namespace
