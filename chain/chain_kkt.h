// The Newton step's linear algebra for the chain: the KKT matrix
//
//     K = [W + tau D + tauJ J, G_h; G_h', -delta I],   W = kappa G_bend G_bend' + H,
//
// assembled from the chain's inputs and the multipliers straight into band
// storage, factored as P K P' = L B L' by body blocks in the interleaved
// order (chain/kkt_layout.h), its inertia counted from the pivots, and
// solved, with one step of iterative refinement where the backward error
// asks for it. H is the Hessian of the
// Lagrangian with energy weight 1 (evaluateLagrangianHessian), G_bend and G_h
// the bend and hard columns of the constraint gradient (evaluateChain), D is
// 1 on the rotation rows and 0 on the translation rows, and J the metric of
// the joints' relative rotations, sum over links i of |w_{i+1} - w_i|^2 (w_b
// body b's rotation rows): a regularisation that holds back every hinge
// alike but not the swing of a whole stretch of the chain, whose bodies turn
// together (tau D damps that swing as much as a hinge). A caller may give its
// own W (6N x 6N, symmetric, inside the band) in place of the elastic one.
//
// The factorisation: K's unknowns are grouped into blocks of whole bodies
// (bodies 0 and 1 together, since body 0's own block is singular up to delta:
// the six rows of its anchor and its joint on its six coordinates have rank
// 5, so one direction of their multipliers is free; every other body alone).
// Each diagonal block is factored with Bunch-Kaufman pivoting confined to the
// block, so the band keeps its shape: a block's columns meet only its own
// unknowns and the coordinates of the three bodies after it, whatever the
// earlier eliminations filled in. A monitor watches every pivot block: when
// an entry of L exceeds kktGrowthLimit, or a zero pivot meets a nonzero column,
// the block is merged with the next one and factored again from its
// unfactored values (delayed pivoting), up to kktMaxBlockBodies bodies per
// block and kktMaxMerges merges per factorisation. Past that the caller is
// told to use the fallback, in storage it allocates only then: first the
// same factorisation by blocks of S K S, S a power-of-2 equilibration (the
// monitor's |L| is not invariant under scaling), merged up to
// kktWideBlockBodies bodies each (a block that reaches the chain's last
// body is Bunch-Kaufman on all that is left, backward stable whatever its
// |L|, and taken so), the inertia counted as before with zero pivots judged
// against |S K S|_inf; only when that trips too (a NaN or an infinity, a
// stretch of more bodies that cannot be pivoted apart, or its storage used
// up: KktReport::inertiaUnknown says which) a band LU with partial
// pivoting, for which the inertia is unknown.
//
// What it guarantees: every pivot used has |L| <= kktGrowthLimit beside it
// (but for the fallback's block that reaches the chain's end, above);
// the inertia is counted from the eigenvalues of the 1 x 1 and 2 x 2 pivots,
// those of magnitude at most kktZeroPivot |K|_inf counting as zero, and by
// Sylvester's law it is K's own whenever the factorisation is backward
// stable (the backward error reported says so); the backward error of every
// solution is measured, and a solution whose backward error is above
// kktRefinementThreshold gets one step of iterative refinement, kept only
// when it lowers it. Deterministic bits: fixed arithmetic order, no
// threads; nothing is allocated: the caller provides the storage that
// kktWorkspaceSize asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/chain_types.h"
#include "chain/lagrangian_hessian.h"

namespace quenmir {

// The largest N a KKT call takes: the evaluations inside store their sparse
// patterns with 32-bit counts.
inline constexpr std::int32_t maxKktBodyCount = maxHessianBodyCount;

// Monitor and inertia thresholds.
inline constexpr double kktGrowthLimit = 1e6;        // largest |L| accepted beside a pivot
inline constexpr double kktZeroPivot = 1e-13;        // pivot eigenvalues up to this times |K|_inf count as zero
inline constexpr std::int32_t kktMaxBlockBodies = 4;  // a merged block spans at most this many bodies
inline constexpr std::int32_t kktMaxMerges = 64;      // merges per factorisation before the fallback
inline constexpr std::int32_t kktWideBlockBodies = 32;  // a block the fallback merges spans at most this many bodies
// A solution whose backward error is above this gets one step of iterative
// refinement. The error is measured, not estimated, so a solution below it
// already has a tenth of the 1e-14 callers are promised, and a second solve
// and product with K (a third of the call) would buy nothing they use.
inline constexpr double kktRefinementThreshold = 1e-15;

// A caller's own W: 6N x 6N compressed-column, both triangles, rows ascending
// within each column, in the host's index type.
template <typename Index>
struct HessianColumns {
    const double* pr;
    const Index* ir;
    const Index* jc;
};

// One KKT problem. `chain` as evaluateChain reads it (epsilon included),
// `multipliers` the M = 6N + 3 multipliers of all constraints in residual
// order (for H; unused with a user W), `userHessian` null for the elastic W.
template <typename Index>
struct KktProblem {
    ChainInputs chain;
    const double* multipliers;
    double kappa;
    double tau;
    double delta;
    const HessianColumns<Index>* userHessian;
    // tauJ of the joints' metric J (0: none).
    double jointTau = 0;
    // Bodies in the first block: 2 (the layout above); 1 puts body 0 alone,
    // for tests of the monitor.
    std::int32_t firstBlockBodies = 2;
    // Bodies a block of factorChainKktFallback may span, at most
    // kktWideBlockBodies; 0 goes to the band LU at once, for tests of it.
    std::int32_t fallbackBlockBodies = kktWideBlockBodies;
};

// Caller storage, in elements of each kind.
struct KktStorage {
    std::size_t doubles;
    std::size_t indices;  // std::int32_t
    std::size_t offsets;  // std::int64_t
};
KktStorage kktWorkspaceSize(std::int32_t bodyCount);
// The fallback's storage, asked for only when factorChainKkt reports the
// need: the band LU's band, in which the wider blocks are kept before it,
// and one panel of the widest block twice.
KktStorage kktFallbackSize(std::int32_t bodyCount);

struct KktWorkspace {
    double* doubles;
    std::int32_t* indices;
    std::int64_t* offsets;
};

// Why the band LU solved and the inertia is unknown (KktReport::inertiaUnknown).
enum : std::int32_t {
    kktInertiaKnown = 0,
    kktNonFiniteValues = 1,   // K holds a NaN or an infinity
    kktBlockTooWide = 2,      // merging reached kktWideBlockBodies (or the chain's end) and still tripped
    kktTooManyMerges = 3,     // more merges than the factorisation allows
    kktStorageExhausted = 4,  // the merged panels outgrew their storage
};
// The reason in words.
const char* kktInertiaUnknownText(std::int32_t reason);

struct KktReport {
    bool fallbackNeeded;  // the monitor tripped past what merging absorbs
    bool fallback;        // solved by the band LU: the inertia is unknown
    bool refined;         // iterative refinement improved some column
    double minPivot;      // smallest |eigenvalue| of a pivot (LDL', of S K S when widened), smallest |U_jj| (LU)
    double maxGrowth;     // largest |L| (LDL', of S K S when widened), largest |U| over |K|_max (LU)
    double normK;         // |K|_inf
    std::int32_t merges;  // blocks merged by the monitor
    std::int64_t positive, negative, zero;  // the inertia; -1 each when unknown
    // Factored by factorChainKktFallback's wider blocks (in the fallback's
    // storage), the inertia counted as usual.
    bool widened;
    // Why the band LU solved (kktInertiaKnown when it did not).
    std::int32_t inertiaUnknown;
};

// Evaluates G and H (or takes the user's W) into K's panels and factors it by
// body blocks. Returns the report; when fallbackNeeded is set, call
// factorChainKktFallback with storage of kktFallbackSize before solving.
template <typename Index>
KktReport factorChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace);

// The two halves of factorChainKkt, for callers that time them apart: the
// evaluation of G into the workspace, then the assembly of K and its
// factorisation, done together panel by panel (each panel is assembled, H
// evaluated straight into it, just before the first update reaches it,
// while it stays in cache).
template <typename Index>
void evaluateKktDerivatives(const KktProblem<Index>& problem, const KktWorkspace& workspace);
template <typename Index>
KktReport factorEvaluatedKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace);

// Factors K again at the problem's tau and jointTau, everything else as in
// the last factorChainKkt on this workspace (the same chain, multipliers,
// kappa, delta, userHessian and firstBlockBodies), without evaluating G or H
// again: the workspace keeps K's panels as assembled before tau D + tauJ J
// is added (part of kktWorkspaceSize). Its report, factors and solutions
// are those of a fresh factorChainKkt of the same problem, bit for bit; a
// refactorisation can follow another, and the fallback can follow either.
template <typename Index>
KktReport refactorChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace);

// The fallback, after factorChainKkt or refactorChainKkt on this workspace
// reported fallbackNeeded (or at any time after one of them, for tests): K
// is assembled again from what the workspace kept, at the problem's tau and
// jointTau, and factored by wider blocks (report.widened, the inertia
// counted) or, when they trip too, by the band LU (report.fallback, the
// inertia unknown, report.inertiaUnknown why). Replaces the report.
template <typename Index>
void factorChainKktFallback(const KktProblem<Index>& problem, const KktWorkspace& workspace,
                            const KktWorkspace& fallback, KktReport& report);

// Solves K [dq; y] = rhs for `columns` right-hand sides (nQ + nY each, natural
// order: coordinates, then the hard multipliers in the gradient's hard
// column order), writing dq (6N x columns), y ((3N + 6) x columns) and the
// backward error |K x - b|_inf / (|K|_inf |x|_inf + |b|_inf) of each column,
// after one step of iterative refinement when it was above
// kktRefinementThreshold. `fallback` is the storage given to
// factorChainKktFallback when it was used, else ignored.
template <typename Index>
void solveChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace, const KktWorkspace& fallback,
                   KktReport& report, const double* rhs, std::int64_t columns, double* dq, double* y,
                   double* backwardError);

}  // namespace quenmir
