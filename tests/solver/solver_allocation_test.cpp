// A solve allocates its workspace once, then nothing inside its iterations:
// every allocation of the process is counted from the first call of the
// callback (the start's pose evaluated) to the end of the last stage, with
// the counter of tests/support/allocation_counter.h. The first test proves
// the counter sees allocations.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "solver/solve_elastic.h"
#include "allocation_counter.h"
#include "solver_support.h"

namespace quenmir::testing {
namespace {

constexpr bool kCanCount = allocationsCounted;

TEST(SolverAllocation, TheCounterSeesAllocations)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    startCountingAllocations();
    auto block = std::make_unique<std::vector<double>>(100);
    EXPECT_GT(stopCountingAllocations(), 0);
}

struct Window {
    int calls = 0;
    int stageEnds = 0;
};

CallbackAnswer count(const Progress& progress, void* data)
{
    Window& window = *static_cast<Window*>(data);
    ++window.calls;
    if (window.calls == 1) {
        startCountingAllocations();
    }
    if (progress.stageEnd) {
        ++window.stageEnds;
    }
    return CallbackAnswer::proceed;
}

TEST(SolverAllocation, NoAllocationInsideTheIterations)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    // Stages, refusals, corrections, extensions and the final inertia: a
    // strong-contact coil moved by 10% and a random coil ending after
    // saddle escapes.
    // Then opts.mode 'path' (predictors, tangents, cut increments, the
    // path's records) on a random coil.
    struct Case { const char* family; std::int32_t N; std::uint64_t seed; double move; const char* mode; };
    for (const Case c : {Case{"contact", 40, 1, 0.10, "direct"}, Case{"coil", 40, 2, 0.10, "direct"},
                         Case{"coil", 40, 1, 0.10, "path"}}) {
        Chain chain = suiteChain(c.family, c.N, c.seed);
        double target[3];
        suiteTarget(chain, c.move, c.seed, target);
        Window window;
        const SolverCallback callback{count, &window};
        Options options;
        EXPECT_EQ(setOption(options, "mode", c.mode), "");
        const Summary s = solveElastic(chain, target, options, &callback);
        const long allocations = stopCountingAllocations();
        EXPECT_GT(s.counts.newtonSteps, 10) << c.family;
        EXPECT_GE(window.stageEnds, 1);
        EXPECT_EQ(allocations, 0) << c.family << " " << c.mode << ": " << s.message;
    }
}

}  // namespace
}  // namespace quenmir::testing
