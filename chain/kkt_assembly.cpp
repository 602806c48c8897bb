// K from the evaluation's outputs straight into the panels, its row norm, and
// K x in the natural order (for the residuals of the refinement).
#include "chain/kkt_assembly.h"

#include <cmath>

namespace quenmir::kkt {

namespace {

// Body and index within the body's unknowns of hard multiplier h.
void multiplierPlace(std::int32_t bodyCount, std::int64_t h, std::int32_t& body, std::int32_t& index)
{
    const std::int64_t joints = 3 * std::int64_t{bodyCount - 1};
    if (h < joints) {
        body = static_cast<std::int32_t>(h / 3);
        index = static_cast<std::int32_t>(6 + (body == 0 ? 3 : 0) + h % 3);
    } else if (h < joints + 6) {
        body = bodyCount - 1;
        index = static_cast<std::int32_t>(6 + (bodyCount == 1 ? 3 : 0) + (h - joints));
    } else {
        body = 0;
        index = static_cast<std::int32_t>(6 + (h - joints - 6));
    }
}

// y += A x for a compressed-column 6N x 6N matrix.
template <typename Index>
void addProduct(std::int64_t columns, const double* pr, const Index* ir, const Index* jc, const double* x, double* y)
{
    for (std::int64_t c = 0; c < columns; ++c) {
        const double xc = x[c];
        for (auto e = static_cast<std::int64_t>(jc[c]); e < static_cast<std::int64_t>(jc[c + 1]); ++e) {
            y[ir[e]] += pr[e] * xc;
        }
    }
}

}  // namespace

namespace {

}  // namespace

void beginAssembly(const Parts& parts, std::int32_t bodyCount)
{
    const std::int64_t n = unknownCountFor(bodyCount);
    for (std::int64_t i = 0; i < n; ++i) {
        parts.residual[i] = 0;
    }
}

template <typename Index>
void assembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout, std::int32_t k)
{
    const std::int32_t N = problem.chain.bodyCount;
    double* sums = parts.residual;  // row sums of |K|, for |K|_inf
    {
        const Block block = blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        const PanelRows rows(N, block, parts.panels);
        const std::int64_t size = std::int64_t{block.rows} * block.width;
        for (std::int64_t i = 0; i < size; ++i) {
            rows.panel[i] = 0;
        }
        for (std::int32_t b = block.first; b <= block.last; ++b) {
            for (std::int32_t kc = 0; kc < 6; ++kc) {
                const std::int64_t c = 6 * std::int64_t{b} + kc;
                if (problem.userHessian != nullptr) {
                    const HessianColumns<Index>& w = *problem.userHessian;
                    for (auto e = static_cast<std::int64_t>(w.jc[c]); e < static_cast<std::int64_t>(w.jc[c + 1]);
                         ++e) {
                        const auto r = static_cast<std::int64_t>(w.ir[e]);
                        if (r >= c) {
                            rows.add(static_cast<std::int32_t>(r / 6), static_cast<std::int32_t>(r % 6), b, kc,
                                     w.pr[e]);
                        }
                    }
                } else {
                    // Rows ascend: skip those above the diagonal, then place
                    // the rest within the one column.
                    double* column = rows.panel + std::int64_t{rows.rowBase[b - block.first] + kc} * block.rows;
                    const std::int32_t end = parts.hessianStarts[c + 1];
                    std::int32_t e = parts.hessianStarts[c];
                    while (e < end && parts.hessianRows[e] < c) {
                        ++e;
                    }
                    for (; e < end; ++e) {
                        const std::int32_t r = parts.hessianRows[e];
                        column[rows.rowBase[r / 6 - block.first] + r % 6] += parts.hessianValues[e];
                    }
                }
            }
        }
        if (problem.userHessian == nullptr) {
            // Link i's bend columns store the rotation rows of bodies i and
            // i+1: the products whose column body is in the block.
            const std::int32_t firstLink = block.first > 0 ? block.first - 1 : 0;
            for (std::int32_t link = firstLink; link <= block.last && link + 1 < N; ++link) {
                for (int angle = 3; angle < 6; ++angle) {
                    const std::int32_t column = 6 * link + angle;
                    const std::int32_t begin = parts.gradientStarts[column];
                    const std::int32_t end = parts.gradientStarts[column + 1];
                    // Rows ascend: those of body `link` come first. The
                    // products whose column (the lower row) is in the block.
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
                        double* column = rows.panel + std::int64_t{rows.rowBase[re / 6 - block.first] + re % 6} *
                                                          block.rows;
                        const double ve = parts.gradientValues[e];
                        for (std::int32_t a = e; a < end; ++a) {
                            const std::int32_t ra = parts.gradientRows[a];
                            column[rows.rowBase[ra / 6 - block.first] + ra % 6] +=
                                problem.kappa * (parts.gradientValues[a] * ve);
                        }
                    }
                }
            }
        }
        for (std::int32_t b = block.first; b <= block.last; ++b) {
            for (int kr = 3; kr < 6; ++kr) {
                rows.add(b, kr, b, kr, problem.tau);
            }
            // The multipliers body b owns: the anchor, link b's joint, the clamp.
            const std::int64_t joints = 3 * std::int64_t{N - 1};
            std::int64_t owned[3][2] = {{0, 0}, {0, 0}, {0, 0}};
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
                    std::int32_t body = 0, index = 0;
                    multiplierPlace(N, h, body, index);
                    const std::int64_t column = hardColumn(N, h);
                    for (std::int32_t e = parts.gradientStarts[column]; e < parts.gradientStarts[column + 1]; ++e) {
                        const std::int32_t r = parts.gradientRows[e];
                        rows.addEither(r / 6, r % 6, body, index, parts.gradientValues[e]);
                    }
                    rows.add(body, index, body, index, -problem.delta);
                }
            }
        }
        // Row sums of the finished panel, both triangles.
        for (std::int32_t j = 0; j < block.width; ++j) {
            const double* column = rows.panel + std::int64_t{j} * block.rows;
            double own = 0;
            for (std::int32_t i = j; i < block.width; ++i) {
                const double size_ = std::fabs(column[i]);
                own += size_;
                if (i != j) {
                    sums[block.start + i] += size_;
                }
            }
            for (std::int32_t run = 0; run < (block.rows - block.width) / 6; ++run) {
                double* rowSums = sums + bodyStart(N, block.last + 1 + run);
                const double* entries = column + block.width + 6 * run;
                for (int t = 0; t < 6; ++t) {
                    const double size_ = std::fabs(entries[t]);
                    own += size_;
                    rowSums[t] += size_;
                }
            }
            sums[block.start + j] += own;
        }
    }
}

void finishAssembly(const Parts& parts, std::int32_t bodyCount)
{
    const std::int64_t n = unknownCountFor(bodyCount);
    const double* sums = parts.residual;
    double norm = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // A NaN anywhere makes the norm NaN.
        norm = sums[i] > norm || std::isnan(sums[i]) ? sums[i] : norm;
        if (std::isnan(norm)) {
            break;
        }
    }
    parts.normK[0] = norm;
}

template <typename Index>
void assembleKkt(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout)
{
    beginAssembly(parts, layout.bodyCount);
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        assembleBlock(problem, parts, layout, k);
    }
    finishAssembly(parts, layout.bodyCount);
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
    if (problem.userHessian != nullptr) {
        const HessianColumns<Index>& w = *problem.userHessian;
        addProduct(nQ, w.pr, w.ir, w.jc, xq, outQ);
    } else {
        addProduct(nQ, parts.hessianValues, parts.hessianRows, parts.hessianStarts, xq, outQ);
        for (std::int32_t column = 0; column < 6 * (N - 1); ++column) {
            if (column % 6 < 3) {
                continue;
            }
            double dot = 0;
            for (std::int32_t e = parts.gradientStarts[column]; e < parts.gradientStarts[column + 1]; ++e) {
                dot += parts.gradientValues[e] * xq[parts.gradientRows[e]];
            }
            const double scaled = problem.kappa * dot;
            for (std::int32_t e = parts.gradientStarts[column]; e < parts.gradientStarts[column + 1]; ++e) {
                outQ[parts.gradientRows[e]] += parts.gradientValues[e] * scaled;
            }
        }
    }
    for (std::int64_t i = 0; i < nQ; ++i) {
        if (i % 6 >= 3) {
            outQ[i] += problem.tau * xq[i];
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
    template void assembleKkt(const KktProblem<Index>&, const Parts&, const InitialLayout&);         \
    template void assembleBlock(const KktProblem<Index>&, const Parts&, const InitialLayout&, std::int32_t); \
    template void multiplyKkt(const KktProblem<Index>&, const Parts&, const double*, double*);
QUENMIR_KKT_ASSEMBLY(int)
QUENMIR_KKT_ASSEMBLY(unsigned)
QUENMIR_KKT_ASSEMBLY(long)
QUENMIR_KKT_ASSEMBLY(unsigned long)
QUENMIR_KKT_ASSEMBLY(long long)
QUENMIR_KKT_ASSEMBLY(unsigned long long)
#undef QUENMIR_KKT_ASSEMBLY

}  // namespace quenmir::kkt
