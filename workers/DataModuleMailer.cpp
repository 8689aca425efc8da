/*
 * Sends the mailings that have fallen due, as e-mail or through a fax gateway, and writes the
 * outcome back to the database. DoWork first loads the sender boxes and then walks the due
 * mailings: each is locked, checked, marked as in progress, sent and closed with a final status.
 * WyslijKorespondencje asks Load to fill message_ for the next message, sends it and records the
 * result on the addressee rows before it pauses. message_ and used_names_ belong to one mailing,
 * so the folder, box and attachments are prepared once and reused for its later rows, while
 * sent_count_ runs across mailings for the limit. A stop request or the limit leaves the unsent
 * rows waiting, and the mailing stays selectable for the next run.
 */
#include "workers/DataModuleMailer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <thread>

#include "mail/FaxSystem.h"
#include "mail/PolishCharsets.h"
#include "mail/WyslijWiadomosc.h"
#include "platform/db/Statement.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/SysUtils.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryUnit.h"
#include "service/config/StaleSQLU.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/FileNames.h"
#include "service/helpers/PathMap.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "workers/FtpDownload.h"
#include "workers/PocztaKonfRow.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr int kObjectTypeMailing = 26;

// The statements of the module. How the correspondence tables link up (addressee rows to their
// mailing, customer and contact; the mailing to its dictionary subject; attachments to their
// mailing and document) is named here only.
constexpr const char* kPocztaKonfSQL =
    "SELECT ID, IDOBIEKTU, EMAIL, POP3, SMTP, LOGIN, PASWD, SSL, LOGINSMTP, PASWDSMTP, SSLSMTP, EMAILNADAWCA, "
    "EMAILUDW FROM POCZTAKONF WHERE USUNIETY = 0 AND TYP = 0 ORDER BY ID";
// Status 2 is selected along with 1 because a mailing gets 2 before its checks and sending, so one
// cut short by a stop or the limit is picked up again. The CASE swaps two priorities: 1 sorts as
// 0, while 0 and NULL sort as 1. Priorities 2, 0 and 1 are thus handled in the order 1, 0, 2, and
// equal ones by their due time.
constexpr const char* kDueMailingsSQL =
    "SELECT K.ID, K.IDOPERATORA, K.TEMAT, S.NAZWA AS TEMATSLOWNIK, K.WYSYLKATERMIN, K.IDTYPAKCJI, K.PRIORYTET, "
    "K.POTWIERDZ, K.ARCHIWIZUJ FROM KORESPONDENCJA K LEFT JOIN SLOWNIK S ON S.ID = K.IDSLOWNIKA "
    "WHERE K.STATUS IN (1, 2) AND K.WYSYLKATERMIN <= CURRENT_TIMESTAMP AND K.IDTYPAKCJI IN (2, 3) "
    "AND K.USUNIETY = 0 AND K.ARC = 0 "
    "ORDER BY CASE COALESCE(K.PRIORYTET, 0) WHEN 0 THEN 1 WHEN 1 THEN 0 ELSE K.PRIORYTET END, K.WYSYLKATERMIN";
// PRZETWORZONY = 1 marks a waiting row. Rows already recorded as 2 (sent) or 3 (failed) drop out
// here, which is what keeps a resumed mailing from reaching the same addressee twice. The left
// joins keep addressees that have no customer or contact.
constexpr const char* kAddresseesSQL =
    "SELECT KD.ID, KD.JAKWYSLANO, KD.ADRESOBCY, KD.ADRESORVIX, KD.UWAGI, KD.UWAGIHTML, "
    "KD.IDKORESPONDENCJADZIENNIKROOT, KD.EMAILTRYB, KT.KONTAKT, KT.FAX, KT.KIERUNEK AS FAXKIERUNEK "
    "FROM KORESPONDENCJADZIENNIK KD LEFT JOIN KONTRAHENT KH ON KH.ID = KD.IDKONTRAHENTA "
    "LEFT JOIN KONTAKTY KT ON KT.ID = KD.IDKONTAKTU "
    "WHERE KD.IDKORESPONDENCJI = :ID AND KD.USUNIETY = 0 AND KD.ARC = 0 AND KD.PRZETWORZONY = 1 "
    "ORDER BY KH.SKROTNAZWY, KT.KONTAKT, KD.ID";
// A missing attachment type counts as 0, a file stored in the row itself. The fixed order by LP
// and ID also matters for TargetName, which numbers clashing names in the order they come.
constexpr const char* kAttachmentsSQL =
    "SELECT Z.ID, Z.CID, Z.NAZWA, Z.ZALACZNIK, Z.IDDOKUMENTUZAL, COALESCE(Z.TYPZALACZNIKA, 0) AS TYP "
    "FROM ZALACZNIKI Z WHERE Z.IDKORESPONDENCJI = :ID AND COALESCE(Z.USUNIETY, 0) = 0 ORDER BY Z.LP, Z.ID";
// Reads failures by row state, whichever run caused them. The order matters because
// ZakonczKorespondencje takes the reason and the sending mode from the first row.
constexpr const char* kFailedRowsSQL =
    "SELECT JAKWYSLANO, WYSYLKAINFO FROM KORESPONDENCJADZIENNIK WHERE IDKORESPONDENCJI = :ID "
    "AND PRZETWORZONY = 3 AND USUNIETY = 0 AND ARC = 0 ORDER BY ID";
// The condition skips a row that already carries this outcome and text, so its sending time is not
// moved. A waiting row passes on PRZETWORZONY alone, even when its WYSYLKAINFO is NULL and the
// second comparison is unknown.
constexpr const char* kSentSQL =
    "UPDATE KORESPONDENCJADZIENNIK SET   DATAWYSLANIA = CURRENT_TIMESTAMP,   WYSYLKAINFO= :WYSYLKAINFO,   "
    "PRZETWORZONY = :PRZETWORZONY,   ARC = :ARC WHERE ((PRZETWORZONY <> :PRZETWORZONY) OR (WYSYLKAINFO <> "
    ":WYSYLKAINFO))  AND ID = :ID";
// Unlike the statement for sent rows, this one leaves DATAWYSLANIA as it was, since nothing went
// out.
constexpr const char* kFailedSQL =
    "UPDATE KORESPONDENCJADZIENNIK SET   WYSYLKAINFO = :WYSYLKAINFO,   PRZETWORZONY = :PRZETWORZONY,   ARC = :ARC "
    "WHERE ((PRZETWORZONY <> :PRZETWORZONY) OR (WYSYLKAINFO <> :WYSYLKAINFO))  AND ID = :ID";

// Keeps the first 250 bytes; shorter or empty text comes back unchanged. The texts written to
// WYSYLKAINFO and the subject of the operator's message pass through here.
AnsiString Cut250(std::string_view text) { return AnsiString(text.substr(0, 250)); }

// Gives the class name for the wrapped error texts. An exception from outside the program's own
// hierarchy, such as one of the standard library, is reported under the general name "Exception".
const char* ClassNameOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
    return "Exception";
}

// A database helper in a transaction of its own, its failure wrapped as the system does: the
// operation's name with 1 inside, with 2 around.
template <typename Work>
auto DbHelper(db::Database& database, bool read_only, const char* name, Work&& work) {
    // The inner throw is caught by the outer handler, so one failure carries both marks. For a
    // helper named X the text reads "X 2", the class of the wrapper, "X 1", the original class and
    // then the original message. The result of work is passed through, which lets the reading
    // helpers return their rows.
    try {
        try {
            return IBInTransaction(&database, read_only, std::forward<Work>(work));
        } catch (const std::exception& e) {
            throw Exception(std::string(name) + " 1\r\n" + ClassNameOf(e) + "\r\n" + e.what());
        }
    } catch (const std::exception& e) {
        throw Exception(std::string(name) + " 2\r\n" + ClassNameOf(e) + "\r\n" + e.what());
    }
}

// The length is checked first, so a text shorter than the prefix is simply no match. Only the
// leading part is folded to upper case, not the whole text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return AnsiUpperCase(text.substr(0, prefix.size())) == AnsiUpperCase(prefix);
}

// A file of the mailing's folder that can be read as a whole: opened as its reader opens it, so that
// a fifo put in its place is no file rather than an open that waits for a writer.
bool Readable(const AnsiString& path) {
    FileReader reader;
    return static_cast<bool>(reader.Open(LocalPath(path), FileKinds::kFilesOnly));
}

// Written through a temporary name, so that an interrupted run never leaves half a file that a
// later run would take as present.
bool WriteWholeFile(const AnsiString& path, const std::string& bytes) {
    // An empty local path counts as a failed write and nothing is touched on disk; the caller then
    // reports the attachment as not accessible.
    const fs::path local = LocalPath(path);
    return !local.empty() && ReplaceFile(local, bytes, nullptr);
}

WideString UpperFirst(WideString text) {
    if (!text.empty()) {
        // The letter goes through Windows-1250 because towupper depends on the C locale and may
        // leave Polish letters as they are. A '?' from the conversion is taken as a character the
        // code page lacks and goes to towupper; a real '?' takes the same way and comes out
        // unchanged.
        const AnsiString ansi = WideToWin1250(text.substr(0, 1));
        if (ansi.size() == 1 && ansi[0] != '?') {
            text[0] = Win1250ToWide(std::string(1, Win1250Upper(ansi[0])))[0];
        } else {
            text[0] = static_cast<char16_t>(std::towupper(static_cast<wint_t>(text[0])));
        }
    }
    return text;
}

// Strips everything up to U+0020 at both ends, so tabs and line breaks go as well as spaces, while
// a no-break space stays. For text of blanks alone, from reaches the end and the result is empty.
WideString TrimWide(const WideString& text) {
    std::size_t from = 0, to = text.size();
    while (from < to && text[from] <= u' ') ++from;
    while (to > from && text[to - 1] <= u' ') --to;
    return text.substr(from, to - from);
}

}  // namespace

// All or nothing: one missing name or one value that is no number gives the default configuration,
// not a mixture of read and default values. BAZY has to be present but may be empty, which leaves
// bazy empty and means no restriction by copy. Several copies must arrive as one quoted item:
// "BAZY=1,2,2" ends as the list 1, 2.
TMailerKonfig TMailerKonfig::Parse(std::string_view parameters) {
    TStringList items;
    items.SetCommaText(parameters);
    TMailerKonfig parsed;
    // A name that is absent fails just as a value that cannot be converted, so the chain of &&
    // below stops at the first gap.
    auto number = [&](const char* name, int& out) {
        return items.IndexOfName(name) >= 0 && TryStrToInt(items.Values(name), out);
    };
    bool complete = number("INTERVAL_CONST_MS", parsed.interval_const_ms) &&
                    number("INTERVAL_VAR_MS", parsed.interval_var_ms) && number("LIMIT_ILOSC", parsed.limit_ilosc) &&
                    number("LIMIT_CZAS_MIN", parsed.limit_czas_min) && items.IndexOfName("BAZY") >= 0;
    if (complete) {
        TStringList copies;
        copies.SetCommaText(items.Values("BAZY"));
        for (int i = 0; complete && i < copies.Count(); ++i) {
            int copy = 0;
            complete = TryStrToInt(copies[i], copy);
            // Repeated copy numbers are kept once. A bad number clears complete, which ends the
            // loop and discards what was parsed so far.
            if (complete && std::find(parsed.bazy.begin(), parsed.bazy.end(), copy) == parsed.bazy.end())
                parsed.bazy.push_back(copy);
        }
    }
    return complete ? parsed : TMailerKonfig{};
}

TdmMailer::TdmMailer(const TModuleArgs& args)
    : TdmBase(args), konfig_(TMailerKonfig::Parse(args.parameters)), random_(std::random_device{}()) {}

TdmMailer::~TdmMailer() = default;

// Without a worker there is nobody to ask for a stop, so the answer is no.
bool TdmMailer::Stopping() const { return Worker() != nullptr && Worker()->IsTerminating(); }

void TdmMailer::Pause() {
    // A negative constant part counts as 0. The random part runs from 0 to one below its setting:
    // with 2000 and 500 the pause lasts 2000 to 2499 ms. A random part of 0 or less is left out,
    // as the distribution needs an upper bound that is not below 0.
    int milliseconds = std::max(0, konfig_.interval_const_ms);
    if (konfig_.interval_var_ms > 0)
        milliseconds += std::uniform_int_distribution<int>(0, konfig_.interval_var_ms - 1)(random_);
    // When pause_ is set it takes over the waiting entirely and gets the computed length; the loop
    // below does not run.
    if (pause_) {
        pause_(milliseconds);
        return;
    }
    // A stop request ends the wait within a tenth of a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The deadline is on the steady clock, so a change of the system time neither shortens nor
    // stretches the pause. The last slice is cut to the time that remains.
    while (!Stopping()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(100)));
    }
}

// Falls back to def both when there is no parameter store and, through GetValueDef, when the store
// has no value to give.
AnsiString TdmMailer::Param(const char* name, const AnsiString& def) {
    if (Parametry() == nullptr) return def;
    return Parametry()->GetValueDef(name, Variant(def)).AsString();
}

int TdmMailer::ParamInt(const char* name, int def) {
    if (Parametry() == nullptr) return def;
    return Parametry()->GetValueDef(name, Variant(def)).AsInteger();
}

// The result starts as an error and becomes a success only when the boxes were read and the whole
// pass over the mailings reported no failure. Both ways out of the pass report sent_count_, so
// messages that did go out are visible even after a failed run.
int TdmMailer::DoWork() {
    thWokerBase& worker = *Worker();
    worker.Start();
    int result = kResultError;
    if (PobierzPocztaKonf()) {
        if (PrzetworzKorespondencja()) {
            if (konfig_.limit_ilosc > 0)
                worker.AddInfo(std::string("Limit wysyłanych wiadomości: "_w) + std::to_string(konfig_.limit_ilosc) +
                               std::string("\r\nWysłano: "_w) + std::to_string(sent_count_) +
                               std::string(" wiadomości."_w));
            else
                worker.AddInfo(std::string("Brak limitu wysyłanych wiadomości.\r\nWysłano: "_w) +
                               std::to_string(sent_count_) + std::string(" wiadomości."_w));
            result = kResultSuccess;
        } else {
            worker.AddInfo(std::string("Wysłano: "_w) + std::to_string(sent_count_) + std::string(" wiadomości."_w));
            result = kResultError;
        }
    }
    // Comes after the work because both steps return false when stopped, which would otherwise
    // read as an error. The stop's own result replaces whatever was found.
    if (worker.IsTerminating()) result = worker.StopResult();
    worker.Stop();
    return result;
}

// Fills boxes_, which Load later searches for the sender. It has to run before any mailing is
// handled. A database failure is logged here and turned into false, so DoWork goes no further.
bool TdmMailer::PobierzPocztaKonf() {
    // A stage number for the error text, not a source line, although the text says "at line". It
    // is raised before each stage, so the logged number names the stage that failed.
    int step = 1;
    try {
        // Starts from an empty list, so that a repeated call does not add the boxes a second time.
        boxes_.clear();
        return IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
            db::Statement q(BazaDanych(), tr, kPocztaKonfSQL);
            q.ExecQuery();
            step = 2;
            // An empty table is no failure at this point. Load reports the missing box later, for
            // the mailing that needs it.
            if (q.Eof()) return true;
            step = 3;
            const std::string& key = Config().secrets.stored_password_key;
            step = 4;
            for (; !q.Eof() && !Stopping(); q.Next()) {
                TPocztaKonfRecord box;
                ReadPocztaKonfRow(q, key, box);
                box.EMAILUDW = q.FieldByName("EMAILUDW").AsString();
                boxes_.push_back(std::move(box));
            }
            step = 5;
            q.Close();
            // A stop may have ended the loop early, and a partial list would make existing boxes
            // look unconfigured. Returning false keeps the caller from working with it.
            return !Stopping();
        });
    } catch (const std::exception& e) {
        Worker()->AddError("Mailer: PobierzPocztaKonf execute at line " + std::to_string(step) + "\r\n" + e.what());
        return false;
    }
}

// Returns true when nothing was due or when each mailing handled went through without a failure.
// One failed mailing clears ok but does not hold up those after it. An exception, in contrast,
// ends the whole pass, and the mailings not reached keep their status.
bool TdmMailer::PrzetworzKorespondencja() {
    thWokerBase& worker = *Worker();
    int step = 1;
    try {
        // The list is read completely and its transaction ended before any sending, so no
        // transaction stays open during the slow dialogue with a mail server.
        std::vector<TKorespondencjaRow> due = IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
            std::vector<TKorespondencjaRow> rows;
            db::Statement q(BazaDanych(), tr, kDueMailingsSQL);
            q.ExecQuery();
            step = 2;
            for (; !q.Eof(); q.Next()) {
                TKorespondencjaRow row;
                row.id = q.FieldByName("ID").AsInteger();
                row.operator_id = q.FieldByName("IDOPERATORA").AsInteger();
                row.temat = q.FieldByName("TEMAT").AsString();
                row.temat_slownik = q.FieldByName("TEMATSLOWNIK").AsString();
                row.wysylka_termin = q.FieldByName("WYSYLKATERMIN").AsDateTime();
                row.kind = q.FieldByName("IDTYPAKCJI").AsInteger();
                row.priorytet = q.FieldByName("PRIORYTET").AsInteger();
                row.potwierdz = q.FieldByName("POTWIERDZ").AsInteger();
                row.archiwizuj = q.FieldByName("ARCHIWIZUJ").AsInteger();
                rows.push_back(std::move(row));
            }
            q.Close();
            return rows;
        });
        if (due.empty()) return true;
        step = 3;
        bool ok = true;
        std::size_t done = 0;
        for (const TKorespondencjaRow& mailing : due) {
            if (Stopping()) break;
            step = 4;
            int lock = -1;
            // The lock keeps two parties from handling the same mailing. When it cannot be had,
            // the status is left alone and the mailing is still due next time, but the run counts
            // as failed.
            if (!ZalozBlokade(kObjectTypeMailing, mailing.id, lock)) {
                worker.AddError("Korespondencja zablokowana !");
                ok = false;
                // Counted as handled, so that the percentage still reaches 100 when the last
                // mailing gets through.
                ++done;
                continue;
            }
            lock_id_ = lock;
            // Releases the lock at the end of each turn of the loop, whether by break, by normal
            // end or by an exception. The failure of a release is logged and swallowed, because an
            // exception leaving a destructor would end the process. lock_id_ is reset in either
            // case.
            struct LockRelease {
                TdmMailer& module;
                int id;
                ~LockRelease() {
                    try {
                        module.UsunBlokade(id);
                    } catch (const std::exception&) {
                        LogSwallowed("TdmMailer UsunBlokade");
                    }
                    module.lock_id_ = -1;
                }
            } release{*this, lock};
            step = 5;
            bool limit_reached = false;
            // With an empty list mailings of all copies are handled. With the list 1, 2 a mailing
            // whose id yields copy 3 is skipped: its status stays as it is and it does not make
            // the run fail.
            const bool other_copy =
                !konfig_.bazy.empty() &&
                std::find(konfig_.bazy.begin(), konfig_.bazy.end(), CopyNumberFromId(mailing.id)) == konfig_.bazy.end();
            if (other_copy) {
                // another copy's mailing: left as it is
            } else if (mailing.kind != 2 && mailing.kind != 3) {
                step = 14;
                const AnsiString text("Nie obsługiwany rodzaj korespondencji"_w);
                worker.AddError(text);
                UaktualnijStatusWysylkaInfo(mailing.id, 4, text);
                step = 15;
                ok = false;
            } else if (Clock().Now() > mailing.wysylka_termin + konfig_.limit_czas_min / 1440.0) {
                // Times are counted in days, hence the limit in minutes divided by 1440. With a
                // limit of 120 a mailing due at 10:00 may still start at 12:00, and after that it
                // is refused as overdue.
                step = 11;
                const AnsiString text = std::string("Wysyłka przeterminowana (zlecenie na: "_w) +
                                        FormatDateTime("yyyy-mm-dd hh:nn:ss", mailing.wysylka_termin) +
                                        ", przetwarzanie: " + FormatDateTime("yyyy-mm-dd hh:nn:ss", Clock().Now()) +
                                        std::string(", limit ważności: "_w) + std::to_string(konfig_.limit_czas_min) +
                                        " minut).";
                worker.AddError(text);
                step = 12;
                // Status 6 is not among those kDueMailingsSQL selects, so the mailing is not tried
                // again unless its status is changed.
                UaktualnijStatusWysylkaInfo(mailing.id, 6, text);
                step = 13;
                ok = false;
            } else {
                step = 6;
                // Marked as in progress before the checks, and the text of an earlier attempt is
                // cleared. Since status 2 is still selected as due, a run that ends anywhere after
                // this point leaves the mailing to be resumed.
                UaktualnijStatusWysylkaInfo(mailing.id, 2, "");
                step = 7;
                // Both checks log their own error and set status 4 themselves, so a refusal needs
                // nothing more here than clearing ok. The second check is skipped when the first
                // has refused.
                bool passed = SprawdzKierunek(mailing);
                step = 8;
                passed = passed && SprawdzJakWyslano(mailing);
                step = 9;
                if (passed) {
                    AnsiString error_text;
                    // 0 means at least one message failed, 1 that the rows were gone through
                    // without a failure, 2 that the work was cut short by the limit or a stop. For
                    // 0 and 1 the mailing is closed; for 2 it keeps status 2 and the pass ends.
                    const int sent = WyslijKorespondencje(mailing, error_text);
                    step = 10;
                    if (sent == 0) {
                        ok = false;
                        ZakonczKorespondencje(mailing, error_text);
                    } else if (sent == 1) {
                        ZakonczKorespondencje(mailing, "");
                    } else {
                        limit_reached = true;
                    }
                } else {
                    ok = false;
                }
            }
            ++done;
            // Percentage of mailings handled, rounded to the nearest: with three due the steps are
            // 33, 67 and 100. The early return for an empty list rules out a division by zero.
            UstawPostep(static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / due.size())), false);
            if (limit_reached) break;
        }
        return ok && !Stopping();
    } catch (const std::exception& e) {
        // The lock of the mailing in hand has already been released by the time this handler runs,
        // as leaving the loop destroyed its guard.
        worker.AddError("Mailer: PrzetworzKorespondencja execute at line " + std::to_string(step) + "\r\n" + e.what());
        return false;
    }
}

// Counts the distinct values of one column over the mailing's live rows, with NULL counted as 0.
// Values NULL, 0, 2, 2 give two groups. The query sets no order, so first can be relied on only
// when groups is 1. Rows already sent are included, so a resumed mailing is judged on its full
// list.
void TdmMailer::CountGroups(int mailing_id, const char* column, int& groups, int& first, bool& has_minus_one) {
    groups = 0;
    first = 0;
    has_minus_one = false;
    IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
        // The column is one of this module's own names, never outside text.
        db::Statement q(BazaDanych(), tr,
                        std::string("SELECT COALESCE(") + column + ", 0), COUNT(*) FROM KORESPONDENCJADZIENNIK " +
                            "WHERE IDKORESPONDENCJI = :ID AND USUNIETY = 0 AND ARC = 0 GROUP BY 1");
        q.ParamByName("ID").SetInteger(mailing_id);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            const int value = q.Fields(0).AsInteger();
            if (groups == 0) first = value;
            if (value == -1) has_minus_one = true;
            ++groups;
        }
        q.Close();
    });
}

// Accepts a mailing only when its rows share the single direction 0. No rows, a single group with
// another value, and more than one group each have a text of their own, and each refusal sets
// status 4, which takes the mailing out of the due list.
bool TdmMailer::SprawdzKierunek(const TKorespondencjaRow& mailing) {
    int groups = 0, first = 0;
    bool unused = false;
    CountGroups(mailing.id, "IDTYPU", groups, first, unused);
    AnsiString text;
    if (groups == 0)
        text = AnsiString("Brak listy adresatów"_w);
    else if (groups == 1 && first != 0)
        text = AnsiString("Korespondencja seryjna przychodząca"_w);
    else if (groups > 1)
        text = AnsiString("Różny kierunek korespondencji seryjnej!"_w);
    if (text.empty()) return true;
    Worker()->AddError(text);
    UaktualnijStatusWysylkaInfo(mailing.id, 4, text);
    return false;
}

// Refuses a list that mixes -1 with other modes. Load gives each -1 row a message of its own but
// gathers the other modes into one joint message, so a mixed list has no single way to be sent. A
// list made up of -1 alone passes.
bool TdmMailer::SprawdzJakWyslano(const TKorespondencjaRow& mailing) {
    int groups = 0, first = 0;
    bool has_minus_one = false;
    CountGroups(mailing.id, "JAKWYSLANO", groups, first, has_minus_one);
    if (groups > 1 && has_minus_one) {
        const AnsiString text("Niedozwolone połączenie typu korespondencji seryjnej !"_w);
        Worker()->AddError(text);
        UaktualnijStatusWysylkaInfo(mailing.id, 4, text);
        return false;
    }
    return true;
}

// Takes the waiting rows into memory in one short transaction. The rows can then be updated one by
// one during sending without disturbing an open query.
std::vector<TAdresatRow> TdmMailer::ReadAddressees(int mailing_id) {
    return IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
        std::vector<TAdresatRow> rows;
        db::Statement q(BazaDanych(), tr, kAddresseesSQL);
        q.ParamByName("ID").SetInteger(mailing_id);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TAdresatRow row;
            row.id = q.FieldByName("ID").AsInteger();
            // A row without a sending mode is treated as -1, which in Load means a separate
            // message to this addressee.
            row.jak_wyslano = q.FieldByName("JAKWYSLANO").IsNull() ? -1 : q.FieldByName("JAKWYSLANO").AsInteger();
            row.adres_obcy = Trim(q.FieldByName("ADRESOBCY").AsString());
            row.adres_orvix = q.FieldByName("ADRESORVIX").AsString();
            row.uwagi = q.FieldByName("UWAGI").AsString();
            row.uwagi_html = q.FieldByName("UWAGIHTML").AsString();
            row.root_id = q.FieldByName("IDKORESPONDENCJADZIENNIKROOT").AsInteger();
            row.email_tryb = q.FieldByName("EMAILTRYB").AsInteger();
            row.kontakt = q.FieldByName("KONTAKT").AsString();
            row.fax = Trim(q.FieldByName("FAX").AsString());
            row.fax_kierunek = q.FieldByName("FAXKIERUNEK").AsString();
            rows.push_back(std::move(row));
        }
        q.Close();
        return rows;
    });
}

// Sends the waiting rows of one mailing and returns 0, 1 or 2 as its caller expects. A failed
// message is recorded on its rows and the next one is still tried. error_text is set for failures
// that could not be tied to rows, and the last of them wins.
int TdmMailer::WyslijKorespondencje(const TKorespondencjaRow& mailing, AnsiString& error_text) {
    thWokerBase& worker = *Worker();
    try {
        int result = 1;
        // A fresh message has not been prepared for this mailing, so the first call of Load sets
        // up folder, box and attachments. used_names_ is emptied with it, because names have to be
        // unique only within one mailing's folder.
        message_ = std::make_unique<TKorespondencja>();
        used_names_.clear();
        const std::vector<TAdresatRow> rows = ReadAddressees(mailing.id);
        const AnsiString organization = Param("C_KNF_WLASCICIEL_NAZWA", "");
        // Tells whether the loop went through the rows without a stop. It decides below whether
        // the folder may be deleted.
        bool all_rows = true;
        // Load receives current by reference and may move it on. For a joint message it ends on
        // the last row, so the loop then finishes after a single message.
        for (std::size_t current = 0; current < rows.size(); ++current) {
            if (Stopping()) {
                all_rows = false;
                result = 2;
                break;
            }
            TKorespondencja& m = *message_;
            // Only the recipients are emptied between messages. Left in place, those of the
            // previous message would receive the next one too. Attachments and inline images are
            // meant to carry over.
            for (auto* list :
                 {&m.to_names, &m.to_addresses, &m.cc_names, &m.cc_addresses, &m.bcc_names, &m.bcc_addresses})
                list->clear();
            std::vector<int> ids;
            AnsiString load_error;
            if (Load(mailing, rows, current, ids, load_error)) {
                TWyslijWiadomoscRec send(TSmtpSkrzynka::Of(m.box), m.to_names, m.to_addresses, m.cc_names,
                                         m.cc_addresses, m.bcc_names, m.bcc_addresses, m.attachments, m.message_subject,
                                         m.text_body, m.read_receipt, m.priority, organization, m.temp_dir, m.html_body,
                                         GetHtmlCharset(m.html_body, "iso-8859-2"), &m.inline_images);
                // A stop request aborts the dialogue with the server, whatever phase it is in.
                send.SetStopFlag(worker.StopFlag());
                int line_count = 0;
                AnsiString send_error;
                bool sent = false;
                send.Send(reinterpret_cast<intptr_t>(this), line_count, send_error, sent);
                // The send result is looked at first: a message that did go out is recorded as
                // sent even when a stop has come in meanwhile.
                if (!sent && Stopping()) {
                    // Cut short by the stop: its rows stay waiting for the next run, as do the rest.
                    all_rows = false;
                    result = 2;
                    break;
                }
                // The outcome is recorded before the pause: a run ended during the pause (a
                // forced end drops the connection) must not leave a sent row waiting, or the
                // next run would send it again.
                if (sent) {
                    UaktualnijStatusKorespondencjaDziennik(ids, 2, "", m.archive);
                    ++sent_count_;
                    // When the message answers or forwards an earlier one, that earlier row is
                    // marked. Bit 1 is passed on as a reply, bit 2 alone as a forward, and with
                    // both set it counts as a reply.
                    if (m.root_id > 0 && (IsBitSetInInt(1, m.email_tryb) || IsBitSetInInt(2, m.email_tryb)))
                        ZapiszInfoReplyForward(m.root_id, IsBitSetInInt(1, m.email_tryb));
                } else {
                    // The 0 stays for the rest of the mailing; a later success does not turn it
                    // back.
                    result = 0;
                    worker.AddError(send_error + " orvix://" + std::to_string(kObjectTypeMailing) + "/" +
                                    std::to_string(mailing.id));
                    // The archive flag is forced to 0 for a failed row. Archived rows are filtered
                    // out by kFailedRowsSQL, and the failure would be missed when the mailing is
                    // closed.
                    UaktualnijStatusKorespondencjaDziennik(ids, 3, Cut250(Trim(send_error)), 0);
                }
                Pause();
                // The limit counts sent messages over the whole run, not failed ones and not
                // addressees. With a limit of 3 and two sent from earlier mailings, this one ends
                // after its first success. Returning here skips the deletion of the folder, so the
                // next run finds the attachments in place.
                if (sent && konfig_.limit_ilosc > 0 && sent_count_ >= konfig_.limit_ilosc) return 2;
            } else {
                result = 0;
                // ids is empty when Load failed before it tied the message to a row, for example
                // without a folder or a sender box. The reason then goes to the mailing itself
                // through error_text.
                if (!ids.empty())
                    UaktualnijStatusKorespondencjaDziennik(ids, 3, load_error, 0);
                else
                    error_text = load_error;
            }
        }
        // After a stop the folder is kept, because the rows still waiting need the same
        // attachments and the next run reuses files it finds there.
        if (all_rows && !message_->temp_dir.empty()) DeleteFolderWithFiles(message_->temp_dir);
        message_.reset();
        return result;
    } catch (const std::exception& e) {
        // The message is dropped before the error travels on, so no half-used state remains in the
        // module. The text is marked in the same style as that of DbHelper.
        message_.reset();
        throw Exception(std::string("WyslijKorespondencje 2\r\n") + ClassNameOf(e) + "\r\n" + e.what());
    }
}

bool TdmMailer::Load(const TKorespondencjaRow& mailing, const std::vector<TAdresatRow>& rows, std::size_t& current,
                     std::vector<int>& ids, AnsiString& error_text) {
    // Prepares message_ for the row at current and returns true when it can be sent. ids receives
    // the rows on which the outcome is to be recorded. On false, error_text holds the reason, and
    // ids may be empty or hold the rows taken so far.
    thWokerBase& worker = *Worker();
    TKorespondencja& m = *message_;
    const TAdresatRow& row = rows[current];
    // True until the set-up for this mailing has succeeded; later rows skip the block and reuse
    // its results.
    if (m.mailing_id != mailing.id) {
        AnsiString folder = Config().DIR;
        // The folder path must end in a slash, as file names are appended to it directly. With DIR
        // "/data" and mailing 57 it becomes "/data/57/".
        if (folder.empty() || folder.back() != '/') folder += '/';
        folder += std::to_string(mailing.id) + "/";
        std::error_code ec;
        fs::create_directories(LocalPath(folder), ec);
        // The result of the creation is not looked at: a folder left by an earlier run is as good
        // as a new one. What counts is that a directory is there now.
        if (!fs::is_directory(LocalPath(folder), ec)) {
            error_text =
                std::string("Nie można utworzyć katalogu tymczasowego do wysyłki (Load): "_w) + "\"" + folder + "\"";
            worker.AddError(error_text);
            return false;
        }
        m.temp_dir = folder;
        // The sender must match both the address on the row and the operator of the mailing,
        // compared exactly. As the block runs once, the row that completes the set-up decides the
        // box for the whole mailing.
        const auto box = std::find_if(boxes_.begin(), boxes_.end(), [&](const TPocztaKonfRecord& b) {
            return b.EMAIL == row.adres_orvix && b.IDOBIEKTU == mailing.operator_id;
        });
        if (box == boxes_.end()) {
            error_text = "Brak konfiguracji skrzynki nadawczej \"" + row.adres_orvix + "\"";
            return false;
        }
        m.box = *box;
        // The dictionary subject is Windows-1250 and the free subject UTF-8, so each is converted
        // by its own function before they are joined. For a fax both parts are always used; for
        // mail the parameter read in TematWiadomosci chooses.
        m.subject = mailing.kind == 3 ? Win1250ToWide(mailing.temat_slownik) + u" " + Utf8ToWide(mailing.temat)
                                      : TematWiadomosci(mailing);
        m.read_receipt = mailing.potwierdz == 1;
        m.priority = mailing.priorytet;
        m.archive = mailing.archiwizuj;
        m.html_suffix = Param("C_KNF_POCZTA_HTML_SUFFIX", "");
        m.html_head = Param("C_KNF_POCZTA_HTML_HEAD_CONTENT", "");
        // Set only once folder and box are in place, so a failure above is tried again with the
        // next row. It is set before the attachments are fetched, so their failure is not retried
        // but remembered in attachment_error, which fails each following row.
        m.mailing_id = mailing.id;
        if (!PobierzZalaczniki(mailing)) m.attachment_error = true;
    }
    if (m.attachment_error) {
        // The message would go out without what it announces: the row fails instead.
        ids.push_back(row.id);
        error_text = AnsiString("Błąd pobierania załączników do korespondencji"_w);
        return false;
    }
    m.root_id = row.root_id;
    m.email_tryb = row.email_tryb;
    // Taken afresh from the row for each message, so the head and suffix are added to a clean body
    // and do not pile up from one addressee to the next.
    m.html_body = row.uwagi_html;
    if (!m.html_body.empty() && (!m.html_suffix.empty() || !m.html_head.empty()))
        ApplyHtmlAdditions(m.html_body, Config().MAIL_HTML_EDITOR_MARKER, m.html_head, m.html_suffix, row.id);
    m.text_body = Utf8ToWide(row.uwagi);
    // The prepared subject stays untouched in m.subject, and each message works on a copy of its
    // own.
    m.message_subject = m.subject;

    if (mailing.kind == 3) {
        // Each fax row becomes a message of its own. The row is noted first, so that the outcome
        // lands on it.
        ids.push_back(row.id);
        const AnsiString to = TFaxSystem::FaxAddress(
            ParamInt("C_KNF_FAX_TYPFAX", 0),
            {Config().MAIL_FAX_GATEWAY_3, Config().MAIL_FAX_GATEWAY_4, Config().MAIL_FAX_GATEWAY_5}, row.fax_kierunek,
            Param("C_KNF_FAX_PARAMETRFAX", ""), Param("C_KNF_FAX_PREFIX_NUMER_WYSYLKA", ""),
            Param("C_KNF_FAX_MAINKRAJPREFIX", "48"), row.fax, m.message_subject, m.text_body);
        m.to_names.emplace_back("Orvix-Fax");
        m.to_addresses.push_back(to);
        return true;
    }
    // Writes the reason on the offending row directly, because that row may not be in ids. It
    // returns false so that the caller can leave with it in one statement.
    auto bad_address = [&](const TAdresatRow& r) {
        error_text = "Niepoprawny adres email \"" + r.adres_obcy + "\"";
        UaktualnijWysylkaInfo(r.id, error_text);
        worker.AddError(error_text);
        return false;
    };
    // A separate message to one addressee. The row enters ids only after its address has passed,
    // so a bad address is reported through error_text for the mailing, with the reason also on the
    // row.
    if (row.jak_wyslano == -1) {
        if (!IsValidEmail(row.adres_obcy)) return bad_address(row);
        ids.push_back(row.id);
        m.to_names.push_back(row.kontakt);
        m.to_addresses.push_back(row.adres_obcy);
        return true;
    }
    // A joint message: the rows from current on are gathered into one. Mode 1 goes to the copies,
    // 2 to the blind copies, any other to the main recipients. Each row is noted before its
    // address is checked, so one bad address fails the rows gathered up to and including it.
    for (; current < rows.size(); ++current) {
        const TAdresatRow& r = rows[current];
        ids.push_back(r.id);
        if (!IsValidEmail(r.adres_obcy)) return bad_address(r);
        auto& names = r.jak_wyslano == 1 ? m.cc_names : r.jak_wyslano == 2 ? m.bcc_names : m.to_names;
        auto& addresses = r.jak_wyslano == 1 ? m.cc_addresses : r.jak_wyslano == 2 ? m.bcc_addresses : m.to_addresses;
        names.push_back(r.kontakt);
        addresses.push_back(r.adres_obcy);
    }
    // current has to name the last row used, as it does after a single-row message. With four rows
    // it becomes 3, and the caller's increment to 4 ends the loop.
    current = rows.size() - 1;
    return true;
}

// For the dictionary subject "OFERTA" and the free subject "nr 5", setting 0 gives "OFERTA nr 5",
// 1 gives "Oferta nr 5" and 2 gives "nr 5"; any other setting gives an empty subject. Trimming
// removes the joining space when one part is empty. In setting 1 an empty dictionary subject means
// that the free subject gets the capital letter.
WideString TdmMailer::TematWiadomosci(const TKorespondencjaRow& mailing) {
    const WideString slownik = Win1250ToWide(mailing.temat_slownik);
    const WideString temat = Utf8ToWide(mailing.temat);
    switch (ParamInt("C_KNF_KORESP_WYSLANIE_TEMATU", 0)) {
        case 0:
            return TrimWide(slownik + u" " + temat);
        case 1:
            return UpperFirst(TrimWide(Win1250ToWide(AnsiLowerCase(Trim(mailing.temat_slownik))) + u" " + temat));
        case 2:
            return TrimWide(temat);
        default:
            return {};
    }
}

// Gives a file name not yet used in this mailing's folder, ignoring case. "Oferta.pdf" followed by
// "oferta.pdf" yields "oferta (2).pdf", and a third one gets 3. The numbering depends on the order
// of the calls, and a repeated run has to arrive at the same names, since files already in the
// folder are taken over by name.
AnsiString TdmMailer::TargetName(std::string_view name, std::string_view fallback) {
    const std::string safe = SafeFileName(name, fallback, 0);
    std::string_view base = safe, extension;
    // A dot in the first position does not start an extension, so a name like ".txt" is numbered
    // at its end. base and extension are views into safe, which therefore has to outlive the loop.
    if (const std::size_t dot = safe.rfind('.'); dot != std::string::npos && dot > 0) {
        base = std::string_view(safe).substr(0, dot);
        extension = std::string_view(safe).substr(dot);
    }
    AnsiString candidate = safe;
    for (int n = 2;; ++n) {
        const AnsiString upper = AnsiUpperCase(candidate);
        if (std::find(used_names_.begin(), used_names_.end(), upper) == used_names_.end()) {
            used_names_.push_back(upper);
            return candidate;
        }
        candidate = std::string(base) + " (" + std::to_string(n) + ")" + std::string(extension);
    }
}

// Accepts a linked file only when it lies inside one of the configured folders; with no folders
// configured nothing is accepted. On success local holds the resolved path, so the copy is made
// from the path that was checked and not from the name in the database.
bool TdmMailer::LinkedFileAllowed(const AnsiString& nazwa, std::string& local) {
    std::error_code ec;
    const fs::path mapped = LocalPath(nazwa);
    if (mapped.empty() || !mapped.is_absolute()) return false;
    // Links and ".." resolved first, so that no name leads out of an allowed folder.
    const fs::path real = fs::canonical(mapped, ec);
    if (ec || !fs::is_regular_file(real, ec)) return false;
    for (const std::string& folder : Config().MAIL_LINKED_FOLDERS) {
        const fs::path root_mapped = LocalPath(folder);
        if (root_mapped.empty() || !root_mapped.is_absolute()) continue;
        const fs::path root = fs::canonical(root_mapped, ec);
        // A configured folder that does not exist or cannot be resolved is passed over, and the
        // remaining ones are still tried.
        if (ec) continue;
        // With the folder "/srv/a", the file "/srv/a/x/y.pdf" becomes "x/y.pdf" and is accepted,
        // while "/srv/b/z.pdf" becomes "../b/z.pdf" and is refused for its first part. Comparing
        // by path parts keeps "/srv/ab" from passing as "/srv/a", as a plain text prefix would.
        const fs::path relative = real.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".") {
            local = real.string();
            return true;
        }
    }
    return false;
}

bool TdmMailer::FetchFtp(const AnsiString& nazwa, AnsiString& local_path) {
    thWokerBase& worker = *Worker();
    const AnsiString server = Trim(Param("C_KNF_ZALACZNIKI_FTP_SERWER", ""));
    const AnsiString login = Param("C_KNF_ZALACZNIKI_FTP_LOGIN", "");
    const AnsiString password = Param("C_KNF_ZALACZNIKI_FTP_PASSWORD", "");
    AnsiString host, path;
    if (StartsWithNoCase(nazwa, "ftp://")) {
        const AnsiString rest = nazwa.substr(6);
        const std::size_t slash = rest.find('/', 1);
        if (slash == AnsiString::npos) {
            host = rest;
        } else {
            host = rest.substr(0, slash);
            path = rest.substr(slash + 1);
        }
    }
    // The host in the address must equal the configured server exactly, so the configured login
    // and password are not sent to a host named by an attachment row. An address that carries a
    // user or a port does not match either.
    if (Trim(server).empty() || Trim(login).empty() || Trim(password).empty() || host != server) {
        worker.AddError(AnsiString("Błędne parametry FTP !!!"_w));
        return false;
    }
    const std::size_t last = path.find_last_of('/');
    const AnsiString file_name = last == AnsiString::npos ? path : path.substr(last + 1);
    local_path = message_->temp_dir + TargetName(file_name, "ftp");
    std::error_code ec;
    // A file already in the folder from an earlier run is used as it is and not fetched again.
    if (!fs::exists(LocalPath(local_path), ec)) {
        TFtpDownload request;
        request.host = server;
        request.user = login;
        request.password = password;
        request.remote_path = path;
        request.stopping = [this] { return Stopping(); };
        std::string reason;
        // An address without a path is refused without a connection. reason is then still empty,
        // so no debug line is written for it.
        if (path.empty() || !FtpDownloadFile(request, LocalPath(local_path).string(), reason)) {
            worker.AddError(std::string("Nie udało się pobrać pliku:\r\n\""_w) + nazwa + "\"");
            if (!reason.empty()) Debug("FTP " + nazwa + ": " + reason);
            return false;
        }
    }
    if (!Readable(local_path)) {
        worker.AddError(std::string("Nie mogę otworzyć pliku:\r\n\""_w) + local_path + "\"");
        return false;
    }
    return true;
}

// Gathers the mailing's files in its folder and fills attachments and inline_images. The first
// file that cannot be had ends the work with false, and Load then fails the rows instead of
// sending an incomplete message.
bool TdmMailer::PobierzZalaczniki(const TKorespondencjaRow& mailing) {
    thWokerBase& worker = *Worker();
    struct Row {
        int id = 0;
        AnsiString cid;
        AnsiString nazwa;
        std::string blob;
        int document_id = 0;
        int kind = 0;
    };
    // Rows and their stored contents are read into memory first, so the copying and the FTP
    // transfers happen outside the transaction.
    const std::vector<Row> rows = IBInTransaction(&BazaDanych(), true, [&](db::Transaction& tr) {
        std::vector<Row> out;
        db::Statement q(BazaDanych(), tr, kAttachmentsSQL);
        q.ParamByName("ID").SetInteger(mailing.id);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            Row r;
            r.id = q.FieldByName("ID").AsInteger();
            r.cid = Trim(q.FieldByName("CID").AsString());
            r.nazwa = Trim(q.FieldByName("NAZWA").AsString());
            r.blob = q.FieldByName("ZALACZNIK").AsString();
            r.document_id = q.FieldByName("IDDOKUMENTUZAL").AsInteger();
            r.kind = q.FieldByName("TYP").AsInteger();
            out.push_back(std::move(r));
        }
        q.Close();
        return out;
    });
    TKorespondencja& m = *message_;
    std::error_code ec;
    // Logs the name and returns false, so that a failing branch can end with it directly.
    auto no_access = [&](const AnsiString& name) {
        worker.AddError(std::string("Brak dostępu do pliku: "_w) + name);
        return false;
    };
    // A stored file or a document, written into the folder unless an earlier run left it there.
    auto from_database = [&](const Row& r, const AnsiString& path) {
        if (fs::exists(LocalPath(path), ec)) return Readable(path);
        if (r.kind == 2) {
            return PobierzDokument(r.document_id, mailing.operator_id, LocalPath(path).string()) && Readable(path);
        }
        return WriteWholeFile(path, r.blob) && Readable(path);
    };
    // A linked file, copied in from an allowed folder.
    auto linked = [&](const Row& r, const AnsiString& path) {
        if (fs::exists(LocalPath(path), ec)) return Readable(path);
        std::string source;
        if (!LinkedFileAllowed(r.nazwa, source)) return false;
        return ReplaceFileWithCopy(LocalPath(path), source, nullptr) && Readable(path);
    };
    // Linked names may be written with backslashes or slashes, so the cut is at the last of
    // either: "S:\doc\a.pdf" becomes "a.pdf". A name without a separator is returned whole.
    auto file_name_of = [](const AnsiString& nazwa) {
        const std::size_t slash = nazwa.find_last_of("\\/");
        return slash == AnsiString::npos ? nazwa : nazwa.substr(slash + 1);
    };
    for (const Row& r : rows) {
        const bool ftp = StartsWithNoCase(r.nazwa, "ftp://");
        // A row with a content id is an image shown inside the HTML body. It goes to inline_images
        // as id and path joined by "=" and is not listed as an attachment.
        if (!r.cid.empty()) {
            AnsiString path;
            if (r.kind == 1 && ftp) {
                if (!FetchFtp(r.nazwa, path)) return false;
            } else {
                const AnsiString name =
                    r.nazwa.empty() ? "bez_nazwy_" + std::to_string(static_cast<int>(m.inline_images.size()) - 1)
                                    : AnsiString(r.nazwa);
                // The folder part is cut off only for linked files, whose name is a path. For the
                // other types the name goes to TargetName as it is.
                path = m.temp_dir + TargetName(r.kind == 1 ? file_name_of(name) : name, "obraz");
                if (!(r.kind == 1 ? linked(r, path) : from_database(r, path))) return no_access(r.nazwa);
            }
            m.inline_images.push_back(r.cid + "=" + path);
            continue;
        }
        switch (r.kind) {
            case 0: {
                // The original message of a forwarded mail is not sent on.
                if (AnsiUpperCase(r.nazwa) == "OUTLOOK.MSG") break;
                const AnsiString path = m.temp_dir + TargetName(r.nazwa, "zalacznik_" + std::to_string(r.id));
                if (!from_database(r, path)) return no_access(r.nazwa);
                m.attachments.push_back(path);
                break;
            }
            case 2: {
                // The name comes from the document, not from the attachment row; the row's own
                // name serves just for the error text when the document has none.
                const AnsiString name = NazwaPlikuDokumentu(r.document_id);
                const AnsiString path = m.temp_dir + TargetName(name, "dokument_" + std::to_string(r.document_id));
                if (!from_database(r, path)) return no_access(name.empty() ? r.nazwa : name);
                m.attachments.push_back(path);
                break;
            }
            case 1: {
                AnsiString path;
                if (ftp) {
                    if (!FetchFtp(r.nazwa, path)) return false;
                } else {
                    // The fallback contains the row's id, so files without a usable name can still
                    // be told apart in the folder.
                    path = m.temp_dir + TargetName(file_name_of(r.nazwa), "zalacznik_" + std::to_string(r.id));
                    if (!linked(r, path)) return no_access(r.nazwa);
                }
                m.attachments.push_back(path);
                break;
            }
            // Other types without a content id are passed over without an error, and the message
            // goes out without them.
            default:
                break;
        }
    }
    return true;
}

// Sets the status of the mailing as a whole; an empty info clears the earlier text. A failure is
// thrown on and, during a pass, ends it.
void TdmMailer::UaktualnijStatusWysylkaInfo(int mailing_id, int status, const AnsiString& info) {
    DbHelper(BazaDanych(), false, "UaktualnijStatusWysylkaInfo", [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr,
                        "UPDATE KORESPONDENCJA SET STATUS = :STATUS, WYSYLKAINFO = :WYSYLKAINFO WHERE ID = :ID");
        q.ParamByName("STATUS").SetInteger(status);
        q.ParamByName("WYSYLKAINFO").SetString(Cut250(info));
        q.ParamByName("ID").SetInteger(mailing_id);
        q.ExecQuery();
    });
}

// Records the reason on one addressee row without touching its state, so the row stays waiting
// unless its outcome is recorded separately.
void TdmMailer::UaktualnijWysylkaInfo(int row_id, const AnsiString& info) {
    DbHelper(BazaDanych(), false, "UaktualnijWysylkaInfo", [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr,
                        "UPDATE KORESPONDENCJADZIENNIK SET WYSYLKAINFO = :WYSYLKAINFO WHERE ID = :ID");
        q.ParamByName("WYSYLKAINFO").SetString(Cut250(info));
        q.ParamByName("ID").SetInteger(row_id);
        q.ExecQuery();
    });
}

// Records one outcome on the rows of a message in a single transaction, so the addressees of a
// joint message are marked together or not at all. Outcome 2 uses the statement that also sets the
// sending time; any other value uses the one for failures.
bool TdmMailer::UaktualnijStatusKorespondencjaDziennik(const std::vector<int>& ids, int outcome, const AnsiString& info,
                                                       int archive) {
    // Without rows there is nothing to record, and no transaction is opened.
    if (ids.empty()) return false;
    DbHelper(BazaDanych(), false, "UaktualnijStatusKorespondencjaDziennik", [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr, outcome == 2 ? kSentSQL : kFailedSQL);
        for (int id : ids) {
            q.ParamByName("WYSYLKAINFO").SetString(Cut250(info));
            q.ParamByName("PRZETWORZONY").SetInteger(outcome);
            q.ParamByName("ARC").SetInteger(archive);
            q.ParamByName("ID").SetInteger(id);
            q.ExecQuery();
        }
    });
    return true;
}

// Marks the row that was answered or forwarded: bit 3 for a reply, bit 4 for a forward. The
// condition skips a row whose bit is already set, so several addressees of one answer cause one
// change at most.
void TdmMailer::ZapiszInfoReplyForward(int root_id, bool reply) {
    DbHelper(BazaDanych(), false, "ZapiszInfoReplyForward", [&](db::Transaction& tr) {
        db::Statement q(
            BazaDanych(), tr,
            "UPDATE KORESPONDENCJADZIENNIK KD SET KD.EMAILTRYB = FN_BITSET(COALESCE(KD.EMAILTRYB, 0), :BIT, "
            "1) WHERE KD.ID = :ID AND FN_BITGET(COALESCE(KD.EMAILTRYB, 0), :BIT) = 0");
        q.ParamByName("BIT").SetInteger(reply ? 3 : 4);
        q.ParamByName("ID").SetInteger(root_id);
        q.ExecQuery();
    });
}

// Closes a mailing: status 3 when no row has failed and no error text was given, otherwise 4. It
// looks at the failed rows in the database, so failures of an earlier, interrupted run count as
// well. A failure is also reported to the operator who owns the mailing.
void TdmMailer::ZakonczKorespondencje(const TKorespondencjaRow& mailing, const AnsiString& error_text) {
    struct Failed {
        int jak_wyslano = 0;
        AnsiString info;
    };
    const std::vector<Failed> failed = DbHelper(BazaDanych(), true, "ZakonczKorespondencje", [&](db::Transaction& tr) {
        std::vector<Failed> out;
        db::Statement q(BazaDanych(), tr, kFailedRowsSQL);
        q.ParamByName("ID").SetInteger(mailing.id);
        for (q.ExecQuery(); !q.Eof(); q.Next())
            out.push_back({q.Fields(0).IsNull() ? -1 : q.Fields(0).AsInteger(), q.Fields(1).AsString()});
        q.Close();
        return out;
    });
    const AnsiString one_error("W czasie wysyłania wiadomości e-mail wystąpił błąd: \r\n"_w);
    AnsiString detail;
    if (failed.empty()) {
        if (Trim(error_text).empty()) {
            UaktualnijStatusWysylkaInfo(mailing.id, 3, "");
        } else {
            UaktualnijStatusWysylkaInfo(mailing.id, 4, error_text);
            detail = one_error + error_text;
        }
    } else {
        // An error of the mailing as a whole takes precedence; otherwise the reason of the first
        // failed row is shown.
        UaktualnijStatusWysylkaInfo(mailing.id, 4, Trim(error_text).empty() ? failed.front().info : error_text);
        // Rows with mode -1 had a message each and may have failed for different reasons, so their
        // texts are listed together. In a joint message the rows share one outcome, and the first
        // text is enough.
        if (failed.front().jak_wyslano == -1) {
            AnsiString joined;
            for (const Failed& f : failed) {
                if (!joined.empty()) joined += "\r\n";
                joined += f.info;
            }
            if (!Trim(joined).empty())
                detail = AnsiString("W czasie wysyłania wiadomości e-mail wystąpiły błędy: \r\n"_w) + joined;
        }
        // Also reached for mode -1 when the listed reasons are blank, so that the operator is told
        // about the failure in any case.
        if (detail.empty()) detail = one_error + failed.front().info;
    }
    // detail is empty only on success, and then no message is sent.
    if (!Trim(detail).empty())
        WyslijWiadomosc(mailing.operator_id, mailing.id, detail,
                        AnsiString("W czasie wysyłki korespondencji wystąpił błąd"_w), 0);
}

// Adds a message for the operator through the stored procedure. The mailing's id together with
// kObjectTypeMailing ties it to the mailing. The subject is cut to 250 bytes, while the detail is
// passed whole, as it may list many rows.
void TdmMailer::WyslijWiadomosc(int operator_id, int mailing_id, const AnsiString& detail, const AnsiString& subject,
                                int priority) {
    DbHelper(BazaDanych(), false, "WyslijWiadomosc", [&](db::Transaction& tr) {
        db::Statement q(BazaDanych(), tr,
                        "EXECUTE PROCEDURE SP_DODAJWIADOMOSC(:AIDOPERATORA, :AIDTYPU, :AIDADRESATA, :AIDGRUPY, "
                        ":APRIORYTET, :ADATAAKTYWACJI, :AIDOBIEKTU, :ATEMAT, :ATRESC, :AIDTABELI, :AIDRODZAJU)");
        q.ParamByName("AIDOPERATORA").SetInteger(-1);
        q.ParamByName("AIDTYPU").SetInteger(1);
        q.ParamByName("AIDADRESATA").SetInteger(operator_id);
        q.ParamByName("AIDGRUPY").SetInteger(-1);
        q.ParamByName("APRIORYTET").SetInteger(priority);
        q.ParamByName("ADATAAKTYWACJI").SetDateTime(Clock().Now());
        q.ParamByName("AIDOBIEKTU").SetInteger(mailing_id);
        q.ParamByName("AIDTABELI").SetInteger(kObjectTypeMailing);
        q.ParamByName("AIDRODZAJU").SetInteger(0);
        q.ParamByName("ATEMAT").SetString(Cut250(subject));
        q.ParamByName("ATRESC").SetString(detail);
        q.ExecQuery();
    });
}

// Has to run before a task of type kTypMailer can be created. The factory makes a new module on
// each call, so the sent counter and the message state are not shared between modules.
void RegisterDataModuleMailer() {
    RegisterTaskModule(kTypMailer, [](const TModuleArgs& args) { return std::make_unique<TdmMailer>(args); });
}

}  // namespace orvix
