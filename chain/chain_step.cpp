#include "chain/chain_step.h"

#include <cmath>
#include <cstddef>

#include "geometry/vec3.h"

namespace quenmir {
namespace {

// x + d, except that a zero d leaves x exactly as it is (-0.0 + 0.0 would
// turn a negative zero positive), so that a zero step moves no bit.
inline double moved(double x, double d) { return d == 0.0 ? x : x + d; }

// The rotation of one body's rotation vector w, in the two forms the step
// needs: R = I + sinc W + versine W^2 with W = [w]x, and the unit quaternion
// (half-angle cosine, halfSine * w). Both come from sin and cos of t/2 alone:
// sin t / t = 2 cos(t/2) sin(t/2) / t and (1 - cos t) / t^2 = 2 (sin(t/2) / t)^2,
// neither of which cancels for a small t.
struct BodyRotation {
    double w[3];
    double sinc;       // sin t / t
    double versine;    // 2 (sin(t/2) / t)^2
    double halfCos;    // cos(t/2)
    double halfSine;   // sin(t/2) / t
};

// Below this angle sin(t/2) = t/2 and cos(t/2) = 1 in double precision, and
// t itself may have lost bits to underflow in |w|: the limits are exact.
constexpr double tinyAngle = 1e-150;

inline BodyRotation rotationOf(const double w[3])
{
    BodyRotation r{{w[0], w[1], w[2]}, 1.0, 0.5, 1.0, 0.5};
    const double t = norm3(w);
    if (!(t < tinyAngle)) {  // NaN goes this way and spreads
        const double half = 0.5 * t;
        const double s = std::sin(half);
        const double c = std::cos(half);
        r.halfSine = s / t;
        r.halfCos = c;
        r.sinc = (2.0 * c) * r.halfSine;
        r.versine = 2.0 * (r.halfSine * r.halfSine);
    }
    return r;
}

// R v = v + (sinc (w x v) + versine (w x (w x v))).
inline void turn(double out[3], const BodyRotation& r, const double v[3])
{
    double a[3];
    double b[3];
    cross3(a, r.w, v);
    cross3(b, r.w, a);
    for (int k = 0; k < 3; ++k) {
        out[k] = v[k] + (r.sinc * a[k] + r.versine * b[k]);
    }
}

// A point fixed on the body: s -> p + t + R (s - p), formed as
// (s + t) + (R - I)(s - p) so that a small rotation changes s only by a small
// correction and a pure translation moves it exactly by t.
inline void turnPoint(double out[3], const BodyRotation& r, const double s[3], const double origin[3],
                      const double t[3])
{
    const double d[3] = {s[0] - origin[0], s[1] - origin[1], s[2] - origin[2]};
    double a[3];
    double b[3];
    cross3(a, r.w, d);
    cross3(b, r.w, a);
    for (int k = 0; k < 3; ++k) {
        out[k] = moved(s[k], t[k]) + (r.sinc * a[k] + r.versine * b[k]);
    }
}

// q(w) * q, normalised; q(w) = (cos(t/2), (sin(t/2)/t) w).
inline void turnQuaternion(double out[4], const BodyRotation& r, const double q[4])
{
    const double p0 = r.halfCos;
    const double pv[3] = {r.halfSine * r.w[0], r.halfSine * r.w[1], r.halfSine * r.w[2]};
    const double* qv = q + 1;
    double pq[3];
    cross3(pq, pv, qv);
    double product[4];
    product[0] = p0 * q[0] - dot3(pv, qv);
    for (int k = 0; k < 3; ++k) {
        product[1 + k] = (p0 * qv[k] + q[0] * pv[k]) + pq[k];
    }
    const double length =
        std::sqrt((product[0] * product[0] + product[1] * product[1]) + (product[2] * product[2] + product[3] * product[3]));
    for (int k = 0; k < 4; ++k) {
        out[k] = product[k] / length;
    }
}

inline void copy3(double out[3], const double v[3])
{
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

}  // namespace

void applyChainStep(std::int32_t bodyCount, const ChainBodies& from, const double* step, const MovedChainBodies& to)
{
    const double* const fromVectors[5] = {from.axisA, from.axisB, from.axisC, from.distalOffset, from.proximalOffset};
    double* const toVectors[5] = {to.axisA, to.axisB, to.axisC, to.distalOffset, to.proximalOffset};
    const auto n = static_cast<std::size_t>(bodyCount);
    for (std::size_t b = 0; b < n; ++b) {
        const double* t = step + 6 * b;
        const double* w = t + 3;
        // Everything of body b is read before any of it is written, so `to`
        // may be `from`.
        double origin[3];
        double quaternion[4];
        double siteA[3];
        double siteB[3];
        double vectors[5][3];
        copy3(origin, from.bodyPose + 7 * b);
        for (int k = 0; k < 4; ++k) {
            quaternion[k] = from.bodyPose[7 * b + 3 + k];
        }
        copy3(siteA, from.contactSiteA + 3 * b);
        copy3(siteB, from.contactSiteB + 3 * b);
        for (int v = 0; v < 5; ++v) {
            copy3(vectors[v], fromVectors[v] + 3 * b);
        }

        double* pose = to.bodyPose + 7 * b;
        for (int k = 0; k < 3; ++k) {
            pose[k] = moved(origin[k], t[k]);
        }
        if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) {
            // No rotation: every vector and the orientation stay as they are.
            for (int v = 0; v < 5; ++v) {
                copy3(toVectors[v] + 3 * b, vectors[v]);
            }
            for (int k = 0; k < 3; ++k) {
                to.contactSiteA[3 * b + k] = moved(siteA[k], t[k]);
                to.contactSiteB[3 * b + k] = moved(siteB[k], t[k]);
            }
            for (int k = 0; k < 4; ++k) {
                pose[3 + k] = quaternion[k];
            }
            continue;
        }
        const BodyRotation r = rotationOf(w);
        for (int v = 0; v < 5; ++v) {
            turn(toVectors[v] + 3 * b, r, vectors[v]);
        }
        turnPoint(to.contactSiteA + 3 * b, r, siteA, origin, t);
        turnPoint(to.contactSiteB + 3 * b, r, siteB, origin, t);
        turnQuaternion(pose + 3, r, quaternion);
    }
}

}  // namespace quenmir
