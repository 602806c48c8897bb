// Advice to the system about large storage, shared by the solver's
// workspaces and the gateways' KKT storage.
#pragma once

#include <cstddef>

namespace quenmir {

// Advice to the system that the workspace at `storage` (`bytes` long) be
// kept in huge pages: fresh memory is faulted in page by page, and a large
// workspace costs far fewer faults in huge pages. Only advice, and only
// where the system has it: nothing fails when it is not taken.
void adviseHugePages(void* storage, std::size_t bytes);

}  // namespace quenmir
