/*
 * Pins down what the chain's entry check demands: the length of each input as a function of the
 * body count, the refusal of wrong counts and short arrays with its exact message, and the body
 * count up to which 32-bit counts hold. The refusal cases start from exactly sufficient lengths
 * and shorten at most one input, so a reported position can be traced to a single cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "chain/chain_contract.h"

namespace quenmir {
namespace {

// Lengths of every input exactly as N bodies need them.
std::vector<std::size_t> exactLengths(std::int32_t n)
{
    std::vector<std::size_t> lengths(chainInputCount);
    for (int position = 0; position < chainInputCount; ++position) {
        lengths[position] = requiredInputLength(position, n);
    }
    return lengths;
}

TEST(ChainContract, RequiredLengthsFollowWhatEachBodyCountReads)
{
    // axisA .. clampDirections for N = 1, 4, 5.
    const std::size_t one[13] = {3, 0, 3, 0, 0, 0, 3, 3, 0, 0, 0, 3, 6};
    // Four bodies are the fewest with a contact pair, so contactSiteA goes from 0 to 3 doubles
    // here. bodyPose needs 7N - 4, which is 24 for N = 4, because the last body gives only its
    // origin.
    const std::size_t four[13] = {12, 12, 12, 9, 12, 3, 12, 24, 3, 3, 3, 3, 6};
    const std::size_t five[13] = {15, 15, 15, 12, 15, 6, 15, 31, 4, 4, 4, 3, 6};
    for (int position = input::axisA; position < chainInputCount; ++position) {
        EXPECT_EQ(requiredInputLength(position, 1), one[position - input::axisA]) << chainInputNames[position];
        EXPECT_EQ(requiredInputLength(position, 4), four[position - input::axisA]) << chainInputNames[position];
        EXPECT_EQ(requiredInputLength(position, 5), five[position - input::axisA]) << chainInputNames[position];
    }
    // The inputs before axisA are single values, whatever the body count.
    for (int position = 0; position < 5; ++position) {
        EXPECT_EQ(requiredInputLength(position, 5), 1u);
    }
}

// One call and its expected outcome. A position of -1 with an empty message means the call is
// accepted; otherwise position names the input that is refused.
struct ContractCase {
    std::int32_t n, m, s;
    int shortInput;  // input given one element less than it needs, or -1
    int position;
    const char* message;
};

TEST(ChainContract, RefusesEveryCountAndLengthOutsideTheContract)
{
    const ContractCase cases[] = {
        {5, 33, 6, -1, -1, ""},
        {1, 9, -4, -1, -1, ""},  // one body: the stride is never used
        {maxBodyCount, 6 * maxBodyCount + 3, 6, -1, -1, ""},
        {0, 3, 6, -1, 0, "input 0 (bodyCount) must be at least 1, got 0"},
        {-2, 3, 6, -1, 0, "input 0 (bodyCount) must be at least 1, got -2"},
        {maxBodyCount + 1, 0, 6, -1, 0,
         "input 0 (bodyCount) must be at most 51130563 (42 entries per body must fit a 32-bit count), got 51130564"},
        {5, 32, 6, -1, 1, "input 1 (constraintCount) must be 6*bodyCount+3 = 33, got 32"},
        {2, 15, 7, -1, 2, "input 2 (linkStride) must be 6, got 7"},
        {5, 33, 6, 5, 5, "input 5 (axisA) must hold at least 15 doubles (3 per body), got 14"},
        {5, 33, 6, 8, 8, "input 8 (distalOffset) must hold at least 12 doubles (3 per body but the last), got 11"},
        {4, 27, 6, 10, 10,
         "input 10 (contactSiteA) must hold at least 3 doubles (3 per body but the last three), got 2"},
        {2, 15, 6, 11, 11, "input 11 (contactSiteB) must hold at least 3 doubles (3 per body, at least 3), got 2"},
        {2, 15, 6, 12, 12,
         "input 12 (bodyPose) must hold at least 10 doubles (7 per body, the origin alone of the last), got 9"},
        {2, 15, 6, 15, 15, "input 15 (restAngleC) must hold at least 1 doubles (1 per link), got 0"},
        {1, 9, 6, 16, 16, "input 16 (anchorTarget) must hold at least 3 doubles (a point), got 2"},
        {1, 9, 6, 17, 17, "input 17 (clampDirections) must hold at least 6 doubles (two directions), got 5"},
        {1, 9, 6, 3, 3, "input 3 (contactStrength) must hold at least 1 doubles (a value), got 0"},
    };
    for (const ContractCase& c : cases) {
        // Body counts outside the valid range get the lengths of one body, so no lengths are
        // computed from a meaningless count. Those cases expect the body count to be refused, even
        // where the constraint count disagrees too.
        std::vector<std::size_t> lengths = exactLengths(c.n >= 1 && c.n <= maxBodyCount ? c.n : 1);
        if (c.shortInput >= 0) {
            // The inputs shortened here need at least one double, so the unsigned length cannot
            // wrap below zero.
            --lengths[c.shortInput];
        }
        const ContractCheck check = checkChainContract(c.n, c.m, c.s, lengths.data());
        EXPECT_EQ(check.position, c.position) << c.message;
        EXPECT_EQ(std::string(check.message), c.message);
    }
}

TEST(ChainContract, LargestBodyCountKeepsEveryCountInside32Bits)
{
    // With 51130563 bodies the count is 42 * 51130563 - 9 = 2147483637, ten below INT32_MAX; one
    // body more gives 2147483679. The LL factors keep the test's own products in 64 bits.
    EXPECT_LE(42LL * maxBodyCount - 9, INT32_MAX);
    EXPECT_GT(42LL * (maxBodyCount + 1) - 9, INT32_MAX);
    EXPECT_EQ(entryCountFor(maxBodyCount), 42LL * maxBodyCount - 9);
    EXPECT_EQ(constraintCountFor(maxBodyCount), 6LL * maxBodyCount + 3);
    EXPECT_EQ(requiredInputLength(12, maxBodyCount), 7ULL * maxBodyCount - 4);
}

}  // namespace
}  // namespace quenmir
