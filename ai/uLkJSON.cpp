#include "ai/uLkJSON.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvix {

namespace {

const std::u16string kEmptyName;

const char* const kTypeNames[] = {"jsBase", "jsNumber", "jsString", "jsBoolean",
                                  "jsNull", "jsList",   "jsObject", "jsDateTime"};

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
            return static_cast<const TlkJSONstring*>(v)->Value();
        case jsDateTime: {
            std::string iso = FormatIsoDateTime(static_cast<const TlkJsonDateTime*>(v)->Value());
            return std::u16string(iso.begin(), iso.end());
        }
        case jsNumber: {
            std::string s = FloatToStrGeneral(static_cast<const TlkJSONnumber*>(v)->Value(), kSystemDecimalSeparator);
            return std::u16string(s.begin(), s.end());
        }
        case jsBoolean:
            return static_cast<const TlkJSONboolean*>(v)->Value() ? u"True" : u"False";
        default:
            return {};
    }
}

}  // namespace

const char* TlkJSONbase::TypeName() const { return kTypeNames[kind_]; }

TlkJSONbase* TlkJSONbase::Field(int) { return this; }
TlkJSONbase* TlkJSONbase::Field(std::u16string_view) { return this; }

// ---- custom list ----

TlkJSONcustomlist::~TlkJSONcustomlist() {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) delete *it;
}

TlkJSONbase* TlkJSONcustomlist::Child(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)];
}

void TlkJSONcustomlist::SetChild(int index, std::unique_ptr<TlkJSONbase> value) {
    if (index < 0 || index >= Count()) return;
    delete items_[static_cast<size_t>(index)];
    items_[static_cast<size_t>(index)] = value.release();
}

TlkJSONbase* TlkJSONcustomlist::ElementWithKey(int index, AnsiString& key) const {
    if (IsObject()) {
        key = Utf16ToWin1250(static_cast<const TlkJSONobject*>(this)->NameOf(index));
        return TypedElement(index);
    }
    key = std::to_string(index);
    return Child(index);
}

int TlkJSONcustomlist::IndexOfElement(const TlkJSONbase* value) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == value) return static_cast<int>(i);
    return -1;
}

int TlkJSONcustomlist::AppendElement(std::unique_ptr<TlkJSONbase> value) {
    if (!value) return -1;
    items_.push_back(value.release());
    return Count() - 1;
}

void TlkJSONcustomlist::DeleteElement(int index) {
    if (index < 0 || index >= Count()) return;
    auto pos = static_cast<size_t>(index);
    delete items_[pos];
    items_[pos] = items_.back();
    items_.pop_back();
}

int32_t TlkJSONcustomlist::GetInt(int index) const {
    const TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return 0;
    if (v->SelfType() != jsNumber) throw EInvalidCast();
    return TruncToInt32(static_cast<const TlkJSONnumber*>(v)->Value());
}

AnsiString TlkJSONcustomlist::GetString(int index) const { return Utf16ToWin1250(GetUnicodeString(index)); }

std::u16string TlkJSONcustomlist::GetUnicodeString(int index) const { return ValueAsText(TypedElement(index)); }

Utf8String TlkJSONcustomlist::GetUtf8String(int index) const { return Utf16ToUtf8(GetUnicodeString(index)); }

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

TlkJSONbase* TlkJSONcustomlist::GetObject(int index) const { return TypedElement(index); }

TlkJSONbase* TlkJSONcustomlist::GetList(int index) const {
    TlkJSONbase* v = TypedElement(index);
    if (v == nullptr) return nullptr;
    if (v->SelfType() == jsList || (!IsObject() && v->SelfType() == jsObject)) return v;
    throw EInvalidCast();
}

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
int TlkJSONlist::AddString(std::u16string value) { return AddObject(NewString(std::move(value))); }
int TlkJSONlist::AddDateTime(TDateTime value) { return AddObject(NewDateTime(value)); }

// ---- object ----

void TlkJSONobject::SetChild(int index, std::unique_ptr<TlkJSONbase> value) {
    if (index < 0 || index >= Count()) return;
    Member(index)->SetObjValue(std::move(value));
}

int TlkJSONobject::AddObject(std::u16string name, std::unique_ptr<TlkJSONbase> value) {
    if (!value) return -1;
    int position = AppendElement(std::make_unique<TlkJSONobjectmethod>(std::move(name), std::move(value)));
    if (use_index_) {
        if (!index_.empty())
            IndexInsert(position);
        else if (Count() > kIndexMinCount)
            BuildIndex();
    }
    return position;
}

int TlkJSONobject::AddDouble(std::u16string name, double value) { return AddObject(std::move(name), NewNumber(value)); }
int TlkJSONobject::AddInt(std::u16string name, int32_t value) { return AddObject(std::move(name), NewNumber(value)); }
int TlkJSONobject::AddBool(std::u16string name, bool value) { return AddObject(std::move(name), NewBoolean(value)); }
int TlkJSONobject::AddString(std::u16string name, std::u16string value) {
    return AddObject(std::move(name), NewString(std::move(value)));
}
int TlkJSONobject::AddDateTime(std::u16string name, TDateTime value) {
    return AddObject(std::move(name), NewDateTime(value));
}

void TlkJSONobject::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    DeleteElement(index);
    // Positions moved and a repeated name may now be found elsewhere: rebuild the index.
    index_.clear();
    root_ = 0;
    if (use_index_ && Count() > kIndexMinCount) BuildIndex();
}

const std::u16string& TlkJSONobject::NameOf(int index) const {
    const TlkJSONbase* m = Child(index);
    return m == nullptr ? kEmptyName : static_cast<const TlkJSONobjectmethod*>(m)->Name();
}

int TlkJSONobject::IndexOfName(std::u16string_view name) const {
    if (!index_.empty()) {
        int32_t n = root_;
        while (n != 0) {
            const Node& node = index_[static_cast<size_t>(n)];
            int c = std::u16string_view(NameOf(node.position)).compare(name);
            if (c == 0) return node.position;
            n = c > 0 ? node.left : node.right;
        }
        return -1;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (static_cast<const TlkJSONobjectmethod*>(items_[i])->Name() == name) return static_cast<int>(i);
    return -1;
}

TlkJSONbase* TlkJSONobject::FieldByName(std::u16string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? nullptr : Member(i)->ObjValue();
}

TlkJSONbase* TlkJSONobject::FieldByIndex(int index) const {
    const std::u16string& name = NameOf(index);
    if (name.empty()) return nullptr;
    return FieldByName(name);
}

int TlkJSONobject::PositionOf(std::string_view ansi_name) const { return IndexOfName(Win1250ToUtf16(ansi_name)); }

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
bool TlkJSONobject::GetBoolean(std::string_view name) const {
    return TlkJSONcustomlist::GetBoolean(PositionOf(name));
}
TlkJSONbase* TlkJSONobject::GetObject(std::string_view name) const {
    return TlkJSONcustomlist::GetObject(PositionOf(name));
}
TlkJSONbase* TlkJSONobject::GetList(std::string_view name) const {
    return TlkJSONcustomlist::GetList(PositionOf(name));
}

void TlkJSONobject::BuildIndex() {
    index_.clear();
    index_.reserve(items_.size() + 1);
    index_.push_back(Node{});  // sentinel
    root_ = 0;
    for (int i = 0; i < Count(); ++i) IndexInsert(i);
}

// AA-tree insertion: descend to a leaf, then skew and split on the way back. A name that is
// already present keeps its earlier position.
void TlkJSONobject::IndexInsert(int position) {
    if (index_.empty()) index_.push_back(Node{});
    const std::u16string& name = NameOf(position);
    std::vector<int32_t> path;
    int32_t n = root_;
    while (n != 0) {
        int c = NameOf(index_[static_cast<size_t>(n)].position).compare(name);
        if (c == 0) return;
        path.push_back(n);
        n = c > 0 ? index_[static_cast<size_t>(n)].left : index_[static_cast<size_t>(n)].right;
    }
    auto node_id = static_cast<int32_t>(index_.size());
    index_.push_back(Node{0, 0, position, 1});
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
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        int32_t t = *it;
        Node& tn = index_[static_cast<size_t>(t)];
        if (NameOf(tn.position).compare(name) > 0)
            tn.left = child;
        else
            tn.right = child;
        child = split(skew(t));
    }
    root_ = child;
}

// ---- factories and date-times ----

std::unique_ptr<TlkJSONnumber> NewNumber(double value) { return std::make_unique<TlkJSONnumber>(value); }
std::unique_ptr<TlkJSONstring> NewString(std::u16string value) {
    return std::make_unique<TlkJSONstring>(std::move(value));
}
std::unique_ptr<TlkJSONboolean> NewBoolean(bool value) { return std::make_unique<TlkJSONboolean>(value); }
std::unique_ptr<TlkJsonDateTime> NewDateTime(TDateTime value) { return std::make_unique<TlkJsonDateTime>(value); }

std::string FormatIsoDateTime(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", y, mo, d, h, mi, s, ms);
    return buf;
}

namespace {

// Characters [from, from+count) (1-based) as a number, or the default when they are no number.
int PartOr(std::string_view text, size_t from, size_t count, int dflt) {
    if (from < 1 || from - 1 >= text.size()) return dflt;
    std::string_view part = text.substr(from - 1, count);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return dflt;
    return v;
}

}  // namespace

TDateTime ParseIsoDateTime(std::string_view text) {
    if (text.size() < 10) return 0;
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    int year = PartOr(text, 1, 4, 0), month = PartOr(text, 6, 2, 1), day = PartOr(text, 9, 2, 1);
    int hour = 0, minute = 0, second = 0, msec = 0;
    size_t t = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == 'T' || text[i] == 't') {
            t = i + 1;  // 1-based position of the "T"
            break;
        }
    if (t != std::string_view::npos) {
        hour = PartOr(text, t + 1, 2, 0);
        minute = PartOr(text, t + 4, 2, 0);
        second = PartOr(text, t + 7, 2, 0);
        if (text.size() >= t + 10 && text[t + 8] == '.') msec = PartOr(text, t + 10, 3, 0);
    }
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return 0;
    return date + time;
}

std::string FloatToStrGeneral(double value, char decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Whole numbers below 10^15 are the common case and need no float formatting.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
        return std::string(buf, r.ptr);
    }
    char buf[48];
    // Near the top of the double range 15 digits round past the largest double, which would
    // not read back: there the shortest exact form is written instead.
    auto r = std::fabs(value) >= 1.797693134862315e308
                 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific)
                 : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out;
    out.reserve(static_cast<size_t>(r.ptr - buf));
    for (const char* p = buf; p < r.ptr; ++p) {
        if (*p == '.') {
            out.push_back(decimal_separator);
        } else if (*p == 'e') {
            out.push_back('E');
            ++p;
            if (*p == '-') out.push_back('-');
            ++p;
            while (p + 1 < r.ptr && *p == '0') ++p;  // no leading zeros in the exponent
            out.append(p, static_cast<size_t>(r.ptr - p));
            break;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// ---- text conversions ----

Utf8String Utf16ToUtf8(std::u16string_view text) {
    Utf8String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

std::u16string Win1250ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        char32_t c = CodePointFromWin1250(b);
        out.push_back(c == 0 && b != 0 ? u'?' : static_cast<char16_t>(c));
    }
    return out;
}

AnsiString Utf16ToWin1250(std::u16string_view text) {
    AnsiString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A surrogate pair is one character outside the code page: one question mark.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        int b = Win1250FromCodePoint(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

}  // namespace orvix
