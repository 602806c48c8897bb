#include "chain/chain_step.h"

namespace quenmir {

void applyChainStep(std::int32_t bodyCount, const ChainBodies& from, const double* step, const MovedChainBodies& to)
{
    // Placeholder until the motion lands.
    (void)bodyCount;
    (void)from;
    (void)step;
    (void)to;
}

}  // namespace quenmir
