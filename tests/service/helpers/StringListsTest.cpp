/*
 * Tests joining a string list into comma-separated texts, cutting it into ranges or into lists of
 * limited size, and the searching and sorting of the extended list. The range and chunk tests run
 * tables of cases in which one list is consumed piece by piece and the pieces are compared as a
 * whole. That catches lost or repeated items as well as wrong cuts.
 */
#include <gtest/gtest.h>

#include "service/helpers/StringLists.h"

using namespace orvix;

TEST(StringLists, JoiningLists) {
    EXPECT_EQ("a, b", JoinNonEmpty("a", "b", ", "));
    EXPECT_EQ("a", JoinNonEmpty("a", "", ", "));
    EXPECT_EQ("b", JoinNonEmpty("", "b", ", "));
    EXPECT_EQ("", JoinNonEmpty("", "", ", "));

    TStringList list;
    EXPECT_EQ("", JoinListWithCommas(nullptr));
    EXPECT_EQ("", JoinListWithCommas(&list));
    for (const char* item : {"11", "2", "333", "4", "55555"}) list.Add(item);
    EXPECT_EQ("11,2,333,4,55555", JoinListWithCommas(&list));

    struct RangeCase {
        const char* name;
        int limit;
        int mode;
        std::vector<std::string> texts;
    };
    // Position starts at 0 and each call takes the next items. In mode 1 the commas count: with
    // limit 6, "11,2" is 4 characters and adding ",333" would make 8, so the range ends there.
    // With limit 4, "333,4" is 5 characters, so "333" stands alone. A limit too small for an item
    // still yields that item, otherwise a caller's loop would not end.
    const RangeCase ranges[] = {
        {"mode 0 by count", 2, 0, {"11,2", "333,4", "55555"}},
        {"mode 1 by length", 6, 1, {"11,2", "333,4", "55555"}},
        {"mode 1 length counts the commas", 4, 1, {"11,2", "333", "4", "55555"}},
        {"mode 1 item longer than the limit still advances", 3, 1, {"11", "2", "333", "4", "55555"}},
        {"mode 0 limit below one still advances", 0, 0, {"11", "2", "333", "4", "55555"}},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        AnsiString text;
        // The same variable goes into every call of the loop, which carries on from where the last
        // range stopped. The cap of 10 texts ends the loop even if a range fails to advance.
        int position = 0;
        while (JoinListRange(&list, c.limit, c.mode, text, position) && texts.size() < 10) texts.push_back(text);
        EXPECT_EQ(c.texts, texts);
    }
    // A refused range leaves the text as it was, an unknown mode finds it emptied.
    struct FalseCase {
        const char* name;
        const TStringList* list;
        int mode;
        int position;
        AnsiString text_after;
    };
    const FalseCase refusals[] = {
        {"unknown mode 2", &list, 2, 0, ""},
        {"unknown mode -1", &list, -1, 0, ""},
        {"no list", nullptr, 0, 0, "kept"},
        {"position at the count", &list, 0, 5, "kept"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        AnsiString text = "kept";
        // A copy, because the call takes the position by reference; comparing it with the case
        // afterwards shows that a refusal does not move it.
        int position = c.position;
        EXPECT_FALSE(JoinListRange(c.list, 2, c.mode, text, position));
        EXPECT_EQ(c.text_after, text);
        EXPECT_EQ(c.position, position);
    }
}

TEST(StringLists, SplitIntoChunksBoundsItemsAndLength) {
    TStringList list;
    for (const char* item : {"1", "22", "333", "4444444444", "5"}) list.Add(item);
    struct Case {
        const char* name;
        int max_items;
        int max_length;
        std::vector<std::string> texts;  // each list's items joined by "|"
    };
    const Case cases[] = {
        {"by count", 2, 1000, {"'1'|'22'", "'333'|'4444444444'", "'5'"}},
        // "'1'\r\n" is 5 characters, so 5 + 4 fits into 10 and 9 + 5 does not.
        {"by length", 100, 10, {"'1'|'22'", "'333'", "'4444444444'", "'5'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TStringList> lists;
        SplitIntoChunks(list, c.max_items, c.max_length, lists, "'", "'");
        std::vector<std::string> texts;
        for (const auto& l : lists) {
            std::string joined;
            // The quotes seen in the expected texts are part of the stored items; the bar is added
            // here between items.
            for (int i = 0; i < l.Count(); ++i) joined += (i ? "|" : "") + l[i];
            texts.push_back(joined);
        }
        EXPECT_EQ(c.texts, texts);
    }
    // An item too long for any list leaves the first list empty when it comes first.
    TStringList long_first;
    long_first.Add("4444444444");
    long_first.Add("1");
    std::vector<TStringList> lists;
    SplitIntoChunks(long_first, 100, 10, lists, "'", "'");
    // Stops the test if the count is wrong, as the lines below index the lists directly.
    ASSERT_EQ(3u, lists.size());
    EXPECT_EQ(0, lists[0].Count());
    EXPECT_EQ("'4444444444'", lists[1][0]);
    EXPECT_EQ("'1'", lists[2][0]);
}

TEST(TStringListExt, SearchesOrdinallyAndSortsOnlyWhenAsked) {
    TStringListExt list;
    for (const char* id : {"b", "B", "a", "C"}) list.Add(id);
    list.SetSorted(true);  // keeps the order
    EXPECT_EQ("b,B,a,C", list.CommaText());
    list.SortList();  // the list's ordinary, case-insensitive order
    // Just the two ends are checked, because "b" and "B" compare equal in this order and either
    // may come first.
    EXPECT_EQ("a", list[0]);
    EXPECT_EQ("C", list[3]);

    TStringListExt ids;
    // Set before anything is added, so each item goes to its sorted place; set on a filled list,
    // as above, it moves nothing.
    ids.SetSorted(true);
    for (const char* id : {"<m2@x>", "<M1@x>", "<m1@x>"}) ids.AddObject(id, 7);
    EXPECT_EQ("<M1@x>,<m1@x>,<m2@x>", ids.CommaText());  // byte order: capitals first
    int index = -1;
    EXPECT_TRUE(ids.Find("<m1@x>", index));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(ids.Find("<M2@x>", index));
    EXPECT_EQ(2, ids.IndexOf("<m2@x>"));
    EXPECT_EQ(-1, ids.IndexOf("<M2@X>"));
}
