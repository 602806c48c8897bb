// The contract on the counts and array lengths under which an evaluation stays
// inside every array and fills a whole, well-formed sparse gradient.
//
// evaluateChain tests none of this; a caller that cannot vouch for its inputs
// (the host gateway, tests, fuzzers) asks checkChainContract first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenmir {

// Every input of the host functions, by name. quenmir takes the first
// chainInputCount in this order, which is also the field order of
// ChainInputs; quenmir_hessian takes lambda and energyWeight after them, so
// that for both functions an input's name is its position. quenmir_step takes
// bodyCount, the eight arrays from axisA to bodyPose and then dq (its own
// order is stepInputOrder, beside its argument check).
namespace input {
enum Name : int {
    bodyCount,
    constraintCount,
    linkStride,
    contactStrength,
    contactWidth,
    axisA,
    axisB,
    axisC,
    distalOffset,
    proximalOffset,
    contactSiteA,
    contactSiteB,
    bodyPose,
    restAngleA,
    restAngleB,
    restAngleC,
    anchorTarget,
    clampDirections,
    lambda,        // quenmir_hessian: one multiplier per constraint
    energyWeight,  // quenmir_hessian: the weight of the contact energy
    dq,            // quenmir_step: the generalized step, 6 per body
};
inline constexpr int nameCount = dq + 1;

// What messages call each input, in the order of Name.
inline constexpr const char* names[nameCount] = {
    "bodyCount",    "constraintCount", "linkStride",      "contactStrength", "contactWidth", "axisA",
    "axisB",        "axisC",           "distalOffset",    "proximalOffset",  "contactSiteA", "contactSiteB",
    "bodyPose",     "restAngleA",      "restAngleB",      "restAngleC",      "anchorTarget", "clampDirections",
    "lambda",       "energyWeight",    "dq",
};
}  // namespace input

// quenmir's inputs: bodyCount .. clampDirections, named by position.
inline constexpr int chainInputCount = input::lambda;
inline constexpr const char* const* chainInputNames = input::names;

// The largest N whose entry count 42N - 9 fits a 32-bit signed count; every
// other count and position of an evaluation (6N + 3, 7N, ...) is smaller.
inline constexpr std::int32_t maxBodyCount = static_cast<std::int32_t>((std::int64_t{INT32_MAX} + 9) / 42);

// Doubles that input `position` must hold for N bodies (1 for the scalars and
// counts, 0 for an array that N bodies never read). N must lie in
// 1 .. maxBodyCount.
std::size_t requiredInputLength(int position, std::int32_t bodyCount);

// What a call needs for the three outputs: M doubles, a 6N x M sparse matrix
// with 42N - 9 entries, 6N doubles.
inline constexpr std::int32_t constraintCountFor(std::int32_t bodyCount) { return 6 * bodyCount + 3; }
inline constexpr std::int32_t entryCountFor(std::int32_t bodyCount) { return 42 * bodyCount - 9; }
inline constexpr std::int32_t linkStrideRequired = 6;

struct ContractCheck {
    int position;       // the offending input, or -1 when the call is inside the contract
    char message[200];  // "input 5 (axisA) must hold at least 15 doubles (3 per body), got 12"
};

// Tests the counts (N >= 1 and at most maxBodyCount, M = 6N + 3, S = 6 when
// N >= 2) and then every input's length against what N bodies read. Reports
// the first fault in input order: counts first, then lengths.
ContractCheck checkChainContract(std::int32_t bodyCount, std::int32_t constraintCount, std::int32_t linkStride,
                                 const std::size_t inputLengths[chainInputCount]);

}  // namespace quenmir
