#include "platform/text/MailDate.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/rtl/Ascii.h"

namespace orvix {

namespace {

struct Zone {
    std::string_view name;
    int minutes;
};

constexpr Zone kZones[] = {{"UT", 0},     {"UTC", 0},    {"GMT", 0},    {"Z", 0},      {"EST", -300},
                           {"EDT", -240}, {"CST", -360}, {"CDT", -300}, {"MST", -420}, {"MDT", -360},
                           {"PST", -480}, {"PDT", -420}, {"CET", 60},   {"CEST", 120}, {"BST", 60}};

}  // namespace

int MailMonthNumber(std::string_view word) {
    if (word.size() < 3) return 0;
    for (int month = 0; month < 12; ++month)
        if (AsciiSameText(word.substr(0, 3), kMailMonthNames[month])) return month + 1;
    return 0;
}

bool MailZoneOffset(std::string_view name, bool with_bst, int& minutes) {
    for (const Zone& zone : kZones) {
        if (!AsciiSameText(name, zone.name) || (!with_bst && zone.name == "BST")) continue;
        minutes = zone.minutes;
        return true;
    }
    return false;
}

int MailYear(int number, std::size_t digits) {
    if (digits <= 2) return number + (number < 50 ? 2000 : 1900);
    if (digits == 3) return number + 1900;
    return number;
}

TDateTime MailDateToLocal(int year, int month, int day, int hour, int minute, int second, int offset_minutes) {
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const time_t stamp = timegm(&utc) - static_cast<time_t>(offset_minutes) * 60;
    std::tm local{};
    if (localtime_r(&stamp, &local) == nullptr) return 0;
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
        !TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, time))
        return 0;
    return date + time;
}

}  // namespace orvix
