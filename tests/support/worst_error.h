// The worst relative error of a set of finite differences against analytic
// derivatives, and where it was. A NaN or infinite error (either side NaN,
// or an overflow) is the worst of all: it is recorded as infinity, so that
// no later error replaces it and every bound on the result fails.
#pragma once

#include <algorithm>
#include <cmath>

namespace quenmir::testing {

// |numeric - analytic| / max(1, |analytic|), infinity when that is NaN or
// infinite.
inline double differenceError(double numeric, double analytic)
{
    const double error = std::fabs(numeric - analytic) / std::max(1.0, std::fabs(analytic));
    return std::isfinite(error) ? error : INFINITY;
}

// `Where` says where an error was (body, coordinate, column or row).
template <typename Where>
struct WorstError {
    double relative = 0.0;
    Where where{};

    void record(double numeric, double analytic, const Where& at)
    {
        const double error = differenceError(numeric, analytic);
        if (error > relative) {
            relative = error;
            where = at;
        }
    }
};

}  // namespace quenmir::testing
