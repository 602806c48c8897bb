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
    const KktReport& report = factorNewton(s, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    inertia[0] = report.fallback ? nan : static_cast<double>(report.positive);
    inertia[1] = report.fallback ? nan : static_cast<double>(report.negative);
    inertia[2] = report.fallback ? nan : static_cast<double>(report.zero);
}

namespace {

// Cholesky factor of the w x w matrix a (row-major, symmetric): a = r' r, r
// upper triangular, in place of a's upper triangle. False when a is not
// positive definite.
bool cholesky(double* a, std::int32_t w)
{
    for (std::int32_t j = 0; j < w; ++j) {
        double d = a[j * w + j];
        for (std::int32_t k = 0; k < j; ++k) {
            d -= a[k * w + j] * a[k * w + j];
        }
        if (!(d > 0)) {
            return false;
        }
        d = std::sqrt(d);
        a[j * w + j] = d;
        for (std::int32_t i = j + 1; i < w; ++i) {
            double e = a[j * w + i];
            for (std::int32_t k = 0; k < j; ++k) {
                e -= a[k * w + j] * a[k * w + i];
            }
            a[j * w + i] = e / d;
        }
        for (std::int32_t i = 0; i < j; ++i) {
            a[j * w + i] = 0;
        }
    }
    return true;
}

// x = r^-1 columns: solves r x = e_k for the upper triangular r, giving
// rinv (w x w, row-major, upper).
void invertUpper(const double* r, std::int32_t w, double* rinv)
{
    for (std::int32_t k = 0; k < w; ++k) {
        for (std::int32_t i = w - 1; i >= 0; --i) {
            double v = i == k ? 1.0 : 0.0;
            for (std::int32_t j = i + 1; j < w; ++j) {
                v -= r[i * w + j] * rinv[j * w + k];
            }
            rinv[i * w + k] = v / r[i * w + i];
        }
    }
}

// Eigenvalues and vectors of the symmetric w x w matrix a (row-major,
// destroyed) by cyclic Jacobi rotations: values ascending, vectors the
// columns of u in the same order.
void symmetricEigen(double* a, std::int32_t w, double* values, double* u)
{
    double v[escapeBlockWidth * escapeBlockWidth];
    for (std::int32_t i = 0; i < w; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            v[i * w + j] = i == j ? 1.0 : 0.0;
        }
    }
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0, scale = 0;
        for (std::int32_t i = 0; i < w; ++i) {
            for (std::int32_t j = 0; j < w; ++j) {
                (i == j ? scale : off) += a[i * w + j] * a[i * w + j];
            }
        }
        if (off <= 1e-30 * scale) {
            break;
        }
        for (std::int32_t p = 0; p < w; ++p) {
            for (std::int32_t q = p + 1; q < w; ++q) {
                const double apq = a[p * w + q];
                if (apq == 0) {
                    continue;
                }
                const double theta = (a[q * w + q] - a[p * w + p]) / (2 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                for (std::int32_t k = 0; k < w; ++k) {
                    const double akp = a[k * w + p], akq = a[k * w + q];
                    a[k * w + p] = c * akp - sn * akq;
                    a[k * w + q] = sn * akp + c * akq;
                }
                for (std::int32_t k = 0; k < w; ++k) {
                    const double apk = a[p * w + k], aqk = a[q * w + k];
                    a[p * w + k] = c * apk - sn * aqk;
                    a[q * w + k] = sn * apk + c * aqk;
                }
                for (std::int32_t k = 0; k < w; ++k) {
                    const double vkp = v[k * w + p], vkq = v[k * w + q];
                    v[k * w + p] = c * vkp - sn * vkq;
                    v[k * w + q] = sn * vkp + c * vkq;
                }
            }
        }
    }
    std::int32_t order[escapeBlockWidth];
    for (std::int32_t i = 0; i < w; ++i) {
        order[i] = i;
    }
    std::sort(order, order + w, [&](std::int32_t x, std::int32_t y) { return a[x * w + x] < a[y * w + y]; });
    for (std::int32_t j = 0; j < w; ++j) {
        values[j] = a[order[j] * w + order[j]];
        for (std::int32_t i = 0; i < w; ++i) {
            u[i * w + j] = v[i * w + order[j]];
        }
    }
}

double dot(const double* a, const double* b, std::size_t n)
{
    double sum = 0;
    for (std::size_t r = 0; r < n; ++r) {
        sum += a[r] * b[r];
    }
    return sum;
}

// The trial pose state.current moved along d (6N) so that its largest body
// turns by `turn` rad, then brought back onto the hard constraints by
// minimum-norm corrections (at most five): its energy, or infinity when
// the pose is not finite or does not come back. The pose is state.trial.
double projectedMove(SolverState& s, const double* d, double turn)
{
    const std::int32_t N = s.bodyCount;
    const auto nQ = static_cast<std::size_t>(6 * N);
    double turnMax = 0;
    for (std::int32_t b = 0; b < N; ++b) {
        const double* w = d + 6 * b + 3;
        turnMax = std::max(turnMax, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
    }
    const double infinity = std::numeric_limits<double>::infinity();
    if (!(turnMax > 0) || !std::isfinite(turnMax)) {
        return infinity;
    }
    for (std::size_t r = 0; r < nQ; ++r) {
        s.scratch[r] = (turn / turnMax) * d[r];
    }
    const auto t = std::chrono::steady_clock::now();
    moveChain(s.current.chain, s.scratch.data(), s.settings.options.closeJoints, s.trial.chain, s.turned.chain,
              s.scratch2.data());
    s.summary->seconds.step += secondsSince(t);
    evaluatePose(s, s.trial);
    const double length = s.settings.units.length;
    const double wanted = 1e-13 * length * std::sqrt(static_cast<double>(N));
    double norm = 0;
    for (double v : s.trial.elastic.hard) norm = std::max(norm, std::abs(v));
    for (int k = 0; k < 5 && norm > wanted; ++k) {
        factorLeastSquares(s.leastSquares, s.trial.chain, s.settings.units);
        minimumNormCorrection(s.leastSquares, s.trial.elastic.hard.data(), s.scratch.data());
        moveChain(s.trial.chain, s.scratch.data(), false, s.other.chain, s.turned.chain, s.scratch2.data());
        evaluatePose(s, s.other);
        double after = 0;
        for (double v : s.other.elastic.hard) after = std::max(after, std::abs(v));
        if (!(after < norm)) {
            break;
        }
        std::swap(s.trial, s.other);
        norm = after;
    }
    const double energy = s.trial.elastic.energy;
    if (!std::isfinite(energy) || !(norm <= 1e-10 * length * N)) {
        return infinity;
    }
    return energy;
}

}  // namespace

bool escapeSaddle(SolverState& s, Chain& moved, std::int32_t count)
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
    // Block inverse iteration from a fixed start (the same bits every run):
    // X the block, V = A^-1 M X its image on the tangent space, A = W + tau
    // M. Since V' A V = V' M X, the pencil (W, M) on the block needs no
    // product with W.
    const std::int32_t free = 6 * N - s.hard;
    const std::int32_t w = std::max<std::int32_t>(1, std::min({std::max<std::int32_t>(count, 1) + 2,
                                                                 escapeBlockWidth, free}));
    double* X = s.block.data();
    double* V = s.blockImage.data();
    for (std::int32_t j = 0; j < w; ++j) {
        for (std::size_t r = 0; r < nQ; ++r) {
            X[j * nQ + r] = r % 6 < 3 ? 0.0 : std::cos(static_cast<double>(r + 1) * (j + 1));
        }
    }
    double B[escapeBlockWidth * escapeBlockWidth], A[escapeBlockWidth * escapeBlockWidth];
    double Rinv[escapeBlockWidth * escapeBlockWidth];
    for (int k = 0; k < 5; ++k) {
        for (std::int32_t j = 0; j < w; ++j) {
            metricTimes(N, X + j * nQ, s.rhs.data());
            std::fill(s.rhs.begin() + static_cast<std::ptrdiff_t>(nQ), s.rhs.end(), 0.0);
            solveNewtonAt(s, tau, s.rhs.data(), V + j * nQ, s.scratchY.data());
        }
        for (std::size_t r = 0; r < w * nQ; ++r) {
            if (!std::isfinite(V[r])) {
                return false;
            }
        }
        // B = V' M V; A = V' M X (with the block that was solved for).
        for (std::int32_t i = 0; i < w; ++i) {
            metricTimes(N, V + i * nQ, s.scratch.data());
            for (std::int32_t j = 0; j < w; ++j) {
                B[i * w + j] = dot(s.scratch.data(), V + j * nQ, nQ);
                A[i * w + j] = dot(s.scratch.data(), X + j * nQ, nQ);
            }
        }
        for (std::int32_t i = 0; i < w; ++i) {
            for (std::int32_t j = 0; j < i; ++j) {
                const double b = (B[i * w + j] + B[j * w + i]) / 2, a = (A[i * w + j] + A[j * w + i]) / 2;
                B[i * w + j] = B[j * w + i] = b;
                A[i * w + j] = A[j * w + i] = a;
            }
        }
        double R[escapeBlockWidth * escapeBlockWidth];
        std::copy(B, B + w * w, R);
        if (!cholesky(R, w)) {
            return false;
        }
        invertUpper(R, w, Rinv);
        if (k < 4) {
            // The next block: V made M-orthonormal, X = V R^-1.
            for (std::size_t r = 0; r < nQ; ++r) {
                for (std::int32_t j = 0; j < w; ++j) {
                    double sum = 0;
                    for (std::int32_t i = 0; i <= j; ++i) {
                        sum += V[i * nQ + r] * Rinv[i * w + j];
                    }
                    X[j * nQ + r] = sum;
                }
            }
        }
    }
    // Rayleigh-Ritz: V' W V = A - tau B; C = R^-T (A - tau B) R^-1.
    double C[escapeBlockWidth * escapeBlockWidth], theta[escapeBlockWidth], U[escapeBlockWidth * escapeBlockWidth];
    for (std::int32_t i = 0; i < w; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            double sum = 0;
            for (std::int32_t p = 0; p <= i; ++p) {
                for (std::int32_t q = 0; q <= j; ++q) {
                    sum += Rinv[p * w + i] * (A[p * w + q] - tau * B[p * w + q]) * Rinv[q * w + j];
                }
            }
            C[i * w + j] = sum;
        }
    }
    symmetricEigen(C, w, theta, U);
    // The directions (Ritz vectors V R^-1 U) of negative curvature, into X
    // (the block is no longer needed), the softest first.
    std::int32_t negative = 0;
    while (negative < w && theta[negative] < 0) {
        ++negative;
    }
    const std::int32_t used = std::max<std::int32_t>(negative, 1);
    double weight[escapeBlockWidth];
    for (std::int32_t j = 0; j < used; ++j) {
        double coefficient[escapeBlockWidth];
        for (std::int32_t i = 0; i < w; ++i) {
            double sum = 0;
            for (std::int32_t p = i; p < w; ++p) {
                sum += Rinv[i * w + p] * U[p * w + j];
            }
            coefficient[i] = sum;
        }
        for (std::size_t r = 0; r < nQ; ++r) {
            double sum = 0;
            for (std::int32_t i = 0; i < w; ++i) {
                sum += V[i * nQ + r] * coefficient[i];
            }
            X[j * nQ + r] = sum;
        }
        weight[j] = negative > 0 ? std::sqrt(-theta[j]) : 1.0;
    }
    double heaviest = 0;
    for (std::int32_t j = 0; j < used; ++j) heaviest = std::max(heaviest, weight[j]);
    // The search: every direction with both signs, then their combination
    // weighted by the square root of each curvature, each with the sign of
    // its better single trial; the longest turn at which some candidate
    // lowers the energy of the pose brought back onto the hard constraints,
    // the candidate that lowers it most.
    const double energy = s.current.elastic.energy;
    for (int k = 0; k <= 16; ++k) {
        const double turn = 0.1 * std::ldexp(1.0, -k);
        double best = energy;
        double sign[escapeBlockWidth];
        for (std::int32_t j = 0; j < used; ++j) {
            sign[j] = 1;
            double* d = X + j * nQ;
            double plus = 0;
            for (double sg : {1.0, -1.0}) {
                for (std::size_t r = 0; r < nQ; ++r) s.dqTry[r] = sg * d[r];
                const double value = projectedMove(s, s.dqTry.data(), turn);
                if (value < best) {
                    best = value;
                    moved = s.trial.chain;
                }
                if (sg > 0) {
                    plus = value;
                } else if (value < plus) {
                    sign[j] = -1;
                }
            }
        }
        if (used > 1) {
            std::fill(s.dqTry.begin(), s.dqTry.end(), 0.0);
            for (std::int32_t j = 0; j < used; ++j) {
                const double c = sign[j] * weight[j] / heaviest;
                for (std::size_t r = 0; r < nQ; ++r) s.dqTry[r] += c * X[j * nQ + r];
            }
            const double value = projectedMove(s, s.dqTry.data(), turn);
            if (value < best) {
                best = value;
                moved = s.trial.chain;
            }
        }
        if (best < energy) {
            return true;
        }
    }
    return false;
}

}  // namespace quenmir
