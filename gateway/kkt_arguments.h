// The argument layer of quenmir_kkt: quenmir's 18 inputs, lambda, kappa,
// tau, delta, rhs and optionally the user's sparse W. Host-free like the
// layer of the other three functions, whose per-input checks it reuses
// (inputs 0 .. 18 are refused exactly as quenmir_hessian refuses them).
//
// Typical use (what the gateway does):
//
//     quenmir::InputDescription described[quenmir::kktInputCount];
//     quenmir::SparseDescription<mwIndex> w = ... (present only with 24 inputs);
//     quenmir::KktCall<mwIndex> call;
//     const quenmir::ArgumentCheck check = quenmir::checkKktArguments(nlhs, nrhs, described, rhsRows, w, call);
//     if (!check.accepted) { report check.identifier, check.message; stop }
//     ... workspace of kktWorkspaceSize, factorChainKkt(problemOf(call), ...), solveChainKkt ...
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/chain_kkt.h"
#include "gateway/call_arguments.h"
#include "solver/huge_pages.h"

namespace quenmir {

inline constexpr int kktInputCount = 24;  // with W; 23 without
inline constexpr int kktOutputCount = 5;
inline constexpr int kktLambdaInput = 18;
inline constexpr int kktKappaInput = 19;
inline constexpr int kktTauInput = 20;
inline constexpr int kktDeltaInput = 21;
inline constexpr int kktRhsInput = 22;
inline constexpr int kktHessianInput = 23;
inline constexpr const char* kktInputNames[kktInputCount] = {
    "bodyCount",    "constraintCount", "linkStride", "contactStrength", "contactWidth", "axisA",
    "axisB",        "axisC",           "distalOffset", "proximalOffset", "contactSiteA", "contactSiteB",
    "bodyPose",     "restAngleA",      "restAngleB", "restAngleC",      "anchorTarget", "clampDirections",
    "lambda",       "kappa",           "tau",        "delta",           "rhs",          "W",
};
inline constexpr const char* kktArgumentCountMessage =
    "quenmir_kkt takes 23 or 24 inputs (quenmir's 18, lambda, kappa, tau, delta, rhs, and optionally W) and "
    "returns up to 5 outputs";

// The fields of the report struct, in order.
inline constexpr int kktReportFieldCount = 6;
inline constexpr const char* kktReportFields[kktReportFieldCount] = {
    "fallback", "minPivot", "maxGrowth", "refined", "merges", "normK",
};

inline constexpr const char* badValueIdentifier = "quenmir:badValue";          // a scalar outside its range
inline constexpr const char* badSizeIdentifier = "quenmir:badSize";            // a matrix of the wrong shape
inline constexpr const char* badStorageIdentifier = "quenmir:badStorage";      // W's compressed columns malformed
inline constexpr const char* outsideBandIdentifier = "quenmir:outsideBand";    // W stores an entry off the band
inline constexpr const char* notSymmetricIdentifier = "quenmir:notSymmetric";  // W differs from its transpose

// What the layer needs of the sparse W (ignored unless present).
template <typename Index>
struct SparseDescription {
    bool present;
    std::size_t rows;
    std::size_t columns;
    const double* pr;
    const Index* ir;
    const Index* jc;
};

// One accepted call: the problem for the core (userHessian set by
// problemOf), the right-hand sides and their count.
template <typename Index>
struct KktCall {
    KktProblem<Index> problem;
    HessianColumns<Index> userHessian;
    bool hasUserHessian;
    const double* rhs;
    std::int64_t columns;
};

template <typename Index>
KktProblem<Index> problemOf(const KktCall<Index>& call)
{
    KktProblem<Index> problem = call.problem;
    problem.userHessian = call.hasUserHessian ? &call.userHessian : nullptr;
    return problem;
}

// Checks one quenmir_kkt call; on acceptance fills `call` (chain.epsilon set
// to 0, the caller's), on refusal leaves it as it was. `inputs` is read only
// when nlhs is 0 .. 5 and nrhs is 23 or 24, and then holds nrhs descriptions
// (the W's own description, for input 23, is a full-array one: its class,
// complexity and sparsity; `w` gives its pattern). Faults, the first found:
//   1. the argument counts: kktArgumentCountMessage, then what came;
//   2. per input 0 .. 22: not double, then complex, then sparse; input 23
//      not double, complex, or not sparse;
//   3. inputs 0 .. 18 as quenmir_hessian refuses them (counts, contract, N
//      at most maxKktBodyCount, lambda exactly M = 6N + 3 doubles);
//   4. kappa, delta not exactly one double, tau not one or two
//      (quenmir:badLength); a value not finite or negative
//      (quenmir:badValue);
//   5. rhs not with exactly 9N + 6 rows and at least one column
//      (quenmir:badSize);
//   6. W not 6N x 6N (quenmir:badSize); column starts not from 0 or
//      falling, a row index outside the matrix or out of order within its
//      column (quenmir:badStorage: no Octave or MATLAB sparse matrix has
//      them, a C++ or Python caller's storage can); an entry between bodies
//      more than 3 apart
//      (quenmir:outsideBand), an entry whose mirror is missing or differs in
//      value (quenmir:notSymmetric).
template <typename Index>
ArgumentCheck checkKktArguments(int nlhs, int nrhs, const InputDescription* inputs, std::size_t rhsRows,
                                const SparseDescription<Index>& w, KktCall<Index>& call);

// What every gateway does with the results of an accepted call.

// The inertia as the host returns it: [positive, negative, zero], NaN each
// when the fallback solved and the inertia is unknown.
void writeKktInertia(const KktReport& report, double inertia[3]);

}  // namespace quenmir
