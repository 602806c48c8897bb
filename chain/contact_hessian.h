// Pair j's share of the Hessian of the Lagrangian: the second derivatives of
// its contact energy k exp(-|d|^2 / sigma^2), d = siteA_j - siteB_{j+3}, by
// the motions of bodies j and j+3, times the energy weight. The gradient is in
// contact_gradient.h.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"
#include "chain/hessian_blocks.h"
#include "chain/stage_geometry.h"
#include "geometry/vec3.h"

namespace quenmir {

// With w the pair's weight (energy weight times the gradient's weight
// -2 k e / sigma^2), F = w d its force, K = w I - (2 w / sigma^2) d d' the
// second derivative by d, levers rA = siteA - origin_j, rB = siteB - origin_{j+3},
// X = [r]x and T = -K X (row r of T is r x K_r):
//     block (j, j)     += [[K, TA], [TA', XA TA + sym(F rA') - (F . rA) I]]
//     block (j+3, j+3) += [[K, TB], [TB', XB TB - sym(F rB') + (F . rB) I]]
//     block (j, j+3)    = [[-K, -TB], [-TA', -XA TB]]
// (the diagonal blocks' upper triangles only; `partner` column-major, all 36).
// `weight` is the energy weight times the gradient's weight for the pair, so
// that a contactWidth of 0 is NaN and an underflowed exp is zero, as there.
inline void accumulatePairHessian(const ChainInputs& in, std::int32_t j, const detail::PairSeparation& pair,
                                  double weight, double sigmaSquared, double* __restrict near,
                                  double* __restrict far, double* __restrict partner)
{
    const double* d = pair.d;
    const double beta = (2.0 * weight) / sigmaSquared;
    double K[9];  // symmetric, column-major
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
#pragma GCC unroll 3
        for (int r = 0; r <= c; ++r) {
            const double value = (r == c ? weight : 0.0) - beta * (d[r] * d[c]);
            K[3 * c + r] = value;
            K[3 * r + c] = value;
        }
    }
    const detail::PairPoints points = detail::pairPointsOf(in, j);
    double rA[3];
    double rB[3];
    detail::leverArm(rA, points.siteA, points.originA);
    detail::leverArm(rB, points.siteB, points.originB);
    // TA, TB row-major: row r = r x K_r (K_r is column r of K as well).
    double TA[9];
    double TB[9];
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r) {
        cross3(TA + 3 * r, rA, K + 3 * r);
        cross3(TB + 3 * r, rB, K + 3 * r);
    }
    // Columns of XA TA, XB TB and XA TB: r x (column c of T).
    double XATA[9];
    double XBTB[9];
    double XATB[9];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const double ta[3] = {TA[c], TA[3 + c], TA[6 + c]};
        const double tb[3] = {TB[c], TB[3 + c], TB[6 + c]};
        cross3(XATA + 3 * c, rA, ta);
        cross3(XBTB + 3 * c, rB, tb);
        cross3(XATB + 3 * c, rA, tb);
    }
    const double F[3] = {weight * d[0], weight * d[1], weight * d[2]};
    const double FrA = dot3(F, rA);
    const double FrB = dot3(F, rB);

#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
#pragma GCC unroll 3
        for (int r = 0; r <= c; ++r) {
            near[6 * c + r] += K[3 * c + r];
            far[6 * c + r] += K[3 * c + r];
            const double symA = 0.5 * (F[r] * rA[c] + F[c] * rA[r]);
            const double symB = 0.5 * (F[r] * rB[c] + F[c] * rB[r]);
            near[detail::rotationOffset + 6 * c + r] += (XATA[3 * c + r] + symA) - (r == c ? FrA : 0.0);
            far[detail::rotationOffset + 6 * c + r] += (XBTB[3 * c + r] - symB) + (r == c ? FrB : 0.0);
        }
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r) {
            near[6 * (3 + c) + r] += TA[3 * r + c];
            far[6 * (3 + c) + r] += TB[3 * r + c];
            partner[6 * c + r] = -K[3 * c + r];
            partner[6 * (3 + c) + r] = -TB[3 * r + c];
            partner[6 * c + 3 + r] = -TA[3 * c + r];
            partner[6 * (3 + c) + 3 + r] = -XATB[3 * c + r];
        }
    }
}

}  // namespace quenmir
