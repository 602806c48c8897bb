// The elastic problem at a pose, shared by the solver, the prestress and the
// KKT-point check: the energy
//
//     E = kappa/2 |c_bend|^2 + contact energy,   grad = kappa G_bend c_bend + g,
//
// the hard constraints c_h (joint gaps, clamp, anchor) with their gradient
// columns G_h, the KKT residual of E + y' c_h in the chain's own units, the
// least-squares multipliers, and the l1 merit E + sum_k nu_k |c_h,k| with its
// change summed term by term.
//
// Residual order (chain/chain.h): link i owns columns 6i .. 6i+5, the joint
// gaps x, y, z, then the bend angles of axisA, axisC, axisB; the clamp the
// six after the links, the anchor the last three. The hard constraints, in
// the order of every multiplier vector here: the joint gaps of every link,
// then the clamp's six, then the anchor's three (3N + 6).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "chain/chain_kkt.h"
#include "solver/chain_model.h"
#include "solver/huge_pages.h"

namespace quenmir {

// The relative accuracy the solver evaluates with: the hosts' double
// epsilon, as the Octave and Python modules set it.
inline constexpr double solverEpsilon = 2.220446049250313e-16;

inline std::int32_t hardCount(std::int32_t bodyCount) { return 3 * bodyCount + 6; }
inline std::int32_t bendCount(std::int32_t bodyCount) { return 3 * (bodyCount - 1); }
// The residual (gradient column) of hard constraint k and of bend angle k.
inline std::int32_t hardColumn(std::int32_t bodyCount, std::int32_t k)
{
    const std::int32_t joints = 3 * (bodyCount - 1);
    return k < joints ? 6 * (k / 3) + k % 3 : 6 * (bodyCount - 1) + (k - joints);
}
inline std::int32_t bendColumn(std::int32_t k) { return 6 * (k / 3) + 3 + k % 3; }

// One pose's evaluation, storage sized once (sizeElasticPose) and reused.
struct ElasticPose {
    std::int32_t bodyCount = 0;
    double kappa = 1;
    std::vector<double> values;    // c, 6N + 3
    std::vector<double> gradient;  // G, compressed columns: 42N - 9 entries
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> starts;  // 6N + 4
    std::vector<double> contact;   // g, 6N
    std::vector<double> grad;      // grad E, 6N (when hasGradient)
    bool hasGradient = false;
    std::vector<double> hard;      // c_h, 3N + 6
    std::vector<double> bend;      // c_bend, 3(N - 1)
    double bendEnergy = 0;
    double contactEnergy = 0;
    double energy = 0;
    // Which evaluation of the solve this is (solver_state.h numbers them),
    // so that what was computed from a pose can tell whether it still is.
    std::int64_t evaluation = -1;
};
void sizeElasticPose(ElasticPose& pose, std::int32_t bodyCount);

// Evaluates the chain as it stands (anchor target, contact strength
// included) into `pose` (sized for the chain's N). Without `withGradient`
// grad E is left for elasticGradient (pose.hasGradient false): a trial pose
// is judged by its values alone, and most are refused.
void evaluateElastic(const Chain& chain, double kappa, ElasticPose& pose, bool withGradient = true);
// grad E = kappa G_bend c_bend + g from the pose's own evaluation.
void elasticGradient(ElasticPose& pose);

// strength sum_i exp(-|contactSiteA_i - contactSiteB_{i+3}|^2 / width^2).
double contactEnergy(const Chain& chain);

// The chain's own units. length: the mean rod length |distalOffset -
// proximalOffset| (1 for a single body); energy: kappa + contactStrength,
// below which no force counts as large; dualFloor: the rounding of a force
// (the bend residuals carry eps pi each, the contact forces eps strength
// length / width).
struct ElasticUnits {
    double length;
    double energy;
    double dualFloor;
};
ElasticUnits elasticUnits(const Chain& chain, double kappa);

// The KKT residual at `pose` with hard multipliers y:
//   hard      |c_h|_inf           primal  max_k |c_h,k| / scale_k (length; 1 for the clamp's direction products)
//   dualNorm  |grad + G_h y|_inf  dual    the same with translation rows times length, over `force`
//   force     max(|grad|, |G_h y|, energy eps) in those units
//   kkt       max(primal, dual);  floor: dualFloor / force, the rounding floor of dual.
struct KktResidual {
    double hard, dualNorm, primal, force, dual, kkt, floor;
};
// `scratch`: 6N doubles.
KktResidual elasticKkt(const ElasticPose& pose, const double* y, const ElasticUnits& units, double* scratch);

// out (6N) = G_h v (v: 3N + 6) and out (3N + 6) = G_h' v (v: 6N).
void hardTimes(const ElasticPose& pose, const double* v, double* out);
void hardTransposeTimes(const ElasticPose& pose, const double* v, double* out);
// out (6N) = G_bend v (v: 3(N - 1)) and out = G_bend' v.
void bendTimes(const ElasticPose& pose, const double* v, double* out);
void bendTransposeTimes(const ElasticPose& pose, const double* v, double* out);

// The multipliers of all 6N + 3 residuals for the Hessian of E + y' c_h:
// kappa c_bend on the bend residuals, y on the hard ones, 0 elsewhere.
void lagrangianMultipliers(const ElasticPose& pose, const double* y, double* lambda);

// E + sum_k nu_k |c_h,k|.
double meritValue(const ElasticPose& pose, const double* nu);
// The merit's change from (chain, pose) to (trialChain, trial), summed term
// by term: the energy carries a rounding error far above the last steps'
// decrease, its differences need not.
double meritChange(const Chain& chain, const ElasticPose& pose, const Chain& trialChain, const ElasticPose& trial,
                   const double* nu);

// Storage the KKT factorisation writes before it reads (its bits do not
// depend on what the storage held): sized without being zeroed, so that a
// long chain's hundreds of megabytes are not written once for nothing
// before the first factorisation touches them.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    UnzeroedAllocator() = default;
    template <typename U>
    UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using KktStore = std::vector<T, UnzeroedAllocator<T>>;
// Sized to `count` (its contents whatever they were), in huge pages where
// the system takes the advice.
template <typename T>
void sizeKktStore(KktStore<T>& store, std::size_t count)
{
    store.clear();
    store.shrink_to_fit();
    store.reserve(count);
    adviseHugePages(store.data(), count * sizeof(T));
    store.resize(count);
}

// The band LU fallback's workspace in `doubles` and `indices`, sized for N
// bodies the first time the monitor asks for it and kept after.
KktWorkspace fallbackStorage(KktStore<double>& doubles, KktStore<std::int32_t>& indices, std::int32_t bodyCount);

// The least-squares system of a pose, K = [I, G_h; G_h', -delta I] from the
// banded KKT factorisation with W = I: y = argmin |grad + G_h y| from the
// right-hand side [-grad; 0], the minimum-norm move -G_h (G_h' G_h)^-1 r back
// onto the hard constraints from [0; -r]. Storage sized once.
struct LeastSquaresSystem {
    std::int32_t bodyCount = 0;
    std::vector<double> ones;
    std::vector<std::int32_t> onesRows, onesStarts;
    HessianColumns<int> identity{};
    KktStore<double> doubles, fallbackDoubles;
    KktStore<std::int32_t> indices, fallbackIndices;
    KktStore<std::int64_t> offsets;
    KktWorkspace workspace{}, fallback{};
    KktProblem<int> problem{};
    KktReport report{};
    std::vector<double> rhs, dq, y;
    double backwardError = 0;
    bool factored = false;
    std::int64_t evaluation = -1;  // the pose's (ElasticPose::evaluation) it was factored at
};
void sizeLeastSquares(LeastSquaresSystem& system, std::int32_t bodyCount);
// Factors the system at the chain's pose (delta relative to the squared rod length).
void factorLeastSquares(LeastSquaresSystem& system, const Chain& chain, const ElasticUnits& units);
// After factorLeastSquares at the pose: y (3N + 6).
void leastSquaresMultipliers(LeastSquaresSystem& system, const ElasticPose& pose, double* y);
// After factorLeastSquares at a pose: dq (6N) = -G_h (G_h' G_h)^-1 r, r 3N + 6.
void minimumNormCorrection(LeastSquaresSystem& system, const double* r, double* dq);

}  // namespace quenmir
