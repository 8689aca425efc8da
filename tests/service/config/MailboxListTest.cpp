#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PocztaKonf.h"

namespace orvix {
namespace {

// A box described briefly: id, address, POP3 and SMTP servers, default flags and options.
TPocztaKonfRecord Box(int id, const char* pop3, const char* smtp, int default_email = 0, int default_fax = 0,
                      int options = 0) {
    TPocztaKonfRecord box;
    box.ID = id;
    box.EMAIL = "box" + std::to_string(id) + "@firma.pl";
    box.POP3 = pop3;
    box.SMTP = smtp;
    box.LOGINSMTP = "login";
    box.PASWDSMTP = "secret";
    box.DOMYSLNEEMAIL = default_email;
    box.DOMYSLNEFAX = default_fax;
    box.OPCJE = options;
    return box;
}

std::vector<int> Ids(const TPocztaKonf& boxes) {
    std::vector<int> ids;
    for (const auto& b : boxes) ids.push_back(b.ID);
    return ids;
}

constexpr int kRecv = kOpcjeSkrzynkaOdbiorcza;

TEST(MailboxList, NormalisingOrdersAndFlags) {
    struct Case {
        const char* name;
        TPocztaKonf boxes;
        std::vector<int> order;
        std::vector<int> default_email;  // DOMYSLNEEMAIL in the final order
        std::vector<int> default_fax;
        std::vector<int> receiving;  // OPCJE bit 3 in the final order
    };
    const Case cases[] = {
        {"one box with only SMTP is every default", {Box(1, "", "smtp")}, {1}, {1}, {1}, {1}},
        {"receiving A and default e-mail B: B first",
         {Box(1, "pop", "smtp", 0, 0, kRecv), Box(2, "", "smtp", 1)},
         {2, 1},
         {1, 0},
         {1, 0},
         {0, 1}},
        {"no default e-mail: the first box with SMTP becomes it",
         {Box(1, "pop", ""), Box(2, "", "smtp"), Box(3, "pop", "smtp")},
         {2, 1, 3},
         {1, 0, 0},
         {1, 0, 0},
         {0, 1, 0}},
        {"default flag without SMTP does not count",
         {Box(1, "pop", "", 1), Box(2, "", "smtp")},
         {2, 1},
         {1, 1},
         {1, 0},
         {0, 1}},
        {"receiving box moves second",
         {Box(1, "", "smtp", 1), Box(2, "", "smtp"), Box(3, "pop", "", 0, 0, kRecv)},
         {1, 3, 2},
         {1, 0, 0},
         {1, 0, 0},
         {0, 1, 0}},
        {"receiving box that was first is swapped to the e-mail box's place and stays there",
         {Box(1, "pop", "", 0, 0, kRecv), Box(2, "", "smtp"), Box(3, "", "smtp", 1)},
         {3, 2, 1},
         {1, 0, 0},
         {1, 0, 0},
         {0, 0, 1}},
        {"receiving box that was the e-mail box stays first",
         {Box(1, "", "smtp"), Box(2, "pop", "smtp"), Box(3, "pop", "smtp", 1, 0, kRecv)},
         {3, 2, 1},
         {1, 0, 0},
         {1, 0, 0},
         {1, 0, 0}},
        {"four boxes: the receiving box moves second",
         {Box(1, "", "smtp"), Box(2, "", "smtp", 1), Box(3, "", "smtp"), Box(4, "pop", "", 0, 0, kRecv)},
         {2, 4, 3, 1},
         {1, 0, 0, 0},
         {1, 0, 0, 0},
         {0, 1, 0, 0}},
        {"no SMTP anywhere: the receiving box goes first",
         {Box(1, "", ""), Box(2, "pop", "")},
         {2, 1},
         {0, 0},
         {1, 0},
         {1, 0}},
        {"an existing fax default is kept and no other is added",
         {Box(1, "", "smtp", 1), Box(2, "pop", "smtp", 0, 1)},
         {1, 2},
         {1, 0},
         {0, 1},
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPocztaKonf boxes = c.boxes;
        NormalizujSkrzynki(boxes);
        EXPECT_EQ(Ids(boxes), c.order);
        std::vector<int> email, fax, receiving;
        for (const auto& b : boxes) {
            email.push_back(b.DOMYSLNEEMAIL);
            fax.push_back(b.DOMYSLNEFAX);
            receiving.push_back((b.OPCJE & kRecv) ? 1 : 0);
        }
        EXPECT_EQ(email, c.default_email);
        EXPECT_EQ(fax, c.default_fax);
        EXPECT_EQ(receiving, c.receiving);
    }
    TPocztaKonf none;
    NormalizujSkrzynki(none);
    EXPECT_TRUE(none.empty());
}

TEST(MailboxList, ChoosingABox) {
    TPocztaKonf boxes = {Box(1, "", "smtp", 1), Box(2, "pop", "smtp", 0, 0, kOpcjeSkrzynkaSMS),
                         Box(3, "pop", "smtp", 0, 2)};
    EXPECT_EQ(WybierzSkrzynkeDomyslna(boxes).ID, 1);
    EXPECT_EQ(WybierzSkrzynkeSMS(boxes).ID, 2);
    EXPECT_EQ(WybierzSkrzynkeFaks(boxes).ID, 3);
    EXPECT_EQ(WybierzSkrzynkePoAdresie(boxes, "box2@firma.pl").ID, 2);

    TPocztaKonf plain = {Box(4, "", "smtp"), Box(5, "pop", "")};
    EXPECT_EQ(WybierzSkrzynkeSMS(plain).ID, 4);   // none for SMS: the first
    EXPECT_EQ(WybierzSkrzynkeFaks(plain).ID, 4);  // none for fax: the first

    const std::string no_box(
        "Aby wysyłać/odbierać wiadomości e-mail należy uzupełnić w danych operatora parametry skrzynki pocztowej "
        "(adres e-mail, adres serwera POP3/SMTP, login i hasło)"_w);
    TPocztaKonf empty;
    for (auto choose : {&WybierzSkrzynkeDomyslna, &WybierzSkrzynkeSMS, &WybierzSkrzynkeFaks}) {
        try {
            choose(empty);
            ADD_FAILURE() << "an empty list must raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), no_box);
        }
    }
}

TEST(MailboxList, ChoosingByAddressNeedsAnExactAddressAndSmtpLogin) {
    TPocztaKonf boxes = {Box(1, "", "smtp"), Box(2, "", "smtp")};
    boxes[0].PASWDSMTP.clear();
    boxes[1].EMAIL = "box1@firma.pl";  // the same address, complete for sending
    EXPECT_EQ(WybierzSkrzynkePoAdresie(boxes, "box1@firma.pl").ID, 2);
    for (const char* address : {"BOX1@firma.pl", "box3@firma.pl", ""}) {
        SCOPED_TRACE(address);
        try {
            WybierzSkrzynkePoAdresie(boxes, address);
            ADD_FAILURE() << "no box must raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      std::string("Brak skonfigurowanej skrzynki do wysyłki o adresie "_w) + "\"" + address + "\"");
        }
    }
}

TEST(MailboxList, IncompleteRowsAreSkipped) {
    struct Case {
        const char* name;
        const char *email, *login, *login_smtp, *paswd, *paswd_smtp, *pop3, *smtp;
        bool usable;
    };
    const Case cases[] = {
        {"complete for SMTP", "a@b.pl", "", "l", "", "p", "", "smtp", true},
        {"complete for POP3", "a@b.pl", "l", "", "p", "", "pop", "", true},
        {"blank address", "  ", "l", "l", "p", "p", "pop", "smtp", false},
        {"no login at all", "a@b.pl", " ", "", "p", "p", "pop", "smtp", false},
        {"no password at all", "a@b.pl", "l", "l", "", "\t", "pop", "smtp", false},
        {"no server at all", "a@b.pl", "l", "l", "p", "p", "", " ", false},
        {"login and password of different protocols", "a@b.pl", "l", "", "", "p", "pop", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkrzynkaKompletna(c.email, c.login, c.login_smtp, c.paswd, c.paswd_smtp, c.pop3, c.smtp), c.usable);
    }
}

}  // namespace
}  // namespace orvix
