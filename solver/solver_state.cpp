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
    sizePose(s.held, chain);
    s.escaped = chain;
    sizeLeastSquares(s.leastSquares, N);
    NewtonSystem& k = s.newton;
    k.bodyCount = N;
    const KktStorage size = kktWorkspaceSize(N);
    for (KktSlot& slot : k.slots) {
        sizeKktStore(slot.doubles, size.doubles);
        sizeKktStore(slot.indices, size.indices);
        sizeKktStore(slot.offsets, size.offsets);
        slot.workspace = KktWorkspace{slot.doubles.data(), slot.indices.data(), slot.offsets.data()};
        slot.fallback = KktWorkspace{nullptr, nullptr, nullptr};
        slot.factored = false;
    }
    k.active = 0;
    k.kept = -1;
    s.lambda.assign(6 * n + 3, 0.0);
    s.rhs.assign(9 * n + 6, 0.0);
    for (std::vector<double>* v : {&s.dq, &s.dqTry, &s.step, &s.correction[0], &s.correction[1], &s.scratch,
                                   &s.scratch2}) {
        v->assign(6 * n, 0.0);
    }
    for (std::vector<double>* v : {&s.yNew, &s.yTry, &s.scratchY, &s.y, &s.yLs, &s.nu, &s.nuHeld}) {
        v->assign(3 * n + 6, 0.0);
    }
    s.tangent.assign(6 * n, 0.0);
    s.predicted.assign(3 * n, 0.0);
    s.block.assign(static_cast<std::size_t>(escapeBlockWidth) * 6 * n, 0.0);
    s.blockImage.assign(static_cast<std::size_t>(escapeBlockWidth) * 6 * n, 0.0);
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

namespace {

void evaluateAs(SolverState& s, Pose& pose, bool withGradient)
{
    const auto t = std::chrono::steady_clock::now();
    evaluateElastic(pose.chain, s.settings.options.kappa, pose.elastic, withGradient);
    pose.elastic.evaluation = s.summary->counts.evaluations;
    s.summary->seconds.evaluation += secondsSince(t);
    ++s.summary->counts.evaluations;
}

}  // namespace

void evaluatePose(SolverState& s, Pose& pose) { evaluateAs(s, pose, true); }

void evaluateTrialPose(SolverState& s, Pose& pose) { evaluateAs(s, pose, false); }

void completePose(SolverState& s, Pose& pose)
{
    if (!pose.elastic.hasGradient) {
        const auto t = std::chrono::steady_clock::now();
        elasticGradient(pose.elastic);
        s.summary->seconds.evaluation += secondsSince(t);
    }
}

void factorLeastSquaresAtCurrent(SolverState& s)
{
    if (s.leastSquares.factored && s.leastSquares.evaluation == s.current.elastic.evaluation) {
        return;
    }
    const auto t = std::chrono::steady_clock::now();
    factorLeastSquares(s.leastSquares, s.current.chain, s.settings.units);
    s.leastSquares.evaluation = s.current.elastic.evaluation;
    s.summary->seconds.factorisation += secondsSince(t);
    ++s.summary->counts.leastSquares;
}

void measureCurrent(SolverState& s)
{
    factorLeastSquaresAtCurrent(s);
    const auto t = std::chrono::steady_clock::now();
    leastSquaresMultipliers(s.leastSquares, s.current.elastic, s.yLs.data());
    s.summary->seconds.linear += secondsSince(t);
    s.residual = elasticKkt(s.current.elastic, s.yLs.data(), s.settings.units, s.scratch.data());
}

const KktReport& factorNewton(SolverState& s, double tau)
{
    NewtonSystem& k = s.newton;
    const auto t = std::chrono::steady_clock::now();
    k.active = k.kept == 0 ? 1 : 0;
    KktSlot& slot = k.slots[k.active];
    slot.problem = KktProblem<int>{};
    slot.problem.chain = chainInputs(s.current.chain, solverEpsilon);
    slot.problem.multipliers = s.lambda.data();
    slot.problem.kappa = s.settings.options.kappa;
    slot.problem.tau = metricRotationWeight * tau;
    slot.problem.jointTau = tau;
    slot.problem.delta = s.settings.delta;
    slot.problem.userHessian = nullptr;
    if (slot.assembled == k.problem) {
        slot.report = refactorChainKkt(slot.problem, slot.workspace);
        ++s.summary->counts.refactorisations;
    } else {
        slot.report = factorChainKkt(slot.problem, slot.workspace);
        slot.assembled = k.problem;
    }
    ++s.summary->counts.factorisations;
    if (slot.report.fallbackNeeded) {
        // The band LU's storage, asked for only when the monitor trips.
        slot.fallback = fallbackStorage(slot.fallbackDoubles, slot.fallbackIndices, k.bodyCount);
        factorChainKktFallback(slot.problem, slot.workspace, slot.fallback, slot.report);
        ++s.summary->counts.fallbacks;
    }
    slot.factored = true;
    s.summary->seconds.factorisation += secondsSince(t);
    return slot.report;
}

namespace {

void solveSlot(SolverState& s, KktSlot& slot, const double* rhs, double* dq, double* y)
{
    const auto t = std::chrono::steady_clock::now();
    solveChainKkt(slot.problem, slot.workspace, slot.fallback, slot.report, rhs, 1, dq, y, &s.newton.backwardError);
    s.summary->seconds.linear += secondsSince(t);
}

}  // namespace

void solveNewton(SolverState& s, const double* rhs, double* dq, double* y)
{
    solveSlot(s, s.newton.slots[s.newton.active], rhs, dq, y);
}

void keepNewton(SolverState& s) { s.newton.kept = s.newton.active; }

void forgetNewton(SolverState& s)
{
    for (KktSlot& slot : s.newton.slots) {
        slot.factored = false;
    }
    s.newton.kept = -1;
    ++s.newton.problem;
}

void solveNewtonAt(SolverState& s, double tau, const double* rhs, double* dq, double* y)
{
    NewtonSystem& k = s.newton;
    for (int index : {k.kept, k.active}) {
        if (index >= 0 && k.slots[index].factored && k.slots[index].problem.jointTau == tau) {
            solveSlot(s, k.slots[index], rhs, dq, y);
            return;
        }
    }
    factorNewton(s, tau);
    solveNewton(s, rhs, dq, y);
}

}  // namespace quenmir
