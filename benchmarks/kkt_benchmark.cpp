// Figures for the KKT factorisation, part by part, beside the evaluations it
// contains, on random well-conditioned chains (not a test: nothing passes or
// fails). For each N: the fastest repetition, in seconds, of evaluateChain, of
// evaluateLagrangianHessian (its sparse columns, as quenmir_hessian gives
// them), of evaluateKktDerivatives (G into the workspace), of the assembly
// and factorisation (done together, H evaluated into the panels), of a
// refactorisation at another tau (refactorChainKkt: no evaluation), of one
// plain block solve, and of solveChainKkt (a solve, the backward error from
// one product with K, a refinement only when it is needed), of the whole;
// then the block kernels' flops and rate, and the panel storage in MB.
//
//     quenmir_kkt_benchmark [N ...]      (default 1000 10000 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "chain/kkt_factorisation.h"
#include "chain/kkt_layout.h"
#include "chain/kkt_workspace.h"
#include "kkt_fixture.h"

namespace {

using namespace quenmir;
using namespace quenmir::testing;
using Clock = std::chrono::steady_clock;

template <typename F>
double fastest(int repetitions, F&& f)
{
    std::vector<double> seconds;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = Clock::now();
        f();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds.front();  // the fastest: other processes only ever add
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::int32_t> counts;
    for (int k = 1; k < argc; ++k) {
        counts.push_back(static_cast<std::int32_t>(std::atol(argv[k])));
    }
    if (counts.empty()) {
        counts = {1000, 10000, 100000};
    }
    std::printf("fastest of the repetitions, seconds per call (random chain, kappa 1, tau 0.1, delta 1e-12)\n");
    std::printf("%8s | %9s %9s | %9s %9s %9s %9s %9s | %9s | %9s %7s | %8s %9s\n", "N", "quenmir", "hessian",
                "evaluate", "asm+factor", "refactor", "solve", "solve+ref", "kkt total", "flops", "GF/s", "MB",
                "backward");
    for (const std::int32_t n : counts) {
        std::mt19937_64 rng(42);
        const ChainData data = randomChain(n, rng);
        const std::vector<double> multipliers = randomMultipliers(data, rng);
        KktRun run = makeKktRun(data, multipliers, 1.0, 0.1, 1e-12);
        const KktWorkspace workspace{run.doubles.data(), run.indices.data(), run.offsets.data()};
        const KktWorkspace none{nullptr, nullptr, nullptr};
        const kkt::Parts parts = kkt::carve(n, run.doubles.data(), run.indices.data(), run.offsets.data());
        const std::int64_t unknowns = kkt::unknownCountFor(n);
        std::vector<double> rhs(unknowns), dq(6 * std::size_t(n)), y(kkt::multiplierCountFor(n)), x(unknowns);
        for (double& v : rhs) {
            v = std::uniform_real_distribution<double>(-1, 1)(rng);
        }
        double error = 0;
        const int repetitions = n >= 100000 ? 5 : 11;
        const double tQuenmir = fastest(repetitions, [&] {
            for (std::int32_t i = 0; i < 6 * n; ++i) {
                parts.contact[i] = 0;
            }
            evaluateChain(run.problem.chain,
                          ChainOutputs<std::int32_t>{parts.values,
                                                     {parts.gradientValues, parts.gradientRows, parts.gradientStarts},
                                                     parts.contact});
        });
        std::vector<double> hessianValues(hessianEntryCountFor(n));
        std::vector<std::int32_t> hessianRows(hessianEntryCountFor(n)), hessianStarts(6 * std::size_t(n) + 1);
        const double tHessian = fastest(repetitions, [&] {
            evaluateLagrangianHessian(run.problem.chain, multipliers.data(), 1.0,
                                      SparseColumns<std::int32_t>{hessianValues.data(), hessianRows.data(),
                                                                  hessianStarts.data()});
        });
        const double tEvaluation = fastest(repetitions, [&] { evaluateKktDerivatives(run.problem, workspace); });
        KktReport report{};
        const double tFactor = fastest(repetitions, [&] { report = factorEvaluatedKkt(run.problem, workspace); });
        KktProblem<std::int64_t> retried = run.problem;
        retried.tau = 1.0;
        const double tRefactor = fastest(repetitions, [&] { refactorChainKkt(retried, workspace); });
        report = refactorChainKkt(run.problem, workspace);
        const double tSolve = fastest(repetitions, [&] {
            std::copy(rhs.begin(), rhs.end(), x.begin());
            kkt::solveBlocks(n, parts.records, static_cast<std::int32_t>(parts.committed[0]), parts.panels,
                             parts.perm, parts.kind, x.data(), parts.local);
        });
        const double tRefined = fastest(repetitions, [&] {
            solveChainKkt(run.problem, workspace, none, report, rhs.data(), 1, dq.data(), y.data(), &error);
        });
        const double tTotal = fastest(repetitions, [&] {
            KktReport r = factorChainKkt(run.problem, workspace);
            solveChainKkt(run.problem, workspace, none, r, rhs.data(), 1, dq.data(), y.data(), &error);
        });
        // The kernels' multiply-adds per interior body: Bunch-Kaufman on the
        // 27 x 9 panel and the rank-9 update of the 18 x 18 triangle.
        double flops = 0;
        for (int k = 0; k < 9; ++k) {
            flops += 2.0 * (9 - k - 1) * (27 - k) / 1.0;
        }
        flops = (flops + 2.0 * 9 * 18 * 19 / 2) * n;
        const double megabytes = 2.0 * 8.0 * static_cast<double>(parts.initialOffsets[n - 1]) / 1e6;
        std::printf("%8d | %9.4f %9.4f | %9.4f %9.4f %9.4f %9.4f %9.4f | %9.4f | %9.2e %7.2f | %8.0f %9.1e\n", n,
                    tQuenmir, tHessian, tEvaluation, tFactor, tRefactor, tSolve, tRefined, tTotal, flops,
                    flops / tFactor / 1e9, megabytes, error);
    }
    return 0;
}
