// Two floors that no evaluation of the same chain can beat, measured on the
// same workload as evaluateChain.
//
// Memory floor: reads every input element that an evaluation reads and writes
// every output element once, in the same types and sizes, with no floating-
// point arithmetic (the stored values are copies of inputs; row indices and
// column starts are the fixed pattern).
//
// Maths floor: the calls and divisions an evaluation cannot avoid, on the
// values that the evaluation itself meets, results kept. Per link: three
// sqrt (one length per bend angle; the angle and its gain share it), three
// atan2 and six divisions (two per gain); per contact pair: one exp and two
// divisions. Their arguments are prepared before timing, so the floor is the
// libm and divider throughput alone.
#pragma once

#include <cstdint>
#include <vector>

#include "chain/chain.h"

namespace quenmir::bench {

template <typename Index>
void memoryFloor(const ChainInputs& in, const ChainOutputs<Index>& out);

// The Hessian's memory floor: writes its pr, ir and jc once each, streaming,
// with the fixed pattern in ir and jc and a constant in pr.
template <typename Index>
void hessianMemoryFloor(std::int32_t bodyCount, const SparseColumns<Index>& hessian);

struct MathsArguments {
    // Per link and bend angle (A, C, B): the squared length s of the cross
    // product, the dot product d, the gain's two denominators s + d*d and
    // |c| + epsilon, and the numerator d*d.
    std::vector<double> link;  // 15 per link
    std::vector<double> pair;  // -q per contact pair
    double sigmaSquared;
    double weightFactor;       // -2 * contactStrength

    explicit MathsArguments(const ChainInputs& in);
};

// Returns a sum of every result so that none of the work can be dropped.
double mathsFloor(const MathsArguments& arguments);

}  // namespace quenmir::bench
