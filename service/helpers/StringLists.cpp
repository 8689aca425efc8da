/*
 * Joins list items with commas, cuts lists into smaller ones and searches a list in byte order.
 * JoinListRange is meant for a loop: the caller starts at position 0 and hands the same variable
 * back until the answer is false. Commas inside items are not escaped.
 */
#include "service/helpers/StringLists.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace orvix {

AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator) {
    if (!first.empty() && !second.empty()) return AnsiString(first) + AnsiString(separator) + AnsiString(second);
    return AnsiString(first.empty() ? second : first);
}

AnsiString JoinListWithCommas(const TStringList* list) {
    AnsiString out;
    if (!list) return out;
    for (int i = 0; i < list->Count(); ++i) {
        if (i > 0) out += ',';
        out += (*list)[i];
    }
    return out;
}

bool JoinListRange(const TStringList* list, int limit, int mode, AnsiString& text, int& position) {
    if (!list || list->Count() == 0 || position < 0 || position >= list->Count()) return false;
    text.clear();
    if (mode != 0 && mode != 1) return false;
    int index = position;
    if (mode == 0) {
        // A limit below one would never move the position on.
        const int take = std::max(limit, 1);
        for (; index < list->Count() && index < position + take; ++index) text += (*list)[index] + ",";
        // May pass the end: five items with limit 3 give positions 3 and 6, and the check at the
        // top then ends the loop.
        position += take;
    } else {
        // The first item is taken even when it alone is longer than the limit, for the same reason.
        for (; index < list->Count(); ++index) {
            // Commas already written count, the one after the new item does not: with limit 6,
            // "abc" and "de" give 4 + 2 and still fit.
            if (index > position && static_cast<int>(text.size() + (*list)[index].size()) > limit) break;
            text += (*list)[index] + ",";
        }
        position = index;
    }
    if (!text.empty()) text.pop_back();
    return true;
}

void SplitIntoChunks(const TStringList& list, int max_items, int max_length, std::vector<TStringList>& lists,
                     std::string_view suffix, std::string_view prefix) {
    // Lists already present are kept, and an empty input still adds one empty list.
    lists.emplace_back();
    size_t text_length = 0;  // the current list's Text: each line with CR LF
    for (int i = 0; i < list.Count(); ++i) {
        const AnsiString item = AnsiString(prefix) + list[i] + AnsiString(suffix);
        if (static_cast<int>(text_length + item.size()) > max_length || lists.back().Count() >= max_items) {
            lists.emplace_back();
            text_length = 0;
        }
        lists.back().Add(item);
        text_length += item.size() + 2;
    }
}

// Binary search that needs the items in CompareStr order. index gets the first item not below
// text, which is the place to insert it when absent: "b" in "a", "c" gives 1 and false.
bool TStringListExt::Find(std::string_view text, int& index) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareStr((*this)[mid], text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && CompareStr((*this)[lo], text) == 0;
}

}  // namespace orvix
