// The CRM's object types (one number per kind of record: record links, row rules, generators,
// printouts and AI tools refer to them), the SQL fragments built from them, the dictionary
// texts of stored codes and the rule that tells which database copy created a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// One object type. "$TAB$" in the SQL fields stands for the table's alias.
struct TDBInfo {
    int ID = -1;
    AnsiString NAME;
    AnsiString GEN;
    AnsiString NAME2;
    bool WYDRUK = false;
    AnsiString EVENT;
    AnsiString NAME3;
    AnsiString NAMESQL;
    int MOD_ID = 0;
    int LOK_ID = 0;
    AnsiString SQL_ID;
    AnsiString SQL_WHERE;
    AnsiString SQL_ORDER;
    AnsiString SYNONYMS;  // comma text
};

// The 122 object types in table order (built once, shared, read-only).
const std::vector<TDBInfo>& DBInfoTable();

// The type of a number; ID -1 when none (with NAME2 of the five program functions 101..105).
TDBInfo GetDBInfoByIndex(int id);
// The type of a table name (ASCII case ignored); ID -1 and MOD_ID -1 when none.
TDBInfo GetDBInfoByTableName(std::string_view table_name);

struct TObjectTypeLookup {
    bool found = false;
    int id = -1;
    AnsiString error;
};
TObjectTypeLookup FindObjectTypeBySymbol(std::string_view symbol);

struct TObjectTypesHelp {
    AnsiString help_text;
    AnsiString all_synonyms;  // every synonym, joined by ";"
};
TObjectTypesHelp ObjectTypesHelpText();

// Display-name expressions for contractors and goods: format 0..3 (others as 0), the alias
// in place of "K." / "T.", in parentheses.
AnsiString KontrahentNameSQL(int format, std::string_view alias);
AnsiString TowarNameSQL(int format, std::string_view alias);
AnsiString SubtypeName(int object_type, int subtype);

// SQL fragments over a list of values (the values are the caller's SQL literals).
AnsiString BuildFieldCondition(std::string_view field, const TStringList& values, std::string_view prefix,
                               std::string_view suffix);
AnsiString BuildOrCondition(std::string_view field, const TStringList& values);

// Dictionary texts: empty for an index outside the table.
AnsiString TaskStateText(int index);
AnsiString TaskPriorityText(int index);
AnsiString PaymentFormText(int index);
AnsiString OfferStateText(int index);
AnsiString ServiceOrderStateText(int index);
AnsiString ServicePriorityText(int index);
AnsiString DeliveryMethodText(int index);
AnsiString GenderText(int code);
AnsiString FormatPhoneLine(std::string_view area_code, std::string_view phone1, std::string_view phone2,
                           std::string_view fax, std::string_view mobile, std::string_view separator);

// Each database copy numbers its records from its own range: copy 0 up to 10500000, then
// 500000 ids per copy.
int CopyNumberFromId(int64_t id);

}  // namespace orvix
