// Link i's share of the Hessian of the Lagrangian: the joint gap and the three
// bend angles, all of it in the rotation-rotation blocks of bodies i and i+1
// (the translations enter the link's residuals linearly). The residuals and
// their gradient are in link_gradient.h.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"
#include "chain/hessian_blocks.h"
#include "chain/stage_geometry.h"
#include "geometry/vec3.h"

namespace quenmir {

namespace detail {

// Bend angle theta(u, v) of one axis family with multiplier m, u turned by
// body i and v by body i+1. With s = gain * c (c = u x v) the gradient entries
// of the angle, P = s x u, Q = s x v and gam = -gain (1/|c| in exact
// arithmetic), the blocks are
//     H_ii += m S,  H_{i+1,i+1} += m S,  H_{i,i+1} += m (-S - [s]x / 2),
//     S = gam (P Q' + Q P') / 2,
// the exact second derivatives of the angle wherever |c| is well above
// epsilon. The gain is the gradient's own, so both vanish together when the
// axes are parallel (c = 0: finite, zero blocks) and both are NaN for a zero
// axis.
inline void addBendAngleTerm(double* __restrict proximal, double* __restrict distal,
                             double* __restrict neighbour, const double* __restrict u,
                             const double* __restrict v, double m, double epsilon)
{
    const BendGeometry bend = bendGeometryOf(u, v, epsilon);
    const double gain = bend.gain;
    const double s0 = gain * bend.cross[0], s1 = gain * bend.cross[1], s2 = gain * bend.cross[2];
    // P = s x u and Q = s x v on scalars: the order in which the compiler
    // meets these products decides which NaN survives where two meet, and
    // these bits are recorded.
    const double u0 = u[0], u1 = u[1], u2 = u[2];
    const double v0 = v[0], v1 = v[1], v2 = v[2];
    const double p0 = s1 * u2 - s2 * u1, p1 = s2 * u0 - s0 * u2, p2 = s0 * u1 - s1 * u0;
    const double q0 = s1 * v2 - s2 * v1, q1 = s2 * v0 - s0 * v2, q2 = s0 * v1 - s1 * v0;
    const double k = 0.5 * (m * -gain);
    // m S, element (r, c) = k (p_r q_c + q_r p_c), upper triangle.
    const double S00 = k * (2.0 * (p0 * q0)), S11 = k * (2.0 * (p1 * q1)), S22 = k * (2.0 * (p2 * q2));
    const double S01 = k * (p0 * q1 + q0 * p1), S02 = k * (p0 * q2 + q0 * p2), S12 = k * (p1 * q2 + q1 * p2);
    double* __restrict a = proximal + rotationOffset;
    double* __restrict b = distal + rotationOffset;
    a[0] += S00, a[6] += S01, a[7] += S11, a[12] += S02, a[13] += S12, a[14] += S22;
    b[0] += S00, b[6] += S01, b[7] += S11, b[12] += S02, b[13] += S12, b[14] += S22;
    // m (-S - [s]x / 2), column-major 3 x 3.
    const double h = 0.5 * m;
    neighbour[0] -= S00;
    neighbour[1] -= S01 + h * s2;
    neighbour[2] -= S02 - h * s1;
    neighbour[3] -= S01 - h * s2;
    neighbour[4] -= S11;
    neighbour[5] -= S12 + h * s0;
    neighbour[6] -= S02 + h * s1;
    neighbour[7] -= S12 - h * s0;
    neighbour[8] -= S22;
}

}  // namespace detail

// Adds link i's terms into the diagonal blocks of body i (`proximal`) and body
// i+1 (`distal`) and sets the 3 x 3 rotation block `neighbour` (rows body i,
// columns body i+1, column-major). Multipliers 6i .. 6i+5: joint gap x, y, z,
// then bend angles A, C, B.
inline void evaluateLinkHessian(const ChainInputs& in, const double* __restrict multipliers, std::int32_t i,
                                double* __restrict proximal, double* __restrict distal,
                                double* __restrict neighbour)
{
    const double* l = multipliers + 6 * i;
    // gap = p_i + a - p_{i+1} - b: a turns with body i, b with body i+1.
    detail::addTurnedVectorTerm(proximal, l, in.distalOffset + 3 * i, 1.0);
    detail::addTurnedVectorTerm(distal, l, in.proximalOffset + 3 * i + 3, -1.0);
    for (int e = 0; e < 9; ++e) {
        neighbour[e] = 0.0;
    }
    const double* axes[3] = {in.axisA, in.axisC, in.axisB};
#pragma GCC unroll 3
    for (int f = 0; f < 3; ++f) {
        const double* u = axes[f] + 3 * i;
        detail::addBendAngleTerm(proximal, distal, neighbour, u, u + 3, l[3 + f], in.epsilon);
    }
}

}  // namespace quenmir
