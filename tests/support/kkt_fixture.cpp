#include "kkt_fixture.h"

#include <cmath>

#include "chain/kkt_layout.h"

namespace quenmir::testing {

void KktRun::factor()
{
    // Pointed at here, not when made: the run moves on its way out of makeKktRun.
    problem.userHessian = wStarts.empty() ? nullptr : &w;
    report = factorChainKkt(problem, KktWorkspace{doubles.data(), indices.data(), offsets.data()});
    if (report.fallbackNeeded) {
        factorByFallback();
    }
}

void KktRun::refactor()
{
    problem.userHessian = wStarts.empty() ? nullptr : &w;
    report = refactorChainKkt(problem, KktWorkspace{doubles.data(), indices.data(), offsets.data()});
    if (report.fallbackNeeded) {
        factorByFallback();
    }
}

void KktRun::factorByFallback()
{
    const KktStorage sizes = kktFallbackSize(problem.chain.bodyCount);
    fallbackDoubles.assign(sizes.doubles, 0.0);
    fallbackIndices.assign(sizes.indices, 0);
    factorChainKktFallback(problem, KktWorkspace{doubles.data(), indices.data(), offsets.data()},
                           KktWorkspace{fallbackDoubles.data(), fallbackIndices.data(), nullptr}, report);
}

// Each column of rhs holds nQ coordinate values followed by nY multiplier values, and the result
// has the same layout. Leftover values that do not fill a whole column are ignored.
std::vector<double> KktRun::solve(const std::vector<double>& rhs, std::vector<double>* errors)
{
    const std::int32_t N = problem.chain.bodyCount;
    const std::int64_t nQ = kkt::coordinateCountFor(N);
    const std::int64_t nY = kkt::multiplierCountFor(N);
    const std::int64_t columns = static_cast<std::int64_t>(rhs.size()) / (nQ + nY);
    std::vector<double> dq(nQ * columns), y(nY * columns), e(columns);
    solveChainKkt(problem, KktWorkspace{doubles.data(), indices.data(), offsets.data()},
                  KktWorkspace{fallbackDoubles.data(), fallbackIndices.data(), nullptr}, report, rhs.data(), columns,
                  dq.data(), y.data(), e.data());
    std::vector<double> x;
    for (std::int64_t c = 0; c < columns; ++c) {
        x.insert(x.end(), dq.begin() + c * nQ, dq.begin() + (c + 1) * nQ);
        x.insert(x.end(), y.begin() + c * nY, y.begin() + (c + 1) * nY);
    }
    if (errors != nullptr) {
        *errors = e;
    }
    return x;
}

// The run keeps pointers into data and multipliers, so both must outlive it and keep their sizes.
// userW is dense and column-major and is copied; without it wStarts stays empty, which factor()
// takes as no user Hessian.
KktRun makeKktRun(const ChainData& data, const std::vector<double>& multipliers, double kappa, double tau,
                  double delta, const std::vector<double>* userW, std::int32_t firstBlockBodies)
{
    KktRun run;
    const KktStorage sizes = kktWorkspaceSize(data.bodyCount);
    run.doubles.assign(sizes.doubles, 0.0);
    run.indices.assign(sizes.indices, 0);
    run.offsets.assign(sizes.offsets, 0);
    run.problem.chain = data.view();
    run.problem.multipliers = multipliers.data();
    run.problem.kappa = kappa;
    run.problem.tau = tau;
    run.problem.delta = delta;
    run.problem.firstBlockBodies = firstBlockBodies;
    if (userW != nullptr) {
        const std::int64_t nQ = 6 * std::int64_t{data.bodyCount};
        run.wStarts.push_back(0);
        for (std::int64_t c = 0; c < nQ; ++c) {
            for (std::int64_t r = 0; r < nQ; ++r) {
                // Only nonzeros are stored, and wStarts closes each column with the running count:
                // nonzeros at rows 0 and 3 of the first column give starts 0, 2.
                if ((*userW)[c * nQ + r] != 0) {
                    run.wValues.push_back((*userW)[c * nQ + r]);
                    run.wRows.push_back(r);
                }
            }
            run.wStarts.push_back(static_cast<std::int64_t>(run.wRows.size()));
        }
        // Taken after the last push_back, since growth would move the buffers. Moving a vector
        // keeps its buffer, so these pointers outlast the return.
        run.w = HessianColumns<std::int64_t>{run.wValues.data(), run.wRows.data(), run.wStarts.data()};
    }
    return run;
}

// Adds kappa times the outer product of each link's three angle gradients to the Hessian. Three
// bodies have links 0 and 1, hence gradient columns 3 to 5 and 9 to 11; one body keeps the plain
// Hessian.
std::vector<double> denseElasticW(const ChainData& data, const std::vector<double>& multipliers, double kappa)
{
    const std::int32_t N = data.bodyCount;
    const std::int64_t nQ = 6 * std::int64_t{N};
    const auto g = evaluate<std::int64_t>(data).denseGradient(static_cast<std::int32_t>(nQ));
    std::vector<double> w = evaluateHessian<std::int64_t>(data, multipliers, 1.0).dense();
    for (std::int32_t link = 0; link + 1 < N; ++link) {
        for (int angle = 3; angle < 6; ++angle) {
            const double* column = g.data() + (6 * link + angle) * nQ;
            for (std::int64_t c = 0; c < nQ; ++c) {
                for (std::int64_t r = 0; r < nQ; ++r) {
                    // The inner product is grouped so that swapping r and c gives the same bits;
                    // another grouping could round differently and spoil the symmetry.
                    w[c * nQ + r] += kappa * (column[r] * column[c]);
                }
            }
        }
    }
    return w;
}

// A given userW replaces the whole elastic matrix, so kappa and multipliers then have no effect.
std::vector<double> denseKkt(const ChainData& data, const std::vector<double>& multipliers, double kappa,
                             double tau, double delta, const std::vector<double>* userW)
{
    const std::int32_t N = data.bodyCount;
    const std::int64_t nQ = kkt::coordinateCountFor(N);
    const std::int64_t nY = kkt::multiplierCountFor(N);
    const std::int64_t n = nQ + nY;
    const auto g = evaluate<std::int64_t>(data).denseGradient(static_cast<std::int32_t>(nQ));
    const std::vector<double> w = userW != nullptr ? *userW : denseElasticW(data, multipliers, kappa);
    std::vector<double> k(n * n, 0.0);
    for (std::int64_t c = 0; c < nQ; ++c) {
        for (std::int64_t r = 0; r < nQ; ++r) {
            k[c * n + r] = w[c * nQ + r];
        }
        // tau goes only on the last three coordinates of each body, the rotations: c = 9 leaves 3
        // and gets it, c = 8 leaves 2 and does not.
        if (c % 6 >= 3) {
            k[c * n + c] += tau;
        }
    }
    for (std::int64_t h = 0; h < nY; ++h) {
        const double* column = g.data() + kkt::hardColumn(N, h) * nQ;
        for (std::int64_t r = 0; r < nQ; ++r) {
            k[(nQ + h) * n + r] = column[r];
            k[r * n + nQ + h] = column[r];
        }
        k[(nQ + h) * n + nQ + h] = -delta;
    }
    return k;
}

// Cyclic Jacobi rotations on a private copy. The input must be symmetric, and the values come back
// unsorted, in diagonal order.
std::vector<double> symmetricEigenvalues(std::vector<double> a, std::int64_t n)
{
    auto at = [&a, n](std::int64_t i, std::int64_t j) -> double& { return a[j * n + i]; };
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, all = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            for (std::int64_t i = 0; i < n; ++i) {
                all += at(i, j) * at(i, j);
                off += i != j ? at(i, j) * at(i, j) : 0.0;
            }
        }
        // The sums are of squares, so 1e-30 means an off-diagonal norm of 1e-15 of the whole. A
        // zero matrix stops here at once.
        if (off <= 1e-30 * all) {
            break;
        }
        for (std::int64_t p = 0; p < n; ++p) {
            for (std::int64_t q = p + 1; q < n; ++q) {
                if (at(p, q) == 0) {
                    continue;
                }
                const double theta = (at(q, q) - at(p, p)) / (2 * at(p, q));
                // The smaller root keeps the turn within 45 degrees. theta = 0 must still get a
                // sign: diagonal 2, 2 with 1 beside it gives t = 1 and the eigenvalues 1 and 3.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double s = t * c;
                // Columns first, then rows; together they form a similarity transform, which keeps
                // the eigenvalues.
                for (std::int64_t k = 0; k < n; ++k) {
                    const double akp = at(k, p), akq = at(k, q);
                    at(k, p) = c * akp - s * akq;
                    at(k, q) = s * akp + c * akq;
                }
                for (std::int64_t k = 0; k < n; ++k) {
                    const double apk = at(p, k), aqk = at(q, k);
                    at(p, k) = c * apk - s * aqk;
                    at(q, k) = s * apk + c * aqk;
                }
            }
        }
    }
    std::vector<double> values(n);
    for (std::int64_t i = 0; i < n; ++i) {
        values[i] = at(i, i);
    }
    return values;
}

// The zero band is tested first and includes its bounds, so with a tolerance of 1e-9 both 1e-9 and
// -1e-9 count as zero.
Inertia inertiaOf(const std::vector<double>& eigenvalues, double zeroTolerance)
{
    Inertia inertia;
    for (double v : eigenvalues) {
        if (std::fabs(v) <= zeroTolerance) {
            ++inertia.zero;
        } else if (v > 0) {
            ++inertia.positive;
        } else {
            ++inertia.negative;
        }
    }
    return inertia;
}

}  // namespace quenmir::testing
