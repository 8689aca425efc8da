#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/ParamsClass.h"

namespace orvix {
namespace {

TEST(ParamsClass, FlagsAfterConstructionAndFromTheFactory) {
    TParamsClass plain;
    EXPECT_FALSE(plain.SilentMode);
    EXPECT_TRUE(plain.GetFlag());
    EXPECT_EQ(plain.ErrorMsg, "");
    auto silent = NewParamsClass();
    EXPECT_TRUE(silent->SilentMode);
    EXPECT_TRUE(silent->GetFlag());
}

TEST(ParamsClass, NamesCompareFullyUpperCased) {
    TParamsClass params;
    params.SetParamValue("ŻÓŁW_ID"_w, Variant(int32_t{7}));
    params.SetParamValue("NAZWA", Variant("pierwsza"));
    EXPECT_EQ(params.ParamValue("żółw_id"_w).AsInteger(), 7);
    EXPECT_EQ(params.ParamValue("nazwa").AsString(), "pierwsza");
    EXPECT_TRUE(params.ParamValue("brak").IsNull());
    // Writing an existing name in another case replaces its value and keeps one entry.
    params.SetParamValue("Nazwa", Variant("druga"));
    EXPECT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Name(1), "NAZWA");
    EXPECT_EQ(params.ParamValue("NAZWA").AsString(), "druga");
    // An index outside the list raises the list's own error.
    for (int index : {-1, 2}) {
        try {
            params.Name(index);
            ADD_FAILURE() << index;
        } catch (const EStringListError& e) {
            EXPECT_EQ("List index out of bounds (" + std::to_string(index) + ")", e.Message());
        }
    }
}

TEST(ParamsClass, ClearCloneAndMessage) {
    TParamsClass source;
    source.SetParamValue("A", Variant(int32_t{1}));
    source.SetParamValue("B", Variant::Null());
    source.SilentMode = true;
    source.SetFlag(false);
    source.ErrorMsg = "not copied";

    TParamsClass copy;
    copy.SetParamValue("OLD", Variant(int32_t{9}));
    copy.Clone(&source);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.ParamValue("a").AsInteger(), 1);
    EXPECT_TRUE(copy.ParamValue("B").IsNull());
    EXPECT_TRUE(copy.ParamValue("OLD").IsNull());
    EXPECT_TRUE(copy.SilentMode);
    EXPECT_FALSE(copy.GetFlag());

    copy.Clone(nullptr);  // no source: unchanged
    EXPECT_EQ(copy.Count(), 2);
    copy.Clone(&copy);
    EXPECT_EQ(copy.Count(), 2);

    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_FALSE(copy.SilentMode);
    EXPECT_TRUE(copy.GetFlag());

    EXPECT_EQ(MessageOrDefault(nullptr, "domyslny"), "domyslny");
    TParamsClass with_error;
    with_error.ErrorMsg = "  ";
    EXPECT_EQ(MessageOrDefault(&with_error, "domyslny"), "domyslny");
    with_error.ErrorMsg = "Brak prawa";
    EXPECT_EQ(with_error.MessageOrDefault("domyslny"), "Brak prawa");
}

}  // namespace
}  // namespace orvix
