// TMemDataSet.LoadFromDataBase and LoadFromSQL on real Firebird databases: an embedded copy of the
// CRM test database, a dialect-3 database of the test's own, and one on the run's private server.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "service/config/Config.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::scripting::memtable_db_test {

using script::Engine;

// Each call has its own engine and table, so nothing passes from one script to the next. The
// script's output comes as Windows-1250 bytes and is turned into UTF-8 to match the literals in
// this source. Bodies may use i, as kDump does.
std::string RunOnTable(const std::string& body) {
    Engine e;
    e.RegisterModules();
    return Win1250ToUtf8(test::RunScriptBytes(
        e, "var T: TMemDataSet; i: Integer; begin T := TMemDataSet.Create; " + body + " T.Free; end."));
}

// Fields with their types, then every record. (A dialect-1 NUMERIC(15,2) is a double: type 6.)
const char* kDump =
    " Write(T.Active, ' ', T.RecordCount, ':'); for i := 0 to T.FieldCount - 1 do"
    " Write(' ', T.FieldNames(i), '=', T.FieldTypes(T.FieldNames(i))); WriteLn;"
    " T.First; while not T.Eof do begin for i := 0 to T.FieldCount - 1 do begin"
    " if VarIsNull(T.FieldValue[T.FieldNames(i)]) then Write('<null>') else"
    " Write('<', T.FieldAsString[T.FieldNames(i)], '>'); end; WriteLn; T.Next; end;";

// Sets the database and login that LoadFromSQL uses, as that call names neither. The path is split
// in two: "/tmp/a/b.fdb" becomes DBPATH "/tmp/a/" and DBFILE "b.fdb", with the slash put back
// because parent_path drops it. The setting reaches listeners outside any engine, so it holds for
// every engine made later.
void Announce(const std::string& host, const std::string& path, const std::string& user, const std::string& password) {
    TConfig config;
    const std::filesystem::path p(path);
    config.DBHOST = host;
    config.DBPATH = p.parent_path().string() + "/";
    config.DBFILE = p.filename().string();
    config.secrets.reader_user = user;
    config.secrets.reader_password = password;
    NotifyConfigListeners(config);
}

const char* kCreate =
    "create table MT (ID integer, NAZWA varchar(20), KWOTA numeric(15,2), CHWILA timestamp, OPIS blob sub_type 1,"
    " F double precision)";
// Each test gets a database of its own with the same three rows, already announced as the
// service's database.
class MemDataSetDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        auto conn = database_.Connect();
        testing::ExecSql(*conn, kCreate);
        // The scripts read as "planer", who does not own the table, so the right to select has to
        // be granted.
        testing::ExecSql(*conn, "grant select on MT to public");
        // Row 2 has an empty name and row 3 a null one, which the dump must keep apart as "<>" and
        // "<null>". Row 3 also brings an empty blob, a timestamp at midnight and a number too
        // large for an Integer.
        for (const char* sql : {"insert into MT values (1, 'Łódź', 12.5, '2025-12-24 13:45:10', 'wiersz 1', 0.25)",
                                "insert into MT values (2, '', null, null, null, null)",
                                "insert into MT values (3, null, -3, '2026-01-02', '', 1e10)"})
            testing::ExecSql(*conn, Utf8ToWin1250(sql));
        // The empty host selects the embedded database.
        Announce("", database_.Path(), "planer", "");
    }
    testing::TempDatabase database_{"memtable"};
};

TEST_F(MemDataSetDatabase, LoadsTheServiceDatabaseWithTheReaderLogin) {
    // The load with True as second argument brings an ID_2 column that repeats ID; the loads
    // without it have none. Midnight prints as a date alone, "02.01.2026". Eof is FALSE right
    // after loading, so the table stands on a record.
    EXPECT_EQ(
        "TRUE FALSE\n"
        "TRUE 3: ID=3 ID_2=3 NAZWA=1 KWOTA=6 CHWILA=11 OPIS=16 F=6\n"
        "<1><1><Łódź><12,5><24.12.2025 13:45:10><wiersz 1><0,25>\n"
        "<2><2><><null><null><null><null>\n"
        "<3><3><null><-3><02.01.2026><><10000000000>\n"
        "3\n",
        RunOnTable("WriteLn(T.LoadFromSQL('select * from MT order by ID', True), ' ', T.Eof);" + std::string(kDump) +
                   " T.Last; WriteLn(T.FieldAsInteger['ID']);"));
    // Two columns of one name each keep their values.
    EXPECT_EQ("TRUE 1: NAZWA=1 NAZWA_2=1 NAZWA_3=3\n<Łódź><x><1>\n",
              RunOnTable("T.LoadFromSQL('select NAZWA, ''x'' as NAZWA, ID as NAZWA from MT where ID = 1');" +
                         std::string(kDump)));
}

TEST_F(MemDataSetDatabase, BlankQueriesNoRowsAndErrors) {
    // One row under a field that no query here returns, so a look at A tells whether a load
    // replaced the table.
    const std::string fill =
        "T.AddField('A', 1); T.Active := True; T.Append; T.FieldAsString['A'] := 'zostaje'; T.Post;";
    // A query of blanks counts as empty and raises, and the row is still there afterwards.
    EXPECT_EQ("Nieprawidłowa nazwa bazy danych lub puste zapytanie!\nTRUE 1 zostaje\n",
              RunOnTable(fill + " try T.LoadFromSQL('  '); except WriteLn(ExceptionMessage); end;"
                                " WriteLn(T.Active, ' ', T.RecordCount, ' ', T.FieldAsString['A']);"));
    // A query without rows is a success: the old field and its row are gone, and the new fields
    // are in place with no records.
    EXPECT_EQ("TRUE 0: ID=3 NAZWA=1\n",
              RunOnTable(fill + " T.LoadFromSQL('select ID, NAZWA from MT where 1 = 0');" + std::string(kDump)));
    // An SQL error reaches the script as the database's error, and the table stays as it was.
    const std::string out = RunOnTable(fill +
                                       " try T.LoadFromSQL('select BRAK from MT'); except"
                                       " WriteLn(ExceptionClassName); end; WriteLn(T.FieldAsString['A']);");
    EXPECT_EQ("EDatabaseError\nzostaje\n", out);
    // A database name that names nothing.
    EXPECT_EQ("EDatabaseError\n", RunOnTable("try T.LoadFromDataBase('" + database_.Path() +
                                             ".brak', 'select 1 from RDB$DATABASE');"
                                             " except WriteLn(ExceptionClassName); end;"));
}

TEST(MemDataSetDatabaseParams, ParametersLeaveTheDialectOfADialect3Database) {
    const std::string path = testing::UniquePath("memtable3");
    {
        db::Database database(path);
        database.Params().user_name = "SYSDBA";
        // Set before CreateDatabase, since the database takes its dialect when it is created.
        // Under dialect 3 a DATE has no time part and NUMERIC(18,4) is stored exactly, which the
        // types 9 and 8 below depend on.
        database.SetSqlDialect(3);
        db::CreateOptions options;
        // Synchronous writing only matters for surviving a crash, and this database is dropped at
        // the end of the test.
        options.forced_writes = false;
        database.CreateDatabase(options);
        testing::ExecSql(database, "create table D3 (D date, N numeric(18,4))");
        testing::ExecSql(database, "insert into D3 values ('2025-03-04', 1.5)");
    }
    // Parameters come as name=value pairs, one to a line. None of them names a dialect, so the
    // field types show that the database's own one was used.
    const std::string load = "WriteLn(T.LoadFromDataBase('" + path +
                             "', 'select D, N from D3', 'user_name=SYSDBA'#13#10"
                             "'lc_ctype=WIN1250'));";
    EXPECT_EQ("TRUE\nTRUE 1: D=9 N=8\n<04.03.2025><1,5>\n", RunOnTable(load + kDump));
    EXPECT_EQ("Unsupported database parameter \"nieznany\"\n", RunOnTable("try T.LoadFromDataBase('" + path +
                                                                          "', 'select D from D3', 'nieznany=1');"
                                                                          " except WriteLn(ExceptionMessage); end;"));
    // Dropping needs a live connection, so the test opens one of its own. The checks above do not
    // stop the test, so the file is removed after a mismatch too.
    db::Database database(path);
    database.Params().user_name = "SYSDBA";
    database.Connect();
    database.DropDatabase();
}

// Counts the connections to this database other than the one asking. The monitoring tables keep
// one snapshot for the length of a transaction, so each call needs a new one; a second count in
// the same transaction would repeat the first.
int Attachments(db::Database& sysdba) {
    db::Transaction t(sysdba);
    t.StartTransaction();
    db::Statement q(sysdba, t, "select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    q.ExecQuery();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    t.Commit();
    return n;
}

TEST(MemDataSetDatabaseServer, TheReaderLoginAndAWrongPasswordOnTheServer) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    testing::ServerDatabase database("memtable");
    const std::string password = "czytelnik-mt";
    // A login of its own: other suites set the service's reader login "planer" to its default
    // password at the same time.
    testing::EnsureServerLogin(database, "czytelnik_mt", password);
    auto sysdba = database.Connect();
    // Taken while the counting connection is already open and before any script runs, so that a
    // later difference can come only from connections opened since.
    const int before = Attachments(*sysdba);
    // The colon belongs to the host part here, because Announce passes the host on unchanged.
    Announce(database.Host().Address() + ":", database.Path(), "czytelnik_mt", password);
    EXPECT_EQ("TRUE 1: N=3\n<7>\n",
              RunOnTable("T.LoadFromSQL('select 7 as N from RDB$DATABASE');" + std::string(kDump)));
    // Two failures at different stages: the wrong password is refused while connecting, while the
    // unknown column fails only after the announced login has connected, when there is a
    // connection to give back.
    const std::string wrong =
        RunOnTable("try T.LoadFromDataBase('" + database.Name() +
                   "', 'select 1 from RDB$DATABASE',"
                   " 'user_name=czytelnik_mt'#13#10'password=zle-haslo'); except WriteLn(ExceptionClassName); end;"
                   " try T.LoadFromSQL('select BRAK from RDB$DATABASE'); except WriteLn(ExceptionClassName); end;");
    EXPECT_EQ("EDatabaseError\nEDatabaseError\n", wrong);
    // Neither the successful load nor the failed ones may leave a connection open on the server.
    EXPECT_EQ(before, Attachments(*sysdba));
}

}  // namespace orvix::scripting::memtable_db_test
