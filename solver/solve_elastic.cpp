// The loop of the elastic solver, as a list of named steps:
//
//   setUp            the settings fixed for the solve (units, scale, floor)
//   endsBeforeSteps  non-finite start, unreachable target, no freedom
//   the continuation (continuation.h) chooses each stage's fraction of the
//                    move; a stage (newton_stage.h) runs the trust region
//                    (globalisation.h) over the inertia-corrected Newton
//                    step (inertia_correction.h);
//   opts.mode 'path' the quasi-static path instead (path_continuation.h):
//                    tangent predictor, Newton corrector, increments that
//                    shrink at a fold, snap-throughs reported;
//   the end          the inertia at the final target (saddle_escape.h): a
//                    saddle point is left along all its directions of
//                    negative curvature and the final target solved again,
//                    up to three times; the status and its message.
//
// Termination is relative, in the chain's own units (elastic_problem.h):
// converged only when the final target is reached and the relative KKT
// residual is within opts.tolerance, or the rounding floor of the forces
// when that is larger (up to 1e-6).
#include "solver/solve_elastic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "solver/bend_kinks.h"
#include "solver/continuation.h"
#include "solver/globalisation.h"
#include "solver/inertia_correction.h"
#include "solver/newton_stage.h"
#include "solver/path_continuation.h"
#include "solver/saddle_escape.h"
#include "solver/solver_state.h"

namespace quenmir {

namespace {

const char* sentenceOf(Status status)
{
    switch (status) {
    case Status::converged: return "converged";
    case Status::stalled: return "stalled: no step makes progress any more";
    case Status::stepLimit: return "stopped at the step limit";
    case Status::unreachable: return "the target is out of reach";
    case Status::noFreedom: return "no freedom left: the hard constraints fix every coordinate";
    case Status::nonFinite: return "stopped at non-finite data";
    case Status::interrupted: return "interrupted: the callback asked to stop";
    case Status::saddle: return "stopped at a saddle point";
    }
    return "";
}

const char* plural(long long count, const char* one, const char* many) { return count == 1 ? one : many; }

void setUp(SolverState& s, const Chain& chain)
{
    SolveSettings& set = s.settings;
    const Options& o = set.options;
    const std::int32_t N = chain.bodyCount;
    set.units = elasticUnits(chain, o.kappa);
    set.scale = o.kappa + 2 * chain.contactStrength / (chain.contactWidth * chain.contactWidth);
    set.tauFloor = o.tauFloor * set.scale;
    set.delta = o.delta / set.scale;
    // The rounding floor of the relative residuals: coordinates as large as
    // the chain is wide carry eps times their size, and a sum along the
    // chain gathers sqrt(N) of them.
    double extent = 1;
    for (double v : chain.bodyPose) {
        extent = std::fmax(extent, std::abs(v / set.units.length));
    }
    for (double v : chain.anchorTarget) {
        extent = std::fmax(extent, std::abs(v) / set.units.length);
    }
    set.roundingFloor = 10 * solverEpsilon * std::fmax(std::sqrt(static_cast<double>(N)), extent);
    set.tolerance = std::fmax(o.tolerance, set.roundingFloor);
    set.extent = extent * set.units.length;
}

// The furthest the tip can be from the clamped body's origin (where the
// clamp holds it, the world origin): every rod and offset laid out straight.
double chainReach(const Chain& chain)
{
    const std::int32_t N = chain.bodyCount;
    auto length = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    const double tip[3] = {chain.contactSiteB[0] - chain.bodyPose[0], chain.contactSiteB[1] - chain.bodyPose[1],
                           chain.contactSiteB[2] - chain.bodyPose[2]};
    double reach = length(tip);
    if (N > 1) {
        double distal = 0, proximal = 0;
        for (std::int32_t b = 0; b + 1 < N; ++b) {
            distal += length(&chain.distalOffset[3 * b]);
        }
        for (std::int32_t b = 1; b < N; ++b) {
            proximal += length(&chain.proximalOffset[3 * b]);
        }
        reach = reach + distal + proximal;
    }
    return reach;
}

struct Solve {
    Chain& chain;  // the last solved pose, and at the end the answer
    SolverState& s;
    Summary& summary;
    double reached;  // the tolerance met

    void finish(Status status, const char* detail)
    {
        summary.status = status;
        summary.converged = status == Status::converged;
        summary.message = sentenceOf(status);
        if (detail != nullptr && detail[0] != '\0') {
            summary.message += ": ";
            summary.message += detail;
        }
        summary.multipliers = s.y;
        summary.tolerance = reached;
        summary.seconds.total = secondsSince(s.started);
    }
};

// The inertia's few words: a strict local minimum, a saddle point, or a
// minimum only to second order ("" when unknown).
void inertiaText(const SolverState& s, const double inertia[3], char* text, std::size_t size)
{
    text[0] = '\0';
    if (std::isnan(inertia[0])) {
        return;
    }
    const long long extra = static_cast<long long>(inertia[1]) - s.hard;
    if (inertia[0] == 6.0 * s.bodyCount && extra == 0 && inertia[2] == 0) {
        std::snprintf(text, size, "; a strict local minimum (the Newton matrix has the inertia of one)");
    } else if (extra > 0) {
        std::snprintf(text, size, "; not a minimum: %lld %s of negative curvature %s (a saddle point)", extra,
                      plural(extra, "direction", "directions"), plural(extra, "remains", "remain"));
    } else {
        const long long zero = static_cast<long long>(inertia[2]);
        std::snprintf(text, size, "; %lld zero %s of the Newton matrix: a minimum only to second order", zero,
                      plural(zero, "eigenvalue", "eigenvalues"));
    }
}

}  // namespace

Summary solveElastic(Chain& chain, const double target[3], const Options& options, const SolverCallback* callback)
{
    const std::string refusal = checkOptions(options, chain.bodyCount);
    if (!refusal.empty()) {
        throw std::invalid_argument(refusal);
    }
    if (chain.bodyCount < 1 || chain.bodyCount > maxKktBodyCount) {
        throw std::invalid_argument("the chain has " + std::to_string(chain.bodyCount) +
                                    " bodies; the solver takes 1 to " + std::to_string(maxKktBodyCount));
    }
    Summary summary;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    summary.inertia[0] = summary.inertia[1] = summary.inertia[2] = nan;
    // The logs are reserved for the budgets the options give, up to a bound:
    // a budget is a user's number (up to 2^31 - 1), and reserving for it whole
    // would ask for gigabytes before the first step. Past the bound a long
    // solve's log grows as it goes. opts.mode 'path' ends a stage at every
    // increment, some without a step.
    const std::size_t logBound = std::size_t{1} << 16;
    const std::size_t steps = std::min<std::size_t>(static_cast<std::size_t>(options.maxSteps), logBound);
    const std::size_t stageCount = std::min<std::size_t>(static_cast<std::size_t>(options.stages), logBound);
    const std::size_t pathStages = options.mode == "path" ? steps + 2048 : 0;
    summary.iterations.reserve(steps + 2 * stageCount + 256 + pathStages);
    summary.stages.reserve(2 * stageCount + 256 + pathStages);
    summary.message.reserve(2048);
    summary.multipliers.reserve(static_cast<std::size_t>(hardCount(chain.bodyCount)));
    summary.path.reserve(steps + 2 * stageCount + 1024);
    summary.snaps.reserve(256);

    SolverState s;
    s.summary = &summary;
    s.callback = callback;
    s.started = std::chrono::steady_clock::now();
    startSolverState(s, chain, options);
    setUp(s, chain);
    const Options& o = s.settings.options;
    const std::int32_t N = chain.bodyCount;
    Solve solve{chain, s, summary, s.settings.tolerance};
    char detail[1024];

    // The start: y as given, or the least-squares multipliers.
    s.current.chain = chain;
    evaluatePose(s, s.current);
    measureCurrent(s);
    if (o.multipliers.empty()) {
        s.y = s.yLs;
    } else {
        s.y = o.multipliers;
    }

    // Ends decided before any step.
    bool finite = std::isfinite(s.current.elastic.energy);
    for (double v : s.current.elastic.grad) finite = finite && std::isfinite(v);
    for (double v : s.current.elastic.hard) finite = finite && std::isfinite(v);
    if (!finite) {
        solve.finish(Status::nonFinite, "the energy or its gradient at the start is not finite (kappa too large for the chain?)");
        return summary;
    }
    const double reach = chainReach(chain);
    const double distance = std::sqrt(target[0] * target[0] + target[1] * target[1] + target[2] * target[2]);
    if (distance > reach * (1 + 1e-12)) {
        std::snprintf(detail, sizeof detail,
                      "the target is %.6g from the clamp (the world origin), the fully stretched chain reaches %.6g",
                      distance, reach);
        solve.finish(Status::unreachable, detail);
        return summary;
    }
    if (6 * N <= s.hard) {
        // N = 1 or 2: the hard constraints fix the pose; it is an answer only
        // when the chain already meets them with the anchor at target.
        std::copy(target, target + 3, chain.anchorTarget.begin());
        s.current.chain = chain;
        evaluatePose(s, s.current);
        measureCurrent(s);
        s.y = s.yLs;
        s.stage = 1;
        const KktResidual& r = s.residual;
        summary.iterations.push_back(IterationRecord{1, 0, s.current.elastic.energy, s.current.elastic.energy, r.hard,
                                                     r.dualNorm, r.kkt, 0, 0, plainStep, 0});
        if (r.kkt <= s.settings.tolerance) {
            solve.finish(Status::converged, "the chain already meets the fixed pose");
        } else {
            std::snprintf(detail, sizeof detail,
                          "%d bodies have %d coordinates and %d hard constraints, so the tip cannot be moved "
                          "(relative KKT residual %.1e)",
                          N, 6 * N, s.hard, r.kkt);
            solve.finish(Status::noFreedom, detail);
        }
        return summary;
    }

    // The loads of the continuation: the tip's move and, when the chain as
    // given is not at rest under its contact energy but is without it, the
    // contact strength.
    const double strength = chain.contactStrength;
    const double start[3] = {chain.anchorTarget[0], chain.anchorTarget[1], chain.anchorTarget[2]};
    bool scaleContact = false;
    if (elasticKkt(s.current.elastic, s.y.data(), s.settings.units, s.scratch.data()).kkt > o.stageTolerance &&
        strength > 0) {
        s.current.chain.contactStrength = 0;
        evaluatePose(s, s.current);
        measureCurrent(s);
        scaleContact = s.residual.kkt <= o.stageTolerance;
    }

    TauLadder correction;
    TrustRegion globalisation;
    CutBackContinuation continuation;
    continuation.start(o);
    double solved = 0;
    std::int32_t escapes = 0;
    bool leftSaddle = false;  // a saddle point was left, and the solve from there has not converged yet
    double saddleInertia[3] = {nan, nan, nan};
    double saddleKkt = 0;
    char saddleText[160] = "";
    char kink[400] = "";
    if (o.mode == "path") {
        // The quasi-static path to fraction 1 (path_continuation.h); the
        // loop then solves the final target from there (no steps: it is
        // solved to the final tolerance) and checks the end as in 'direct'.
        const PathEnd end = followPath(s, chain, start, target, strength, scaleContact, globalisation, correction);
        if (end.status != Status::converged) {
            if (end.status == Status::interrupted) {
                chain = s.current.chain;
            }
            solve.finish(end.status, end.detail);
            return summary;
        }
        solved = 1;
    }
    while (true) {
        const double trying = continuation.next(solved);
        const bool final = trying == 1;
        s.current.chain = chain;
        for (int a = 0; a < 3; ++a) {
            s.current.chain.anchorTarget[a] = final ? target[a] : start[a] + trying * (target[a] - start[a]);
        }
        s.current.chain.contactStrength = final || !scaleContact ? strength : trying * strength;
        const double tolerance = final ? s.settings.tolerance : std::fmax(s.settings.tolerance, o.stageTolerance);
        ++s.stage;
        s.trying = trying;
        const std::int64_t left = o.maxSteps - summary.counts.newtonSteps;
        const std::int32_t budget = static_cast<std::int32_t>(std::min<std::int64_t>(o.stageSteps, left));
        const StageResult result = runNewtonStage(s, globalisation, correction, tolerance, budget);
        const bool converged = result.reason == StageReason::converged;
        if (converged) {
            chain = s.current.chain;
            solved = trying;
            if (final) {
                solve.reached = result.reached;
            }
            recordPath(s, solved);
        }
        if (result.kink[0] != '\0') {
            std::snprintf(kink, sizeof kink, "%s", result.kink);
        }
        s.fraction = solved;
        summary.stages.push_back(StageRecord{result.steps, result.reason, solved});
        if (s.callback != nullptr) {
            Progress p = progressOf(s, result.steps, nullptr);
            p.stageEnd = true;
            p.reason = result.reason;
            if (s.callback->call(p, s.callback->data) == CallbackAnswer::stop && result.reason != StageReason::interrupted) {
                chain = s.current.chain;
                solve.finish(Status::interrupted, "the callback asked to stop at the end of a stage");
                return summary;
            }
        }
        const long long steps = summary.counts.newtonSteps;
        const long long stages = s.stage;
        if (result.reason == StageReason::interrupted) {
            chain = s.current.chain;
            solve.finish(Status::interrupted, result.detail);
            return summary;
        }
        if (leftSaddle && !converged) {
            // The solve from the pose that left a saddle point did not
            // converge: the saddle point, a verified KKT point, is the answer.
            chain = s.saddleChain;
            s.y = s.saddleY;
            std::copy(saddleInertia, saddleInertia + 3, summary.inertia);
            summary.unstableDirections = static_cast<std::int32_t>(saddleInertia[1]) - s.hard;
            std::snprintf(detail, sizeof detail,
                          "relative KKT residual %.1e after %lld Newton %s in %lld %s%s; the solve from a move along "
                          "its negative curvature did not converge (%s)",
                          saddleKkt, steps, plural(steps, "step", "steps"), stages, plural(stages, "stage", "stages"),
                          saddleText, stageReasonName(result.reason));
            solve.finish(Status::saddle, detail);
            return summary;
        }
        if (result.reason == StageReason::nonFinite) {
            solve.finish(Status::nonFinite, result.detail);
            return summary;
        }
        if (solved == 1) {
            leftSaddle = false;
            const double kkt = summary.iterations.back().kkt;
            finalInertia(s, chain, summary.inertia);
            char text[160];
            inertiaText(s, summary.inertia, text, sizeof text);
            const long long extra = std::isnan(summary.inertia[1]) ? 0 : static_cast<long long>(summary.inertia[1]) - s.hard;
            const char* stay = ", and no move along it lowers the merit";
            if (extra > 0 && escapes >= 3) {
                stay = ", after three moves along the negative curvature of saddle points on the way";
            } else if (extra > 0 && summary.counts.newtonSteps >= o.maxSteps) {
                stay = ", with no Newton steps left (opts.maxSteps) to leave it";
            }
            if (extra > 0 && escapes < 3 && summary.counts.newtonSteps < o.maxSteps) {
                ++escapes;
                s.saddleChain = chain;
                s.saddleY = s.y;
                std::copy(summary.inertia, summary.inertia + 3, saddleInertia);
                saddleKkt = kkt;
                std::snprintf(saddleText, sizeof saddleText, "%s", text);
                if (escapeSaddle(s, chain, static_cast<std::int32_t>(extra))) {
                    leftSaddle = true;
                    s.current.chain = chain;
                    evaluatePose(s, s.current);
                    measureCurrent(s);
                    s.y = s.yLs;
                    continue;
                }
            }
            std::snprintf(detail, sizeof detail, "relative KKT residual %.1e after %lld Newton %s in %lld %s%s", kkt,
                          steps, plural(steps, "step", "steps"), stages, plural(stages, "stage", "stages"), text);
            if (extra > 0) {
                summary.unstableDirections = static_cast<std::int32_t>(extra);
                std::strncat(detail, stay, sizeof detail - std::strlen(detail) - 1);
                solve.finish(Status::saddle, detail);
            } else {
                solve.finish(Status::converged, detail);
            }
            return summary;
        }
        if (summary.counts.newtonSteps >= o.maxSteps) {
            std::snprintf(detail, sizeof detail,
                          "%d Newton steps (opts.maxSteps) reached %.3g of the move; relative KKT residual %.1e%s%s",
                          o.maxSteps, solved, summary.iterations.back().kkt,
                          kink[0] != '\0' ? "; in a stage that did not converge " : "", kink);
            solve.finish(Status::stepLimit, detail);
            return summary;
        }
        if (!continuation.stageEnded(converged, result.steps, solved)) {
            std::snprintf(detail, sizeof detail,
                          "increments of the move cut back below 1e-6 at %.3g of the move (last stage: %s, %s)%s%s",
                          solved, stageReasonName(result.reason), result.detail,
                          kink[0] != '\0' ? "; in a stage that did not converge " : "", kink);
            solve.finish(Status::stalled, detail);
            return summary;
        }
    }
}

}  // namespace quenmir
