// Where every unknown of the chain's KKT matrix sits in the interleaved order
//
//     K = [W + tau D + tauJ J, G_h; G_h', -delta I]
//
// (chain/chain_kkt.h says what each term is; tauJ J couples only the
// rotations of neighbouring bodies, inside the band below).
//
// Body by body: body b's six coordinates (translation, then rotation), then
// the multipliers of the hard constraints it owns: the anchor's 3 for body 0,
// the 3 joint gaps of link b (bodies b and b+1) for b < N-1, the clamp's 6 for
// body N-1. Coordinates of bodies b and d meet in K only when |b - d| <= 3
// (contact pairs three places apart), a multiplier only the coordinates of
// the one or two bodies its constraint reads, so K is banded by bodies.
//
// The natural order of the host is the other one: the 6N coordinates, then
// the 3N + 6 multipliers as the hard columns of the gradient come (joint gaps
// of every link ascending, the clamp's 6, the anchor's 3).
#pragma once

#include <cstdint>

namespace quenmir::kkt {

// Unknowns of the KKT matrix of N bodies.
inline constexpr std::int64_t coordinateCountFor(std::int32_t bodyCount) { return 6 * std::int64_t{bodyCount}; }
inline constexpr std::int64_t multiplierCountFor(std::int32_t bodyCount) { return 3 * std::int64_t{bodyCount} + 6; }
inline constexpr std::int64_t unknownCountFor(std::int32_t bodyCount) { return 9 * std::int64_t{bodyCount} + 6; }

// Unknowns of body b: 6 coordinates plus its multipliers.
inline constexpr std::int32_t bodyWidth(std::int32_t bodyCount, std::int32_t b)
{
    return 6 + (b + 1 < bodyCount ? 3 : 0) + (b == 0 ? 3 : 0) + (b + 1 == bodyCount ? 6 : 0);
}

// Interleaved position of body b's first coordinate.
inline constexpr std::int64_t bodyStart(std::int32_t /*bodyCount*/, std::int32_t b)
{
    return b == 0 ? 0 : 12 + 9 * std::int64_t{b - 1};
}

// Interleaved position of hard multiplier `h` (natural order).
inline constexpr std::int64_t multiplierPosition(std::int32_t bodyCount, std::int64_t h)
{
    const std::int64_t joints = 3 * std::int64_t{bodyCount - 1};
    if (h < joints) {  // joint gap h % 3 of link h / 3, owned by body h / 3
        const auto link = static_cast<std::int32_t>(h / 3);
        return bodyStart(bodyCount, link) + 6 + (link == 0 ? 3 : 0) + h % 3;
    }
    if (h < joints + 6) {  // clamp, owned by body N-1 after its anchor when N = 1
        return bodyStart(bodyCount, bodyCount - 1) + 6 + (bodyCount == 1 ? 3 : 0) + (h - joints);
    }
    return 6 + (h - joints - 6);  // anchor, owned by body 0
}

// Gradient column of hard multiplier `h`: joint gaps are columns 6i .. 6i+2
// of link i, then the clamp's 6 columns and the anchor's 3.
inline constexpr std::int64_t hardColumn(std::int32_t bodyCount, std::int64_t h)
{
    const std::int64_t joints = 3 * std::int64_t{bodyCount - 1};
    return h < joints ? 6 * (h / 3) + h % 3 : 6 * std::int64_t{bodyCount - 1} + (h - joints);
}

// Half-bandwidth of K in the interleaved order: body b's first coordinate
// against the last coordinate of body b+3.
inline constexpr std::int64_t halfBandwidthFor(std::int32_t bodyCount)
{
    std::int64_t widest = bodyWidth(bodyCount, bodyCount - 1) - 1;  // the clamp against its body
    for (std::int32_t b = 0; b < bodyCount && b < 4; ++b) {
        const std::int32_t partner = b + 3 < bodyCount ? b + 3 : bodyCount - 1;
        const std::int64_t reach = bodyStart(bodyCount, partner) + 5 - bodyStart(bodyCount, b);
        widest = reach > widest ? reach : widest;
    }
    // Body 0's multipliers meet body 1's coordinates.
    if (bodyCount >= 2) {
        const std::int64_t link0 = bodyStart(bodyCount, 1) + 5 - 6;
        widest = link0 > widest ? link0 : widest;
    }
    return widest;
}

}  // namespace quenmir::kkt
