// Host entry point of quenmir: the only code that talks to the host.
//
// Every input is described once, its class tested before its data is touched
// (asking a function handle for its data aborts Octave), and the whole call is
// checked before the first output exists: once outputs are created nothing
// can refuse the call, so the host never receives a half-filled sparse matrix.
#include <climits>
#include <type_traits>

#include "mex.h"

#include "chain/chain.h"
#include "gateway/call_arguments.h"

// ir and jc are written in the host's own index type, whatever width the host
// was built with (64-bit signed in Octave, size_t in MATLAB, 32-bit with
// -compatibleArrayDims); evaluateChain exists for every standard integer type.
static_assert(std::is_integral<mwIndex>::value && sizeof(mwIndex) * CHAR_BIT >= 32,
              "the host's sparse index type must be an integer of at least 32 bits");

namespace {

quenmir::InputDescription describeInput(const mxArray* array)
{
    quenmir::InputDescription input{};
    input.isDouble = mxIsDouble(array);
    // Asking the host for a class name costs microseconds, a large share of a
    // small call; a double array's name is known.
    input.className = input.isDouble ? "double" : mxGetClassName(array);
    input.isComplex = mxIsComplex(array);
    input.isSparse = mxIsSparse(array);
    input.elementCount = static_cast<std::size_t>(mxGetNumberOfElements(array));
    input.data = input.isDouble && !input.isComplex && !input.isSparse ? mxGetPr(array) : nullptr;
    return input;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    quenmir::InputDescription described[quenmir::chainInputCount];
    const bool countsRight = nlhs == 3 && nrhs == quenmir::chainInputCount;
    if (countsRight) {
        for (int position = 0; position < quenmir::chainInputCount; ++position) {
            described[position] = describeInput(prhs[position]);
        }
    }
    quenmir::ChainInputs inputs{};
    {
        const quenmir::ArgumentCheck check = quenmir::checkCallArguments(nlhs, nrhs, countsRight ? described : nullptr, inputs);
        if (!check.accepted) {
            mexErrMsgIdAndTxt(check.identifier, "%s", check.message);
        }
    }

    const quenmir::OutputSizes sizes = quenmir::outputSizesFor(inputs);
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.constraintCount), 1, mxREAL);
    plhs[1] = mxCreateSparse(static_cast<mwSize>(sizes.gradientRows), static_cast<mwSize>(sizes.gradientColumns),
                             static_cast<mwSize>(sizes.gradientCapacity), mxREAL);
    plhs[2] = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.contactLength), 1, mxREAL);
    const quenmir::ChainOutputs<mwIndex> outputs{
        mxGetPr(plhs[0]), {mxGetPr(plhs[1]), mxGetIr(plhs[1]), mxGetJc(plhs[1])}, mxGetPr(plhs[2])};
    inputs.epsilon = mxGetEps();
    quenmir::evaluateChain(inputs, outputs);
}
