/*
 * Fills the caller's compressed-column arrays with zeros: hessianEntryCountFor(n) values and row
 * indices, then the column starts. As all starts are equal, each column is empty to a reader that
 * follows jc. Only bodyCount is read from the inputs.
 */
#include "chain/lagrangian_hessian.h"

namespace quenmir {

template <typename Index>
void evaluateLagrangianHessian(const ChainInputs& inputs, const double* multipliers, double energyWeight,
                               const SparseColumns<Index>& hessian)
{
    // Placeholder until the blocks land: an empty pattern of the right size.
    (void)multipliers;
    (void)energyWeight;
    const std::int32_t n = inputs.bodyCount;
    const std::int32_t entries = hessianEntryCountFor(n);
    for (std::int32_t e = 0; e < entries; ++e) {
        hessian.pr[e] = 0.0;
        hessian.ir[e] = 0;
    }
    // The bound is inclusive because jc holds one start per column and a closing one: two bodies
    // have 12 columns and 13 starts.
    for (std::int32_t c = 0; c <= 6 * n; ++c) {
        hessian.jc[c] = 0;
    }
}

template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<int>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<unsigned>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<long>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<unsigned long>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<long long>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double,
                                        const SparseColumns<unsigned long long>&);

}  // namespace quenmir
