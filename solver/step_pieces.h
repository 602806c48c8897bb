// The small numerics of a step: the regularisation metric, the turn bound,
// the closing of the joints, the merit's weights.
#pragma once

#include <cstdint>

#include "solver/chain_model.h"

namespace quenmir {

// The inertia correction's metric M = J + 1e-4 D: J the joints' relative
// rotations, sum over links of |w_{i+1} - w_i|^2, D every rotation row. J
// holds every hinge back alike but hardly the swing of a stretch that turns
// together; the 1e-4 D keeps the swing of a whole long chain from being free.
inline constexpr double metricRotationWeight = 1e-4;
// v' M v and out = M v (6N).
double metricNorm(std::int32_t bodyCount, const double* v);
void metricTimes(std::int32_t bodyCount, const double* v, double* out);

// The largest step length in (0, 1] at which no body turns by more than
// maxTurn rad.
double turnBound(std::int32_t bodyCount, const double* step, double maxTurn);

// `to` = `from` moved by `step` (6N). With closeJoints, the step's
// translations are first replaced by those that close every joint exactly:
// the rotations turn the offsets, the clamped body keeps its translation,
// and each body's translation follows from the next one's,
//   t_b = t_{b+1} + (change of proximal_{b+1}) - (change of distal_b) - gap_b,
// summed from the clamp. The change is of second order in the step, so
// Newton's convergence is kept, while the joint gaps stay at rounding level.
// Summing increments rather than origins keeps the rounding proportional to
// the step. `to` and `turned` (scratch) have the chain's sizes; `work` 6N
// doubles.
void moveChain(const Chain& from, const double* step, bool closeJoints, Chain& to, Chain& turned, double* work);

// The weights nu of the l1 merit after a step whose hard multipliers are y,
// from the weights so far (zeros at the start of a stage); primal the pose's
// relative hard residual, floor the smallest weight. Far from the hard
// constraints (primal >= 1e-2) one weight for all, twice the largest force,
// so that the merit pulls an infeasible start to its target as hard as the
// largest force; near them (from the first pose with primal < 1e-2 on) one
// each, twice its own force: what a step leaves of the hard residuals is the
// second order of the clamp's and the anchor's, and charged at the joints'
// forces that drift refused good steps. A weight grows when a force comes
// within 1% of it and never falls within a stage, but once, at the change to
// one weight each.
void updatePenaltyWeights(std::int32_t count, const double* y, double primal, double floor, double* nu, bool& each);

}  // namespace quenmir
