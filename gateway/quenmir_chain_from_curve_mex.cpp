// Host entry point of quenmir_chain_from_curve: the chain of
// solver/chain_from_curve.h as a chain struct, the translation applied to the
// points (3 x 1) and the bend angles at a kink, 3 x K: link (0-based), family
// (1 A, 2 B, 3 C), angle. The toolbox's chain_from_curve raises the warning.
#include "gateway/host_arrays.h"
#include "gateway/host_chain.h"
#include "gateway/toolkit_arguments.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const quenmir::CurveCall call =
        quenmir::acceptCall<quenmir::curveInputCount>(quenmir::checkCurveArguments, nlhs, nrhs, prhs);
    const quenmir::CurveChain built = quenmir::chainFromCurve(call.points, call.pointCount, call.options);
    plhs[0] = quenmir::chainStruct(built.chain);
    if (nlhs > 1) {
        plhs[1] = mxCreateDoubleMatrix(3, 1, mxREAL);
        for (int k = 0; k < 3; ++k) {
            mxGetPr(plhs[1])[k] = built.translation[k];
        }
    }
    if (nlhs > 2) {
        plhs[2] = mxCreateDoubleMatrix(3, static_cast<mwSize>(built.kinks.size()), mxREAL);
        double* out = mxGetPr(plhs[2]);
        for (const quenmir::RestAngleKink& kink : built.kinks) {
            *out++ = kink.link;
            *out++ = kink.family == 'A' ? 1 : kink.family == 'B' ? 2 : 3;
            *out++ = kink.angle;
        }
    }
}
