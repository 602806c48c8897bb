// The fallback's band LU, for when the block monitor trips past what merging
// absorbs. Internal to chain/kkt_*.cpp.
#pragma once

#include <cstdint>

namespace quenmir::kkt {

// The fallback: band LU with partial pivoting, half-bandwidth w, LAPACK's
// layout (2w + w + 1 rows per column, K's (i, j) at row 2w + i - j).
struct BandLu {
    std::int64_t n;
    std::int64_t w;
    double* band;
    std::int32_t* pivots;
    std::int64_t leading() const { return 3 * w + 1; }
    double& at(std::int64_t i, std::int64_t j) const { return band[j * leading() + 2 * w + i - j]; }
};
void factorBandLu(const BandLu& lu, double& minPivot, double& maxU);
void solveBandLu(const BandLu& lu, double* x);

}  // namespace quenmir::kkt
