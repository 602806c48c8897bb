// P K P' = L B L' by body blocks: Bunch-Kaufman inside each block's panel,
// the rank-m update of the three bodies after it, and the solves.
#include "chain/kkt_factorisation.h"

#include <cmath>
#include <limits>
#include <utility>

#include "chain/chain_kkt.h"

namespace quenmir::kkt {

namespace {

// Bunch-Kaufman's alpha, (1 + sqrt(17)) / 8: bounds the growth of a 1 x 1
// step by 1 / alpha and of a 2 x 2 step alike.
const double alpha = (1.0 + std::sqrt(17.0)) / 8.0;

// Symmetric interchange of unknowns kk < kp in a panel whose columns before
// kk are factored (their rows are swapped as L's rows) and whose trailing rows
// follow the columns.
void interchange(double* a, std::int32_t rows, std::int32_t kk, std::int32_t kp)
{
    auto at = [a, rows](std::int32_t i, std::int32_t j) -> double& { return a[std::int64_t{j} * rows + i]; };
    for (std::int32_t j = 0; j < kk; ++j) {
        std::swap(at(kk, j), at(kp, j));
    }
    for (std::int32_t i = kp + 1; i < rows; ++i) {
        std::swap(at(i, kk), at(i, kp));
    }
    for (std::int32_t j = kk + 1; j < kp; ++j) {
        std::swap(at(j, kk), at(kp, j));
    }
    std::swap(at(kk, kk), at(kp, kp));
}

void noteGrowth(double l, PivotSummary& summary)
{
    const double size = std::fabs(l);
    if (size > summary.maxGrowth) {
        summary.maxGrowth = size;
    }
    if (!std::isfinite(l)) {
        summary.nonFinite = true;
    }
}

}  // namespace

void pivotEigenvalues(double b11, double b21, double b22, double* lambda)
{
    // The larger one without cancellation, the smaller one from the
    // determinant.
    const double mean = 0.5 * (b11 + b22);
    const double radius = std::hypot(0.5 * (b11 - b22), b21);
    const double big = mean >= 0 ? mean + radius : mean - radius;
    const double det = b11 * b22 - b21 * b21;
    lambda[0] = big;
    lambda[1] = big != 0 ? det / big : 0.0;
}

void countEigenvalue(double lambda, double zeroTolerance, PivotSummary& summary)
{
    const double size = std::fabs(lambda);
    summary.minPivot = size < summary.minPivot ? size : summary.minPivot;
    if (!(size > zeroTolerance)) {
        ++summary.zero;
    } else if (lambda > 0) {
        ++summary.positive;
    } else {
        ++summary.negative;
    }
}

namespace {

// One body of 9 unknowns above the 18 coordinates of the three after it: the
// panel of nearly every block. The kernels below are written once and
// instantiated for it with the sizes known at compile time (unrolled loops,
// the same arithmetic in the same order, so the same bits) and for any size.
constexpr std::int32_t panelRows27 = 27;
constexpr std::int32_t panelWidth9 = 9;

// A panel of `rows` x `width`, column-major, as the kernels below read it:
// sizes known at compile time when Fixed* > 0.
template <std::int32_t FixedRows, std::int32_t FixedWidth>
struct Panel {
    double* a;
    std::int32_t rows;
    std::int32_t width;
    Panel(double* panel, std::int32_t rowsGiven, std::int32_t widthGiven)
        : a(panel), rows(FixedRows > 0 ? FixedRows : rowsGiven), width(FixedWidth > 0 ? FixedWidth : widthGiven)
    {
    }
    double& at(std::int32_t i, std::int32_t j) const { return a[std::int64_t{j} * rows + i]; }
    double* column(std::int32_t j) const { return a + std::int64_t{j} * rows; }
};

// Column k's pivot and its largest entry below it inside the block.
struct ColumnSearch {
    double absakk;
    double colmax;
    std::int32_t imax;
};

template <typename P>
ColumnSearch searchColumn(const P& p, std::int32_t k)
{
    ColumnSearch s{std::fabs(p.at(k, k)), 0.0, k};
    for (std::int32_t i = k + 1; i < p.width; ++i) {
        if (std::fabs(p.at(i, k)) > s.colmax) {
            s.colmax = std::fabs(p.at(i, k));
            s.imax = i;
        }
    }
    return s;
}

// A zero column inside the block is a zero pivot, harmless only when the
// trailing rows are zero as well.
template <typename P>
bool trailingRowsAreZero(const P& p, std::int32_t k)
{
    for (std::int32_t i = p.width; i < p.rows; ++i) {
        if (p.at(i, k) != 0) {
            return false;
        }
    }
    return true;
}

// Bunch-Kaufman's choice for column k: the unknown kp to bring to position
// k + step - 1, and a 1 x 1 or 2 x 2 pivot.
struct PivotChoice {
    std::int32_t kp;
    std::int32_t step;
};

template <typename P>
PivotChoice choosePivot(const P& p, std::int32_t k, const ColumnSearch& s)
{
    if (!(s.absakk < alpha * s.colmax)) {
        return PivotChoice{k, 1};
    }
    double rowmax = 0;
    for (std::int32_t j = k; j < s.imax; ++j) {
        rowmax = std::fabs(p.at(s.imax, j)) > rowmax ? std::fabs(p.at(s.imax, j)) : rowmax;
    }
    for (std::int32_t j = s.imax + 1; j < p.width; ++j) {
        rowmax = std::fabs(p.at(j, s.imax)) > rowmax ? std::fabs(p.at(j, s.imax)) : rowmax;
    }
    if (s.absakk >= alpha * s.colmax * (s.colmax / rowmax)) {
        return PivotChoice{k, 1};
    }
    if (std::fabs(p.at(s.imax, s.imax)) >= alpha * rowmax) {
        return PivotChoice{s.imax, 1};
    }
    return PivotChoice{s.imax, 2};
}

// Eliminates the 1 x 1 pivot at k: the update of the block's later columns,
// then column k scaled into L.
template <typename P>
void eliminateOne(const P& p, std::int32_t k, double* eigenvalues, double zeroTolerance, PivotSummary& summary)
{
    const double d = p.at(k, k);
    eigenvalues[k] = d;
    countEigenvalue(d, zeroTolerance, summary);
    // Scaled by the reciprocal, as LAPACK does: one division per pivot.
    const double inverse = 1.0 / d;
    double* __restrict pivotColumn = p.column(k);
    for (std::int32_t j = k + 1; j < p.width; ++j) {
        const double t = pivotColumn[j] * inverse;
        double* __restrict column = p.column(j);
        for (std::int32_t i = j; i < p.rows; ++i) {
            column[i] -= pivotColumn[i] * t;
        }
    }
    double largest = 0;
    double probe = 0;  // NaN once any entry is NaN or infinite
    for (std::int32_t i = k + 1; i < p.rows; ++i) {
        const double l = pivotColumn[i] * inverse;
        pivotColumn[i] = l;
        const double size = std::fabs(l);
        largest = size > largest ? size : largest;
        probe += l * 0.0;
    }
    summary.maxGrowth = largest > summary.maxGrowth ? largest : summary.maxGrowth;
    summary.nonFinite = summary.nonFinite || std::isnan(probe);
}

// Eliminates the 2 x 2 pivot at k, k+1 by LAPACK's scaled form of its
// inverse, which stays accurate when the off-diagonal dominates.
template <typename P>
void eliminateTwo(const P& p, std::int32_t k, double* eigenvalues, double zeroTolerance, PivotSummary& summary)
{
    const double b11 = p.at(k, k);
    const double b21 = p.at(k + 1, k);
    const double b22 = p.at(k + 1, k + 1);
    const double d11 = b22 / b21;
    const double d22 = b11 / b21;
    const double t = 1.0 / (d11 * d22 - 1.0);
    const double d21 = t / b21;
    pivotEigenvalues(b11, b21, b22, eigenvalues + k);
    countEigenvalue(eigenvalues[k], zeroTolerance, summary);
    countEigenvalue(eigenvalues[k + 1], zeroTolerance, summary);

    double* __restrict c0 = p.column(k);
    double* __restrict c1 = p.column(k + 1);
    for (std::int32_t j = k + 2; j < p.width; ++j) {
        const double wk = d21 * (d11 * c0[j] - c1[j]);
        const double wk1 = d21 * (d22 * c1[j] - c0[j]);
        double* __restrict column = p.column(j);
        for (std::int32_t i = j; i < p.rows; ++i) {
            column[i] -= c0[i] * wk + c1[i] * wk1;
        }
        c0[j] = wk;
        c1[j] = wk1;
        noteGrowth(wk, summary);
        noteGrowth(wk1, summary);
    }
    for (std::int32_t i = p.width; i < p.rows; ++i) {
        const double wk = d21 * (d11 * c0[i] - c1[i]);
        const double wk1 = d21 * (d22 * c1[i] - c0[i]);
        c0[i] = wk;
        c1[i] = wk1;
        noteGrowth(wk, summary);
        noteGrowth(wk1, summary);
    }
}

template <std::int32_t FixedRows, std::int32_t FixedWidth>
void factorPanel(double* a, std::int32_t rowsGiven, std::int32_t widthGiven, std::int32_t* perm, std::int32_t* kind,
                 double* eigenvalues, double zeroTolerance, PivotSummary& summary)
{
    const Panel<FixedRows, FixedWidth> p(a, rowsGiven, widthGiven);
    for (std::int32_t q = 0; q < p.width; ++q) {
        perm[q] = q;
    }
    std::int32_t k = 0;
    while (k < p.width) {
        const ColumnSearch search = searchColumn(p, k);
        if (!std::isfinite(search.absakk) || !std::isfinite(search.colmax)) {
            summary.nonFinite = true;
            summary.tripped = true;
            return;
        }
        if (search.absakk == 0 && search.colmax == 0) {
            if (!trailingRowsAreZero(p, k)) {
                summary.tripped = true;
                return;
            }
            kind[k] = 1;
            eigenvalues[k] = 0.0;
            countEigenvalue(0.0, zeroTolerance, summary);
            ++k;
            continue;
        }
        const PivotChoice choice = choosePivot(p, k, search);
        const std::int32_t kk = k + choice.step - 1;
        if (choice.kp != kk) {
            interchange(p.a, p.rows, kk, choice.kp);
            std::swap(perm[kk], perm[choice.kp]);
        }
        if (choice.step == 1) {
            eliminateOne(p, k, eigenvalues, zeroTolerance, summary);
            kind[k] = 1;
        } else {
            eliminateTwo(p, k, eigenvalues, zeroTolerance, summary);
            kind[k] = 2;
            kind[k + 1] = 0;
        }
        k += choice.step;
    }
    if (summary.maxGrowth > kktGrowthLimit || summary.nonFinite) {
        summary.tripped = true;
    }
}

template <std::int32_t FixedRows, std::int32_t FixedWidth>
void updatePanel(const double* a, std::int32_t rowsGiven, std::int32_t widthGiven, const std::int32_t* kind,
                 double* scaled, double* tmp)
{
    const std::int32_t rows = FixedRows > 0 ? FixedRows : rowsGiven;
    const std::int32_t width = FixedWidth > 0 ? FixedWidth : widthGiven;
    const std::int32_t e = rows - width;
    // scaled = L21 B, column by column of B.
    for (std::int32_t k = 0; k < width;) {
        const double* l0 = a + std::int64_t{k} * rows + width;
        double* s0 = scaled + std::int64_t{k} * e;
        if (kind[k] == 1) {
            const double d = a[std::int64_t{k} * rows + k];
            for (std::int32_t i = 0; i < e; ++i) {
                s0[i] = l0[i] * d;
            }
            k += 1;
        } else {
            const double* l1 = l0 + rows;
            double* s1 = s0 + e;
            const double b11 = a[std::int64_t{k} * rows + k];
            const double b21 = a[std::int64_t{k} * rows + k + 1];
            const double b22 = a[std::int64_t{k + 1} * rows + k + 1];
            for (std::int32_t i = 0; i < e; ++i) {
                s0[i] = l0[i] * b11 + l1[i] * b21;
                s1[i] = l0[i] * b21 + l1[i] * b22;
            }
            k += 2;
        }
    }
    // tmp = L21 scaled', lower triangle, each entry summed over k in order in
    // a register. Columns start at an even row (one entry above the
    // diagonal, never read, for odd j), so that rows go in whole pairs.
    for (std::int32_t j = 0; j < e; ++j) {
        double* __restrict column = tmp + std::int64_t{j} * e;
        for (std::int32_t i = j & ~1; i < e; ++i) {
            const double* l = a + width + i;
            double sum = l[0] * scaled[j];
            for (std::int32_t k = 1; k < width; ++k) {
                sum += l[std::int64_t{k} * rows] * scaled[std::int64_t{k} * e + j];
            }
            column[i] = sum;
        }
    }
}

}  // namespace

void factorBlock(double* a, std::int32_t rows, std::int32_t width, std::int32_t* perm, std::int32_t* kind,
                 double* eigenvalues, double zeroTolerance, PivotSummary& summary)
{
    if (rows == panelRows27 && width == panelWidth9) {
        factorPanel<panelRows27, panelWidth9>(a, rows, width, perm, kind, eigenvalues, zeroTolerance, summary);
    } else {
        factorPanel<0, 0>(a, rows, width, perm, kind, eigenvalues, zeroTolerance, summary);
    }
}

void trailingUpdate(const double* a, std::int32_t rows, std::int32_t width, const std::int32_t* kind, double* scaled,
                    double* tmp)
{
    if (rows == panelRows27 && width == panelWidth9) {
        updatePanel<panelRows27, panelWidth9>(a, rows, width, kind, scaled, tmp);
    } else {
        updatePanel<0, 0>(a, rows, width, kind, scaled, tmp);
    }
}

void solveBlocks(std::int32_t bodyCount, const std::int64_t* records, std::int32_t blockCount, const double* panels,
                 const std::int32_t* perm, const std::int32_t* kind, double* x, double* local)
{
    // The trailing rows of a block are up to three runs of 6 coordinates.
    struct Runs {
        std::int32_t count;
        double* at[3];
    };
    // One factored block as both passes read it: its panel, pivot order and
    // kinds, its own segment of x and width, its trailing runs.
    struct View {
        Block block;
        Runs runs;
        const double* a;
        const std::int32_t* p;
        const std::int32_t* kinds;
        double* segment;
        std::int32_t m;
    };
    auto viewAt = [bodyCount, records, x, panels, perm, kind](std::int32_t k) {
        View v;
        v.block = blockOf(bodyCount, static_cast<std::int32_t>(records[3 * k]),
                          static_cast<std::int32_t>(records[3 * k + 1]), records[3 * k + 2]);
        v.runs.count = (v.block.rows - v.block.width) / 6;
        for (std::int32_t r = 0; r < v.runs.count; ++r) {
            v.runs.at[r] = x + bodyStart(bodyCount, v.block.last + 1 + r);
        }
        v.a = panels + v.block.offset;
        v.p = perm + v.block.start;
        v.kinds = kind + v.block.start;
        v.segment = x + v.block.start;
        v.m = v.block.width;
        return v;
    };
    // Forward: L z = P b and z = B^-1 z, block by block, the trailing
    // coordinates losing L21 z.
    for (std::int32_t k = 0; k < blockCount; ++k) {
        const auto [block, runs, a, p, kinds, segment, m] = viewAt(k);
        for (std::int32_t i = 0; i < m; ++i) {
            local[i] = segment[p[i]];
        }
        for (std::int32_t j = 0; j < m; ++j) {
            const double* column = a + std::int64_t{j} * block.rows;
            const double zj = local[j];
            for (std::int32_t i = j + (kinds[j] == 2 ? 2 : 1); i < m; ++i) {
                local[i] -= column[i] * zj;
            }
            for (std::int32_t r = 0; r < runs.count; ++r) {
                double* __restrict to = runs.at[r];
                const double* __restrict l = column + m + 6 * r;
                for (int t = 0; t < 6; ++t) {
                    to[t] -= l[t] * zj;
                }
            }
        }
        for (std::int32_t j = 0; j < m;) {
            const double b11 = a[std::int64_t{j} * block.rows + j];
            if (kinds[j] == 1) {
                // A zero pivot (an exactly singular K) leaves its component 0.
                segment[j] = b11 != 0 ? local[j] / b11 : 0.0;
                j += 1;
            } else {
                const double b21 = a[std::int64_t{j} * block.rows + j + 1];
                const double b22 = a[std::int64_t{j + 1} * block.rows + j + 1];
                // The same scaled inverse as the factorisation.
                const double d11 = b22 / b21;
                const double d22 = b11 / b21;
                const double t = 1.0 / (d11 * d22 - 1.0);
                const double u0 = local[j] / b21;
                const double u1 = local[j + 1] / b21;
                segment[j] = t * (d11 * u0 - u1);  // pivot order until the backward pass
                segment[j + 1] = t * (d22 * u1 - u0);
                j += 2;
            }
        }
    }
    // Backward: L' x = z, last block first; later blocks are final and in
    // their natural order by then. Each dot product in four partial sums
    // (three trailing runs and the block), always added in the same order.
    for (std::int32_t k = blockCount - 1; k >= 0; --k) {
        const auto [block, runs, a, p, kinds, segment, m] = viewAt(k);
        for (std::int32_t i = 0; i < m; ++i) {
            local[i] = segment[i];
        }
        for (std::int32_t j = m - 1; j >= 0; --j) {
            const double* column = a + std::int64_t{j} * block.rows;
            double partial[3] = {0, 0, 0};
            for (std::int32_t r = 0; r < runs.count; ++r) {
                const double* from = runs.at[r];
                const double* l = column + m + 6 * r;
                double sum = 0;
                for (int t = 0; t < 6; ++t) {
                    sum += l[t] * from[t];
                }
                partial[r] = sum;
            }
            double own = 0;
            for (std::int32_t i = j + (kinds[j] == 2 ? 2 : 1); i < m; ++i) {
                own += column[i] * local[i];
            }
            local[j] = local[j] - ((own + partial[0]) + (partial[1] + partial[2]));
        }
        for (std::int32_t i = 0; i < m; ++i) {
            segment[p[i]] = local[i];
        }
    }
}

}  // namespace quenmir::kkt
