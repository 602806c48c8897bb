// The note of a failed stage on bend angles at a kink of the energy.
#pragma once

#include <cstddef>

#include "solver/chain_model.h"
#include "solver/elastic_problem.h"

namespace quenmir {

// Writes "" or a sentence naming the bend angles of `pose` that sit at 0
// (within 1e-4) while their rest angle is below 0, or at pi while it is
// above pi. The angle between two axes carries no sign, so such a spring,
// (theta - rest)^2, is smallest at the end of theta's range and has a kink
// there: the energy has no smooth minimum for Newton's method to converge
// to, and the steps stall beside it. Bodies are counted from 1, as the
// Octave toolbox does. Returns the count of such angles.
std::size_t bendKinks(const Chain& chain, const ElasticPose& pose, char* note, std::size_t size);

}  // namespace quenmir
