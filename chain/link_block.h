// Link i joins body i to body i+1: three joint-gap residuals and three bend
// angles less their rest angles, with their 42 gradient entries.
#pragma once

#include <cmath>
#include <cstdint>

#include "chain/chain_types.h"
#include "geometry/vec3.h"

namespace quenmir {

// Gain that turns the cross product c of two axes (with dot product d) into the
// derivative of their bend angle by a small rotation: -1/|c| in exact
// arithmetic, (|c|^2 + d^2)/|c| written so that epsilon keeps it finite as c
// vanishes (about -1/epsilon at c = 0).
inline double angleGain(const double c[3], double d, double epsilon)
{
    const double len = norm3(c);
    const double dd = d * d;
    const double q = -1.0 / (dot3(c, c) + dd);
    const double r = len + dd / (len + epsilon);
    return q * r;
}

// Residual slots S*i .. S*i+5, columns 6i .. 6i+5, entries 42i .. 42i+41.
// Angle residuals and columns come in the order A, C, B.
template <typename Index>
void evaluateLinkBlock(const ChainInputs& in, const ChainOutputs<Index>& out, std::int32_t i)
{
    const std::int32_t body = 3 * i;
    const std::int32_t next = 3 * i + 3;
    const double* uA = in.axisA + body;
    const double* vA = in.axisA + next;
    const double* uB = in.axisB + body;
    const double* vB = in.axisB + next;
    const double* uC = in.axisC + body;
    const double* vC = in.axisC + next;
    const double* a = in.distalOffset + body;
    const double* b = in.proximalOffset + next;
    const double* p = in.bodyPose + 7 * i;
    const double* pNext = in.bodyPose + 7 * i + 7;

    const double dA = dot3(uA, vA);
    const double dB = dot3(uB, vB);
    const double dC = dot3(uC, vC);
    double cA[3];
    double cB[3];
    double cC[3];
    cross3(cA, uA, vA);
    cross3(cB, uB, vB);
    cross3(cC, uC, vC);
    const double thetaA = std::atan2(norm3(cA), dA);
    const double thetaB = std::atan2(norm3(cB), dB);
    const double thetaC = std::atan2(norm3(cC), dC);

    double* residual = out.constraintValues + in.linkStride * i;
    for (int k = 0; k < 3; ++k) {
        residual[k] = ((p[k] + a[k]) - pNext[k]) - b[k];
    }
    residual[3] = thetaA - in.restAngleA[i];
    residual[4] = thetaC - in.restAngleC[i];
    residual[5] = thetaB - in.restAngleB[i];

    const double gA = angleGain(cA, dA, in.epsilon);
    const double gC = angleGain(cC, dC, in.epsilon);
    const double gB = angleGain(cB, dB, in.epsilon);
    double sA[3];
    double sB[3];
    double sC[3];
    for (int k = 0; k < 3; ++k) {
        sA[k] = gA * cA[k];
        sC[k] = gC * cC[k];
        sB[k] = gB * cB[k];
    }

    double Ma[9];
    double Mb[9];
    skew3(Ma, a);
    skew3(Mb, b);

    // Joint column k: translation k of body i, -row k of Ma for its rotation,
    // -1 for translation k of body i+1, row k of Mb for its rotation.
    const std::int32_t row = 6 * i;
    const std::int32_t entry = 42 * i;
    double* pr = out.constraintGradient.pr + entry;
    Index* ir = out.constraintGradient.ir + entry;
    for (int k = 0; k < 3; ++k) {
        double* value = pr + 8 * k;
        Index* rowOf = ir + 8 * k;
        value[0] = 1.0;
        value[1] = -Ma[k + 0];
        value[2] = -Ma[k + 3];
        value[3] = -Ma[k + 6];
        value[4] = -1.0;
        value[5] = Mb[k + 0];
        value[6] = Mb[k + 3];
        value[7] = Mb[k + 6];
        rowOf[0] = static_cast<Index>(row + k);
        rowOf[1] = static_cast<Index>(row + 3);
        rowOf[2] = static_cast<Index>(row + 4);
        rowOf[3] = static_cast<Index>(row + 5);
        rowOf[4] = static_cast<Index>(row + 6 + k);
        rowOf[5] = static_cast<Index>(row + 9);
        rowOf[6] = static_cast<Index>(row + 10);
        rowOf[7] = static_cast<Index>(row + 11);
    }

    // Angle columns: +s on the rotation rows of body i, -s on those of body i+1.
    const double* scaled[3] = {sA, sC, sB};
    for (int k = 0; k < 3; ++k) {
        double* value = pr + 24 + 6 * k;
        Index* rowOf = ir + 24 + 6 * k;
        const double* s = scaled[k];
        for (int m = 0; m < 3; ++m) {
            value[m] = s[m];
            value[3 + m] = -s[m];
            rowOf[m] = static_cast<Index>(row + 3 + m);
            rowOf[3 + m] = static_cast<Index>(row + 9 + m);
        }
    }

    Index* jc = out.constraintGradient.jc + row;
    jc[0] = static_cast<Index>(entry);
    jc[1] = static_cast<Index>(entry + 8);
    jc[2] = static_cast<Index>(entry + 16);
    jc[3] = static_cast<Index>(entry + 24);
    jc[4] = static_cast<Index>(entry + 30);
    jc[5] = static_cast<Index>(entry + 36);
}

}  // namespace quenmir
