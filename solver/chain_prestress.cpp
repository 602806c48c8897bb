#include "solver/chain_prestress.h"

#include <algorithm>
#include <cmath>

#include "chain/chain_kkt.h"
#include "solver/elastic_problem.h"

namespace quenmir {

ToolkitFault prestressFault(const char* caller, std::int32_t bodyCount, double kappa)
{
    if (!(std::isfinite(kappa) && kappa > 0)) {
        return toolkitFault(badArgumentIdentifier, caller,
                            "the second argument (kappa, the springs' stiffness) must be a real finite number > 0, "
                            "got %.10g",
                            kappa);
    }
    if (bodyCount > maxKktBodyCount) {
        return toolkitFault(badArgumentIdentifier, caller, "the chain must have at most %d bodies, got %d",
                            static_cast<int>(maxKktBodyCount), static_cast<int>(bodyCount));
    }
    return {};
}

namespace {

// W = G_bend G_bend' (6N x 6N, both triangles, rows ascending): a bend
// column of link i is +s on body i's rotation rows and -s on body i+1's, so
// W has 3 x 3 blocks on the rotation rows of each body and its neighbours.
struct BendGram {
    std::vector<double> values;
    std::vector<std::int32_t> rows, starts;
};

BendGram bendGram(const ElasticPose& pose)
{
    const std::int32_t n = pose.bodyCount;
    // diagonal[b] and coupling[b] (b with b+1), 3 x 3 column-major each.
    std::vector<double> diagonal(9 * static_cast<std::size_t>(n), 0.0);
    std::vector<double> coupling(9 * static_cast<std::size_t>(n), 0.0);
    for (std::int32_t k = 0; k < bendCount(n); ++k) {
        const std::int32_t column = bendColumn(k);
        const std::int32_t link = column / 6;
        const double* s = &pose.gradient[pose.starts[column]];  // +s on body `link`, then -s on link+1
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) {
                const double p = s[r] * s[c];
                diagonal[9 * link + 3 * c + r] += p;
                diagonal[9 * (link + 1) + 3 * c + r] += p;
                coupling[9 * link + 3 * c + r] -= p;
            }
        }
    }
    BendGram w;
    for (std::int32_t b = 0; b < n; ++b) {
        for (int k = 0; k < 3; ++k) {
            w.starts.push_back(static_cast<std::int32_t>(w.values.size()));  // translation columns: empty
        }
        for (int c = 0; c < 3; ++c) {
            w.starts.push_back(static_cast<std::int32_t>(w.values.size()));
            if (b > 0) {  // rows of body b-1: column c of coupling[b-1]', row c of coupling[b-1]
                for (int r = 0; r < 3; ++r) {
                    w.values.push_back(coupling[9 * (b - 1) + 3 * r + c]);
                    w.rows.push_back(6 * (b - 1) + 3 + r);
                }
            }
            for (int r = 0; r < 3; ++r) {
                w.values.push_back(diagonal[9 * b + 3 * c + r]);
                w.rows.push_back(6 * b + 3 + r);
            }
            if (b + 1 < n) {
                for (int r = 0; r < 3; ++r) {
                    w.values.push_back(coupling[9 * b + 3 * c + r]);
                    w.rows.push_back(6 * (b + 1) + 3 + r);
                }
            }
        }
    }
    w.starts.push_back(static_cast<std::int32_t>(w.values.size()));
    return w;
}

}  // namespace

Prestress prestressChain(const Chain& chain, double kappa)
{
    const std::int32_t n = chain.bodyCount;
    const auto nQ = 6 * static_cast<std::size_t>(n);
    ElasticPose pose;
    sizeElasticPose(pose, n);
    evaluateElastic(chain, kappa, pose);

    const BendGram w = bendGram(pose);
    const HessianColumns<int> gram{w.values.data(), w.rows.data(), w.starts.data()};
    KktProblem<int> problem{};
    problem.chain = chainInputs(chain, solverEpsilon);
    problem.multipliers = nullptr;
    problem.kappa = 0;
    problem.tau = 0;
    problem.delta = 1;
    problem.userHessian = &gram;
    const KktStorage size = kktWorkspaceSize(n);
    std::vector<double> doubles(size.doubles);
    std::vector<std::int32_t> indices(size.indices);
    std::vector<std::int64_t> offsets(size.offsets);
    const KktWorkspace workspace{doubles.data(), indices.data(), offsets.data()};
    std::vector<double> fallbackDoubles;
    std::vector<std::int32_t> fallbackIndices;
    KktWorkspace fallback{nullptr, nullptr, nullptr};
    KktReport report = factorChainKkt(problem, workspace);
    if (report.fallbackNeeded) {
        const KktStorage more = kktFallbackSize(n);
        fallbackDoubles.assign(more.doubles, 0.0);
        fallbackIndices.assign(more.indices, 0);
        fallback = KktWorkspace{fallbackDoubles.data(), fallbackIndices.data(), nullptr};
        factorChainKktFallback(problem, workspace, fallback, report);
    }
    std::vector<double> rhs(nQ + static_cast<std::size_t>(hardCount(n)), 0.0);
    for (std::size_t r = 0; r < nQ; ++r) {
        rhs[r] = -pose.grad[r];
    }
    Prestress result;
    std::vector<double> x(nQ);
    result.multipliers.assign(static_cast<std::size_t>(hardCount(n)), 0.0);
    solveChainKkt(problem, workspace, fallback, report, rhs.data(), 1, x.data(), result.multipliers.data(),
                  &result.backwardError);

    // z_bend = G_bend' x, the shift z_bend / kappa taken from the rest angles.
    std::vector<double> zBend(static_cast<std::size_t>(bendCount(n)));
    bendTransposeTimes(pose, x.data(), zBend.data());
    std::vector<double> residual(nQ, 0.0), force(nQ, 0.0);
    bendTimes(pose, zBend.data(), residual.data());
    hardTimes(pose, result.multipliers.data(), force.data());
    double gradNorm = 0, residualNorm = 0;
    for (std::size_t r = 0; r < nQ; ++r) {
        gradNorm = std::max(gradNorm, std::fabs(pose.grad[r]));
        residualNorm = std::max(residualNorm, std::fabs(pose.grad[r] + residual[r] + force[r]));
    }
    result.imbalance = gradNorm > 0 ? residualNorm / gradNorm : 0;
    result.restAngleA = chain.restAngleA;
    result.restAngleB = chain.restAngleB;
    result.restAngleC = chain.restAngleC;
    std::vector<double>* families[3] = {&result.restAngleA, &result.restAngleC, &result.restAngleB};
    for (std::int32_t k = 0; k < bendCount(n); ++k) {
        (*families[k % 3])[k / 3] -= zBend[k] / kappa;
    }
    bool first = true;
    for (const std::vector<double>* family : {&result.restAngleA, &result.restAngleB, &result.restAngleC}) {
        for (double angle : *family) {
            result.outsideCount += angle < 0 || angle > M_PI;
            result.lowest = first ? angle : std::min(result.lowest, angle);
            result.highest = first ? angle : std::max(result.highest, angle);
            first = false;
        }
    }
    return result;
}

}  // namespace quenmir
