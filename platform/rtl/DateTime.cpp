#include "platform/rtl/DateTime.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/rtl/SysUtils.h"

namespace orvix {

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    int days = day;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    int y = year - 1;
    days += y * 365 + y / 4 - y / 100 + y / 400;
    out = static_cast<double>(days - kDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    out = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

namespace {

// `count` decimal digits at the start of `text`.
bool IsoDigits(std::string_view text, size_t count, int& value) {
    if (text.size() < count) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "hh:nn", "hh:nn:ss" or "hh:nn:ss." and one to three digits, the whole text.
bool IsoTime(std::string_view text, TDateTime& out) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (text.size() < 5 || text[2] != ':' || !IsoDigits(text, 2, hour) || !IsoDigits(text.substr(3), 2, minute))
        return false;
    if (text.size() > 5) {
        if (text.size() < 8 || text[5] != ':' || !IsoDigits(text.substr(6), 2, second)) return false;
        if (text.size() > 8) {
            const std::string_view fraction = text.substr(9);
            if (text[8] != '.' || fraction.empty() || fraction.size() > 3 ||
                !IsoDigits(fraction, fraction.size(), msec))
                return false;
            for (size_t digits = fraction.size(); digits < 3; ++digits) msec *= 10;
        }
    }
    return TryEncodeTime(hour, minute, second, msec, out);
}

}  // namespace

bool TryIsoTextToDateTime(std::string_view text, TDateTime& out) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return IsoTime(text, out);
    int year = 0, month = 0, day = 0;
    TDateTime date = 0, time = 0;
    if (!IsoDigits(text, 4, year) || !IsoDigits(text.substr(5), 2, month) || !IsoDigits(text.substr(8), 2, day) ||
        !TryEncodeDate(year, month, day, date))
        return false;
    if (text.size() > 10 && ((text[10] != 'T' && text[10] != ' ') || !IsoTime(text.substr(11), time))) return false;
    // Before 1899-12-30 the whole days are negative and the time of day still counts forward.
    out = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime out;
    if (!TryEncodeDate(year, month, day, out)) throw EConvertError("Invalid argument to date encode");
    return out;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime out;
    if (!TryEncodeTime(hour, min, sec, msec, out)) throw EConvertError("Invalid argument to time encode");
    return out;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, min, sec, msec);
    return d >= 0 ? d + t : d - t;
}

int64_t DateTimeToMSecs(TDateTime dt) {
    // The time of day is the absolute fraction, also before 1899-12-30.
    double whole = std::trunc(dt);
    int64_t ms_of_day = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
    return static_cast<int64_t>(whole) * 86400000LL + ms_of_day;
}

namespace {

// The first day past 9999-12-31, which no date reaches.
constexpr double kPastLastDate = 2958466;
// Far before 0001-01-01 and far past 9999-12-31: a day beyond either is taken as that one, which
// keeps the day within an Int64 (before the first date every day decodes as 0000-00-00).
constexpr double kFarDay = 1e9;

// Whole days and milliseconds of day; the rounding may carry into the next day.
void Split(TDateTime dt, int64_t& days, int64_t& ms_of_day) {
    if (!(dt >= -kFarDay)) dt = -kFarDay;
    if (!(dt <= kFarDay)) dt = kFarDay;  // and a NaN
    double whole = std::trunc(dt);
    days = static_cast<int64_t>(whole);
    ms_of_day = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
    if (ms_of_day >= 86400000LL) {
        ms_of_day -= 86400000LL;
        days += dt >= 0 ? 1 : -1;
    }
}

}  // namespace

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    // A date past year 9999 (or no number at all) has no year to give, as EncodeDate has none for it.
    int64_t days, ms;
    Split(dt, days, ms);
    if (!(dt < kPastLastDate) || days >= static_cast<int64_t>(kPastLastDate))
        throw EConvertError("Invalid argument to date encode");
    int64_t t = days + kDateDelta;  // days since 0001-01-01, day 1 = 0001-01-01
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // Civil-from-days on a 400-year cycle.
    int64_t n = t - 1;
    int64_t y400 = n / 146097;
    n %= 146097;
    int64_t y100 = n / 36524;
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    int64_t y4 = n / 1461;
    n %= 1461;
    int64_t y1 = n / 365;
    if (y1 == 4) y1 = 3;
    n -= y1 * 365;
    year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    month = 1;
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    day = static_cast<int>(n + 1);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    int64_t days, ms;
    Split(dt, days, ms);
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
    int64_t days, ms;
    Split(dt, days, ms);
    // 1899-12-30 was a Saturday (7).
    int64_t d = (days + kDateDelta) % 7;  // 0001-01-01 (day 1) was a Monday
    if (d < 0) d += 7;
    return static_cast<int>(d + 1);
}

TDateTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

TDateTime Date() { return std::trunc(Now()); }

}  // namespace orvix

namespace orvix {

TDateTime IncMonth(TDateTime dt, int months) {
    int year, month, day;
    DecodeDate(dt, year, month, day);
    int64_t total = static_cast<int64_t>(year) * 12 + (month - 1) + months;
    int64_t new_year = total >= 0 ? total / 12 : (total - 11) / 12;
    int new_month = static_cast<int>(total - new_year * 12) + 1;
    if (new_year < 1 || new_year > 9999) throw EConvertError("Invalid argument to date encode");
    int y = static_cast<int>(new_year);
    TDateTime date = EncodeDate(y, new_month, std::min(day, DaysInMonth(y, new_month)));
    double time = std::fabs(dt - std::trunc(dt));
    return date >= 0 ? date + time : date - time;
}

TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }

TDateTime TimeOf(TDateTime dt) { return std::fabs(dt - std::trunc(dt)); }

}  // namespace orvix
