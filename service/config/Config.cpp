/*
 * Turns an INI file into a TConfig and puts that record into effect in the process. ReadWorkerIni
 * starts from the defaults, overlays what the file holds and records the names it does not know,
 * which UnknownEntriesWarning later turns into one message. ApplyWorkerConfig then sets the
 * service name, fills the shared path map and passes the record to the registered listeners.
 * Reading changes only the record, so a file can be read without affecting the running process.
 */
#include "service/config/Config.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/ServiceHost.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/SystemUtils.h"

namespace orvix {

std::string DefaultWorkerIniPath() { return ExecutableDir() + "Worker.ini"; }

// With STATE_DIRECTORY "/var/lib/a:/var/lib/b" the answer is "/var/lib/a/". A missing variable or
// an empty first entry leads to the executable's folder.
std::string DefaultWorkingDir() {
    const char* state = std::getenv("STATE_DIRECTORY");
    // systemd lists one folder per StateDirectory entry, ":" between them.
    std::string folder = state ? std::string(state).substr(0, std::string(state).find(':')) : std::string();
    if (folder.empty()) return ExecutableDir();
    return folder.back() == '/' ? folder : folder + "/";
}

// Uses a path map of its own built from this record, so the answer does not depend on
// ApplyWorkerConfig having filled the shared one. A DIR that the map cannot translate is treated
// like an empty one.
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
    // If the absolute path cannot be worked out, the folder is returned as it was found.
    return ec ? *folder : absolute;
}

std::filesystem::path RegistryFile(const TConfig& config) { return WorkingFolder(config) / "orvix-registry.txt"; }

void SetRegistryLocation(const TConfig& config) { RegistryStore::SetDefaultPath(RegistryFile(config)); }

namespace {

// Every section ReadWorkerIni reads, with its keys; the keys of PATHMAP and SERIAL are the
// administrator's own (Windows prefixes, port names), so any key goes there.
struct KnownSection {
    std::string_view name;
    std::vector<std::string_view> keys;  // empty: any key
};

// Keep this list in step with ReadWorkerIni: a key that is read there but absent here still works,
// yet is reported to the administrator as unknown. The list is static, so the views and iterators
// taken from it stay valid.
const std::vector<KnownSection>& KnownSections() {
    static const std::vector<KnownSection> sections = {
        {"DB", {"DBHOST", "DBPATH", "DBFILE", "DBPORT", "DBEVPORT", "DBTIMEOUT", "DIR"}},
        {"WORKER", {"NAME", "COMPUTERNAME", "CONSOLE_CODEPAGE", "MAKER_DATABASE_ID", "CONSOLE_OUTPUT_LIMIT"}},
        {"SECRETS",
         {"SYSDBA_DEFAULT_PASSWORD", "READER_USER", "READER_PASSWORD", "STORED_PASSWORD_KEY", "IMPORT_HANDSHAKE"}},
        {"AI", {"NET_DEADLINE", "NET_ALLOW_PRIVATE", "HTTP_BODY_LIMIT"}},
        {"SCRIPT",
         {"HTTP_TLS_CA_FILE", "GEOCODING_MAPQUEST_URL", "GEOCODING_GEOAPIFY_URL", "BIR_URL", "HTTP_BODY_LIMIT",
          "HTTP_SILENCE_LIMIT"}},
        {"SERIAL", {}},
        {"PATHMAP", {}},
        {"MAIL",
         {"TLS_CA_FILE", "TLS_NO_VERIFY", "LINKED_FILE_FOLDERS", "HTML_EDITOR_MARKER", "FAX_GATEWAY_3", "FAX_GATEWAY_4",
          "FAX_GATEWAY_5", "POP3_LINE_LIMIT", "POP3_RESPONSE_LIMIT", "POP3_MESSAGE_LIMIT"}},
        {"MAPS",
         {"MAPQUEST_JS", "MAPQUEST_CSS", "LEAFLET_JS", "LEAFLET_CSS", "TILE_URL", "TILE_ATTRIBUTION", "GEOLET_FILE"}},
    };
    return sections;
}

// Edits (a letter added, dropped, changed, or two neighbours swapped) between two names, case ignored.
std::size_t NameDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. Against an
    // empty name it is simply the length, which fills the first row and column.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    auto same = [](char x, char y) { return AsciiLower(x) == AsciiLower(y); };
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // Two swapped neighbours cost one edit instead of two changes. For "DBFLIE" and
            // "DBFILE", d[5][5] becomes d[3][3] + 1 = 1, and the equal last letter keeps the
            // result at 1.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The known name nearest to a mistyped one: one edit away for a short name, two for a longer one.
std::optional<std::string_view> NearestName(std::string_view name, const std::vector<std::string_view>& known) {
    std::optional<std::string_view> nearest;
    // Short names get the tighter limit because two edits would make many of them look alike.
    // "DRI" still finds "DIR", since a swap is one edit.
    std::size_t best = name.size() <= 4 ? 1 : 2;
    for (std::string_view candidate : known)
        if (const std::size_t distance = NameDistance(name, candidate); distance <= best) {
            // The limit shrinks with each match, and on a tie the earlier name in the list stays.
            if (!nearest || distance < best) nearest = candidate;
            best = distance;
        }
    return nearest;
}

// Where a key of an unknown name may have been meant: a close key of its section, or the same key
// in another section.
std::string KeyHint(const KnownSection& section, const std::string& key) {
    // A near key in the same section wins over an exact one elsewhere. NAME under [DB] has no near
    // key there, so the hint is "[WORKER] NAME". A key that several sections know is given with
    // the first of them in KnownSections.
    if (auto nearest = NearestName(key, section.keys)) return std::string(*nearest);
    for (const KnownSection& other : KnownSections())
        for (std::string_view known : other.keys)
            if (SameText(known, key)) return "[" + std::string(other.name) + "] " + std::string(known);
    return {};
}

// Compares without regard to case but reports each name as the file spells it.
std::vector<std::string> UnknownEntries(const TIniFile& ini) {
    std::vector<std::string> entries;
    auto entry = [&](std::string text, const std::string& hint) {
        if (!hint.empty()) text += " (czy chodzi o " + hint + "?)";
        entries.push_back(std::move(text));
    };
    std::vector<std::string_view> section_names;
    for (const KnownSection& known : KnownSections()) section_names.push_back(known.name);
    for (const std::string& name : ini.ReadSections()) {
        const auto known = std::find_if(KnownSections().begin(), KnownSections().end(),
                                        [&](const KnownSection& k) { return SameText(k.name, name); });
        // An unknown section is reported once, by its own name; its keys are not listed, as there
        // is nothing to compare them with.
        if (known == KnownSections().end()) {
            const auto nearest = NearestName(name, section_names);
            entry("[" + name + "]", nearest ? "[" + std::string(*nearest) + "]" : std::string());
            continue;
        }
        // An empty key list means that the section takes any key, so nothing in it can be unknown.
        if (known->keys.empty()) continue;
        for (const std::string& key : ini.ReadSection(name))
            if (std::none_of(known->keys.begin(), known->keys.end(),
                             [&](std::string_view k) { return SameText(k, key); }))
                entry("[" + name + "] " + key, KeyHint(*known, key));
    }
    return entries;
}

}  // namespace

// The file name is converted so that the whole message is in one encoding.
std::string UnknownEntriesWarning(const TConfig& config) {
    if (config.unknown_entries.empty()) return {};
    std::string text = std::string("Plik konfiguracyjny "_w) + Utf8OrAnsiToWin1250(config.ini_file) +
                       std::string(" zawiera sekcje lub klucze, których usługa nie zna, i pomija je: "_w);
    for (std::size_t i = 0; i < config.unknown_entries.size(); ++i)
        text += (i > 0 ? ", " : "") + config.unknown_entries[i];
    return text;
}

bool ReadWorkerIni(TConfig& config, std::string* why) {
    // Taken before the reset below, which clears ini_file. The path actually used is stored back,
    // so a later read of the same record opens the same file.
    std::string file = config.ini_file.empty() ? DefaultWorkerIniPath() : config.ini_file;
    config = TConfig{};
    config.ini_file = file;
    // Written on Linux (UTF-8) or copied from a Windows installation (Windows-1250).
    TIniFile ini(file, IniEncoding::kUtf8OrWin1250);
    if (!ini.Loaded()) {
        if (why != nullptr) *why = ini.ReadError();
        return false;
    }

    // Passing the field as its own default keeps the TConfig value when the key is absent.
    config.DBHOST = ini.ReadString("DB", "DBHOST", config.DBHOST);
    config.DBPATH = ini.ReadString("DB", "DBPATH", config.DBPATH);
    config.DBFILE = ini.ReadString("DB", "DBFILE", config.DBFILE);
    config.DBPORT = ini.ReadInteger("DB", "DBPORT", config.DBPORT);
    config.DBEVPORT = ini.ReadInteger("DB", "DBEVPORT", config.DBEVPORT);
    config.DBTIMEOUT = ini.ReadInteger("DB", "DBTIMEOUT", config.DBTIMEOUT);
    // Limits and time-outs below 1 fall back to the built-in value, here 30 seconds, instead of
    // being taken literally. The checks further down follow the same rule.
    if (config.DBTIMEOUT < 1) config.DBTIMEOUT = TConfig{}.DBTIMEOUT;
    config.DIR = ini.ReadString("DB", "DIR", "");
    // Must come before the next line, which fills an empty DIR and so hides whether the file named
    // one.
    config.dir_from_file = !config.DIR.empty();
    if (config.DIR.empty()) config.DIR = Utf8ToWin1250(DefaultWorkingDir());
    config.NAME = ini.ReadString("WORKER", "NAME", config.NAME);
    config.COMPUTERNAME = ini.ReadString("WORKER", "COMPUTERNAME", config.COMPUTERNAME);
    config.CONSOLE_CODEPAGE = ini.ReadInteger("WORKER", "CONSOLE_CODEPAGE", config.CONSOLE_CODEPAGE);
    config.MAKER_DATABASE_ID = ini.ReadInteger("WORKER", "MAKER_DATABASE_ID", config.MAKER_DATABASE_ID);
    config.CONSOLE_OUTPUT_LIMIT = ini.ReadInteger("WORKER", "CONSOLE_OUTPUT_LIMIT", config.CONSOLE_OUTPUT_LIMIT);
    if (config.CONSOLE_OUTPUT_LIMIT < 1) config.CONSOLE_OUTPUT_LIMIT = TConfig{}.CONSOLE_OUTPUT_LIMIT;
    // The keys themselves are data here: each key is a prefix and its value the folder. SERIAL is
    // read the same way, with port names as keys.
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
    // The field comes in holding its default, and only a positive number replaces it; 0 or a
    // negative one leaves it unchanged.
    auto kilobytes = [&](const char* key, int& value) {
        const int read = ini.ReadInteger("MAIL", key, value);
        if (read > 0) value = read;
    };
    kilobytes("POP3_LINE_LIMIT", config.MAIL_POP3_LINE_LIMIT);
    kilobytes("POP3_RESPONSE_LIMIT", config.MAIL_POP3_RESPONSE_LIMIT);
    kilobytes("POP3_MESSAGE_LIMIT", config.MAIL_POP3_MESSAGE_LIMIT);
    config.AI_NET_DEADLINE = ini.ReadInteger("AI", "NET_DEADLINE", config.AI_NET_DEADLINE);
    if (config.AI_NET_DEADLINE < 1) config.AI_NET_DEADLINE = TConfig{}.AI_NET_DEADLINE;
    // Off unless the file gives a number other than 0.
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
    // Splits at ";" and drops blank entries. In "/a; ;/b" the cuts fall at 2, 4 and, with no
    // semicolon left, at the length 7, which gives "/a" and "/b". The start then moves to 8, past
    // the length, and the loop ends.
    for (std::size_t from = 0; from <= linked.size();) {
        const std::size_t semicolon = std::min(linked.find(';', from), linked.size());
        // Spaces and control characters are trimmed from both ends. The cast to unsigned char
        // matters: where char is signed, accented Windows-1250 letters are negative and would be
        // trimmed as well.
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
    // The password comes from section SECRETS, so this has to follow the reading of the secrets.
    config.DBPASSWORD = secrets.sysdba_default_password;
    config.unknown_entries = UnknownEntries(ini);
    return true;
}

// Nothing is put between the parts: "srv:", "/bazy/" and "crm.fdb" give "srv:/bazy/crm.fdb", so
// the separators must be in the settings.
std::string DatabaseName(const TConfig& config) { return config.DBHOST + config.DBPATH + config.DBFILE; }

// A slash of either kind in DBHOST counts as a path, so "srv:" alone names no database. Neither
// does a record that still holds the defaults.
bool NamesNoDatabase(const TConfig& config) {
    // A whole name written in DBHOST ("srv:/bazy/crm.fdb") still names one.
    return config.DBPATH.empty() && config.DBFILE.empty() && config.DBHOST.find_first_of("/\\") == std::string::npos;
}

namespace {

// Guards the listener list below, for both adding and copying.
std::mutex g_config_listeners_mutex;
std::vector<std::function<void(const TConfig&)>> g_config_listeners;

}  // namespace

void AddConfigListener(std::function<void(const TConfig&)> listener) {
    std::lock_guard lock(g_config_listeners_mutex);
    g_config_listeners.push_back(std::move(listener));
}

void NotifyConfigListeners(const TConfig& config) {
    // The listeners are called on a copy, in the order they registered, with the mutex released. A
    // listener may therefore call AddConfigListener itself without locking the mutex twice; one
    // added that way is first called at the next notification.
    std::vector<std::function<void(const TConfig&)>> listeners;
    {
        std::lock_guard lock(g_config_listeners_mutex);
        listeners = g_config_listeners;
    }
    for (const auto& listener : listeners) listener(config);
}

// The listeners come last, so the service name and the path map are already in place when they
// run. The callback must not be empty if an entry can be refused, because calling an empty
// std::function throws.
void ApplyWorkerConfig(const TConfig& config, const std::function<void(const std::string&)>& refused) {
    SetServiceNameSetting(config.NAME);
    // Assign returns the entries it did not accept, and each becomes one line for the caller; they
    // do not stop the rest of the configuration from taking effect.
    for (const auto& [prefix, folder] : PathMap::Default().Assign(config.PATHMAP))
        refused("PATHMAP: " + prefix + "=" + folder +
                std::string(": wpis pominięty (potrzebny dysk lub udział UNC i bezwzględna ścieżka folderu)"_w));
    NotifyConfigListeners(config);
}

}  // namespace orvix
