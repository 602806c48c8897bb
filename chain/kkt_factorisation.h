// The block LDL' kernels on the panels of chain/kkt_band.h: Bunch-Kaufman
// inside one block, the update of the bodies after it, and the solves with
// the factored blocks. Internal to chain/kkt_*.cpp.
#pragma once

#include <cstdint>
#include <limits>

#include "chain/kkt_band.h"

namespace quenmir::kkt {

// What the factorisation of the blocks found.
struct PivotSummary {
    std::int64_t positive = 0, negative = 0, zero = 0;
    double minPivot = std::numeric_limits<double>::infinity();  // smallest |eigenvalue| of a pivot
    double maxGrowth = 0;  // largest |L|
    bool tripped = false;  // growth past the limit, or a zero pivot with a nonzero column
    bool nonFinite = false;
};

// The eigenvalues of the 2 x 2 pivot [b11, b21; b21, b22] into lambda[0..1].
void pivotEigenvalues(double b11, double b21, double b22, double* lambda);

// Counts one eigenvalue of a pivot into `summary`: zero when its magnitude
// is at most `zeroTolerance`, else by its sign.
void countEigenvalue(double lambda, double zeroTolerance, PivotSummary& summary);

// Bunch-Kaufman on the m x m diagonal part of one panel (R rows, lower
// triangle), the trailing rows carried along: on return the panel holds L
// (unit diagonal implied) and the pivots (B on the diagonal and, for a 2 x 2
// pivot starting at k, B(k+1, k) at (k+1, k)); perm[p] is the block's own
// index of the unknown at pivot position p, kind[p] 1 for a 1 x 1 pivot, 2
// for the first and 0 for the second position of a 2 x 2 pivot;
// eigenvalues[p] the pivots' eigenvalues (both of a 2 x 2 pivot at its two
// positions). Counts them into `summary` with zero threshold `zeroTolerance`.
void factorBlock(double* panel, std::int32_t rows, std::int32_t width, std::int32_t* perm, std::int32_t* kind,
                 double* eigenvalues, double zeroTolerance, PivotSummary& summary);

// tmp (e x e, column-major, lower) = L21 B L21' of a factored panel; `scaled`
// holds e x m doubles of scratch.
void trailingUpdate(const double* panel, std::int32_t rows, std::int32_t width, const std::int32_t* kind,
                    double* scaled, double* tmp);

// Solves with the factored blocks, x in the interleaved order, in place.
// records holds (first body, last body, panel offset) of each block in turn;
// `local` maxBlockWidth doubles of scratch.
void solveBlocks(std::int32_t bodyCount, const std::int64_t* records, std::int32_t blockCount, const double* panels,
                 const std::int32_t* perm, const std::int32_t* kind, double* x, double* local);

}  // namespace quenmir::kkt
