// The resting shape of an elastic chain by Newton's method on its KKT
// conditions: a local minimum of E = kappa/2 |c_bend|^2 + contact energy
// under the hard constraints (joints, clamp, anchor) with the anchor at the
// target. The method is described in solver/solve_elastic.cpp and
// docs/solvers.md; its pieces are the files beside it.
//
//     quenmir::Options options;                 // solver_options.h
//     std::string refusal = quenmir::setOption(options, "kappa", 2.0);
//     quenmir::Summary summary = quenmir::solveElastic(chain, target, options, &callback);
//
// The chain is moved in place to the answer (or the last solved pose). The
// solve allocates its workspace once, then nothing inside its iterations
// (but the KKT fallback's storage, the first time the factorisation's
// monitor asks for it: up to about 80 MB at N = 10^4, so it is not taken
// up front); no threads, no global state: the same inputs give the same
// bits.
#pragma once

#include <cstdint>
#include <string>

#include "solver/chain_model.h"
#include "solver/solver_options.h"
#include "solver/solver_summary.h"

namespace quenmir {

// What the callback sees, once per evaluated pose and once at the end of
// every stage.
struct Progress {
    std::int32_t stage;           // 1-based
    std::int32_t step;            // Newton steps in this stage so far
    bool stageEnd;                // the stage just ended (reason below)
    StageReason reason;           // valid when stageEnd
    double fraction;              // of the move reached (solved poses)
    double trying;                // the fraction the current stage aims at
    std::int64_t newtonSteps;     // in all
    double kkt;                   // relative KKT residual of the pose
    double seconds;               // since the solve began
    double secondsLeft;           // estimate; NaN when unknown
    const IterationRecord* record;  // the pose's record (null at a stage end)
};

enum class CallbackAnswer { proceed, stop };

struct SolverCallback {
    CallbackAnswer (*call)(const Progress& progress, void* data);
    void* data;
};

// Solves for the anchor at `target` (3 values, length units). Throws
// std::invalid_argument with checkOptions' message when the options do not
// fit the chain, or when N is outside 1 .. maxKktBodyCount; the chain's
// arrays are the host's to check (chain_check) before.
Summary solveElastic(Chain& chain, const double target[3], const Options& options,
                     const SolverCallback* callback = nullptr);

// The text hosts print, one source for every host.
//   progressLine: "   42.0% of the move, 17 Newton steps, KKT 3.1e-05, 4.2 s, about 6 s left"
//   (the time left left out when unknown or below 0.5 s)
std::string progressLine(const Progress& progress);
//   stepHeader / stepLine: verbose 2, a line per evaluated pose.
std::string stepHeader();
std::string stepLine(const IterationRecord& record);
//   endLine: "  <message>".
std::string endLine(const Summary& summary);

// When a host at verbose 1 prints a progress line: once the solve has run
// for `interval` seconds, then every `interval` seconds, and at every stage
// end past the first interval.
struct ProgressSchedule {
    double interval = 2;
    double next = 2;
    bool due(const Progress& progress);
};

// The lines to print for `progress` under `options.verbose` (verbose 0:
// none; 1: progressLine when the schedule says; 2: stepLine of every pose,
// the header before the first); "" when nothing. Lines end in '\n'.
std::string progressText(const Progress& progress, const Options& options, ProgressSchedule& schedule);
// The end: endLine at verbose >= 1 when the solve ran longer than the
// interval or did not converge, else "".
std::string endText(const Summary& summary, const Options& options);

}  // namespace quenmir
