// Database functions of the library: values and rows of queries, statements and SQL scripts, the
// script's transaction, generators and the database's identity, record numbers, task and order
// texts, record locks, and documents, attachments and blobs written to files. All but ZapiszBlob
// work through the library's printout engine; ZapiszBlob uses the database registered for the
// calling thread. The SQL the functions take is the script author's, run as written.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/text/Escape.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "service/config/DBSession.h"
#include "service/config/IBUtils.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;
using NumberKind = TWydrukiDM::NumberKind;
namespace fs = std::filesystem;

// The part after the first ";" in the maker's own database, the part before it elsewhere.
AnsiString GetUser(TWydrukiDM& engine, const AnsiString& value) {
    // The first semicolon splits the value, so "a;b;c" gives "b;c" in the maker's own database and
    // "a" elsewhere. A value with no semicolon is returned whole in both.
    const size_t semicolon = value.find(';');
    if (semicolon == AnsiString::npos) return value;
    return engine.JestBazaProducenta() ? value.substr(semicolon + 1) : value.substr(0, semicolon);
}

// The first column of the query's first row, a blob, written to the file; the message, empty on
// success, goes to `error`.
bool ZapiszBlob(const AnsiString& sql, const AnsiString& file_name, AnsiString& error) {
    // The text in error also decides the result at the end, so anything the caller left in it must
    // go first.
    error.clear();
    // Both arguments are checked before the disk is touched, so a call with an empty query or name
    // removes no file.
    if (Trim(sql).empty()) {
        error = "Nieprawidłowe zapytanie (puste)"_w;
        return false;
    }
    if (Trim(file_name).empty()) {
        error = "Nieprawidłowa nazwa pliku (pusta)"_w;
        return false;
    }
    // The removal comes before the database is even looked up, so when a later step fails the old
    // file is already gone and can't be taken for a fresh result. An empty local path isn't
    // refused here; the write further down has to deal with it.
    const fs::path local = LocalPath(file_name);
    // The old file goes; a device or /dev/stdout stays to take the blob, a fifo, a socket or a
    // folder is never removed nor written.
    if (const FileWriteResult removed = RemoveOldFileChecked(local); !local.empty() && !removed) {
        // A target that is not a regular file gets the reason from the removal itself; an ordinary
        // file that can't be removed is reported by the name the script gave, with a hint that
        // another program may hold it.
        error = removed.not_regular
                    ? std::string("W czasie zapisu danych do pliku wystąpił błąd: "_w) + DoubleQuoted(removed.reason)
                    : std::string("Nie udało się usunąć pliku "_w) + DoubleQuoted(file_name) +
                          std::string(", sprawdź czy nie jest używany przez inną aplikację"_w);
        return false;
    }
    db::Database* database = IBThreadDB_Get();
    if (!database) {
        error = "Brak aktywnego połączenia z bazą danych"_w;
        return false;
    }
    // The statement is declared after the transaction so that on an early return it is destroyed
    // first, while the transaction it was made for still exists.
    std::unique_ptr<db::Transaction> transaction;
    std::unique_ptr<db::Statement> query;
    try {
        transaction = IBGetTransaction(database, true, true);
        query = IBGetSQL(database, transaction.get(), sql);
    } catch (const Exception& e) {
        // Nothing has been executed yet, so this path leaves without a commit and the two pointers
        // release whatever was created.
        error =
            std::string("W czasie konfiguracji połączenia do bazy wystąpił błąd: "_w) + DoubleQuoted(Trim(e.Message()));
        return false;
    }
    // Turns true just when the blob has reached the file; the other branches leave it false and
    // set an error instead. None of them returns early, so the closing steps below run in each
    // case.
    bool written = false;
    try {
        query->ExecQuery();
        if (query->Eof()) {
            error = "Zapytanie nie zwróciło żadnych danych"_w;
        } else if (const db::Field& field = query->Fields(0); !field.IsBlob()) {
            // The column is checked before it is read: a query that returns a number or a plain
            // text is refused with its SQL type and column name, and nothing is written.
            error = std::string("Nieprawidłowy typ ("_w) + IntToStr(field.SqlType()) + ") kolumny " +
                    DoubleQuoted(field.Name()) + " (niebinarny)";
        } else {
            // A separate try gives failures while the blob is read or written the file message;
            // those of ExecQuery and the column checks fall to the outer handler and its query
            // message.
            try {
                // The whole blob is gathered in memory before the file is opened for writing, so a
                // read that breaks halfway leaves no partial file. The cost is memory for the full
                // size of the blob.
                std::ostringstream bytes;
                field.SaveToStream(bytes);
                const FileWriteResult result = WriteFileChecked(local, bytes.str());
                // Success needs both the write's own result and a file found under the script's
                // name. The write uses the mapped path, the check the name as given.
                written = result && FileExistsEx(file_name);
                // A failed write or an unsuitable target has a reason worth quoting. Other
                // failures, such as a file that is not there afterwards, get the general message.
                if (result.failure == FileWriteResult::Failure::kWrite || result.not_regular)
                    error =
                        std::string("W czasie zapisu danych do pliku wystąpił błąd: "_w) + DoubleQuoted(result.reason);
                else if (!written)
                    error = "Nie udało się zapisać pliku na dysk"_w;
            } catch (const Exception& e) {
                error =
                    std::string("W czasie zapisu danych do pliku wystąpił błąd: "_w) + DoubleQuoted(Trim(e.Message()));
            }
        }
    } catch (const Exception& e) {
        error = std::string("W czasie pobierania danych wystąpił błąd: "_w) + DoubleQuoted(Trim(e.Message()));
    }
    // Runs after failures as well. The statement is closed and released before the commit, because
    // it belongs to the transaction that ends there.
    try {
        query->Close();
        query.reset();
        transaction->Commit();
    } catch (const Exception& e) {
        // The first error is the one kept: if the query returned no rows and the commit fails too,
        // the script still reads about the missing rows.
        if (error.empty())
            error = std::string("W czasie pobierania danych wystąpił błąd: "_w) + DoubleQuoted(Trim(e.Message()));
    }
    // A commit that fails after a good write gives false although the file is already on disk, so
    // false doesn't mean that no file exists.
    return written && error.empty();
}

// Both script arguments are outputs: what they held before is not read. They are assigned after
// the engine's call returns, so an exception there leaves them as they were.
void WydajNumer(TReportHelper& lib, Args& a, NumberKind kind) {
    int32_t number = 0;
    AnsiString text;
    lib.Engine().WydajNumer(kind, number, text);
    a[0] = number;
    a[1] = text;
}

// The kind is a template argument because a table entry is just a name and a function. Each kind
// used in the table therefore gets a function of its own with the common signature.
template <NumberKind kind>
void WydajNumerFunc(TReportHelper& lib, script::Engine&, Args& a, Variant&) {
    WydajNumer(lib, a, kind);
}

// ZapiszDokument and ZapiszZalacznik: the flag aInTransaction (a[2]) changes nothing.
template <bool (TWydrukiDM::*save)(int32_t, AnsiString&, std::string_view)>
void ZapiszPlik(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    // The engine takes the name by reference and may change it, so a local copy goes in and is
    // stored back afterwards. The script sees the name even when the result is false, but not when
    // the call throws.
    AnsiString full_name = VarToStr(a[1]);
    r = (lib.Engine().*save)(a[0].AsInteger(), full_name, ArgText(a[3]));
    a[1] = full_name;
}

// The colour is handed over as text whatever type the parameter has, so scripts get a string here
// just as from WartoscParametru.
Variant KolorForm(TReportHelper& lib, std::string_view parameter) {
    return VarToStr(lib.Engine().Parametry().GetValue(parameter));
}

// Each entry ties a script name to its code. Arguments sit in a by position and are read without a
// check of their count, so the positions must agree with the function's declaration in the
// catalogue. The result goes to r; an entry for a procedure leaves r unnamed and untouched.
// Assigning to an element of a is how a value returns through a var parameter.
const NamedFunc kDatabase[] = {
    // Queries and statements.
    {"GetIntResult", [](TReportHelper& lib, script::Engine&, Args& a,
                        Variant& r) { r = lib.Engine().GetIntResult(ArgText(a[0]), a[1].AsInteger()); }},
    {"GetStrResult", [](TReportHelper& lib, script::Engine&, Args& a,
                        Variant& r) { r = lib.Engine().GetStrResult(ArgText(a[0]), ArgText(a[1])); }},
    {"GetFloatResult", [](TReportHelper& lib, script::Engine&, Args& a,
                          Variant& r) { r = lib.Engine().GetFloatResult(ArgText(a[0]), a[1].AsDouble()); }},
    {"GetValues", [](TReportHelper& lib, script::Engine&, Args& a,
                     Variant& r) { r = lib.Engine().GetValues(ArgText(a[0]), a[1]); }},
    {"GetDataRows",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         // The braces make the compiler refuse a row count that would have to be narrowed to fit
         // the script's 32-bit integer.
         r = int32_t{lib.Engine().GetDataRows(ArgText(a[0]), a[1], a[2].AsBoolean())};
     }},
    {"GetSQLPlan",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         // The engine needs a string to write its message into, while the argument is a Variant,
         // so the text is copied in, passed and copied back.
         AnsiString error = VarToStr(a[1]);
         r = lib.Engine().GetSQLPlan(ArgText(a[0]), error);
         a[1] = error;
     }},
    {"IstniejeRekord",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         r = lib.Engine().IstniejeRekord(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]));
     }},
    {"ExecSql",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         // The engine's result is dropped: true means that no exception came out, not that the
         // statement changed any rows. ExecSql2 makes the same call and returns the result itself.
         lib.Engine().ExecSql(ArgText(a[0]), a[1].AsBoolean());
         r = true;
     }},
    {"ExecSql2",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         r = static_cast<int32_t>(lib.Engine().ExecSql(ArgText(a[0]), a[1].AsBoolean()));
     }},
    {"ExecScript", [](TReportHelper& lib, script::Engine&, Args& a,
                      Variant& r) { r = lib.Engine().ExecScript(ArgText(a[0]), a[1].AsBoolean()); }},
    {"DodajModyfikacje",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant&) {
         lib.Engine().DodajModyfikacje(a[0].AsInteger(), a[1].AsInteger(), a[2].AsInteger(), a[3].AsInteger());
     }},
    // The script's transaction.
    {"StartTrans", [](TReportHelper& lib, script::Engine&, Args& a,
                      Variant&) { StartTrans(lib.Engine().IBDBT(), ArgText(a[0]), 1); }},
    {"CommitTrans",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant&) { CommitTrans(lib.Engine().IBDBT(), ArgText(a[0])); }},
    {"RollbackTrans", [](TReportHelper& lib, script::Engine&, Args& a,
                         Variant&) { RollbackTrans(lib.Engine().IBDBT(), ArgText(a[0])); }},
    {"GetTrans", [](TReportHelper& lib, script::Engine& host, Args&, Variant& r) { r = lib.DoGetTrans(host); }},
    // Generators, the database's identity and the configuration.
    {"GEN_ID", [](TReportHelper& lib, script::Engine&, Args& a,
                  Variant& r) { r = lib.Engine().GEN_ID(ArgText(a[0]), a[1].AsInteger()); }},
    {"BAZA_ID", [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().BAZA_ID(); }},
    {"BAZA_TYP", [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().BAZA_TYP(); }},
    {"BAZA_NR", [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().BAZA_NR(); }},
    {"BazaGlowna", [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().BAZA_TYP() == 0; }},
    {"JestBazaProducenta",
     [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().JestBazaProducenta(); }},
    {"GetUser",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) { r = GetUser(lib.Engine(), ArgText(a[0])); }},
    {"OrvixBazaDanych", [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().BazaDanych(); }},
    {"WartoscParametru",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         r = VarToStr(lib.Engine().Parametry().GetValue(ArgText(a[0])));
     }},
    {"KOLOR_FORM_DODAWANIA",
     [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = KolorForm(lib, "C_KNF_KOLOR_FORM_DODAWANIA"); }},
    {"KOLOR_FORM_SLOWNIKOW",
     [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = KolorForm(lib, "C_KNF_KOLOR_FORM_SLOWNIKOW"); }},
    {"KOLOR_FORM_DIALOG",
     [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = KolorForm(lib, "C_KNF_KOLOR_FORM_DIALOG"); }},
    {"TempDir", [](TReportHelper& lib, script::Engine&, Args&, Variant& r) { r = lib.Engine().TempDir(); }},
    // Record numbers and texts.
    {"WydajNumerZadania", WydajNumerFunc<NumberKind::Zadanie>},
    {"WydajNumerProjektu", WydajNumerFunc<NumberKind::Projekt>},
    {"WydajNumerKorespondencji", WydajNumerFunc<NumberKind::Korespondencja>},
    {"WydajNumerZamowienia", WydajNumerFunc<NumberKind::Zamowienie>},
    {"WydajNumerDokumentu", WydajNumerFunc<NumberKind::Dokument>},
    {"WydajNumerWysylki",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant&) { a[0] = lib.Engine().GEN_ID("NR_WYSYLKI", 1); }},
    {"ZadanieStringReplace", [](TReportHelper& lib, script::Engine&, Args& a,
                                Variant& r) { r = lib.Engine().ZadanieStringReplace(a[0].AsInteger(), ArgText(a[1])); }},
    {"ZamowienieStringReplace",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         r = lib.Engine().ZamowienieStringReplace(a[0].AsInteger(), ArgText(a[1]), ArgText(a[2]));
     }},
    // Locks.
    {"ZalozBlokade",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
         // The lock's id and the message are both read and written: the engine starts from the
         // script's values and its changes go back whether or not the lock was granted.
         int32_t id_blokady = a[2].AsInteger();
         AnsiString komunikat = VarToStr(a[3]);
         r = lib.Engine().ZalozBlokade(a[0].AsInteger(), a[1].AsInteger(), id_blokady, komunikat);
         a[2] = id_blokady;
         a[3] = komunikat;
     }},
    {"UsunBlokade",
     [](TReportHelper& lib, script::Engine&, Args& a, Variant&) { lib.Engine().UsunBlokade(a[0].AsInteger()); }},
    {"JestBlokada", [](TReportHelper& lib, script::Engine&, Args& a,
                       Variant& r) { r = lib.Engine().JestBlokada(a[0].AsInteger(), a[1].AsInteger()); }},
    // Files from the database.
    {"ZapiszDokument", ZapiszPlik<&TWydrukiDM::ZapiszDokument>},
    {"ZapiszZalacznik", ZapiszPlik<&TWydrukiDM::ZapiszZalacznik>},
    {"ZapiszBlob",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The third argument is output alone, empty on success. The library object is unused
         // because the blob is read in a transaction of its own, apart from the one StartTrans and
         // CommitTrans control.
         AnsiString error;
         r = ZapiszBlob(ArgText(a[0]), ArgText(a[1]), error);
         a[2] = error;
     }},
};

}  // namespace

// The table has static storage, so the span stays valid for as long as the process runs.
std::span<const NamedFunc> DatabaseFunctions() { return kDatabase; }

}  // namespace orvix::printouts
