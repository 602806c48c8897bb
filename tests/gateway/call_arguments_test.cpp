// The argument layer decides alone whether a call reaches the core: every
// refusal must name the input and keep the core from reading past an array,
// and every acceptance must unpack exactly what the gateway promises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "chain/chain.h"
#include "chain/lagrangian_hessian.h"
#include "gateway/call_arguments.h"

namespace {

using quenmir::ArgumentCheck;
using quenmir::ChainInputs;
using quenmir::InputDescription;
using quenmir::chainInputCount;
namespace input = quenmir::input;

// A valid call for N bodies: every array exactly as long as N bodies read
// (at least one element for the counts and scalars), filled with distinct
// values so that a swapped view shows.
struct Call {
    // The first three inputs as doubles, the form in which the caller passes them; the constructor
    // copies each into its own storage.
    double counts[3];
    std::vector<double> storage[chainInputCount];
    InputDescription inputs[chainInputCount];

    // Builds storage first and descriptions second, because a description holds a pointer into the
    // storage. A copied Call would still describe the arrays of its source, so the tests create
    // each one in place.
    explicit Call(int bodies)
    {
        counts[0] = bodies;
        // The constraint count that belongs to N bodies, for instance 33 for 5. Any other value is
        // refused, so a test that changes the body count must keep this in step.
        counts[1] = 6.0 * bodies + 3;
        counts[2] = 6;
        for (int position = 0; position < chainInputCount; ++position) {
            std::size_t length = quenmir::requiredInputLength(position, bodies);
            // Positions 0 to 4 are the counts and scalars. They need an element to read even if
            // the required length is reported as 0. The arrays after them stay at their exact
            // length, which for one body can be none at all.
            if (position <= input::contactWidth && length == 0) {
                length = 1;
            }
            // The fill identifies the position: axisA holds 500 throughout, axisB 600, and so on.
            storage[position].assign(length, 100.0 * position);
            if (position <= input::linkStride) {
                storage[position][0] = counts[position];
            }
            inputs[position] = quenmir::describeRealDoubles(storage[position].data(), storage[position].size());
        }
        // Written through the storage after it was described. The descriptions see the new values
        // because the buffers have not moved.
        storage[input::contactStrength][0] = 0.75;
        storage[input::contactWidth][0] = -1.5;
    }
    // Replaces a count and describes it again, so that pointer and element count match the new
    // storage. Nothing else is adjusted: the arrays keep the lengths of the original body count
    // unless the test changes them too.
    void setCount(int position, double value)
    {
        storage[position].assign(1, value);
        inputs[position] = quenmir::describeRealDoubles(storage[position].data(), 1);
    }
    // The defaults are the only argument counts quenmir accepts, 3 outputs and 18 inputs, so a
    // test passes others only when the counts themselves are at issue.
    ArgumentCheck check(ChainInputs& unpacked, int nlhs = 3, int nrhs = 18) const
    {
        return quenmir::checkQuenmirArguments(nlhs, nrhs, inputs, unpacked);
    }
    ArgumentCheck check() const
    {
        ChainInputs unpacked{};
        return check(unpacked);
    }
};

// Describes an input that is not a real double. Its data pointer is null, so the check has to
// refuse it by class before it reads a value. The 15 elements are what a five-body axis needs,
// which keeps length from being the reason for refusal.
InputDescription ofClass(const char* className) { return InputDescription{false, className, false, false, 15, nullptr}; }

// A refusal with exactly this input, identifier and message.
void expectRefusal(const ArgumentCheck& check, int position, const char* identifier, const char* message)
{
    // The strings are compared by content. A position of -1 means that no single input is to
    // blame, as with a wrong number of arguments.
    EXPECT_FALSE(check.accepted);
    EXPECT_EQ(check.position, position);
    EXPECT_STREQ(check.identifier, identifier);
    EXPECT_STREQ(check.message, message);
}

// One table row: how to spoil a valid call and the exact answer expected. The spoilers capture
// nothing, so they convert to plain function pointers. Counts are truncated toward zero before
// they are judged, and messages quote the truncated number: -2.7 bodies is reported as -2, and
// 32.99 constraints as 32.
struct Refusal {
    const char* what;
    void (*spoil)(Call&);
    int position;
    const char* identifier;
    const char* message;
};

// Shared by the tables below and by the output buffers, where NaN stands for an element not yet
// written.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Each case starts from a valid five-body call and spoils one thing.
const Refusal refusals[] = {
    {"cell axisA", [](Call& c) { c.inputs[input::axisA] = ofClass("cell"); }, input::axisA, "quenmir:badType",
     "input 5 (axisA) must be a real double array, got cell"},
    {"function handle count", [](Call& c) { c.inputs[input::bodyCount] = ofClass("function_handle"); },
     input::bodyCount, "quenmir:badType",
     "input 0 (bodyCount) must be a real double array, got function_handle"},
    {"single clamp", [](Call& c) { c.inputs[input::clampDirections] = ofClass("single"); },
     input::clampDirections, "quenmir:badType",
     "input 17 (clampDirections) must be a real double array, got single"},
    {"unnamed class", [](Call& c) { c.inputs[input::proximalOffset] = ofClass(nullptr); },
     input::proximalOffset, "quenmir:badType",
     "input 9 (proximalOffset) must be a real double array, got an unknown class"},
    {"complex pose", [](Call& c) { c.inputs[input::bodyPose].isComplex = true; }, input::bodyPose, "quenmir:badType",
     "input 12 (bodyPose) must be a real double array, got a complex double array"},
    {"sparse rest angle", [](Call& c) { c.inputs[input::restAngleB].isSparse = true; },
     input::restAngleB, "quenmir:badType",
     "input 14 (restAngleB) must be a full double array, got a sparse double array"},
    // Type faults come before count faults, whatever their positions.
    {"cell after NaN count",
     [](Call& c) {
         // Two faults in one call. Input 0 comes first by position, yet input 16 is the one named,
         // because the classes of all inputs are checked before any count is read.
         c.setCount(input::bodyCount, nan);
         c.inputs[input::anchorTarget] = ofClass("cell");
     },
     input::anchorTarget,
     "quenmir:badType", "input 16 (anchorTarget) must be a real double array, got cell"},
    {"empty bodyCount", [](Call& c) { c.inputs[input::bodyCount].elementCount = 0; },
     input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must hold a number, got an empty array"},
    {"empty linkStride", [](Call& c) { c.inputs[input::linkStride].elementCount = 0; },
     input::linkStride, "quenmir:badCount",
     "input 2 (linkStride) must hold a number, got an empty array"},
    {"NaN bodyCount", [](Call& c) { c.setCount(input::bodyCount, nan); }, input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be a finite number, got NaN"},
    {"Inf constraintCount", [](Call& c) { c.setCount(input::constraintCount, inf); },
     input::constraintCount, "quenmir:badCount",
     "input 1 (constraintCount) must be a finite number, got Inf"},
    {"-Inf linkStride", [](Call& c) { c.setCount(input::linkStride, -inf); }, input::linkStride, "quenmir:badCount",
     "input 2 (linkStride) must be a finite number, got -Inf"},
    {"1e10 bodyCount", [](Call& c) { c.setCount(input::bodyCount, 1e10); }, input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must lie within the 32-bit signed range, got 10000000000"},
    {"2^31 constraintCount", [](Call& c) { c.setCount(input::constraintCount, 2147483648.0); },
     input::constraintCount, "quenmir:badCount",
     "input 1 (constraintCount) must lie within the 32-bit signed range, got 2147483648"},
    {"-2^31-1 linkStride", [](Call& c) { c.setCount(input::linkStride, -2147483649.0); },
     input::linkStride, "quenmir:badCount",
     "input 2 (linkStride) must lie within the 32-bit signed range, got -2147483649"},
    {"zero bodies", [](Call& c) { c.setCount(input::bodyCount, 0.0); }, input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be at least 1, got 0"},
    {"negative bodies truncate", [](Call& c) { c.setCount(input::bodyCount, -2.7); },
     input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be at least 1, got -2"},
    {"0.9 bodies truncate to 0", [](Call& c) { c.setCount(input::bodyCount, 0.9); },
     input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be at least 1, got 0"},
    {"too many bodies", [](Call& c) { c.setCount(input::bodyCount, 51130564); }, input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be at most 51130563 (42 entries per body must fit a 32-bit count), got 51130564"},
    {"INT32_MAX bodies", [](Call& c) { c.setCount(input::bodyCount, 2147483647.5); },
     input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be at most 51130563 (42 entries per body must fit a 32-bit count), got 2147483647"},
    {"M one short", [](Call& c) { c.setCount(input::constraintCount, 32); }, input::constraintCount, "quenmir:badCount",
     "input 1 (constraintCount) must be 6*bodyCount+3 = 33, got 32"},
    {"M fraction below", [](Call& c) { c.setCount(input::constraintCount, 32.99); },
     input::constraintCount, "quenmir:badCount",
     "input 1 (constraintCount) must be 6*bodyCount+3 = 33, got 32"},
    {"S wrong", [](Call& c) { c.setCount(input::linkStride, 7); },
     input::linkStride, "quenmir:badCount", "input 2 (linkStride) must be 6, got 7"},
    {"S 5.99", [](Call& c) { c.setCount(input::linkStride, 5.99); },
     input::linkStride, "quenmir:badCount", "input 2 (linkStride) must be 6, got 5"},
    {"empty contactStrength", [](Call& c) { c.inputs[input::contactStrength].elementCount = 0; },
     input::contactStrength, "quenmir:tooShort",
     "input 3 (contactStrength) must hold a number, got an empty array"},
    {"empty contactWidth", [](Call& c) { c.inputs[input::contactWidth].elementCount = 0; },
     input::contactWidth, "quenmir:tooShort",
     "input 4 (contactWidth) must hold a number, got an empty array"},
    {"axisA short", [](Call& c) { c.inputs[input::axisA].elementCount = 14; }, input::axisA, "quenmir:tooShort",
     "input 5 (axisA) must hold at least 15 doubles (3 per body), got 14"},
    {"distalOffset short", [](Call& c) { c.inputs[input::distalOffset].elementCount = 11; },
     input::distalOffset, "quenmir:tooShort",
     "input 8 (distalOffset) must hold at least 12 doubles (3 per body but the last), got 11"},
    {"contactSiteA short", [](Call& c) { c.inputs[input::contactSiteA].elementCount = 5; },
     input::contactSiteA, "quenmir:tooShort",
     "input 10 (contactSiteA) must hold at least 6 doubles (3 per body but the last three), got 5"},
    {"bodyPose short", [](Call& c) { c.inputs[input::bodyPose].elementCount = 30; },
     input::bodyPose, "quenmir:tooShort",
     "input 12 (bodyPose) must hold at least 31 doubles (7 per body, the origin alone of the last), got 30"},
    {"restAngleC empty", [](Call& c) { c.inputs[input::restAngleC].elementCount = 0; },
     input::restAngleC, "quenmir:tooShort",
     "input 15 (restAngleC) must hold at least 4 doubles (1 per link), got 0"},
    {"clamp short", [](Call& c) { c.inputs[input::clampDirections].elementCount = 5; },
     input::clampDirections, "quenmir:tooShort",
     "input 17 (clampDirections) must hold at least 6 doubles (two directions), got 5"},
};

TEST(CheckCallArguments, RefusesEachFaultNamingTheInput)
{
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // A fresh call for each row, since the spoilers modify the descriptions in place.
        Call call(5);
        refusal.spoil(call);
        ChainInputs untouched{};
        // A value that no accepted call here would produce. If it is still there after the
        // refusal, the body count was not written before the checks were over.
        untouched.bodyCount = 77;
        const ArgumentCheck check = call.check(untouched);
        expectRefusal(check, refusal.position, refusal.identifier, refusal.message);
        EXPECT_EQ(untouched.bodyCount, 77) << "a refused call must leave the inputs record alone";
    }
}

TEST(CheckCallArguments, WrongArgumentCountsKeepTheExactMessageAndReadNothing)
{
    // Pairs of output count and input count. Each is off in at least one of the two, including
    // none at all and negative numbers.
    const int counts[][2] = {{2, 18}, {4, 18}, {0, 18}, {3, 17}, {3, 19}, {3, 0}, {-1, -1}};
    for (const auto& count : counts) {
        ChainInputs unpacked{};
        // A null description array proves that no input is looked at.
        const ArgumentCheck check = quenmir::checkQuenmirArguments(count[0], count[1], nullptr, unpacked);
        expectRefusal(check, -1, "quenmir:argumentCount", "Wrong number of parameters");
    }
}

TEST(CheckCallArguments, UnpacksFractionalCountsScalarsAndViews)
{
    Call call(5);
    // Fractions are dropped, not rounded: 5.9 becomes 5, 33.2 becomes 33 and 6.99 becomes 6.
    // Rounding would give 6 bodies, for which neither the constraint count nor the arrays would
    // fit.
    call.setCount(input::bodyCount, 5.9);
    call.setCount(input::constraintCount, 33.2);
    call.setCount(input::linkStride, 6.99);
    ChainInputs unpacked{};
    // Set to a nonzero value first, so that the 0.0 expected below proves that acceptance resets
    // the field and does not merely leave it.
    unpacked.epsilon = 9.0;
    const ArgumentCheck check = call.check(unpacked);
    ASSERT_TRUE(check.accepted) << check.message;
    // An accepted check carries empty strings, not null pointers, and blames no position.
    EXPECT_EQ(check.position, -1);
    EXPECT_STREQ(check.identifier, "");
    EXPECT_STREQ(check.message, "");
    EXPECT_EQ(unpacked.bodyCount, 5);
    EXPECT_EQ(unpacked.constraintCount, 33);
    EXPECT_EQ(unpacked.linkStride, 6);
    EXPECT_EQ(unpacked.contactStrength, 0.75);
    EXPECT_EQ(unpacked.contactWidth, -1.5);
    EXPECT_EQ(unpacked.epsilon, 0.0) << "epsilon belongs to the caller";
    // Listed in input order, so element k belongs to position 5 + k. A swapped pair of fields in
    // the unpacking would show up as two wrong positions.
    const double* views[13] = {unpacked.axisA,        unpacked.axisB,        unpacked.axisC,
                               unpacked.distalOffset, unpacked.proximalOffset, unpacked.contactSiteA,
                               unpacked.contactSiteB, unpacked.bodyPose,     unpacked.restAngleA,
                               unpacked.restAngleB,   unpacked.restAngleC,   unpacked.anchorTarget,
                               unpacked.clampDirections};
    for (int k = 0; k < 13; ++k) {
        // Pointer equality: the record refers to the caller's arrays without copying them, so
        // those arrays must outlive it.
        EXPECT_EQ(views[k], call.storage[5 + k].data()) << "input " << 5 + k;
    }
}

TEST(CheckCallArguments, AcceptsEdgesOfTheContract)
{
    {
        SCOPED_TRACE("one body: any stride, truncated; unread arrays empty");
        Call call(1);
        // One body has no links, so the stride is not held to 6. It is still converted, and -2.7
        // becomes -2.
        call.setCount(input::linkStride, -2.7);
        for (int position : {input::axisB, input::distalOffset, input::proximalOffset, input::contactSiteA,
                             input::restAngleA, input::restAngleB, input::restAngleC}) {
            // Only the reported length is set to 0, which is all the check looks at for arrays.
            call.inputs[position].elementCount = 0;
        }
        // One site is still needed: the anchor acts on site B of body 0, whatever the length of
        // the chain.
        call.inputs[input::contactSiteB].elementCount = 3;
        ChainInputs unpacked{};
        const ArgumentCheck check = call.check(unpacked);
        ASSERT_TRUE(check.accepted) << check.message;
        EXPECT_EQ(unpacked.linkStride, -2);
    }
    {
        SCOPED_TRACE("a count input of two elements reads element 0 only");
        Call call(5);
        // The second element would contradict the five-body arrays if it were read. The array
        // lives until the end of this block because the description keeps only a pointer to it.
        const double counts[2] = {5.0, 7.0};
        call.inputs[input::bodyCount] = quenmir::describeRealDoubles(counts, 2);
        ChainInputs unpacked{};
        ASSERT_TRUE(call.check(unpacked).accepted);
        EXPECT_EQ(unpacked.bodyCount, 5);
    }
    {
        SCOPED_TRACE("longer arrays than needed, and non-finite scalars");
        Call call(2);
        // The storage does not grow, only the claimed length. That works because the check
        // compares array lengths and does not read the elements.
        call.inputs[input::bodyPose].elementCount += 1000;
        const double nanValue = nan;
        // Counts must be finite, but the two contact scalars are passed on as they are, so a NaN
        // strength is accepted and reaches the record.
        call.inputs[input::contactStrength] = quenmir::describeRealDoubles(&nanValue, 1);
        ChainInputs unpacked{};
        ASSERT_TRUE(call.check(unpacked).accepted);
        EXPECT_TRUE(std::isnan(unpacked.contactStrength));
    }
    {
        SCOPED_TRACE("the largest chain whose entry count fits 32 bits");
        // Element counts are all that is checked; the data behind them is never read here.
        Call call(1);
        const std::int32_t bodies = quenmir::maxBodyCount;
        // The counts are read, so they need real storage. The arrays get by with a claimed length,
        // which spares the test gigabytes of memory.
        call.setCount(input::bodyCount, bodies);
        call.setCount(input::constraintCount, 6.0 * bodies + 3);
        for (int position = input::axisA; position < chainInputCount; ++position) {
            call.inputs[position].elementCount = quenmir::requiredInputLength(position, bodies);
        }
        ChainInputs unpacked{};
        const ArgumentCheck check = call.check(unpacked);
        ASSERT_TRUE(check.accepted) << check.message;
        const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(unpacked);
        // 42 * 51130563 - 9 = 2147483637, ten below the largest 32-bit signed value. One more body
        // would add 42 and no longer fit.
        EXPECT_EQ(sizes.gradientCapacity, 2147483637u);
        EXPECT_LE(sizes.gradientCapacity, 2147483647u);
    }
}

TEST(OutputSizesFor, GivesTheShapesAndCapacityTheGatewayCreates)
{
    // For N bodies: 6N + 3 values, 6N rows and 42N - 9 entries. Five bodies give 33, 30 and 210 -
    // 9 = 201.
    const struct {
        int bodies;
        std::size_t values, rows, capacity;
    } expected[] = {{1, 9, 6, 33}, {2, 15, 12, 75}, {5, 33, 30, 201}, {50, 303, 300, 2091}};
    for (const auto& e : expected) {
        Call call(e.bodies);
        ChainInputs unpacked{};
        ASSERT_TRUE(call.check(unpacked).accepted);
        const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(unpacked);
        EXPECT_EQ(sizes.constraintCount, e.values);
        EXPECT_EQ(sizes.gradientRows, e.rows);
        // One gradient column for each constraint, so the columns equal the number of values and
        // the rows are the 6 components per body.
        EXPECT_EQ(sizes.gradientColumns, e.values);
        EXPECT_EQ(sizes.gradientCapacity, e.capacity);
        EXPECT_EQ(sizes.contactLength, e.rows);
    }
}

// What the gateway does after an acceptance, without the host: outputs of
// exactly the reported sizes end up a complete compressed-column matrix.
TEST(OutputSizesFor, AcceptedCallsFillOutputsOfThoseSizesIntoAWellFormedMatrix)
{
    for (int bodies : {1, 2, 4, 7}) {
        SCOPED_TRACE(bodies);
        Call call(bodies);
        ChainInputs unpacked{};
        ASSERT_TRUE(call.check(unpacked).accepted);
        const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(unpacked);
        // Sized exactly as reported, with no slack. Together with the column check below, this
        // shows that the reported capacity is the number of entries stored and not merely an upper
        // bound.
        std::vector<double> values(sizes.constraintCount, nan), pr(sizes.gradientCapacity, nan),
            contact(sizes.contactLength, 0.0);
        // The -1 fill is no legal index, so a row or column start that the evaluation skipped
        // fails the range and order checks below.
        std::vector<long long> ir(sizes.gradientCapacity, -1), jc(sizes.gradientColumns + 1, -1);
        quenmir::evaluateChain(unpacked, quenmir::ChainOutputs<long long>{values.data(), {pr.data(), ir.data(), jc.data()},
                                                                          contact.data()});
        EXPECT_EQ(jc.front(), 0);
        // The last column start is the total entry count, which must use up the capacity
        // completely.
        EXPECT_EQ(jc.back(), static_cast<long long>(sizes.gradientCapacity));
        for (std::size_t column = 0; column < sizes.gradientColumns; ++column) {
            // Strictly less, so no column may be empty: each constraint has at least one stored
            // entry.
            ASSERT_LT(jc[column], jc[column + 1]) << "column " << column;
            for (long long entry = jc[column]; entry < jc[column + 1]; ++entry) {
                ASSERT_GE(ir[entry], 0);
                ASSERT_LT(ir[entry], static_cast<long long>(sizes.gradientRows));
                if (entry > jc[column]) {
                    // Strict order also rules out the same row stored twice in a column.
                    ASSERT_LT(ir[entry - 1], ir[entry]) << "rows ascend within column " << column;
                }
            }
        }
    }
}

// ---- quenmir_hessian: quenmir's call plus lambda and energyWeight.

struct HessianCall {
    // The first eighteen inputs are built by the quenmir fixture, so its spoilers can be reused on
    // this call.
    Call chain;
    std::vector<double> lambda;
    double weight = 0.25;
    // A separate list of twenty descriptions. The check reads this one, so a change made through
    // chain has no effect until describe() copies it over.
    InputDescription inputs[quenmir::hessianInputCount];

    // The members are ready before the body runs, so describe() can take their addresses. lambda
    // gets one multiplier per constraint, 33 for five bodies.
    explicit HessianCall(int bodies) : chain(bodies), lambda(6 * bodies + 3, 3.5) { describe(); }
    // Rebuilds all twenty descriptions from the current data. It therefore undoes anything written
    // straight into inputs, and a test has to call it before such edits, not after.
    void describe()
    {
        for (int position = 0; position < chainInputCount; ++position) {
            inputs[position] = chain.inputs[position];
        }
        inputs[input::lambda] = quenmir::describeRealDoubles(lambda.data(), lambda.size());
        inputs[input::energyWeight] = quenmir::describeRealDoubles(&weight, 1);
    }
    // Unqualified HessianCall is this fixture; quenmir::HessianCall is the record the argument
    // layer fills. The input count is fixed here, because wrong counts have a test of their own.
    ArgumentCheck check(quenmir::HessianCall& unpacked, int nlhs = 1) const
    {
        return quenmir::checkHessianArguments(nlhs, quenmir::hessianInputCount, inputs, unpacked);
    }
};

// Same shape as Refusal, but the spoiler receives the whole Hessian call and can reach both the
// chain and the two extra inputs.
struct HessianRefusal {
    const char* what;
    void (*spoil)(HessianCall&);
    int position;
    const char* identifier;
    const char* message;
};

// Lambda and energyWeight must have exactly their length, unlike quenmir's arrays, which may be
// longer than needed. Both 30 and 34 multipliers are refused when 33 are due.
const HessianRefusal hessianRefusals[] = {
    {"cell lambda", [](HessianCall& c) { c.inputs[input::lambda] = ofClass("cell"); }, input::lambda, "quenmir:badType",
     "input 18 (lambda) must be a real double array, got cell"},
    {"complex weight", [](HessianCall& c) { c.inputs[input::energyWeight].isComplex = true; },
     input::energyWeight, "quenmir:badType",
     "input 19 (energyWeight) must be a real double array, got a complex double array"},
    {"sparse lambda", [](HessianCall& c) { c.inputs[input::lambda].isSparse = true; }, input::lambda, "quenmir:badType",
     "input 18 (lambda) must be a full double array, got a sparse double array"},
    // All twenty classes come before any count, as for quenmir.
    {"logical weight after short axisA",
     [](HessianCall& c) {
         // The short axisA has the lower position but is only a length fault, so the class of the
         // last input is reported first.
         c.inputs[input::axisA].elementCount = 2;
         c.inputs[input::energyWeight] = ofClass("logical");
     },
     input::energyWeight, "quenmir:badType", "input 19 (energyWeight) must be a real double array, got logical"},
    {"lambda short", [](HessianCall& c) { c.inputs[input::lambda].elementCount = 30; },
     input::lambda, "quenmir:badLength",
     "input 18 (lambda) must hold 6*bodyCount+3 = 33 doubles, got 30"},
    {"lambda long", [](HessianCall& c) { c.inputs[input::lambda].elementCount = 34; },
     input::lambda, "quenmir:badLength",
     "input 18 (lambda) must hold 6*bodyCount+3 = 33 doubles, got 34"},
    {"lambda empty", [](HessianCall& c) { c.inputs[input::lambda].elementCount = 0; },
     input::lambda, "quenmir:badLength",
     "input 18 (lambda) must hold 6*bodyCount+3 = 33 doubles, got 0"},
    {"weight empty", [](HessianCall& c) { c.inputs[input::energyWeight].elementCount = 0; },
     input::energyWeight, "quenmir:badLength",
     "input 19 (energyWeight) must be one double, got 0"},
    {"weight pair", [](HessianCall& c) { c.inputs[input::energyWeight].elementCount = 2; },
     input::energyWeight, "quenmir:badLength",
     "input 19 (energyWeight) must be one double, got 2"},
    // quenmir's faults first, whatever lambda holds.
    {"M wrong and lambda short",
     [](HessianCall& c) {
         c.chain.setCount(input::constraintCount, 32);
         // The new count is copied over first; calling describe() after the next line would
         // restore lambda to its full length and remove the second fault.
         c.describe();
         c.inputs[input::lambda].elementCount = 1;
     },
     input::constraintCount, "quenmir:badCount", "input 1 (constraintCount) must be 6*bodyCount+3 = 33, got 32"},
    {"too many bodies for the Hessian",
     [](HessianCall& c) {
         // 17043523 bodies is well below quenmir's own limit of 51130563, so the eighteen shared
         // inputs pass and only the Hessian's limit can refuse.
         const std::int32_t bodies = quenmir::maxHessianBodyCount + 1;
         c.chain.setCount(input::bodyCount, bodies);
         c.chain.setCount(input::constraintCount, 6.0 * bodies + 3);
         c.describe();
         for (int position = input::axisA; position < chainInputCount; ++position) {
             // Lengths are raised to match the body count, as is lambda's below. Otherwise a short
             // array would be a second fault, and the test would depend on which is found first.
             c.inputs[position].elementCount = quenmir::requiredInputLength(position, bodies);
         }
         c.inputs[input::lambda].elementCount = 6 * static_cast<std::size_t>(bodies) + 3;
     },
     input::bodyCount, "quenmir:badCount",
     "input 0 (bodyCount) must be at most 17043522 for the Hessian (126 entries per body must fit a 32-bit count), "
     "got 17043523"},
};

TEST(CheckHessianArguments, RefusesEachFaultNamingTheInput)
{
    for (const HessianRefusal& refusal : hessianRefusals) {
        SCOPED_TRACE(refusal.what);
        HessianCall call(5);
        refusal.spoil(call);
        quenmir::HessianCall untouched{};
        // Plays the part of the body count 77 in the quenmir test: a refused call must leave this
        // value in place.
        untouched.energyWeight = 77.0;
        const ArgumentCheck check = call.check(untouched);
        expectRefusal(check, refusal.position, refusal.identifier, refusal.message);
        EXPECT_EQ(untouched.energyWeight, 77.0) << "a refused call must leave the record alone";
    }
}

// Every refusal of quenmir's table is the Hessian's too, word for word.
TEST(CheckHessianArguments, RefusesInputsZeroToSeventeenExactlyAsQuenmir)
{
    // Runs the other table through the larger check. Lambda and the weight stay valid for five
    // bodies, so the answer can only come from the spoiled input.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        HessianCall call(5);
        refusal.spoil(call.chain);
        // Carries the spoiled chain descriptions into the list that is actually checked.
        call.describe();
        quenmir::HessianCall unpacked{};
        const ArgumentCheck check = call.check(unpacked);
        expectRefusal(check, refusal.position, refusal.identifier, refusal.message);
    }
}

TEST(CheckHessianArguments, AcceptsZeroOrOneOutputAndUnpacksLambdaAndWeight)
{
    // A call that asks for no output is accepted like one that asks for one.
    for (int nlhs : {0, 1}) {
        HessianCall call(5);
        // The length of lambda is judged against the truncated count: 5.9 bodies become 5, and 6 *
        // 5 + 3 = 33 multipliers are right.
        call.chain.setCount(input::bodyCount, 5.9);
        call.describe();
        quenmir::HessianCall unpacked{};
        const ArgumentCheck check = call.check(unpacked, nlhs);
        ASSERT_TRUE(check.accepted) << check.message;
        EXPECT_EQ(unpacked.chain.bodyCount, 5);
        EXPECT_EQ(unpacked.chain.axisA, call.chain.storage[input::axisA].data());
        EXPECT_EQ(unpacked.chain.epsilon, 0.0);
        // The multipliers are a view of the caller's array, while the weight is copied into the
        // record as a value.
        EXPECT_EQ(unpacked.multipliers, call.lambda.data());
        EXPECT_EQ(unpacked.energyWeight, 0.25);
        const quenmir::HessianOutputSizes sizes = quenmir::hessianOutputSizesFor(unpacked.chain);
        EXPECT_EQ(sizes.rows, 30u);
        EXPECT_EQ(sizes.columns, 30u);
        // 630 - 234 = 396 entries for a 30 by 30 matrix.
        EXPECT_EQ(sizes.capacity, 126u * 5 - 234);
    }
    {
        SCOPED_TRACE("the largest Hessian: the entry count just fits 32 bits");
        HessianCall call(1);
        const std::int32_t bodies = quenmir::maxHessianBodyCount;
        call.chain.setCount(input::bodyCount, bodies);
        call.chain.setCount(input::constraintCount, 6.0 * bodies + 3);
        // describe() has to come before the lengths are raised below, since it copies the one-body
        // lengths from the chain.
        call.describe();
        for (int position = input::axisA; position < chainInputCount; ++position) {
            call.inputs[position].elementCount = quenmir::requiredInputLength(position, bodies);
        }
        call.inputs[input::lambda].elementCount = 6 * static_cast<std::size_t>(bodies) + 3;
        quenmir::HessianCall unpacked{};
        ASSERT_TRUE(call.check(unpacked).accepted);
        // By the formula checked for five bodies, 126 * 17043522 - 234 = 2147483538 fits, and
        // another 126 for one more body would not.
        EXPECT_LE(quenmir::hessianOutputSizesFor(unpacked.chain).capacity, 2147483647u);
    }
}

// ---- quenmir_step: bodyCount, eight arrays, dq; every length exact.

constexpr int stepAt(input::Name name) { return quenmir::stepPositionOf(name); }

// A valid quenmir_step call. The inputs come in a different order from quenmir's, with axisA at
// position 1 instead of 5, so positions are looked up by name through stepAt.
struct StepCall {
    double bodies;
    std::vector<double> storage[quenmir::stepInputCount];
    InputDescription inputs[quenmir::stepInputCount];

    explicit StepCall(int n) : bodies(n)
    {
        storage[stepAt(input::bodyCount)].assign(1, n);
        for (int position = stepAt(input::bodyCount) + 1; position < quenmir::stepInputCount; ++position) {
            const input::Name name = quenmir::stepInputOrder[position];
            // Seven numbers per body for the pose, six for dq and three for the other arrays. Here
            // each body counts in full, the last one too: five bodies need 35 pose values, where
            // quenmir is content with 31.
            const std::size_t rows = name == input::bodyPose ? 7 : name == input::dq ? 6 : 3;
            storage[position].assign(rows * static_cast<std::size_t>(n), 10.0 * position);
        }
        // Described only after the storage is filled, so that the pointers and lengths are final.
        for (int position = 0; position < quenmir::stepInputCount; ++position) {
            inputs[position] = quenmir::describeRealDoubles(storage[position].data(), storage[position].size());
        }
    }
    // Changes the count alone. The arrays keep their old lengths, which the table uses on purpose
    // to make count and arrays disagree.
    void setCount(double value)
    {
        const int position = stepAt(input::bodyCount);
        storage[position].assign(1, value);
        inputs[position] = quenmir::describeRealDoubles(storage[position].data(), 1);
    }
    // Eight outputs and ten inputs by default. As with the Hessian, the qualified StepCall is the
    // record to be filled and the unqualified one is the fixture.
    ArgumentCheck check(quenmir::StepCall& unpacked, int nlhs = 8, int nrhs = 10) const
    {
        return quenmir::checkStepArguments(nlhs, nrhs, inputs, unpacked);
    }
};

// Same shape as the other refusal tables, with positions counted in quenmir_step's own order.
struct StepRefusal {
    const char* what;
    void (*spoil)(StepCall&);
    int position;
    const char* identifier;
    const char* message;
};

// Array lengths must match exactly, so one element too many is refused like one too few. With the
// count lowered to 4, the arrays still hold 15 elements where 12 are due, and axisA is named
// because it is the first array in the order.
const StepRefusal stepRefusals[] = {
    {"struct count", [](StepCall& c) { c.inputs[stepAt(input::bodyCount)] = ofClass("struct"); },
     stepAt(input::bodyCount), "quenmir:badType",
     "input 0 (bodyCount) must be a real double array, got struct"},
    {"single axisB", [](StepCall& c) { c.inputs[stepAt(input::axisB)] = ofClass("single"); },
     stepAt(input::axisB), "quenmir:badType",
     "input 2 (axisB) must be a real double array, got single"},
    {"complex dq", [](StepCall& c) { c.inputs[stepAt(input::dq)].isComplex = true; },
     stepAt(input::dq), "quenmir:badType",
     "input 9 (dq) must be a real double array, got a complex double array"},
    {"sparse pose", [](StepCall& c) { c.inputs[stepAt(input::bodyPose)].isSparse = true; },
     stepAt(input::bodyPose), "quenmir:badType",
     "input 8 (bodyPose) must be a full double array, got a sparse double array"},
    {"cell dq after NaN count",
     [](StepCall& c) {
         // As in quenmir's table, the class of the last input is reported before the NaN in the
         // first.
         c.setCount(std::nan(""));
         c.inputs[stepAt(input::dq)] = ofClass("cell");
     },
     stepAt(input::dq),
     "quenmir:badType", "input 9 (dq) must be a real double array, got cell"},
    {"empty count", [](StepCall& c) { c.inputs[stepAt(input::bodyCount)].elementCount = 0; },
     stepAt(input::bodyCount), "quenmir:badCount",
     "input 0 (bodyCount) must hold a number, got an empty array"},
    {"NaN count", [](StepCall& c) { c.setCount(nan); }, stepAt(input::bodyCount), "quenmir:badCount",
     "input 0 (bodyCount) must be a finite number, got NaN"},
    {"-Inf count", [](StepCall& c) { c.setCount(-inf); }, stepAt(input::bodyCount), "quenmir:badCount",
     "input 0 (bodyCount) must be a finite number, got -Inf"},
    {"2^31 count", [](StepCall& c) { c.setCount(2147483648.0); }, stepAt(input::bodyCount), "quenmir:badCount",
     "input 0 (bodyCount) must lie within the 32-bit signed range, got 2147483648"},
    {"0.9 bodies", [](StepCall& c) { c.setCount(0.9); }, stepAt(input::bodyCount), "quenmir:badCount",
     "input 0 (bodyCount) must be at least 1, got 0"},
    {"too many bodies", [](StepCall& c) { c.setCount(51130564); }, stepAt(input::bodyCount), "quenmir:badCount",
     "input 0 (bodyCount) must be at most 51130563, got 51130564"},
    {"axisA short", [](StepCall& c) { c.inputs[stepAt(input::axisA)].elementCount = 14; },
     stepAt(input::axisA), "quenmir:badLength",
     "input 1 (axisA) must hold 3*bodyCount = 15 doubles, got 14"},
    {"contactSiteB long", [](StepCall& c) { c.inputs[stepAt(input::contactSiteB)].elementCount = 16; },
     stepAt(input::contactSiteB), "quenmir:badLength",
     "input 7 (contactSiteB) must hold 3*bodyCount = 15 doubles, got 16"},
    {"pose as quenmir reads it", [](StepCall& c) { c.inputs[stepAt(input::bodyPose)].elementCount = 31; },
     stepAt(input::bodyPose), "quenmir:badLength",
     "input 8 (bodyPose) must hold 7*bodyCount = 35 doubles, got 31"},
    {"dq empty", [](StepCall& c) { c.inputs[stepAt(input::dq)].elementCount = 0; },
     stepAt(input::dq), "quenmir:badLength",
     "input 9 (dq) must hold 6*bodyCount = 30 doubles, got 0"},
    {"fewer bodies than the arrays", [](StepCall& c) { c.setCount(4); }, stepAt(input::axisA), "quenmir:badLength",
     "input 1 (axisA) must hold 3*bodyCount = 12 doubles, got 15"},
};

TEST(CheckStepArguments, RefusesEachFaultNamingTheInput)
{
    for (const StepRefusal& refusal : stepRefusals) {
        SCOPED_TRACE(refusal.what);
        StepCall call(5);
        refusal.spoil(call);
        quenmir::StepCall untouched{};
        // The record's initial body count must survive a refusal, as in the other two refusal
        // tests.
        untouched.bodyCount = 77;
        const ArgumentCheck check = call.check(untouched);
        expectRefusal(check, refusal.position, refusal.identifier, refusal.message);
        EXPECT_EQ(untouched.bodyCount, 77) << "a refused call must leave the record alone";
    }
}

TEST(CheckStepArguments, AcceptsNoneToEightOutputsAndUnpacksTheArrays)
{
    // quenmir_step accepts fewer outputs than it can give, down to none, and the unpacked record
    // is the same for each number.
    for (int nlhs = 0; nlhs <= 8; ++nlhs) {
        StepCall call(5);
        // Truncates to 5, which the exact lengths then confirm: rounding to 6 would make the
        // fifteen-element arrays too short.
        call.setCount(5.7);
        quenmir::StepCall unpacked{};
        const ArgumentCheck check = call.check(unpacked, nlhs);
        ASSERT_TRUE(check.accepted) << check.message;
        EXPECT_EQ(unpacked.bodyCount, 5);
        // In output order, which is also input order from axisA on. Index k therefore names both
        // the input at stepAt(axisA) + k and output k.
        const double* views[8] = {unpacked.bodies.axisA,          unpacked.bodies.axisB,
                                  unpacked.bodies.axisC,          unpacked.bodies.distalOffset,
                                  unpacked.bodies.proximalOffset, unpacked.bodies.contactSiteA,
                                  unpacked.bodies.contactSiteB,   unpacked.bodies.bodyPose};
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(views[k], call.storage[stepAt(input::axisA) + k].data()) << "input " << stepAt(input::axisA) + k;
            // The pose is the last of the eight outputs and has 7 rows; the others are vectors or
            // points with 3.
            EXPECT_EQ(quenmir::stepOutputRows(k), k == 7 ? 7u : 3u);
        }
        EXPECT_EQ(unpacked.step, call.storage[stepAt(input::dq)].data());
    }
}

// Each function says what it takes and what came, and reads no description.
TEST(ArgumentCounts, EachFunctionSaysWhatItTakes)
{
    // Unlike quenmir's fixed message, these quote both counts that came. The rows cover the
    // grammar as well: singular for exactly 1, plural for 0, for larger numbers and for -1.
    const struct {
        const char* function;
        int nlhs, nrhs;
        const char* message;
    } cases[] = {
        {"hessian", 2, 20, "quenmir_hessian takes 20 inputs (quenmir's 18, lambda, energyWeight) and returns 1 output, "
                           "got 20 inputs and 2 outputs"},
        {"hessian", 1, 18, "quenmir_hessian takes 20 inputs (quenmir's 18, lambda, energyWeight) and returns 1 output, "
                           "got 18 inputs and 1 output"},
        {"hessian", 0, 21, "quenmir_hessian takes 20 inputs (quenmir's 18, lambda, energyWeight) and returns 1 output, "
                           "got 21 inputs and 0 outputs"},
        {"step", 9, 10, "quenmir_step takes 10 inputs (bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, "
                        "contactSiteA, contactSiteB, bodyPose, dq) and returns up to 8 outputs, got 10 inputs and 9 outputs"},
        {"step", 1, 9, "quenmir_step takes 10 inputs (bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, "
                       "contactSiteA, contactSiteB, bodyPose, dq) and returns up to 8 outputs, got 9 inputs and 1 output"},
        {"step", -1, 1, "quenmir_step takes 10 inputs (bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, "
                        "contactSiteA, contactSiteB, bodyPose, dq) and returns up to 8 outputs, got 1 input and -1 outputs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ArgumentCheck check;
        // Chooses the checker by name. Each needs its own record type, which is why the records
        // are local to the branches and only the result is shared.
        if (std::strcmp(c.function, "hessian") == 0) {
            quenmir::HessianCall unpacked{};
            check = quenmir::checkHessianArguments(c.nlhs, c.nrhs, nullptr, unpacked);
        } else {
            quenmir::StepCall unpacked{};
            // With null in place of the descriptions, reading any input would crash, so the counts
            // must be judged before anything else.
            check = quenmir::checkStepArguments(c.nlhs, c.nrhs, nullptr, unpacked);
        }
        expectRefusal(check, -1, "quenmir:argumentCount", c.message);
    }
}

}  // namespace
