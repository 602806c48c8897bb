// The Hessian of the Lagrangian body by body, for callers that place its
// columns themselves: the sparse columns of evaluateLagrangianHessian, and the
// KKT assembly, which adds each body's columns straight into its panel.
//
// Bodies are completed in ascending order. When body b is: link b, pair b and
// the terminal blocks of body b have been added into a small window of
// blocks, and body b's columns read the partner block of pair b-3, the
// neighbour blocks of links b-1 and b, its own diagonal block (both
// triangles) and the partner block of pair b, each when it exists.
#pragma once

#include <cstdint>

#include "chain/chain_types.h"
#include "chain/hessian_blocks.h"
#include "chain/stage_geometry.h"

namespace quenmir::detail {

// The blocks still needed while bodies are completed in ascending order. When
// body b is: the diagonal blocks of bodies b .. b+3 (body b complete, the
// others partly summed), the neighbour blocks of links b-1 and b, the partner
// blocks of pairs b-3 .. b. Slots are taken modulo the ring sizes.
struct HessianWindow {
    double diagonal[4][bodyBlockSize];
    double neighbour[2][9];
    double partner[4][bodyBlockSize];
};

// Body b's blocks, once complete. A 6 x 6 block is column-major (row r,
// column c at 6c + r), a neighbour block 3 x 3 with the rotation rows of the
// lower-numbered body along its rows. Column 6b + k of H holds before[6k + r]
// at row 6(b-3) + r, left[3(k-3) + r] at 6(b-1) + 3 + r (k >= 3), diagonal[6k
// + r] at 6b + r, right[3r + (k-3)] at 6(b+1) + 3 + r (k >= 3) and after[6r +
// k] at 6(b+3) + r.
struct BodyHessian {
    const double* before;
    const double* left;
    const double* diagonal;
    const double* right;
    const double* after;
};

class HessianStream {
public:
    HessianStream(const ChainInputs& inputs, const double* multipliers, double energyWeight);
    // Completes body b, for b = 0, 1, ..., N-1 in turn.
    BodyHessian next(std::int32_t b);

private:
    const ChainInputs& inputs_;
    const double* multipliers_;
    double energyWeight_;
    ContactScale scale_;
    HessianWindow window_;
};

}  // namespace quenmir::detail
