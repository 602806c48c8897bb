// The fallback: K factored again by wider, equilibrated blocks, or when they
// trip too by the band LU, and the solves with either.
#include "chain/kkt_fallback.h"

#include <cmath>

#include "chain/chain_kkt.h"
#include "chain/kkt_band_lu.h"
#include "chain/kkt_blocks.h"

namespace quenmir {

using kkt::Block;
using kkt::InitialLayout;
using kkt::Parts;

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
    case kktTooManyMerges:
        return "the blocks needed more merges than the factorisation allows";
    case kktStorageExhausted:
        return "the merged blocks need more storage than the fallback has";
    default:
        return "unknown reason";
    }
}

namespace {

// Blocks of up to `asked` bodies (at most the storage's), kept in the
// fallback's storage, merged as often as there are bodies.
kkt::BlockLimits wideLimitsOf(const kkt::FallbackParts& fallback, std::int32_t bodyCount, std::int32_t asked,
                              double scaledNorm)
{
    const std::int32_t widest = kkt::wideBlockBodies(bodyCount);
    return kkt::BlockLimits{asked < widest ? asked : widest,
                            bodyCount,
                            fallback.store,
                            fallback.storeCapacity,
                            false,
                            fallback.original,
                            fallback.work,
                            fallback.scaled,
                            scaledNorm};
}

kkt::BandLu bandOf(std::int32_t N, const KktWorkspace& fallback)
{
    return kkt::BandLu{kkt::unknownCountFor(N), kkt::halfBandwidthFor(N), fallback.doubles, fallback.indices};
}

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
    const Parts parts = kkt::partsOf(N, workspace);
    const InitialLayout layout = kkt::layoutFor(problem);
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
        wide = kkt::factorByBlocks(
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

namespace kkt {

void solveByFallback(std::int32_t N, const KktReport& report, const KktWorkspace& fallback, const Parts& parts,
                     double* v)
{
    if (report.fallback) {
        solveBandLu(bandOf(N, fallback), v);
        return;
    }
    // x = S (S K S)^-1 S b, exactly scaled.
    const FallbackParts spare = carveFallback(N, fallback.doubles, fallback.indices);
    const std::int64_t n = unknownCountFor(N);
    for (std::int64_t i = 0; i < n; ++i) {
        v[i] *= spare.scale[i];
    }
    solveBlocks(N, parts.records, static_cast<std::int32_t>(parts.committed[0]), spare.store, parts.perm, parts.kind,
                v, spare.local);
    for (std::int64_t i = 0; i < n; ++i) {
        v[i] *= spare.scale[i];
    }
}

}  // namespace kkt

#define QUENMIR_KKT_FALLBACK(Index)                                                                          \
    template void factorChainKktFallback(const KktProblem<Index>&, const KktWorkspace&, const KktWorkspace&, \
                                         KktReport&);
QUENMIR_KKT_FALLBACK(int)
QUENMIR_KKT_FALLBACK(unsigned)
QUENMIR_KKT_FALLBACK(long)
QUENMIR_KKT_FALLBACK(unsigned long)
QUENMIR_KKT_FALLBACK(long long)
QUENMIR_KKT_FALLBACK(unsigned long long)
#undef QUENMIR_KKT_FALLBACK

}  // namespace quenmir
