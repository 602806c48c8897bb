// Host entry point of quenmir_kkt_check: solver/equilibrium_check.h over
// quenmir's 18 inputs and kappa. Outputs: [hard dual dualRelative energy]
// (1 x 4) and the least-squares multipliers y (3N+6 x 1).
#include <algorithm>

#include "gateway/host_arrays.h"
#include "gateway/toolkit_arguments.h"
#include "solver/equilibrium_check.h"

namespace {

quenmir::ArgumentCheck check(int nlhs, int nrhs, const quenmir::InputDescription* inputs, quenmir::ChainCall& call)
{
    return quenmir::checkElasticArguments("quenmir_kkt_check", "chain_kkt_check", 2, nlhs, nrhs, inputs, call);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const quenmir::ChainCall call = quenmir::acceptCall<quenmir::chainInputCount + 1>(check, nlhs, nrhs, prhs);
    const quenmir::EquilibriumCheck result = quenmir::checkEquilibrium(quenmir::ownedChain(call.chain), call.extra[0]);
    plhs[0] = mxCreateDoubleMatrix(1, 4, mxREAL);
    const double figures[4] = {result.hard, result.dual, result.dualRelative, result.energy};
    std::copy(figures, figures + 4, mxGetPr(plhs[0]));
    if (nlhs > 1) {
        plhs[1] = mxCreateDoubleMatrix(static_cast<mwSize>(result.multipliers.size()), 1, mxREAL);
        std::copy(result.multipliers.begin(), result.multipliers.end(), mxGetPr(plhs[1]));
    }
}
