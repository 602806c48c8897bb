// Pair j's share of the Hessian of the Lagrangian: the second derivatives of
// its contact energy k exp(-|d|^2 / sigma^2), d = siteA_j - siteB_{j+3}, by
// the motions of bodies j and j+3, times the energy weight.
#pragma once

#include <cmath>
#include <cstdint>

#include "chain/chain_types.h"
#include "chain/contact_gradient.h"
#include "chain/hessian_blocks.h"

namespace quenmir {

namespace detail {

// Cross product a x b as a column.
inline void crossInto(double* __restrict out, const double* a, const double* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace detail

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
inline void pairHessian(const ChainInputs& in, std::int32_t j, const detail::PairSeparation& pair, double weight,
                        double sigmaSquared, double* __restrict near, double* __restrict far,
                        double* __restrict partner)
{
    const double d[3] = {pair.d0, pair.d1, pair.d2};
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
    const double* __restrict siteA = in.contactSiteA + 3 * j;
    const double* __restrict siteB = in.contactSiteB + 3 * j + 9;
    const double* __restrict originA = in.bodyPose + 7 * j;
    const double* __restrict originB = in.bodyPose + 7 * j + 21;
    const double rA[3] = {siteA[0] - originA[0], siteA[1] - originA[1], siteA[2] - originA[2]};
    const double rB[3] = {siteB[0] - originB[0], siteB[1] - originB[1], siteB[2] - originB[2]};
    // TA, TB row-major: row r = r x K_r (K_r is column r of K as well).
    double TA[9];
    double TB[9];
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r) {
        detail::crossInto(TA + 3 * r, rA, K + 3 * r);
        detail::crossInto(TB + 3 * r, rB, K + 3 * r);
    }
    // Columns of XA TA, XB TB and XA TB: r x (column c of T).
    double XATA[9];
    double XBTB[9];
    double XATB[9];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const double ta[3] = {TA[c], TA[3 + c], TA[6 + c]};
        const double tb[3] = {TB[c], TB[3 + c], TB[6 + c]};
        detail::crossInto(XATA + 3 * c, rA, ta);
        detail::crossInto(XBTB + 3 * c, rB, tb);
        detail::crossInto(XATB + 3 * c, rA, tb);
    }
    const double F[3] = {weight * d[0], weight * d[1], weight * d[2]};
    const double FrA = (F[0] * rA[0] + F[1] * rA[1]) + F[2] * rA[2];
    const double FrB = (F[0] * rB[0] + F[1] * rB[1]) + F[2] * rB[2];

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
