#include "solver/chain_from_curve.h"

#include <cmath>

#include "chain/chain_contract.h"
#include "geometry/vec3.h"
#include "solver/chain_assembly.h"

namespace quenmir {

namespace {

constexpr double turnBackLimit = 1e-6;  // a bend this close to pi: the rods fold back

void difference(double out[3], const double* to, const double* from)
{
    for (int k = 0; k < 3; ++k) {
        out[k] = to[k] - from[k];
    }
}

double angleBetween(const double u[3], const double v[3])
{
    double c[3];
    cross3(c, u, v);
    return std::atan2(norm3(c), dot3(u, v));
}

// |a - (a . t) t| / |a| for a unit t: how far a stands off the line of t.
double offLine(const double* a, const double t[3])
{
    const double along = dot3(a, t);
    double off[3] = {a[0] - along * t[0], a[1] - along * t[1], a[2] - along * t[2]};
    const double size = norm3(a);
    return size > 0 ? norm3(off) / size : 0;
}

// a less its part along the unit t, normalised, into out.
void perpendicularUnit(double out[3], const double* a, const double t[3])
{
    const double along = dot3(a, t);
    for (int k = 0; k < 3; ++k) {
        out[k] = a[k] - along * t[k];
    }
    const double size = norm3(out);
    for (int k = 0; k < 3; ++k) {
        out[k] /= size;
    }
}

}  // namespace

ToolkitFault curveFault(const char* caller, const double* points, std::int64_t pointCount,
                        const CurveOptions& options)
{
    if (pointCount < 2 || pointCount > std::int64_t{maxBodyCount} + 1) {
        return toolkitFault(badArgumentIdentifier, caller,
                            "the first argument (points) must hold 2 .. %d points (3 x (N + 1) for N bodies), got %lld",
                            static_cast<int>(maxBodyCount) + 1, static_cast<long long>(pointCount));
    }
    for (std::int64_t p = 0; p < 3 * pointCount; ++p) {
        if (!std::isfinite(points[p])) {
            return toolkitFault(badCurveIdentifier, caller, "points(:, %lld) must be finite, got %g in row %lld",
                                static_cast<long long>(p / 3 + 1), points[p], static_cast<long long>(p % 3 + 1));
        }
    }
    for (const ToolkitFault& fault :
         {optionFault(caller, "contactStrength", options.contactStrength, true),
          options.contactWidth ? optionFault(caller, "contactWidth", *options.contactWidth, false) : ToolkitFault{},
          options.siteOffset ? optionFault(caller, "siteOffset", *options.siteOffset, true) : ToolkitFault{}}) {
        if (fault) {
            return fault;
        }
    }
    const std::int64_t n = pointCount - 1;
    double previous[3] = {0, 0, 0};
    for (std::int64_t b = 0; b < n; ++b) {
        double rod[3];
        difference(rod, points + 3 * (b + 1), points + 3 * b);
        const double length = norm3(rod);
        if (!(length > 0)) {
            return toolkitFault(badCurveIdentifier, caller,
                                "points(:, %lld) and points(:, %lld) are equal: body %lld would have length 0 "
                                "(remove repeated points)",
                                static_cast<long long>(b + 1), static_cast<long long>(b + 2),
                                static_cast<long long>(b));
        }
        if (b > 0 && angleBetween(previous, rod) > M_PI - turnBackLimit) {
            return toolkitFault(badCurveIdentifier, caller,
                                "the curve turns back on itself at points(:, %lld) (the rods of bodies %lld and %lld "
                                "point opposite ways)",
                                static_cast<long long>(b + 1), static_cast<long long>(b - 1),
                                static_cast<long long>(b));
        }
        for (int k = 0; k < 3; ++k) {
            previous[k] = rod[k] / length;
        }
        if (options.axisA != nullptr) {
            const double* a = options.axisA + 3 * b;
            if (!(std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]))) {
                return toolkitFault(badOptionIdentifier, caller, "opts.axisA(:, %lld) must be finite",
                                    static_cast<long long>(b + 1));
            }
            if (!(offLine(a, previous) > 1e-8)) {
                return toolkitFault(badOptionIdentifier, caller,
                                    "opts.axisA(:, %lld) must stand off the rod of body %lld (from points(:, %lld) to "
                                    "points(:, %lld)), got a vector along it or zero",
                                    static_cast<long long>(b + 1), static_cast<long long>(b),
                                    static_cast<long long>(b + 1), static_cast<long long>(b + 2));
            }
        }
        if (options.twist != nullptr && !std::isfinite(options.twist[b])) {
            return toolkitFault(badOptionIdentifier, caller, "opts.twist(%lld) must be finite, got %g",
                                static_cast<long long>(b + 1), options.twist[b]);
        }
    }
    if (options.axisA != nullptr && (options.twist != nullptr || options.lastAxisA != nullptr)) {
        return toolkitFault(badOptionIdentifier, caller,
                            "opts.axisA gives every frame: give it alone, not with opts.%s",
                            options.twist != nullptr ? "twist" : "lastAxisA");
    }
    if (options.lastAxisA != nullptr) {
        const double* a = options.lastAxisA;
        if (!(std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2])) || !(offLine(a, previous) > 1e-8)) {
            return toolkitFault(badOptionIdentifier, caller,
                                "opts.lastAxisA must be a finite 3-vector standing off the last rod (from "
                                "points(:, %lld) to points(:, %lld))",
                                static_cast<long long>(n), static_cast<long long>(n + 1));
        }
    }
    return {};
}

CurveChain chainFromCurve(const double* points, std::int32_t pointCount, const CurveOptions& options)
{
    const std::int32_t n = pointCount - 1;
    CurveChain result{makeChain(n), {0, 0, 0}, {}};
    Chain& chain = result.chain;
    std::vector<double> halfLength(static_cast<std::size_t>(n));
    double total = 0;
    for (std::int32_t b = 0; b < n; ++b) {
        double rod[3];
        difference(rod, points + 3 * (b + 1), points + 3 * b);
        const double length = norm3(rod);
        halfLength[b] = length / 2;
        total += length;
        for (int k = 0; k < 3; ++k) {
            chain.axisB[3 * b + k] = rod[k] / length;
        }
    }
    const double meanRod = total / n;
    chain.contactStrength = options.contactStrength;
    chain.contactWidth = options.contactWidth ? *options.contactWidth : defaultWidthPerRod * meanRod;
    const double siteOffset = options.siteOffset ? *options.siteOffset : defaultSitePerRod * meanRod;

    double* A = chain.axisA.data();
    const double* B = chain.axisB.data();
    const std::int32_t last = n - 1;
    if (options.axisA != nullptr) {
        for (std::int32_t b = 0; b < n; ++b) {
            perpendicularUnit(A + 3 * b, options.axisA + 3 * b, B + 3 * b);
        }
    } else {
        double start[3];
        const double* tLast = B + 3 * last;
        double normal[3] = {0, 0, 0};
        if (n >= 2) {
            cross3(normal, B + 3 * (last - 1), tLast);
        }
        if (options.lastAxisA != nullptr) {
            perpendicularUnit(start, options.lastAxisA, tLast);
        } else if (norm3(normal) > 1e-8) {
            const double size = norm3(normal);
            for (double& v : normal) {
                v /= size;
            }
            double inPlane[3];
            cross3(inPlane, tLast, normal);
            const double mix[3] = {normal[0] + inPlane[0], normal[1] + inPlane[1], normal[2] + inPlane[2]};
            perpendicularUnit(start, mix, tLast);
        } else {
            int least = 0;
            for (int k = 1; k < 3; ++k) {
                if (std::fabs(tLast[k]) < std::fabs(tLast[least])) {
                    least = k;
                }
            }
            double axis[3] = {0, 0, 0};
            axis[least] = 1;
            perpendicularUnit(start, axis, tLast);
        }
        for (int k = 0; k < 3; ++k) {
            A[3 * last + k] = start[k];
        }
        // The rotation about u x v that takes the unit u to the unit v, on a:
        // (u . v) a + (u x v) x a + ((u x v) . a) (u x v) / (1 + u . v).
        for (std::int32_t b = last - 1; b >= 0; --b) {
            const double* u = B + 3 * (b + 1);
            const double* v = B + 3 * b;
            const double* a = A + 3 * (b + 1);
            double c[3], ca[3];
            cross3(c, u, v);
            cross3(ca, c, a);
            const double d = dot3(u, v);
            const double along = dot3(c, a) / (1 + d);
            const double moved[3] = {d * a[0] + ca[0] + along * c[0], d * a[1] + ca[1] + along * c[1],
                                     d * a[2] + ca[2] + along * c[2]};
            perpendicularUnit(A + 3 * b, moved, v);
        }
        if (options.twist != nullptr) {
            for (std::int32_t b = 0; b < n; ++b) {
                // Turned about axisB by the right hand: a -> cos a + sin (B x a).
                const double angle = options.twist[b];
                double* a = A + 3 * b;
                double ba[3];
                cross3(ba, B + 3 * b, a);
                const double cs = std::cos(angle), sn = std::sin(angle);
                const double turned[3] = {cs * a[0] + sn * ba[0], cs * a[1] + sn * ba[1], cs * a[2] + sn * ba[2]};
                perpendicularUnit(a, turned, B + 3 * b);
            }
        }
    }
    for (std::int32_t b = 0; b < n; ++b) {
        cross3(&chain.axisC[3 * b], A + 3 * b, B + 3 * b);
    }

    // Origins at the rods' middles, moved so that the last one is the world
    // origin.
    const double* tail = points + 3 * last;
    for (int k = 0; k < 3; ++k) {
        result.translation[k] = -(0.5 * (tail[k] + tail[3 + k]));
    }
    for (std::int32_t b = 0; b < n; ++b) {
        for (int k = 0; k < 3; ++k) {
            chain.bodyPose[7 * b + k] = 0.5 * (points[3 * b + k] + points[3 * b + 3 + k]) + result.translation[k];
        }
    }
    assembleBodies(chain, halfLength.data(), siteOffset);
    for (int k = 0; k < 3; ++k) {
        chain.clampDirections[k] = B[3 * last + k];
        chain.clampDirections[3 + k] = chain.axisC[3 * last + k];
    }
    measureRestAngles(chain);

    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const struct {
            char family;
            double angle;
        } families[3] = {{'A', chain.restAngleA[i]}, {'C', chain.restAngleC[i]}, {'B', chain.restAngleB[i]}};
        for (const auto& f : families) {
            if (f.angle < kinkTolerance || f.angle > M_PI - kinkTolerance) {
                result.kinks.push_back({i, f.family, f.angle});
            }
        }
    }
    return result;
}

}  // namespace quenmir
