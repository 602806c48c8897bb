#include "solver/globalisation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "solver/step_pieces.h"

namespace quenmir {

namespace {

// The pose after `move` from state.current into `to`, and the merit's change.
double tryMove(SolverState& s, const std::vector<double>& move, Pose& to)
{
    const auto t = std::chrono::steady_clock::now();
    moveChain(s.current.chain, move.data(), s.settings.options.closeJoints, to.chain, s.turned.chain,
              s.scratch2.data());
    s.summary->seconds.step += secondsSince(t);
    ++s.summary->counts.trialPoses;
    evaluatePose(s, to);
    return meritChange(s.current.chain, s.current.elastic, to.chain, to.elastic, s.nu.data());
}

// The decrease of the merit that the quadratic model promises for the step
// dq at tau, scaled by alpha. From the step's own KKT rows,
//   predicted = -grad' dq - dq' W dq / 2 + sum_k nu_k |c_h,k|,
//   dq' W dq  = -grad' dq + c_h' ynew - tau dq' M dq,
// so no product with W is needed.
double modelDecrease(const SolverState& s, double tau, double alpha)
{
    const ElasticPose& p = s.current.elastic;
    double gradStep = 0;
    for (std::int32_t r = 0; r < 6 * s.bodyCount; ++r) {
        gradStep += p.grad[r] * s.dq[r];
    }
    double penalty = 0, hardY = 0;
    for (std::int32_t k = 0; k < s.hard; ++k) {
        penalty += s.nu[k] * std::abs(p.hard[k]);
        hardY += p.hard[k] * s.yNew[k];
    }
    const double linear = -gradStep + penalty;
    const double curvature = -gradStep + hardY - tau * metricNorm(s.bodyCount, s.dq.data());
    return alpha * linear - alpha * alpha * curvature / 2;
}

struct Trial {
    bool accepted;
    std::int32_t correction;
    double change;
    double rho;
    double alpha;
};

// The test of the step at tau as a trust-region step (the pose tried ends in
// state.trial).
Trial testStep(SolverState& s, double tau)
{
    const std::int32_t N = s.bodyCount;
    const auto nQ = static_cast<std::size_t>(6 * N);
    const Options& o = s.settings.options;
    Trial t{false, plainStep, 0, 0, turnBound(N, s.dq.data(), o.maxTurn)};
    const double predicted = modelDecrease(s, tau, t.alpha);
    for (std::size_t r = 0; r < nQ; ++r) {
        s.step[r] = t.alpha * s.dq[r];
    }
    t.change = tryMove(s, s.step, s.trial);
    t.rho = -t.change / predicted;
    const std::vector<double>* kept = nullptr;  // the correction in the trial kept
    if (!(t.rho >= 0.5) && o.secondOrder && std::isfinite(t.change)) {
        // 1: the shortest move back onto the hard constraints (the plain
        // step leaves the anchor off by the second order of every turn);
        // 2: what the linear model of every residual missed, from the same
        // KKT system: the step along the residuals' own curvature.
        const ElasticPose& p = s.current.elastic;
        const ElasticPose& q = s.trial.elastic;
        bendTransposeTimes(p, s.step.data(), s.miss.data());
        for (std::int32_t k = 0; k < bendCount(N); ++k) {
            s.miss[k] = q.bend[k] - p.bend[k] - s.miss[k];
        }
        auto t0 = std::chrono::steady_clock::now();
        minimumNormCorrection(s.leastSquares, q.hard.data(), s.correction[0].data());
        s.summary->seconds.linear += secondsSince(t0);
        std::fill(s.scratch.begin(), s.scratch.end(), 0.0);
        bendTimes(p, s.miss.data(), s.scratch.data());
        for (std::size_t r = 0; r < nQ; ++r) {
            s.rhs[r] = -(o.kappa * s.scratch[r]);
        }
        for (std::int32_t k = 0; k < s.hard; ++k) {
            s.rhs[nQ + k] = -q.hard[k];
        }
        solveNewtonAt(s, tau, s.rhs.data(), s.correction[1].data(), s.scratchY.data());
        for (int k = 0; k < 2; ++k) {
            for (std::size_t r = 0; r < nQ; ++r) {
                s.scratch[r] = t.alpha * s.dq[r] + s.correction[k][r];
            }
            const double change = tryMove(s, s.scratch, s.other);
            if (-change / predicted > t.rho || !std::isfinite(t.rho)) {
                std::swap(s.trial, s.other);
                t.change = change;
                t.rho = -change / predicted;
                t.correction = k == 0 ? secondOrderCorrection : curvatureCorrection;
                kept = &s.correction[k];
            }
        }
    }
    // Below the merit's rounding (the hard residuals' own rounding times nu,
    // and the energy's) the ratio is noise: the step is then taken as it is.
    double nuSum = 0;
    for (std::int32_t k = 0; k < s.hard; ++k) {
        nuSum += s.nu[k];
    }
    const double eps = solverEpsilon;
    const double noise = nuSum * eps * s.settings.extent + 100 * eps * std::abs(s.current.elastic.energy);
    const bool noisy = predicted > 0 && predicted < noise && std::abs(t.change) < 10 * noise;
    if (noisy) {
        t.rho = 1;
    }
    t.accepted = predicted > 0 && t.rho >= 1e-4;
    // A soft chain's steps are held short by the few hinges the model
    // misses, while the rest of the chain could go further: a well
    // predicted step is extended along its own curve, k times the step and
    // k^2 times its correction.
    if (t.accepted && !noisy && t.rho > 0.9) {
        for (double k : {2.0, 4.0, 8.0}) {
            for (std::size_t r = 0; r < nQ; ++r) {
                s.scratch[r] = k * t.alpha * s.dq[r] + (kept != nullptr ? k * k * (*kept)[r] : 0.0);
            }
            if (turnBound(N, s.scratch.data(), o.maxTurn) < 1) {
                break;
            }
            const double change = tryMove(s, s.scratch, s.other);
            if (!(change < t.change)) {
                break;
            }
            std::swap(s.trial, s.other);
            t.change = change;
            t.correction = extendedStep;
        }
    }
    return t;
}

}  // namespace

void TrustRegion::startStage(SolverState& s)
{
    s.tauTrust = 0;
    std::fill(s.nu.begin(), s.nu.end(), 0.0);
    s.nuEach = false;
}

StepOutcome TrustRegion::step(SolverState& s, InertiaCorrection& correction)
{
    StepOutcome out{false, StageReason::noAcceptableStep, "", 0, 0, plainStep, 0};
    const double tauFloor = s.settings.tauFloor;
    for (int refusals = 0; refusals <= 40; ++refusals) {
        const double tauStart = s.tauTrust;
        const CorrectedStep corrected = correction.correct(s, tauStart);
        ++s.summary->counts.trialSteps;
        if (!corrected.found) {
            out.failure = corrected.nonFinite ? StageReason::nonFinite : StageReason::inertia;
            std::snprintf(out.detail, sizeof out.detail, "%s at a relative KKT residual of %.1e", corrected.failure,
                          s.residual.kkt);
            return out;
        }
        const double tau = corrected.tau;
        s.tauLast = tau > tauStart ? tau : 0;
        updatePenaltyWeights(s.hard, s.yNew.data(), s.residual.primal, 1e-12 * s.settings.scale, s.nu.data(),
                             s.nuEach);
        const Trial t = testStep(s, tau);
        if (t.accepted) {
            // A good model lets the trust grow (tau falls), fast when it
            // predicted well; a poor one shrinks it. Keeping tau where it is
            // would leave the soft modes of a long chain damped by it.
            if (t.rho > 0.9 && s.residual.kkt < 1e-2) {
                s.tauTrust = 0;
            } else if (t.rho > 0.75) {
                s.tauTrust = tau / 10;
            } else if (t.rho > 0.25) {
                s.tauTrust = tau / 2;
            } else {
                s.tauTrust = std::fmax(2 * tau, tauFloor);
            }
            if (s.tauTrust < tauFloor) {
                s.tauTrust = 0;
            }
            out.accepted = true;
            out.tau = tau;
            out.stepLength = t.alpha;
            out.correction = t.correction;
            out.meritChange = t.change;
            return out;
        }
        // A refused step halves the trust radius. Beyond a million times the
        // stiffness tau has frozen every rotation and the step is the
        // translations' alone, which closing the joints undoes: the model
        // says nothing there, and the stage ends.
        s.tauTrust = std::fmax(2 * tau, tauFloor);
        if (s.tauTrust > 1e6 * s.settings.scale) {
            break;
        }
    }
    std::snprintf(out.detail, sizeof out.detail, "no step lowers the merit at a relative KKT residual of %.1e",
                  s.residual.kkt);
    return out;
}

}  // namespace quenmir
