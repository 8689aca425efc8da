/*
 * Builds, reads, changes and destroys trees of JSON values. Heap values and values placed in an
 * arena go through the same delete, which decides by flags in the value what has to be given back.
 * Containers hold raw owning pointers in one growable array; an object's elements are members,
 * each pairing a name with a value, and its typed getters go from position to name to value. Past
 * a size threshold an object also keeps a search tree over its names, which must change in step
 * with the element array. Text is UTF-16 inside and converted at the Windows-1250 entry points,
 * and two functions at the end turn date-times into ISO text and back.
 */
#include "json/uLkJSON.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "json/JsonArena.h"
#include "platform/rtl/CodePage.h"

namespace orvix {

namespace {

// Where the program's Windows-1250 text enters the model's UTF-16 and where it leaves it.
WideString FromAnsi(std::string_view text) { return Win1250ToWide(AnsiToAIStr(AnsiString(text))); }
AnsiString ToAnsi(std::u16string_view text) { return AIStrToAnsi(WideToWin1250(text)); }

// Indexed directly by the kind code, so the order must follow JsonValueKind and a new kind needs
// its entry here.
const char* const kValueKindNames[] = {"jsBase", "jsNumber", "jsString", "jsBoolean",
                                       "jsNull", "jsList",   "jsObject", "jsDateTime"};

// Cuts toward zero and saturates: 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647, NaN gives 0.
// The range is tested before the cast because casting a double that does not fit is undefined
// behaviour.
int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    double t = std::trunc(value);
    if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// The text a value gives to GetString and its relatives, in UTF-16.
std::u16string ValueAsText(const TlkJSONbase* v) {
    if (v == nullptr) return {};
    switch (v->SelfType()) {
        case jsString:
            return std::u16string(static_cast<const TlkJSONstring*>(v)->Value());
        case jsDateTime: {
            std::string iso = FormatIsoDateTime(static_cast<const TlkJsonDateTime*>(v)->Value());
            return std::u16string(iso.begin(), iso.end());
        }
        case jsNumber: {
            std::string s;
            AppendFloatGeneral(s, static_cast<const TlkJSONnumber*>(v)->Value(), FormatSettings().DecimalSeparator);
            return std::u16string(s.begin(), s.end());
        }
        case jsBoolean:
            return static_cast<const TlkJSONboolean*>(v)->Value() ? u"True" : u"False";
        // Null, lists, objects and members answer an empty text, the same as a missing value.
        default:
            return {};
    }
}

}  // namespace

// ---- texts and memory ----

void TlkJSONbase::AssignText(const char16_t*& data, std::u16string_view text) {
    // The length is kept in 32 bits. The test comes before any change, so a refused text leaves
    // the old one in place.
    if (text.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("JSON text too long");
    char16_t* copy = nullptr;
    if (!text.empty()) {
        // The copy is made before the old text is released: the argument may be a view of this
        // value's own text, and a failed allocation then leaves the value as it was.
        copy = new char16_t[text.size()];
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    }
    ReleaseText(data);
    // ReleaseText has already set the empty literal, size 0 and not owned, so an empty text needs
    // no allocation.
    if (copy == nullptr) return;
    data = copy;
    text_size_ = static_cast<uint32_t>(text.size());
    text_owned_ = true;
}

// The class also declares an arena form of operator new, which hides the global one, so the plain
// form has to be declared here for make_unique and new to work.
void* TlkJSONbase::operator new(size_t size) { return ::operator new(size); }
void TlkJSONbase::operator delete(void* memory) { ::operator delete(memory); }

// A destroying delete is entered before the destructor has run, so the flags and the kind can
// still be read here; it must then call the destructor itself wherever one is needed.
void TlkJSONbase::operator delete(TlkJSONbase* value, std::destroying_delete_t) {
    if (value == nullptr) return;
    if (value->in_arena_) {
        // Arena memory goes back with the whole arena, when the tree's root is destroyed, so a
        // value that holds nothing else needs no destructor call at all.
        switch (value->kind_) {
            case jsNumber:
            case jsBoolean:
            case jsNull:
                return;
            case jsString:
            case jsDateTime:
                // Text the reader built is only viewed. A text set later is a heap copy, and only
                // the destructor gives that back.
                if (!value->text_owned_) return;
                break;
            // Containers and members always get their destructor: they may hold heap arrays or
            // values the program added after reading.
            default:
                break;
        }
        value->~TlkJSONbase();
        return;
    }
    // The destructor is virtual, so the derived part goes too; the memory then returns through the
    // counterpart of the global new used above.
    value->~TlkJSONbase();
    ::operator delete(value);
}

const char* TlkJSONbase::TypeName() const { return kValueKindNames[kind_]; }

// This table follows the order of JsonValueKind as well. A code beyond the last kind answers the
// base class name instead of reading past the table.
const char* JsonClassName(JsonValueKind kind) {
    static const char* const kClassNames[] = {"TlkJSONbase", "TlkJSONnumber", "TlkJSONstring", "TlkJSONboolean",
                                              "TlkJSONnull", "TlkJSONlist",   "TlkJSONobject", "TlkJsonDateTime"};
    return kind <= jsDateTime ? kClassNames[kind] : kClassNames[jsBase];
}

// Not virtual: the typed classes hide it with a Value of their own, so the static type of the
// pointer decides whether a caller gets a Variant or the plain value.
Variant TlkJSONbase::Value() const {
    switch (kind_) {
        case jsNumber:
            return Variant(static_cast<const TlkJSONnumber*>(this)->Value());
        case jsString:
            return Variant(ToAnsi(static_cast<const TlkJSONstring*>(this)->Value()));
        case jsBoolean:
            return Variant(static_cast<const TlkJSONboolean*>(this)->Value());
        case jsDateTime:
            return Variant::FromDateTime(static_cast<const TlkJsonDateTime*>(this)->Value());
        default:
            return Variant::Null();
    }
}

void TlkJSONbase::SetValue(const Variant& value) {
    switch (kind_) {
        case jsNumber:
            static_cast<TlkJSONnumber*>(this)->SetValue(value.AsDouble());
            return;
        case jsString:
            static_cast<TlkJSONstring*>(this)->SetValue(FromAnsi(value.AsString()));
            return;
        case jsBoolean:
            static_cast<TlkJSONboolean*>(this)->SetValue(value.AsBoolean());
            return;
        case jsDateTime:
            // The typed setter also drops the text kept from reading, which would no longer match
            // the new date-time.
            static_cast<TlkJsonDateTime*>(this)->SetValue(value.AsDateTime());
            return;
        default:
            return;
    }
}

TlkJSONbase* TlkJSONbase::Field(int) { return this; }
TlkJSONbase* TlkJSONbase::Field(std::u16string_view) { return this; }

TlkJSONbase* TlkJSONbase::Field(const Variant& key) {
    switch (key.VarType()) {
        case varInteger:
        case varDouble:
        case varCurrency:
            return Field(static_cast<int>(key.AsInteger()));
        case varString:
            // The explicit view selects the by-name overload, and the converted text lives until
            // that call has returned.
            return Field(std::u16string_view(FromAnsi(key.AsString())));
        case varOleStr:
            return Field(std::u16string_view(key.AsWideString()));
        default:
            return this;  // neither a position nor a name
    }
}

// ---- custom list ----

TlkJSONcustomlist::TlkJSONcustomlist(JsonValueKind kind) : TlkJSONbase(kind) {}

// The elements go first, since their pointers are read from the array. Members are destroyed after
// this body, so arena_ still holds the memory of arena values while they are being destroyed.
TlkJSONcustomlist::~TlkJSONcustomlist() {
    DestroyElements();
    if (items_owned_) delete[] items_;
}

// Works with a list of containers still to be emptied. For [[[1]]] the middle list waits in
// pending; once popped, it hands over the innermost list and is deleted empty; then the innermost
// is popped, its number deleted, and it goes too. The call depth stays the same however deep the
// nesting is.
void TlkJSONcustomlist::DestroyElements() noexcept {
    // A container that owns an arena is left to its own destructor, which empties it before the
    // arena goes: its values must not wait in this list past that.
    auto nests = [](const TlkJSONbase* v) {
        const JsonValueKind kind = v->SelfType();
        if (kind == jsList || kind == jsObject) {
            auto* list = static_cast<const TlkJSONcustomlist*>(v);
            // An empty container can be deleted at once, because its destructor has nothing to
            // descend into.
            return list->count_ > 0 && !list->arena_;
        }
        return false;
    };
    std::vector<TlkJSONbase*> pending;
    // A value that would destroy no container below it goes at once; the others wait emptied.
    auto take = [&](TlkJSONbase* v) {
        if (v == nullptr) return;
        bool waits = nests(v);
        // Members carry the kind jsBase, but so does a plain TlkJSONbase, hence the dynamic_cast.
        // A member waits only when its value is a container that has to wait.
        if (!waits && v->SelfType() == jsBase) {
            auto* member = dynamic_cast<TlkJSONobjectmethod*>(v);
            waits = member != nullptr && member->value_ != nullptr && nests(member->value_);
        }
        if (waits) {
            try {
                pending.push_back(v);
                return;
            } catch (const std::bad_alloc&) {
                // error-policy: without room for the list the value goes by recursion, as it always could
            }
        }
        delete v;
    };
    auto empty = [&](TlkJSONcustomlist* list) {
        for (uint32_t i = list->count_; i > 0; --i) take(list->items_[i - 1]);
        // With the count at zero, the container's own destructor finds no elements and cannot
        // delete them a second time.
        list->count_ = 0;
    };
    empty(this);
    while (!pending.empty()) {
        TlkJSONbase* v = pending.back();
        pending.pop_back();
        // Of the values of kind jsBase only members are ever put in pending, so the static cast
        // holds.
        if (v->SelfType() == jsBase) {
            auto* member = static_cast<TlkJSONobjectmethod*>(v);
            take(member->value_);
            // Cleared because the member's destructor deletes its value, which has just been
            // deleted or queued.
            member->value_ = nullptr;
        } else {
            empty(static_cast<TlkJSONcustomlist*>(v));
        }
        delete v;
    }
}

TlkJSONbase* TlkJSONcustomlist::Child(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[index];
}

// A null value leaves an empty slot: the count stays, and Child then answers nullptr for that
// position.
void TlkJSONcustomlist::SetChild(int index, std::unique_ptr<TlkJSONbase> value) {
    if (index < 0 || index >= Count()) return;
    delete items_[index];
    items_[index] = value.release();
}

// For an object the value is looked up again by name. In {"a":1,"a":2} position 1 therefore gives
// the key "a" with the value 1. For a list the key is filled in even when the position is out of
// range.
TlkJSONbase* TlkJSONcustomlist::ElementWithKey(int index, AnsiString& key) const {
    if (IsObject()) {
        key = ToAnsi(static_cast<const TlkJSONobject*>(this)->NameOf(index));
        return TypedElement(index);
    }
    key = std::to_string(index);
    return Child(index);
}

// On an object the elements are its members, so searching for a member's value finds nothing.
int TlkJSONcustomlist::IndexOfElement(const TlkJSONbase* value) const {
    for (uint32_t i = 0; i < count_; ++i)
        if (items_[i] == value) return static_cast<int>(i);
    return -1;
}

int TlkJSONcustomlist::AppendElement(std::unique_ptr<TlkJSONbase> value) {
    if (!value) return -1;
    if (count_ == capacity_) {
        // Count() is an int, so the doubled capacity must stay within int: 1073741824 slots are
        // not doubled again.
        if (capacity_ >= static_cast<uint32_t>(std::numeric_limits<int>::max()) / 2)
            throw std::length_error("JSON list too long");
        uint32_t capacity = capacity_ < 4 ? 4 : capacity_ * 2;
        auto grown = new TlkJSONbase*[capacity];
        if (count_ > 0) std::memcpy(grown, items_, count_ * sizeof(TlkJSONbase*));
        // An array that is not owned lies in the arena and is left there; from here on the list
        // has a heap array.
        if (items_owned_) delete[] items_;
        items_ = grown;
        capacity_ = capacity;
        items_owned_ = true;
    }
    // Ownership passes only once there is room. If growing throws, the unique_ptr still destroys
    // the value and the list is unchanged.
    items_[count_++] = value.release();
    return Count() - 1;
}

// The ownership flag must travel with its array, or one side would free arena memory and the other
// would leak. The kind is not exchanged, so both sides must be of the same kind.
void TlkJSONcustomlist::SwapElementsWith(TlkJSONcustomlist& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    std::swap(items_owned_, other.items_owned_);
    // The arena holds the values (and a reader's element arrays and index): it goes with them.
    std::swap(arena_, other.arena_);
}

// Constant time, at the price of the order: deleting position 1 of [a,b,c,d] leaves [a,d,c]. A
// loop that deletes while walking forward has to look at the same position again.
void TlkJSONcustomlist::DeleteElement(int index) {
    if (index < 0 || index >= Count()) return;
    delete items_[index];
    items_[index] = items_[count_ - 1];
    --count_;
}

int32_t TlkJSONcustomlist::GetInt(int index) const {
    const TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return 0;
    // A JSON null is an element of kind jsNull, not a missing one, so it raises here too.
    if (v->SelfType() != jsNumber) throw EInvalidCast();
    return TruncToInt32(static_cast<const TlkJSONnumber*>(v)->Value());
}

// The text getters all go through ValueAsText, so none of them raises for an element of another
// kind.
AnsiString TlkJSONcustomlist::GetString(int index) const { return ToAnsi(GetUnicodeString(index)); }

std::u16string TlkJSONcustomlist::GetUnicodeString(int index) const { return ValueAsText(TypedElement(index)); }

Utf8String TlkJSONcustomlist::GetUtf8String(int index) const { return WideToUtf8(GetUnicodeString(index)); }

double TlkJSONcustomlist::GetDouble(int index) const {
    const TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return 0;
    if (v->SelfType() != jsNumber) throw EInvalidCast();
    return static_cast<const TlkJSONnumber*>(v)->Value();
}

TDateTime TlkJSONcustomlist::GetDateTime(int index) const {
    const TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return kJsonNoDateTime;
    if (v->SelfType() != jsDateTime) throw EInvalidCast();
    return static_cast<const TlkJsonDateTime*>(v)->Value();
}

bool TlkJSONcustomlist::GetBoolean(int index) const {
    const TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return false;
    if (v->SelfType() != jsBoolean) throw EInvalidCast();
    return static_cast<const TlkJSONboolean*>(v)->Value();
}

// Despite the name, the kind is not checked: the result may be a number or a string, so callers
// must look at SelfType before casting.
TlkJSONbase* TlkJSONcustomlist::GetObject(int index) const { return TypedElement(index); }

TlkJSONbase* TlkJSONcustomlist::GetList(int index) const {
    TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return nullptr;
    // A list also hands out an object found at the position, while an object accepts only a list
    // as the member's value.
    if (v->SelfType() == jsList || (!IsObject() && v->SelfType() == jsObject)) return v;
    throw EInvalidCast();
}

// These by-name forms are not virtual: a call through a TlkJSONcustomlist pointer ends here even
// when it points to an object.
int32_t TlkJSONcustomlist::GetInt(std::string_view) const { return 0; }
AnsiString TlkJSONcustomlist::GetString(std::string_view) const { return {}; }
std::u16string TlkJSONcustomlist::GetUnicodeString(std::string_view) const { return {}; }
Utf8String TlkJSONcustomlist::GetUtf8String(std::string_view) const { return {}; }
double TlkJSONcustomlist::GetDouble(std::string_view) const { return 0; }
TDateTime TlkJSONcustomlist::GetDateTime(std::string_view) const { return kJsonNoDateTime; }
bool TlkJSONcustomlist::GetBoolean(std::string_view) const { return false; }
TlkJSONbase* TlkJSONcustomlist::GetObject(std::string_view) const { return nullptr; }
TlkJSONbase* TlkJSONcustomlist::GetList(std::string_view) const { return nullptr; }

// ---- list ----

int TlkJSONlist::AddDouble(double value) { return AddObject(NewNumber(value)); }
int TlkJSONlist::AddInt(int32_t value) { return AddObject(NewNumber(value)); }
int TlkJSONlist::AddBool(bool value) { return AddObject(NewBoolean(value)); }
int TlkJSONlist::AddString(std::u16string_view value) { return AddObject(NewString(value)); }
int TlkJSONlist::AddDateTime(TDateTime value) { return AddObject(NewDateTime(value)); }

// ---- object ----

void TlkJSONobject::SetChild(int index, std::unique_ptr<TlkJSONbase> value) {
    if (index < 0 || index >= Count()) return;
    // Only the value changes. The member, its name and its position stay, so the name index
    // remains valid.
    Member(index)->SetObjValue(std::move(value));
}

int TlkJSONobject::AddObject(std::u16string_view name, std::unique_ptr<TlkJSONbase> value) {
    if (!value) return -1;
    int position = AppendElement(std::make_unique<TlkJSONobjectmethod>(name, std::move(value)));
    // The seventeenth member triggers the first build, which already includes it; after that each
    // new member is inserted singly. An object created without an index is searched by scanning.
    if (use_index_) {
        if (!index_.empty())
            IndexInsert(position);
        else if (Count() > kIndexMinCount)
            BuildIndex();
    }
    return position;
}

int TlkJSONobject::AddDouble(std::u16string_view name, double value) { return AddObject(name, NewNumber(value)); }
int TlkJSONobject::AddInt(std::u16string_view name, int32_t value) { return AddObject(name, NewNumber(value)); }
int TlkJSONobject::AddBool(std::u16string_view name, bool value) { return AddObject(name, NewBoolean(value)); }
int TlkJSONobject::AddString(std::u16string_view name, std::u16string_view value) {
    return AddObject(name, NewString(value));
}
int TlkJSONobject::AddDateTime(std::u16string_view name, TDateTime value) {
    return AddObject(name, NewDateTime(value));
}

// Index nodes hold positions and pointers to the names of these very members, so nodes, root and
// elements must change sides together.
void TlkJSONobject::SwapElements(TlkJSONobject& other) noexcept {
    SwapElementsWith(other);
    index_.swap(other.index_);
    std::swap(root_, other.root_);
    std::swap(use_index_, other.use_index_);
}

void TlkJSONobject::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    // The index still points at the destroyed member's name after this, so no lookup may happen
    // before it is cleared below.
    DeleteElement(index);
    // Positions moved and a repeated name may now be found elsewhere: rebuild the index.
    index_.clear();
    root_ = 0;
    // At 16 members or fewer the index stays empty and lookups scan; the next append past the
    // limit builds it again.
    if (use_index_ && Count() > kIndexMinCount) BuildIndex();
}

std::u16string_view TlkJSONobject::NameOf(int index) const {
    if (index < 0 || index >= Count()) return {};
    return static_cast<const TlkJSONobjectmethod*>(items_[index])->Name();
}

int TlkJSONobject::IndexOfName(std::u16string_view name) const {
    // A miss in the index is final and no scan follows, so a non-empty index has to cover the
    // names of all members.
    if (!index_.empty()) {
        const uint32_t hash = NameHash(name);
        int32_t n = root_;
        while (n != 0) {
            const Node& node = index_[static_cast<size_t>(n)];
            int c = node.Compare(hash, name);
            if (c == 0) return node.position;
            // A positive result means the node sorts after the wanted name, so the search goes
            // left.
            n = c > 0 ? node.left : node.right;
        }
        return -1;
    }
    // Scanning from the front finds the first of several equal names, the same answer the index
    // gives.
    for (uint32_t i = 0; i < count_; ++i)
        if (static_cast<const TlkJSONobjectmethod*>(items_[i])->Name() == name) return static_cast<int>(i);
    return -1;
}

TlkJSONbase* TlkJSONobject::FieldByName(std::u16string_view name) const {
    int i = IndexOfName(name);
    // nullptr means either that there is no such member or that the member holds no value.
    return i < 0 ? nullptr : Member(i)->ObjValue();
}

TlkJSONbase* TlkJSONobject::FieldByIndex(int index) const {
    std::u16string_view name = NameOf(index);
    // An empty name also stands for a position out of range, so a member whose name is empty is
    // not reachable this way.
    if (name.empty()) return nullptr;
    return FieldByName(name);
}

// A missing name gives -1. The positional getters then take it as out of range: NameOf answers an
// empty name, FieldByIndex nullptr, and the getter its default.
int TlkJSONobject::PositionOf(std::string_view ansi_name) const { return IndexOfName(FromAnsi(ansi_name)); }

int32_t TlkJSONobject::GetInt(std::string_view name) const { return TlkJSONcustomlist::GetInt(PositionOf(name)); }
AnsiString TlkJSONobject::GetString(std::string_view name) const {
    return TlkJSONcustomlist::GetString(PositionOf(name));
}
std::u16string TlkJSONobject::GetUnicodeString(std::string_view name) const {
    return TlkJSONcustomlist::GetUnicodeString(PositionOf(name));
}
Utf8String TlkJSONobject::GetUtf8String(std::string_view name) const {
    return TlkJSONcustomlist::GetUtf8String(PositionOf(name));
}
double TlkJSONobject::GetDouble(std::string_view name) const { return TlkJSONcustomlist::GetDouble(PositionOf(name)); }
TDateTime TlkJSONobject::GetDateTime(std::string_view name) const {
    return TlkJSONcustomlist::GetDateTime(PositionOf(name));
}
bool TlkJSONobject::GetBoolean(std::string_view name) const { return TlkJSONcustomlist::GetBoolean(PositionOf(name)); }
TlkJSONbase* TlkJSONobject::GetObject(std::string_view name) const {
    return TlkJSONcustomlist::GetObject(PositionOf(name));
}
TlkJSONbase* TlkJSONobject::GetList(std::string_view name) const {
    return TlkJSONcustomlist::GetList(PositionOf(name));
}

uint32_t TlkJSONobject::NameHash(std::u16string_view name) {
    // Each unit goes in as two bytes, the low one first, so the result does not depend on the
    // machine's byte order. The multiplications wrap modulo 2^32 by intent.
    uint32_t h = 2166136261u;  // FNV-1a over the code units
    for (char16_t unit : name) {
        h = (h ^ (unit & 0xFFu)) * 16777619u;
        h = (h ^ (unit >> 8)) * 16777619u;
    }
    return h;
}

void TlkJSONobject::BuildIndex() {
    index_.clear();
    // One node more than there are members, for the sentinel. Clearing keeps the storage, so a
    // rebuild that fits allocates nothing.
    index_.reserve(count_ + 1);
    index_.push_back(Node{});  // sentinel
    root_ = 0;
    // Ascending order matters: of several equal names the first inserted stays, so lookups find
    // the earliest member.
    for (int i = 0; i < Count(); ++i) IndexInsert(i);
}

// AA-tree insertion: descend to a leaf, then skew and split on the way back. A name that is
// already present keeps its earlier position.
void TlkJSONobject::IndexInsert(int position) {
    if (index_.empty()) index_.push_back(Node{});
    std::u16string_view name = NameAt(position);
    const uint32_t hash = NameHash(name);
    // An AA tree of n nodes is at most 2 log2(n + 1) deep, so a fixed path suffices.
    std::array<int32_t, 80> path;
    size_t depth = 0;
    int32_t n = root_;
    while (n != 0) {
        int c = index_[static_cast<size_t>(n)].Compare(hash, name);
        // A repeated name gets no node, so the index may hold fewer nodes than the object has
        // members.
        if (c == 0) return;
        path[depth++] = n;
        n = c > 0 ? index_[static_cast<size_t>(n)].left : index_[static_cast<size_t>(n)].right;
    }
    auto node_id = static_cast<int32_t>(index_.size());
    // The new node is a leaf of level 1 that views the member's own name. push_back may move the
    // whole array, so references to nodes are taken only after it.
    index_.push_back(Node{0, 0, position, 1, hash, static_cast<uint32_t>(name.size()), name.data()});
    // Removes a left child on the same level by rotating right: the child becomes the top and the
    // old top its right child. Answers the subtree's new top, and the levels stay as they are.
    auto skew = [this](int32_t t) {
        Node& tn = index_[static_cast<size_t>(t)];
        int32_t l = tn.left;
        if (l != 0 && index_[static_cast<size_t>(l)].level == tn.level) {
            tn.left = index_[static_cast<size_t>(l)].right;
            index_[static_cast<size_t>(l)].right = t;
            return l;
        }
        return t;
    };
    // Breaks up two right links in a row on one level. Names sorted A, B, C and inserted in that
    // order form a chain on level 1; at A this lifts B to level 2 with A on its left and C on its
    // right. When there is no second right link, the sentinel's level 0 is read and never matches.
    auto split = [this](int32_t t) {
        Node& tn = index_[static_cast<size_t>(t)];
        int32_t r = tn.right;
        if (r != 0 && index_[static_cast<size_t>(index_[static_cast<size_t>(r)].right)].level == tn.level &&
            index_[static_cast<size_t>(r)].right != 0) {
            tn.right = index_[static_cast<size_t>(r)].left;
            index_[static_cast<size_t>(r)].left = t;
            ++index_[static_cast<size_t>(r)].level;
            return r;
        }
        return t;
    };
    int32_t child = node_id;
    while (depth > 0) {
        int32_t t = path[--depth];
        Node& tn = index_[static_cast<size_t>(t)];
        // The same comparison as on the way down finds the side to relink. Relinking is needed
        // because a rotation below may have put another node on top of that subtree.
        if (tn.Compare(hash, name) > 0)
            tn.left = child;
        else
            tn.right = child;
        // Skew comes first, since it can turn a left link into the right chain that split then
        // resolves.
        child = split(skew(t));
    }
    // The last top is the new root. For the first name the loop does not run and the new node
    // itself becomes the root.
    root_ = child;
}

// ---- factories and date-times ----

std::unique_ptr<TlkJSONnumber> NewNumber(double value) { return std::make_unique<TlkJSONnumber>(value); }
std::unique_ptr<TlkJSONstring> NewString(std::u16string_view value) { return std::make_unique<TlkJSONstring>(value); }
std::unique_ptr<TlkJSONboolean> NewBoolean(bool value) { return std::make_unique<TlkJSONboolean>(value); }
std::unique_ptr<TlkJsonDateTime> NewDateTime(TDateTime value) { return std::make_unique<TlkJsonDateTime>(value); }

std::string FormatIsoDateTime(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    char buf[64];
    // The precisions pad with zeros, so kJsonNoDateTime gives "1899-12-30T12:00:00.000Z".
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", y, mo, d, h, mi, s, ms);
    return buf;
}

namespace {

// Characters [from, from+count) (1-based) as a number, or the default when they are no number.
int PartOr(std::string_view text, size_t from, size_t count, int dflt) {
    if (from < 1 || from - 1 >= text.size()) return dflt;
    // substr stops at the end of the text, so a shortened last part is still read with the digits
    // it has.
    std::string_view part = text.substr(from - 1, count);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // The whole part must be a number: "1x" gives the default, not 1.
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return dflt;
    return v;
}

}  // namespace

TDateTime ParseIsoDateTime(std::string_view text) {
    // Measured with any quotes still on. Once they are removed the text may be shorter, and PartOr
    // then supplies defaults for what is gone.
    if (text.size() < 10) return 0;
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    // Fixed columns; the separators between them are not looked at, so "2024/03/15" reads the same
    // as "2024-03-15".
    int year = PartOr(text, 1, 4, 0), month = PartOr(text, 6, 2, 1), day = PartOr(text, 9, 2, 1);
    int hour = 0, minute = 0, second = 0, msec = 0;
    size_t t = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == 'T' || text[i] == 't') {
            t = i + 1;  // 1-based position of the "T"
            break;
        }
    if (t != std::string_view::npos) {
        // In "2024-03-15T10:20:30.125Z" the T is character 11, so the hour starts at 12, the
        // minute at 15 and the second at 18.
        hour = PartOr(text, t + 1, 2, 0);
        minute = PartOr(text, t + 4, 2, 0);
        second = PartOr(text, t + 7, 2, 0);
        // t is 1-based but the subscript is 0-based, so text[t + 8] is character 20 of that
        // example, the point, and the milliseconds start at 21. What follows them is not read, so
        // an offset does not shift the time.
        if (text.size() >= t + 10 && text[t + 8] == '.') msec = PartOr(text, t + 10, 3, 0);
    }
    TDateTime date = 0, time = 0;
    // The 0 for a failure is also midnight of 1899-12-30, so callers cannot tell the two apart; it
    // differs from kJsonNoDateTime, which is 0.5.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return 0;
    return date + time;
}

}  // namespace orvix
