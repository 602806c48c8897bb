// The Hessian of the Lagrangian against central differences of its gradient
// by the step coordinates x. At x the gradient of phi(x) is the small-motion
// gradient G lambda + w g of the moved chain with each body's rotation rows
// multiplied by J(w_b)', J the left Jacobian of its rotation vector (the
// translation rows need nothing: a translation moves the whole body). Its
// derivative at x = 0 is the Hessian itself, so every entry of the 6N x 6N
// matrix is compared, inside the pattern and outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "chain_fixture.h"
#include "worst_error.h"
#include "geometry/vec3.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

// Gradient of phi by x at the chain moved by h along coordinate k of body b.
std::vector<double> stepGradient(const ChainData& moved, const std::vector<double>& multipliers, double weight,
                                 std::int32_t b, int k, double h)
{
    const auto at = evaluate<std::int64_t>(moved);
    std::vector<double> g(at.contactGradient);
    for (double& value : g) {
        value *= weight;
    }
    for (std::size_t c = 0; c + 1 < at.jc.size(); ++c) {
        for (std::int64_t e = at.jc[c]; e < at.jc[c + 1]; ++e) {
            g[at.ir[e]] += at.pr[e] * multipliers[c];
        }
    }
    if (k >= 3) {
        // J' g = g - a (w x g) + c (w x (w x g)), w = h e_{k-3}, t = |h|.
        const double t2 = h * h;
        const double a = 0.5 - t2 / 24.0 + t2 * t2 / 720.0;       // (1 - cos t) / t^2
        const double c = 1.0 / 6.0 - t2 / 120.0 + t2 * t2 / 5040.0;  // (t - sin t) / t^3
        const double w[3] = {k == 3 ? h : 0.0, k == 4 ? h : 0.0, k == 5 ? h : 0.0};
        double* rot = g.data() + 6 * b + 3;
        double wg[3];
        double wwg[3];
        cross3(wg, w, rot);
        cross3(wwg, w, wg);
        for (int e = 0; e < 3; ++e) {
            rot[e] = rot[e] - a * wg[e] + c * wwg[e];
        }
    }
    return g;
}

struct Place {
    std::int32_t body = -1;
    int coordinate = -1;
    std::int32_t row = -1;
};
using WorstError = testing::WorstError<Place>;

std::ostream& operator<<(std::ostream& os, const WorstError& w)
{
    const Place& p = w.where;
    return os << "worst relative error " << w.relative << " in column " << 6 * p.body + p.coordinate << " (body "
              << p.body << ", coordinate " << p.coordinate << "), row " << p.row << " (body " << p.row / 6
              << ", coordinate " << p.row % 6 << ")";
}

WorstError compareWithDifferences(const ChainData& data, const std::vector<double>& multipliers, double weight,
                                  double h = 1e-5)
{
    const std::int32_t rows = 6 * data.bodyCount;
    const std::vector<double> hessian = evaluateHessian<std::int64_t>(data, multipliers, weight).dense();
    WorstError worst;
    for (std::int32_t b = 0; b < data.bodyCount; ++b) {
        for (int k = 0; k < 6; ++k) {
            ChainData plus = data;
            ChainData minus = data;
            moveBody(plus, b, k, h);
            moveBody(minus, b, k, -h);
            const std::vector<double> up = stepGradient(plus, multipliers, weight, b, k, h);
            const std::vector<double> down = stepGradient(minus, multipliers, weight, b, k, -h);
            const std::int32_t column = 6 * b + k;
            for (std::int32_t r = 0; r < rows; ++r) {
                worst.record((up[r] - down[r]) / (2 * h), hessian[column * rows + r], Place{b, k, r});
            }
        }
    }
    return worst;
}

TEST(HessianFiniteDifferences, RandomChainsOfOneToNineBodies)
{
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    for (int trial = 0; trial < 2; ++trial) {
        for (std::int32_t n = 1; n <= 9; ++n) {
            const ChainData data = randomChain(n, rng);
            const WorstError worst = compareWithDifferences(data, randomMultipliers(data, rng), weight(rng));
            EXPECT_LT(worst.relative, 1e-6) << "N = " << n << ", trial " << trial << ": " << worst;
        }
    }
}

// Chains that reach the special branches of the formulas: a separation of
// zero (the force vanishes, K = w I), bend angles of 1e-3 (second
// derivatives of order 1/angle), contact that dominates the constraints.
TEST(HessianFiniteDifferences, CoincidentSitesNearlyStraightChainAndStrongContact)
{
    std::mt19937_64 rng(78);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);

    ChainData coincident = randomChain(7, rng);
    for (std::int32_t j : {0, 2}) {
        std::copy_n(coincident.vec(kSiteA, j), 3, coincident.vec(kSiteB, j + 3));
    }

    ChainData straight = randomChain(6, rng);
    for (std::int32_t b = 1; b < straight.bodyCount; ++b) {
        double axis[3] = {unit(rng), unit(rng), unit(rng)};
        const double len = norm3(axis);
        for (double& e : axis) {
            e /= len;
        }
        double r[9];
        rotationAbout(r, axis, 1e-3);
        for (int position : {kAxisA, kAxisB, kAxisC}) {
            if (straight.input(position).size() >= 3 * static_cast<std::size_t>(b) + 3) {
                const double* u = straight.vec(position, b - 1);
                double* v = straight.vec(position, b);
                for (int row = 0; row < 3; ++row) {
                    v[row] = r[row] * u[0] + r[3 + row] * u[1] + r[6 + row] * u[2];
                }
            }
        }
    }

    ChainData strong = randomChain(8, rng);
    strong.contactStrength = 40.0;
    strong.contactWidth = 0.6;
    for (std::int32_t j = 0; j + 3 < strong.bodyCount; ++j) {
        for (int e = 0; e < 3; ++e) {
            strong.vec(kSiteB, j + 3)[e] = strong.vec(kSiteA, j)[e] + 0.3 * unit(rng);
        }
    }

    // The bend angles' third derivatives grow as 1/angle^3: the straight
    // chain takes a step well below its angles.
    const struct {
        const char* name;
        const ChainData& data;
        double step;
    } cases[] = {{"coincident sites", coincident, 1e-5}, {"nearly straight", straight, 1e-7},
                 {"strong contact", strong, 1e-5}};
    for (const auto& c : cases) {
        const WorstError worst = compareWithDifferences(c.data, randomMultipliers(c.data, rng), 1.3, c.step);
        EXPECT_LT(worst.relative, 1e-6) << c.name << ": " << worst;
    }
}

}  // namespace
}  // namespace quenmir
