// The one state of a solve, owned by the loop (solve_elastic.cpp) and passed
// explicitly to every strategy: the poses, the workspace allocated once per
// solve, the multipliers, the merit's weights, tau, the records and counts.
// Nothing here is allocated inside the iterations: every vector is sized by
// startSolverState, and poses change places by swap.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "chain/chain_kkt.h"
#include "solver/chain_model.h"
#include "solver/elastic_problem.h"
#include "solver/solve_elastic.h"

namespace quenmir {

// A chain with its evaluation.
struct Pose {
    Chain chain;
    ElasticPose elastic;
};

// The Newton KKT system of one pose: factored for a tau, solved for any
// right-hand side. Two factorisations' storage for the whole solve: the
// inertia correction tries a tau in one while the other keeps the last tau
// accepted, whose system the curvature correction solves again. A slot that
// holds the current problem's assembly factors a new tau from it
// (refactorChainKkt: G and H are not evaluated again, the bits are those of
// a fresh factorisation).
struct KktSlot {
    KktStore<double> doubles, fallbackDoubles;
    KktStore<std::int32_t> indices, fallbackIndices;
    KktStore<std::int64_t> offsets;
    KktWorkspace workspace{}, fallback{};
    KktProblem<int> problem{};
    KktReport report{};
    bool factored = false;         // at the current problem
    std::int64_t assembled = -1;   // the problem whose assembly the workspace keeps
};
struct NewtonSystem {
    std::int32_t bodyCount = 0;
    KktSlot slots[2];
    int active = 0;  // the slot factored last
    int kept = -1;   // the slot of the accepted tau, or -1
    std::int64_t problem = 0;  // counts the problems (a pose with its multipliers)
    double backwardError = 0;
};

// Settings fixed for the whole solve (setup in solve_elastic.cpp).
struct SolveSettings {
    Options options;
    ElasticUnits units{};
    double scale = 1;      // kappa + 2 contactStrength / contactWidth^2
    double tauFloor = 0;   // options.tauFloor * scale
    double delta = 0;      // options.delta / scale
    double roundingFloor = 0;
    double tolerance = 0;  // max(options.tolerance, roundingFloor)
    double extent = 1;     // the largest coordinate, length units
};

// The widest block the saddle escape iterates with (directions of negative
// curvature taken together, plus two).
inline constexpr std::int32_t escapeBlockWidth = 8;

struct SolverState {
    SolveSettings settings;
    std::int32_t bodyCount = 0;
    std::int32_t hard = 0;  // 3N + 6

    // The stage's current pose, a trial pose and a second one for the
    // corrections and extensions, kept poses (the floor's, the saddle's).
    Pose current, trial, other, turned;
    // The accepted trial pose and the weights while a saddle escape is tried
    // in a stage (newton_stage), for when it finds no move.
    Pose held;
    Chain escaped;  // the pose a saddle escape on the way moves to
    std::vector<double> nuHeld;
    LeastSquaresSystem leastSquares;  // factored at `current`
    NewtonSystem newton;

    // Vectors of the step, sized once.
    std::vector<double> lambda;          // 6N + 3
    std::vector<double> rhs;             // 9N + 6
    std::vector<double> dq, yNew;        // the accepted tau's step
    std::vector<double> dqTry, yTry;     // a tau being tried
    std::vector<double> step;            // the move being tried (6N)
    std::vector<double> correction[2];   // second-order, curvature (6N)
    std::vector<double> miss;            // the bend angles' miss (3(N - 1))
    std::vector<double> scratch, scratch2;  // 6N
    std::vector<double> scratchY;        // 3N + 6

    // Multipliers: y (Newton's), yLs (the pose's least-squares ones).
    std::vector<double> y, yLs;
    // The merit's weights nu (3N + 6), and whether they are one each.
    std::vector<double> nu;
    bool nuEach = false;

    // tau: the trust region's (the inverse radius) and the last one the
    // inertia raised, which the next correction starts from.
    double tauTrust = 0;
    double tauLast = 0;

    // The current pose's measures.
    KktResidual residual{};

    // Kept poses: the pose within the rounding floor that a step tries to
    // better, and the saddle point an escape left.
    Chain floorChain, saddleChain;
    std::vector<double> floorY, saddleY;

    // The path mode's tangent (6N) and the body origins of its predicted
    // pose (3N); the saddle escape's block and its image (escapeBlockWidth
    // columns of 6N each).
    std::vector<double> tangent, predicted;
    std::vector<double> block, blockImage;

    // The merit's changes of the stage's last 20 steps (a ring).
    double changes[20] = {};
    std::int32_t changeCount = 0;

    // Where the continuation stands, for the callback.
    std::int32_t stage = 0;
    double fraction = 0;  // of the move solved
    double trying = 0;    // the fraction the stage aims at
    const SolverCallback* callback = nullptr;

    Summary* summary = nullptr;
    std::chrono::steady_clock::time_point started;
};

// Sizes everything for the chain's N (the only allocation of the solve).
void startSolverState(SolverState& state, const Chain& chain, const Options& options);

// Seconds since `since`.
double secondsSince(std::chrono::steady_clock::time_point since);

// Evaluate `pose` (counted, timed); a trial pose without grad E, which
// completePose adds once the pose is taken.
void evaluatePose(SolverState& state, Pose& pose);
void evaluateTrialPose(SolverState& state, Pose& pose);
void completePose(SolverState& state, Pose& pose);
// Factor the least-squares system at `current` and set yLs and the
// residual (counted, timed).
void measureCurrent(SolverState& state);
// The least-squares system factored at `current` (counted, timed), unless
// it already is (the second-order correction of every trial step at a pose
// asks for it).
void factorLeastSquaresAtCurrent(SolverState& state);

// The Newton system at `current` for tau (D weight 1e-4 tau, J weight
// tau): factored, the fallback taken when the monitor asks. Counted, timed.
const KktReport& factorNewton(SolverState& state, double tau);
// Solve the system factored last for rhs (9N + 6): dq (6N), y (3N + 6).
void solveNewton(SolverState& state, const double* rhs, double* dq, double* y);
// Keep the system factored last (the accepted tau's), so that the next
// factorisations go to the other slot.
void keepNewton(SolverState& state);
// A new problem (a pose, or new multipliers for its Hessian): no
// factorisation or assembly is of it.
void forgetNewton(SolverState& state);
// Solve the system at tau for rhs, from the kept or the last factorisation
// when it is of tau, else factored again.
void solveNewtonAt(SolverState& state, double tau, const double* rhs, double* dq, double* y);

}  // namespace quenmir
