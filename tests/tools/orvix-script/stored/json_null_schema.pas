{ The JSON readers take a Null or unconvertible schema and default as the script gives them: a
  schema that cannot be converted counts as none, a default as the type's zero. A field name is
  still converted strictly. }
var
  V, Schema: Variant;
begin
  WriteLn(JSONGetValueInt('a', '{"a":3}', Null, 0));
  WriteLn(JSONGetValueInt('b', '{"a":3}', Null, Null));
  V := 'abc';
  WriteLn(JSONGetValueInt('b', '{"a":3}', '', V));
  WriteLn(FloatToStr(JSONGetValueDouble('c', '{"b":1.5}', Null, V)));
  WriteLn(JSONGetValueBool('b', '{"b":true}', Null, Null));
  V := Null;
  WriteLn('[', JSONGetValue('b', '{"a":3}', V, V), ']');
  WriteLn(JSONGetValueArrayCount('l', '{"l":[1,2]}', Null));
  WriteLn(JSONGetValueInt('a', '{"a":4}', VarArrayOf([1, 2]), 0));
  Schema := '{"properties":{"b":{"type":"integer","default":9}}}';
  WriteLn(JSONGetValue('b', '{}', Schema, Null));
  try
    WriteLn(JSONGetValueInt(Null, '{"a":3}'));
  except
    WriteLn(ExceptionMessage);
  end;
end.
