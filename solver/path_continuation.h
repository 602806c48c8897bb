// opts.mode 'path': the quasi-static path, the minimum connected to the
// start followed as the tip moves, with its snap-throughs.
//
// Each increment is a predictor and a corrector: the path's tangent at the
// last minimum (one solve with the unregularised Newton matrix, whose
// factorisation also counts the inertia: W dq + G_h dy = 0, G_h' dq = the
// anchor's move), the pose moved along it, then Newton's method (at most 25
// steps) from there. The increment is tracked when the corrector converges
// to a pose with the inertia of a minimum that lies within half the
// predictor's own move of the predicted pose (largest move of a body
// origin); otherwise it is halved from the last minimum. No predictor moves
// a body by more than a quarter of a rod. Near a fold the
// tangent grows without bound and the corrector misses, so the increments
// shrink there; below 1/64 of the first the followed minimum has ended: the
// tip is set just past it and solved from the last minimum with the full
// stage budget (a saddle point there left as at the final target). Solved
// back at the last fraction tracked, that pose comes back to the last
// minimum when the followed minimum only turned sharply; when it stays more
// than a hundredth of a rod away the chain snapped through
// (Summary::snaps: the jump's energy and body measured there, at the same
// loads); the path goes on from the new minimum with the first increment
// again.
#pragma once

#include <algorithm>
#include <cstdint>

#include "solver/continuation.h"
#include "solver/globalisation.h"
#include "solver/inertia_correction.h"
#include "solver/solver_state.h"

namespace quenmir {

// The increments of the path: the first 1/max(opts.stages, 16) of the move,
// doubled after an increment the predictor got nearly right in few steps
// (up to four times the first, at most 1/8), halved after one it missed.
// stageEnded's `converged` means tracked; false once the increments fall
// below 1/64 of the first: a fold.
class PathContinuation final : public Continuation {
public:
    void start(const Options& options) override;
    double next(double solved) override;
    bool stageEnded(bool converged, std::int32_t steps, double solved) override;
    double increment() const override { return ds_; }
    // A tracked increment whose corrector moved the pose by at most a tenth
    // of the prediction: it may grow (call before stageEnded).
    void predictedWell(bool well) { well_ = well; }
    // After a snap: the first increment again.
    void restart() { ds_ = first_; }
    // The predictor moves a body origin by `speed` per unit of the fraction:
    // the increment is held to a move of a quarter of a rod (`length`), so
    // that no increment steps over a fold onto a nearby minimum (never
    // below twice the fold's resolution, which the halving then reaches).
    void limit(double speed, double length)
    {
        if (speed > 0) {
            ds_ = std::max(std::min(ds_, length / (4 * speed)), std::min(ds_, 2 * smallest_));
        }
    }

private:
    double first_ = 1.0 / 16, largest_ = 1.0 / 8, smallest_ = 1.0 / 1024;
    double ds_ = 1.0 / 16;
    bool well_ = false;
};

struct PathEnd {
    Status status;  // converged: fraction 1 reached (to the final tolerance), `chain` the answer there
    char detail[400];
};

// Follows the path from `chain` (the start, brought to rest first if it is
// not) to the target; `start` is the anchor target at fraction 0, the
// contact strength grows with the move when scaleContact. Appends to
// Summary::path, snaps and stages; `chain` ends at the last minimum.
PathEnd followPath(SolverState& state, Chain& chain, const double start[3], const double target[3], double strength,
                   bool scaleContact, Globalisation& globalisation, InertiaCorrection& correction);

// Summary::path gains the minimum state.current (measured) at fraction s,
// replacing the last record when it is of the same fraction.
void recordPath(SolverState& state, double s);

}  // namespace quenmir
