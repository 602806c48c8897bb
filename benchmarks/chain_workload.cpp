/*
 * Builds the inputs and output buffers that the benchmarks time against, and keeps one of each per
 * body count. The lookup functions construct an entry on the first request for N and return the
 * same object afterwards, so allocation and random generation happen once, outside the timed loops
 * if callers look up first.
 */
#include "chain_workload.h"

#include <map>
#include <memory>
#include <random>

namespace quenmir::bench {

namespace {

testing::ChainData randomChainFor(std::int32_t n, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    testing::ChainData data = testing::randomChain(n, rng);
    data.contactWidth = 2.5;
    return data;
}

}  // namespace

// Relies on data being declared before inputs: the view must be taken from the finished member,
// not from the temporary.
ChainWorkload::ChainWorkload(std::int32_t n, std::uint64_t seed) : data(randomChainFor(n, seed)), inputs(data.view())
{
}

// outputs holds raw pointers into the vectors, so they must be declared before it and never
// resized; a copied object would still point into the source's buffers.
template <typename Index>
OutputStorage<Index>::OutputStorage(std::int32_t n)
    : constraintValues(constraintCountFor(n)),
      pr(entryCountFor(n)),
      ir(entryCountFor(n)),
      jc(constraintCountFor(n) + 1),
      contactGradient(6 * static_cast<std::size_t>(n)),
      outputs{constraintValues.data(), {pr.data(), ir.data(), jc.data()}, contactGradient.data()}
{
}

template struct OutputStorage<std::int32_t>;
template struct OutputStorage<std::int64_t>;

template <typename Index>
HessianStorage<Index>::HessianStorage(std::int32_t n)
    : multipliers(constraintCountFor(n)),
      pr(hessianEntryCountFor(n)),
      ir(hessianEntryCountFor(n)),
      jc(6 * static_cast<std::size_t>(n) + 1),
      hessian{pr.data(), ir.data(), jc.data()}
{
    for (std::size_t k = 0; k < multipliers.size(); ++k) {
        // Cycles through seven values from -0.75 to 0.75: k = 0 gives -0.75, k = 3 gives 0, k = 7
        // starts again.
        multipliers[k] = 0.25 * static_cast<double>(k % 7) - 0.75;
    }
}

template struct HessianStorage<std::int32_t>;
template struct HessianStorage<std::int64_t>;

const ChainWorkload& workloadFor(std::int32_t n)
{
    static std::map<std::int32_t, std::unique_ptr<ChainWorkload>> built;
    std::unique_ptr<ChainWorkload>& slot = built[n];
    if (!slot) {
        slot = std::make_unique<ChainWorkload>(n);
    }
    return *slot;
}

template <typename Index>
OutputStorage<Index>& storageFor(std::int32_t n)
{
    // Each Index instantiation has its own map, so the two widths never share buffers.
    static std::map<std::int32_t, std::unique_ptr<OutputStorage<Index>>> built;
    std::unique_ptr<OutputStorage<Index>>& slot = built[n];
    if (!slot) {
        slot = std::make_unique<OutputStorage<Index>>(n);
    }
    return *slot;
}

template OutputStorage<std::int32_t>& storageFor(std::int32_t);
template OutputStorage<std::int64_t>& storageFor(std::int32_t);

template <typename Index>
HessianStorage<Index>& hessianStorageFor(std::int32_t n)
{
    static std::map<std::int32_t, std::unique_ptr<HessianStorage<Index>>> built;
    std::unique_ptr<HessianStorage<Index>>& slot = built[n];
    if (!slot) {
        slot = std::make_unique<HessianStorage<Index>>(n);
    }
    return *slot;
}

template HessianStorage<std::int32_t>& hessianStorageFor(std::int32_t);
template HessianStorage<std::int64_t>& hessianStorageFor(std::int32_t);

}  // namespace quenmir::bench
