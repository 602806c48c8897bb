// A chain that owns its arrays: what the toolkit builds, the solver moves and
// every host reads back. Each field is stored as the evaluation reads it
// (chain/chain_types.h): per-body vectors 3 x N column-major, bodyPose 7 x N,
// rest angles N - 1, anchorTarget 3, clampDirections 6.
#pragma once

#include <cstdint>
#include <vector>

#include "chain/chain_step.h"
#include "chain/chain_types.h"

namespace quenmir {

struct Chain {
    std::int32_t bodyCount = 0;
    double contactStrength = 0;
    double contactWidth = 1;
    std::vector<double> axisA, axisB, axisC;
    std::vector<double> distalOffset, proximalOffset;
    std::vector<double> contactSiteA, contactSiteB;
    std::vector<double> bodyPose;
    std::vector<double> restAngleA, restAngleB, restAngleC;
    std::vector<double> anchorTarget;     // 3
    std::vector<double> clampDirections;  // 6: g0, then g1
};

// One row of the field table: the one place that says which fields a chain
// has, in the order quenmir takes them after its three counts, and their
// sizes (rows x (perBody N + extra) columns).
struct ChainField {
    const char* name;
    int rows;
    int perBody;
    int extra;
    bool moving;  // moved by a step (applyChainStep's arrays)
};
inline constexpr ChainField chainFields[] = {
    {"contactStrength", 1, 0, 1, false}, {"contactWidth", 1, 0, 1, false}, {"axisA", 3, 1, 0, true},
    {"axisB", 3, 1, 0, true},           {"axisC", 3, 1, 0, true},         {"distalOffset", 3, 1, 0, true},
    {"proximalOffset", 3, 1, 0, true},  {"contactSiteA", 3, 1, 0, true},  {"contactSiteB", 3, 1, 0, true},
    {"bodyPose", 7, 1, 0, true},        {"restAngleA", 1, 1, -1, false},  {"restAngleB", 1, 1, -1, false},
    {"restAngleC", 1, 1, -1, false},    {"anchorTarget", 3, 0, 1, false}, {"clampDirections", 3, 0, 2, false},
};
inline constexpr int chainFieldCount = sizeof(chainFields) / sizeof(chainFields[0]);

// A chain of N bodies with every array sized and zero (contactWidth 1).
Chain makeChain(std::int32_t bodyCount);

// The views an evaluation reads (epsilon as given) and a step moves.
ChainInputs chainInputs(const Chain& chain, double epsilon);
ChainBodies chainBodies(const Chain& chain);
MovedChainBodies movedChainBodies(Chain& chain);

}  // namespace quenmir
