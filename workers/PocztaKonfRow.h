// The POCZTAKONF columns the mail tasks read alike (the bulk mailer, the auto-responder).
#pragma once

#include <string>

#include "platform/db/Statement.h"
#include "service/config/PocztaKonf.h"

namespace orvix {

// ID, IDOBIEKTU, EMAIL, POP3, SMTP, LOGIN, PASWD, SSL, LOGINSMTP, PASWDSMTP, SSLSMTP and
// EMAILNADAWCA of the current row; the stored passwords deciphered with `key`.
void ReadPocztaKonfRow(const db::Statement& q, const std::string& key, TPocztaKonfRecord& box);

}  // namespace orvix
