#include "gateway/toolkit_arguments.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "gateway/argument_refusal.h"

namespace quenmir {

namespace {

using detail::refuse;

const ArgumentCheck acceptance{true, -1, "", {}};

constexpr const char* chainBuildNames[chainBuildInputCount] = {"N", "length", "contactStrength", "contactWidth",
                                                              "siteOffset"};
constexpr const char* curveNames[curveInputCount] = {"points", "contactStrength", "contactWidth", "siteOffset",
                                                     "twist",  "axisA",           "lastAxisA"};

ArgumentCheck countFault(const char* takes, int nlhs, int nrhs)
{
    return refuse(nullptr, -1, argumentCountIdentifier, "%s, got %d input%s and %d output%s", takes, nrhs,
                  nrhs == 1 ? "" : "s", nlhs, nlhs == 1 ? "" : "s");
}

ArgumentCheck typeFault(detail::InputNames names, int position, const InputDescription& input)
{
    if (!input.isDouble || input.isComplex || input.isSparse) {
        const char* className = input.className != nullptr ? input.className : "an unknown class";
        return refuse(names, position, badTypeIdentifier, "must be a real full double array, got %s%s%s",
                      input.isComplex ? "a complex " : "", input.isSparse ? "a sparse " : "", className);
    }
    return acceptance;
}

ArgumentCheck firstTypeFault(detail::InputNames names, int count, const InputDescription* inputs)
{
    for (int position = 0; position < count; ++position) {
        const ArgumentCheck check = typeFault(names, position, inputs[position]);
        if (!check.accepted) {
            return check;
        }
    }
    return acceptance;
}

ArgumentCheck numberFault(detail::InputNames names, int position, const InputDescription& input)
{
    if (input.elementCount != 1) {
        return refuse(names, position, badLengthIdentifier, "must be one double, got %zu", input.elementCount);
    }
    return acceptance;
}

// An optional array: none (empty) or exactly `required` doubles.
ArgumentCheck optionalFault(detail::InputNames names, int position, const InputDescription& input,
                            std::size_t required, const char* rule)
{
    if (input.elementCount != 0 && input.elementCount != required) {
        return refuse(names, position, badLengthIdentifier, "must be empty or hold %s = %zu doubles, got %zu", rule,
                      required, input.elementCount);
    }
    return acceptance;
}

const double* optionalData(const InputDescription& input) { return input.elementCount > 0 ? input.data : nullptr; }

}  // namespace

ArgumentCheck refusalOf(const ToolkitFault& fault)
{
    ArgumentCheck check{false, -1, fault.identifier, {}};
    std::snprintf(check.message, sizeof check.message, "%s", fault.message);
    return check;
}

ArgumentCheck checkChainBuildArguments(int nlhs, int nrhs, const InputDescription* inputs, ChainBuildCall& call)
{
    if (nlhs < 0 || nlhs > 1 || nrhs != chainBuildInputCount) {
        return countFault("quenmir_chain_build takes 5 inputs (N, length, contactStrength, contactWidth, siteOffset) "
                          "and returns 1 output",
                          nlhs, nrhs);
    }
    ArgumentCheck check = firstTypeFault(chainBuildNames, chainBuildInputCount, inputs);
    for (int position = 0; check.accepted && position < chainBuildInputCount; ++position) {
        check = numberFault(chainBuildNames, position, inputs[position]);
    }
    if (!check.accepted) {
        return check;
    }
    const double n = inputs[0].data[0];
    const ChainBuildOptions options{inputs[1].data[0], inputs[2].data[0], inputs[3].data[0], inputs[4].data[0]};
    const ToolkitFault fault = chainBuildFault("chain_build", n, options);
    if (fault) {
        return refusalOf(fault);
    }
    call = ChainBuildCall{static_cast<std::int32_t>(n), options};
    return acceptance;
}

ArgumentCheck checkCurveArguments(int nlhs, int nrhs, const InputDescription* inputs, CurveCall& call)
{
    if (nlhs < 0 || nlhs > 3 || nrhs != curveInputCount) {
        return countFault("quenmir_chain_from_curve takes 7 inputs (points, contactStrength, contactWidth, siteOffset, "
                          "twist, axisA, lastAxisA) and returns up to 3 outputs",
                          nlhs, nrhs);
    }
    ArgumentCheck check = firstTypeFault(curveNames, curveInputCount, inputs);
    if (check.accepted && inputs[0].elementCount % 3 != 0) {
        check = refuse(curveNames, 0, badLengthIdentifier, "must hold 3 coordinates per point, got %zu doubles",
                       inputs[0].elementCount);
    }
    if (check.accepted) {
        check = numberFault(curveNames, 1, inputs[1]);
    }
    for (int position = 2; check.accepted && position <= 3; ++position) {
        check = optionalFault(curveNames, position, inputs[position], 1, "1");
    }
    if (!check.accepted) {
        return check;
    }
    const std::size_t points = inputs[0].elementCount / 3;
    const std::size_t bodies = points > 0 ? points - 1 : 0;
    if (points >= 2) {
        check = optionalFault(curveNames, 4, inputs[4], bodies, "N");
        if (check.accepted) {
            check = optionalFault(curveNames, 5, inputs[5], 3 * bodies, "3*N");
        }
        if (check.accepted) {
            check = optionalFault(curveNames, 6, inputs[6], 3, "3");
        }
        if (!check.accepted) {
            return check;
        }
    }
    CurveOptions options;
    options.contactStrength = inputs[1].data[0];
    options.contactWidth = optionalData(inputs[2]);
    options.siteOffset = optionalData(inputs[3]);
    options.twist = optionalData(inputs[4]);
    options.axisA = optionalData(inputs[5]);
    options.lastAxisA = optionalData(inputs[6]);
    const ToolkitFault fault =
        curveFault("chain_from_curve", inputs[0].data, static_cast<std::int64_t>(points), options);
    if (fault) {
        return refusalOf(fault);
    }
    call = CurveCall{static_cast<std::int32_t>(points), inputs[0].data, options};
    return acceptance;
}

ArgumentCheck checkChainCallArguments(const char* function, int extra, int maxOutputs, int nlhs, int nrhs,
                                      const InputDescription* inputs, ChainCall& call)
{
    if (nlhs < 0 || nlhs > maxOutputs || nrhs != chainInputCount + extra) {
        char takes[160];
        std::snprintf(takes, sizeof takes, "%s takes %d inputs (quenmir's 18%s) and returns up to %d output%s",
                      function, chainInputCount + extra, extra == 0 ? "" : extra == 1 ? ", kappa" : ", and 2 more",
                      maxOutputs, maxOutputs == 1 ? "" : "s");
        return countFault(takes, nlhs, nrhs);
    }
    ChainCall unpacked{};
    const ArgumentCheck chainCheck = checkQuenmirArguments(3, chainInputCount, inputs, unpacked.chain);
    if (!chainCheck.accepted) {
        return chainCheck;
    }
    static constexpr const char* extraNames[chainInputCount + 2] = {
        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "kappa", "extra"};
    for (int k = 0; k < extra; ++k) {
        const int position = chainInputCount + k;
        ArgumentCheck check = typeFault(extraNames, position, inputs[position]);
        if (check.accepted) {
            check = numberFault(extraNames, position, inputs[position]);
        }
        if (!check.accepted) {
            return check;
        }
        unpacked.extra[k] = inputs[position].data[0];
    }
    call = unpacked;
    return acceptance;
}

ArgumentCheck checkElasticArguments(const char* function, const char* caller, int maxOutputs, int nlhs, int nrhs,
                                    const InputDescription* inputs, ChainCall& call)
{
    ChainCall unpacked{};
    const ArgumentCheck check = checkChainCallArguments(function, 1, maxOutputs, nlhs, nrhs, inputs, unpacked);
    if (!check.accepted) {
        return check;
    }
    // These functions copy the whole chain (ownedChain): every field must
    // hold exactly what the field table says, not only what an evaluation reads.
    const auto n = static_cast<std::size_t>(unpacked.chain.bodyCount);
    for (int position = input::axisA; position < chainInputCount; ++position) {
        const ChainField& field = chainFields[position - input::contactStrength];
        const std::size_t required =
            static_cast<std::size_t>(field.rows) * (static_cast<std::size_t>(field.perBody) * n + field.extra);
        if (inputs[position].elementCount != required) {
            return refuse(chainInputNames, position, badLengthIdentifier,
                          "must hold exactly %zu doubles (%d x %s), got %zu", required, field.rows,
                          field.perBody == 0 ? (field.extra == 1 ? "1" : "2") : field.extra < 0 ? "N-1" : "N",
                          inputs[position].elementCount);
        }
    }
    const ToolkitFault fault = prestressFault(caller, unpacked.chain.bodyCount, unpacked.extra[0]);
    if (fault) {
        return refusalOf(fault);
    }
    call = unpacked;
    return acceptance;
}

Chain ownedChain(const ChainInputs& in)
{
    Chain chain = makeChain(in.bodyCount);
    chain.contactStrength = in.contactStrength;
    chain.contactWidth = in.contactWidth;
    const double* sources[chainFieldCount] = {nullptr,          nullptr,         in.axisA,        in.axisB,
                                              in.axisC,         in.distalOffset, in.proximalOffset, in.contactSiteA,
                                              in.contactSiteB,  in.bodyPose,     in.restAngleA,   in.restAngleB,
                                              in.restAngleC,    in.anchorTarget, in.clampDirections};
    std::vector<double>* targets[chainFieldCount] = {
        nullptr,           nullptr,           &chain.axisA,        &chain.axisB,        &chain.axisC,
        &chain.distalOffset, &chain.proximalOffset, &chain.contactSiteA, &chain.contactSiteB, &chain.bodyPose,
        &chain.restAngleA, &chain.restAngleB, &chain.restAngleC,   &chain.anchorTarget, &chain.clampDirections};
    for (int f = 2; f < chainFieldCount; ++f) {
        std::copy(sources[f], sources[f] + targets[f]->size(), targets[f]->begin());
    }
    return chain;
}

}  // namespace quenmir
