// Host entry point of quenmir. (Provisional: argument checks still to come.)
#include <cmath>
#include <cstdint>

#include "mex.h"

#include "chain/chain.h"

namespace {
std::int32_t truncatedCount(const mxArray* array) { return static_cast<std::int32_t>(std::trunc(mxGetPr(array)[0])); }
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nlhs != 3 || nrhs != 18) {
        mexErrMsgTxt("Wrong number of parameters");
    }
    quenmir::ChainInputs in{};
    in.bodyCount = truncatedCount(prhs[0]);
    in.constraintCount = truncatedCount(prhs[1]);
    in.linkStride = truncatedCount(prhs[2]);
    in.contactStrength = mxGetPr(prhs[3])[0];
    in.contactWidth = mxGetPr(prhs[4])[0];
    const double** views[13] = {&in.axisA, &in.axisB, &in.axisC, &in.distalOffset, &in.proximalOffset,
                                &in.contactSiteA, &in.contactSiteB, &in.bodyPose, &in.restAngleA,
                                &in.restAngleB, &in.restAngleC, &in.anchorTarget, &in.clampDirections};
    for (int k = 0; k < 13; ++k) {
        *views[k] = mxGetPr(prhs[5 + k]);
    }
    const mwSize rows = 6 * static_cast<mwSize>(in.bodyCount);
    const mwSize columns = static_cast<mwSize>(in.constraintCount);
    plhs[0] = mxCreateDoubleMatrix(columns, 1, mxREAL);
    plhs[1] = mxCreateSparse(rows, columns, 42 * (in.bodyCount - 1) + 33, mxREAL);
    plhs[2] = mxCreateDoubleMatrix(rows, 1, mxREAL);
    quenmir::ChainOutputs<mwIndex> out{mxGetPr(plhs[0]), {mxGetPr(plhs[1]), mxGetIr(plhs[1]), mxGetJc(plhs[1])},
                                       mxGetPr(plhs[2])};
    in.epsilon = mxGetEps();
    quenmir::evaluateChain(in, out);
}
