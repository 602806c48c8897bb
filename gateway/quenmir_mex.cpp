// Host entry point of quenmir: the only code that talks to the host for it.
//
// Every input is described once, its class tested before its data is touched
// (asking a function handle for its data aborts Octave), and the whole call is
// checked before the first output exists: once outputs are created nothing
// can refuse the call, so the host never receives a half-filled sparse matrix.
#include "chain/chain.h"
#include "gateway/call_arguments.h"
#include "gateway/host_arrays.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    quenmir::ChainInputs inputs =
        quenmir::acceptCall<quenmir::chainInputCount>(quenmir::checkQuenmirArguments, nlhs, nrhs, prhs);

    const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(inputs);
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.constraintCount), 1, mxREAL);
    plhs[1] = mxCreateSparse(static_cast<mwSize>(sizes.gradientRows), static_cast<mwSize>(sizes.gradientColumns),
                             static_cast<mwSize>(sizes.gradientCapacity), mxREAL);
    plhs[2] = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.contactLength), 1, mxREAL);
    const quenmir::ChainOutputs<mwIndex> outputs{
        mxGetPr(plhs[0]), {mxGetPr(plhs[1]), mxGetIr(plhs[1]), mxGetJc(plhs[1])}, mxGetPr(plhs[2])};
    inputs.epsilon = mxGetEps();
    quenmir::evaluateChain(inputs, outputs);
}
