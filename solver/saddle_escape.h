// The end of a solve: the inertia of the Newton matrix at a KKT point, and
// the escape from a saddle point along its directions of negative curvature.
#pragma once

#include <cstdint>

#include "solver/solver_state.h"

namespace quenmir {

// The inertia [positive, negative, zero] of [W, G_h; G_h', -delta I] at
// chain, unregularised, with the pose's least-squares multipliers (NaN when
// the factorisation cannot count it). The steps on the way are accepted on
// their own curvature, so the end is checked here rather than assumed.
// Leaves state.current at the chain, measured, and state.lambda set.
void finalInertia(SolverState& state, const Chain& chain, double inertia[3]);

// Leaves the saddle point state.current (after finalInertia), with `count`
// directions of negative curvature, along all of them together: at the
// smallest tau at which W + tau M has the inertia of a minimum, W's negative
// directions are that matrix's softest ones, and block inverse iteration
// with it (a block of count + 2 vectors, at most escapeBlockWidth; five
// solves of the block on the tangent space from a fixed start) and a
// Rayleigh-Ritz step on the pencil (W, M) over the block give them with
// their curvatures. The move is searched over the single directions, both
// signs, and their combination weighted by the square root of each
// curvature with each sign from its better single trial: at the turns 0.1,
// 0.05, ... down to 2e-6 rad, the longest at which some candidate lowers
// the energy, the candidate that lowers it most. Every trial pose is
// brought back onto the hard constraints (minimum-norm corrections) before
// its energy is compared: a negative curvature small against the chain's
// quartic terms lowers the energy only over turns of about 1e-3 rad, where
// the drift of the anchor and the clamp outweighs it in the merit.
// Returns true and writes the moved chain into `moved` when one lowers it.
bool escapeSaddle(SolverState& state, Chain& moved, std::int32_t count);

}  // namespace quenmir
