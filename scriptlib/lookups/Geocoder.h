// Addresses turned into coordinates by one of two outside geocoding services (MapQuest's
// geocoding, Geoapify's geocoding search), behind the script function Geocode.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

// Worker.ini [SCRIPT] GEOCODING_MAPQUEST_URL and GEOCODING_GEOAPIFY_URL: the two services'
// endpoints (a private server in place of the public one); both over HTTPS by default.
struct GeocoderSettings {
    std::string mapquest_url = "https://www.mapquestapi.com/geocoding/v1/address";
    std::string geoapify_url = "https://api.geoapify.com/v1/geocode/search";
};
void SetGeocoderSettings(const GeocoderSettings& settings);
GeocoderSettings GetGeocoderSettings();

struct GeocodeInput {
    AnsiString postal_code, city, address, house_number, province, country;
};

// 1 found, 0 not found or rejected, -1 error; the message tells why (Windows-1250). Never raises;
// the key appears in no message.
int GeocodeAddress(const GeocodeInput& input, const AnsiString& key, int provider, AnsiString& message,
                   double& latitude, double& longitude);

// The street as the second service wants it: no leading street-kind abbreviation, nothing from the
// first backslash or slash on.
AnsiString NormaliseStreet(std::string_view street);

}  // namespace orvix::printouts
