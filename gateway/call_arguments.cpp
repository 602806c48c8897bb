#include "gateway/call_arguments.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace quenmir {
namespace {

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
ArgumentCheck refuse(int position, const char* identifier, const char* format, ...)
{
    ArgumentCheck check{false, position, identifier, {}};
    int used = 0;
    if (position >= 0) {
        used = std::snprintf(check.message, sizeof check.message, "input %d (%s) ", position,
                             chainInputNames[position]);
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(check.message + used, sizeof check.message - static_cast<std::size_t>(used), format, arguments);
    va_end(arguments);
    return check;
}

ArgumentCheck typeFault(int position, const InputDescription& input)
{
    const char* className = input.className != nullptr ? input.className : "an unknown class";
    if (!input.isDouble) {
        return refuse(position, badTypeIdentifier, "must be a real double array, got %s", className);
    }
    if (input.isComplex) {
        return refuse(position, badTypeIdentifier, "must be a real double array, got a complex %s array", className);
    }
    if (input.isSparse) {
        return refuse(position, badTypeIdentifier, "must be a full double array, got a sparse %s array", className);
    }
    return ArgumentCheck{true, -1, "", {}};
}

// Bounds of a double whose truncation toward zero is a 32-bit signed integer:
// -2147483648.9 still truncates to INT32_MIN, 2147483647.9 to INT32_MAX.
constexpr double countBelow = -2147483649.0;
constexpr double countAbove = 2147483648.0;

ArgumentCheck countFault(int position, const InputDescription& input)
{
    if (input.elementCount == 0) {
        return refuse(position, badCountIdentifier, "must hold a number, got an empty array");
    }
    const double value = input.data[0];
    if (std::isnan(value)) {
        return refuse(position, badCountIdentifier, "must be a finite number, got NaN");
    }
    if (std::isinf(value)) {
        return refuse(position, badCountIdentifier, "must be a finite number, got %sInf", value < 0 ? "-" : "");
    }
    if (!(value > countBelow && value < countAbove)) {
        return refuse(position, badCountIdentifier, "must lie within the 32-bit signed range, got %.17g", value);
    }
    return ArgumentCheck{true, -1, "", {}};
}

std::int32_t truncatedCount(const InputDescription& input) { return static_cast<std::int32_t>(std::trunc(input.data[0])); }

}  // namespace

ArgumentCheck checkCallArguments(int nlhs, int nrhs, const InputDescription* inputs, ChainInputs& chainInputs)
{
    if (nlhs != 3 || nrhs != chainInputCount) {
        return refuse(-1, argumentCountIdentifier, "%s", wrongArgumentCountMessage);
    }
    for (int position = 0; position < chainInputCount; ++position) {
        const ArgumentCheck check = typeFault(position, inputs[position]);
        if (!check.accepted) {
            return check;
        }
    }
    for (int position = 0; position < 3; ++position) {
        const ArgumentCheck check = countFault(position, inputs[position]);
        if (!check.accepted) {
            return check;
        }
    }
    for (int position = 3; position < 5; ++position) {
        if (inputs[position].elementCount == 0) {
            return refuse(position, tooShortIdentifier, "must hold a number, got an empty array");
        }
    }

    ChainInputs unpacked{};
    unpacked.bodyCount = truncatedCount(inputs[0]);
    unpacked.constraintCount = truncatedCount(inputs[1]);
    unpacked.linkStride = truncatedCount(inputs[2]);

    std::size_t lengths[chainInputCount];
    for (int position = 0; position < chainInputCount; ++position) {
        lengths[position] = inputs[position].elementCount;
    }
    const ContractCheck contract =
        checkChainContract(unpacked.bodyCount, unpacked.constraintCount, unpacked.linkStride, lengths);
    if (contract.position >= 0) {
        ArgumentCheck check{false, contract.position, contract.position < 3 ? badCountIdentifier : tooShortIdentifier,
                            {}};
        std::snprintf(check.message, sizeof check.message, "%s", contract.message);
        return check;
    }

    unpacked.contactStrength = inputs[3].data[0];
    unpacked.contactWidth = inputs[4].data[0];
    const double** views[13] = {&unpacked.axisA,        &unpacked.axisB,        &unpacked.axisC,
                                &unpacked.distalOffset, &unpacked.proximalOffset, &unpacked.contactSiteA,
                                &unpacked.contactSiteB, &unpacked.bodyPose,     &unpacked.restAngleA,
                                &unpacked.restAngleB,   &unpacked.restAngleC,   &unpacked.anchorTarget,
                                &unpacked.clampDirections};
    for (int k = 0; k < 13; ++k) {
        *views[k] = inputs[5 + k].data;
    }
    unpacked.epsilon = 0.0;
    chainInputs = unpacked;
    return ArgumentCheck{true, -1, "", {}};
}

OutputSizes outputSizesFor(const ChainInputs& chainInputs)
{
    const auto bodies = static_cast<std::size_t>(chainInputs.bodyCount);
    const auto constraints = static_cast<std::size_t>(chainInputs.constraintCount);
    return OutputSizes{constraints, 6 * bodies, constraints, 42 * bodies - 9, 6 * bodies};
}

}  // namespace quenmir
