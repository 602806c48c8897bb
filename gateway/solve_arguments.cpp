#include "gateway/solve_arguments.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "chain/chain_contract.h"
#include "chain/chain_kkt.h"

namespace quenmir {

namespace {

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
ArgumentCheck refusal(const char* identifier, int position, const char* format, ...)
{
    ArgumentCheck check{false, position, identifier, {}};
    std::va_list details;
    va_start(details, format);
    std::vsnprintf(check.message, sizeof check.message, format, details);
    va_end(details);
    return check;
}

const char* classOf(const InputDescription& input)
{
    return input.className != nullptr ? input.className : "an unknown class";
}

// Not a real full double array: what it is instead, or null when it is one.
const char* typeFault(const InputDescription& input, char (&buffer)[96])
{
    if (!input.isDouble) {
        std::snprintf(buffer, sizeof buffer, "a %s", classOf(input));
        return buffer;
    }
    if (input.isComplex) {
        return "complex values";
    }
    if (input.isSparse) {
        return "a sparse array";
    }
    return nullptr;
}

}  // namespace

const char* solveFieldName(int field) { return field == 0 ? "bodyCount" : chainFields[field - 1].name; }

ArgumentCheck checkSolveArguments(const char* caller, const InputDescription* const* fields,
                                  const InputDescription* target, Chain& chain, double (&targetOut)[3])
{
    char kind[96];
    for (int field = 0; field < solveFieldCount; ++field) {
        if (fields[field] == nullptr) {
            return refusal(badChainIdentifier, field, "%s: the chain has no field %s", caller, solveFieldName(field));
        }
    }
    const InputDescription& count = *fields[0];
    const char* countFault = typeFault(count, kind);
    if (countFault != nullptr || count.elementCount != 1 || !std::isfinite(count.data[0]) || count.data[0] < 1 ||
        count.data[0] > maxKktBodyCount || count.data[0] != std::floor(count.data[0])) {
        // The solver factors the KKT matrix, whose sizes bound N more
        // tightly than quenmir's own outputs do.
        if (countFault == nullptr && count.elementCount == 1) {
            return refusal(badChainIdentifier, 0, "%s: chain.bodyCount must be a whole number from 1 to %d, got %.17g",
                           caller, static_cast<int>(maxKktBodyCount), count.data[0]);
        }
        return refusal(badChainIdentifier, 0, "%s: chain.bodyCount must be one whole number from 1 to %d", caller,
                       static_cast<int>(maxKktBodyCount));
    }
    const auto bodies = static_cast<std::int32_t>(count.data[0]);
    for (int field = 1; field < solveFieldCount; ++field) {
        const ChainField& row = chainFields[field - 1];
        const InputDescription& input = *fields[field];
        const char* fault = typeFault(input, kind);
        if (fault != nullptr) {
            return refusal(badChainIdentifier, field, "%s: chain.%s must be real doubles, got %s", caller, row.name,
                           fault);
        }
        const long long columns = static_cast<long long>(row.perBody) * bodies + row.extra;
        const long long expected = static_cast<long long>(row.rows) * columns;
        if (static_cast<long long>(input.elementCount) != expected) {
            return refusal(badChainIdentifier, field, "%s: chain.%s must hold %lld doubles (%d x %lld), got %zu",
                           caller, row.name, expected, row.rows, columns, input.elementCount);
        }
        for (std::size_t k = 0; k < input.elementCount; ++k) {
            if (!std::isfinite(input.data[k])) {
                const double v = input.data[k];
                return refusal(badChainIdentifier, field, "%s: chain.%s must be finite, got %s in column %zu", caller,
                               row.name, std::isnan(v) ? "NaN" : v > 0 ? "Inf" : "-Inf",
                               k / static_cast<std::size_t>(row.rows) + 1);
            }
        }
    }
    const double width = fields[2]->data[0];
    if (!(width > 0)) {
        return refusal(badChainIdentifier, 2, "%s: chain.contactWidth must be > 0, got %g", caller, width);
    }
    const char* targetFault = target == nullptr ? "nothing" : typeFault(*target, kind);
    if (targetFault == nullptr && target->elementCount != 3) {
        std::snprintf(kind, sizeof kind, "%zu values", target->elementCount);
        targetFault = kind;
    }
    if (targetFault == nullptr) {
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(target->data[k])) {
                std::snprintf(kind, sizeof kind, "[%g %g %g]", target->data[0], target->data[1], target->data[2]);
                targetFault = kind;
                break;
            }
        }
    }
    if (targetFault != nullptr) {
        return refusal(badArgumentIdentifier, solveFieldCount, "%s: the target must be a real finite 3-vector, got %s",
                       caller, targetFault);
    }

    Chain made = makeChain(bodies);
    made.contactStrength = fields[1]->data[0];
    made.contactWidth = width;
    std::vector<double>* arrays[] = {&made.axisA,        &made.axisB,        &made.axisC,      &made.distalOffset,
                                     &made.proximalOffset, &made.contactSiteA, &made.contactSiteB, &made.bodyPose,
                                     &made.restAngleA,   &made.restAngleB,   &made.restAngleC, &made.anchorTarget,
                                     &made.clampDirections};
    static_assert(sizeof arrays / sizeof arrays[0] == chainFieldCount - 2, "one array per field after the scalars");
    for (int field = 3; field < solveFieldCount; ++field) {
        const InputDescription& input = *fields[field];
        arrays[field - 3]->assign(input.data, input.data + input.elementCount);
    }
    chain = std::move(made);
    for (int k = 0; k < 3; ++k) {
        targetOut[k] = target->data[k];
    }
    return ArgumentCheck{true, -1, "", {}};
}

}  // namespace quenmir
