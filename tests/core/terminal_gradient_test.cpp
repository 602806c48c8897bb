/*
 * Evaluates random chains and inspects the last 33 gradient entries, which belong to the clamp of
 * the last body and the anchor of body 0. They start at 42 * (n - 1): three clamp origin columns
 * of 4 entries, three clamp rotation columns of 3, then three anchor columns of 4. Special
 * geometry is written into the chain before evaluation so that residuals, lengths or zeros are
 * known in advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "chain_fixture.h"
#include "geometry/vec3.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

TEST(TerminalBlocks, StoredZerosCarryTheirSigns)
{
    std::mt19937_64 rng(7);
    for (std::int32_t n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        const ChainData data = randomChain(n, rng);
        const Evaluation<std::int64_t> out = evaluate<std::int64_t>(data);
        // For n = 5 the terminal entries start at 168 and end at 200.
        const std::int32_t p = 42 * (n - 1);
        // The clamp's origin columns: zeros on the three rotation rows.
        for (int k = 0; k < 3; ++k) {
            // Entry 0 of each column is skipped; entries 1 to 3 are the stored zeros.
            for (int m = 1; m < 4; ++m) {
                EXPECT_EQ(bitsOf(out.pr[p + 4 * k + m]), bitsOf(0.0)) << "clamp column " << k;
            }
        }
        // The anchor's diagonal: -R(k,k), a negated positive zero.
        for (int e : {22, 27, 32}) {
            // Anchor columns start at 21, and the diagonal of column k is at 21 + 4k + 1 + k: 22,
            // 27 and 32.
            EXPECT_EQ(bitsOf(out.pr[p + e]), bitsOf(-0.0)) << "anchor entry " << p + e;
        }
    }
}

TEST(TerminalBlocks, SatisfiedClampGivesZeroResidualsAndFullRotationColumns)
{
    std::mt19937_64 rng(11);
    ChainData data = randomChain(3, rng);
    const std::int32_t last = 2;
    const double axisA[3] = {0, 0, 2};   // perpendicular to g0 and g1
    const double axisC[3] = {0, 0.5, 0};  // perpendicular to g0
    // g0 = (3, 0, 0) and g1 = (0.6, 0.8, 0), of lengths 3 and 1.
    const double clamp[6] = {3, 0, 0, 0.6, 0.8, 0};
    std::memcpy(data.vec(kAxisA, last), axisA, sizeof axisA);
    std::memcpy(data.vec(kAxisC, last), axisC, sizeof axisC);
    std::memcpy(data.input(kClamp).data(), clamp, sizeof clamp);
    std::memset(data.origin(last), 0, 3 * sizeof(double));

    const Evaluation<std::int32_t> out = evaluate<std::int32_t>(data);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(out.constraintValues[6 * last + k], 0.0) << "clamp residual " << k;
    }
    // |a x g| = |a| |g| when a is perpendicular to g.
    const double lengths[3] = {6.0, 2.0, 1.5};
    // Offset 12 skips the origin columns. The products are 2 * 3, 2 * 1 and 0.5 * 3.
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(norm3(&out.pr[42 * last + 12 + 3 * k]), lengths[k]) << "rotation column " << k;
    }
}

TEST(TerminalBlocks, AnchorAtTheOriginOfBodyZeroLeavesZeroRotationRows)
{
    std::mt19937_64 rng(13);
    ChainData data = randomChain(4, rng);
    // With the site on the body's origin the lever arm is zero, and with the target there too the
    // residual vanishes.
    std::memcpy(data.vec(kSiteB, 0), data.origin(0), 3 * sizeof(double));
    std::memcpy(data.input(kTarget).data(), data.origin(0), 3 * sizeof(double));

    const Evaluation<std::int32_t> out = evaluate<std::int32_t>(data);
    const std::int32_t first = data.constraintCount - 3;
    // Three links of 42 entries, then 21 clamp entries: the anchor starts at 147.
    const std::int32_t p = 42 * 3 + 21;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out.constraintValues[first + k], 0.0);
        EXPECT_EQ(out.pr[p + 4 * k], 1.0);
        EXPECT_EQ(out.ir[p + 4 * k], k);
        for (int m = 1; m < 4; ++m) {
            EXPECT_EQ(out.pr[p + 4 * k + m], 0.0);
            // The rotation rows of body 0 are 3, 4 and 5; they stay stored even when their values
            // are zero.
            EXPECT_EQ(out.ir[p + 4 * k + m], 2 + m);
        }
    }
}

}  // namespace
}  // namespace quenmir
