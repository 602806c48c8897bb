// The analytic gradients against central differences of the residuals and of
// the total contact energy, each body moved as a rigid body: its origin by a
// translation, its axes and offsets turned by an exact rotation, its contact
// sites carried along about its origin.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chain_fixture.h"
#include "worst_error.h"
#include "geometry/vec3.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

// Sums strength * exp(-|d|^2 / width^2) over the pairs (j, j + 3), giving the scalar whose slope
// contactGradient should be. With fewer than four bodies the loop does not run and the energy is
// 0.
double contactEnergy(ChainData& data)
{
    const double sigmaSquared = data.contactWidth * data.contactWidth;
    double energy = 0.0;
    for (std::int32_t j = 0; j + 3 < data.bodyCount; ++j) {
        double d[3];
        for (int e = 0; e < 3; ++e) {
            d[e] = data.vec(kSiteA, j)[e] - data.vec(kSiteB, j + 3)[e];
        }
        energy += data.contactStrength * std::exp(-dot3(d, d) / sigmaSquared);
    }
    return energy;
}

struct Place {
    std::int32_t body = -1;
    int coordinate = -1;
    std::int32_t column = -1;  // -1 for the contact energy
};
using WorstError = testing::WorstError<Place>;

std::ostream& operator<<(std::ostream& os, const WorstError& w)
{
    const Place& p = w.where;
    return os << "worst relative error " << w.relative << " at body " << p.body << ", coordinate " << p.coordinate
              << (p.column < 0 ? ", contact energy" : ", column ") << (p.column < 0 ? "" : std::to_string(p.column));
}

TEST(FiniteDifferences, GradientsMatchRigidBodyMotionOfEveryBody)
{
    const double h = 1e-5;
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 3; ++trial) {
        for (std::int32_t n = 1; n <= 9; ++n) {
            SCOPED_TRACE(::testing::Message() << "N = " << n << ", trial " << trial);
            ChainData base = randomChain(n, rng);
            const auto at = evaluate<std::int64_t>(base);
            const std::int32_t rows = 6 * n;
            const std::vector<double> gradient = at.denseGradient(rows);

            WorstError constraints;
            WorstError contact;
            for (std::int32_t b = 0; b < n; ++b) {
                for (int k = 0; k < 6; ++k) {
                    ChainData plus = base;
                    ChainData minus = base;
                    moveBody(plus, b, k, h);
                    moveBody(minus, b, k, -h);
                    const auto up = evaluate<std::int64_t>(plus);
                    const auto down = evaluate<std::int64_t>(minus);
                    const std::int32_t row = 6 * b + k;
                    for (std::int32_t c = 0; c < base.constraintCount; ++c) {
                        const double numeric = (up.constraintValues[c] - down.constraintValues[c]) / (2 * h);
                        constraints.record(numeric, gradient[c * rows + row], Place{b, k, c});
                    }
                    const double numeric = (contactEnergy(plus) - contactEnergy(minus)) / (2 * h);
                    contact.record(numeric, at.contactGradient[row], Place{b, k, -1});
                }
            }
            EXPECT_LT(constraints.relative, 1e-6) << constraints;
            EXPECT_LT(contact.relative, 1e-6) << contact;
        }
    }
}

// The worst error is NaN-proof: a NaN on either side, wherever it comes
// among good differences, is the worst and fails the bound.
TEST(FiniteDifferences, ANanDifferenceIsTheWorstError)
{
    const double good = 1.0 + 1e-9;
    for (int at = 0; at < 3; ++at) {
        for (const bool numericSide : {true, false}) {
            WorstError worst;
            for (int k = 0; k < 3; ++k) {
                const double value = k == at ? NAN : good;
                worst.record(numericSide ? value : 1.0, numericSide ? 1.0 : value, Place{0, k, 0});
            }
            EXPECT_FALSE(worst.relative < 1e-6) << "NaN at " << at;
            EXPECT_EQ(worst.where.coordinate, at);
        }
    }
    WorstError overflow;
    overflow.record(INFINITY, 1.0, Place{0, 0, 0});
    EXPECT_FALSE(overflow.relative < 1e-6);
}

}  // namespace
}  // namespace quenmir
