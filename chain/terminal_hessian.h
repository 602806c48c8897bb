// The clamp's and the anchor's shares of the Hessian of the Lagrangian: both
// in the rotation-rotation block of a single body, as their residuals are
// linear in the translations. Their residuals and gradient are in
// terminal_gradient.h.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"
#include "chain/stage_geometry.h"

namespace quenmir {

// Body L = N-1, multipliers 6L+3 .. 6L+5 on axisA . g0, axisA . g1 and
// axisC . g0 (the origin residuals are linear): with h = l3 g0 + l4 g1,
//     sym(h a') - (h . a) I + l5 (sym(g0 c') - (g0 . c) I),
// a = axisA and c = axisC of body L, added into its diagonal block.
inline void evaluateClampHessian(const ChainInputs& in, const double* __restrict multipliers, double* __restrict block)
{
    const std::int32_t last = in.bodyCount - 1;
    const double* l = multipliers + 6 * last + 3;
    const double* g0 = in.clampDirections;
    const double* g1 = in.clampDirections + 3;
    const double h[3] = {l[0] * g0[0] + l[1] * g1[0], l[0] * g0[1] + l[1] * g1[1], l[0] * g0[2] + l[1] * g1[2]};
    const double k[3] = {l[2] * g0[0], l[2] * g0[1], l[2] * g0[2]};
    detail::addTurnedVectorTerm(block, h, in.axisA + 3 * last, 1.0);
    detail::addTurnedVectorTerm(block, k, in.axisC + 3 * last, 1.0);
}

// The anchored point P = contactSiteB of body 0, multipliers M-3 .. M-1 on
// P - target: sym(l r') - (l . r) I with the lever r = P - origin of body 0,
// added into its diagonal block.
inline void evaluateAnchorHessian(const ChainInputs& in, const double* __restrict multipliers, double* __restrict block)
{
    const double* l = multipliers + in.constraintCount - 3;
    const double* point = in.contactSiteB;
    const double* origin = in.bodyPose;
    double lever[3];
    detail::leverArm(lever, point, origin);
    detail::addTurnedVectorTerm(block, l, lever, 1.0);
}

}  // namespace quenmir
