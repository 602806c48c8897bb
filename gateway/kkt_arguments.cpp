#include "gateway/kkt_arguments.h"
#include "gateway/argument_refusal.h"

#include <cmath>
#include <cstdint>
#include <limits>
#if defined(__linux__)
#endif

#include "chain/kkt_layout.h"

namespace quenmir {
namespace {

const ArgumentCheck acceptance{true, -1, "", {}};

#if defined(__GNUC__)
// Lets the compiler check the variable arguments against the format, which is parameter 3; the
// arguments start at 4.
__attribute__((format(printf, 3, 4)))
#endif
ArgumentCheck refuse(int position, const char* identifier, const char* format, ...)
{
    std::va_list details;
    va_start(details, format);
    const ArgumentCheck check = detail::refuseWith(kktInputNames, position, identifier, format, details);
    va_end(details);
    return check;
}

// The class comes first, so a complex or sparse array of another class is refused for its class
// alone. Later checks read `data` without a null test and rely on this one having passed.
ArgumentCheck typeFault(int position, const InputDescription& input, bool sparse)
{
    const char* className = input.className != nullptr ? input.className : "an unknown class";
    if (!input.isDouble) {
        return refuse(position, badTypeIdentifier, "must be a %s array, got %s",
                      sparse ? "sparse real double" : "real double", className);
    }
    if (input.isComplex) {
        return refuse(position, badTypeIdentifier, "must be a %s array, got a complex %s array",
                      sparse ? "sparse real double" : "real double", className);
    }
    if (input.isSparse != sparse) {
        return refuse(position, badTypeIdentifier, sparse ? "must be a sparse double matrix, got a full %s array"
                                                          : "must be a full double array, got a sparse %s array",
                      className);
    }
    return acceptance;
}

// kappa and delta: one finite double, at least 0; tau one or two of them
// (tau, then tauJ of the joints' metric).
ArgumentCheck scalarFault(int position, const InputDescription& input)
{
    const bool pair = position == kktTauInput;
    // The length is settled before the loop reads data, so an empty input is refused here and
    // never dereferenced.
    if (input.elementCount != 1 && !(pair && input.elementCount == 2)) {
        return refuse(position, badLengthIdentifier,
                      pair ? "must be one double or two ([tau, tauJ]), got %zu" : "must be one double, got %zu",
                      input.elementCount);
    }
    for (std::size_t k = 0; k < input.elementCount; ++k) {
        const double value = input.data[k];
        if (!std::isfinite(value)) {
            return refuse(position, badValueIdentifier, "must be a finite number, got %s",
                          std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : "Inf");
        }
        // Negative zero passes, since -0.0 < 0 is false.
        if (value < 0) {
            return refuse(position, badValueIdentifier, "must be at least 0, got %.17g", value);
        }
    }
    return acceptance;
}

// NaN counts as equal to NaN. With == alone, a NaN on the diagonal, which is its own mirror, would
// be reported as asymmetry.
template <typename Index>
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The user's W: shape, storage (column starts and rows in order), the band,
// symmetry.
template <typename Index>
ArgumentCheck hessianFault(std::int32_t bodies, const SparseDescription<Index>& w)
{
    const int position = kktHessianInput;
    const std::size_t size = 6 * static_cast<std::size_t>(bodies);
    if (w.rows != size || w.columns != size) {
        return refuse(position, badSizeIdentifier, "must be 6*bodyCount x 6*bodyCount = %zu x %zu, got %zu x %zu",
                      size, size, w.rows, w.columns);
    }
    if (static_cast<std::size_t>(w.jc[0]) != 0) {
        return refuse(position, badStorageIdentifier, "has column starts that do not begin at 0");
    }
    for (std::size_t c = 0; c < size; ++c) {
        const auto begin = static_cast<std::size_t>(w.jc[c]);
        const auto end = static_cast<std::size_t>(w.jc[c + 1]);
        if (end < begin) {
            return refuse(position, badStorageIdentifier, "has column starts out of order at column %zu", c + 1);
        }
        for (std::size_t e = begin; e < end; ++e) {
            const auto r = static_cast<std::size_t>(w.ir[e]);
            if (r >= size) {
                return refuse(position, badStorageIdentifier, "has a row index outside 0 .. %zu in column %zu",
                              size - 1, c + 1);
            }
            if (e > begin && r <= static_cast<std::size_t>(w.ir[e - 1])) {
                return refuse(position, badStorageIdentifier, "has row indices out of order in column %zu", c + 1);
            }
            const std::size_t rowBody = r / 6;
            const std::size_t columnBody = c / 6;
            if ((rowBody > columnBody ? rowBody - columnBody : columnBody - rowBody) > 3) {
                return refuse(position, outsideBandIdentifier,
                              "has an entry at (%zu, %zu), between bodies %zu and %zu: W may only couple bodies at "
                              "most 3 apart (the chain's band)",
                              r + 1, c + 1, rowBody, columnBody);
            }
        }
    }
    for (std::size_t c = 0; c < size; ++c) {
        for (auto e = static_cast<std::size_t>(w.jc[c]); e < static_cast<std::size_t>(w.jc[c + 1]); ++e) {
            const auto r = static_cast<std::size_t>(w.ir[e]);
            // The mirror (c, r) in column r, found by bisection.
            std::size_t low = static_cast<std::size_t>(w.jc[r]);
            std::size_t high = static_cast<std::size_t>(w.jc[r + 1]);
            while (low < high) {
                const std::size_t middle = low + (high - low) / 2;
                if (static_cast<std::size_t>(w.ir[middle]) < c) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            const bool found = low < static_cast<std::size_t>(w.jc[r + 1]) && static_cast<std::size_t>(w.ir[low]) == c;
            if (!found || !sameValue<Index>(w.pr[low], w.pr[e])) {
                return refuse(position, notSymmetricIdentifier,
                              "must be symmetric: the entry at (%zu, %zu) is %.17g, at (%zu, %zu) %s%.17g", r + 1,
                              c + 1, w.pr[e], c + 1, r + 1, found ? "" : "(not stored) ", found ? w.pr[low] : 0.0);
            }
        }
    }
    return acceptance;
}

}  // namespace

template <typename Index>
ArgumentCheck checkKktArguments(int nlhs, int nrhs, const InputDescription* inputs, std::size_t rhsRows,
                                const SparseDescription<Index>& w, KktCall<Index>& call)
{
    // Must stay first: describeInputs and its Python counterpart pass null descriptions when the
    // count is wrong.
    if (nlhs < 0 || nlhs > kktOutputCount || (nrhs != kktInputCount - 1 && nrhs != kktInputCount)) {
        return refuse(-1, argumentCountIdentifier, "%s, got %d input%s and %d output%s", kktArgumentCountMessage, nrhs,
                      nrhs == 1 ? "" : "s", nlhs, nlhs == 1 ? "" : "s");
    }
    // All classes are judged before any value, so a wrong class in a late input is reported ahead
    // of a bad value in an early one.
    for (int position = 0; position < nrhs; ++position) {
        const ArgumentCheck check = typeFault(position, inputs[position], position == kktHessianInput);
        if (!check.accepted) {
            return check;
        }
    }
    // Inputs 0 .. 18 exactly as quenmir_hessian checks them; its weight
    // (input 19 there) is always 1 here.
    InputDescription hessianInputs[hessianInputCount];
    for (int position = 0; position <= kktLambdaInput; ++position) {
        hessianInputs[position] = inputs[position];
    }
    const double weight = 1.0;
    hessianInputs[hessianInputCount - 1] = describeRealDoubles(&weight, 1);
    HessianCall unpacked{};
    // Positions 0 to 18 mean the same inputs in both functions, so a refusal can be returned
    // unchanged. The output count passed is 1 because the caller's own was judged above.
    const ArgumentCheck chainCheck = checkHessianArguments(1, hessianInputCount, hessianInputs, unpacked);
    if (!chainCheck.accepted) {
        return chainCheck;
    }
    for (int position = kktLambdaInput + 1; position < kktRhsInput; ++position) {
        const ArgumentCheck check = scalarFault(position, inputs[position]);
        if (!check.accepted) {
            return check;
        }
    }
    const std::int32_t bodies = unpacked.chain.bodyCount;
    const auto unknowns = static_cast<std::size_t>(kkt::unknownCountFor(bodies));
    const InputDescription& rhs = inputs[kktRhsInput];
    if (rhsRows != unknowns) {
        return refuse(kktRhsInput, badSizeIdentifier, "must have 9*bodyCount+6 = %zu rows, got %zu", unknowns,
                      rhsRows);
    }
    // Zero is tested separately because 0 % unknowns is 0, so a matrix with the right rows but no
    // columns would otherwise pass. For 4 bodies there are 42 unknowns, and 84 doubles make 2
    // columns.
    if (rhs.elementCount == 0 || rhs.elementCount % unknowns != 0) {
        return refuse(kktRhsInput, badSizeIdentifier, "must have at least one column of %zu doubles, got %zu doubles",
                      unknowns, rhs.elementCount);
    }
    const bool withHessian = nrhs == kktInputCount;
    if (withHessian) {
        const ArgumentCheck check = hessianFault(bodies, w);
        if (!check.accepted) {
            return check;
        }
    }
    KktCall<Index> accepted{};
    accepted.problem.chain = unpacked.chain;
    accepted.problem.multipliers = unpacked.multipliers;
    accepted.problem.kappa = inputs[kktKappaInput].data[0];
    accepted.problem.tau = inputs[kktTauInput].data[0];
    accepted.problem.jointTau = inputs[kktTauInput].elementCount == 2 ? inputs[kktTauInput].data[1] : 0.0;
    accepted.problem.delta = inputs[kktDeltaInput].data[0];
    // Left null because an address inside this local would dangle after the copy; problemOf points
    // it at the call it is given.
    accepted.problem.userHessian = nullptr;
    accepted.hasUserHessian = withHessian;
    accepted.userHessian = withHessian ? HessianColumns<Index>{w.pr, w.ir, w.jc} : HessianColumns<Index>{};
    accepted.rhs = rhs.data;
    accepted.columns = static_cast<std::int64_t>(rhs.elementCount / unknowns);
    call = accepted;
    return acceptance;
}

#define QUENMIR_KKT_ARGUMENTS(Index)                                                                          \
    template ArgumentCheck checkKktArguments(int, int, const InputDescription*, std::size_t,                  \
                                             const SparseDescription<Index>&, KktCall<Index>&);
// The template's body is visible only here, so each index type must be instantiated. The basic
// types are listed because aliases such as std::int64_t name long on some platforms and long long
// on others.
QUENMIR_KKT_ARGUMENTS(int)
QUENMIR_KKT_ARGUMENTS(unsigned)
QUENMIR_KKT_ARGUMENTS(long)
QUENMIR_KKT_ARGUMENTS(unsigned long)
QUENMIR_KKT_ARGUMENTS(long long)
QUENMIR_KKT_ARGUMENTS(unsigned long long)
#undef QUENMIR_KKT_ARGUMENTS

void writeKktInertia(const KktReport& report, double inertia[3])
{
    // A negative positive count also marks the inertia as unknown, even without the fallback.
    const bool known = !report.fallback && report.positive >= 0;
    const std::int64_t counts[3] = {report.positive, report.negative, report.zero};
    for (int k = 0; k < 3; ++k) {
        inertia[k] = known ? static_cast<double>(counts[k]) : std::numeric_limits<double>::quiet_NaN();
    }
}

}  // namespace quenmir
