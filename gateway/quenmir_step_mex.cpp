// Host entry point of quenmir_step: the chain's eight per-body arrays moved by
// one generalized step, into new arrays (the inputs are never written).
//
// The whole call is checked before any output exists; then all eight outputs
// are made, because the step fills them in one pass over the bodies, and those
// the caller did not ask for are destroyed again.
#include "chain/chain_step.h"
#include "gateway/call_arguments.h"
#include "gateway/host_arrays.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const quenmir::StepCall call =
        quenmir::acceptCall<quenmir::stepInputCount>(quenmir::checkStepArguments, nlhs, nrhs, prhs);

    mxArray* outputs[quenmir::stepOutputCount];
    double* data[quenmir::stepOutputCount];
    for (int k = 0; k < quenmir::stepOutputCount; ++k) {
        outputs[k] = mxCreateDoubleMatrix(static_cast<mwSize>(quenmir::stepOutputRows(k)),
                                          static_cast<mwSize>(call.bodyCount), mxREAL);
        data[k] = mxGetPr(outputs[k]);
    }
    const quenmir::MovedChainBodies moved{data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7]};
    quenmir::applyChainStep(call.bodyCount, call.bodies, call.step, moved);

    // A bare call (nlhs 0) still hands its first result over as ans.
    const int handed = nlhs > 0 ? nlhs : 1;
    for (int k = 0; k < quenmir::stepOutputCount; ++k) {
        if (k < handed) {
            plhs[k] = outputs[k];
        } else {
            mxDestroyArray(outputs[k]);
        }
    }
}
