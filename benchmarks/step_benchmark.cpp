// Time per body of one applyChainStep call beside its memory floor, measured
// in the same run on the same data: the floor reads the eight input arrays
// and dq once and writes the eight outputs once (28 doubles read and written
// per body plus 6 read), with no floating-point arithmetic.
//
// Both run inside the core benchmark binary, interleaved with its other
// benchmarks; each repetition's ns per body is kept here and the table is
// printed when the process ends, after the binary's own tables.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "chain/chain_step.h"
#include "chain_workload.h"

namespace quenmir::bench {
namespace {

// The eight arrays of the benchmark chain at their full 3N and 7N lengths
// (the chain's own are as short as evaluateChain reads), dq of small
// rotations and translations, and storage for the moved arrays.
struct StepWorkload {
    std::int32_t n;
    std::vector<double> from[8];
    std::vector<double> to[8];
    std::vector<double> step;
    ChainBodies bodies;
    MovedChainBodies moved;

    explicit StepWorkload(std::int32_t bodies_) : n(bodies_), step(6 * static_cast<std::size_t>(bodies_))
    {
        const testing::ChainData& data = workloadFor(n).data;
        const int positions[8] = {testing::kAxisA, testing::kAxisB, testing::kAxisC, testing::kDistal,
                                  testing::kProximal, testing::kSiteA, testing::kSiteB, testing::kPose};
        for (int k = 0; k < 8; ++k) {
            const std::size_t length = (k == 7 ? 7 : 3) * static_cast<std::size_t>(n);
            const std::vector<double>& source = data.input(positions[k]);
            from[k].assign(length, 0.5);
            std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(std::min(length, source.size())),
                      from[k].begin());
            to[k].assign(length, 0.0);
        }
        for (std::size_t r = 0; r < step.size(); ++r) {
            step[r] = 1e-3 * static_cast<double>(static_cast<int>(r * 7919 % 2001) - 1000);
        }
        bodies = {from[0].data(), from[1].data(), from[2].data(), from[3].data(),
                  from[4].data(), from[5].data(), from[6].data(), from[7].data()};
        moved = {to[0].data(), to[1].data(), to[2].data(), to[3].data(),
                 to[4].data(), to[5].data(), to[6].data(), to[7].data()};
    }
};

StepWorkload& stepWorkloadFor(std::int32_t n)
{
    static std::map<std::int32_t, std::unique_ptr<StepWorkload>> built;
    std::unique_ptr<StepWorkload>& slot = built[n];
    if (!slot) {
        slot = std::make_unique<StepWorkload>(n);
    }
    return *slot;
}

// One streaming copy per array, kept loops (see floors.cpp); dq is read
// through an integer OR of its bits, which vectorises and costs no more
// than the load.
void stepMemoryFloor(StepWorkload& w)
{
    const std::size_t n = static_cast<std::size_t>(w.n);
    for (int k = 0; k < 8; ++k) {
        const double* __restrict in = w.from[k].data();
        double* __restrict out = w.to[k].data();
        const std::size_t length = (k == 7 ? 7 : 3) * n;
        for (std::size_t e = 0; e < length; ++e) {
            out[e] = in[e];
        }
    }
    std::uint64_t bits = 0;
    const double* step = w.step.data();
    for (std::size_t e = 0; e < 6 * n; ++e) {
        std::uint64_t b;
        std::memcpy(&b, step + e, sizeof b);
        bits |= b;
    }
    benchmark::DoNotOptimize(bits);
}

// ns per body of every repetition, by benchmark name; printed at exit.
struct StepSamples {
    std::map<std::string, std::vector<double>> samples;

    static double statistic(std::vector<double> v, bool fastest)
    {
        if (v.empty()) {
            return -1.0;
        }
        std::sort(v.begin(), v.end());
        const std::size_t h = v.size() / 2;
        return fastest ? v.front() : v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
    }
    ~StepSamples()
    {
        if (samples.empty()) {
            return;
        }
        for (bool fastest : {false, true}) {
            std::printf("\napplyChainStep, ns per body, %s; ratio = step / memory floor\n",
                        fastest ? "fastest repetition" : "median of the repetitions");
            std::printf("%9s | %14s | %12s | %6s\n", "N", "applyChainStep", "memory floor", "ratio");
            std::printf("----------+----------------+--------------+-------\n");
            for (std::int64_t n : {10, 1000, 100000, 1000000}) {
                const std::string at = "/" + std::to_string(n);
                const double step = statistic(samples["applyChainStep" + at], fastest);
                const double floor = statistic(samples["stepMemoryFloor" + at], fastest);
                if (step < 0 || floor < 0) {
                    continue;
                }
                std::printf("%9lld | %14.2f | %12.2f | %6.2f\n", static_cast<long long>(n), step, floor, step / floor);
            }
        }
        std::fflush(stdout);
    }
};

StepSamples& stepSamples()
{
    static StepSamples kept;
    return kept;
}

template <bool floor>
void stepBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    StepWorkload& w = stepWorkloadFor(n);
    StepSamples& kept = stepSamples();  // made before the timing starts
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (floor) {
            stepMemoryFloor(w);
        } else {
            applyChainStep(w.n, w.bodies, w.step.data(), w.moved);
        }
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations() * n);
    if (state.iterations() > 0) {
        kept.samples[std::string(floor ? "stepMemoryFloor/" : "applyChainStep/") + std::to_string(n)].push_back(
            elapsed.count() / static_cast<double>(state.iterations()) / n);
    }
}

void stepBodyCounts(benchmark::internal::Benchmark* b)
{
    for (std::int64_t n : {10, 1000, 100000, 1000000}) {
        b->Arg(n);
    }
}

BENCHMARK_TEMPLATE(stepBenchmark, false)->Name("applyChainStep")->Apply(stepBodyCounts);
BENCHMARK_TEMPLATE(stepBenchmark, true)->Name("stepMemoryFloor")->Apply(stepBodyCounts);

}  // namespace
}  // namespace quenmir::bench
