#include "solver/chain_build.h"

#include <cmath>
#include <vector>

#include "chain/chain_contract.h"
#include "solver/chain_assembly.h"

namespace quenmir {

namespace {

// Rodrigues: R = I + (sin t / t) W + 2 (sin(t/2) / t)^2 W^2, W^2 = w w' - t^2 I,
// column-major, in the Octave toolbox's order of operations.
void rotationMatrix(double R[9], double x, double y, double z)
{
    const double t = std::sqrt((x * x + y * y) + z * z);
    double a = 1, b = 0;
    if (t != 0) {
        a = std::sin(t) / t;
        const double half = std::sin(t / 2) / t;
        b = 2 * (half * half);
    }
    const double tt = t * t;
    R[0] = 1 + b * (x * x - tt);
    R[1] = a * z + b * (y * x);
    R[2] = -a * y + b * (z * x);
    R[3] = -a * z + b * (x * y);
    R[4] = 1 + b * (y * y - tt);
    R[5] = a * x + b * (z * y);
    R[6] = a * y + b * (x * z);
    R[7] = -a * x + b * (y * z);
    R[8] = 1 + b * (z * z - tt);
}

// F <- F T (3 x 3, column-major), each element summed as the reference BLAS
// product sums it: from zero, term after term.
void multiplyInto(double F[9], const double T[9])
{
    double P[9];
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int l = 0; l < 3; ++l) {
                sum = sum + T[3 * j + l] * F[3 * l + i];
            }
            P[3 * j + i] = sum;
        }
    }
    for (int k = 0; k < 9; ++k) {
        F[k] = P[k];
    }
}

}  // namespace

ToolkitFault chainBuildFault(const char* caller, double bodyCount, const ChainBuildOptions& options)
{
    if (!(bodyCount >= 1) || bodyCount != std::trunc(bodyCount) || bodyCount > maxBodyCount) {
        return toolkitFault(badArgumentIdentifier, caller,
                            "the first argument (N) must be a whole number of at least 1 (at most %d), got %.10g",
                            static_cast<int>(maxBodyCount), bodyCount);
    }
    for (const ToolkitFault& fault : {optionFault(caller, "length", options.length, false),
                                      optionFault(caller, "contactStrength", options.contactStrength, true),
                                      optionFault(caller, "contactWidth", options.contactWidth, false),
                                      optionFault(caller, "siteOffset", options.siteOffset, true)}) {
        if (fault) {
            return fault;
        }
    }
    return {};
}

Chain buildChain(std::int32_t bodyCount, const ChainBuildOptions& options)
{
    const std::int32_t n = bodyCount;
    Chain chain = makeChain(n);
    chain.contactStrength = options.contactStrength;
    chain.contactWidth = options.contactWidth;

    // Link i joins body i to body i+1 and turns the frame by the rotation
    // vector w_i; the frames follow from the clamped body backwards.
    double frame[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};  // columns axisA, axisB, axisC
    auto store = [&](std::int32_t b) {
        for (int k = 0; k < 3; ++k) {
            chain.axisA[3 * b + k] = frame[k];
            chain.axisB[3 * b + k] = frame[3 + k];
            chain.axisC[3 * b + k] = frame[6 + k];
        }
    };
    store(n - 1);
    for (std::int32_t b = n - 2; b >= 0; --b) {
        const double i = b;
        double turn[9];
        rotationMatrix(turn, 0.32 + 0 * i, 0.26 + 0.08 * std::sin(0.7 * i), 0.38 + 0.06 * std::cos(0.5 * i));
        multiplyInto(frame, turn);
        store(b);
    }

    // Each origin lies half a rod along its own axisB below the joint, which
    // lies half a rod along axisB below the next body's origin; the origins
    // are the running sums from the clamped end.
    const double half = options.length / 2;
    double sum[3] = {0, 0, 0};
    for (std::int32_t b = n - 2; b >= 0; --b) {
        for (int k = 0; k < 3; ++k) {
            const double rise = half * (chain.axisB[3 * b + k] + chain.axisB[3 * b + 3 + k]);
            sum[k] = b == n - 2 ? rise : sum[k] + rise;
            chain.bodyPose[7 * b + k] = -sum[k];
        }
    }
    const std::vector<double> halfLength(static_cast<std::size_t>(n), half);
    assembleBodies(chain, halfLength.data(), options.siteOffset);
    chain.clampDirections = {1, 0, 0, 0, 1, 0};
    measureRestAngles(chain);
    return chain;
}

}  // namespace quenmir
