// opts.mode 'path' on the arch of tests/solvers/suite_arch.m: the shallow
// arc of the "bent" family pushed by a tenth of its length ('path'), then
// its tip lifted by 40% of its length towards the side it bulges to. The
// oracle (tests/solvers/test_solver_path.m: the same move in 'direct' in
// steps of 1e-4 of the move, every pose a strict minimum) has the followed
// minimum end at 0.68005 and 0.71925 of the move, releasing 1.0e-3 and
// 1.88e-2 of energy, body 15 (0-based) moving most both times. Lowered to
// the other side instead, nothing snaps, and the path ends where a 64-stage
// tight continuation ends.
#include <cmath>

#include <gtest/gtest.h>

#include "solver/solve_elastic.h"
#include "solver_support.h"

namespace quenmir::testing {
namespace {

struct Arch {
    Chain chain;
    double target[3];
};

Arch suiteArch(std::int32_t N, double lift)
{
    Arch arch{suiteChain("bent", N, 1), {0, 0, 0}};
    const Chain& rest = arch.chain;
    const double* tip = &rest.contactSiteB[0];
    const double* clamp = &rest.bodyPose[7 * (N - 1)];
    double chord[3], norm = 0;
    for (int a = 0; a < 3; ++a) {
        chord[a] = tip[a] - clamp[a];
        norm += chord[a] * chord[a];
    }
    norm = std::sqrt(norm);
    double pushed[3];
    for (int a = 0; a < 3; ++a) {
        chord[a] /= norm;
        pushed[a] = tip[a] - 0.1 * N * chord[a];
    }
    Options quiet;
    quiet.verbose = 0;
    EXPECT_EQ(setOption(quiet, "mode", "path"), "");
    const Summary s = solveElastic(arch.chain, pushed, quiet);
    EXPECT_TRUE(s.converged) << s.message;
    double bulge[3], along = 0, length = 0;
    const double* middle = &arch.chain.bodyPose[7 * (static_cast<std::int32_t>(std::lround(N / 2.0)) - 1)];
    for (int a = 0; a < 3; ++a) along += (middle[a] - clamp[a]) * chord[a];
    for (int a = 0; a < 3; ++a) {
        bulge[a] = middle[a] - clamp[a] - along * chord[a];
        length += bulge[a] * bulge[a];
    }
    length = std::sqrt(length);
    for (int a = 0; a < 3; ++a) arch.target[a] = arch.chain.anchorTarget[a] + lift * N * bulge[a] / length;
    return arch;
}

TEST(PathMode, ReportsTheArchsTwoSnapThroughs)
{
    Arch arch = suiteArch(40, 0.4);
    Options options;
    options.verbose = 0;
    ASSERT_EQ(setOption(options, "mode", "path"), "");
    const Summary s = solveElastic(arch.chain, arch.target, options);
    ASSERT_TRUE(s.converged) << s.message;
    const Verified v = verifyEquilibrium(arch.chain, arch.target, 1);
    EXPECT_LE(v.hard, 1e-12);
    EXPECT_LE(v.dualRelative, 1e-8);
    const double folds[2][2] = {{0.68005, 1.0e-3}, {0.71925, 1.88e-2}};
    ASSERT_EQ(s.snaps.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(s.snaps[k].fraction, folds[k][0], 1e-3) << "snap " << k;
        EXPECT_NEAR(-s.snaps[k].energyJump, folds[k][1], 0.15 * folds[k][1]) << "snap " << k;
        EXPECT_EQ(s.snaps[k].body, 15) << "snap " << k;
    }
    ASSERT_FALSE(s.path.empty());
    EXPECT_EQ(s.path.front().fraction, 0);
    EXPECT_EQ(s.path.back().fraction, 1);
    EXPECT_NEAR(s.path.back().energy, v.energy, 1e-12 * v.energy);
    for (std::size_t k = 1; k < s.path.size(); ++k) {
        EXPECT_LT(s.path[k - 1].fraction, s.path[k].fraction);
    }
}

TEST(PathMode, WithoutASnapEndsWhereATightContinuationEnds)
{
    Arch arch = suiteArch(40, -0.3);
    const Chain start = arch.chain;
    Options options;
    options.verbose = 0;
    ASSERT_EQ(setOption(options, "mode", "path"), "");
    const Summary s = solveElastic(arch.chain, arch.target, options);
    ASSERT_TRUE(s.converged) << s.message;
    EXPECT_TRUE(s.snaps.empty());
    Chain walk = start;
    Options tight;
    tight.verbose = 0;
    for (int k = 1; k <= 64; ++k) {
        double t[3];
        for (int a = 0; a < 3; ++a) t[a] = start.anchorTarget[a] + (k / 64.0) * (arch.target[a] - start.anchorTarget[a]);
        const Summary w = solveElastic(walk, t, tight);
        ASSERT_TRUE(w.converged) << w.message;
    }
    double apart = 0;
    for (std::int32_t b = 0; b < walk.bodyCount; ++b) {
        for (int a = 0; a < 3; ++a) {
            apart = std::fmax(apart, std::abs(walk.bodyPose[7 * b + a] - arch.chain.bodyPose[7 * b + a]));
        }
    }
    EXPECT_LE(apart, 1e-6);
}

}  // namespace
}  // namespace quenmir::testing
