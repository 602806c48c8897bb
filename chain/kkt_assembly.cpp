// K straight into the panels, H body by body as it is evaluated, the rest
// from the gradient; its row norm; and K x in the natural order (for the
// backward error and the refinement).
#include "chain/kkt_assembly.h"

#include <cmath>

namespace quenmir::kkt {

namespace {

// Body and index within the body's unknowns of hard multiplier h.
void multiplierPlace(std::int32_t bodyCount, std::int64_t h, std::int32_t& body, std::int32_t& index)
{
    // Multipliers are numbered joints first, three per link, then the clamp's six, then the
    // anchor's three; within a body they follow its six coordinates. With N = 4, joints is 9: h =
    // 4 is index 7 of body 1, h = 9 is index 6 of body 3 and h = 15 is index 6 of body 0.
    const std::int64_t joints = 3 * std::int64_t{bodyCount - 1};
    if (h < joints) {
        body = static_cast<std::int32_t>(h / 3);
        index = static_cast<std::int32_t>(6 + (body == 0 ? 3 : 0) + h % 3);
    } else if (h < joints + 6) {
        // The last body has no link after it, so the clamp starts at index 6. When N is 1 that
        // body also holds the anchor, and the clamp moves to 9 .. 14.
        body = bodyCount - 1;
        index = static_cast<std::int32_t>(6 + (bodyCount == 1 ? 3 : 0) + (h - joints));
    } else {
        // The anchor takes indices 6 .. 8 of body 0, which is why that body's joint starts at 9.
        body = 0;
        index = static_cast<std::int32_t>(6 + (h - joints - 6));
    }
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

// Builds the lower triangle of block k's columns in its panel, then copies out the coordinate band
// and adds to the row sums. `hessian` may be null only when the problem supplies userHessian;
// otherwise the blocks must be assembled in ascending order with one stream, since it completes
// the bodies strictly in turn.
template <typename Index>
void assembleBlock(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout, std::int32_t k,
                   detail::HessianStream* hessian)
{
    const std::int32_t N = problem.chain.bodyCount;
    double* sums = parts.residual;  // row sums of |K|, for |K|_inf
    {
        const Block block = blockOf(N, layout.firstBody(k), layout.lastBody(k), parts.initialOffsets[k]);
        const PanelRows rows(N, block, parts.panels);
        const std::int64_t size = std::int64_t{block.rows} * block.width;
        // The terms below are summed into the panel, so it has to start from zero.
        for (std::int64_t i = 0; i < size; ++i) {
            rows.panel[i] = 0;
        }
        for (std::int32_t b = block.first; b <= block.last; ++b) {
            if (problem.userHessian != nullptr) {
                const HessianColumns<Index>& w = *problem.userHessian;
                for (std::int32_t kc = 0; kc < 6; ++kc) {
                    const std::int64_t c = 6 * std::int64_t{b} + kc;
                    for (auto e = static_cast<std::int64_t>(w.jc[c]); e < static_cast<std::int64_t>(w.jc[c + 1]);
                         ++e) {
                        const auto r = static_cast<std::int64_t>(w.ir[e]);
                        // Entries above the diagonal are skipped, so a full symmetric matrix and
                        // its lower triangle give the same panel. Row 14 of column 7 lands at
                        // coordinate 2 of body 2, in column 1 of body 1.
                        if (r >= c) {
                            rows.add(static_cast<std::int32_t>(r / 6), static_cast<std::int32_t>(r % 6), b, kc,
                                     w.pr[e]);
                        }
                    }
                }
            } else {
                // Body b's columns of H on and below the diagonal, straight
                // from the blocks that complete it.
                const detail::BodyHessian h = hessian->next(b);
                // The top of the panel is square, so one offset serves as both the first row and
                // the first column of body b.
                const std::int32_t own = rows.rowBase[b - block.first];
                for (std::int32_t kc = 0; kc < 6; ++kc) {
                    double* column = rows.panel + std::int64_t{own + kc} * block.rows;
                    for (std::int32_t r = kc; r < 6; ++r) {
                        column[own + r] += h.diagonal[6 * kc + r];
                    }
                    // Neighbours couple through rotations only, hence the row offset of 3. The
                    // block is read transposed: kc = 4 and r = 2 take right[7] into rotation row 5
                    // of body b+1.
                    if (kc >= 3 && b + 1 < N) {
                        double* next = column + rows.rowBase[b + 1 - block.first] + 3;
                        for (std::int32_t r = 0; r < 3; ++r) {
                            next[r] += h.right[3 * r + (kc - 3)];
                        }
                    }
                    // The partner block is transposed as well: kc = 1 and r = 2 read after[13].
                    // The blocks `before` and `left` are not needed, as they lie above the
                    // diagonal.
                    if (b + 3 < N) {
                        double* far = column + rows.rowBase[b + 3 - block.first];
                        for (std::int32_t r = 0; r < 6; ++r) {
                            far[r] += h.after[6 * r + kc];
                        }
                    }
                }
            }
        }
        // Adds kappa times the outer product of each bend column with itself, only when H comes
        // from the stream.
        if (problem.userHessian == nullptr) {
            // Link i's bend columns store the rotation rows of bodies i and
            // i+1: the products whose column body is in the block.
            const std::int32_t firstLink = block.first > 0 ? block.first - 1 : 0;
            // The link before the block is visited too, because its upper body is the block's
            // first. For bodies 3 .. 5, link 2 gives only the columns of body 3 and link 5 only
            // those of body 5, so neighbouring blocks share a link's products without counting any
            // twice.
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
                        // Starting at e keeps to the lower triangle, since rows ascend within a
                        // column: three entries give six products, not nine.
                        for (std::int32_t a = e; a < end; ++a) {
                            const std::int32_t ra = parts.gradientRows[a];
                            column[rows.rowBase[ra / 6 - block.first] + ra % 6] +=
                                problem.kappa * (parts.gradientValues[a] * ve);
                        }
                    }
                }
            }
        }
        // tau goes on the rotation diagonal only; the translations get no such term.
        for (std::int32_t b = block.first; b <= block.last; ++b) {
            for (int kr = 3; kr < 6; ++kr) {
                rows.add(b, kr, b, kr, problem.tau);
            }
            // An inner body gets 2 jointTau on its diagonal and -jointTau towards each neighbour.
            // Its row sums to zero, so an equal w on all bodies costs nothing here.
            if (problem.jointTau != 0) {
                // tauJ |w_{b+1} - w_b|^2 of the links on either side of body b:
                // its diagonal, and the coupling to body b+1 below it.
                const double links = (b > 0 ? 1.0 : 0.0) + (b + 1 < N ? 1.0 : 0.0);
                for (int kr = 3; kr < 6; ++kr) {
                    rows.add(b, kr, b, kr, links * problem.jointTau);
                    if (b + 1 < N) {
                        rows.add(b + 1, kr, b, kr, -problem.jointTau);
                    }
                }
            }
            // The multipliers body b owns: the anchor, link b's joint, the clamp.
            const std::int64_t joints = 3 * std::int64_t{N - 1};
            // Half-open ranges of h. With N = 1, body 0 owns the anchor as 6 .. 9 and the clamp as
            // 0 .. 6.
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
                        // A joint's column also has rows in body b+1. The multiplier comes after
                        // the coordinates of its own body but before those of the next, so either
                        // index may be the lower row.
                        rows.addEither(r / 6, r % 6, body, index, parts.gradientValues[e]);
                    }
                    rows.add(body, index, body, index, -problem.delta);
                }
            }
        }
        // W + tau D of the block's bodies, kept for the products with K:
        // the factorisation overwrites the panel.
        for (std::int32_t b = block.first; b <= block.last; ++b) {
            // Six columns of 24 rows, six for each of the bodies b .. b+3, with zeros past the end
            // of the chain: kc = 2, d = b+1 and t = 4 is element 58. The copy is taken after the
            // kappa and jointTau terms, so it carries them as well.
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
        // Row sums of the finished panel, both triangles.
        for (std::int32_t j = 0; j < block.width; ++j) {
            const double* column = rows.panel + std::int64_t{j} * block.rows;
            double own = 0;
            for (std::int32_t i = j; i < block.width; ++i) {
                const double size_ = std::fabs(column[i]);
                own += size_;
                // Only one triangle is stored, so an entry off the diagonal counts for its row
                // here and for its mirror image through `own`. The diagonal counts once.
                if (i != j) {
                    sums[block.start + i] += size_;
                }
            }
            for (std::int32_t run = 0; run < (block.rows - block.width) / 6; ++run) {
                // Below the square part the panel has only the six coordinates of each later body.
                // Those bodies' multipliers lie between them in the full ordering, so every run of
                // six needs its own start.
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

// Assembles the whole matrix, with the contact energy at weight 1. A single stream serves all
// blocks because its window carries partly summed bodies across block boundaries.
template <typename Index>
void assembleKkt(const KktProblem<Index>& problem, const Parts& parts, const InitialLayout& layout)
{
    beginAssembly(parts, layout.bodyCount);
    detail::HessianStream hessian(problem.chain, problem.multipliers, 1.0);
    detail::HessianStream* stream = problem.userHessian == nullptr ? &hessian : nullptr;
    for (std::int32_t k = 0; k < layout.blockCount(); ++k) {
        assembleBlock(problem, parts, layout, k, stream);
    }
    finishAssembly(parts, layout.bodyCount);
}

// Computes K x from the coordinate band and the gradient, not from the panels, so it still works
// once they have been factorised. Both vectors hold all coordinates first, then all multipliers.
// `out` is cleared before x is read, so the two must not overlap.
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
        // The band is cut at the end of the chain, so that x and out are not indexed past their
        // coordinates: with N = 5, body 3 reaches 12 rows and body 0 all 24.
        const std::int32_t reach = (N - b < 4 ? N - b : 4) * 6;
        double* outB = outQ + 6 * std::int64_t{b};
        const double* xB = xq + 6 * std::int64_t{b};
        for (std::int32_t kc = 0; kc < 6; ++kc) {
            const double* column = band + 24 * kc;
            const double xk = xB[kc];
            double transposed = 0;
            outB[kc] += column[kc] * xk;
            // Each entry below the diagonal is used twice, once as stored and once for its mirror
            // image, which gathers in `transposed`. The diagonal is applied once, before the loop.
            for (std::int32_t i = kc + 1; i < reach; ++i) {
                outB[i] += column[i] * xk;
                transposed += column[i] * xB[i];
            }
            outB[kc] += transposed;
        }
    }
    // One pass over a gradient column serves both off-diagonal parts: the dot product gives row h,
    // and the scaled column adds multiplier h's share to the coordinates. The -delta matches the
    // diagonal set in assembleBlock.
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

// Instantiates the three templates for one index type, so that their bodies can stay in this
// source file.
#define QUENMIR_KKT_ASSEMBLY(Index)                                                                  \
    template void assembleKkt(const KktProblem<Index>&, const Parts&, const InitialLayout&);         \
    template void assembleBlock(const KktProblem<Index>&, const Parts&, const InitialLayout&, std::int32_t,  \
                                detail::HessianStream*);                                              \
    template void multiplyKkt(const KktProblem<Index>&, const Parts&, const double*, double*);
QUENMIR_KKT_ASSEMBLY(int)
QUENMIR_KKT_ASSEMBLY(unsigned)
QUENMIR_KKT_ASSEMBLY(long)
QUENMIR_KKT_ASSEMBLY(unsigned long)
QUENMIR_KKT_ASSEMBLY(long long)
QUENMIR_KKT_ASSEMBLY(unsigned long long)
#undef QUENMIR_KKT_ASSEMBLY

}  // namespace quenmir::kkt
