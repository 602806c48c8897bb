// Assembly of the chain's KKT matrix into the panels of the initial layout,
// its row norm and its product with a vector. Internal to chain/kkt_*.cpp.
#pragma once

#include "chain/chain_kkt.h"
#include "chain/kkt_band.h"
#include "chain/kkt_workspace.h"

namespace quenmir::kkt {

// Zeroes the panels of `layout` and adds K's lower triangle into them from
// the evaluation's outputs in `parts` (or the user's W), tau, delta, kappa.
template <typename Index>
void assembleKkt(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout);

// |K|_inf of the freshly assembled panels (uses parts.residual as scratch).
double kktRowNorm(const Parts& parts, const InitialLayout& layout);

// out = K x, both in the natural order (coordinates, then hard multipliers).
template <typename Index>
void multiplyKkt(const KktProblem<Index>& problem, const Parts& parts, const double* x, double* out);

}  // namespace quenmir::kkt
