// Worker.ini: where the database is, where the working folder is and what the service is
// called. Copied by value into the scheduler and every task module.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "service/helpers/SystemUtils.h"

namespace orvix {

// Built-in logins and passwords of the system, kept as settings (section SECRETS of
// Worker.ini) with the system's values as defaults. Never logged.
struct TSecrets {
    std::string sysdba_default_password = "tulipgate";
    std::string reader_user = "planer";
    std::string reader_password = "wendox7093";
    // Key of the mailbox passwords the CRM's clients store; shared with the clients and
    // deliberately without a default.
    std::string stored_password_key;
    // The first switch of the import programs' command line, which they take as the sign that
    // the service started them.
    std::string import_handshake = "-trofek";
};

// The upper-cased short host name (at most 256 characters).

struct TConfig {
    std::string DBHOST = "127.0.0.1";
    std::string DBPATH;
    std::string DBFILE;
    std::string DBUSER = "sysdba";
    std::string DBPASSWORD = TSecrets{}.sysdba_default_password;
    int DBPORT = 3050;
    int DBEVPORT = 53050;
    // Seconds the scheduler waits for the database server to answer (a connection being made, a
    // call on a link that stopped answering) before it gives the link up; section DB, DBTIMEOUT.
    int DBTIMEOUT = 30;
    std::string DIR;
    std::string NAME = "Orvix";
    // This computer's name as tasks name it in SERWER: section WORKER, key COMPUTERNAME;
    // default the upper-cased short host name.
    std::string COMPUTERNAME = HostComputerName();
    // Section WORKER, MAKER_DATABASE_ID: the BAZA_ID of the maker's own CRM database, which scripts
    // ask for (JestBazaProducenta); below 0: this is no such database.
    int MAKER_DATABASE_ID = -1;
    // Section PATHMAP: Windows prefix = folder here, in the order written (PathMap.h).
    std::vector<std::pair<std::string, std::string>> PATHMAP;
    // Section MAIL: how the mail servers' certificates are checked. TLS_CA_FILE replaces the
    // system's CA store; TLS_NO_VERIFY=1 accepts any certificate (servers with self-signed ones).
    std::string MAIL_TLS_CA_FILE;
    bool MAIL_TLS_NO_VERIFY = false;
    // Section SCRIPT, HTTP_TLS_CA_FILE: CA certificates (PEM) that the servers scripts call over
    // HTTPS are checked against in place of the system's store (a private server's CA).
    std::string SCRIPT_HTTP_TLS_CA_FILE;
    // Section SCRIPT, GEOCODING_MAPQUEST_URL and GEOCODING_GEOAPIFY_URL: the endpoints of the two
    // geocoding services of the script function Geocode; empty: the public services over HTTPS.
    std::string SCRIPT_GEOCODING_MAPQUEST_URL;
    std::string SCRIPT_GEOCODING_GEOAPIFY_URL;
    // Section SCRIPT, BIR_URL: the business registry's endpoint; empty: the public one.
    std::string SCRIPT_BIR_URL;
    // Section SCRIPT, HTTP_BODY_LIMIT: kilobytes of the largest answer body a script's HTTP request
    // keeps in memory (HTTPGet, HTTPPost, TRESTClient, THTTPS.Get and Post, the lookups); a larger
    // one ends the request with an error. Downloads into files are not bounded by it.
    int SCRIPT_HTTP_BODY_LIMIT = 262144;
    // Section SCRIPT, HTTP_SILENCE_LIMIT: seconds a script's HTTP request waits for a byte from the
    // server (when the script set no time-out of its own) before it ends with libcurl's time-out.
    int SCRIPT_HTTP_SILENCE_LIMIT = 300;
    // Section SERIAL: COMn = the serial device here that ATCommand opens for that port name.
    std::vector<std::pair<std::string, std::string>> SERIAL;
    // Section WORKER, CONSOLE_CODEPAGE: the code page console programs write in (the Windows
    // code page number; 65001 for UTF-8), turned into the service's Windows-1250 text.
    int CONSOLE_CODEPAGE = 852;
    // Section WORKER, CONSOLE_OUTPUT_LIMIT: kilobytes of a console program's standard output (and as
    // many of its error output) kept in the run's texts: the first and the last half.
    int CONSOLE_OUTPUT_LIMIT = 1024;
    // Section MAIL, LINKED_FILE_FOLDERS: the folders (";" between them, Windows paths through the
    // path map or folders here) the bulk mailer may attach linked files from; empty: none.
    std::vector<std::string> MAIL_LINKED_FOLDERS;
    // Section MAIL, HTML_EDITOR_MARKER: the comment the CRM's HTML editor leaves before "</head>" and
    // "</body></html>", where the bulk mailer puts its head content and closing text.
    std::string MAIL_HTML_EDITOR_MARKER = "<!--https://www.orvix.pl/edytor-->";
    // Section MAIL, FAX_GATEWAY_3, FAX_GATEWAY_4, FAX_GATEWAY_5: the fixed addresses of the fax-by-
    // e-mail services of those gateway kinds.
    std::string MAIL_FAX_GATEWAY_3 = "fax@faxbramka.pl";
    std::string MAIL_FAX_GATEWAY_4 = "wyslij@e-faks.pl";
    std::string MAIL_FAX_GATEWAY_5 = "fax@mailfax.pl";
    // Section MAIL, POP3_LINE_LIMIT, POP3_RESPONSE_LIMIT, POP3_MESSAGE_LIMIT (kilobytes): the longest
    // line a POP3 server may send, its longest listing (UIDL, LIST) and its largest message (RETR,
    // and a header by TOP). A message over the limit is skipped; an answer that outgrows its limit
    // ends the session.
    int MAIL_POP3_LINE_LIMIT = 64;
    int MAIL_POP3_RESPONSE_LIMIT = 65536;
    int MAIL_POP3_MESSAGE_LIMIT = 51200;

    // Section AI, NET_DEADLINE: seconds a call of the AI network tools may take in all, redirects
    // included; NET_ALLOW_PRIVATE=1: those tools may reach loopback, link-local, private, shared,
    // unique-local, multicast, broadcast and NAT64 addresses (the service's own machine and
    // networks), which they refuse otherwise.
    int AI_NET_DEADLINE = 60;
    bool AI_NET_ALLOW_PRIVATE = false;
    // Section AI, HTTP_BODY_LIMIT (kilobytes): the largest answer of a model service the AI client
    // keeps; a longer one ends its request with an error.
    int AI_HTTP_BODY_LIMIT = 65536;

    // Section MAPS: where the map pages load their libraries and tiles from (mirrors of the same
    // files); empty keeps the public address. GEOLET_FILE names a file holding the GEOLET plugin.
    std::string MAPS_MAPQUEST_JS, MAPS_MAPQUEST_CSS, MAPS_LEAFLET_JS, MAPS_LEAFLET_CSS, MAPS_TILE_URL,
        MAPS_TILE_ATTRIBUTION, MAPS_GEOLET_FILE;

    // The file the record was read from, so the scheduler can read it again.
    std::string ini_file;
    // DIR was written in the file (not the default working folder).
    bool dir_from_file = false;
    // The sections and keys of the file that the service does not know, as the file spells them, each
    // with the nearest known name when one is close: "[DB] DBFLIE (czy chodzi o DBFILE?)".
    std::vector<std::string> unknown_entries;
    TSecrets secrets;
};

// Worker.ini beside the executable.
std::string DefaultWorkerIniPath();

// The working folder when Worker.ini names none, with its trailing "/": the folder systemd made for
// the unit (StateDirectory, so $STATE_DIRECTORY) under systemd, else the executable's folder.
std::string DefaultWorkingDir();

// The working folder of a configuration as a path here: DIR (a Windows path through the file's
// PATHMAP), else DefaultWorkingDir(); absolute, so that no later change of the current folder
// moves it.
std::filesystem::path WorkingFolder(const TConfig& config);

// The registry store of the configuration: orvix-registry.txt in its working folder.
std::filesystem::path RegistryFile(const TConfig& config);
// Makes RegistryFile(config) the process's registry store (the scripts' RegRead*/RegWrite* and the
// registry parameters). The service and every tool that runs scripts on a Worker.ini call it once
// the file is read, so they all keep their values in the one store, whatever folder they start in.
void SetRegistryLocation(const TConfig& config);

// Fills the record with the defaults, then reads the file (ini_file, or the default path
// when it is empty). False when the file is missing or unreadable: the record then holds
// the defaults, DIR stays empty and *why (when given) is the system's reason.
bool ReadWorkerIni(TConfig& config, std::string* why = nullptr);

// One warning naming the unknown sections and keys of the file the record was read from
// (unknown_entries), in Windows-1250; empty when there are none. They are allowed (the file may carry
// settings of another program), but a mistyped name would otherwise be ignored without a word.
std::string UnknownEntriesWarning(const TConfig& config);

// True when the record names no database: DBPATH and DBFILE empty and no path in DBHOST either, so
// the name the connections use is a host alone.
bool NamesNoDatabase(const TConfig& config);

// The database name: host, path and file joined as written (the host carries its colon).
std::string DatabaseName(const TConfig& config);

// Layers above the service that take settings of Worker.ini (mail's TLS defaults) register here at
// the program's start; the service host hands each listener the configuration it has read, so the
// service itself knows nothing of them.
void AddConfigListener(std::function<void(const TConfig&)> listener);
void NotifyConfigListeners(const TConfig& config);

// Puts a configuration read from Worker.ini into effect in this process, as the service does when it
// starts: the service's and the computer's names, the path map and the settings of the listening
// layers. Each path-map entry that is refused is handed to `refused` as a line for the log. Every
// program that runs the service's tasks or scripts goes through here, so they see the same settings.
void ApplyWorkerConfig(const TConfig& config, const std::function<void(const std::string&)>& refused);

}  // namespace orvix
