#include "service/helpers/IsoDateTime.h"

#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

bool ParseDigits(std::string_view text, int& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool TryParseIsoDateTime(std::string_view text, TDateTime& date_time, bool short_time_is_midnight) {
    std::string_view s = TrimView(text);
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    int year = 0, month = 0, day = 0;
    if (!ParseDigits(s.substr(0, 4), year) || !ParseDigits(s.substr(5, 2), month) || !ParseDigits(s.substr(8, 2), day))
        return false;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    int hour = 0, minute = 0, second = 0;
    std::string_view time = s.size() > 11 ? s.substr(11) : std::string_view();
    if (s.size() > 10 && !(short_time_is_midnight && time.size() < 5)) {
        if (time.size() < 5) return false;
        if (!ParseDigits(time.substr(0, 2), hour) || !ParseDigits(time.substr(3, 2), minute)) return false;
        if (hour > 23 || minute > 59) return false;
        if (time.size() >= 8 && (!ParseDigits(time.substr(6, 2), second) || second > 59)) return false;
    }
    TDateTime date = 0, clock = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, clock)) return false;
    date_time = date >= 0 ? date + clock : date - clock;
    return true;
}

bool TryParseIsoDate(std::string_view text, TDateTime& date_time) {
    return TrimView(text).size() == 10 && TryParseIsoDateTime(text, date_time);
}

}  // namespace orvix
