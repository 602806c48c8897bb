// The end of a solve: the inertia of the Newton matrix at a KKT point, and
// the escape from a saddle point along its most negative curvature.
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

// Leaves the saddle point state.current (after finalInertia) along its
// direction of most negative curvature: the smallest tau at which W + tau M
// has the inertia of a minimum leaves the negative direction as its softest,
// and inverse iteration with that matrix (five solves on the tangent space,
// from a fixed start) finds it. The move is the one of the two signs and of
// the turns 0.1, 0.05, ... 0.1 / 2^14 rad that lowers the merit most, first found; a
// move that does not lower it is tried again with its second-order
// correction back onto the hard constraints (the merit's weights charge
// their second-order drift at twice the forces, more than the negative
// curvature of a small chain gains).
// Returns true and writes the moved chain into `moved` when one lowers it.
bool escapeSaddle(SolverState& state, Chain& moved);

}  // namespace quenmir
