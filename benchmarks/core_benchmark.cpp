// Time per body of one evaluateChain call, for both index widths, beside the
// memory floor and the maths floor measured in the same run on the same data.
//
// contactGradient must hold zeros on entry, so every timed evaluateChain
// iteration starts by zeroing it, as any caller has to; that fill is part of
// its figure (and so counts against it in the ratios) and is also timed alone
// as "zeroFill", so that its share can be read off.
//
// Repetitions are short and interleaved at random across all benchmarks, so
// that a slow spell of a shared machine hits every column alike; the tables
// take the median and the fastest repetition of each. Pass any Google
// Benchmark flag to override the defaults.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "chain_workload.h"
#include "floors.h"

namespace quenmir::bench {
namespace {

template <typename Index>
void evaluateChainBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const ChainWorkload& workload = workloadFor(n);
    OutputStorage<Index>& storage = storageFor<Index>(n);
    for (auto _ : state) {
        std::fill(storage.contactGradient.begin(), storage.contactGradient.end(), 0.0);
        evaluateChain(workload.inputs, storage.outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Index>
void memoryFloorBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const ChainWorkload& workload = workloadFor(n);
    OutputStorage<Index>& storage = storageFor<Index>(n);
    for (auto _ : state) {
        memoryFloor(workload.inputs, storage.outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void mathsFloorBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const MathsArguments arguments(workloadFor(n).inputs);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mathsFloor(arguments));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void zeroFillBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<double> contactGradient(6 * static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::fill(contactGradient.begin(), contactGradient.end(), 0.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const std::int64_t kBodyCounts[] = {10, 1000, 100000, 1000000};

void bodyCounts(benchmark::internal::Benchmark* b)
{
    for (std::int64_t n : kBodyCounts) {
        b->Arg(n);
    }
}

BENCHMARK_TEMPLATE(evaluateChainBenchmark, std::int32_t)->Name("evaluateChain/int32")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(evaluateChainBenchmark, std::int64_t)->Name("evaluateChain/int64")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(memoryFloorBenchmark, std::int32_t)->Name("memoryFloor/int32")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(memoryFloorBenchmark, std::int64_t)->Name("memoryFloor/int64")->Apply(bodyCounts);
BENCHMARK(mathsFloorBenchmark)->Name("mathsFloor")->Apply(bodyCounts);
BENCHMARK(zeroFillBenchmark)->Name("zeroFill")->Apply(bodyCounts);

// Shows the aggregates on the console and keeps ns per body of every single
// repetition, keyed by benchmark name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                aggregates.push_back(run);
                continue;
            }
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            const std::string name = run.run_name.str();
            const std::size_t slash = name.rfind('/');
            const double bodies = std::stod(name.substr(slash + 1));
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            samples_[name].push_back(seconds * 1e9 / bodies);
        }
        ConsoleReporter::ReportRuns(aggregates.empty() ? runs : aggregates);
    }

    // Median (or fastest) ns per body over the repetitions, or a negative
    // number when the benchmark did not run.
    double statistic(const std::string& name, bool fastest) const
    {
        const auto found = samples_.find(name);
        if (found == samples_.end()) {
            return -1.0;
        }
        std::vector<double> v = found->second;
        std::sort(v.begin(), v.end());
        if (fastest) {
            return v.front();
        }
        const std::size_t h = v.size() / 2;
        return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

void printTable(const TableReporter& reporter, bool fastest)
{
    std::printf("\nns per body, %s; ratio = evaluateChain / max(memory floor, maths floor)\n",
                fastest ? "fastest repetition (the least disturbed by other load)" : "median of the repetitions");
    std::printf("%9s | %-5s | %13s | %12s | %11s | %9s | %6s\n", "N", "index", "evaluateChain", "memory floor",
                "maths floor", "zero fill", "ratio");
    std::printf("----------+-------+---------------+--------------+-------------+-----------+-------\n");
    for (std::int64_t n : kBodyCounts) {
        const std::string at = "/" + std::to_string(n);
        for (const char* width : {"int32", "int64"}) {
            const double evaluate = reporter.statistic(std::string("evaluateChain/") + width + at, fastest);
            const double memory = reporter.statistic(std::string("memoryFloor/") + width + at, fastest);
            const double maths = reporter.statistic("mathsFloor" + at, fastest);
            const double zero = reporter.statistic("zeroFill" + at, fastest);
            if (evaluate < 0 || memory < 0 || maths < 0) {
                continue;
            }
            std::printf("%9lld | %-5s | %13.1f | %12.1f | %11.1f | %9.1f | %6.2f\n", static_cast<long long>(n), width,
                        evaluate, memory, maths, zero, evaluate / std::max(memory, maths));
        }
    }
}

// The memory floor must write the very pattern that evaluateChain writes, or
// it would not be a floor for the same outputs.
bool floorPatternMatches()
{
    const std::int32_t n = 50;
    const ChainWorkload& workload = workloadFor(n);
    OutputStorage<std::int64_t> evaluated(n);
    OutputStorage<std::int64_t> floor(n);
    evaluateChain(workload.inputs, evaluated.outputs);
    memoryFloor(workload.inputs, floor.outputs);
    return evaluated.ir == floor.ir && evaluated.jc == floor.jc;
}

}  // namespace
}  // namespace quenmir::bench

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        return std::any_of(args.begin(), args.end(), [&](const char* a) { return std::strstr(a, flag) == a; });
    };
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.05";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    if (!given("--benchmark_min_time")) args.push_back(minTime);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    if (!quenmir::bench::floorPatternMatches()) {
        std::fprintf(stderr, "memory floor writes another pattern than evaluateChain\n");
        return 1;
    }
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    quenmir::bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quenmir::bench::printTable(reporter, false);
    quenmir::bench::printTable(reporter, true);
    return 0;
}
