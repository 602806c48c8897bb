// H = d2/dx2 [lambda . c + w E](step(q, x)) at x = 0, body by body: link b,
// pair b and the terminal blocks of body b are added into a small window of
// blocks, then body b's six columns are written out, all in ascending order,
// so that pr, ir and jc are each written strictly in sequence.
#include "chain/lagrangian_hessian.h"

#include "chain/contact_hessian.h"
#include "chain/hessian_blocks.h"
#include "chain/link_hessian.h"
#include "chain/stage_geometry.h"
#include "chain/terminal_hessian.h"

namespace quenmir {

namespace {

// The blocks still needed while bodies are written in ascending order. When
// body b is written: the diagonal blocks of bodies b .. b+3 (body b complete,
// the others partly summed), the neighbour blocks of links b-1 and b, the
// partner blocks of pairs b-3 .. b. Slots are taken modulo the ring sizes.
struct HessianWindow {
    double diagonal[4][detail::bodyBlockSize];
    double neighbour[2][9];
    double partner[4][detail::bodyBlockSize];
};

// Body b's six columns, in ascending row order: the partner block of pair b-3,
// the neighbour block of link b-1 (rotation columns only), the diagonal block,
// the transposed neighbour block of link b, the transposed partner block of
// pair b. Values, rows and column starts are written strictly in sequence.
template <typename Index>
struct ColumnWriter {
    double* __restrict pr;
    Index* __restrict ir;
    Index* __restrict jc;
    Index entry;

    void put(double value, std::int32_t row)
    {
        *pr++ = value;
        *ir++ = static_cast<Index>(row);
    }

    // `interior` promises bodies b-3 .. b+3 all exist, so that the pattern
    // is known at compile time and the six columns become straight-line code.
    template <bool interior>
    void writeBody(HessianWindow& window, std::int32_t b, std::int32_t n)
    {
        const bool partnerBefore = interior || b >= 3;
        const bool neighbourBefore = interior || b >= 1;
        const bool neighbourAfter = interior || b + 1 < n;
        const bool partnerAfter = interior || b + 3 < n;
        const double* __restrict before = window.partner[(b + 1) & 3];  // pair b-3
        const double* __restrict left = window.neighbour[(b + 1) & 1];  // link b-1
        double* __restrict diagonal = window.diagonal[b & 3];
        const double* __restrict right = window.neighbour[b & 1];
        const double* __restrict after = window.partner[b & 3];
        // The lower triangle from the upper one.
#pragma GCC unroll 6
        for (int c = 0; c < 6; ++c) {
#pragma GCC unroll 6
            for (int r = c + 1; r < 6; ++r) {
                diagonal[6 * c + r] = diagonal[6 * r + c];
            }
        }
        const std::int32_t row = 6 * b;
#pragma GCC unroll 6
        for (int k = 0; k < 6; ++k) {
            jc[row + k] = entry;
            if (partnerBefore) {
#pragma GCC unroll 6
                for (int r = 0; r < 6; ++r) {
                    put(before[6 * k + r], row - 18 + r);
                }
            }
            if (k >= 3 && neighbourBefore) {
#pragma GCC unroll 3
                for (int r = 0; r < 3; ++r) {
                    put(left[3 * (k - 3) + r], row - 3 + r);
                }
            }
#pragma GCC unroll 6
            for (int r = 0; r < 6; ++r) {
                put(diagonal[6 * k + r], row + r);
            }
            if (k >= 3 && neighbourAfter) {
#pragma GCC unroll 3
                for (int r = 0; r < 3; ++r) {
                    put(right[3 * r + (k - 3)], row + 9 + r);
                }
            }
            if (partnerAfter) {
#pragma GCC unroll 6
                for (int r = 0; r < 6; ++r) {
                    put(after[6 * r + k], row + 18 + r);
                }
            }
            entry = static_cast<Index>(entry + 6 * (1 + partnerBefore + partnerAfter) +
                                       (k >= 3 ? 3 * (neighbourBefore + neighbourAfter) : 0));
        }
    }
};

void clear(double* block)
{
    for (int e = 0; e < detail::bodyBlockSize; ++e) {
        block[e] = 0.0;
    }
}

}  // namespace

template <typename Index>
void evaluateLagrangianHessian(const ChainInputs& inputs, const double* multipliers, double energyWeight,
                               const SparseColumns<Index>& hessian)
{
    const std::int32_t n = inputs.bodyCount;
    const detail::ContactScale scale = detail::contactScaleOf(inputs);
    HessianWindow window;
    ColumnWriter<Index> writer{hessian.pr, hessian.ir, hessian.jc, 0};
    for (int slot = 0; slot < 3; ++slot) {
        clear(window.diagonal[slot]);
    }
    for (std::int32_t b = 0; b < n; ++b) {
        double* diagonal = window.diagonal[b & 3];
        clear(window.diagonal[(b + 3) & 3]);
        if (b + 1 < n) {
            evaluateLinkHessian(inputs, multipliers, b, diagonal, window.diagonal[(b + 1) & 3],
                                window.neighbour[b & 1]);
        }
        if (b + 3 < n) {
            const detail::PairSeparation pair = detail::pairSeparationOf(inputs, b, scale);
            accumulatePairHessian(inputs, b, pair, energyWeight * detail::pairWeight(scale, pair), scale.sigmaSquared,
                                  diagonal, window.diagonal[(b + 3) & 3], window.partner[b & 3]);
        }
        if (b == 0) {
            evaluateAnchorHessian(inputs, multipliers, diagonal);
        }
        if (b == n - 1) {
            evaluateClampHessian(inputs, multipliers, diagonal);
        }
        if (b >= 3 && b + 3 < n) {
            writer.template writeBody<true>(window, b, n);
        } else {
            writer.template writeBody<false>(window, b, n);
        }
    }
    hessian.jc[6 * n] = writer.entry;
}

// Every standard integer type a host may use for its sparse indices.
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<int>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<unsigned>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<long>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<unsigned long>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double, const SparseColumns<long long>&);
template void evaluateLagrangianHessian(const ChainInputs&, const double*, double,
                                        const SparseColumns<unsigned long long>&);

}  // namespace quenmir
