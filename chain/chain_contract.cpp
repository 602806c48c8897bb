/*
 * Decides whether the counts and array lengths of a call let an N-body evaluation stay inside its
 * arrays. A per-input table gives each length as a linear function of N, with a separate value for
 * chains too short to reach that input. The check tests the counts first, because the length
 * formulas hold only for an N already in range, then compares each supplied length with the table.
 * The first mismatch ends the check and returns its position with a formatted message.
 */
#include "chain/chain_contract.h"

#include <cstdio>

namespace quenmir {
namespace {

struct LengthRule {
    std::int64_t perBody;   // doubles for each body
    std::int64_t offset;    // added to perBody * N
    std::int32_t minBodies; // fewer bodies read nothing of the input
    std::int64_t fewBodies; // what is read below minBodies
    const char* unit;       // how the length is counted, for the message
};

// Element counts one past the highest element read, input by input.
LengthRule lengthRule(int position)
{
    // The negative offsets drop trailing elements that are not read: bodyPose at N = 1 needs 7 - 4
    // = 3 doubles, the origin without its quaternion.
    switch (position) {
    case input::axisA:
    case input::axisC:
        return {3, 0, 1, 0, "3 per body"};
    case input::axisB:
    case input::proximalOffset:
        return {3, 0, 2, 0, "3 per body"};
    case input::distalOffset:
        return {3, -3, 2, 0, "3 per body but the last"};
    case input::contactSiteA:
        return {3, -9, 4, 0, "3 per body but the last three"};
    // The one array with a nonzero floor: N = 1 to 3 still needs 3 doubles, while N = 4 needs 12.
    case input::contactSiteB:
        return {3, 0, 4, 3, "3 per body, at least 3"};
    case input::bodyPose:
        return {7, -4, 1, 0, "7 per body, the origin alone of the last"};
    case input::restAngleA:
    case input::restAngleB:
    case input::restAngleC:
        return {1, -1, 1, 0, "1 per link"};
    case input::anchorTarget:
        return {0, 3, 1, 0, "a point"};
    case input::clampDirections:
        return {0, 6, 1, 0, "two directions"};
    default:  // counts and scalars: element 0
        return {0, 1, 1, 0, "a value"};
    }
}

ContractCheck refuse(int position, const char* what)
{
    // The text is copied into the returned struct, so the caller's local buffer may go out of
    // scope; snprintf cuts an overlong message and still terminates it.
    ContractCheck check{position, {}};
    std::snprintf(check.message, sizeof check.message, "input %d (%s) %s", position, input::names[position], what);
    return check;
}

}  // namespace

std::size_t requiredInputLength(int position, std::int32_t bodyCount)
{
    const LengthRule rule = lengthRule(position);
    if (bodyCount < rule.minBodies) {
        return static_cast<std::size_t>(rule.fewBodies);
    }
    return static_cast<std::size_t>(rule.perBody * bodyCount + rule.offset);
}

ContractCheck checkChainContract(std::int32_t bodyCount, std::int32_t constraintCount, std::int32_t linkStride,
                                 const std::size_t inputLengths[chainInputCount])
{
    char what[160];
    if (bodyCount < 1) {
        std::snprintf(what, sizeof what, "must be at least 1, got %ld", static_cast<long>(bodyCount));
        return refuse(input::bodyCount, what);
    }
    // Must precede the constraint count test, whose 6 * bodyCount + 3 is 32-bit arithmetic and
    // would overflow for a huge N.
    if (bodyCount > maxBodyCount) {
        std::snprintf(what, sizeof what, "must be at most %ld (42 entries per body must fit a 32-bit count), got %ld",
                      static_cast<long>(maxBodyCount), static_cast<long>(bodyCount));
        return refuse(input::bodyCount, what);
    }
    if (constraintCount != constraintCountFor(bodyCount)) {
        std::snprintf(what, sizeof what, "must be 6*bodyCount+3 = %ld, got %ld",
                      static_cast<long>(constraintCountFor(bodyCount)), static_cast<long>(constraintCount));
        return refuse(input::constraintCount, what);
    }
    // A single body has no link, so its stride is accepted whatever its value.
    if (bodyCount >= 2 && linkStride != linkStrideRequired) {
        std::snprintf(what, sizeof what, "must be %ld, got %ld", static_cast<long>(linkStrideRequired),
                      static_cast<long>(linkStride));
        return refuse(input::linkStride, what);
    }
    // Counts and scalars pass through here too, each needing one element.
    for (int position = 0; position < chainInputCount; ++position) {
        const std::size_t required = requiredInputLength(position, bodyCount);
        if (inputLengths[position] < required) {
            std::snprintf(what, sizeof what, "must hold at least %zu doubles (%s), got %zu", required,
                          lengthRule(position).unit, inputLengths[position]);
            return refuse(position, what);
        }
    }
    return ContractCheck{-1, {}};
}

}  // namespace quenmir
