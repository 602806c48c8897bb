// The factorisation by body blocks under the monitor, for the first
// factorisation (chain/kkt_solve.cpp) and the fallback's wider blocks
// (chain/kkt_fallback.cpp): a template over how each initial panel is
// assembled, so that the first one's assembly is inlined into it. Internal
// to chain/kkt_*.cpp.
#pragma once

#include <cstdint>

#include "chain/chain_kkt.h"
#include "chain/kkt_assembly.h"
#include "chain/kkt_band.h"
#include "chain/kkt_factorisation.h"
#include "chain/kkt_workspace.h"

namespace quenmir::kkt {

// The workspace's parts for N bodies.
inline Parts partsOf(std::int32_t bodyCount, const KktWorkspace& workspace)
{
    return carve(bodyCount, workspace.doubles, workspace.indices, workspace.offsets);
}

// Bodies 0 and 1 together, or body 0 alone when asked (tests).
template <typename Index>
InitialLayout layoutFor(const KktProblem<Index>& problem)
{
    const std::int32_t N = problem.chain.bodyCount;
    return InitialLayout{N, problem.firstBlockBodies == 1 || N == 1 ? 1 : 2};
}

// to = from, count doubles.
inline void copyValues(const double* from, double* to, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
}

// The unfactored panel of `merged` (= current followed by next, a block of
// one body) from the unfactored panels of the two.
inline void mergePanels(const Block& current, const double* currentPanel, const Block& next,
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
            const std::int32_t row = d <= next.last ? current.width + t % 6 : trailingRow(merged, d, t % 6);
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
inline void applyUpdate(const InitialLayout& layout, const Parts& parts, const Block& block)
{
    const std::int32_t N = layout.bodyCount;
    const std::int32_t e = block.rows - block.width;
    const double* update = parts.update;
    for (std::int32_t jb = 0; jb < e / 6; ++jb) {
        const std::int32_t body = block.last + 1 + jb;
        const std::int32_t k = layout.blockOfBody(body);
        const PanelRows target(N, blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]),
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

// The first factorisation's limits: kktMaxBlockBodies, kktMaxMerges, in
// place in the workspace.
inline BlockLimits blockLimitsOf(const Parts& parts)
{
    return BlockLimits{kktMaxBlockBodies, kktMaxMerges, parts.panels, parts.panelCapacity, true,
                       parts.original,    parts.work,   parts.scaled, -1.0};
}

// The factorisation by blocks under the monitor, each initial panel made by
// assemble(k) just before the first update reaches it, so that assembly,
// updates and factorisation find it in cache. When it needs the fallback, it
// still assembles every panel, so that the workspace holds all of K.
template <typename Assemble>
KktReport factorByBlocks(const Parts& parts, const InitialLayout& layout, Assemble&& assemble, BlockLimits limits)
{
    const std::int32_t N = layout.bodyCount;
    initialPanelOffsets(layout, parts.initialOffsets);
    beginAssembly(parts, N);
    std::int32_t assembled = 0;
    auto assembleThrough = [&](std::int32_t body) {
        const std::int32_t upTo = layout.blockOfBody(body < N - 1 ? body : N - 1);
        for (; assembled <= upTo; ++assembled) {
            assemble(assembled);
        }
    };

    KktReport report{};
    PivotSummary total;
    std::int64_t overflow = limits.inPlace ? parts.initialOffsets[layout.blockCount()] : 0;
    std::int64_t committed = 0;
    auto unknown = [&](const PivotSummary& last, std::int32_t reason) {
        assembleThrough(N - 1);
        finishAssembly(parts, N);
        report.fallbackNeeded = true;
        report.inertiaUnknown = reason;
        report.minPivot = last.minPivot < total.minPivot ? last.minPivot : total.minPivot;
        report.maxGrowth = last.maxGrowth > total.maxGrowth ? last.maxGrowth : total.maxGrowth;
        report.positive = report.negative = report.zero = -1;
        parts.committed[0] = 0;
        return report;
    };

    for (std::int32_t k = 0; k < layout.blockCount();) {
        Block current = blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        assembleThrough(current.last);
        // The unfactored values stay in the panel (or, once merged, in one
        // of the two scratch panels) until the factored block is accepted.
        const double* original = parts.panels + current.offset;
        double* work = limits.work;
        std::int32_t next = k + 1;
        bool merged = false;
        PivotSummary summary;
        while (true) {
            copyValues(original, work, std::int64_t{current.rows} * current.width);
            summary = PivotSummary{};
            factorBlock(work, current.rows, current.width, parts.perm + current.start,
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
                blockOf(N, layout.firstBody(next), layout.lastBody(next), parts.initialOffsets[next]);
            assembleThrough(following.last);
            const Block joined = blockOf(N, current.first, following.last, 0);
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
        copyValues(work, limits.store + current.offset, size);
        parts.records[3 * committed] = current.first;
        parts.records[3 * committed + 1] = current.last;
        parts.records[3 * committed + 2] = current.offset;
        ++committed;
        total.maxGrowth = summary.maxGrowth > total.maxGrowth ? summary.maxGrowth : total.maxGrowth;

        if (current.rows > current.width) {
            assembleThrough(current.last + 3);
            trailingUpdate(limits.store + current.offset, current.rows, current.width,
                                parts.kind + current.start, limits.scaled, parts.update);
            applyUpdate(layout, parts, current);
        }
        k = next;
    }
    assembleThrough(N - 1);
    finishAssembly(parts, N);
    parts.committed[0] = committed;

    // The inertia once |K|_inf is known: every pivot eigenvalue in turn.
    report.normK = parts.normK[0];
    const double zeroTolerance = kktZeroPivot * (limits.zeroNorm >= 0 ? limits.zeroNorm : report.normK);
    const std::int64_t n = unknownCountFor(N);
    for (std::int64_t i = 0; i < n; ++i) {
        countEigenvalue(parts.eigenvalues[i], zeroTolerance, total);
    }
    report.minPivot = total.minPivot;
    report.maxGrowth = total.maxGrowth;
    report.positive = total.positive;
    report.negative = total.negative;
    report.zero = total.zero;
    return report;
}

}  // namespace quenmir::kkt
