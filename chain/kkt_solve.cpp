// The KKT call from end to end, the functions chain/chain_kkt.h declares:
// evaluate, assemble, factor block by block under the monitor (merging
// blocks when it trips), solve and refine.
#include <cmath>

#include "chain/chain.h"
#include "chain/chain_kkt.h"
#include "chain/kkt_assembly.h"
#include "chain/kkt_band.h"
#include "chain/kkt_band_lu.h"
#include "chain/kkt_factorisation.h"
#include "chain/kkt_workspace.h"

namespace quenmir {

using kkt::Block;
using kkt::InitialLayout;
using kkt::Parts;

KktStorage kktWorkspaceSize(std::int32_t bodyCount)
{
    KktStorage sizes{};
    kkt::carve(bodyCount, nullptr, nullptr, nullptr, &sizes);
    return sizes;
}

KktStorage kktFallbackSize(std::int32_t bodyCount)
{
    KktStorage sizes{};
    kkt::carveFallback(bodyCount, nullptr, nullptr, &sizes);
    return sizes;
}

const char* kktInertiaUnknownText(std::int32_t reason)
{
    switch (reason) {
    case kktInertiaKnown:
        return "the inertia is known";
    case kktNonFiniteValues:
        return "K holds a NaN or an infinity, which no pivoting gets around";
    case kktBlockTooWide:
        return "a stretch of the chain whose bodies cannot be pivoted apart is wider than the widest block merged";
    case kktStorageExhausted:
        return "the merged blocks need more storage than the fallback has";
    default:
        return "unknown reason";
    }
}

namespace {

Parts partsOf(std::int32_t bodyCount, const KktWorkspace& workspace)
{
    return kkt::carve(bodyCount, workspace.doubles, workspace.indices, workspace.offsets);
}

// Bodies 0 and 1 together, or body 0 alone when asked (tests).
template <typename Index>
InitialLayout layoutFor(const KktProblem<Index>& problem)
{
    const std::int32_t N = problem.chain.bodyCount;
    return InitialLayout{N, problem.firstBlockBodies == 1 || N == 1 ? 1 : 2};
}

void copy(const double* from, double* to, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
}

// The unfactored panel of `merged` (= current followed by next, a block of
// one body) from the unfactored panels of the two.
void mergePanels(const Block& current, const double* currentPanel, const Block& next,
                 const double* nextPanel, const Block& merged, double* out)
{
    for (std::int64_t i = 0; i < std::int64_t{merged.rows} * merged.width; ++i) {
        out[i] = 0;
    }
    for (std::int32_t j = 0; j < current.width; ++j) {
        double* column = out + std::int64_t{j} * merged.rows;
        const double* from = currentPanel + std::int64_t{j} * current.rows;
        for (std::int32_t i = j; i < current.width; ++i) {
            column[i] = from[i];
        }
        for (std::int32_t t = 0; t < current.rows - current.width; ++t) {
            const std::int32_t d = current.last + 1 + t / 6;
            const std::int32_t row = d <= next.last ? current.width + t % 6 : kkt::trailingRow(merged, d, t % 6);
            column[row] = from[current.width + t];
        }
    }
    for (std::int32_t j = 0; j < next.width; ++j) {
        double* column = out + std::int64_t{current.width + j} * merged.rows;
        const double* from = nextPanel + std::int64_t{j} * next.rows;
        for (std::int32_t i = j; i < next.rows; ++i) {
            column[current.width + i] = from[i];
        }
    }
}

// Subtracts a factored block's update from the panels of the (up to three)
// bodies after it, each one the only body of its initial block.
void applyUpdate(const InitialLayout& layout, const Parts& parts, const Block& block)
{
    const std::int32_t N = layout.bodyCount;
    const std::int32_t e = block.rows - block.width;
    const double* update = parts.update;
    for (std::int32_t jb = 0; jb < e / 6; ++jb) {
        const std::int32_t body = block.last + 1 + jb;
        const std::int32_t k = layout.blockOfBody(body);
        const kkt::PanelRows target(N, kkt::blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]),
                                    parts.panels);
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            const std::int32_t u = 6 * jb + kc;
            double* column = target.panel + std::int64_t{target.rowBase[body - target.block.first] + kc} *
                                                target.block.rows;
            const double* from = update + std::int64_t{u} * e;
            for (std::int32_t ib = jb; ib < e / 6; ++ib) {
                double* to = column + target.rowBase[body + (ib - jb) - target.block.first];
                const std::int32_t lowest = ib == jb ? kc : 0;
                for (std::int32_t kr = lowest; kr < 6; ++kr) {
                    to[kr] -= from[6 * ib + kr];
                }
            }
        }
    }
}

}  // namespace

template <typename Index>
void evaluateKktDerivatives(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    const ChainInputs& chain = problem.chain;
    const std::int32_t N = chain.bodyCount;
    const Parts parts = partsOf(N, workspace);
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

namespace {

// The factorisation by blocks under the monitor, each initial panel made by
// assemble(k) just before the first update reaches it, so that assembly,
// updates and factorisation find it in cache. When it needs the fallback, it
// still assembles every panel, so that the workspace holds all of K.
// How far a factorisation by blocks may merge, and where it keeps what it
// factors: in place (the store is the panels: a block that was not merged
// stays in its initial panel, merged ones go after the initial panels) or
// every block in the store in turn.
struct BlockLimits {
    std::int32_t maxBodies;
    std::int32_t maxMerges;
    double* store;
    std::int64_t storeCapacity;
    bool inPlace;
    // Two panels of the widest block, and L21 B of it.
    double* original;
    double* work;
    double* scaled;
    // The norm the zero pivots are judged against: |K|_inf when negative
    // (the fallback factors S K S and judges them against |S K S|_inf).
    double zeroNorm;
};

BlockLimits blockLimitsOf(const Parts& parts)
{
    return BlockLimits{kktMaxBlockBodies, kktMaxMerges, parts.panels, parts.panelCapacity, true,
                       parts.original,    parts.work,   parts.scaled, -1.0};
}

BlockLimits wideLimitsOf(const kkt::FallbackParts& fallback, std::int32_t bodyCount, std::int32_t asked,
                         double scaledNorm)
{
    const std::int32_t widest = kkt::wideBlockBodies(bodyCount);
    return BlockLimits{asked < widest ? asked : widest, bodyCount, fallback.store, fallback.storeCapacity, false,
                       fallback.original, fallback.work, fallback.scaled, scaledNorm};
}

template <typename Assemble>
KktReport factorByBlocks(const Parts& parts, const InitialLayout& layout, Assemble&& assemble, BlockLimits limits)
{
    const std::int32_t N = layout.bodyCount;
    kkt::initialPanelOffsets(layout, parts.initialOffsets);
    kkt::beginAssembly(parts, N);
    std::int32_t assembled = 0;
    auto assembleThrough = [&](std::int32_t body) {
        const std::int32_t upTo = layout.blockOfBody(body < N - 1 ? body : N - 1);
        for (; assembled <= upTo; ++assembled) {
            assemble(assembled);
        }
    };

    KktReport report{};
    kkt::PivotSummary total;
    std::int64_t overflow = limits.inPlace ? parts.initialOffsets[layout.blockCount()] : 0;
    std::int64_t committed = 0;
    auto unknown = [&](const kkt::PivotSummary& last, std::int32_t reason) {
        assembleThrough(N - 1);
        kkt::finishAssembly(parts, N);
        report.fallbackNeeded = true;
        report.inertiaUnknown = reason;
        report.minPivot = last.minPivot < total.minPivot ? last.minPivot : total.minPivot;
        report.maxGrowth = last.maxGrowth > total.maxGrowth ? last.maxGrowth : total.maxGrowth;
        report.positive = report.negative = report.zero = -1;
        parts.committed[0] = 0;
        return report;
    };

    for (std::int32_t k = 0; k < layout.blockCount();) {
        Block current = kkt::blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        assembleThrough(current.last);
        // The unfactored values stay in the panel (or, once merged, in one
        // of the two scratch panels) until the factored block is accepted.
        const double* original = parts.panels + current.offset;
        double* work = limits.work;
        std::int32_t next = k + 1;
        bool merged = false;
        kkt::PivotSummary summary;
        while (true) {
            copy(original, work, std::int64_t{current.rows} * current.width);
            summary = kkt::PivotSummary{};
            kkt::factorBlock(work, current.rows, current.width, parts.perm + current.start,
                             parts.kind + current.start, parts.eigenvalues + current.start, 0.0, summary);
            if (!summary.tripped) {
                break;
            }
            // A block that reaches the chain's end is Bunch-Kaufman on all
            // that is left, backward stable whatever its |L| (Higham): the
            // fallback's blocks take it. The first factorisation does not,
            // to keep its bits where it did not use to need the fallback.
            if (!limits.inPlace && !summary.nonFinite && current.rows == current.width) {
                break;
            }
            if (summary.nonFinite) {
                return unknown(summary, kktNonFiniteValues);
            }
            if (next >= layout.blockCount() || current.last - current.first + 1 >= limits.maxBodies) {
                return unknown(summary, kktBlockTooWide);
            }
            if (report.merges >= limits.maxMerges) {
                return unknown(summary, kktTooManyMerges);
            }
            // Delayed pivoting: the block and the next one, factored together
            // from their unfactored values.
            const Block following =
                kkt::blockOf(N, layout.firstBody(next), layout.lastBody(next), parts.initialOffsets[next]);
            assembleThrough(following.last);
            const Block joined = kkt::blockOf(N, current.first, following.last, 0);
            // Into the scratch panel that does not hold the values read.
            double* target = original == limits.original ? limits.work : limits.original;
            mergePanels(current, original, following, parts.panels + following.offset, joined, target);
            original = target;
            work = target == limits.original ? limits.work : limits.original;
            current = joined;
            merged = true;
            ++next;
            ++report.merges;
        }
        const std::int64_t size = std::int64_t{current.rows} * current.width;
        if (merged || !limits.inPlace) {
            if (overflow + size > limits.storeCapacity) {
                return unknown(summary, kktStorageExhausted);
            }
            current.offset = overflow;
            overflow += size;
        }
        copy(work, limits.store + current.offset, size);
        parts.records[3 * committed] = current.first;
        parts.records[3 * committed + 1] = current.last;
        parts.records[3 * committed + 2] = current.offset;
        ++committed;
        total.maxGrowth = summary.maxGrowth > total.maxGrowth ? summary.maxGrowth : total.maxGrowth;

        if (current.rows > current.width) {
            assembleThrough(current.last + 3);
            kkt::trailingUpdate(limits.store + current.offset, current.rows, current.width,
                                parts.kind + current.start, limits.scaled, parts.update);
            applyUpdate(layout, parts, current);
        }
        k = next;
    }
    assembleThrough(N - 1);
    kkt::finishAssembly(parts, N);
    parts.committed[0] = committed;

    // The inertia once |K|_inf is known: every pivot eigenvalue in turn.
    report.normK = parts.normK[0];
    const double zeroTolerance = kktZeroPivot * (limits.zeroNorm >= 0 ? limits.zeroNorm : report.normK);
    const std::int64_t n = kkt::unknownCountFor(N);
    for (std::int64_t i = 0; i < n; ++i) {
        kkt::countEigenvalue(parts.eigenvalues[i], zeroTolerance, total);
    }
    report.minPivot = total.minPivot;
    report.maxGrowth = total.maxGrowth;
    report.positive = total.positive;
    report.negative = total.negative;
    report.zero = total.zero;
    return report;
}

}  // namespace

template <typename Index>
KktReport factorEvaluatedKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    const Parts parts = partsOf(problem.chain.bodyCount, workspace);
    const InitialLayout layout = layoutFor(problem);
    detail::HessianStream hessian(problem.chain, problem.multipliers, 1.0);
    detail::HessianStream* stream = problem.userHessian == nullptr ? &hessian : nullptr;
    return factorByBlocks(
        parts, layout, [&](std::int32_t k) { kkt::assembleBlock(problem, parts, layout, k, stream); },
        blockLimitsOf(parts));
}

template <typename Index>
KktReport refactorChainKkt(const KktProblem<Index>& problem, const KktWorkspace& workspace)
{
    const Parts parts = partsOf(problem.chain.bodyCount, workspace);
    const InitialLayout layout = layoutFor(problem);
    return factorByBlocks(
        parts, layout, [&](std::int32_t k) { kkt::reassembleBlock(problem, parts, layout, k); },
        blockLimitsOf(parts));
}

namespace {

kkt::BandLu bandOf(std::int32_t N, const KktWorkspace& fallback)
{
    return kkt::BandLu{kkt::unknownCountFor(N), kkt::halfBandwidthFor(N), fallback.doubles, fallback.indices};
}

}  // namespace

namespace {

// Calls visit(i, j, a) for every stored entry of the initial panels, i >= j
// their interleaved positions.
template <typename Visit>
void forEachPanelEntry(std::int32_t N, const Parts& parts, const InitialLayout& layout, Visit&& visit)
{
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        const Block block = kkt::blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        for (std::int32_t j = 0; j < block.width; ++j) {
            double* column = parts.panels + block.offset + std::int64_t{j} * block.rows;
            for (std::int32_t i = j; i < block.rows; ++i) {
                const std::int64_t gi = i < block.width ? block.start + i
                                                        : kkt::bodyStart(N, block.last + 1 + (i - block.width) / 6) +
                                                              (i - block.width) % 6;
                visit(gi, block.start + j, column[i]);
            }
        }
    }
}

// A symmetric scaling S, powers of 2 so that S K S is exact, that brings
// the largest entry of every row of S K S near 1 (Ruiz's equilibration):
// the monitor's |L| is not invariant under scaling, and a W far stiffer or
// softer than the constraints' unit gradients would trip it in every block
// for that alone. Read from the assembled initial panels; returns
// |S K S|_inf.
double equilibrate(std::int32_t N, const Parts& parts, const InitialLayout& layout, const kkt::FallbackParts& spare)
{
    const std::int64_t n = kkt::unknownCountFor(N);
    double* s = spare.scale;
    double* rowMax = spare.rowMax;
    for (std::int64_t i = 0; i < n; ++i) {
        s[i] = 1.0;
    }
    for (int pass = 0; pass < 16; ++pass) {
        for (std::int64_t i = 0; i < n; ++i) {
            rowMax[i] = 0;
        }
        forEachPanelEntry(N, parts, layout, [&](std::int64_t i, std::int64_t j, double a) {
            const double size = std::fabs(a) * (s[i] * s[j]);
            rowMax[i] = size > rowMax[i] ? size : rowMax[i];
            rowMax[j] = size > rowMax[j] ? size : rowMax[j];
        });
        bool moved = false;
        for (std::int64_t i = 0; i < n; ++i) {
            if (rowMax[i] > 0 && std::isfinite(rowMax[i])) {
                int exponent = 0;
                std::frexp(rowMax[i], &exponent);  // rowMax in [2^(e-1), 2^e)
                const int shift = exponent / 2;
                if (shift != 0) {
                    s[i] = std::ldexp(s[i], -shift);
                    moved = true;
                }
            }
        }
        if (!moved) {
            break;
        }
    }
    for (std::int64_t i = 0; i < n; ++i) {
        rowMax[i] = 0;  // now the row sums of |S K S|
    }
    forEachPanelEntry(N, parts, layout, [&](std::int64_t i, std::int64_t j, double a) {
        const double size = std::fabs(a) * (s[i] * s[j]);
        rowMax[i] += size;
        if (i != j) {
            rowMax[j] += size;
        }
    });
    double norm = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        norm = rowMax[i] > norm || std::isnan(rowMax[i]) ? rowMax[i] : norm;
    }
    return norm;
}

// Block k's panel times S on both sides.
void scalePanel(std::int32_t N, const Parts& parts, const InitialLayout& layout, std::int32_t k, const double* s)
{
    const Block block = kkt::blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
    for (std::int32_t j = 0; j < block.width; ++j) {
        double* column = parts.panels + block.offset + std::int64_t{j} * block.rows;
        const double sj = s[block.start + j];
        for (std::int32_t i = j; i < block.rows; ++i) {
            const std::int64_t gi = i < block.width ? block.start + i
                                                    : kkt::bodyStart(N, block.last + 1 + (i - block.width) / 6) +
                                                          (i - block.width) % 6;
            column[i] *= s[gi] * sj;
        }
    }
}

}  // namespace

template <typename Index>
void factorChainKktFallback(const KktProblem<Index>& problem, const KktWorkspace& workspace,
                            const KktWorkspace& fallback, KktReport& report)
{
    const std::int32_t N = problem.chain.bodyCount;
    const Parts parts = partsOf(N, workspace);
    const InitialLayout layout = layoutFor(problem);
    const kkt::FallbackParts spare = kkt::carveFallback(N, fallback.doubles, fallback.indices);
    auto reassemble = [&](std::int32_t k) { kkt::reassembleBlock(problem, parts, layout, k); };
    auto reassembleAll = [&] {
        kkt::beginAssembly(parts, N);
        for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
            reassemble(k);
        }
        kkt::finishAssembly(parts, N);
    };
    // First the blocks again, K taken from the assembly the workspace kept,
    // equilibrated and merged as wide as the fallback's storage allows:
    // still L B L' (of S K S, whose inertia is K's), so the inertia is
    // counted.
    KktReport wide{};
    wide.fallbackNeeded = true;
    wide.inertiaUnknown = kktBlockTooWide;  // no block allowed at all
    if (problem.fallbackBlockBodies > 0) {
        reassembleAll();
        const double scaledNorm = equilibrate(N, parts, layout, spare);
        wide = factorByBlocks(
            parts, layout,
            [&](std::int32_t k) {
                reassemble(k);
                scalePanel(N, parts, layout, k, spare.scale);
            },
            wideLimitsOf(spare, N, problem.fallbackBlockBodies, scaledNorm));
    }
    if (!wide.fallbackNeeded) {
        report = wide;
        report.fallbackNeeded = true;
        report.widened = true;
        return;
    }
    // Then the band LU, on K assembled once more (the blocks' updates
    // overwrote the panels).
    reassembleAll();
    report = KktReport{};
    report.fallbackNeeded = true;
    report.inertiaUnknown = wide.inertiaUnknown;
    report.merges = wide.merges;
    report.normK = parts.normK[0];
    const kkt::BandLu lu = bandOf(N, fallback);
    const std::int64_t stored = lu.n * lu.leading();
    for (std::int64_t i = 0; i < stored; ++i) {
        lu.band[i] = 0;
    }
    double largest = 0;
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        const Block block = kkt::blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        for (std::int32_t j = 0; j < block.width; ++j) {
            const double* column = parts.panels + block.offset + std::int64_t{j} * block.rows;
            const std::int64_t gj = block.start + j;
            for (std::int32_t i = j; i < block.rows; ++i) {
                const std::int64_t gi = i < block.width ? block.start + i
                                                        : kkt::bodyStart(N, block.last + 1 + (i - block.width) / 6) +
                                                              (i - block.width) % 6;
                lu.at(gi, gj) = column[i];
                lu.at(gj, gi) = column[i];
                largest = std::fabs(column[i]) > largest ? std::fabs(column[i]) : largest;
            }
        }
    }
    double maxU = 0;
    kkt::factorBandLu(lu, report.minPivot, maxU);
    report.maxGrowth = largest > 0 ? maxU / largest : maxU;
    report.fallback = true;
    report.positive = report.negative = report.zero = -1;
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
    if (report.fallback) {
        kkt::solveBandLu(bandOf(N, fallback), v);
    } else if (report.widened) {
        // x = S (S K S)^-1 S b, exactly scaled.
        const kkt::FallbackParts spare = kkt::carveFallback(N, fallback.doubles, fallback.indices);
        const std::int64_t n = nQ + nY;
        for (std::int64_t i = 0; i < n; ++i) {
            v[i] *= spare.scale[i];
        }
        kkt::solveBlocks(N, parts.records, static_cast<std::int32_t>(parts.committed[0]), spare.store, parts.perm,
                         parts.kind, v, spare.local);
        for (std::int64_t i = 0; i < n; ++i) {
            v[i] *= spare.scale[i];
        }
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
    const Parts parts = partsOf(N, workspace);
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
        copy(x, dq + c * nQ, nQ);
        copy(x + nQ, y + c * nY, nY);
        errors[c] = error;
    }
}

#define QUENMIR_KKT_CALL(Index)                                                                               \
    template void evaluateKktDerivatives(const KktProblem<Index>&, const KktWorkspace&);                        \
    template KktReport factorEvaluatedKkt(const KktProblem<Index>&, const KktWorkspace&);                       \
    template KktReport factorChainKkt(const KktProblem<Index>&, const KktWorkspace&);                           \
    template KktReport refactorChainKkt(const KktProblem<Index>&, const KktWorkspace&);                         \
    template void factorChainKktFallback(const KktProblem<Index>&, const KktWorkspace&, const KktWorkspace&,    \
                                         KktReport&);                                                           \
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
