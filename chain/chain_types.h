// The records that one evaluation reads and writes.
#pragma once

#include <cstdint>

namespace quenmir {

// The eighteen inputs of one call in input order, plus the host's relative
// accuracy. Arrays are read-only views of caller storage; per-body vectors
// are 3 x N column-major (body b at element 3b), pose records 7 x N (origin
// of body b at elements 7b .. 7b+2).
struct ChainInputs {
    std::int32_t bodyCount;        // N
    std::int32_t constraintCount;  // M, 6N + 3
    std::int32_t linkStride;       // S, 6
    double contactStrength;
    double contactWidth;
    const double* axisA;
    const double* axisB;
    const double* axisC;
    const double* distalOffset;    // origin to the joint with the next body
    const double* proximalOffset;  // origin to the joint with the previous body
    const double* contactSiteA;
    const double* contactSiteB;    // the entry of body 0 is the anchored point
    const double* bodyPose;
    const double* restAngleA;
    const double* restAngleB;
    const double* restAngleC;
    const double* anchorTarget;
    const double* clampDirections;  // g0 = elements 0 .. 2, g1 = 3 .. 5
    double epsilon;
};

// Compressed-column storage of the constraint gradient, written in the host's
// own index type: pr and ir hold 42N - 9 entries, jc holds M + 1 starts.
template <typename Index>
struct SparseColumns {
    double* pr;
    Index* ir;
    Index* jc;
};

// Caller-provided output storage. constraintValues holds M doubles and
// contactGradient 6N doubles, which must be zero on entry (it is only added
// into); every element of constraintValues, pr, ir and jc is written.
template <typename Index>
struct ChainOutputs {
    double* constraintValues;
    SparseColumns<Index> constraintGradient;
    double* contactGradient;
};

}  // namespace quenmir
