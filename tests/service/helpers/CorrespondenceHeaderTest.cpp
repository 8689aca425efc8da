#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "service/helpers/CorrespondenceHeader.h"

using namespace orvix;

TEST(CorrespondenceHeader, CorrespondenceHeader) {
    const TDateTime date = EncodeDate(2024, 3, 7) + EncodeTime(9, 5, 0, 0);
    const std::string line(60, '_');
    // Subject and body in UTF-8 are converted; Windows-1250 texts (not valid UTF-8) stay.
    EXPECT_EQ(std::string("Korespondencja nr: K/12 z 09:05 07.03.2024\r\n"
                          "OD/DO: jan@firma.pl, wiadomość zawiera załączniki: tak\r\n"
                          "Temat: Żółty $NR$\r\n"_w) +
                  line + "\r\n\r\n" + std::string("Treść"_w),
              FormatCorrespondenceHeader("Treść", "K/12", "jan@firma.pl", true, date, "Żółty $NR$"));
    EXPECT_EQ(std::string("Korespondencja nr: 1 z 09:05 07.03.2024\r\n"
                          "OD/DO: , wiadomość zawiera załączniki: nie\r\n"
                          "Temat: Łódź\r\n"_w) +
                  line + "\r\n\r\n" + std::string("Gęś"_w),
              FormatCorrespondenceHeader("Gęś"_w, "1", "", false, date, "Łódź"_w));
}
