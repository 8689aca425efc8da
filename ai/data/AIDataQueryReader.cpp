// The reader of the query JSON and the name helpers it shares with the compiler.
#include <algorithm>
#include <array>

#include "ai/data/AIDataQuery.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// A member of an object; nullptr when the element is no object, lacks it or holds null.
const TlkJSONbase* Member(const TlkJSONbase* object, std::u16string_view name) {
    if (object == nullptr || object->SelfType() != jsObject) return nullptr;
    const TlkJSONbase* value = static_cast<const TlkJSONobject*>(object)->FieldByName(name);
    if (value == nullptr || value->SelfType() == jsNull) return nullptr;
    return value;
}

AnsiString Text(const TlkJSONbase* value) {
    if (value == nullptr) return {};
    if (value->SelfType() == jsString) return WideToWin1250(static_cast<const TlkJSONstring*>(value)->Value());
    if (value->SelfType() == jsBoolean) return static_cast<const TlkJSONboolean*>(value)->Value() ? "true" : "false";
    if (value->SelfType() == jsList || value->SelfType() == jsObject) return {};
    return VarToStr(value->Value());
}

// The elements of an array member; none when the member is absent or no array.
std::vector<const TlkJSONbase*> Elements(const TlkJSONbase* object, std::u16string_view name) {
    std::vector<const TlkJSONbase*> items;
    const TlkJSONbase* list = Member(object, name);
    if (list == nullptr || list->SelfType() != jsList) return items;
    for (int i = 0; i < list->Count(); ++i) items.push_back(list->Child(i));
    return items;
}

bool ReadCondition(const TlkJSONbase* element, std::unique_ptr<TAIDataFilterNode>& node, AnsiString& error) {
    const TlkJSONbase* op_value = Member(element, u"op");
    if (op_value == nullptr) {
        error = "Element filtra nie ma wymaganego pola \"op\".";
        return false;
    }
    AnsiString op_text = LowerCase(Trim(Text(op_value)));
    int op = 0;
    if (!AIDataFindOp(op_text, op)) {
        error = "Nieznany operator filtra \"" + op_text + "\".";
        return false;
    }
    const TlkJSONbase* column_value = Member(element, u"column");
    if (column_value == nullptr) {
        error = "Element filtra (op \"" + op_text + "\") nie ma wymaganego pola \"column\".";
        return false;
    }
    AnsiString column = Text(column_value);
    auto values = Elements(element, u"values");
    if (op != aoExists && op != aoNotExists) {
        if (values.empty()) {
            error = "Filtr \"" + column + "\" (" + op_text + ") wymaga niepustej listy \"values\".";
            return false;
        }
        if (op != aoIn && values.size() != 1) {
            error = "Filtr \"" + column + "\" (" + op_text +
                    AnsiString(") wymaga DOKŁADNIE jednej wartości w \"values\" (dostał "_w) +
                    IntToStr(static_cast<int64_t>(values.size())) +
                    AnsiString(") - tylko operator \"in\" przyjmuje więcej niż jedną."_w);
            return false;
        }
        node = TAIDataFilterNode::Create(column, op);
        for (const TlkJSONbase* value : values) node->AddValue(Text(value));
        return true;
    }
    const TlkJSONbase* view_value = Member(element, u"view");
    if (view_value == nullptr) {
        error = "Warunek \"" + op_text + AnsiString("\" wymaga pola \"view\" (kod widoku powiązanego)."_w);
        return false;
    }
    AnsiString view = Text(view_value);
    const TlkJSONbase* on_value = Member(element, u"on");
    if (on_value == nullptr) {
        error =
            "Warunek \"" + op_text + AnsiString("\" wymaga pola \"on\" (kolumna łącząca w widoku \""_w) + view + "\").";
        return false;
    }
    if (!values.empty()) {
        error =
            "Warunek \"" + op_text +
            AnsiString("\" nie przyjmuje \"values\" - powiązanie zawężasz listą \"filters\" w środku tego warunku."_w);
        return false;
    }
    node = TAIDataFilterNode::CreateRelation(column, op, view, Text(on_value));
    for (const TlkJSONbase* sub : Elements(element, u"filters")) {
        std::unique_ptr<TAIDataFilterNode> child;
        if (!ReadCondition(sub, child, error)) return false;
        node->AddSubFilter(std::move(child));
    }
    return true;
}

constexpr std::array<std::string_view, 170> kReservedWords = {"ADD",
                                                              "ADMIN",
                                                              "ALL",
                                                              "ALTER",
                                                              "AND",
                                                              "ANY",
                                                              "AS",
                                                              "AT",
                                                              "AVG",
                                                              "BEGIN",
                                                              "BETWEEN",
                                                              "BIGINT",
                                                              "BIT_LENGTH",
                                                              "BLOB",
                                                              "BOTH",
                                                              "BY",
                                                              "CASE",
                                                              "CAST",
                                                              "CHAR",
                                                              "CHARACTER",
                                                              "CHARACTER_LENGTH",
                                                              "CHAR_LENGTH",
                                                              "CHECK",
                                                              "CLOSE",
                                                              "COLLATE",
                                                              "COLUMN",
                                                              "COMMIT",
                                                              "CONNECT",
                                                              "CONSTRAINT",
                                                              "COUNT",
                                                              "CREATE",
                                                              "CROSS",
                                                              "CURRENT",
                                                              "CURRENT_CONNECTION",
                                                              "CURRENT_DATE",
                                                              "CURRENT_ROLE",
                                                              "CURRENT_TIME",
                                                              "CURRENT_TIMESTAMP",
                                                              "CURRENT_TRANSACTION",
                                                              "CURRENT_USER",
                                                              "CURSOR",
                                                              "DATE",
                                                              "DAY",
                                                              "DEC",
                                                              "DECIMAL",
                                                              "DECLARE",
                                                              "DEFAULT",
                                                              "DELETE",
                                                              "DELETING",
                                                              "DISCONNECT",
                                                              "DISTINCT",
                                                              "DOUBLE",
                                                              "DROP",
                                                              "ELSE",
                                                              "END",
                                                              "ESCAPE",
                                                              "EXECUTE",
                                                              "EXISTS",
                                                              "EXTERNAL",
                                                              "EXTRACT",
                                                              "FETCH",
                                                              "FILTER",
                                                              "FLOAT",
                                                              "FOR",
                                                              "FOREIGN",
                                                              "FROM",
                                                              "FULL",
                                                              "FUNCTION",
                                                              "GDSCODE",
                                                              "GLOBAL",
                                                              "GRANT",
                                                              "GROUP",
                                                              "HAVING",
                                                              "HOUR",
                                                              "IN",
                                                              "INDEX",
                                                              "INNER",
                                                              "INSENSITIVE",
                                                              "INSERT",
                                                              "INSERTING",
                                                              "INT",
                                                              "INTEGER",
                                                              "INTO",
                                                              "IS",
                                                              "JOIN",
                                                              "LEADING",
                                                              "LEFT",
                                                              "LIKE",
                                                              "LONG",
                                                              "LOWER",
                                                              "MAX",
                                                              "MAXIMUM_SEGMENT",
                                                              "MERGE",
                                                              "MIN",
                                                              "MINUTE",
                                                              "MONTH",
                                                              "NATIONAL",
                                                              "NATURAL",
                                                              "NCHAR",
                                                              "NO",
                                                              "NOT",
                                                              "NULL",
                                                              "NUMERIC",
                                                              "OCTET_LENGTH",
                                                              "OF",
                                                              "ON",
                                                              "ONLY",
                                                              "OPEN",
                                                              "OR",
                                                              "ORDER",
                                                              "OUTER",
                                                              "PARAMETER",
                                                              "PLAN",
                                                              "POSITION",
                                                              "POST_EVENT",
                                                              "PRECISION",
                                                              "PRIMARY",
                                                              "PROCEDURE",
                                                              "REAL",
                                                              "RECORD_VERSION",
                                                              "RECREATE",
                                                              "RECURSIVE",
                                                              "REFERENCES",
                                                              "RELEASE",
                                                              "RETURNING_VALUES",
                                                              "RETURNS",
                                                              "REVOKE",
                                                              "RIGHT",
                                                              "ROLLBACK",
                                                              "ROW_COUNT",
                                                              "ROWS",
                                                              "SAVEPOINT",
                                                              "SECOND",
                                                              "SELECT",
                                                              "SENSITIVE",
                                                              "SET",
                                                              "SIMILAR",
                                                              "SMALLINT",
                                                              "SOME",
                                                              "SQLCODE",
                                                              "SQLSTATE",
                                                              "START",
                                                              "SUM",
                                                              "TABLE",
                                                              "THEN",
                                                              "TIME",
                                                              "TIMESTAMP",
                                                              "TO",
                                                              "TRAILING",
                                                              "TRIGGER",
                                                              "TRIM",
                                                              "UNION",
                                                              "UNIQUE",
                                                              "UPDATE",
                                                              "UPDATING",
                                                              "UPPER",
                                                              "USER",
                                                              "USING",
                                                              "VALUE",
                                                              "VALUES",
                                                              "VARCHAR",
                                                              "VARIABLE",
                                                              "VARYING",
                                                              "VIEW",
                                                              "WAITING",
                                                              "WHEN",
                                                              "WHERE",
                                                              "WHILE",
                                                              "WITH",
                                                              "YEAR"};

}  // namespace

std::unique_ptr<TAIDataFilterNode> TAIDataFilterNode::Create(std::string_view column, int op) {
    auto node = std::make_unique<TAIDataFilterNode>();
    node->column = AnsiString(column);
    node->op = op;
    return node;
}

std::unique_ptr<TAIDataFilterNode> TAIDataFilterNode::CreateGroup(bool is_or) {
    auto node = std::make_unique<TAIDataFilterNode>();
    node->kind = kGroup;
    node->is_or = is_or;
    return node;
}

std::unique_ptr<TAIDataFilterNode> TAIDataFilterNode::CreateRelation(std::string_view column, int op,
                                                                     std::string_view view, std::string_view on) {
    auto node = Create(column, op);
    node->is_relation = true;
    node->view = AnsiString(view);
    node->on = AnsiString(on);
    return node;
}

bool AIDataReadFilters(const TlkJSONbase* args, std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
                       AnsiString& error) {
    for (const TlkJSONbase* element : Elements(args, u"filters")) {
        auto and_items = Elements(element, u"and");
        auto or_items = Elements(element, u"or");
        bool has_column = Member(element, u"column") != nullptr;
        if (and_items.empty() && or_items.empty()) {
            if (!has_column) {
                error = "Pusty element filtra (brak \"column\" i brak \"and\"/\"or\").";
                return false;
            }
            std::unique_ptr<TAIDataFilterNode> node;
            if (!ReadCondition(element, node, error)) return false;
            filters.push_back(std::move(node));
            continue;
        }
        if (has_column) {
            error = AnsiString("Element filtra nie może jednocześnie być warunkiem i grupą (and/or)."_w);
            return false;
        }
        if (!and_items.empty() && !or_items.empty()) {
            error = AnsiString(
                "Element filtra ma jednocześnie \"and\" i \"or\" - to niejednoznaczne. Podaj je jako DWA osobne "
                "elementy listy \"filters\" (są łączone AND) albo zostaw w tym elemencie tylko jedną grupę."_w);
            return false;
        }
        bool is_or = and_items.empty();
        auto group = TAIDataFilterNode::CreateGroup(is_or);
        for (const TlkJSONbase* item : is_or ? or_items : and_items) {
            std::unique_ptr<TAIDataFilterNode> child;
            if (!ReadCondition(item, child, error)) return false;
            group->AddChild(std::move(child));
        }
        filters.push_back(std::move(group));
    }
    return true;
}

bool AIDataReadAggregates(const TlkJSONbase* args, std::vector<TAIDataAggItem>& aggregates, AnsiString& error) {
    for (const TlkJSONbase* element : Elements(args, u"aggregates")) {
        const TlkJSONbase* func_value = Member(element, u"func");
        if (func_value == nullptr) {
            error = "Element \"aggregates\" nie ma wymaganego pola \"func\".";
            return false;
        }
        TAIDataAggItem item;
        AnsiString func = Text(func_value);
        if (!AIDataFindAgg(func, item.func)) {
            error = AnsiString("Nieznana funkcja agregująca \""_w) + func +
                    "\" - dozwolone: sum, min, max, avg, count, list.";
            return false;
        }
        item.column = Trim(Text(Member(element, u"column")));
        const TlkJSONbase* distinct = Member(element, u"distinct");
        item.distinct = distinct != nullptr && distinct->SelfType() == jsBoolean &&
                        static_cast<const TlkJSONboolean*>(distinct)->Value();
        item.alias = Trim(AIDataSanitizeName(Text(Member(element, u"alias"))));
        aggregates.push_back(std::move(item));
    }
    return true;
}

bool AIDataReadHaving(const TlkJSONbase* args, std::vector<TAIDataHavingItem>& having, AnsiString& error) {
    for (const TlkJSONbase* element : Elements(args, u"having")) {
        const TlkJSONbase* alias_value = Member(element, u"alias");
        if (alias_value == nullptr) {
            error = "Element \"having\" nie ma wymaganego pola \"alias\" (nazwa agregatu z \"aggregates\").";
            return false;
        }
        AnsiString alias = Text(alias_value);
        const TlkJSONbase* op_value = Member(element, u"op");
        if (op_value == nullptr) {
            error = "Element \"having\" (alias \"" + alias + "\") nie ma wymaganego pola \"op\".";
            return false;
        }
        TAIDataHavingItem item;
        AnsiString op_text = LowerCase(Trim(Text(op_value)));
        if (!AIDataFindOp(op_text, item.op)) {
            error = "Nieznany operator \"having\": \"" + op_text + "\".";
            return false;
        }
        item.alias = Trim(AIDataSanitizeName(alias));
        for (const TlkJSONbase* value : Elements(element, u"values")) item.values.Add(Text(value));
        having.push_back(std::move(item));
    }
    return true;
}

bool AIDataReadSort(const TlkJSONbase* args, std::vector<TAIDataSortItem>& sort, AnsiString& error) {
    for (const TlkJSONbase* element : Elements(args, u"sort")) {
        const TlkJSONbase* alias = Member(element, u"alias");
        const TlkJSONbase* column = Member(element, u"column");
        if (alias != nullptr && column != nullptr) {
            error = AnsiString(
                "Element \"sort\" ma jednocześnie \"column\" i \"alias\" - podaj dokładnie jedno: \"column\" dla "
                "kolumny widoku, \"alias\" dla wyniku agregatu."_w);
            return false;
        }
        if (alias == nullptr && column == nullptr) {
            error = AnsiString(
                "Element \"sort\" nie ma ani \"column\" (klucz kolumny widoku), ani \"alias\" (nazwa wyniku "
                "agregatu z \"aggregates\") - podaj dokładnie jedno z nich."_w);
            return false;
        }
        TAIDataSortItem item;
        item.is_alias = alias != nullptr;
        item.name = item.is_alias ? AIDataSanitizeName(Text(alias)) : Text(column);
        const TlkJSONbase* direction = Member(element, u"direction");
        item.descending = direction != nullptr && LowerCase(Trim(Text(direction))) == "desc";
        sort.push_back(std::move(item));
    }
    return true;
}

AnsiString AIDataSanitizeName(std::string_view text) {
    AnsiString out;
    for (unsigned char c : text) {
        switch (c) {
            case ' ':
            case '-':
            case '.':
                c = '_';
                break;
            case 0x8C:
            case 0x9C:
                c = 'S';
                break;
            case 0x8F:
            case 0x9F:
            case 0xAF:
            case 0xBF:
                c = 'Z';
                break;
            case 0xA3:
            case 0xB3:
                c = 'L';
                break;
            case 0xA5:
            case 0xB9:
                c = 'A';
                break;
            case 0xC6:
            case 0xE6:
                c = 'C';
                break;
            case 0xCA:
            case 0xEA:
                c = 'E';
                break;
            case 0xD1:
            case 0xF1:
                c = 'N';
                break;
            case 0xD3:
            case 0xF3:
                c = 'O';
                break;
            default:
                break;
        }
        bool keep = IsAsciiAlphanumeric(c) || c == '_';
        if (keep) out += AsciiUpper(c);
    }
    size_t first = 0;
    while (first < out.size() && !IsAsciiUpper(out[first])) ++first;
    out.erase(0, first);
    if (out.size() > 31) out.resize(31);
    return out;
}

bool AIDataIsReservedWord(std::string_view text) {
    AnsiString word = UpperCase(Trim(text));
    return std::find(kReservedWords.begin(), kReservedWords.end(), word) != kReservedWords.end();
}

}  // namespace orvix
