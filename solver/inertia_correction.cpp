#include "solver/inertia_correction.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "solver/step_pieces.h"

namespace quenmir {

namespace {

bool allFinite(const std::vector<double>& v)
{
    for (double x : v) {
        if (!std::isfinite(x)) {
            return false;
        }
    }
    return true;
}

// One factorisation and solve at tau, and its acceptance test; the step in
// state.dqTry, state.yTry.
bool tryTau(SolverState& s, double tau)
{
    const std::int32_t N = s.bodyCount;
    const KktReport& report = factorNewton(s, tau);
    solveNewton(s, s.rhs.data(), s.dqTry.data(), s.yTry.data());
    if (!allFinite(s.dqTry) || !allFinite(s.yTry)) {
        return false;
    }
    if (!report.fallback && report.positive == 6 * N && report.negative == s.hard && report.zero == 0) {
        return true;
    }
    // dq' (W + tau M) dq from the step's own KKT rows; an unknown inertia is
    // never that of a minimum, so the band LU's steps are taken on this alone.
    const ElasticPose& p = s.current.elastic;
    double curvature = 0;
    for (std::int32_t r = 0; r < 6 * N; ++r) {
        curvature -= p.grad[r] * s.dqTry[r];
    }
    const double delta = s.settings.delta;
    for (std::int32_t k = 0; k < s.hard; ++k) {
        curvature += s.yTry[k] * (p.hard[k] + delta * (s.y[k] - s.yTry[k]));
    }
    return curvature > 1e-13 * s.settings.scale * metricNorm(N, s.dqTry.data());
}

void keepTry(SolverState& s)
{
    keepNewton(s);
    std::swap(s.dq, s.dqTry);
    std::swap(s.yNew, s.yTry);
}

}  // namespace

CorrectedStep TauLadder::correct(SolverState& s, double tauStart)
{
    // A refused step's factorisation is of no more use: its slot takes the
    // next tau (refactored from its assembly).
    s.newton.kept = -1;
    const std::int32_t N = s.bodyCount;
    const ElasticPose& p = s.current.elastic;
    CorrectedStep result{false, false, tauStart, ""};
    bool finite = true;
    for (std::int32_t r = 0; r < 6 * N; ++r) {
        s.rhs[r] = -p.grad[r];
        finite = finite && std::isfinite(s.rhs[r]);
    }
    for (std::int32_t k = 0; k < s.hard; ++k) {
        s.rhs[6 * N + k] = -(p.hard[k] + s.settings.delta * s.y[k]);
        finite = finite && std::isfinite(s.rhs[6 * N + k]);
    }
    if (!finite) {
        result.nonFinite = true;
        std::snprintf(result.failure, sizeof result.failure,
                      "non-finite: the gradient or the Newton matrix holds NaN or Inf");
        return result;
    }
    const double tauFloor = s.settings.tauFloor;
    const double tauLast = s.tauLast;
    double tau = tauStart;
    double below = 0;  // the largest tau refused so far
    while (!tryTau(s, tau)) {
        below = tau;
        if (tau == tauStart && tauLast > 0 && tauLast / 4 > tau) {
            tau = std::fmax(tauFloor, tauLast / 4);
        } else if (tau < tauFloor) {
            tau = tauFloor;
        } else if (tauLast == 0) {
            tau = 10 * tau;
        } else {
            tau = 4 * tau;
        }
        if (!std::isfinite(tau)) {
            result.nonFinite = true;
            std::snprintf(result.failure, sizeof result.failure,
                          "non-finite: the Newton matrix overflows at every tau");
            return result;
        }
        if (tau > 1e20 * s.settings.scale) {
            std::snprintf(result.failure, sizeof result.failure,
                          "no inertia correction up to tau = %.1e makes the Newton matrix acceptable", tau);
            return result;
        }
    }
    keepTry(s);
    // The ladder overshoots the smallest acceptable tau by up to its factor,
    // and every rotation is damped by the excess: narrow the bracket.
    while (below > 0 && tau > tauBracket * below) {
        const double middle = std::sqrt(below * tau);
        if (tryTau(s, middle)) {
            tau = middle;
            keepTry(s);
        } else {
            below = middle;
        }
    }
    result.found = true;
    result.tau = tau;
    return result;
}

}  // namespace quenmir
