// The argument layer of quenmir, quenmir_hessian and quenmir_step: decides,
// without the host, whether one call may run, and unpacks its inputs into the
// records the core reads (checkQuenmirArguments, checkHessianArguments,
// checkStepArguments, all through the same per-input checks). Inputs are
// named by input::Name (chain_contract.h), counts come from the core's own
// count functions.
//
// The gateways turn each host array into an InputDescription (one place,
// host_arrays.h) and ask the check of their function. Tests and fuzzers build the
// descriptions themselves. A call that checkQuenmirArguments accepts stays
// inside every input array and, with outputs of quenmirOutputSizesFor's sizes,
// inside every output and yields a well-formed sparse gradient.
//
// Typical use (what the gateway does):
//
//     quenmir::InputDescription described[quenmir::chainInputCount];
//     ... fill one per input ...
//     quenmir::ChainInputs inputs;
//     const quenmir::ArgumentCheck check = quenmir::checkQuenmirArguments(nlhs, nrhs, described, inputs);
//     if (!check.accepted) { report check.identifier, check.message; stop }
//     const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(inputs);
//     ... create outputs of those sizes, zero-filled; set inputs.epsilon; evaluateChain ...
//
// Nothing here allocates, throws or keeps state; the message lives in a fixed
// buffer inside ArgumentCheck, because the host's error report does not return
// and must find nothing alive that owns memory.
#pragma once

#include <cstddef>

#include "chain/chain_contract.h"
#include "chain/chain_step.h"
#include "chain/chain_types.h"
#include "gateway/argument_check.h"

namespace quenmir {

// The exact text of quenmir's argument-count error.
inline constexpr const char* quenmirArgumentCountMessage = "Wrong number of parameters";

// Checks one call and, when it may run, fills `chainInputs` from the
// descriptions: the counts are element 0 of inputs 0 to 2 truncated toward
// zero, the scalars element 0 of inputs 3 and 4, the arrays the data of
// inputs 5 to 17. epsilon is left to the caller (set to 0 here). On refusal
// `chainInputs` is left as it was.
//
// `inputs` is read only when nlhs == 3 and nrhs == 18 and must then point to
// chainInputCount descriptions; otherwise it may be null. Faults are reported
// in this order, the first one found:
//   1. nlhs != 3 or nrhs != 18: quenmirArgumentCountMessage;
//   2. per input 0 .. 17: not double, then complex, then sparse;
//   3. per count input 0 .. 2: empty, element 0 not finite, element 0 outside
//      the 32-bit signed range once truncated; then inputs 3 and 4 empty;
//   4. the counts against one another (N from 1 to maxBodyCount,
//      M = 6N + 3, S = 6 when N >= 2) and every input's element count
//      against what N bodies read (checkChainContract).
ArgumentCheck checkQuenmirArguments(int nlhs, int nrhs, const InputDescription* inputs, ChainInputs& chainInputs);

// The outputs that the gateway creates for an accepted call: a
// constraintCount x 1 full vector, a gradientRows x gradientColumns sparse
// matrix with room for gradientCapacity entries (gradientColumns + 1 column
// starts) and a contactLength x 1 full vector, all real double. Only valid
// for ChainInputs that checkQuenmirArguments accepted.
struct QuenmirOutputSizes {
    std::size_t constraintCount;   // M
    std::size_t gradientRows;      // 6N
    std::size_t gradientColumns;   // M
    std::size_t gradientCapacity;  // entryCountFor(N) = 42N - 9
    std::size_t contactLength;     // 6N
};
QuenmirOutputSizes quenmirOutputSizesFor(const ChainInputs& chainInputs);

// ---- quenmir_hessian: quenmir's 18 inputs, then lambda and energyWeight.

inline constexpr int hessianInputCount = input::energyWeight + 1;
inline constexpr const char* const* hessianInputNames = input::names;
inline constexpr const char* hessianArgumentCountMessage =
    "quenmir_hessian takes 20 inputs (quenmir's 18, lambda, energyWeight) and returns 1 output";

// One accepted Hessian call: the chain as quenmir unpacks it, the M
// multipliers (the data of input::lambda) and the weight (element 0 of
// input::energyWeight).
struct HessianCall {
    ChainInputs chain;
    const double* multipliers;
    double energyWeight;
};

// Checks one quenmir_hessian call; on acceptance fills `call` (chain.epsilon
// set to 0, the caller's), on refusal leaves it as it was. `inputs` is read
// only when nlhs is 0 or 1 (a bare call has 0 and still yields one result)
// and nrhs == 20; otherwise it may be null. Faults, the first one found:
//   1. the argument counts: hessianArgumentCountMessage, then what came;
//   2. per input 0 .. 19: not double, then complex, then sparse;
//   3. inputs 0 .. 17 exactly as checkQuenmirArguments refuses them;
//   4. N above maxHessianBodyCount (quenmir:badCount, input 0);
//   5. lambda not exactly M = 6N + 3 doubles, energyWeight not exactly one
//      (quenmir:badLength).
ArgumentCheck checkHessianArguments(int nlhs, int nrhs, const InputDescription* inputs, HessianCall& call);

// The output of an accepted Hessian call: rows x columns sparse, real
// double, with room for `capacity` entries (columns + 1 column starts).
struct HessianOutputSizes {
    std::size_t rows;      // 6N
    std::size_t columns;   // 6N
    std::size_t capacity;  // hessianEntryCountFor(N)
};
HessianOutputSizes hessianOutputSizesFor(const ChainInputs& chainInputs);

// ---- quenmir_step: bodyCount, the eight per-body arrays that a step moves, dq.

inline constexpr int stepInputCount = 10;
inline constexpr int stepOutputCount = 8;
// The inputs by position; outputs 0 .. 7 are the moved arrays, axisA .. bodyPose.
inline constexpr input::Name stepInputOrder[stepInputCount] = {
    input::bodyCount,      input::axisA,        input::axisB,        input::axisC,    input::distalOffset,
    input::proximalOffset, input::contactSiteA, input::contactSiteB, input::bodyPose, input::dq,
};

// The names of a host function's inputs by position, from input::names.
template <int Count>
struct InputNameTable {
    const char* of[Count];
};
template <int Count>
constexpr InputNameTable<Count> inputNamesInOrder(const input::Name (&order)[Count])
{
    InputNameTable<Count> table{};
    for (int position = 0; position < Count; ++position) {
        table.of[position] = input::names[order[position]];
    }
    return table;
}
inline constexpr InputNameTable<stepInputCount> stepInputNameTable = inputNamesInOrder(stepInputOrder);
inline constexpr const char* const* stepInputNames = stepInputNameTable.of;

// The position of `name` in a quenmir_step call (-1 when the step takes none).
constexpr int stepPositionOf(input::Name name)
{
    for (int position = 0; position < stepInputCount; ++position) {
        if (stepInputOrder[position] == name) {
            return position;
        }
    }
    return -1;
}
inline constexpr const char* stepArgumentCountMessage =
    "quenmir_step takes 10 inputs (bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, contactSiteA, "
    "contactSiteB, bodyPose, dq) and returns up to 8 outputs";

// One accepted step: N, the arrays to move (axisA .. bodyPose) and dq.
struct StepCall {
    std::int32_t bodyCount;
    ChainBodies bodies;
    const double* step;
};

// Checks one quenmir_step call; on acceptance fills `call`, on refusal leaves
// it as it was. `inputs` is read only when nlhs is 0 .. 8 and nrhs == 10.
// Faults, the first one found:
//   1. the argument counts: stepArgumentCountMessage, then what came;
//   2. per input 0 .. 9: not double, then complex, then sparse;
//   3. bodyCount as quenmir's: a finite number within the 32-bit range once
//      truncated (quenmir:badCount), then 1 .. maxBodyCount;
//   4. axisA .. contactSiteB not exactly 3N doubles, bodyPose not 7N, dq not
//      6N (quenmir:badLength).
ArgumentCheck checkStepArguments(int nlhs, int nrhs, const InputDescription* inputs, StepCall& call);

// Rows of output k (columns are N): 3 for the seven vector arrays, 7 for
// bodyPose (k = 7).
inline constexpr std::size_t stepOutputRows(int output)
{
    return stepInputOrder[output + 1] == input::bodyPose ? 7 : 3;
}

}  // namespace quenmir
