#include "workers/TaskModules.h"

#include <mutex>

#include "mail/Pop3Client.h"
#include "mail/WyslijWiadomosc.h"
#include "scriptlib/devices/ScriptDevices.h"
#include "scriptlib/http/ScriptHttp.h"
#include "scriptlib/lookups/BirLookup.h"
#include "scriptlib/lookups/Geocoder.h"
#include "scriptlib/maps/MapTexts.h"
#include "service/config/Config.h"
#include "workers/DataModuleBackup.h"
#include "workers/DataModuleEksport.h"
#include "workers/DataModuleImport.h"
#include "workers/DataModuleMailer.h"
#include "workers/DataModulePascalScript.h"
#include "workers/DataModuleResponder.h"
#include "workers/DataModuleSQL.h"
#include "workers/DataModuleWydrukiNarzedzia.h"
#include "workers/DataModuleZalaczniki.h"
#include "workers/ProgramTasks.h"

namespace orvix {

void RegisterTaskModules() {
    static std::once_flag mail_settings;
    std::call_once(mail_settings, [] {
        AddConfigListener([](const TConfig& config) {
            SetMailTlsDefaults({config.MAIL_TLS_CA_FILE, config.MAIL_TLS_NO_VERIFY});
            auto bytes = [](int kilobytes) { return static_cast<std::size_t>(kilobytes) * 1024; };
            SetPop3Limits({bytes(config.MAIL_POP3_LINE_LIMIT), bytes(config.MAIL_POP3_RESPONSE_LIMIT),
                           bytes(config.MAIL_POP3_MESSAGE_LIMIT)});
            printouts::TMapPageSettings maps;
            for (auto [value, setting] : {std::pair{&config.MAPS_MAPQUEST_JS, &maps.mapquest_js},
                                          {&config.MAPS_MAPQUEST_CSS, &maps.mapquest_css},
                                          {&config.MAPS_LEAFLET_JS, &maps.leaflet_js},
                                          {&config.MAPS_LEAFLET_CSS, &maps.leaflet_css},
                                          {&config.MAPS_TILE_URL, &maps.tile_url},
                                          {&config.MAPS_TILE_ATTRIBUTION, &maps.tile_attribution},
                                          {&config.MAPS_GEOLET_FILE, &maps.geolet_file}})
                if (!value->empty()) *setting = *value;
            printouts::SetMapPageSettings(maps);
            printouts::SetScriptHttpSettings({config.SCRIPT_HTTP_TLS_CA_FILE,
                                              static_cast<int64_t>(config.SCRIPT_HTTP_BODY_LIMIT) * 1024,
                                              static_cast<int64_t>(config.SCRIPT_HTTP_SILENCE_LIMIT) * 1000});
            printouts::GeocoderSettings geocoder;
            if (!config.SCRIPT_GEOCODING_MAPQUEST_URL.empty())
                geocoder.mapquest_url = config.SCRIPT_GEOCODING_MAPQUEST_URL;
            if (!config.SCRIPT_GEOCODING_GEOAPIFY_URL.empty())
                geocoder.geoapify_url = config.SCRIPT_GEOCODING_GEOAPIFY_URL;
            printouts::SetGeocoderSettings(geocoder);
            printouts::BirSettings bir;
            if (!config.SCRIPT_BIR_URL.empty()) bir.endpoint = config.SCRIPT_BIR_URL;
            printouts::SetBirSettings(bir);
            printouts::SetSerialPortNames(config.SERIAL);
        });
    });
    RegisterDataModuleSQL();
    RegisterProgramTasks();
    RegisterDataModuleEksport();
    RegisterDataModuleImport();
    RegisterDataModulePascalScript();
    RegisterDataModuleWydrukiNarzedzia();
    RegisterDataModuleMailer();
    RegisterDataModuleBackup();
    RegisterDataModuleZalaczniki();
    RegisterDataModuleResponder();
}

}  // namespace orvix
