// K from the evaluation's outputs straight into the panels, its row norm, and
// K x in the natural order (for the residuals of the refinement).
#include "chain/kkt_assembly.h"

#include <cmath>

namespace quenmir::kkt {

namespace {

// Adds one entry of the symmetric K given anywhere: the lower one of (r, c)
// and (c, r) in the interleaved order is the one stored.
struct SymmetricAdder {
    PanelAssembler panels;
    void add(std::int32_t bodyA, std::int32_t indexA, std::int32_t bodyB, std::int32_t indexB, double value) const
    {
        const bool aAfter = bodyA > bodyB || (bodyA == bodyB && indexA >= indexB);
        if (aAfter) {
            panels.add(bodyA, indexA, bodyB, indexB, value);
        } else {
            panels.add(bodyB, indexB, bodyA, indexA, value);
        }
    }
};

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

template <typename Index>
void assembleKkt(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout)
{
    const std::int32_t N = problem.chain.bodyCount;
    const std::int64_t total = parts.initialOffsets[layout.blockCount()];
    for (std::int64_t k = 0; k < total; ++k) {
        parts.panels[k] = 0;
    }
    const SymmetricAdder adder{PanelAssembler{layout, parts.panels, parts.initialOffsets}};

    // W: the user's, or H then kappa G_bend G_bend'.
    if (problem.userHessian != nullptr) {
        const HessianColumns<Index>& w = *problem.userHessian;
        for (std::int64_t c = 0; c < 6 * std::int64_t{N}; ++c) {
            const auto bc = static_cast<std::int32_t>(c / 6);
            const auto kc = static_cast<std::int32_t>(c % 6);
            for (auto e = static_cast<std::int64_t>(w.jc[c]); e < static_cast<std::int64_t>(w.jc[c + 1]); ++e) {
                const auto r = static_cast<std::int64_t>(w.ir[e]);
                if (r >= c) {
                    adder.panels.add(static_cast<std::int32_t>(r / 6), static_cast<std::int32_t>(r % 6), bc, kc,
                                     w.pr[e]);
                }
            }
        }
    } else {
        for (std::int64_t c = 0; c < 6 * std::int64_t{N}; ++c) {
            const auto bc = static_cast<std::int32_t>(c / 6);
            const auto kc = static_cast<std::int32_t>(c % 6);
            for (std::int32_t e = parts.hessianStarts[c]; e < parts.hessianStarts[c + 1]; ++e) {
                const std::int32_t r = parts.hessianRows[e];
                if (r >= c) {
                    adder.panels.add(r / 6, r % 6, bc, kc, parts.hessianValues[e]);
                }
            }
        }
        // Every bend column stores the 6 rotation rows of its two bodies.
        for (std::int32_t link = 0; link + 1 < N; ++link) {
            for (int angle = 3; angle < 6; ++angle) {
                const std::int32_t column = 6 * link + angle;
                const std::int32_t begin = parts.gradientStarts[column];
                const std::int32_t end = parts.gradientStarts[column + 1];
                for (std::int32_t a = begin; a < end; ++a) {
                    for (std::int32_t b = begin; b <= a; ++b) {
                        const std::int32_t ra = parts.gradientRows[a];
                        const std::int32_t rb = parts.gradientRows[b];
                        adder.add(ra / 6, ra % 6, rb / 6, rb % 6,
                                  problem.kappa * (parts.gradientValues[a] * parts.gradientValues[b]));
                    }
                }
            }
        }
    }
    // tau D on the rotation rows.
    for (std::int32_t b = 0; b < N; ++b) {
        for (int k = 3; k < 6; ++k) {
            adder.panels.add(b, k, b, k, problem.tau);
        }
    }
    // G_h and -delta I.
    const std::int64_t nY = multiplierCountFor(N);
    for (std::int64_t h = 0; h < nY; ++h) {
        std::int32_t body = 0, index = 0;
        multiplierPlace(N, h, body, index);
        const std::int64_t column = hardColumn(N, h);
        for (std::int32_t e = parts.gradientStarts[column]; e < parts.gradientStarts[column + 1]; ++e) {
            const std::int32_t r = parts.gradientRows[e];
            adder.add(r / 6, r % 6, body, index, parts.gradientValues[e]);
        }
        adder.panels.add(body, index, body, index, -problem.delta);
    }
}

double kktRowNorm(const Parts& parts, const InitialLayout& layout)
{
    const std::int32_t N = layout.bodyCount;
    const std::int64_t n = unknownCountFor(N);
    double* sums = parts.residual;
    for (std::int64_t i = 0; i < n; ++i) {
        sums[i] = 0;
    }
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        const Block block = blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        for (std::int32_t j = 0; j < block.width; ++j) {
            const double* column = parts.panels + block.offset + std::int64_t{j} * block.rows;
            const std::int64_t gj = block.start + j;
            double own = 0;
            for (std::int32_t i = j; i < block.width; ++i) {
                const double size = std::fabs(column[i]);
                own += size;
                if (i != j) {
                    sums[block.start + i] += size;
                }
            }
            for (std::int32_t t = 0; t < block.rows - block.width; ++t) {
                const double size = std::fabs(column[block.width + t]);
                own += size;
                sums[bodyStart(N, block.last + 1 + t / 6) + t % 6] += size;
            }
            sums[gj] += own;
        }
    }
    double norm = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // A NaN anywhere makes the norm NaN.
        norm = sums[i] > norm || std::isnan(sums[i]) ? sums[i] : norm;
        if (std::isnan(norm)) {
            break;
        }
    }
    return norm;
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
    template void multiplyKkt(const KktProblem<Index>&, const Parts&, const double*, double*);
QUENMIR_KKT_ASSEMBLY(int)
QUENMIR_KKT_ASSEMBLY(unsigned)
QUENMIR_KKT_ASSEMBLY(long)
QUENMIR_KKT_ASSEMBLY(unsigned long)
QUENMIR_KKT_ASSEMBLY(long long)
QUENMIR_KKT_ASSEMBLY(unsigned long long)
#undef QUENMIR_KKT_ASSEMBLY

}  // namespace quenmir::kkt
