#include "floors.h"

#include <cmath>

#include "chain/lagrangian_hessian.h"
#include "geometry/vec3.h"

namespace quenmir::bench {

namespace {

// dst[k] = src[k]: a plain streaming copy, kept a loop (not a memcpy call) so
// that it uses the same ordinary stores as the evaluation.
void copyRun(double* __restrict dst, const double* __restrict src, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        dst[k] = src[k];
    }
}

}  // namespace

// One streaming pass per array: every input element that an evaluation reads
// is copied once into the value outputs, the rest of the values are filled
// with a constant, and the row indices and column starts get the fixed
// pattern. The per-array passes give the hardware the easiest possible access
// pattern, so no interleaved evaluation can move the same bytes faster.
template <typename Index>
void memoryFloor(const ChainInputs& in, const ChainOutputs<Index>& out)
{
    const std::size_t n = static_cast<std::size_t>(in.bodyCount);
    const std::size_t m = static_cast<std::size_t>(in.constraintCount);
    const std::size_t links = n - 1;
    const std::size_t pairs = n > 3 ? n - 3 : 0;
    double* __restrict pr = out.constraintGradient.pr;
    Index* __restrict ir = out.constraintGradient.ir;
    Index* __restrict jc = out.constraintGradient.jc;

    // Reads: axisA, axisB (links only), axisC, distalOffset (bodies 0 .. N-2),
    // proximalOffset (1 .. N-1), contactSiteA (pairs), contactSiteB, the pose
    // records (their origins; whole records, as their cache lines are read
    // anyway), the three rest angles, anchorTarget and clampDirections. That
    // is at most 31N - 3 + 9 doubles, all of which fit into the 42N - 9 of pr.
    double* to = pr;
    copyRun(to, in.axisA, 3 * n), to += 3 * n;
    copyRun(to, in.axisB, 3 * (links ? n : 0)), to += 3 * (links ? n : 0);
    copyRun(to, in.axisC, 3 * n), to += 3 * n;
    copyRun(to, in.distalOffset, 3 * links), to += 3 * links;
    copyRun(to, links ? in.proximalOffset + 3 : nullptr, 3 * links), to += 3 * links;
    copyRun(to, in.contactSiteA, 3 * pairs), to += 3 * pairs;
    copyRun(to, in.contactSiteB, 3 * n), to += 3 * n;
    copyRun(to, in.bodyPose, 7 * n - 4), to += 7 * n - 4;
    copyRun(to, in.restAngleA, links), to += links;
    copyRun(to, in.restAngleB, links), to += links;
    copyRun(to, in.restAngleC, links), to += links;
    copyRun(to, in.anchorTarget, 3), to += 3;
    copyRun(to, in.clampDirections, 6), to += 6;
    for (double* end = pr + 42 * n - 9; to < end; ++to) {
        *to = 1.0;
    }
    for (std::size_t k = 0; k < m; ++k) {
        out.constraintValues[k] = 0.5;
    }
    for (std::size_t k = 0; k < 6 * n; ++k) {
        out.contactGradient[k] = 0.25;
    }

    // The fixed pattern, link by link, then the clamp and anchor columns.
    static constexpr Index linkRows[42] = {0, 3, 4, 5, 6, 9, 10, 11, 1, 3, 4, 5, 7, 9,  10, 11, 2, 3, 4,  5,  8,
                                           9, 10, 11, 3, 4, 5, 9, 10, 11, 3, 4, 5, 9, 10, 11, 3, 4, 5, 9, 10, 11};
    static constexpr Index linkStarts[6] = {0, 8, 16, 24, 30, 36};
    for (std::size_t i = 0; i < links; ++i) {
        const Index row = static_cast<Index>(6 * i);
        const Index entry = static_cast<Index>(42 * i);
        for (int e = 0; e < 42; ++e) {
            ir[42 * i + e] = row + linkRows[e];
        }
        for (int k = 0; k < 6; ++k) {
            jc[6 * i + k] = entry + linkStarts[k];
        }
    }
    static constexpr Index tailRows[33] = {0, 3, 4, 5, 1, 3, 4, 5, 2, 3, 4, 5, 3, 4, 5, 3, 4,
                                           5, 3, 4, 5, 0, 3, 4, 5, 1, 3, 4, 5, 2, 3, 4, 5};
    const Index q = static_cast<Index>(6 * links);
    const Index p = static_cast<Index>(42 * links);
    for (int e = 0; e < 33; ++e) {
        ir[p + e] = (e < 21 ? q : 0) + tailRows[e];
    }
    static constexpr Index clampStarts[6] = {0, 4, 8, 12, 15, 18};
    for (int k = 0; k < 6; ++k) {
        jc[q + k] = p + clampStarts[k];
    }
    for (int k = 0; k < 4; ++k) {
        jc[m - 3 + k] = p + 21 + 4 * k;
    }
}

template void memoryFloor(const ChainInputs&, const ChainOutputs<std::int32_t>&);
template void memoryFloor(const ChainInputs&, const ChainOutputs<std::int64_t>&);

// Row offsets of an interior body's 126 entries from row 6(b-3), and its
// column starts: columns 0-2 hold bodies b-3, b, b+3; columns 3-5 also the
// rotation rows of b-1 and b+1.
template <typename Index>
struct InteriorHessianPattern {
    static constexpr Index rows[126] = {
        0, 1, 2, 3, 4, 5, 18, 19, 20, 21, 22, 23, 36, 37, 38, 39, 40, 41,                      // column 0
        0, 1, 2, 3, 4, 5, 18, 19, 20, 21, 22, 23, 36, 37, 38, 39, 40, 41,                      // column 1
        0, 1, 2, 3, 4, 5, 18, 19, 20, 21, 22, 23, 36, 37, 38, 39, 40, 41,                      // column 2
        0, 1, 2, 3, 4, 5, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 36, 37, 38, 39, 40, 41,  // column 3
        0, 1, 2, 3, 4, 5, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 36, 37, 38, 39, 40, 41,  // column 4
        0, 1, 2, 3, 4, 5, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 36, 37, 38, 39, 40, 41,  // column 5
    };
    static constexpr Index starts[6] = {0, 18, 36, 54, 78, 102};
};

template <typename Index>
void hessianMemoryFloor(std::int32_t bodyCount, const SparseColumns<Index>& hessian)
{
    const std::int32_t n = bodyCount;
    const std::size_t entries = static_cast<std::size_t>(hessianEntryCountFor(n));
    double* __restrict pr = hessian.pr;
    Index* __restrict ir = hessian.ir;
    Index* __restrict jc = hessian.jc;
    for (std::size_t e = 0; e < entries; ++e) {
        pr[e] = 1.0;
    }
    Index entry = 0;
    for (std::int32_t b = 0; b < n; ++b) {
        if (b >= 3 && b + 3 < n) {
            const Index first = static_cast<Index>(6 * (b - 3));
            for (int e = 0; e < 126; ++e) {
                ir[e] = first + InteriorHessianPattern<Index>::rows[e];
            }
            for (int k = 0; k < 6; ++k) {
                jc[6 * b + k] = entry + InteriorHessianPattern<Index>::starts[k];
            }
            ir += 126;
            entry += 126;
            continue;
        }
        for (int k = 0; k < 6; ++k) {
            jc[6 * b + k] = entry;
            auto rowsOf = [&](std::int32_t other, int from) {
                if (other >= 0 && other < n) {
                    for (int r = from; r < 6; ++r) {
                        *ir++ = static_cast<Index>(6 * other + r);
                        ++entry;
                    }
                }
            };
            rowsOf(b - 3, 0);
            if (k >= 3) {
                rowsOf(b - 1, 3);
            }
            rowsOf(b, 0);
            if (k >= 3) {
                rowsOf(b + 1, 3);
            }
            rowsOf(b + 3, 0);
        }
    }
    jc[6 * n] = entry;
}

template void hessianMemoryFloor(std::int32_t, const SparseColumns<std::int32_t>&);
template void hessianMemoryFloor(std::int32_t, const SparseColumns<std::int64_t>&);

MathsArguments::MathsArguments(const ChainInputs& in)
    : sigmaSquared(in.contactWidth * in.contactWidth), weightFactor(-2.0 * in.contactStrength)
{
    const std::int32_t n = in.bodyCount;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        for (const double* axes : {in.axisA, in.axisC, in.axisB}) {
            const double* u = axes + 3 * i;
            const double* v = axes + 3 * i + 3;
            double c[3];
            cross3(c, u, v);
            const double d = dot3(u, v);
            const double s = dot3(c, c);
            link.insert(link.end(), {s, d, s + d * d, norm3(c) + in.epsilon, d * d});
        }
    }
    for (std::int32_t j = 0; j + 3 < n; ++j) {
        double d[3];
        for (int k = 0; k < 3; ++k) {
            d[k] = in.contactSiteA[3 * j + k] - in.contactSiteB[3 * j + 9 + k];
        }
        pair.push_back(-dot3(d, d));
    }
}

double mathsFloor(const MathsArguments& arguments)
{
    const double* __restrict link = arguments.link.data();
    const std::size_t links = arguments.link.size() / 15;
    double angles = 0.0;
    double gains = 0.0;
    for (std::size_t i = 0; i < links; ++i) {
        const double* a = link + 15 * i;
        for (int x = 0; x < 3; ++x) {
            const double* t = a + 5 * x;
            const double len = std::sqrt(t[0]);
            angles += std::atan2(len, t[1]);
            gains += (-1.0 / t[2]) * (t[4] / t[3]);
        }
    }
    double weights = 0.0;
    const double sigmaSquared = arguments.sigmaSquared;
    for (double minusQ : arguments.pair) {
        weights += (arguments.weightFactor * std::exp(minusQ / sigmaSquared)) / sigmaSquared;
    }
    return angles + gains + weights;
}

}  // namespace quenmir::bench
