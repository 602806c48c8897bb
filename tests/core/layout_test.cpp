/*
 * Checks the sparsity pattern that evaluate builds for a chain: column starts in jc, row indices
 * in ir and values in pr. Small chains are compared with hand-written tables, then chains of 1 to
 * 60 bodies are checked for a well-formed structure. Further tests vary the input values, the
 * index width and the unread inputs while holding the rest fixed, so a difference in output can
 * come from that one change. Each body owns six rows, and the columns run link by link, then a
 * block on the last body, then one on body 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chain_fixture.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

template <typename Index>
class Layout : public ::testing::Test {};
using IndexWidths = ::testing::Types<std::int32_t, std::int64_t>;
// The generator is passed explicitly so that the macro's variadic part is not empty.
TYPED_TEST_SUITE(Layout, IndexWidths, ::testing::internal::DefaultNameGenerator);

// Widening both index types to long long lets one table of expected numbers serve each
// instantiation.
template <typename Index>
std::vector<long long> asLongs(const std::vector<Index>& v)
{
    return std::vector<long long>(v.begin(), v.end());
}

TYPED_TEST(Layout, ColumnStartsAndRowsOfSmallChains)
{
    std::mt19937_64 rng(1);
    const auto one = evaluate<TypeParam>(randomChain(1, rng));
    EXPECT_EQ(asLongs(one.jc), (std::vector<long long>{0, 4, 8, 12, 15, 18, 21, 25, 29, 33}));
    EXPECT_EQ(asLongs(one.ir), (std::vector<long long>{0, 3, 4, 5, 1, 3, 4, 5, 2, 3, 4, 5, 3, 4, 5, 3, 4,
                                                        5, 3, 4, 5, 0, 3, 4, 5, 1, 3, 4, 5, 2, 3, 4, 5}));
    // A single body has no partner to touch, so its contact gradient must be exactly zero.
    for (double g : one.contactGradient) {
        EXPECT_EQ(g, 0.0);
    }

    const auto two = evaluate<TypeParam>(randomChain(2, rng));
    EXPECT_EQ(asLongs(two.jc),
              (std::vector<long long>{0, 8, 16, 24, 30, 36, 42, 46, 50, 54, 57, 60, 63, 67, 71, 75}));
    // Link columns hold rows of both bodies: three columns of 8 entries, then three of 6, which
    // makes 3 * 8 + 3 * 6 = 42 per link.
    const std::vector<long long> linkRows = {0, 3, 4, 5, 6, 9, 10, 11, 1, 3, 4, 5, 7, 9, 10, 11, 2, 3, 4, 5, 8,
                                             9, 10, 11, 3, 4, 5, 9, 10, 11, 3, 4, 5, 9, 10, 11, 3, 4, 5, 9, 10, 11};
    const std::vector<long long> clampRows = {6, 9, 10, 11, 7, 9, 10, 11, 8, 9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11};
    const std::vector<long long> anchorRows = {0, 3, 4, 5, 1, 3, 4, 5, 2, 3, 4, 5};
    std::vector<long long> rows = linkRows;
    rows.insert(rows.end(), clampRows.begin(), clampRows.end());
    rows.insert(rows.end(), anchorRows.begin(), anchorRows.end());
    EXPECT_EQ(asLongs(two.ir), rows);

    const auto five = evaluate<TypeParam>(randomChain(5, rng));
    EXPECT_EQ(asLongs(five.jc), (std::vector<long long>{0,   8,   16,  24,  30,  36,  42,  50,  58,  66,  72,  78,
                                                         84,  92,  100, 108, 114, 120, 126, 134, 142, 150, 156, 162,
                                                         168, 172, 176, 180, 183, 186, 189, 193, 197, 201}));
    // Three links of 42 entries come first, so entry 126 opens the link between bodies 3 and 4:
    // rows from 6 * 3 = 18 and 6 * 4 = 24.
    EXPECT_EQ(std::vector<long long>(five.ir.begin() + 126, five.ir.begin() + 134),
              (std::vector<long long>{18, 21, 22, 23, 24, 27, 28, 29}));
}

// Every element written, starts rising from 0 to 42N - 9, rows strictly
// ascending inside each column and below 6N: the host can take the matrix.
TYPED_TEST(Layout, EveryChainLengthGivesAWellFormedMatrix)
{
    // One generator runs through the whole sweep, so the chain at n depends on every shorter one
    // drawn before it.
    std::mt19937_64 rng(2);
    for (std::int32_t n = 1; n <= 60; ++n) {
        SCOPED_TRACE(n);
        const ChainData data = randomChain(n, rng);
        const auto out = evaluate<TypeParam>(data, -7.0);
        const std::int32_t m = data.constraintCount;
        ASSERT_EQ(out.jc[0], 0);
        // 42 (N - 1) for the links, 21 for the last body's block and 12 for body 0's give 42N - 9;
        // N = 1 gives 33.
        ASSERT_EQ(out.jc[m], 42 * n - 9);
        for (std::int32_t c = 0; c < m; ++c) {
            ASSERT_LT(out.jc[c], out.jc[c + 1]) << "column " << c;
            for (TypeParam e = out.jc[c]; e < out.jc[c + 1]; ++e) {
                ASSERT_GE(out.ir[e], 0);
                ASSERT_LT(out.ir[e], 6 * n);
                if (e > out.jc[c]) {
                    ASSERT_LT(out.ir[e - 1], out.ir[e]) << "column " << c;
                }
            }
        }
        for (double value : out.constraintValues) {
            ASSERT_NE(value, -7.0);
        }
        for (double value : out.pr) {
            ASSERT_NE(value, -7.0);
        }
    }
}

TYPED_TEST(Layout, PatternDependsOnTheCountsAlone)
{
    std::mt19937_64 rng(3);
    for (std::int32_t n : {1, 4, 9}) {
        SCOPED_TRACE(n);
        const ChainData random = randomChain(n, rng);
        ChainData zeros(n);
        ChainData nans(n);
        for (auto& array : nans.arrays) {
            array.assign(array.size(), std::numeric_limits<double>::quiet_NaN());
        }
        // These two are scalars outside arrays, so the loop above does not reach them.
        nans.contactWidth = nans.contactStrength = std::numeric_limits<double>::quiet_NaN();
        const auto a = evaluate<TypeParam>(random);
        const auto b = evaluate<TypeParam>(zeros);
        const auto c = evaluate<TypeParam>(nans);
        // Only ir and jc are compared, since pr follows the input values.
        EXPECT_EQ(a.ir, b.ir);
        EXPECT_EQ(a.ir, c.ir);
        EXPECT_EQ(a.jc, b.jc);
        EXPECT_EQ(a.jc, c.jc);
    }
}

// The typed suites register as Layout/0 and Layout/1, so this untyped suite named Layout does not
// clash with them.
TEST(Layout, BothIndexWidthsGiveTheSameMatrix)
{
    std::mt19937_64 rng(4);
    const ChainData data = randomChain(9, rng);
    const auto narrow = evaluate<std::int32_t>(data);
    const auto wide = evaluate<std::int64_t>(data);
    EXPECT_EQ(asLongs(narrow.ir), asLongs(wide.ir));
    EXPECT_EQ(asLongs(narrow.jc), asLongs(wide.jc));
    // The loop indexes both vectors by the narrow size, so equal sizes must hold first.
    ASSERT_EQ(narrow.pr.size(), wide.pr.size());
    for (std::size_t e = 0; e < narrow.pr.size(); ++e) {
        EXPECT_EQ(bitsOf(narrow.pr[e]), bitsOf(wide.pr[e]));
    }
}

// Arrays at their full 3N / 7N length with every element that the evaluation
// never reads set to NaN: not one output bit may change.
TEST(Layout, UnreadInputElementsChangeNoOutput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 rng(5);
    for (std::int32_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ChainData data = randomChain(n, rng);
        // resize keeps the existing elements and pads with 0.25. The loop relies on the input
        // positions from kAxisA to kSiteB being consecutive.
        for (int position = kAxisA; position <= kSiteB; ++position) {
            data.input(position).resize(3 * n, 0.25);
        }
        data.input(kPose).resize(7 * n, 0.25);
        for (int position = kRestA; position <= kRestC; ++position) {
            data.input(position).resize(n == 1 ? 1 : n - 1, 0.25);
        }
        // Copying after the resize leaves the two chains differing only in the NaNs. NaN survives
        // arithmetic, even a product with zero, so an element that entered a result would show.
        ChainData poisoned = data;
        for (std::int32_t b = 0; b < n; ++b) {
            for (int k = 3; k < 7; ++k) {
                poisoned.origin(b)[k] = nan;
            }
        }
        auto poison = [&](int position, std::int32_t b) {
            for (int k = 0; k < 3; ++k) {
                poisoned.vec(position, b)[k] = nan;
            }
        };
        // A link joins one body's distal point to the next body's proximal point, so the last
        // distal and the first proximal belong to no link.
        poison(kDistal, n - 1);
        poison(kProximal, 0);
        // For n = 8 this poisons kSiteA of bodies 5, 6 and 7, and the next loop kSiteB of bodies 1
        // and 2. Body 0's kSiteB stays intact, so nothing is claimed about it.
        for (std::int32_t b = std::max(0, n - 3); b < n; ++b) {
            poison(kSiteA, b);
        }
        for (std::int32_t b = 1; b < std::min(n, 3); ++b) {
            poison(kSiteB, b);
        }
        // With one body there are no bends, so the rest angles go unread; their arrays still hold
        // one element to poison.
        if (n == 1) {
            poison(kAxisB, 0);
            for (int position = kRestA; position <= kRestC; ++position) {
                poisoned.input(position)[0] = nan;
            }
        }
        const auto clean = evaluate<std::int64_t>(data);
        const auto dirty = evaluate<std::int64_t>(poisoned);
        // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, which == would not do.
        auto sameBits = [](const std::vector<double>& x, const std::vector<double>& y) {
            for (std::size_t e = 0; e < x.size(); ++e) {
                if (bitsOf(x[e]) != bitsOf(y[e])) {
                    return false;
                }
            }
            return x.size() == y.size();
        };
        EXPECT_TRUE(sameBits(clean.constraintValues, dirty.constraintValues));
        EXPECT_TRUE(sameBits(clean.pr, dirty.pr));
        EXPECT_TRUE(sameBits(clean.contactGradient, dirty.contactGradient));
    }
}

}  // namespace
}  // namespace quenmir
