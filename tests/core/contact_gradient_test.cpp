/*
 * Checks the contact gradient against results known without a second implementation: a pair worked
 * by hand, exact zeros, indifference to the width's sign, cancelling forces and the spread of NaN.
 * The tests build a ChainData, evaluate it and read contactGradient, which has six rows per body,
 * translations before rotations. Bodies j and j + 3 form a pair, so a chain needs four bodies to
 * have one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chain_fixture.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

TEST(ContactGradient, FourBodyPairMatchesTheClosedForm)
{
    ChainData data(4);
    data.contactStrength = 1.0;
    data.contactWidth = 1.0;
    data.vec(kSiteA, 0)[0] = 1.0;
    data.origin(0)[1] = 1.0;
    const auto out = evaluate<std::int32_t>(data);
    // The sites are d = (1, 0, 0) apart, so the weight is -2 exp(-1) along x. Body 0's lever arm
    // is (1, 0, 0) - (0, 1, 0) = (1, -1, 0), and its cross product with (w, 0, 0) is (0, 0, w),
    // hence row 5.
    const double w = -2.0 * std::exp(-1.0);
    std::vector<double> expected(24, 0.0);
    expected[0] = w;
    expected[5] = w;
    expected[18] = -w;
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(out.contactGradient[row], expected[row]) << "row " << row;
    }
}

TEST(ContactGradient, ChainsWithoutPairsOrStrengthStayZero)
{
    std::mt19937_64 rng(21);
    // One to three bodies have no pair. Seven have four, so there the zeros must come from the
    // strength.
    for (std::int32_t n : {1, 2, 3, 7}) {
        ChainData data = randomChain(n, rng);
        if (n == 7) {
            data.contactStrength = 0.0;
        }
        for (double g : evaluate<std::int32_t>(data).contactGradient) {
            EXPECT_EQ(g, 0.0) << "N = " << n;
        }
    }
}

TEST(ContactGradient, OnlyTheSquaredWidthEnters)
{
    std::mt19937_64 rng(22);
    ChainData data = randomChain(8, rng);
    const auto plus = evaluate<std::int32_t>(data);
    data.contactWidth = -data.contactWidth;
    const auto minus = evaluate<std::int32_t>(data);
    for (std::size_t row = 0; row < plus.contactGradient.size(); ++row) {
        EXPECT_EQ(bitsOf(plus.contactGradient[row]), bitsOf(minus.contactGradient[row]));
    }
}

TEST(ContactGradient, TranslationRowsCancelOverTheChain)
{
    std::mt19937_64 rng(23);
    const auto out = evaluate<std::int32_t>(randomChain(9, rng));
    for (int k = 0; k < 3; ++k) {
        double sum = 0.0;
        double scale = 0.0;
        for (int b = 0; b < 9; ++b) {
            sum += out.contactGradient[6 * b + k];
            scale += std::fabs(out.contactGradient[6 * b + k]);
        }
        // Without this check a gradient of nothing but zeros would pass the next one.
        EXPECT_GT(scale, 0.0);
        EXPECT_LE(std::fabs(sum), 1e-14 * scale);
    }
}

TEST(ContactGradient, DistantSitesContributeNothing)
{
    std::mt19937_64 rng(24);
    ChainData data = randomChain(4, rng);
    // The exponent becomes about -1e6 over the squared width; exp underflows to exactly zero below
    // about -745, which allows the exact comparison.
    data.vec(kSiteA, 0)[0] = 1e3;
    for (double g : evaluate<std::int32_t>(data).contactGradient) {
        EXPECT_EQ(g, 0.0);
    }
}

// With sigma = 0 every pair's weight is 0/0: all rows of bodies in a pair turn
// NaN, while body 2 of a five-body chain, in no pair, keeps zeros.
TEST(ContactGradient, ZeroWidthPoisonsPairedBodiesOnly)
{
    std::mt19937_64 rng(25);
    ChainData data = randomChain(5, rng);
    data.contactWidth = 0.0;
    const auto out = evaluate<std::int32_t>(data);
    for (int row = 0; row < 30; ++row) {
        const bool unpaired = row >= 12 && row < 18;
        if (unpaired) {
            EXPECT_EQ(out.contactGradient[row], 0.0) << "row " << row;
        } else {
            EXPECT_TRUE(std::isnan(out.contactGradient[row])) << "row " << row;
        }
    }
}

}  // namespace
}  // namespace quenmir
