// TIBDatabase and TIBTransaction: connecting in the dialect IBX speaks, starting and ending
// transactions (an end closes the transaction's datasets), and the host's own transaction.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/DatabaseInfo.h"
#include "platform/db/Error.h"
#include "platform/db/RunConnections.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/DataSetFilter.h"
#include "platform/scriptclasses/DatabaseCore.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

// ---- connections and transactions

Session& SessionOf(Engine& e) { return *static_cast<Session*>(e.Module(kStandardClassesModule)); }

// Gives nullptr for nil, a freed object or an object of another class, so callers test the pointer
// and not the reference. Passing the class name to the engine's lookup is what makes the cast
// inside LiveNative valid.
DatabaseData* DatabaseOf(Engine& e, const Value& v) { return LiveNative<DatabaseData>(e, v, kDatabaseClass); }
TransactionData* TransactionOf(Engine& e, const Value& v) {
    return LiveNative<TransactionData>(e, v, kTransactionClass);
}
UpdateObjectData* UpdateObjectOf(Engine& e, const Value& v) {
    return LiveNative<UpdateObjectData>(e, v, kUpdateObjectClass);
}

// Closes the datasets whose statements run on the connection (or the transaction).
void CloseDataSetsOn(Engine& e, const DatabaseData* database, const TransactionData* transaction) {
    // Matches on the objects a dataset's statement was made on, not on its Database and
    // Transaction properties. A null argument switches its test off: Disconnect passes just a
    // database, EndTransaction just a transaction. LiveDataSets returns a list of owning pointers,
    // so each dataset stays alive while it is closed.
    for (const auto& ds : SessionOf(e).LiveDataSets())
        if ((database && ds->stmt_db.get() == database) || (transaction && ds->stmt_tr.get() == transaction))
            CloseDataSet(e, *ds);
}

// The dialect a connection of IBX speaks: the client's 3, down to the database's own when that is
// lower (the CRM's database is of dialect 1), read from the database as IBX reads it on connect.
// A connection whose dialect cannot be read is given up.
int SpokenDialect(db::Database& database) {
    constexpr int kClientDialect = 3;
    try {
        // A database of dialect 1 gives 1 and one of dialect 3 gives 3; a number outside 1 to 3 is
        // drawn to the nearer bound.
        return std::clamp(db::DatabaseInfo(database).DbSqlDialect(), 1, kClientDialect);
    } catch (const db::EDatabaseError& e) {
        // Closed before the error goes up, or the failed open would leave a live connection that
        // the next Connect takes as already open and returns from early, its dialect still unread.
        database.ForceClose();
        ServerError(e);
    }
}

// Opens the script's own connection in steps that depend on each other: settle the name, read
// Params, fill in the service's login, create the connection object if there is none, connect,
// then set the dialect. Does nothing when already connected.
void Connect(Engine& e, DatabaseData& d) {
    if (d.Connected()) return;
    // Reached when the object stands for the host's connection and that is closed: the script
    // can't reopen it, and creating one of its own here would put a second connection behind the
    // same object.
    if (d.host) RaiseIBClient("Cannot perform operation -- DB is not open");
    const Session& session = SessionOf(e);
    std::string name = Trim(d.name);
    // An empty or blank DatabaseName means the service's database, as does its exact name after
    // trimming. Without a host, a blank name ends in the error below.
    const bool host_database = session.has_host && (name.empty() || name == session.host.database_name);
    if (host_database) name = session.host.database_name;
    if (name.empty()) RaiseIBClient("Database name is missing");
    db::DatabaseParams params;
    Guard([&] {
        // Blank lines are skipped and the others are passed on untrimmed. The Guard turns a line
        // the parameter parser refuses into a script error.
        for (int i = 0; i < d.params.list->Count(); ++i)
            if (!Trim(d.params.list->Get(i)).empty()) params.SetLine(d.params.list->Get(i));
        return 0;
    });
    // No login dialog here: the service's own database takes the service's login, unless the
    // script's Params name a user of their own. Another database takes only what the Params give.
    if (host_database && params.user_name.empty()) {
        // User name and password are taken as a pair, so a password given in Params without a user
        // name is replaced. The role is filled in separately: one named in Params stays, even
        // under the service's login.
        params.user_name = session.host.user_name;
        params.password = session.host.password;
        if (params.sql_role_name.empty()) params.sql_role_name = session.host.sql_role_name;
    }
    // The connection object is made once and reused after a disconnect or a failed connect, so it
    // is also added to the thread's list once. Name and parameters are set anew on each attempt,
    // which is how changes made while closed take effect.
    if (!d.own) {
        d.own = std::make_unique<db::Database>();
        // A script waiting here (a record lock, a long query) sees no stop between its lines.
        d.run_connections = db::ThreadRunConnections();
        // The list may be absent, when the thread has none; the connection then works without
        // being listed.
        if (d.run_connections) d.run_connections->Add(d.own.get());
    }
    d.own->SetDatabaseName(name);
    d.own->Params() = params;
    Guard([&] {
        d.own->Connect();
        return 0;
    });
    if (host_database) {
        // The host already knows its database's dialect, so no query is made for it; other
        // databases are asked through SpokenDialect.
        d.own->SetSqlDialect(session.host.sql_dialect);
        return;
    }
    d.own->SetSqlDialect(SpokenDialect(*d.own));
}

// Connects, then lowers the connection's dialect to the one the script asked for (SQLDialect set
// before connecting), as IBX does.
void Open(Engine& e, DatabaseData& d) {
    // Taken before Connect, because afterwards a fresh connection looks the same as an old one.
    // Opening an open database must neither change its dialect nor register its events a second
    // time.
    const bool was_connected = d.Connected();
    Connect(e, d);
    if (was_connected || !d.own) return;
    // Lowers and never raises: asking for 1 on a connection of dialect 3 gives 1, asking for 3 on
    // one of dialect 1 leaves 1.
    if (d.requested_dialect < d.own->SqlDialect()) d.own->SetSqlDialect(d.requested_dialect);
    AutoRegisterEvents(e, *d.own);
}

// Closes the datasets first, while the connection their statements run on is still there, then
// detaches. A host connection is refused even when it is closed; for a closed connection of the
// script's own this does nothing.
void Disconnect(Engine& e, DatabaseData& d) {
    if (d.host) RaiseIBClient(std::string("Połączenia usługi z bazą danych nie zamyka skrypt."_w));
    if (!d.Connected()) return;
    CloseDataSetsOn(e, &d, nullptr);
    // The layer rolls back every transaction still active on the connection as it detaches.
    Guard([&] {
        // The db::Database object itself stays in own, ready for the next Connect.
        d.own->Disconnect();
        return 0;
    });
}

// The transaction object on the connection its DefaultDatabase names, made again when that or its
// Params changed since; an active one goes on as it was started (its Params count from the next
// start, as IBX reads them there), never ended for a change.
// A transaction without one takes the database of the dataset that starts it (`fallback`), as
// IBX lists a dataset's database in its transaction.
db::Transaction& Prepared(Engine& e, TransactionData& t, const Value& fallback) {
    // The host's transaction is returned as it is: DefaultDatabase and Params have no say over it.
    if (t.host) return *t.host;
    DatabaseData* d = DatabaseOf(e, t.default_database);
    // The fallback is stored, not just used: from here on DefaultDatabase names that database, and
    // a later start without a fallback works too.
    if (!d && DatabaseOf(e, fallback)) {
        t.default_database = fallback;
        d = DatabaseOf(e, fallback);
    }
    if (!d) RaiseIBClient("No databases are listed in transaction component");
    if (!d->Connected()) RaiseIBClient("Cannot perform operation -- DB is not open");
    // Must come before the comparison below, which could otherwise replace a running transaction
    // because its Params or DefaultDatabase were edited in the meantime.
    if (t.own && t.own->Active()) return *t.own;
    // Words are trimmed and blank lines dropped before comparing, so a change in spacing alone
    // doesn't cause a rebuild. The order of the lines does count.
    std::vector<std::string> words;
    for (int i = 0; i < t.params.list->Count(); ++i)
        if (!Trim(t.params.list->Get(i)).empty()) words.push_back(Trim(t.params.list->Get(i)));
    // Rebuilds when there is no transaction object yet, when the database object differs from the
    // one it was built on, or when the words differ; otherwise the inactive object is used again.
    if (!t.own || t.bound.get() != d || t.bound_params != words) {
        // The statements made on the transaction object it replaces go with that object.
        if (t.own)
            for (const auto& ds : SessionOf(e).LiveDataSets())
                if (ds->stmt_tr.get() == &t) DropStatement(e, *ds);
        // The old transaction goes before bound is reassigned, since bound may hold the last
        // reference to the database data it was built on. With own empty, a constructor that
        // throws below also makes the next call build again, although bound and bound_params
        // already match by then.
        t.own.reset();
        // Shared ownership: the data of the database object stays alive as long as this
        // transaction is bound to it, even if the script frees the database object first.
        t.bound = d->shared_from_this();
        t.bound_params = words;
        t.own = std::make_unique<db::Transaction>(*d->Db(), words);
    }
    return *t.own;
}

void StartTransaction(Engine& e, TransactionData& t, const Value& fallback) {
    // Checked before Prepared, which hands back an active transaction without complaint.
    if (t.Active()) RaiseIBClient("Transaction is active");
    db::Transaction& tr = Prepared(e, t, fallback);
    Guard([&] {
        tr.StartTransaction();
        return 0;
    });
}

// Ends the transaction in one of four ways. The two retaining forms leave the datasets open,
// because the transaction's context goes on after them.
void EndTransaction(Engine& e, TransactionData& t, EndAction action) {
    if (!t.Active()) RaiseIBClient("Transaction is not active");
    // Done before the end itself, while the statements still have their transaction. If the commit
    // then fails, the datasets are closed all the same.
    if (action == EndAction::Commit || action == EndAction::Rollback) CloseDataSetsOn(e, nullptr, &t);
    Guard([&] {
        switch (action) {
            case EndAction::Commit:
                t.Tr()->Commit();
                break;
            case EndAction::Rollback:
                t.Tr()->Rollback();
                break;
            case EndAction::CommitRetaining:
                t.Tr()->CommitRetaining();
                break;
            case EndAction::RollbackRetaining:
                t.Tr()->RollbackRetaining();
                break;
        }
        return 0;
    });
}

// Assigning nil (handle 0) is allowed and clears the property. A reference that isn't a live
// TIBDatabase is refused before anything is changed, so the dataset stays open and as it was.
void SetDatabaseOf(Engine& e, DataSetData& ds, const Variant& x) {
    const Value object = ObjectArg(x);
    if (object.obj() != 0 && !DatabaseOf(e, object)) RaiseIBClient("Database not assigned");
    CloseDataSet(e, ds);
    ds.database = object;
    // Makes the dataset load its table again, since what it had loaded came from the former
    // database.
    ds.table_loaded = false;
    // IBX takes the database's DefaultTransaction when the dataset has none.
    if (DatabaseData* d = DatabaseOf(e, object); d && !TransactionOf(e, ds.transaction))
        ds.transaction = d->default_transaction;
}

// The mirror of SetDatabaseOf: a dataset without a live database takes the transaction's
// DefaultDatabase. A script can therefore assign either property alone, provided the assigned
// object already knows its counterpart.
void SetTransactionOf(Engine& e, DataSetData& ds, const Variant& x) {
    const Value object = ObjectArg(x);
    if (object.obj() != 0 && !TransactionOf(e, object)) RaiseIBClient("Transaction not assigned");
    CloseDataSet(e, ds);
    ds.transaction = object;
    if (TransactionData* t = TransactionOf(e, object); t && !DatabaseOf(e, ds.database))
        ds.database = t->default_database;
}

void RegisterConnectionMembers(ClassBuilder cls) {
    cls.Property("Database", kDatabaseClass, G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     // If the database object has been freed since, the property reads as empty
                     // instead of handing out the old reference. The Transaction property does the
                     // same.
                     return ObjectVariant(DatabaseOf(e, ds.database) ? ds.database : Value());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     SetDatabaseOf(e, DataSetOf(e, v, c), x);
                 }));
    cls.Property("Transaction", kTransactionClass, G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     return ObjectVariant(TransactionOf(e, ds.transaction) ? ds.transaction : Value());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     SetTransactionOf(e, DataSetOf(e, v, c), x);
                 }));
    cls.Property("RowsAffected", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return static_cast<int32_t>(DataSetOf(e, v, c).rows_affected);
                 }));
}

db::Database* ConnectionOf(Engine& engine, const Value& database) {
    DatabaseData* d = DatabaseOf(engine, database);
    return d && d->Connected() ? d->Db() : nullptr;
}

db::Transaction& TransactionOn(Engine& engine, const Value& transaction, const Value& database) {
    TransactionData* t = TransactionOf(engine, transaction);
    if (!t) RaiseIBClient("Transaction not assigned");
    // The return type is spelled out because a lambda would otherwise deduce a plain
    // db::Transaction; Guard passes the reference through unchanged.
    return Guard([&]() -> db::Transaction& { return Prepared(engine, *t, database); });
}

void RegisterConnectionClasses(Engine& e, Session& session) {
    // ---- TIBDatabase
    auto database = e.AddClass(kDatabaseClass, "TComponent");
    // Holds the session by reference, so the session must live as long as the engine can construct
    // objects of this class.
    database.AfterConstruction([&session](Engine& engine, const Value& instance) {
        auto d = std::make_shared<DatabaseData>();
        d->session = &session;
        engine.SetNative(instance, d);
    });
    database.BeforeFree([](Engine& engine, const Value& instance) {
        // No class is named in this lookup, so the cast relies on the handler being registered for
        // TIBDatabase alone. Objects without native data have nothing to release.
        auto* d = static_cast<DatabaseData*>(engine.Native(instance));
        if (!d) return;
        if (!d->host)
            Guard([&] {
                // Disconnect already turns the layer's errors into script errors, which is why
                // ScriptError is the type caught here. The failure is logged instead of raised, so
                // freeing the object goes on.
                try {
                    Disconnect(engine, *d);
                } catch (const script::ScriptError&) {
                    // A detach that failed: the handle goes anyway, as the object does.
                    LogSwallowed("TIBDatabase.Free: detach");
                    // own is set at this point: Disconnect returns early when nothing is
                    // connected, and host objects don't get here.
                    d->own->ForceClose();
                }
                return 0;
            });
        // Frees the script object standing for Params, if one was ever made; the list itself
        // belongs to the data.
        d->params.Release(engine);
    });
    // Captured by value in the accessors below, because they outlive this function. On a freed or
    // nil instance it raises the engine's access violation.
    auto db_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> DatabaseData& {
        return Instance<DatabaseData>(e2, v, c);
    };
    database.Property("DatabaseName", "String", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          DatabaseData& d = db_of(e2, v, c);
                          return d.host ? d.host->DatabaseName() : d.name;
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DatabaseData& d = db_of(e2, v, c);
                          if (d.Connected()) RaiseIBClient("Cannot perform operation -- DB is currently open");
                          d.name = VarToStr(x);
                      }));
    // There is no setter: the script edits the list it gets, and Connect reads it at the next
    // open. Editing it while connected has no effect on the current connection.
    database.Property("Params", "TStrings", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          return ObjectVariant(db_of(e2, v, c).params.Object(e2));
                      }));
    database.Property("LoginPrompt", "Boolean", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          return db_of(e2, v, c).login_prompt;
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          db_of(e2, v, c).login_prompt = x.AsBoolean();
                      }));
    database.Property("Connected", "Boolean", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          return db_of(e2, v, c).Connected();
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DatabaseData& d = db_of(e2, v, c);
                          // Setting the state the database already has changes nothing, except
                          // that False on the host's connection raises.
                          if (x.AsBoolean())
                              Open(e2, d);
                          else
                              Disconnect(e2, d);
                      }));
    database.Method("procedure Open", H([](Call& c) { Open(c.engine, Instance<DatabaseData>(c)); }));
    database.Method("procedure Close", H([](Call& c) { Disconnect(c.engine, Instance<DatabaseData>(c)); }));
    database.Property(
        "DefaultTransaction", kTransactionClass, G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
            DatabaseData& d = db_of(e2, v, c);
            return ObjectVariant(TransactionOf(e2, d.default_transaction) ? d.default_transaction : Value());
        }),
        S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
            DatabaseData& d = db_of(e2, v, c);
            const Value object = ObjectArg(x);
            TransactionData* t = TransactionOf(e2, object);
            if (object.obj() != 0 && !t) RaiseIBClient("Transaction not assigned");
            d.default_transaction = object;
            // Links the other way too, if the transaction has no live database of its own: after
            // DB.DefaultTransaction := Tr, a plain Tr.StartTransaction finds its database. The
            // field is written directly, so the two setters don't call each other.
            if (t && !DatabaseOf(e2, t->default_database)) t->default_database = v;
        }));
    // The connection's dialect once connected; before that the one the script asks for.
    database.Property("SQLDialect", "Integer", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          const DatabaseData& d = db_of(e2, v, c);
                          return static_cast<int32_t>(d.Connected() ? d.Db()->SqlDialect() : d.requested_dialect);
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DatabaseData& d = db_of(e2, v, c);
                          const int32_t dialect = x.AsInteger();
                          if (dialect < 1 || dialect > 3) RaiseIBClient("SQL Dialect Invalid");
                          if (d.Connected()) {
                              // An open connection can go down but not back up: from 3 to 1 is
                              // accepted, and a later 3 is then refused because it is compared
                              // with the lowered value. The host's connection accepts no change,
                              // not even to the dialect it has.
                              if (d.host || dialect > d.Db()->SqlDialect()) RaiseIBClient("SQL Dialect Invalid");
                              d.own->SetSqlDialect(dialect);
                          }
                          // Remembered after a change on an open connection as well, so Open
                          // applies it again after a reconnect.
                          d.requested_dialect = dialect;
                      }));
    database.Method("function TestConnected: Boolean", H([](Call& c) {
                        DatabaseData& d = Instance<DatabaseData>(c);
                        db::Database* connection = d.Db();
                        // The tests run from cheap to costly and stop at the first that fails, so
                        // a database that was never opened answers False instead of raising.
                        c.result = Variant(connection && connection->Connected() && connection->TestConnected());
                    }));
    database.Method("procedure CloseDataSets",
                    H([](Call& c) { CloseDataSetsOn(c.engine, &Instance<DatabaseData>(c), nullptr); }));
    // The names of the tables and views (the system's too with SystemTables), in name order.
    database.Method("procedure GetTableNames(List: TStrings; SystemTables: Boolean = False)", H([](Call& c) {
                        DatabaseData& d = Instance<DatabaseData>(c);
                        TStringList& list = StringsArg(c.engine, c.args[0]);
                        if (!d.Connected()) RaiseIBClient("Cannot perform operation -- DB is not open");
                        // A transaction of its own, so the listing works without a started
                        // TIBTransaction and leaves the script's transactions alone.
                        db::Transaction reader(*d.Db(), db::Transaction::ReadCommitted(true));
                        reader.StartTransaction();
                        // A null system flag counts as 0, that is, as a user's table. With
                        // SystemTables the condition is left out and the tables of both kinds come
                        // back.
                        db::Statement q(*d.Db(), reader,
                                        std::string("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS") +
                                            (c.args[1].AsBoolean() ? "" : " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") +
                                            " ORDER BY RDB$RELATION_NAME");
                        std::vector<std::string> names;
                        // Firebird pads the names in its system tables with blanks, which would
                        // spoil comparisons in the script.
                        for (q.ExecQuery(); !q.Eof(); q.Next()) names.push_back(TrimRight(q.Fields(0).AsString()));
                        q.Close();
                        reader.Commit();
                        // The caller's list is touched only after the query and the commit have
                        // succeeded, so an error on the way leaves it as it was.
                        for (const std::string& name : names) list.Add(name);
                    }));
    RegisterComponentName<DatabaseData>(database);

    // ---- TIBTransaction
    auto transaction = e.AddClass(kTransactionClass, "TComponent");
    transaction.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<TransactionData>()); });
    transaction.BeforeFree([](Engine& engine, const Value& instance) {
        auto* t = static_cast<TransactionData*>(engine.Native(instance));
        if (!t) return;
        // What the script did not commit is undone, whichever way the object goes.
        if (!t->host && t->Active()) {
            // The same order as in EndTransaction: datasets first, then the rollback.
            CloseDataSetsOn(engine, nullptr, t);
            try {
                // Called without Guard, so it is the layer's own exception that is caught below,
                // unlike in the database's handler. It is logged and dropped to let the object go.
                t->own->Rollback();
            } catch (const db::EDatabaseError&) {
                LogSwallowed("TIBTransaction.Free: rollback");
            }
        }
        t->params.Release(engine);
    });
    auto tr_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> TransactionData& {
        return Instance<TransactionData>(e2, v, c);
    };
    transaction.Property("DefaultDatabase", kDatabaseClass, G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             TransactionData& t = tr_of(e2, v, c);
                             return ObjectVariant(DatabaseOf(e2, t.default_database) ? t.default_database : Value());
                         }),
                         S([tr_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                             TransactionData& t = tr_of(e2, v, c);
                             const Value object = ObjectArg(x);
                             DatabaseData* d = DatabaseOf(e2, object);
                             if (object.obj() != 0 && !d) RaiseIBClient("Database not assigned");
                             // The host's transaction is tied to the connection it was made on.
                             // For the script's own, the database can change only between
                             // transactions; the new one is picked up by Prepared at the next
                             // start.
                             if (t.host) RaiseIBClient(std::string("Transakcja usługi ma swoje połączenie."_w));
                             if (t.Active()) RaiseIBClient("Transaction is active");
                             t.default_database = object;
                             // The counterpart of the link made by the DefaultTransaction setter:
                             // a database without a live default transaction gets this one.
                             if (d && !TransactionOf(e2, d->default_transaction)) d->default_transaction = v;
                         }));
    transaction.Property("Params", "TStrings", G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             return ObjectVariant(tr_of(e2, v, c).params.Object(e2));
                         }));
    transaction.Property("Active", "Boolean", G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             return tr_of(e2, v, c).Active();
                         }),
                         S([tr_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                             TransactionData& t = tr_of(e2, v, c);
                             // Unlike the methods, which raise when the state is already as asked,
                             // the property then does nothing. Setting it to False rolls back, so
                             // work to be kept needs a Commit first. No fallback database is
                             // passed, so DefaultDatabase must be set.
                             if (x.AsBoolean() && !t.Active())
                                 StartTransaction(e2, t);
                             else if (!x.AsBoolean() && t.Active())
                                 EndTransaction(e2, t, EndAction::Rollback);
                         }));
    transaction.Property("InTransaction", "Boolean", G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             return tr_of(e2, v, c).Active();
                         }));
    // Kept for IBX's idle timer, which ends a transaction by it; nothing here ends one unasked.
    transaction.Property(
        "DefaultAction", "TTransactionAction",
        G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) { return tr_of(e2, v, c).default_action; }),
        S([tr_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
            tr_of(e2, v, c).default_action = x.AsInteger();
        }));
    transaction.Method("procedure StartTransaction",
                       H([](Call& c) { StartTransaction(c.engine, Instance<TransactionData>(c)); }));
    transaction.Method("procedure Commit",
                       H([](Call& c) { EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::Commit); }));
    transaction.Method("procedure CommitRetaining", H([](Call& c) {
                           EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::CommitRetaining);
                       }));
    transaction.Method("procedure Rollback",
                       H([](Call& c) { EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::Rollback); }));
    transaction.Method("procedure RollbackRetaining", H([](Call& c) {
                           EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::RollbackRetaining);
                       }));
    RegisterComponentName<TransactionData>(transaction);
}

// Wraps the host's connection and running transaction in script objects. Both pointers are
// borrowed: the host must keep them alive while the script can reach these objects, and freeing
// the objects neither detaches nor rolls back.
script::Value HostTransactionObject(Engine& engine, db::Database& database, db::Transaction& transaction) {
    const ClassInfo* db_cls = engine.FindClass(kDatabaseClass);
    const ClassInfo* tr_cls = engine.FindClass(kTransactionClass);
    // Without both classes registered there is nothing to wrap them in, and the caller gets an
    // Empty value.
    if (!db_cls || !tr_cls) return Value();
    auto d = std::make_shared<DatabaseData>();
    d->host = &database;
    auto t = std::make_shared<TransactionData>();
    t->host = &transaction;
    const Value database_object = engine.NewObject(*db_cls, d);
    const Value transaction_object = engine.NewObject(*tr_cls, t);
    // The two objects name each other by handle, which carries no reference count, and only the
    // transaction's data owns the database's data (through bound). There is thus no ownership
    // cycle to keep them alive.
    d->default_transaction = transaction_object;
    t->default_database = database_object;
    t->bound = d;
    // The database object isn't returned separately; the script reaches it through the
    // transaction's DefaultDatabase.
    return transaction_object;
}

}  // namespace orvix::scriptclasses
