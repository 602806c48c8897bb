#include "gateway/call_arguments.h"
#include "gateway/argument_refusal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "chain/lagrangian_hessian.h"

namespace quenmir {

namespace {

// Shared result for every passed check. Callers test only the accepted flag and go on to the next
// check.
const ArgumentCheck acceptance{true, -1, "", {}};

using detail::InputNames;
using detail::refuse;

// Reports one fault per input, class before complexity before sparsity, so a sparse complex double
// is reported as complex. A null class name is replaced before it can reach a %s.
ArgumentCheck typeFault(InputNames names, int position, const InputDescription& input)
{
    const char* className = input.className != nullptr ? input.className : "an unknown class";
    if (!input.isDouble) {
        return refuse(names, position, badTypeIdentifier, "must be a real double array, got %s", className);
    }
    if (input.isComplex) {
        return refuse(names, position, badTypeIdentifier, "must be a real double array, got a complex %s array",
                      className);
    }
    if (input.isSparse) {
        return refuse(names, position, badTypeIdentifier, "must be a full double array, got a sparse %s array",
                      className);
    }
    return acceptance;
}

// The first type fault among inputs 0 .. count-1: every class is known to be
// double before any data is looked at.
ArgumentCheck firstTypeFault(InputNames names, int count, const InputDescription* inputs)
{
    // Ascending order makes the lowest faulty position the one reported, which the fuzzer's oracle
    // also expects.
    for (int position = 0; position < count; ++position) {
        const ArgumentCheck check = typeFault(names, position, inputs[position]);
        if (!check.accepted) {
            return check;
        }
    }
    return acceptance;
}

// "got 18 inputs and 3 outputs" after what the function takes.
ArgumentCheck argumentCountFault(const char* takes, int nlhs, int nrhs)
{
    return refuse(nullptr, -1, argumentCountIdentifier, "%s, got %d input%s and %d output%s", takes, nrhs,
                  nrhs == 1 ? "" : "s", nlhs, nlhs == 1 ? "" : "s");
}

// An array whose length is fixed by N: exactly `required` doubles.
ArgumentCheck lengthFault(InputNames names, int position, const InputDescription& input, std::size_t required,
                          const char* rule)
{
    // Compares the total element count only, so a row, a column or a matrix of the right size
    // passes alike.
    if (input.elementCount != required) {
        return refuse(names, position, badLengthIdentifier, "must hold %s = %zu double%s, got %zu", rule, required,
                      required == 1 ? "" : "s", input.elementCount);
    }
    return acceptance;
}

// Bounds of a double whose truncation toward zero is a 32-bit signed integer:
// -2147483648.9 still truncates to INT32_MIN, 2147483647.9 to INT32_MAX.
constexpr double countBelow = -2147483649.0;
// Both bounds are exclusive and exactly representable as doubles. 2147483648.0 itself is refused,
// since it would truncate to one past INT32_MAX.
constexpr double countAbove = 2147483648.0;

// Must pass before truncatedCount is called on the same input: it guarantees that element 0 exists
// and that its conversion to 32 bits is defined. Elements after the first are ignored here.
ArgumentCheck countFault(InputNames names, int position, const InputDescription& input)
{
    if (input.elementCount == 0) {
        return refuse(names, position, badCountIdentifier, "must hold a number, got an empty array");
    }
    const double value = input.data[0];
    if (std::isnan(value)) {
        return refuse(names, position, badCountIdentifier, "must be a finite number, got NaN");
    }
    if (std::isinf(value)) {
        return refuse(names, position, badCountIdentifier, "must be a finite number, got %sInf", value < 0 ? "-" : "");
    }
    // Written as a negated conjunction, so a value that fails either comparison is refused.
    if (!(value > countBelow && value < countAbove)) {
        return refuse(names, position, badCountIdentifier, "must lie within the 32-bit signed range, got %.17g",
                      value);
    }
    return acceptance;
}

// The array fields of ChainInputs in input order, axisA .. clampDirections.
constexpr const double* ChainInputs::*arrayFields[] = {
    &ChainInputs::axisA,          &ChainInputs::axisB,          &ChainInputs::axisC,
    &ChainInputs::distalOffset,   &ChainInputs::proximalOffset, &ChainInputs::contactSiteA,
    &ChainInputs::contactSiteB,   &ChainInputs::bodyPose,       &ChainInputs::restAngleA,
    &ChainInputs::restAngleB,     &ChainInputs::restAngleC,     &ChainInputs::anchorTarget,
    &ChainInputs::clampDirections,
};
// The unpacking loop indexes this table with position - input::axisA, so 5 + 13 fields must give
// 18 inputs. The assertion compares only the length; keeping the fields in input order is up to
// whoever edits the table.
static_assert(input::axisA + sizeof arrayFields / sizeof arrayFields[0] == chainInputCount,
              "one array field per array input");

// Drops the fraction: 3.9 becomes 3 and -0.5 becomes 0. Whether the result makes sense as a count
// is decided by later checks.
std::int32_t truncatedCount(const InputDescription& input) { return static_cast<std::int32_t>(std::trunc(input.data[0])); }

// quenmir's checks of inputs 0 .. 17 after their classes passed: the counts,
// the scalars and the contract. Fills `chainInputs` only on acceptance.
ArgumentCheck checkChainInputs(const InputDescription* inputs, ChainInputs& chainInputs)
{
    for (int position = input::bodyCount; position <= input::linkStride; ++position) {
        const ArgumentCheck check = countFault(chainInputNames, position, inputs[position]);
        if (!check.accepted) {
            return check;
        }
    }
    // The two scalars need only an element 0 to read; their values are not examined in this
    // function.
    for (int position = input::contactStrength; position <= input::contactWidth; ++position) {
        if (inputs[position].elementCount == 0) {
            return refuse(chainInputNames, position, tooShortIdentifier, "must hold a number, got an empty array");
        }
    }

    // Filled locally and copied out at the end, so a refusal on the way leaves the caller's record
    // as it was.
    ChainInputs unpacked{};
    unpacked.bodyCount = truncatedCount(inputs[input::bodyCount]);
    unpacked.constraintCount = truncatedCount(inputs[input::constraintCount]);
    unpacked.linkStride = truncatedCount(inputs[input::linkStride]);

    std::size_t lengths[chainInputCount];
    for (int position = 0; position < chainInputCount; ++position) {
        lengths[position] = inputs[position].elementCount;
    }
    // Compares the truncated counts with one another and with every input's length. A negative
    // position means that nothing was found wrong.
    const ContractCheck contract =
        checkChainContract(unpacked.bodyCount, unpacked.constraintCount, unpacked.linkStride, lengths);
    if (contract.position >= 0) {
        // The count inputs come first in the numbering, so a fault up to linkStride concerns a
        // count and a later one an array that is too short.
        const bool isCount = contract.position <= input::linkStride;
        ArgumentCheck check{false, contract.position, isCount ? badCountIdentifier : tooShortIdentifier, {}};
        // Copied through %s so that a percent sign in the text could not act as a format. No input
        // prefix is added here, unlike in refuse.
        std::snprintf(check.message, sizeof check.message, "%s", contract.message);
        return check;
    }

    unpacked.contactStrength = inputs[input::contactStrength].data[0];
    unpacked.contactWidth = inputs[input::contactWidth].data[0];
    for (int position = input::axisA; position < chainInputCount; ++position) {
        // Each table entry is a pointer to member, so this stores the host's data pointer without
        // copying the array; the inputs must outlive the record.
        unpacked.*arrayFields[position - input::axisA] = inputs[position].data;
    }
    unpacked.epsilon = 0.0;
    chainInputs = unpacked;
    return acceptance;
}

}  // namespace

ArgumentCheck checkQuenmirArguments(int nlhs, int nrhs, const InputDescription* inputs, ChainInputs& chainInputs)
{
    // Tested before inputs is touched, because with wrong counts the pointer may be null.
    if (nlhs != 3 || nrhs != chainInputCount) {
        return refuse(nullptr, -1, argumentCountIdentifier, "%s", quenmirArgumentCountMessage);
    }
    const ArgumentCheck typeCheck = firstTypeFault(chainInputNames, chainInputCount, inputs);
    if (!typeCheck.accepted) {
        return typeCheck;
    }
    return checkChainInputs(inputs, chainInputs);
}

ArgumentCheck checkHessianArguments(int nlhs, int nrhs, const InputDescription* inputs, HessianCall& call)
{
    if (nlhs < 0 || nlhs > 1 || nrhs != hessianInputCount) {
        return argumentCountFault(hessianArgumentCountMessage, nlhs, nrhs);
    }
    const ArgumentCheck typeCheck = firstTypeFault(hessianInputNames, hessianInputCount, inputs);
    if (!typeCheck.accepted) {
        return typeCheck;
    }
    HessianCall unpacked{};
    // Reuses quenmir's checks on the first 18 inputs, so both functions refuse those with the same
    // words.
    const ArgumentCheck chainCheck = checkChainInputs(inputs, unpacked.chain);
    if (!chainCheck.accepted) {
        return chainCheck;
    }
    const std::int32_t bodies = unpacked.chain.bodyCount;
    // The tighter Hessian limit comes after the general contract, so a count that breaks both is
    // reported by the contract.
    if (bodies > maxHessianBodyCount) {
        return refuse(hessianInputNames, input::bodyCount, badCountIdentifier,
                      "must be at most %ld for the Hessian (126 entries per body must fit a 32-bit count), got %ld",
                      static_cast<long>(maxHessianBodyCount), static_cast<long>(bodies));
    }
    // The length is exact, not a minimum: for N = 2, lambda must hold 6*2 + 3 = 15 doubles.
    const ArgumentCheck lambdaCheck = lengthFault(hessianInputNames, input::lambda, inputs[input::lambda],
                                                  static_cast<std::size_t>(constraintCountFor(bodies)),
                                                  "6*bodyCount+3");
    if (!lambdaCheck.accepted) {
        return lambdaCheck;
    }
    const InputDescription& weight = inputs[input::energyWeight];
    // Exactly one element is required, which also makes the read of data[0] below valid.
    if (weight.elementCount != 1) {
        return refuse(hessianInputNames, input::energyWeight, badLengthIdentifier, "must be one double, got %zu",
                      weight.elementCount);
    }
    unpacked.multipliers = inputs[input::lambda].data;
    unpacked.energyWeight = weight.data[0];
    call = unpacked;
    return acceptance;
}

HessianOutputSizes hessianOutputSizesFor(const ChainInputs& chainInputs)
{
    // Widened before the sum is used as a size; N = 2 gives a 12 x 12 matrix.
    const auto size = 6 * static_cast<std::size_t>(chainInputs.bodyCount);
    return HessianOutputSizes{size, size, static_cast<std::size_t>(hessianEntryCountFor(chainInputs.bodyCount))};
}

// Does its own count and length checks instead of calling checkChainInputs, because a step takes
// only bodyCount, the moved arrays and dq, in its own order.
ArgumentCheck checkStepArguments(int nlhs, int nrhs, const InputDescription* inputs, StepCall& call)
{
    if (nlhs < 0 || nlhs > stepOutputCount || nrhs != stepInputCount) {
        return argumentCountFault(stepArgumentCountMessage, nlhs, nrhs);
    }
    const ArgumentCheck typeCheck = firstTypeFault(stepInputNames, stepInputCount, inputs);
    if (!typeCheck.accepted) {
        return typeCheck;
    }
    constexpr int count = stepPositionOf(input::bodyCount);
    const ArgumentCheck countCheck = countFault(stepInputNames, count, inputs[count]);
    if (!countCheck.accepted) {
        return countCheck;
    }
    const std::int32_t bodies = truncatedCount(inputs[count]);
    // Tested after truncation, so 0.9 is refused as 0.
    if (bodies < 1) {
        return refuse(stepInputNames, count, badCountIdentifier, "must be at least 1, got %ld",
                      static_cast<long>(bodies));
    }
    if (bodies > maxBodyCount) {
        return refuse(stepInputNames, count, badCountIdentifier, "must be at most %ld, got %ld",
                      static_cast<long>(maxBodyCount), static_cast<long>(bodies));
    }
    const auto n = static_cast<std::size_t>(bodies);
    for (int position = count + 1; position < stepInputCount; ++position) {
        const bool isPose = stepInputOrder[position] == input::bodyPose;
        const bool isStep = stepInputOrder[position] == input::dq;
        // For N = 4 this demands 28 doubles for bodyPose, 24 for dq and 12 for each other array.
        const ArgumentCheck check =
            lengthFault(stepInputNames, position, inputs[position], (isPose ? 7 : isStep ? 6 : 3) * n,
                        isPose ? "7*bodyCount" : isStep ? "6*bodyCount" : "3*bodyCount");
        if (!check.accepted) {
            return check;
        }
    }
    // Looks inputs up by name, so the record does not depend on the call's order. Only names
    // listed in stepInputOrder may be asked for, as others give position -1.
    const auto data = [inputs](input::Name name) { return inputs[stepPositionOf(name)].data; };
    // Positional initialisation: the order of these arrays must match the field order of
    // ChainBodies.
    call = StepCall{bodies,
                    {data(input::axisA), data(input::axisB), data(input::axisC), data(input::distalOffset),
                     data(input::proximalOffset), data(input::contactSiteA), data(input::contactSiteB),
                     data(input::bodyPose)},
                    data(input::dq)};
    return acceptance;
}

QuenmirOutputSizes quenmirOutputSizesFor(const ChainInputs& chainInputs)
{
    const std::int32_t bodies = chainInputs.bodyCount;
    const auto constraints = static_cast<std::size_t>(constraintCountFor(bodies));
    const auto coordinates = 6 * static_cast<std::size_t>(bodies);
    // For N = 2 the sizes are 15, 12, 15, 75 and 12, with 75 = 42*2 - 9 entries for the sparse
    // gradient.
    return QuenmirOutputSizes{constraints, coordinates, constraints, static_cast<std::size_t>(entryCountFor(bodies)),
                              coordinates};
}

}  // namespace quenmir
