// What the base data module offers its task modules beyond logging and state: record locks,
// documents and attachments saved to files with the operator's right checked, and the
// operator's mailbox configurations. Each works on the module's connection with short
// transactions of its own; TdmBase's methods of the same names call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "service/config/PocztaKonf.h"

namespace orvix {

// SP_ZALOZBLOKADE for the object (session -1): true with the lock id, or false with -1 when
// the lock is refused or the call fails.
bool ZalozBlokade(db::Database& database, int object_type, int object_id, int& lock_id);
// Deletes the lock row; errors are rolled back and logged (the lock may be gone already). False
// when the delete failed.
bool UsunBlokade(db::Database& database, int lock_id);
// The lock row as it stands (object type and id, session: none when NULL); false when there is none.
// Throws a database error.
bool CzytajBlokade(db::Database& database, int lock_id, int& object_type, int& object_id, std::optional<int>& session);

// NAZWAPLIKU of the document; empty when there is no such document.
AnsiString NazwaPlikuDokumentu(db::Database& database, int document_id);
// A blank right is always held; otherwise the operator's or the group's rights text holds it.
bool HasRight(db::Database& database, int operator_id, std::string_view right);
// Saves the document's content to the file when the operator may see it (owner, shared with
// them or one of their user groups, or not private and right "q1"). True when the file exists.
bool PobierzDokument(db::Database& database, int document_id, int operator_id, const std::string& file_name);
// Saves an attachment into the folder (DIR when the folder is empty) and returns its path. The
// file name taken from the database is made safe and stays inside the folder. Empty when there
// is no such attachment.
std::string PobierzZalacznik(db::Database& database, int attachment_id, int operator_id, const std::string& folder,
                             const std::string& default_dir);

// The operator's usable mailboxes, passwords decoded with the key, normalised. The list is
// normalised also when reading fails; the error then passes on.
void WczytajSkrzynki(db::Database& database, int operator_id, std::string_view password_key, TPocztaKonf& boxes);

}  // namespace orvix
