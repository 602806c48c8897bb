// The steps that chain_build and chain_from_curve share once the frames and
// the origins of the bodies are known: the offsets, the contact sites, the
// quaternions and the measured rest angles, each in the arithmetic order of
// the Octave toolbox's chain_build, so that both give the same bits.
#pragma once

#include <cstdint>

#include "solver/chain_model.h"

namespace quenmir {

// From chain.axisA .. axisC and the origins (bodyPose rows 0 .. 2): every
// body a rod of 2 * halfLength[b] along its own axisB, its origin at the
// middle: distalOffset = h B, proximalOffset = -h B, contactSiteA = origin
// + siteOffset A, contactSiteB = origin + proximalOffset, the quaternions
// (bodyPose rows 3 .. 6) and the anchor target (contactSiteB of body 0).
void assembleBodies(Chain& chain, const double* halfLength, double siteOffset);

// The unit quaternion (w, x, y, z) of the rotation whose matrix has the
// columns a, b, c, by the largest of its four candidates (Shepperd), so that
// no division is near zero.
void quaternionOfFrame(double q[4], const double a[3], const double b[3], const double c[3]);

// Sets every rest angle to the chain's own bend angle, as the evaluation
// measures it (atan2(|u x v|, u . v) of the axes u, v of bodies i and i+1),
// so that every bend residual of the chain as it stands is 0.
void measureRestAngles(Chain& chain);

}  // namespace quenmir
