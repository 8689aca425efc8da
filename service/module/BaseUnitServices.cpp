// TdmBase's services for the task modules: record locks, documents and attachments, mailbox
// configurations. The work itself is in WorkerServices, on the module's connection.
#include "service/module/BaseUnit.h"
#include "service/module/LockRecords.h"
#include "service/module/WorkerServices.h"
#include "service/module/WorkerThread.h"

namespace orvix {

// The orvix:: prefix reaches the free function, which this member's own name would otherwise hide.
// The lock exists in the database before its record does, so a failed record does not undo it: the
// caller still gets true and owns the lock. -1 goes in as the session value, unlike RememberLock,
// which passes what it read from the row.
bool TdmBase::ZalozBlokade(int object_type, int object_id, int& lock_id) {
    if (!orvix::ZalozBlokade(BazaDanych(), object_type, object_id, lock_id)) return false;
    RecordLockRow(lock_id, object_type, object_id, -1);
    return true;
}

// The record goes away only when the database call reports true. On false, or when it raises, the
// record stays on disk so that the lock can still be found later.
void TdmBase::UsunBlokade(int lock_id) {
    if (orvix::UsunBlokade(BazaDanych(), lock_id)) ForgetLock(Config(), lock_id);
}

void TdmBase::RememberLock(int lock_id) {
    int object_type = 0, object_id = 0;
    std::optional<int> session;
    bool found = false;
    try {
        // The answer tells whether the row still exists; the three values behind it are used only
        // when it does. A failed read ends in a warning and is not passed to the caller.
        found = CzytajBlokade(BazaDanych(), lock_id, object_type, object_id, session);
    } catch (const std::exception& e) {
        Log(std::string("Nie odczytano blokady nr "_w) + std::to_string(lock_id) + ": " + ExceptionText(e) +
                std::string(": jeśli usługa przestanie działać w czasie pracy zadania (koniec procesu, awaria), "
                            "blokada pozostanie w bazie danych i następne uruchomienie jej nie zwolni"_w),
            EventType::Warning);
        return;
    }
    // A lock the program no longer holds needs no record.
    if (found) RecordLockRow(lock_id, object_type, object_id, session);
}

void TdmBase::RecordLockRow(int lock_id, int object_type, int object_id, std::optional<int> session) {
    // Without its record a crash would leave the lock for good; the run goes on all the same.
    std::string why;
    // Task id 0 stands for a module without a worker. A failure comes back as text in why and
    // becomes a warning, so callers are never told that the record is missing.
    if (!RecordLock(Config(), lock_id, Worker() != nullptr ? Worker()->IdZadania() : 0, object_type, object_id, session,
                    &why))
        Log(std::string("Nie zapisano rekordu blokady nr "_w) + std::to_string(lock_id) + " w " +
                Utf8OrAnsiToWin1250(LockRecordFolder(Config())) + " (" + Utf8OrAnsiToWin1250(why) +
                std::string("): jeśli usługa przestanie działać w czasie pracy zadania (koniec procesu, awaria), "
                            "blokada pozostanie w bazie danych i następne uruchomienie jej nie zwolni"_w),
            EventType::Warning);
}

AnsiString TdmBase::NazwaPlikuDokumentu(int document_id) {
    return orvix::NazwaPlikuDokumentu(BazaDanych(), document_id);
}

bool TdmBase::PobierzDokument(int document_id, int operator_id, const std::string& file_name) {
    return orvix::PobierzDokument(BazaDanych(), document_id, operator_id, file_name);
}

std::string TdmBase::PobierzZalacznik(int attachment_id, int operator_id, const std::string& folder) {
    return orvix::PobierzZalacznik(BazaDanych(), attachment_id, operator_id, folder, Config().DIR);
}

bool TdmBase::HasRight(int operator_id, const AnsiString& right) {
    return orvix::HasRight(BazaDanych(), operator_id, right);
}

// Fills the shared skrzynki_ that the four selecting methods below choose from and that Skrzynki()
// returns.
void TdmBase::WczytajSkrzynki(int operator_id) {
    orvix::WczytajSkrzynki(BazaDanych(), operator_id, Config().secrets.stored_password_key, skrzynki_);
}

// Loads again at each call, because skrzynki_ may hold another operator's mailboxes. Afterwards
// Skrzynki() shows what was loaded for this operator_id. If loading raises, box is left as the
// caller passed it.
void TdmBase::SkrzynkaDomyslna(int operator_id, TPocztaKonfRecord& box) {
    WczytajSkrzynki(operator_id);
    box = WybierzSkrzynkeDomyslna(skrzynki_);
}

void TdmBase::SkrzynkaSMS(int operator_id, TPocztaKonfRecord& box) {
    WczytajSkrzynki(operator_id);
    box = WybierzSkrzynkeSMS(skrzynki_);
}

void TdmBase::SkrzynkaFaks(int operator_id, TPocztaKonfRecord& box) {
    WczytajSkrzynki(operator_id);
    box = WybierzSkrzynkeFaks(skrzynki_);
}

void TdmBase::SkrzynkaPoAdresie(int operator_id, const AnsiString& address, TPocztaKonfRecord& box) {
    WczytajSkrzynki(operator_id);
    box = WybierzSkrzynkePoAdresie(skrzynki_, address);
}

}  // namespace orvix
