// chain_from_curve: a chain whose joints lie on a given polyline (a
// centreline, measured or drawn), at rest as it is built.
//
// The points P_0 .. P_N (N + 1 of them) run from the free end (the anchored
// point, P_0) to the clamped end (P_N). Body b is the rod from P_b to P_(b+1):
// its axisB is the unit vector along it, its origin the rod's middle, its
// distalOffset and proximalOffset half the rod forward and back, as in
// chain_build. Its axisA comes, in this order of precedence,
//   - from options.axisA (given frames: body b's column, less its part along
//     axisB, normalised);
//   - else by parallel transport (the rotation-minimising frame) from the
//     last body to the first, the last body's axisA being options.lastAxisA
//     (less its part along axisB) or, by default, the unit vector halfway
//     between the normal of the last bend's plane and the in-plane normal
//     (a world axis, the one least along axisB, where the last two rods are
//     in line), so that no axis of a planar curve keeps one direction;
//     then turned about axisB by options.twist[b] (radians, the right-hand
//     sense), when given;
// and axisC = axisA x axisB. contactSiteA stands siteOffset out along axisA
// (as in chain_build). The rest angles are the chain's own bend angles
// (as the evaluation measures them), the anchor target its anchored point,
// the clamp directions g0 = axisB, g1 = axisC of the last body: every
// residual is zero up to rounding.
//
// Placement: all points are moved by the translation t = -(P_(N-1) + P_N)/2,
// which brings the last body's origin (where the clamp holds it) to the world
// origin; the result reports t.
//
// A bend angle within kinkTolerance of 0 or pi sits at the kink of the
// unsigned angle; the result lists them. Measured (docs/curves.md): such rest
// angles solve, but a prestress shifts them past the kink, and a straight
// stretch (the angle of axisB at 0, whatever the frames) has no bending
// stiffness to first order. A twist or other frames lift the angles of axisA
// and axisC off 0. Frames that never twist leave each link soft in torsion,
// so chain_prestress cannot balance twisting torques (its imbalance says so).
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain_model.h"
#include "solver/toolkit_fault.h"

namespace quenmir {

inline constexpr double kinkTolerance = 1e-6;

// Lengths default to the curve's own scale, the mean rod length h (chain_build's
// defaults for its rods of length 1): contactWidth h, siteOffset 0.35 h.
inline constexpr double defaultWidthPerRod = 1;
inline constexpr double defaultSitePerRod = 0.35;

struct CurveOptions {
    double contactStrength = 0.05;
    const double* contactWidth = nullptr;  // one number, or none: the default
    const double* siteOffset = nullptr;    // one number, or none: the default
    const double* twist = nullptr;      // N angles, or none
    const double* axisA = nullptr;      // 3 x N (column-major), or none
    const double* lastAxisA = nullptr;  // 3, or none
};

// A bend angle at a kink: link i (bodies i and i+1), family 'A', 'B' or 'C'.
struct RestAngleKink {
    std::int32_t link;
    char family;
    double angle;
};

struct CurveChain {
    Chain chain;
    double translation[3];
    std::vector<RestAngleKink> kinks;  // by link, then A, C, B
};

// The refusal of a call, or no fault: pointCount (the number of points, N + 1,
// 2 .. maxBodyCount + 1), every coordinate finite, no rod of length 0 (two
// equal points in a row), no rod turning back on the one before (a bend within
// 1e-6 of pi, where transport has no direction), the options finite (as
// chain_build's), twist finite, axisA finite and no column along its rod,
// lastAxisA finite and not along the last rod; twist and axisA not both.
// caller names the host function.
ToolkitFault curveFault(const char* caller, const double* points, std::int64_t pointCount,
                        const CurveOptions& options);

// Expects a call that curveFault accepts; points are 3 x pointCount,
// column-major.
CurveChain chainFromCurve(const double* points, std::int32_t pointCount, const CurveOptions& options = {});

}  // namespace quenmir
