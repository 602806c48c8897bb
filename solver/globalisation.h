// The globalisation of the corrected Newton step: a trust region on the l1
// merit E + sum_k nu_k |c_h,k|, tau (the inertia correction) playing the
// part of the inverse trust radius. A strategy of its own over the solver
// state. (A merit line search was tried as the alternative; no measurement
// favoured it anywhere, and it is retired.)
#pragma once

#include "solver/inertia_correction.h"
#include "solver/solver_state.h"
#include "solver/solver_summary.h"

namespace quenmir {

struct StepOutcome {
    bool accepted;        // state.trial holds the new pose, state.yNew its multipliers
    StageReason failure;  // when not accepted: inertia, nonFinite or noAcceptableStep
    char detail[200];
    double tau;
    double stepLength;    // the turn bound's scale of the step
    std::int32_t correction;  // Correction
    double meritChange;
};

class Globalisation {
public:
    virtual ~Globalisation() = default;
    // A new stage: the merit's weights and the trust radius start afresh.
    virtual void startStage(SolverState& state) = 0;
    // One step from state.current (measured: state.residual, state.yLs).
    virtual StepOutcome step(SolverState& state, InertiaCorrection& correction) = 0;
};

// The trust region. A step is kept when the merit falls by at least 1e-4 of
// what the quadratic model promised; tau falls after good steps (to zero
// close to the answer, so the last steps are plain Newton steps) and doubles
// after a refused one. A poorly predicted step (ratio below 0.5) is tried
// again with the second-order correction of the hard constraints and the
// correction along the residuals' own curvature, the best of the three kept;
// a well predicted one (above 0.9) is extended along its own curve, k = 2,
// 4, 8 times while the merit falls further. No body turns by more than
// opts.maxTurn in one step.
class TrustRegion final : public Globalisation {
public:
    void startStage(SolverState& state) override;
    StepOutcome step(SolverState& state, InertiaCorrection& correction) override;
};

}  // namespace quenmir
