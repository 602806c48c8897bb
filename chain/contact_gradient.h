// Gaussian contact energy k exp(-|d|^2 / sigma^2) between the first contact
// site of body j and the second contact site of body j+3, for j = 0 .. N-4.
#pragma once

#include <cmath>
#include <cstdint>

#include "chain/chain_types.h"
#include "geometry/vec3.h"

namespace quenmir {

namespace detail {

// Pair j's separation d = contactSiteA[j] - contactSiteB[j+3] and the argument
// (-q) / sigma^2 of its exp, q = dot3(d, d).
struct PairSeparation {
    double d0, d1, d2;
    double exponent;
};

inline PairSeparation pairSeparationOf(const ChainInputs& in, std::int32_t j, double sigmaSquared)
{
    const double* __restrict siteA = in.contactSiteA + 3 * j;
    const double* __restrict siteB = in.contactSiteB + 3 * j + 9;
    const double d0 = siteA[0] - siteB[0];
    const double d1 = siteA[1] - siteB[1];
    const double d2 = siteA[2] - siteB[2];
    const double q = (d0 * d0 + d1 * d1) + d2 * d2;
    return PairSeparation{d0, d1, d2, (-q) / sigmaSquared};
}

// Adds pair j's share into g, given its separation and weight w: +F and
// +(r x F) on body j, -F and -(r x F) on body j+3, in that order, each row
// read and written once, on scalars (a row that went through a local array
// would be stored in halves and reloaded whole, which stalls).
inline void accumulatePair(const ChainInputs& in, double* g, std::int32_t j, const PairSeparation& pair, double w)
{
    const double f0 = pair.d0 * w;
    const double f1 = pair.d1 * w;
    const double f2 = pair.d2 * w;
    const double* __restrict siteA = in.contactSiteA + 3 * j;
    const double* __restrict siteB = in.contactSiteB + 3 * j + 9;
    const double* __restrict originA = in.bodyPose + 7 * j;
    const double* __restrict originB = in.bodyPose + 7 * j + 21;
    const double ra0 = siteA[0] - originA[0];
    const double ra1 = siteA[1] - originA[1];
    const double ra2 = siteA[2] - originA[2];
    const double rb0 = siteB[0] - originB[0];
    const double rb1 = siteB[1] - originB[1];
    const double rb2 = siteB[2] - originB[2];
    double* gA = g + 6 * j;
    double* gB = g + 6 * j + 18;
    gA[0] += f0;
    gA[1] += f1;
    gA[2] += f2;
    gB[0] -= f0;
    gB[1] -= f1;
    gB[2] -= f2;
    gA[3] += ra1 * f2 - ra2 * f1;
    gA[4] += ra2 * f0 - ra0 * f2;
    gA[5] += ra0 * f1 - ra1 * f0;
    gB[3] -= rb1 * f2 - rb2 * f1;
    gB[4] -= rb2 * f0 - rb0 * f2;
    gB[5] -= rb0 * f1 - rb1 * f0;
}

// Pairs per batch of the contact stage.
inline constexpr std::int32_t pairBatch = 16;

}  // namespace detail

// Adds the gradient of the total contact energy into contactGradient, pairs in
// ascending j. Only adds: the storage must hold zeros on entry.
//
// Pairs run in batches: the separations of a batch, then its exp calls back to
// back (independent, so the processor overlaps them), then its additions in
// ascending j, so every row receives the same sums in the same order.
template <typename Index>
void accumulateContactGradient(const ChainInputs& in, const ChainOutputs<Index>& out)
{
    const double sigmaSquared = in.contactWidth * in.contactWidth;
    const double factor = -2.0 * in.contactStrength;
    const std::int32_t pairs = in.bodyCount - 3;
    double* g = out.contactGradient;
    detail::PairSeparation separation[detail::pairBatch];
    double weight[detail::pairBatch];
    for (std::int32_t first = 0; first < pairs; first += detail::pairBatch) {
        const std::int32_t count = pairs - first < detail::pairBatch ? pairs - first : detail::pairBatch;
        for (std::int32_t k = 0; k < count; ++k) {
            separation[k] = detail::pairSeparationOf(in, first + k, sigmaSquared);
        }
        for (std::int32_t k = 0; k < count; ++k) {
            weight[k] = (factor * std::exp(separation[k].exponent)) / sigmaSquared;
        }
        for (std::int32_t k = 0; k < count; ++k) {
            detail::accumulatePair(in, g, first + k, separation[k], weight[k]);
        }
    }
}

}  // namespace quenmir
