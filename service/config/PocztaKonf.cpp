/*
 * Checks and orders an operator's mailbox list and picks the box to send from. NormalizujSkrzynki
 * settles flags and order in place; the choosers lean on that order, since the default box is
 * simply the first one and the SMS and fax choices fall back on it when no box carries their flag.
 * The choosers return references into the caller's list, which go stale once that list is changed
 * or destroyed.
 */
#include "service/config/PocztaKonf.h"

#include <utility>

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

bool Blank(std::string_view text) { return Trim(text).empty(); }

// The lowest matching index wins, so list order breaks ties; -1 means no match.
int FindFirst(const TPocztaKonf& boxes, auto predicate) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (predicate(boxes[i])) return static_cast<int>(i);
    return -1;
}

[[noreturn]] void NoMailbox() {
    throw Exception(
        std::string("Aby wysyłać/odbierać wiadomości e-mail należy uzupełnić w danych operatora parametry skrzynki "
                    "pocztowej (adres e-mail, adres serwera POP3/SMTP, login i hasło)"_w));
}

}  // namespace

bool SkrzynkaKompletna(std::string_view email, std::string_view login, std::string_view login_smtp,
                       std::string_view paswd, std::string_view paswd_smtp, std::string_view pop3,
                       std::string_view smtp) {
    // Each pair is judged by itself, so a receive-only row with just an address, LOGIN, PASWD and
    // POP3 passes.
    if (Blank(email)) return false;
    if (Blank(login) && Blank(login_smtp)) return false;
    if (Blank(paswd) && Blank(paswd_smtp)) return false;
    if (Blank(pop3) && Blank(smtp)) return false;
    return true;
}

void NormalizujSkrzynki(TPocztaKonf& boxes) {
    if (boxes.empty()) return;
    // A lone box takes all three roles whatever servers it has, as there is no other to choose.
    if (boxes.size() == 1) {
        boxes[0].DOMYSLNEEMAIL = 1;
        boxes[0].DOMYSLNEFAX = 1;
        boxes[0].OPCJE |= kOpcjeSkrzynkaOdbiorcza;
        return;
    }
    auto has_smtp = [](const TPocztaKonfRecord& b) { return !Blank(b.SMTP); };
    auto has_pop3 = [](const TPocztaKonfRecord& b) { return !Blank(b.POP3); };
    int email = FindFirst(boxes, [&](const auto& b) { return b.DOMYSLNEEMAIL != 0 && has_smtp(b); });
    int fax = FindFirst(boxes, [&](const auto& b) { return b.DOMYSLNEFAX != 0 && has_smtp(b); });
    int receiving =
        FindFirst(boxes, [&](const auto& b) { return (b.OPCJE & kOpcjeSkrzynkaOdbiorcza) != 0 && has_pop3(b); });

    if (email < 0) {
        email = FindFirst(boxes, has_smtp);
        if (email >= 0) boxes[email].DOMYSLNEEMAIL = 1;
    }
    if (email > 0) {
        std::swap(boxes[email], boxes[0]);
        // Only a receiving box that was the e-mail box follows it to the front; one that was first
        // keeps its index, which now names the e-mail box, so it is not moved second below.
        if (receiving == email) receiving = 0;
        email = 0;
    }
    // Searched after the swap above, so the index found fits the present order.
    if (receiving < 0) {
        receiving = FindFirst(boxes, has_pop3);
        if (receiving >= 0) boxes[receiving].OPCJE |= kOpcjeSkrzynkaOdbiorcza;
    }
    // With the e-mail box at 0, a receiving box at 2 trades places with box 1, and one at 0 or 1
    // stays. When no box has SMTP, the receiving box goes to the front instead.
    if (email == 0 && receiving > 1)
        std::swap(boxes[receiving], boxes[1]);
    else if (email < 0 && receiving > 0)
        std::swap(boxes[receiving], boxes[0]);
    // Done after the swaps, so the flag lands on the box that ended up first.
    if (fax < 0) boxes[0].DOMYSLNEFAX = 1;
}

const TPocztaKonfRecord& WybierzSkrzynkeDomyslna(const TPocztaKonf& boxes) {
    if (boxes.empty()) NoMailbox();
    return boxes[0];
}

const TPocztaKonfRecord& WybierzSkrzynkeSMS(const TPocztaKonf& boxes) {
    if (boxes.empty()) NoMailbox();
    int at = FindFirst(boxes, [](const auto& b) { return (b.OPCJE & kOpcjeSkrzynkaSMS) != 0; });
    return boxes[at < 0 ? 0 : at];
}

const TPocztaKonfRecord& WybierzSkrzynkeFaks(const TPocztaKonf& boxes) {
    if (boxes.empty()) NoMailbox();
    int at = FindFirst(boxes, [](const auto& b) { return b.DOMYSLNEFAX >= 1; });
    return boxes[at < 0 ? 0 : at];
}

const TPocztaKonfRecord& WybierzSkrzynkePoAdresie(const TPocztaKonf& boxes, std::string_view address) {
    // The address must match exactly, and the box needs its own SMTP login and password; the POP3
    // ones do not stand in for them.
    int at = FindFirst(boxes, [&](const auto& b) {
        return b.EMAIL == address && !b.SMTP.empty() && !b.LOGINSMTP.empty() && !b.PASWDSMTP.empty();
    });
    if (at < 0)
        throw Exception(std::string("Brak skonfigurowanej skrzynki do wysyłki o adresie "_w) + "\"" +
                        std::string(address) + "\"");
    return boxes[at];
}

}  // namespace orvix
