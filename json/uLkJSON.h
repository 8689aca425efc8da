// JSON values in memory, their reader and their writer. The AI client, the tools, the schema
// and the script API exchange JSON as these trees. Strings are UTF-16; accessors without
// another mark take and give Windows-1250 text, the Utf8 ones UTF-8.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// Kind codes as scripts see them (the enumeration JsonValueKind).
enum JsonValueKind : uint8_t { jsBase = 0, jsNumber, jsString, jsBoolean, jsNull, jsList, jsObject, jsDateTime };

// The system's class-cast error: a typed getter met an element of another kind.
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
    const char* ClassName() const noexcept override { return "EInvalidCast"; }
};

// A tree nested deeper than kJsonMaxDepth is not written: no reader would take the text back,
// and a script that nests in a loop instead of appending would have the writer follow it for ever.
class EJSONError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EJSONError"; }
};

// The date-time that stands for "no date-time": noon of 1899-12-30.
inline constexpr TDateTime kJsonNoDateTime = 0.5;

class JsonArena;
class TlkJSONcustomlist;

class TlkJSONbase {
public:
    TlkJSONbase() : TlkJSONbase(jsBase) {}
    virtual ~TlkJSONbase() = default;
    TlkJSONbase(const TlkJSONbase&) = delete;
    TlkJSONbase& operator=(const TlkJSONbase&) = delete;

    // Values made by the program live on the heap; values the reader made live in the arena
    // of their tree's root and give no memory back until the root goes. Deleting either kind
    // through any owner (a container, a unique_ptr) runs its destructor.
    static void* operator new(size_t size);
    static void* operator new(size_t size, JsonArena& arena);
    static void operator delete(TlkJSONbase* value, std::destroying_delete_t);
    static void operator delete(void* memory);  // a constructor that throws
    static void operator delete(void*, JsonArena&) {}

    // The value as a variant: a number as a double, a string as its Windows-1250 text, a
    // boolean, a date-time; null, containers and members give Null.
    Variant Value() const;
    // Takes a variant converted to the kind (texts through Windows-1250); other kinds ignore it.
    void SetValue(const Variant& value);

    // The element at a position, nullptr out of range; an object's element is the member.
    virtual TlkJSONbase* Child(int) const { return nullptr; }
    // Replaces (and destroys) the element at a position; out of range the value is dropped.
    virtual void SetChild(int, std::unique_ptr<TlkJSONbase>) {}
    virtual int Count() const { return 0; }
    // Field by position: a container answers Child; other values answer themselves.
    virtual TlkJSONbase* Field(int index);
    // Field by name: an object answers the named member's value; other containers answer
    // themselves (as for any non-numeric key); other values answer themselves.
    virtual TlkJSONbase* Field(std::u16string_view name);
    // Field by a variant key: integers and doubles (rounded) by position, texts (Windows-1250)
    // by name, any other key as a non-numeric one.
    TlkJSONbase* Field(const Variant& key);
    TlkJSONbase* Field(const char16_t* name) { return Field(std::u16string_view(name)); }

    JsonValueKind SelfType() const { return kind_; }
    const char* TypeName() const;

protected:
    explicit TlkJSONbase(JsonValueKind kind) : kind_(kind) {}

    // The one text a string, a member or a date-time holds. The kind keeps the pointer; its
    // length and whether it is owned sit in this base's spare bytes, which keeps every value
    // small. Text the reader built lives in the tree's arena and is only viewed.
    std::u16string_view TextAt(const char16_t* data) const { return {data, text_size_}; }
    // Copies the text into storage of its own.
    void AssignText(const char16_t*& data, std::u16string_view text);
    // Views text that outlives the value (the arena of the same tree).
    void ViewText(const char16_t*& data, const char16_t* source, size_t size) {
        if (size > UINT32_MAX) throw std::length_error("JSON text too long");
        ReleaseText(data);
        data = source;
        text_size_ = static_cast<uint32_t>(size);
    }
    void ReleaseText(const char16_t*& data) {
        if (text_owned_) delete[] data;
        data = u"";
        text_size_ = 0;
        text_owned_ = false;
    }

private:
    JsonValueKind kind_;
    bool in_arena_ = false;
    bool text_owned_ = false;
    uint32_t text_size_ = 0;

    friend class JsonReader;
};

class TlkJSONnumber final : public TlkJSONbase {
public:
    explicit TlkJSONnumber(double value = 0) : TlkJSONbase(jsNumber), value_(value) {}
    double Value() const { return value_; }
    void SetValue(double value) { value_ = value; }

private:
    double value_;
};

class TlkJSONstring final : public TlkJSONbase {
public:
    TlkJSONstring() : TlkJSONbase(jsString) {}
    explicit TlkJSONstring(std::u16string_view value) : TlkJSONbase(jsString) { AssignText(value_, value); }
    ~TlkJSONstring() override { ReleaseText(value_); }
    // Valid while the value lives and is not set again.
    std::u16string_view Value() const { return TextAt(value_); }
    void SetValue(std::u16string_view value) { AssignText(value_, value); }

private:
    const char16_t* value_ = u"";

    friend class JsonReader;
};

class TlkJSONboolean final : public TlkJSONbase {
public:
    explicit TlkJSONboolean(bool value = false) : TlkJSONbase(jsBoolean), value_(value) {}
    bool Value() const { return value_; }
    void SetValue(bool value) { value_ = value; }

private:
    bool value_;
};

class TlkJSONnull final : public TlkJSONbase {
public:
    TlkJSONnull() : TlkJSONbase(jsNull) {}
};

// A date-time value. A string read from JSON that only starts like a date-time (an offset,
// more than three fraction digits, trailing text, an impossible date) keeps its text, so
// writing the tree back does not lose it.
class TlkJsonDateTime final : public TlkJSONbase {
public:
    explicit TlkJsonDateTime(TDateTime value = kJsonNoDateTime) : TlkJSONbase(jsDateTime), value_(value) {}
    ~TlkJsonDateTime() override { ReleaseText(original_text_); }
    TDateTime Value() const { return value_; }
    void SetValue(TDateTime value) {
        value_ = value;
        ReleaseText(original_text_);
    }
    // The text as read, empty when the ISO form written back says the same.
    std::u16string_view OriginalText() const { return TextAt(original_text_); }
    void SetOriginalText(std::u16string_view text) { AssignText(original_text_, text); }

private:
    TDateTime value_;
    const char16_t* original_text_ = u"";

    friend class JsonReader;
};

// One member of an object: a name and an owned value (which may be absent).
class TlkJSONobjectmethod final : public TlkJSONbase {
public:
    TlkJSONobjectmethod(std::u16string_view name, std::unique_ptr<TlkJSONbase> value) : value_(value.release()) {
        AssignText(name_, name);
    }
    ~TlkJSONobjectmethod() override {
        delete value_;
        ReleaseText(name_);
    }
    std::u16string_view Name() const { return TextAt(name_); }
    TlkJSONbase* ObjValue() const { return value_; }
    void SetObjValue(std::unique_ptr<TlkJSONbase> value) {
        delete value_;
        value_ = value.release();
    }

private:
    TlkJSONobjectmethod() = default;

    const char16_t* name_ = u"";
    TlkJSONbase* value_ = nullptr;  // owned

    friend class JsonReader;
    friend class TlkJSONcustomlist;
};

class TlkJSONlist;

// The common part of lists and objects: owned elements in order and the typed getters.
class TlkJSONcustomlist : public TlkJSONbase {
public:
    ~TlkJSONcustomlist() override;

    TlkJSONbase* Child(int index) const override;
    void SetChild(int index, std::unique_ptr<TlkJSONbase> value) override;
    int Count() const override { return static_cast<int>(count_); }
    TlkJSONbase* Field(int index) override { return Child(index); }
    TlkJSONbase* Field(std::u16string_view) override { return this; }
    using TlkJSONbase::Field;

    // The element at a position with its key as text (the position, or the member's name).
    TlkJSONbase* ElementWithKey(int index, AnsiString& key) const;
    // The position of that very element (compared by identity, not by value); -1 when absent.
    int IndexOfElement(const TlkJSONbase* value) const;

    // Typed reads by position. A missing element answers the kind's default; an element of
    // another kind raises EInvalidCast (except for the text getters and GetObject).
    int32_t GetInt(int index) const;
    int32_t GetInteger(int index) const { return GetInt(index); }
    AnsiString GetString(int index) const;
    std::u16string GetUnicodeString(int index) const;
    Utf8String GetUtf8String(int index) const;
    double GetDouble(int index) const;
    TDateTime GetDateTime(int index) const;
    bool GetBoolean(int index) const;
    TlkJSONbase* GetObject(int index) const;
    TlkJSONbase* GetList(int index) const;

    // By name (Windows-1250): at list level always the kind's default, also when called on an
    // object; the object's own by-name getters are separate operations (TlkJSONobject).
    int32_t GetInt(std::string_view name) const;
    int32_t GetInteger(std::string_view name) const { return GetInt(name); }
    AnsiString GetString(std::string_view name) const;
    std::u16string GetUnicodeString(std::string_view name) const;
    Utf8String GetUtf8String(std::string_view name) const;
    double GetDouble(std::string_view name) const;
    TDateTime GetDateTime(std::string_view name) const;
    bool GetBoolean(std::string_view name) const;
    TlkJSONbase* GetObject(std::string_view name) const;
    TlkJSONbase* GetList(std::string_view name) const;

    // The elements, for readers and writers that walk the tree.
    std::span<TlkJSONbase* const> Items() const { return {items_, count_}; }

protected:
    explicit TlkJSONcustomlist(JsonValueKind kind);
    // The value a typed getter examines: the element of a list, the member's value (by name,
    // so the first member of that name) of an object.
    virtual TlkJSONbase* TypedElement(int index) const { return Child(index); }
    virtual bool IsObject() const { return false; }

    int AppendElement(std::unique_ptr<TlkJSONbase> value);
    // Destroys the element and moves the last one into its place.
    void DeleteElement(int index);
    // Exchanges the elements with those of another container (an object's name index goes along):
    // the values stay where they are in memory.
    void SwapElementsWith(TlkJSONcustomlist& other) noexcept;

private:
    // Destroys the elements without recursion: the containers under them are emptied into one work
    // list first, so a tree nested as deep as a script built it goes on a small stack.
    void DestroyElements() noexcept;

protected:
    // Owned elements, destroyed from the last to the first. The array is the reader's (in
    // the arena) until the first append outgrows it.
    TlkJSONbase** items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    bool items_owned_ = false;
    // The root of a tree the reader built owns the memory of all the tree's values.
    std::unique_ptr<JsonArena> arena_;

    friend class JsonReader;
};

class TlkJSONlist final : public TlkJSONcustomlist {
public:
    TlkJSONlist() : TlkJSONcustomlist(jsList) {}
    static std::unique_ptr<TlkJSONlist> NewList() { return std::make_unique<TlkJSONlist>(); }

    // Hands the value over; nullptr gives -1 and adds nothing.
    int AddObject(std::unique_ptr<TlkJSONbase> value) { return AppendElement(std::move(value)); }
    int AddDouble(double value);
    int AddInt(int32_t value);
    int AddBool(bool value);
    int AddString(std::u16string_view value);
    int AddDateTime(TDateTime value);
    void Delete(int index) { DeleteElement(index); }
    // Exchanges all elements with another list without copying a value: a tree handed over whole.
    void SwapElements(TlkJSONlist& other) noexcept { SwapElementsWith(other); }
};

class TlkJSONobject final : public TlkJSONcustomlist {
public:
    explicit TlkJSONobject(bool use_index = true) : TlkJSONcustomlist(jsObject), use_index_(use_index) {}
    static std::unique_ptr<TlkJSONobject> NewObject(bool use_index = true) {
        return std::make_unique<TlkJSONobject>(use_index);
    }

    using TlkJSONcustomlist::Field;
    TlkJSONbase* Field(std::u16string_view name) override { return FieldByName(name); }
    // Replaces the value of the member at a position; the name stays.
    void SetChild(int index, std::unique_ptr<TlkJSONbase> value) override;

    // Appends a member (a repeated name adds a second member; lookups keep finding the first).
    int AddObject(std::u16string_view name, std::unique_ptr<TlkJSONbase> value);
    int AddDouble(std::u16string_view name, double value);
    int AddInt(std::u16string_view name, int32_t value);
    int AddBool(std::u16string_view name, bool value);
    int AddString(std::u16string_view name, std::u16string_view value);
    int AddDateTime(std::u16string_view name, TDateTime value);
    void Delete(int index);
    // Exchanges all members, and the name indexes, with another object without copying a value.
    void SwapElements(TlkJSONobject& other) noexcept;

    int IndexOfName(std::u16string_view name) const;
    TlkJSONbase* FieldByName(std::u16string_view name) const;
    std::u16string_view NameOf(int index) const;
    TlkJSONbase* FieldByIndex(int index) const;
    TlkJSONobjectmethod* Member(int index) const { return static_cast<TlkJSONobjectmethod*>(Child(index)); }

    using TlkJSONcustomlist::GetBoolean;
    using TlkJSONcustomlist::GetDateTime;
    using TlkJSONcustomlist::GetDouble;
    using TlkJSONcustomlist::GetInt;
    using TlkJSONcustomlist::GetList;
    using TlkJSONcustomlist::GetObject;
    using TlkJSONcustomlist::GetString;
    using TlkJSONcustomlist::GetUnicodeString;
    using TlkJSONcustomlist::GetUtf8String;
    // By name through the name index; a missing name answers the kind's default.
    int32_t GetInt(std::string_view name) const;
    AnsiString GetString(std::string_view name) const;
    std::u16string GetUnicodeString(std::string_view name) const;
    Utf8String GetUtf8String(std::string_view name) const;
    double GetDouble(std::string_view name) const;
    TDateTime GetDateTime(std::string_view name) const;
    bool GetBoolean(std::string_view name) const;
    TlkJSONbase* GetObject(std::string_view name) const;
    TlkJSONbase* GetList(std::string_view name) const;

protected:
    TlkJSONbase* TypedElement(int index) const override { return FieldByIndex(index); }
    bool IsObject() const override { return true; }

private:
    int PositionOf(std::string_view ansi_name) const;
    std::u16string_view NameAt(int32_t position) const {
        return static_cast<const TlkJSONobjectmethod*>(items_[position])->Name();
    }
    void BuildIndex();
    void IndexInsert(int position);

    // Name index: an AA tree over member positions, ordered by a hash of the name and then
    // by its UTF-16 code units, so that most steps of a search compare two integers. Small
    // objects are searched by a scan, which is faster than any tree; the tree is built once
    // an object grows past kIndexMinCount members.
    struct Node {
        int32_t left = 0, right = 0;
        int32_t position = -1;
        uint8_t level = 0;
        uint32_t hash = 0;
        // The member's name, kept here so that a search reads no member: a member's name
        // never changes while it is in the object, and Delete rebuilds the index.
        uint32_t name_size = 0;
        const char16_t* name = nullptr;
        std::u16string_view Name() const { return {name, name_size}; }
        // Below 0 when this node sorts before the name, 0 for the name itself.
        int Compare(uint32_t other_hash, std::u16string_view other) const {
            if (hash != other_hash) return hash < other_hash ? -1 : 1;
            return Name().compare(other);
        }
    };
    static uint32_t NameHash(std::u16string_view name);
    // The index's nodes: in the arena for an object the reader built, on the heap once they
    // outgrow that.
    class NodeStore {
    public:
        NodeStore() = default;
        ~NodeStore() { Release(); }
        NodeStore(const NodeStore&) = delete;
        NodeStore& operator=(const NodeStore&) = delete;
        bool empty() const { return size_ == 0; }
        size_t size() const { return size_; }
        void clear() { size_ = 0; }
        void reserve(size_t count) {
            if (count > capacity_) Reallocate(count);
        }
        void push_back(const Node& node) {
            if (size_ == capacity_) Reallocate(capacity_ < 8 ? 16 : size_t{capacity_} * 2);
            data_[size_++] = node;
        }
        void swap(NodeStore& other) noexcept {
            std::swap(data_, other.data_);
            std::swap(size_, other.size_);
            std::swap(capacity_, other.capacity_);
            std::swap(owned_, other.owned_);
        }
        Node& operator[](size_t i) { return data_[i]; }
        const Node& operator[](size_t i) const { return data_[i]; }
        // Storage that outlives this object (the arena of the same tree).
        void UseStorage(Node* storage, size_t capacity) {
            Release();
            data_ = storage;
            capacity_ = static_cast<uint32_t>(capacity);
        }

    private:
        void Reallocate(size_t capacity) {
            auto grown = new Node[capacity];
            for (uint32_t i = 0; i < size_; ++i) grown[i] = data_[i];
            uint32_t size = size_;
            Release();
            data_ = grown;
            size_ = size;
            capacity_ = static_cast<uint32_t>(capacity);
            owned_ = true;
        }
        void Release() {
            if (owned_) delete[] data_;
            data_ = nullptr;
            size_ = capacity_ = 0;
            owned_ = false;
        }
        Node* data_ = nullptr;
        uint32_t size_ = 0;
        uint32_t capacity_ = 0;
        bool owned_ = false;
    };

    // A scan of this many short names costs less than building the tree for every object
    // a document holds, most of which are never searched by name.
    static constexpr int kIndexMinCount = 16;
    bool use_index_;
    int32_t root_ = 0;
    NodeStore index_;  // index_[0] is the shared bottom sentinel (level 0)

    friend class JsonReader;
};

// The script class a value of the kind is known by ("TlkJSONobject"); members are "TlkJSONbase".
const char* JsonClassName(JsonValueKind kind);

std::unique_ptr<TlkJSONnumber> NewNumber(double value);
std::unique_ptr<TlkJSONstring> NewString(std::u16string_view value);
std::unique_ptr<TlkJSONboolean> NewBoolean(bool value);
std::unique_ptr<TlkJsonDateTime> NewDateTime(TDateTime value);

// "yyyy-mm-ddThh:nn:ss.zzzZ" of the value, no time-zone conversion.
std::string FormatIsoDateTime(TDateTime value);
// The lenient reading of an ISO date-time text; 0 for a text too short or an impossible date.
TDateTime ParseIsoDateTime(std::string_view text);

// Deepest nesting of lists and objects the reader accepts and the writers write; deeper input is
// refused with an error instead of exhausting the stack, a deeper tree raises EJSONError.
inline constexpr int kJsonMaxDepth = 512;

// The reader and the writer. Error texts are Windows-1250.
class TlkJSON {
public:
    // Code page 1250, 65001 (or -1, the same) or another Windows code page number. Returns
    // nullptr and an error text when the text does not read; never throws.
    static std::unique_ptr<TlkJSONbase> ParseJson(std::string_view text, int code_page, AnsiString& error);
    static std::unique_ptr<TlkJSONbase> ParseJsonUtf8(std::string_view text);
    static std::unique_ptr<TlkJSONbase> ParseJsonUtf8(std::string_view text, AnsiString& error);
    // The same with the memory the tree may take bounded: once its values, their texts and the
    // reader's own stack would take more than `memory_limit` bytes, reading stops with an error text
    // (and gives its memory back). For the answers of outside services, whose byte limit does not
    // bound the values a short text makes ("[0,0,...]" takes twenty times its size).
    static std::unique_ptr<TlkJSONbase> ParseJsonUtf8(std::string_view text, AnsiString& error, size_t memory_limit);
    static std::unique_ptr<TlkJSONbase> ParseJsonCodePage(std::string_view text, int code_page);
    // Code page -1 chooses by the content: a byte-order mark or valid UTF-8 reads as UTF-8, any
    // other text as Windows-1250.
    static std::unique_ptr<TlkJSONbase> ParseJsonStream(std::istream* stream, int code_page);
    static std::unique_ptr<TlkJSONbase> ParseJsonFile(const std::string& file_name, int code_page);

    // The writers raise EJSONError for a tree nested deeper than kJsonMaxDepth.
    // Compact UTF-8; nullptr gives an empty text.
    static Utf8String AsString(const TlkJSONbase* value);
    // Compact JSON in a code page; characters it lacks become '?'.
    static std::string AsStringCodePage(const TlkJSONbase* value, int code_page);
    // Tab-indented, CR LF line ends, UTF-8; callers pass level 0.
    static Utf8String AsFormattedString(const TlkJSONbase* value, int level = 0);
    // The script API's forms: the UTF-8 results converted to Windows-1250.
    static AnsiString AsStringAnsi(const TlkJSONbase* value);
    static AnsiString AsFormattedStringAnsi(const TlkJSONbase* value);
};

}  // namespace orvix
