// The chain's motion: every body moved as a rigid body by its own translation
// and exact rotation, the quaternion turned with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "chain/chain_step.h"
#include "chain_fixture.h"

namespace {

using quenmir::testing::bitsOf;

constexpr int kArrays = 8;  // axisA, axisB, axisC, distalOffset, proximalOffset, contactSiteA, contactSiteB, bodyPose
constexpr int kVectorArrays = 5;

// The eight arrays of N bodies, owned: random unit-order vectors and points,
// random origins and unit quaternions.
struct Bodies {
    std::int32_t n;
    std::vector<double> arrays[kArrays];

    explicit Bodies(std::int32_t bodies) : n(bodies)
    {
        for (int a = 0; a < kArrays; ++a) {
            arrays[a].assign((a == 7 ? 7 : 3) * static_cast<std::size_t>(n), 0.0);
        }
    }
    static Bodies random(std::int32_t bodies, std::mt19937_64& rng)
    {
        Bodies result(bodies);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (auto& array : result.arrays) {
            for (double& value : array) {
                value = 2.0 * unit(rng);
            }
        }
        for (std::int32_t b = 0; b < bodies; ++b) {
            double* q = result.quaternion(b);
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int k = 0; k < 4; ++k) {
                q[k] /= length;
            }
        }
        return result;
    }
    double* vec(int array, std::int32_t b) { return arrays[array].data() + 3 * b; }
    double* origin(std::int32_t b) { return arrays[7].data() + 7 * b; }
    double* quaternion(std::int32_t b) { return arrays[7].data() + 7 * b + 3; }
    quenmir::ChainBodies view() const
    {
        return {arrays[0].data(), arrays[1].data(), arrays[2].data(), arrays[3].data(),
                arrays[4].data(), arrays[5].data(), arrays[6].data(), arrays[7].data()};
    }
    quenmir::MovedChainBodies target()
    {
        return {arrays[0].data(), arrays[1].data(), arrays[2].data(), arrays[3].data(),
                arrays[4].data(), arrays[5].data(), arrays[6].data(), arrays[7].data()};
    }
    Bodies stepped(const std::vector<double>& step) const
    {
        Bodies to(n);
        quenmir::applyChainStep(n, view(), step.data(), to.target());
        return to;
    }
};

std::vector<double> randomStep(std::int32_t n, double rotationScale, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> step(6 * static_cast<std::size_t>(n));
    for (std::size_t r = 0; r < step.size(); ++r) {
        step[r] = (r % 6 < 3 ? 1.0 : rotationScale) * unit(rng);
    }
    return step;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void multiply(double out[3], const double r[9], const double v[3])  // r column-major
{
    for (int row = 0; row < 3; ++row) {
        out[row] = r[row] * v[0] + r[3 + row] * v[1] + r[6 + row] * v[2];
    }
}

// The frame rotation matrix of a unit quaternion (w, x, y, z), column-major.
void quaternionMatrix(double r[9], const double q[4])
{
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            r[3 * col + row] = m[row][col];
        }
    }
}

// Against an independent construction: R from the textbook axis-angle form,
// points as origin + t + R (s - origin). Rotations from tiny to beyond pi.
TEST(ApplyChainStep, MovesEveryBodyAsTheAxisAngleRotationSays)
{
    std::mt19937_64 rng(41);
    for (double scale : {1e-9, 1e-3, 0.5, 2.0, 6.0}) {
        SCOPED_TRACE(scale);
        Bodies from = Bodies::random(7, rng);
        const std::vector<double> step = randomStep(7, scale, rng);
        Bodies to = from.stepped(step);
        for (std::int32_t b = 0; b < 7; ++b) {
            const double* t = step.data() + 6 * b;
            const double* w = t + 3;
            const double angle = std::sqrt(dot(w, w));
            const double axis[3] = {w[0] / angle, w[1] / angle, w[2] / angle};
            double r[9];
            quenmir::testing::rotationAbout(r, axis, angle);
            const double* p = from.origin(b);
            for (int a = 0; a < kArrays - 1; ++a) {
                const double* v = from.vec(a, b);
                const bool isPoint = a >= kVectorArrays;
                const double relative[3] = {v[0] - (isPoint ? p[0] : 0), v[1] - (isPoint ? p[1] : 0),
                                            v[2] - (isPoint ? p[2] : 0)};
                double expected[3];
                multiply(expected, r, relative);
                for (int k = 0; k < 3; ++k) {
                    if (isPoint) {
                        expected[k] += p[k] + t[k];
                    }
                    EXPECT_NEAR(to.vec(a, b)[k], expected[k], 1e-14) << "array " << a << " body " << b;
                }
            }
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(to.origin(b)[k], p[k] + t[k]);
            }
            // The quaternion turns with the axes: its frame matrix R(q') equals R(w) R(q).
            double before[9], after[9];
            quaternionMatrix(before, from.quaternion(b));
            quaternionMatrix(after, to.quaternion(b));
            for (int col = 0; col < 3; ++col) {
                double expected[3];
                multiply(expected, r, before + 3 * col);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(after[3 * col + k], expected[k], 1e-14) << "body " << b;
                }
            }
            const double* q = to.quaternion(b);
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-15);
        }
    }
}

// Lengths, dot products between a body's vectors and site distances from the
// origin survive any step, however large: the motion is rigid.
TEST(ApplyChainStep, KeepsEveryBodyRigid)
{
    std::mt19937_64 rng(42);
    const std::int32_t n = 20;
    Bodies from = Bodies::random(n, rng);
    Bodies to = from.stepped(randomStep(n, 3.0, rng));
    for (std::int32_t b = 0; b < n; ++b) {
        for (int a = 0; a < kArrays - 1; ++a) {
            for (int c = a; c < kArrays - 1; ++c) {
                // Points relative to the origin; vectors as they are.
                auto relative = [&](Bodies& bodies, int array, double out[3]) {
                    for (int k = 0; k < 3; ++k) {
                        out[k] = bodies.vec(array, b)[k] - (array >= kVectorArrays ? bodies.origin(b)[k] : 0.0);
                    }
                };
                double u0[3], v0[3], u1[3], v1[3];
                relative(from, a, u0);
                relative(from, c, v0);
                relative(to, a, u1);
                relative(to, c, v1);
                EXPECT_NEAR(dot(u1, v1), dot(u0, v0), 1e-13) << "arrays " << a << ", " << c << " body " << b;
            }
        }
    }
}

TEST(ApplyChainStep, ZeroStepLeavesEveryBitAndUndoingReturnsToTheStart)
{
    std::mt19937_64 rng(43);
    const std::int32_t n = 9;
    Bodies from = Bodies::random(n, rng);
    // Signed zeros and non-unit quaternions must survive a zero step too.
    from.vec(0, 2)[1] = -0.0;
    from.vec(6, 3)[0] = -0.0;
    from.origin(4)[2] = -0.0;
    from.quaternion(5)[0] = 3.0;
    std::vector<double> zero(6 * n, 0.0);
    zero[6 * 1 + 3] = -0.0;  // a negative zero is no rotation either
    Bodies still = from.stepped(zero);
    for (int a = 0; a < kArrays; ++a) {
        for (std::size_t k = 0; k < from.arrays[a].size(); ++k) {
            ASSERT_EQ(bitsOf(still.arrays[a][k]), bitsOf(from.arrays[a][k])) << "array " << a << " element " << k;
        }
    }

    // step(-dq) after step(dq) for each body: the inverse of a translation t
    // then a turn R about the origin is -t then R^T = R(-w) about the moved origin.
    const std::vector<double> step = randomStep(n, 1.5, rng);
    std::vector<double> back(step.size());
    for (std::size_t r = 0; r < step.size(); ++r) {
        back[r] = -step[r];
    }
    Bodies there = from.stepped(step);
    Bodies home = there.stepped(back);
    for (int a = 0; a < kArrays - 1; ++a) {
        for (std::size_t k = 0; k < from.arrays[a].size(); ++k) {
            EXPECT_NEAR(home.arrays[a][k], from.arrays[a][k], 1e-14) << "array " << a << " element " << k;
        }
    }
    for (std::int32_t b = 0; b < n; ++b) {
        if (b == 5) {
            continue;  // normalised on the way, so not the 3.0 it started as
        }
        for (int k = 0; k < 7; ++k) {
            EXPECT_NEAR(home.origin(b)[k], from.origin(b)[k], 1e-14) << "pose of body " << b;
        }
    }
}

// In place (to == from) gives the very bits of a separate output, and no body
// reads another body's values.
TEST(ApplyChainStep, InPlaceGivesTheSameBits)
{
    std::mt19937_64 rng(44);
    const std::int32_t n = 6;
    Bodies from = Bodies::random(n, rng);
    const std::vector<double> step = randomStep(n, 1.0, rng);
    Bodies separate = from.stepped(step);
    Bodies inPlace = from;
    quenmir::applyChainStep(n, inPlace.view(), step.data(), inPlace.target());
    for (int a = 0; a < kArrays; ++a) {
        for (std::size_t k = 0; k < from.arrays[a].size(); ++k) {
            ASSERT_EQ(bitsOf(inPlace.arrays[a][k]), bitsOf(separate.arrays[a][k])) << "array " << a;
        }
    }
}

// The step in two passes (the rotations, then the translations) gives the
// very bits of applyChainStep: random steps, bodies that do not turn (with
// negative zeros about), zero translations, tiny, huge and NaN rotations,
// and the output in place of the input.
TEST(ApplyChainStep, TwoPassesGiveTheBitsOfOne)
{
    std::mt19937_64 rng(45);
    const std::int32_t n = 9;
    for (int trial = 0; trial < 8; ++trial) {
        Bodies from = Bodies::random(n, rng);
        std::vector<double> step = randomStep(n, trial < 4 ? 1e-2 : 1.0, rng);
        from.arrays[5][0] = -0.0;
        from.vec(6, 1)[2] = -0.0;
        from.origin(1)[1] = -0.0;
        for (int k = 3; k < 6; ++k) {
            step[6 + k] = 0.0;  // body 1 does not turn
        }
        step[12] = 0.0;          // body 2 does not translate along x
        step[6 * 3 + 4] = 1e-200;  // body 3 turns by a tiny angle
        if (trial == 5) {
            step[6 * 4 + 5] = 1e300;
        }
        if (trial == 6) {
            step[6 * 5 + 3] = std::numeric_limits<double>::quiet_NaN();
        }
        const Bodies one = from.stepped(step);
        Bodies turned = Bodies::random(n, rng);
        quenmir::turnChainBodies(n, from.view(), step.data(), turned.target());
        Bodies two(n);
        quenmir::translateTurnedBodies(n, from.view(), turned.view(), step.data(), two.target());
        Bodies inPlace = from;
        quenmir::translateTurnedBodies(n, inPlace.view(), turned.view(), step.data(), inPlace.target());
        for (int a = 0; a < kArrays; ++a) {
            for (std::size_t k = 0; k < from.arrays[a].size(); ++k) {
                ASSERT_EQ(bitsOf(two.arrays[a][k]), bitsOf(one.arrays[a][k])) << "trial " << trial << " array " << a;
                ASSERT_EQ(bitsOf(inPlace.arrays[a][k]), bitsOf(one.arrays[a][k])) << "in place, array " << a;
            }
        }
    }
}

// Rotation vectors whose squares underflow still turn by the exact limit
// R = I + W, and non-finite ones give NaN rather than stale values.
TEST(ApplyChainStep, TinyAndNonFiniteRotations)
{
    Bodies from(2);
    for (auto& array : from.arrays) {
        for (std::size_t k = 0; k < array.size(); ++k) {
            array[k] = k % 3 == 0 ? 1.0 : 0.0;
        }
    }
    std::vector<double> step(12, 0.0);
    step[5] = 1e-200;                                    // body 0: tiny turn about z
    step[9] = std::numeric_limits<double>::quiet_NaN();  // body 1
    const Bodies to = from.stepped(step);
    for (int a = 0; a < kArrays - 1; ++a) {
        const double* turned = to.arrays[a].data();
        EXPECT_EQ(turned[0], 1.0) << "array " << a;
        EXPECT_EQ(turned[1], a < kVectorArrays ? 1e-200 : 0.0) << "array " << a;  // x about the origin at x = 1
        EXPECT_EQ(turned[2], 0.0) << "array " << a;
        EXPECT_TRUE(std::isnan(to.arrays[a][3])) << "array " << a;
    }
    EXPECT_TRUE(std::isnan(to.arrays[7][7 + 3]));
}

// Finite rotation vectors of any length, up to the largest double: |w|^2
// overflows from about 1.34e154 on, and the step must still be a rotation.
// Along one world axis the angle |w| is exact, so the quaternion must be
// (cos(|w|/2), sin(|w|/2) e) to rounding and the axes must turn by that angle
// mod 2 pi; along other directions |w| is rounded by more than 2 pi at these
// sizes, so only the rotation's own properties are checked there: unit
// quaternion, rigid motion, the axis of w left in place, R(q') = R (the
// axes turned as the quaternion says).
TEST(ApplyChainStep, HugeRotationVectorsTurnByTheirAngle)
{
    const double largest = std::numeric_limits<double>::max();
    const double directions[][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 1}, {-3, 4, 0}, {1, -1e-3, 5e-1}};
    for (double size : {1e154, 1.34e154, 2e154, 1e300, largest}) {
        for (const auto& direction : directions) {
            SCOPED_TRACE(testing::Message() << "|w| ~ " << size << " along " << direction[0] << ", "
                                            << direction[1] << ", " << direction[2]);
            const double biggest = std::max({std::fabs(direction[0]), std::fabs(direction[1]), std::fabs(direction[2])});
            double w[3];
            for (int k = 0; k < 3; ++k) {
                w[k] = direction[k] / biggest * size;  // the largest component is exactly `size`
            }
            Bodies from(1);
            const double frame[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            for (int a = 0; a < kArrays - 1; ++a) {
                for (int k = 0; k < 3; ++k) {
                    from.vec(a, 0)[k] = a < 3 ? frame[a][k] : 0.25 * (a + k);
                }
            }
            double* q = from.quaternion(0);
            q[0] = 1.0;
            const std::vector<double> step = {0.5, -0.25, 2.0, w[0], w[1], w[2]};
            Bodies to = from.stepped(step);
            for (int a = 0; a < kArrays; ++a) {
                for (double value : to.arrays[a]) {
                    ASSERT_TRUE(std::isfinite(value)) << "array " << a;
                }
            }
            const double* turned = to.quaternion(0);
            EXPECT_NEAR(dot(turned + 1, turned + 1) + turned[0] * turned[0], 1.0, 1e-15);
            double r[9];
            quaternionMatrix(r, turned);
            for (int a = 0; a < 3; ++a) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(to.vec(a, 0)[k], r[3 * a + k], 2e-15) << "axis " << a;
                }
            }
            // Rigid: the offsets keep their lengths, the sites their distances from the moved origin.
            for (int a = 3; a < kArrays - 1; ++a) {
                double relative[3], before[3];
                for (int k = 0; k < 3; ++k) {
                    const bool isPoint = a >= kVectorArrays;
                    relative[k] = to.vec(a, 0)[k] - (isPoint ? to.origin(0)[k] : 0.0);
                    before[k] = from.vec(a, 0)[k];
                }
                EXPECT_NEAR(std::sqrt(dot(relative, relative)), std::sqrt(dot(before, before)), 1e-15) << a;
            }
            // R w = w: the axis of the rotation stays where it is.
            const double norm = std::sqrt(dot(direction, direction));
            const double axis[3] = {direction[0] / norm, direction[1] / norm, direction[2] / norm};
            double kept[3];
            multiply(kept, r, axis);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(kept[k], axis[k], 1e-15);
            }
            if (dot(direction, direction) == 1.0) {
                const double half = 0.5 * size;  // exact: the angle is `size` itself
                const int along = direction[0] != 0 ? 0 : direction[1] != 0 ? 1 : 2;
                EXPECT_NEAR(turned[0], std::cos(half), 1e-15);
                EXPECT_NEAR(turned[1 + along], direction[along] * std::sin(half), 1e-15);
            }
        }
    }
}

}  // namespace
