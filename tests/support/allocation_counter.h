// Every allocation of the process, counted while a window is open: in a plain
// build by interposing the C allocator (operator new, std::vector and the like
// all end in malloc), in a sanitizer build through the sanitizer's own
// allocation hook, since the sanitizer owns malloc there. Link the object
// library quenmir::allocation_counter, which holds the interposed allocator,
// into the test executable.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENMIR_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUENMIR_SANITIZED 1
#endif

namespace quenmir::testing {

// Whether this platform lets the counter see allocations at all.
#if defined(QUENMIR_SANITIZED) || defined(__GLIBC__)
inline constexpr bool allocationsCounted = true;
#else
inline constexpr bool allocationsCounted = false;
#endif

// Opens the window with the count at 0; closing it returns the allocations
// seen since.
void startCountingAllocations();
long stopCountingAllocations();

// Allocations made by `work`, counted only while it runs.
template <typename Work>
long allocationsDuring(Work&& work)
{
    startCountingAllocations();
    work();
    return stopCountingAllocations();
}

}  // namespace quenmir::testing
