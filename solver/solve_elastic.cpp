#include "solver/solve_elastic.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quenmir {

Summary solveElastic(Chain& chain, const double target[3], const Options& options, const SolverCallback* callback)
{
    (void)chain;
    (void)target;
    (void)callback;
    const std::string refusal = checkOptions(options, chain.bodyCount);
    if (!refusal.empty()) {
        throw std::invalid_argument(refusal);
    }
    Summary summary;
    for (double& v : summary.inertia) {
        v = std::numeric_limits<double>::quiet_NaN();
    }
    summary.message = "stalled: not implemented yet";
    return summary;
}

}  // namespace quenmir
