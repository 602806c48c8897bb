#include "solver/step_pieces.h"

#include <algorithm>
#include <cmath>

namespace quenmir {

double metricNorm(std::int32_t N, const double* v)
{
    double rotations = 0;
    for (std::int32_t b = 0; b < N; ++b) {
        for (int a = 3; a < 6; ++a) {
            rotations += v[6 * b + a] * v[6 * b + a];
        }
    }
    double joints = 0;
    for (std::int32_t b = 0; b + 1 < N; ++b) {
        for (int a = 3; a < 6; ++a) {
            const double d = v[6 * (b + 1) + a] - v[6 * b + a];
            joints += d * d;
        }
    }
    return metricRotationWeight * rotations + joints;
}

void metricTimes(std::int32_t N, const double* v, double* out)
{
    for (std::int32_t b = 0; b < N; ++b) {
        for (int a = 0; a < 6; ++a) {
            out[6 * b + a] = a < 3 ? 0.0 : metricRotationWeight * v[6 * b + a];
        }
    }
    for (std::int32_t b = 0; b + 1 < N; ++b) {
        for (int a = 3; a < 6; ++a) {
            const double d = v[6 * (b + 1) + a] - v[6 * b + a];
            out[6 * b + a] -= d;
            out[6 * (b + 1) + a] += d;
        }
    }
}

double turnBound(std::int32_t N, const double* step, double maxTurn)
{
    double largest = 0;
    for (std::int32_t b = 0; b < N; ++b) {
        const double* w = step + 6 * b + 3;
        largest = std::max(largest, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
    }
    return largest > maxTurn ? maxTurn / largest : 1.0;
}

void moveChain(const Chain& from, const double* step, bool closeJoints, Chain& to, Chain& turned, double* work)
{
    const std::int32_t N = from.bodyCount;
    const std::size_t nQ = 6 * static_cast<std::size_t>(N);
    if (&to != &from) {
        // The step writes every moved array; the rest is copied (`to` may
        // hold another stage's anchor target or contact strength).
        to.bodyCount = from.bodyCount;
        to.contactStrength = from.contactStrength;
        to.contactWidth = from.contactWidth;
        to.restAngleA = from.restAngleA;
        to.restAngleB = from.restAngleB;
        to.restAngleC = from.restAngleC;
        to.anchorTarget = from.anchorTarget;
        to.clampDirections = from.clampDirections;
    }
    if (!closeJoints || N < 2) {
        applyChainStep(N, chainBodies(from), step, movedChainBodies(to));
        return;
    }
    for (std::size_t r = 0; r < nQ; ++r) {
        work[r] = r % 6 < 3 ? 0.0 : step[r];
    }
    applyChainStep(N, chainBodies(from), work, movedChainBodies(turned));
    // The translations that close every joint, from the clamped body's own.
    double acc[3] = {0, 0, 0};
    const double* last = step + 6 * (N - 1);
    for (int a = 0; a < 3; ++a) {
        work[6 * (N - 1) + a] = last[a];
    }
    for (std::int32_t b = N - 2; b >= 0; --b) {
        for (int a = 0; a < 3; ++a) {
            const double gap = from.bodyPose[7 * b + a] + from.distalOffset[3 * b + a] -
                               from.bodyPose[7 * (b + 1) + a] - from.proximalOffset[3 * (b + 1) + a];
            const double increment =
                (turned.proximalOffset[3 * (b + 1) + a] - from.proximalOffset[3 * (b + 1) + a]) -
                (turned.distalOffset[3 * b + a] - from.distalOffset[3 * b + a]) - gap;
            acc[a] += increment;
            work[6 * b + a] = last[a] + acc[a];
        }
    }
    applyChainStep(N, chainBodies(from), work, movedChainBodies(to));
}

void updatePenaltyWeights(std::int32_t count, const double* y, double primal, double floor, double* nu, bool& each)
{
    if (!each && primal < 1e-2) {
        each = true;
        std::fill(nu, nu + count, 0.0);
    }
    if (each) {
        for (std::int32_t k = 0; k < count; ++k) {
            const double force = std::abs(y[k]);
            if (nu[k] <= 1.01 * force) {
                nu[k] = 2 * force;
            }
        }
    } else if (count > 0) {
        double largest = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            largest = std::max(largest, std::abs(y[k]));
        }
        if (nu[0] <= 1.01 * largest) {
            std::fill(nu, nu + count, 2 * largest);
        }
    }
    for (std::int32_t k = 0; k < count; ++k) {
        nu[k] = std::max(nu[k], floor);
    }
}

}  // namespace quenmir
