// H = d2/dx2 [lambda . c + w E](step(q, x)) at x = 0, body by body: link b,
// pair b and the terminal blocks of body b are added into a small window of
// blocks (chain/hessian_stream.h), then body b's six columns are written
// out, all in ascending order, so that pr, ir and jc are each written
// strictly in sequence.
#include "chain/lagrangian_hessian.h"

#include "chain/contact_hessian.h"
#include "chain/hessian_blocks.h"
#include "chain/hessian_stream.h"
#include "chain/link_hessian.h"
#include "chain/stage_geometry.h"
#include "chain/terminal_hessian.h"

namespace quenmir {

namespace detail {

namespace {

void clear(double* block)
{
    for (int e = 0; e < bodyBlockSize; ++e) {
        block[e] = 0.0;
    }
}

}  // namespace

HessianStream::HessianStream(const ChainInputs& inputs, const double* multipliers, double energyWeight)
    : inputs_(inputs), multipliers_(multipliers), energyWeight_(energyWeight), scale_(contactScaleOf(inputs))
{
    for (int slot = 0; slot < 3; ++slot) {
        clear(window_.diagonal[slot]);
    }
}

BodyHessian HessianStream::next(std::int32_t b)
{
    const std::int32_t n = inputs_.bodyCount;
    HessianWindow& window = window_;
    double* diagonal = window.diagonal[b & 3];
    clear(window.diagonal[(b + 3) & 3]);
    if (b + 1 < n) {
        evaluateLinkHessian(inputs_, multipliers_, b, diagonal, window.diagonal[(b + 1) & 3], window.neighbour[b & 1]);
    }
    if (b + 3 < n) {
        const PairSeparation pair = pairSeparationOf(inputs_, b, scale_);
        accumulatePairHessian(inputs_, b, pair, energyWeight_ * pairWeight(scale_, pair), scale_.sigmaSquared,
                              diagonal, window.diagonal[(b + 3) & 3], window.partner[b & 3]);
    }
    if (b == 0) {
        evaluateAnchorHessian(inputs_, multipliers_, diagonal);
    }
    if (b == n - 1) {
        evaluateClampHessian(inputs_, multipliers_, diagonal);
    }
    // The lower triangle from the upper one.
#pragma GCC unroll 6
    for (int c = 0; c < 6; ++c) {
#pragma GCC unroll 6
        for (int r = c + 1; r < 6; ++r) {
            diagonal[6 * c + r] = diagonal[6 * r + c];
        }
    }
    return BodyHessian{window.partner[(b + 1) & 3], window.neighbour[(b + 1) & 1], diagonal, window.neighbour[b & 1],
                       window.partner[b & 3]};
}

}  // namespace detail

namespace {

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
    void writeBody(const detail::BodyHessian& blocks, std::int32_t b, std::int32_t n)
    {
        const bool partnerBefore = interior || b >= 3;
        const bool neighbourBefore = interior || b >= 1;
        const bool neighbourAfter = interior || b + 1 < n;
        const bool partnerAfter = interior || b + 3 < n;
        const double* __restrict before = blocks.before;
        const double* __restrict left = blocks.left;
        const double* __restrict diagonal = blocks.diagonal;
        const double* __restrict right = blocks.right;
        const double* __restrict after = blocks.after;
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

}  // namespace

template <typename Index>
void evaluateLagrangianHessian(const ChainInputs& inputs, const double* multipliers, double energyWeight,
                               const SparseColumns<Index>& hessian)
{
    const std::int32_t n = inputs.bodyCount;
    detail::HessianStream stream(inputs, multipliers, energyWeight);
    ColumnWriter<Index> writer{hessian.pr, hessian.ir, hessian.jc, 0};
    for (std::int32_t b = 0; b < n; ++b) {
        const detail::BodyHessian blocks = stream.next(b);
        if (b >= 3 && b + 3 < n) {
            writer.template writeBody<true>(blocks, b, n);
        } else {
            writer.template writeBody<false>(blocks, b, n);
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
