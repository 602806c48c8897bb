#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "chain_fixture.h"
#include "geometry/vec3.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

// Two bodies: body 1 sits at (2, 0.5, 0), its axisA turned a quarter turn about
// z from body 0's, axisB likewise, axisC shared.
ChainData workedLink()
{
    ChainData data(2);
    const double axes[2][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    for (int b = 0; b < 2; ++b) {
        std::memcpy(data.vec(kAxisA, b), axes[b][0], 3 * sizeof(double));
        std::memcpy(data.vec(kAxisB, b), axes[b][1], 3 * sizeof(double));
        std::memcpy(data.vec(kAxisC, b), axes[b][2], 3 * sizeof(double));
    }
    data.vec(kDistal, 0)[0] = 1.0;
    data.vec(kProximal, 1)[0] = -1.0;
    data.origin(1)[0] = 2.0;
    data.origin(1)[1] = 0.5;
    data.input(kRestA)[0] = 0.5;
    data.input(kRestB)[0] = 0.25;
    data.input(kRestC)[0] = 0.125;
    return data;
}

void expectSameBits(const double* actual, const double* expected, int count, const char* what)
{
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(bitsOf(actual[k]), bitsOf(expected[k]))
            << what << " " << k << ": got " << actual[k] << ", expected " << expected[k];
    }
}

TEST(LinkBlock, WorkedLinkResidualsAndEntriesBitForBit)
{
    const Evaluation<std::int32_t> out = evaluate<std::int32_t>(workedLink());

    const double residuals[6] = {0.0, -0.5, 0.0, 1.0707963267948966, -0.125, 1.3207963267948966};
    expectSameBits(out.constraintValues.data(), residuals, 6, "residual");

    // Columns 0-2 (joint gap) then 3, 4, 5 (bends A, C, B), in storage order.
    // a = (1, 0, 0), b = (-1, 0, 0); the A and B axes turn by a quarter turn
    // (gain -1), the C axes coincide (c = 0, gain about -1/epsilon).
    const double entries[42] = {
        1, -0.0, 0.0, -0.0, -1, 0.0, -0.0, 0.0,     // gap x
        1, -0.0, -0.0, 1, -1, 0.0, 0.0, 1,          // gap y
        1, 0.0, -1, -0.0, -1, -0.0, -1, 0.0,        // gap z
        -0.0, -0.0, -1, 0.0, 0.0, 1,                // bend A
        -0.0, -0.0, -0.0, 0.0, 0.0, 0.0,            // bend C
        -0.0, 0.0, -1, 0.0, -0.0, 1,                // bend B
    };
    expectSameBits(out.pr.data(), entries, 42, "entry");
    const std::int32_t rows[42] = {0, 3, 4, 5, 6, 9, 10, 11, 1, 3, 4, 5, 7, 9, 10, 11, 2, 3, 4, 5, 8, 9, 10, 11,
                                   3, 4, 5, 9, 10, 11, 3, 4, 5, 9, 10, 11, 3, 4, 5, 9, 10, 11};
    for (int n = 0; n < 42; ++n) {
        EXPECT_EQ(out.ir[n], rows[n]) << "entry " << n;
    }
    const std::int32_t starts[7] = {0, 8, 16, 24, 30, 36, 42};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(out.jc[c], starts[c]) << "column " << c;
    }
}

struct DegenerateAxes {
    const char* name;
    double u[3];
    double v[3];
    double bend;        // expected bend angle before the rest angle is taken off
    bool entriesAreNaN; // else all six entries of the column are zeros
};

// The A axes of the worked link replaced by degenerate pairs: the bend column
// stays finite (zeros) for parallel axes and turns NaN only for a zero axis,
// never touching the link's other columns.
TEST(LinkBlock, DegenerateAxesGiveBoundedOrNaNColumnsOnly)
{
    const DegenerateAxes cases[] = {
        {"identical", {0, 0.6, 0.8}, {0, 0.6, 0.8}, 0.0, false},
        {"opposite", {0, 0.6, 0.8}, {0, -0.6, -0.8}, M_PI, false},
        {"zero length", {0, 0, 0}, {1, 0, 0}, 0.0, true},
    };
    const Evaluation<std::int32_t> reference = evaluate<std::int32_t>(workedLink());
    for (const DegenerateAxes& c : cases) {
        SCOPED_TRACE(c.name);
        ChainData data = workedLink();
        std::memcpy(data.vec(kAxisA, 0), c.u, sizeof c.u);
        std::memcpy(data.vec(kAxisA, 1), c.v, sizeof c.v);
        const Evaluation<std::int32_t> out = evaluate<std::int32_t>(data);
        EXPECT_EQ(out.constraintValues[3], c.bend - 0.5);
        for (int n = 24; n < 30; ++n) {
            if (c.entriesAreNaN) {
                EXPECT_TRUE(std::isnan(out.pr[n])) << "entry " << n;
            } else {
                EXPECT_EQ(out.pr[n], 0.0) << "entry " << n;
            }
        }
        for (int n = 0; n < 42; ++n) {
            if (n < 24 || n >= 30) {
                EXPECT_EQ(bitsOf(out.pr[n]), bitsOf(reference.pr[n])) << "entry " << n;
            }
        }
    }
}

// As the cross product of two unit axes shrinks towards epsilon, the bend
// column shrinks with it (length |c| / (|c| + epsilon)) instead of blowing up.
TEST(LinkBlock, NearlyParallelAxesShrinkTheBendColumn)
{
    for (double angle : {1e-6, 1e-12, 1e-15, 1e-17}) {
        SCOPED_TRACE(angle);
        ChainData data = workedLink();
        const double u[3] = {1, 0, 0};
        const double v[3] = {std::cos(angle), std::sin(angle), 0};
        std::memcpy(data.vec(kAxisA, 0), u, sizeof u);
        std::memcpy(data.vec(kAxisA, 1), v, sizeof v);
        const Evaluation<std::int32_t> out = evaluate<std::int32_t>(data);
        const double length = norm3(&out.pr[24]);
        const double c = std::sin(angle);
        EXPECT_NEAR(length, c / (c + data.epsilon), 1e-9);
        EXPECT_LE(length, 1.0);
    }
}

}  // namespace
}  // namespace quenmir
