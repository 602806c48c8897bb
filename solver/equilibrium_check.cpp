#include "solver/equilibrium_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/elastic_problem.h"

namespace quenmir {

EquilibriumCheck checkEquilibrium(const Chain& chain, double kappa)
{
    const std::int32_t n = chain.bodyCount;
    ElasticPose pose;
    sizeElasticPose(pose, n);
    evaluateElastic(chain, kappa, pose);
    LeastSquaresSystem system;
    sizeLeastSquares(system, n);
    factorLeastSquares(system, chain, elasticUnits(chain, kappa));
    EquilibriumCheck check;
    check.multipliers.assign(static_cast<std::size_t>(hardCount(n)), 0.0);
    leastSquaresMultipliers(system, pose, check.multipliers.data());
    std::vector<double> force(6 * static_cast<std::size_t>(n));
    hardTimes(pose, check.multipliers.data(), force.data());
    double gradNorm = 0, forceNorm = 0;
    for (std::size_t r = 0; r < force.size(); ++r) {
        check.dual = std::max(check.dual, std::fabs(pose.grad[r] + force[r]));
        gradNorm = std::max(gradNorm, std::fabs(pose.grad[r]));
        forceNorm = std::max(forceNorm, std::fabs(force[r]));
    }
    for (double c : pose.hard) {
        check.hard = std::max(check.hard, std::fabs(c));
    }
    check.dualRelative = check.dual / std::max(gradNorm + forceNorm, std::numeric_limits<double>::min());
    check.energy = pose.energy;
    return check;
}

}  // namespace quenmir
