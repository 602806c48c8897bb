// Band storage of the chain's KKT matrix by body blocks: where each block's
// panel is and where its rows are. Internal to chain/kkt_*.cpp.
//
// A block is a run of whole bodies f .. l, its unknowns m = the interleaved
// positions start(f) .. start(l+1)-1. Its panel is a dense column-major
// array of m columns and R = m + e rows: first its own m unknowns (the lower
// triangle is used), then the coordinates of bodies l+1, l+2, l+3 (6 rows
// each, e = 18 unless the chain ends sooner). These are all the unknowns that
// meet the block's columns, before and after the earlier blocks are
// eliminated: a multiplier meets only the coordinates of its own one or two
// bodies, so elimination fills in coordinates only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/kkt_layout.h"

namespace quenmir::kkt {

inline constexpr std::int32_t maxBlockWidth = 42;                 // 4 bodies, the first and the last among them
inline constexpr std::int32_t maxTrailing = 18;
inline constexpr std::int32_t maxBlockBodies = 4;                 // kktMaxBlockBodies
inline constexpr std::int32_t maxPanel = maxBlockWidth * (maxBlockWidth + maxTrailing);

// One block of bodies and where its panel lives.
struct Block {
    std::int32_t first;
    std::int32_t last;
    std::int32_t width;     // m
    std::int32_t rows;      // R = m + e
    std::int64_t start;     // interleaved position of its first unknown
    std::int64_t offset;    // of its panel in the panel storage
};

// Block of bodies f .. l in a chain of N bodies, its panel at `offset`.
inline Block blockOf(std::int32_t bodyCount, std::int32_t first, std::int32_t last, std::int64_t offset)
{
    const std::int64_t start = bodyStart(bodyCount, first);
    const std::int64_t end = last + 1 < bodyCount ? bodyStart(bodyCount, last + 1) : unknownCountFor(bodyCount);
    const std::int32_t after = bodyCount - 1 - last;
    const auto width = static_cast<std::int32_t>(end - start);
    return Block{first, last, width, width + 6 * (after < 3 ? after : 3), start, offset};
}

// Panel row of coordinate k of body d (d > block.last, at most 3 after it).
inline std::int32_t trailingRow(const Block& block, std::int32_t d, int k)
{
    return block.width + 6 * (d - block.last - 1) + k;
}

// The initial layout: bodies 0 .. F-1 in block 0, then one block per body.
struct InitialLayout {
    std::int32_t bodyCount;
    std::int32_t firstBodies;  // F
    std::int32_t blockCount() const { return bodyCount - firstBodies + 1; }
    std::int32_t blockOfBody(std::int32_t b) const { return b < firstBodies ? 0 : b - firstBodies + 1; }
    std::int32_t firstBody(std::int32_t k) const { return k == 0 ? 0 : k + firstBodies - 1; }
    std::int32_t lastBody(std::int32_t k) const { return k == 0 ? firstBodies - 1 : k + firstBodies - 1; }
};

// The panels of the initial layout: offsets[k] for block k, offsets[count]
// the total.
inline void initialPanelOffsets(const InitialLayout& layout, std::int64_t* offsets)
{
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        offsets[k] = total;
        const Block block = blockOf(layout.bodyCount, layout.firstBody(k), layout.lastBody(k), 0);
        total += std::int64_t{block.rows} * block.width;
    }
    offsets[layout.blockCount()] = total;
}

inline std::int64_t initialPanelTotal(std::int32_t bodyCount, std::int32_t firstBodies)
{
    const InitialLayout layout{bodyCount, firstBodies};
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        const Block block = blockOf(bodyCount, layout.firstBody(k), layout.lastBody(k), 0);
        total += std::int64_t{block.rows} * block.width;
    }
    return total;
}

// Where the rows of one block's panel are: rowBase[d - first] is the panel
// row of body d's first unknown for the block's own bodies and the three
// after them (coordinates only for those).
struct PanelRows {
    Block block;
    double* panel;
    std::int32_t rowBase[maxBlockBodies + 3];

    PanelRows(std::int32_t N, const Block& b, double* panels) : block(b), panel(panels + b.offset)
    {
        for (std::int32_t d = b.first; d <= b.last + 3 && d < N; ++d) {
            rowBase[d - b.first] = d <= b.last ? static_cast<std::int32_t>(bodyStart(N, d) - b.start)
                                               : trailingRow(b, d, 0);
        }
    }
    // Adds at (row of body rb, index ri; column of body cb, index ci), the
    // row after the column in the interleaved order.
    void add(std::int32_t rb, std::int32_t ri, std::int32_t cb, std::int32_t ci, double value) const
    {
        const std::int64_t column = rowBase[cb - block.first] + ci;
        panel[column * block.rows + rowBase[rb - block.first] + ri] += value;
    }
    // The entry at (row of body rb, index ri; column of body cb, index ci).
    double& at(std::int32_t rb, std::int32_t ri, std::int32_t cb, std::int32_t ci) const
    {
        const std::int64_t column = rowBase[cb - block.first] + ci;
        return panel[column * block.rows + rowBase[rb - block.first] + ri];
    }
    // The same for an entry given either way round.
    void addEither(std::int32_t rb, std::int32_t ri, std::int32_t cb, std::int32_t ci, double value) const
    {
        if (rb > cb || (rb == cb && ri >= ci)) {
            add(rb, ri, cb, ci, value);
        } else {
            add(cb, ci, rb, ri, value);
        }
    }
};

}  // namespace quenmir::kkt
