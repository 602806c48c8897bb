// Time per body of one evaluateChain call, for both index widths, beside the
// memory floor and the maths floor measured in the same run on the same data;
// then the same for the Hessian of the Lagrangian beside the floor of its own
// outputs, and its time per stored entry beside evaluateChain's.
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

template <typename Index>
void hessianBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    const ChainWorkload& workload = workloadFor(n);
    HessianStorage<Index>& storage = hessianStorageFor<Index>(n);
    for (auto _ : state) {
        evaluateLagrangianHessian(workload.inputs, storage.multipliers.data(), 0.8, storage.hessian);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Index>
void hessianMemoryFloorBenchmark(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    HessianStorage<Index>& storage = hessianStorageFor<Index>(n);
    for (auto _ : state) {
        hessianMemoryFloor(n, storage.hessian);
        benchmark::ClobberMemory();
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
BENCHMARK_TEMPLATE(hessianBenchmark, std::int32_t)->Name("lagrangianHessian/int32")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(hessianBenchmark, std::int64_t)->Name("lagrangianHessian/int64")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(hessianMemoryFloorBenchmark, std::int32_t)->Name("hessianMemoryFloor/int32")->Apply(bodyCounts);
BENCHMARK_TEMPLATE(hessianMemoryFloorBenchmark, std::int64_t)->Name("hessianMemoryFloor/int64")->Apply(bodyCounts);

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

// The Hessian beside its own memory floor, and per stored entry beside
// evaluateChain per stored entry (126N - 234 against 42N - 9 entries).
void printHessianTable(const TableReporter& reporter, bool fastest)
{
    std::printf("\nLagrangian Hessian, %s; floor ratio = Hessian / its memory floor;\n"
                "entry ratio = (Hessian ns per stored entry) / (evaluateChain ns per stored entry)\n",
                fastest ? "fastest repetition" : "median of the repetitions");
    std::printf("%9s | %-5s | %11s | %12s | %11s | %13s | %13s | %11s\n", "N", "index", "ns per body",
                "memory floor", "floor ratio", "ns per entry", "chain ns/entry", "entry ratio");
    std::printf("----------+-------+-------------+--------------+-------------+---------------+----------------+"
                "------------\n");
    for (std::int64_t n : kBodyCounts) {
        const std::string at = "/" + std::to_string(n);
        for (const char* width : {"int32", "int64"}) {
            const double hessian = reporter.statistic(std::string("lagrangianHessian/") + width + at, fastest);
            const double floor = reporter.statistic(std::string("hessianMemoryFloor/") + width + at, fastest);
            const double chain = reporter.statistic(std::string("evaluateChain/") + width + at, fastest);
            if (hessian < 0 || floor < 0) {
                continue;
            }
            const double bodies = static_cast<double>(n);
            const double perEntry = hessian * bodies / hessianEntryCountFor(static_cast<std::int32_t>(n));
            const double chainPerEntry = chain * bodies / entryCountFor(static_cast<std::int32_t>(n));
            std::printf("%9lld | %-5s | %11.1f | %12.1f | %11.2f | %13.2f | %14.2f | %11.2f\n",
                        static_cast<long long>(n), width, hessian, floor, hessian / floor, perEntry,
                        chain < 0 ? -1.0 : chainPerEntry, chain < 0 ? -1.0 : perEntry / chainPerEntry);
        }
    }
}

// The memory floors must write the very patterns that the evaluations write,
// or they would not be floors for the same outputs.
bool hessianFloorPatternMatches()
{
    for (std::int32_t n : {1, 3, 4, 7, 50}) {
        const ChainWorkload& workload = workloadFor(n);
        HessianStorage<std::int64_t> evaluated(n);
        HessianStorage<std::int64_t> floor(n);
        evaluateLagrangianHessian(workload.inputs, evaluated.multipliers.data(), 1.0, evaluated.hessian);
        hessianMemoryFloor(n, floor.hessian);
        if (evaluated.ir != floor.ir || evaluated.jc != floor.jc) {
            return false;
        }
    }
    return true;
}

bool floorPatternMatches()
{
    const std::int32_t n = 50;
    const ChainWorkload& workload = workloadFor(n);
    OutputStorage<std::int64_t> evaluated(n);
    OutputStorage<std::int64_t> floor(n);
    evaluateChain(workload.inputs, evaluated.outputs);
    memoryFloor(workload.inputs, floor.outputs);
    return evaluated.ir == floor.ir && evaluated.jc == floor.jc && hessianFloorPatternMatches();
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
        std::fprintf(stderr, "a memory floor writes another pattern than its evaluation\n");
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
    quenmir::bench::printHessianTable(reporter, false);
    quenmir::bench::printHessianTable(reporter, true);
    return 0;
}
