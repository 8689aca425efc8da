#include "workers/DataModuleZalaczniki.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "platform/db/Statement.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"
#include "service/config/ParametryUnit.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/NumberWords.h"
#include "service/helpers/PathMap.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"

namespace orvix {

namespace {

namespace fs = std::filesystem;

constexpr int kLinkType = 1;
constexpr int kStoredType = 0;
constexpr size_t kMaxLinkLength = 250;

AnsiString WithSeparator(const AnsiString& folder) {
    if (folder.empty()) return folder;  // no folder: the check refuses it rather than using "/"
    const bool windows = folder.find(':') != AnsiString::npos || folder.find('\\') != AnsiString::npos;
    const char separator = windows ? '\\' : '/';
    return folder.back() == separator ? folder : folder + separator;
}

AnsiString Link(int64_t id) { return " - orvix://48/" + IntToStr(id); }

AnsiString Count(int64_t n) { return PluralForm(n, "załącznik"_w, "załączniki"_w, "załączników"_w, true); }

std::vector<AnsiString> Components(const AnsiString& path) {
    std::vector<AnsiString> parts;
    AnsiString part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool Inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the trailing separator's empty element
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// The whole content to a new file, synced: true only when every byte is on the disk.
bool WriteWhole(const fs::path& path, const std::string& bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (!fd.Valid() || !WriteAll(fd.get(), bytes)) return false;
    struct stat st {};
    if (::fsync(fd.get()) != 0 || ::fstat(fd.get(), &st) != 0) return false;
    if (static_cast<size_t>(st.st_size) != bytes.size()) return false;
    if (!fd.Close()) return false;
    // The new name itself must survive a crash too, before the blob it replaces is emptied.
    const FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

}  // namespace

TZalacznikiKonf TZalacznikiKonf::Parse(const AnsiString& parameters) {
    TStringList lines;
    lines.SetText(parameters);
    TZalacznikiKonf konf;
    konf.local = WithSeparator(Trim(lines.Values("LOCAL")));
    konf.remote = WithSeparator(Trim(lines.Values("REMOTE")));
    AnsiString path = lines.Values("PATH");
    if (path.empty() || path.back() != '\\') path += '\\';
    if (path.front() == '\\') path.erase(0, 1);
    konf.path_template = path;
    konf.days = StrToIntDef(Trim(lines.Values("DAYS")), 0);
    return konf;
}

TdmZalaczniki::TdmZalaczniki(const TModuleArgs& args)
    : TdmBase(args),
      konf_(TZalacznikiKonf::Parse(args.parameters)),
      transaction_(BazaDanych(), db::Transaction::ReadCommitted(false)) {}

TdmZalaczniki::~TdmZalaczniki() = default;

AnsiString TdmZalaczniki::FillTemplate(const AnsiString& path_template, TDateTime entered, int64_t id) {
    int year = 0, month = 0, day = 0;
    DecodeDate(entered, year, month, day);
    auto two = [](int n) { return (n < 10 ? "0" : "") + IntToStr(n); };
    AnsiString nine = IntToStr(id);
    if (nine.size() < 9) nine.insert(0, 9 - nine.size(), '0');
    AnsiString text = path_template;
    const std::pair<const char*, AnsiString> kTokens[] = {
        {"$YYYY$", IntToStr(year)}, {"$YY$", IntToStr(year % 100)}, {"$MM$", two(month)},   {"$M$", IntToStr(month)},
        {"$DD$", two(day)},         {"$D$", IntToStr(day)},         {"$ID$", IntToStr(id)}, {"$ID9$", nine},
    };
    for (const auto& [token, value] : kTokens) text = StringReplace(text, token, value, rfReplaceAll);
    return text;
}

fs::path TdmZalaczniki::LocalRoot() const { return LocalPath(konf_.local); }

bool TdmZalaczniki::SprawdzKonfiguracje() {
    message_.clear();
    const fs::path root = LocalRoot();
    std::error_code ec;
    if (konf_.local.empty() || root.empty() || !fs::is_directory(root, ec)) {
        message_ = AnsiString("Nieprawidłowy (pusty / nieistniejący) katalog lokalny ("_w) + konf_.local + ")!";
        return false;
    }
    if (!IsDirectoryWritable(konf_.local)) {
        message_ = AnsiString("Brak możliwości zapisu do katalogu lokalnego!"_w);
        return false;
    }
    if (konf_.remote.empty()) {
        message_ = AnsiString("Nieprawidłowy katalog zdalny ("_w) + konf_.remote + ")!";
        return false;
    }
    if (konf_.path_template.empty() || konf_.path_template.find("$ID$") == AnsiString::npos) {
        message_ = AnsiString("Nieprawidłowa ścieżka, sprawdź czy zawiera słowo kluczowe $ID$ ("_w) +
                   konf_.path_template + ")!";
        return false;
    }
    return true;
}

AnsiString TdmZalaczniki::KonfiguracjaKomunikat() { return message_; }

std::optional<fs::path> TdmZalaczniki::Below(const AnsiString& relative, const AnsiString& shown,
                                             AnsiString* reason) const {
    std::error_code ec;
    const fs::path root = fs::canonical(LocalRoot(), ec);
    if (ec) {
        *reason = AnsiString(" - brak katalogu lokalnego "_w) + DoubleQuoted(konf_.local);
        return std::nullopt;
    }
    fs::path path = root;
    for (const auto& part : Components(relative)) {
        if (part == "..") {
            *reason = AnsiString(" - ścieżka wychodzi poza katalog lokalny: "_w) + DoubleQuoted(shown);
            return std::nullopt;
        }
        if (part != ".") path /= Win1250ToUtf8(part);
    }
    // A folder on the way may be a symbolic link out of the folder: its real place decides.
    const fs::path real_parent = fs::weakly_canonical(path.parent_path(), ec);
    if (ec || !Inside(root, real_parent) || path == root) {
        *reason = AnsiString(" - ścieżka wychodzi poza katalog lokalny: "_w) + DoubleQuoted(shown);
        return std::nullopt;
    }
    return real_parent / path.filename();
}

void TdmZalaczniki::SetFailed(int64_t id) {
    const bool own = !transaction_.Active();
    if (own) StartTransaction(transaction_, 0);
    db::Statement q(BazaDanych(), transaction_, "UPDATE ZALACZNIKI SET STATUS = :STATUS WHERE ID = :ID");
    q.ParamByName("STATUS").SetInteger(1);
    q.ParamByName("ID").SetInt64(id);
    q.ExecQuery();
    if (own) CommitTransaction(transaction_);
}

void TdmZalaczniki::Fail(int64_t id, const AnsiString& text, bool set_status) {
    Worker()->AddError(Link(id) + text);
    if (set_status) SetFailed(id);
    if (transaction_.Active()) CommitTransaction(transaction_);
}

void TdmZalaczniki::FailOnException(int64_t id, const std::exception& error) {
    try {
        if (transaction_.Active()) RollbackTransaction(transaction_);
        Worker()->AddError(Link(id) + " - " + AnsiString(error.what()));
        SetFailed(id);
    } catch (const std::exception&) {
        LogSwallowed("TdmZalaczniki: attachment failure not recorded");
    }
}

TdmZalaczniki::Listed TdmZalaczniki::List(int sync_a, int sync_b, int type, int days) {
    Listed listed;
    db::Transaction list_transaction(BazaDanych(), db::Transaction::ReadCommitted(true));
    list_transaction.StartTransaction();
    db::Statement q(BazaDanych(), list_transaction,
                    "SELECT COUNT(0) ILOSC, SUM(FN_BLBSIZE(Z.ZALACZNIK)/1.0) ROZMIAR, LIST(Z.ID) IDS "
                    "FROM ZALACZNIKI Z WHERE Z.SYNC IN (:SYNC_A, :SYNC_B) AND Z.TYPZALACZNIKA = :TYP "
                    "AND (Z.STATUS IS NULL OR Z.STATUS = 0) AND Z.USUNIETY = 0 "
                    "AND Z.DATAWPISU < CAST('TODAY' AS TIMESTAMP) - CAST(:DAYS AS INTEGER)");
    q.ParamByName("SYNC_A").SetInteger(sync_a);
    q.ParamByName("SYNC_B").SetInteger(sync_b);
    q.ParamByName("TYP").SetInteger(type);
    q.ParamByName("DAYS").SetInteger(days);
    q.ExecQuery();
    if (!q.Eof()) {
        listed.count = q.FieldByName("ILOSC").AsInt64();
        listed.size = q.FieldByName("ROZMIAR").AsDouble();
        for (const auto& id : Components(StringReplace(q.FieldByName("IDS").AsString(), ",", "/", rfReplaceAll)))
            listed.ids.push_back(StrToInt64Def(Trim(id), 0));
    }
    q.Close();
    list_transaction.Commit();
    return listed;
}

bool TdmZalaczniki::Import(int64_t id, double& size) {
    thWokerBase& worker = *Worker();
    try {
        StartTransaction(transaction_, 1);
        db::Statement q(BazaDanych(), transaction_, "SELECT NAZWA FROM ZALACZNIKI WHERE ID = :ID");
        q.ParamByName("ID").SetInt64(id);
        q.ExecQuery();
        if (q.Eof()) {
            Fail(id, AnsiString(" - brak załącznika"_w), false);
            return false;
        }
        const AnsiString link = q.FieldByName("NAZWA").AsString();
        q.Close();
        if (link.size() < konf_.remote.size() || !AnsiSameText(link.substr(0, konf_.remote.size()), konf_.remote)) {
            Fail(id,
                 AnsiString(" - nieprawidłowy link: "_w) + DoubleQuoted(link) +
                     ", oczekiwany: " + DoubleQuoted(konf_.remote + "..."),
                 true);
            return false;
        }
        AnsiString reason;
        const auto local = Below(link.substr(konf_.remote.size()), link, &reason);
        if (!local) {
            Fail(id, reason, true);
            return false;
        }
        const AnsiString shown = AnsiPath(*local);
        // O_NOFOLLOW: a file replaced by a symbolic link is refused, never followed out of the folder.
        const FileDescriptor fd(::open(local->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) {
            Fail(id,
                 errno == ELOOP ? AnsiString(" - ścieżka wychodzi poza katalog lokalny: "_w) + DoubleQuoted(link)
                                : AnsiString(" - plik nie istnieje lub brak dostępu "_w) + DoubleQuoted(shown),
                 true);
            return false;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Fail(id, AnsiString(" - plik nie istnieje lub brak dostępu "_w) + DoubleQuoted(shown), true);
            return false;
        }
        if (!LockFile(fd.get(), false)) {
            Fail(id, AnsiString(" - nie można uzyskać dostępu do pliku "_w) + DoubleQuoted(shown), true);
            return false;
        }
        const double file_size = static_cast<double>(st.st_size);
        const int64_t limit =
            Parametry() ? Parametry()->GetValueDef("C_KNF_ZALACZNIKI_ROZMIAR_DENY", Variant(20)).AsInteger() : 20;
        if (file_size / 1048576.0 > static_cast<double>(limit)) {
            Fail(id,
                 AnsiString(" - rozmiar załącznika jest zbyt duży ("_w) + FormatByteSize(file_size) +
                     AnsiString("), maksymalna wielkość pliku to "_w) + IntToStr(limit) + "Mb",
                 true);
            return false;
        }
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != bytes.size()) {
            Fail(id, AnsiString(" - nie można uzyskać dostępu do pliku "_w) + DoubleQuoted(shown), true);
            return false;
        }
        db::Statement update(BazaDanych(), transaction_,
                             "UPDATE ZALACZNIKI SET TYPZALACZNIKA = :TYP, NAZWA = :NAZWA, STATUS = 0, "
                             "ZALACZNIK = :ZALACZNIK WHERE ID = :ID");
        update.ParamByName("TYP").SetInteger(kStoredType);
        update.ParamByName("NAZWA").SetString(AnsiUpperCase(AnsiPath(local->filename())));
        update.ParamByName("ZALACZNIK").SetBlob(bytes);
        update.ParamByName("ID").SetInt64(id);
        update.ExecQuery();
        worker.AddInfo(Link(id) + " <= " + shown + " (" + FormatByteSize(file_size) + ")");
        CommitTransaction(transaction_);
        // Only once the bytes are committed to the database does the file go.
        if (::unlink(local->c_str()) != 0) LogSwallowed("TdmZalaczniki: imported file not deleted");
        size += file_size;
        return true;
    } catch (const std::exception& e) {
        FailOnException(id, e);
        return false;
    }
}

bool TdmZalaczniki::Extract(int64_t id, double& size) {
    thWokerBase& worker = *Worker();
    try {
        StartTransaction(transaction_, 1);
        db::Statement q(BazaDanych(), transaction_,
                        "SELECT DATAWPISU, NAZWA, FN_BLBSIZE(ZALACZNIK) ROZMIAR, ZALACZNIK FROM ZALACZNIKI "
                        "WHERE ID = :ID");
        q.ParamByName("ID").SetInt64(id);
        q.ExecQuery();
        if (q.Eof()) {
            Fail(id, AnsiString(" - brak załącznika"_w), false);
            return false;
        }
        const TDateTime entered = q.FieldByName("DATAWPISU").AsDateTime();
        const AnsiString name = q.FieldByName("NAZWA").AsString();
        const std::string bytes = q.FieldByName("ZALACZNIK").AsString();
        q.Close();
        const AnsiString sub_folder = FillTemplate(konf_.path_template, entered, id);
        // The stored name becomes one file in the sub-folder: a path in it would lead elsewhere.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != AnsiString::npos) {
            Fail(id, AnsiString(" - nieprawidłowa nazwa pliku: "_w) + DoubleQuoted(name), true);
            return false;
        }
        const AnsiString link = konf_.remote + sub_folder + name;
        AnsiString reason;
        const auto planned = Below(sub_folder + name, link, &reason);
        if (!planned) {
            Fail(id, reason, true);
            return false;
        }
        std::error_code ec;
        const fs::path folder = planned->parent_path();
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec)) {
            Fail(id, AnsiString(" - nie udało się utworzyć katalogu "_w) + DoubleQuoted(AnsiPath(folder)), true);
            return false;
        }
        const auto local = Below(sub_folder + name, link, &reason);  // again, now that the folders exist
        if (!local) {
            Fail(id, reason, true);
            return false;
        }
        const AnsiString shown = AnsiPath(*local);
        struct stat st {};
        // The file becomes the attachment's only copy: what is no regular file under the name (a
        // link, a device, a fifo, a socket, a folder) stays as it is, and the blob with it.
        if (::lstat(local->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            Fail(id,
                 AnsiString(" - nie udało się usunąć pliku "_w) + DoubleQuoted(shown) + ": Not a regular file but " +
                     FileKindOf(st.st_mode),
                 true);
            return false;
        }
        if (::lstat(local->c_str(), &st) == 0 && ::unlink(local->c_str()) != 0) {
            Fail(id, AnsiString(" - nie udało się usunąć pliku "_w) + DoubleQuoted(shown), true);
            return false;
        }
        if (link.size() > kMaxLinkLength) {
            Fail(id, AnsiString(" - nowa nazwa załącznika jest zbyt długa (>250) "_w) + DoubleQuoted(link), true);
            return false;
        }
        if (!WriteWhole(*local, bytes)) {
            ::unlink(local->c_str());  // a part of the bytes is no copy: the blob stays as it was
            Fail(id, AnsiString(" - nie udało się zapisać do pliku "_w) + DoubleQuoted(shown), true);
            return false;
        }
        const double file_size = static_cast<double>(bytes.size());
        worker.AddInfo(Link(id) + " => " + shown + " (" + FormatByteSize(file_size) + ")");
        db::Statement update(BazaDanych(), transaction_,
                             "UPDATE ZALACZNIKI SET TYPZALACZNIKA = :TYP, NAZWA = :NAZWA, STATUS = 0, "
                             "ZALACZNIK = '' WHERE ID = :ID");
        update.ParamByName("TYP").SetInteger(kLinkType);
        update.ParamByName("NAZWA").SetString(link);
        update.ParamByName("ID").SetInt64(id);
        update.ExecQuery();
        CommitTransaction(transaction_);
        size += file_size;
        return true;
    } catch (const std::exception& e) {
        FailOnException(id, e);
        return false;
    }
}

int64_t TdmZalaczniki::MoveFiles(const std::vector<int64_t>& ids, int progress_from,
                                 bool (TdmZalaczniki::*move)(int64_t, double&), double& size, int& result) {
    const thWokerBase& worker = *Worker();
    int64_t moved = 0;
    const double count = static_cast<double>(ids.size());
    // A stop request is heard between files: what is done stays done.
    for (size_t i = 0; i < ids.size() && !worker.IsTerminating(); ++i) {
        if ((this->*move)(ids[i], size))
            ++moved;
        else
            result = kResultError;
        UstawPostep(static_cast<int>(Round(progress_from + (static_cast<double>(i) * 50 + 50) / count)), false);
    }
    return moved;
}

int TdmZalaczniki::DoWork() {
    thWokerBase& worker = *Worker();
    int result = kResultSuccess;
    worker.Start();
    try {
        const double free_space = GetDiskFreeBytes(konf_.local);
        const TDateTime today = DateOf(Clock().Now());
        worker.AddInfo(AnsiString("Ekstrakcja / import załączników"_w));
        worker.AddInfo(" - katalog lokalny: " + konf_.local);
        worker.AddInfo(" - katalog zdalny: " + konf_.remote);
        worker.AddInfo(AnsiString(" - ścieżka: "_w) + konf_.path_template);
        worker.AddInfo(AnsiString(" - starsze niż: "_w) + IntToStr(konf_.days) + " " +
                       (konf_.days == 1 ? AnsiString("dzień"_w) : AnsiString("dni")) + " (" +
                       FormatDateTime("yyyy.mm.dd", today - konf_.days) + ")");
        worker.AddInfo(" - wolne miejsce: " + FormatByteSize(free_space));
        worker.AddInfo(" ");
        worker.AddInfo(AnsiString("Import załączników ..."_w));

        const Listed to_import = List(2, 3, kLinkType, -1);
        if (to_import.ids.empty()) {
            worker.AddInfo(AnsiString(" - brak załączników do importu"_w));
        } else {
            worker.AddInfo(" - do importu " + Count(to_import.count));
            double imported_size = 0;
            const int64_t imported = MoveFiles(to_import.ids, 0, &TdmZalaczniki::Import, imported_size, result);
            worker.AddInfo("Pobrano " + Count(imported) + AnsiString(" o łącznym rozmiarze "_w) +
                           FormatByteSize(imported_size));
        }

        // A stop request is heard between files: what is done stays done, nothing more is begun.
        Listed to_extract;
        if (!worker.IsTerminating()) {
            UstawPostep(50, true);
            worker.AddInfo(AnsiString("Ekstrakcja załączników ..."_w), "\r\n\r\n");
            to_extract = List(1, 1, kStoredType, konf_.days);
            if (to_extract.ids.empty()) {
                worker.AddInfo(AnsiString(" - brak załączników do ekstrakcji"_w));
            } else {
                worker.AddInfo(" - do wyeksportowania " + Count(to_extract.count) +
                               AnsiString(" o łącznym rozmiarze "_w) + FormatByteSize(to_extract.size));
                const double free_now = GetDiskFreeBytes(konf_.local);
                if (free_now < to_extract.size) {
                    worker.AddError(
                        AnsiString("Brak wystarczającej ilości miejsca na dysku na pobranie załączników! Ilość wolnego "
                                   "miejsca: "_w) +
                        FormatByteSize(free_now) + ", wymagane: " + FormatByteSize(to_extract.size) + ".");
                    result = kResultError;
                } else {
                    double extracted_size = 0;
                    const int64_t extracted =
                        MoveFiles(to_extract.ids, 50, &TdmZalaczniki::Extract, extracted_size, result);
                    worker.AddInfo("Wyeksportowano " + Count(extracted) + AnsiString(" o łącznym rozmiarze "_w) +
                                   FormatByteSize(extracted_size));
                }
            }
        }
        if (!to_import.ids.empty() || !to_extract.ids.empty()) WyslijZdarzenia("ZALACZNIK");
    } catch (...) {
        worker.Stop();
        throw;
    }
    if (worker.IsTerminating()) result = worker.StopResult();
    worker.Stop();
    return result;
}

void RegisterDataModuleZalaczniki() {
    RegisterTaskModule(kTypZalaczniki, [](const TModuleArgs& args) { return std::make_unique<TdmZalaczniki>(args); });
}

}  // namespace orvix
