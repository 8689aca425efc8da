/*
 * Takes and releases record locks, writes documents and attachments from the database to files,
 * and loads an operator's mailboxes. The database work runs in lambdas given to IBInTransaction,
 * which copy what they need out of the row before the transaction ends; nothing is kept between
 * calls. An attachment leads, by its kind, to its own bytes, to a linked file on disk or to
 * PobierzDokument, which checks the operator's access before it reads any content. Taking or
 * releasing a lock logs a failure and answers false, while the reads and file writes let their
 * exceptions reach the caller.
 */
#include "service/module/WorkerServices.h"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <sstream>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/IBUtils.h"
#include "service/config/StoredPassword.h"
#include "service/helpers/FileNames.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace {

namespace fs = std::filesystem;

// An empty folder stays empty, so a name joined to it is relative to the current directory and not
// to the root. "/a" becomes "/a/", and "/a/" is left as it is.
std::string WithDelimiter(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

// Through the checked writer: a fifo, a socket or a folder under the name is refused, a link stays.
bool SaveFieldToFile(const db::Field& field, const std::string& file_name) {
    // The whole content is gathered in memory before the file is touched, so a read that fails
    // halfway leaves an existing file as it was.
    std::ostringstream bytes;
    // A NULL field still produces a file, an empty one.
    if (!field.IsNull()) field.SaveToStream(bytes);
    const FileWriteResult written = WriteFileChecked(file_name, bytes.str());
    // A file that could not be created gets its own message; the next check covers the other
    // failures of the write.
    if (written.failure == FileWriteResult::Failure::kCreate)
        throw Exception(std::string("Nie można utworzyć pliku \""_w) + file_name + "\": " + written.reason);
    if (!written) throw Exception(std::string("Nie można zapisać pliku \""_w) + file_name + "\": " + written.reason);
    // The only value ever returned; failures leave as exceptions.
    return true;
}

// A linked file another program holds open for writing (or locks) is left alone, as the
// exclusive open of the clients would refuse it.
bool CanOpenExclusively(const std::string& file_name) {
    // A file that cannot be opened for reading is refused too, and the lock is tried only on a
    // valid descriptor.
    const FileDescriptor fd(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Valid() && LockFile(fd.get(), false);
}

// UPRAWNIONY is 1 for the document's owner, for an operator it is shared with directly, and for a
// member of a group it is shared with, as long as the membership is not marked deleted (USUNIETY =
// 0). It does not look at PRYWATNE or at the operator's rights text; PobierzDokument weighs those.
constexpr std::string_view kDocumentSQL =
    "SELECT D.ID, D.NAZWAPLIKU, D.PLIK, D.IDOPERATORA, D.PRYWATNE, D.ARC, D.NR, "
    "CAST(CASE WHEN D.IDOPERATORA = :IDOPERATORA THEN 1 "
    "WHEN EXISTS (SELECT 1 FROM DOKUMENTOP DOP1 WHERE DOP1.IDOPERATORA = :IDOPERATORA AND "
    "DOP1.IDDOKUMENTU = D.ID) THEN 1 "
    "WHEN EXISTS (SELECT 1 FROM DOKUMENTOP DOP JOIN GRUPYUZYTKOWNIKOW GU ON DOP.IDGRUPY = GU.IDNAZWY "
    "WHERE DOP.IDDOKUMENTU = D.ID AND GU.IDUZYTKOWNIKA = :IDOPERATORA AND GU.USUNIETY = 0) THEN 1 "
    "ELSE 0 END AS INTEGER) AS UPRAWNIONY "
    "FROM DOKUMENTY D WHERE D.ID = :ID";

// The right at the start of a rights text, after a comma, or "*" anywhere; for the operator's
// text and the group's (a missing one taken as empty). Case-sensitive, as the rights are.
constexpr std::string_view kRightsSQL =
    "SELECT 1 FROM OPERATOR O LEFT JOIN GRUPYUPRAWNIEN G ON G.ID = O.IDGRUPYUPRAWNIEN "
    "WHERE O.ID = :IDOPERATORA AND ("
    "COALESCE(O.PRAWADOSTEPU, '') STARTING WITH CAST(:UPR AS VARCHAR(255)) OR "
    "POSITION(',' || CAST(:UPR AS VARCHAR(255)) IN COALESCE(O.PRAWADOSTEPU, '')) > 0 OR "
    "POSITION('*' IN COALESCE(O.PRAWADOSTEPU, '')) > 0 OR "
    "COALESCE(G.PRAWADOSTEPU, '') STARTING WITH CAST(:UPR AS VARCHAR(255)) OR "
    "POSITION(',' || CAST(:UPR AS VARCHAR(255)) IN COALESCE(G.PRAWADOSTEPU, '')) > 0 OR "
    "POSITION('*' IN COALESCE(G.PRAWADOSTEPU, '')) > 0)";

}  // namespace

bool ZalozBlokade(db::Database& database, int object_type, int object_id, int& lock_id) {
    // Set before anything can fail, so the caller never reads an old id as a lock it holds.
    lock_id = -1;
    try {
        lock_id = IBInTransaction(&database, false, [&](db::Transaction& tr) {
            db::Statement q(database, tr, "EXECUTE PROCEDURE SP_ZALOZBLOKADE :ATYPOBIEKTU, :AIDOBIEKTU, :AIDSESJI");
            q.ParamByName("ATYPOBIEKTU").SetInteger(object_type);
            q.ParamByName("AIDOBIEKTU").SetInteger(object_id);
            q.ParamByName("AIDSESJI").SetInteger(-1);
            q.ExecQuery();
            // -1 stands for a refusal: a procedure that returns no row and one that returns -1 in
            // OIDBLOKADY both end in false.
            int id = q.HasRow() ? q.FieldByName("OIDBLOKADY").AsInteger() : -1;
            q.Close();
            return id;
        });
    } catch (const std::exception&) {
        // A lock that could not be taken is a refused lock; the caller reports the refusal.
        LogSwallowed("ZalozBlokade(" + std::to_string(object_type) + ", " + std::to_string(object_id) + ")");
        lock_id = -1;
    }
    return lock_id != -1;
}

bool UsunBlokade(db::Database& database, int lock_id) {
    try {
        IBInTransaction(&database, false, [&](db::Transaction& tr) {
            db::Statement q(database, tr, "DELETE FROM BLOKADY WHERE IDBLOKADY=:ID");
            q.ParamByName("ID").SetInteger(lock_id);
            q.ExecQuery();
        });
        // Also reached when no row had that id: a DELETE that matches nothing is no error. True
        // therefore means that the statement went through, not that a lock was there.
        return true;
    } catch (const std::exception&) {
        // Nothing to tell the task; the lock's record stays, so the next start releases it.
        LogSwallowed("UsunBlokade(" + std::to_string(lock_id) + ")");
        return false;
    }
}

bool CzytajBlokade(db::Database& database, int lock_id, int& object_type, int& object_id, std::optional<int>& session) {
    return IBInTransaction(&database, true, [&](db::Transaction& tr) {
        db::Statement q(database, tr, "SELECT TYPOBIEKTU, IDOBIEKTU, IDSESJI FROM BLOKADY WHERE IDBLOKADY = :ID");
        q.ParamByName("ID").SetInteger(lock_id);
        q.ExecQuery();
        // Without a row the output arguments keep the values the caller gave them.
        if (q.Eof()) return false;
        object_type = q.Fields(0).AsInteger();
        object_id = q.Fields(1).AsInteger();
        // Cleared first, so that a NULL session does not leave an earlier value of the caller's
        // variable in place.
        session.reset();
        if (!q.Fields(2).IsNull()) session = q.Fields(2).AsInteger();
        q.Close();
        return true;
    });
}

AnsiString NazwaPlikuDokumentu(db::Database& database, int document_id) {
    return IBInTransaction(&database, true, [&](db::Transaction& tr) {
        db::Statement q(database, tr, "SELECT NAZWAPLIKU FROM DOKUMENTY WHERE ID = :ID");
        q.ParamByName("ID").SetInteger(document_id);
        q.ExecQuery();
        // An empty result does not tell a missing document from one with a blank name.
        // PobierzZalacznik passes it on together with a name made from the id, such as
        // "dokument_17".
        AnsiString name = q.Eof() ? AnsiString() : q.Fields(0).AsString();
        q.Close();
        return name;
    });
}

bool HasRight(db::Database& database, int operator_id, std::string_view right) {
    // Trim serves this test only; a right that is not blank is searched for exactly as given,
    // spaces included.
    if (Trim(right).empty()) return true;
    AnsiString code(right);
    // The closing comma keeps a short code from matching a longer one: "q1" is searched as "q1,",
    // which is found in "q1,q2," and in "a1,q1," but not in "q10,". A right that already holds a
    // comma is searched unchanged.
    if (code.find(',') == std::string::npos) code += ",";
    return IBInTransaction(&database, true, [&](db::Transaction& tr) {
        db::Statement q(database, tr, std::string(kRightsSQL));
        q.ParamByName("IDOPERATORA").SetInteger(operator_id);
        q.ParamByName("UPR").SetString(code);
        q.ExecQuery();
        // An operator id without a row in OPERATOR finds nothing and so holds no right. An
        // operator without a rights group still has a row here through the LEFT JOIN, and their
        // own text decides.
        bool found = !q.Eof();
        q.Close();
        return found;
    });
}

bool PobierzDokument(db::Database& database, int document_id, int operator_id, const std::string& file_name) {
    // The access facts, copied out so that they can be weighed after the statement and its
    // transaction are finished.
    struct Row {
        bool found = false;
        int uprawniony = 0;
        int prywatne = 0;
    };
    // The right "q1" is read only when the document is neither the operator's nor shared.
    Row row = IBInTransaction(&database, true, [&](db::Transaction& tr) {
        db::Statement q(database, tr, std::string(kDocumentSQL));
        q.ParamByName("ID").SetInteger(document_id);
        q.ParamByName("IDOPERATORA").SetInteger(operator_id);
        q.ExecQuery();
        Row r;
        if (!q.Eof()) {
            r.found = true;
            r.uprawniony = q.FieldByName("UPRAWNIONY").AsInteger();
            r.prywatne = q.FieldByName("PRYWATNE").AsInteger();
        }
        q.Close();
        return r;
    });
    if (!row.found) return false;
    // With PRYWATNE = 1 and UPRAWNIONY = 0 the answer is no, whatever rights the operator holds.
    // With both 0, "q1" decides. The order of the tests also spares the rights query, a
    // transaction of its own, when access is already settled.
    bool allowed = row.uprawniony != 0 || (row.prywatne != 1 && HasRight(database, operator_id, "q1"));
    if (!allowed) return false;
    // The content is fetched by a second query, so nothing reaches the disk before the access
    // check has passed.
    IBInTransaction(&database, true, [&](db::Transaction& tr) {
        db::Statement q(database, tr, "SELECT PLIK FROM DOKUMENTY WHERE ID = :ID");
        q.ParamByName("ID").SetInteger(document_id);
        q.ExecQuery();
        if (!q.Eof()) SaveFieldToFile(q.Fields(0), file_name);
        q.Close();
    });
    // With an error code, a path that cannot be examined gives false instead of an exception.
    std::error_code error;
    return fs::exists(file_name, error);
}

std::string PobierzZalacznik(db::Database& database, int attachment_id, int operator_id, const std::string& folder,
                             const std::string& default_dir) {
    const std::string target = WithDelimiter(folder.empty() ? default_dir : folder);
    struct Row {
        bool found = false;
        AnsiString nazwa;
        int document_id = 0;
        int kind = 0;
    };
    // Declared outside the lambda because a stored attachment sets it inside the transaction,
    // while the linked and document kinds set it afterwards.
    std::string path;
    Row row = IBInTransaction(&database, true, [&](db::Transaction& tr) {
        db::Statement q(database, tr,
                        "select cid, nazwa, zalacznik, IDDOKUMENTUZAL, COALESCE(TYPZALACZNIKA, 0) as TYPZALACZNIKA "
                        "from zalaczniki where id = :idzalacznika");
        q.ParamByName("idzalacznika").SetInteger(attachment_id);
        q.ExecQuery();
        Row r;
        if (!q.Eof()) {
            r.found = true;
            r.nazwa = q.FieldByName("NAZWA").AsString();
            r.document_id = q.FieldByName("IDDOKUMENTUZAL").AsInteger();
            r.kind = q.FieldByName("TYPZALACZNIKA").AsInteger();
            // The query turns a NULL kind into 0, so a row without a kind is treated as stored in
            // the database.
            if (r.kind == 0) {
                // Stored in the database: the name from the row, without any folder part.
                path = target + SafeFileName(r.nazwa, "zalacznik_" + IntToStr(attachment_id), 0);
                // Written while the statement is still on its row, since the field's content is
                // read from there.
                SaveFieldToFile(q.FieldByName("ZALACZNIK"), path);
            }
        }
        q.Close();
        return r;
    });
    if (!row.found) return {};
    if (row.kind == 1) {
        // A linked file: copied under its own name unless a file of that name is there already.
        // The CRM stores where the clients see it (C:\..., \\server\share\...): the path map
        // says where that is here, and a path it does not map is no file.
        path = target + SafeFileName(row.nazwa, "zalacznik_" + IntToStr(attachment_id), 0);
        // The same stored text serves twice: made safe, it names the copy in the target folder;
        // mapped, it tells where to read the file.
        const fs::path source = LocalPath(row.nazwa);
        std::error_code error;
        // The tests run from cheap to costly and stop at the first that fails; an unmapped path is
        // never looked up on disk. When one fails, nothing is copied and no error is raised.
        if (!source.empty() && fs::is_regular_file(source, error) && CanOpenExclusively(source.string()) &&
            !fs::exists(path, error)) {
            // With the option none, a file that appears under the target name after the test above
            // makes the copy fail rather than be overwritten.
            fs::copy_file(source, path, fs::copy_options::none, error);
            if (error)
                throw Exception(std::string("Nie można skopiować pliku \""_w) + row.nazwa + "\" do \"" + path +
                                "\": " + error.message());
        }
    } else if (row.kind == 2) {
        // The name comes from the linked document and not from the attachment's row, and is read
        // in a transaction of its own before the content.
        path = target +
               SafeFileName(NazwaPlikuDokumentu(database, row.document_id), "dokument_" + IntToStr(row.document_id), 0);
        // The operator's access is checked in there; a refusal writes no file and does not change
        // the path returned below.
        PobierzDokument(database, row.document_id, operator_id, path);
    }
    // For kinds 1 and 2 the path tells where the file belongs, not that it was written, so a
    // caller that needs the content has to look for the file. A kind other than 0, 1 or 2 returns
    // an empty path, as a missing attachment does.
    return path;
}

void WczytajSkrzynki(db::Database& database, int operator_id, std::string_view password_key, TPocztaKonf& boxes) {
    // Emptied before the read, so after a failure the list holds mailboxes of this call only.
    boxes.clear();
    try {
        IBInTransaction(&database, false, [&](db::Transaction& tr) {
            db::Statement q(database, tr, "SELECT * FROM SP_GETPOCZTAKONF(:AIDOBIEKTU, :ATYP)");
            q.ParamByName("AIDOBIEKTU").SetInteger(operator_id);
            q.ParamByName("ATYP").SetInteger(0);
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                auto text = [&](const char* name) { return q.FieldByName(name).AsString(); };
                auto number = [&](const char* name) { return q.FieldByName(name).AsInteger(); };
                if (number("USUNIETY") != 0) continue;
                // The completeness test sees the passwords as stored; they are decoded further
                // down, and only for mailboxes that pass.
                if (!SkrzynkaKompletna(text("EMAIL"), text("LOGIN"), text("LOGINSMTP"), text("PASWD"),
                                       text("PASWDSMTP"), text("POP3"), text("SMTP")))
                    continue;
                TPocztaKonfRecord box;
                box.ID = number("ID");
                box.EMAIL = text("EMAIL");
                box.POP3 = text("POP3");
                box.SMTP = text("SMTP");
                box.LOGIN = text("LOGIN");
                // The receiving and the sending password are stored separately, but both are
                // decoded with the same key.
                box.PASWD = DecodeStoredPassword(text("PASWD"), password_key);
                box.EMAILNADAWCA = text("EMAILNADAWCA");
                box.STOPKA = text("STOPKA");
                box.SSL = number("SSL");
                box.LOGINSMTP = text("LOGINSMTP");
                box.PASWDSMTP = DecodeStoredPassword(text("PASWDSMTP"), password_key);
                box.SSLSMTP = number("SSLSMTP");
                box.DOMYSLNEEMAIL = number("DOMYSLNEEMAIL");
                box.DOMYSLNEFAX = number("DOMYSLNEFAX");
                box.SPRAWDZAJ = number("SPRAWDZAJ");
                box.POBIERAJ = number("POBIERAJ");
                box.OPCJE = number("OPCJE");
                box.TYPFAX = number("TYPFAX");
                box.PARAMETRFAX = text("PARAMETRFAX");
                box.AUTORESPONDER = number("AUTORESPONDER");
                box.AUTORESPONDER_TEMAT = text("AUTORESPONDER_TEMAT");
                box.AUTORESPONDER_TRESC = text("AUTORESPONDER_TRESC");
                boxes.push_back(std::move(box));
            }
            q.Close();
        });
    } catch (...) {
        // Mailboxes added before the failure stay in the list, so they are normalised here before
        // the same exception goes on to the caller.
        NormalizujSkrzynki(boxes);
        throw;
    }
    NormalizujSkrzynki(boxes);
}

}  // namespace orvix
