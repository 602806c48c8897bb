// How the caller's KKT storage is divided. Internal to chain/kkt_*.cpp: one
// function carves the three arrays, so the size function and every user of
// the storage agree by construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/chain_kkt.h"
#include "chain/kkt_band.h"

namespace quenmir::kkt {

// Doubles per body of the kept W + tau D + tauJ J: 6 columns of 24 rows.
inline constexpr std::int32_t coordinateBandSize = 6 * 24;

struct Parts {
    // The evaluation: constraint values, gradient, contact gradient. H goes
    // straight into the panels as it is evaluated.
    double* values;
    double* gradientValues;
    double* contact;
    std::int32_t* gradientRows;
    std::int32_t* gradientStarts;
    // The 6 entries of body b's columns that tau D + tauJ J adds to, before
    // it does, at 6b (rotation diagonals, then the rotation couplings to
    // body b+1): with the band below, W, which a refactorisation at another
    // tau starts from.
    double* unregularised;
    // W + tau D + tauJ J as assembled, for the products with K: body b's six columns
    // at coordinateBandSize b, each the 24 coordinates of bodies b .. b+3
    // (zero above the diagonal and past the last body).
    double* coordinateBand;
    // The panels of the initial layout, then room for merged blocks.
    double* panels;
    std::int64_t panelCapacity;
    // One block's unfactored and factored panel, L21 B and the update.
    double* original;
    double* work;
    double* scaled;
    double* update;
    // Pivot order and kind of every unknown, in the interleaved order.
    std::int32_t* perm;
    std::int32_t* kind;
    // committed[0] the number of factored blocks; records 3 per block.
    std::int64_t* committed;
    std::int64_t* records;
    std::int64_t* initialOffsets;
    // Vectors of n: the interleaved solution, the natural solution, its
    // correction, the residual; `local` maxBlockWidth.
    double* interleaved;
    double* solution;
    double* correction;
    double* residual;
    double* local;
    double* normK;  // |K|_inf of the assembled K
    double* eigenvalues;  // of the pivots, interleaved order
};

// With null bases, the parts' offsets from 0: the end pointers give the sizes.
inline Parts carve(std::int32_t bodyCount, double* doubles, std::int32_t* indices, std::int64_t* offsets,
                   KktStorage* sizes = nullptr)
{
    const auto N = static_cast<std::size_t>(bodyCount);
    const auto M = 6 * N + 3;
    const auto n = static_cast<std::size_t>(unknownCountFor(bodyCount));
    const auto gradientEntries = 42 * N - 9;
    const auto initial = static_cast<std::size_t>(initialPanelTotal(bodyCount, 2) > initialPanelTotal(bodyCount, 1)
                                                      ? initialPanelTotal(bodyCount, 2)
                                                      : initialPanelTotal(bodyCount, 1));
    const auto capacity = initial + static_cast<std::size_t>(kktMaxMerges) * maxPanel;

    std::size_t d = 0, i = 0, o = 0;
    auto takeDoubles = [&](std::size_t count) { double* p = doubles ? doubles + d : nullptr; d += count; return p; };
    auto takeIndices = [&](std::size_t count) {
        std::int32_t* p = indices ? indices + i : nullptr;
        i += count;
        return p;
    };
    auto takeOffsets = [&](std::size_t count) {
        std::int64_t* p = offsets ? offsets + o : nullptr;
        o += count;
        return p;
    };
    Parts parts{};
    parts.values = takeDoubles(M);
    parts.gradientValues = takeDoubles(gradientEntries);
    parts.contact = takeDoubles(6 * N);
    parts.gradientRows = takeIndices(gradientEntries);
    parts.gradientStarts = takeIndices(M + 1);
    parts.unregularised = takeDoubles(6 * N);
    parts.coordinateBand = takeDoubles(std::size_t{coordinateBandSize} * N);
    parts.panels = takeDoubles(capacity);
    parts.panelCapacity = static_cast<std::int64_t>(capacity);
    parts.original = takeDoubles(maxPanel);
    parts.work = takeDoubles(maxPanel);
    parts.scaled = takeDoubles(std::size_t{maxTrailing} * maxBlockWidth);
    parts.update = takeDoubles(std::size_t{maxTrailing} * maxTrailing);
    parts.perm = takeIndices(n);
    parts.kind = takeIndices(n);
    parts.committed = takeOffsets(1);
    parts.records = takeOffsets(3 * N);
    parts.initialOffsets = takeOffsets(N + 2);
    parts.interleaved = takeDoubles(n);
    parts.solution = takeDoubles(n);
    parts.correction = takeDoubles(n);
    parts.residual = takeDoubles(n);
    parts.local = takeDoubles(maxBlockWidth);
    parts.normK = takeDoubles(1);
    parts.eigenvalues = takeDoubles(n);
    if (sizes != nullptr) {
        *sizes = KktStorage{d, i, o};
    }
    return parts;
}

// The widest block the fallback's factorisation by blocks merges in a chain
// of N bodies, its panel and its width (every body 9 unknowns, 3 more for
// the anchor and 6 for the clamp, at most).
inline std::int32_t wideBlockBodies(std::int32_t bodyCount)
{
    return bodyCount < kktWideBlockBodies ? bodyCount : kktWideBlockBodies;
}
inline std::int64_t wideBlockWidth(std::int32_t bodyCount) { return 9 * std::int64_t{wideBlockBodies(bodyCount)} + 6; }

// The fallback's storage: the band LU's band and pivots, and before it runs,
// the wide blocks' factored panels in the same place (`store`, as many
// doubles as the band) with their scratch after it.
struct FallbackParts {
    double* band;
    std::int32_t* pivots;
    double* store;
    std::int64_t storeCapacity;
    double* original;
    double* work;
    double* scaled;
    double* local;
    // The symmetric scaling S of the wider blocks (powers of 2, interleaved
    // order), and a vector of n for finding it.
    double* scale;
    double* rowMax;
};

inline FallbackParts carveFallback(std::int32_t bodyCount, double* doubles, std::int32_t* indices,
                                   KktStorage* sizes = nullptr)
{
    const auto n = static_cast<std::size_t>(unknownCountFor(bodyCount));
    const auto w = static_cast<std::size_t>(halfBandwidthFor(bodyCount));
    const auto wide = static_cast<std::size_t>(wideBlockWidth(bodyCount));
    const std::size_t band = (3 * w + 1) * n;
    const std::size_t panel = wide * (wide + maxTrailing);
    std::size_t d = 0;
    auto takeDoubles = [&](std::size_t count) { double* p = doubles ? doubles + d : nullptr; d += count; return p; };
    FallbackParts parts{};
    parts.band = takeDoubles(band);
    parts.store = parts.band;
    parts.storeCapacity = static_cast<std::int64_t>(band);
    parts.original = takeDoubles(panel);
    parts.work = takeDoubles(panel);
    parts.scaled = takeDoubles(std::size_t{maxTrailing} * wide);
    parts.local = takeDoubles(wide);
    parts.scale = takeDoubles(n);
    parts.rowMax = takeDoubles(n);
    parts.pivots = indices;
    if (sizes != nullptr) {
        *sizes = KktStorage{d, n, 0};
    }
    return parts;
}

}  // namespace quenmir::kkt
