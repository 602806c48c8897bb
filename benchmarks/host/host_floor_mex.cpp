// The host floor: what any module with quenmir's interface has to do. It takes
// the same 18 inputs, has the host create the same three outputs (zero-filled,
// as quenmir's are), and writes every element once: each input element that an
// evaluation reads is copied into the values, and the row indices and column
// starts get quenmir's fixed pattern, so the sparse result is valid. No checks
// and no arithmetic, so quenmir can be measured against it.
#include <cmath>
#include <cstdint>

#include "mex.h"

#include "floors.h"

namespace {
std::int32_t countOf(const mxArray* array) { return static_cast<std::int32_t>(std::trunc(mxGetPr(array)[0])); }
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nlhs != 3 || nrhs != 18) {
        mexErrMsgTxt("Wrong number of parameters");
    }
    quenmir::ChainInputs in{};
    in.bodyCount = countOf(prhs[0]);
    in.constraintCount = countOf(prhs[1]);
    in.linkStride = countOf(prhs[2]);
    in.contactStrength = mxGetPr(prhs[3])[0];
    in.contactWidth = mxGetPr(prhs[4])[0];
    const double** views[13] = {&in.axisA,       &in.axisB,        &in.axisC,      &in.distalOffset, &in.proximalOffset,
                                &in.contactSiteA, &in.contactSiteB, &in.bodyPose,   &in.restAngleA,   &in.restAngleB,
                                &in.restAngleC,   &in.anchorTarget, &in.clampDirections};
    for (int k = 0; k < 13; ++k) {
        *views[k] = mxGetPr(prhs[5 + k]);
    }
    const mwSize n = static_cast<mwSize>(in.bodyCount);
    const mwSize m = static_cast<mwSize>(in.constraintCount);
    plhs[0] = mxCreateDoubleMatrix(m, 1, mxREAL);
    plhs[1] = mxCreateSparse(6 * n, m, 42 * n - 9, mxREAL);
    plhs[2] = mxCreateDoubleMatrix(6 * n, 1, mxREAL);
    const quenmir::ChainOutputs<mwIndex> out{
        mxGetPr(plhs[0]), {mxGetPr(plhs[1]), mxGetIr(plhs[1]), mxGetJc(plhs[1])}, mxGetPr(plhs[2])};
    quenmir::bench::memoryFloor(in, out);
}
