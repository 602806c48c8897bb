// Evaluation of a chain of N rigid bodies: the residuals of its equality
// constraints, their sparse gradient and the gradient of the contact energy.
//
// Generalized coordinates: body b owns rows 6b .. 6b+5 of every gradient, in
// the order translation x, y, z of its origin, then small rotation x, y, z
// about its origin, all in world coordinates. Constraint columns: link i owns
// columns 6i .. 6i+5, the clamped last body the next six, the anchored point
// the last three. Every vector input is a world-frame vector used as it stands.
//
// The stages are declared beside their second derivatives: link_gradient.h,
// terminal_gradient.h, contact_gradient.h; the contract on the counts and
// lengths in chain_contract.h.
#pragma once

#include "chain/chain_types.h"

namespace quenmir {

// One complete evaluation: link blocks, clamp block, anchor block, contact
// stage, in that order. Tests nothing: the caller keeps the counts and array
// lengths inside the contract (see checkChainContract). Instantiated for every
// standard integer type of at least 32 bits, so that any host's index type
// is written directly.
template <typename Index>
void evaluateChain(const ChainInputs& inputs, const ChainOutputs<Index>& outputs);

}  // namespace quenmir
