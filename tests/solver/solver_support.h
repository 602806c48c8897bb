// Chains for the solver's tests that chain_build did not make (random coils,
// nearly straight chains, helices, strong contact, built as
// tests/solvers/suite_chain.m builds them, from a C++ generator), the
// check of an answer apart from the solver, and the chain file that the
// Octave side writes (write_chain_file.m) and the driver reads.
#pragma once

#include <cstdint>
#include <string>

#include "solver/chain_model.h"

namespace quenmir::testing {

// family: "coil" (about 0.3 rad per link, contact 0.02 / 0.5), "straight"
// (about 0.03 rad), "helix" (0.35 rad about one oblique axis), "contact"
// (a coil with contact 0.05 / 1.5), "bent" (0.01 rad at every link, mostly
// about axisA: a shallow arc, slightly helical). Rods of unit length along axisB, the
// last body clamped at the origin; rest angles and anchor target those of
// the pose, so every constraint holds.
Chain suiteChain(const std::string& family, std::int32_t bodyCount, std::uint64_t seed);

// The tip moved by `fraction` of the contour length in a random direction,
// turned inwards (and pulled in) where it would leave the reach less a rod.
void suiteTarget(const Chain& chain, double fraction, std::uint64_t seed, double target[3]);

// The answer checked from evaluateChain's outputs alone, dense: |c_hard|_inf,
// the least-squares dual residual |grad + G_h y|_inf over |grad|_inf +
// |G_h y|_inf (y from the normal equations by Cholesky), the energy, and the
// tip's distance from the target.
struct Verified {
    double hard;
    double dualRelative;
    double energy;
    double tip;
};
Verified verifyEquilibrium(const Chain& chain, const double target[3], double kappa);

// The chain file: "quenmir-chain 1", then "bodyCount N", then per field of
// chainFields "name count" and its values, then "target 3" and the target,
// one value a line (%.17g). Returns "" or what is wrong.
std::string readChainFile(const std::string& path, Chain& chain, double target[3]);
std::string writeChainFile(const std::string& path, const Chain& chain, const double target[3]);

}  // namespace quenmir::testing
