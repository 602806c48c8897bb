#include "solver/saddle_escape.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "solver/step_pieces.h"

namespace quenmir {

namespace {

bool minimumInertia(const SolverState& s, const KktReport& report)
{
    return !report.fallback && report.positive == 6 * s.bodyCount && report.negative == s.hard && report.zero == 0;
}

}  // namespace

void finalInertia(SolverState& s, const Chain& chain, double inertia[3])
{
    s.current.chain = chain;
    evaluatePose(s, s.current);
    measureCurrent(s);
    lagrangianMultipliers(s.current.elastic, s.yLs.data(), s.lambda.data());
    forgetNewton(s);
    const KktReport& report = factorNewton(s, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    inertia[0] = report.fallback ? nan : static_cast<double>(report.positive);
    inertia[1] = report.fallback ? nan : static_cast<double>(report.negative);
    inertia[2] = report.fallback ? nan : static_cast<double>(report.zero);
}

bool escapeSaddle(SolverState& s, Chain& moved)
{
    s.newton.kept = -1;
    const std::int32_t N = s.bodyCount;
    const auto nQ = static_cast<std::size_t>(6 * N);
    // The smallest acceptable tau, to within a factor 1.2.
    double below = 0;
    double tau = s.settings.tauFloor;
    while (!minimumInertia(s, factorNewton(s, tau))) {
        below = tau;
        tau = 4 * tau;
        if (tau > 1e20 * s.settings.scale) {
            return false;
        }
    }
    keepNewton(s);
    while (below > 0 && tau > 1.2 * below) {
        const double middle = std::sqrt(below * tau);
        if (minimumInertia(s, factorNewton(s, middle))) {
            tau = middle;
            keepNewton(s);
        } else {
            below = middle;
        }
    }
    // Inverse iteration from a fixed start (the same bits every run).
    std::vector<double>& v = s.step;
    for (std::size_t r = 0; r < nQ; ++r) {
        v[r] = r % 6 < 3 ? 0.0 : std::cos(static_cast<double>(r + 1));
    }
    for (int k = 0; k < 5; ++k) {
        metricTimes(N, v.data(), s.rhs.data());
        std::fill(s.rhs.begin() + static_cast<std::ptrdiff_t>(nQ), s.rhs.end(), 0.0);
        solveNewtonAt(s, tau, s.rhs.data(), v.data(), s.scratchY.data());
        double largest = 0;
        for (std::size_t r = 0; r < nQ; ++r) {
            largest = std::max(largest, std::abs(v[r]));
        }
        largest = std::max(largest, std::numeric_limits<double>::min());
        for (std::size_t r = 0; r < nQ; ++r) {
            v[r] /= largest;
        }
    }
    for (std::size_t r = 0; r < nQ; ++r) {
        if (!std::isfinite(v[r])) {
            return false;
        }
    }
    std::fill(s.nu.begin(), s.nu.end(), 0.0);
    bool each = false;
    updatePenaltyWeights(s.hard, s.yLs.data(), 0, 1e-12 * s.settings.scale, s.nu.data(), each);
    const double merit = meritValue(s.current.elastic, s.nu.data());
    double best = merit;
    double turnMax = 0;
    for (std::int32_t b = 0; b < N; ++b) {
        const double* w = v.data() + 6 * b + 3;
        turnMax = std::max(turnMax, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
    }
    // Halved down to 0.1 / 2^14 rad: along a finely sampled chain, whose
    // bend angles are a few thousandths of a radian, the higher orders of
    // the angles outgrow the negative curvature already at turns of a
    // thousandth of a radian.
    for (int j = 0; j <= 14; ++j) {
        const double turn = 0.1 * std::ldexp(1.0, -j);
        for (double sign : {1.0, -1.0}) {
            for (std::size_t r = 0; r < nQ; ++r) {
                s.scratch[r] = sign * (turn / turnMax) * v[r];
            }
            for (int corrected = 0; corrected < 2; ++corrected) {
                if (corrected == 1) {
                    // The move with its second-order correction: back onto
                    // the hard constraints, whose second-order drift the
                    // merit's weights charge at twice the forces.
                    minimumNormCorrection(s.leastSquares, s.trial.elastic.hard.data(), s.correction[0].data());
                    for (std::size_t r = 0; r < nQ; ++r) {
                        s.scratch[r] += s.correction[0][r];
                    }
                }
                const auto t = std::chrono::steady_clock::now();
                moveChain(s.current.chain, s.scratch.data(), s.settings.options.closeJoints, s.trial.chain,
                          s.turned.chain, s.scratch2.data());
                s.summary->seconds.step += secondsSince(t);
                evaluatePose(s, s.trial);
                const double value = meritValue(s.trial.elastic, s.nu.data());
                if (value < best) {
                    best = value;
                    std::swap(s.trial, s.other);
                    break;
                }
            }
        }
        if (best < merit) {
            moved = s.other.chain;
            return true;
        }
    }
    return false;
}

}  // namespace quenmir
