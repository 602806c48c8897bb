// The geometry that a stage's gradient and its Hessian both form, written once
// so that both see the same bits: the bend geometry of two axes, the lever arm
// of a point on a body, a contact pair's separation and weight, and the
// second-derivative term of a vector turned by its body.
#pragma once

#include <cmath>
#include <cstdint>

#include "chain/chain_types.h"
#include "chain/hessian_blocks.h"
#include "geometry/vec3.h"

namespace quenmir {

// The gain from the parts that a bend geometry has already formed: len = |c|
// and squaredLength = dot3(c, c), which is the very sum under the square root
// of norm3(c), so one square root per angle serves both uses.
inline double angleGainOfLength(double len, double squaredLength, double d, double epsilon)
{
    const double dd = d * d;
    const double q = -1.0 / (squaredLength + dd);
    const double r = len + dd / (len + epsilon);
    return q * r;
}

// Gain that turns the cross product c of two axes (with dot product d) into the
// derivative of their bend angle by a small rotation: -1/|c| in exact
// arithmetic, (|c|^2 + d^2)/|c| written so that epsilon keeps it finite as c
// vanishes (about -1/epsilon at c = 0).
inline double angleGain(const double c[3], double d, double epsilon)
{
    return angleGainOfLength(norm3(c), dot3(c, c), d, epsilon);
}

namespace detail {

// Two axes u (turned by body i) and v (turned by body i+1) of one family: their
// dot product d, cross product c = u x v, |c| and the gain of angleGain(c, d).
// The bend angle is atan2(|c|, d) and its gradient gain * c.
struct BendGeometry {
    double dot;
    double cross[3];
    double length;
    double gain;
};

inline BendGeometry bendGeometryOf(const double* __restrict u, const double* __restrict v, double epsilon)
{
    // On scalars, each axis read once, and without the overlap checks of
    // cross3: where two NaNs meet, the one that survives depends on the code
    // the compiler makes of this, in every build, and those bits are recorded.
    const double u0 = u[0], u1 = u[1], u2 = u[2];
    const double v0 = v[0], v1 = v[1], v2 = v[2];
    BendGeometry g;
    g.dot = (u0 * v0 + u1 * v1) + u2 * v2;  // dot3(u, v)
    g.cross[0] = u1 * v2 - u2 * v1;          // cross3(u, v)
    g.cross[1] = u2 * v0 - u0 * v2;
    g.cross[2] = u0 * v1 - u1 * v0;
    const double squaredLength = dot3(g.cross, g.cross);
    g.length = std::sqrt(squaredLength);
    g.gain = angleGainOfLength(g.length, squaredLength, g.dot, epsilon);
    return g;
}

// r = point - origin: the lever arm about its body's origin of a point fixed on
// the body, by which a small rotation w moves the point by w x r.
inline void leverArm(double r[3], const double point[3], const double origin[3])
{
    r[0] = point[0] - origin[0];
    r[1] = point[1] - origin[1];
    r[2] = point[2] - origin[2];
}

// Contact pair j: the first contact site of body j against the second of body
// j+3, and their bodies' origins.
struct PairPoints {
    const double* siteA;
    const double* siteB;
    const double* originA;
    const double* originB;
};

inline PairPoints pairPointsOf(const ChainInputs& in, std::int32_t j)
{
    return PairPoints{in.contactSiteA + 3 * j, in.contactSiteB + 3 * j + 9, in.bodyPose + 7 * j,
                      in.bodyPose + 7 * j + 21};
}

// sigma^2 and the gradient's factor -2k, the same for every pair of a call.
struct ContactScale {
    double sigmaSquared;
    double factor;
};

inline ContactScale contactScaleOf(const ChainInputs& in)
{
    return ContactScale{in.contactWidth * in.contactWidth, -2.0 * in.contactStrength};
}

// Pair j's separation d = siteA - siteB and the argument (-q) / sigma^2 of its
// exp, q = dot3(d, d).
struct PairSeparation {
    double d[3];
    double exponent;
};

inline PairSeparation pairSeparationOf(const ChainInputs& in, std::int32_t j, const ContactScale& scale)
{
    // On restrict-qualified scalars: formed through PairPoints and a loop, the
    // batch of separations in the contact stage made a whole evaluation of a
    // thousand bodies about an eighth slower.
    const double* __restrict siteA = in.contactSiteA + 3 * j;
    const double* __restrict siteB = in.contactSiteB + 3 * j + 9;
    const double d0 = siteA[0] - siteB[0];
    const double d1 = siteA[1] - siteB[1];
    const double d2 = siteA[2] - siteB[2];
    const double q = (d0 * d0 + d1 * d1) + d2 * d2;
    return PairSeparation{{d0, d1, d2}, (-q) / scale.sigmaSquared};
}

// The pair's weight -2k exp(-q / sigma^2) / sigma^2: its force is weight * d.
// A contactWidth of 0 makes it NaN, an underflowed exp zero.
inline double pairWeight(const ContactScale& scale, const PairSeparation& pair)
{
    return (scale.factor * std::exp(pair.exponent)) / scale.sigmaSquared;
}

// A rigid vector u turned by its body, under the linear function l . u: its
// second derivative by the rotation is sym(l u') - (l . u) I, added into the
// upper rotation-rotation triangle of `block` with the given sign.
inline void addTurnedVectorTerm(double* __restrict block, const double l[3], const double u[3], double sign)
{
    const double lu = sign * dot3(l, u);
    double* __restrict rot = block + rotationOffset;
    rot[0] += sign * (l[0] * u[0]) - lu;
    rot[6] += sign * (0.5 * (l[0] * u[1] + l[1] * u[0]));
    rot[7] += sign * (l[1] * u[1]) - lu;
    rot[12] += sign * (0.5 * (l[0] * u[2] + l[2] * u[0]));
    rot[13] += sign * (0.5 * (l[1] * u[2] + l[2] * u[1]));
    rot[14] += sign * (l[2] * u[2]) - lu;
}

}  // namespace detail

}  // namespace quenmir
