// Guards the KKT call's bits against rewrites of its assembly and
// factorisation: each case is a seeded chain (elastic W or a user's W), the
// test hashes the bits of the solutions, backward errors, inertia and
// report (FNV-1a, 64 bits) and compares with digests recorded from the
// implementation of commit a3b0591. Only cases that the block LDL' solves:
// the band LU fallback is free to change. To re-record (another libm, or a
// platform whose random streams differ), run this test with
// QUENMIR_PRINT_DIGESTS=1 set against the sources of that commit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "chain/kkt_layout.h"
#include "kkt_fixture.h"

namespace quenmir {
namespace {

using namespace quenmir::testing;

struct DigestCase {
    std::int32_t bodies;
    double tau;
    double jointTau;
    double delta;
    double shift;  // user W = elastic W + shift I; NaN: the elastic W
    std::int32_t first;
};

constexpr DigestCase kCases[] = {
    {1, 0.0, 0.0, 1e-12, NAN, 2},   {2, 0.1, 0.0, 1e-12, NAN, 2},   {3, 0.0, 0.5, 0.0, NAN, 2},
    {5, 1.0, 0.0, 1e-8, NAN, 2},    {7, 0.0, 0.0, 1e-12, NAN, 1},   {30, 0.1, 0.0, 1e-12, NAN, 2},
    {30, 0.0, 0.2, 1e-12, NAN, 2},  {64, 10.0, 1.0, 1e-3, NAN, 2},  {200, 0.1, 0.0, 1e-12, NAN, 2},
    {6, 0.0, 0.0, 1e-12, -0.3, 2},  {12, 0.5, 0.1, 1e-12, 2.0, 2},  {20, 0.0, 0.0, 5.0, -1.0, 2},
    {20, 0.0, 0.0, 1e-12, -30.0, 1},
};
constexpr std::size_t kCaseCount = sizeof kCases / sizeof kCases[0];

std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) {
        hash = (hash ^ p[i]) * 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t digestOf(const DigestCase& c, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const ChainData data = randomChain(c.bodies, rng);
    const std::vector<double> multipliers = randomMultipliers(data, rng);
    const bool user = !std::isnan(c.shift);
    std::vector<double> w;
    if (user) {
        w = denseElasticW(data, multipliers, 1.0);
        const std::int64_t nQ = 6 * std::int64_t{c.bodies};
        for (std::int64_t i = 0; i < nQ; ++i) {
            w[i * nQ + i] += c.shift;
        }
    }
    KktRun run = makeKktRun(data, multipliers, 1.0, c.tau, c.delta, user ? &w : nullptr, c.first);
    run.problem.jointTau = c.jointTau;
    run.factor();
    EXPECT_FALSE(run.report.fallback);
    const std::int64_t n = kkt::unknownCountFor(c.bodies);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> rhs(3 * n);
    for (double& v : rhs) {
        v = unit(rng);
    }
    std::vector<double> errors;
    const std::vector<double> x = run.solve(rhs, &errors);
    const KktReport& r = run.report;
    const double reals[3] = {r.minPivot, r.maxGrowth, r.normK};
    const std::int64_t counts[5] = {r.merges, r.positive, r.negative, r.zero, r.refined ? 1 : 0};
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    hash = fnv1a(hash, x.data(), x.size() * sizeof(double));
    hash = fnv1a(hash, errors.data(), errors.size() * sizeof(double));
    hash = fnv1a(hash, reals, sizeof reals);
    return fnv1a(hash, counts, sizeof counts);
}

// Recorded from a3b0591, in the order of kCases.
constexpr std::uint64_t kRecorded[kCaseCount] = {
    0xaf8af966e4dfcfcbULL,
    0xf4daef891da18876ULL,
    0xd20c3f279cfc242cULL,
    0xccd9df7c82ffb1b2ULL,
    0x9e4c31e2942ae24cULL,
    0x04518aea1d99e96fULL,
    0xb095825ee68f0303ULL,
    0x6277c1b62c769854ULL,
    0xfd568002d2802befULL,
    0xd7e2d24a76cf4be1ULL,
    0x6867107fa254ec34ULL,
    0xa3f13a64303c42a2ULL,
    0x03216b2a245419bdULL,
};

TEST(KktDigest, SolutionsInertiaAndReportKeepTheirBits)
{
    const bool print = std::getenv("QUENMIR_PRINT_DIGESTS") != nullptr;
    for (std::size_t k = 0; k < kCaseCount; ++k) {
        const std::uint64_t digest = digestOf(kCases[k], 4000 + k);
        if (print) {
            std::printf("    0x%016llxULL,\n", static_cast<unsigned long long>(digest));
        } else {
            EXPECT_EQ(digest, kRecorded[k]) << "case " << k;
        }
    }
}

}  // namespace
}  // namespace quenmir
