// The fallback: K = P L U by a band LU with partial pivoting (the algorithm
// of LAPACK's unblocked band factorisation), for when the block monitor
// trips past what merging absorbs. Row interchanges lose the symmetry, so
// the inertia is not counted.
#include "chain/kkt_band_lu.h"

#include <cmath>

namespace quenmir::kkt {

void factorBandLu(const BandLu& lu, double& minPivot, double& maxU)
{
    const std::int64_t n = lu.n;
    const std::int64_t w = lu.w;
    minPivot = INFINITY;
    maxU = 0;
    std::int64_t reach = 0;  // last column that row interchanges have filled
    for (std::int64_t j = 0; j < n; ++j) {
        const std::int64_t below = w < n - 1 - j ? w : n - 1 - j;
        std::int64_t pivot = j;
        double largest = std::fabs(lu.at(j, j));
        for (std::int64_t i = j + 1; i <= j + below; ++i) {
            if (std::fabs(lu.at(i, j)) > largest) {
                largest = std::fabs(lu.at(i, j));
                pivot = i;
            }
        }
        lu.pivots[j] = static_cast<std::int32_t>(pivot);
        minPivot = largest < minPivot || std::isnan(largest) ? largest : minPivot;
        if (!(largest > 0)) {
            continue;  // singular column: nothing to eliminate with
        }
        const std::int64_t last = j + w + (pivot - j) < n - 1 ? j + w + (pivot - j) : n - 1;
        reach = last > reach ? last : reach;
        if (pivot != j) {
            for (std::int64_t c = j; c <= reach; ++c) {
                const double t = lu.at(j, c);
                lu.at(j, c) = lu.at(pivot, c);
                lu.at(pivot, c) = t;
            }
        }
        const double d = lu.at(j, j);
        for (std::int64_t i = j + 1; i <= j + below; ++i) {
            lu.at(i, j) /= d;
        }
        for (std::int64_t c = j + 1; c <= reach; ++c) {
            const double u = lu.at(j, c);
            if (u != 0) {
                for (std::int64_t i = j + 1; i <= j + below; ++i) {
                    lu.at(i, c) -= lu.at(i, j) * u;
                }
            }
        }
        for (std::int64_t c = j; c <= reach; ++c) {
            const double size = std::fabs(lu.at(j, c));
            maxU = size > maxU ? size : maxU;
        }
    }
}

void solveBandLu(const BandLu& lu, double* x)
{
    const std::int64_t n = lu.n;
    const std::int64_t w = lu.w;
    for (std::int64_t j = 0; j < n; ++j) {
        const std::int64_t pivot = lu.pivots[j];
        if (pivot != j) {
            const double t = x[j];
            x[j] = x[pivot];
            x[pivot] = t;
        }
        const std::int64_t below = w < n - 1 - j ? w : n - 1 - j;
        for (std::int64_t i = j + 1; i <= j + below; ++i) {
            x[i] -= lu.at(i, j) * x[j];
        }
    }
    for (std::int64_t j = n - 1; j >= 0; --j) {
        const double d = lu.at(j, j);
        x[j] = d != 0 ? x[j] / d : 0.0;
        const std::int64_t above = 2 * w < j ? 2 * w : j;
        for (std::int64_t i = j - above; i < j; ++i) {
            x[i] -= lu.at(i, j) * x[j];
        }
    }
}

}  // namespace quenmir::kkt
