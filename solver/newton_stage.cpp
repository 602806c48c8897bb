#include "solver/newton_stage.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "solver/bend_kinks.h"
#include "solver/saddle_escape.h"

namespace quenmir {

Progress progressOf(const SolverState& s, std::int32_t step, const IterationRecord* record)
{
    Progress p{};
    p.stage = s.stage;
    p.step = step;
    p.stageEnd = false;
    p.reason = StageReason::converged;
    p.fraction = s.fraction;
    p.trying = s.trying;
    p.newtonSteps = s.summary->counts.newtonSteps;
    p.kkt = record != nullptr ? record->kkt : s.residual.kkt;
    p.seconds = secondsSince(s.started);
    // The rest of the move at the pace so far, but never more than the
    // steps left allow at the mean time per step: after a cut-back the
    // fraction is small, and the next stage tries the whole rest at once.
    double left = std::numeric_limits<double>::quiet_NaN();
    const double f = s.fraction;
    if (f < 1 && p.newtonSteps > 0) {
        left = (s.settings.options.maxSteps - p.newtonSteps) * p.seconds / static_cast<double>(p.newtonSteps);
    }
    if (f > 0) {
        const double pace = p.seconds * (1 - f) / f;
        left = std::isnan(left) ? pace : std::fmin(left, pace);
    }
    p.secondsLeft = left;
    p.record = record;
    return p;
}

namespace {

void restoreFloor(SolverState& s)
{
    s.current.chain = s.floorChain;
    std::swap(s.y, s.floorY);
}

double recentChanges(const SolverState& s)
{
    double sum = 0;
    const std::int32_t count = s.changeCount < 20 ? s.changeCount : 20;
    for (std::int32_t k = 0; k < count; ++k) {
        sum += s.changes[(s.changeCount - 1 - k) % 20];
    }
    return sum;
}

// Near a KKT point whose Newton step at tau = 0 was refused, the pose may be
// close to a saddle point: the step then points up its negative curvature,
// and the ladder's tau, just above that curvature, leaves it only by a
// factor tau / (tau - curvature) a step, from a component along it as small
// as the residual (a finely sampled helix meets saddle points a few steps
// apart, and every slow departure looks like a stage without progress).
// When the inertia at tau = 0 shows directions of negative curvature, the
// pose is left along them at once, as at the end of a solve: true with the
// moved pose in state.current, evaluated (the saddle point's in
// state.other). Otherwise the accepted trial pose and the weights are as
// they were.
bool leaveSaddle(SolverState& s)
{
    lagrangianMultipliers(s.current.elastic, s.yLs.data(), s.lambda.data());
    forgetNewton(s);
    const KktReport& report = factorNewton(s, 0);
    if (report.fallback || report.negative <= s.hard) {
        return false;
    }
    const auto unstable = static_cast<std::int32_t>(report.negative - s.hard);
    std::swap(s.trial, s.held);
    s.nuHeld = s.nu;
    if (!escapeSaddle(s, s.escaped, unstable)) {
        std::swap(s.trial, s.held);
        s.nu = s.nuHeld;
        return false;
    }
    std::swap(s.current, s.other);
    s.current.chain = s.escaped;
    evaluatePose(s, s.current);
    return true;
}

}  // namespace

StageResult runNewtonStage(SolverState& s, Globalisation& globalisation, InertiaCorrection& correction,
                           double tolerance, std::int32_t budget)
{
    StageResult result{0, StageReason::converged, tolerance, "", ""};
    Summary& summary = *s.summary;
    evaluatePose(s, s.current);
    forgetNewton(s);
    globalisation.startStage(s);
    s.changeCount = 0;
    double stepLength = 0, tau = 0, change = 0;
    std::int32_t corrected = plainStep;
    double best = std::numeric_limits<double>::infinity();
    std::int32_t bestStep = 0;
    double lastKkt = std::numeric_limits<double>::quiet_NaN();
    bool atFloor = false;
    bool escaped = false;
    double floorKkt = 0, floorReachable = 0;
    while (true) {
        // Measured with the pose's least-squares multipliers, the best the
        // pose admits (Newton's own y lags by a step).
        measureCurrent(s);
        if (escaped) {
            s.y = s.yLs;
            escaped = false;
        }
        const KktResidual& r = s.residual;
        const ElasticPose& p = s.current.elastic;
        summary.iterations.push_back(IterationRecord{s.stage, result.steps, p.energy, meritValue(p, s.nu.data()),
                                                     r.hard, r.dualNorm, r.kkt, stepLength, tau, corrected, change});
        if (s.callback != nullptr) {
            const Progress progress = progressOf(s, result.steps, &summary.iterations.back());
            if (s.callback->call(progress, s.callback->data) == CallbackAnswer::stop) {
                result.reason = StageReason::interrupted;
                std::snprintf(result.detail, sizeof result.detail,
                              "the callback asked to stop at stage %d after %d steps", s.stage, result.steps);
                return result;
            }
        }
        if (!std::isfinite(r.kkt) || !std::isfinite(p.energy)) {
            result.reason = StageReason::nonFinite;
            std::snprintf(result.detail, sizeof result.detail, "the energy or the KKT residual became %g at stage %d",
                          r.kkt + p.energy, s.stage);
            return result;
        }
        // The rounding floor counts up to 1e-6. Between the tolerance and the
        // floor a pose is converged only once the residual stops falling
        // fast: the floor is an estimate from above, and a step that still
        // cuts the residual tenfold shows that it lies lower. Should that
        // step end above the floor, the pose before it is the answer.
        const double reachable = std::fmax(tolerance, std::fmin(r.floor, 1e-6));
        if (atFloor && r.kkt > floorKkt) {
            restoreFloor(s);
            result.reason = StageReason::converged;
            result.reached = floorReachable;
            return result;
        }
        const bool falling = lastKkt > 10 * r.kkt && result.steps < budget;
        if (r.kkt <= tolerance || (r.kkt <= reachable && !falling)) {
            result.reason = StageReason::converged;
            result.reached = reachable;
            return result;
        }
        if (r.kkt <= reachable) {
            atFloor = true;
            s.floorChain = s.current.chain;
            s.floorY = s.y;
            floorKkt = r.kkt;
            floorReachable = reachable;
        }
        lastKkt = r.kkt;
        // Progress: the KKT residual halves, or the last 20 steps together
        // lowered the merit by more than 1e-6 of it (far from a minimum the
        // relative dual residual stays near 1 while the energy falls, and a
        // relaxation crawls: asked of every step alone, a slow stage was cut
        // back just as its last direction of negative curvature went).
        const double merit = meritValue(p, s.nu.data());
        if (r.kkt < best / 2 || recentChanges(s) < -1e-6 * std::abs(merit)) {
            best = std::fmin(best, r.kkt);
            bestStep = result.steps;
        } else if (result.steps - bestStep >= 20) {
            result.reason = StageReason::noProgress;
            std::snprintf(result.detail, sizeof result.detail,
                          "neither the KKT residual nor the merit fell for 20 steps (KKT %.1e)", r.kkt);
            break;
        }
        if (result.steps >= budget) {
            result.reason = StageReason::stepLimit;
            std::snprintf(result.detail, sizeof result.detail, "relative KKT residual %.1e after %d steps", r.kkt,
                          result.steps);
            break;
        }
        lagrangianMultipliers(p, s.y.data(), s.lambda.data());
        forgetNewton(s);
        const bool trusting = s.tauTrust == 0;
        const double kkt = r.kkt;
        const StepOutcome outcome = globalisation.step(s, correction);
        if (outcome.accepted && trusting && outcome.tau > 0 && kkt <= s.settings.options.stageTolerance) {
            if (leaveSaddle(s)) {
                escaped = true;
                s.tauTrust = 0;
                // With the escape's weights; state.other keeps the saddle point's pose.
                change = meritValue(s.current.elastic, s.nu.data()) - meritValue(s.other.elastic, s.nu.data());
                s.changes[s.changeCount % 20] = change;
                ++s.changeCount;
                ++summary.counts.newtonSteps;
                ++result.steps;
                stepLength = 0;
                tau = 0;
                corrected = saddleMove;
                continue;
            }
        }
        if (!outcome.accepted && atFloor) {
            restoreFloor(s);
            result.reason = StageReason::converged;
            result.reached = floorReachable;
            return result;
        }
        if (!outcome.accepted) {
            result.reason = outcome.failure;
            std::snprintf(result.detail, sizeof result.detail, "%s", outcome.detail);
            break;
        }
        std::swap(s.y, s.yNew);
        std::swap(s.current, s.trial);
        completePose(s, s.current);
        forgetNewton(s);
        s.changes[s.changeCount % 20] = outcome.meritChange;
        ++s.changeCount;
        ++summary.counts.newtonSteps;
        ++result.steps;
        stepLength = outcome.stepLength;
        tau = outcome.tau;
        corrected = outcome.correction;
        change = outcome.meritChange;
    }
    bendKinks(s.current.chain, s.current.elastic, result.kink, sizeof result.kink);
    return result;
}

}  // namespace quenmir
