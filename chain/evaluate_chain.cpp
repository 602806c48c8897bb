/*
 * Computes the constraint values, their sparse gradient and the gradient of the contact energy in
 * one pass of stages that share the same inputs and caller storage. The contact stage only adds
 * into contactGradient, so the caller must hand that array over zeroed.
 */
#include "chain/chain.h"

#include "chain/contact_gradient.h"
#include "chain/link_gradient.h"
#include "chain/terminal_gradient.h"

namespace quenmir {

template <typename Index>
void evaluateChain(const ChainInputs& inputs, const ChainOutputs<Index>& outputs)
{
    evaluateLinkStage(inputs, outputs);
    evaluateClampBlock(inputs, outputs);
    evaluateAnchorBlock(inputs, outputs);
    // With three bodies or fewer there is no contact pair, and this adds nothing.
    accumulateContactGradient(inputs, outputs);
}

// Every standard integer type a host may use for its sparse indices.
template void evaluateChain(const ChainInputs&, const ChainOutputs<int>&);
template void evaluateChain(const ChainInputs&, const ChainOutputs<unsigned>&);
template void evaluateChain(const ChainInputs&, const ChainOutputs<long>&);
template void evaluateChain(const ChainInputs&, const ChainOutputs<unsigned long>&);
template void evaluateChain(const ChainInputs&, const ChainOutputs<long long>&);
template void evaluateChain(const ChainInputs&, const ChainOutputs<unsigned long long>&);

}  // namespace quenmir
