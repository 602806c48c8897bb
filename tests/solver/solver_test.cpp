// The solver on chains the builder did not make, each answer verified apart
// from the solver from evaluateChain's outputs.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "solver/solve_elastic.h"
#include "solver_support.h"

namespace quenmir::testing {
namespace {

struct SuiteCase {
    const char* family;
    std::int32_t bodyCount;
    std::uint64_t seed;
    double move;
};

class SuiteTest : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(SuiteTest, ConvergesToAVerifiedMinimum)
{
    const SuiteCase c = GetParam();
    Chain chain = suiteChain(c.family, c.bodyCount, c.seed);
    double target[3];
    suiteTarget(chain, c.move, c.seed, target);
    Options options;
    const Summary s = solveElastic(chain, target, options);
    const Verified v = verifyEquilibrium(chain, target, options.kappa);
    const std::int32_t N = c.bodyCount;
    EXPECT_EQ(s.status, Status::converged) << s.message;
    EXPECT_LE(v.hard, 1e-10 * N);
    EXPECT_LE(v.tip, 1e-10 * N);
    EXPECT_LE(v.dualRelative, 1e-8);
    EXPECT_LE(s.counts.newtonSteps, 100);
    EXPECT_EQ(s.inertia[0], 6.0 * N);
    EXPECT_EQ(s.inertia[1], 3.0 * N + 6);
    EXPECT_EQ(s.inertia[2], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Suite, SuiteTest,
                         ::testing::Values(SuiteCase{"coil", 10, 1, 0.05}, SuiteCase{"coil", 40, 2, 0.10},
                                           SuiteCase{"straight", 40, 1, 0.01}, SuiteCase{"helix", 40, 1, 0.10},
                                           SuiteCase{"contact", 10, 2, 0.10}, SuiteCase{"contact", 40, 1, 0.05}));

}  // namespace
}  // namespace quenmir::testing
