// Owned storage for one evaluation, so tests can build chains, evaluate them
// with either index width and compare results bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "chain/chain.h"
#include "chain/chain_contract.h"
#include "chain/lagrangian_hessian.h"

namespace quenmir::testing {

// The thirteen array inputs, each sized exactly as N bodies read it, so that a
// read past the end shows up under the sanitizers.
struct ChainData {
    std::int32_t bodyCount = 1;
    std::int32_t constraintCount = 9;
    std::int32_t linkStride = 6;
    double contactStrength = 1.0;
    double contactWidth = 1.0;
    double epsilon = 2.220446049250313e-16;
    std::array<std::vector<double>, 13> arrays;  // inputs 5 .. 17 in call order

    explicit ChainData(std::int32_t n);
    std::vector<double>& input(int position) { return arrays[position - input::axisA]; }
    const std::vector<double>& input(int position) const { return arrays[position - input::axisA]; }
    // The Vec3 of body b in a per-body input (axisA, ..., contactSiteB).
    double* vec(int position, std::int32_t b) { return input(position).data() + 3 * b; }
    double* origin(std::int32_t b) { return input(input::bodyPose).data() + 7 * b; }
    ChainInputs view() const;
};

inline constexpr int kAxisA = input::axisA, kAxisB = input::axisB, kAxisC = input::axisC,
                     kDistal = input::distalOffset, kProximal = input::proximalOffset, kSiteA = input::contactSiteA,
                     kSiteB = input::contactSiteB, kPose = input::bodyPose, kRestA = input::restAngleA,
                     kRestB = input::restAngleB, kRestC = input::restAngleC, kTarget = input::anchorTarget,
                     kClamp = input::clampDirections;

template <typename Index>
struct Evaluation {
    std::vector<double> constraintValues;
    std::vector<double> pr;
    std::vector<Index> ir;
    std::vector<Index> jc;
    std::vector<double> contactGradient;

    // Dense 6N x M copy of the gradient, column-major.
    std::vector<double> denseGradient(std::int32_t rows) const;
};

// Runs evaluateChain on fresh outputs of the sizes the counts ask for. The
// value, row and start arrays are prefilled with `fill` to show that every
// element is written; contactGradient starts at zero as the host gives it.
template <typename Index>
Evaluation<Index> evaluate(const ChainData& data, double fill = 12345.0);

// The Hessian of the Lagrangian on fresh storage prefilled with `fill`.
template <typename Index>
struct HessianEvaluation {
    std::vector<double> pr;
    std::vector<Index> ir;
    std::vector<Index> jc;

    // Dense 6N x 6N copy, column-major.
    std::vector<double> dense() const;
};

template <typename Index>
HessianEvaluation<Index> evaluateHessian(const ChainData& data, const std::vector<double>& multipliers,
                                         double energyWeight, double fill = 12345.0);

// A well-conditioned random chain: orthonormal frames whose neighbours differ
// by turns of 0.3 to 1.2 rad, offsets and contact sites of order one.
ChainData randomChain(std::int32_t n, std::mt19937_64& rng);

// One multiplier per constraint of `data`, uniform in [-1, 1].
std::vector<double> randomMultipliers(const ChainData& data, std::mt19937_64& rng);

// Exact rotation matrix (Rodrigues, column-major) turning by `angle` about the
// unit vector `axis`.
void rotationAbout(double r[9], const double axis[3], double angle);

// Moves body b rigidly along generalized coordinate k (0-2 translation of
// its origin, 3-5 exact rotation about world axis k - 3 through its origin) by
// h: origin, axes, offsets and contact sites, only the entries the arrays hold.
void moveBody(ChainData& data, std::int32_t b, int k, double h);

inline std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace quenmir::testing
