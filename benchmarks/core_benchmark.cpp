// Time per body of one evaluateChain call, for both index widths.
//
// contactGradient must hold zeros on entry, so every timed iteration starts
// by zeroing it, as any caller has to; that fill is part of the figure.
#include <algorithm>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "chain_workload.h"

namespace quenmir::bench {
namespace {

template <typename Index>
void evaluateChainBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const ChainWorkload& workload = workloadFor(n);
    OutputStorage<Index> storage(n);
    for (auto _ : state) {
        std::fill(storage.contactGradient.begin(), storage.contactGradient.end(), 0.0);
        evaluateChain(workload.inputs, storage.outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void bodyCounts(benchmark::internal::Benchmark* b)
{
    for (std::int64_t n : {10, 1000, 100000, 1000000}) {
        b->Arg(n);
    }
}

BENCHMARK_TEMPLATE(evaluateChainBenchmark, std::int32_t)->Name("evaluateChain/int32")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(evaluateChainBenchmark, std::int64_t)->Name("evaluateChain/int64")->Apply(bodyCounts);

}  // namespace
}  // namespace quenmir::bench

BENCHMARK_MAIN();
