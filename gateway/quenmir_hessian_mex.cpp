// Host entry point of quenmir_hessian: the Hessian of the chain's Lagrangian
// along its rigid motions, as one sparse 6N x 6N matrix.
//
// As for quenmir: every input described once, class before data, the whole
// call checked before the output exists, ir and jc written in mwIndex.
#include "chain/lagrangian_hessian.h"
#include "gateway/call_arguments.h"
#include "gateway/host_arrays.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    quenmir::HessianCall call =
        quenmir::acceptCall<quenmir::hessianInputCount>(quenmir::checkHessianArguments, nlhs, nrhs, prhs);

    // A bare call (nlhs 0) still hands its one result over as ans.
    const quenmir::HessianOutputSizes sizes = quenmir::hessianOutputSizesFor(call.chain);
    plhs[0] = mxCreateSparse(static_cast<mwSize>(sizes.rows), static_cast<mwSize>(sizes.columns),
                             static_cast<mwSize>(sizes.capacity), mxREAL);
    const quenmir::SparseColumns<mwIndex> hessian{mxGetPr(plhs[0]), mxGetIr(plhs[0]), mxGetJc(plhs[0])};
    call.chain.epsilon = mxGetEps();
    quenmir::evaluateLagrangianHessian(call.chain, call.multipliers, call.energyWeight, hessian);
}
