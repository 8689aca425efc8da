// The schedule of the scheduler thread: one item per active task of this computer with its
// next run, plus at most one reload marker; and the rules that decide when an item runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/module/TaskTypes.h"

namespace orvix {

inline constexpr int kItemTask = 1;
inline constexpr int kItemReload = 2;

struct TListItem {
    TDateTime next_run = 0;
    TDateTime planned_run = 0;  // the due time of the last start request
    int kind = kItemTask;
    TDateTime interval = 0;  // a span: one hour is 1/24
    int task_id = 0;
    TaskType task_type{};
    int options = 0;
    int wait_count = 0;        // starts refused because another task of the same type ran
    int days_of_week = 0;      // bit 1 Sunday .. bit 7 Saturday
    TDateTime break_from = 0;  // time of day only
    TDateTime break_to = 0;
    int notifications = 0;
    AnsiString name;
    AnsiString parameters;
    int exclusivity_group = 1;  // 2: one task of the type at a time
    int main_db_only = 0;       // 1: never in a replica
    AnsiString exclusions;      // ids of tasks that block this one while they run
    int next_task = -1;         // follow-up task, -1 for none
    int time_limit = 0;         // minutes; 0 or less for none
};

class TLista {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TListItem GetItem(int index) const;
    // Replaces the item at the index whole.
    void SetItem(int index, const TListItem& item);
    int GetWaitCount(int index) const;
    void SetWaitCount(int index, int count);
    int Add(const TListItem& item);
    void Clear() { items_.clear(); }

    // The last task item of that id; false (item untouched) when there is none.
    bool FindTask(int task_id, TListItem& item) const;
    AnsiString TaskName(int task_id) const;
    int TaskType(int task_id) const;  // -1 when none
    // One line per item: the next run (default date-time text), a blank and the name.
    AnsiString AsText() const;

    // Direct access for the scheduler's scan, which touches every item on every pass.
    std::vector<TListItem>& Items() { return items_; }
    const std::vector<TListItem>& Items() const { return items_; }

private:
    void CheckIndex(int index) const;
    std::vector<TListItem> items_;
};

// Seconds and milliseconds dropped.
TDateTime ObetnijDoMinuty(TDateTime value);

// The next run of a schedule with that interval whose first run is start, seen at now:
// start itself while it lies ahead, else the first multiple of the interval from start that
// is not earlier than now, and at least one interval on.
TDateTime NastepneUruchomienie(TDateTime interval, TDateTime start, TDateTime now);

// The planned run's day of the week has its bit in the mask.
bool DzienTygodniaDozwolony(int days_of_week, TDateTime planned);

// The planned time falls into the daily break window [from, to] (times of day, to the
// minute, bounds included); a window over midnight is taken from yesterday too.
bool WPrzerwie(TDateTime planned, TDateTime break_from, TDateTime break_to, TDateTime now);

// The ids of a comma-separated list; empty when any piece is not an integer.
std::vector<int> ParseTaskIds(const AnsiString& text);

// Exclusivity group and main-database-only flag of a task type.
struct TaskTypeRules {
    int exclusivity_group;
    int main_db_only;
};
TaskTypeRules RulesForType(TaskType task_type);

// The system's name of a task type ("Autoresponder" .. "Załączniki"); empty when unknown.
AnsiString TaskTypeName(TaskType task_type);

}  // namespace orvix
