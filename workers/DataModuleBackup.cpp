/*
 * Runs one database backup task through the Firebird service manager: gbak-style backup, an
 * optional trial restore as verification, and an optional sweep. DoWork loads the expected report
 * length and calls Backup, which settles the target folder, checks free space and then runs the
 * steps in that order. Server output passes through ReadServiceOutput to ReportLine, whose running
 * length drives the progress figure. The folder must be settled before a file name is built,
 * because the names derive from it. A failed restore or sweep still ends in the summary, while a
 * failed check returns at once.
 */
#include "workers/DataModuleBackup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/db/DatabaseInfo.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"
#include "service/config/ParametryUnit.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"

namespace orvix {

namespace {

namespace fs = std::filesystem;

// Stands in for the length of the previous report when no usable one is stored. It must stay above
// zero because Progress divides by it.
constexpr int64_t kDefaultReportLength = 1200000;
constexpr double kVerificationMarginCap = 100000000;
// Takes the newest matching log row, so the progress scale follows the length of the latest stored
// report rather than an average.
constexpr const char* kExpectedLengthSql =
    " SELECT FIRST 1    FN_BLBSIZE(INFOFUL)  FROM ZWLOG ZW  WHERE ZW.IDZADANIA = 2    AND ZW.TYPLOG = 4  ORDER BY "
    "ZW.DATA DESC";

// The size text of the free-space messages; an unknown figure (-1) shows as none.
AnsiString FreeSizeText(double bytes) {
    // Zero and negative figures share this branch; the limits below are powers of 1024, so 1536
    // bytes falls in the kB branch as 1.5.
    if (bytes <= 0) return "0 b";
    if (bytes < 1024) return IntToStr(static_cast<int64_t>(bytes)) + " B";
    if (bytes < 1048576) return FormatFloat("0.00 kB", bytes / 1024);
    if (bytes < 1073741824) return FormatFloat("0.00 MB", bytes / 1048576);
    return FormatFloat("0.00 GB", bytes / 1073741824);
}

AnsiString TimeText(TDateTime now) { return FormatDateTime("dd.MM.yyyy HH:nn:ss", now); }

AnsiString ElapsedText(uint64_t elapsed_ms) {
    // A TDateTime counts days, so milliseconds are divided by the 86400000 in a day: 90000 ms
    // prints as 00:01:30.
    return FormatDateTime("hh:nn:ss", static_cast<double>(elapsed_ms) / 86400000.0);
}

// MiB per second; a run too short to measure has no speed rather than a division by zero.
double Speed(double bytes, uint64_t elapsed_ms) {
    if (elapsed_ms == 0) return 0;
    // For example, 104857600 bytes in 20000 ms is 100 MiB over 20 s, which gives 5.
    return (bytes / 1048576.0) / (static_cast<double>(elapsed_ms) / 1000.0);
}

AnsiString YesNo(bool on) { return on ? "TAK" : "NIE"; }

double FileSize(const AnsiString& path) { return static_cast<double>(GetFileSize64(path)); }

}  // namespace

// Figures of one backup or restore, kept for the summary. They start at zero, so a step that
// failed before measuring can still be printed.
struct TdmBackup::Step {
    AnsiString file;
    uint64_t elapsed_ms = 0;
    double size = 0;
    double speed = 0;
};

// Splits the text at each '$' by position: "/srv/bak$crm$TRUE$FALSE" gives the folder /srv/bak,
// the name crm, verification on and sweep off. There is no escape, so a '$' inside the folder or
// name would shift the later fields.
TBackupKonf TBackupKonf::Parse(const AnsiString& parameters) {
    std::vector<AnsiString> pieces;
    size_t from = 0;
    for (;;) {
        size_t at = parameters.find('$', from);
        pieces.push_back(parameters.substr(from, at == AnsiString::npos ? AnsiString::npos : at - from));
        if (at == AnsiString::npos) break;
        from = at + 1;
    }
    // Short input is padded with empty pieces so the four indexes below exist; a missing flag then
    // reads as off. Pieces after the fourth are ignored.
    pieces.resize(std::max<size_t>(pieces.size(), 4));
    TBackupKonf konf;
    konf.folder = pieces[0];
    konf.name = pieces[1];
    // The comparison is exact and case-sensitive: "true" or "1" leaves the flag off.
    konf.verify = pieces[2] == "TRUE";
    konf.sweep = pieces[3] == "TRUE";
    return konf;
}

// The probe can be passed in to replace the disk measurement; an empty one falls back to
// GetDiskFreeBytes, so free_space_ is callable from here on.
TdmBackup::TdmBackup(const TModuleArgs& args, FreeSpaceProbe free_space)
    : TdmBase(args), konf_(TBackupKonf::Parse(args.parameters)), free_space_(std::move(free_space)) {
    if (!free_space_) free_space_ = [](const AnsiString& folder) { return GetDiskFreeBytes(folder); };
}

TdmBackup::~TdmBackup() = default;

// Tests only that both texts are present. Whether the folder can be used is decided later, in
// ServerFolder, when the server is known.
bool TdmBackup::SprawdzKonfiguracje() { return !konf_.folder.empty() && !konf_.name.empty(); }

AnsiString TdmBackup::KonfiguracjaKomunikat() {
    return AnsiString("Nie podano ścieżki lub nazwy kopii bezpieczeństwa"_w);
}

// Adds the closing separator in the style of the path itself: "D:\bak" becomes "D:\bak\" and
// "/srv/bak" becomes "/srv/bak/". A colon or backslash marks the Windows style. The result is
// never empty, which ServerFolder relies on when it reads the first character.
AnsiString TdmBackup::NormalizeFolder(const AnsiString& folder) {
    const bool windows = folder.find(':') != AnsiString::npos || folder.find('\\') != AnsiString::npos;
    const char separator = windows ? '\\' : '/';
    if (folder.empty() || folder.back() != separator) return folder + separator;
    return folder;
}

// Keeps the last separator, so "/srv/bak/crm.fbk" gives "/srv/bak/". A name without a separator
// gives an empty text.
AnsiString TdmBackup::PathPart(const AnsiString& path) {
    const size_t at = path.find_last_of("\\:/");
    return at == AnsiString::npos ? AnsiString() : path.substr(0, at + 1);
}

AnsiString TdmBackup::BackupFileName(TDateTime now) const {
    return Folder() + konf_.name + FormatDateTime("yyyymmdd_hhnn", now) + ".fbk";
}

// Despite its ending this is the database the restore creates, not a backup. The name has no time
// in it, so each verification meets the file of the one before, which Backup removes first.
AnsiString TdmBackup::VerificationFileName() const { return Folder() + konf_.name + ".fdb.fbk"; }

// Before Backup has stored the folder as the server sees it, this falls back to the configured
// one. Names built on either side of that moment could therefore differ.
AnsiString TdmBackup::Folder() const { return server_folder_.empty() ? NormalizeFolder(konf_.folder) : server_folder_; }

// Maps a setting to bytes: 1 gives 4096, 2 gives 8192, 3 gives 16384. An index outside 0 to 3
// gives 0, the same as index 0.
int TdmBackup::RestorePageSize(int index) {
    static constexpr int kPageSizes[] = {0, 4096, 8192, 16384};
    return index >= 0 && index <= 3 ? kPageSizes[index] : 0;
}

AnsiString TdmBackup::ServerHost(const AnsiString& dbhost) {
    AnsiString host = dbhost;
    const size_t colon = host.find(':');
    if (colon != AnsiString::npos) host.erase(colon, 1);
    return host;
}

// Decides by the text alone, without a name lookup: an empty host, "localhost" and loopback
// addresses are local. This machine's own network name or outside address counts as remote.
bool TdmBackup::IsLocalServer(const AnsiString& host) {
    if (host.empty()) return true;
    // The address without its port ("127.0.0.1/3050", "[::1]/3050").
    AnsiString address = host.substr(0, host.find('/'));
    // inet_pton does not accept the brackets that set an IPv6 address apart from its port, so they
    // are taken off first.
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    if (SameText(address, "localhost")) return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Turns the configured folder into the one to hand to the server, or returns false with the
// message in error. For a local server the path is mapped to this machine; for a remote one it is
// kept as written and only its form is checked against the server's system. server_version is
// called only in the remote case, as asking costs a connection.
bool TdmBackup::ServerFolder(const AnsiString& folder, const AnsiString& host,
                             const std::function<std::string()>& server_version, AnsiString& server_folder,
                             AnsiString& error) {
    const AnsiString normalized = NormalizeFolder(folder);
    const AnsiString not_made = AnsiString("\r\nKopia nie została wykonana!"_w);
    if (IsLocalServer(host)) {
        // The server writes where the service measures: the folder as this machine reaches it.
        const std::optional<fs::path> local = PathMap::Default().ToLocal(normalized);
        if (!local) {
            error = AnsiString("Katalog na kopie bezpieczeństwa "_w) + DoubleQuoted(normalized) +
                    AnsiString(
                        " nie jest dostępny na tym komputerze: nie obejmuje go żaden wpis sekcji [PATHMAP] "
                        "pliku Worker.ini."_w) +
                    not_made;
            return false;
        }
        std::error_code ec;
        // A relative folder is resolved against this process's working directory, since the server
        // has a working directory of its own. If that fails, the mapped path is used as it is.
        const fs::path absolute = fs::absolute(*local, ec);
        server_folder = AnsiPath(ec ? *local : absolute);
        // Conversion to a path and back need not keep the closing slash, and file names are
        // appended directly to this text.
        if (server_folder.empty() || server_folder.back() != '/') server_folder += '/';
        return true;
    }
    const bool windows_path = IsWindowsAbsolutePath(normalized);
    // Firebird version texts begin with a platform code, WI for Windows, as in "WI-V...".
    const bool windows_server = server_version().rfind("WI", 0) == 0;
    AnsiString reason;
    // "D:\bak\" on a Linux server stops here, "/srv/bak/" on a Windows server at the second test,
    // and "bak/" on either at the third. An empty reason means the form fits, not that the folder
    // exists.
    if (windows_path && !windows_server)
        reason = AnsiString("to ścieżka systemu Windows, a serwer działa w innym systemie"_w);
    else if (!windows_path && normalized.front() == '/' && windows_server)
        reason = AnsiString("serwer działa w systemie Windows, a to nie jest ścieżka tego systemu"_w);
    else if (!windows_path && normalized.front() != '/')
        reason = AnsiString("to ścieżka względna, a serwer działa na innym komputerze"_w);
    if (!reason.empty()) {
        error = AnsiString("Serwer bazy danych "_w) + host + AnsiString(" nie może zapisać kopii w katalogu "_w) +
                DoubleQuoted(normalized) + ": " + reason + "." + not_made;
        return false;
    }
    server_folder = normalized;
    return true;
}

// Gives a new, unattached connection object each time. The version query, backup, restore and
// sweep each attach and detach their own.
db::ServiceManager TdmBackup::Services() const {
    return db::ServiceManager(ServerHost(Config().DBHOST), "sysdba", Config().DBPASSWORD);
}

AnsiString TdmBackup::DatabasePath() const { return Config().DBPATH + Config().DBFILE; }

// Backup turns standard exceptions into an error result, so Stop is reached after those failures
// as well.
int TdmBackup::DoWork() {
    Worker()->Start();
    expected_length_ = ScalarSQL(kExpectedLengthSql, kDefaultReportLength);
    // A stored report of length zero would make Progress divide by zero, so it is replaced like a
    // missing one.
    if (expected_length_ <= 0) expected_length_ = kDefaultReportLength;
    const int result = Backup();
    Worker()->Stop();
    return result;
}

// Progress is the share of the expected report text already written: 300000 characters of an
// expected 1200000 give 25. It is an estimate from the previous run, not a measure of data copied.
void TdmBackup::Progress() {
    // The length of the report so far, counted as it grows: copying the whole text after each of
    // thousands of output lines would cost more than the backup's own reading.
    const double length = static_cast<double>(report_length_);
    UstawPostep(static_cast<int>(Round(length * 100 / static_cast<double>(expected_length_))), false);
}

void TdmBackup::ReportLine(const AnsiString& line) {
    // An empty line is not added by itself (the info text skips empty pieces): it becomes the
    // separator before the next one.
    if (line.empty()) {
        // Only a flag is set, so several empty lines in a row become one blank line, and one at
        // the very end of the report is never written.
        blank_pending_ = true;
        return;
    }
    const char* separator = blank_pending_ ? "\r\n\r\n" : "\r\n";
    Worker()->AddInfo(line, separator);
    // Separators count towards the length: "abc" after an empty line adds 3 + 4 = 7.
    report_length_ += line.size() + std::char_traits<char>::length(separator);
    blank_pending_ = false;
    Progress();
}

void TdmBackup::Separator() {
    AnsiString line;
    for (int i = 0; i < 38; ++i) line += "<>";
    ReportLine(line);
}

// Feeds the server's output to the report until it ends. True means the output ended, false that a
// stop was requested. The connection stays attached in both cases, and the caller detaches it.
bool TdmBackup::ReadServiceOutput(db::ServiceManager& service) {
    thWokerBase& worker = *Worker();
    std::string chunk;
    std::string pending;  // a line not yet ended in the output read so far
    auto report = [this](std::string_view raw) {
        AnsiString text = Trim(raw);
        // Blank server lines are dropped here, but a line holding only "gbak:" goes on as an empty
        // text and becomes a pending blank line in ReportLine.
        if (text.empty()) return;
        if (text.starts_with("gbak:")) text = Trim(std::string_view(text).substr(5));
        ReportLine(text);
    };
    for (;;) {
        if (worker.IsTerminating()) return false;
        // Many lines per answer (a verbose backup writes thousands), and a bounded wait, so a stop
        // request is seen while the server is busy between lines.
        const auto output = service.ReadChunk(chunk, 1);
        if (output == db::ServiceManager::Output::End) {
            // The last line may come without a line feed and would otherwise be lost.
            report(pending);
            return true;
        }
        // Nothing arrived within the wait; going round again brings the stop check back.
        if (output == db::ServiceManager::Output::Pending) continue;
        // A chunk may end inside a line: "gbak: wri" followed by "ting\n" is reported once, as
        // "writing".
        pending += chunk;
        size_t from = 0;
        for (size_t at; (at = pending.find('\n', from)) != std::string::npos; from = at + 1)
            report(std::string_view(pending).substr(from, at - from));
        // Erased once per chunk, after the loop, because the views passed to report point into
        // this string. What remains is the unfinished line.
        pending.erase(0, from);
    }
}

int TdmBackup::Backup() {
    thWokerBase& worker = *Worker();
    // Stays an error until the backup file has been found on disk.
    int result = kResultError;
    try {
        AnsiString folder_error;
        const AnsiString host = ServerHost(Config().DBHOST);
        const auto server_version = [this] {
            db::ServiceManager service = Services();
            service.Attach();
            std::string version = service.ServerVersion();
            service.Detach();
            return version;
        };
        // Also fills server_folder_, which Folder and both file name methods read, so this must
        // come before any of them.
        if (!ServerFolder(konf_.folder, host, server_version, server_folder_, folder_error)) {
            worker.AddError(folder_error);
            return kResultError;
        }
        db::DatabaseInfo info(BazaDanych());
        const int64_t page_size = info.PageSize();
        // Both factors are converted before multiplying, so the product cannot overflow an
        // integer: 8192 bytes by 100000 pages is 819200000.
        const double database_size = static_cast<double>(page_size) * static_cast<double>(info.Allocation());
        const AnsiString folder = Folder();
        const AnsiString path_part = PathPart(folder);
        double free_space = free_space_(folder);
        // The full size of the database is required for the backup. An unknown figure of -1 is
        // below any size, so it refuses the backup too.
        if (free_space < database_size) {
            worker.AddError(
                AnsiString("Brak wystarczającej ilości miejsca na dysku ("_w) + path_part +
                AnsiString(") aby wykonać kopię bezpieczeństwa bazy danych!\r\nKopia nie została wykonana!\r\n"
                           "Dostępna ilość miejsca: "_w) +
                FreeSizeText(free_space) + AnsiString("\r\nWymagana ilość miejsca: "_w) + FreeSizeText(database_size) +
                ".");
            return kResultError;
        }

        Step backup;
        // Named once and kept: a second call a minute later would give another file name.
        backup.file = BackupFileName(Clock().Now());
        db::ServiceManager service = Services();
        service.Attach();
        ReportLine("Ustawienia:");
        ReportLine(AnsiString(" - katalog na kopie bezpieczeństwa: "_w) + DoubleQuoted(PathPart(backup.file)));
        ReportLine(AnsiString(" - weryfikacja kopii bezpieczeństwa: "_w) + YesNo(konf_.verify));
        ReportLine(AnsiString(" - porządkowanie transakcji: "_w) + YesNo(konf_.sweep));
        ReportLine(AnsiString("Ilość wolnego miejsca na dysku: "_w) + FreeSizeText(free_space));
        // A single space is not an empty line to ReportLine, so it is written as a line of its own
        // instead of becoming a pending separator.
        ReportLine(" ");
        ReportLine(AnsiString("Rozpoczęcie wykonywania kopii: "_w) + TimeText(Clock().Now()));
        Separator();
        const uint64_t started = Clock().TickCount();
        // Verbose output is what moves the progress figure and notices a stop between lines;
        // without it the report would barely grow during the backup.
        service.StartBackup({.database = DatabasePath(),
                             .backup_files = {backup.file},
                             .options = db::backup_option::kIgnoreLimbo | db::backup_option::kNoGarbageCollect,
                             .verbose = true});
        if (!ReadServiceOutput(service)) {
            service.Detach();
            return worker.StopResult();
        }
        service.Detach();
        // The server reports a backup it wrote somewhere else as done just the same.
        std::error_code missing;
        // The file must be visible from this machine, also when the server is remote. An empty
        // path or a failed lookup counts as missing, and the error-code overload keeps the lookup
        // from throwing.
        const fs::path written = LocalPath(backup.file);
        if (written.empty() || !fs::is_regular_file(written, missing)) {
            worker.AddError(AnsiString("Nie znaleziono pliku kopii bezpieczeństwa "_w) + DoubleQuoted(backup.file) +
                            AnsiString(" po zakończeniu kopii: serwer bazy danych nie zapisał go we wskazanym "
                                       "katalogu!"_w));
            return kResultError;
        }
        result = kResultSuccess;
        backup.elapsed_ms = Clock().TickCount() - started;
        backup.size = FileSize(backup.file);
        Separator();
        ReportLine(AnsiString("Zakończenie wykonywania kopii: "_w) + TimeText(Clock().Now()));
        backup.speed = Speed(backup.size, backup.elapsed_ms);

        // Declared outside the condition because the summary reads it.
        Step verification;
        verification.file = VerificationFileName();
        if (konf_.verify) {
            // Measured again: the backup file has just taken its share of the volume.
            free_space = free_space_(folder);
            // The margin is half the database, at most 100000000 bytes: a database of 60000000
            // needs 90000000, one of 1000000000 needs 1100000000.
            const double needed = database_size + std::min(database_size / 2, kVerificationMarginCap);
            if (free_space < needed) {
                worker.AddError(AnsiString("Brak wystarczającej ilości miejsca na dysku ("_w) + path_part +
                                AnsiString(") aby wykonać weryfikację kopii bezpieczeństwa bazy danych!\r\n"
                                           "Została wykonana tylko kopia bazy danych, bez weryfikacji!\r\n"
                                           "Dostępna ilość miejsca: "_w) +
                                FreeSizeText(free_space) + AnsiString("\r\nWymagana na weryfikację: "_w) +
                                FreeSizeText(needed) + ".");
                // The task ends as an error although the backup file exists and stays; neither the
                // sweep nor the summary follows.
                return kResultError;
            }
            const fs::path old_file = LocalPath(verification.file);
            std::error_code ec;
            // exists follows links, so a link whose target is gone counts as no file.
            if (!old_file.empty() && fs::exists(old_file, ec)) {
                ReportLine("");
                ReportLine(AnsiString("Próba usunięcia poprzedniego pliku weryfikacji kopii "_w) +
                           DoubleQuoted(verification.file) + " ...");
                // Only a regular file is removed (the one a link names, the link staying); a fifo, a
                // socket, a device or a folder under the name stays, and the verification is not made.
                if (NamesRegularFile(old_file) && RemoveOldFileChecked(old_file))
                    for (int i = 0; i < 100 && fs::exists(old_file, ec); ++i)
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                // Asked again because the file may remain for three reasons: it was not a regular
                // file, its removal failed, or it was still there after the 100 one-second waits.
                if (fs::exists(old_file, ec)) {
                    worker.AddError(AnsiString(
                        "Nie można usunąć pliku weryfikacji!\r\nZostała wykonana tylko kopia bazy danych, bez "
                        "weryfikacji!\r\nSprawdź czy plik nie jest blokowany przez program antywirusowy lub "
                        "oprogramowanie do robienia backupu serwera."_w));
                    return kResultError;
                }
                ReportLine(AnsiString("Plik został usunięty."_w));
            }
            verification.size = 0;
            const Ended restored = Restore(backup.file, verification);
            // A stop during the restore ends the run as a stop, never as a finished verification.
            if (restored == Ended::Stopped) return worker.StopResult();
            // No return here: the sweep is skipped because the result is no longer success, but
            // the summary is still written.
            if (restored == Ended::Failed) result = kResultError;
        }

        if (konf_.sweep && result == kResultSuccess) {
            const Ended swept = Sweep();
            if (swept == Ended::Stopped) return worker.StopResult();
            if (swept == Ended::Failed) result = kResultError;
        }

        ReportLine("");
        ReportLine("Podsumowanie:");
        Separator();
        ReportLine("Baza danych:");
        ReportLine(" - plik: " + DoubleQuoted(DatabasePath()));
        ReportLine(" - rozmiar: " + FormatByteSize(database_size));
        ReportLine(" - rozmiar strony: " + IntToStr(page_size) + " b");
        ReportLine(" - ODS: " + IntToStr(info.OdsVersion()) + "." + IntToStr(info.OdsMinorVersion()));
        ReportLine(" - sweep interval: " + IntToStr(info.SweepInterval()));
        ReportLine(" - bufory: " + IntToStr(info.NumBuffers()));
        ReportLine("");
        ReportLine(AnsiString("Kopia bezpieczeństwa:"_w));
        ReportLine(" - plik: " + DoubleQuoted(backup.file));
        ReportLine(" - rozmiar: " + FormatByteSize(backup.size));
        ReportLine(" - czas: " + ElapsedText(backup.elapsed_ms));
        ReportLine(AnsiString(" - prędkość: "_w) + FormatFloat("0.00 MB/s", backup.speed));
        if (konf_.verify) {
            ReportLine("");
            ReportLine("Weryfikacja kopii:");
            ReportLine(" - plik: " + DoubleQuoted(verification.file));
            ReportLine(" - rozmiar: " + FormatByteSize(verification.size));
            ReportLine(" - czas: " + ElapsedText(verification.elapsed_ms));
            ReportLine(AnsiString(" - prędkość: "_w) + FormatFloat("0.00 MB/s", verification.speed));
        }
        Separator();
        return result;
    } catch (const std::exception& e) {
        // Covers what the steps do not catch themselves, such as a failed attach or an error
        // during the backup output.
        worker.AddError(AnsiString(e.what()));
        return kResultError;
    }
}

// Restores the backup into step.file and fills in the figures only when the output has ended.
// Standard exceptions become Failed here, so that Backup can still print its summary.
TdmBackup::Ended TdmBackup::Restore(const AnsiString& backup_file, Step& step) {
    thWokerBase& worker = *Worker();
    try {
        int index = 0;
        // Without a parameter store the index stays 0, the same as the setting's default.
        if (Parametry() != nullptr) index = Parametry()->GetValueDef("C_KNF_RESTORE_PAGESIZE", Variant(0)).AsInteger();
        const int page_size = RestorePageSize(index);
        db::ServiceManager service = Services();
        service.Attach();
        ReportLine(" ");
        ReportLine(AnsiString("Rozpoczęcie weryfikacji kopii: "_w) + TimeText(Clock().Now()));
        ReportLine("- rozmiar strony: " + IntToStr(page_size) + "b");
        Separator();
        const uint64_t started = Clock().TickCount();
        service.StartRestore({.backup_files = {backup_file},
                              .database = step.file,
                              .options = db::restore_option::kOneAtATime | db::restore_option::kReplace,
                              .page_size = page_size,
                              .verbose = true});
        const bool ended = ReadServiceOutput(service);
        service.Detach();
        // Detached before the stop is passed on, so the connection is closed on this path too.
        if (!ended) return Ended::Stopped;
        step.elapsed_ms = Clock().TickCount() - started;
        step.size = FileSize(step.file);
        step.speed = Speed(step.size, step.elapsed_ms);
        Separator();
        ReportLine(AnsiString("Zakończenie weryfikacji kopii: "_w) + TimeText(Clock().Now()));
        return Ended::Done;
    } catch (const db::EDatabaseError& e) {
        // The database error is caught first because it carries the two codes; the general handler
        // below has only the text.
        worker.AddError(AnsiString("Weryfikacja kopii bezpieczeństwa nie powiodła się!\r\nSQLCode: "_w) +
                        IntToStr(e.SQLCode()) + "\r\nIBErrorCode: " + IntToStr(e.IBErrorCode()) +
                        AnsiString("\r\nKomunikat błędu: "_w) + DoubleQuoted(AnsiString(e.what())));
    } catch (const std::exception& e) {
        worker.AddError(AnsiString("Weryfikacja kopii bezpieczeństwa nie powiodła się!\r\nKomunikat błędu: "_w) +
                        DoubleQuoted(AnsiString(e.what())));
    }
    return Ended::Failed;
}

void TdmBackup::ReportCounters(const AnsiString& heading) {
    try {
        db::DatabaseInfo info(BazaDanych());
        const int major = info.OdsVersion();
        const int minor = info.OdsMinorVersion();
        // The monitoring tables came with ODS 11.1, so 11.0 and older are skipped while 11.1 and
        // 12.0 pass.
        if (!(major > 11 || (major == 11 && minor >= 1))) return;
        // A transaction of its own for each reading: the monitoring tables are a snapshot per transaction.
        db::Transaction transaction(BazaDanych(), db::Transaction::ReadCommitted(false));
        transaction.StartTransaction();
        db::Statement query(BazaDanych(), transaction,
                            "SELECT MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE, MON$OLDEST_SNAPSHOT, "
                            "MON$NEXT_TRANSACTION FROM MON$DATABASE");
        query.ExecQuery();
        const int64_t oldest = query.Fields(0).AsInt64();
        const int64_t active = query.Fields(1).AsInt64();
        const int64_t snapshot = query.Fields(2).AsInt64();
        const int64_t next = query.Fields(3).AsInt64();
        query.Close();
        transaction.Commit();
        // Written only after all four values are read and the transaction is committed, so a
        // failed query leaves no half-finished block in the report.
        ReportLine(heading);
        ReportLine(" - OIT: " + IntToStr(oldest));
        ReportLine(" - OAT: " + IntToStr(active));
        ReportLine(" - OST: " + IntToStr(snapshot));
        ReportLine(" - NT: " + IntToStr(next));
        // The three gaps are distances from the next transaction number: next 5000 and oldest 1200
        // give 3800. Comparing them before and after shows what the sweep achieved.
        ReportLine(" - GOIT: " + IntToStr(next - oldest));
        ReportLine(" - GOAT: " + IntToStr(next - active));
        ReportLine(" - GOST: " + IntToStr(next - snapshot));
    } catch (const std::exception&) {
        // The counters are extra information; the sweep goes on without them.
        LogSwallowed("TdmBackup transaction counters");
    }
}

// Runs the sweep between two readings of the counters. Done can also mean a stop without the time
// limit, so the caller must not read it as proof that the sweep finished.
TdmBackup::Ended TdmBackup::Sweep() {
    thWokerBase& worker = *Worker();
    try {
        db::ServiceManager service = Services();
        service.Attach();
        ReportLine(" ");
        ReportLine(AnsiString("Rozpoczęcie porządkowania transakcji: "_w) + TimeText(Clock().Now()));
        Separator();
        ReportCounters(AnsiString("Statystyki przed porządkowaniem transakcji:"_w));
        const uint64_t started = Clock().TickCount();
        service.StartSweep(DatabasePath());
        const bool ended = ReadServiceOutput(service);
        service.Detach();
        // Past the time limit the run ends at once. A stop without one lets the report and its
        // summary follow: the backup is made, and the server finishes the sweep on its own.
        if (!ended && worker.StopResult() == kResultTimeLimit) return Ended::Stopped;
        ReportLine(AnsiString("Porządkowanie ... "_w) + ElapsedText(Clock().TickCount() - started));
        ReportCounters(AnsiString("Statystyki po porządkowaniu transakcji:"_w));
        Separator();
        ReportLine(AnsiString("Zakończenie porządkowania transakcji: "_w) + TimeText(Clock().Now()));
        return Ended::Done;
    } catch (const std::exception& e) {
        worker.AddError(AnsiString("Operacja porządkowania transakcji nie powiodła się.\r\nKomunikat błędu: "_w) +
                        DoubleQuoted(AnsiString(e.what())));
        return Ended::Failed;
    }
}

// The factory passes no probe, so tasks created through it measure the real disk.
void RegisterDataModuleBackup() {
    RegisterTaskModule(kTypBackup, [](const TModuleArgs& args) { return std::make_unique<TdmBackup>(args); });
}

}  // namespace orvix
