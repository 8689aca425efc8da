// TStringList with Delphi's semantics: Text with CR LF, CommaText and DelimitedText with
// quoting, Name=Value items, sorted and case-insensitive lists with duplicate rules, and an
// integer object slot per item. Used by the helpers and by the script engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

class EStringListError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EStringListError"; }
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    // The object slot: an id or handle the caller attaches to an item (never owned).
    using ObjectRef = std::intptr_t;

    TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList(TStringList&&) = default;
    TStringList& operator=(const TStringList&) = default;
    TStringList& operator=(TStringList&&) = default;
    virtual ~TStringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    const AnsiString& operator[](int index) const { return Get(index); }
    const AnsiString& Get(int index) const;
    void Put(int index, std::string_view text);  // not on a sorted list
    ObjectRef Objects(int index) const;
    void SetObject(int index, ObjectRef object);

    int Add(std::string_view text);
    int AddObject(std::string_view text, ObjectRef object);
    void AddStrings(const TStringList& other);
    void Insert(int index, std::string_view text);  // not on a sorted list
    void InsertObject(int index, std::string_view text, ObjectRef object);
    void Delete(int index);
    void Clear() {
        Changing([&] { items_.clear(); });
    }
    // Room for that many items, so that adding them does not grow the list step by step.
    void Reserve(int count) { items_.reserve(count > 0 ? static_cast<size_t>(count) : 0); }
    void Exchange(int a, int b);
    void Move(int from, int to);
    void Assign(const TStringList& other);

    int IndexOf(std::string_view text) const;
    int IndexOfObject(ObjectRef object) const;
    // Binary search of a sorted list: true and the first match, or false and the insert point.
    // Virtual, as in Delphi: a descendant may search (and so insert) by another order.
    virtual bool Find(std::string_view text, int& index) const;

    // Name=Value items.
    char NameValueSeparator = '=';
    AnsiString Names(int index) const;  // empty when the item has no separator
    AnsiString ValueFromIndex(int index) const;
    int IndexOfName(std::string_view name) const;
    AnsiString Values(std::string_view name) const;
    // An empty value removes the item, as in Delphi.
    void SetValue(std::string_view name, std::string_view value);

    // Text: items joined with LineBreak after each; setting splits at CR LF, LF or CR.
    AnsiString LineBreak = "\r\n";
    AnsiString Text() const;
    void SetText(std::string_view text);

    // Delimited forms: items with blanks, control characters, the quote or the delimiter are
    // quoted; reading splits at the delimiter and (unless StrictDelimiter) at blanks.
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;
    AnsiString DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    AnsiString CommaText() const;
    void SetCommaText(std::string_view text);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool CaseSensitive() const { return case_sensitive_; }
    void SetCaseSensitive(bool case_sensitive);
    TDuplicates Duplicates = TDuplicates::dupIgnore;
    virtual void Sort();

    // Comparison of two texts with this list's case rule (Polish collation).
    int CompareStrings(std::string_view a, std::string_view b) const;

    // Delphi's OnChange: called once after each call that changed the items (a whole SetText
    // once), also when the call ended in an exception. The handler belongs to this list: a copy
    // or an Assign does not take it over.
    void SetOnChange(std::function<void()> handler) { on_change_.handler = std::move(handler); }

private:
    // Neither the handler nor a change under way goes with a copy.
    struct ChangeHandler {
        std::function<void()> handler;
        int depth = 0;  // changes under way, one inside the other
        ChangeHandler() = default;
        ChangeHandler(const ChangeHandler&) {}
        ChangeHandler(ChangeHandler&&) noexcept {}
        ChangeHandler& operator=(const ChangeHandler&) { return *this; }
        ChangeHandler& operator=(ChangeHandler&&) noexcept { return *this; }
        ~ChangeHandler() = default;
    };
    // Runs a change: the handler is told once, when the outermost change ends (also by an exception).
    template <class Fn>
    auto Changing(Fn&& fn) -> decltype(fn()) {
        if (!on_change_.handler) return fn();
        ++on_change_.depth;
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                Changed();
            } else {
                auto result = fn();
                Changed();
                return result;
            }
        } catch (...) {
            if (on_change_.depth > 0) Changed();
            throw;
        }
    }
    void Changed() {
        if (--on_change_.depth == 0 && on_change_.handler) on_change_.handler();
    }

    struct Item {
        AnsiString text;
        ObjectRef object = 0;
    };
    std::vector<Item> items_;
    ChangeHandler on_change_;
    bool sorted_ = false;
    bool case_sensitive_ = false;

    void CheckIndex(int index) const;
    int InsertSorted(std::string_view text, ObjectRef object);
};

}  // namespace orvix
