// A solve allocates its workspace once, then nothing inside its iterations:
// every allocation of the process is counted from the first call of the
// callback (the start's pose evaluated) to the end of the last stage, with
// the allocator interposed as tests/core/no_allocation_test.cpp does. The
// first test proves the counter sees allocations.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "solver/solve_elastic.h"
#include "solver_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENMIR_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUENMIR_SANITIZED 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation()
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

#if defined(QUENMIR_SANITIZED)
// From the sanitizer runtime (sanitizer/allocator_interface.h, which not
// every compiler installation ships).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace {
void onMalloc(const volatile void*, std::size_t) { noteAllocation(); }
void onFree(const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace
#elif defined(__GLIBC__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : 12;  // ENOMEM
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace quenmir::testing {
namespace {

#if defined(QUENMIR_SANITIZED) || defined(__GLIBC__)
constexpr bool kCanCount = true;
#else
constexpr bool kCanCount = false;
#endif

TEST(SolverAllocation, TheCounterSeesAllocations)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    allocations.store(0);
    counting.store(true);
    auto block = std::make_unique<std::vector<double>>(100);
    counting.store(false);
    EXPECT_GT(allocations.load(), 0);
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
        allocations.store(0);
        counting.store(true);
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
        counting.store(false);
        EXPECT_GT(s.counts.newtonSteps, 10) << c.family;
        EXPECT_GE(window.stageEnds, 1);
        EXPECT_EQ(allocations.load(), 0) << c.family << " " << c.mode << ": " << s.message;
    }
}

}  // namespace
}  // namespace quenmir::testing
