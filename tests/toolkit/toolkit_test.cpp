// The toolkit's numerics (solver/): a chain along a curve against chain_build
// and against the closed form of a helix, at rest as built, its kinks named,
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chain_fixture.h"
#include "geometry/vec3.h"
#include "solver/chain_assembly.h"
#include "solver/chain_build.h"
#include "solver/chain_from_curve.h"
#include "solver/chain_prestress.h"
#include "solver/contact_energy.h"
#include "solver/equilibrium_check.h"

namespace quenmir {
namespace {

// The joint points of a chain: its anchored point, then every body's distal joint.
std::vector<double> jointPoints(const Chain& chain)
{
    std::vector<double> points;
    for (int k = 0; k < 3; ++k) {
        points.push_back(chain.contactSiteB[k]);
    }
    for (std::int32_t b = 0; b < chain.bodyCount; ++b) {
        for (int k = 0; k < 3; ++k) {
            points.push_back(chain.bodyPose[7 * b + k] + chain.distalOffset[3 * b + k]);
        }
    }
    return points;
}

void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tolerance, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_NEAR(a[k], b[k], tolerance) << what << " element " << k;
    }
}

void expectSameChain(const Chain& a, const Chain& b, double tolerance)
{
    ASSERT_EQ(a.bodyCount, b.bodyCount);
    EXPECT_EQ(a.contactStrength, b.contactStrength);
    EXPECT_NEAR(a.contactWidth, b.contactWidth, tolerance);  // the default: the mean rod length
    expectNear(a.axisA, b.axisA, tolerance, "axisA");
    expectNear(a.axisB, b.axisB, tolerance, "axisB");
    expectNear(a.axisC, b.axisC, tolerance, "axisC");
    expectNear(a.distalOffset, b.distalOffset, tolerance, "distalOffset");
    expectNear(a.proximalOffset, b.proximalOffset, tolerance, "proximalOffset");
    expectNear(a.contactSiteA, b.contactSiteA, tolerance, "contactSiteA");
    expectNear(a.contactSiteB, b.contactSiteB, tolerance, "contactSiteB");
    expectNear(a.bodyPose, b.bodyPose, tolerance, "bodyPose");
    expectNear(a.restAngleA, b.restAngleA, tolerance, "restAngleA");
    expectNear(a.restAngleB, b.restAngleB, tolerance, "restAngleB");
    expectNear(a.restAngleC, b.restAngleC, tolerance, "restAngleC");
    expectNear(a.anchorTarget, b.anchorTarget, tolerance, "anchorTarget");
    expectNear(a.clampDirections, b.clampDirections, tolerance, "clampDirections");
}

// All 6N + 3 residuals of a chain, as the evaluation computes them.
std::vector<double> residuals(const Chain& chain)
{
    testing::ChainData data(chain.bodyCount);
    const ChainInputs in = chainInputs(chain, data.epsilon);
    data.contactStrength = chain.contactStrength;
    data.contactWidth = chain.contactWidth;
    const std::vector<double>* fields[13] = {&chain.axisA,        &chain.axisB,      &chain.axisC,
                                             &chain.distalOffset, &chain.proximalOffset, &chain.contactSiteA,
                                             &chain.contactSiteB, &chain.bodyPose,   &chain.restAngleA,
                                             &chain.restAngleB,   &chain.restAngleC, &chain.anchorTarget,
                                             &chain.clampDirections};
    for (int f = 0; f < 13; ++f) {
        data.arrays[f] = *fields[f];
    }
    (void)in;
    return testing::evaluate<std::int64_t>(data).constraintValues;
}

double largest(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) {
        m = std::fmax(m, std::fabs(x));
    }
    return m;
}

TEST(ChainFromCurve, RebuildsChainBuildFromItsJointsWithItsFrames)
{
    for (std::int32_t n : {1, 2, 5, 40}) {
        const Chain built = buildChain(n);
        const std::vector<double> points = jointPoints(built);
        CurveOptions options;
        options.axisA = built.axisA.data();
        const CurveChain rebuilt = chainFromCurve(points.data(), n + 1, options);
        expectSameChain(rebuilt.chain, built, 1e-12);
        EXPECT_LT(norm3(rebuilt.translation), 1e-13);
        EXPECT_TRUE(rebuilt.kinks.empty());
    }
}

TEST(ChainFromCurve, RebuildsChainBuildByTransportAndTheTwistThatMatches)
{
    const std::int32_t n = 30;
    const Chain built = buildChain(n);
    const std::vector<double> points = jointPoints(built);
    CurveOptions transported;
    transported.lastAxisA = &built.axisA[3 * (n - 1)];
    const Chain plain = chainFromCurve(points.data(), n + 1, transported).chain;
    // The twist of every body: the angle about axisB from the transported
    // axisA to chain_build's.
    std::vector<double> twist(n);
    for (std::int32_t b = 0; b < n; ++b) {
        const double* a = &plain.axisA[3 * b];
        const double* target = &built.axisA[3 * b];
        double ba[3];
        cross3(ba, &plain.axisB[3 * b], a);
        twist[b] = std::atan2(dot3(ba, target), dot3(a, target));
    }
    EXPECT_EQ(twist[n - 1], 0.0);
    CurveOptions twisted = transported;
    twisted.twist = twist.data();
    expectSameChain(chainFromCurve(points.data(), n + 1, twisted).chain, built, 1e-12);
}

// A helix (R cos s, R sin s, h s) sampled every d: a screw motion takes each
// rod to the next, so every bend angle is the same and has a closed form.
struct Helix {
    double radius = 1.3, rise = 0.4, step = 0.1;
    std::int32_t bodies = 60;
    std::vector<double> points() const
    {
        std::vector<double> p;
        for (std::int32_t j = 0; j <= bodies; ++j) {
            const double s = step * j;
            p.insert(p.end(), {radius * std::cos(s), radius * std::sin(s), rise * s});
        }
        return p;
    }
    // The unit rod direction's parts: across (c1) and along the axis (c2).
    double chord() const { return std::hypot(2 * radius * std::sin(step / 2), rise * step); }
    double c1() const { return 2 * radius * std::sin(step / 2) / chord(); }
    double c2() const { return rise * step / chord(); }
};

TEST(ChainFromCurve, HelixWithItsNormalFramesHasTheClosedFormAngles)
{
    const Helix helix;
    const std::vector<double> points = helix.points();
    // axisA: the normal towards the helix axis at every rod's middle.
    std::vector<double> normals;
    for (std::int32_t b = 0; b < helix.bodies; ++b) {
        const double s = helix.step * (b + 0.5);
        normals.insert(normals.end(), {-std::cos(s), -std::sin(s), 0.0});
    }
    CurveOptions options;
    options.axisA = normals.data();
    const CurveChain result = chainFromCurve(points.data(), helix.bodies + 1, options);
    const Chain& chain = result.chain;
    const double c1 = helix.c1(), c2 = helix.c2(), d = helix.step;
    for (std::int32_t i = 0; i + 1 < helix.bodies; ++i) {
        EXPECT_NEAR(chain.restAngleA[i], d, 1e-13);
        EXPECT_NEAR(chain.restAngleB[i], std::acos(c1 * c1 * std::cos(d) + c2 * c2), 1e-12);
        EXPECT_NEAR(chain.restAngleC[i], std::acos(c1 * c1 + c2 * c2 * std::cos(d)), 1e-12);
    }
    for (std::int32_t b = 0; b < helix.bodies; ++b) {
        const double s = helix.step * (b + 0.5);
        const double tangent[3] = {-std::sin(s) * c1, std::cos(s) * c1, c2};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(chain.axisB[3 * b + k], tangent[k], 1e-14);
            EXPECT_NEAR(chain.axisA[3 * b + k], normals[3 * b + k], 1e-14);
        }
        EXPECT_NEAR(chain.bodyPose[7 * b + 2], helix.rise * (s - helix.step * (helix.bodies - 0.5)), 1e-13);
    }
    // The last rod's middle is the world origin; the clamp is its own axes.
    const double s = helix.step * (helix.bodies - 0.5);
    EXPECT_NEAR(result.translation[0], -helix.radius * std::cos(helix.step / 2) * std::cos(s), 1e-14);
    EXPECT_NEAR(result.translation[2], -helix.rise * s, 1e-14);
    EXPECT_EQ(chain.bodyPose[7 * (helix.bodies - 1)], 0.0);
    EXPECT_EQ(chain.clampDirections[0], chain.axisB[3 * (helix.bodies - 1)]);
    EXPECT_EQ(chain.clampDirections[5], chain.axisC[3 * (helix.bodies - 1) + 2]);
}

TEST(ChainFromCurve, HelixTransportedTurnsEveryFrameByTheSameTwistFromTheNormal)
{
    const Helix helix;
    const std::vector<double> points = helix.points();
    const Chain chain = chainFromCurve(points.data(), helix.bodies + 1).chain;
    const double c1 = helix.c1(), c2 = helix.c2(), d = helix.step;
    std::vector<double> twist(helix.bodies);
    for (std::int32_t b = 0; b < helix.bodies; ++b) {
        const double s = helix.step * (b + 0.5);
        const double normal[3] = {-std::cos(s), -std::sin(s), 0.0};
        const double* a = &chain.axisA[3 * b];
        double na[3];
        cross3(na, normal, a);
        twist[b] = std::atan2(dot3(na, &chain.axisB[3 * b]), dot3(normal, a));
    }
    // Transport is a screw's, so the frame turns against the normal by one
    // fixed amount per rod; the rods' bend is the closed form.
    const double perRod = twist[0] - twist[1];
    EXPECT_GT(std::fabs(perRod), 1e-4);
    for (std::int32_t b = 0; b + 1 < helix.bodies; ++b) {
        EXPECT_NEAR(std::remainder(twist[b] - twist[b + 1] - perRod, 2 * M_PI), 0.0, 1e-12) << b;
        EXPECT_NEAR(chain.restAngleB[b], std::acos(c1 * c1 * std::cos(d) + c2 * c2), 1e-12);
    }
}

TEST(ChainFromCurve, IsAtRestAsBuilt)
{
    // A smooth 3D curve of uneven steps, and a noisy one.
    for (double noise : {0.0, 0.02}) {
        std::vector<double> points;
        const std::int32_t n = 150;
        for (std::int32_t j = 0; j <= n; ++j) {
            const double s = 0.05 * j + 0.01 * std::sin(3.0 * j);
            const double wobble = noise * std::sin(12.9898 * j) * 43758.5453;
            const double jitter = noise * (wobble - std::floor(wobble) - 0.5);
            points.insert(points.end(), {2 * std::cos(s) + jitter, std::sin(2 * s) - jitter, 0.5 * s + jitter});
        }
        const CurveChain result = chainFromCurve(points.data(), n + 1);
        EXPECT_TRUE(result.kinks.empty()) << noise;
        const std::vector<double> c = residuals(result.chain);
        EXPECT_LT(largest(c), 1e-13) << noise;
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            EXPECT_LE(std::fabs(c[6 * i + 3]) + std::fabs(c[6 * i + 4]) + std::fabs(c[6 * i + 5]), 0.0) << i;
        }
    }
}

TEST(ChainFromCurve, NamesTheKinksOfAPlanarCurveWhoseAxisIsItsNormal)
{
    std::vector<double> points;
    const std::int32_t n = 20;
    for (std::int32_t j = 0; j <= n; ++j) {
        points.insert(points.end(), {std::cos(0.1 * j), std::sin(0.1 * j), 0.0});
    }
    EXPECT_TRUE(chainFromCurve(points.data(), n + 1).kinks.empty()) << "the default frame leans off the normal";
    const double normal[3] = {0, 0, 1};
    CurveOptions options;
    options.lastAxisA = normal;
    const CurveChain flat = chainFromCurve(points.data(), n + 1, options);
    ASSERT_EQ(flat.kinks.size(), static_cast<std::size_t>(n - 1));
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        EXPECT_EQ(flat.kinks[i].link, i);
        EXPECT_EQ(flat.kinks[i].family, 'A');
        EXPECT_EQ(flat.kinks[i].angle, 0.0);
    }
    // A twist moves them off 0.
    std::vector<double> twist(n);
    for (std::int32_t b = 0; b < n; ++b) {
        twist[b] = 0.1 * b;
    }
    options.twist = twist.data();
    EXPECT_TRUE(chainFromCurve(points.data(), n + 1, options).kinks.empty());
    // A straight stretch: the rods' own bend is 0, whatever the frames.
    const double line[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 0};
    const CurveChain straight = chainFromCurve(line, 4);
    ASSERT_FALSE(straight.kinks.empty());
    bool axisB = false;
    for (const RestAngleKink& kink : straight.kinks) {
        axisB = axisB || (kink.link == 0 && kink.family == 'B');
    }
    EXPECT_TRUE(axisB);
}

TEST(ChainFromCurve, RefusesByName)
{
    const double good[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const double inf = INFINITY;
    const double repeated[9] = {0, 0, 0, 1, 0, 0, 1, 0, 0};
    const double folded[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
    const double nonFinite[9] = {0, 0, 0, 1, inf, 0, 1, 1, 0};
    const double alongRod[6] = {1, 0, 0, 0, 0, 1};
    const double upright[6] = {0, 0, 1, 0, 0, 1};
    const double badTwist[2] = {0, NAN};
    const double axisZ[3] = {0, 0, 1};
    CurveOptions strength;
    strength.contactStrength = -1;
    CurveOptions width;
    const double zero = 0;
    width.contactWidth = &zero;
    CurveOptions axis;
    axis.axisA = alongRod;
    CurveOptions twist;
    twist.twist = badTwist;
    CurveOptions both;
    both.axisA = upright;
    both.lastAxisA = axisZ;
    CurveOptions last;
    const double lastAlong[3] = {0, 2, 0};  // along the last rod
    last.lastAxisA = lastAlong;
    struct Case {
        const double* points;
        std::int64_t count;
        CurveOptions options;
        const char* identifier;
        const char* words;
    } cases[] = {
        {good, 1, {}, badArgumentIdentifier, "points) must hold 2 .."},
        {nonFinite, 3, {}, badCurveIdentifier, "points(:, 2) must be finite, got inf in row 2"},
        {repeated, 3, {}, badCurveIdentifier, "points(:, 2) and points(:, 3) are equal: body 1"},
        {folded, 3, {}, badCurveIdentifier, "turns back on itself at points(:, 2)"},
        {good, 3, strength, badOptionIdentifier, "opts.contactStrength must be a real finite number >= 0"},
        {good, 3, width, badOptionIdentifier, "opts.contactWidth must be a real finite number > 0"},
        {good, 3, axis, badOptionIdentifier, "opts.axisA(:, 1) must stand off the rod of body 0"},
        {good, 3, twist, badOptionIdentifier, "opts.twist(2) must be finite"},
        {good, 3, both, badOptionIdentifier, "not with opts.lastAxisA"},
        {good, 3, last, badOptionIdentifier, "opts.lastAxisA must be a finite 3-vector standing off the last rod"},
    };
    for (const Case& c : cases) {
        const ToolkitFault fault = curveFault("chain_from_curve", c.points, c.count, c.options);
        EXPECT_STREQ(fault.identifier, c.identifier) << c.words;
        EXPECT_NE(std::string(fault.message).find(c.words), std::string::npos) << fault.message;
        EXPECT_EQ(std::string(fault.message).rfind("chain_from_curve: ", 0), 0u) << fault.message;
    }
    EXPECT_FALSE(curveFault("chain_from_curve", good, 3, {}));
}

TEST(ChainBuild, RefusesByName)
{
    struct Case {
        double n;
        ChainBuildOptions options;
        const char* identifier;
        const char* words;
    } cases[] = {
        {0, {}, badArgumentIdentifier, "(N) must be a whole number of at least 1"},
        {2.5, {}, badArgumentIdentifier, "got 2.5"},
        {NAN, {}, badArgumentIdentifier, "got nan"},
        {1e12, {}, badArgumentIdentifier, "at most"},
        {3, {0, 0.05, 1, 0.35}, badOptionIdentifier, "opts.length must be a real finite number > 0, got 0"},
        {3, {1, -1, 1, 0.35}, badOptionIdentifier, "opts.contactStrength must be a real finite number >= 0"},
        {3, {1, 0.05, INFINITY, 0.35}, badOptionIdentifier, "opts.contactWidth must be a real finite number > 0"},
        {3, {1, 0.05, 1, -0.1}, badOptionIdentifier, "opts.siteOffset must be a real finite number >= 0"},
    };
    for (const Case& c : cases) {
        const ToolkitFault fault = chainBuildFault("chain_build", c.n, c.options);
        EXPECT_STREQ(fault.identifier, c.identifier) << c.words;
        EXPECT_NE(std::string(fault.message).find(c.words), std::string::npos) << fault.message;
    }
    EXPECT_FALSE(chainBuildFault("chain_build", 3, {}));
}

TEST(ChainBuild, MeetsEveryConstraint)
{
    for (std::int32_t n : {1, 2, 4, 100}) {
        EXPECT_LT(largest(residuals(buildChain(n, {0.7, 0.2, 1.3, 0.1}))), 1e-13) << n;
    }
}

TEST(ContactEnergy, IsTheSumOfThePairsTerms)
{
    const Chain chain = buildChain(9, {1, 0.3, 1.7, 0.35});
    const ChainInputs in = chainInputs(chain, 0);
    double sum = 0;
    for (int j = 0; j + 3 < 9; ++j) {
        double d[3];
        for (int k = 0; k < 3; ++k) {
            d[k] = chain.contactSiteA[3 * j + k] - chain.contactSiteB[3 * (j + 3) + k];
        }
        sum += 0.3 * std::exp(-dot3(d, d) / (1.7 * 1.7));
    }
    EXPECT_NEAR(contactEnergy(in), sum, 1e-15);
    EXPECT_EQ(contactEnergy(chainInputs(buildChain(3), 0)), 0.0);
}

TEST(Prestress, BalancesTheContactForcesOfABuiltChain)
{
    for (double kappa : {1.0, 0.1}) {
        Chain chain = buildChain(60, {1, 0.05, 1.5, 0.35});
        const EquilibriumCheck before = checkEquilibrium(chain, kappa);
        EXPECT_LT(before.hard, 1e-13);
        EXPECT_GT(before.dualRelative, 1e-3) << "the contact pushes are not balanced as built";
        const Prestress shifted = prestressChain(chain, kappa);
        EXPECT_LT(shifted.imbalance, 1e-12);
        EXPECT_LT(shifted.backwardError, 1e-14);
        chain.restAngleA = shifted.restAngleA;
        chain.restAngleB = shifted.restAngleB;
        chain.restAngleC = shifted.restAngleC;
        const EquilibriumCheck after = checkEquilibrium(chain, kappa);
        EXPECT_LT(after.dualRelative, 1e-12);
        // Its multipliers are the least-squares ones of the balanced chain.
        ASSERT_EQ(after.multipliers.size(), shifted.multipliers.size());
        for (std::size_t k = 0; k < after.multipliers.size(); ++k) {
            EXPECT_NEAR(after.multipliers[k], shifted.multipliers[k], 1e-10) << k;
        }
        // The range it reports is that of the angles it returns.
        double lowest = INFINITY, highest = -INFINITY;
        int outside = 0;
        for (const auto* family : {&chain.restAngleA, &chain.restAngleB, &chain.restAngleC}) {
            for (double angle : *family) {
                lowest = std::fmin(lowest, angle);
                highest = std::fmax(highest, angle);
                outside += angle < 0 || angle > M_PI;
            }
        }
        EXPECT_EQ(shifted.lowest, lowest);
        EXPECT_EQ(shifted.highest, highest);
        EXPECT_EQ(shifted.outsideCount, outside);
    }
}

TEST(Prestress, SaysWhereFramesThatNeverTwistCannotBeBalanced)
{
    std::vector<double> points;
    const std::int32_t n = 120;
    for (std::int32_t j = 0; j <= n; ++j) {
        points.insert(points.end(), {3 * std::cos(0.05 * j), 3 * std::sin(0.05 * j), 0.0});
    }
    EXPECT_GT(prestressChain(chainFromCurve(points.data(), n + 1).chain, 1).imbalance, 1e-4);
    std::vector<double> twist(n);
    for (std::int32_t b = 0; b < n; ++b) {
        twist[b] = 0.05 * b;
    }
    CurveOptions twisted;
    twisted.twist = twist.data();
    EXPECT_LT(prestressChain(chainFromCurve(points.data(), n + 1, twisted).chain, 1).imbalance, 1e-10);
}

TEST(Prestress, RefusesKappaByName)
{
    for (double kappa : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        const ToolkitFault fault = prestressFault("chain_prestress", 5, kappa);
        EXPECT_STREQ(fault.identifier, badArgumentIdentifier);
        EXPECT_NE(std::string(fault.message).find("chain_prestress: the second argument (kappa"), std::string::npos);
    }
    EXPECT_FALSE(prestressFault("chain_prestress", 5, 1));
}

TEST(QuaternionOfFrame, TakesEachBranch)
{
    // Large turns about x, y and z and a small one take each of the four
    // branches; q is that of the rotation by |w| about w.
    const double turns[4][3] = {{2.9, 0, 0}, {0, 2.9, 0}, {0, 0, 2.9}, {0.1, 0.2, 0.3}};
    for (const auto& w : turns) {
        const double t = norm3(w);
        const double u[3] = {w[0] / t, w[1] / t, w[2] / t};
        double columns[3][3];
        for (int l = 0; l < 3; ++l) {
            double e[3] = {0, 0, 0};
            e[l] = 1;
            double ue[3];
            cross3(ue, u, e);
            for (int k = 0; k < 3; ++k) {
                columns[l][k] = std::cos(t) * e[k] + std::sin(t) * ue[k] + (1 - std::cos(t)) * u[l] * u[k];
            }
        }
        double q[4];
        quaternionOfFrame(q, columns[0], columns[1], columns[2]);
        EXPECT_NEAR(q[0], std::cos(t / 2), 1e-15);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(q[k + 1], std::sin(t / 2) * u[k], 1e-15);
        }
    }
}

}  // namespace
}  // namespace quenmir
