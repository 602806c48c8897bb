// Owned storage for one KKT factorisation and the dense oracles the tests
// compare it with: K formed entry by entry from the dense gradient and
// Hessian, and its eigenvalues by cyclic Jacobi.
#pragma once

#include <cstdint>
#include <vector>

#include "chain/chain_kkt.h"
#include "chain_fixture.h"

namespace quenmir::testing {

struct KktRun {
    KktProblem<std::int64_t> problem{};
    std::vector<double> doubles;
    std::vector<std::int32_t> indices;
    std::vector<std::int64_t> offsets;
    std::vector<double> fallbackDoubles;
    std::vector<std::int32_t> fallbackIndices;
    // The user's W, when one is given.
    std::vector<double> wValues;
    std::vector<std::int64_t> wRows, wStarts;
    HessianColumns<std::int64_t> w{};
    KktReport report{};

    // Factors (and, when the monitor asks for it, factors by the fallback).
    void factor();
    // The same by refactorChainKkt, at problem.tau and problem.jointTau, after
    // factor() on this run.
    void refactor();
    // Factors by the fallback's band LU whatever the monitor said.
    void factorByFallback();
    // Solutions of K x = rhs (columns of n), natural order; errors per column.
    std::vector<double> solve(const std::vector<double>& rhs, std::vector<double>* errors = nullptr);
};

// A run over `data` with the elastic W (or `userW`, dense 6N x 6N
// column-major, stored where nonzero) and the given parameters.
KktRun makeKktRun(const ChainData& data, const std::vector<double>& multipliers, double kappa, double tau,
                  double delta, const std::vector<double>* userW = nullptr, std::int32_t firstBlockBodies = 2);

// K in the natural order, dense column-major n x n, as the interface defines
// it (W the elastic one, or `userW`).
std::vector<double> denseKkt(const ChainData& data, const std::vector<double>& multipliers, double kappa,
                             double tau, double delta, const std::vector<double>* userW = nullptr);

// The dense elastic W = kappa G_bend G_bend' + H, 6N x 6N.
std::vector<double> denseElasticW(const ChainData& data, const std::vector<double>& multipliers, double kappa);

// Eigenvalues of a dense symmetric n x n matrix (cyclic Jacobi).
std::vector<double> symmetricEigenvalues(std::vector<double> a, std::int64_t n);

struct Inertia {
    std::int64_t positive = 0, negative = 0, zero = 0;
};
Inertia inertiaOf(const std::vector<double>& eigenvalues, double zeroTolerance);

}  // namespace quenmir::testing
