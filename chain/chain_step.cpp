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
// needs: R - I = sinc W + versine W^2 with W = [w]x, as a matrix, and the unit
// quaternion (half-angle cosine, halfSine * w). Both come from sin and cos of
// t/2 alone: sin t / t = 2 cos(t/2) sin(t/2) / t and (1 - cos t) / t^2 =
// 2 (sin(t/2) / t)^2, neither of which cancels for a small t. Keeping R - I
// rather than R lets every moved vector be v + (R - I) v: a small rotation
// changes v by a small correction, and the matrix is formed once per body
// for the seven vectors and points it turns.
struct BodyRotation {
    double w[3];         // the rotation vector (a unit axis for a long one, below)
    double halfCos;      // cos(t/2)
    double halfSine;     // sin(t/2) / t, so that the quaternion's vector part is halfSine * w
    double turnMinusI[9];  // R - I, column-major
};

// Below this angle sin(t/2) = t/2 and cos(t/2) = 1 in double precision, and
// t itself may have lost bits to underflow in |w|: the limits are exact.
constexpr double tinyAngle = 1e-150;

// R - I = sinc [a]x + versine [a]x^2 for the axis vector a, element by
// element ([a]x^2 = a a' - |a|^2 I).
inline void setTurnMinusI(BodyRotation& r, const double a[3], double sinc, double versine)
{
    const double x = a[0], y = a[1], z = a[2];
    double* m = r.turnMinusI;
    m[0] = -versine * (y * y + z * z);
    m[4] = -versine * (x * x + z * z);
    m[8] = -versine * (x * x + y * y);
    m[1] = sinc * z + versine * (x * y);
    m[3] = versine * (x * y) - sinc * z;
    m[2] = versine * (x * z) - sinc * y;
    m[6] = sinc * y + versine * (x * z);
    m[5] = sinc * x + versine * (y * z);
    m[7] = versine * (y * z) - sinc * x;
}

// A finite w whose |w|^2 overflows (|w| beyond about 1.34e154): scaled by its
// largest component before squaring, as a careful hypot does, into the unit
// axis n and the half angle, formed as (largest / 2) |w / largest| so that it
// stays finite when |w| itself would not. The rotation is then written about
// n: the quaternion's vector part sin(t/2) n (r.w = n, r.halfSine = sin(t/2)),
// sin t = 2 sin(t/2) cos(t/2), 1 - cos t = 2 sin(t/2)^2.
inline BodyRotation rotationOfLongVector(const double w[3])
{
    const double largest = std::fmax(std::fmax(std::fabs(w[0]), std::fabs(w[1])), std::fabs(w[2]));
    const double scaled[3] = {w[0] / largest, w[1] / largest, w[2] / largest};
    const double root = norm3(scaled);  // 1 .. sqrt(3)
    const double half = (0.5 * largest) * root;
    const double s = std::sin(half);
    const double c = std::cos(half);
    BodyRotation r{{scaled[0] / root, scaled[1] / root, scaled[2] / root}, c, s, {}};
    setTurnMinusI(r, r.w, (2.0 * c) * s, 2.0 * (s * s));
    return r;
}

inline BodyRotation rotationOf(const double w[3])
{
    const double t = norm3(w);
    if (std::isinf(t) && std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2])) {
        return rotationOfLongVector(w);
    }
    BodyRotation r{{w[0], w[1], w[2]}, 1.0, 0.5, {}};
    double sinc = 1.0;     // sin t / t
    double versine = 0.5;  // (1 - cos t) / t^2
    if (!(t < tinyAngle)) {  // NaN goes this way and spreads
        const double half = 0.5 * t;
        const double s = std::sin(half);
        const double c = std::cos(half);
        r.halfSine = s / t;
        r.halfCos = c;
        sinc = (2.0 * c) * r.halfSine;
        versine = 2.0 * (r.halfSine * r.halfSine);
    }
    setTurnMinusI(r, w, sinc, versine);
    return r;
}

// (R - I) v, row by row.
inline double turnedPart(const BodyRotation& r, int row, const double v[3])
{
    const double* m = r.turnMinusI;
    return (m[row] * v[0] + m[3 + row] * v[1]) + m[6 + row] * v[2];
}

// R v = v + (R - I) v.
inline void turn(double out[3], const BodyRotation& r, const double v[3])
{
    for (int k = 0; k < 3; ++k) {
        out[k] = v[k] + turnedPart(r, k, v);
    }
}

// A point fixed on the body: s -> p + t + R (s - p), formed as
// (s + t) + (R - I)(s - p) so that a small rotation changes s only by a small
// correction and a pure translation moves it exactly by t.
inline void turnPoint(double out[3], const BodyRotation& r, const double s[3], const double origin[3],
                      const double t[3])
{
    const double d[3] = {s[0] - origin[0], s[1] - origin[1], s[2] - origin[2]};
    for (int k = 0; k < 3; ++k) {
        out[k] = moved(s[k], t[k]) + turnedPart(r, k, d);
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
        const double t[3] = {step[6 * b], step[6 * b + 1], step[6 * b + 2]};
        const double w[3] = {step[6 * b + 3], step[6 * b + 4], step[6 * b + 5]};
        // Everything of body b is read before any of it is written, so `to`
        // may be `from`.
        double origin[3];
        double quaternion[4];
        double siteA[3];
        double siteB[3];
        double vectors[5][3];
        copy3(origin, from.bodyPose + 7 * b);
        for (int e = 0; e < 4; ++e) {
            quaternion[e] = from.bodyPose[7 * b + 3 + e];
        }
        copy3(siteA, from.contactSiteA + 3 * b);
        copy3(siteB, from.contactSiteB + 3 * b);
        for (int v = 0; v < 5; ++v) {
            copy3(vectors[v], fromVectors[v] + 3 * b);
        }

        double* pose = to.bodyPose + 7 * b;
        for (int e = 0; e < 3; ++e) {
            pose[e] = moved(origin[e], t[e]);
        }
        if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) {
            // No rotation: every vector and the orientation stay as they are.
            for (int v = 0; v < 5; ++v) {
                copy3(toVectors[v] + 3 * b, vectors[v]);
            }
            for (int e = 0; e < 3; ++e) {
                to.contactSiteA[3 * b + e] = moved(siteA[e], t[e]);
                to.contactSiteB[3 * b + e] = moved(siteB[e], t[e]);
            }
            for (int e = 0; e < 4; ++e) {
                pose[3 + e] = quaternion[e];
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

void turnChainBodies(std::int32_t bodyCount, const ChainBodies& from, const double* step, const MovedChainBodies& turned)
{
    const double* const fromVectors[5] = {from.axisA, from.axisB, from.axisC, from.distalOffset, from.proximalOffset};
    double* const toVectors[5] = {turned.axisA, turned.axisB, turned.axisC, turned.distalOffset, turned.proximalOffset};
    const auto n = static_cast<std::size_t>(bodyCount);
    for (std::size_t b = 0; b < n; ++b) {
        const double w[3] = {step[6 * b + 3], step[6 * b + 4], step[6 * b + 5]};
        double origin[3];
        double quaternion[4];
        double siteA[3];
        double siteB[3];
        double vectors[5][3];
        copy3(origin, from.bodyPose + 7 * b);
        for (int e = 0; e < 4; ++e) {
            quaternion[e] = from.bodyPose[7 * b + 3 + e];
        }
        copy3(siteA, from.contactSiteA + 3 * b);
        copy3(siteB, from.contactSiteB + 3 * b);
        for (int v = 0; v < 5; ++v) {
            copy3(vectors[v], fromVectors[v] + 3 * b);
        }
        double* pose = turned.bodyPose + 7 * b;
        copy3(pose, origin);
        if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) {
            for (int v = 0; v < 5; ++v) {
                copy3(toVectors[v] + 3 * b, vectors[v]);
            }
            for (int e = 0; e < 3; ++e) {
                turned.contactSiteA[3 * b + e] = 0.0;
                turned.contactSiteB[3 * b + e] = 0.0;
            }
            for (int e = 0; e < 4; ++e) {
                pose[3 + e] = quaternion[e];
            }
            continue;
        }
        const BodyRotation r = rotationOf(w);
        for (int v = 0; v < 5; ++v) {
            turn(toVectors[v] + 3 * b, r, vectors[v]);
        }
        const double dA[3] = {siteA[0] - origin[0], siteA[1] - origin[1], siteA[2] - origin[2]};
        const double dB[3] = {siteB[0] - origin[0], siteB[1] - origin[1], siteB[2] - origin[2]};
        for (int k = 0; k < 3; ++k) {
            turned.contactSiteA[3 * b + k] = turnedPart(r, k, dA);
            turned.contactSiteB[3 * b + k] = turnedPart(r, k, dB);
        }
        turnQuaternion(pose + 3, r, quaternion);
    }
}

void translateTurnedBodies(std::int32_t bodyCount, const ChainBodies& from, const ChainBodies& turned,
                           const double* step, const MovedChainBodies& to)
{
    const double* const turnedVectors[5] = {turned.axisA, turned.axisB, turned.axisC, turned.distalOffset,
                                            turned.proximalOffset};
    double* const toVectors[5] = {to.axisA, to.axisB, to.axisC, to.distalOffset, to.proximalOffset};
    const auto n = static_cast<std::size_t>(bodyCount);
    for (std::size_t b = 0; b < n; ++b) {
        const double t[3] = {step[6 * b], step[6 * b + 1], step[6 * b + 2]};
        const bool still = step[6 * b + 3] == 0.0 && step[6 * b + 4] == 0.0 && step[6 * b + 5] == 0.0;
        double origin[3];
        double siteA[3];
        double siteB[3];
        copy3(origin, from.bodyPose + 7 * b);
        copy3(siteA, from.contactSiteA + 3 * b);
        copy3(siteB, from.contactSiteB + 3 * b);
        double vectors[5][3];
        double quaternion[4];
        double partA[3];
        double partB[3];
        for (int v = 0; v < 5; ++v) {
            copy3(vectors[v], turnedVectors[v] + 3 * b);
        }
        for (int e = 0; e < 4; ++e) {
            quaternion[e] = turned.bodyPose[7 * b + 3 + e];
        }
        copy3(partA, turned.contactSiteA + 3 * b);
        copy3(partB, turned.contactSiteB + 3 * b);
        double* pose = to.bodyPose + 7 * b;
        for (int e = 0; e < 3; ++e) {
            pose[e] = moved(origin[e], t[e]);
        }
        for (int v = 0; v < 5; ++v) {
            copy3(toVectors[v] + 3 * b, vectors[v]);
        }
        for (int e = 0; e < 4; ++e) {
            pose[3 + e] = quaternion[e];
        }
        // As turnPoint forms it: the moved site plus its turned part (a body
        // that does not turn has none, not a zero one: -0.0 + 0.0 is +0.0).
        for (int e = 0; e < 3; ++e) {
            to.contactSiteA[3 * b + e] = still ? moved(siteA[e], t[e]) : moved(siteA[e], t[e]) + partA[e];
            to.contactSiteB[3 * b + e] = still ? moved(siteB[e], t[e]) : moved(siteB[e], t[e]) + partB[e];
        }
    }
}

}  // namespace quenmir
