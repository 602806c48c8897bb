// The fixed, seeded chains whose output bits the golden digests record, and
// the hash they are recorded with.
//
// The inputs come from a private generator that uses only exact integer and
// power-of-two arithmetic, so they do not depend on the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "chain/chain_contract.h"
#include "chain/chain_types.h"

namespace quenmir::golden {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kEpsilon = 2.220446049250313e-16;

class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi) from 53 random bits.
    double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53); }
    std::int32_t below(std::int32_t n) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

enum class Twist {
    none,
    identicalAxes,     // axisA of body i+1 equal to that of body i
    oppositeAxes,      // axisB of body i+1 the negation of that of body i
    zeroAxis,          // axisC of one body zero
    nearlyParallel,    // axisA of body i+1 off that of body i by about epsilon
    notANumber,        // NaN in several inputs
    infinite,          // infinities in several inputs
    zeroWidth,         // contactWidth 0
    zeroStrength,      // contactStrength 0
    tinyWidth,         // exp underflows for every pair
    coincidentSites,   // the sites of one pair on top of each other
    signedZeros,       // offsets, lever arm and sites of -0.0 and +0.0
    hugeAndTiny,       // magnitudes near overflow and in the subnormal range
};

struct Case {
    std::int32_t bodyCount;
    Twist twist;
    std::uint64_t seed;
};

// N from 1 to 60: every small N whose layout is special (1 to 7), then sizes
// across the range, with each degenerate input at a few N.
inline constexpr Case kCases[] = {
    {1, Twist::none, 1},
    {2, Twist::none, 2},
    {3, Twist::none, 3},
    {4, Twist::none, 4},
    {5, Twist::none, 5},
    {6, Twist::none, 6},
    {7, Twist::none, 7},
    {13, Twist::none, 8},
    {32, Twist::none, 9},
    {60, Twist::none, 10},
    {2, Twist::identicalAxes, 11},
    {9, Twist::identicalAxes, 12},
    {2, Twist::oppositeAxes, 13},
    {9, Twist::oppositeAxes, 14},
    {1, Twist::zeroAxis, 15},
    {9, Twist::zeroAxis, 16},
    {9, Twist::nearlyParallel, 17},
    {1, Twist::notANumber, 18},
    {8, Twist::notANumber, 19},
    {8, Twist::infinite, 20},
    {4, Twist::zeroWidth, 21},
    {11, Twist::zeroWidth, 22},
    {11, Twist::zeroStrength, 23},
    {10, Twist::tinyWidth, 24},
    {7, Twist::coincidentSites, 25},
    {1, Twist::signedZeros, 26},
    {6, Twist::signedZeros, 27},
    {12, Twist::hugeAndTiny, 28},
    {41, Twist::nearlyParallel, 29},
    {57, Twist::notANumber, 30},
    {3, Twist::zeroAxis, 31},
};
inline constexpr int kCaseCount = sizeof kCases / sizeof kCases[0];

// Inputs 5 .. 17, sized as N bodies read them (never read entries included,
// filled with noise like the rest).
struct Inputs {
    std::int32_t n;
    double strength;
    double width;
    std::vector<double> arrays[13];
    double* at(int position) { return arrays[position - input::axisA].data(); }
};

inline Inputs buildCase(const Case& c)
{
    Inputs in;
    const std::int32_t n = c.bodyCount;
    in.n = n;
    SplitMix rng(c.seed * 0x51ed270b27ULL + 77);
    const std::size_t lengths[13] = {3u * n, 3u * n, 3u * n, 3u * n, 3u * n, 3u * n, 3u * n, 7u * n,
                                     n - 1u, n - 1u, n - 1u, 3,      6};
    for (int k = 0; k < 13; ++k) {
        in.arrays[k].resize(lengths[k] + 1);  // one spare: a short array still has a valid data()
        for (double& x : in.arrays[k]) {
            x = rng.uniform(-2.0, 2.0);
        }
    }
    in.strength = rng.uniform(0.2, 2.0);
    in.width = rng.uniform(1.0, 3.0);

    const std::int32_t link = n >= 2 ? rng.below(n - 1) : 0;  // the link a twist lands on
    const std::int32_t body = rng.below(n);
    double* axisA = in.at(input::axisA);
    double* axisB = in.at(input::axisB);
    double* axisC = in.at(input::axisC);
    switch (c.twist) {
    case Twist::none:
        break;
    case Twist::identicalAxes:
        for (int k = 0; k < 3; ++k) axisA[3 * link + 3 + k] = axisA[3 * link + k];
        break;
    case Twist::oppositeAxes:
        for (int k = 0; k < 3; ++k) axisB[3 * link + 3 + k] = -axisB[3 * link + k];
        break;
    case Twist::zeroAxis:
        for (int k = 0; k < 3; ++k) axisC[3 * body + k] = 0.0;
        break;
    case Twist::nearlyParallel:
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                axisA[3 * i + 3 + k] = axisA[3 * i + k] * (1.0 + kEpsilon * (k + 1) * (i % 3));
            }
        }
        break;
    case Twist::notANumber:
        axisB[3 * body + 1] = kNaN;
        in.at(input::bodyPose)[7 * body] = kNaN;
        in.at(input::contactSiteB)[0] = kNaN;
        in.at(input::clampDirections)[4] = kNaN;
        if (n >= 2) in.at(input::restAngleA)[link] = kNaN;
        break;
    case Twist::infinite:
        axisA[3 * body] = kInf;
        in.at(input::distalOffset)[3 * link + 2] = -kInf;
        in.at(input::contactSiteA)[0] = kInf;
        in.at(input::anchorTarget)[1] = -kInf;
        break;
    case Twist::zeroWidth:
        in.width = 0.0;
        break;
    case Twist::zeroStrength:
        in.strength = 0.0;
        break;
    case Twist::tinyWidth:
        in.width = 1e-3;
        break;
    case Twist::coincidentSites:
        for (int k = 0; k < 3; ++k) in.at(input::contactSiteB)[9 + k] = in.at(input::contactSiteA)[k];
        break;
    case Twist::signedZeros:
        for (int position : {input::distalOffset, input::proximalOffset}) {
            for (std::size_t e = 0; e < in.arrays[position - input::axisA].size(); ++e) {
                in.arrays[position - input::axisA][e] = (e % 2) ? -0.0 : 0.0;
            }
        }
        for (int k = 0; k < 3; ++k) {
            in.at(input::contactSiteB)[k] = in.at(input::bodyPose)[k];  // anchored point on body 0's origin
            in.at(input::anchorTarget)[k] = in.at(input::contactSiteB)[k];  // and on its target
            in.at(input::clampDirections)[k] = (k == 1) ? -0.0 : 0.0;
        }
        break;
    case Twist::hugeAndTiny:
        for (int k = 0; k < 3; ++k) {
            axisA[3 * body + k] *= 1e154;
            axisC[3 * link + k] *= 1e-160;
            in.at(input::distalOffset)[3 * link + k] *= 1e300;
            in.at(input::contactSiteA)[3 * body + k] *= 1e-310;
        }
        break;
    }
    return in;
}

inline ChainInputs viewOf(Inputs& in)
{
    return ChainInputs{in.n, 6 * in.n + 3, 6, in.strength, in.width,
                       in.at(input::axisA), in.at(input::axisB), in.at(input::axisC),
                       in.at(input::distalOffset), in.at(input::proximalOffset),
                       in.at(input::contactSiteA), in.at(input::contactSiteB), in.at(input::bodyPose),
                       in.at(input::restAngleA), in.at(input::restAngleB), in.at(input::restAngleC),
                       in.at(input::anchorTarget), in.at(input::clampDirections), kEpsilon};
}

inline std::uint64_t fnv1a(const void* data, std::size_t bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < bytes; ++k) {
        hash = (hash ^ p[k]) * 0x100000001b3ULL;
    }
    return hash;
}

// FNV-1a of `count` doubles with every NaN hashed as the one quiet NaN
// 0x7ff8000000000000. Where two NaNs meet in an operation, which of them
// survives (its sign and payload) is the processor's rule applied to the
// operand order that the compiler chose for a commutative operation, not
// anything the source says: GCC and Clang differ on the same code. Every
// other bit, and where the NaNs stand, is hashed as it is.
inline std::uint64_t fnv1aOfValues(const double* values, std::size_t count)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t bits = 0x7ff8000000000000ULL;
        if (values[k] == values[k]) {
            std::memcpy(&bits, &values[k], sizeof bits);
        }
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((bits >> (8 * byte)) & 0xff)) * 0x100000001b3ULL;
        }
    }
    return hash;
}

}  // namespace quenmir::golden
