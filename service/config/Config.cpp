#include "service/config/Config.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/ServiceHost.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/SystemUtils.h"

namespace orvix {

std::string DefaultWorkerIniPath() { return ExecutableDir() + "Worker.ini"; }

std::string DefaultWorkingDir() {
    const char* state = std::getenv("STATE_DIRECTORY");
    // systemd lists one folder per StateDirectory entry, ":" between them.
    std::string folder = state ? std::string(state).substr(0, std::string(state).find(':')) : std::string();
    if (folder.empty()) return ExecutableDir();
    return folder.back() == '/' ? folder : folder + "/";
}

std::filesystem::path WorkingFolder(const TConfig& config) {
    std::optional<std::filesystem::path> folder;
    if (!config.DIR.empty()) {
        PathMap map;
        map.Assign(config.PATHMAP);
        folder = map.ToLocal(config.DIR);
    }
    if (!folder || folder->empty()) folder = std::filesystem::path(DefaultWorkingDir());
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(*folder, ec);
    return ec ? *folder : absolute;
}

std::filesystem::path RegistryFile(const TConfig& config) { return WorkingFolder(config) / "orvix-registry.txt"; }

void SetRegistryLocation(const TConfig& config) { RegistryStore::SetDefaultPath(RegistryFile(config)); }

bool ReadWorkerIni(TConfig& config, std::string* why) {
    std::string file = config.ini_file.empty() ? DefaultWorkerIniPath() : config.ini_file;
    config = TConfig{};
    config.ini_file = file;
    // Written on Linux (UTF-8) or copied from a Windows installation (Windows-1250).
    TIniFile ini(file, IniEncoding::kUtf8OrWin1250);
    if (!ini.Loaded()) {
        if (why != nullptr) *why = ini.ReadError();
        return false;
    }

    config.DBHOST = ini.ReadString("DB", "DBHOST", config.DBHOST);
    config.DBPATH = ini.ReadString("DB", "DBPATH", config.DBPATH);
    config.DBFILE = ini.ReadString("DB", "DBFILE", config.DBFILE);
    config.DBPORT = ini.ReadInteger("DB", "DBPORT", config.DBPORT);
    config.DBEVPORT = ini.ReadInteger("DB", "DBEVPORT", config.DBEVPORT);
    config.DBTIMEOUT = ini.ReadInteger("DB", "DBTIMEOUT", config.DBTIMEOUT);
    if (config.DBTIMEOUT < 1) config.DBTIMEOUT = TConfig{}.DBTIMEOUT;
    config.DIR = ini.ReadString("DB", "DIR", "");
    config.dir_from_file = !config.DIR.empty();
    if (config.DIR.empty()) config.DIR = Utf8ToWin1250(DefaultWorkingDir());
    config.NAME = ini.ReadString("WORKER", "NAME", config.NAME);
    config.COMPUTERNAME = ini.ReadString("WORKER", "COMPUTERNAME", config.COMPUTERNAME);
    config.CONSOLE_CODEPAGE = ini.ReadInteger("WORKER", "CONSOLE_CODEPAGE", config.CONSOLE_CODEPAGE);
    config.MAKER_DATABASE_ID = ini.ReadInteger("WORKER", "MAKER_DATABASE_ID", config.MAKER_DATABASE_ID);
    config.CONSOLE_OUTPUT_LIMIT = ini.ReadInteger("WORKER", "CONSOLE_OUTPUT_LIMIT", config.CONSOLE_OUTPUT_LIMIT);
    if (config.CONSOLE_OUTPUT_LIMIT < 1) config.CONSOLE_OUTPUT_LIMIT = TConfig{}.CONSOLE_OUTPUT_LIMIT;
    for (const auto& prefix : ini.ReadSection("PATHMAP"))
        config.PATHMAP.emplace_back(prefix, ini.ReadString("PATHMAP", prefix, ""));
    config.MAIL_TLS_CA_FILE = ini.ReadString("MAIL", "TLS_CA_FILE", "");
    config.MAIL_TLS_NO_VERIFY = ini.ReadInteger("MAIL", "TLS_NO_VERIFY", 0) != 0;
    config.SCRIPT_HTTP_TLS_CA_FILE = ini.ReadString("SCRIPT", "HTTP_TLS_CA_FILE", "");
    config.SCRIPT_GEOCODING_MAPQUEST_URL = ini.ReadString("SCRIPT", "GEOCODING_MAPQUEST_URL", "");
    config.SCRIPT_GEOCODING_GEOAPIFY_URL = ini.ReadString("SCRIPT", "GEOCODING_GEOAPIFY_URL", "");
    config.SCRIPT_BIR_URL = ini.ReadString("SCRIPT", "BIR_URL", "");
    config.SCRIPT_HTTP_BODY_LIMIT = ini.ReadInteger("SCRIPT", "HTTP_BODY_LIMIT", config.SCRIPT_HTTP_BODY_LIMIT);
    if (config.SCRIPT_HTTP_BODY_LIMIT < 1) config.SCRIPT_HTTP_BODY_LIMIT = TConfig{}.SCRIPT_HTTP_BODY_LIMIT;
    config.SCRIPT_HTTP_SILENCE_LIMIT =
        ini.ReadInteger("SCRIPT", "HTTP_SILENCE_LIMIT", config.SCRIPT_HTTP_SILENCE_LIMIT);
    if (config.SCRIPT_HTTP_SILENCE_LIMIT < 1) config.SCRIPT_HTTP_SILENCE_LIMIT = TConfig{}.SCRIPT_HTTP_SILENCE_LIMIT;
    for (const auto& port : ini.ReadSection("SERIAL"))
        config.SERIAL.emplace_back(port, ini.ReadString("SERIAL", port, ""));
    config.MAIL_HTML_EDITOR_MARKER = ini.ReadString("MAIL", "HTML_EDITOR_MARKER", config.MAIL_HTML_EDITOR_MARKER);
    config.MAIL_FAX_GATEWAY_3 = ini.ReadString("MAIL", "FAX_GATEWAY_3", config.MAIL_FAX_GATEWAY_3);
    config.MAIL_FAX_GATEWAY_4 = ini.ReadString("MAIL", "FAX_GATEWAY_4", config.MAIL_FAX_GATEWAY_4);
    config.MAIL_FAX_GATEWAY_5 = ini.ReadString("MAIL", "FAX_GATEWAY_5", config.MAIL_FAX_GATEWAY_5);
    auto kilobytes = [&](const char* key, int& value) {
        const int read = ini.ReadInteger("MAIL", key, value);
        if (read > 0) value = read;
    };
    kilobytes("POP3_LINE_LIMIT", config.MAIL_POP3_LINE_LIMIT);
    kilobytes("POP3_RESPONSE_LIMIT", config.MAIL_POP3_RESPONSE_LIMIT);
    kilobytes("POP3_MESSAGE_LIMIT", config.MAIL_POP3_MESSAGE_LIMIT);
    config.AI_NET_DEADLINE = ini.ReadInteger("AI", "NET_DEADLINE", config.AI_NET_DEADLINE);
    if (config.AI_NET_DEADLINE < 1) config.AI_NET_DEADLINE = TConfig{}.AI_NET_DEADLINE;
    config.AI_NET_ALLOW_PRIVATE = ini.ReadInteger("AI", "NET_ALLOW_PRIVATE", 0) != 0;
    config.AI_HTTP_BODY_LIMIT = ini.ReadInteger("AI", "HTTP_BODY_LIMIT", config.AI_HTTP_BODY_LIMIT);
    if (config.AI_HTTP_BODY_LIMIT < 1) config.AI_HTTP_BODY_LIMIT = TConfig{}.AI_HTTP_BODY_LIMIT;
    config.MAPS_MAPQUEST_JS = ini.ReadString("MAPS", "MAPQUEST_JS", "");
    config.MAPS_MAPQUEST_CSS = ini.ReadString("MAPS", "MAPQUEST_CSS", "");
    config.MAPS_LEAFLET_JS = ini.ReadString("MAPS", "LEAFLET_JS", "");
    config.MAPS_LEAFLET_CSS = ini.ReadString("MAPS", "LEAFLET_CSS", "");
    config.MAPS_TILE_URL = ini.ReadString("MAPS", "TILE_URL", "");
    config.MAPS_TILE_ATTRIBUTION = ini.ReadString("MAPS", "TILE_ATTRIBUTION", "");
    config.MAPS_GEOLET_FILE = ini.ReadString("MAPS", "GEOLET_FILE", "");
    const std::string linked = ini.ReadString("MAIL", "LINKED_FILE_FOLDERS", "");
    for (std::size_t from = 0; from <= linked.size();) {
        const std::size_t semicolon = std::min(linked.find(';', from), linked.size());
        std::string folder = linked.substr(from, semicolon - from);
        while (!folder.empty() && static_cast<unsigned char>(folder.back()) <= ' ') folder.pop_back();
        while (!folder.empty() && static_cast<unsigned char>(folder.front()) <= ' ') folder.erase(0, 1);
        if (!folder.empty()) config.MAIL_LINKED_FOLDERS.push_back(folder);
        from = semicolon + 1;
    }

    TSecrets& secrets = config.secrets;
    secrets.sysdba_default_password =
        ini.ReadString("SECRETS", "SYSDBA_DEFAULT_PASSWORD", secrets.sysdba_default_password);
    secrets.reader_user = ini.ReadString("SECRETS", "READER_USER", secrets.reader_user);
    secrets.reader_password = ini.ReadString("SECRETS", "READER_PASSWORD", secrets.reader_password);
    secrets.stored_password_key = ini.ReadString("SECRETS", "STORED_PASSWORD_KEY", "");
    secrets.import_handshake = ini.ReadString("SECRETS", "IMPORT_HANDSHAKE", secrets.import_handshake);
    config.DBPASSWORD = secrets.sysdba_default_password;
    return true;
}

std::string DatabaseName(const TConfig& config) { return config.DBHOST + config.DBPATH + config.DBFILE; }

bool NamesNoDatabase(const TConfig& config) {
    // A whole name written in DBHOST ("srv:/bazy/crm.fdb") still names one.
    return config.DBPATH.empty() && config.DBFILE.empty() && config.DBHOST.find_first_of("/\\") == std::string::npos;
}

namespace {

std::mutex g_config_listeners_mutex;
std::vector<std::function<void(const TConfig&)>> g_config_listeners;

}  // namespace

void AddConfigListener(std::function<void(const TConfig&)> listener) {
    std::lock_guard lock(g_config_listeners_mutex);
    g_config_listeners.push_back(std::move(listener));
}

void NotifyConfigListeners(const TConfig& config) {
    std::vector<std::function<void(const TConfig&)>> listeners;
    {
        std::lock_guard lock(g_config_listeners_mutex);
        listeners = g_config_listeners;
    }
    for (const auto& listener : listeners) listener(config);
}

void ApplyWorkerConfig(const TConfig& config, const std::function<void(const std::string&)>& refused) {
    SetServiceNameSetting(config.NAME);
    for (const auto& [prefix, folder] : PathMap::Default().Assign(config.PATHMAP))
        refused("PATHMAP: " + prefix + "=" + folder +
                std::string(": wpis pominięty (potrzebny dysk lub udział UNC i bezwzględna ścieżka folderu)"_w));
    NotifyConfigListeners(config);
}

}  // namespace orvix
