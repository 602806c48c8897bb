// The fallback of the chain's KKT factorisation (factorChainKktFallback in
// chain/chain_kkt.h) and its solves. Internal to chain/kkt_*.cpp.
#pragma once

#include <cstdint>

#include "chain/chain_kkt.h"
#include "chain/kkt_workspace.h"

namespace quenmir::kkt {

// x = K^-1 v in place, interleaved order, by what factorChainKktFallback
// left in `fallback`: the band LU (report.fallback) or the wider blocks of
// S K S (report.widened).
void solveByFallback(std::int32_t N, const KktReport& report, const KktWorkspace& fallback, const Parts& parts,
                     double* v);

}  // namespace quenmir::kkt
