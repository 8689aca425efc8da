{ The printout engine's own components a stored script finds on the print owner: its transactions,
  queries and procedures as the database classes, named and working on the engine's connection; a
  component no class stands for is a plain component; nil for a name it has not. }
var
  Owner: TComponent;
  T, T2: TIBTransaction;
  Q, Lock: TIBQuery;
  P: TIBStoredProc;
  C: TComponent;
begin
  Owner := GetPrintOwner;
  T := TIBTransaction(FindComponent(Owner, 'ibdbt'));
  WriteLn('IBDBT: ', T.ClassName, ' ', T.Name, ' ', GetProp(T, 'Name'), ' active ', T.Active);
  Q := TIBQuery(FindComponent(Owner, 'IBQuery'));
  WriteLn('IBQuery: ', Q.ClassName, ' ', Q.Name, ' on ', Q.Transaction.Name, ' ', Q.Transaction = T,
    ' again ', TIBQuery(FindComponent(Owner, 'IBQUERY')) = Q);
  Q.SQL.Text := 'SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ''BLOKADY''';
  Q.Open;
  WriteLn('count ', Q.Fields[0].AsInteger, ' GetTrans is IBDBT: ', TIBTransaction(GetTrans) = T);
  Q.Close;
  T.Commit;

  T2 := TIBTransaction(FindComponent(Owner, 'IBDBT2'));
  Lock := TIBQuery(FindComponent(Owner, 'Q_USUNBLOKADE'));
  WriteLn(Lock.Name, ': ', Trim(Lock.SQL.Text), ' on ', Lock.Transaction.Name, ' ', Lock.Transaction = T2);
  P := TIBStoredProc(FindComponent(Owner, 'SP_ZALOZBLOKADE'));
  WriteLn(P.ClassName, ' ', P.Name, ' ', P.StoredProcName, ' on ', P.Transaction.Name, ' ', P.Transaction = T2);
  P.ParamByName('ATYPOBIEKTU').AsInteger := 7;
  P.ParamByName('AIDOBIEKTU').AsInteger := 4242;
  P.ParamByName('AIDSESJI').AsInteger := 1;
  P.ExecProc;
  WriteLn('lock taken: ', P.ParamByName('OIDBLOKADY').AsInteger > 0);
  Lock.ParamByName('ID').AsInteger := P.ParamByName('OIDBLOKADY').AsInteger;
  Lock.ExecSQL;
  WriteLn('lock released: ', Lock.RowsAffected);
  T2.Commit;

  C := FindComponent(Owner, 'frxXLS');
  WriteLn('frxXLS: ', C <> nil, ' ', C.ClassName);
  C := FindComponent(Owner, 'NieMa');
  WriteLn('NieMa: ', C = nil);
end.
