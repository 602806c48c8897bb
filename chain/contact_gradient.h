// Gaussian contact energy k exp(-|d|^2 / sigma^2) between the first contact
// site of body j and the second contact site of body j+3, for j = 0 .. N-4: its
// gradient. The second derivatives are in contact_hessian.h.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"
#include "chain/stage_geometry.h"
#include "geometry/vec3.h"

namespace quenmir {

namespace detail {

// Adds pair j's share into g, given its separation and weight w: +F and
// +(r x F) on body j, -F and -(r x F) on body j+3, in that order, each row
// read and written once (a row that went through a local array would be
// stored in halves and reloaded whole, which stalls).
inline void accumulatePairGradient(const ChainInputs& in, double* g, std::int32_t j, const PairSeparation& pair,
                                   double w)
{
    const double force[3] = {pair.d[0] * w, pair.d[1] * w, pair.d[2] * w};
    const PairPoints points = pairPointsOf(in, j);
    double leverA[3];
    double leverB[3];
    leverArm(leverA, points.siteA, points.originA);
    leverArm(leverB, points.siteB, points.originB);
    double momentA[3];
    double momentB[3];
    cross3(momentA, leverA, force);
    cross3(momentB, leverB, force);
    double* gA = g + 6 * j;
    double* gB = g + 6 * j + 18;
    for (int k = 0; k < 3; ++k) {
        gA[k] += force[k];
    }
    for (int k = 0; k < 3; ++k) {
        gB[k] -= force[k];
    }
    for (int k = 0; k < 3; ++k) {
        gA[3 + k] += momentA[k];
    }
    for (int k = 0; k < 3; ++k) {
        gB[3 + k] -= momentB[k];
    }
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
    const detail::ContactScale scale = detail::contactScaleOf(in);
    const std::int32_t pairs = in.bodyCount - 3;
    double* g = out.contactGradient;
    detail::PairSeparation separation[detail::pairBatch];
    double weight[detail::pairBatch];
    for (std::int32_t first = 0; first < pairs; first += detail::pairBatch) {
        const std::int32_t count = pairs - first < detail::pairBatch ? pairs - first : detail::pairBatch;
        for (std::int32_t k = 0; k < count; ++k) {
            separation[k] = detail::pairSeparationOf(in, first + k, scale);
        }
        for (std::int32_t k = 0; k < count; ++k) {
            weight[k] = detail::pairWeight(scale, separation[k]);
        }
        for (std::int32_t k = 0; k < count; ++k) {
            detail::accumulatePairGradient(in, g, first + k, separation[k], weight[k]);
        }
    }
}

}  // namespace quenmir
