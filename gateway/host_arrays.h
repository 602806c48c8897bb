// What every host entry point does with the host's arrays before the argument
// layer decides: describe each input once. Gateway code only (includes mex.h).
#pragma once

#include <climits>
#include <cstddef>
#include <type_traits>

#include "mex.h"

#include "gateway/call_arguments.h"

// ir and jc are written in the host's own index type, whatever width the host
// was built with (64-bit signed in Octave, size_t in MATLAB, 32-bit with
// -compatibleArrayDims); the core's sparse writers exist for every standard
// integer type.
static_assert(std::is_integral<mwIndex>::value && sizeof(mwIndex) * CHAR_BIT >= 32,
              "the host's sparse index type must be an integer of at least 32 bits");

namespace quenmir {

// The class is tested before the data is touched: asking a function handle
// for its data aborts Octave.
inline InputDescription describeInput(const mxArray* array)
{
    InputDescription input{};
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

// Describes all `count` inputs, but only when the call passes exactly that
// many: otherwise the argument layer refuses on the counts alone.
inline const InputDescription* describeInputs(InputDescription* described, int count, int nrhs,
                                              const mxArray* prhs[])
{
    if (nrhs != count) {
        return nullptr;
    }
    for (int position = 0; position < count; ++position) {
        described[position] = describeInput(prhs[position]);
    }
    return described;
}

// Reports a refusal through the host; does not return.
inline void refuseCall(const ArgumentCheck& check) { mexErrMsgIdAndTxt(check.identifier, "%s", check.message); }

// What every entry point does first: describes its `Count` inputs, asks its
// function's check and, on refusal, reports through the host (not
// returning: nothing that owns memory exists yet). Returns the accepted call.
template <int Count, typename Call>
Call acceptCall(ArgumentCheck (*check)(int, int, const InputDescription*, Call&), int nlhs, int nrhs,
                const mxArray* prhs[])
{
    InputDescription described[Count];
    Call call{};
    const ArgumentCheck verdict = check(nlhs, nrhs, describeInputs(described, Count, nrhs, prhs), call);
    if (!verdict.accepted) {
        refuseCall(verdict);
    }
    return call;
}

}  // namespace quenmir
