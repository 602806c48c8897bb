#include "solver/contact_energy.h"

#include <cmath>

#include "chain/stage_geometry.h"

namespace quenmir {

double contactEnergy(const ChainInputs& chain)
{
    const detail::ContactScale scale = detail::contactScaleOf(chain);
    double sum = 0;
    for (std::int32_t j = 0; j + 3 < chain.bodyCount; ++j) {
        sum += std::exp(detail::pairSeparationOf(chain, j, scale).exponent);
    }
    return chain.contactStrength * sum;
}

}  // namespace quenmir
