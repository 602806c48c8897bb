// The contact energy whose gradient is the evaluation's third output:
//   E = k * sum over j = 0 .. N-4 of exp(-|d_j|^2 / s^2),
//   d_j = contactSiteA of body j - contactSiteB of body j+3,
// k = contactStrength, s = contactWidth; 0 for fewer than four bodies. Each
// pair's separation and exponent are the evaluation's own (pairSeparationOf),
// the terms summed in order of j, then times k.
#pragma once

#include "chain/chain_types.h"

namespace quenmir {

double contactEnergy(const ChainInputs& chain);

}  // namespace quenmir
