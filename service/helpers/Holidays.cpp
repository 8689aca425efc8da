#include "service/helpers/Holidays.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

TDateTime EasterSunday(int year) {
    int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    TDateTime date = 0;
    TryEncodeDate(year, month, day, date);
    return date;
}

std::string HolidayName(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    struct Fixed {
        int month, day;
        std::string_view name;
    };
    static constexpr Fixed kFixed[] = {
        {1, 1, "Nowy Rok"_w},
        {1, 6, "Trzech Króli"_w},
        {5, 1, "Święto Pracy"_w},
        {5, 3, "Święto Konstytucji 3 Maja"_w},
        {8, 15, "Wniebowzięcie NMP"_w},
        {11, 1, "Wszystkich Świętych"_w},
        {11, 11, "Narodowe Święto Niepodległości"_w},
        {12, 25, "Boże Narodzenie"_w},
        {12, 26, "Drugi dzień świąt"_w},
    };
    for (const auto& f : kFixed)
        if (f.month == month && f.day == day) return std::string(f.name);
    // Christmas Eve is a public holiday from 2025 on.
    if (month == 12 && day == 24 && year > 2024) return std::string("Wigilia"_w);
    auto whole_day = [](TDateTime d) { return static_cast<int64_t>(std::trunc(d)); };
    int64_t offset = whole_day(date) - whole_day(EasterSunday(year));
    switch (offset) {
        case 0:
            return std::string("Wielkanoc"_w);
        case 1:
            return std::string("Poniedziałek Wielkanocny"_w);
        case 49:
            return std::string("Zielone Świątki"_w);
        case 60:
            return std::string("Boże Ciało"_w);
        default:
            return {};
    }
}
}  // namespace orvix
