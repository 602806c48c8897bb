// quenmir_kkt's argument layer without a host: what an accepted call
// unpacks, and the refusals that Octave cannot provoke (row indices out of
// order, column starts that do not begin at 0) beside the order of checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chain/chain.h"
#include "gateway/kkt_arguments.h"

namespace {

using quenmir::ArgumentCheck;
using quenmir::InputDescription;

// A valid call for N bodies (values arbitrary: the layer reads only counts,
// lengths and the three scalars), with a W of a few entries inside the band.
struct KktCallData {
    int bodies;
    // Holds inputs 0 to 22; W, the last input, has its own three arrays below. The descriptions
    // and w point into these vectors, so a copied KktCallData would still refer to the original's
    // data.
    std::vector<double> storage[quenmir::kktInputCount - 1];
    InputDescription inputs[quenmir::kktInputCount];
    std::size_t rhsRows;
    std::vector<double> wValues{2.0, 5.0, 5.0, 3.0};
    // Row indices count from 0, so 19 here is row 20 in the messages. Column 1 holds rows 0 and
    // 19, and so does column 20.
    std::vector<std::int64_t> wRows{0, 19, 0, 19};
    std::vector<std::int64_t> wStarts;
    quenmir::SparseDescription<std::int64_t> w{};

    // Needs n of at least 4: W's entries sit at row and column 20, and three bodies give only 18.
    explicit KktCallData(int n) : bodies(n), rhsRows(9 * n + 6)
    {
        for (int position = 0; position < quenmir::chainInputCount; ++position) {
            // An input with no required length still gets one element, so the scalar writes below
            // have a place to land.
            std::size_t length = quenmir::requiredInputLength(position, n);
            storage[position].assign(length > 0 ? length : 1, 0.5);
        }
        storage[0][0] = n;
        storage[1][0] = 6 * n + 3;
        storage[2][0] = 6;
        storage[18].assign(6 * n + 3, 0.1);
        storage[19].assign(1, 2.0);   // kappa
        storage[20].assign(1, 0.25);  // tau
        storage[21].assign(1, 1e-9);  // delta
        // Two right-hand sides stored one after the other: for four bodies 2 * 42 = 84 doubles,
        // from which the check derives columns = 2.
        storage[22].assign(2 * rhsRows, 1.0);
        // Descriptions are taken only after every vector has its final size, since a later assign
        // could move the data they point to.
        for (int position = 0; position < quenmir::kktInputCount - 1; ++position) {
            inputs[position] = quenmir::describeRealDoubles(storage[position].data(), storage[position].size());
        }
        // Counts W as a full matrix, 24 * 24 = 576 elements for four bodies, not its four stored
        // entries; those travel through w.
        inputs[23] = InputDescription{true, "double", false, true, 36u * n * n, nullptr};
        // W: (1, 1) = 2, (20, 1) = 5 and its mirror, (20, 20) = 3 (bodies 0 and 3).
        wStarts.assign(6 * n + 1, 0);
        // Running totals: the starts are 0, then 2 up to index 19, then 4 to the end, so the last
        // one equals the number of stored entries.
        for (int c = 0; c < 6 * n; ++c) {
            wStarts[c + 1] = wStarts[c] + (c == 0 ? 2 : c == 19 ? 2 : 0);
        }
        w = quenmir::SparseDescription<std::int64_t>{true, 6u * n, 6u * n, wValues.data(), wRows.data(), wStarts.data()};
    }
    // The defaults describe a full call with W. With nrhs = 23 the filled w is still passed, so
    // the count alone says whether W is there.
    ArgumentCheck check(quenmir::KktCall<std::int64_t>& call, int nrhs = 24, int nlhs = 5) const
    {
        return quenmir::checkKktArguments(nlhs, nrhs, inputs, rhsRows, w, call);
    }
};

TEST(KktArguments, AcceptedCallUnpacksTheProblemAndTheRightHandSides)
{
    const KktCallData data(4);
    quenmir::KktCall<std::int64_t> call{};
    const ArgumentCheck check = data.check(call);
    ASSERT_TRUE(check.accepted) << check.message;
    const quenmir::KktProblem<std::int64_t> problem = quenmir::problemOf(call);
    EXPECT_EQ(problem.chain.bodyCount, 4);
    // Comparing addresses, not values, shows that the problem refers to the caller's arrays
    // without copying them.
    EXPECT_EQ(problem.multipliers, data.storage[18].data());
    EXPECT_EQ(problem.kappa, 2.0);
    EXPECT_EQ(problem.tau, 0.25);
    // A tau of one element leaves the joints' weight at 0.
    EXPECT_EQ(problem.jointTau, 0.0);
    EXPECT_EQ(problem.delta, 1e-9);
    EXPECT_EQ(call.rhs, data.storage[22].data());
    EXPECT_EQ(call.columns, 2);
    ASSERT_NE(problem.userHessian, nullptr);
    EXPECT_EQ(problem.userHessian->pr, data.wValues.data());
    // Without W: the elastic one.
    quenmir::KktCall<std::int64_t> elastic{};
    ASSERT_TRUE(data.check(elastic, 23).accepted);
    EXPECT_EQ(quenmir::problemOf(elastic).userHessian, nullptr);
}

TEST(KktArguments, TauTakesTheJointsWeightSecond)
{
    KktCallData data(4);
    data.storage[20] = {0.25, 3.0};
    // The new list changes the length and may move the data, so the old description can't be kept.
    data.inputs[20] = quenmir::describeRealDoubles(data.storage[20].data(), 2);
    quenmir::KktCall<std::int64_t> call{};
    ASSERT_TRUE(data.check(call).accepted);
    EXPECT_EQ(quenmir::problemOf(call).tau, 0.25);
    EXPECT_EQ(quenmir::problemOf(call).jointTau, 3.0);
    data.storage[20] = {0.25, 3.0, 1.0};
    data.inputs[20] = quenmir::describeRealDoubles(data.storage[20].data(), 3);
    const ArgumentCheck three = data.check(call);
    EXPECT_FALSE(three.accepted);
    EXPECT_STREQ(three.identifier, "quenmir:badLength");
    EXPECT_EQ(std::string(three.message), "input 20 (tau) must be one double or two ([tau, tauJ]), got 3");
}

TEST(KktArguments, RefusesMalformedPatternsAndKeepsTheOrderOfChecks)
{
    struct Refusal {
        const char* what;
        void (*spoil)(KktCallData&);
        int position;
        const char* identifier;
        const char* message;
    };
    const Refusal refusals[] = {
        {"rows out of order", [](KktCallData& d) { std::swap(d.wRows[0], d.wRows[1]); }, 23, "quenmir:badStorage",
         "input 23 (W) has row indices out of order in column 1"},
        {"row past the end", [](KktCallData& d) { d.wRows[1] = 24; }, 23, "quenmir:badStorage",
         "input 23 (W) has a row index outside 0 .. 23 in column 1"},
        {"starts not from 0", [](KktCallData& d) { d.wStarts[0] = 1; }, 23, "quenmir:badStorage",
         "input 23 (W) has column starts that do not begin at 0"},
        {"starts falling", [](KktCallData& d) { d.wStarts[3] = 0; }, 23, "quenmir:badStorage",
         "input 23 (W) has column starts out of order at column 3"},
        {"mirror differs", [](KktCallData& d) { d.wValues[2] = 5.5; }, 23, "quenmir:notSymmetric",
         "input 23 (W) must be symmetric: the entry at (20, 1) is 5, at (1, 20) 5.5"},
        // A type fault of W comes before a bad scalar, a bad scalar before W's pattern.
        {"full W after a NaN tau",
         [](KktCallData& d) {
             d.storage[20][0] = NAN;
             d.inputs[23].isSparse = false;
         },
         23, "quenmir:badType", "input 23 (W) must be a sparse double matrix, got a full double array"},
        {"NaN tau before W's pattern",
         [](KktCallData& d) {
             d.storage[20][0] = NAN;
             d.wValues[2] = 7;
         },
         20, "quenmir:badValue", "input 20 (tau) must be a finite number, got NaN"},
        {"lambda before kappa",
         [](KktCallData& d) {
             d.inputs[18].elementCount = 2;
             d.storage[19][0] = -1;
         },
         18, "quenmir:badLength", "input 18 (lambda) must hold 6*bodyCount+3 = 27 doubles, got 2"},
        {"rhs rows", [](KktCallData& d) { d.rhsRows = 7; }, 22, "quenmir:badSize",
         "input 22 (rhs) must have 9*bodyCount+6 = 42 rows, got 7"},
    };
    for (const Refusal& r : refusals) {
        KktCallData data(4);
        r.spoil(data);
        quenmir::KktCall<std::int64_t> call{};
        call.columns = -5;
        const ArgumentCheck check = data.check(call);
        EXPECT_FALSE(check.accepted) << r.what;
        EXPECT_EQ(check.position, r.position) << r.what;
        EXPECT_EQ(std::string(check.identifier), r.identifier) << r.what;
        EXPECT_EQ(std::string(check.message), r.message) << r.what;
        EXPECT_EQ(call.columns, -5) << r.what << ": a refused call wrote its result";
    }
    // Counts are read before any description: none is needed.
    quenmir::KktCall<std::int64_t> call{};
    const quenmir::SparseDescription<std::int64_t> none{};
    const ArgumentCheck check = quenmir::checkKktArguments(1, 3, nullptr, 0, none, call);
    EXPECT_EQ(std::string(check.identifier), "quenmir:argumentCount");
}

}  // namespace
