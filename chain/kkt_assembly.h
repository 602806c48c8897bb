// Assembly of the chain's KKT matrix into the panels of the initial layout,
// its row norm and its product with a vector. Internal to chain/kkt_*.cpp.
#pragma once

#include "chain/chain_kkt.h"
#include "chain/hessian_stream.h"
#include "chain/kkt_band.h"
#include "chain/kkt_workspace.h"

namespace quenmir::kkt {

// Writes K's lower triangle into the panels of `layout` from H (evaluated
// body by body as the panels need it, or the user's W), the gradient in
// `parts`, tau, delta and kappa; W + tau D into parts.coordinateBand; |K|_inf
// into parts.normK (parts.residual serves as scratch).
template <typename Index>
void assembleKkt(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout);

// The same in steps, for a factorisation that assembles each panel just
// before it is needed: beginAssembly, assembleBlock for every block k of
// `layout` in order with one stream of the Hessian (weight 1; null with a
// user W), finishAssembly (|K|_inf).
void beginAssembly(const Parts& parts, std::int32_t bodyCount);
template <typename Index>
void assembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout, std::int32_t k,
                   detail::HessianStream* hessian);
void finishAssembly(const Parts& parts, std::int32_t bodyCount);

// out = K x, both in the natural order (coordinates, then hard multipliers),
// from parts.coordinateBand and the gradient: K's own values, not the factors.
template <typename Index>
void multiplyKkt(const KktProblem<Index>& problem, const Parts& parts, const double* x, double* out);

}  // namespace quenmir::kkt
