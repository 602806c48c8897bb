// Host entry point of quenmir_chain_prestress: solver/chain_prestress.h over
// quenmir's 18 inputs and kappa. Outputs: the new rest angles A, B, C
// (1 x N-1 each), the hard multipliers y (3N+6 x 1) and [count lowest
// highest imbalance]: of the rest angles, count those outside 0 .. pi, and
// the relative force left unbalanced (the toolbox's chain_prestress raises
// chain:restAngleRange and chain:prestressImbalance from them).
#include <algorithm>

#include "gateway/host_arrays.h"
#include "gateway/toolkit_arguments.h"

namespace {

quenmir::ArgumentCheck check(int nlhs, int nrhs, const quenmir::InputDescription* inputs, quenmir::ChainCall& call)
{
    return quenmir::checkElasticArguments("quenmir_chain_prestress", "chain_prestress", 5, nlhs, nrhs, inputs, call);
}

mxArray* row(const std::vector<double>& values, bool column = false)
{
    const auto count = static_cast<mwSize>(values.size());
    mxArray* array = column ? mxCreateDoubleMatrix(count, 1, mxREAL) : mxCreateDoubleMatrix(1, count, mxREAL);
    std::copy(values.begin(), values.end(), mxGetPr(array));
    return array;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const quenmir::ChainCall call = quenmir::acceptCall<quenmir::chainInputCount + 1>(check, nlhs, nrhs, prhs);
    const quenmir::Prestress result = quenmir::prestressChain(quenmir::ownedChain(call.chain), call.extra[0]);
    mxArray* outputs[5] = {row(result.restAngleA), row(result.restAngleB), row(result.restAngleC),
                           row(result.multipliers, true),
                           row({static_cast<double>(result.outsideCount), result.lowest, result.highest, result.imbalance})};
    const int handed = nlhs > 0 ? nlhs : 1;
    for (int k = 0; k < 5; ++k) {
        if (k < handed) {
            plhs[k] = outputs[k];
        } else {
            mxDestroyArray(outputs[k]);
        }
    }
}
