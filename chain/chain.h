// Evaluation of a chain of N rigid bodies: the residuals of its equality
// constraints, their sparse gradient and the gradient of the contact energy.
//
// Generalized coordinates: body b owns rows 6b .. 6b+5 of every gradient, in
// the order translation x, y, z of its origin, then small rotation x, y, z
// about its origin, all in world coordinates. Constraint columns: link i owns
// columns 6i .. 6i+5, the clamped last body the next six, the anchored point
// the last three. Every vector input is a world-frame vector used as it stands.
#pragma once

#include "chain/chain_contract.h"
#include "chain/chain_step.h"
#include "chain/chain_types.h"
#include "chain/contact_gradient.h"
#include "chain/lagrangian_hessian.h"
#include "chain/link_block.h"
#include "chain/terminal_blocks.h"

namespace quenmir {

// One complete evaluation: link blocks, clamp block, anchor block, contact
// stage, in that order. Tests nothing: the caller keeps the counts and array
// lengths inside the contract (see checkChainContract). Instantiated for every
// standard integer type of at least 32 bits, so that any host's index type
// is written directly.
template <typename Index>
void evaluateChain(const ChainInputs& inputs, const ChainOutputs<Index>& outputs);

}  // namespace quenmir
