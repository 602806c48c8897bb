// Inputs and output storage for timing one evaluation of an N-body chain.
// Everything is built before any timing starts; the timed code only reads the
// inputs and overwrites the outputs.
#pragma once

#include <cstdint>
#include <vector>

#include "chain/chain.h"
#include "chain_fixture.h"

namespace quenmir::bench {

// The tests' well-conditioned random chain (axes far from parallel, so no
// angle sits near the degenerate branches), with a contact width comparable
// to the site separations (no exp underflow, no subnormals).
struct ChainWorkload {
    testing::ChainData data;
    ChainInputs inputs;

    explicit ChainWorkload(std::int32_t n, std::uint64_t seed = 20261218);
};

template <typename Index>
struct OutputStorage {
    std::vector<double> constraintValues;
    std::vector<double> pr;
    std::vector<Index> ir;
    std::vector<Index> jc;
    std::vector<double> contactGradient;
    ChainOutputs<Index> outputs;

    explicit OutputStorage(std::int32_t n);
};

// Storage of the Hessian of the Lagrangian of N bodies, and the multipliers
// it is evaluated with (one per constraint, of order one).
template <typename Index>
struct HessianStorage {
    std::vector<double> multipliers;
    std::vector<double> pr;
    std::vector<Index> ir;
    std::vector<Index> jc;
    SparseColumns<Index> hessian;

    explicit HessianStorage(std::int32_t n);
};

// The workload for N, built once per process and kept, so that every
// benchmark of the same N reads the very same bytes.
const ChainWorkload& workloadFor(std::int32_t n);

// Output storage for N, allocated once per process and kept: every benchmark
// and repetition writes into storage that is already mapped and touched, as
// a caller's loop does, rather than paying the first touch of fresh pages.
template <typename Index>
OutputStorage<Index>& storageFor(std::int32_t n);

template <typename Index>
HessianStorage<Index>& hessianStorageFor(std::int32_t n);

}  // namespace quenmir::bench
