// The KKT call from end to end, the functions chain/chain_kkt.h declares
// but the fallback's (chain/kkt_fallback.cpp): evaluate, assemble and
// factor block by block under the monitor (chain/kkt_blocks.h), solve and
// refine.
#include <cmath>

#include "chain/chain.h"
#include "chain/chain_kkt.h"
#include "chain/kkt_assembly.h"
#include "chain/kkt_blocks.h"
#include "chain/kkt_fallback.h"
#include "chain/kkt_factorisation.h"
#include "chain/kkt_workspace.h"

namespace quenmir {

using kkt::InitialLayout;
using kkt::Parts;

// Runs `carve` with null bases, so nothing is read or written and the running counts alone become
// the sizes. Any array added to `carve` is therefore counted here automatically.
KktStorage kktWorkspaceSize(std::int32_t bodyCount)
{
    KktStorage sizes{};
    kkt::carve(bodyCount, nullptr, nullptr, nullptr, &sizes);
    return sizes;
}

template <typename Index>
void evaluateKktDerivatives(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    const ChainInputs& chain = problem.chain;
    const std::int32_t N = chain.bodyCount;
    const Parts parts = kkt::partsOf(N, workspace);
    for (std::int32_t i = 0; i < 6 * N; ++i) {
        parts.contact[i] = 0;
    }
    const ChainOutputs<std::int32_t> outputs{
        parts.values, SparseColumns<std::int32_t>{parts.gradientValues, parts.gradientRows, parts.gradientStarts},
        parts.contact};
    evaluateChain(chain, outputs);
}

template <typename Index>
KktReport factorChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    evaluateKktDerivatives(problem, workspace);
    return factorEvaluatedKkt(problem, workspace);
}

template <typename Index>
KktReport factorEvaluatedKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    const Parts parts = kkt::partsOf(problem.chain.bodyCount, workspace);
    const InitialLayout layout = kkt::layoutFor(problem);
    detail::HessianStream hessian(problem.chain, problem.multipliers, 1.0);
    detail::HessianStream* stream = problem.userHessian == nullptr ? &hessian : nullptr;
    return kkt::factorByBlocks(
        parts, layout, [&](std::int32_t k) { kkt::assembleBlock(problem, parts, layout, k, stream); },
        kkt::blockLimitsOf(parts));
}

template <typename Index>
KktReport refactorChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    const Parts parts = kkt::partsOf(problem.chain.bodyCount, workspace);
    const InitialLayout layout = kkt::layoutFor(problem);
    return kkt::factorByBlocks(
        parts, layout, [&](std::int32_t k) { kkt::reassembleBlock(problem, parts, layout, k); },
        kkt::blockLimitsOf(parts));
}

namespace {

// x = K^-1 b, both natural, through the interleaved order.
void solveOnce(std::int32_t N, const Parts& parts, const KktReport& report, const KktWorkspace& fallback,
               const double* b, double* x)
{
    const std::int64_t nQ = kkt::coordinateCountFor(N);
    const std::int64_t nY = kkt::multiplierCountFor(N);
    double* v = parts.interleaved;
    for (std::int32_t body = 0; body < N; ++body) {
        for (int k = 0; k < 6; ++k) {
            v[kkt::bodyStart(N, body) + k] = b[6 * body + k];
        }
    }
    for (std::int64_t h = 0; h < nY; ++h) {
        v[kkt::multiplierPosition(N, h)] = b[nQ + h];
    }
    if (report.fallback || report.widened) {
        kkt::solveByFallback(N, report, fallback, parts, v);
    } else {
        kkt::solveBlocks(N, parts.records, static_cast<std::int32_t>(parts.committed[0]), parts.panels, parts.perm,
                         parts.kind, v, parts.local);
    }
    for (std::int32_t body = 0; body < N; ++body) {
        for (int k = 0; k < 6; ++k) {
            x[6 * body + k] = v[kkt::bodyStart(N, body) + k];
        }
    }
    for (std::int64_t h = 0; h < nY; ++h) {
        x[nQ + h] = v[kkt::multiplierPosition(N, h)];
    }
}

// The infinity norm, except that a NaN entry is returned as NaN. A plain maximum would skip it, as
// every comparison with NaN is false, and a failed solve would look accurate.
double largestMagnitude(const double* v, std::int64_t n)
{
    double largest = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double size = std::fabs(v[i]);
        if (size > largest || std::isnan(size)) {
            largest = size;
            if (std::isnan(size)) {
                break;
            }
        }
    }
    return largest;
}

// residual = b - K x and its normwise backward error.
template <typename Index>
double backwardError(const KktProblem<Index>& problem, const Parts& parts, double normK, const double* b,
                     const double* x, double* residual)
{
    const std::int64_t n = kkt::unknownCountFor(problem.chain.bodyCount);
    kkt::multiplyKkt(problem, parts, x, residual);
    for (std::int64_t i = 0; i < n; ++i) {
        residual[i] = b[i] - residual[i];
    }
    // The error is |b - K x| / (|K| |x| + |b|) in infinity norms: with |K| = 100, |x| = 2, |b| =
    // 50 and a residual of 2.5e-12 it is 1e-14. When the scale is not positive, as for b = 0 and x
    // = 0, the bare residual is returned instead of dividing by zero.
    const double scale = normK * largestMagnitude(x, n) + largestMagnitude(b, n);
    const double r = largestMagnitude(residual, n);
    return scale > 0 ? r / scale : r;
}

}  // namespace

template <typename Index>
void solveChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace, const KktWorkspace& fallback,
                   KktReport& report, const double* rhs, std::int64_t columns, double* dq, double* y,
                   double* errors)
{
    const std::int32_t N = problem.chain.bodyCount;
    const Parts parts = kkt::partsOf(N, workspace);
    const std::int64_t nQ = kkt::coordinateCountFor(N);
    const std::int64_t nY = kkt::multiplierCountFor(N);
    const std::int64_t n = nQ + nY;
    for (std::int64_t c = 0; c < columns; ++c) {
        const double* b = rhs + c * n;
        double* x = parts.solution;
        solveOnce(N, parts, report, fallback, b, x);
        double error = backwardError(problem, parts, report.normK, b, x, parts.residual);
        if (!(error <= kktRefinementThreshold)) {
            // One step of refinement, kept when it lowers the backward error.
            double* d = parts.correction;
            solveOnce(N, parts, report, fallback, parts.residual, d);
            for (std::int64_t i = 0; i < n; ++i) {
                d[i] = x[i] + d[i];
            }
            const double refined = backwardError(problem, parts, report.normK, b, d, parts.residual);
            if (refined < error) {
                error = refined;
                report.refined = true;
                x = d;
            }
        }
        kkt::copyValues(x, dq + c * nQ, nQ);
        kkt::copyValues(x + nQ, y + c * nY, nY);
        errors[c] = error;
    }
}

#define QUENMIR_KKT_CALL(Index)                                                                               \
    template void evaluateKktDerivatives(const KktProblem<Index>&, const KktWorkspace&);                        \
    template KktReport factorEvaluatedKkt(const KktProblem<Index>&, const KktWorkspace&);                       \
    template KktReport factorChainKkt(const KktProblem<Index>&, const KktWorkspace&);                           \
    template KktReport refactorChainKkt(const KktProblem<Index>&, const KktWorkspace&);                         \
    template void solveChainKkt(const KktProblem<Index>&, const KktWorkspace&, const KktWorkspace&, KktReport&, \
                                const double*, std::int64_t, double*, double*, double*);
QUENMIR_KKT_CALL(int)
QUENMIR_KKT_CALL(unsigned)
QUENMIR_KKT_CALL(long)
QUENMIR_KKT_CALL(unsigned long)
QUENMIR_KKT_CALL(long long)
QUENMIR_KKT_CALL(unsigned long long)
#undef QUENMIR_KKT_CALL

}  // namespace quenmir
