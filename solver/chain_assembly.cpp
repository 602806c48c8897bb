#include "solver/chain_assembly.h"

#include <cmath>
#include <limits>

#include "chain/link_gradient.h"

namespace quenmir {

void quaternionOfFrame(double q[4], const double a[3], const double b[3], const double c[3])
{
    // R(k, l): row k of column l of [a b c].
    const double* col[3] = {a, b, c};
    auto R = [&](int k, int l) { return col[l][k]; };
    const double tr = (R(0, 0) + R(1, 1)) + R(2, 2);
    const double diagonal[4] = {tr, R(0, 0), R(1, 1), R(2, 2)};
    int pick = 0;
    for (int k = 1; k < 4; ++k) {
        if (diagonal[k] > diagonal[pick]) {
            pick = k;
        }
    }
    const double radicand = pick == 0 ? 1 + tr : 1 + (2 * R(pick - 1, pick - 1) - tr);
    const double s = 2 * std::sqrt(std::fmax(radicand, 0.0));
    switch (pick) {
    case 0:
        q[0] = s / 4;
        q[1] = (R(2, 1) - R(1, 2)) / s;
        q[2] = (R(0, 2) - R(2, 0)) / s;
        q[3] = (R(1, 0) - R(0, 1)) / s;
        break;
    case 1:
        q[0] = (R(2, 1) - R(1, 2)) / s;
        q[1] = s / 4;
        q[2] = (R(0, 1) + R(1, 0)) / s;
        q[3] = (R(0, 2) + R(2, 0)) / s;
        break;
    case 2:
        q[0] = (R(0, 2) - R(2, 0)) / s;
        q[1] = (R(0, 1) + R(1, 0)) / s;
        q[2] = s / 4;
        q[3] = (R(1, 2) + R(2, 1)) / s;
        break;
    default:
        q[0] = (R(1, 0) - R(0, 1)) / s;
        q[1] = (R(0, 2) + R(2, 0)) / s;
        q[2] = (R(1, 2) + R(2, 1)) / s;
        q[3] = s / 4;
        break;
    }
}

void assembleBodies(Chain& chain, const double* halfLength, double siteOffset)
{
    const std::int32_t n = chain.bodyCount;
    for (std::int32_t b = 0; b < n; ++b) {
        const double h = halfLength[b];
        const double* A = &chain.axisA[3 * b];
        const double* B = &chain.axisB[3 * b];
        const double* C = &chain.axisC[3 * b];
        double* pose = &chain.bodyPose[7 * b];
        for (int k = 0; k < 3; ++k) {
            chain.distalOffset[3 * b + k] = h * B[k];
            chain.proximalOffset[3 * b + k] = -h * B[k];
            chain.contactSiteA[3 * b + k] = pose[k] + siteOffset * A[k];
            chain.contactSiteB[3 * b + k] = pose[k] + chain.proximalOffset[3 * b + k];
        }
        quaternionOfFrame(pose + 3, A, B, C);
    }
    for (int k = 0; k < 3; ++k) {
        chain.anchorTarget[k] = chain.contactSiteB[k];
    }
}

void measureRestAngles(Chain& chain)
{
    const ChainInputs in = chainInputs(chain, std::numeric_limits<double>::epsilon());
    for (std::int32_t i = 0; i + 1 < chain.bodyCount; ++i) {
        detail::LinkAngles angles;
        detail::linkAnglesOf(in, i, angles);
        // Families in the link's column order A, C, B.
        chain.restAngleA[i] = std::atan2(angles.length[0], angles.dot[0]);
        chain.restAngleC[i] = std::atan2(angles.length[1], angles.dot[1]);
        chain.restAngleB[i] = std::atan2(angles.length[2], angles.dot[2]);
    }
}

}  // namespace quenmir
