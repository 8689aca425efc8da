/*
 * Turns a postal address into latitude and longitude by one HTTP GET to one of two geocoding
 * services and a walk through the JSON reply. GeocodeAddress is the entry: it resets the outputs,
 * refuses input that cannot be searched, trims the fields and passes them to MapQuest (provider 0)
 * or Geoapify (provider 1). Both build a query, fetch it through Get and read the reply with
 * Member and Number, which tolerate missing or mistyped elements. Texts that may echo the request
 * go through Masked before they reach the message. The endpoints are the only state shared between
 * calls.
 */
#include "scriptlib/lookups/Geocoder.h"

#include <memory>

#include "json/uLkJSON.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"
#include "scriptlib/http/ScriptHttp.h"
#include "service/helpers/WebCodecs.h"

namespace orvix::printouts {

namespace {

ProcessSetting<GeocoderSettings> g_geocoder_settings;

// Set at the start of GeocodeAddress, and the text that remains when the provider is neither 0 nor
// 1.
constexpr std::string_view kUndefined = "Nieokreślony błąd"_w;
constexpr std::string_view kZeroCoordinates = "Błąd - usługa zwróciła współrzędne 0.000000,0.000000"_w;

// The error text of a request never carries the key, should the transport name the URL.
AnsiString Masked(AnsiString text, const AnsiString& key, const AnsiString& encoded_key) {
    // The encoded form goes first because that is how the key stands in the URL; the plain form
    // follows for texts that quote it decoded.
    for (const AnsiString* secret : {&encoded_key, &key}) {
        // An empty secret would match at every position, and the loop below would insert asterisks
        // without end.
        if (secret->empty()) continue;
        // The search resumes after the three asterisks just written, so a key that itself contains
        // asterisks cannot match its own mask and loop forever.
        for (size_t at = text.find(*secret); at != AnsiString::npos; at = text.find(*secret, at + 3))
            text.replace(at, secret->size(), "***");
    }
    return text;
}

// The texts that quote a reply: a provider's page may repeat the address asked, key and all.
AnsiString Unparseable(const AnsiString& body, const AnsiString& key) {
    return Masked(std::string("Błąd parsowania odpowiedzi: "_w) + DoubleQuoted(body), key, URLEncodeUTF8(key));
}
AnsiString Unprocessed(std::string_view what, const AnsiString& key) {
    return Masked(std::string("Błąd przetwarzania odpowiedzi: "_w) + DoubleQuoted(what), key, URLEncodeUTF8(key));
}

// GET of a geocoding query; false with the error's text, the key in it masked, when the request
// fails.
bool Get(const AnsiString& url, const AnsiString& key, AnsiString& body, AnsiString& error) {
    // On failure `body` stays as it was and only `error` is set, so callers return at once without
    // looking at the body.
    ScriptHttpCall call;
    call.url = url;
    call.accept = "text/html, */*";
    call.user_agent = kScriptUserAgent;
    net::HttpResponse response;
    AnsiString failure;
    if (!ScriptHttp(call, response, failure)) {
        error = Masked(failure, key, URLEncodeUTF8(key));
        return false;
    }
    body = std::move(response.body);
    return true;
}

// Null for a null or non-object parent, so lookups can be chained (reply, "info", "statuscode")
// with a single check at the end.
TlkJSONbase* Member(TlkJSONbase* object, const char16_t* name) {
    return object && object->SelfType() == jsObject ? object->Field(name) : nullptr;
}
bool IsNonEmptyList(const TlkJSONbase* value) { return value && value->SelfType() == jsList && value->Count() > 0; }
// Gives 0.0 for a missing member and for one that is not a JSON number, so "lat":"52.1" sent as a
// string reads as 0 and ends in the zero-coordinates message.
double Number(TlkJSONbase* object, const char16_t* name) {
    TlkJSONbase* value = Member(object, name);
    return value && value->SelfType() == jsNumber ? static_cast<TlkJSONnumber*>(value)->Value() : 0.0;
}

// Expects fields already trimmed by GeocodeAddress. The house number joins the street in one
// parameter: "Długa" and "5" are sent as "Długa 5". Empty postal code and city are left out of the
// query altogether.
int MapQuest(const GeocodeInput& in, const AnsiString& key, const AnsiString& base, AnsiString& message,
             double& latitude, double& longitude) {
    AnsiString street = in.address;
    if (!in.house_number.empty()) street += " " + in.house_number;
    AnsiString query =
        "?thumbMaps=false&maxResults=1&key=" + URLEncodeUTF8(key) + "&country=" + URLEncodeUTF8(in.country);
    if (!in.postal_code.empty()) query += "&postalCode=" + URLEncodeUTF8(in.postal_code);
    if (!in.city.empty()) query += "&city=" + URLEncodeUTF8(in.city);
    query += "&street=" + URLEncodeUTF8(street);
    AnsiString body;
    if (!Get(base + query, key, body, message)) return -1;
    // The result for an exception or an early exit: -1 until the service's own status has been
    // accepted, 0 from then on, so a malformed but accepted reply counts as not found, not as an
    // error.
    int status = -1;
    try {
        AnsiString parse_error;
        std::unique_ptr<TlkJSONbase> reply = TlkJSON::ParseJsonUtf8(body, parse_error);
        if (!reply) {
            message = Unparseable(body, key);
            return -1;
        }
        TlkJSONbase* info = Member(reply.get(), u"info");
        TlkJSONbase* code_value = Member(info, u"statuscode");
        // A missing or non-numeric statuscode counts as 0, and the reply is then judged by its
        // results alone.
        const int code = code_value && code_value->SelfType() == jsNumber
                             ? static_cast<int>(static_cast<TlkJSONnumber*>(code_value)->Value())
                             : 0;
        if (code != 0) {
            message = std::string("Błąd: \"statuscode\" : \""_w) + std::to_string(code) + "\"";
            // Code 400 is answered as a rejected address (0); another non-zero code, such as 403,
            // is an error (-1).
            return code == 400 ? 0 : -1;
        }
        status = 0;
        TlkJSONbase* results = Member(reply.get(), u"results");
        if (!IsNonEmptyList(results)) {
            message = "Brak lub pusty element \"results\"";
            return status;
        }
        TlkJSONbase* result = results->Child(0);
        if (!result || result->SelfType() != jsObject) {
            message = std::string("Nieprawidłowy element \"results[0]\""_w);
            return status;
        }
        TlkJSONbase* locations = Member(result, u"locations");
        if (!IsNonEmptyList(locations)) {
            message = "Brak lub pusty element \"locations\"";
            return status;
        }
        TlkJSONbase* location = locations->Child(0);
        if (!location || location->SelfType() != jsObject) {
            message = std::string("Nieprawidłowy element \"locations[0]\""_w);
            return status;
        }
        TlkJSONbase* lat_lng = Member(location, u"displayLatLng");
        if (!lat_lng) {
            message = "Brak elementu \"latLng\"";
            return status;
        }
        latitude = Number(lat_lng, u"lat");
        longitude = Number(lat_lng, u"lng");
        // Both coordinates must be non-zero, since Number gives 0 for an absent one. The outputs
        // are already written here, so a caller has to go by the return value and not by the
        // coordinates.
        if (latitude != 0 && longitude != 0) {
            message.clear();
            return 1;
        }
        message = AnsiString(kZeroCoordinates);
        return 0;
    } catch (const std::exception& e) {
        LogSwallowed("GeocodeAddress");
        message = Unprocessed(e.what(), key);
        return status;
    }
}

// Differs from MapQuest in its query: the house number has its own parameter and the street is
// normalised first. On success the message is not empty but holds the address the service matched.
int Geoapify(const GeocodeInput& in, const AnsiString& key, const AnsiString& base, AnsiString& message,
             double& latitude, double& longitude) {
    AnsiString query =
        "?lang=pl&limit=1&format=json&apiKey=" + URLEncodeUTF8(key) + "&country=" + URLEncodeUTF8(in.country);
    if (!in.postal_code.empty()) query += "&postcode=" + URLEncodeUTF8(in.postal_code);
    if (!in.house_number.empty()) query += "&housenumber=" + URLEncodeUTF8(in.house_number);
    // GeocodeAddress guarantees a city or an address. Without an address the city's name is sent
    // as the street and no city parameter goes out.
    if (!in.address.empty()) {
        if (!in.city.empty()) query += "&city=" + URLEncodeUTF8(in.city);
        query += "&street=" + URLEncodeUTF8(NormaliseStreet(in.address));
    } else if (!in.city.empty()) {
        query += "&street=" + URLEncodeUTF8(in.city);
    }
    AnsiString body;
    if (!Get(base + query, key, body, message)) return -1;
    int status = -1;
    try {
        AnsiString parse_error;
        std::unique_ptr<TlkJSONbase> reply = TlkJSON::ParseJsonUtf8(body, parse_error);
        if (!reply) {
            message = Unparseable(body, key);
            return -1;
        }
        status = 0;
        TlkJSONbase* results = Member(reply.get(), u"results");
        if (!IsNonEmptyList(results)) {
            message = std::string("Brak wyników (pusty element \"results\")"_w);
            return status;
        }
        TlkJSONbase* result = results->Child(0);
        if (!result || result->SelfType() != jsObject) {
            message = std::string("Błąd - nieprawidłowy element \"results[0]\""_w);
            return status;
        }
        latitude = Number(result, u"lat");
        longitude = Number(result, u"lon");
        // Zero coordinates return -1 here, while MapQuest returns 0 for them.
        if (latitude == 0 || longitude == 0) {
            message = AnsiString(kZeroCoordinates);
            return -1;
        }
        // The cast relies on the jsObject test above.
        message = static_cast<TlkJSONobject*>(result)->GetString("formatted");
        // A result without a rank object is accepted with no percentage. A rank without a numeric
        // confidence reads as 0 and is rejected below.
        TlkJSONbase* rank = Member(result, u"rank");
        if (rank && rank->SelfType() == jsObject) {
            const double confidence = Number(rank, u"confidence");
            const AnsiString percent = FormatFloat("0", confidence * 100);
            message += " [" + percent + "%]";
            // Confidence 0.85 adds " [85%]" and is accepted; 0.25 is rejected as 25%. The test
            // uses the unrounded value, so 0.296 is rejected although the message shows 30%. The
            // coordinates are cleared again because they were stored before this check.
            if (confidence < 0.3) {
                latitude = 0;
                longitude = 0;
                message = std::string("Błąd - zbyt niska pewność lokalizacji ["_w) + percent + "%]";
                return 0;
            }
        }
        return 1;
    } catch (const std::exception& e) {
        LogSwallowed("GeocodeAddress");
        message = Unprocessed(e.what(), key);
        return status;
    }
}

}  // namespace

void SetGeocoderSettings(const GeocoderSettings& settings) { g_geocoder_settings.Set(settings); }

GeocoderSettings GetGeocoderSettings() { return g_geocoder_settings.Get(); }

// Prefixes are compared without regard to case, and the space that ends each one keeps "Osiedlowa"
// whole. The text must come without leading spaces, or no prefix matches; GeocodeAddress trims it
// beforehand. "ul. Długa 5/7" becomes "Długa 5".
AnsiString NormaliseStreet(std::string_view street) {
    AnsiString text(street);
    for (const char* prefix : {"UL. ", "AL. ", "PL. ", "OS. ", "UL ", "AL ", "PL ", "OS "}) {
        const size_t n = std::string_view(prefix).size();
        if (text.size() >= n && UpperCase(text.substr(0, n)) == prefix) text = Trim(text.substr(n));
    }
    // Cutting at the backslash and then at the slash leaves the text before whichever comes first:
    // "Długa 5/7\2" becomes "Długa 5/7", then "Długa 5".
    const size_t backslash = text.find('\\');
    if (backslash != AnsiString::npos) text.resize(backslash);
    const size_t slash = text.find('/');
    if (slash != AnsiString::npos) text.resize(slash);
    return Trim(text);
}

int GeocodeAddress(const GeocodeInput& input, const AnsiString& key, int provider, AnsiString& message,
                   double& latitude, double& longitude) {
    // The outputs get defined values before any check, so each early return leaves zero
    // coordinates and a message.
    message = AnsiString(kUndefined);
    latitude = 0;
    longitude = 0;
    if (Trim(key).empty()) {
        message = "Brak klucza API w konfiguracji!";
        return -1;
    }
    // A postal code, house number or province alone is not enough to search by.
    if (Trim(input.city).empty() && Trim(input.address).empty()) {
        message = "Brak miasta lub adresu";
        return -1;
    }
    GeocodeInput in;
    in.country = input.country.empty() ? AnsiString("POLSKA") : input.country;
    in.postal_code = Trim(input.postal_code);
    in.city = Trim(input.city);
    in.address = Trim(input.address);
    in.province = Trim(input.province);
    in.house_number = Trim(input.house_number);
    // One copy of the settings serves the whole call, so a later SetGeocoderSettings affects only
    // later calls.
    const GeocoderSettings settings = GetGeocoderSettings();
    if (provider == 0) return MapQuest(in, key, settings.mapquest_url, message, latitude, longitude);
    if (provider == 1) return Geoapify(in, key, settings.geoapify_url, message, latitude, longitude);
    return -1;
}

}  // namespace orvix::printouts
