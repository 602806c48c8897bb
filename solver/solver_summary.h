// What a solve of the elastic chain reports: how it ended, the counts and
// timings, and one record per evaluated pose and per stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenmir {

enum class Status {
    converged,    // the final target is reached, the KKT conditions hold, and the inertia is that of a minimum
                  // (or unknown, or zero curvature only: the message says which)
    stalled,      // no step makes progress any more
    stepLimit,    // the step budget ran out first
    unreachable,  // the target lies beyond the chain's reach
    noFreedom,    // the hard constraints fix every coordinate (N = 1 or 2)
    nonFinite,    // an energy, gradient or step came out NaN or Inf
    interrupted,  // the callback asked to stop; the chain is the last accepted pose
    saddle,       // a KKT point with negative curvature that the escape could not leave
};
// "converged", "stalled", "stepLimit", ... (the warning identifier is
// chain:<name> for every status but converged).
const char* statusName(Status status);

// Why a stage ended.
enum class StageReason { converged, stepLimit, noProgress, noAcceptableStep, inertia, nonFinite, interrupted };
// "converged", "step limit", "no progress", "no acceptable step", "inertia",
// "non-finite", "interrupted".
const char* stageReasonName(StageReason reason);

// How a step was formed (IterationRecord::correction).
enum Correction : std::int32_t {
    plainStep = 0,
    secondOrderCorrection = 1,  // the minimum-norm move back onto the hard constraints
    curvatureCorrection = 2,    // along the residuals' own curvature
    extendedStep = 3,           // a well predicted step extended along itself
    saddleMove = 4,             // a move off a saddle point along its most negative curvature
};

// One evaluated pose (the start of every stage included).
struct IterationRecord {
    std::int32_t stage;    // 1-based
    std::int32_t step;     // Newton steps within the stage before this pose
    double energy;
    double merit;          // E + sum nu_k |c_h,k| with the weights of the stage
    double hardNorm;       // |c_h|_inf
    double dualNorm;       // |grad + G_h y|_inf, y the pose's least-squares multipliers
    double kkt;            // relative KKT residual
    double stepLength;     // the step's scale (turn bound), 0 at a stage start
    double tau;            // the inertia correction of the step that led here
    std::int32_t correction;  // Correction
    double meritChange;    // the merit's change by that step (0 at a stage start)
};

struct StageRecord {
    std::int32_t steps;
    StageReason reason;
    double fraction;  // of the move reached after the stage
};

struct SolverSeconds {
    double evaluation = 0;     // the elastic problem at every pose (evaluateChain and its sums)
    double factorisation = 0;  // KKT assemblies and factorisations (H included)
    double linear = 0;         // KKT solves
    double step = 0;           // moving the chain (trial poses)
    double total = 0;
};

struct SolverCounts {
    std::int64_t newtonSteps = 0;       // accepted steps
    std::int64_t trialSteps = 0;        // corrected steps tried by the globalisation (one per KKT step formed)
    std::int64_t trialPoses = 0;        // poses moved to and evaluated on trial (corrections, extensions)
    std::int64_t factorisations = 0;    // Newton KKT factorisations (every tau)
    std::int64_t refactorisations = 0;  // of them, from the kept assembly of the same pose (no G, H evaluated)
    std::int64_t fallbacks = 0;         // of them, solved by the band LU (inertia unknown)
    std::int64_t leastSquares = 0;      // factorisations of the least-squares system
    std::int64_t evaluations = 0;       // elastic evaluations
};

// opts.mode 'path': a snap-through, where the followed minimum ended at a
// fold and the chain jumped to another one.
struct SnapRecord {
    double fraction;    // of the move, the middle of the last increment before the jump
    double energyJump;  // the energy after the jump less the energy before, at the same loads
    std::int32_t body;  // 0-based: the body whose origin moved most in the jump
};
// opts.mode 'path' (and every solved stage in 'direct'): a minimum on the way.
struct PathRecord {
    double fraction;  // of the move
    double force[3];  // the force of the anchor on the tip: -y of the anchor's rows
    double energy;
};

struct Summary {
    Status status = Status::stalled;
    std::string message;    // the status's sentence, then what happened
    bool converged = false;
    double tolerance = 0;   // the relative tolerance met: opts.tolerance or the rounding floor
    double inertia[3];      // positive, negative, zero of the final Newton matrix; NaN when unknown
    std::int32_t unstableDirections = 0;  // at a saddle end: directions of negative curvature
    std::vector<double> multipliers;      // y at the end, 3N + 6, in the hard constraints' order
    SolverSeconds seconds;
    SolverCounts counts;
    std::vector<IterationRecord> iterations;
    std::vector<StageRecord> stages;
    std::vector<SnapRecord> snaps;  // opts.mode 'path' only
    std::vector<PathRecord> path;   // the solved poses, fraction ascending
};

}  // namespace quenmir
