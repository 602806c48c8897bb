// Assembly of the chain's KKT matrix into the panels of the initial layout,
// its row norm and its product with a vector. Internal to chain/kkt_*.cpp.
#pragma once

#include "chain/chain_kkt.h"
#include "chain/hessian_stream.h"
#include "chain/kkt_band.h"
#include "chain/kkt_workspace.h"

namespace quenmir::kkt {

// K's lower triangle assembled into the panels of `layout`, each panel just
// before it is needed: beginAssembly, then assembleBlock for every block k
// in order with one stream of the Hessian (weight 1; null with a user W), or
// reassembleBlock for every block k in order, then finishAssembly (|K|_inf
// into parts.normK; parts.residual holds the row sums until then).
//
// assembleBlock builds block k's panel from H (or the user's W), the
// gradient in `parts`, kappa, delta, tau and tauJ; reassembleBlock builds
// it again from W as the last assembly kept it (parts.coordinateBand and
// parts.unregularised) and the gradient, so only tau and tauJ may differ
// from the problem that assembly was made for. Both keep W + tau D + tauJ J
// in parts.coordinateBand and W's entries under the regularisation in
// parts.unregularised.
void beginAssembly(const Parts& parts, std::int32_t bodyCount);
template <typename Index>
void assembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout, std::int32_t k,
                   detail::HessianStream* hessian);
template <typename Index>
void reassembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout,
                     std::int32_t k);
void finishAssembly(const Parts& parts, std::int32_t bodyCount);

// out = K x, both in the natural order (coordinates, then hard multipliers),
// from parts.coordinateBand and the gradient: K's own values, not the factors.
template <typename Index>
void multiplyKkt(const KktProblem<Index>& problem, const Parts& parts, const double* x, double* out);

}  // namespace quenmir::kkt
