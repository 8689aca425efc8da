// Lists joined into texts and cut into smaller lists, as the task modules send them on, and a
// list that is searched by ordinal comparison.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator);
AnsiString JoinListWithCommas(const TStringList* list);
// Mode 0: up to limit items from position; mode 1: items while the text stays within limit
// characters. Both take at least one item, so a caller's loop always advances.
bool JoinListRange(const TStringList* list, int limit, int mode, AnsiString& text, int& position);
// Cuts a list into lists of at most max_items items and max_length characters of text,
// each item written as prefix + item + suffix.
void SplitIntoChunks(const TStringList& list, int max_items, int max_length, std::vector<TStringList>& lists,
                     std::string_view suffix, std::string_view prefix);

// A list searched by ordinal (byte) comparison and never sorted by itself: setting Sorted
// keeps the order, and SortList sorts with the list's ordinary comparison.
class TStringListExt : public TStringList {
public:
    bool Find(std::string_view text, int& index) const override;
    void Sort() override {}
    void SortList() { TStringList::Sort(); }
};

}  // namespace orvix
