// The Hessian of the Lagrangian of the chain along its rigid motions: for
// multipliers lambda (one per constraint) and an energy weight w, the 6N x 6N
// matrix of second derivatives at x = 0 of
//     phi(x) = sum_k lambda_k c_k(step(x)) + w E(step(x)),
// where step moves every body as the gradients' rows mean (origin by its
// translation, axes, offsets and contact sites turned by the exact rotation of
// its rotation vector, the sites about the origin) and E is the total contact
// energy. Stored compressed-column, both triangles, with a pattern fixed by N.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"

namespace quenmir {

// The largest N whose Hessian entry count fits a 32-bit signed count.
inline constexpr std::int32_t maxHessianBodyCount = static_cast<std::int32_t>((std::int64_t{INT32_MAX} + 234) / 126);

// Stored entries of the Hessian of N bodies: a full 6 x 6 block on the
// diagonal of every body, 3 x 3 rotation blocks between neighbours, full
// 6 x 6 blocks between the bodies of every contact pair (j, j+3).
inline constexpr std::int32_t hessianEntryCountFor(std::int32_t bodyCount)
{
    // Formed in 64 bits: 126 * maxHessianBodyCount itself exceeds INT32_MAX
    // before the subtraction brings it back.
    const std::int64_t n = bodyCount;
    return static_cast<std::int32_t>(n <= 3 ? 54 * n - 18 : 126 * n - 234);
}

// Fills pr, ir (hessianEntryCountFor(N) each) and jc (6N + 1) of `hessian`.
// `multipliers` holds M = 6N + 3 doubles in the order of the residuals.
// Same contract on the counts and input lengths as evaluateChain, and N at
// most maxHessianBodyCount; every element of the three arrays is written,
// whatever they held.
//
// Column 6b + k holds, rows ascending: body b-3 (6 rows), the rotation rows of
// body b-1 (rotation columns only), body b (6 rows), the rotation rows of body
// b+1 (rotation columns only), body b+3 (6 rows), each when it exists. (r, c)
// and (c, r) hold the same bits. Degenerate chains behave as the gradient:
// parallel or opposite axes drop that bend angle's terms (finite), a zero
// axis makes its angles' blocks NaN, a contactWidth of 0 every pair's blocks.
template <typename Index>
void evaluateLagrangianHessian(const ChainInputs& inputs, const double* multipliers, double energyWeight,
                               const SparseColumns<Index>& hessian);

}  // namespace quenmir
