/*
 * Checks how JSON values behave in memory: their kinds, positions, names, typed getters and
 * date-time text. Trees are made in code through ObjectOf and the New and Add calls, or read by
 * TlkJSON::ParseJson where a test wants many kinds at once. A change is then verified by lookup,
 * through Names, or by writing the tree with TlkJSON::AsString. The tests build their own values
 * and share no state, so their order does not matter. Raw pointers taken from a tree stay owned by
 * it.
 */
#include <gtest/gtest.h>

#include "tests/json/JsonTestUtil.h"

namespace orvix {
namespace {

using test::U;

// Each member's value is its position in the list of names, so {u"a", u"b"} gives a=0 and b=1.
std::unique_ptr<TlkJSONobject> ObjectOf(std::initializer_list<const char16_t*> names) {
    auto o = TlkJSONobject::NewObject(true);
    int i = 0;
    for (const char16_t* n : names) o->AddInt(n, i++);
    return o;
}

// Joins the names in stored order, which lets a test compare the whole order as one text. An empty
// object gives an empty string.
std::string Names(const TlkJSONobject& o) {
    std::string out;
    for (int i = 0; i < o.Count(); ++i) out += WideToUtf8(o.NameOf(i)) + (i + 1 < o.Count() ? "," : "");
    return out;
}

// A member (TlkJSONobjectmethod) reports jsBase just as the plain base value does, so SelfType
// alone cannot tell the two apart.
TEST(JsonModel, KindCodesAndTypeNames) {
    struct Case {
        std::unique_ptr<TlkJSONbase> value;
        JsonValueKind kind;
        const char* name;
    };
    // The cases hold unique_ptr values, which cannot be copied: the array is filled in place and
    // walked by reference.
    Case cases[] = {
        {std::make_unique<TlkJSONbase>(), jsBase, "jsBase"},
        {NewNumber(1), jsNumber, "jsNumber"},
        {NewString(u"x"), jsString, "jsString"},
        {NewBoolean(true), jsBoolean, "jsBoolean"},
        {std::make_unique<TlkJSONnull>(), jsNull, "jsNull"},
        {TlkJSONlist::NewList(), jsList, "jsList"},
        {TlkJSONobject::NewObject(), jsObject, "jsObject"},
        {std::make_unique<TlkJSONobjectmethod>(u"a", nullptr), jsBase, "jsBase"},
        {std::make_unique<TlkJsonDateTime>(), jsDateTime, "jsDateTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind, c.value->SelfType());
        EXPECT_STREQ(c.name, c.value->TypeName());
    }
    // A date-time that was never set holds the "no date" marker.
    EXPECT_EQ(kJsonNoDateTime, TlkJsonDateTime().Value());
}

TEST(JsonModel, ListDeleteMovesLastIntoPlace) {
    auto list = TlkJSONlist::NewList();
    for (const char16_t* s : {u"a", u"b", u"c", u"d"}) list->AddString(s);
    // Deleting does not shift the tail: "d", the last element, takes position 1, so a,b,c,d
    // becomes a,d,c. Code that deletes while walking forward must look at the same position again.
    list->Delete(1);
    EXPECT_EQ("[\"a\",\"d\",\"c\"]", TlkJSON::AsString(list.get()));
    // Positions outside the list are ignored on both sides, without an exception.
    list->Delete(7);
    list->Delete(-1);
    EXPECT_EQ(3, list->Count());
    // A null pointer is not stored: the answer is -1 instead of a position, and the count stays at
    // 3.
    EXPECT_EQ(-1, list->AddObject(nullptr));
    EXPECT_EQ(3, list->Count());
}

TEST(JsonModel, ObjectDeleteKeepsNameIndexTrue) {
    // Small objects are scanned, large ones use the tree: both must answer alike.
    for (int padding : {0, 20}) {
        SCOPED_TRACE(padding);
        auto o = ObjectOf({u"a", u"b", u"c", u"d"});
        for (int i = 0; i < padding; ++i) o->AddInt(u"p" + Utf8ToWide(std::to_string(i)), i);
        // The last member moves into position 1, so its entry in the name index has to change
        // along with b's removal. Without padding that member is d; with 20 padding members it is
        // p19.
        o->Delete(1);
        if (padding == 0) {
            EXPECT_EQ("a,d,c", Names(*o));
            EXPECT_EQ(1, o->IndexOfName(u"d"));
            EXPECT_EQ(2, o->IndexOfName(u"c"));
        }
        EXPECT_EQ(0, o->IndexOfName(u"a"));
        EXPECT_EQ(-1, o->IndexOfName(u"b"));
        // The names are unique here, so each one must lead back to the position it was read from.
        // This catches an index entry left pointing at an old place.
        for (int i = 0; i < o->Count(); ++i) EXPECT_EQ(i, o->IndexOfName(o->NameOf(i)));
    }
}

TEST(JsonModel, RepeatedNamesFindTheFirstAndAllAreWritten) {
    for (int padding : {0, 20}) {
        SCOPED_TRACE(padding);
        auto o = TlkJSONobject::NewObject();
        for (int i = 0; i < padding; ++i) o->AddInt(u"p" + Utf8ToWide(std::to_string(i)), i);
        o->AddInt(u"x", 1);
        o->AddInt(u"x", 2);
        // The two x members sit at padding and padding + 1, and the lookup must give the lower one
        // in both the scanned and the indexed object.
        EXPECT_EQ(padding, o->IndexOfName(u"x"));
        EXPECT_EQ(1, o->GetInt("x"));
        EXPECT_EQ(1, o->GetInt(padding + 1));  // by position reads through the name: the first
        EXPECT_NE(std::string::npos, TlkJSON::AsString(o.get()).find("\"x\":1,\"x\":2"));
        // Deleting the first leaves the second findable.
        o->Delete(padding);
        // The second x was the last member, so it has moved into the freed position, and the name
        // must now lead to its value 2.
        EXPECT_EQ(2, o->GetInt("x"));
    }
}

// Three outcomes are kept apart: a missing name gives the type's default, a value of an unsuitable
// kind throws EInvalidCast from the numeric, boolean, date-time and list getters, and GetString
// answers with a converted or empty text.
TEST(JsonModel, TypedGetters) {
    AnsiString err;
    auto tree = TlkJSON::ParseJson(
        R"({"pos":2.9,"neg":-2.9,"pl":"zażółć","cjk":"a日b","dt":"2024-05-01T10:00:00","num":2.5,"t":true,"l":[1],"o":{},"n":null})",
        65001, err);
    ASSERT_TRUE(tree) << err;
    auto& o = static_cast<TlkJSONobject&>(*tree);
    EXPECT_EQ(2, o.GetInt("pos"));
    // The fraction is cut toward zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(-2, o.GetInt("neg"));
    EXPECT_EQ("zażółć"_w, o.GetString("pl"));
    // GetString answers in Windows-1250, which has no such character, so it turns into a question
    // mark; GetUtf8String keeps it.
    EXPECT_EQ("a?b", o.GetString("cjk"));
    EXPECT_EQ("a日b", o.GetUtf8String("cjk"));
    EXPECT_EQ("2024-05-01T10:00:00.000Z", o.GetString("dt"));
    EXPECT_EQ("2,5", o.GetString("num"));  // the system's decimal comma
    EXPECT_EQ("True", o.GetString("t"));
    // A list has no text form here: the result is empty, the same as for a missing name.
    EXPECT_EQ("", o.GetString("l"));
    EXPECT_EQ("", o.GetString("missing"));
    EXPECT_EQ(0, o.GetInt("missing"));
    EXPECT_EQ(kJsonNoDateTime, o.GetDateTime("missing"));
    EXPECT_FALSE(o.GetBoolean("missing"));
    EXPECT_EQ(nullptr, o.GetList("missing"));
    EXPECT_EQ(o.FieldByName(u"l"), o.GetList("l"));
    EXPECT_THROW(o.GetList("o"), EInvalidCast);  // an object's GetList wants a list
    EXPECT_THROW(o.GetDouble("pl"), EInvalidCast);
    EXPECT_THROW(o.GetInt("t"), EInvalidCast);
    EXPECT_THROW(o.GetBoolean("num"), EInvalidCast);
    EXPECT_THROW(o.GetDateTime("pl"), EInvalidCast);
    // A JSON null is a value in the tree, so GetObject returns that element rather than nullptr.
    EXPECT_EQ(o.FieldByName(u"n"), o.GetObject("n"));

    auto list = TlkJSONlist::NewList();
    list->AddObject(TlkJSONobject::NewObject());
    EXPECT_EQ(list->Child(0), list->GetList(0));  // a list's GetList takes objects too
    // A list has no names, so the by-name getters give their defaults for whatever name is asked.
    EXPECT_EQ(0, list->GetInt("anything"));
    EXPECT_EQ(kJsonNoDateTime, list->GetDateTime("anything"));
}

// The list-level by-name getters answer their defaults even on an object: the object's own
// by-name getters are separate operations, not overrides.
TEST(JsonModel, ListLevelByNameGettersStayDefaultsOnAnObject) {
    AnsiString err;
    auto tree = TlkJSON::ParseJson(R"({"i":7,"s":"x","d":1.5,"b":true,"l":[1],"t":"2024-05-01T10:00:00"})", 65001, err);
    ASSERT_TRUE(tree) << err;
    auto& object = static_cast<TlkJSONobject&>(*tree);
    // The same object seen through its base type: the static type of the reference decides which
    // getter runs, so the results differ although the data is one.
    const TlkJSONcustomlist& as_list = object;
    EXPECT_EQ(7, object.GetInt("i"));
    EXPECT_EQ(0, as_list.GetInt("i"));
    EXPECT_EQ(0, as_list.GetInteger("i"));
    EXPECT_EQ("x", object.GetString("s"));
    EXPECT_EQ("", as_list.GetString("s"));
    EXPECT_EQ(u"", as_list.GetUnicodeString("s"));
    EXPECT_EQ("", as_list.GetUtf8String("s"));
    EXPECT_EQ(1.5, object.GetDouble("d"));
    EXPECT_EQ(0.0, as_list.GetDouble("d"));
    EXPECT_TRUE(object.GetBoolean("b"));
    EXPECT_FALSE(as_list.GetBoolean("b"));
    EXPECT_NE(nullptr, object.GetList("l"));
    EXPECT_EQ(nullptr, as_list.GetList("l"));
    EXPECT_EQ(nullptr, as_list.GetObject("l"));
    EXPECT_NE(kJsonNoDateTime, object.GetDateTime("t"));
    EXPECT_EQ(kJsonNoDateTime, as_list.GetDateTime("t"));
    // By position the object's member values answer at both levels.
    EXPECT_EQ(7, as_list.GetInt(0));
}

TEST(JsonModel, FieldByKey) {
    auto o = ObjectOf({u"a", u"b"});
    // A text key gives the member's value, while a number gives the member that wraps it, whose
    // kind is jsBase.
    EXPECT_EQ(o->FieldByName(u"a"), o->Field(u"a"));
    EXPECT_EQ(o->Child(0), o->Field(0));  // by number: the member itself
    EXPECT_EQ(jsBase, o->Field(0)->SelfType());
    EXPECT_EQ(nullptr, o->Field(u"zz"));
    auto list = TlkJSONlist::NewList();
    // A text key means nothing to a list, which answers with itself; a number value does the same
    // for a position.
    EXPECT_EQ(list.get(), list->Field(u"x"));
    TlkJSONnumber n(1);
    EXPECT_EQ(&n, n.Field(3));
}

TEST(JsonModel, ElementWithKeyAndSetChild) {
    auto o = TlkJSONobject::NewObject();
    o->AddString(u"zażółć", u"v");
    AnsiString key;
    // Returns the member's value, not the member, and passes its name out through key in
    // Windows-1250.
    const TlkJSONbase* v = o->ElementWithKey(0, key);
    EXPECT_EQ("zażółć"_w, key);
    EXPECT_EQ(o->FieldByIndex(0), v);
    // On an object SetChild replaces the value and keeps the name, so the lookup by name still
    // works.
    o->SetChild(0, NewNumber(5));
    EXPECT_EQ(5, o->GetInt("zażółć"_w));
    o->SetChild(9, NewNumber(1));  // out of range: nothing changes, nothing leaks
    EXPECT_EQ(1, o->Count());
}

// The search compares addresses, not contents: a value with equal text is a different element.
TEST(JsonModel, IndexOfElementFindsThatVeryElement) {
    auto list = TlkJSONlist::NewList();
    for (const char16_t* s : {u"a", u"b", u"b", u"c"}) list->AddString(s);
    TlkJSONbase* second_b = list->Child(2);
    TlkJSONbase* last = list->Child(3);
    auto object = ObjectOf({u"x", u"y"});
    TlkJSONstring stranger(u"b");
    struct Case {
        const char* name;
        const TlkJSONcustomlist* container;
        const TlkJSONbase* value;
        int position;
    };
    const Case kCases[] = {
        {"an equal text before it does not count", list.get(), second_b, 2},
        {"an equal value outside the list", list.get(), &stranger, -1},
        {"nothing", list.get(), nullptr, -1},
        {"an object's element is the member", object.get(), object->Child(1), 1},
        {"not the member's value", object.get(), object->FieldByIndex(1), -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.position, c.container->IndexOfElement(c.value));
    }
    // Turns a,b,b,c into c,b,b. The pointers taken earlier stay good because only positions
    // change, not the elements.
    list->Delete(0);  // the last element moves into the freed place
    EXPECT_EQ(0, list->IndexOfElement(last));
    EXPECT_EQ(2, list->IndexOfElement(second_b));
}

TEST(JsonModel, IsoDateTimeText) {
    struct Case {
        const char* text;
        const char* iso;  // nullptr: 0
    };
    const Case cases[] = {
        {"2024-05-01T10:30:15.250+02:00", "2024-05-01T10:30:15.250Z"},
        {"2024-05-01", "2024-05-01T00:00:00.000Z"},
        {"\"2024-05-01T10:00:00\"", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01t23:59:59.999Z", "2024-05-01T23:59:59.999Z"},
        {"2024-02-30", nullptr},
        {"2024-05-01T25:00:00", nullptr},
        {"2024-05", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A zone offset is dropped and not applied: 10:30:15.250+02:00 comes back as
        // 10:30:15.250Z. A bare date means midnight, surrounding quotes are accepted, and an
        // impossible or incomplete date gives 0.
        TDateTime dt = ParseIsoDateTime(c.text);
        if (c.iso == nullptr)
            EXPECT_EQ(0, dt);
        else
            EXPECT_EQ(c.iso, FormatIsoDateTime(dt));
    }
}

}  // namespace
}  // namespace orvix
