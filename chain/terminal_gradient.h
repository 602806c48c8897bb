// The two blocks that close the constraint set: the clamped last body and the
// anchored point of the first body. Their second derivatives are in
// terminal_hessian.h.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"
#include "chain/stage_geometry.h"
#include "geometry/vec3.h"

namespace quenmir {

// Body L = N-1: its origin at the world origin, axisA perpendicular to g0 and
// g1, axisC perpendicular to g0. Residuals S*L .. S*L+5, columns and rows
// 6L .. 6L+5, entries 42L .. 42L+20.
template <typename Index>
void evaluateClampBlock(const ChainInputs& in, const ChainOutputs<Index>& out)
{
    const std::int32_t last = in.bodyCount - 1;
    const std::int32_t q = 6 * last;
    const std::int32_t p = 42 * last;
    const double* origin = in.bodyPose + 7 * last;
    const double* axisA = in.axisA + 3 * last;
    const double* axisC = in.axisC + 3 * last;
    const double* g0 = in.clampDirections;
    const double* g1 = in.clampDirections + 3;

    double* residual = out.constraintValues + in.linkStride * last;
    residual[0] = origin[0];
    residual[1] = origin[1];
    residual[2] = origin[2];
    residual[3] = dot3(axisA, g0);
    residual[4] = dot3(axisA, g1);
    residual[5] = dot3(axisC, g0);

    double rotation[3][3];
    cross3(rotation[0], axisA, g0);
    cross3(rotation[1], axisA, g1);
    cross3(rotation[2], axisC, g0);

    double* pr = out.constraintGradient.pr + p;
    Index* ir = out.constraintGradient.ir + p;
    Index* jc = out.constraintGradient.jc + q;
    // Origin columns: 1 on their own translation row, stored zeros on the
    // three rotation rows.
    for (int k = 0; k < 3; ++k) {
        pr[4 * k + 0] = 1.0;
        pr[4 * k + 1] = 0.0;
        pr[4 * k + 2] = 0.0;
        pr[4 * k + 3] = 0.0;
        ir[4 * k + 0] = static_cast<Index>(q + k);
        ir[4 * k + 1] = static_cast<Index>(q + 3);
        ir[4 * k + 2] = static_cast<Index>(q + 4);
        ir[4 * k + 3] = static_cast<Index>(q + 5);
        jc[k] = static_cast<Index>(p + 4 * k);
    }
    // Direction columns: the rotation derivative of dot(axis, g) is axis x g.
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 3; ++m) {
            pr[12 + 3 * k + m] = rotation[k][m];
            ir[12 + 3 * k + m] = static_cast<Index>(q + 3 + m);
        }
        jc[3 + k] = static_cast<Index>(p + 12 + 3 * k);
    }
}

// Anchored point P = contactSiteB of body 0 on anchorTarget T: residuals and
// columns M-3 .. M-1, entries 42L+21 .. 42L+32, and the closing column start.
template <typename Index>
void evaluateAnchorBlock(const ChainInputs& in, const ChainOutputs<Index>& out)
{
    const std::int32_t last = in.bodyCount - 1;
    const std::int32_t p = 42 * last;
    const std::int32_t first = in.constraintCount - 3;
    const double* point = in.contactSiteB;
    const double* target = in.anchorTarget;
    const double* origin = in.bodyPose;

    double* residual = out.constraintValues + first;
    for (int k = 0; k < 3; ++k) {
        residual[k] = point[k] - target[k];
    }
    double lever[3];
    detail::leverArm(lever, point, origin);
    double R[9];
    skew3(R, lever);

    // Column k: 1 on translation row k of body 0, then the negated row k of R
    // on its rotation rows (a rotation w moves P by w x r = -R w).
    double* pr = out.constraintGradient.pr + p + 21;
    Index* ir = out.constraintGradient.ir + p + 21;
    Index* jc = out.constraintGradient.jc + first;
    for (int k = 0; k < 3; ++k) {
        pr[4 * k + 0] = 1.0;
        pr[4 * k + 1] = -R[k + 0];
        pr[4 * k + 2] = -R[k + 3];
        pr[4 * k + 3] = -R[k + 6];
        ir[4 * k + 0] = static_cast<Index>(k);
        ir[4 * k + 1] = static_cast<Index>(3);
        ir[4 * k + 2] = static_cast<Index>(4);
        ir[4 * k + 3] = static_cast<Index>(5);
        jc[k] = static_cast<Index>(p + 21 + 4 * k);
    }
    jc[3] = static_cast<Index>(p + 33);
}

}  // namespace quenmir
