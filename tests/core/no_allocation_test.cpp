// An evaluation (of the chain, or of the Hessian of its Lagrangian) allocates
// nothing: the only storage besides the caller's inputs and outputs is the
// fixed scratch on the stack.
//
// Every allocation of the process is counted while a window is open
// (tests/support/allocation_counter.h). The first test proves the counter
// sees allocations, so that a dead hook cannot pass the second.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "chain/chain.h"
#include "chain/chain_contract.h"
#include "chain/chain_step.h"
#include "chain/lagrangian_hessian.h"
#include "chain/chain_kkt.h"
#include "allocation_counter.h"

namespace quenmir {
namespace {

using testing::allocationsDuring;
constexpr bool kCanCount = testing::allocationsCounted;

// Owns the thirteen input arrays together with the record that points into them. A copy would hold
// pointers into the arrays of its source, so the helpers build one in place and keep it alive
// during the evaluation.
struct Chain {
    std::int32_t n;
    std::vector<double> arrays[13];
    ChainInputs inputs{};

    explicit Chain(std::int32_t bodies) : n(bodies)
    {
        // The arrays start at position axisA, so index 0 here is axisA. Each gets one element more
        // than required, which keeps data() non-null even where a short chain needs no elements at
        // all.
        for (int position = input::axisA; position < chainInputCount; ++position) {
            // Values do not matter here; odd ones reach every arithmetic path.
            arrays[position - input::axisA].assign(requiredInputLength(position, n) + 1, 0.0);
            for (std::size_t e = 0; e < arrays[position - input::axisA].size(); ++e) {
                // The remainder runs from 0 to 12, so values lie between -0.6 and 0.6. For axisA
                // (position 5), element 0 gives 0.1 * 5 - 0.6 = -0.1 and element 1 gives 0.1 * 12
                // - 0.6 = 0.6.
                arrays[position - input::axisA][e] = 0.1 * static_cast<double>((e * 7 + position) % 13) - 0.6;
            }
        }
        const double* a[13];
        for (int k = 0; k < 13; ++k) {
            a[k] = arrays[k].data();
        }
        // Positional initialisation: counts, two scalars, the arrays in input order, and last
        // 2^-52, the gap between 1 and the next double. Reordering the record's fields would
        // silently misplace these.
        inputs = ChainInputs{n,    constraintCountFor(n), linkStrideRequired, 0.7,   1.3,   a[0],  a[1],
                             a[2], a[3],                  a[4],               a[5],  a[6],  a[7],  a[8],
                             a[9], a[10],                 a[11],              a[12], 2.220446049250313e-16};
    }
};

template <typename Index>
long evaluationAllocations(std::int32_t n)
{
    // Inputs and outputs are allocated before the window opens, so only what evaluateChain itself
    // requests can be counted.
    Chain chain(n);
    std::vector<double> values(constraintCountFor(n));
    std::vector<double> pr(entryCountFor(n));
    std::vector<Index> ir(entryCountFor(n));
    // Compressed columns need one start per column plus a final end, hence the extra element.
    std::vector<Index> jc(constraintCountFor(n) + 1);
    std::vector<double> gradient(6 * static_cast<std::size_t>(n), 0.0);
    const ChainOutputs<Index> outputs{values.data(), {pr.data(), ir.data(), jc.data()}, gradient.data()};
    return allocationsDuring([&] { evaluateChain(chain.inputs, outputs); });
}

template <typename Index>
long hessianAllocations(std::int32_t n)
{
    Chain chain(n);
    std::vector<double> multipliers(constraintCountFor(n), 0.3);
    std::vector<double> pr(hessianEntryCountFor(n));
    std::vector<Index> ir(hessianEntryCountFor(n));
    // The Hessian has 6 columns per body, so 6n + 1 column starts; with 7 bodies that is 43.
    std::vector<Index> jc(6 * static_cast<std::size_t>(n) + 1);
    const SparseColumns<Index> hessian{pr.data(), ir.data(), jc.data()};
    return allocationsDuring([&] { evaluateLagrangianHessian(chain.inputs, multipliers.data(), 1.1, hessian); });
}

TEST(NoAllocation, TheCounterSeesAllocations)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    const long seen = allocationsDuring([] {
        // Two allocations at least: the vector object from make_unique and its buffer of 1000
        // doubles.
        auto block = std::make_unique<std::vector<double>>(1000);
        ASSERT_NE(block->data(), nullptr);
    });
    // A lower bound, since the assertion inside the window may allocate as well.
    EXPECT_GE(seen, 2);
}

TEST(NoAllocation, EvaluateChainAllocatesNothing)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    // Chains of 1 and 2 bodies are too short for contactSiteA to be read, 4 is the first length
    // that needs it, and 20000 would expose scratch that grows with the chain.
    for (std::int32_t n : {1, 2, 4, 7, 100, 20000}) {
        EXPECT_EQ(evaluationAllocations<std::int32_t>(n), 0) << "N = " << n << ", 32-bit indices";
        // Each index width is a separate template instantiation, so each is measured.
        EXPECT_EQ(evaluationAllocations<std::int64_t>(n), 0) << "N = " << n << ", 64-bit indices";
    }
}

TEST(NoAllocation, LagrangianHessianAllocatesNothing)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    for (std::int32_t n : {1, 2, 4, 7, 100, 20000}) {
        EXPECT_EQ(hessianAllocations<std::int32_t>(n), 0) << "N = " << n << ", 32-bit indices";
        EXPECT_EQ(hessianAllocations<std::int64_t>(n), 0) << "N = " << n << ", 64-bit indices";
    }
}

}  // namespace
}  // namespace quenmir

namespace quenmir {
namespace {

// The whole KKT path, the fallback included, on storage of the sizes asked for.
long kktAllocations(std::int32_t n, bool forceFallback)
{
    Chain chain(n);
    std::vector<double> multipliers(constraintCountFor(n), 0.3);
    const KktStorage sizes = kktWorkspaceSize(n);
    std::vector<double> doubles(sizes.doubles);
    std::vector<std::int32_t> indices(sizes.indices);
    std::vector<std::int64_t> offsets(sizes.offsets);
    const KktStorage band = kktFallbackSize(n);
    std::vector<double> bandDoubles(band.doubles);
    std::vector<std::int32_t> bandIndices(band.indices);
    // 6 step components per body plus 3n + 6 multipliers. For n = 1 that is 6 + 9 = 15, the same
    // split that sizes dq and y below.
    const std::int64_t unknowns = 9 * std::int64_t{n} + 6;
    // Everything is doubled because two right-hand sides are solved in one call; errors holds one
    // value for each.
    std::vector<double> rhs(2 * unknowns, 1.0), dq(12 * std::size_t(n)), y(2 * (3 * std::size_t(n) + 6)), errors(2);
    KktProblem<long> problem{};
    problem.chain = chain.inputs;
    problem.multipliers = multipliers.data();
    problem.kappa = 1.0;
    problem.tau = 0.1;
    problem.delta = 1e-12;
    const KktWorkspace workspace{doubles.data(), indices.data(), offsets.data()};
    // The fallback gets no offsets array, only doubles and 32-bit indices.
    const KktWorkspace fallback{bandDoubles.data(), bandIndices.data(), nullptr};
    return allocationsDuring([&] {
        KktReport report = factorChainKkt(problem, workspace);
        // Forcing runs the fallback even when the first factorisation did not ask for it, so its
        // code is measured on well-behaved input too. The solve then receives the same report.
        if (report.fallbackNeeded || forceFallback) {
            factorChainKktFallback(problem, workspace, fallback, report);
        }
        solveChainKkt(problem, workspace, fallback, report, rhs.data(), 2, dq.data(), y.data(), errors.data());
    });
}

TEST(NoAllocation, KktFactorisationAndSolvesAllocateNothing)
{
    if (!kCanCount) {
        GTEST_SKIP() << "no allocation hook on this platform";
    }
    for (std::int32_t n : {1, 2, 5, 300}) {
        EXPECT_EQ(kktAllocations(n, false), 0) << "N = " << n;
        EXPECT_EQ(kktAllocations(n, true), 0) << "N = " << n << ", band LU";
    }
}

}  // namespace
}  // namespace quenmir
