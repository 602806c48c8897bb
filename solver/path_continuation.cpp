#include "solver/path_continuation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "solver/newton_stage.h"
#include "solver/saddle_escape.h"
#include "solver/step_pieces.h"

namespace quenmir {

void PathContinuation::start(const Options& options)
{
    first_ = 1.0 / std::max(options.stages, 16);
    largest_ = std::min(4 * first_, 1.0 / 8);
    largest_ = std::max(largest_, first_);
    smallest_ = first_ / 64;
    ds_ = first_;
    well_ = false;
}

double PathContinuation::next(double solved) { return std::min(1.0, solved + ds_); }

bool PathContinuation::stageEnded(bool converged, std::int32_t steps, double)
{
    if (converged) {
        if (steps <= 4 && well_) {
            ds_ = std::min(2 * ds_, largest_);
        }
        well_ = false;
        return true;
    }
    well_ = false;
    ds_ = ds_ / 2;
    return ds_ >= smallest_;
}

namespace {

bool isMinimum(const SolverState& s, const double inertia[3])
{
    return inertia[0] == 6.0 * s.bodyCount && inertia[1] == s.hard && inertia[2] == 0;
}

// The chain with the loads at fraction f of the move.
void setLoads(Chain& chain, double f, const double start[3], const double target[3], double strength,
              bool scaleContact)
{
    for (int a = 0; a < 3; ++a) {
        chain.anchorTarget[a] = f == 1 ? target[a] : start[a] + f * (target[a] - start[a]);
    }
    chain.contactStrength = f == 1 || !scaleContact ? strength : f * strength;
}

// The largest distance between the body origins of `chain` and `origins`
// (3N), and the 0-based body where it is.
double largestMove(const Chain& chain, const double* origins, std::int32_t* body)
{
    double largest = -1;
    for (std::int32_t b = 0; b < chain.bodyCount; ++b) {
        const double* p = &chain.bodyPose[7 * b];
        const double* q = origins + 3 * b;
        const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                   (p[2] - q[2]) * (p[2] - q[2]));
        if (d > largest) {
            largest = d;
            if (body != nullptr) {
                *body = b;
            }
        }
    }
    return largest;
}

void originsOf(const Chain& chain, double* origins)
{
    for (std::int32_t b = 0; b < chain.bodyCount; ++b) {
        std::copy(&chain.bodyPose[7 * b], &chain.bodyPose[7 * b] + 3, origins + 3 * b);
    }
}

// At `chain` (a converged pose): the inertia of the unregularised Newton
// matrix and, from the same factorisation, the path's tangent into
// state.tangent (zero when the solve is not finite). state.current is left
// at the chain, measured.
void tangentAt(SolverState& s, const Chain& chain, const double move[3], double inertia[3])
{
    finalInertia(s, chain, inertia);
    const auto nQ = static_cast<std::size_t>(6 * s.bodyCount);
    std::fill(s.rhs.begin(), s.rhs.end(), 0.0);
    std::copy(move, move + 3, s.rhs.end() - 3);
    solveNewton(s, s.rhs.data(), s.tangent.data(), s.scratchY.data());
    bool finite = true;
    for (std::size_t r = 0; r < nQ; ++r) {
        finite = finite && std::isfinite(s.tangent[r]);
    }
    if (!finite) {
        std::fill(s.tangent.begin(), s.tangent.end(), 0.0);
    }
}

struct Stage {
    StageResult result;
    bool converged;
};

// One stage from state.current.chain (its loads set) and state.y.
Stage runStage(SolverState& s, Globalisation& globalisation, InertiaCorrection& correction, double tolerance,
               std::int32_t budget, double solved)
{
    ++s.stage;
    Stage stage{runNewtonStage(s, globalisation, correction, tolerance, budget), false};
    stage.converged = stage.result.reason == StageReason::converged;
    s.summary->stages.push_back(StageRecord{stage.result.steps, stage.result.reason, solved});
    return stage;
}

std::int32_t budgetOf(const SolverState& s, std::int32_t most)
{
    const std::int64_t left = s.settings.options.maxSteps - s.summary->counts.newtonSteps;
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(most, left)));
}

PathEnd ended(Status status, const char* what, const StageResult& result, double s)
{
    PathEnd end{status, ""};
    std::snprintf(end.detail, sizeof end.detail, "%s (%s at %.4g of the move%s%s)", what,
                  stageReasonName(result.reason), s, result.detail[0] != '\0' ? ": " : "", result.detail);
    return end;
}

PathEnd endOf(const StageResult& result, const char* what, double s)
{
    Status status = Status::stalled;
    if (result.reason == StageReason::nonFinite) {
        status = Status::nonFinite;
    } else if (result.reason == StageReason::stepLimit) {
        status = Status::stepLimit;
    } else if (result.reason == StageReason::interrupted) {
        status = Status::interrupted;
    }
    return ended(status, what, result, s);
}

// A converged pose `chain` at fraction f checked by its inertia: a saddle
// point is left along its negative curvature and solved again (up to three
// times). True when `chain` ends at a minimum; state.tangent is its tangent.
bool settle(SolverState& s, Chain& chain, double f, const double move[3], Globalisation& globalisation,
            InertiaCorrection& correction)
{
    double inertia[3];
    for (int attempt = 0;; ++attempt) {
        tangentAt(s, chain, move, inertia);
        if (isMinimum(s, inertia)) {
            return true;
        }
        if (attempt == 3 || std::isnan(inertia[1]) || inertia[1] <= s.hard) {
            return false;
        }
        if (!escapeSaddle(s, chain, static_cast<std::int32_t>(inertia[1]) - s.hard)) {
            return false;
        }
        s.current.chain = chain;
        evaluatePose(s, s.current);
        measureCurrent(s);
        s.y = s.yLs;
        const Stage stage = runStage(s, globalisation, correction,
                                     std::fmax(s.settings.tolerance, s.settings.options.stageTolerance),
                                     budgetOf(s, s.settings.options.stageSteps), f);
        if (!stage.converged) {
            return false;
        }
        chain = s.current.chain;
    }
}

}  // namespace

void recordPath(SolverState& s, double f)
{
    std::vector<PathRecord>& path = s.summary->path;
    PathRecord record{f, {0, 0, 0}, s.current.elastic.energy};
    for (int a = 0; a < 3; ++a) {
        record.force[a] = -s.yLs[static_cast<std::size_t>(s.hard - 3 + a)];
    }
    if (!path.empty() && path.back().fraction == f) {
        path.back() = record;
    } else {
        path.push_back(record);
    }
}

PathEnd followPath(SolverState& s, Chain& chain, const double start[3], const double target[3], double strength,
                   bool scaleContact, Globalisation& globalisation, InertiaCorrection& correction)
{
    const Options& o = s.settings.options;
    Summary& summary = *s.summary;
    const double move[3] = {target[0] - start[0], target[1] - start[1], target[2] - start[2]};
    const double moveLength = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
    const double intermediate = std::fmax(s.settings.tolerance, o.stageTolerance);
    const auto nQ = static_cast<std::size_t>(6 * s.bodyCount);
    PathContinuation path;
    path.start(o);
    PathEnd end{Status::converged, ""};

    // The start, brought to rest under its own loads if it is not.
    s.current.chain = chain;
    setLoads(s.current.chain, 0, start, target, strength, scaleContact);
    s.fraction = 0;
    s.trying = 0;
    Stage stage = runStage(s, globalisation, correction, intermediate, budgetOf(s, o.stageSteps), 0);
    if (!stage.converged) {
        return endOf(stage.result, "the start could not be brought to rest", 0);
    }
    chain = s.current.chain;
    if (!settle(s, chain, 0, move, globalisation, correction)) {
        end.status = Status::stalled;
        std::snprintf(end.detail, sizeof end.detail, "the start is a saddle point that no move along its negative curvature leaves");
        return end;
    }
    recordPath(s, 0);

    double solved = 0;
    while (solved < 1) {
        if (summary.counts.newtonSteps >= o.maxSteps) {
            end.status = Status::stepLimit;
            std::snprintf(end.detail, sizeof end.detail, "%d Newton steps (opts.maxSteps) followed the path to %.4g of the move",
                          o.maxSteps, solved);
            return end;
        }
        double speed = 0;
        for (std::int32_t b = 0; b < s.bodyCount; ++b) {
            const double* t = &s.tangent[6 * static_cast<std::size_t>(b)];
            speed = std::max(speed, std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]));
        }
        path.limit(speed, s.settings.units.length);
        const double trying = path.next(solved);
        const double tolerance = trying == 1 ? s.settings.tolerance : intermediate;
        // The predictor: the last minimum moved along the tangent.
        for (std::size_t r = 0; r < nQ; ++r) {
            s.step[r] = (trying - solved) * s.tangent[r];
        }
        {
            const auto t = std::chrono::steady_clock::now();
            moveChain(chain, s.step.data(), o.closeJoints, s.current.chain, s.turned.chain, s.scratch2.data());
            summary.seconds.step += secondsSince(t);
        }
        setLoads(s.current.chain, trying, start, target, strength, scaleContact);
        originsOf(s.current.chain, s.predicted.data());
        originsOf(chain, s.scratch.data());
        const double prediction = largestMove(s.current.chain, s.scratch.data(), nullptr);
        s.trying = trying;
        stage = runStage(s, globalisation, correction, tolerance, budgetOf(s, 25), solved);
        if (stage.result.reason == StageReason::nonFinite || stage.result.reason == StageReason::interrupted) {
            return endOf(stage.result, "the path stopped", solved);
        }
        bool tracked = stage.converged;
        double miss = 0;
        if (tracked) {
            miss = largestMove(s.current.chain, s.predicted.data(), nullptr);
            // The corrected pose kept while the tangent's solve measures it.
            s.other.chain = s.current.chain;
            double inertia[3];
            tangentAt(s, s.other.chain, move, inertia);
            tracked = isMinimum(s, inertia) && miss <= std::fmax(prediction / 2, 1e-3 * (trying - solved) * moveLength);
            if (tracked) {
                chain = s.other.chain;
            } else {
                tangentAt(s, chain, move, inertia);  // the predictor of the last minimum again
            }
        }
        path.predictedWell(tracked && miss <= prediction / 10);
        const bool going = path.stageEnded(tracked, stage.result.steps, solved);
        if (tracked) {
            solved = trying;
            s.fraction = solved;
            summary.stages.back().fraction = solved;
            recordPath(s, solved);
            continue;
        }
        if (going) {
            continue;
        }
        // A fold: the followed minimum ends between `solved` and `trying`.
        // The pose before it is measured first: its energy and origins.
        s.current.chain = chain;
        evaluatePose(s, s.current);
        const double before = s.current.elastic.energy;
        originsOf(chain, s.predicted.data());
        setLoads(s.current.chain, trying, start, target, strength, scaleContact);
        evaluatePose(s, s.current);
        measureCurrent(s);
        s.y = s.yLs;
        stage = runStage(s, globalisation, correction, tolerance, budgetOf(s, o.stageSteps), solved);
        if (!stage.converged) {
            char what[160];
            std::snprintf(what, sizeof what, "the solve past the end of the followed minimum at %.4g of the move failed",
                          solved);
            return endOf(stage.result, what, solved);
        }
        Chain& past = s.saddleChain;  // the final target's escape keeps its saddle point here, later
        past = s.current.chain;
        if (!settle(s, past, trying, move, globalisation, correction)) {
            end.status = Status::stalled;
            std::snprintf(end.detail, sizeof end.detail,
                          "past the end of the followed minimum at %.4g of the move the chain came to a saddle point "
                          "it could not leave",
                          solved);
            return end;
        }
        // A snap-through, or only a sharp turn of the followed minimum? The
        // pose past the fold solved back at the last fraction tracked: on
        // the same minimum it comes back to the last pose, after a snap it
        // stays on the minimum it jumped to. The jump is measured there, at
        // the same loads: its energy and the body that moved most.
        const double after = s.current.elastic.energy;
        s.current.chain = past;
        setLoads(s.current.chain, solved, start, target, strength, scaleContact);
        evaluatePose(s, s.current);
        measureCurrent(s);
        s.y = s.yLs;
        stage = runStage(s, globalisation, correction, intermediate, budgetOf(s, o.stageSteps), solved);
        if (stage.result.reason == StageReason::interrupted || stage.result.reason == StageReason::nonFinite) {
            chain = past;
            return endOf(stage.result, "the path stopped", solved);
        }
        evaluatePose(s, s.current);
        std::int32_t body = 0;
        double energyJump = after - before;
        bool snapped = true;
        if (stage.converged) {
            snapped = largestMove(s.current.chain, s.predicted.data(), &body) > 1e-2 * s.settings.units.length;
            energyJump = s.current.elastic.energy - before;
        } else {
            largestMove(past, s.predicted.data(), &body);
        }
        if (snapped) {
            summary.snaps.push_back(SnapRecord{(solved + trying) / 2, energyJump, body});
        }
        double inertia[3];
        tangentAt(s, past, move, inertia);  // back at the pose past the fold
        chain = past;
        s.y = s.yLs;
        solved = trying;
        s.fraction = solved;
        summary.stages.back().fraction = solved;
        recordPath(s, solved);
        path.restart();
    }
    return end;
}

}  // namespace quenmir
