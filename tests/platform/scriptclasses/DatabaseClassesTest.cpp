// The scripts' IBX classes on real embedded databases: queries with parameters, TIBSQL changes that
// are committed or rolled back, stored procedures, the IBX errors of misuse and the server's errors,
// what a run leaves open going when it ends, and the login a connection takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "tests/platform/scriptclasses/ScriptRun.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvix::scriptclasses {
namespace {

using script::Engine;

using run::RunScript;

// Each test gets its own database file and its own engine, so rows changed by one test are not
// seen by another. The scripts do not name the file: the host settings given in SetUp supply it.
class ScriptDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::make_unique<testing::TempDatabase>("ibx");
        auto conn = file_->Connect();
        // Plain ASCII, so it goes to the database unconverted, unlike the rows below with their
        // Polish letters.
        testing::ExecSql(*conn,
                         "create table KLIENCI (ID integer not null primary key, NAZWA varchar(40), KWOTA "
                         "numeric(15,2), CHWILA timestamp)");
        // The tests depend on these rows: 2 has no amount and no time, for the reading of NULLs,
        // and 3 has a negative amount and a date without a time, which reads back as 00:00.
        for (const char* sql : {"insert into KLIENCI values (1, 'Łódź Sp. z o.o.', 12.5, '2024-03-01 10:15:00')",
                                "insert into KLIENCI values (2, 'Żabka', null, null)",
                                "insert into KLIENCI values (3, 'Ósemka', -3.25, '2025-12-24')"})
            testing::ExecSql(*conn, Utf8ToWin1250(sql));
        // Two SUSPENDs give two rows, so a call that takes only the first one can be told from a
        // query that reads both.
        testing::ExecSql(*conn,
                         "create procedure P_SUMA (A integer, B integer) returns (WYNIK integer, OPIS varchar(20)) "
                         "as begin WYNIK = A + B; OPIS = 'suma'; suspend; WYNIK = A - B; OPIS = 'roznica'; "
                         "suspend; end");
        engine_.RegisterModules();
        // A TIBDatabase that a script creates without a name opens this file with this login.
        // Without the call the scripts built by WithQuery and EventsScript would have nothing to
        // connect to.
        SetDatabaseHost(engine_, {file_->Path(), "SYSDBA", "", "", 1});
    }
    // What another connection sees (committed rows only).
    std::string Committed(const std::string& sql) {
        // A new connection for each call sees what is committed at that moment and nothing of a
        // script's open transaction. Columns of a row come joined by |, as in "Węgiel|7.5".
        auto conn = file_->Connect();
        return Win1250ToUtf8(testing::RowText(*conn, sql));
    }
    // A script whose declarations connect a database, a transaction and a query to them.
    static std::string WithQuery(const std::string& body, const std::string& more_variables = "") {
        // The components are created and linked, but the connection is not opened and no
        // transaction is started; a body that uses TIBSQL has to do both. LoginPrompt is off so
        // that connecting asks for nothing. `more_variables` takes whole declarations with their
        // semicolon, such as "Tab: TIBTable;". The objects are not freed, which leaves them to the
        // end of the run.
        return "var DB: TIBDatabase; T: TIBTransaction; Q: TIBQuery; S: TIBSQL; P: TIBStoredProc; i: Integer; " +
               more_variables +
               "\n"
               "begin\n"
               "  DB := TIBDatabase.Create(nil); DB.LoginPrompt := False;\n"
               "  T := TIBTransaction.Create(nil); T.DefaultDatabase := DB;\n"
               "  Q := TIBQuery.Create(nil); Q.Database := DB; Q.Transaction := T;\n"
               "  S := TIBSQL.Create(nil); S.Database := DB; S.Transaction := T;\n"
               "  P := TIBStoredProc.Create(nil); P.Database := DB; P.Transaction := T;\n" +
               body + "\nend.";
    }

    // POSTUJ(N) posts the event N; the script waits in ProcessMessages, which delivers the alerts.
    void CreatePostProcedure() {
        // A PSQL body: its :N is no parameter of the statement.
        auto conn = file_->Connect();
        db::Transaction t(*conn);
        t.StartTransaction();
        db::Statement create(*conn, t);
        // Set before SetSQL, so that the text is taken with the check already off.
        create.SetParamCheck(false);
        create.SetSQL("create procedure POSTUJ (N varchar(30)) as begin post_event :N; end");
        create.ExecQuery();
        // Other connections, the script's among them, can call the procedure only once it is
        // committed.
        t.Commit();
        // The handler runs inside this call, on the script's own time: a script that does not call
        // it gets no alert, and an exception raised in the handler comes out of ProcessMessages
        // where the script can catch it.
        engine_.AddFunction("procedure ProcessMessages", [](script::Call& c) { DeliverDatabaseEvents(c.engine); });
    }

    // A script with two connections: events registered by Ev on DB, posted through S on DB2. The
    // handler prints and counts each alert in Odebrane, then runs `handler`; `routines` come before
    // the main block; after `body` the script prints the count and whether Ev is still registered.
    static std::string EventsScript(const std::string& handler, const std::string& routines, const std::string& body) {
        // Odebrane is raised before the inserted handler code runs, so that code sees 1 at the
        // first alert. The routines stand between the handler and the main block, where they can
        // use the globals and be called from the body. Both databases take the host's file, which
        // gives one connection to listen and another to post. At the end Ev is freed before DB,
        // the connection it is registered on.
        return "var DB, DB2: TIBDatabase; T2: TIBTransaction; Ev: TIBEvents; S: TIBSQL; Odebrane, i: Integer;\n"
               "procedure NaZdarzenie(Sender: TObject; EventName: String; EventCount: Integer; var CancelAlerts: "
               "Boolean);\n"
               "begin\n"
               "  WriteLn(EventName, ' ', EventCount);\n"
               "  Odebrane := Odebrane + 1;\n" +
               handler + "\nend;\n" + routines +
               "\nbegin\n"
               "  DB := TIBDatabase.Create(nil); DB.LoginPrompt := False; DB.Open;\n"
               "  DB2 := TIBDatabase.Create(nil); DB2.LoginPrompt := False; DB2.Open;\n"
               "  T2 := TIBTransaction.Create(nil); T2.DefaultDatabase := DB2;\n"
               "  S := TIBSQL.Create(nil); S.Database := DB2; S.Transaction := T2;\n"
               "  Ev := TIBEvents.Create(nil);\n" +
               body +
               "\n  WriteLn(Odebrane, ' ', Ev.Registered);\n"
               "  Ev.Free; S.Free; T2.Free; DB2.Free; DB.Free;\n"
               "end.";
    }

    // Members are destroyed in reverse order, so the engine goes first and its connections are
    // closed before the database file's owner goes. Swapping the two would remove the file while
    // scripts' connections could still be open.
    std::unique_ptr<testing::TempDatabase> file_;
    Engine engine_;
};

TEST_F(ScriptDatabase, QueryReadsRowsWithParametersAndMovesAsIbxDoes) {
    // Open connects the database and starts the transaction by itself. RecordCount counts the rows
    // fetched so far: 1 after Open though two rows match, and 2 after Last. The Next that sets Eof
    // leaves the dataset on row 3, so Prior goes to row 2. The second Open, after Close, runs with
    // the new parameter value and finds nothing.
    const std::string script = WithQuery(R"(
  Q.SQL.Text := 'select ID, NAZWA, KWOTA, CHWILA from KLIENCI where ID >= :OD order by ID';
  Q.ParamByName('OD').AsInteger := 2;
  WriteLn(Q.Params.Count, ' ', Q.Params[0].Name, ' ', Q.Active);
  Q.Open;
  WriteLn(DB.Connected, ' ', T.InTransaction, ' ', Q.FieldCount, ' ', Q.Fields[1].FieldName, ' ', Q.RecordCount, ' ', Q.Bof);
  while not Q.Eof do begin
    WriteLn(Q.FieldByName('ID').AsInteger, '|', Q.FieldByName('NAZWA').AsString, '|',
      Q.FieldByName('KWOTA').AsFloat:0:2, '|', Q.FieldByName('KWOTA').IsNull, '|',
      FormatDateTime('yyyy-mm-dd hh:nn', Q.FieldByName('CHWILA').AsDateTime), '|', Q['NAZWA']);
    Q.Next;
  end;
  Q.Prior; WriteLn('prior ', Q.FieldByName('ID').AsString, ' ', Q.Eof);
  Q.First; WriteLn('first ', Q.Fields[0].AsInteger, ' ', Q.Bof);
  Q.Last; WriteLn('last ', Q.Fields[0].AsInteger, ' ', Q.Eof, ' ', Q.RecordCount);
  WriteLn(Q.FindField('BRAK') = nil, ' ', Q.IsEmpty, ' ', Q.FieldByName('KWOTA').AsCurrency = -3.25);
  Q.Close;
  Q.ParamByName('OD').Value := 99;
  Q.Open;
  WriteLn('empty ', Q.IsEmpty, ' ', Q.Eof, ' ', Q.Bof, ' ', Q.RecordCount);
  Q.Close; T.Commit;
  WriteLn(T.InTransaction);)");
    // Row 2 has NULLs, which read as 0.00 and as the zero date 1899-12-30 while IsNull says TRUE.
    // An empty result is at Bof and at Eof together.
    EXPECT_EQ(
        "1 OD FALSE\n"
        "TRUE TRUE 4 NAZWA 1 TRUE\n"
        "2|Żabka|0.00|TRUE|1899-12-30 00:00|Żabka\n"
        "3|Ósemka|-3.25|FALSE|2025-12-24 00:00|Ósemka\n"
        "prior 2 FALSE\n"
        "first 2 TRUE\n"
        "last 3 TRUE 2\n"
        "TRUE FALSE TRUE\n"
        "empty TRUE TRUE TRUE 0\n"
        "FALSE\n",
        RunScript(engine_, script));
}

TEST_F(ScriptDatabase, IbsqlChangesInACommittedAndARolledBackTransaction) {
    // TIBSQL, unlike the query, opens no connection and starts no transaction, so both are done
    // first. A select run through ExecQuery leaves a cursor open, and S.Open tells its state; the
    // rollback closes the cursor along with the transaction. The same S is given new SQL each
    // time, with the parameters set again after it.
    const std::string script = WithQuery(R"(
  DB.Connected := True;
  T.StartTransaction;
  S.SQL.Text := 'insert into KLIENCI (ID, NAZWA, KWOTA) values (:ID, :NAZWA, :KWOTA)';
  S.ParamByName('ID').AsInteger := 10;
  S.ParamByName('NAZWA').AsString := 'Węgiel';
  S.ParamByName('KWOTA').AsFloat := 7.5;
  S.ExecQuery;
  WriteLn('inserted ', S.RowsAffected);
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'update KLIENCI set NAZWA = :NAZWA where ID = :ID';
  S.Params.ByName('NAZWA').AsString := 'zmienione';
  S.ParamByName('ID').AsInteger := 1;
  S.ExecQuery;
  WriteLn('updated ', S.RowsAffected);
  S.SQL.Text := 'select NAZWA from KLIENCI where ID = 1';
  S.ExecQuery;
  WriteLn('seen inside ', S.FieldByName('NAZWA').AsString, ' ', S.Open);
  T.Rollback;
  WriteLn('after rollback ', S.Open);)");
    EXPECT_EQ("inserted 1\nupdated 1\nseen inside zmienione TRUE\nafter rollback FALSE\n", RunScript(engine_, script));
    // The first transaction's row is there for another connection, and below, the name changed in
    // the second one is back to what SetUp stored, though the script itself had read 'zmienione'.
    EXPECT_EQ("Węgiel|7.5", Committed("select NAZWA, KWOTA from KLIENCI where ID = 10"));
    EXPECT_EQ("Łódź Sp. z o.o.", Committed("select NAZWA from KLIENCI where ID = 1"));
}

TEST_F(ScriptDatabase, QueryExecSqlStartsItsTransactionAndIbsqlWalksACursor) {
    // ExecSQL starts the transaction on its own. CommitRetaining makes the delete permanent and
    // keeps the transaction active, so S can run its select without a new StartTransaction; after
    // a plain Commit it would fail with "Transaction is not active". The loop needs no First,
    // since ExecQuery already stands on the first row.
    const std::string script = WithQuery(R"(
  Q.SQL.Text := 'delete from KLIENCI where ID = :ID';
  Q.ParamByName('ID').AsInteger := 2;
  Q.ExecSQL;
  WriteLn(Q.RowsAffected, ' ', T.InTransaction);
  T.CommitRetaining;
  S.SQL.Text := 'select ID from KLIENCI order by ID';
  S.ExecQuery;
  while not S.Eof do begin Write(S.Fields[0].AsInteger, ' '); S.Next; end;
  WriteLn(S.RecordCount, ' ', S.FieldCount);
  S.Close;
  T.Commit;)");
    // The second line is the remaining IDs 1 and 3, then two rows read and one field.
    EXPECT_EQ("1 TRUE\n1 3 2 1\n", RunScript(engine_, script));
    EXPECT_EQ("2", Committed("select count(*) from KLIENCI"));
}

TEST_F(ScriptDatabase, StoredProcedureRunsAndOpens) {
    // The parameters come from the procedure's own declaration, two in and two out, so none is
    // created by the script. ExecProc takes the first row, 5 + 3 = 8 with 'suma'; Open reads the
    // procedure as a query with the same input and gives 8 and 5 - 3 = 2. A type assigned by hand
    // to a query's parameter is kept.
    const std::string script = WithQuery(R"(
  P.StoredProcName := 'P_SUMA';
  P.ParamByName('A').AsInteger := 5;
  P.ParamByName('B').AsInteger := 3;
  P.ExecProc;
  WriteLn(P.ParamByName('WYNIK').AsInteger, ' ', P.ParamByName('OPIS').AsString, ' ', P.Params.Count);
  P.Open;
  while not P.Eof do begin Write(P.FieldByName('WYNIK').AsInteger, ' '); P.Next; end;
  WriteLn;
  WriteLn(P.ParamByName('A').ParamType = ptInput, ' ', P.ParamByName('WYNIK').ParamType = ptOutput, ' ',
    Ord(P.ParamByName('OPIS').ParamType));
  Q.SQL.Text := 'select 1 from RDB$DATABASE where 1 = :X';
  WriteLn(Q.ParamByName('X').ParamType = ptInput);
  Q.ParamByName('X').ParamType := ptInputOutput;
  WriteLn(Q.Params[0].ParamType = ptInputOutput);)");
    // The blank after "8 2" comes from the loop, which writes one after each number.
    EXPECT_EQ("8 suma 4\n8 2 \nTRUE TRUE 2\nTRUE\nTRUE\n", RunScript(engine_, script));
}

// IBX's errors where a script misuses the classes, the DB unit's for datasets and fields, and the
// server's own message for what Firebird refuses.
TEST_F(ScriptDatabase, MisuseGivesTheLibrariesErrors) {
    struct Case {
        const char* name;
        // Runs inside a try block within WithQuery's script, so it starts with the components
        // linked but closed, and what it needs open it opens itself.
        const char* body;
        const char* error;
    };
    // The class before the colon is part of each expectation, since scripts choose their except
    // clauses by it. In "query without a transaction" the database's default transaction is
    // cleared as well as the query's own, so that none is left to take. The update in "open of no
    // select" names an ID that no row has, so it would change nothing even if it ran.
    const Case kCases[] = {
        {"query without a database",
         "Q.Database := nil; Q.Transaction := nil; Q.SQL.Text := 'select 1 from RDB$DATABASE'; Q.Open;",
         "EIBClientError: Database not assigned"},
        {"query without a transaction",
         "Q.Transaction := nil; DB.DefaultTransaction := nil; Q.SQL.Text := 'select 1 from RDB$DATABASE'; Q.Open;",
         "EIBClientError: Transaction not assigned"},
        {"TIBSQL on a closed database", "S.SQL.Text := 'select 1 from RDB$DATABASE'; S.ExecQuery;",
         "EIBClientError: Cannot perform operation -- DB is not open"},
        {"TIBSQL without an active transaction", "DB.Open; S.SQL.Text := 'select 1 from RDB$DATABASE'; S.ExecQuery;",
         "EIBClientError: Transaction is not active"},
        {"commit of no transaction", "DB.Open; T.Commit;", "EIBClientError: Transaction is not active"},
        {"start twice", "DB.Open; T.StartTransaction; T.StartTransaction;", "EIBClientError: Transaction is active"},
        {"start without a database", "T.DefaultDatabase := nil; T.StartTransaction;",
         "EIBClientError: No databases are listed in transaction component"},
        {"name of an open database", "DB.Open; DB.DatabaseName := 'x.fdb';",
         "EIBClientError: Cannot perform operation -- DB is currently open"},
        {"missing field", "Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.FieldByName('NAZWA');",
         "EDatabaseError: Field 'NAZWA' not found"},
        {"missing parameter", "Q.SQL.Text := 'select ID from KLIENCI where ID = :ID'; Q.ParamByName('KOD');",
         "EDatabaseError: Parameter 'KOD' not found"},
        {"TIBSQL's missing field",
         "DB.Open; T.StartTransaction; S.SQL.Text := 'select ID from KLIENCI'; S.ExecQuery; S.FieldByName('X');",
         "EIBClientError: Field \"X\" not found"},
        {"next of a closed dataset", "Q.Next;", "EDatabaseError: Cannot perform this operation on a closed dataset"},
        {"next of a closed TIBSQL", "S.Next;", "EIBClientError: IBSQL Closed"},
        {"open of no select", "Q.SQL.Text := 'update KLIENCI set KWOTA = 0 where ID = 0'; Q.Open;",
         "EIBClientError: Cannot \"open\" a non-select statement. Use ExecQuery"},
        {"empty statement", "Q.ExecSQL;", "EIBClientError: Empty SQL Statement"},
        // A query without an update object is read-only; a field is written only in Edit or Insert.
        {"field written", "Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.Fields[0].AsInteger := 5;",
         "EIBClientError: Not in edit mode"},
        {"edit of a read-only query", "Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.Edit;",
         "EDatabaseError: Cannot modify a read-only dataset"},
        {"insert without an insert statement",
         "Q.UpdateObject := TIBUpdateSQL.Create(nil); Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.Insert;",
         "EIBClientError: Cannot insert into dataset. (No insert query)"},
        {"a named dataset's error", "Q.Name := 'qKlienci'; Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.Edit;",
         "EDatabaseError: qKlienci: Cannot modify a read-only dataset"},
        {"back in a unidirectional dataset",
         "Q.UniDirectional := True; Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.Next; Q.Prior;",
         "EIBClientError: Data set is uni-directional"},
        {"unidirectional while open", "Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.UniDirectional := True;",
         "EDatabaseError: Cannot perform this operation on an open dataset"},
        {"a filter that does not parse",
         "Q.SQL.Text := 'select ID from KLIENCI'; Q.Filter := 'ID = '; Q.Filtered := True; Q.Open;",
         "EDatabaseError: Expression expected but nothing found"},
        {"a bookmark of a deleted row", "Q.SQL.Text := 'select ID from KLIENCI'; Q.Open; Q.GotoBookmark(12345);",
         "EDatabaseError: Record not found"},
        {"a dialect above the database's", "DB.Open; DB.SQLDialect := 3;", "EIBClientError: SQL Dialect Invalid"},
        {"procedure without a name", "P.ExecProc;", "EIBClientError: No Stored Procedure Name assigned"},
        {"text that is no number",
         "Q.SQL.Text := 'select NAZWA from KLIENCI where ID = 2'; Q.Open; Q.Fields[0].AsInteger;",
         "EConvertError: 'Żabka' is not a valid integer value"},
        {"unknown connection parameter", "DB.Params.Add('kolor=zielony'); DB.Open;",
         "EIBInterBaseError: Unsupported database parameter \"kolor\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, because a case leaves its connection and transaction open
        // when it fails, and the next one must start closed. The database file is shared, and none
        // of the cases commits a change.
        Engine e;
        e.RegisterModules();
        SetDatabaseHost(e, {file_->Path(), "SYSDBA", "", "", 1});
        // If the body raises nothing, the script writes 'no error', so a misuse that is let
        // through fails the comparison with a readable text.
        const std::string script =
            WithQuery(std::string("  try\n    ") + c.body +
                      "\n    WriteLn('no error');\n  except\n    on E: Exception do WriteLn(E.ClassName, ': ', "
                      "E.Message);\n  end;");
        EXPECT_EQ(std::string(c.error) + "\n", RunScript(e, script));
    }
    // The server's refusal reaches the script as EIBInterBaseError with Firebird's text, and an
    // except clause for EDatabaseError catches it (EIBError descends from it).
    const std::string out = RunScript(engine_, WithQuery(R"(
  try
    Q.SQL.Text := 'select * from NIE_MA_TABELI'; Q.Open;
  except
    on E: EDatabaseError do WriteLn(E.ClassName, ': ', E.Message);
  end;)"));
    // A search backwards limited to position 0 finds the text only at the very beginning. The rest
    // of the message is Firebird's own wording, so only the table's name is looked for in it.
    EXPECT_EQ(0u, out.rfind("EIBInterBaseError: ", 0)) << out;
    EXPECT_NE(std::string::npos, out.find("NIE_MA_TABELI")) << out;
}

// A table's statements: made from its columns, values bound (an apostrophe or a quote is data),
// rows found by their key after the server gave them values of its own (the trigger's ID), and a
// name that is no identifier in dialect 1 refused before any SQL is made of it.
TEST_F(ScriptDatabase, TableEditsItsRowsThroughStatementsOfItsColumns) {
    // The computed column and the trigger give the row values that the script did not send, so the
    // table has to read them back from the server after Post.
    auto conn = file_->Connect();
    testing::ExecSql(*conn, "create generator KLIENCI_GEN");
    testing::ExecSql(*conn, "alter table KLIENCI add RAZY_DWA computed by (KWOTA * 2)");
    // The trigger fills the ID only where it is null, so the script has to leave that field alone.
    // The generator starts at 0 and steps by 100, which makes the new row's ID 100, clear of the
    // existing three.
    testing::ExecSql(*conn,
                     "create trigger KLIENCI_BI for KLIENCI active before insert as begin "
                     "if (new.ID is null) then new.ID = gen_id(KLIENCI_GEN, 100); end");
    // The connection that changed the table is closed before the script opens its own.
    conn.reset();
    // After Post the row is found again under its new key, with RAZY_DWA = 21.25 * 2 = 42.50, as
    // record 4 after the three old ones. Then row 1 loses its amount and row 2 is deleted, which
    // leaves the table on row 3. Commit closes the table, so ReadOnly can be changed and Open
    // called again without a Close.
    const std::string script = WithQuery(R"(
  Tab := TIBTable.Create(nil);
  Tab.Database := DB; Tab.Transaction := T; Tab.TableName := 'Klienci';
  Tab.Open;
  WriteLn(Tab.RecordCount, ' ', Tab.FieldCount, ' ', Tab.CanModify);
  { The trigger gives ID: the DB unit's check of a required field is turned off for it, as with IBX. }
  Tab.FieldByName('ID').Required := False;
  Tab.Append;
  Tab.FieldByName('NAZWA').AsString := 'O''Neil "Dom" ''; drop table KLIENCI --';
  Tab.FieldByName('KWOTA').AsFloat := 21.25;
  Tab.Post;
  WriteLn('nowy ', Tab.FieldByName('ID').AsInteger, ' ', Tab.FieldByName('RAZY_DWA').AsFloat:0:2, ' ', Tab.RecNo);
  Tab.First;
  Tab.Edit; Tab.FieldByName('KWOTA').Clear; Tab.Post;
  Tab.Next; Tab.Delete;
  WriteLn('po zmianach ', Tab.RecordCount, ' ', Tab.FieldByName('ID').AsInteger);
  T.Commit;
  Tab.ReadOnly := True; Tab.Open;
  try Tab.Edit; except on E: EDatabaseError do WriteLn(E.Message); end;
  Tab.Close; Tab.ReadOnly := False;
  Tab.TableName := 'KLIENCI; delete from KLIENCI';
  try Tab.Open; except on E: EIBClientError do WriteLn(E.Message); end;
  Tab.TableName := 'NIE_MA';
  try Tab.Open; except on E: EIBInterBaseError do WriteLn(Pos('NIE_MA', E.Message) > 0); end;)",
                                         "Tab: TIBTable;");
    // The rejected name appears in capitals because unquoted names are folded to upper case in
    // dialect 1, which is also why 'Klienci' finds KLIENCI.
    EXPECT_EQ(
        "1 5 TRUE\n"
        "nowy 100 42.50 4\n"
        "po zmianach 3 3\n"
        "Cannot modify a read-only dataset\n"
        "Nazwy \"KLIENCI; DELETE FROM KLIENCI\" nie można użyć w dialekcie 1 SQL: to nie jest identyfikator "
        "(litera, potem litery, cyfry, _ lub $, najwyżej 31 znaków).\n"
        "TRUE\n",
        RunScript(engine_, script));
    // One row added and one deleted leave three again. The count also shows that the delete
    // written into the table name did not run.
    EXPECT_EQ("3", Committed("select count(*) from KLIENCI"));
    EXPECT_EQ("1", Committed("select count(*) from KLIENCI where ID = 1 and KWOTA is null"));
    EXPECT_EQ("0", Committed("select count(*) from KLIENCI where ID = 2"));
    EXPECT_EQ("O'Neil \"Dom\" '; drop table KLIENCI --|21.25",
              Committed("select NAZWA, KWOTA from KLIENCI where ID = 100"));
}

// In dialect 3 a table's names are quoted: mixed case and blanks name the table and its columns.
TEST(ScriptDatabaseDialect3, TableQuotesItsNames) {
    // Declared before the engine, so it is destroyed after it, when no connection to the file in
    // the directory remains.
    test::TempDir dir("ibx-d3");
    const std::string path = (dir.path / "d3.fdb").string();
    {
        // The block ends this connection before the script opens the same file.
        db::DatabaseParams params;
        params.user_name = "SYSDBA";
        db::Database d(path, params);
        // The dialect is set before the file is created, because a database keeps the dialect it
        // was made with. The script does not set one and still writes 3.
        d.SetSqlDialect(3);
        db::CreateOptions options;
        // Without forced writes Firebird leaves it to the system when data reaches the disk, which
        // is faster and enough for a file that is thrown away.
        options.forced_writes = false;
        d.CreateDatabase(options);
        testing::ExecSql(d,
                         "create table \"Klienci Sp\" (\"Id\" integer not null primary key, \"Nazwa firmy\" "
                         "varchar(40))");
        // The name is Q"T: inside a quoted SQL name a quote is written twice, and the C++ text
        // escapes each of them.
        testing::ExecSql(d, "create table \"Q\"\"T\" (\"Ab\" integer)");
    }
    Engine e;
    e.RegisterModules();
    // No host database is set for this engine, so the script names the file and the user itself.
    // The path goes into a script string between apostrophes and must not contain one. The row is
    // inserted, then edited to add '!', and read again only after Commit and a new Open, so what
    // is written comes from the database and not from the edited buffer.
    const std::string out = RunScript(e, R"(
var DB: TIBDatabase; T: TIBTransaction; Tab: TIBTable;
begin
  DB := TIBDatabase.Create(nil); DB.DatabaseName := ')" +
                                             path + R"(';
  DB.Params.Add('user_name=SYSDBA'); DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil); T.DefaultDatabase := DB;
  Tab := TIBTable.Create(nil); Tab.Database := DB; Tab.Transaction := T;
  Tab.TableName := '"Klienci Sp"';
  Tab.Open;
  Tab.Insert; Tab.FieldByName('Id').AsInteger := 7; Tab.FieldByName('Nazwa firmy').AsString := 'Ala "Ma" Kota'; Tab.Post;
  Tab.Edit; Tab.FieldValues['Nazwa firmy'] := Tab.FieldValues['Nazwa firmy'] + '!'; Tab.Post;
  T.Commit;
  Tab.Open;
  WriteLn(DB.SQLDialect, ' ', Tab.RecordCount, ' ', Tab.Fields[1].FieldName, ' ', Tab.Fields[1].AsString);
  // A quote inside a quoted name is doubled, as SQL writes it.
  Tab.Close; Tab.TableName := '"Q""T"';
  WriteLn(Tab.Exists);
  Tab.Open; Tab.Append; Tab.Fields[0].AsInteger := 5; Tab.Post; T.Commit;
  Tab.Open; WriteLn(Tab.RecordCount, ' ', Tab.Fields[0].FieldName, ' ', Tab.Fields[0].AsInteger);
  Tab.Free; T.Free; DB.Free;
end.)");
    EXPECT_EQ("3 1 Nazwa firmy Ala \"Ma\" Kota!\nTRUE\n1 Ab 5\n", out);
}

// TIBEvents: events posted by another connection reach the script's handler where it waits (here a
// host function standing for the library's ProcessMessages), counted since the last alert; a
// rolled-back post reaches nobody; CancelAlerts ends the registration.
TEST_F(ScriptDatabase, EventsReachTheHandlerWhileTheScriptWaits) {
    CreatePostProcedure();
    // An event reaches listeners only when the posting transaction commits, so the rolled-back
    // JEDEN leaves the count of the next one at 1, not 2. Alerts arrive some time after the
    // commit, and Czekaj therefore waits in steps of 10 ms, 1000 at most, or about ten seconds,
    // until Odebrane reaches the total asked for. A lost event ends the wait with a wrong count
    // instead of hanging the test.
    const std::string script = EventsScript("  CancelAlerts := EventName = 'STOP';", R"(
procedure Postuj(const N: String; Zatwierdz: Boolean);
begin
  T2.StartTransaction;
  S.SQL.Text := 'execute procedure POSTUJ(:N)'; S.ParamByName('N').AsString := N; S.ExecQuery;
  if Zatwierdz then T2.Commit else T2.Rollback;
end;
procedure Czekaj(Ile: Integer);
begin
  i := 0;
  while (Odebrane < Ile) and (i < 1000) do begin ProcessMessages; Sleep(10); i := i + 1; end;
end;)",
                                            R"(
  try Ev.RegisterEvents; except on E: EIBClientError do WriteLn(E.Message); end;
  Ev.Database := DB;
  Ev.Events.Add('JEDEN'); Ev.Events.Add('STOP');
  Ev.OnEventAlert := NaZdarzenie;
  Ev.Registered := True;
  Postuj('JEDEN', False);
  Postuj('JEDEN', True);
  Czekaj(1);
  Postuj('STOP', True);
  Czekaj(2);)");
    // The first line is the registration tried before a database was assigned. FALSE at the end is
    // the effect of CancelAlerts, set by the handler on STOP, as the script does not unregister by
    // itself.
    EXPECT_EQ("Database name is missing\nJEDEN 1\nSTOP 1\n2 FALSE\n", RunScript(engine_, script));
}

// A handler that raises on one alert: its exception reaches the script's wait, and the alerts that
// came with it (two events posted by one commit) reach the handler at the next wait.
TEST_F(ScriptDatabase, AlertsAfterAHandlerThatRaisesComeAtTheNextWait) {
    CreatePostProcedure();
    // Both posts belong to one transaction, so their alerts come together. The first handler call
    // raises, ProcessMessages passes the exception on, and the loop catches it and goes on
    // waiting. If the alert still pending were dropped with the exception, Odebrane would stay at
    // 1 and the loop would run to its limit.
    const std::string script =
        EventsScript("  if Odebrane = 1 then raise Exception.Create('handler failed on ' + EventName);", "", R"(
  Ev.Database := DB;
  Ev.Events.Add('ALFA'); Ev.Events.Add('BETA');
  Ev.OnEventAlert := NaZdarzenie;
  Ev.RegisterEvents;
  T2.StartTransaction;
  S.SQL.Text := 'execute procedure POSTUJ(:N)';
  S.ParamByName('N').AsString := 'ALFA'; S.ExecQuery;
  S.ParamByName('N').AsString := 'BETA'; S.ExecQuery;
  T2.Commit;
  i := 0;
  while (Odebrane < 2) and (i < 1000) do
  begin
    try ProcessMessages; except on E: Exception do WriteLn(E.Message); end;
    Sleep(10); i := i + 1;
  end;)");
    // ALFA is not delivered a second time, and the failed handler does not end the registration,
    // which stays TRUE.
    EXPECT_EQ("ALFA 1\nhandler failed on ALFA\nBETA 1\n2 TRUE\n", RunScript(engine_, script));
}

// Whatever way a run ends, what it left open is rolled back and its connections go.
TEST_F(ScriptDatabase, ARunsLeftoversAreRolledBackWhenItEnds) {
    struct Case {
        const char* name;
        const char* tail;  // after the script's uncommitted insert
        bool stop;
    };
    // In the "stop" case the script loops for ever and only the hook can end it. In "transaction
    // freed" the transaction object goes while the insert is still uncommitted, before the run is
    // over.
    const Case kCases[] = {
        {"normal end", "", false},
        {"error", "raise Exception.Create('koniec');", false},
        {"stop", "while True do i := i + 1;", true},
        {"transaction freed", "T.Free;", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            Engine e;
            e.RegisterModules();
            SetDatabaseHost(e, {file_->Path(), "SYSDBA", "", "", 1});
            // The hook asks the engine to stop the first time it is called. It is set just for
            // this case, as it would cut the other scripts short if they ran long enough.
            if (c.stop) e.SetProgressHook([](Engine& running) { running.Stop(); }, 1000);
            // The returned text is not compared, since the error case may add its message to it;
            // what counts here is the state of the database.
            RunScript(e, WithQuery(std::string("Q.SQL.Text := 'insert into KLIENCI (ID, NAZWA) values (50, ''x'')';"
                                               "Q.ExecSQL; ") +
                                   c.tail));
            // A stopped run is told apart from one that failed: the "error" case has to leave this
            // false.
            EXPECT_EQ(c.stop, e.error().stopped);
            // Still inside the engine's life the row is the script's alone.
            EXPECT_EQ("0", Committed("select count(*) from KLIENCI where ID = 50"));
        }
        // Opened after the engine is gone, so the row and the attachments are judged once
        // everything of the script has been released.
        auto conn = file_->Connect();
        EXPECT_EQ("0", Win1250ToUtf8(testing::RowText(*conn, "select count(*) from KLIENCI where ID = 50")));
        // Only this check's own attachment is left.
        EXPECT_EQ(1, testing::Scalar(*conn, "select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"));
    }
}

// The service's database takes the service's login unless the script's Params name a user; a
// login the script writes is the one used.
TEST(ScriptDatabaseLogin, HostDatabaseTakesTheHostsLoginUnlessTheScriptGivesOne) {
    // Passwords are the point here, so a real server is needed; the databases of the other tests
    // open with an empty one.
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    testing::ServerDatabase database("ibxlogin");
    Engine e;
    e.RegisterModules();
    SetDatabaseHost(e, {database.Name(), "SYSDBA", database.Host().sysdba_password, "", 1});
    // %PARAMS% stands before the connection is opened, inside the try block, so what is put there
    // can change the name or the login in time. A refusal is caught and written as one word, which
    // keeps the server's wording out of the comparison.
    const std::string connect = R"(
var DB: TIBDatabase;
begin
  DB := TIBDatabase.Create(nil);
  try
    %PARAMS%
    DB.Connected := True;
    WriteLn('connected ', DB.Connected);
  except
    on E: EIBInterBaseError do WriteLn('refused');
  end;
  DB.Free;
end.)";
    // Works on a copy, so the template stays whole for the next call. The 8 is the length of
    // %PARAMS%; the placeholder has to be present, because replace throws when the search finds
    // nothing.
    auto with = [&](const std::string& params) {
        std::string text = connect;
        text.replace(text.find("%PARAMS%"), 8, params);
        return RunScript(e, text);
    };
    // The host's login is used when the script gives nothing, and also when it names the host's
    // database itself. In the last case the host still holds a working password, so the refusal
    // shows that the script's own login was tried and the host's was not put in its place.
    EXPECT_EQ("connected TRUE\n", with(""));
    EXPECT_EQ("connected TRUE\n", with("DB.DatabaseName := '" + database.Name() + "';"));
    EXPECT_EQ("refused\n", with("DB.Params.Add('user_name=SYSDBA'); DB.Params.Add('password=zle-haslo');"));
}

}  // namespace
}  // namespace orvix::scriptclasses
