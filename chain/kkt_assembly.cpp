// K straight into the panels, H body by body as it is evaluated, the rest
// from the gradient; its row norm; and K x in the natural order (for the
// backward error and the refinement).
#include "chain/kkt_assembly.h"

#include <cmath>

namespace quenmir::kkt {

namespace {

void clearPanel(const PanelRows& rows)
{
    const std::int64_t size = std::int64_t{rows.block.rows} * rows.block.width;
    for (std::int64_t i = 0; i < size; ++i) {
        rows.panel[i] = 0;
    }
}

// The user's W: the stored entries on and below the diagonal of the block's
// coordinate columns.
template <typename Index>
void addUserHessian(const HessianColumns<Index>& w, const PanelRows& rows)
{
    for (std::int32_t b = rows.block.first; b <= rows.block.last; ++b) {
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            const std::int64_t c = 6 * std::int64_t{b} + kc;
            for (auto e = static_cast<std::int64_t>(w.jc[c]); e < static_cast<std::int64_t>(w.jc[c + 1]); ++e) {
                const auto r = static_cast<std::int64_t>(w.ir[e]);
                if (r >= c) {
                    rows.add(static_cast<std::int32_t>(r / 6), static_cast<std::int32_t>(r % 6), b, kc, w.pr[e]);
                }
            }
        }
    }
}

// H's columns of the block's bodies on and below the diagonal, straight from
// the blocks that complete them.
void addElasticHessian(std::int32_t N, detail::HessianStream& hessian, const PanelRows& rows)
{
    const Block& block = rows.block;
    for (std::int32_t b = block.first; b <= block.last; ++b) {
        const detail::BodyHessian h = hessian.next(b);
        const std::int32_t own = rows.rowBase[b - block.first];
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            double* column = rows.panel + std::int64_t{own + kc} * block.rows;
            for (std::int32_t r = kc; r < 6; ++r) {
                column[own + r] += h.diagonal[6 * kc + r];
            }
            if (kc >= 3 && b + 1 < N) {
                double* next = column + rows.rowBase[b + 1 - block.first] + 3;
                for (std::int32_t r = 0; r < 3; ++r) {
                    next[r] += h.right[3 * r + (kc - 3)];
                }
            }
            if (b + 3 < N) {
                double* far = column + rows.rowBase[b + 3 - block.first];
                for (std::int32_t r = 0; r < 6; ++r) {
                    far[r] += h.after[6 * r + kc];
                }
            }
        }
    }
}

// kappa G_bend G_bend': link i's bend columns store the rotation rows of
// bodies i and i+1; the products whose column body is in the block.
void addBendProducts(std::int32_t N, double kappa, const Parts& parts, const PanelRows& rows)
{
    const Block& block = rows.block;
    const std::int32_t firstLink = block.first > 0 ? block.first - 1 : 0;
    for (std::int32_t link = firstLink; link <= block.last && link + 1 < N; ++link) {
        for (int angle = 3; angle < 6; ++angle) {
            const std::int32_t column = 6 * link + angle;
            const std::int32_t begin = parts.gradientStarts[column];
            const std::int32_t end = parts.gradientStarts[column + 1];
            // Rows ascend: those of body `link` come first. The products
            // whose column (the lower row) is in the block.
            std::int32_t split = begin;
            while (split < end && parts.gradientRows[split] < 6 * (link + 1)) {
                ++split;
            }
            const std::int32_t from = link >= block.first ? begin : split;
            for (std::int32_t e = from; e < end; ++e) {
                if (e >= split && link + 1 > block.last) {
                    break;  // columns of body link+1 belong to the next block
                }
                const std::int32_t re = parts.gradientRows[e];
                double* target =
                    rows.panel + std::int64_t{rows.rowBase[re / 6 - block.first] + re % 6} * block.rows;
                const double ve = parts.gradientValues[e];
                for (std::int32_t a = e; a < end; ++a) {
                    const std::int32_t ra = parts.gradientRows[a];
                    target[rows.rowBase[ra / 6 - block.first] + ra % 6] += kappa * (parts.gradientValues[a] * ve);
                }
            }
        }
    }
}

// G_h's columns of the multipliers the block's bodies own (the anchor, link
// b's joint, the clamp) and -delta on their diagonal.
void addMultiplierColumns(std::int32_t N, double delta, const Parts& parts, const PanelRows& rows)
{
    const std::int64_t joints = 3 * std::int64_t{N - 1};
    for (std::int32_t b = rows.block.first; b <= rows.block.last; ++b) {
        const std::int64_t bodyStartAt = bodyStart(N, b);
        std::int64_t owned[2][2] = {{0, 0}, {0, 0}};
        int runs = 0;
        if (b == 0) {
            owned[runs][0] = joints + 6;
            owned[runs++][1] = joints + 9;
        }
        if (b + 1 < N) {
            owned[runs][0] = 3 * std::int64_t{b};
            owned[runs++][1] = 3 * std::int64_t{b} + 3;
        } else {
            owned[runs][0] = joints;
            owned[runs++][1] = joints + 6;
        }
        for (int run = 0; run < runs; ++run) {
            for (std::int64_t h = owned[run][0]; h < owned[run][1]; ++h) {
                const auto index = static_cast<std::int32_t>(multiplierPosition(N, h) - bodyStartAt);
                const std::int64_t column = hardColumn(N, h);
                for (std::int32_t e = parts.gradientStarts[column]; e < parts.gradientStarts[column + 1]; ++e) {
                    const std::int32_t r = parts.gradientRows[e];
                    rows.addEither(r / 6, r % 6, b, index, parts.gradientValues[e]);
                }
                rows.add(b, index, b, index, -delta);
            }
        }
    }
}

// tau D + tauJ J on the block's rotation rows: tau on each diagonal; tauJ
// |w_{b+1} - w_b|^2 of the links on either side of body b on its diagonal,
// and the coupling to body b+1 below it.
void addRegularisation(std::int32_t N, double tau, double jointTau, const PanelRows& rows)
{
    for (std::int32_t b = rows.block.first; b <= rows.block.last; ++b) {
        for (int kr = 3; kr < 6; ++kr) {
            rows.add(b, kr, b, kr, tau);
        }
        if (jointTau != 0) {
            const double links = (b > 0 ? 1.0 : 0.0) + (b + 1 < N ? 1.0 : 0.0);
            for (int kr = 3; kr < 6; ++kr) {
                rows.add(b, kr, b, kr, links * jointTau);
                if (b + 1 < N) {
                    rows.add(b + 1, kr, b, kr, -jointTau);
                }
            }
        }
    }
}

// W + tau D + tauJ J of the block's bodies, kept for the products with K:
// the factorisation overwrites the panel.
void keepCoordinateBand(std::int32_t N, const Parts& parts, const PanelRows& rows)
{
    const Block& block = rows.block;
    for (std::int32_t b = block.first; b <= block.last; ++b) {
        double* band = parts.coordinateBand + coordinateBandSize * std::int64_t{b};
        const std::int32_t own = rows.rowBase[b - block.first];
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            const double* column = rows.panel + std::int64_t{own + kc} * block.rows;
            for (std::int32_t d = b; d <= b + 3; ++d) {
                for (int t = 0; t < 6; ++t) {
                    band[24 * kc + 6 * (d - b) + t] = d < N ? column[rows.rowBase[d - block.first] + t] : 0.0;
                }
            }
        }
    }
}

// Row sums of |K| of the finished panel, both triangles, into parts.residual.
void addRowSums(std::int32_t N, const Parts& parts, const PanelRows& rows)
{
    const Block& block = rows.block;
    double* sums = parts.residual;
    for (std::int32_t j = 0; j < block.width; ++j) {
        const double* column = rows.panel + std::int64_t{j} * block.rows;
        double own = 0;
        for (std::int32_t i = j; i < block.width; ++i) {
            const double size = std::fabs(column[i]);
            own += size;
            if (i != j) {
                sums[block.start + i] += size;
            }
        }
        for (std::int32_t run = 0; run < (block.rows - block.width) / 6; ++run) {
            double* rowSums = sums + bodyStart(N, block.last + 1 + run);
            const double* entries = column + block.width + 6 * run;
            for (int t = 0; t < 6; ++t) {
                const double size = std::fabs(entries[t]);
                own += size;
                rowSums[t] += size;
            }
        }
        sums[block.start + j] += own;
    }
}

// The entries tau D + tauJ J adds to, before it does: body b's three
// rotation diagonals, then its rotations' couplings to body b+1's.
void keepUnregularised(std::int32_t N, const Parts& parts, const PanelRows& rows)
{
    for (std::int32_t b = rows.block.first; b <= rows.block.last; ++b) {
        double* kept = parts.unregularised + 6 * std::int64_t{b};
        for (int kr = 3; kr < 6; ++kr) {
            kept[kr - 3] = rows.at(b, kr, b, kr);
            kept[kr] = b + 1 < N ? rows.at(b + 1, kr, b, kr) : 0.0;
        }
    }
}

// W of the block's coordinate columns back from the kept band and the kept
// entries under the regularisation.
void restoreHessian(std::int32_t N, const Parts& parts, const PanelRows& rows)
{
    const Block& block = rows.block;
    for (std::int32_t b = block.first; b <= block.last; ++b) {
        const double* band = parts.coordinateBand + coordinateBandSize * std::int64_t{b};
        const std::int32_t own = rows.rowBase[b - block.first];
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            double* column = rows.panel + std::int64_t{own + kc} * block.rows;
            for (std::int32_t d = b; d <= b + 3 && d < N; ++d) {
                for (int t = d == b ? kc : 0; t < 6; ++t) {
                    column[rows.rowBase[d - block.first] + t] = band[24 * kc + 6 * (d - b) + t];
                }
            }
        }
        const double* kept = parts.unregularised + 6 * std::int64_t{b};
        for (int kr = 3; kr < 6; ++kr) {
            rows.at(b, kr, b, kr) = kept[kr - 3];
            if (b + 1 < N) {
                rows.at(b + 1, kr, b, kr) = kept[kr];
            }
        }
    }
}

// The phases every assembly of a block ends with, once W and G_h are in.
template <typename Index>
void regulariseBlock(const KktProblem<Index>& problem, const Parts& parts, const PanelRows& rows)
{
    const std::int32_t N = problem.chain.bodyCount;
    addRegularisation(N, problem.tau, problem.jointTau, rows);
    keepCoordinateBand(N, parts, rows);
    addRowSums(N, parts, rows);
}

PanelRows initialPanel(std::int32_t N, const Parts& parts, const InitialLayout& layout, std::int32_t k)
{
    return PanelRows(N, blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]), parts.panels);
}

}  // namespace

// Clears the row sums once for the whole matrix. It must run before the first block, and not
// between blocks, because a block also adds to the sums of bodies in later blocks.
void beginAssembly(const Parts& parts, std::int32_t bodyCount)
{
    const std::int64_t n = unknownCountFor(bodyCount);
    for (std::int64_t i = 0; i < n; ++i) {
        parts.residual[i] = 0;
    }
}

// Every entry gets its terms in the same order in either assembly: W (with
// kappa G_bend G_bend') and G_h touch disjoint entries, and tau and tauJ
// come after W on theirs, so the kept W plus the new tau D + tauJ J is what
// a fresh assembly at the new tau makes.
template <typename Index>
void assembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout, std::int32_t k,
                   detail::HessianStream* hessian)
{
    const std::int32_t N = problem.chain.bodyCount;
    const PanelRows rows = initialPanel(N, parts, layout, k);
    clearPanel(rows);
    if (problem.userHessian != nullptr) {
        addUserHessian(*problem.userHessian, rows);
    } else {
        addElasticHessian(N, *hessian, rows);
        addBendProducts(N, problem.kappa, parts, rows);
    }
    addMultiplierColumns(N, problem.delta, parts, rows);
    keepUnregularised(N, parts, rows);
    regulariseBlock(problem, parts, rows);
}

template <typename Index>
void reassembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout,
                     std::int32_t k)
{
    const std::int32_t N = problem.chain.bodyCount;
    const PanelRows rows = initialPanel(N, parts, layout, k);
    clearPanel(rows);
    restoreHessian(N, parts, rows);
    addMultiplierColumns(N, problem.delta, parts, rows);
    regulariseBlock(problem, parts, rows);
}

// Takes the largest row sum as the norm. The sums are complete only after the last block, because
// each block may still add to the rows of later ones.
void finishAssembly(const Parts& parts, std::int32_t bodyCount)
{
    const std::int64_t n = unknownCountFor(bodyCount);
    const double* sums = parts.residual;
    double norm = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // A NaN anywhere makes the norm NaN.
        norm = sums[i] > norm || std::isnan(sums[i]) ? sums[i] : norm;
        // No comparison with NaN is true, so the norm could not change any more; stopping here
        // only saves work.
        if (std::isnan(norm)) {
            break;
        }
    }
    parts.normK[0] = norm;
}

template <typename Index>
void multiplyKkt(const KktProblem<Index>& problem, const Parts& parts, const double* x, double* out)
{
    const std::int32_t N = problem.chain.bodyCount;
    const std::int64_t nQ = coordinateCountFor(N);
    const std::int64_t nY = multiplierCountFor(N);
    const double* xq = x;
    const double* xy = x + nQ;
    double* outQ = out;
    double* outY = out + nQ;
    for (std::int64_t i = 0; i < nQ + nY; ++i) {
        out[i] = 0;
    }
    // W + tau D from the band the assembly kept: body b's columns below
    // the diagonal, and their transposes as one sum per column.
    for (std::int32_t b = 0; b < N; ++b) {
        const double* band = parts.coordinateBand + coordinateBandSize * std::int64_t{b};
        const std::int32_t reach = (N - b < 4 ? N - b : 4) * 6;
        double* outB = outQ + 6 * std::int64_t{b};
        const double* xB = xq + 6 * std::int64_t{b};
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            const double* column = band + 24 * kc;
            const double xk = xB[kc];
            double transposed = 0;
            outB[kc] += column[kc] * xk;
            for (std::int32_t i = kc + 1; i < reach; ++i) {
                outB[i] += column[i] * xk;
                transposed += column[i] * xB[i];
            }
            outB[kc] += transposed;
        }
    }
    for (std::int64_t h = 0; h < nY; ++h) {
        const std::int64_t column = hardColumn(N, h);
        double dot = 0;
        for (std::int32_t e = parts.gradientStarts[column]; e < parts.gradientStarts[column + 1]; ++e) {
            dot += parts.gradientValues[e] * xq[parts.gradientRows[e]];
            outQ[parts.gradientRows[e]] += parts.gradientValues[e] * xy[h];
        }
        outY[h] = dot - problem.delta * xy[h];
    }
}

#define QUENMIR_KKT_ASSEMBLY(Index)                                                                  \
    template void assembleBlock(const KktProblem<Index>&, const Parts&, const InitialLayout&, std::int32_t,  \
                                detail::HessianStream*);                                              \
    template void reassembleBlock(const KktProblem<Index>&, const Parts&, const InitialLayout&, std::int32_t); \
    template void multiplyKkt(const KktProblem<Index>&, const Parts&, const double*, double*);
QUENMIR_KKT_ASSEMBLY(int)
QUENMIR_KKT_ASSEMBLY(unsigned)
QUENMIR_KKT_ASSEMBLY(long)
QUENMIR_KKT_ASSEMBLY(unsigned long)
QUENMIR_KKT_ASSEMBLY(long long)
QUENMIR_KKT_ASSEMBLY(unsigned long long)
#undef QUENMIR_KKT_ASSEMBLY

}  // namespace quenmir::kkt
