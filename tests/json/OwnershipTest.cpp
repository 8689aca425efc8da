// Trees the reader builds keep their values in memory owned by the root; values the program
// makes live on their own. Changes that mix the two, and values handed from one tree to
// another, must keep every value alive exactly as long as its owner (the sanitizer build
// checks the memory side).
#include <gtest/gtest.h>

#include <functional>

#include "tests/json/JsonTestUtil.h"

namespace orvix {
namespace {

// Reads UTF-8 text and hands the root to the caller. ASSERT_TRUE cannot be used in a function that
// returns a value, so a failed read is recorded with its error text and the null pointer is still
// returned.
std::unique_ptr<TlkJSONbase> Read(std::string_view text) {
    AnsiString error;
    auto value = TlkJSON::ParseJson(text, 65001, error);
    EXPECT_TRUE(value) << error;
    return value;
}

// These casts are unchecked, so the caller must know the kind from the text it read. The result
// owns nothing and is good only while the unique_ptr behind it lives.
TlkJSONlist* AsList(TlkJSONbase* v) { return static_cast<TlkJSONlist*>(v); }
TlkJSONobject* AsObject(TlkJSONbase* v) { return static_cast<TlkJSONobject*>(v); }

// An object text with members m0..m(count-1) holding their number: past the index threshold.
std::string WideObject(int count) {
    std::string text = "{";
    // The comma goes before every member but the first: a count of 2 gives {"m0":0,"m1":1}.
    for (int i = 0; i < count; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Each case builds its trees inside the lambda and returns only text, so the trees are also
// destroyed within the case, after the change under test.
TEST(JsonOwnership, ChangesToATreeTheReaderBuilt) {
    struct Case {
        const char* name;
        std::function<std::string()> run;  // the tree written after the change
        std::string written;
    };
    const Case cases[] = {
        {"delete in a list",
         [] {
             auto v = Read(R"([{"a":"x"},"b",[1,2],"d"])");
             AsList(v.get())->Delete(0);
             // The first deletion moved "d" to the front, giving "d","b",[1,2]. Position 1 is
             // therefore "b", and the list takes its place.
             AsList(v.get())->Delete(1);
             return TlkJSON::AsString(v.get());
         },
         R"(["d",[1,2]])"},
        {"append past the read elements",
         [] {
             auto v = Read(R"(["a","b"])");
             for (int i = 0; i < 20; ++i) AsList(v.get())->AddInt(i);
             // Of 22 elements 21 remain, and the last one, 19, moves to the front ahead of "b".
             // The expected text is 21, 19 and "b" run together.
             AsList(v.get())->Delete(0);
             return std::to_string(v->Count()) + TlkJSON::AsString(v->Child(0)) + TlkJSON::AsString(v->Child(1));
         },
         "2119\"b\""},
        {"replace a read value with a made one and back",
         [] {
             auto v = Read(R"({"a":"read","b":[true]})");
             auto o = AsObject(v.get());
             // The old value came from the reader's memory and the new one is separately
             // allocated, so the two must be released in different ways.
             o->SetChild(0, NewString(u"made"));
             auto inner = Read(R"({"c":null})");
             // Here the new value is the root of another read tree, and the memory behind its
             // contents has to live on inside this one.
             o->SetChild(1, std::move(inner));
             return TlkJSON::AsString(v.get());
         },
         R"({"a":"made","b":{"c":null}})"},
        {"set the text of a read string",
         [] {
             auto v = Read(R"(["read text"])");
             static_cast<TlkJSONstring*>(v->Child(0))->SetValue(u"ąę");
             return TlkJSON::AsString(v.get());
         },
         R"(["ąę"])"},
        {"set a read date-time drops its original text",
         [] {
             auto v = Read(R"(["2024-05-01T10:00:00+02:00"])");
             // An offset makes the reader keep the original text for writing. Setting a value must
             // discard it, or the old date would be written again.
             static_cast<TlkJsonDateTime*>(v->Child(0))->SetValue(EncodeDateTime(2024, 6, 2, 0, 0, 0, 0));
             return TlkJSON::AsString(v.get());
         },
         R"(["2024-06-02T00:00:00.000Z"])"},
        {"tree moved into another read tree, then the giver's list deleted",
         [] {
             auto target = Read(R"({"keep":[1]})");
             auto moved = Read(R"([{"deep":["x","y"]},2])");
             AsObject(target.get())->AddObject(u"moved", std::move(moved));
             // Removes "keep", and the moved tree, being last, takes position 0. Its nested values
             // must survive both the handover and this move.
             AsObject(target.get())->Delete(0);
             return TlkJSON::AsString(target.get());
         },
         R"({"moved":[{"deep":["x","y"]},2]})"},
        {"read tree inside a made tree outlives nothing",
         [] {
             auto made = TlkJSONlist::NewList();
             made->AddObject(Read(R"({"a":"b"})"));
             made->AddObject(Read(R"("scalar")"));
             made->AddObject(Read("[[[]]]"));
             // Written before the deletion, so the result holds both states: all three trees
             // first, then the nested list moved to the front with "scalar" after it.
             std::string out = TlkJSON::AsString(made.get());
             made->Delete(0);
             return out + TlkJSON::AsString(made.get());
         },
         R"([{"a":"b"},"scalar",[[[]]]][[[[]]],"scalar"])"},
        {"read object with an index grows, deletes and finds",
         [] {
             auto v = Read(WideObject(20));
             auto o = AsObject(v.get());
             for (int i = 20; i < 40; ++i) o->AddInt(u"m" + Utf8ToWide(std::to_string(i)), i);
             // The last member, m39, moves to position 0 and m0 is gone, which explains the -1 at
             // the start and the 0 at the end of the expected positions.
             o->Delete(0);
             o->AddInt(u"m5", 99);  // a repeated name: lookups keep the first
             std::string out;
             for (int i = 0; i < 40; ++i)
                 out += std::to_string(o->IndexOfName(u"m" + Utf8ToWide(std::to_string(i)))) + ",";
             return out + std::to_string(o->GetInt("m5")) + "," + std::to_string(o->GetInt("m39"));
         },
         "-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,"
         "37,38,0,5,39"},
        {"member value replaced inside a read object",
         [] {
             auto v = Read(R"({"a":{"b":"c"}})");
             // Replaces the value through the member itself instead of through the object. The old
             // inner object, built by the reader, is destroyed while its tree lives on.
             AsObject(v.get())->Member(0)->SetObjValue(NewNumber(1.5));
             return TlkJSON::AsString(v.get());
         },
         R"({"a":1.5})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda has returned by now, so a tree freed wrongly shows up inside this case's
        // trace.
        EXPECT_EQ(c.written, c.run());
    }
}

TEST(JsonOwnership, FailedReadsDestroyWhatTheyBuilt) {
    // Each text fails after values, texts, members and inner containers were built.
    const char* const kTexts[] = {
        R"([{"a":"text","b":[1,"x",{"c":null}]},"more",)",
        R"({"a":"2024-05-01T10:00:00+01:00","b":"\u00zz"})",
        R"({"m0":0,"m1":1,"m2":2,"m3":3,"m4":4,"m5":5,"m6":6,"m7":7,"m8":8,"m9":{"x":})",
        "\"unterminated",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        AnsiString error;
        // No partial tree is handed out: the result is null and the error text is filled. What was
        // built before the failing place has to be released by the reader itself.
        EXPECT_EQ(nullptr, TlkJSON::ParseJson(text, 65001, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(JsonModel, VariantValueAndField) {
    auto v = Read(R"({"n":2.5,"s":"zażółć","b":true,"d":"2024-05-01T10:00:00","z":null,"l":[7,8]})");
    auto o = AsObject(v.get());
    // The variant takes the type of the value's kind: a double, a text in Windows-1250, a boolean
    // or a date.
    EXPECT_EQ(2.5, o->Field(u"n")->Value().AsDouble());
    EXPECT_EQ(AnsiString("zażółć"_w), o->Field(u"s")->Value().AsString());
    EXPECT_TRUE(o->Field(u"b")->Value().AsBoolean());
    EXPECT_EQ(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0), o->Field(u"d")->Value().AsDateTime());
    EXPECT_EQ(varDate, o->Field(u"d")->Value().VarType());
    // A JSON null and a list both give a Null variant, so the variant alone does not tell them
    // apart.
    for (const char16_t* name : {u"z", u"l"}) EXPECT_TRUE(o->Field(name)->Value().IsNull());
    // The member is only the wrapper around a value: its own variant is Null although the value it
    // holds is 2.5.
    EXPECT_TRUE(o->Member(0)->Value().IsNull());  // a member

    struct KeyCase {
        const char* name;
        Variant key;
        const TlkJSONbase* expected;
    };
    // Members keep the order of the text: n, s, b, d, z, l at positions 0 to 5. The double 2.5
    // rounds to 2, and the currency 15000, scaled by 10000, is 1.5 and also rounds to 2, so both
    // give b. A key that is neither text nor a number returns the object itself, while an unknown
    // name or position gives nullptr.
    const KeyCase kKeys[] = {
        {"text key gives the member's value", Variant("s"), o->FieldByName(u"s")},
        {"Windows-1250 text key", Variant(AnsiString("l")), o->FieldByName(u"l")},
        {"missing name", Variant("nope"), nullptr},
        {"integer key gives the member", Variant(int32_t{1}), o->Child(1)},
        {"double key rounds half to even", Variant(2.5), o->Child(2)},
        {"currency key is a position too", Variant::FromCurrencyScaled(15000), o->Child(2)},
        {"out of range", Variant(int32_t{9}), nullptr},
        {"boolean key is no position", Variant(true), o},
        {"empty key", Variant(), o},
    };
    for (const auto& c : kKeys) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, o->Field(c.key));
    }
    TlkJSONbase* list = o->FieldByName(u"l");
    EXPECT_EQ(list->Child(1), list->Field(Variant(int32_t{1})));
    // A list has no names and answers a text key with itself, unlike an object, which gives
    // nullptr for a name it lacks.
    EXPECT_EQ(list, list->Field(Variant("x")));
    TlkJSONbase* number = o->FieldByName(u"n");
    EXPECT_EQ(number, number->Field(Variant("x")));

    // Assignment through a variant converts to the value's kind; other kinds ignore it.
    o->FieldByName(u"n")->SetValue(Variant("3,5"));
    o->FieldByName(u"s")->SetValue(Variant(AnsiString("łoś"_w)));
    o->FieldByName(u"b")->SetValue(Variant(int32_t{0}));
    o->FieldByName(u"d")->SetValue(Variant::FromDateTime(EncodeDateTime(2025, 1, 2, 3, 4, 5, 0)));
    // Null and list values ignore the assignment, so both are written unchanged below.
    o->FieldByName(u"z")->SetValue(Variant(int32_t{1}));
    list->SetValue(Variant(int32_t{1}));
    EXPECT_EQ(R"({"n":3.5,"s":"łoś","b":false,"d":"2025-01-02T03:04:05.000Z","z":null,"l":[7,8]})",
              TlkJSON::AsString(v.get()));
}

}  // namespace
}  // namespace orvix
