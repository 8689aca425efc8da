/*
 * Keeps schedule items by index and by task id, and works out due times in whole minutes. The time
 * rules are free functions without state: date-times become integer milliseconds, are floored to
 * minutes, compared or stepped there, and turned back into day fractions, so repeated intervals
 * gather no rounding error. TLista takes no lock, so callers that share one between threads must
 * guard it themselves.
 */
#include "service/scheduler/Lista.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/DebugLog.h"
#include "service/module/TaskReport.h"

namespace orvix {

namespace {

constexpr int64_t kMsPerMinute = 60000;

// Linear milliseconds of a date-time; the schedule works on plain dates after 1899 and on spans.
int64_t ToMs(TDateTime value) { return std::llround(value * kMSecsPerDay); }
TDateTime FromMs(int64_t ms) { return static_cast<double>(ms) / kMSecsPerDay; }

// Rounds toward minus infinity where C++ division truncates toward zero: -1 / 60000 gives -1
// instead of 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Milliseconds are rounded before they are floored: a stored 10:00 that lies a hair below the
// exact fraction of a day still lands in minute 600, not 599.
int64_t MinuteOf(TDateTime value) { return FloorDiv(ToMs(value), kMsPerMinute); }

}  // namespace

void TLista::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw Exception(std::string("Nieprawidłowy index: "_w) + std::to_string(index));
}

TListItem TLista::GetItem(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

void TLista::SetItem(int index, const TListItem& item) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)] = item;
}

int TLista::GetWaitCount(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].wait_count;
}

void TLista::SetWaitCount(int index, int count) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)].wait_count = count;
}

int TLista::Add(const TListItem& item) {
    items_.push_back(item);
    return Count();
}

// Searches from the back, so of two items with the same task id the later one wins; the kind test
// skips reload markers whatever id they carry.
bool TLista::FindTask(int task_id, TListItem& item) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->kind == kItemTask && it->task_id == task_id) {
            item = *it;
            return true;
        }
    return false;
}

AnsiString TLista::TaskName(int task_id) const {
    TListItem item;
    return FindTask(task_id, item) ? item.name : AnsiString();
}

int TLista::TaskType(int task_id) const {
    TListItem item;
    return FindTask(task_id, item) ? item.task_type : -1;
}

AnsiString TLista::AsText() const {
    AnsiString text;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += DefaultDateTimeText(items_[i].next_run) + " " + items_[i].name;
    }
    return text;
}

TDateTime ObetnijDoMinuty(TDateTime value) { return FromMs(MinuteOf(value) * kMsPerMinute); }

TDateTime NastepneUruchomienie(TDateTime interval, TDateTime start, TDateTime now) {
    int64_t start_ms = MinuteOf(start) * kMsPerMinute;
    int64_t interval_ms = MinuteOf(interval) * kMsPerMinute;
    // A row may hold a zero or negative interval: both repeat every minute instead of
    // putting the next run into the past on every pass.
    if (interval_ms <= 0) interval_ms = kMsPerMinute;
    int64_t now_ms = ToMs(now);
    if (now_ms < start_ms) return FromMs(start_ms);
    // With start 08:00 and one hour, now 10:20 is 140 minutes on, which rounds up to 3 steps and
    // gives 11:00. Seconds of now count: 10:00:30 also gives 11:00, while 10:00 sharp gives 2
    // steps and so 10:00 itself.
    int64_t steps = FloorDiv(now_ms - start_ms + interval_ms - 1, interval_ms);  // ceil
    int64_t offset = steps * interval_ms;
    // When now equals start there are zero steps; forcing one interval keeps the function from
    // handing back start again.
    if (offset < interval_ms) offset = interval_ms;
    return FromMs(start_ms + offset);
}

bool DzienTygodniaDozwolony(int days_of_week, TDateTime planned) {
    return IsBitSetInInt(DayOfWeek(planned), days_of_week);
}

bool WPrzerwie(TDateTime planned, TDateTime break_from, TDateTime break_to, TDateTime now) {
    constexpr int64_t kMinutesPerDay = 1440;
    auto minute_of_day = [](TDateTime value) {
        int64_t m = MinuteOf(value) % kMinutesPerDay;
        return m < 0 ? m + kMinutesPerDay : m;
    };
    int64_t from = minute_of_day(break_from);
    int64_t to = minute_of_day(break_to);
    // Two zero bounds mean no break; other equal bounds, such as 12:00 to 12:00, cover that single
    // minute.
    if (from == 0 && to == 0) return false;
    // 22:00 to 06:00 becomes minutes 1320 to 1800. A run planned for 05:00 today is minute 300,
    // outside today's window but inside yesterday's, which spans -120 to 360 on today's scale.
    if (from > to) to += kMinutesPerDay;
    int64_t today = FloorDiv(MinuteOf(now), kMinutesPerDay) * kMinutesPerDay;
    int64_t at = MinuteOf(planned);
    for (int64_t day : {today, today - kMinutesPerDay})
        if (at >= day + from && at <= day + to) return true;
    return false;
}

std::vector<int> ParseTaskIds(const AnsiString& text) {
    std::vector<int> ids;
    size_t pos = 0;
    // The bound includes text.size(), so a trailing comma yields one last empty piece: "5," is
    // rejected like "5,,7", while " 5, 7 " gives 5 and 7.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string piece = text.substr(pos, comma - pos);
        size_t b = piece.find_first_not_of(" \t\r\n");
        size_t e = piece.find_last_not_of(" \t\r\n");
        piece = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
        if (piece.empty()) return {};
        char* end = nullptr;
        // strtol sets errno on overflow but never resets it, so a stale error would reject a good
        // number. The range test matters where long is wider than int.
        errno = 0;
        long value = std::strtol(piece.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return {};
        ids.push_back(static_cast<int>(value));
        pos = comma + 1;
    }
    return ids;
}

TaskTypeRules RulesForType(TaskType task_type) {
    switch (task_type) {
        case kTypImport:
            return {2, 1};
        case kTypEksport:
        case kTypSkryptPascal:
        case kTypNarzedziaUzytkownika:
            return {2, 0};
        default:
            // Attachments (11) and unknown types run side by side, like most types.
            return {1, 0};
    }
}

AnsiString TaskTypeName(TaskType task_type) {
    switch (task_type) {
        case kTypAutoresponder:
            return std::string("Autoresponder"_w);
        case kTypBackup:
            return std::string("Backup"_w);
        case kTypImport:
            return std::string("Import"_w);
        case kTypUruchomienieProgramu:
            return std::string("Uruchomienie programu"_w);
        case kTypZapytanieSQL:
            return std::string("Zapytanie SQL"_w);
        case kTypEksport:
            return std::string("Eksport"_w);
        case kTypSkryptPascal:
            return std::string("Skrypt języka Pascal"_w);
        case kTypMailer:
            return std::string("Mailer"_w);
        case kTypNarzedziaUzytkownika:
            return std::string("Narzędzia użytkownika"_w);
        case kTypAplikacjaKonsoli:
            return std::string("Aplikacja konsoli"_w);
        case kTypZalaczniki:
            return std::string("Załączniki"_w);
        default:
            return {};
    }
}

}  // namespace orvix
