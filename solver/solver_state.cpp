#include "solver/solver_state.h"

#include <algorithm>
#include <cmath>

#include "solver/step_pieces.h"

namespace quenmir {

double secondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

namespace {

void sizePose(Pose& pose, const Chain& chain)
{
    pose.chain = chain;
    sizeElasticPose(pose.elastic, chain.bodyCount);
}

}  // namespace

void startSolverState(SolverState& s, const Chain& chain, const Options& options)
{
    const std::int32_t N = chain.bodyCount;
    const auto n = static_cast<std::size_t>(N);
    s.bodyCount = N;
    s.hard = hardCount(N);
    s.settings.options = options;
    sizePose(s.current, chain);
    sizePose(s.trial, chain);
    sizePose(s.other, chain);
    sizePose(s.turned, chain);
    sizeLeastSquares(s.leastSquares, N);
    NewtonSystem& k = s.newton;
    k.bodyCount = N;
    const KktStorage size = kktWorkspaceSize(N);
    k.doubles.assign(size.doubles, 0.0);
    k.indices.assign(size.indices, 0);
    k.offsets.assign(size.offsets, 0);
    k.workspace = KktWorkspace{k.doubles.data(), k.indices.data(), k.offsets.data()};
    k.fallback = KktWorkspace{nullptr, nullptr, nullptr};
    k.factored = false;
    s.lambda.assign(6 * n + 3, 0.0);
    s.rhs.assign(9 * n + 6, 0.0);
    for (std::vector<double>* v : {&s.dq, &s.dqTry, &s.step, &s.correction[0], &s.correction[1], &s.scratch,
                                   &s.scratch2}) {
        v->assign(6 * n, 0.0);
    }
    for (std::vector<double>* v : {&s.yNew, &s.yTry, &s.scratchY, &s.y, &s.yLs, &s.nu}) {
        v->assign(3 * n + 6, 0.0);
    }
    s.floorChain = chain;
    s.saddleChain = chain;
    s.floorY.assign(3 * n + 6, 0.0);
    s.saddleY.assign(3 * n + 6, 0.0);
    s.changeCount = 0;
    s.miss.assign(n > 0 ? 3 * (n - 1) : 0, 0.0);
    s.nuEach = false;
    s.tauTrust = 0;
    s.tauLast = 0;
}

void evaluatePose(SolverState& s, Pose& pose)
{
    const auto t = std::chrono::steady_clock::now();
    evaluateElastic(pose.chain, s.settings.options.kappa, pose.elastic);
    s.summary->seconds.evaluation += secondsSince(t);
    ++s.summary->counts.evaluations;
}

void measureCurrent(SolverState& s)
{
    auto t = std::chrono::steady_clock::now();
    factorLeastSquares(s.leastSquares, s.current.chain, s.settings.units);
    s.summary->seconds.factorisation += secondsSince(t);
    ++s.summary->counts.leastSquares;
    t = std::chrono::steady_clock::now();
    leastSquaresMultipliers(s.leastSquares, s.current.elastic, s.yLs.data());
    s.summary->seconds.linear += secondsSince(t);
    s.residual = elasticKkt(s.current.elastic, s.yLs.data(), s.settings.units, s.scratch.data());
}

const KktReport& factorNewton(SolverState& s, double tau)
{
    NewtonSystem& k = s.newton;
    const auto t = std::chrono::steady_clock::now();
    k.problem = KktProblem<int>{};
    k.problem.chain = chainInputs(s.current.chain, solverEpsilon);
    k.problem.multipliers = s.lambda.data();
    k.problem.kappa = s.settings.options.kappa;
    k.problem.tau = metricRotationWeight * tau;
    k.problem.jointTau = tau;
    k.problem.delta = s.settings.delta;
    k.problem.userHessian = nullptr;
    k.report = factorChainKkt(k.problem, k.workspace);
    ++s.summary->counts.factorisations;
    if (k.report.fallbackNeeded) {
        if (k.fallbackDoubles.empty()) {
            // The band LU's storage, asked for only when the monitor trips.
            const KktStorage size = kktFallbackSize(k.bodyCount);
            k.fallbackDoubles.assign(size.doubles, 0.0);
            k.fallbackIndices.assign(size.indices, 0);
            k.fallback = KktWorkspace{k.fallbackDoubles.data(), k.fallbackIndices.data(), nullptr};
        }
        factorChainKktFallback(k.problem, k.workspace, k.fallback, k.report);
        ++s.summary->counts.fallbacks;
    }
    k.factored = true;
    s.summary->seconds.factorisation += secondsSince(t);
    return k.report;
}

void solveNewton(SolverState& s, const double* rhs, double* dq, double* y)
{
    NewtonSystem& k = s.newton;
    const auto t = std::chrono::steady_clock::now();
    solveChainKkt(k.problem, k.workspace, k.fallback, k.report, rhs, 1, dq, y, &k.backwardError);
    s.summary->seconds.linear += secondsSince(t);
}

}  // namespace quenmir
