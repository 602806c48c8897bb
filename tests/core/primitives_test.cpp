/*
 * Checks dot3, norm3, cross3 and skew3 on small vectors whose results are exact in double, so
 * equality is tested without tolerance. The fixed tables cover zero, sign and order of operands.
 * Two tests go further and pin down rounding order and the sign of zero, because a rewrite that is
 * algebraically equal could still change those bits. skew3 is tied to cross3 by applying its
 * matrix to a vector.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chain_fixture.h"
#include "geometry/vec3.h"

namespace quenmir {
namespace {

using testing::bitsOf;

struct LengthCase {
    double v[3];
    double dotWithItself;
    double norm;
};

TEST(VectorPrimitives, DotAndNormOfKnownVectors)
{
    const LengthCase cases[] = {
        {{0, 0, 0}, 0, 0},
        {{3, 4, 12}, 169, 13},
        {{1, 2, 2}, 9, 3},
        {{-1, -2, -2}, 9, 3},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(dot3(c.v, c.v), c.dotWithItself);
        EXPECT_EQ(norm3(c.v), c.norm);
    }
    // A NaN in one component must reach the norm.
    const double withNaN[3] = {1, NAN, 0};
    EXPECT_TRUE(std::isnan(norm3(withNaN)));
}

TEST(VectorPrimitives, DotSumsFromXToZ)
{
    // x + y first rounds 1 + 1e16 back to 1e16, so the sum is 0; summed from
    // the z end it would be 1.
    const double b[3] = {1, 1e16, -1e16};
    const double ones[3] = {1, 1, 1};
    EXPECT_EQ(dot3(b, ones), 0.0);
}

struct CrossCase {
    double a[3];
    double b[3];
    double expected[3];
};

TEST(VectorPrimitives, CrossOfKnownVectors)
{
    // The first two rows swap the operands and must flip the sign; the third is parallel, so it
    // vanishes.
    const CrossCase cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const CrossCase& c : cases) {
        double result[3];
        cross3(result, c.a, c.b);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(result[k], c.expected[k]) << "component " << k;
        }
    }
}

TEST(VectorPrimitives, SkewStoresColumnMajorAndActsAsCross)
{
    const double v[3] = {1, 2, 3};
    double m[9];
    skew3(m, v);
    // Entry (r, c) sits at 3c + r, so the first column is (0, 3, -2). Row 0 applied to u gives -3
    // * 5 + 2 * 6 = -3, the cross product's x.
    const double expected[9] = {0, 3, -2, -3, 0, 1, 2, -1, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(m[k], expected[k]) << "position " << k;
    }
    const double u[3] = {4, 5, 6};
    double cross[3];
    cross3(cross, v, u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m[r] * u[0] + m[3 + r] * u[1] + m[6 + r] * u[2], cross[r]);
    }
}

TEST(VectorPrimitives, SkewOfZeroCarriesSignedZeros)
{
    const double zero[3] = {0, 0, 0};
    double m[9];
    skew3(m, zero);
    // Positions 2, 3 and 7 hold negated components. Bits are compared because -0.0 == 0.0 would
    // hide a lost sign.
    const bool negative[9] = {false, false, true, true, false, false, false, true, false};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(bitsOf(m[k]), bitsOf(negative[k] ? -0.0 : 0.0)) << "position " << k;
    }
}

}  // namespace
}  // namespace quenmir
