// Sends N messages to an SMTP server the way the service does (one TWyslijWiadomoscRec and one
// session per message: connect, EHLO, AUTH, envelope, data, QUIT) and prints messages per
// second. Also writes the first message's text, so the reference sends the same bytes.
// Usage: mail_bench HOST:PORT USER PASSWORD COUNT MESSAGE_OUT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mail/WyslijWiadomosc.h"

using namespace orvix;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST:PORT USER PASSWORD COUNT MESSAGE_OUT\n", argv[0]);
        return 2;
    }
    TSmtpSkrzynka box;
    box.SMTP = argv[1];
    box.LOGINSMTP = argv[2];
    box.PASWDSMTP = argv[3];
    box.EMAIL = "bench@orvix.example.com";
    box.EMAILNADAWCA = "Bench";
    const int count = std::atoi(argv[4]);
    std::u16string body;
    for (int i = 0; i < 60; ++i)
        body += u"Zażółć gęślą jaźń, linia treści wiadomości numer " + std::u16string(1, u'0' + i % 10) + u"\n";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        TWyslijWiadomoscRec message(box, {"Odbiorca"}, {"odbiorca@bench.example.com"}, {}, {}, {}, {}, {},
                                    u"Wiadomość testowa", body, false, 0, "", "", "", "");
        int lines = 0;
        bool sent = false;
        AnsiString error;
        message.Send(1, lines, error, sent);
        if (!sent) {
            std::fprintf(stderr, "message %d: %s\n", i, error.c_str());
            return 1;
        }
        if (i == 0) {
            std::ofstream out(argv[5], std::ios::binary);
            for (const std::string& line : message.EncodedLines()) out << line << "\r\n";
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", count / seconds);
    return 0;
}
