// The script engine's standard class libraries beyond its basic classes: the database classes of
// IBX (TIBDatabase, TIBTransaction, TIBQuery, TIBDataSet, TIBTable, TIBUpdateSQL, TIBStoredProc,
// TIBSQL, TIBScript and TIBEvents with TDataSet, TField, TParam and their lists) on the Firebird
// layer, the graphics (TBitmap with its TCanvas, TPicture) on the image layer, and the screen's classes (forms,
// controls, dialogs, menus, charts) made a compile error. Programs add the module once at start; each host then tells
// every engine which database its scripts' connections reach by default.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "platform/image/Bitmap.h"
#include "platform/script/Engine.h"

namespace orvix::db {
class Transaction;
}

namespace orvix::scriptclasses {

// The module's name in the engine's module list.
inline constexpr const char* kStandardClassesModule = "StandardClasses";

// Adds the module to the engine's module list (once per program, before the first engine).
void AddStandardClassesModule();

// The host's own database: a TIBDatabase with an empty DatabaseName, or one naming this database,
// connects here, and takes this login unless its Params give a user_name of their own. Every
// other database needs the login in the script's Params.
struct DatabaseHost {
    std::string database_name;
    std::string user_name;
    std::string password;
    std::string sql_role_name;
    int sql_dialect = 1;
};
// Sets it for the scripts of one engine, after RegisterModules (the engine's standard classes
// must be registered); without it, an empty DatabaseName fails as IBX fails without one.
void SetDatabaseHost(script::Engine& engine, DatabaseHost host);

// A TIBTransaction of the script standing for a transaction of its host (the printout engine's
// script transaction) on the host's connection: the script may start, commit and roll it back and
// run its queries in it, but it neither closes the connection nor ends the transaction when the
// object goes. Host objects must outlive the engine's objects (the host clears its engine first).
script::Value HostTransactionObject(script::Engine& engine, db::Database& database, db::Transaction& transaction);
// A TIBQuery (or, with `procedure`, a TIBStoredProc) of the script named `name`, on such a host
// transaction object and its connection, holding `text` as its SQL (the procedure's name). Null
// when `transaction_object` is no live TIBTransaction.
script::Value HostDataSetObject(script::Engine& engine, const script::Value& transaction_object, bool procedure,
                                const std::string& name, const std::string& text);

// A new TBitmap object of the script holding `bitmap` (QRGetBitmap's result); the script frees it.
script::Value NewBitmapObject(script::Engine& engine, TBitmap bitmap);
// The bitmap of a live TBitmap object, nullptr for anything else.
const TBitmap* BitmapOf(script::Engine& engine, const script::Value& object);

// Runs the OnEventAlert handlers of the engine's TIBEvents objects for the database events posted
// since the last call, on the calling thread (the script's). Hosts call it where a script waits
// (Sleep, ProcessMessages), as IBX's alerts reach a program through its message loop.
void DeliverDatabaseEvents(script::Engine& engine);

// How file names of scripts become paths here (the service maps Windows paths); installed once at
// program start, for the engine's own file functions as well. Without it a name is used as given.
using FileNameMapper = script::FileNameMapper;
void SetFileNameMapper(FileNameMapper mapper);

}  // namespace orvix::scriptclasses
