// The solver on chains the builder did not make, each answer verified apart
// from the solver from evaluateChain's outputs.
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "solver/chain_from_curve.h"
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

// The coil of 4 bodies ends its first stage at a saddle point that only a
// corrected move along its negative curvature leaves.
INSTANTIATE_TEST_SUITE_P(Suite, SuiteTest,
                         ::testing::Values(SuiteCase{"coil", 4, 1, 0.10}, SuiteCase{"coil", 10, 1, 0.05}, SuiteCase{"coil", 40, 3, 0.10},
                                           SuiteCase{"coil", 100, 1, 0.05}, SuiteCase{"straight", 40, 1, 0.01},
                                           SuiteCase{"straight", 100, 3, 0.05}, SuiteCase{"helix", 40, 1, 0.10},
                                           SuiteCase{"contact", 10, 2, 0.10}, SuiteCase{"contact", 40, 1, 0.05}));

// A finely sampled helix (bend angles of 0.005 rad), built along its curve,
// its tip moved by 5% of its length. Its Newton steps meet saddle points
// whose negative curvature the fourth order of the bend angles outgrows at
// turns of a thousandth of a radian: the escape must try smaller turns, or
// the solve ends at a saddle point.
TEST(Solve, AFinelySampledHelixReachesAStrictMinimum)
{
    const std::int32_t N = 300;
    std::vector<double> points;
    double length = 0;
    for (std::int32_t j = 0; j <= N; ++j) {
        const double s = 0.005 * j;
        points.insert(points.end(), {std::cos(s), std::sin(s), 0.25 * s});
        if (j > 0) {
            const double* a = &points[3 * (j - 1)];
            const double* b = &points[3 * j];
            length += std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
        }
    }
    Chain chain = chainFromCurve(points.data(), N + 1).chain;
    const double target[3] = {chain.anchorTarget[0] + 0.05 * length, chain.anchorTarget[1], chain.anchorTarget[2]};
    const Summary s = solveElastic(chain, target, Options{});
    EXPECT_EQ(s.status, Status::converged) << s.message;
    EXPECT_LE(s.counts.newtonSteps, 50);
    const Verified v = verifyEquilibrium(chain, target, 1);
    EXPECT_LE(v.hard, 1e-10 * N);
    EXPECT_LE(v.tip, 1e-10 * N);
    EXPECT_LE(v.dualRelative, 1e-8);
}

}  // namespace
}  // namespace quenmir::testing

namespace quenmir::testing {
namespace {

struct StatusCase {
    const char* what;
    Status expected;
    Chain chain;
    double target[3];
    Options options;
};

Options with(const char* name, double value)
{
    Options options;
    EXPECT_EQ(setOption(options, name, value), "");
    return options;
}

void targetOf(const Chain& chain, double fraction, std::uint64_t seed, double target[3])
{
    suiteTarget(chain, fraction, seed, target);
}

TEST(Statuses, EveryEndHasItsStatus)
{
    const Chain coil = suiteChain("coil", 12, 2);
    const Chain two = suiteChain("coil", 2, 3);
    const Chain one = suiteChain("coil", 1, 3);
    Chain hot = suiteChain("contact", 12, 2);
    hot.contactStrength = 1e308;
    std::vector<StatusCase> cases;
    auto add = [&](const char* what, Status status, const Chain& chain, const double* target, Options options) {
        StatusCase c{what, status, chain, {target[0], target[1], target[2]}, options};
        cases.push_back(c);
    };
    double t[3];
    targetOf(coil, 0.05, 2, t);
    add("a small move", Status::converged, coil, t, Options{});
    targetOf(coil, 0.1, 2, t);
    add("one step allowed", Status::stepLimit, coil, t, with("maxSteps", 1));
    add("one step per stage", Status::stalled, coil, t, with("stageSteps", 1));
    const double far[3] = {20, 0, 0};
    add("a target out of reach", Status::unreachable, coil, far, Options{});
    const double twoMoved[3] = {two.anchorTarget[0], two.anchorTarget[1] + 0.05, two.anchorTarget[2]};
    add("two bodies moved", Status::noFreedom, two, twoMoved, Options{});
    add("two bodies held", Status::converged, two, two.anchorTarget.data(), Options{});
    const double oneMoved[3] = {one.anchorTarget[0] + 0.01, one.anchorTarget[1], one.anchorTarget[2]};
    add("one body moved", Status::noFreedom, one, oneMoved, Options{});
    add("an infinite contact energy", Status::nonFinite, hot, hot.anchorTarget.data(), Options{});
    // The largest budgets the options take: nothing is reserved for them
    // whole, and no count overflows.
    Options largest = with("maxSteps", 2147483647);
    EXPECT_EQ(setOption(largest, "stageSteps", 2147483647.0), "");
    targetOf(coil, 0.05, 2, t);
    add("the largest budgets", Status::converged, coil, t, largest);
    {
        Options most = with("stages", 2147483647);
        Chain chain = coil;
        EXPECT_NO_THROW(solveElastic(chain, t, most)) << "the most stages";
    }
    for (StatusCase& c : cases) {
        Chain chain = c.chain;
        const Summary s = solveElastic(chain, c.target, c.options);
        EXPECT_EQ(s.status, c.expected) << c.what << ": " << s.message;
        EXPECT_EQ(s.converged, c.expected == Status::converged) << c.what;
        EXPECT_EQ(s.message.find("1 stages"), std::string::npos) << s.message;
        if (s.converged) {
            const Verified v = verifyEquilibrium(chain, c.target, c.options.kappa);
            EXPECT_LE(v.hard, 1e-12) << c.what;
            EXPECT_LE(v.tip, 1e-12) << c.what;
            EXPECT_LE(v.dualRelative, 1e-8) << c.what;
        }
    }
}

CallbackAnswer stopAtThird(const Progress& progress, void* data)
{
    int& calls = *static_cast<int*>(data);
    ++calls;
    return progress.record != nullptr && progress.record->step == 3 ? CallbackAnswer::stop : CallbackAnswer::proceed;
}

TEST(Statuses, TheCallbackStopsAtTheLastAcceptedPose)
{
    Chain chain = suiteChain("coil", 40, 2);
    double target[3];
    suiteTarget(chain, 0.1, 2, target);
    int calls = 0;
    const SolverCallback callback{stopAtThird, &calls};
    const Summary s = solveElastic(chain, target, Options{}, &callback);
    EXPECT_EQ(s.status, Status::interrupted) << s.message;
    EXPECT_FALSE(s.converged);
    EXPECT_EQ(s.counts.newtonSteps, 3);
    // The chain is the pose after the third step: its energy is the one logged.
    const Verified v = verifyEquilibrium(chain, target, 1);
    EXPECT_NEAR(v.energy, s.iterations.back().energy, 1e-14 * v.energy);
    EXPECT_EQ(calls, 4 + 1);  // four poses, then the stage end
}

TEST(Statuses, ASaddlePointTheEscapeCannotLeaveIsReportedAsOne)
{
    // A random coil of 40 bodies whose first stage ends at a saddle point;
    // the escape along its directions of negative curvature leaves it, and
    // with the steps to go on it ends at a minimum. With one step left after
    // the escape the saddle point itself is the answer, named as one.
    Chain start = suiteChain("coil", 40, 2);
    double target[3];
    suiteTarget(start, 0.1, 2, target);
    Chain chain = start;
    const Summary full = solveElastic(chain, target, Options{});
    ASSERT_GE(full.stages.size(), 2u) << "the fixture no longer ends its first stage at a saddle point";
    EXPECT_EQ(full.status, Status::converged) << full.message;
    EXPECT_EQ(full.inertia[1], 3.0 * 40 + 6) << full.message;
    Options options;
    ASSERT_EQ(setOption(options, "maxSteps", full.stages[0].steps + 1), "");
    chain = start;
    const Summary s = solveElastic(chain, target, options);
    EXPECT_EQ(s.status, Status::saddle) << s.message;
    EXPECT_FALSE(s.converged);
    EXPECT_GT(s.unstableDirections, 0);
    EXPECT_EQ(s.inertia[1], 3.0 * 40 + 6 + s.unstableDirections);
    EXPECT_NE(s.message.find("of negative curvature"), std::string::npos) << s.message;
    // It is a KKT point all the same.
    const Verified v = verifyEquilibrium(chain, target, 1);
    EXPECT_LE(v.hard, 1e-12);
    EXPECT_LE(v.dualRelative, 1e-8);
}

TEST(Statuses, ANearlyStraightChainIsNeverReportedConvergedAtASaddle)
{
    // A nearly straight chain of 1000 bodies pushed by 10%: such chains end
    // stages at saddle points whose negative curvature lowers the energy
    // only over turns of 1e-3 rad or less (the quartic terms take over
    // beyond), which the escape, brought back onto the hard constraints,
    // leaves where it can. Converged means the inertia of a minimum; a
    // saddle end is named and counted. (The residuals are the solver's own
    // here: the dense check costs half a minute at this size.)
    Chain chain = suiteChain("straight", 1000, 1);
    double target[3];
    suiteTarget(chain, 0.1, 1, target);
    const Summary s = solveElastic(chain, target, Options{});
    ASSERT_TRUE(s.status == Status::converged || s.status == Status::saddle) << s.message;
    if (s.converged) {
        EXPECT_EQ(s.inertia[0], 6000.0);
        EXPECT_EQ(s.inertia[1], 3006.0) << s.message;
    } else {
        EXPECT_EQ(s.inertia[1], 3006.0 + s.unstableDirections) << s.message;
        EXPECT_GT(s.unstableDirections, 0);
    }
    EXPECT_LE(s.iterations.back().kkt, 1e-8);
    EXPECT_TRUE(s.converged) << s.message;
}

TEST(Statuses, AKinkOfTheEnergyIsNamed)
{
    Chain chain = suiteChain("coil", 12, 2);
    chain.restAngleA[4] = -0.5;
    Options options;
    ASSERT_EQ(setOption(options, "maxSteps", 60), "");
    const double target[3] = {chain.anchorTarget[0], chain.anchorTarget[1], chain.anchorTarget[2]};
    const Summary s = solveElastic(chain, target, options);
    EXPECT_FALSE(s.converged);
    EXPECT_NE(s.message.find("kink"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find("axis A of bodies 5 and 6"), std::string::npos) << s.message;
}

TEST(Solve, TwoSolvesGiveTheSameBits)
{
    const Chain start = suiteChain("contact", 40, 1);
    double target[3];
    suiteTarget(start, 0.05, 1, target);
    Chain a = start, b = start;
    const Summary sa = solveElastic(a, target, Options{});
    const Summary sb = solveElastic(b, target, Options{});
    EXPECT_EQ(sa.counts.newtonSteps, sb.counts.newtonSteps);
    EXPECT_EQ(sa.counts.factorisations, sb.counts.factorisations);
    EXPECT_EQ(a.bodyPose, b.bodyPose);
    EXPECT_EQ(a.axisA, b.axisA);
    EXPECT_EQ(sa.multipliers, sb.multipliers);
    ASSERT_EQ(sa.iterations.size(), sb.iterations.size());
    for (std::size_t k = 0; k < sa.iterations.size(); ++k) {
        EXPECT_EQ(sa.iterations[k].merit, sb.iterations[k].merit);
    }
}

TEST(Solve, GivenMultipliersOfTheWrongLengthAreRefused)
{
    Chain chain = suiteChain("coil", 10, 1);
    Options options;
    const double y[2] = {1, 2};
    ASSERT_EQ(setMultipliers(options, y, 2), "");
    EXPECT_THROW(solveElastic(chain, chain.anchorTarget.data(), options), std::invalid_argument);
}

TEST(Text, ProgressLinesCountRight)
{
    Progress p{};
    p.fraction = 0.5;
    p.newtonSteps = 1;
    p.kkt = 1e-3;
    p.seconds = 2.5;
    p.secondsLeft = 0.2;
    EXPECT_EQ(progressLine(p), "   50.0% of the move, 1 Newton step, KKT 1.0e-03, 2.5 s");
    p.newtonSteps = 12;
    p.secondsLeft = 3.4;
    EXPECT_EQ(progressLine(p), "   50.0% of the move, 12 Newton steps, KKT 1.0e-03, 2.5 s, about 3 s left");
    p.secondsLeft = std::nan("");
    EXPECT_EQ(progressLine(p), "   50.0% of the move, 12 Newton steps, KKT 1.0e-03, 2.5 s");
    ProgressSchedule schedule;
    Options options;
    p.seconds = 1;
    EXPECT_EQ(progressText(p, options, schedule), "");
    p.seconds = 2.1;
    EXPECT_NE(progressText(p, options, schedule), "");
    p.seconds = 3;
    EXPECT_EQ(progressText(p, options, schedule), "");
    p.seconds = 4.2;
    EXPECT_NE(progressText(p, options, schedule), "");
}

}  // namespace
}  // namespace quenmir::testing

namespace quenmir::testing {
namespace {

TEST(ChainFile, ReadsBackWhatItWrote)
{
    const Chain chain = suiteChain("contact", 7, 3);
    double target[3];
    suiteTarget(chain, 0.05, 3, target);
    const std::string path = ::testing::TempDir() + "quenmir_chain_file_test.txt";
    ASSERT_EQ(writeChainFile(path, chain, target), "");
    Chain back;
    double again[3];
    ASSERT_EQ(readChainFile(path, back, again), "");
    EXPECT_EQ(back.bodyCount, chain.bodyCount);
    EXPECT_EQ(back.contactStrength, chain.contactStrength);
    EXPECT_EQ(back.bodyPose, chain.bodyPose);
    EXPECT_EQ(back.restAngleC, chain.restAngleC);
    EXPECT_EQ(back.clampDirections, chain.clampDirections);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(again[a], target[a]);
    }
    EXPECT_NE(readChainFile(path + ".missing", back, again), "");
}

}  // namespace
}  // namespace quenmir::testing
