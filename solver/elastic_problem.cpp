#include "solver/elastic_problem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chain/chain.h"
#include "solver/contact_energy.h"

namespace quenmir {

void sizeElasticPose(ElasticPose& pose, std::int32_t bodyCount)
{
    const auto N = static_cast<std::size_t>(bodyCount);
    pose.bodyCount = bodyCount;
    pose.values.assign(6 * N + 3, 0.0);
    pose.gradient.assign(42 * N - 9, 0.0);
    pose.rows.assign(42 * N - 9, 0);
    pose.starts.assign(6 * N + 4, 0);
    pose.contact.assign(6 * N, 0.0);
    pose.grad.assign(6 * N, 0.0);
    pose.hard.assign(3 * N + 6, 0.0);
    pose.bend.assign(3 * (N - 1), 0.0);
}

void evaluateElastic(const Chain& chain, double kappa, ElasticPose& pose, bool withGradient)
{
    const std::int32_t N = chain.bodyCount;
    std::fill(pose.contact.begin(), pose.contact.end(), 0.0);
    const ChainOutputs<int> outputs{pose.values.data(), {pose.gradient.data(), pose.rows.data(), pose.starts.data()},
                                    pose.contact.data()};
    evaluateChain(chainInputs(chain, solverEpsilon), outputs);
    pose.kappa = kappa;
    for (std::int32_t k = 0; k < hardCount(N); ++k) {
        pose.hard[k] = pose.values[hardColumn(N, k)];
    }
    double squares = 0;
    for (std::int32_t k = 0; k < bendCount(N); ++k) {
        pose.bend[k] = pose.values[bendColumn(k)];
        squares += pose.bend[k] * pose.bend[k];
    }
    pose.hasGradient = false;
    if (withGradient) {
        elasticGradient(pose);
    }
    pose.bendEnergy = (kappa / 2) * squares;
    pose.contactEnergy = contactEnergy(chain);
    pose.energy = pose.bendEnergy + pose.contactEnergy;
}

void elasticGradient(ElasticPose& pose)
{
    const std::size_t nQ = 6 * static_cast<std::size_t>(pose.bodyCount);
    std::fill(pose.grad.begin(), pose.grad.end(), 0.0);
    bendTimes(pose, pose.bend.data(), pose.grad.data());
    for (std::size_t r = 0; r < nQ; ++r) {
        pose.grad[r] = pose.kappa * pose.grad[r] + pose.contact[r];
    }
    pose.hasGradient = true;
}

double contactEnergy(const Chain& chain) { return contactEnergy(chainInputs(chain, solverEpsilon)); }

ElasticUnits elasticUnits(const Chain& chain, double kappa)
{
    const std::int32_t N = chain.bodyCount;
    ElasticUnits units{1, kappa + chain.contactStrength, 0};
    if (N > 1) {
        double sum = 0;
        for (std::int32_t b = 0; b + 1 < N; ++b) {
            double d2 = 0;
            for (int a = 0; a < 3; ++a) {
                const double d = chain.distalOffset[3 * b + a] - chain.proximalOffset[3 * b + a];
                d2 += d * d;
            }
            sum += std::sqrt(d2);
        }
        const double mean = sum / (N - 1);
        if (mean > 0) {
            units.length = mean;
        }
    }
    const double pi = 3.141592653589793;
    units.dualFloor = 4 * solverEpsilon *
                      (kappa * pi + chain.contactStrength * units.length / chain.contactWidth);
    return units;
}

void hardTimes(const ElasticPose& pose, const double* v, double* out)
{
    const std::int32_t N = pose.bodyCount;
    std::fill(out, out + 6 * static_cast<std::size_t>(N), 0.0);
    for (std::int32_t k = 0; k < hardCount(N); ++k) {
        const std::int32_t c = hardColumn(N, k);
        for (std::int32_t e = pose.starts[c]; e < pose.starts[c + 1]; ++e) {
            out[pose.rows[e]] += pose.gradient[e] * v[k];
        }
    }
}

void hardTransposeTimes(const ElasticPose& pose, const double* v, double* out)
{
    const std::int32_t N = pose.bodyCount;
    for (std::int32_t k = 0; k < hardCount(N); ++k) {
        const std::int32_t c = hardColumn(N, k);
        double sum = 0;
        for (std::int32_t e = pose.starts[c]; e < pose.starts[c + 1]; ++e) {
            sum += pose.gradient[e] * v[pose.rows[e]];
        }
        out[k] = sum;
    }
}

void bendTimes(const ElasticPose& pose, const double* v, double* out)
{
    for (std::int32_t k = 0; k < bendCount(pose.bodyCount); ++k) {
        const std::int32_t c = bendColumn(k);
        for (std::int32_t e = pose.starts[c]; e < pose.starts[c + 1]; ++e) {
            out[pose.rows[e]] += pose.gradient[e] * v[k];
        }
    }
}

void bendTransposeTimes(const ElasticPose& pose, const double* v, double* out)
{
    for (std::int32_t k = 0; k < bendCount(pose.bodyCount); ++k) {
        const std::int32_t c = bendColumn(k);
        double sum = 0;
        for (std::int32_t e = pose.starts[c]; e < pose.starts[c + 1]; ++e) {
            sum += pose.gradient[e] * v[pose.rows[e]];
        }
        out[k] = sum;
    }
}

KktResidual elasticKkt(const ElasticPose& pose, const double* y, const ElasticUnits& units, double* scratch)
{
    const std::int32_t N = pose.bodyCount;
    const std::int32_t joints = 3 * (N - 1);
    KktResidual r{};
    for (std::int32_t k = 0; k < hardCount(N); ++k) {
        const double a = std::abs(pose.hard[k]);
        const double scale = (k >= joints + 3 && k < joints + 6) ? 1.0 : units.length;
        r.hard = std::max(r.hard, a);
        r.primal = std::max(r.primal, a / scale);
    }
    hardTimes(pose, y, scratch);
    double gradNorm = 0, forceNorm = 0, dualScaled = 0;
    for (std::int32_t row = 0; row < 6 * N; ++row) {
        const double s = row % 6 < 3 ? units.length : 1.0;
        const double dual = pose.grad[row] + scratch[row];
        r.dualNorm = std::max(r.dualNorm, std::abs(dual));
        gradNorm = std::max(gradNorm, std::abs(s * pose.grad[row]));
        forceNorm = std::max(forceNorm, std::abs(s * scratch[row]));
        dualScaled = std::max(dualScaled, std::abs(s * dual));
    }
    r.force = std::max({gradNorm, forceNorm, solverEpsilon * units.energy});
    r.dual = dualScaled / r.force;
    r.kkt = std::max(r.primal, r.dual);
    r.floor = units.dualFloor / r.force;
    // A NaN anywhere must show as a NaN residual (max drops NaNs).
    double probe = 0;
    for (std::int32_t k = 0; k < hardCount(N); ++k) probe += pose.hard[k];
    for (std::int32_t row = 0; row < 6 * N; ++row) probe += pose.grad[row] + scratch[row];
    if (!std::isfinite(probe)) {
        r.kkt = r.dual = std::numeric_limits<double>::quiet_NaN();
    }
    return r;
}

void lagrangianMultipliers(const ElasticPose& pose, const double* y, double* lambda)
{
    const std::int32_t N = pose.bodyCount;
    std::fill(lambda, lambda + 6 * static_cast<std::size_t>(N) + 3, 0.0);
    for (std::int32_t k = 0; k < bendCount(N); ++k) {
        lambda[bendColumn(k)] = pose.kappa * pose.bend[k];
    }
    for (std::int32_t k = 0; k < hardCount(N); ++k) {
        lambda[hardColumn(N, k)] = y[k];
    }
}

double meritValue(const ElasticPose& pose, const double* nu)
{
    double sum = 0;
    for (std::int32_t k = 0; k < hardCount(pose.bodyCount); ++k) {
        sum += nu[k] * std::abs(pose.hard[k]);
    }
    return pose.energy + sum;
}

double meritChange(const Chain& chain, const ElasticPose& pose, const Chain& trialChain, const ElasticPose& trial,
                   const double* nu)
{
    const std::int32_t N = chain.bodyCount;
    double bend = 0;
    for (std::int32_t k = 0; k < bendCount(N); ++k) {
        bend += (trial.bend[k] - pose.bend[k]) * (trial.bend[k] + pose.bend[k]);
    }
    bend *= pose.kappa / 2;
    const double width2 = chain.contactWidth * chain.contactWidth;
    double contact = 0;
    for (std::int32_t i = 0; i + 3 < N; ++i) {
        double exponent = 0, d2 = 0;
        for (int a = 0; a < 3; ++a) {
            const double s = chain.contactSiteA[3 * i + a] - chain.contactSiteB[3 * (i + 3) + a];
            const double t = trialChain.contactSiteA[3 * i + a] - trialChain.contactSiteB[3 * (i + 3) + a];
            exponent += (t - s) * (t + s);
            d2 += s * s;
        }
        contact += std::exp(-d2 / width2) * std::expm1(-exponent / width2);
    }
    contact *= chain.contactStrength;
    double hard = 0;
    for (std::int32_t k = 0; k < hardCount(N); ++k) {
        hard += nu[k] * (std::abs(trial.hard[k]) - std::abs(pose.hard[k]));
    }
    return bend + contact + hard;
}

void sizeLeastSquares(LeastSquaresSystem& s, std::int32_t bodyCount)
{
    const auto N = static_cast<std::size_t>(bodyCount);
    s.bodyCount = bodyCount;
    s.ones.assign(6 * N, 1.0);
    s.onesRows.resize(6 * N);
    s.onesStarts.resize(6 * N + 1);
    for (std::size_t j = 0; j < 6 * N; ++j) {
        s.onesRows[j] = static_cast<std::int32_t>(j);
        s.onesStarts[j] = static_cast<std::int32_t>(j);
    }
    s.onesStarts[6 * N] = static_cast<std::int32_t>(6 * N);
    s.identity = HessianColumns<int>{s.ones.data(), s.onesRows.data(), s.onesStarts.data()};
    const KktStorage size = kktWorkspaceSize(bodyCount);
    sizeKktStore(s.doubles, size.doubles);
    sizeKktStore(s.indices, size.indices);
    sizeKktStore(s.offsets, size.offsets);
    s.workspace = KktWorkspace{s.doubles.data(), s.indices.data(), s.offsets.data()};
    s.fallbackDoubles.clear();
    s.fallbackIndices.clear();
    s.fallback = KktWorkspace{nullptr, nullptr, nullptr};
    s.rhs.assign(9 * N + 6, 0.0);
    s.dq.assign(6 * N, 0.0);
    s.y.assign(3 * N + 6, 0.0);
    s.factored = false;
}

KktWorkspace fallbackStorage(KktStore<double>& doubles, KktStore<std::int32_t>& indices, std::int32_t bodyCount)
{
    if (doubles.empty()) {
        const KktStorage size = kktFallbackSize(bodyCount);
        sizeKktStore(doubles, size.doubles);
        sizeKktStore(indices, size.indices);
    }
    return KktWorkspace{doubles.data(), indices.data(), nullptr};
}

void factorLeastSquares(LeastSquaresSystem& s, const Chain& chain, const ElasticUnits& units)
{
    s.problem = KktProblem<int>{};
    s.problem.chain = chainInputs(chain, solverEpsilon);
    s.problem.multipliers = nullptr;
    s.problem.kappa = 0;
    s.problem.tau = 0;
    s.problem.delta = 1e-14 * units.length * units.length;
    s.problem.userHessian = &s.identity;
    s.evaluation = -1;  // of no pose the caller has told (factorLeastSquaresAtCurrent tells it)
    s.report = factorChainKkt(s.problem, s.workspace);
    if (s.report.fallbackNeeded) {
        // Asked for only when the monitor trips (not seen on the identity's system).
        s.fallback = fallbackStorage(s.fallbackDoubles, s.fallbackIndices, s.bodyCount);
        factorChainKktFallback(s.problem, s.workspace, s.fallback, s.report);
    }
    s.factored = true;
}

void leastSquaresMultipliers(LeastSquaresSystem& s, const ElasticPose& pose, double* y)
{
    const std::size_t nQ = 6 * static_cast<std::size_t>(s.bodyCount);
    for (std::size_t r = 0; r < nQ; ++r) {
        s.rhs[r] = -pose.grad[r];
    }
    std::fill(s.rhs.begin() + static_cast<std::ptrdiff_t>(nQ), s.rhs.end(), 0.0);
    solveChainKkt(s.problem, s.workspace, s.fallback, s.report, s.rhs.data(), 1, s.dq.data(), y, &s.backwardError);
}

void minimumNormCorrection(LeastSquaresSystem& s, const double* r, double* dq)
{
    const std::size_t nQ = 6 * static_cast<std::size_t>(s.bodyCount);
    std::fill(s.rhs.begin(), s.rhs.begin() + static_cast<std::ptrdiff_t>(nQ), 0.0);
    for (std::int32_t k = 0; k < hardCount(s.bodyCount); ++k) {
        s.rhs[nQ + k] = -r[k];
    }
    solveChainKkt(s.problem, s.workspace, s.fallback, s.report, s.rhs.data(), 1, dq, s.y.data(), &s.backwardError);
}

}  // namespace quenmir
