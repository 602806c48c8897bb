// chain_build: a chain of N rigid bodies that meets all of its constraints,
// winding through space (the Octave toolbox's chain_build and Python's
// Chain.build are thin calls of this).
#pragma once

#include <cstdint>

#include "solver/chain_model.h"
#include "solver/toolkit_fault.h"

namespace quenmir {

struct ChainBuildOptions {
    double length = 1;             // the rod length of every body
    double contactStrength = 0.05;  // k, energy unit
    double contactWidth = 1;       // s, length unit
    double siteOffset = 0.35;      // how far contactSiteA stands out from the origin along axisA
};

// The refusal of a call (N a whole number 1 .. maxBodyCount, length and
// contactWidth > 0, contactStrength and siteOffset >= 0, all finite), or no
// fault. bodyCount is taken as given (a double, so that the host's value is
// judged before any conversion). caller names the host function.
ToolkitFault chainBuildFault(const char* caller, double bodyCount, const ChainBuildOptions& options);

// Body N-1 is clamped at the world origin with axisA = z, axisB = x, axisC =
// y; the clamp directions are g0 = x and g1 = y. Every body is a rod of
// options.length along its own axisB, its origin at the middle, joined to
// the next body at its distal end and to the previous one at its proximal
// end. Link i turns the frame by the rotation vector
// (0.32, 0.26 + 0.08 sin(0.7 i), 0.38 + 0.06 cos(0.5 i)) in the body's axes,
// so every bend angle lies well inside (0, pi). The rest angles are the
// chain's own bend angles and the anchor target its anchored point, so every
// residual is zero up to rounding. Expects a call that chainBuildFault
// accepts.
Chain buildChain(std::int32_t bodyCount, const ChainBuildOptions& options = {});

}  // namespace quenmir
