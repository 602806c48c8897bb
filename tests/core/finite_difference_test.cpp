// The analytic gradients against central differences of the residuals and of
// the total contact energy, each body moved as a rigid body: its origin by a
// translation, its axes and offsets turned by an exact rotation, its contact
// sites carried along about its origin.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chain_fixture.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

// Moves body b along generalized coordinate k (0-2 translation, 3-5 rotation)
// by h, touching only the entries the arrays hold for it.
void moveBody(ChainData& data, std::int32_t b, int k, double h)
{
    auto has = [&](int position) { return data.input(position).size() >= 3 * static_cast<std::size_t>(b) + 3; };
    if (k < 3) {
        data.origin(b)[k] += h;
        for (int position : {kSiteA, kSiteB}) {
            if (has(position)) {
                data.vec(position, b)[k] += h;
            }
        }
        return;
    }
    const double axis[3] = {k == 3 ? 1.0 : 0.0, k == 4 ? 1.0 : 0.0, k == 5 ? 1.0 : 0.0};
    double r[9];
    rotationAbout(r, axis, h);
    auto turn = [&](double v[3]) {
        const double x = v[0], y = v[1], z = v[2];
        for (int row = 0; row < 3; ++row) {
            v[row] = r[row] * x + r[3 + row] * y + r[6 + row] * z;
        }
    };
    for (int position : {kAxisA, kAxisB, kAxisC, kDistal, kProximal}) {
        if (has(position)) {
            turn(data.vec(position, b));
        }
    }
    for (int position : {kSiteA, kSiteB}) {
        if (has(position)) {
            double* site = data.vec(position, b);
            double lever[3] = {site[0] - data.origin(b)[0], site[1] - data.origin(b)[1], site[2] - data.origin(b)[2]};
            turn(lever);
            for (int e = 0; e < 3; ++e) {
                site[e] = data.origin(b)[e] + lever[e];
            }
        }
    }
}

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

struct WorstError {
    double relative = 0.0;
    std::int32_t body = -1;
    int coordinate = -1;
    std::int32_t column = -1;  // -1 for the contact energy

    void record(double numeric, double analytic, std::int32_t b, int k, std::int32_t c)
    {
        const double error = std::fabs(numeric - analytic) / std::max(1.0, std::fabs(analytic));
        if (error > relative) {
            *this = WorstError{error, b, k, c};
        }
    }
};

std::ostream& operator<<(std::ostream& os, const WorstError& w)
{
    return os << "worst relative error " << w.relative << " at body " << w.body << ", coordinate " << w.coordinate
              << (w.column < 0 ? ", contact energy" : ", column ") << (w.column < 0 ? "" : std::to_string(w.column));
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
                        constraints.record(numeric, gradient[c * rows + row], b, k, c);
                    }
                    const double numeric = (contactEnergy(plus) - contactEnergy(minus)) / (2 * h);
                    contact.record(numeric, at.contactGradient[row], b, k, -1);
                }
            }
            EXPECT_LT(constraints.relative, 1e-6) << constraints;
            EXPECT_LT(contact.relative, 1e-6) << contact;
        }
    }
}

}  // namespace
}  // namespace quenmir
