// The call overhead: takes quenmir's 18 inputs and returns three 1 x 1 outputs,
// so that a call costs only what the host spends on any call at all.
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* /*prhs*/[])
{
    if (nlhs != 3 || nrhs != 18) {
        mexErrMsgTxt("Wrong number of parameters");
    }
    for (int k = 0; k < 3; ++k) {
        plhs[k] = mxCreateDoubleMatrix(1, 1, mxREAL);
    }
}
