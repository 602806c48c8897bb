// Newton's method on one anchor target: the steps of the globalisation
// until the relative KKT residual (with the pose's least-squares
// multipliers) is within the tolerance or its rounding floor.
#pragma once

#include <cstdint>

#include "solver/globalisation.h"
#include "solver/inertia_correction.h"
#include "solver/solver_state.h"

namespace quenmir {

struct StageResult {
    std::int32_t steps;
    StageReason reason;
    double reached;      // the tolerance met when converged
    char detail[240];
    char kink[400];      // bend_kinks' note on a failed stage's last pose, or ""
};

// From state.current.chain (its anchor target and contact strength the
// stage's) and the multipliers state.y: at most `budget` steps. On a
// converged end state.current.chain and state.y are the answer; otherwise
// they are the last accepted pose.
StageResult runNewtonStage(SolverState& state, Globalisation& globalisation, InertiaCorrection& correction,
                           double tolerance, std::int32_t budget);

// The callback's record of where the solve stands.
Progress progressOf(const SolverState& state, std::int32_t step, const IterationRecord* record);

}  // namespace quenmir
