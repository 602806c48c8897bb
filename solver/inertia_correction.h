// The inertia correction of the Newton step: the KKT system
//
//     [W + tau M, G_h; G_h', -delta I] [dq; ynew] = -[grad; c_h + delta y]
//
// (M the metric of step_pieces.h) solved for the smallest tau of a ladder at
// which the step is acceptable. A strategy of its own: a researcher swaps it
// without touching the globalisation or the continuation.
#pragma once

#include "solver/solver_state.h"

namespace quenmir {

inline constexpr double tauBracket = 2;

struct CorrectedStep {
    bool found;        // state.dq, state.yNew hold the step at tau
    bool nonFinite;    // the data themselves are not finite
    double tau;
    char failure[160];  // why not found
};

class InertiaCorrection {
public:
    virtual ~InertiaCorrection() = default;
    // The step at state.current (state.lambda, state.y set) from tauStart.
    virtual CorrectedStep correct(SolverState& state, double tauStart) = 0;
};

// The ladder: tauStart, then tauFloor (or tauLast/4 when the last step
// needed a correction: the search starts from the last successful tau, as
// interior-point solvers do), then growing tenfold (fourfold after an
// earlier correction), up to 1e20 times the stiffness scale; then narrowed
// by bisection in log tau to within a factor tauBracket of the largest tau
// refused (docs/solver_notes.md has what the factor costs and buys).
// A step is accepted when the inertia is that of a minimum, [6N, 3N + 6, 0],
// or else when its own curvature dq'(W + tau M) dq, from the step's KKT rows,
// is positive: the trust region needs only that its model falls along the
// step, and asking for the inertia of a minimum at every step held tau up
// wherever the chain was unstable somewhere far from where the step went.
class TauLadder final : public InertiaCorrection {
public:
    CorrectedStep correct(SolverState& state, double tauStart) override;
};

}  // namespace quenmir
