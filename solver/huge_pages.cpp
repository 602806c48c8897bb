#include "solver/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quenmir {

void adviseHugePages(void* storage, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (storage == nullptr) {
        return;
    }
    // Only the whole huge pages inside the storage.
    const std::uintptr_t huge = std::uintptr_t{1} << 21;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(storage) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(storage) + bytes) & ~(huge - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)storage;
    (void)bytes;
#endif
}

}  // namespace quenmir
