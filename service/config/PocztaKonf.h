// Mailbox configurations of an operator (POCZTAKONF rows as SP_GETPOCZTAKONF gives them), the
// order the service puts them in and the choice of the box to send from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

struct TPocztaKonfRecord {
    int32_t ID = 0;
    AnsiString EMAIL;
    AnsiString POP3;
    AnsiString SMTP;
    AnsiString LOGIN;
    AnsiString PASWD;  // decoded: a secret, never logged
    AnsiString EMAILNADAWCA;
    AnsiString STOPKA;
    int32_t SSL = 0;
    AnsiString LOGINSMTP;
    AnsiString PASWDSMTP;  // decoded: a secret, never logged
    int32_t SSLSMTP = 0;
    int32_t DOMYSLNEEMAIL = 0;
    int32_t DOMYSLNEFAX = 0;
    int32_t SPRAWDZAJ = 0;
    int32_t POBIERAJ = 0;
    int32_t OPCJE = 0;  // bit 3 the default receiving box, bit 5 the box for SMS
    int32_t TYPFAX = 0;
    AnsiString PARAMETRFAX;
    int32_t AUTORESPONDER = 0;
    AnsiString AUTORESPONDER_TEMAT;
    AnsiString AUTORESPONDER_TRESC;
    AnsiString AUTORESPONDER_FW;
    TDateTime AUTORESPONDER_OD = 0;
    int32_t IDOBIEKTU = 0;
    std::u16string AUTORESPONDER_TEMATW;  // the auto-responder's own copies
    std::u16string AUTORESPONDER_TRESCW;
    AnsiString EMAILUDW;  // blind-copy addresses, filled by the bulk mailer's reader
};

using TPocztaKonf = std::vector<TPocztaKonfRecord>;

inline constexpr int32_t kOpcjeSkrzynkaOdbiorcza = 1 << 3;
inline constexpr int32_t kOpcjeSkrzynkaSMS = 1 << 5;

// A row is usable when it has an address, a login, a password and a server (each of the last
// three for POP3 or SMTP); blank means empty after trimming. Judged on the stored columns.
bool SkrzynkaKompletna(std::string_view email, std::string_view login, std::string_view login_smtp,
                       std::string_view paswd, std::string_view paswd_smtp, std::string_view pop3,
                       std::string_view smtp);

// Puts the default e-mail box first and the receiving box second, and makes sure there is a
// default e-mail, fax and receiving box.
void NormalizujSkrzynki(TPocztaKonf& boxes);

// The choices of a normalised list. The first three raise the "no mailbox" error for an empty
// list; the last raises "Brak skonfigurowanej skrzynki do wysyłki o adresie "address"".
const TPocztaKonfRecord& WybierzSkrzynkeDomyslna(const TPocztaKonf& boxes);
const TPocztaKonfRecord& WybierzSkrzynkeSMS(const TPocztaKonf& boxes);
const TPocztaKonfRecord& WybierzSkrzynkeFaks(const TPocztaKonf& boxes);
const TPocztaKonfRecord& WybierzSkrzynkePoAdresie(const TPocztaKonf& boxes, std::string_view address);

}  // namespace orvix
