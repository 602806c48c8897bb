// The block LDL' of the chain's KKT matrix against dense oracles: K formed
// entry by entry from the dense gradient and Hessian, its eigenvalues by
// Jacobi. Solutions are judged by their backward error in that dense K,
// computed here apart from the factorisation's own report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "chain/kkt_factorisation.h"
#include "chain/kkt_layout.h"
#include "kkt_fixture.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

double infNorm(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) {
        m = std::fabs(x) > m || std::isnan(x) ? std::fabs(x) : m;
    }
    return m;
}

// |K x - b|_inf / (|K|_inf |x|_inf + |b|_inf) for one column, dense K.
double denseBackwardError(const std::vector<double>& k, std::int64_t n, const double* x, const double* b)
{
    double normK = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        double row = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            row += std::fabs(k[j * n + i]);
        }
        normK = row > normK ? row : normK;
    }
    std::vector<double> r(b, b + n);
    for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t i = 0; i < n; ++i) {
            r[i] -= k[j * n + i] * x[j];
        }
    }
    const std::vector<double> xs(x, x + n), bs(b, b + n);
    return infNorm(r) / (normK * infNorm(xs) + infNorm(bs));
}

std::vector<double> randomVector(std::int64_t n, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) {
        x = unit(rng);
    }
    return v;
}

struct Case {
    std::int32_t bodies;
    double tau;
    double delta;
    double shift;        // W + shift I with a user W; NaN: the elastic W
    std::int32_t first;  // bodies in the first block
};

// Solves two right-hand sides and checks them and the inertia against the
// dense K of the case.
void checkAgainstDense(const Case& c, std::uint64_t seed)
{
    SCOPED_TRACE(::testing::Message() << "N " << c.bodies << ", tau " << c.tau << ", delta " << c.delta
                                      << ", shift " << c.shift << ", first block " << c.first);
    std::mt19937_64 rng(seed);
    const ChainData data = randomChain(c.bodies, rng);
    const std::vector<double> multipliers = randomMultipliers(data, rng);
    const double kappa = 1.0;
    std::vector<double> w;
    const bool user = !std::isnan(c.shift);
    if (user) {
        w = denseElasticW(data, multipliers, kappa);
        const std::int64_t nQ = 6 * std::int64_t{c.bodies};
        for (std::int64_t i = 0; i < nQ; ++i) {
            w[i * nQ + i] += c.shift;
        }
    }
    KktRun run = makeKktRun(data, multipliers, kappa, c.tau, c.delta, user ? &w : nullptr, c.first);
    run.factor();
    ASSERT_FALSE(run.report.fallback);

    const std::int64_t n = kkt::unknownCountFor(c.bodies);
    const std::vector<double> k = denseKkt(data, multipliers, kappa, c.tau, c.delta, user ? &w : nullptr);
    const Inertia expected = inertiaOf(symmetricEigenvalues(k, n), kktZeroPivot * run.report.normK);
    EXPECT_EQ(run.report.positive, expected.positive);
    EXPECT_EQ(run.report.negative, expected.negative);
    EXPECT_EQ(run.report.zero, expected.zero);

    std::vector<double> rhs = randomVector(2 * n, rng);
    std::vector<double> errors;
    const std::vector<double> x = run.solve(rhs, &errors);
    for (int column = 0; column < 2; ++column) {
        EXPECT_LE(denseBackwardError(k, n, x.data() + column * n, rhs.data() + column * n), 1e-14);
        EXPECT_LE(errors[column], 1e-14);
    }
}

TEST(KktFactorisation, SolvesAndCountsTheInertiaOfTheElasticKkt)
{
    const Case cases[] = {
        {1, 0.0, 1e-12, NAN, 2},  {2, 0.0, 1e-12, NAN, 2}, {3, 0.3, 1e-12, NAN, 2}, {4, 0.0, 1e-10, NAN, 2},
        {5, 1.0, 1e-12, NAN, 2},  {8, 0.0, 0.0, NAN, 2},   {13, 0.1, 1e-8, NAN, 2}, {30, 0.0, 1e-12, NAN, 2},
        {30, 10.0, 1e-3, NAN, 2},
    };
    std::uint64_t seed = 11;
    for (const Case& c : cases) {
        checkAgainstDense(c, seed++);
    }
}

// A user's W shifted by multiples of I moves eigenvalues across zero: the
// counted inertia must follow eig whatever it becomes.
TEST(KktFactorisation, CountsWrongInertiaOfShiftedUserHessians)
{
    const Case cases[] = {
        {6, 0.0, 1e-12, 0.0, 2},  {6, 0.0, 1e-12, -0.3, 2}, {6, 0.0, 1e-12, -3.0, 2}, {12, 0.0, 1e-12, -30.0, 2},
        {12, 0.5, 1e-12, 2.0, 2}, {20, 0.0, 5.0, -1.0, 2},  {20, 0.0, 1e-12, -0.05, 2},
    };
    std::uint64_t seed = 101;
    for (const Case& c : cases) {
        checkAgainstDense(c, seed++);
    }
}

// Body 0's own block is singular up to delta (its anchor and joint leave one
// direction of multipliers redundant): alone it trips the monitor, which
// merges it with body 1 and gets the right answer.
TEST(KktFactorisation, MergesASingularBodyBlockWithTheNext)
{
    for (std::int32_t bodies : {3, 9, 25}) {
        checkAgainstDense(Case{bodies, 0.0, 1e-12, NAN, 1}, 500 + bodies);
        std::mt19937_64 rng(500 + bodies);
        const ChainData data = randomChain(bodies, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        KktRun alone = makeKktRun(data, multipliers, 1.0, 0.0, 1e-12, nullptr, 1);
        alone.factor();
        EXPECT_GE(alone.report.merges, 1) << "N " << bodies;
        EXPECT_LE(alone.report.maxGrowth, kktGrowthLimit);
        KktRun together = makeKktRun(data, multipliers, 1.0, 0.0, 1e-12, nullptr, 2);
        together.factor();
        EXPECT_EQ(together.report.merges, 0) << "N " << bodies;
    }
}

// The monitor on planted panels: one pivot d above one trailing entry 1, so
// that L = 1 / d; a 2 x 2 pivot likewise.
TEST(KktMonitor, TripsOnGrowthPastTheLimitAndOnZeroPivotsWithNonzeroColumns)
{
    struct Planted {
        double pivot;
        double trailing;
        bool trips;
        std::int64_t zero;
    };
    const Planted cases[] = {
        {1e-5, 1.0, false, 0}, {0.99e-6, 1.0, true, 0}, {1e-300, 1.0, true, 0},
        {0.0, 1.0, true, 0},   {0.0, 0.0, false, 1},    {NAN, 1.0, true, 0},
    };
    for (const Planted& p : cases) {
        double panel[2] = {p.pivot, p.trailing};
        std::int32_t perm[1], kind[1];
        double eigenvalues[1];
        kkt::PivotSummary summary;
        kkt::factorBlock(panel, 2, 1, perm, kind, eigenvalues, 1e-20, summary);
        EXPECT_EQ(summary.tripped, p.trips) << "pivot " << p.pivot << ", trailing " << p.trailing;
        if (!p.trips) {
            EXPECT_EQ(summary.zero, p.zero);
        }
    }
    // [[0, 1], [1, 0]] (a 2 x 2 pivot) above the trailing row [g, 0]: L = [0, g].
    for (double g : {1e5, 1e7}) {
        double panel[6] = {0.0, 1.0, g, 1.0, 0.0, 0.0};
        std::int32_t perm[2], kind[2];
        double eigenvalues[2];
        kkt::PivotSummary summary;
        kkt::factorBlock(panel, 3, 2, perm, kind, eigenvalues, 1e-20, summary);
        EXPECT_EQ(kind[0], 2);
        EXPECT_EQ(summary.positive, 1);
        EXPECT_EQ(summary.negative, 1);
        EXPECT_DOUBLE_EQ(summary.maxGrowth, g);
        EXPECT_EQ(summary.tripped, g > kktGrowthLimit) << "g " << g;
    }
}

// A NaN in the user's W cannot be pivoted around: the fallback runs, says the
// inertia is unknown and returns NaN, without reading or writing astray.
TEST(KktFallback, NonFiniteValuesGoToTheBandLuWithInertiaUnknown)
{
    std::mt19937_64 rng(7);
    const ChainData data = randomChain(6, rng);
    const std::vector<double> multipliers = randomMultipliers(data, rng);
    std::vector<double> w = denseElasticW(data, multipliers, 1.0);
    w[5 * 36 + 5] = NAN;
    KktRun run = makeKktRun(data, multipliers, 1.0, 0.0, 1e-12, &w);
    run.factor();
    EXPECT_TRUE(run.report.fallback);
    EXPECT_EQ(run.report.positive, -1);
    const std::int64_t n = kkt::unknownCountFor(6);
    const std::vector<double> x = run.solve(std::vector<double>(n, 1.0));
    EXPECT_TRUE(std::isnan(infNorm(x)));
}

// A random symmetric user W whose entries couple bodies at most `reach`
// apart (exactly `reach` apart when `onlyAtReach`), entries uniform in
// [-1, 1] plus `shift` on the diagonal.
std::vector<double> bandedUserW(std::int32_t bodies, std::int32_t reach, bool onlyAtReach, double shift,
                                std::mt19937_64& rng)
{
    const std::int64_t nQ = 6 * std::int64_t{bodies};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> w(nQ * nQ, 0.0);
    for (std::int64_t c = 0; c < nQ; ++c) {
        for (std::int64_t r = c; r < nQ; ++r) {
            const std::int64_t apart = r / 6 - c / 6;
            if (onlyAtReach ? apart == reach : apart <= reach) {
                w[c * nQ + r] = w[r * nQ + c] = unit(rng) + (r == c ? shift : 0.0);
            }
        }
    }
    return w;
}

// User Hessians coupling bodies 1, 2 and 3 apart, and only 3 apart: the last
// leaves every block of up to 4 bodies singular (its bodies' own blocks of
// W are zero), so the monitor needs the fallback, whose wider blocks factor
// it with the inertia counted. Inertia against Jacobi's eigenvalues,
// solutions against the dense K.
TEST(KktFallback, WiderBlocksCountTheInertiaOfUserHessiansCouplingBodiesUpToThreeApart)
{
    struct UserCase {
        std::int32_t reach;
        bool onlyAtReach;
        double shift;
        bool needsFallback;
    };
    const UserCase cases[] = {
        {1, false, 0.0, false}, {2, false, 0.0, false}, {3, false, 0.0, false}, {3, false, 3.0, false},
        {3, true, 0.0, true},   {3, true, 0.0, true},   {3, true, 0.0, true},
    };
    const std::int32_t N = 10;
    const std::int64_t n = kkt::unknownCountFor(N);
    std::uint64_t seed = 1300;
    for (const UserCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reach " << c.reach << (c.onlyAtReach ? " only" : "") << ", shift "
                                          << c.shift << ", seed " << seed);
        std::mt19937_64 rng(seed++);
        const ChainData data = randomChain(N, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        const std::vector<double> w = bandedUserW(N, c.reach, c.onlyAtReach, c.shift, rng);
        KktRun run = makeKktRun(data, multipliers, 1.0, 0.0, 1e-12, &w);
        run.factor();
        EXPECT_EQ(run.report.fallbackNeeded, c.needsFallback);
        EXPECT_EQ(run.report.widened, c.needsFallback);
        ASSERT_FALSE(run.report.fallback) << kktInertiaUnknownText(run.report.inertiaUnknown);
        EXPECT_EQ(run.report.inertiaUnknown, kktInertiaKnown);
        const std::vector<double> k = denseKkt(data, multipliers, 1.0, 0.0, 1e-12, &w);
        const std::vector<double> eigenvalues = symmetricEigenvalues(k, n);
        const Inertia expected = inertiaOf(eigenvalues, kktZeroPivot * run.report.normK);
        EXPECT_EQ(run.report.positive, expected.positive);
        EXPECT_EQ(run.report.negative, expected.negative);
        EXPECT_EQ(run.report.zero, expected.zero);
        EXPECT_GT(expected.negative, 3 * N + 6) << "W itself indefinite";
        const std::vector<double> rhs = randomVector(2 * n, rng);
        std::vector<double> errors;
        const std::vector<double> x = run.solve(rhs, &errors);
        for (int column = 0; column < 2; ++column) {
            EXPECT_LE(denseBackwardError(k, n, x.data() + column * n, rhs.data() + column * n), 1e-14);
            EXPECT_LE(errors[column], 1e-14);
        }
    }
}

// A bend stiffness 1e7 times the constraints' unit gradients makes |L| that
// ratio beside the multipliers' pivots in every block: the first
// factorisation needs the fallback, whose blocks, equilibrated and wider,
// count the inertia and solve. K's smallest eigenvalues are then some
// 1e-6 (the multipliers' directions, softened by 1/kappa): nonzero, far
// above Jacobi's error, but below 1e-13 |K|_inf; judged in the
// equilibrated K they count by their signs, the inertia the solver needs.
TEST(KktFallback, EquilibratedWiderBlocksTakeAStiffChain)
{
    for (const std::int32_t bodies : {10, 40}) {
        SCOPED_TRACE(::testing::Message() << "N " << bodies);
        std::mt19937_64 rng(4100 + bodies);
        const ChainData data = randomChain(bodies, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        KktRun run = makeKktRun(data, multipliers, 1e7, 0.0, 1e-12);
        run.factor();
        EXPECT_TRUE(run.report.fallbackNeeded);
        ASSERT_TRUE(run.report.widened) << kktInertiaUnknownText(run.report.inertiaUnknown);
        const std::int64_t n = kkt::unknownCountFor(bodies);
        const std::vector<double> k = denseKkt(data, multipliers, 1e7, 0.0, 1e-12);
        const std::vector<double> eigenvalues = symmetricEigenvalues(k, n);
        double largest = 0;
        for (double e : eigenvalues) {
            largest = std::fabs(e) > largest ? std::fabs(e) : largest;
        }
        // Signs Jacobi is sure of: every eigenvalue at least twenty times its
        // error, about 1e-16 |K|.
        const Inertia expected = inertiaOf(eigenvalues, 20 * 2.2e-16 * largest);
        ASSERT_EQ(expected.zero, 0);
        EXPECT_EQ(run.report.positive, expected.positive);
        EXPECT_EQ(run.report.negative, expected.negative);
        EXPECT_EQ(run.report.zero, 0);
        const std::vector<double> rhs = randomVector(n, rng);
        std::vector<double> errors;
        const std::vector<double> x = run.solve(rhs, &errors);
        EXPECT_LE(denseBackwardError(k, n, x.data(), rhs.data()), 1e-14);
        EXPECT_LE(errors[0], 1e-14);
    }
}

// Where the fallback's blocks cannot do it either, the band LU solves and
// the report says why: a NaN; a stretch that cannot be pivoted apart within
// the bodies a block may span (W only 3 apart, blocks of at most 2 bodies
// asked for); a bend stiffness 1e12 along 40 bodies, which no block of 32
// takes.
TEST(KktFallback, SaysWhyTheInertiaIsUnknown)
{
    struct Unknown {
        const char* name;
        std::int32_t bodies;
        double kappa;
        bool onlyThreeApart;
        bool plantNan;
        std::int32_t fallbackBodies;
        std::int32_t reason;  // kktInertiaKnown: any reason but that
    };
    const Unknown cases[] = {
        {"a NaN in W", 6, 1.0, false, true, kktWideBlockBodies, kktNonFiniteValues},
        {"W only 3 apart, blocks of 2", 10, 1.0, true, false, 2, kktBlockTooWide},
        {"kappa 1e12 along 40 bodies", 40, 1e12, false, false, kktWideBlockBodies, kktInertiaKnown},
    };
    for (const Unknown& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(4200 + c.bodies);
        const ChainData data = randomChain(c.bodies, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        std::vector<double> w;
        if (c.onlyThreeApart) {
            w = bandedUserW(c.bodies, 3, true, 0.0, rng);
        } else if (c.plantNan) {
            w = denseElasticW(data, multipliers, c.kappa);
            w[5 * 6 * c.bodies + 5] = NAN;
        }
        KktRun run = makeKktRun(data, multipliers, c.kappa, 0.0, 1e-12, w.empty() ? nullptr : &w);
        run.problem.fallbackBlockBodies = c.fallbackBodies;
        run.factor();
        EXPECT_TRUE(run.report.fallback);
        EXPECT_FALSE(run.report.widened);
        EXPECT_EQ(run.report.positive, -1);
        if (c.reason != kktInertiaKnown) {
            EXPECT_EQ(run.report.inertiaUnknown, c.reason);
        } else {
            EXPECT_NE(run.report.inertiaUnknown, kktInertiaKnown);
        }
        EXPECT_NE(std::strlen(kktInertiaUnknownText(run.report.inertiaUnknown)), 0u);
    }
}

// The band LU on its own, on a healthy K: the same answers to rounding.
TEST(KktFallback, BandLuSolvesTheSameSystems)
{
    for (std::int32_t bodies : {1, 4, 17}) {
        std::mt19937_64 rng(900 + bodies);
        const ChainData data = randomChain(bodies, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        KktRun run = makeKktRun(data, multipliers, 1.0, 0.2, 1e-12);
        run.problem.fallbackBlockBodies = 0;
        run.factor();
        run.factorByFallback();
        EXPECT_TRUE(run.report.fallback);
        EXPECT_EQ(run.report.negative, -1);
        const std::int64_t n = kkt::unknownCountFor(bodies);
        const std::vector<double> rhs = randomVector(n, rng);
        std::vector<double> errors;
        const std::vector<double> x = run.solve(rhs, &errors);
        const std::vector<double> k = denseKkt(data, multipliers, 1.0, 0.2, 1e-12);
        EXPECT_LE(denseBackwardError(k, n, x.data(), rhs.data()), 1e-14) << "N " << bodies;
        EXPECT_LE(errors[0], 1e-14);
    }
}

void expectSameBits(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << what;
}

void expectSameReport(const KktReport& a, const KktReport& b)
{
    EXPECT_EQ(a.fallbackNeeded, b.fallbackNeeded);
    EXPECT_EQ(a.fallback, b.fallback);
    EXPECT_EQ(a.refined, b.refined);
    EXPECT_EQ(bitsOf(a.minPivot), bitsOf(b.minPivot));
    EXPECT_EQ(bitsOf(a.maxGrowth), bitsOf(b.maxGrowth));
    EXPECT_EQ(bitsOf(a.normK), bitsOf(b.normK));
    EXPECT_EQ(a.merges, b.merges);
    EXPECT_EQ(a.positive, b.positive);
    EXPECT_EQ(a.negative, b.negative);
    EXPECT_EQ(a.zero, b.zero);
    EXPECT_EQ(a.widened, b.widened);
    EXPECT_EQ(a.inertiaUnknown, b.inertiaUnknown);
}

// One factorisation, then refactorisations at other taus on its workspace,
// one after another: each has the bits of a fresh factorisation of the same
// problem, its report, inertia, solutions and backward errors, and so has
// the fallback after it.
TEST(KktRefactor, GivesTheBitsOfAFreshFactorisationAtEachTau)
{
    // After each refactorisation: none, the fallback (its wider blocks), or
    // the fallback straight to its band LU, needed or not.
    enum Fallback { none, wideBlocks, bandLu };
    struct Regularisation {
        double tau;
        double jointTau;
        Fallback fallback;
    };
    const Regularisation table[] = {
        {0.0, 0.0, none},  {1e-3, 0.5, none},  {10.0, 0.0, none}, {0.3, 0.0, bandLu}, {0.0, 2.0, wideBlocks},
        {0.3, 0.0, none},  {5.0, 1e-2, bandLu}, {0.05, 0.0, none}, {1.0, 0.0, wideBlocks},
    };
    struct Kind {
        const char* name;
        double shift;  // user W: the elastic W plus shift I (NaN: the elastic W itself)
        bool plantNan;
        std::int32_t first;
    };
    const Kind kinds[] = {
        {"elastic W", NAN, false, 2},
        {"elastic W, body 0 alone (merges)", NAN, false, 1},
        {"indefinite user W", -0.3, false, 2},
        {"user W with a NaN (the fallback)", 0.0, true, 2},
    };
    const std::int32_t N = 12;
    const std::int64_t n = kkt::unknownCountFor(N);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::mt19937_64 rng(77);
        const ChainData data = randomChain(N, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        std::vector<double> w;
        const bool user = !std::isnan(kind.shift);
        if (user) {
            w = denseElasticW(data, multipliers, 1.0);
            for (std::int64_t i = 0; i < 6 * N; ++i) {
                w[i * 6 * N + i] += kind.shift;
            }
            if (kind.plantNan) {
                w[7 * 6 * N + 7] = NAN;
            }
        }
        const std::vector<double> rhs = randomVector(2 * n, rng);
        KktRun kept = makeKktRun(data, multipliers, 1.0, 0.3, 1e-12, user ? &w : nullptr, kind.first);
        kept.factor();
        kept.problem.multipliers = nullptr;  // H is not evaluated again
        for (const Regularisation& r : table) {
            SCOPED_TRACE(::testing::Message() << "tau " << r.tau << ", tauJ " << r.jointTau << ", fallback "
                                              << r.fallback);
            kept.problem.tau = r.tau;
            kept.problem.jointTau = r.jointTau;
            kept.problem.fallbackBlockBodies = kktWideBlockBodies;
            kept.refactor();
            KktRun fresh = makeKktRun(data, multipliers, 1.0, r.tau, 1e-12, user ? &w : nullptr, kind.first);
            fresh.problem.jointTau = r.jointTau;
            fresh.factor();
            if (r.fallback != none) {
                kept.problem.fallbackBlockBodies = fresh.problem.fallbackBlockBodies =
                    r.fallback == bandLu ? 0 : kktWideBlockBodies;
                kept.factorByFallback();
                fresh.factorByFallback();
            }
            EXPECT_EQ(kept.report.fallback, kind.plantNan || r.fallback == bandLu);
            EXPECT_EQ(kept.report.widened, !kind.plantNan && r.fallback == wideBlocks);
            expectSameReport(kept.report, fresh.report);
            std::vector<double> keptErrors, freshErrors;
            expectSameBits(kept.solve(rhs, &keptErrors), fresh.solve(rhs, &freshErrors), "solutions");
            expectSameBits(keptErrors, freshErrors, "backward errors");
            expectSameReport(kept.report, fresh.report);
        }
    }
}

// Same inputs, same bits, whatever the storage held before.
TEST(KktFactorisation, RepeatsItsBitsOnDirtyStorage)
{
    std::mt19937_64 rng(3);
    const ChainData data = randomChain(40, rng);
    const std::vector<double> multipliers = randomMultipliers(data, rng);
    const std::vector<double> rhs = randomVector(kkt::unknownCountFor(40), rng);
    KktRun first = makeKktRun(data, multipliers, 1.0, 0.0, 1e-12);
    first.factor();
    const std::vector<double> a = first.solve(rhs);
    KktRun second = makeKktRun(data, multipliers, 1.0, 0.0, 1e-12);
    for (double& v : second.doubles) {
        v = 1e300;
    }
    for (std::int32_t& v : second.indices) {
        v = -7;
    }
    second.factor();
    const std::vector<double> b = second.solve(rhs);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

// The interleaved order is a permutation of the unknowns, and the band's
// width is what the body blocks hold.
TEST(KktLayout, InterleavedPositionsArePermutationsWithinTheBand)
{
    for (std::int32_t bodies : {1, 2, 3, 4, 5, 10}) {
        const std::int64_t n = kkt::unknownCountFor(bodies);
        std::vector<int> seen(n, 0);
        for (std::int32_t b = 0; b < bodies; ++b) {
            for (int k = 0; k < 6; ++k) {
                ++seen[kkt::bodyStart(bodies, b) + k];
            }
        }
        for (std::int64_t h = 0; h < kkt::multiplierCountFor(bodies); ++h) {
            ++seen[kkt::multiplierPosition(bodies, h)];
        }
        for (std::int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(seen[i], 1) << "N " << bodies << ", position " << i;
        }
    }
    EXPECT_EQ(kkt::halfBandwidthFor(1000), 35);
}

}  // namespace
}  // namespace quenmir
