// The stored form of the Hessian of the Lagrangian: a pattern fixed by N
// alone, every element written, both index widths alike, bitwise symmetry,
// and the degenerate chains (parallel axes, a zero axis, zero contact width,
// an underflowed exp).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chain_fixture.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows of column 6b + k as the pattern is specified: body b-3, the rotation
// rows of body b-1 (rotation columns only), body b, the rotation rows of body
// b+1 (likewise), body b+3; each when that body exists.
std::vector<std::int64_t> specifiedRows(std::int32_t n, std::int32_t column)
{
    const std::int32_t b = column / 6;
    const bool rotation = column % 6 >= 3;
    std::vector<std::int64_t> rows;
    auto body = [&](std::int32_t other, int first) {
        if (other >= 0 && other < n) {
            for (int r = first; r < 6; ++r) {
                rows.push_back(6 * other + r);
            }
        }
    };
    body(b - 3, 0);
    if (rotation) {
        body(b - 1, 3);
    }
    body(b, 0);
    if (rotation) {
        body(b + 1, 3);
    }
    body(b + 3, 0);
    return rows;
}

TEST(HessianPattern, EntryCounts)
{
    const std::int32_t table[][2] = {{1, 36}, {2, 90}, {3, 144}, {4, 270}, {5, 396}, {10, 1026}};
    for (const auto& row : table) {
        EXPECT_EQ(hessianEntryCountFor(row[0]), row[1]) << "N = " << row[0];
    }
    EXPECT_LE(std::int64_t{126} * maxHessianBodyCount - 234, std::int64_t{INT32_MAX});
    EXPECT_GT(std::int64_t{126} * (maxHessianBodyCount + 1) - 234, std::int64_t{INT32_MAX});
    // The largest accepted N has the largest count, with no overflow on the way.
    EXPECT_EQ(hessianEntryCountFor(maxHessianBodyCount), std::int64_t{126} * maxHessianBodyCount - 234);
}

TEST(HessianPattern, WellFormedAndAsSpecifiedForOneToFortyBodies)
{
    std::mt19937_64 rng(5);
    for (std::int32_t n = 1; n <= 40; ++n) {
        SCOPED_TRACE(::testing::Message() << "N = " << n);
        const ChainData data = randomChain(n, rng);
        const auto h = evaluateHessian<std::int32_t>(data, randomMultipliers(data, rng), 0.8);
        ASSERT_EQ(h.jc[0], 0);
        ASSERT_EQ(h.jc[6 * n], hessianEntryCountFor(n));
        for (std::int32_t c = 0; c < 6 * n; ++c) {
            const std::vector<std::int64_t> rows = specifiedRows(n, c);
            ASSERT_EQ(h.jc[c + 1] - h.jc[c], static_cast<std::int32_t>(rows.size())) << "column " << c;
            for (std::size_t e = 0; e < rows.size(); ++e) {
                ASSERT_EQ(h.ir[h.jc[c] + e], rows[e]) << "column " << c << ", entry " << e;
            }
        }
    }
}

TEST(HessianPattern, SameForAnyPoseMultipliersAndNaNData)
{
    std::mt19937_64 rng(6);
    for (std::int32_t n : {2, 4, 9}) {
        const ChainData first = randomChain(n, rng);
        const ChainData second = randomChain(n, rng);
        ChainData nan = first;
        for (auto& array : nan.arrays) {
            std::fill(array.begin(), array.end(), kNaN);
        }
        nan.contactStrength = kNaN;
        nan.contactWidth = kNaN;
        const auto reference = evaluateHessian<std::int64_t>(first, randomMultipliers(first, rng), 1.0);
        const struct {
            const char* name;
            HessianEvaluation<std::int64_t> h;
        } others[] = {
            {"another pose", evaluateHessian<std::int64_t>(second, randomMultipliers(second, rng), 2.0)},
            {"zero multipliers", evaluateHessian<std::int64_t>(first, std::vector<double>(first.constraintCount), 0.0)},
            {"NaN data", evaluateHessian<std::int64_t>(nan, std::vector<double>(nan.constraintCount, kNaN), kNaN)},
        };
        for (const auto& other : others) {
            EXPECT_EQ(other.h.ir, reference.ir) << other.name << ", N = " << n;
            EXPECT_EQ(other.h.jc, reference.jc) << other.name << ", N = " << n;
        }
    }
}

// Both index widths, two different prefills and a repeated call give the
// same bits; (r, c) and (c, r) hold the same bits.
TEST(HessianValues, WidthsPrefillsRepeatsAndSymmetryBitForBit)
{
    std::mt19937_64 rng(7);
    for (std::int32_t n : {1, 3, 4, 11}) {
        SCOPED_TRACE(::testing::Message() << "N = " << n);
        const ChainData data = randomChain(n, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        const auto wide = evaluateHessian<std::int64_t>(data, multipliers, 1.7);
        const auto narrow = evaluateHessian<std::int32_t>(data, multipliers, 1.7, -3.0);
        const auto again = evaluateHessian<std::int64_t>(data, multipliers, 1.7, 777.0);
        ASSERT_EQ(narrow.pr.size(), wide.pr.size());
        for (std::size_t e = 0; e < wide.pr.size(); ++e) {
            ASSERT_EQ(bitsOf(narrow.pr[e]), bitsOf(wide.pr[e])) << "entry " << e;
            ASSERT_EQ(bitsOf(again.pr[e]), bitsOf(wide.pr[e])) << "entry " << e;
            ASSERT_EQ(narrow.ir[e], wide.ir[e]) << "entry " << e;
        }
        for (std::size_t c = 0; c < wide.jc.size(); ++c) {
            ASSERT_EQ(narrow.jc[c], wide.jc[c]) << "column start " << c;
        }
        // Every stored (r, c) has its (c, r) stored with the same bits.
        const std::int64_t rows = 6 * n;
        std::vector<std::int64_t> slot(rows * rows, -1);
        for (std::int64_t c = 0; c < rows; ++c) {
            for (std::int64_t e = wide.jc[c]; e < wide.jc[c + 1]; ++e) {
                slot[c * rows + wide.ir[e]] = e;
            }
        }
        for (std::int64_t c = 0; c < rows; ++c) {
            for (std::int64_t r = 0; r < rows; ++r) {
                const std::int64_t e = slot[c * rows + r];
                const std::int64_t t = slot[r * rows + c];
                ASSERT_EQ(e < 0, t < 0) << "(" << r << ", " << c << ")";
                if (e >= 0) {
                    ASSERT_EQ(bitsOf(wide.pr[e]), bitsOf(wide.pr[t])) << "(" << r << ", " << c << ")";
                }
            }
        }
    }
}

// Every entry of a chain whose neighbouring axes are parallel or opposite
// (c = 0 exactly) is finite, and the bend-angle multipliers change nothing,
// as their gradient columns vanish.
TEST(HessianDegenerate, ParallelAndOppositeAxesGiveFiniteValuesWithoutAngleTerms)
{
    std::mt19937_64 rng(8);
    for (bool opposite : {false, true}) {
        ChainData data = randomChain(6, rng);
        for (int position : {kAxisA, kAxisB, kAxisC}) {
            for (std::int32_t b = 1; b < data.bodyCount; ++b) {
                for (int e = 0; e < 3; ++e) {
                    data.vec(position, b)[e] = (opposite && b % 2 ? -1.0 : 1.0) * data.vec(position, 0)[e];
                }
            }
        }
        std::vector<double> multipliers = randomMultipliers(data, rng);
        const std::vector<double> h = evaluateHessian<std::int32_t>(data, multipliers, 1.1).dense();
        for (std::int32_t i = 0; i + 1 < data.bodyCount; ++i) {
            for (int f = 3; f < 6; ++f) {
                multipliers[6 * i + f] = 0.0;
            }
        }
        const std::vector<double> without = evaluateHessian<std::int32_t>(data, multipliers, 1.1).dense();
        for (std::size_t e = 0; e < h.size(); ++e) {
            ASSERT_TRUE(std::isfinite(h[e])) << (opposite ? "opposite" : "parallel") << ", element " << e;
            ASSERT_EQ(h[e], without[e]) << (opposite ? "opposite" : "parallel") << ", element " << e;
        }
    }
}

// NaN in H(r, c) exactly when some gradient column is NaN in both rows r and
// c: a zero axis makes the two bend columns through it NaN, a contact width of
// zero every pair's share (pairs couple bodies j and j+3 only).
TEST(HessianDegenerate, NaNExactlyWhereTheGradientIsNaN)
{
    std::mt19937_64 rng(9);
    ChainData zeroAxis = randomChain(6, rng);
    std::fill_n(zeroAxis.vec(kAxisC, 2), 3, 0.0);
    ChainData zeroWidth = randomChain(6, rng);
    zeroWidth.contactWidth = 0.0;
    for (const ChainData* data : {&zeroAxis, &zeroWidth}) {
        const std::int32_t rows = 6 * data->bodyCount;
        const auto gradient = evaluate<std::int64_t>(*data);
        const std::vector<double> dense = gradient.denseGradient(rows);
        const std::vector<double> h = evaluateHessian<std::int64_t>(*data, randomMultipliers(*data, rng), 0.9).dense();
        std::int32_t nanCount = 0;
        for (std::int32_t c = 0; c < rows; ++c) {
            for (std::int32_t r = 0; r < rows; ++r) {
                bool expected = false;
                for (std::int32_t k = 0; k < data->constraintCount; ++k) {
                    expected |= std::isnan(dense[k * rows + r]) && std::isnan(dense[k * rows + c]);
                }
                const std::int32_t apart = r / 6 - c / 6;
                expected |= std::isnan(gradient.contactGradient[r]) && std::isnan(gradient.contactGradient[c]) &&
                            (apart == 0 || apart == 3 || apart == -3);
                nanCount += expected;
                ASSERT_EQ(std::isnan(h[c * rows + r]), expected) << "(" << r << ", " << c << ")";
            }
        }
        EXPECT_GT(nanCount, 0);
    }
}

// An exp that underflows leaves the contact terms exactly zero.
TEST(HessianDegenerate, UnderflowedContactAddsNothing)
{
    std::mt19937_64 rng(10);
    ChainData data = randomChain(7, rng);
    data.contactWidth = 1e-3;  // separations of order one: exp(-1e6) is zero
    const std::vector<double> multipliers = randomMultipliers(data, rng);
    const std::vector<double> weighted = evaluateHessian<std::int32_t>(data, multipliers, 1.5).dense();
    const std::vector<double> unweighted = evaluateHessian<std::int32_t>(data, multipliers, 0.0).dense();
    for (std::size_t e = 0; e < weighted.size(); ++e) {
        ASSERT_EQ(weighted[e], unweighted[e]) << "element " << e;
    }
}

}  // namespace
}  // namespace quenmir
