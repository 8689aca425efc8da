#include "ai/tools/AIToolsUser.h"

#include "ai/tools/AIToolsDb.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

// The operator's row with the names its id columns point to (left joins: a missing dictionary row
// gives an empty text), the address of the first default e-mail box and the live user groups
// joined into one text by the database.
constexpr const char* kOperatorSql =
    "SELECT O.ID, O.IMIE, O.NAZWISKO, O.LOGIN, O.EXXLOGIN, O.KOMUNIKATORID, "
    "  (SELECT FIRST 1 P.EMAIL FROM POCZTAKONF P WHERE P.IDOBIEKTU = O.ID AND P.TYP = 0 "
    "     AND P.DOMYSLNEEMAIL = 1 AND P.USUNIETY = 0 ORDER BY P.ID) AS DEFAULT_EMAIL, "
    "  ST.NAZWA AS JOB_TITLE, O.STANOWISKO, ODZ.NAZWA AS BRANCH, O.ODDZIAL, "
    "  GU.NAZWA AS PERMISSION_GROUP, GR.NAZWA AS DEFAULT_GROUP, MG.NAZWA AS WAREHOUSE, "
    "  (SELECT LIST(G.NAZWA, ', ') FROM (SELECT S.NAZWA FROM GRUPYUZYTKOWNIKOW M "
    "     JOIN SLOWNIK S ON S.ID = M.IDNAZWY AND S.USUNIETY = 0 "
    "     WHERE M.IDUZYTKOWNIKA = :ID AND M.USUNIETY = 0 ORDER BY M.ID) G) AS USER_GROUPS "
    "FROM OPERATOR O "
    "LEFT JOIN SLOWNIK ST ON ST.ID = O.IDSTANOWISKO "
    "LEFT JOIN SLOWNIK ODZ ON ODZ.ID = O.IDODDZIAL "
    "LEFT JOIN GRUPYUPRAWNIEN GU ON GU.ID = O.IDGRUPYUPRAWNIEN "
    "LEFT JOIN SLOWNIK GR ON GR.ID = O.IDGRUPY "
    "LEFT JOIN SLOWNIK MG ON MG.ID = O.IDMAGAZYNU "
    "WHERE O.ID = :ID";

constexpr const char* kSubordinatesSql =
    "SELECT O.ID, O.IMIE, O.NAZWISKO, O.ARC, O.USUNIETY FROM OPERATORZYPODWLADNI P "
    "JOIN OPERATOR O ON O.ID = P.IDPODWLADNEGO WHERE P.IDOPERATORA = :ID ORDER BY O.IMIE, O.NAZWISKO";

// The text fields of the answer, in order, with the columns they come from.
struct TextField {
    std::string_view name;
    std::string_view column;
};
constexpr TextField kTextFields[] = {
    {"firstName", "IMIE"},
    {"lastName", "NAZWISKO"},
    {"login", "LOGIN"},
    {"exchangeLogin", "EXXLOGIN"},
    {"contact", "KOMUNIKATORID"},
    {"email", "DEFAULT_EMAIL"},
    {"jobTitle", "JOB_TITLE"},
    {"jobTitleDescription", "STANOWISKO"},
    {"branch", "BRANCH"},
    {"branchDescription", "ODDZIAL"},
    {"permissionGroup", "PERMISSION_GROUP"},
    {"defaultUserGroup", "DEFAULT_GROUP"},
    {"warehouse", "WAREHOUSE"},
};

}  // namespace

TAIToolUserGetInfo::TAIToolUserGetInfo() {
    Init("user_get_info", "Informacje o zalogowanym użytkowniku"_wa,
         WithResultLine("Zwraca dane operatora bieżącej rozmowy: imię, nazwisko, login, kontakt, e-mail, stanowisko, "
                        "oddział, grupy uprawnień i użytkowników, magazyn oraz podwładnych."_wa,
                        "Wynik: {int id, string firstName, string lastName, string login, string exchangeLogin, "
                        "string contact, string email, string jobTitle, string jobTitleDescription, string branch, "
                        "string branchDescription, string permissionGroup, string defaultUserGroup, string "
                        "warehouse, string[] userGroups, [{int id, string firstName, string lastName, boolean "
                        "archived, boolean deleted}] subordinates}"),
         1, nullptr, ResultClassOf<TAIToolUserGetInfoResult>(), false, true);
}

void TAIToolUserGetInfo::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

bool TAIToolUserGetInfo::Execute(TAIToolArgs&, TAIToolResult& result, AnsiString& error) {
    const int32_t id = IdOperatora();
    bool found = false;
    if (!InThreadTransaction("Nie udało się pobrać informacji o operatorze: "_w, true, error, [&](db::Transaction& tr) {
            db::Database& database = *IBThreadDB_Get();
            db::Statement q(database, tr, kOperatorSql);
            q.ParamByName("ID").SetInteger(id);
            q.ExecQuery();
            if (q.Eof()) return;
            found = true;
            result.SetParam("id", q.FieldByName("ID").AsInteger());
            for (const TextField& field : kTextFields) result.SetParam(field.name, FieldText(q, field.column));

            // A group name holding ", " becomes two entries, as the joined text cannot tell them apart.
            TlkJSONlist* groups = result.AddArrayField("userGroups");
            const AnsiString joined = FieldText(q, "USER_GROUPS");
            for (size_t start = 0; start <= joined.size();) {
                size_t end = joined.find(", ", start);
                if (end == std::string::npos) end = joined.size();
                const AnsiString name = Trim(std::string_view(joined).substr(start, end - start));
                if (!name.empty()) groups->AddString(Win1250ToWide(name));
                start = end + 2;
            }
            q.Close();

            TlkJSONlist* subordinates = result.AddArrayField("subordinates");
            db::Statement s(database, tr, kSubordinatesSql);
            s.ParamByName("ID").SetInteger(id);
            for (s.ExecQuery(); !s.Eof(); s.Next()) {
                auto person = TlkJSONobject::NewObject(true);
                person->AddInt(u"id", s.FieldByName("ID").AsInteger());
                AddText(*person, u"firstName", FieldText(s, "IMIE"));
                AddText(*person, u"lastName", FieldText(s, "NAZWISKO"));
                person->AddBool(u"archived", s.FieldByName("ARC").AsInteger() != 0);
                person->AddBool(u"deleted", s.FieldByName("USUNIETY").AsInteger() != 0);
                subordinates->AddObject(std::move(person));
            }
        }))
        return false;
    if (!found) {
        error = "Nie znaleziono operatora o id=" + IntToStr(id) + ".";
        return false;
    }
    return true;
}

}  // namespace orvix
