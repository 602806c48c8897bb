// The elastic problem's pieces against what they must satisfy, measured
// from the evaluation's own outputs.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "solver/elastic_problem.h"
#include "solver/step_pieces.h"
#include "solver_support.h"

namespace quenmir::testing {
namespace {

// A pose off its equilibrium and off its hard constraints.
Chain disturbedCoil(std::int32_t N)
{
    Chain chain = suiteChain("contact", N, 4);
    std::vector<double> step(6 * static_cast<std::size_t>(N));
    for (std::size_t r = 0; r < step.size(); ++r) {
        step[r] = 0.02 * std::sin(1.0 + 0.7 * static_cast<double>(r));
    }
    applyChainStep(N, chainBodies(chain), step.data(), movedChainBodies(chain));
    return chain;
}

TEST(ElasticProblem, LeastSquaresMultipliersLeaveAResidualOrthogonalToTheHardGradients)
{
    for (std::int32_t N : {3, 10, 60}) {
        const Chain chain = disturbedCoil(N);
        ElasticPose pose;
        sizeElasticPose(pose, N);
        evaluateElastic(chain, 1.5, pose);
        LeastSquaresSystem system;
        sizeLeastSquares(system, N);
        const ElasticUnits units = elasticUnits(chain, 1.5);
        factorLeastSquares(system, chain, units);
        std::vector<double> y(hardCount(N)), force(6 * N), dual(6 * N), normal(hardCount(N));
        leastSquaresMultipliers(system, pose, y.data());
        hardTimes(pose, y.data(), force.data());
        double scale = 0;
        for (std::int32_t r = 0; r < 6 * N; ++r) {
            dual[r] = pose.grad[r] + force[r];
            scale = std::max(scale, std::abs(pose.grad[r]));
        }
        hardTransposeTimes(pose, dual.data(), normal.data());
        for (double v : normal) {
            EXPECT_LE(std::abs(v), 1e-11 * scale) << "N " << N;
        }
        // The minimum-norm correction meets the linearised constraints.
        std::vector<double> dq(6 * N), met(hardCount(N));
        minimumNormCorrection(system, pose.hard.data(), dq.data());
        hardTransposeTimes(pose, dq.data(), met.data());
        for (std::int32_t k = 0; k < hardCount(N); ++k) {
            EXPECT_NEAR(met[k], -pose.hard[k], 1e-12) << "N " << N << " k " << k;
        }
        // The KKT residual's dual part is the one the dense check measures.
        const double target[3] = {chain.anchorTarget[0], chain.anchorTarget[1], chain.anchorTarget[2]};
        const Verified v = verifyEquilibrium(chain, target, 1.5);
        std::vector<double> scratch(6 * N);
        const KktResidual r = elasticKkt(pose, y.data(), units, scratch.data());
        EXPECT_NEAR(r.hard, v.hard, 1e-15);
        EXPECT_NEAR(pose.energy, v.energy, 1e-13 * v.energy);
    }
}

TEST(ElasticProblem, TheMeritChangeIsTheDifferenceOfTheMerits)
{
    const std::int32_t N = 30;
    const Chain chain = disturbedCoil(N);
    Chain moved = chain, turned = chain;
    std::vector<double> step(6 * N), work(6 * N), nu(hardCount(N));
    for (std::int32_t r = 0; r < 6 * N; ++r) step[r] = 1e-3 * std::cos(0.3 * r);
    for (std::int32_t k = 0; k < hardCount(N); ++k) nu[k] = 0.5 + 0.01 * k;
    moveChain(chain, step.data(), true, moved, turned, work.data());
    ElasticPose a, b;
    sizeElasticPose(a, N);
    sizeElasticPose(b, N);
    evaluateElastic(chain, 1, a);
    evaluateElastic(moved, 1, b);
    const double change = meritChange(chain, a, moved, b, nu.data());
    EXPECT_NEAR(change, meritValue(b, nu.data()) - meritValue(a, nu.data()), 1e-13);
    // Closing the joints: every joint gap of the moved chain at rounding level.
    for (std::int32_t k = 0; k < 3 * (N - 1); ++k) {
        EXPECT_LE(std::abs(b.hard[k]), 1e-14) << k;
    }
}

TEST(ElasticProblem, TheMetricIsTheQuadraticFormOfItsProduct)
{
    const std::int32_t N = 7;
    std::vector<double> v(6 * N), out(6 * N);
    for (std::int32_t r = 0; r < 6 * N; ++r) v[r] = std::sin(2.0 * r + 1);
    metricTimes(N, v.data(), out.data());
    double form = 0;
    for (std::int32_t r = 0; r < 6 * N; ++r) form += v[r] * out[r];
    EXPECT_NEAR(form, metricNorm(N, v.data()), 1e-13);
    // Zero on translations.
    for (std::int32_t b = 0; b < N; ++b) EXPECT_EQ(out[6 * b], 0.0);
}

}  // namespace
}  // namespace quenmir::testing
