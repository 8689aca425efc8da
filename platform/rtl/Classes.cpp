/*
 * Keeps an ordered list of texts with an integer slot per item in one vector, items_. Changes run
 * inside Changing, which nests, so a SetText that calls Clear and then Add many times tells the
 * handler once, at the end. While sorted_ is set, Add goes through InsertSorted and Find, which
 * need items_ to stand in the order of CompareStrings; Put and Insert therefore refuse, and a new
 * case rule sorts the list again. Names, values, Text and the delimited forms are worked out from
 * the item texts at each call, so there is no second copy to keep in step.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace orvix {

void TStringList::CheckIndex(int index) const {
    // Tested while the index is still signed: the casts to size_t that follow in the callers would
    // turn -1 into a huge position.
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const AnsiString& TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(int index, std::string_view text) {
    Changing([&] {
        // A new text in the same place could break the order that Find searches by. SetObject
        // needs no such test, since the order depends on the text alone.
        if (sorted_) throw EStringListError("Operation not allowed on sorted list");
        CheckIndex(index);
        // In place: the line's buffer is kept when the new text fits it.
        items_[static_cast<std::size_t>(index)].text.assign(text);
    });
}

TStringList::ObjectRef TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::SetObject(int index, ObjectRef object) {
    Changing([&] {
        CheckIndex(index);
        items_[static_cast<std::size_t>(index)].object = object;
    });
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Find leaves the first equal item or the insert point in index, so the same value serves both
// cases. With dupIgnore the existing item keeps its own object and the one passed in is dropped.
// With dupAccept the new item goes in front of its equals: adding b to a, b, c returns 1.
int TStringList::InsertSorted(std::string_view text, ObjectRef object) {
    int index = 0;
    if (Find(text, index)) {
        if (Duplicates == TDuplicates::dupIgnore) return index;
        if (Duplicates == TDuplicates::dupError) throw EStringListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, Item{AnsiString(text), object});
    return index;
}

int TStringList::Add(std::string_view text) { return AddObject(text, 0); }

int TStringList::AddObject(std::string_view text, ObjectRef object) {
    return Changing([&] {
        if (sorted_) return InsertSorted(text, object);
        items_.push_back(Item{AnsiString(text), object});
        return Count() - 1;
    });
}

void TStringList::AddStrings(const TStringList& other) {
    Changing([&] {
        std::vector<Item> copy = other.items_;  // the other list may be this one
        for (const auto& item : copy) AddObject(item.text, item.object);
    });
}

void TStringList::Insert(int index, std::string_view text) { InsertObject(index, text, 0); }

void TStringList::InsertObject(int index, std::string_view text, ObjectRef object) {
    Changing([&] {
        if (sorted_) throw EStringListError("Operation not allowed on sorted list");
        // An index equal to Count() is allowed here, unlike in CheckIndex, and appends.
        if (index < 0 || index > Count())
            throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
        items_.insert(items_.begin() + index, Item{AnsiString(text), object});
    });
}

void TStringList::Delete(int index) {
    Changing([&] {
        CheckIndex(index);
        items_.erase(items_.begin() + index);
    });
}

void TStringList::Exchange(int a, int b) {
    Changing([&] {
        CheckIndex(a);
        CheckIndex(b);
        std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
    });
}

// `to` is the position in the finished list, counted after the item has been taken out: in a, b,
// c, d, Move(0, 2) gives b, c, a, d and Move(3, 1) gives a, d, b, c. Equal indexes return before
// the range check and without telling the handler.
void TStringList::Move(int from, int to) {
    if (from == to) return;
    Changing([&] {
        CheckIndex(from);
        CheckIndex(to);
        Item item = std::move(items_[static_cast<std::size_t>(from)]);
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, std::move(item));
    });
}

// Takes the items and the text format settings, but keeps this list's own sorting, case rule and
// Duplicates. A sorted list puts the new items in its own order, and equal ones among them all
// stay, since Sort drops nothing.
void TStringList::Assign(const TStringList& other) {
    if (this == &other) return;
    Changing([&] {
        items_ = other.items_;
        NameValueSeparator = other.NameValueSeparator;
        Delimiter = other.Delimiter;
        QuoteChar = other.QuoteChar;
        StrictDelimiter = other.StrictDelimiter;
        LineBreak = other.LineBreak;
        if (sorted_) Sort();
    });
}

int TStringList::IndexOf(std::string_view text) const {
    if (sorted_) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].text.size() == text.size() &&  // texts of other lengths differ
            CompareStrings(items_[static_cast<std::size_t>(i)].text, text) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(ObjectRef object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].object == object) return i;
    return -1;
}

// Narrows down to the first item not less than text. In a, b, b, d a search for b ends at 1 with
// true, and one for c ends at 3 with false, which is where c belongs. On a list that is out of
// order the result means nothing.
bool TStringList::Find(std::string_view text, int& index) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CompareStrings(items_[static_cast<std::size_t>(mid)].text, text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && CompareStrings(items_[static_cast<std::size_t>(lo)].text, text) == 0;
}

AnsiString TStringList::Names(int index) const {
    const AnsiString& s = Get(index);
    // The first separator decides: a=b=c has the name a and the value b=c.
    std::size_t at = s.find(NameValueSeparator);
    return at == std::string::npos ? AnsiString() : s.substr(0, at);
}

AnsiString TStringList::ValueFromIndex(int index) const {
    const AnsiString& s = Get(index);
    std::size_t at = s.find(NameValueSeparator);
    return at == std::string::npos ? AnsiString() : s.substr(at + 1);
}

// Scans from the start even when the list is sorted, because Find compares whole texts and not
// names. Items without a separator are passed over, while =x has an empty name and is found by
// one.
int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const AnsiString& s = items_[static_cast<std::size_t>(i)].text;
        std::size_t at = s.find(NameValueSeparator);
        if (at != std::string::npos && CompareStrings(std::string_view(s).substr(0, at), name) == 0) return i;
    }
    return -1;
}

AnsiString TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? AnsiString() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    Changing([&] {
        int i = IndexOfName(name);
        if (value.empty()) {
            if (i >= 0) Delete(i);
            return;
        }
        AnsiString item = AnsiString(name) + NameValueSeparator + AnsiString(value);
        if (i < 0) {
            Add(item);
        } else if (sorted_) {
            // Read before Delete, which takes the slot away with the item. The item is then added
            // anew, because its changed text may belong elsewhere in the order; an unsorted list
            // keeps both place and object.
            ObjectRef object = items_[static_cast<std::size_t>(i)].object;
            Delete(i);
            AddObject(item, object);
        } else {
            items_[static_cast<std::size_t>(i)].text = item;
        }
    });
}

AnsiString TStringList::Text() const {
    AnsiString out;
    for (const auto& item : items_) {
        out += item.text;
        out += LineBreak;
    }
    return out;
}

// Breaks are recognised whatever LineBreak holds. A break at the end starts no further item: a CR
// LF gives one item, while a CR LF CR LF b gives a, an empty item and b.
void TStringList::SetText(std::string_view text) {
    Changing([&] {
        Clear();
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t start = i;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
            Add(text.substr(start, i - start));
            // The two tests in this order take CR LF as one break, and also a CR or an LF alone.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        }
    });
}

AnsiString TStringList::DelimitedText() const {
    // A single empty item is written as two quotes, since an empty result already stands for an
    // empty list.
    if (Count() == 1 && items_[0].text.empty()) return AnsiString(2, QuoteChar);
    AnsiString out;
    for (int i = 0; i < Count(); ++i) {
        const AnsiString& s = items_[static_cast<std::size_t>(i)].text;
        bool quote = false;
        for (char c : s)
            if ((!StrictDelimiter && static_cast<unsigned char>(c) <= ' ') || c == QuoteChar || c == Delimiter ||
                c == '\0')
                quote = true;
        if (i > 0) out.push_back(Delimiter);
        out += quote ? AnsiQuotedStr(s, QuoteChar) : s;
    }
    return out;
}

void TStringList::SetDelimitedText(std::string_view text) {
    Changing([&] {
        Clear();
        // NUL is no blank here and stays part of an unquoted item, although DelimitedText quotes
        // an item that holds one.
        auto blank = [&](char c) { return !StrictDelimiter && c != '\0' && static_cast<unsigned char>(c) <= ' '; };
        std::size_t i = 0;
        const std::size_t n = text.size();
        while (i < n && blank(text[i])) ++i;
        while (i < n) {
            AnsiString item;
            if (text[i] == QuoteChar) {
                ++i;
                while (i < n) {
                    if (text[i] == QuoteChar) {
                        // A doubled quote inside quotes stands for one quote character, and a
                        // single one ends the item. When the closing quote is absent, the item
                        // runs to the end of the text.
                        if (i + 1 < n && text[i + 1] == QuoteChar) {
                            item.push_back(QuoteChar);
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item.push_back(text[i++]);
                }
            } else {
                std::size_t start = i;
                while (i < n && text[i] != Delimiter && !blank(text[i])) ++i;
                item.assign(text.substr(start, i - start));
            }
            Add(item);
            while (i < n && blank(text[i])) ++i;
            if (i < n && text[i] == Delimiter) {
                ++i;
                // A delimiter as the last character is followed by one more, empty item, which the
                // loop would not reach: "a," gives a and an empty item.
                if (i == n) Add("");
                while (i < n && blank(text[i])) ++i;
            }
        }
    });
}

AnsiString TStringList::CommaText() const {
    // A fresh list has the comma, the double quote and non-strict reading as its defaults, so this
    // list's own settings stay untouched in a const method.
    TStringList copy;
    copy.items_ = items_;
    return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text) {
    // SetDelimitedText reads its format from the members, so the caller's three settings are set
    // aside for the call and put back after it.
    char delimiter = Delimiter, quote = QuoteChar;
    bool strict = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    SetDelimitedText(text);
    Delimiter = delimiter;
    QuoteChar = quote;
    StrictDelimiter = strict;
}

void TStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) {
        // Set before Sort so that a change handler called from there already sees the list as
        // sorted. Switching sorting off leaves the items in the order they have.
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool case_sensitive) {
    if (case_sensitive == case_sensitive_) return;
    case_sensitive_ = case_sensitive;
    // Find compares by the new rule from now on, so the items must stand in that order. Items that
    // become equal, such as a and A, both stay.
    if (sorted_) Sort();
}

// Equal items keep their relative order. Calling this on an unsorted list orders it once and does
// not set sorted_, so later additions go to the end.
void TStringList::Sort() {
    Changing([&] {
        std::stable_sort(items_.begin(), items_.end(),
                         [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
    });
}

}  // namespace orvix
