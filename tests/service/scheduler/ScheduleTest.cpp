/*
 * Pins down the scheduler's rules with fixed dates and in-memory lists, so no case depends on the
 * clock or on a database. The first half feeds tables to plain functions: when a task runs next,
 * whether a break window or a weekday mask forbids it, how id lists and event names are parsed,
 * and how texts are formed. The second half follows a TListItem: it is stored in a TLista,
 * ScanSchedule turns due items into posted messages, and TListaZadan::StartWorker looks up the
 * same list to create or refuse a worker. The wait count links those two steps: a refused start
 * raises it, and the scan orders its messages by it.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "service/module/TaskReport.h"
#include "service/scheduler/DataModuleMain.h"
#include "service/scheduler/Lista.h"
#include "service/scheduler/ListaZadan.h"
#include "service/scheduler/MainThread.h"

using namespace orvix;

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}
// A TDateTime counts days, so an hour is 1/24 and a minute 1/1440: Hours(6) is 0.25.
TDateTime Hours(double h) { return h / 24.0; }
TDateTime Minutes(double m) { return m / 1440.0; }

}  // namespace

// The rule expected here: cut the seconds from start and interval, keep a start that is still
// ahead, otherwise step from the start to the first multiple not earlier than now. Start 8:00,
// hourly, now 10:20:30 gives 11:00. A multiple that equals now is kept (start 8:00, now 10:00
// gives 10:00), but a start that itself equals now moves on one interval, so a run just started is
// not planned again for the same moment. Zero and negative intervals count as one minute.
TEST(NextRunRule, Table) {
    struct Case {
        const char* name;
        TDateTime interval;
        TDateTime start;
        TDateTime now;
        TDateTime expected;
    };
    const Case kCases[] = {
        {"past start, hourly, odd now", Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 10, 20, 30),
         At(2020, 1, 1, 11, 0)},
        {"zero interval is one minute", 0, At(2020, 1, 1, 8, 0), At(2020, 1, 1, 8, 0, 30), At(2020, 1, 1, 8, 1)},
        {"future start keeps its minute", Hours(1), At(2020, 1, 1, 12, 0, 45), At(2020, 1, 1, 10, 0),
         At(2020, 1, 1, 12, 0)},
        {"due exactly now moves one interval", Hours(1), At(2020, 1, 1, 10, 0), At(2020, 1, 1, 10, 0),
         At(2020, 1, 1, 11, 0)},
        {"exact multiple is not earlier than now", Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 10, 0),
         At(2020, 1, 1, 10, 0)},
        {"just after a multiple goes to the next", Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 10, 0, 0, 1),
         At(2020, 1, 1, 11, 0)},
        {"interval seconds are dropped", Hours(1) + 30.0 / 86400, At(2020, 1, 1, 8, 0), At(2020, 1, 1, 8, 30),
         At(2020, 1, 1, 9, 0)},
        {"start seconds are dropped", Minutes(15), At(2020, 1, 1, 8, 0, 59), At(2020, 1, 1, 8, 7),
         At(2020, 1, 1, 8, 15)},
        {"daily over years", 1.0, At(2020, 1, 1, 6, 30), At(2024, 3, 1, 7, 0), At(2024, 3, 2, 6, 30)},
        {"negative interval repeats each minute", -Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 8, 0, 10),
         At(2020, 1, 1, 8, 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Compared in whole milliseconds, because day fractions such as 1/24 have no exact binary
        // form and two ways of reaching the same time may differ in the last bits.
        EXPECT_EQ(DateTimeToMSecs(c.expected), DateTimeToMSecs(NastepneUruchomienie(c.interval, c.start, c.now)));
    }
}

// Only the time of day of the bounds counts; the window is laid on today and on yesterday. The
// second is what makes 22:00 to 6:00 cover 5:00 today, in the window that opened last evening. The
// end minute belongs to the window as a whole: with an end of 11:00, 11:00:59 is inside and 11:01
// is outside. Two zero bounds mean no window, so a run planned for midnight is not held back,
// while a zero start with a set end is a real window from midnight.
TEST(BreakWindow, Table) {
    const TDateTime today = At(2024, 5, 15, 12, 0);
    struct Case {
        const char* name;
        TDateTime from, to, planned;
        bool inside;
    };
    const Case kCases[] = {
        {"no window", 0, 0, At(2024, 5, 15, 0, 0), false},
        {"inside a day window", Hours(10), Hours(11), At(2024, 5, 15, 10, 30), true},
        {"start bound included", Hours(10), Hours(11), At(2024, 5, 15, 10, 0), true},
        {"end minute included", Hours(10), Hours(11), At(2024, 5, 15, 11, 0, 59), true},
        {"minute after the end", Hours(10), Hours(11), At(2024, 5, 15, 11, 1), false},
        {"second before the start", Hours(10), Hours(11), At(2024, 5, 15, 9, 59, 59), false},
        {"yesterday's window", Hours(10), Hours(11), At(2024, 5, 14, 10, 30), true},
        {"two days ago is not looked at", Hours(10), Hours(11), At(2024, 5, 13, 10, 30), false},
        {"over midnight, evening", Hours(22), Hours(6), At(2024, 5, 15, 23, 30), true},
        {"over midnight, early morning", Hours(22), Hours(6), At(2024, 5, 15, 5, 0), true},
        {"over midnight, noon", Hours(22), Hours(6), At(2024, 5, 15, 12, 0), false},
        {"bounds carry a date", At(2001, 1, 1, 10, 0), At(1999, 7, 7, 11, 0), At(2024, 5, 15, 10, 45), true},
        {"only the end set", 0, Hours(2), At(2024, 5, 15, 1, 0), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The planned time comes first and the bounds after it, unlike the order of the fields in
        // the table.
        EXPECT_EQ(c.inside, WPrzerwie(c.planned, c.from, c.to, today));
    }
}

// Bit n of the mask stands for day n of the week, counted from Sunday as 1 to Saturday as 7; bit 0
// is set in none of the rows. Monday is therefore bit 2 (0b00000100), and the run planned for
// sunday + 2, a Tuesday, needs bit 3 and is refused.
TEST(DayOfWeekMask, Table) {
    const TDateTime sunday = At(2024, 5, 12, 9, 0);
    struct Case {
        const char* name;
        int mask;
        TDateTime planned;
        bool runs;
    };
    const Case kCases[] = {
        {"sunday bit set", 0b0000010, sunday, true},    {"sunday bit clear", 0b11111100, sunday, false},
        {"saturday bit", 0b10000000, sunday + 6, true}, {"monday only, on tuesday", 0b00000100, sunday + 2, false},
        {"every day", 0b11111110, sunday + 3, true},    {"empty mask", 0, sunday + 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.runs, DzienTygodniaDozwolony(c.mask, c.planned));
    }
}

// Parsing is all or nothing: one bad piece drops the numbers already read, so "1,x" gives no ids
// rather than 1. A doubled or trailing comma, another separator and a number too large for an int
// count as bad; spaces around a number and a minus sign do not.
TEST(ExclusionList, Table) {
    struct Case {
        const char* text;
        std::vector<int> ids;
    };
    const Case kCases[] = {
        {"", {}},     {"7", {7}},  {"1,2,3", {1, 2, 3}}, {" 4 , 5 ", {4, 5}}, {"1,x", {}},
        {"1,,2", {}}, {"1;2", {}}, {"99999999999", {}},  {"-3", {-3}},        {"2,", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.ids, ParseTaskIds(c.text));
    }
}

// Group 2 marks the types of which one task at a time may run, as the RunningTasks test below
// shows; group 1 tasks do not wait for each other. Import alone is bound to the main database. The
// value 12, outside the named types, gets the ordinary rules instead of an error.
TEST(TaskTypes, RulesAndNames) {
    struct Case {
        TaskType type;
        int group;
        int main_only;
        const char* name_utf8;
    };
    const Case kCases[] = {
        {kTypAutoresponder, 1, 0, "Autoresponder"},
        {kTypBackup, 1, 0, "Backup"},
        {kTypImport, 2, 1, "Import"},
        {kTypUruchomienieProgramu, 1, 0, "Uruchomienie programu"},
        {kTypZapytanieSQL, 1, 0, "Zapytanie SQL"},
        {kTypEksport, 2, 0, "Eksport"},
        {kTypSkryptPascal, 2, 0, "Skrypt języka Pascal"},
        {kTypMailer, 1, 0, "Mailer"},
        {kTypNarzedziaUzytkownika, 2, 0, "Narzędzia użytkownika"},
        {kTypAplikacjaKonsoli, 1, 0, "Aplikacja konsoli"},
        {kTypZalaczniki, 1, 0, "Załączniki"},
        {static_cast<TaskType>(12), 1, 0, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.group, RulesForType(c.type).exclusivity_group);
        EXPECT_EQ(c.main_only, RulesForType(c.type).main_db_only);
        // The table is written in UTF-8 while the names are Windows-1250, so the expected text is
        // converted first: "ę" is two bytes in one and a single byte in the other.
        EXPECT_EQ(Utf8ToWin1250(c.name_utf8), TaskTypeName(c.type));
    }
}

// Polish takes "minuty" after a last digit of 2 to 4, except when the last two digits are 12 to
// 14: 22 gives "minuty" but 112 gives "minut". Only 1 itself takes "minuta", so 21 is "minut". The
// sign does not change the form.
TEST(MinutesText, PolishPlural) {
    struct Case {
        int n;
        const char* text;
    };
    const Case kCases[] = {{1, "1 minuta"},  {2, "2 minuty"},   {4, "4 minuty"},   {5, "5 minut"},
                           {12, "12 minut"}, {14, "14 minut"},  {22, "22 minuty"}, {112, "112 minut"},
                           {0, "0 minut"},   {-3, "-3 minuty"}, {-1, "-1 minuta"}, {21, "21 minut"}};
    for (const auto& c : kCases) EXPECT_EQ(c.text, MinutyText(c.n));
}

TEST(TimeTexts, Forms) {
    EXPECT_EQ("2024.05.12 09:03:07", FormatStamp(At(2024, 5, 12, 9, 3, 7), '.'));
    // As in the format patterns of the system, "/" stands for the date separator of the settings.
    EXPECT_EQ("2024.05.12 09:03:07", FormatStamp(At(2024, 5, 12, 9, 3, 7), '/'));
    EXPECT_EQ("01:02:03.456", DurationText(EncodeTime(1, 2, 3, 456)));
}

TEST(ScheduleList, IndexFindAndText) {
    TLista list;
    TListItem a;
    a.task_id = 5;
    a.name = "A";
    a.task_type = kTypImport;
    a.next_run = At(2024, 1, 2, 3, 4, 5);
    TListItem b = a;
    b.name = "B";
    b.task_type = kTypUruchomienieProgramu;
    b.next_run = At(2024, 1, 3, 0, 0);
    // The marker shares id 5 and is added last, so a lookup that ignored the kind of an item would
    // return it instead of B.
    TListItem marker;
    marker.kind = kItemReload;
    marker.task_id = 5;
    marker.name = "";
    // Add returns the number of items after the insertion, so the new item's index is one less.
    EXPECT_EQ(1, list.Add(a));
    EXPECT_EQ(2, list.Add(b));
    EXPECT_EQ(3, list.Add(marker));

    TListItem found;
    ASSERT_TRUE(list.FindTask(5, found));
    EXPECT_EQ("B", found.name);  // the last task item of the id; markers are not tasks
    EXPECT_EQ(kTypUruchomienieProgramu, list.TaskType(5));
    EXPECT_EQ(-1, list.TaskType(6));
    EXPECT_EQ("", list.TaskName(6));
    // Set beforehand to show that a failed search leaves the caller's item as it was.
    found.name = "kept";
    EXPECT_FALSE(list.FindTask(6, found));
    EXPECT_EQ("kept", found.name);

    // A time of exactly midnight is left out, so B shows its date only. The marker's next_run was
    // not set and is 0, which is 30.12.1899, day zero of TDateTime. Lines are parted by CR LF,
    // with none after the last.
    EXPECT_EQ("02.01.2024 03:04:05 A\r\n03.01.2024 B\r\n30.12.1899 ", list.AsText());

    // The nearest indexes on either side of the valid range 0 to 2.
    for (int bad : {-1, 3}) {
        try {
            list.GetItem(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string("Nieprawidłowy index: "_w) + std::to_string(bad), e.Message());
        }
    }
    // The first argument is an index in the list, not a task id: index 1 below is item B, whose id
    // is 5.
    EXPECT_THROW(list.SetWaitCount(7, 1), Exception);
    list.SetWaitCount(1, 4);
    EXPECT_EQ(4, list.GetWaitCount(1));
}

TEST(ScheduleList, SetItemReplacesTheWholeItemAtAValidIndex) {
    TLista list;
    TListItem a;
    a.task_id = 5;
    a.name = "A";
    a.wait_count = 2;
    TListItem b = a;
    b.task_id = 6;
    b.name = "B";
    list.Add(a);
    list.Add(b);
    // The wait count is left at its default, so the 2 of the replaced item would show if SetItem
    // merged fields instead of replacing them.
    TListItem c;
    c.task_id = 9;
    c.name = "C";
    c.next_run = At(2024, 1, 3, 0, 0);
    list.SetItem(0, c);
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ("", list.TaskName(5));
    EXPECT_EQ("C", list.TaskName(9));
    EXPECT_EQ(0, list.GetWaitCount(0));  // nothing of the old item stays
    EXPECT_EQ("03.01.2024 C\r\n30.12.1899 B", list.AsText());
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        try {
            list.SetItem(bad, a);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string("Nieprawidłowy index: "_w) + std::to_string(bad), e.Message());
        }
    }
    // A refused SetItem must not have changed any item on its way to the exception.
    EXPECT_EQ("03.01.2024 C\r\n30.12.1899 B", list.AsText());
}

// Names match exactly and with case, and whatever follows a RUN or KILL prefix must be a number to
// its last character: "RUN_ZWZADANIE_42" posts task 42, "RUN_ZWZADANIE_4x" posts nothing. The id
// travels in wparam; lparam is 1 for a start from an event and 0 for a stop.
TEST(DatabaseEvents, NamesBecomeMessages) {
    struct Case {
        const char* name;
        bool posted;
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
    };
    const Case kCases[] = {
        {"ZWHARMONOGRAM", true, kWmReload, 1, 0},
        {"ZWPING", true, kWmPing, 0, 0},
        {"RUN_ZWZADANIE_42", true, kWmStartTask, 42, 1},
        {"KILL_ZWZADANIE_7", true, kWmStopTask, 7, 0},
        {"RUN_ZWZADANIE_", false, 0, 0, 0},
        {"RUN_ZWZADANIE_4x", false, 0, 0, 0},
        {"KILL_ZWZADANIE_abc", false, 0, 0, 0},
        {"ZWLOG", false, 0, 0, 0},
        {"zwping", false, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ThreadMessage msg;
        ASSERT_EQ(c.posted, EventToMessage(c.name, msg));
        if (!c.posted) continue;
        EXPECT_EQ(c.message, msg.message);
        EXPECT_EQ(c.wparam, msg.wparam);
        EXPECT_EQ(c.lparam, msg.lparam);
    }
}

namespace {

struct Posted {
    uint32_t message;
    int id;
};

// Records the messages in the order ScanSchedule posts them, without lparam. The scan also changes
// the list, moving next_run of due tasks, so a second call on the same list sees the result of the
// first.
std::vector<Posted> Scan(TLista& list, TDateTime now) {
    std::vector<Posted> out;
    ScanSchedule(list, now, [&](uint32_t m, uintptr_t w, intptr_t) { out.push_back({m, static_cast<int>(w)}); });
    return out;
}

TListItem Task(int id, TDateTime next_run, TDateTime interval, int wait_count = 0) {
    TListItem item;
    item.task_id = id;
    item.next_run = next_run;
    item.interval = interval;
    item.wait_count = wait_count;
    return item;
}

}  // namespace

// A short delay is tolerated: 19 s late still starts, 25 s late does not. Either way next_run
// moves on from the moment of the scan, so a schedule that was held up does not make up for missed
// runs: due at 10:00 and scanned at 13:00:05, the hourly task goes straight to 14:00. A task not
// yet due keeps its time.
TEST(ScheduleScan, DueRunsStartLateOnesAreSkipped) {
    const TDateTime ten = At(2024, 5, 15, 10, 0);
    struct Case {
        const char* name;
        double seconds_after;
        bool starts;
        TDateTime next_run;
    };
    const Case kCases[] = {
        {"not due yet", -1, false, ten},
        {"due now", 0, true, At(2024, 5, 15, 11, 0)},
        {"19 s late", 19, true, At(2024, 5, 15, 11, 0)},
        {"25 s late is skipped", 25, false, At(2024, 5, 15, 11, 0)},
        {"hours late is skipped, next interval on", 3 * 3600 + 5, false, At(2024, 5, 15, 14, 0)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TLista list;
        list.Add(Task(8, ten, Hours(1)));
        auto posted = Scan(list, ten + c.seconds_after / 86400);
        ASSERT_EQ(c.starts ? 1u : 0u, posted.size());
        if (c.starts) {
            EXPECT_EQ(kWmStartTask, posted[0].message);
            EXPECT_EQ(8, posted[0].id);
            // planned_run keeps the time the run was due, not the time of the scan: 10:00:00 even
            // when it starts 19 s late.
            EXPECT_EQ(DateTimeToMSecs(ten), DateTimeToMSecs(list.GetItem(0).planned_run));
        }
        EXPECT_EQ(DateTimeToMSecs(c.next_run), DateTimeToMSecs(list.GetItem(0).next_run));
    }
}

// Tasks that have waited more go first, but the counts are compared as text in falling order, so 9
// comes before 10 and task 2 before task 3. In the last scan, a second later, the three tasks have
// moved on to 11:00 and only the marker is still due, hence one message.
TEST(ScheduleScan, ReloadMarkerAndWaitOrder) {
    const TDateTime now = At(2024, 5, 15, 10, 0);
    TLista list;
    TListItem marker;
    marker.kind = kItemReload;
    marker.next_run = now;
    marker.task_id = -1;
    list.Add(Task(1, now, Hours(1), 0));
    list.Add(Task(2, now, Hours(1), 9));
    list.Add(Task(3, now, Hours(1), 10));  // "10" sorts before "9" as text
    list.Add(marker);
    auto posted = Scan(list, now);
    ASSERT_EQ(4u, posted.size());
    EXPECT_EQ(2, posted[0].id);
    EXPECT_EQ(3, posted[1].id);
    // Ties (the marker and task 1, both 0) in no particular order.
    int reloads = 0, starts_of_1 = 0;
    for (size_t i = 2; i < 4; ++i) {
        reloads += posted[i].message == kWmReload;
        starts_of_1 += posted[i].message == kWmStartTask && posted[i].id == 1;
    }
    EXPECT_EQ(1, reloads);
    EXPECT_EQ(1, starts_of_1);
    // The marker stays until a reload replaces the schedule.
    EXPECT_EQ(1u, Scan(list, now + 1.0 / 86400).size());
}

// Follows two tasks of one type through start, refusal and release. For types of group 2 the
// second is refused while the first runs, and the caller gets the name of the blocking task; for
// the others both run side by side. A second start of a task already running is refused for either
// group.
TEST(RunningTasks, OnePerTypeAndDuplicateStarts) {
    struct Case {
        TaskType type;
        bool waits;
    };
    const Case kCases[] = {{kTypImport, true},        {kTypEksport, true},
                           {kTypSkryptPascal, true},  {kTypNarzedziaUzytkownika, true},
                           {kTypZapytanieSQL, false}, {kTypZalaczniki, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        TLista list;
        for (int id : {1, 2}) {
            TListItem item = Task(id, 0, Hours(1));
            item.task_type = c.type;
            item.name = "T" + std::to_string(id);
            TaskTypeRules rules = RulesForType(c.type);
            item.exclusivity_group = rules.exclusivity_group;
            list.Add(item);
        }
        TListaZadan running(nullptr);
        TWorkerContext context;
        AnsiString blocking;
        std::shared_ptr<thWokerBase> first;
        ASSERT_EQ(TListaZadan::kStartCreated, running.StartWorker(1, list, context, blocking, &first));
        EXPECT_EQ(TListaZadan::kStartRefusedRunning, running.StartWorker(1, list, context, blocking));
        int second = running.StartWorker(2, list, context, blocking);
        if (c.waits) {
            EXPECT_EQ(TListaZadan::kStartRefusedType, second);
            EXPECT_EQ("T1", blocking);
            // Index 1 is task 2, the one refused. Each refusal for its type adds one, which moves
            // the task forward in later scans; a start that succeeds sets the count back to 0.
            EXPECT_EQ(1, list.GetWaitCount(1));
            EXPECT_EQ(TListaZadan::kStartRefusedType, running.StartWorker(2, list, context, blocking));
            EXPECT_EQ(2, list.GetWaitCount(1));
        } else {
            EXPECT_EQ(TListaZadan::kStartCreated, second);
        }
        int found = 0;
        // Task 5 is not running, so the search goes on through the ids and reports 1.
        EXPECT_TRUE(running.FindRunning({5, 1}, found));
        EXPECT_EQ(1, found);
        // The end of a run frees that run's worker only.
        EXPECT_TRUE(running.Remove(first->Serial()));
        EXPECT_FALSE(running.Remove(first->Serial()));
        EXPECT_FALSE(running.IsRunning(1));
        if (c.waits) {
            EXPECT_EQ(TListaZadan::kStartCreated, running.StartWorker(2, list, context, blocking));
            EXPECT_EQ(0, list.GetWaitCount(1));
        }
        // An id without a task item is never started.
        EXPECT_EQ(TListaZadan::kStartRefusedRunning, running.StartWorker(99, list, context, blocking));
    }
}

// A start that fails while the worker is being made must leave no entry behind, or the next start
// of the task would be refused as already running. One type of each group is tried, since the
// group decides which checks a start passes through.
TEST(RunningTasks, WorkerThatCannotBeCreatedLeavesItsTaskStartable) {
    for (TaskType type : {kTypImport, kTypZapytanieSQL}) {
        SCOPED_TRACE(type);
        TLista list;
        TListItem item = Task(1, 0, Hours(1));
        item.task_type = type;
        item.exclusivity_group = RulesForType(type).exclusivity_group;
        list.Add(item);
        TListaZadan running(nullptr);
        TWorkerContext context;
        // The factory in the context takes the place of the usual creation; setting it to null
        // further down brings the usual one back.
        context.make_worker = [](thWokerBase::Params) -> std::shared_ptr<thWokerBase> {
            throw Exception("no worker for the test");
        };
        AnsiString blocking;
        try {
            running.StartWorker(1, list, context, blocking);
            ADD_FAILURE() << "a failed creation must reach the caller";
        } catch (const Exception& e) {
            EXPECT_EQ("no worker for the test", e.Message());
        }
        EXPECT_FALSE(running.IsRunning(1));
        EXPECT_EQ(0u, running.Count());
        // The next start is not refused as a duplicate.
        context.make_worker = nullptr;
        std::shared_ptr<thWokerBase> worker;
        EXPECT_EQ(TListaZadan::kStartCreated, running.StartWorker(1, list, context, blocking, &worker));
        EXPECT_TRUE(running.IsRunning(1));
        EXPECT_TRUE(running.Remove(worker->Serial()));
    }
}
