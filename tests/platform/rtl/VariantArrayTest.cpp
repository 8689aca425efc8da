// Variant arrays of the run-time library: VarArrayOf's one dimension and the rectangular arrays of
// several dimensions (rows of one length) that keep their dimension count through copies.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Variant.h"

using namespace orvix;

namespace {

TEST(VariantArray, DimensionsSurviveCopiesAndMoves) {
    const Variant row1 = Variant::ArrayOf({Variant(int32_t{1}), Variant::Null()});
    const Variant row2 = Variant::ArrayOf({Variant(int32_t{2}), Variant("b")});
    const Variant rows = Variant::ArrayOfDims({row1, row2}, 2);
    EXPECT_EQ(1, row1.ArrayDimCount());
    EXPECT_EQ(2, rows.ArrayDimCount());
    EXPECT_EQ(0, Variant(int32_t{5}).ArrayDimCount());
    EXPECT_EQ(0, Variant::Null().ArrayDimCount());

    Variant copy = rows;
    EXPECT_EQ(2, copy.ArrayDimCount());
    Variant assigned;
    assigned = rows;
    EXPECT_EQ(2, assigned.ArrayDimCount());
    const Variant moved = std::move(copy);
    EXPECT_EQ(2, moved.ArrayDimCount());
    EXPECT_EQ(2, moved.ArrayCount());
    EXPECT_EQ("b", moved[1][1].AsString());
    EXPECT_TRUE(moved[0][1].IsNull());
}

TEST(VariantArray, DimensionCountOutsideOneToSixtyFourIsRefused) {
    for (int dims : {0, -1, 65}) EXPECT_THROW(Variant::ArrayOfDims({}, dims), EVariantError) << dims;
    EXPECT_EQ(64, Variant::ArrayOfDims({}, 64).ArrayDimCount());
}

}  // namespace
