// What every function's argument layer shares, and nothing of any one
// function: how a host array is described to a check (InputDescription), the
// verdict a check returns (ArgumentCheck) and the identifiers of the faults
// that every function can meet. call_arguments.h (quenmir, quenmir_hessian,
// quenmir_step), kkt_arguments.h (quenmir_kkt) and argument_refusal.h (the
// wording of a refusal) build on it, and on one another only where one
// function reads another's inputs.
#pragma once

#include <cstddef>

namespace quenmir {

// What the argument layer needs to know of one host array.
struct InputDescription {
    bool isDouble;          // the array's class is double
    const char* className;  // the class as the host names it ("double", "cell", ...), for messages; may be null
    bool isComplex;         // holds an imaginary part
    bool isSparse;          // stored in sparse form
    std::size_t elementCount;  // number of elements, whatever the shape
    const double* data;     // the real double data; read only when isDouble, !isComplex and !isSparse
};

// A full real double array of `elementCount` elements at `data`: the one kind
// of input that the checks accept.
inline InputDescription describeRealDoubles(const double* data, std::size_t elementCount)
{
    return InputDescription{true, "double", false, false, elementCount, data};
}

// Error identifiers, by kind of fault, in the host's "component:mnemonic" form.
inline constexpr const char* argumentCountIdentifier = "quenmir:argumentCount";  // not 3 outputs and 18 inputs
inline constexpr const char* badTypeIdentifier = "quenmir:badType";              // not a full real double array
inline constexpr const char* badCountIdentifier = "quenmir:badCount";            // counts unusable or inconsistent
inline constexpr const char* tooShortIdentifier = "quenmir:tooShort";            // fewer elements than N bodies read
inline constexpr const char* badLengthIdentifier = "quenmir:badLength";          // not the exact length required

struct ArgumentCheck {
    bool accepted;           // the call may run; identifier and message are then empty
    int position;            // the offending input (0 .. 17 for quenmir); -1 when accepted or for the argument count
    const char* identifier;  // one of the identifiers above (a string literal), "" when accepted
    char message[256];       // e.g. "input 5 (axisA) must hold at least 15 doubles (3 per body), got 12"
};

}  // namespace quenmir
