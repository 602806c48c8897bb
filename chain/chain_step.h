// The chain's motion: one generalized step applied to every body, exactly as
// the rows of the gradients mean it.
#pragma once

#include <cstdint>

namespace quenmir {

// The per-body arrays that a step moves: 3 x N each, bodyPose 7 x N.
struct ChainBodies {
    const double* axisA;
    const double* axisB;
    const double* axisC;
    const double* distalOffset;
    const double* proximalOffset;
    const double* contactSiteA;
    const double* contactSiteB;
    const double* bodyPose;
};

struct MovedChainBodies {
    double* axisA;
    double* axisB;
    double* axisC;
    double* distalOffset;
    double* proximalOffset;
    double* contactSiteA;
    double* contactSiteB;
    double* bodyPose;
};

// Body b takes step[6b .. 6b+5]: a translation t of its origin, then a
// rotation vector w about it. Origins move by t; axes and offsets turn by
// R = exp([w]x); contact sites turn by R about the old origin and move by t;
// the orientation quaternion (rows 4..7 of bodyPose, w, x, y, z) becomes
// q(w) * q, normalised. A body whose rotation vector is exactly zero keeps its
// vectors and quaternion bit for bit (and a zero translation its points), so
// a zero step changes nothing. `to` may be `from` itself: each body is read
// before it is written. Allocates nothing.
void applyChainStep(std::int32_t bodyCount, const ChainBodies& from, const double* step, const MovedChainBodies& to);

// applyChainStep in two passes, for a caller that needs the turned axes and
// offsets before it can choose the translations (the solver closes the
// joints from them). turnChainBodies writes into `turned` the axes, offsets
// and orientations that applyChainStep(from, step) writes (the step's
// translations are not read), the origins of `from`, and in place of the
// contact sites their turned parts (R - I)(s - origin), zero for a body that
// does not turn. translateTurnedBodies then writes into `to` exactly what
// applyChainStep(from, step) writes, bit for bit, for a step whose rotations
// are those `turned` was made with: the axes, offsets and orientations taken
// from `turned`, so that no rotation is formed twice. `to` may be `from`,
// but not `turned`. Allocate nothing.
void turnChainBodies(std::int32_t bodyCount, const ChainBodies& from, const double* step, const MovedChainBodies& turned);
void translateTurnedBodies(std::int32_t bodyCount, const ChainBodies& from, const ChainBodies& turned,
                           const double* step, const MovedChainBodies& to);

}  // namespace quenmir
