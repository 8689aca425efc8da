#include "ai/tools/AIToolsUser.h"

namespace orvix {

TAIToolUserGetInfo::TAIToolUserGetInfo() {
    Init("user_get_info", "Informacje o zalogowanym użytkowniku"_wa,
         WithResultLine("Zwraca dane operatora bieżącej rozmowy: imię, nazwisko, login, kontakt, e-mail, stanowisko, "
                        "oddział, grupy uprawnień i użytkowników, magazyn oraz podwładnych."_wa,
                        "Wynik: {int id, string firstName, string lastName, string login, string exchangeLogin, "
                        "string contact, string email, string jobTitle, string jobTitleDescription, string branch, "
                        "string branchDescription, string permissionGroup, string defaultUserGroup, string "
                        "warehouse, string[] userGroups, [{int id, string firstName, string lastName, boolean "
                        "archived, boolean deleted}] subordinates}"),
         1, nullptr, nullptr, false, true);
}

void TAIToolUserGetInfo::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

}  // namespace orvix
