// Link i joins body i to body i+1: three joint-gap residuals and three bend
// angles less their rest angles, with their 42 gradient entries. Its second
// derivatives are in link_hessian.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "chain/chain_types.h"
#include "chain/stage_geometry.h"

namespace quenmir {

namespace detail {

// What link i's angle residuals and columns need, per axis family in column
// order A, C, B: the length of the cross product and the dot product (the two
// arguments of atan2), and the scaled cross product s = gain * c, from the
// family's bend geometry.
struct LinkAngles {
    double length[3];
    double dot[3];
    double scaled[3][3];
};

inline void linkAnglesOf(const ChainInputs& in, std::int32_t i, LinkAngles& angles)
{
    const double* axes[3] = {in.axisA, in.axisC, in.axisB};
#pragma GCC unroll 3
    for (int f = 0; f < 3; ++f) {
        const double* u = axes[f] + 3 * i;
        const BendGeometry bend = bendGeometryOf(u, u + 3, in.epsilon);
        angles.length[f] = bend.length;
        angles.dot[f] = bend.dot;
        angles.scaled[f][0] = bend.gain * bend.cross[0];
        angles.scaled[f][1] = bend.gain * bend.cross[1];
        angles.scaled[f][2] = bend.gain * bend.cross[2];
    }
}

// Row offsets of a link's 42 entries from its first row 6i, and its column
// starts from its first entry 42i: the fixed pattern, the same for every link,
// in the index type itself so that storing it is one add per element.
template <typename Index>
struct LinkPattern {
    static constexpr Index rowOffsets[42] = {
        0, 3, 4, 5, 6, 9, 10, 11,  // joint x
        1, 3, 4, 5, 7, 9, 10, 11,  // joint y
        2, 3, 4, 5, 8, 9, 10, 11,  // joint z
        3, 4, 5, 9, 10, 11,        // angle A
        3, 4, 5, 9, 10, 11,        // angle C
        3, 4, 5, 9, 10, 11,        // angle B
    };
    static constexpr Index columnStarts[6] = {0, 8, 16, 24, 30, 36};
};

// Link i's joint columns 6i .. 6i+2 (entries 42i .. 42i+23, values and rows)
// and the starts of all six of its columns. Column k: 1 for translation k of
// body i, the negated row k of skew3(a) for its rotation, -1 for translation
// k of body i+1, row k of skew3(b) for its rotation. The negated diagonal
// zeros of skew3(a) are -0.0, those of skew3(b) +0.0; a negated negation is
// the element itself.
template <typename Index>
inline void storeJointColumns(const ChainOutputs<Index>& out, std::int32_t i, double a0, double a1, double a2,
                              double b0, double b1, double b2)
{
    double* __restrict pr = out.constraintGradient.pr + 42 * i;
    pr[0] = 1.0;
    pr[1] = -0.0;
    pr[2] = a2;
    pr[3] = -a1;
    pr[4] = -1.0;
    pr[5] = 0.0;
    pr[6] = -b2;
    pr[7] = b1;
    pr[8] = 1.0;
    pr[9] = -a2;
    pr[10] = -0.0;
    pr[11] = a0;
    pr[12] = -1.0;
    pr[13] = b2;
    pr[14] = 0.0;
    pr[15] = -b0;
    pr[16] = 1.0;
    pr[17] = a1;
    pr[18] = -a0;
    pr[19] = -0.0;
    pr[20] = -1.0;
    pr[21] = -b1;
    pr[22] = b0;
    pr[23] = 0.0;
    const Index row = static_cast<Index>(6 * i);
    Index* __restrict ir = out.constraintGradient.ir + 42 * i;
#pragma GCC unroll 24
    for (int e = 0; e < 24; ++e) {
        ir[e] = row + LinkPattern<Index>::rowOffsets[e];
    }
    const Index entry = static_cast<Index>(42 * i);
    Index* __restrict jc = out.constraintGradient.jc + 6 * i;
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
        jc[k] = entry + LinkPattern<Index>::columnStarts[k];
    }
}

// Link i's angle columns 6i+3 .. 6i+5 (entries 42i+24 .. 42i+41): +s on the
// rotation rows of body i, -s on those of body i+1.
template <typename Index>
inline void storeAngleColumns(const ChainOutputs<Index>& out, std::int32_t i, const LinkAngles& angles)
{
    double* __restrict pr = out.constraintGradient.pr + 42 * i + 24;
#pragma GCC unroll 3
    for (int f = 0; f < 3; ++f) {
        const double s0 = angles.scaled[f][0], s1 = angles.scaled[f][1], s2 = angles.scaled[f][2];
        pr[6 * f + 0] = s0;
        pr[6 * f + 1] = s1;
        pr[6 * f + 2] = s2;
        pr[6 * f + 3] = -s0;
        pr[6 * f + 4] = -s1;
        pr[6 * f + 5] = -s2;
    }
    const Index row = static_cast<Index>(6 * i);
    Index* __restrict ir = out.constraintGradient.ir + 42 * i;
#pragma GCC unroll 18
    for (int e = 24; e < 42; ++e) {
        ir[e] = row + LinkPattern<Index>::rowOffsets[e];
    }
}

// Asks for the cache lines that link i stores into, ahead of the stores.
inline constexpr std::int32_t prefetchDistance = 4;

template <typename Index>
inline void prefetchLinkOutputs(const ChainInputs& in, const ChainOutputs<Index>& out, std::int32_t i)
{
#if defined(__GNUC__)
    const char* pr = reinterpret_cast<const char*>(out.constraintGradient.pr + 42 * i);
    const char* ir = reinterpret_cast<const char*>(out.constraintGradient.ir + 42 * i);
    for (int line = 0; line < 42 * 8; line += 64) {
        __builtin_prefetch(pr + line, 1);
    }
    for (int line = 0; line < 42 * static_cast<int>(sizeof(Index)); line += 64) {
        __builtin_prefetch(ir + line, 1);
    }
    __builtin_prefetch(out.constraintGradient.jc + 6 * i, 1);
    __builtin_prefetch(out.constraintValues + in.linkStride * i, 1);
#else
    (void)in;
    (void)out;
    (void)i;
#endif
}

}  // namespace detail

// Residual slots S*i .. S*i+5, columns 6i .. 6i+5, entries 42i .. 42i+41.
// Angle residuals and columns come in the order A, C, B.
template <typename Index>
inline void evaluateLinkBlock(const ChainInputs& in, const ChainOutputs<Index>& out, std::int32_t i)
{
    // Every input is read into a local before the first store: the outputs
    // are plain double and Index pointers that could, as far as the compiler
    // knows, point into the inputs, and would force a reload after each store.
    const double* __restrict a = in.distalOffset + 3 * i;
    const double* __restrict b = in.proximalOffset + 3 * i + 3;
    const double* __restrict p = in.bodyPose + 7 * i;
    const double a0 = a[0], a1 = a[1], a2 = a[2];
    const double b0 = b[0], b1 = b[1], b2 = b[2];
    const double gap0 = ((p[0] + a0) - p[7]) - b0;
    const double gap1 = ((p[1] + a1) - p[8]) - b1;
    const double gap2 = ((p[2] + a2) - p[9]) - b2;
    const double restA = in.restAngleA[i];
    const double restB = in.restAngleB[i];
    const double restC = in.restAngleC[i];
    detail::LinkAngles angles;
    detail::linkAnglesOf(in, i, angles);

    // The three atan2 calls stand between the stores: each call leaves the
    // store units idle, so stores placed beside it drain while it computes.
    const double thetaA = std::atan2(angles.length[0], angles.dot[0]);
    double* __restrict residual = out.constraintValues + in.linkStride * i;
    residual[0] = gap0;
    residual[1] = gap1;
    residual[2] = gap2;
    detail::storeJointColumns(out, i, a0, a1, a2, b0, b1, b2);
    const double thetaC = std::atan2(angles.length[1], angles.dot[1]);
    detail::storeAngleColumns(out, i, angles);
    const double thetaB = std::atan2(angles.length[2], angles.dot[2]);
    residual[3] = thetaA - restA;
    residual[4] = thetaC - restC;
    residual[5] = thetaB - restB;
}

// The link stage: evaluateLinkBlock for i = 0 .. N-2 in ascending order, with
// the same values. The output lines of a link a few links ahead are fetched
// while this link computes, so that its stores find them in the cache.
template <typename Index>
inline void evaluateLinkStage(const ChainInputs& in, const ChainOutputs<Index>& out)
{
    const std::int32_t links = in.bodyCount - 1;
    for (std::int32_t i = 0; i < links; ++i) {
        if (i + detail::prefetchDistance < links) {
            detail::prefetchLinkOutputs(in, out, i + detail::prefetchDistance);
        }
        evaluateLinkBlock(in, out, i);
    }
}

}  // namespace quenmir
