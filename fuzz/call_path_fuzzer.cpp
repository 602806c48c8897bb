// libFuzzer target over the whole call paths of quenmir, quenmir_hessian and
// quenmir_step, without the host.
//
// Each input is decoded into one call as the host would make it: the numbers
// of outputs and inputs, and per input its class, complex and sparse flags,
// element count and values. The call goes through checkQuenmirArguments exactly
// as the gateway sends it; an accepted call is evaluated into outputs of the
// sizes the gateway creates. Every array, input or output, is its own heap
// block of exactly its element count, so AddressSanitizer sees any access
// past its end. Then:
//   - the verdict must match an oracle built from the documented contract
//     alone (accepted exactly when the call is inside it; otherwise the first
//     fault in the documented order, with its identifier);
//   - an accepted call unpacks exactly element 0 of the counts and scalars
//     and the data of the arrays; quenmirOutputSizesFor gives 6N + 3, 6N, 42N - 9;
//   - the sparse gradient is well formed: column starts rising from 0 to
//     42N - 9, rows strictly ascending within each column and below 6N;
//   - no input byte changed, accepted or not.
// Any violation aborts, which libFuzzer reports as a crash.
//
// Byte format (read front to back; bytes past the end read as 0, so an empty
// input is the valid one-body call and small inputs stay near valid calls):
//   header      bit 7..4 all set: nlhs and nrhs follow as two bytes (nlhs -1 .. 6,
//               for the step -1 .. 9; nrhs -1 .. 22), else the function's own
//               (3 and 18, 1 and 20, 8 and 10);
//               bits 3..2: the function (quenmir, quenmir_hessian, quenmir_step,
//               quenmir again), so that seeds of quenmir alone keep their meaning;
//               bits 1..0: the host index type (int64, uint64, int32, uint32)
//   bodies      the intended N: mostly 1 .. 8, sometimes up to 64 or 575
//   3 x count   per count input, how its value relates to the intended one:
//               exact, exact plus a fraction, off by a little, a special value
//               (NaN, infinities, the edges of the 32-bit range, huge), raw bits
//   2 x scalar  contactStrength and contactWidth: small, special or raw
//   18 x kind   full real double mostly; else another class, complex or sparse
//   18 x length at the length N bodies need mostly; else near it, empty, longer
//   values      one selector byte per element (special, raw bits or small)
// quenmir_hessian reads two more kind and two more length bytes (lambda,
// energyWeight) after the 18 of each, before the values. quenmir_step reads
// the bodies byte, one count kind, 10 kinds, 10 lengths, then the values.
//
// The Hessian's oracle: the verdict in the documented order (argument counts,
// 20 classes, quenmir's verdict on inputs 0..17, the Hessian's body limit,
// the exact lengths of lambda and energyWeight); on acceptance a well-formed
// 6N x 6N matrix of 54N - 18 (N <= 3) or 126N - 234 entries whose pattern is
// symmetric and whose values are symmetric bit for bit. The step's oracle:
// the verdict (argument counts, 10 classes, bodyCount, exact lengths); on
// acceptance, outputs within their blocks, the same bits when stepped in
// place, and bodies without rotation keeping their vectors bit for bit.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chain/chain.h"
#include "chain/chain_step.h"
#include "chain/lagrangian_hessian.h"
#include "gateway/call_arguments.h"

namespace {

using quenmir::chainInputCount;
namespace input = quenmir::input;

// The harness's own per-element loops carry no coverage hooks: they would
// cost most of each run and tell the fuzzer nothing about the code under test.
#define QUENMIR_HARNESS_LOOP __attribute__((no_sanitize("coverage")))

[[noreturn]] void violation(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "call path violation: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

#define REQUIRE(condition, ...)                   \
    do {                                          \
        if (!(condition)) violation(__VA_ARGS__); \
    } while (0)

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    QUENMIR_HARNESS_LOOP std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    QUENMIR_HARNESS_LOOP double raw()
    {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            bits = bits << 8 | byte();
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr double specials[] = {
    0.0, -0.0, 1.0, -1.0,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    2147483647.0, 2147483647.9, 2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0,
    quenmir::maxBodyCount, quenmir::maxBodyCount + 1.0, 6.0 * quenmir::maxBodyCount + 3.0,
    1e300, -1e300, DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), 0.5, -0.5, 0.999999999, -0.999999999,
    5.9, 33.2, 6.99, 9.0, 4294967296.0, 9.2233720368547758e18,
};
constexpr int specialCount = sizeof specials / sizeof specials[0];

constexpr const char* otherClasses[] = {"single", "int32", "uint8", "logical", "char", "cell", "struct", "function_handle"};

QUENMIR_HARNESS_LOOP double elementValue(Bytes& bytes)
{
    const std::uint8_t selector = bytes.byte();
    if (selector < specialCount) {
        return specials[selector];
    }
    if (selector < 48) {
        return bytes.raw();
    }
    return (selector - 128) / 8.0;
}

QUENMIR_HARNESS_LOOP void fillValues(Bytes& bytes, double* storage, std::size_t length)
{
    for (std::size_t k = 0; k < length; ++k) {
        storage[k] = elementValue(bytes);
    }
}

// What N bodies read of each input, one past the highest element: taken from
// the documented data model, independently of requiredInputLength.
std::int64_t neededLength(int position, std::int64_t n)
{
    switch (position) {
    case input::axisA: case input::axisC: return 3 * n;
    case input::axisB: case input::proximalOffset: return n >= 2 ? 3 * n : 0;
    case input::distalOffset: return n >= 2 ? 3 * n - 3 : 0;
    case input::contactSiteA: return n >= 4 ? 3 * n - 9 : 0;
    case input::contactSiteB: return n >= 4 ? 3 * n : 3;
    case input::bodyPose: return 7 * n - 4;
    case input::restAngleA: case input::restAngleB: case input::restAngleC: return n - 1;
    case input::anchorTarget: return 3;
    case input::clampDirections: return 6;
    default: return 1;  // counts and scalars
    }
}

// One host array as the fuzzer made it; the storage is exactly elementCount
// doubles (absent for arrays whose data the gateway never takes).
struct FuzzArray {
    quenmir::InputDescription description{};
    std::unique_ptr<double[]> storage;
    std::vector<double> copy;
};

struct Verdict {
    bool accepted;
    int position;
    const char* identifier;
};

// The documented order of faults, from nothing but the descriptions.
Verdict expectedVerdict(int nlhs, int nrhs, const FuzzArray* arrays)
{
    if (nlhs != 3 || nrhs != chainInputCount) {
        return {false, -1, quenmir::argumentCountIdentifier};
    }
    for (int p = 0; p < chainInputCount; ++p) {
        const quenmir::InputDescription& d = arrays[p].description;
        if (!d.isDouble || d.isComplex || d.isSparse) {
            return {false, p, quenmir::badTypeIdentifier};
        }
    }
    std::int64_t counts[3];
    for (int p = input::bodyCount; p <= input::linkStride; ++p) {
        const quenmir::InputDescription& d = arrays[p].description;
        if (d.elementCount == 0 || !std::isfinite(d.data[0])) {
            return {false, p, quenmir::badCountIdentifier};
        }
        const double truncated = std::trunc(d.data[0]);
        if (truncated < -2147483648.0 || truncated > 2147483647.0) {
            return {false, p, quenmir::badCountIdentifier};
        }
        counts[p] = static_cast<std::int64_t>(truncated);
    }
    for (int p = input::contactStrength; p <= input::contactWidth; ++p) {
        if (arrays[p].description.elementCount == 0) {
            return {false, p, quenmir::tooShortIdentifier};
        }
    }
    const std::int64_t n = counts[input::bodyCount];
    if (n < 1 || 42 * n - 9 > INT32_MAX) {
        return {false, input::bodyCount, quenmir::badCountIdentifier};
    }
    if (counts[input::constraintCount] != 6 * n + 3) {
        return {false, input::constraintCount, quenmir::badCountIdentifier};
    }
    if (n >= 2 && counts[input::linkStride] != 6) {
        return {false, input::linkStride, quenmir::badCountIdentifier};
    }
    for (int p = 0; p < chainInputCount; ++p) {
        if (static_cast<std::int64_t>(arrays[p].description.elementCount) < neededLength(p, n)) {
            return {false, p, quenmir::tooShortIdentifier};
        }
    }
    return {true, -1, ""};
}

void checkRefusal(const quenmir::ArgumentCheck& check, const Verdict& expected)
{
    REQUIRE(check.position == expected.position, "refusal names the wrong input", check.position, expected.position);
    REQUIRE(std::strcmp(check.identifier, expected.identifier) == 0, "refusal has the wrong identifier", check.position);
    const void* end = std::memchr(check.message, '\0', sizeof check.message);
    REQUIRE(end != nullptr && check.message[0] != '\0', "refusal message empty or unterminated", check.position);
    if (expected.position < 0) {
        REQUIRE(std::strcmp(check.message, quenmir::quenmirArgumentCountMessage) == 0, "argument-count message");
    } else {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "input %d (%s) ", expected.position,
                      input::names[expected.position]);
        REQUIRE(std::strncmp(check.message, prefix, std::strlen(prefix)) == 0, "message does not name the input",
                expected.position);
    }
}

template <typename Index>
void checkWellFormed(std::int64_t n, std::int64_t m, const Index* ir, const Index* jc);

template <typename Index>
void evaluateAndCheck(const quenmir::ChainInputs& inputs)
{
    const std::int64_t n = inputs.bodyCount;
    const std::int64_t m = inputs.constraintCount;
    const quenmir::QuenmirOutputSizes sizes = quenmir::quenmirOutputSizesFor(inputs);
    REQUIRE(static_cast<std::int64_t>(sizes.constraintCount) == 6 * n + 3 &&
                static_cast<std::int64_t>(sizes.gradientColumns) == 6 * n + 3 &&
                static_cast<std::int64_t>(sizes.gradientRows) == 6 * n &&
                static_cast<std::int64_t>(sizes.gradientCapacity) == 42 * n - 9 &&
                static_cast<std::int64_t>(sizes.contactLength) == 6 * n,
            "output sizes", n);

    // The host zero-fills; pr, ir and jc get a pattern instead, so that an
    // element the evaluation forgets to write shows as a malformed matrix.
    std::unique_ptr<double[]> values(new double[sizes.constraintCount]());
    std::unique_ptr<double[]> pr(new double[sizes.gradientCapacity]);
    std::unique_ptr<Index[]> ir(new Index[sizes.gradientCapacity]);
    std::unique_ptr<Index[]> jc(new Index[sizes.gradientColumns + 1]);
    std::unique_ptr<double[]> contact(new double[sizes.contactLength]());
    std::memset(pr.get(), 0xA5, sizes.gradientCapacity * sizeof(double));
    std::memset(ir.get(), 0xA5, sizes.gradientCapacity * sizeof(Index));
    std::memset(jc.get(), 0xA5, (sizes.gradientColumns + 1) * sizeof(Index));

    const quenmir::ChainOutputs<Index> outputs{values.get(), {pr.get(), ir.get(), jc.get()}, contact.get()};
    quenmir::evaluateChain(inputs, outputs);

    checkWellFormed(n, m, ir.get(), jc.get());
}

// Column starts rising from 0 to 42N - 9, rows strictly ascending within each
// column and inside the 6N rows: what the host needs of a sparse matrix.
template <typename Index>
QUENMIR_HARNESS_LOOP void checkWellFormed(std::int64_t n, std::int64_t m, const Index* ir, const Index* jc)
{
    REQUIRE(jc[0] == 0, "first column start", static_cast<long>(jc[0]));
    REQUIRE(static_cast<std::int64_t>(jc[m]) == 42 * n - 9, "closing column start", static_cast<long>(jc[m]), n);
    for (std::int64_t c = 0; c < m; ++c) {
        const auto begin = static_cast<std::int64_t>(jc[c]);
        const auto end = static_cast<std::int64_t>(jc[c + 1]);
        REQUIRE(begin <= end && end <= 42 * n - 9, "column starts do not rise", c, end);
        for (std::int64_t e = begin; e < end; ++e) {
            const auto row = static_cast<std::int64_t>(ir[e]);
            REQUIRE(row >= 0 && row < 6 * n, "row outside the matrix", e, row);
            REQUIRE(e == begin || static_cast<std::int64_t>(ir[e - 1]) < row, "rows not strictly ascending", c, e);
        }
    }
}

// The intended N: mostly 1 .. 8, sometimes up to 64 or 575.
std::int64_t intendedBodies(Bytes& bytes)
{
    const std::uint8_t bodies = bytes.byte();
    if (bodies >= 240) {
        return 65 + 2 * std::int64_t{bytes.byte()};
    }
    if (bodies >= 176) {
        return 1 + (bodies - 176);
    }
    return 1 + bodies % 8;
}

// contactStrength or contactWidth: small, special or raw.
double scalarValue(Bytes& bytes)
{
    const std::uint8_t kind = bytes.byte();
    return kind < 192 ? 0.25 + kind / 64.0 : kind < 240 ? specials[kind % specialCount] : bytes.raw();
}

// A count input's value from its kind byte: exact, exact plus a fraction,
// off by a little, a special value, raw bits.
double countValue(Bytes& bytes, double consistent)
{
    const std::uint8_t kind = bytes.byte();
    if (kind < 96) {
        return consistent;
    }
    if (kind < 128) {
        return consistent + (kind - 96) / 32.0;
    }
    if (kind < 176) {
        return consistent + (kind % 9 - 4);
    }
    if (kind < 240) {
        return specials[kind % specialCount];
    }
    return bytes.raw();
}

// One array of `needed` elements as the kind and length bytes make it: its
// description and, for a full real double array, storage of exactly its
// element count (values filled later).
void makeArray(FuzzArray& array, std::uint8_t kind, std::uint8_t lengthKind, std::int64_t needed, Bytes& bytes)
{
    std::int64_t length = needed;
    if (lengthKind >= 160 && lengthKind < 208) {
        length = needed + lengthKind % 9 - 4;
    } else if (lengthKind >= 208 && lengthKind < 224) {
        length = 0;
    } else if (lengthKind >= 224 && lengthKind < 240) {
        length = needed + lengthKind % 16;
    } else if (lengthKind >= 240) {
        length = needed * bytes.byte() / 128;
    }
    length = std::max<std::int64_t>(length, 0);

    quenmir::InputDescription& d = array.description;
    d = quenmir::InputDescription{true, "double", false, false, static_cast<std::size_t>(length), nullptr};
    if (kind >= 224) {
        switch (kind % 6) {
        case 0: d.isDouble = false; d.className = otherClasses[kind / 6 % 8]; break;
        case 1: d.isComplex = true; break;
        case 2: d.isSparse = true; break;
        case 3: d.isComplex = true; d.isSparse = true; break;
        case 4: d.isDouble = false; d.isComplex = true; d.className = "int32"; break;
        default: d.isDouble = false; d.className = nullptr; break;
        }
    }
    // As in the gateway: data only for a full real double array; an empty
    // one may come with no data at all.
    if (d.isDouble && !d.isComplex && !d.isSparse && !(length == 0 && kind % 2 == 1)) {
        array.storage.reset(new double[length]);
        d.data = array.storage.get();
    }
}

// Fills the storage of arrays[0 .. count-1] from the value bytes, element 0
// of the first `fixedCount` arrays then set to fixed[k], and keeps a copy.
void fillArrays(FuzzArray* arrays, int count, const double* fixed, int fixedCount, Bytes& bytes)
{
    for (int p = 0; p < count; ++p) {
        double* storage = arrays[p].storage.get();
        const std::size_t length = arrays[p].description.elementCount;
        if (storage == nullptr) {
            continue;
        }
        fillValues(bytes, storage, length);
        if (length > 0 && p < fixedCount) {
            storage[0] = fixed[p];
        }
        arrays[p].copy.assign(storage, storage + length);
    }
}

void requireInputsUnchanged(const FuzzArray* arrays, int count)
{
    for (int p = 0; p < count; ++p) {
        const double* storage = arrays[p].storage.get();
        if (storage != nullptr && arrays[p].description.elementCount > 0) {
            REQUIRE(std::memcmp(storage, arrays[p].copy.data(), arrays[p].description.elementCount * sizeof(double)) == 0,
                    "input changed", p);
        }
    }
}

bool traceCalls()
{
    // QUENMIR_FUZZ_TRACE=1 prints each decoded call's verdict (reproducing a finding).
    static const bool trace = std::getenv("QUENMIR_FUZZ_TRACE") != nullptr;
    return trace;
}

void checkAcceptedUnpacking(const quenmir::ChainInputs& inputs, const quenmir::InputDescription* described)
{
    const auto count = [described](input::Name name) {
        return static_cast<std::int32_t>(std::trunc(described[name].data[0]));
    };
    REQUIRE(inputs.bodyCount == count(input::bodyCount) && inputs.constraintCount == count(input::constraintCount) &&
                inputs.linkStride == count(input::linkStride),
            "counts not truncated element 0", inputs.bodyCount);
    REQUIRE(std::memcmp(&inputs.contactStrength, described[input::contactStrength].data, sizeof(double)) == 0 &&
                std::memcmp(&inputs.contactWidth, described[input::contactWidth].data, sizeof(double)) == 0,
            "scalars not element 0");
    const double* views[13] = {inputs.axisA,        inputs.axisB,          inputs.axisC,        inputs.distalOffset,
                               inputs.proximalOffset, inputs.contactSiteA, inputs.contactSiteB, inputs.bodyPose,
                               inputs.restAngleA,   inputs.restAngleB,     inputs.restAngleC,   inputs.anchorTarget,
                               inputs.clampDirections};
    for (int k = 0; k < 13; ++k) {
        REQUIRE(views[k] == described[input::axisA + k].data, "array view is not the input's data", input::axisA + k);
    }
}

void checkRefusalText(const quenmir::ArgumentCheck& check, const Verdict& expected, const char* const* names,
                      const char* argumentCountMessage)
{
    REQUIRE(check.position == expected.position, "refusal names the wrong input", check.position, expected.position);
    REQUIRE(std::strcmp(check.identifier, expected.identifier) == 0, "refusal has the wrong identifier", check.position);
    const void* end = std::memchr(check.message, '\0', sizeof check.message);
    REQUIRE(end != nullptr && check.message[0] != '\0', "refusal message empty or unterminated", check.position);
    char prefix[200];
    if (expected.position < 0) {
        std::snprintf(prefix, sizeof prefix, "%s", argumentCountMessage);
    } else {
        std::snprintf(prefix, sizeof prefix, "input %d (%s) ", expected.position, names[expected.position]);
    }
    REQUIRE(std::strncmp(check.message, prefix, std::strlen(prefix)) == 0, "message does not name the input",
            expected.position);
}

// The arrays of a quenmir or quenmir_hessian call (the first `count` inputs
// by name): the intended N, the counts and scalars, a kind byte per input, a
// length byte per input, then the values. Returns the intended N.
std::int64_t decodeChainCall(Bytes& bytes, FuzzArray* arrays, quenmir::InputDescription* described, int count)
{
    const std::int64_t intended = intendedBodies(bytes);
    const double consistent[3] = {static_cast<double>(intended), 6.0 * intended + 3, 6.0};
    double fixed[input::contactWidth + 1];
    for (int p = input::bodyCount; p <= input::linkStride; ++p) {
        fixed[p] = countValue(bytes, consistent[p]);
    }
    for (int p = input::contactStrength; p <= input::contactWidth; ++p) {
        fixed[p] = scalarValue(bytes);
    }
    std::uint8_t kinds[input::nameCount];
    for (int p = 0; p < count; ++p) {
        kinds[p] = bytes.byte();
    }
    for (int p = 0; p < count; ++p) {
        const std::uint8_t lengthKind = bytes.byte();
        const std::int64_t chainNeeded = std::max<std::int64_t>(neededLength(p, intended), p <= input::contactWidth);
        const std::int64_t needed = p == input::lambda         ? 6 * intended + 3
                                    : p == input::energyWeight ? 1
                                                               : chainNeeded;
        makeArray(arrays[p], kinds[p], lengthKind, needed, bytes);
    }
    fillArrays(arrays, count, fixed, input::contactWidth + 1, bytes);
    for (int p = 0; p < count; ++p) {
        described[p] = arrays[p].description;
    }
    return intended;
}

// Runs `check` on one call of `function` into a record filled with a
// pattern, and requires the verdict `expected`; a refusal must name the input
// as the contract does and leave the record as it was. `described` is null
// when the argument counts are wrong, as the gateway passes it.
template <typename Call>
bool acceptedAsExpected(const char* function,
                        quenmir::ArgumentCheck (*check)(int, int, const quenmir::InputDescription*, Call&), int nlhs,
                        int nrhs, const quenmir::InputDescription* described, const Verdict& expected,
                        const char* const* names, const char* argumentCountMessage, std::int64_t intended, Call& call)
{
    std::memset(static_cast<void*>(&call), 0x5A, sizeof call);
    Call before;
    std::memcpy(static_cast<void*>(&before), &call, sizeof call);
    const quenmir::ArgumentCheck verdict = check(nlhs, nrhs, described, call);
    if (traceCalls()) {
        std::fprintf(stderr, "%s nlhs %d nrhs %d N %lld: %s %s\n", function, nlhs, nrhs,
                     static_cast<long long>(intended), verdict.accepted ? "accepted" : verdict.identifier,
                     verdict.message);
    }
    if (verdict.accepted != expected.accepted) {
        std::fprintf(stderr, "%s: ", function);
        violation("verdict differs from the contract", verdict.position, expected.position);
    }
    if (!verdict.accepted) {
        checkRefusalText(verdict, expected, names, argumentCountMessage);
        REQUIRE(std::memcmp(&call, &before, sizeof call) == 0, "refusal changed the unpacked record");
    }
    return verdict.accepted;
}

// ---- quenmir_hessian

constexpr int hessianInputs = quenmir::hessianInputCount;

Verdict expectedHessianVerdict(int nlhs, int nrhs, const FuzzArray* arrays)
{
    if (nlhs < 0 || nlhs > 1 || nrhs != hessianInputs) {
        return {false, -1, quenmir::argumentCountIdentifier};
    }
    for (int p = 0; p < hessianInputs; ++p) {
        const quenmir::InputDescription& d = arrays[p].description;
        if (!d.isDouble || d.isComplex || d.isSparse) {
            return {false, p, quenmir::badTypeIdentifier};
        }
    }
    const Verdict chain = expectedVerdict(3, chainInputCount, arrays);
    if (!chain.accepted) {
        return chain;
    }
    const std::int64_t n = static_cast<std::int64_t>(std::trunc(arrays[input::bodyCount].description.data[0]));
    if (126 * n - 234 > INT32_MAX) {
        return {false, input::bodyCount, quenmir::badCountIdentifier};
    }
    if (static_cast<std::int64_t>(arrays[input::lambda].description.elementCount) != 6 * n + 3) {
        return {false, input::lambda, quenmir::badLengthIdentifier};
    }
    if (arrays[input::energyWeight].description.elementCount != 1) {
        return {false, input::energyWeight, quenmir::badLengthIdentifier};
    }
    return {true, -1, ""};
}

template <typename Index>
QUENMIR_HARNESS_LOOP void checkHessianWellFormed(std::int64_t n, std::int64_t entries, const double* pr,
                                                 const Index* ir, const Index* jc)
{
    const std::int64_t size = 6 * n;
    REQUIRE(jc[0] == 0, "Hessian: first column start", static_cast<long>(jc[0]));
    REQUIRE(static_cast<std::int64_t>(jc[size]) == entries, "Hessian: closing column start",
            static_cast<long>(jc[size]), n);
    for (std::int64_t c = 0; c < size; ++c) {
        const auto begin = static_cast<std::int64_t>(jc[c]);
        const auto end = static_cast<std::int64_t>(jc[c + 1]);
        REQUIRE(begin <= end && end <= entries, "Hessian: column starts do not rise", c, end);
        for (std::int64_t e = begin; e < end; ++e) {
            const auto row = static_cast<std::int64_t>(ir[e]);
            REQUIRE(row >= 0 && row < size, "Hessian: row outside the matrix", e, row);
            REQUIRE(e == begin || static_cast<std::int64_t>(ir[e - 1]) < row, "Hessian: rows not ascending", c, e);
        }
    }
    // Symmetric: entry (r, c) has its mirror (c, r), with the same bits.
    for (std::int64_t c = 0; c < size; ++c) {
        for (std::int64_t e = static_cast<std::int64_t>(jc[c]); e < static_cast<std::int64_t>(jc[c + 1]); ++e) {
            const auto r = static_cast<std::int64_t>(ir[e]);
            const Index* first = ir + static_cast<std::int64_t>(jc[r]);
            const Index* last = ir + static_cast<std::int64_t>(jc[r + 1]);
            const Index* mirror = std::lower_bound(first, last, static_cast<Index>(c));
            REQUIRE(mirror != last && static_cast<std::int64_t>(*mirror) == c, "Hessian: pattern not symmetric", r, c);
            REQUIRE(std::memcmp(&pr[e], &pr[mirror - ir], sizeof(double)) == 0, "Hessian: values not symmetric", r, c);
        }
    }
}

template <typename Index>
void evaluateHessianAndCheck(const quenmir::HessianCall& call)
{
    const std::int64_t n = call.chain.bodyCount;
    const quenmir::HessianOutputSizes sizes = quenmir::hessianOutputSizesFor(call.chain);
    const std::int64_t entries = n <= 3 ? 54 * n - 18 : 126 * n - 234;
    REQUIRE(static_cast<std::int64_t>(sizes.rows) == 6 * n && static_cast<std::int64_t>(sizes.columns) == 6 * n &&
                static_cast<std::int64_t>(sizes.capacity) == entries,
            "Hessian sizes", n);
    std::unique_ptr<double[]> pr(new double[sizes.capacity]);
    std::unique_ptr<Index[]> ir(new Index[sizes.capacity]);
    std::unique_ptr<Index[]> jc(new Index[sizes.columns + 1]);
    std::memset(pr.get(), 0xA5, sizes.capacity * sizeof(double));
    std::memset(ir.get(), 0xA5, sizes.capacity * sizeof(Index));
    std::memset(jc.get(), 0xA5, (sizes.columns + 1) * sizeof(Index));
    quenmir::evaluateLagrangianHessian(call.chain, call.multipliers, call.energyWeight,
                                       quenmir::SparseColumns<Index>{pr.get(), ir.get(), jc.get()});
    checkHessianWellFormed(n, entries, pr.get(), ir.get(), jc.get());
}

void fuzzHessian(Bytes& bytes, int nlhs, int nrhs, int indexType)
{
    FuzzArray arrays[hessianInputs];
    quenmir::InputDescription described[hessianInputs];
    const std::int64_t intended = decodeChainCall(bytes, arrays, described, hessianInputs);
    const bool countsRight = nlhs >= 0 && nlhs <= 1 && nrhs == hessianInputs;
    quenmir::HessianCall call;
    if (acceptedAsExpected("hessian", quenmir::checkHessianArguments, nlhs, nrhs, countsRight ? described : nullptr,
                           expectedHessianVerdict(nlhs, nrhs, arrays), quenmir::hessianInputNames,
                           quenmir::hessianArgumentCountMessage, intended, call)) {
        checkAcceptedUnpacking(call.chain, described);
        REQUIRE(call.multipliers == described[input::lambda].data &&
                    std::memcmp(&call.energyWeight, described[input::energyWeight].data, sizeof(double)) == 0,
                "lambda or energyWeight not unpacked");
        call.chain.epsilon = DBL_EPSILON;
        switch (indexType) {
        case 0: evaluateHessianAndCheck<std::int64_t>(call); break;
        case 1: evaluateHessianAndCheck<std::uint64_t>(call); break;
        case 2: evaluateHessianAndCheck<std::int32_t>(call); break;
        default: evaluateHessianAndCheck<std::uint32_t>(call); break;
        }
    }
    requireInputsUnchanged(arrays, hessianInputs);
}

// ---- quenmir_step

constexpr int stepInputs = quenmir::stepInputCount;

// What each input of the step must hold, from the documented call: one
// count, then the eight moved arrays (3 per body, bodyPose 7), then dq (6).
std::int64_t stepLength(int position, std::int64_t n)
{
    switch (quenmir::stepInputOrder[position]) {
    case input::bodyCount: return 1;
    case input::bodyPose: return 7 * n;
    case input::dq: return 6 * n;
    default: return 3 * n;
    }
}

Verdict expectedStepVerdict(int nlhs, int nrhs, const FuzzArray* arrays)
{
    if (nlhs < 0 || nlhs > 8 || nrhs != stepInputs) {
        return {false, -1, quenmir::argumentCountIdentifier};
    }
    for (int p = 0; p < stepInputs; ++p) {
        const quenmir::InputDescription& d = arrays[p].description;
        if (!d.isDouble || d.isComplex || d.isSparse) {
            return {false, p, quenmir::badTypeIdentifier};
        }
    }
    const int position = quenmir::stepPositionOf(input::bodyCount);
    const quenmir::InputDescription& count = arrays[position].description;
    if (count.elementCount == 0 || !std::isfinite(count.data[0])) {
        return {false, position, quenmir::badCountIdentifier};
    }
    const double truncated = std::trunc(count.data[0]);
    if (truncated < -2147483648.0 || truncated > 2147483647.0) {
        return {false, position, quenmir::badCountIdentifier};
    }
    const auto n = static_cast<std::int64_t>(truncated);
    if (n < 1 || 42 * n - 9 > INT32_MAX) {
        return {false, position, quenmir::badCountIdentifier};
    }
    for (int p = position + 1; p < stepInputs; ++p) {
        if (static_cast<std::int64_t>(arrays[p].description.elementCount) != stepLength(p, n)) {
            return {false, p, quenmir::badLengthIdentifier};
        }
    }
    return {true, -1, ""};
}

QUENMIR_HARNESS_LOOP void checkStep(const quenmir::StepCall& call)
{
    const auto n = static_cast<std::size_t>(call.bodyCount);
    // Outputs in blocks of exactly their size, and a second run in place on copies.
    std::unique_ptr<double[]> out[8];
    std::unique_ptr<double[]> inPlace[8];
    const double* from[8] = {call.bodies.axisA,        call.bodies.axisB,        call.bodies.axisC,
                             call.bodies.distalOffset, call.bodies.proximalOffset, call.bodies.contactSiteA,
                             call.bodies.contactSiteB, call.bodies.bodyPose};
    for (int k = 0; k < 8; ++k) {
        const std::size_t length = quenmir::stepOutputRows(k) * n;
        out[k].reset(new double[length]);
        inPlace[k].reset(new double[length]);
        std::memcpy(inPlace[k].get(), from[k], length * sizeof(double));
    }
    quenmir::applyChainStep(call.bodyCount, call.bodies, call.step,
                            {out[0].get(), out[1].get(), out[2].get(), out[3].get(), out[4].get(), out[5].get(),
                             out[6].get(), out[7].get()});
    const quenmir::ChainBodies copies{inPlace[0].get(), inPlace[1].get(), inPlace[2].get(), inPlace[3].get(),
                                      inPlace[4].get(), inPlace[5].get(), inPlace[6].get(), inPlace[7].get()};
    quenmir::applyChainStep(call.bodyCount, copies, call.step,
                            {inPlace[0].get(), inPlace[1].get(), inPlace[2].get(), inPlace[3].get(), inPlace[4].get(),
                             inPlace[5].get(), inPlace[6].get(), inPlace[7].get()});
    for (int k = 0; k < 8; ++k) {
        REQUIRE(std::memcmp(out[k].get(), inPlace[k].get(), quenmir::stepOutputRows(k) * n * sizeof(double)) == 0,
                "step in place differs", k);
    }
    for (std::size_t b = 0; b < n; ++b) {
        const double* w = call.step + 6 * b + 3;
        if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) {
            for (int k = 0; k < 5; ++k) {
                REQUIRE(std::memcmp(out[k].get() + 3 * b, from[k] + 3 * b, 3 * sizeof(double)) == 0,
                        "a body without rotation turned", k, static_cast<long>(b));
            }
            REQUIRE(std::memcmp(out[7].get() + 7 * b + 3, from[7] + 7 * b + 3, 4 * sizeof(double)) == 0,
                    "a body without rotation changed its quaternion", static_cast<long>(b));
        }
    }
}

void fuzzStep(Bytes& bytes, int nlhs, int nrhs)
{
    const std::int64_t intended = intendedBodies(bytes);
    const double fixed[1] = {countValue(bytes, static_cast<double>(intended))};
    FuzzArray arrays[stepInputs];
    std::uint8_t kinds[stepInputs];
    for (std::uint8_t& kind : kinds) {
        kind = bytes.byte();
    }
    for (int p = 0; p < stepInputs; ++p) {
        const std::uint8_t lengthKind = bytes.byte();
        makeArray(arrays[p], kinds[p], lengthKind, stepLength(p, intended), bytes);
    }
    fillArrays(arrays, stepInputs, fixed, 1, bytes);

    quenmir::InputDescription described[stepInputs];
    for (int p = 0; p < stepInputs; ++p) {
        described[p] = arrays[p].description;
    }
    const bool countsRight = nlhs >= 0 && nlhs <= 8 && nrhs == stepInputs;
    quenmir::StepCall call;
    if (acceptedAsExpected("step", quenmir::checkStepArguments, nlhs, nrhs, countsRight ? described : nullptr,
                           expectedStepVerdict(nlhs, nrhs, arrays), quenmir::stepInputNames,
                           quenmir::stepArgumentCountMessage, intended, call)) {
        const int count = quenmir::stepPositionOf(input::bodyCount);
        REQUIRE(call.bodyCount == static_cast<std::int32_t>(std::trunc(described[count].data[0])), "step body count");
        const double* views[9] = {call.bodies.axisA,        call.bodies.axisB,          call.bodies.axisC,
                                  call.bodies.distalOffset, call.bodies.proximalOffset, call.bodies.contactSiteA,
                                  call.bodies.contactSiteB, call.bodies.bodyPose,       call.step};
        for (int k = 0; k < 9; ++k) {
            REQUIRE(views[k] == described[count + 1 + k].data, "step view is not the input's data", count + 1 + k);
        }
        checkStep(call);
    }
    requireInputsUnchanged(arrays, stepInputs);
}

// ---- quenmir

void fuzzQuenmir(Bytes& bytes, int nlhs, int nrhs, int indexType)
{
    FuzzArray arrays[chainInputCount];
    quenmir::InputDescription described[chainInputCount];
    const std::int64_t intended = decodeChainCall(bytes, arrays, described, chainInputCount);
    const bool countsRight = nlhs == 3 && nrhs == chainInputCount;

    // A refusal must leave the record as it was: fill it with a pattern.
    quenmir::ChainInputs inputs;
    std::memset(static_cast<void*>(&inputs), 0x5A, sizeof inputs);
    quenmir::ChainInputs before;
    std::memcpy(static_cast<void*>(&before), &inputs, sizeof inputs);

    const quenmir::ArgumentCheck check =
        quenmir::checkQuenmirArguments(nlhs, nrhs, countsRight ? described : nullptr, inputs);
    const Verdict expected = expectedVerdict(nlhs, nrhs, arrays);
    if (traceCalls()) {
        std::fprintf(stderr, "nlhs %d nrhs %d index %d N %lld: %s%s\n", nlhs, nrhs, indexType,
                     static_cast<long long>(intended), check.accepted ? "accepted" : check.identifier,
                     check.accepted ? "" : (std::string(" ") + check.message).c_str());
    }
    REQUIRE(check.accepted == expected.accepted, "verdict differs from the contract", check.position,
            expected.position);

    if (!check.accepted) {
        checkRefusal(check, expected);
        REQUIRE(std::memcmp(&inputs, &before, sizeof inputs) == 0, "refusal changed the unpacked record");
    } else {
        REQUIRE(check.position == -1 && check.identifier[0] == '\0' && check.message[0] == '\0', "acceptance text");
        checkAcceptedUnpacking(inputs, described);
        inputs.epsilon = DBL_EPSILON;
        switch (indexType) {
        case 0: evaluateAndCheck<std::int64_t>(inputs); break;       // Octave
        case 1: evaluateAndCheck<std::uint64_t>(inputs); break;      // MATLAB, 64-bit
        case 2: evaluateAndCheck<std::int32_t>(inputs); break;       // 32-bit hosts
        default: evaluateAndCheck<std::uint32_t>(inputs); break;
        }
    }
    requireInputsUnchanged(arrays, chainInputCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    const std::uint8_t header = bytes.byte();
    const int function = header >> 2 & 0x3;
    int nlhs = function == 1 ? 1 : function == 2 ? 8 : 3;
    int nrhs = function == 1 ? hessianInputs : function == 2 ? stepInputs : chainInputCount;
    if ((header & 0xF0) == 0xF0) {
        nlhs = bytes.byte() % (function == 2 ? 11 : 8) - 1;  // the step takes up to 8: -1 .. 9
        nrhs = bytes.byte() % 24 - 1;
    }
    const int indexType = header & 0x3;
    switch (function) {
    case 1: fuzzHessian(bytes, nlhs, nrhs, indexType); break;
    case 2: fuzzStep(bytes, nlhs, nrhs); break;
    default: fuzzQuenmir(bytes, nlhs, nrhs, indexType); break;
    }
    return 0;
}
