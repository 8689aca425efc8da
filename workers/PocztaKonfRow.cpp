#include "workers/PocztaKonfRow.h"

#include "service/config/StoredPassword.h"

namespace orvix {

void ReadPocztaKonfRow(const db::Statement& q, const std::string& key, TPocztaKonfRecord& box) {
    box.ID = q.FieldByName("ID").AsInteger();
    box.IDOBIEKTU = q.FieldByName("IDOBIEKTU").AsInteger();
    box.EMAIL = q.FieldByName("EMAIL").AsString();
    box.POP3 = q.FieldByName("POP3").AsString();
    box.SMTP = q.FieldByName("SMTP").AsString();
    box.LOGIN = q.FieldByName("LOGIN").AsString();
    box.PASWD = DecodeStoredPassword(q.FieldByName("PASWD").AsString(), key);
    box.SSL = q.FieldByName("SSL").AsInteger();
    box.LOGINSMTP = q.FieldByName("LOGINSMTP").AsString();
    box.PASWDSMTP = DecodeStoredPassword(q.FieldByName("PASWDSMTP").AsString(), key);
    box.SSLSMTP = q.FieldByName("SSLSMTP").AsInteger();
    box.EMAILNADAWCA = q.FieldByName("EMAILNADAWCA").AsString();
}

}  // namespace orvix
