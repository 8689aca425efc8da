#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "service/Lista.h"

using namespace orvix;

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}
TDateTime Hours(double h) { return h / 24.0; }
TDateTime Minutes(double m) { return m / 1440.0; }

}  // namespace

TEST(NextRunRule, Table) {
    struct Case {
        const char* name;
        TDateTime interval;
        TDateTime start;
        TDateTime now;
        TDateTime expected;
    };
    const Case kCases[] = {
        {"past start, hourly, odd now", Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 10, 20, 30), At(2020, 1, 1, 11, 0)},
        {"zero interval is one minute", 0, At(2020, 1, 1, 8, 0), At(2020, 1, 1, 8, 0, 30), At(2020, 1, 1, 8, 1)},
        {"future start keeps its minute", Hours(1), At(2020, 1, 1, 12, 0, 45), At(2020, 1, 1, 10, 0), At(2020, 1, 1, 12, 0)},
        {"due exactly now moves one interval", Hours(1), At(2020, 1, 1, 10, 0), At(2020, 1, 1, 10, 0), At(2020, 1, 1, 11, 0)},
        {"exact multiple is not earlier than now", Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 10, 0), At(2020, 1, 1, 10, 0)},
        {"just after a multiple goes to the next", Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 10, 0, 0, 1), At(2020, 1, 1, 11, 0)},
        {"interval seconds are dropped", Hours(1) + 30.0 / 86400, At(2020, 1, 1, 8, 0), At(2020, 1, 1, 8, 30), At(2020, 1, 1, 9, 0)},
        {"start seconds are dropped", Minutes(15), At(2020, 1, 1, 8, 0, 59), At(2020, 1, 1, 8, 7), At(2020, 1, 1, 8, 15)},
        {"daily over years", 1.0, At(2020, 1, 1, 6, 30), At(2024, 3, 1, 7, 0), At(2024, 3, 2, 6, 30)},
        {"negative interval repeats each minute", -Hours(1), At(2020, 1, 1, 8, 0), At(2020, 1, 1, 8, 0, 10), At(2020, 1, 1, 8, 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateTimeToMSecs(c.expected), DateTimeToMSecs(NastepneUruchomienie(c.interval, c.start, c.now)));
    }
}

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
        EXPECT_EQ(c.inside, WPrzerwie(c.planned, c.from, c.to, today));
    }
}

TEST(DayOfWeekMask, Table) {
    const TDateTime sunday = At(2024, 5, 12, 9, 0);
    struct Case {
        const char* name;
        int mask;
        TDateTime planned;
        bool runs;
    };
    const Case kCases[] = {
        {"sunday bit set", 0b0000010, sunday, true},
        {"sunday bit clear", 0b11111100, sunday, false},
        {"saturday bit", 0b10000000, sunday + 6, true},
        {"monday only, on tuesday", 0b00000100, sunday + 2, false},
        {"every day", 0b11111110, sunday + 3, true},
        {"empty mask", 0, sunday + 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.runs, DzienTygodniaDozwolony(c.mask, c.planned));
    }
}

TEST(ExclusionList, Table) {
    struct Case {
        const char* text;
        std::vector<int> ids;
    };
    const Case kCases[] = {
        {"", {}},          {"7", {7}},           {"1,2,3", {1, 2, 3}}, {" 4 , 5 ", {4, 5}},
        {"1,x", {}},       {"1,,2", {}},         {"1;2", {}},          {"99999999999", {}},
        {"-3", {-3}},      {"2,", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.ids, ParseTaskIds(c.text));
    }
}

TEST(TaskTypes, RulesAndNames) {
    struct Case {
        int type;
        int group;
        int main_only;
        const char* name_utf8;
    };
    const Case kCases[] = {
        {1, 1, 0, "Autoresponder"}, {3, 2, 1, "Import"}, {6, 2, 0, "Eksport"},
        {7, 2, 0, "Skrypt języka Pascal"}, {9, 2, 0, "Narzędzia użytkownika"}, {10, 1, 0, "Aplikacja konsoli"},
        {11, 1, 0, "Załączniki"}, {12, 1, 0, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.group, RulesForType(c.type).exclusivity_group);
        EXPECT_EQ(c.main_only, RulesForType(c.type).main_db_only);
        EXPECT_EQ(Utf8ToWin1250(c.name_utf8), TaskTypeName(c.type));
    }
}

TEST(MinutesText, PolishPlural) {
    struct Case {
        int n;
        const char* text;
    };
    const Case kCases[] = {{1, "1 minuta"},   {2, "2 minuty"},    {4, "4 minuty"},   {5, "5 minut"},
                           {12, "12 minut"},  {14, "14 minut"},   {22, "22 minuty"}, {112, "112 minut"},
                           {0, "0 minut"},    {-3, "-3 minuty"},  {-1, "-1 minuta"}, {21, "21 minut"}};
    for (const auto& c : kCases) EXPECT_EQ(c.text, MinutyText(c.n));
}

TEST(TimeTexts, Forms) {
    EXPECT_EQ("2024.05.12 09:03:07", FormatStamp(At(2024, 5, 12, 9, 3, 7), '.'));
    EXPECT_EQ("2024/05/12 09:03:07", FormatStamp(At(2024, 5, 12, 9, 3, 7), '/'));
    EXPECT_EQ("01:02:03.456", DurationText(EncodeTime(1, 2, 3, 456)));
}

TEST(ScheduleList, IndexFindAndText) {
    TLista list;
    TListItem a;
    a.task_id = 5;
    a.name = "A";
    a.task_type = 3;
    a.next_run = At(2024, 1, 2, 3, 4, 5);
    TListItem b = a;
    b.name = "B";
    b.task_type = 4;
    b.next_run = At(2024, 1, 3, 0, 0);
    TListItem marker;
    marker.kind = kItemReload;
    marker.task_id = 5;
    marker.name = "";
    EXPECT_EQ(1, list.Add(a));
    EXPECT_EQ(2, list.Add(b));
    EXPECT_EQ(3, list.Add(marker));

    TListItem found;
    ASSERT_TRUE(list.FindTask(5, found));
    EXPECT_EQ("B", found.name);  // the last task item of the id; markers are not tasks
    EXPECT_EQ(4, list.TaskType(5));
    EXPECT_EQ(-1, list.TaskType(6));
    EXPECT_EQ("", list.TaskName(6));
    found.name = "kept";
    EXPECT_FALSE(list.FindTask(6, found));
    EXPECT_EQ("kept", found.name);

    EXPECT_EQ("2024-01-02 03:04:05 A\r\n2024-01-03 B\r\n1899-12-30 ", list.AsText());

    for (int bad : {-1, 3}) {
        try {
            list.GetItem(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string("Nieprawidłowy index: "_w) + std::to_string(bad), e.Message());
        }
    }
    EXPECT_THROW(list.SetWaitCount(7, 1), Exception);
    list.SetWaitCount(1, 4);
    EXPECT_EQ(4, list.GetWaitCount(1));
}
