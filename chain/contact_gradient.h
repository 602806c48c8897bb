// Gaussian contact energy k exp(-|d|^2 / sigma^2) between the first contact
// site of body j and the second contact site of body j+3, for j = 0 .. N-4.
#pragma once

#include <cmath>
#include <cstdint>

#include "chain/chain_types.h"
#include "geometry/vec3.h"

namespace quenmir {

// Adds the gradient of the total contact energy into contactGradient, pairs in
// ascending j. Only adds: the storage must hold zeros on entry.
template <typename Index>
void accumulateContactGradient(const ChainInputs& in, const ChainOutputs<Index>& out)
{
    const double sigmaSquared = in.contactWidth * in.contactWidth;
    const double strength = in.contactStrength;
    double* g = out.contactGradient;
    for (std::int32_t j = 0; j < in.bodyCount - 3; ++j) {
        const double* siteA = in.contactSiteA + 3 * j;
        const double* siteB = in.contactSiteB + 3 * j + 9;
        const double* originA = in.bodyPose + 7 * j;
        const double* originB = in.bodyPose + 7 * j + 21;

        double d[3];
        for (int k = 0; k < 3; ++k) {
            d[k] = siteA[k] - siteB[k];
        }
        const double q = dot3(d, d);
        const double e = std::exp((-q) / sigmaSquared);
        const double w = ((-2.0 * strength) * e) / sigmaSquared;
        double force[3];
        for (int k = 0; k < 3; ++k) {
            force[k] = d[k] * w;
        }

        double* gA = g + 6 * j;
        double* gB = g + 6 * j + 18;
        for (int k = 0; k < 3; ++k) {
            gA[k] += force[k];
        }
        for (int k = 0; k < 3; ++k) {
            gB[k] -= force[k];
        }
        double lever[3];
        double torque[3];
        for (int k = 0; k < 3; ++k) {
            lever[k] = siteA[k] - originA[k];
        }
        cross3(torque, lever, force);
        for (int k = 0; k < 3; ++k) {
            gA[3 + k] += torque[k];
        }
        for (int k = 0; k < 3; ++k) {
            lever[k] = siteB[k] - originB[k];
        }
        cross3(torque, lever, force);
        for (int k = 0; k < 3; ++k) {
            gB[3 + k] -= torque[k];
        }
    }
}

}  // namespace quenmir
